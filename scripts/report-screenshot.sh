#!/usr/bin/env bash
# A picture of the change report: a trial run on the demo drive, with a
# second tariff file full of the usual mistakes so that the warnings show,
# writes report.html; headless Chromium takes report.png of it.
#   report-screenshot.sh TARIFUPDATE FOLDER
set -euo pipefail
cd "$(dirname "$0")/.."
program=$(realpath "${1:?usage: report-screenshot.sh TARIFUPDATE FOLDER}")
folder=${2:?usage: report-screenshot.sh TARIFUPDATE FOLDER}
mkdir -p "$folder"
folder=$(realpath "$folder")
command -v chromium >/dev/null || { echo "report-screenshot: chromium is missing (scripts/install-deps.sh test)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bash demo/make-demo-drive.sh "$work/W"
year=$(date +%Y)
# A mistyped abbreviation, an abbreviation with a blank, "12.50" for 12,50,
# a schilling amount, a service above 99 and a mistyped tag.
printf 'Nachtrag %s\r\nDATUM\t1.1.%s\t31.12.%s\r\nGESAMT\tWGGK\tBVA, SVA\r\n7\t12.50 \x80\t13,40 \x80\r\n120\t172\t50,00 \x80\r\nGESMAT\tWGKK\r\n' \
  "$year" "$year" "$year" >"$work/W/Quintaro/Updates/tarif${year}b.txt"

mkdir -p "$work/cwd"
(cd "$work/cwd" && TARIFUPDATE_DRIVE_W="$work/W" COMPUTERNAME=PRAXIS1 \
  "$program" --console --yes --dry-run --report "$folder/report.html" </dev/null >/dev/null 2>&1)

sandbox=()
[ "$(id -u)" -ne 0 ] || sandbox=(--no-sandbox)
timeout 60 chromium --headless --disable-gpu --no-first-run --disable-background-networking \
  --disable-component-update --disable-sync --user-data-dir="$work/profile" "${sandbox[@]}" \
  --hide-scrollbars --window-size=1200,2400 --screenshot="$folder/report.png" "file://$folder/report.html" \
  >/dev/null 2>&1
echo "$folder/report.html"
echo "$folder/report.png"
