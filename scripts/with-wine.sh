#!/usr/bin/env bash
# Runs a command (the Windows tests: ctest --test-dir build-windows) under Wine
# in a throw-away environment: a temporary WINEPREFIX whose wine server is
# started and booted before the command, so that no wine is first started
# inside ctest (it would keep ctest's output pipe open), and an Xvfb display
# for the windows. Both are stopped at the end, by their ids.
#
#   bash scripts/with-wine.sh ctest --test-dir build-windows -j 8
#
# The command sees WINEPREFIX, DISPLAY, WINEDEBUG=-all,
# WINEDLLOVERRIDES=winemenubuilder.exe=d and TARIFUPDATE_WINE_DOSDEVICES, the
# prefix's dosdevices folder, where a test links a drive such as w:.
set -euo pipefail

home=$(mktemp -d "${TMPDIR:-/tmp}/tarifupdate-wine.XXXXXX")
xvfb=""
export WINEPREFIX=$home/prefix WINEDEBUG=-all WINEDLLOVERRIDES=winemenubuilder.exe=d
cleanup() {
  wineserver -k </dev/null >/dev/null 2>&1 || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null || true
  rm -rf "$home"
}
trap cleanup EXIT

# The display: Xvfb picks a free number and writes it to fd 3.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp </dev/null >"$home/xvfb.log" 2>&1 3>"$home/display" &
xvfb=$!
for _ in $(seq 100); do [ -s "$home/display" ] && break; sleep 0.1; done
[ -s "$home/display" ] || { echo "with-wine.sh: Xvfb did not start" >&2; cat "$home/xvfb.log" >&2; exit 1; }
export DISPLAY=:$(tr -d '\n' <"$home/display")

# The wine server and the prefix, with their output away from our caller's
# pipes: processes they leave running would hold them open.
mkdir -p "$WINEPREFIX"
wineserver -p </dev/null >"$home/wineserver.log" 2>&1 ||
  { echo "with-wine.sh: wineserver did not start" >&2; cat "$home/wineserver.log" >&2; exit 1; }
wineboot -i </dev/null >"$home/wineboot.log" 2>&1 || { echo "with-wine.sh: wineboot failed" >&2; cat "$home/wineboot.log" >&2; exit 1; }
# Wine's own fonts (Debian's fonts-wine: Tahoma, MS Sans Serif, Marlett for
# the caption buttons), where the prefix loads them: this Wine looks for its
# data folder's fonts under a path it cannot resolve, and would draw every
# window in a fallback font, its caption buttons as letters.
if [ -d /usr/share/wine/fonts ]; then
  ln -sf /usr/share/wine/fonts/* "$WINEPREFIX/drive_c/windows/Fonts/"
fi
# Windows placed by Wine itself, not by a window manager: there is none, and
# waiting for one costs seconds at every window shown.
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f </dev/null >>"$home/wineboot.log" 2>&1 ||
  { echo "with-wine.sh: the prefix's settings could not be written" >&2; cat "$home/wineboot.log" >&2; exit 1; }
export TARIFUPDATE_WINE_DOSDEVICES=$WINEPREFIX/dosdevices

status=0
"$@" || status=$?
exit $status
