#!/usr/bin/env bash
# Checks a program of the Windows build: a PE executable for the processor
# named (i686: "pei-i386", x86_64: "pei-x86-64") that imports no DLL but
# Windows' own, so that it runs from its folder alone, without a MinGW DLL.
#
#   bash scripts/check-windows-exe.sh build-windows/tarifupdate.exe i686
set -euo pipefail

exe=$1 arch=$2
case "$arch" in
  i686) format=pei-i386 ;;
  x86_64) format=pei-x86-64 ;;
  *) echo "check-windows-exe.sh: unknown processor '$arch'" >&2; exit 2 ;;
esac
objdump=$arch-w64-mingw32-objdump
status=0
"$objdump" -f "$exe" | grep -q "file format $format\$" ||
  { echo "$exe is not a $format program: $("$objdump" -f "$exe" | grep 'file format')" >&2; status=1; }
# The DLLs of Windows itself that the program may import.
windows_dlls='^(kernel32|user32|gdi32|comctl32|shell32|odbc32|msvcrt|advapi32|ole32|comdlg32)\.dll$'
while read -r dll; do
  if ! tr '[:upper:]' '[:lower:]' <<<"$dll" | grep -Eq "$windows_dlls"; then
    echo "$exe imports $dll, which is not part of Windows" >&2
    status=1
  fi
done < <("$objdump" -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p')
exit $status
