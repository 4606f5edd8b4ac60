#!/usr/bin/env bash
# Builds the views demo and saves a picture of each view, on traffic of the simulated bus, into
# docs/screenshots/ (or the folder given), on a virtual X server.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
build=${BUILD_DIR:-build}
out=${1:-docs/screenshots}
cmake -S . -B "$build" >/dev/null
cmake --build "$build" -j"${JOBS:-3}" --target tarvex-views-demo
xvfb-run -a -s "-screen 0 1280x1024x24" "$build/tools/tarvex-views-demo" --screenshots "$out"
ls -1 "$out"
