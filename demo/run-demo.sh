#!/usr/bin/env bash
# Builds tarifupdate and runs it on a demo drive W: with two practice
# databases and a sample tariff file, all made fresh under the build folder:
# first a trial run, which stores nothing and reports what the import would
# change and why, then the real run.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh build demo
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARIFUPDATE_TESTS=OFF >/dev/null
cmake --build "$build" --target tarifupdate

demo="$PWD/$build/demo"
drive="$demo/W"
bash demo/make-demo-drive.sh "$drive"
databases=("$drive/Quintaro/Quintaro.mdb" "$drive/QuintaroBOLU/QuintaroBOLU.mdb")
tarifupdate() { TARIFUPDATE_DRIVE_W="$drive" COMPUTERNAME=PRAXIS1 "$build/tarifupdate" --console --yes "$@" </dev/null; }

echo "== Probelauf: tarifupdate --console --yes --dry-run --report $demo/probelauf.json"
before=$(sha256sum "${databases[@]}")
status=0
tarifupdate --dry-run --report "$demo/probelauf.json" >"$demo/probelauf.log" || status=$?
echo "Exit-Status $status; das Protokoll steht in $demo/probelauf.log."
if [ "$(sha256sum "${databases[@]}")" = "$before" ]; then
  echo "Die Datenbanken sind Byte für Byte unverändert."
else
  echo "FEHLER: der Probelauf hat eine Datenbank verändert" >&2
  exit 1
fi
echo
echo "== Was der Probelauf zeigt"
jq -r -f demo/summary.jq "$demo/probelauf.json"

echo
echo "== Der echte Lauf: tarifupdate --console --yes --report $demo/bericht.html"
status=0
tarifupdate --report "$demo/bericht.html" || status=$?

for db in "${databases[@]}"; do
  echo
  echo "== $db: Tarife"
  sqlite3 -header -column "$db" "SELECT KasseNr, LeistungNr, GiltAb, KassePreis, PrivatPreis, AufschlagPreis, MischLeistung, Währung FROM Tarife ORDER BY KasseNr, LeistungNr, GiltAb"
  echo "== $db: Behandlungen"
  sqlite3 -header -column "$db" "SELECT BehandlungNr, KasseNr, LeistungNr, Datum, DoppelterTarif AS Doppelt, AbgerechnetKasse AS Abgerechnet, GesamtPreis, KassenPreis, Währung FROM Behandlungen ORDER BY BehandlungNr"
done
echo
echo "Der Bericht des echten Laufs zum Ansehen und Drucken: $demo/bericht.html"
echo "Exit-Status: $status"
exit "$status"
