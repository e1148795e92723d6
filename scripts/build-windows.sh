#!/usr/bin/env bash
# Builds tarifupdate for Windows with mingw-w64, and its installers: leaves
# build-windows/tarifupdate.exe, build-windows/tarifupdate-setup.exe (NSIS,
# through cpack) and build-windows/tarifupdate.msi (wixl). Installs the
# Debian packages it needs when missing.
#
# The program is 32-bit (i686): it sees the 32-bit ODBC drivers, the Access
# driver that every Windows has among them. WINDOWS_ARCH=x86_64 builds the
# 64-bit program instead, for a PC whose only Access driver is a 64-bit
# Access Database Engine. BUILD_DIR names another build folder.
#
#   bash scripts/build-windows.sh
#   WINDOWS_ARCH=x86_64 BUILD_DIR=build-windows64 bash scripts/build-windows.sh
set -euo pipefail
cd "$(dirname "$0")/.."

arch=${WINDOWS_ARCH:-i686}
case "$arch" in
  i686|x86_64) ;;
  *) echo "build-windows.sh: WINDOWS_ARCH is i686 or x86_64, not '$arch'" >&2; exit 2 ;;
esac
bash scripts/install-deps.sh build windows
build=${BUILD_DIR:-build-windows}
if [ -f "$build/CMakeCache.txt" ] && ! grep -q "^CMAKE_TOOLCHAIN_FILE:.*mingw-w64-$arch.cmake$" "$build/CMakeCache.txt"; then
  echo "build-windows.sh: $build was configured for another processor; remove it or name another BUILD_DIR" >&2
  exit 2
fi
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-$arch.cmake" \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARIFUPDATE_TESTS=ON
cmake --build "$build"
(cd "$build" && cpack -G NSIS >cpack.log 2>&1) || { cat "$build/cpack.log" >&2; exit 1; }
cmake --build "$build" --target tarifupdate_msi
ls -l "$build/tarifupdate.exe" "$build/tarifupdate-setup.exe" "$build/tarifupdate.msi"
