#!/usr/bin/env bash
# Benchmark of the window's log against the console: the same tariff files
# imported by tarifupdate --console --yes and by the window
# (QT_QPA_PLATFORM=offscreen tarifupdate --yes), timed with their peak memory:
#
#   (1) a file of 1,400,000 lines (about 50 MB): window time / console time
#       (target <= 2) and the window's peak memory / the file's size (<= 3)
#   (2) a file with one line of 20 MB: window time / console time (<= 2)
#   (3) the cost of one log entry, the last 10,000 of 1,400,000 against the
#       first 10,000 (bench/log_perftest.cpp; target <= 1.2)
#
# The service lines of (1) stand before any column header, so the figures
# are those of reading, logging and showing, not of the statements.
# Settings: BUILD_DIR (build-release); data under $BUILD_DIR/log-benchmark.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh build
if [ ! -x /usr/bin/time ]; then
  sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends time </dev/null
fi

build=${BUILD_DIR:-build-release}
case $build in /*) ;; *) build=$PWD/$build ;; esac
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARIFUPDATE_TESTS=OFF >/dev/null
cmake --build "$build" --target tarifupdate tarifwindow_log_perftest >/dev/null
program=$build/tarifupdate

data=$build/log-benchmark
rm -rf "$data"
mkdir -p "$data/cwd"
report=$data/log-benchmark.txt
: >"$report"
say() { echo "$*" | tee -a "$report"; }
year=$(date +%Y)

# A drive W: with the practice database and one tariff file in its Updates
# directory.
make_drive() {  # drive, tariff file
  mkdir -p "$1/Quintaro/Updates"
  sqlite3 "$1/Quintaro/Quintaro.mdb" <schema/practice.sql
  sqlite3 "$1/Quintaro/Quintaro.mdb" "INSERT INTO Kassen (KasseNr, Kuerzel) VALUES (1, 'AA');"
  cp "$2" "$1/Quintaro/Updates/tarifbench.txt"
}

# Runs one front end on a fresh drive; prints "<seconds> <peak MB>".
measure() {  # console|window, tariff file
  local drive=$data/drive-$1 timing=$data/$1.time args=(--yes)
  rm -rf "$drive"
  make_drive "$drive" "$2"
  [ "$1" = console ] && args=(--console --yes)
  (
    cd "$data/cwd"
    TARIFUPDATE_DRIVE_W=$drive COMPUTERNAME=BENCH QT_QPA_PLATFORM=offscreen \
      /usr/bin/time -f '%e %M' -o "$timing" timeout 1800 "$program" "${args[@]}" </dev/null >"$data/$1.out" 2>"$data/$1.err"
  ) || { echo "tarifupdate ($1) failed, see $data/$1.err" >&2; exit 1; }
  if [ "$1" = console ]; then
    grep -q '^Fertig!' "$data/$1.out" || { echo "the console did not finish the file" >&2; exit 1; }
  fi
  awk '{ printf "%.2f %.1f\n", $1, $2 / 1024 }' "$timing"
}

# The better of two runs: the machine's noise only ever adds time.
best() {  # console|window, tariff file
  local one two
  one=$(measure "$1" "$2")
  two=$(measure "$1" "$2")
  awk -v a="$one" -v b="$two" 'BEGIN { split(a, x, " "); split(b, y, " "); print (x[1] <= y[1] ? a : b) }'
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

say "tarifupdate log benchmark, $(date '+%Y-%m-%d %H:%M'), $(nproc) cores"

# (1) 1,400,000 lines: a title, the period and service lines of three
# amounts; without a column header they update nothing.
big=$data/tarif-big.txt
perl -e '
  my ($year) = @ARGV;
  binmode STDOUT;
  print "Tarifupdate Benchmark\r\nDATUM\t1.1.$year\t31.12.$year\r\n";
  for my $i (0 .. 1399997) { printf "%d\t12,50 \xe2\x82\xac\t13,40 \xe2\x82\xac\t14,10 \xe2\x82\xac\r\n", $i % 30000 + 1 }
' "$year" >"$big"
size=$(stat -c %s "$big")
size_mb=$(awk -v s="$size" 'BEGIN { printf "%.1f", s / 1048576 }')
say "(1) $(wc -l <"$big") lines, $size_mb MB"
read -r c_time c_peak <<<"$(best console "$big")"
read -r w_time w_peak <<<"$(best window "$big")"
say "    console            $(printf '%7.2f' "$c_time") s   peak memory $c_peak MB"
say "    window (offscreen) $(printf '%7.2f' "$w_time") s   peak memory $w_peak MB"
say "    window / console   $(ratio "$w_time" "$c_time")     (target <= 2)"
say "    window peak memory / file size $(ratio "$w_peak" "$size_mb")   (target <= 3)"
say "    console peak memory - file size $(awk -v p="$c_peak" -v s="$size_mb" 'BEGIN { printf "%.1f", p - s }') MB   (target <= 50)"

# (2) one line of 20 MB between the header lines.
long=$data/tarif-long.txt
perl -e '
  my ($year) = @ARGV;
  binmode STDOUT;
  print "Tarifupdate Benchmark\r\nDATUM\t1.1.$year\t31.12.$year\r\n", "x" x (20 * 1048576), "\r\nGESAMT\tAA\r\n";
' "$year" >"$long"
say "(2) one line of 20 MB"
read -r c_time c_peak <<<"$(best console "$long")"
read -r w_time w_peak <<<"$(best window "$long")"
say "    console            $(printf '%7.2f' "$c_time") s   peak memory $c_peak MB"
say "    window (offscreen) $(printf '%7.2f' "$w_time") s   peak memory $w_peak MB"
say "    window / console   $(ratio "$w_time" "$c_time")     (target <= 2)"

# (3) the cost of one entry as the log grows.
say "(3) log entries in the window (bench/log_perftest.cpp)"
QT_QPA_PLATFORM=offscreen "$build/bench/tarifwindow_log_perftest" 1400000 2>/dev/null | sed 's/^/    /' | tee -a "$report"

echo "Report: $report"
