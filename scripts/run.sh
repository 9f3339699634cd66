#!/usr/bin/env bash
# Builds the daemon and runs it in the foreground in a ready installation folder; the first run
# creates the folder with a demo tree and accounts (scripts/prepare-folder.sh).
#   ZARN_DIR   installation folder (default /srv/zarn-dozi)
#   ZARN_PORT  control port written on first run (default 2121)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DZARN_TESTS=OFF >/dev/null
cmake --build build-release -j "$(nproc)" --target zarn-dozi zarnctl

dir="${ZARN_DIR:-/srv/zarn-dozi}"
scripts/prepare-folder.sh "$dir" "${ZARN_PORT:-2121}" build-release/zarnctl
echo "Stop it with Ctrl-C (or: kill -TERM <pid>); the accounts are saved on the way out."
exec build-release/zarn-dozi --dir "$dir"
