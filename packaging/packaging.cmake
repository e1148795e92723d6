# Installation as a desktop user expects it, and the Debian package:
#   cmake --install <build> [--prefix /usr/local]
#   cd <build> && cpack -G DEB
# The executable installs from the top level; here the man page and, with the
# window front end, the desktop entry and the icon.
include(GNUInstallDirs)

set(TARIFUPDATE_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR})
set(TARIFUPDATE_ICON ${PROJECT_SOURCE_DIR}/ui/qt/tarifupdate.svg)

# The man page, with the version filled in and compressed as Debian wants it.
configure_file(${TARIFUPDATE_PACKAGING_DIR}/tarifupdate.1 ${CMAKE_BINARY_DIR}/man/tarifupdate.1 @ONLY)
find_program(TARIFUPDATE_GZIP gzip)
if(TARIFUPDATE_GZIP)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/man/tarifupdate.1.gz
    COMMAND ${TARIFUPDATE_GZIP} -9 -n -c ${CMAKE_BINARY_DIR}/man/tarifupdate.1 > ${CMAKE_BINARY_DIR}/man/tarifupdate.1.gz
    DEPENDS ${CMAKE_BINARY_DIR}/man/tarifupdate.1
    VERBATIM)
  add_custom_target(tarifupdate_man ALL DEPENDS ${CMAKE_BINARY_DIR}/man/tarifupdate.1.gz)
  install(FILES ${CMAKE_BINARY_DIR}/man/tarifupdate.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
  install(FILES ${CMAKE_BINARY_DIR}/man/tarifupdate.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

# What Debian wants in /usr/share/doc/tarifupdate: the copyright file as it
# stands, the changelog compressed.
install(FILES ${TARIFUPDATE_PACKAGING_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
if(TARIFUPDATE_GZIP)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/doc/changelog.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/doc
    COMMAND ${TARIFUPDATE_GZIP} -9 -n -c ${TARIFUPDATE_PACKAGING_DIR}/changelog > ${CMAKE_BINARY_DIR}/doc/changelog.gz
    DEPENDS ${TARIFUPDATE_PACKAGING_DIR}/changelog
    VERBATIM)
  add_custom_target(tarifupdate_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/doc/changelog.gz)
  install(FILES ${CMAKE_BINARY_DIR}/doc/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
else()
  install(FILES ${TARIFUPDATE_PACKAGING_DIR}/changelog DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

if(TARGET tarifwindow)
  install(FILES ${TARIFUPDATE_PACKAGING_DIR}/tarifupdate.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${TARIFUPDATE_ICON}
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
endif()

# ---- Debian package -------------------------------------------------------
set(CPACK_PACKAGE_NAME tarifupdate)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Tarifupdate")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Tarifupdates in die Praxisdatenbanken einspielen")
set(CPACK_PACKAGE_CONTACT "Tarifupdate <tarifupdate@example.org>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
# The summary above is the synopsis; this is the long description.
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Liest die Tarifdateien (tarif*.txt) und spielt die neuen Preise in die\n"
  "Tarifgeschichte und die offenen Behandlungen der Praxisdatenbanken ein,\n"
  "im eigenen Fenster oder auf der Konsole.")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# The libraries the executable links come from dpkg-shlibdeps where it is
# installed; what Qt loads at run time (the platform plugins that open the
# window, the SVG plugin that draws the icon) it cannot see, so those are named.
find_program(TARIFUPDATE_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(TARIFUPDATE_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(tarifupdate_depends "")
else()
  set(tarifupdate_depends "libc6, libstdc++6, libsqlite3-0, libpq5")
  if(TARGET tarifwindow)
    string(APPEND tarifupdate_depends ", libqt6core6, libqt6gui6, libqt6widgets6")
  endif()
endif()
if(TARGET tarifwindow)
  if(tarifupdate_depends)
    string(APPEND tarifupdate_depends ", ")
  endif()
  string(APPEND tarifupdate_depends "qt6-qpa-plugins, libqt6svg6")
  # Qt's own dialogs and key names in German; without them they speak English.
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
endif()
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${tarifupdate_depends}")
include(CPack)
