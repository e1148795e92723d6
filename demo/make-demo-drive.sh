#!/usr/bin/env bash
# Makes a demo drive W: in the folder given as the argument (emptied first):
# two practice databases and a sample tariff file in W:\Quintaro\Updates.
# Used by run-demo.sh and by the report's screenshot.
set -euo pipefail
cd "$(dirname "$0")/.."
drive=${1:?usage: make-demo-drive.sh FOLDER}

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
