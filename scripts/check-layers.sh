#!/usr/bin/env bash
# Checks that the includes of the core point downwards only: app -> import ->
# db (core, then the engines) -> platform. The libraries' link order catches
# an upward call; this catches an upward include that calls nothing.
#   scripts/check-layers.sh [source folder]
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"

status=0
# forbid <files> <pattern of include paths they must not name> <why>
forbid() {
  local files=$1 pattern=$2 why=$3 hits
  # shellcheck disable=SC2086
  hits=$(grep -nE "^#include \"($pattern)" $files 2>/dev/null || true)
  if [[ -n $hits ]]; then
    echo "$why:"
    echo "$hits"
    status=1
  fi
}

shopt -s nullglob globstar
engines=()
# db/jet (the Jet front) and db/server (what the two ways to a PostgreSQL
# server share) are no engines: every engine may include them.
for folder in db/*/; do
  folder=${folder%/}
  if [[ $folder != db/jet && $folder != db/server ]]; then engines+=("$folder"); fi
done
anyEngine=$(IFS='|'; echo "${engines[*]/%//}")

forbid "platform/*.h platform/*.cpp platform/window/*.h platform/window/*.cpp platform/win32/*.h platform/win32/*.cpp" "app/|import/|db/|tools/" \
  "platform includes a layer above it"
forbid "db/**/*.h db/**/*.cpp" "app/|import/|tools/" "db includes a layer above it"
forbid "db/*.h db/*.cpp db/jet/*.h db/jet/*.cpp" "$anyEngine" "the core of db includes an engine"
for engine in "${engines[@]}"; do
  others=""
  for other in "${engines[@]}"; do
    if [[ $other != "$engine" ]]; then others+="$other/|"; fi
  done
  if [[ -n $others ]]; then forbid "$engine/*.h $engine/*.cpp" "${others%|}" "$engine includes another engine"; fi
done
forbid "import/*.h import/*.cpp" "app/|tools/|$anyEngine" "import includes app, a tool or an engine"
forbid "app/*.h app/*.cpp" "tools/|$anyEngine" "app includes a tool or an engine"
exit $status
