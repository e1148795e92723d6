#!/usr/bin/env bash
# Benchmark of the import against its set-based limit, on every engine, at
# 100,000 and 1,000,000 treatments (BENCH_SIZES):
#
#   (a) tarifupdate --console --yes on a fresh copy of the SQLite database
#   (t) the same as a trial run (--dry-run)
#   (l) the limit on SQLite: the same changes as a handful of set-based
#       statements (bench/limit.cpp: the housekeeping, one conversion, one
#       history update and one insert over a table of the file's prices, one
#       repricing UPDATE ... FROM, the Selected marks), on another fresh copy
#   (e) the same database loaded into a PostgreSQL server (a throw-away
#       cluster on a Unix socket, scripts/pg-cluster.sh) and imported by
#       tarifupdate --console --yes through a connection file
#   (m) the limit on the server: the same set-based statements in its SQL,
#       through psql, over the prices that bench/limit.cpp reads from the file
#   (g) the import of (e) through ODBC and psqlODBC to the same server (an
#       "odbc:" connection file; the driver registered in an odbcinst.ini of
#       the benchmark's own)
#
# and checks that (l) leaves the rows of (a) in every table, and that the
# server's tables after (e), (m) and (g) equal the SQLite result of (a) row
# for row. Each run of (a), (t), (l), (e) and (m) is made twice; the faster
# counts, as the machine's noise only ever adds time.
#
# Settings (environment):
#   BUILD_DIR            build folder (build-release); data under $BUILD_DIR/benchmark
#   BENCH_SIZES          the treatments of the databases ("100000 1000000")
#   BENCH_TARIFE_INDEX   yes: the database has an index on Tarife(KasseNr,
#                        LeistungNr, GiltAb) (default); no: only what the
#                        schema declares
#   BENCH_REPORT         html or json: the timed runs of the program write the
#                        change report (--report) in that format; no (the
#                        default): they write none
#   BENCH_SERVER         no: leave out (e), (m) and (g)
#   BENCH_ODBC           no: leave out (g)
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh build server
if [ ! -x /usr/bin/time ]; then
  sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends time </dev/null
fi

report_format=${BENCH_REPORT:-no}
case $report_format in html|json|no) ;; *) echo "BENCH_REPORT must be html, json or no" >&2; exit 2 ;; esac
build=${BUILD_DIR:-build-release}
case $build in /*) ;; *) build=$PWD/$build ;; esac
sizes=${BENCH_SIZES:-100000 1000000}
tarife_index=${BENCH_TARIFE_INDEX:-yes}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARIFUPDATE_TESTS=OFF >/dev/null
cmake --build "$build" --target tarifupdate tarif_generate tarif_limit tarif_pg >/dev/null
program=$build/tarifupdate
generate=$build/bench/tarif_generate
limit=$build/bench/tarif_limit
tarif_pg=$build/tarif_pg

data=$build/benchmark
rm -rf "$data"
mkdir -p "$data/cwd"  # the program starts here: outside the drive, no tariff files
report=$data/benchmark.txt
: >"$report"
say() { echo "$*" | tee -a "$report"; }

# A drive W: with the practice database and the tariff file as the program
# looks for them: W:\Quintaro\Quintaro.mdb and its Updates directory.
make_drive() {  # drive, database, tariff file
  mkdir -p "$1/Quintaro/Updates"
  cp "$2" "$1/Quintaro/Quintaro.mdb"
  cp "$3" "$1/Quintaro/Updates/tarifbench.txt"
}

# Runs the program on a drive; its log goes to a file. Sets `seconds` and
# `peak_mb`. The timed runs write the change report with BENCH_REPORT. A run
# that has not ended after 20 minutes is stopped and fails the benchmark.
run_program() {  # drive, output file, [more options]
  local timing=$2.time out=$2
  local options=(--console --yes "${@:3}")
  if [ "$report_format" != no ]; then options+=(--report "$2.$report_format"); fi
  (
    cd "$data/cwd"
    TARIFUPDATE_DRIVE_W=$1 COMPUTERNAME=BENCHPC \
      /usr/bin/time -f '%e %M' -o "$timing" timeout 1200 "$program" "${options[@]}" </dev/null >"$out" 2>"$out.err"
  ) || { echo "tarifupdate failed, see $out" >&2; tail -5 "$out" >&2; exit 1; }
  grep -q '^Fertig!' "$out" || { echo "tarifupdate did not finish the file, see $out" >&2; exit 1; }
  read -r seconds peak_kb <"$timing"
  peak_mb=$(awk -v k="$peak_kb" 'BEGIN { printf "%.1f", k / 1024 }')
}

# Every row of every table of the practice, with rowids: compared exactly
# (EXCEPT compares the stored values, reals to the last bit). The schema is
# left out: the limit creates no index of the practice program's. So are
# the tables the program keeps for --undo (Tarifupdate, Tarifupdate<n>...),
# which the limit has no part in; bench/run-undo-benchmark.sh checks them.
practice_tables="name NOT LIKE 'Tarifupdate%'"
compare_rows() {  # database, database; prints "identical" or what differs
  local tables difference=0 t q count other=${2//\'/\'\'}
  tables=$(sqlite3 "$1" "SELECT name FROM sqlite_schema WHERE type = 'table' AND $practice_tables ORDER BY name")
  while IFS= read -r t; do
    [ -n "$t" ] || continue
    q=${t//\"/\"\"}
    count=$(sqlite3 -cmd "ATTACH '$other' AS other" "$1" \
      "SELECT (SELECT count(*) FROM (SELECT rowid, * FROM main.\"$q\" EXCEPT SELECT rowid, * FROM other.\"$q\"))
            + (SELECT count(*) FROM (SELECT rowid, * FROM other.\"$q\" EXCEPT SELECT rowid, * FROM main.\"$q\"))" 2>&1) ||
      true
    [ "$count" = 0 ] || { echo "table $t: $count rows differ"; difference=1; }
  done <<<"$tables"
  [ "$difference" = 1 ] || echo "identical"
}

# The dump of tarif_pg rows without the tables kept for --undo (their
# names, upper-cased there, start with TARIFUPDATE), as compare_rows.
practice_rows() { grep -v '^TARIFUPDATE' || true; }

ratio() { awk -v x="$1" -v y="$2" 'BEGIN { if (y > 0) printf "%.2f", x / y; else print "n/a" }'; }
faster() { awk -v x="$1" -v y="$2" 'BEGIN { print (y == "" || x < y) ? x : y }'; }
larger() { awk -v x="$1" -v y="$2" 'BEGIN { print (x > y ? x : y) }'; }

say "tarifupdate benchmark, $(date '+%Y-%m-%d %H:%M')"
say "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'),"\
" $(free -g | awk '/^Mem:/ { print $2 }') GB, SQLite $(sqlite3 --version | cut -d' ' -f1)"
started=$(date +%s)

if [ "${BENCH_SERVER:-yes}" != no ]; then
  server=$data/pg
  PG_CLUSTER_OPTIONS="-c shared_buffers=512MB -c max_wal_size=4GB" bash scripts/pg-cluster.sh start "$server"
  trap 'bash scripts/pg-cluster.sh stop "$server" fast >/dev/null 2>&1 || true' EXIT
  admin() { psql -X -q -v ON_ERROR_STOP=1 -h "$server" -U postgres -d postgres "$@"; }
  conninfo() { echo "host=$server dbname=$1 user=praxis"; }
  admin -c "CREATE ROLE praxis LOGIN"
  say "server: PostgreSQL $(psql -X -At -h "$server" -U postgres -d postgres -c 'SHOW server_version'), a Unix socket"
  psqlodbc=$(dpkg -L "odbc-postgresql:$(dpkg --print-architecture)" | grep '/psqlodbcw\.so$' | head -1)
  mkdir -p "$data/odbc"
  printf '[PostgreSQL Unicode]\nDriver=%s\n' "$psqlodbc" >"$data/odbc/odbcinst.ini"
  : >"$data/odbc/odbc.ini"
  export ODBCSYSINI=$data/odbc ODBCINI=$data/odbc/odbc.ini
fi

# The set-based limit on the server, over the prices of limit --csv.
server_limit() {  # database, csv, "from=... end=... from84=... history=... selected=..."
  local from end from84 history selected
  for word in $3; do
    case $word in from=*) from=${word#from=} ;; end=*) end=${word#end=} ;; from84=*) from84=${word#from84=} ;;
      history=*) history=${word#history=} ;; selected=*) selected=${word#selected=} ;; esac
  done
  local round_open="(SELECT CAST(CASE WHEN abs(s % 1) = 0.5 THEN 2 * round(s / 2) ELSE round(s) END AS bigint) * 0.0001 FROM (SELECT CAST(("
  local round_close=") AS numeric) * 10000 AS s) AS r)"
  local history_sql=""
  if [ "$history" = yes ]; then
    history_sql="UPDATE tarife AS t SET kassepreis = p.kasse, privatpreis = p.privat, mischleistung = p.misch, währung = 'EUR'
        FROM prices AS p WHERE t.kassenr = p.kassenr AND t.leistungnr = p.leistungnr AND t.giltab = DATE '$from';
      INSERT INTO tarife (kassenr, leistungnr, giltab, aufschlagpreis, kassepreis, privatpreis, mischleistung, währung)
        SELECT p.kassenr, p.leistungnr, DATE '$from',
               coalesce((SELECT t.aufschlagpreis FROM tarife AS t WHERE t.kassenr = p.kassenr AND t.leistungnr = p.leistungnr
                         AND t.giltab < DATE '$from' ORDER BY t.giltab DESC LIMIT 1), 0),
               p.kasse, p.privat, p.misch, 'EUR'
          FROM prices AS p
         WHERE NOT EXISTS (SELECT 1 FROM tarife AS t WHERE t.kassenr = p.kassenr AND t.leistungnr = p.leistungnr
                             AND t.giltab = DATE '$from')
         ORDER BY p.seq;"
  fi
  local marks=""
  [ -z "$selected" ] || marks="UPDATE kassen SET selected = true WHERE kassenr IN ($selected);"
  psql -X -q -v ON_ERROR_STOP=1 -h "$server" -U praxis -d "$1" <<SQL
\\timing off
SET client_min_messages = warning;
BEGIN;
DELETE FROM einstellungen WHERE upper(einstellung) = 'LAUFNUMMER';
DROP TABLE IF EXISTS tarifealt;
CREATE TABLE tarifealt AS SELECT * FROM tarife;
UPDATE kassen SET selected = false;
DELETE FROM behandlungen WHERE flaggelöscht;
DELETE FROM patienten WHERE flaggelöscht;
DELETE FROM wartezimmer WHERE gelöscht;
CREATE INDEX IF NOT EXISTS "behandlungen.leistungnr" ON behandlungen (leistungnr);
CREATE INDEX IF NOT EXISTS "leistungen.leistungnr" ON leistungen (leistungnr);
CREATE INDEX limit_behandlungen ON behandlungen (kassenr, leistungnr);
CREATE TEMP TABLE prices (kassenr smallint, leistungnr smallint, seq integer, full_price numeric, full2 numeric,
                          kasse numeric, kasse2 numeric, privat numeric, misch smallint, PRIMARY KEY (kassenr, leistungnr));
\\copy prices FROM '$2' CSV
ANALYZE prices;
UPDATE tarife AS t SET aufschlagpreis = ${round_open}t.aufschlagpreis / 13.7603${round_close}, währung = 'EUR'
  FROM prices AS p
 WHERE t.kassenr = p.kassenr AND t.leistungnr = p.leistungnr
   AND (upper(t.währung) = 'ATS' OR t.währung IS NULL OR t.währung = '');
$history_sql
UPDATE behandlungen AS b
   SET gesamtpreis = b.privataufschlag + CASE WHEN b.doppeltertarif THEN p.full2 ELSE p.full_price END,
       kassenpreis = CASE WHEN b.doppeltertarif THEN p.kasse2 ELSE p.kasse END, währung = 'EUR'
  FROM prices AS p
 WHERE b.kassenr = p.kassenr AND b.leistungnr = p.leistungnr AND b.leistungsart IN (0, 2)
   AND b.abzurechnenkasse AND NOT b.abgerechnetkasse AND NOT b.flaggelöscht
   AND ((b.leistungnr < 100 AND b.leistungnr <> 84 AND DATE '$from' <= b.datum AND b.datum < DATE '$end')
     OR (b.leistungnr = 84 AND DATE '$from84' <= b.datum AND b.datum < DATE '$end'));
$marks
DROP INDEX limit_behandlungen;
COMMIT;
SQL
}

for treatments in $sizes; do
  dir=$data/$treatments
  mkdir -p "$dir"
  "$generate" --schema schema/practice.sql --db "$dir/practice.mdb" --tariff "$dir/tarifbench.txt" \
    --treatments "$treatments" --tarife-index "$tarife_index" >"$dir/generate.log"
  service_lines=$(grep -c $'^[0-9]' "$dir/tarifbench.txt")
  say ""
  say "== $treatments treatments"
  say "database: $(sed 's/^generate: //' "$dir/generate.log")"
  say "tariff file: $service_lines service lines, $(wc -c <"$dir/tarifbench.txt") bytes"

  a=""; t=""; l=""; a_peak=0; t_peak=0; a_runs=""; t_runs=""; l_runs=""
  for run in 1 2; do
    make_drive "$dir/a$run/W" "$dir/practice.mdb" "$dir/tarifbench.txt"
    run_program "$dir/a$run/W" "$dir/a$run.out"
    a_runs+=" $seconds"; a=$(faster "$seconds" "$a"); a_peak=$(larger "$peak_mb" "$a_peak")
    make_drive "$dir/t$run/W" "$dir/practice.mdb" "$dir/tarifbench.txt"
    run_program "$dir/t$run/W" "$dir/t$run.out" --dry-run
    t_runs+=" $seconds"; t=$(faster "$seconds" "$t"); t_peak=$(larger "$peak_mb" "$t_peak")
    cp "$dir/practice.mdb" "$dir/l$run.mdb"
    line=$("$limit" --db "$dir/l$run.mdb" --tariff "$dir/tarifbench.txt")
    l_seconds=${line##*seconds=}
    l_runs+=" $l_seconds"; l=$(faster "$l_seconds" "$l")
  done
  cmp -s "$dir/practice.mdb" "$dir/t1/W/Quintaro/Quintaro.mdb" && trial_file="unchanged" || trial_file="CHANGED"
  say "(a) tarifupdate, SQLite                  $(printf '%8.2f' "$a") s   peak memory $a_peak MB   (runs:$a_runs s)"
  say "(t) the same as a trial run              $(printf '%8.2f' "$t") s   peak memory $t_peak MB   (runs:$t_runs s)"
  say "(l) set-based limit, SQLite              $(printf '%8.2f' "$l") s   (runs:$l_runs s)"
  say "a/l = $(ratio "$a" "$l")   (target <= 3 at 100,000 treatments, <= 2 at 1,000,000)"
  say "t/a = $(ratio "$t" "$a")   (target <= 1.2); trial run peak $t_peak MB (target <= 100 at 1,000,000)"
  say "(a) and (l) leave rows: $(compare_rows "$dir/a1/W/Quintaro/Quintaro.mdb" "$dir/l1.mdb")"
  say "the trial run leaves the database file: $trial_file"

  if [ "${BENCH_SERVER:-yes}" != no ]; then
    pristine=pristine$treatments
    admin -c "CREATE DATABASE $pristine OWNER praxis"
    "$tarif_pg" copy "$dir/practice.mdb" "$(conninfo "$pristine")"
    server_drive() {  # drive, database: a fresh copy and its connection file at W:\Quintaro\Quintaro.mdb
      admin -c "CREATE DATABASE $2 TEMPLATE $pristine OWNER praxis"
      mkdir -p "$1/Quintaro/Updates"
      conninfo "$2" >"$1/Quintaro/Quintaro.mdb"
      cp "$dir/tarifbench.txt" "$1/Quintaro/Updates/tarifbench.txt"
    }
    period=$("$limit" --db "$dir/practice.mdb" --tariff "$dir/tarifbench.txt" --csv "$dir/prices.csv")
    e=""; m=""; g=""; e_peak=0; g_peak=0; e_runs=""; m_runs=""
    for run in 1 2; do
      server_drive "$dir/e$run/W" e${treatments}_$run
      run_program "$dir/e$run/W" "$dir/e$run.out"
      e_runs+=" $seconds"; e=$(faster "$seconds" "$e"); e_peak=$(larger "$peak_mb" "$e_peak")
      admin -c "CREATE DATABASE m${treatments}_$run TEMPLATE $pristine OWNER praxis"
      m_started=$(date +%s.%N)
      server_limit "m${treatments}_$run" "$dir/prices.csv" "$period"
      m_seconds=$(awk -v a="$m_started" -v b="$(date +%s.%N)" 'BEGIN { printf "%.2f", b - a }')
      m_runs+=" $m_seconds"; m=$(faster "$m_seconds" "$m")
    done
    say "(e) tarifupdate, server through libpq    $(printf '%8.2f' "$e") s   peak memory $e_peak MB   (runs:$e_runs s)"
    say "(m) set-based limit, server              $(printf '%8.2f' "$m") s   (runs:$m_runs s)"
    say "e/m = $(ratio "$e" "$m")   (target <= 3 at 1,000,000 treatments)"
    say "e/a = $(ratio "$e" "$a")   (target <= 2)"
    checked="e1 m1"
    if [ "${BENCH_ODBC:-yes}" != no ]; then
      server_drive "$dir/g1/W" g${treatments}_1
      echo "odbc:Driver={PostgreSQL Unicode};Servername=$server;Port=5432;Database=g${treatments}_1;Username=praxis" \
        >"$dir/g1/W/Quintaro/Quintaro.mdb"
      run_program "$dir/g1/W" "$dir/g1.out"
      g=$seconds; g_peak=$peak_mb
      say "(g) tarifupdate, server through ODBC     $(printf '%8.2f' "$g") s   peak memory $g_peak MB"
      say "g/e = $(ratio "$g" "$e")   (target <= 1.3)"
      checked+=" g1"
    fi
    "$tarif_pg" rows --sqlite "$dir/a1/W/Quintaro/Quintaro.mdb" | practice_rows >"$dir/a1.rows"
    for run in $checked; do
      case $run in m1) database=m${treatments}_1 ;; *) database=${run%1}${treatments}_1 ;; esac
      "$tarif_pg" rows --server "$(conninfo "$database")" | practice_rows >"$dir/$run.rows"
      if cmp -s "$dir/a1.rows" "$dir/$run.rows"; then
        say "(a) and (${run%1}) leave tables: equal row for row ($(wc -l <"$dir/a1.rows") lines)"
      else
        say "(a) and (${run%1}) leave tables: they differ, first at: $(diff "$dir/a1.rows" "$dir/$run.rows" | sed -n 2p | cut -c1-200)"
      fi
    done
    for run in 1 2; do admin -c "DROP DATABASE e${treatments}_$run" -c "DROP DATABASE m${treatments}_$run"; done
    [ "${BENCH_ODBC:-yes}" = no ] || admin -c "DROP DATABASE g${treatments}_1"
    admin -c "DROP DATABASE $pristine"
  fi
  rm -rf "$dir"/a2 "$dir"/t2 "$dir"/l2.mdb
done

# ---- The way back (--undo): bench/run-undo-benchmark.sh ---------------------
# The import with and without what it keeps for --undo, and the undo, at
# 100,000 and 1,000,000 treatments; its printout goes into this one too.
if [ "${BENCH_UNDO:-yes}" != no ]; then
  say ""
  BUILD_DIR=$build bash bench/run-undo-benchmark.sh | tee -a "$report"
fi
# ---- end of the way back ----------------------------------------------------

say ""
say "benchmark took $(($(date +%s) - started)) s; printout in $report"
