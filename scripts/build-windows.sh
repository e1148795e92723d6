#!/usr/bin/env bash
# Builds tarifupdate for 64-bit Windows with mingw-w64, and its installer:
# leaves build-windows/tarifupdate.exe and build-windows/tarifupdate-setup.exe
# (NSIS, through cpack). Installs the Debian packages it needs when missing.
# BUILD_DIR names another build folder.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh build windows
build=${BUILD_DIR:-build-windows}
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARIFUPDATE_TESTS=ON
cmake --build "$build"
(cd "$build" && cpack -G NSIS >cpack.log 2>&1) || { cat "$build/cpack.log" >&2; exit 1; }
ls -l "$build/tarifupdate.exe" "$build/tarifupdate-setup.exe"
