# Cross build for 32-bit Windows, the program as it is shipped: a 32-bit
# program sees the 32-bit ODBC drivers, among them the Access driver that
# every Windows has for .mdb files.
#
#   cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake
set(CMAKE_SYSTEM_PROCESSOR i686)
set(TOOLCHAIN_PREFIX i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
