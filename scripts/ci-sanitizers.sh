#!/usr/bin/env bash
# Builds the core, the program and every test with AddressSanitizer and
# UndefinedBehaviorSanitizer (any finding ends the run) in a build directory
# of its own, and runs the tests. The window front end stays out: its Qt
# libraries are not instrumented.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh build test

build=${SANITIZER_BUILD_DIR:-build-sanitizers}
flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTARIFUPDATE_TESTS=ON -DTARIFUPDATE_WINDOW=OFF -DTARIFUPDATE_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined"
cmake --build "$build"

# The program under test inherits these, so the black-box runs are checked too.
export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_stack_use_after_return=1:strict_string_checks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/scripts/lsan-suppressions.txt}
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 900
