#!/usr/bin/env bash
# Builds tarifupdate and runs it on a demo drive W: with two practice
# databases and a sample tariff file, all made fresh under the build folder:
# first a trial run, which stores nothing and reports what the import would
# change and why, then the real run.
#
#   run-demo.sh             the practice databases are SQLite files on W:
#   run-demo.sh --postgres  they lie on a throw-away PostgreSQL server (a
#                           cluster on a Unix socket under the build folder,
#                           scripts/pg-cluster.sh): the demo databases are
#                           loaded into it, the five database paths on W:
#                           become connection files, the same import runs,
#                           and its result is compared with the import of the
#                           SQLite databases, row for row
#   run-demo.sh --odbc      the same server, reached through ODBC: psqlODBC is
#                           registered in an odbcinst.ini of the demo's own
#                           (ODBCSYSINI), each practice database is a DSN of
#                           its odbc.ini (ODBCINI), and the connection files
#                           say "odbc:DSN=..."
set -euo pipefail
cd "$(dirname "$0")/.."

engine=sqlite
case "${1:-}" in
  "") ;;
  --postgres) engine=postgres ;;
  --odbc) engine=odbc ;;
  *) echo "usage: run-demo.sh [--postgres|--odbc]" >&2; exit 2 ;;
esac

bash scripts/install-deps.sh build demo
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARIFUPDATE_TESTS=OFF >/dev/null
cmake --build "$build" --target tarifupdate tarif_pg

demo="$PWD/$build/demo"
drive="$demo/W"
year=$(date +%Y)
bash demo/make-demo-drive.sh "$drive"
tarifupdate() { TARIFUPDATE_DRIVE_W="$drive" COMPUTERNAME=PRAXIS1 "$build/tarifupdate" --console --yes "$@" </dev/null; }
practices=(Quintaro QuintaroBOLU)

# The libpq connection string of a practice's database on the server, for
# the comparisons (the program itself reads the connection file).
conninfo_of() { echo "host=$server dbname=$(echo "$1" | tr '[:upper:]' '[:lower:]') user=praxis"; }

if [ "$engine" != sqlite ]; then
  # The SQLite databases stay aside, on a drive of their own, for the
  # comparison; on W: the five paths name databases on the server: the two
  # demo databases, and the first one again for the other three practices.
  reference="$demo/W-sqlite"
  rm -rf "$reference"
  mv "$drive" "$reference"
  server="$demo/pg"
  bash scripts/pg-cluster.sh stop "$server" immediate >/dev/null 2>&1 || true
  rm -rf "$server"
  bash scripts/pg-cluster.sh start "$server"
  trap 'bash scripts/pg-cluster.sh stop "$server" fast' EXIT
  psql -X -q -v ON_ERROR_STOP=1 -h "$server" -U postgres -d postgres -c "CREATE ROLE praxis LOGIN"
  if [ "$engine" = odbc ]; then
    mkdir -p "$demo/odbc"
    printf '[PostgreSQL Unicode]\nDriver=%s\n' "$(dpkg -L odbc-postgresql | grep '/psqlodbcw\.so$' | head -1)" \
      >"$demo/odbc/odbcinst.ini"
    : >"$demo/odbc/odbc.ini"
    export ODBCSYSINI="$demo/odbc" ODBCINI="$demo/odbc/odbc.ini"
  fi
  for practice in Quintaro QuintaroBOLU QuintaroDIRF QuintaroGEXA QuintaroNUPO; do
    source="$reference/$practice/$practice.mdb"
    [ -f "$source" ] || source="$reference/Quintaro/Quintaro.mdb"
    database=$(echo "$practice" | tr '[:upper:]' '[:lower:]')
    conninfo="host=$server dbname=$database user=praxis"
    psql -X -q -v ON_ERROR_STOP=1 -h "$server" -U postgres -d postgres -c "CREATE DATABASE $database OWNER praxis"
    "$build/tarif_pg" copy "$source" "$conninfo"
    mkdir -p "$drive/$practice"
    if [ "$engine" = odbc ]; then
      printf '[%s]\nDriver = PostgreSQL Unicode\nServername = %s\nPort = 5432\nDatabase = %s\nUsername = praxis\n\n' \
        "$practice" "$server" "$database" >>"$demo/odbc/odbc.ini"
      printf '# Praxisdatenbank %s auf dem Datenbankserver, über ODBC\nodbc:DSN=%s\n' "$practice" "$practice" \
        >"$drive/$practice/$practice.mdb"
    else
      printf '# Praxisdatenbank %s auf dem Datenbankserver\n%s\n' "$practice" "$conninfo" >"$drive/$practice/$practice.mdb"
    fi
  done
  mkdir -p "$drive/Quintaro/Updates"
  cp "$reference/Quintaro/Updates/tarif$year.txt" "$drive/Quintaro/Updates/"
fi

# What the practice databases hold, row for row (or, for SQLite files, byte
# for byte), to show that the trial run stores nothing.
state() {
  if [ "$engine" != sqlite ]; then
    for practice in "${practices[@]}"; do "$build/tarif_pg" rows --server "$(conninfo_of "$practice")"; done
  else
    for practice in "${practices[@]}"; do sha256sum "$drive/$practice/$practice.mdb"; done
  fi
}

echo "== Probelauf: tarifupdate --console --yes --dry-run --report $demo/probelauf.json"
before=$(state)
status=0
tarifupdate --dry-run --report "$demo/probelauf.json" >"$demo/probelauf.log" || status=$?
echo "Exit-Status $status; das Protokoll steht in $demo/probelauf.log."
if [ "$(state)" = "$before" ]; then
  echo "Die Datenbanken sind unverändert."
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

if [ "$engine" != sqlite ]; then
  for practice in "${practices[@]}"; do
    echo
    echo "== $practice auf dem Server: Tarife und Behandlungen"
    psql -X -h "$server" -U praxis -d "$(echo "$practice" | tr '[:upper:]' '[:lower:]')" -P footer=off \
      -c "SELECT KasseNr, LeistungNr, GiltAb, KassePreis, PrivatPreis, AufschlagPreis, MischLeistung, Währung FROM Tarife ORDER BY KasseNr, LeistungNr, GiltAb" \
      -c "SELECT BehandlungNr, KasseNr, LeistungNr, Datum, DoppelterTarif AS Doppelt, AbgerechnetKasse AS Abgerechnet, GesamtPreis, KassenPreis, Währung FROM Behandlungen ORDER BY BehandlungNr"
  done
  # The same import on the SQLite databases, and both results row for row.
  TARIFUPDATE_DRIVE_W="$reference" COMPUTERNAME=PRAXIS1 "$build/tarifupdate" --console --yes </dev/null >/dev/null ||
    status=$?
  echo
  for practice in "${practices[@]}"; do
    "$build/tarif_pg" rows --sqlite "$reference/$practice/$practice.mdb" >"$demo/$practice.sqlite.rows"
    "$build/tarif_pg" rows --server "$(conninfo_of "$practice")" >"$demo/$practice.server.rows"
    if cmp -s "$demo/$practice.sqlite.rows" "$demo/$practice.server.rows"; then
      echo "== $practice: die Tabellen auf dem Server gleichen dem Ergebnis mit SQLite Zeile für Zeile"
    else
      echo "== $practice: die Tabellen auf dem Server weichen vom Ergebnis mit SQLite ab:"
      diff "$demo/$practice.sqlite.rows" "$demo/$practice.server.rows" | head -10
      status=1
    fi
  done
else
  for practice in "${practices[@]}"; do
    db="$drive/$practice/$practice.mdb"
    echo
    echo "== $db: Tarife"
    sqlite3 -header -column "$db" "SELECT KasseNr, LeistungNr, GiltAb, KassePreis, PrivatPreis, AufschlagPreis, MischLeistung, Währung FROM Tarife ORDER BY KasseNr, LeistungNr, GiltAb"
    echo "== $db: Behandlungen"
    sqlite3 -header -column "$db" "SELECT BehandlungNr, KasseNr, LeistungNr, Datum, DoppelterTarif AS Doppelt, AbgerechnetKasse AS Abgerechnet, GesamtPreis, KassenPreis, Währung FROM Behandlungen ORDER BY BehandlungNr"
  done
fi
echo
echo "Der Bericht des echten Laufs zum Ansehen und Drucken: $demo/bericht.html"
echo "Exit-Status: $status"
exit "$status"
