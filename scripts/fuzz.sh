#!/usr/bin/env bash
# The fuzz targets of tests/fuzz, built with clang in build-fuzz.
#   scripts/fuzz.sh --list                 names the targets
#   scripts/fuzz.sh TARGET SECONDS [ARGS]  runs one target (extra ARGS go to libFuzzer)
#   scripts/fuzz.sh --all SECONDS          runs every target, two at a time (what test.sh does)
#   scripts/fuzz.sh --ledger               CPU time each target has run without a finding
# Seeds come from tests/fuzz/corpus/TARGET, tokens worth trying from tests/fuzz/TARGET.dict when
# present; inputs that reach new code collect in build-fuzz/corpus/TARGET. A finding is kept as
# build-fuzz/findings/TARGET-* and fails the run.
# Every run without a finding adds its CPU seconds to build-fuzz/fuzz-ledger.txt.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-fuzz
parallel=2

targets() { sed -n 's/^zarn_fuzz_target(\([a-z_]*\) .*/\1/p' tests/fuzz/CMakeLists.txt; }

usage() {
  echo "usage: $0 --list | --ledger | TARGET SECONDS [libFuzzer args] | --all SECONDS" >&2
  exit 2
}

build() {
  local launcher=()
  command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    -DZARN_FUZZ=ON -DZARN_TESTS=OFF "${launcher[@]}" >/dev/null
  cmake --build "$build" -j "$(nproc)" --target "${@/#/fuzz_}"
}

# Runs one built target for $2 seconds; its output goes to $build/logs/$1.log.
run_one() {
  local name=$1 seconds=$2
  shift 2
  mkdir -p "$build/corpus/$name" "$build/findings" "$build/logs"
  local log="$build/logs/$name.log" times="$build/logs/$name.times"
  local TIMEFORMAT='%U %S'
  local dict=()
  [ -f "tests/fuzz/$name.dict" ] && dict=(-dict="tests/fuzz/$name.dict")
  if { time "$build/tests/fuzz/fuzz_$name" "$build/corpus/$name" "tests/fuzz/corpus/$name" \
         -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
         -artifact_prefix="$build/findings/$name-" "${dict[@]}" "$@" >"$log" 2>&1; } 2>"$times"; then
    local cpu
    cpu=$(awk '{ printf "%d", $1 + $2 + 0.5 }' "$times")
    echo "$(date -u +%FT%TZ) $name $cpu" >>"$build/fuzz-ledger.txt"
    echo "fuzz $name: ${seconds}s (${cpu}s CPU), $(sed -n 's/^stat::number_of_executed_units: *//p' "$log") inputs, no finding"
    return 0
  fi
  echo "fuzz $name: FINDING (log $log, input in $build/findings/)" >&2
  tail -n 60 "$log" >&2
  return 1
}

# The scratch folder of the targets that read files lives in memory when it can.
scratch_dir() {
  local base=/dev/shm
  [ -d "$base" ] && [ -w "$base" ] || base="$PWD/$build"
  mkdir -p "$base"
  mktemp -d "$base/zarn-fuzz.XXXXXX"
}

[ $# -ge 1 ] || usage
if [ "$1" = "--list" ]; then
  targets
  exit 0
fi
if [ "$1" = "--ledger" ]; then
  for name in $(targets); do
    awk -v name="$name" '$2 == name { cpu += $3 } END { printf "%-14s %6.2f CPU hours\n", name, cpu / 3600 }' \
      "$build/fuzz-ledger.txt" 2>/dev/null || printf "%-14s %6.2f CPU hours\n" "$name" 0
  done
  exit 0
fi
[ $# -ge 2 ] && [[ "$2" =~ ^[0-9]+$ ]] || usage

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
TMPDIR=$(scratch_dir)
export TMPDIR
trap 'rm -rf "$TMPDIR"' EXIT

if [ "$1" = "--all" ]; then
  mapfile -t all < <(targets)
  build "${all[@]}"
  failed=0
  running=0
  for name in "${all[@]}"; do
    if [ "$running" -ge "$parallel" ]; then
      wait -n || failed=1
      running=$((running - 1))
    fi
    run_one "$name" "$2" &
    running=$((running + 1))
  done
  while [ "$running" -gt 0 ]; do
    wait -n || failed=1
    running=$((running - 1))
  done
  exit "$failed"
fi

name=$1
seconds=$2
shift 2
targets | grep -qx "$name" || { echo "unknown fuzz target '$name' (see $0 --list)" >&2; exit 2; }
build "$name"
run_one "$name" "$seconds" "$@"
