#!/usr/bin/env bash
# Builds tarifupdate and runs it on a demo drive W: with two practice
# databases and a sample tariff file, all made fresh under the build folder.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh build demo
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARIFUPDATE_TESTS=OFF >/dev/null
cmake --build "$build" --target tarifupdate

drive="$PWD/$build/demo/W"
rm -rf "$drive"
year=$(date +%Y)
last_year=$((year - 1))

# Treatments of the year: unbilled ones are repriced, billed and deleted ones
# keep their prices; service 84 reaches back into last autumn.
treatments="INSERT INTO Behandlungen (PatientNr, KasseNr, LeistungNr, LeistungsArt, Datum, GesamtPreis, KassenPreis, PrivatAufschlag, DoppelterTarif, AbzurechnenKasse, AbgerechnetKasse, FlagGelöscht, Währung) VALUES
  (1, 1, 7, 0, '$year-02-03', 10.90, 10.90, 0, 0, 1, 0, 0, 'EUR'),
  (1, 1, 7, 0, '$year-03-04', 10.90, 10.90, 0, 1, 1, 0, 0, 'EUR'),
  (2, 2, 7, 2, '$year-03-05', 12.90, 10.90, 2, 0, 1, 0, 0, 'EUR'),
  (2, 2, 7, 0, '$year-01-20', 10.90, 10.90, 0, 0, 1, 1, 0, 'EUR'),
  (1, 1, 84, 0, '$last_year-11-02', 7.00, 7.00, 0, 0, 1, 0, 0, 'EUR'),
  (3, 4, 8, 0, '$year-04-12', 30.00, 22.00, 0, 0, 1, 0, 0, 'EUR'),
  (3, 4, 120, 0, '$year-04-12', 50.00, 50.00, 0, 0, 1, 0, 0, 'EUR'),
  (4, 3, 7, 0, '$year-05-06', 10.90, 10.90, 0, 0, 1, 0, 1, 'EUR');"

make_database() {  # path, extra SQL
  mkdir -p "$(dirname "$1")"
  { cat schema/practice.sql demo/demo_data.sql; echo "$treatments"; echo "$2"; } | sqlite3 "$1"
}
make_database "$drive/Quintaro/Quintaro.mdb" ""
# An older database whose tariff table has no validity date yet.
make_database "$drive/QuintaroBOLU/QuintaroBOLU.mdb" "ALTER TABLE Tarife DROP COLUMN GiltAb;"

# The tariff file (demo/tarif-demo.txt), in Windows-1252 as the practices get
# it (0x80 is the euro sign): GESAMT prices for two groups, then MISCH prices
# with private parts, valid for this year.
mkdir -p "$drive/Quintaro/Updates"
LC_ALL=C sed "s/JJJJ/$year/g" demo/tarif-demo.txt > "$drive/Quintaro/Updates/tarif$year.txt"

echo "== tarifupdate --console --yes, W: = $drive"
status=0
TARIFUPDATE_DRIVE_W="$drive" COMPUTERNAME=PRAXIS1 "$build/tarifupdate" --console --yes </dev/null || status=$?

for db in "$drive/Quintaro/Quintaro.mdb" "$drive/QuintaroBOLU/QuintaroBOLU.mdb"; do
  echo
  echo "== $db: Tarife"
  sqlite3 -header -column "$db" "SELECT KasseNr, LeistungNr, GiltAb, KassePreis, PrivatPreis, AufschlagPreis, MischLeistung, Währung FROM Tarife ORDER BY KasseNr, LeistungNr, GiltAb"
  echo "== $db: Behandlungen"
  sqlite3 -header -column "$db" "SELECT BehandlungNr, KasseNr, LeistungNr, Datum, DoppelterTarif AS Doppelt, AbgerechnetKasse AS Abgerechnet, GesamtPreis, KassenPreis, Währung FROM Behandlungen ORDER BY BehandlungNr"
done
echo
echo "Exit status: $status"
exit "$status"
