#!/usr/bin/env bash
# Builds the daemon and runs it in the foreground in a ready installation folder.
#   ZARN_DIR   installation folder (default /srv/zarn-dozi)
#   ZARN_PORT  control port written on first run (default 2121)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DZARN_TESTS=OFF >/dev/null
cmake --build build-release -j "$(nproc)" --target zarn-dozi zarnctl

dir="${ZARN_DIR:-/srv/zarn-dozi}"
port="${ZARN_PORT:-2121}"
mkdir -p "$dir"
if [ ! -f "$dir/VezOvazor.ini" ]; then
  printf '[Options Tab]\r\nGo Online=1\r\n[IS_CONSOLE]\r\nCK_PORT=%s\r\n' "$port" > "$dir/VezOvazor.ini"
  echo "Created $dir/VezOvazor.ini (port $port)."
fi
port=$(sed -n 's/^CK_PORT=\([0-9]*\).*/\1/p' "$dir/VezOvazor.ini" | head -n1)
echo "Zarn FTP Daemon: folder $dir, port ${port:-21}; log in $dir/LogFile.log."
echo "Stop it with Ctrl-C (or: kill -TERM <pid>); the accounts are saved on the way out."
exec build-release/zarn-dozi --dir "$dir"
