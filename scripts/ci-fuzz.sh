#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/) with clang, the core instrumented
# anew with the fuzzer, AddressSanitizer and UndefinedBehaviorSanitizer, in a
# build directory of its own, and runs each target for a bounded time from
# its committed seeds. A crash, a sanitizer finding, a hang beyond the
# per-input timeout or a broken check fails the run; the input that did it
# is left in <build>/fuzz-findings/<target>/.
#   FUZZ_SECONDS  time per target (default 45)
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh build fuzz

build=${FUZZ_BUILD_DIR:-build-fuzz}
seconds=${FUZZ_SECONDS:-45}
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DTARIFUPDATE_FUZZ=ON -DTARIFUPDATE_TESTS=OFF -DTARIFUPDATE_WINDOW=OFF -DTARIFUPDATE_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined"
cmake --build "$build"

export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
for target in text_file amounts jet_sql reader; do
  echo "== fuzz_$target: $seconds s"
  # New inputs go to a scratch corpus; the committed seeds are only read.
  work="$build/fuzz-work/$target" findings="$build/fuzz-findings/$target"
  mkdir -p "$work" "$findings"
  dict=()
  [ -f "fuzz/$target.dict" ] && dict=(-dict="fuzz/$target.dict")
  "$build/fuzz/fuzz_$target" "${dict[@]}" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -max_len=65536 -print_final_stats=1 -artifact_prefix="$findings/" "$work" "fuzz/corpus/$target" </dev/null
done
