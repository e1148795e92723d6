#!/usr/bin/env bash
# Benchmark of the import on a large practice database, measured against the
# cost of its own statements.
#
#   (a) tarifupdate --console --yes on a fresh copy of the database
#   (b) the statements (a) sends to SQLite, recorded in a run of their own
#       and replayed by plain SQLite calls in one transaction on another
#       fresh copy: the floor
#   (c) the same statements, each committed on its own
#   (d) the same statements in one transaction without the index that the
#       import creates for its own selections: the statements as written
#   (e) the same database loaded into a PostgreSQL server (a throw-away
#       cluster on a Unix socket, scripts/pg-cluster.sh) and imported by
#       tarifupdate --console --yes through a connection file
#   (f) the round trips (e) sends to the server, recorded in a run of their
#       own and replayed by plain libpq calls on another fresh copy, in the
#       one transaction they hold: the floor on the server
#   (g) the import of (e) through ODBC and psqlODBC to the same server (an
#       "odbc:" connection file; the driver registered in an odbcinst.ini of
#       the benchmark's own)
#
# and checks that (a) and (b) leave identical databases and that the
# server's tables after (e), (f) and (g) equal the SQLite result of (a) row
# for row, then times files of 2,000 and 4,000 service lines on a smaller
# database.
#
# Settings (environment):
#   BUILD_DIR            build folder (build-release); data under $BUILD_DIR/benchmark
#   BENCH_TREATMENTS     treatments of the large database (1000000)
#   BENCH_TARIFE_INDEX   yes: the database has an index on Tarife(KasseNr,
#                        LeistungNr, GiltAb) (default); no: only what the
#                        schema declares; (d) then scans all of Tarife for
#                        every history statement and takes hours on 1,000,000
#   BENCH_C_STATEMENTS   replay only the first N statements in (c) and scale
#   BENCH_D_OMIT         the name of the index the import adds for itself
#                        (tarifupdate_KasseNr_LeistungNr); (d) replays the
#                        trace without the statements naming it. Empty: no (d)
#   BENCH_SCALING        no: leave out the line-scaling check
#   BENCH_REPORT         html or json: the timed runs of the program write the
#                        change report (--report) in that format; no (the
#                        default): they write none
#   BENCH_SERVER         no: leave out (e), (f) and (g)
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
treatments=${BENCH_TREATMENTS:-1000000}
tarife_index=${BENCH_TARIFE_INDEX:-yes}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARIFUPDATE_TESTS=OFF >/dev/null
cmake --build "$build" --target tarifupdate tarif_generate tarif_replay tarif_pg tarif_pg_replay >/dev/null
program=$build/tarifupdate
generate=$build/bench/tarif_generate
replay=$build/bench/tarif_replay
tarif_pg=$build/tarif_pg
pg_replay=$build/bench/tarif_pg_replay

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
# `peak_mb`. A trace file is given only where the statements are wanted; the
# timed runs write the change report with BENCH_REPORT. A run that has not
# ended after 20 minutes is stopped and fails the benchmark.
run_program() {  # drive, output file, [trace file]
  local timing=$2.time
  local options=(--console --yes)
  if [ -z "${3:-}" ] && [ "$report_format" != no ]; then options+=(--report "$2.$report_format"); fi
  (
    cd "$data/cwd"
    TARIFUPDATE_DRIVE_W=$1 COMPUTERNAME=BENCHPC TARIFUPDATE_SQL_TRACE=${3:-} \
      /usr/bin/time -f '%e %M' -o "$timing" timeout 1200 "$program" "${options[@]}" </dev/null >"$2" 2>"$2.err"
  ) || { echo "tarifupdate failed, see $2" >&2; tail -5 "$2" >&2; exit 1; }
  grep -q '^Fertig!' "$2" || { echo "tarifupdate did not finish the file, see $2" >&2; exit 1; }
  read -r seconds peak_kb <"$timing"
  peak_mb=$(awk -v k="$peak_kb" 'BEGIN { printf "%.1f", k / 1024 }')
}

# Sets `replay_seconds`.
run_replay() {  # database, mode, replay options...
  local db=$1 mode=$2
  shift 2
  local line
  line=$("$replay" --db "$db" --trace "$data/trace.sql" --mode "$mode" "$@")
  replay_seconds=${line##*seconds=}
  echo "$line" >>"$data/replay.log"
}

# Every row of every table, with rowids, and the schema: compared exactly
# (EXCEPT compares the stored values, reals to the last bit).
compare_databases() {  # database, database; prints "identical" or what differs
  local tables difference=0 t q count other=${2//\'/\'\'}
  tables=$(sqlite3 "$1" "SELECT name FROM sqlite_schema WHERE type = 'table' ORDER BY name")
  count=$(sqlite3 -cmd "ATTACH '$other' AS other" "$1" \
    "SELECT (SELECT count(*) FROM (SELECT type, name, tbl_name, sql FROM main.sqlite_schema
                                   EXCEPT SELECT type, name, tbl_name, sql FROM other.sqlite_schema))
          + (SELECT count(*) FROM (SELECT type, name, tbl_name, sql FROM other.sqlite_schema
                                   EXCEPT SELECT type, name, tbl_name, sql FROM main.sqlite_schema))")
  [ "$count" = 0 ] || { echo "schemas differ"; difference=1; }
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

ratio() { awk -v x="$1" -v y="$2" 'BEGIN { if (y > 0) printf "%.2f", x / y; else print "n/a" }'; }

# ---- The large database ---------------------------------------------------

started=$(date +%s)
"$generate" --schema schema/practice.sql --db "$data/practice.mdb" --tariff "$data/tarifbench.txt" \
  --treatments "$treatments" --tarife-index "$tarife_index" >"$data/generate.log"
service_lines=$(grep -c $'^[0-9]' "$data/tarifbench.txt")

say "tarifupdate benchmark, $(date '+%Y-%m-%d %H:%M')"
say "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'),"\
" $(free -g | awk '/^Mem:/ { print $2 }') GB, SQLite $(sqlite3 --version | cut -d' ' -f1)"
say "database: $(sed 's/^generate: //' "$data/generate.log")"
say "tariff file: $service_lines service lines, $(wc -c <"$data/tarifbench.txt") bytes"
say ""

# The statements for (b), (c) and (d) come from a run of its own: writing
# the trace costs the program a few per cent, which (a) must not carry.
make_drive "$data/trace/W" "$data/practice.mdb" "$data/tarifbench.txt"
run_program "$data/trace/W" "$data/trace.out" "$data/trace.sql"
statements=$(wc -l <"$data/trace.sql")
say "statements recorded: $statements, in $seconds s (a run of its own, with the trace on)"

# (a) The program and (b) the floor, each twice on fresh copies; the faster
# run counts, as the machine's noise only ever adds time.
a=""; b=""; a_runs=""; b_runs=""; a_peak=0
for run in 1 2; do
  make_drive "$data/a$run/W" "$data/practice.mdb" "$data/tarifbench.txt"
  run_program "$data/a$run/W" "$data/a$run.out"
  a_runs+=" $seconds"
  if [ -z "$a" ] || awk -v x="$seconds" -v y="$a" 'BEGIN { exit !(x < y) }'; then a=$seconds; fi
  a_peak=$(awk -v x="$peak_mb" -v y="$a_peak" 'BEGIN { print (x > y ? x : y) }')

  cp "$data/practice.mdb" "$data/b$run.mdb"
  run_replay "$data/b$run.mdb" single
  b_runs+=" $replay_seconds"
  if [ -z "$b" ] || awk -v x="$replay_seconds" -v y="$b" 'BEGIN { exit !(x < y) }'; then b=$replay_seconds; fi
done
say ""
say "(a) tarifupdate --console --yes          $(printf '%8.2f' "$a") s   peak memory $a_peak MB   (runs:$a_runs s)"
if [ "$report_format" != no ]; then
  say "    with --report (.$report_format): $(wc -c <"$data/a1.out.$report_format") bytes,"\
" $(wc -l <"$data/a1.out.err") warnings on stderr"
fi
say "(b) replay, one transaction              $(printf '%8.2f' "$b") s   (runs:$b_runs s)"

# (c) Every statement committed on its own.
cp "$data/practice.mdb" "$data/c.mdb"
if [ -n "${BENCH_C_STATEMENTS:-}" ]; then
  run_replay "$data/c.mdb" each --limit "$BENCH_C_STATEMENTS"
  c_part=$replay_seconds
  cp "$data/practice.mdb" "$data/c1.mdb"
  run_replay "$data/c1.mdb" single --limit "$BENCH_C_STATEMENTS"
  c=$(awk -v c="$c_part" -v b1="$replay_seconds" -v b="$b" 'BEGIN { printf "%.2f", c / b1 * b }')
  say "(c) replay, each statement committed     $(printf '%8.2f' "$c") s   scaled: first $BENCH_C_STATEMENTS statements"\
" took $c_part s, $replay_seconds s in one transaction"
else
  run_replay "$data/c.mdb" each
  c=$replay_seconds
  say "(c) replay, each statement committed     $(printf '%8.2f' "$c") s"
fi

# (d) The statements without the index the import adds for itself.
d_omit=${BENCH_D_OMIT-tarifupdate_KasseNr_LeistungNr}
if [ -n "$d_omit" ]; then
  omitted=$(grep -cF -- "$d_omit" "$data/trace.sql" || true)
  cp "$data/practice.mdb" "$data/d.mdb"
  run_replay "$data/d.mdb" single --omit-containing "$d_omit"
  d=$replay_seconds
  say "(d) replay without the import's index    $(printf '%8.2f' "$d") s   $omitted statements left out"
  [ "$omitted" -gt 0 ] || say "    (the trace names no index $d_omit: (d) is (b) again)"
fi

say ""
say "a/b = $(ratio "$a" "$b")   (target <= 1.3)"
say "c/a = $(ratio "$c" "$a")"
[ -z "$d_omit" ] || say "a/d = $(ratio "$a" "$d")   (target <= 0.25)"
say "peak memory of (a) = $a_peak MB   (target < 150)"
say "(a) and (b) leave databases: $(compare_databases "$data/a1/W/Quintaro/Quintaro.mdb" "$data/b1.mdb")"
[ -n "${BENCH_C_STATEMENTS:-}" ] ||
  say "(a) and (c) leave databases: $(compare_databases "$data/a1/W/Quintaro/Quintaro.mdb" "$data/c.mdb")"
[ -z "$d_omit" ] ||
  say "(a) and (d) leave databases: $(compare_databases "$data/a1/W/Quintaro/Quintaro.mdb" "$data/d.mdb")"

# ---- The same practice on a PostgreSQL server ---------------------------------

if [ "${BENCH_SERVER:-yes}" != no ]; then
  server=$data/pg
  PG_CLUSTER_OPTIONS="-c shared_buffers=512MB -c max_wal_size=4GB" bash scripts/pg-cluster.sh start "$server"
  trap 'bash scripts/pg-cluster.sh stop "$server" fast >/dev/null 2>&1 || true' EXIT
  admin() { psql -X -q -v ON_ERROR_STOP=1 -h "$server" -U postgres -d postgres "$@"; }
  conninfo() { echo "host=$server dbname=$1 user=praxis"; }
  # The practice once, as the template of every fresh copy.
  admin -c "CREATE ROLE praxis LOGIN" -c "CREATE DATABASE pristine OWNER praxis"
  load_started=$(date +%s)
  "$tarif_pg" copy "$data/practice.mdb" "$(conninfo pristine)"
  server_drive() {  # drive, database: a fresh copy and its connection file at W:\Quintaro\Quintaro.mdb
    admin -c "CREATE DATABASE $2 TEMPLATE pristine OWNER praxis"
    mkdir -p "$1/Quintaro/Updates"
    conninfo "$2" >"$1/Quintaro/Quintaro.mdb"
    cp "$data/tarifbench.txt" "$1/Quintaro/Updates/tarifbench.txt"
  }
  say ""
  say "server: PostgreSQL $(psql -X -At -h "$server" -U postgres -d postgres -c 'SHOW server_version'),"\
" a Unix socket; the database loaded in $(($(date +%s) - load_started)) s"

  # As for (b): the trace comes from a run of its own.
  server_drive "$data/etrace/W" etrace
  run_program "$data/etrace/W" "$data/etrace.out" "$data/pgtrace.sql"
  round_trips=$(wc -l <"$data/pgtrace.sql")
  say "round trips recorded: $round_trips, in $seconds s (a run of its own, with the trace on)"

  e=""; f=""; e_runs=""; f_runs=""; e_peak=0
  for run in 1 2; do
    server_drive "$data/e$run/W" e$run
    run_program "$data/e$run/W" "$data/e$run.out"
    e_runs+=" $seconds"
    if [ -z "$e" ] || awk -v x="$seconds" -v y="$e" 'BEGIN { exit !(x < y) }'; then e=$seconds; fi
    e_peak=$(awk -v x="$peak_mb" -v y="$e_peak" 'BEGIN { print (x > y ? x : y) }')

    admin -c "CREATE DATABASE f$run TEMPLATE pristine OWNER praxis"
    line=$("$pg_replay" --server "$(conninfo f$run)" --trace "$data/pgtrace.sql")
    echo "$line" >>"$data/replay.log"
    f_seconds=${line##*seconds=}
    f_runs+=" $f_seconds"
    if [ -z "$f" ] || awk -v x="$f_seconds" -v y="$f" 'BEGIN { exit !(x < y) }'; then f=$f_seconds; fi
  done
  say "(e) tarifupdate on the server            $(printf '%8.2f' "$e") s   peak memory $e_peak MB   (runs:$e_runs s)"
  say "(f) replay of its round trips            $(printf '%8.2f' "$f") s   (runs:$f_runs s)"
  say "e/f = $(ratio "$e" "$f")   (target <= 1.3)"
  say "e/a = $(ratio "$e" "$a")   (target <= 2 at 1,000,000 treatments, <= 3 at 100,000)"
  say "round trips of (e) per tariff line = $(ratio "$round_trips" "$service_lines")"

  # (g): the same import through the driver manager and psqlODBC.
  psqlodbc=$(dpkg -L odbc-postgresql | grep '/psqlodbcw\.so$' | head -1)
  mkdir -p "$data/odbc"
  printf '[PostgreSQL Unicode]\nDriver=%s\n' "$psqlodbc" >"$data/odbc/odbcinst.ini"
  : >"$data/odbc/odbc.ini"
  export ODBCSYSINI=$data/odbc ODBCINI=$data/odbc/odbc.ini
  g=""; g_runs=""; g_peak=0
  for run in 1 2; do
    server_drive "$data/g$run/W" g$run
    echo "odbc:Driver={PostgreSQL Unicode};Servername=$server;Port=5432;Database=g$run;Username=praxis" \
      >"$data/g$run/W/Quintaro/Quintaro.mdb"
    run_program "$data/g$run/W" "$data/g$run.out"
    g_runs+=" $seconds"
    if [ -z "$g" ] || awk -v x="$seconds" -v y="$g" 'BEGIN { exit !(x < y) }'; then g=$seconds; fi
    g_peak=$(awk -v x="$peak_mb" -v y="$g_peak" 'BEGIN { print (x > y ? x : y) }')
  done
  say "(g) tarifupdate through ODBC             $(printf '%8.2f' "$g") s   peak memory $g_peak MB   (runs:$g_runs s)"
  say "g/e = $(ratio "$g" "$e")   (target <= 1.5)"

  # Row for row: the server's tables against the SQLite result of (a).
  "$tarif_pg" rows --sqlite "$data/a1/W/Quintaro/Quintaro.mdb" >"$data/a1.rows"
  for run in e1 f1 g1; do
    "$tarif_pg" rows --server "$(conninfo $run)" >"$data/$run.rows"
    if cmp -s "$data/a1.rows" "$data/$run.rows"; then
      say "(a) and (${run%1}) leave tables: equal row for row ($(wc -l <"$data/a1.rows") lines)"
    else
      say "(a) and (${run%1}) leave tables: they differ, first at: $(diff "$data/a1.rows" "$data/$run.rows" | sed -n 2p | cut -c1-200)"
    fi
  done
fi

# ---- Time per line ----------------------------------------------------------

if [ "${BENCH_SCALING:-yes}" != no ]; then
  say ""
  say "line scaling (50,000 treatments, 40 Kassen, 400 services; the service lines repeat the 400 services):"
  for lines in 1000 2000; do
    "$generate" --schema schema/practice.sql --db "$data/small.mdb" --tariff "$data/small$lines.txt" \
      --treatments 50000 --kassen 40 --tarife-index "$tarife_index" --gesamt-lines "$lines" --misch-lines "$lines" \
      >/dev/null
    best=""; runs=""
    for run in 1 2; do
      make_drive "$data/s$lines-$run/W" "$data/small.mdb" "$data/small$lines.txt"
      run_program "$data/s$lines-$run/W" "$data/s$lines-$run.out"
      runs+=" $seconds"
      if [ -z "$best" ] || awk -v x="$seconds" -v y="$best" 'BEGIN { exit !(x < y) }'; then best=$seconds; fi
    done
    eval "s$lines=$best"
    say "  $((2 * lines)) service lines   $(printf '%8.2f' "$best") s   peak memory $peak_mb MB   (runs:$runs s)"
  done
  say "4000/2000 = $(ratio "$s2000" "$s1000")   (target <= 2.2)"
fi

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
