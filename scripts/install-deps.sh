#!/usr/bin/env bash
# Installs what building and testing need on Debian 12; skips apt when everything is present.
set -euo pipefail
packages=(build-essential cmake ninja-build g++ pkg-config python3
          libgtest-dev libgmock-dev nlohmann-json3-dev libcrypt-dev libsystemd-dev
          curl lftp wget procps strace)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
