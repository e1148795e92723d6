#!/usr/bin/env bash
# Checks the Debian package as Debian would: the desktop entry with
# desktop-file-validate, the man page with man --warnings, and the .deb that
# CPack builds from the build folder with lintian, which must report no
# error. Its remaining warnings and notes are printed.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh package
build=${BUILD_DIR:-build}
cmake --build "$build"

echo "== desktop-file-validate packaging/tarifupdate.desktop"
desktop-file-validate packaging/tarifupdate.desktop

echo "== man --warnings $build/man/tarifupdate.1"
warnings=$(man --warnings -E UTF-8 -l "$build/man/tarifupdate.1" 2>&1 >/dev/null)
if [ -n "$warnings" ]; then
  echo "$warnings" >&2
  exit 1
fi

rm -f "$build"/tarifupdate_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/tarifupdate_*.deb)
echo "== lintian $deb"
lintian --fail-on error --display-info --pedantic "$deb" 2>&1 | grep -v '^running with root privileges' || true
lintian --fail-on error "$deb" >/dev/null 2>&1 || { echo "lintian reports errors" >&2; exit 1; }
echo "package checks passed"
