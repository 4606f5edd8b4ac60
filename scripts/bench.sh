#!/usr/bin/env bash
# Builds and runs every benchmark program in bench/ and prints its figures.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
. scripts/configure.sh
build=${BUILD_DIR:-build-release}
use_runtime_folder "$build"
configure_build "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)"
export QT_QPA_PLATFORM=offscreen
status=0
for program in "$build"/bench/*/bench_*; do
  [ -f "$program" ] && [ -x "$program" ] || continue
  echo "== $(basename "$program")"
  "$program" "$@" || status=1
done
exit $status
