#!/usr/bin/env bash
# Builds tarifupdate and runs it on a demo drive W: with two practice
# databases and a sample tariff file, all made fresh under the build folder.
#
#   run-demo.sh             the practice databases are SQLite files on W:
#   run-demo.sh --postgres  they lie on a throw-away PostgreSQL server (a
#                           cluster on a Unix socket under the build folder,
#                           scripts/pg-cluster.sh): the demo databases are
#                           loaded into it, the five database paths on W:
#                           become connection files, the same import runs,
#                           and its result is compared with the import of the
#                           SQLite databases, row for row
set -euo pipefail
cd "$(dirname "$0")/.."

engine=sqlite
case "${1:-}" in
  "") ;;
  --postgres) engine=postgres ;;
  *) echo "usage: run-demo.sh [--postgres]" >&2; exit 2 ;;
esac

bash scripts/install-deps.sh build demo
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARIFUPDATE_TESTS=OFF >/dev/null
cmake --build "$build" --target tarifupdate tarif_pg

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

if [ "$engine" = postgres ]; then
  # The SQLite databases stay aside, on a drive of their own, for the
  # comparison; on W: the five paths name databases on the server: the two
  # demo databases, and the first one again for the other three practices.
  reference="$PWD/$build/demo/W-sqlite"
  rm -rf "$reference"
  mv "$drive" "$reference"
  server="$PWD/$build/demo/pg"
  bash scripts/pg-cluster.sh stop "$server" immediate >/dev/null 2>&1 || true
  rm -rf "$server"
  bash scripts/pg-cluster.sh start "$server"
  trap 'bash scripts/pg-cluster.sh stop "$server" fast' EXIT
  psql -X -q -v ON_ERROR_STOP=1 -h "$server" -U postgres -d postgres -c "CREATE ROLE praxis LOGIN"
  for practice in Quintaro QuintaroBOLU QuintaroDIRF QuintaroGEXA QuintaroNUPO; do
    source="$reference/$practice/$practice.mdb"
    [ -f "$source" ] || source="$reference/Quintaro/Quintaro.mdb"
    database=$(echo "$practice" | tr '[:upper:]' '[:lower:]')
    conninfo="host=$server dbname=$database user=praxis"
    psql -X -q -v ON_ERROR_STOP=1 -h "$server" -U postgres -d postgres -c "CREATE DATABASE $database OWNER praxis"
    "$build/tarif_pg" copy "$source" "$conninfo"
    mkdir -p "$drive/$practice"
    printf '# Praxisdatenbank %s auf dem Datenbankserver\n%s\n' "$practice" "$conninfo" >"$drive/$practice/$practice.mdb"
  done
  mkdir -p "$drive/Quintaro/Updates"
  cp "$reference/Quintaro/Updates/tarif$year.txt" "$drive/Quintaro/Updates/"
fi

echo "== tarifupdate --console --yes, W: = $drive"
status=0
TARIFUPDATE_DRIVE_W="$drive" COMPUTERNAME=PRAXIS1 "$build/tarifupdate" --console --yes </dev/null || status=$?

if [ "$engine" = postgres ]; then
  for practice in Quintaro QuintaroBOLU; do
    echo
    echo "== $practice on the server: Tarife"
    psql -X -h "$server" -U praxis -d "$(echo "$practice" | tr '[:upper:]' '[:lower:]')" -P footer=off \
      -c "SELECT KasseNr, LeistungNr, GiltAb, KassePreis, PrivatPreis, AufschlagPreis, MischLeistung, Währung FROM Tarife ORDER BY KasseNr, LeistungNr, GiltAb" \
      -c "SELECT BehandlungNr, KasseNr, LeistungNr, Datum, DoppelterTarif AS Doppelt, AbgerechnetKasse AS Abgerechnet, GesamtPreis, KassenPreis, Währung FROM Behandlungen ORDER BY BehandlungNr"
  done
  # The same import on the SQLite databases, and both results row for row.
  TARIFUPDATE_DRIVE_W="$reference" COMPUTERNAME=PRAXIS1 "$build/tarifupdate" --console --yes </dev/null >/dev/null ||
    status=$?
  echo
  for practice in Quintaro QuintaroBOLU; do
    "$build/tarif_pg" rows --sqlite "$reference/$practice/$practice.mdb" >"$build/demo/$practice.sqlite.rows"
    "$build/tarif_pg" rows --server "$(sed -n 2p "$drive/$practice/$practice.mdb")" >"$build/demo/$practice.server.rows"
    if cmp -s "$build/demo/$practice.sqlite.rows" "$build/demo/$practice.server.rows"; then
      echo "== $practice: the server's tables equal the SQLite result row for row"
    else
      echo "== $practice: the server's tables differ from the SQLite result:"
      diff "$build/demo/$practice.sqlite.rows" "$build/demo/$practice.server.rows" | head -10
      status=1
    fi
  done
  echo
  echo "Exit status: $status"
  exit "$status"
fi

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
