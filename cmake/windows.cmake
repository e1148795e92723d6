# The Windows build (cmake/mingw-w64-i686.cmake, or -x86_64.cmake for the
# 64-bit program), after the layers of the top-level list: the Win32 window
# front end, its resources (icon, version, manifest), the program, the tests
# that CTest runs through Wine (scripts/with-wine.sh) and the installers.
enable_language(RC)

# The command line in UTF-16 (CommandLineToArgvW).
target_link_libraries(os PUBLIC shell32)

# The window front end in plain Win32.
add_library(tarifwin32 STATIC
  ui/win32/main_window.cpp ui/win32/win32_ui.cpp ui/win32/win32_front_end.cpp)
target_link_libraries(tarifwin32 PUBLIC ui os comctl32 comdlg32 user32 gdi32 shell32)

# Icon, version and manifest, linked into each executable that shows the window.
string(REPLACE "." "," TARIFUPDATE_VERSION_COMMAS "${PROJECT_VERSION}.0")
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/generated/tarifupdate_version.h CONTENT
  "#define TARIFUPDATE_VERSION_COMMAS ${TARIFUPDATE_VERSION_COMMAS}\n#define TARIFUPDATE_VERSION_TEXT \"${PROJECT_VERSION}\"\n")
include_directories(${CMAKE_BINARY_DIR}/generated)
# The processor as the manifest and the installers name it.
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
  set(TARIFUPDATE_MANIFEST_ARCH amd64)
else()
  set(TARIFUPDATE_MANIFEST_ARCH x86)
endif()
# The Linux build's tests of this program read it from the cache.
set(TARIFUPDATE_WINDOWS_ARCH ${CMAKE_SYSTEM_PROCESSOR} CACHE INTERNAL "The processor of this Windows build")
configure_file(ui/win32/tarifupdate.manifest ${CMAKE_BINARY_DIR}/generated/tarifupdate.exe.manifest @ONLY)
set(TARIFUPDATE_RESOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ui/win32/tarifupdate.rc)
set_source_files_properties(${TARIFUPDATE_RESOURCES} PROPERTIES
  OBJECT_DEPENDS "${CMAKE_BINARY_DIR}/generated/tarifupdate.exe.manifest;${CMAKE_CURRENT_SOURCE_DIR}/ui/win32/tarifupdate.ico")

# The program: the core, the window and main(), with its resources. A
# console program, so that the console protocol works from a command prompt;
# started from the Start menu it closes the console that Windows opened for
# it (LeaveOwnConsole).
add_executable(tarifupdate app/main.cpp ${TARIFUPDATE_RESOURCES})
target_link_libraries(tarifupdate PRIVATE app ui_console tarifwin32)

option(TARIFUPDATE_TESTS "Build the tests" ON)
if(TARIFUPDATE_TESTS)
  enable_testing()
  # GoogleTest from Debian's source, built with the cross compiler.
  set(TARIFUPDATE_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's source")
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  add_subdirectory(${TARIFUPDATE_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  include(GoogleTest)
  add_subdirectory(tests/win32)
  # The core's unit tests that need no database, built for Windows.
  set(UNIT_TESTS amounts_test console_ui_test global_subs_test money_test text_test trace_test ui_test utf8_test
      wide_test wildcard_test)
  list(TRANSFORM UNIT_TESTS PREPEND ${PROJECT_SOURCE_DIR}/tests/units/)
  list(TRANSFORM UNIT_TESTS APPEND .cpp)
  add_executable(tarifupdate_unit_tests ${UNIT_TESTS})
  target_link_libraries(tarifupdate_unit_tests PRIVATE tarifcore gtest gtest_main)
  gtest_discover_tests(tarifupdate_unit_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120 PROPERTIES TIMEOUT 120)
  # The user at a message box, for the window tests of tests/wine/.
  add_executable(tarifupdate_boxhelper tests/wine/box_helper.cpp tests/win32/box_clicker.cpp)
  target_link_libraries(tarifupdate_boxhelper PRIVATE base user32)
  target_link_options(tarifupdate_boxhelper PRIVATE -municode)
endif()

# The Win32 log against the console on 1.4 million lines (a benchmark that
# prints its figures; run it under scripts/with-wine.sh).
add_executable(tarifupdate_win32_log_perftest bench/win32_log_perftest.cpp ${TARIFUPDATE_RESOURCES})
target_link_libraries(tarifupdate_win32_log_perftest PRIVATE tarifwin32 ui_console)

# ---- Installers -----------------------------------------------------------
# tarifupdate-setup.exe (cd build-windows && cpack -G NSIS): a Unicode NSIS
# installer in German, from the template packaging/windows/NSIS.template.in,
# that installs per machine into the Program Files folder of the build's
# processor ("Program Files (x86)" for the 32-bit program on 64-bit Windows),
# with the licence of packaging/windows/license.txt, the Start-menu entries
# and an uninstaller; /S installs without a question, /D= names the folder.
# tarifupdate.msi (the target tarifupdate_msi, wixl): the same per machine,
# for Group Policy and other deployment.
if(TARGET tarifupdate)
  install(TARGETS tarifupdate RUNTIME DESTINATION .)
  list(PREPEND CMAKE_MODULE_PATH ${PROJECT_SOURCE_DIR}/packaging/windows)
  set(CPACK_GENERATOR NSIS)
  set(CPACK_PACKAGE_NAME Tarifupdate)
  set(CPACK_PACKAGE_VENDOR Tarifupdate)
  set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Tarifupdates in die Praxisdatenbanken einspielen")
  set(CPACK_PACKAGE_INSTALL_DIRECTORY Tarifupdate)
  set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY Tarifupdate)
  set(CPACK_PACKAGE_FILE_NAME tarifupdate-setup)
  set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/packaging/windows/license.txt)
  set(CPACK_STRIP_FILES ON)
  set(CPACK_NSIS_PACKAGE_NAME Tarifupdate)
  set(CPACK_NSIS_DISPLAY_NAME Tarifupdate)
  set(CPACK_NSIS_MUI_ICON ${PROJECT_SOURCE_DIR}/ui/win32/tarifupdate.ico)
  set(CPACK_NSIS_MUI_UNIICON ${PROJECT_SOURCE_DIR}/ui/win32/tarifupdate.ico)
  if(TARIFUPDATE_MANIFEST_ARCH STREQUAL "amd64")
    set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
    set(CPACK_NSIS_DEFINES "  Target amd64-unicode")
  else()
    set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES")
    set(CPACK_NSIS_DEFINES "  Target x86-unicode")
  endif()
  set(CPACK_NSIS_COMPRESSOR "/SOLID lzma")
  include(CPack)

  find_program(TARIFUPDATE_WIXL wixl)
  if(TARIFUPDATE_WIXL)
    if(TARIFUPDATE_MANIFEST_ARCH STREQUAL "amd64")
      set(msiArch x64)
    else()
      set(msiArch x86)
    endif()
    # The program goes in stripped, as in the NSIS setup; wixl takes the
    # files it packs by names relative to its working folder.
    set(msiDir ${CMAKE_BINARY_DIR}/msi)
    add_custom_command(OUTPUT ${msiDir}/tarifupdate.exe ${CMAKE_BINARY_DIR}/tarifupdate.msi
      COMMAND ${CMAKE_COMMAND} -E make_directory ${msiDir}
      COMMAND ${CMAKE_STRIP} -o ${msiDir}/tarifupdate.exe $<TARGET_FILE:tarifupdate>
      COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/ui/win32/tarifupdate.ico ${msiDir}/tarifupdate.ico
      COMMAND ${TARIFUPDATE_WIXL} --arch ${msiArch} -D Arch=${msiArch} -D Version=${PROJECT_VERSION}
              -D Exe=tarifupdate.exe -D Icon=tarifupdate.ico
              -o ${CMAKE_BINARY_DIR}/tarifupdate.msi ${PROJECT_SOURCE_DIR}/packaging/windows/tarifupdate.wxs
      WORKING_DIRECTORY ${msiDir}
      DEPENDS tarifupdate ${PROJECT_SOURCE_DIR}/packaging/windows/tarifupdate.wxs
              ${PROJECT_SOURCE_DIR}/ui/win32/tarifupdate.ico
      VERBATIM)
    add_custom_target(tarifupdate_msi DEPENDS ${CMAKE_BINARY_DIR}/tarifupdate.msi)
  endif()
endif()
