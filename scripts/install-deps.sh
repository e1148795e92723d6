#!/usr/bin/env bash
# Installs the Debian packages that building, testing or the demo need and
# that are missing. Usage: install-deps.sh [build|test|demo|server|fuzz|package|windows]...
# (server: a PostgreSQL server for the tests, the demo and the benchmark, and
# psqlODBC to reach it through ODBC; windows: the cross build for Windows, its
# installer and its tests under Wine.)
set -euo pipefail

# qt6-translations-l10n: Qt's own dialogs and key names in German (qtbase_de)
packages=(cmake g++ ninja-build libsqlite3-dev sqlite3 libpq-dev unixodbc-dev pkg-config qt6-base-dev libgl-dev
          qt6-translations-l10n)
for purpose in "$@"; do
  case "$purpose" in
    # chromium renders the HTML report in the tests and for the screenshots;
    # the tests start throw-away PostgreSQL servers of their own, and reach
    # them through ODBC too (the driver manager and psqlODBC)
    test) packages+=(libgtest-dev googletest locales libqt6svg6 nlohmann-json3-dev chromium fonts-dejavu-core
                     postgresql postgresql-common unixodbc odbc-postgresql) ;;
    demo) packages+=(jq postgresql postgresql-common unixodbc odbc-postgresql) ;;  # the report; demo --postgres, --odbc
    server) packages+=(postgresql postgresql-common unixodbc odbc-postgresql) ;;  # also reached through ODBC
    fuzz) packages+=(clang libclang-rt-14-dev) ;;  # libFuzzer and the sanitizer runtimes
    package) packages+=(lintian desktop-file-utils man-db dpkg-dev) ;;  # scripts/check-package.sh
    # mingw-w64 with posix threads for 32-bit Windows (the program) and 64-bit
    # Windows (on request), GoogleTest's source for the cross-built tests,
    # NSIS and wixl for the installers; a 32-bit Wine (wine32, i386) and Xvfb
    # run the tests, psqlODBC i386 reaches the test server from the 32-bit
    # Wine through the i386 driver manager library (libodbc2:i386, not
    # unixodbc:i386, which would replace the amd64 tools), ImageMagick takes
    # the screenshots of the Xvfb display; Wine's own fonts (Tahoma, MS Sans
    # Serif, Marlett for the caption buttons) draw the window and its boxes
    # as Windows does
    windows) packages+=(g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix binutils-mingw-w64-i686 mingw-w64-i686-dev
                        g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
                        mingw-w64-x86-64-dev googletest nsis wixl wine wine64 wine32:i386 fonts-wine xvfb
                        unixodbc odbc-postgresql libodbc2:i386 odbc-postgresql:i386 imagemagick) ;;
    build) ;;
    *) echo "install-deps.sh: unknown purpose '$purpose'" >&2; exit 2 ;;
  esac
done

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
# The 32-bit Wine and its ODBC libraries come from Debian's i386 architecture.
if printf '%s\n' "${missing[@]}" | grep -q ':i386$' && ! dpkg --print-foreign-architectures | grep -qx i386; then
  "${sudo[@]}" dpkg --add-architecture i386
fi
echo "Installing: ${missing[*]}"
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
