#!/usr/bin/env bash
# Builds tarifupdate with its tests, runs every test and checks the Debian
# package (scripts/check-package.sh); then the Windows build
# (scripts/build-windows.sh: the 32-bit program and its installers) and its
# tests under Wine (scripts/with-wine.sh), where Wine's 32-bit half (wine32)
# runs it: the cross-built unit tests and the black-box tests of
# tarifupdate.exe and of its installers.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh build test package windows
# A locale with a decimal comma, for the tests that amounts ignore it; the
# installer tests run a German Wine in it.
if ! locale -a 2>/dev/null | grep -qi '^de_AT\.utf-\?8$'; then
  sudo=(); [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" localedef -i de_AT -f UTF-8 de_AT.UTF-8 2>/dev/null || echo "note: no de_AT.UTF-8 locale; the comma-locale test is skipped, the installer tests fail"
fi

build=${BUILD_DIR:-build}
windows_build=${WINDOWS_BUILD_DIR:-build-windows}
BUILD_DIR=$windows_build bash scripts/build-windows.sh
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARIFUPDATE_TESTS=ON \
      -DTARIFUPDATE_WINDOWS_BUILD="$windows_build"
cmake --build "$build"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" -LE wine
BUILD_DIR=$build bash scripts/check-package.sh

# Under Wine: the cross-built tests, then the black-box tests of the Windows
# program (label "wine"), in one throw-away prefix.
start=$(date +%s)
bash scripts/with-wine.sh bash -c 'ctest --test-dir "$1" --output-on-failure -j 8 &&
                                   ctest --test-dir "$2" --output-on-failure -L wine' _ "$windows_build" "$build"
echo "Windows tests under Wine: $(( $(date +%s) - start )) s"
