# The Windows build (cmake/mingw-w64-x86_64.cmake): the Win32 window front
# end, its resources (icon, version, manifest) and the unit tests that CTest
# runs through Wine (scripts/wine-tests.sh).
enable_language(RC)
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)

# The platform pieces that the window front end builds on.
add_library(tarifplatform_win STATIC
  platform/errors.cpp platform/log_lines.cpp platform/ui.cpp platform/unattended_ui.cpp platform/utf8.cpp
  platform/wide.cpp)
target_include_directories(tarifplatform_win PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})

add_library(tarifwin32 STATIC
  platform/win32/main_window.cpp platform/win32/win32_ui.cpp platform/win32/win32_front_end.cpp)
target_link_libraries(tarifwin32 PUBLIC tarifplatform_win comctl32 user32 gdi32)

# Icon, version and manifest, linked into each executable that shows the window.
string(REPLACE "." "," TARIFUPDATE_VERSION_COMMAS "${PROJECT_VERSION}.0")
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/generated/tarifupdate_version.h CONTENT
  "#define TARIFUPDATE_VERSION_COMMAS ${TARIFUPDATE_VERSION_COMMAS}\n#define TARIFUPDATE_VERSION_TEXT \"${PROJECT_VERSION}\"\n")
include_directories(${CMAKE_BINARY_DIR}/generated)
set(TARIFUPDATE_RESOURCES ${CMAKE_CURRENT_SOURCE_DIR}/platform/win32/tarifupdate.rc)

option(TARIFUPDATE_TESTS "Build the tests" ON)
if(TARIFUPDATE_TESTS)
  enable_testing()
  # GoogleTest from Debian's source, built with the cross compiler.
  set(TARIFUPDATE_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's source")
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  add_subdirectory(${TARIFUPDATE_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  include(GoogleTest)
  add_subdirectory(platform/win32/tests)
endif()
