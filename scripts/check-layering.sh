#!/usr/bin/env bash
# Checks that each folder of src includes only itself and the layers below it, the same order the
# libraries link in (CMakeLists.txt): a header of a higher layer, a folder missing from the table
# below, or a relative "../" include (which would get round the include roots) fails the check.
set -euo pipefail
cd "$(dirname "$0")/.."

declare -A below=(
  [platform]=""
  [host]="platform"
  [accounts]="host platform"
  [vfsys]="accounts host platform"
  [server]="vfsys accounts host platform"
  [console]="accounts host platform"
  [daemon]="server vfsys accounts host platform"
)

status=0
for dir in src/*/; do
  folder=$(basename "$dir")
  if [[ ! -v below[$folder] ]]; then
    echo "src/$folder is not a known layer: add it to scripts/check-layering.sh and CMakeLists.txt" >&2
    status=1
    continue
  fi
  allowed=" $folder ${below[$folder]} "
  while IFS= read -r line; do
    file=${line%%:*}
    included=$(sed -E 's/.*#include "([^"]*)".*/\1/' <<<"${line#*:}")
    target=${included%%/*}
    if [[ $included == ../* || $included == */../* ]]; then
      echo "$file: relative include \"$included\"" >&2
      status=1
    elif [[ $included == */* && $allowed != *" $target "* ]]; then
      echo "$file: src/$folder may not include \"$included\"" >&2
      status=1
    fi
  done < <(grep -rHE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "${dir%/}" --include='*.cpp' --include='*.h' || true)
done
if ((status)); then
  echo "Includes against the layering (listed above)" >&2
fi
exit $status
