#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and runs every test,
# unit and end-to-end, in parallel; then every fuzz target for a short while (clang, build-fuzz).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

# Only the platform layer may talk to the operating system directly.
if grep -rlE '#include <(sys/|unistd\.h|fcntl\.h|dirent\.h|netinet/|arpa/|netdb\.h|dlfcn\.h|spawn\.h|poll\.h|csignal|signal\.h)|std::signal\b' \
     src --include='*.cpp' --include='*.h' | grep -v '^src/platform/'; then
  echo "OS headers outside src/platform (listed above)" >&2
  exit 1
fi
# Files are opened and folders walked through the platform layer too (its modes, atomic
# replacement, log files, link-free walks).
if grep -rlE '#include <(fstream|filesystem)>|std::filesystem|\bf?open\(|std::(i|o)?fstream' src --include='*.cpp' --include='*.h' \
     | grep -v '^src/platform/'; then
  echo "file streams, std::filesystem or fopen outside src/platform (listed above)" >&2
  exit 1
fi
# Each folder of src includes only the layers below it, in the order the libraries link.
scripts/check-layering.sh

build=build-asan
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZARN_SANITIZE=ON
cmake --build "$build" -j "$(nproc)"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
cd "$build"
ctest -j "$(( $(nproc) * 2 ))" --output-on-failure --timeout 300
cd ..

# Each parser of untrusted input under libFuzzer for 20 seconds; any finding fails the run.
scripts/fuzz.sh --all 20

# ThreadSanitizer: the tests that run threads and a short soak of the daemon (label tsan), in a
# build of their own that builds only what they need.
tsan=build-tsan
cmake -S . -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZARN_TSAN=ON
cmake --build "$tsan" -j "$(nproc)" --target zarn_tsan_tests zarn-dozi zarnctl
(cd "$tsan" && TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
   ctest -L tsan -j "$(nproc)" --output-on-failure --timeout 300)
