#!/usr/bin/env bash
# What the way back costs: the import of the benchmark's tariff file with
# and without what it keeps for --undo (tarifupdate against
# tarifupdate_unkept, built from the same tree), and --undo --yes of the
# file it stored, at 100,000 and 1,000,000 treatments, on SQLite and on a
# PostgreSQL server (a throw-away cluster on a Unix socket). Each time is
# the faster of two runs on fresh copies; peak memory is the larger. Every
# undo must leave the practice tables row for row as they were before the
# import.
#
# Settings (environment):
#   BUILD_DIR              build folder (build-release); data under $BUILD_DIR/undo-benchmark
#   BENCH_UNDO_TREATMENTS  the sizes, "100000 1000000" by default
#   BENCH_SERVER           no: SQLite only
set -euo pipefail
cd "$(dirname "$0")/.."

build=${BUILD_DIR:-build-release}
case $build in /*) ;; *) build=$PWD/$build ;; esac
sizes=${BENCH_UNDO_TREATMENTS:-100000 1000000}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARIFUPDATE_TESTS=OFF >/dev/null
cmake --build "$build" --target tarifupdate tarifupdate_unkept tarif_generate tarif_pg >/dev/null
kept=$build/tarifupdate
unkept=$build/bench/tarifupdate_unkept
generate=$build/bench/tarif_generate
tarif_pg=$build/tarif_pg

data=$build/undo-benchmark
rm -rf "$data"
mkdir -p "$data/cwd"
report=$data/undo-benchmark.txt
: >"$report"
say() { echo "$*" | tee -a "$report"; }

# Runs `program` with `options` on the drive; sets `seconds` and `peak_mb`.
run() {  # program, drive, output file, options...
  local program=$1 drive=$2 out=$3
  shift 3
  (
    cd "$data/cwd"
    TARIFUPDATE_DRIVE_W=$drive COMPUTERNAME=BENCHPC \
      /usr/bin/time -f '%e %M' -o "$out.time" timeout 1800 "$program" --console --yes "$@" </dev/null >"$out" 2>"$out.err"
  ) || { echo "$program $* failed, see $out" >&2; tail -5 "$out" >&2; exit 1; }
  grep -q '^Fertig!' "$out" || { echo "$program $* did not finish, see $out" >&2; exit 1; }
  local kb
  read -r seconds kb <"$out.time"
  peak_mb=$(awk -v k="$kb" 'BEGIN { printf "%.1f", k / 1024 }')
}
faster() { awk -v x="$1" -v y="$2" 'BEGIN { print (y == "" || x < y) ? x : y }'; }
larger() { awk -v x="$1" -v y="$2" 'BEGIN { print (y == "" || x > y) ? x : y }'; }
percent() { awk -v x="$1" -v y="$2" 'BEGIN { printf "%+.1f %%", (x / y - 1) * 100 }'; }
ratio() { awk -v x="$1" -v y="$2" 'BEGIN { printf "%.2f", x / y }'; }
# The practice tables' rows, the program's own tables left out.
practice_rows() { grep -v '^TARIFUPDATE' || true; }

server=""
if [ "${BENCH_SERVER:-yes}" != no ]; then
  server=$data/pg
  PG_CLUSTER_OPTIONS="-c shared_buffers=512MB -c max_wal_size=4GB" bash scripts/pg-cluster.sh start "$server" >/dev/null
  trap 'bash scripts/pg-cluster.sh stop "$server" fast >/dev/null 2>&1 || true' EXIT
  admin() { psql -X -q -v ON_ERROR_STOP=1 -h "$server" -U postgres -d postgres "$@"; }
  admin -c "CREATE ROLE praxis LOGIN"
fi

say "tarifupdate: the way back, $(date '+%Y-%m-%d %H:%M'); $(nproc) cores"
say "engine   treatments   import without   import with (keeping)       undo of the file"
for treatments in $sizes; do
  "$generate" --schema schema/practice.sql --db "$data/practice$treatments.mdb" --tariff "$data/tarif$treatments.txt" \
    --treatments "$treatments" >/dev/null
  "$tarif_pg" rows --sqlite "$data/practice$treatments.mdb" | practice_rows >"$data/before$treatments.rows"
  engines=sqlite
  if [ -n "$server" ]; then
    engines+=" server"
    admin -c "CREATE DATABASE p$treatments OWNER praxis"
    "$tarif_pg" copy "$data/practice$treatments.mdb" "host=$server dbname=p$treatments user=praxis"
  fi
  for engine in $engines; do
    n=0
    # A fresh drive with the practice at W:\Quintaro\Quintaro.mdb; sets
    # `drive` and, on the server, `conninfo`.
    fresh() {
      n=$((n + 1))
      drive=$data/$engine$treatments-$n/W
      mkdir -p "$drive/Quintaro/Updates"
      cp "$data/tarif$treatments.txt" "$drive/Quintaro/Updates/tarifbench.txt"
      if [ "$engine" = sqlite ]; then
        cp "$data/practice$treatments.mdb" "$drive/Quintaro/Quintaro.mdb"
        conninfo=""
      else
        admin -c "CREATE DATABASE d$treatments$n TEMPLATE p$treatments OWNER praxis"
        conninfo="host=$server dbname=d$treatments$n user=praxis"
        echo "$conninfo" >"$drive/Quintaro/Quintaro.mdb"
      fi
    }
    without=""; with=""; undo=""; without_mb=""; with_mb=""; undo_mb=""; same=yes
    for attempt in 1 2; do
      fresh
      run "$unkept" "$drive" "$drive.unkept.out"
      without=$(faster "$seconds" "$without"); without_mb=$(larger "$peak_mb" "$without_mb")
      fresh
      run "$kept" "$drive" "$drive.kept.out"
      with=$(faster "$seconds" "$with"); with_mb=$(larger "$peak_mb" "$with_mb")
      run "$kept" "$drive" "$drive.undo.out" --undo
      undo=$(faster "$seconds" "$undo"); undo_mb=$(larger "$peak_mb" "$undo_mb")
      if [ -z "$conninfo" ]; then
        "$tarif_pg" rows --sqlite "$drive/Quintaro/Quintaro.mdb" | practice_rows >"$drive.rows"
      else
        "$tarif_pg" rows --server "$conninfo" | practice_rows >"$drive.rows"
      fi
      # The index the preparation adds may stay; the rows must be those before.
      grep -v '^[A-Z]* (' "$data/before$treatments.rows" >"$drive.before"
      grep -v '^[A-Z]* (' "$drive.rows" >"$drive.after"
      cmp -s "$drive.before" "$drive.after" || same=no
    done
    say "$(printf '%-8s %10s   %8.2f s %6s MB   %8.2f s %6s MB %9s   %8.2f s %6s MB  undo/import %s, rows as before: %s' \
      "$engine" "$treatments" "$without" "$without_mb" "$with" "$with_mb" "($(percent "$with" "$without"))" \
      "$undo" "$undo_mb" "$(ratio "$undo" "$with")" "$same")"
  done
done
say "targets: the keeping adds at most 15 % and bounded memory; the undo at 1,000,000 treatments takes no longer"\
" than the import"
