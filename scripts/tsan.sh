#!/usr/bin/env bash
# Builds the log, rule and filter tests with ThreadSanitizer in build-tsan/ and runs them under CTest.
# Qt's own libraries are not instrumented: scripts/tsan.supp silences reports that lie wholly inside them,
# never one that reaches the project's code. Arguments go to ctest (default: the log tests).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
. scripts/configure.sh
build=${BUILD_DIR:-build-tsan}
use_runtime_folder "$build"
configure_build "$build" -DCMAKE_BUILD_TYPE=Debug -DTARVEX_BUILD_BENCHMARKS=OFF \
  -DCMAKE_CXX_FLAGS="-fsanitize=thread -O1 -g" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" >/dev/null
jobs=${JOBS:-$(nproc)}
if [ $# -eq 0 ]; then set -- -R '^log_'; fi
targets=$(ctest --test-dir "$build" -N "$@" | sed -n 's/^ *Test *#[0-9]*: \([A-Za-z0-9_]*\)$/\1/p' | grep -v concurrent || true)
# shellcheck disable=SC2086
cmake --build "$build" -j"$jobs" --target $targets
export QT_QPA_PLATFORM=offscreen
export TSAN_OPTIONS="suppressions=$PWD/scripts/tsan.supp halt_on_error=0 exitcode=66 second_deadlock_stack=1 ${TSAN_OPTIONS:-}"
ctest --test-dir "$build" --output-on-failure -j"$jobs" "$@"
