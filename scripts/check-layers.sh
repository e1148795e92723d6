#!/usr/bin/env bash
# Checks that the includes of the core point downwards only:
#   front ends (ui/console, ui/qt, ui/win32) -> app -> import -> db (its core,
#   then the engines) -> ui (the seam) and os -> base.
# The libraries' link order catches an upward call; this catches an upward
# include that calls nothing.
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
frontEnds="ui/console/|ui/qt/|ui/win32/"
# The core is everything but the front ends and main(), which picks one.
core="base/*.h base/*.cpp os/*.h os/*.cpp ui/*.h ui/*.cpp db/**/*.h db/**/*.cpp import/*.h import/*.cpp app/*.h"
core+=" $(ls app/*.cpp | grep -v '^app/main\.cpp$' | tr '\n' ' ')"

forbid "$core" "$frontEnds" "the core includes a front end"
forbid "base/*.h base/*.cpp" "os/|ui/|db/|import/|app/|tools/" "base includes a layer above it"
forbid "os/*.h os/*.cpp" "ui/|db/|import/|app/|tools/" "os includes a layer above it"
forbid "ui/*.h ui/*.cpp" "os/|db/|import/|app/|tools/" "the user-interface seam includes a layer above it"
forbid "ui/**/*.h ui/**/*.cpp" "db/|import/|app/|tools/" "a front end includes the core above the seam"
for front in ui/console ui/qt ui/win32; do
  others=$(echo "ui/console/ ui/qt/ ui/win32/" | tr ' ' '\n' | grep -vx "$front/" | paste -sd '|')
  forbid "$front/*.h $front/*.cpp" "$others" "$front includes another front end"
done
forbid "db/**/*.h db/**/*.cpp" "ui/|app/|import/|tools/" "db includes a layer above it"
forbid "db/jet/*.h db/jet/*.cpp" "db/[a-z_]+\\.h" "the Jet front includes the database seam above it"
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
