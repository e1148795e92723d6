#!/usr/bin/env bash
# Builds tarifupdate with its tests, runs every test and checks the Debian
# package (scripts/check-package.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh build test package
# A locale with a decimal comma, for the tests that amounts ignore it.
if ! locale -a 2>/dev/null | grep -qi '^de_AT\.utf-\?8$'; then
  sudo=(); [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" localedef -i de_AT -f UTF-8 de_AT.UTF-8 2>/dev/null || echo "note: no de_AT.UTF-8 locale; the comma-locale test is skipped"
fi

build=${BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARIFUPDATE_TESTS=ON
cmake --build "$build"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
BUILD_DIR=$build bash scripts/check-package.sh
