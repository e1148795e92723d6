# Cross build for 64-bit Windows, for a PC whose only Access driver is a
# 64-bit Access Database Engine: a 64-bit program sees only 64-bit ODBC
# drivers.
#
#   cmake -S . -B build-windows64 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TOOLCHAIN_PREFIX x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
