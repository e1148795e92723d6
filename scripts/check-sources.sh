#!/usr/bin/env bash
# Checks that every C++ source file of the tree is named in a CMake list, so
# that a file added beside the others is built (and its tests run) rather
# than left out in silence. The lists name their sources one by one.
#   scripts/check-sources.sh [source folder]
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"

lists=$(find . -name CMakeLists.txt -not -path './build*' -o -name '*.cmake' -not -path './build*' | sort)
status=0
while IFS= read -r source; do
  name=${source##*/}
  # shellcheck disable=SC2086
  if ! grep -qwF "$name" $lists; then
    echo "not built: $source"
    status=1
  fi
done < <(find base os ui db import app tools tests bench fuzz screenshots -name '*.cpp' | sort)
exit $status
