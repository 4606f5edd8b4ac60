#!/usr/bin/env bash
# Pictures of the views beside the log, into docs/screenshots/ (or the folder given), on a virtual X
# server: the analyzer itself with both docks on pebra-emulator traffic (tarvex-views.png, through
# screenshot.sh), and each view apart on three simulated lines from tarvex-views-demo.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
build=${BUILD_DIR:-build}
out=${1:-docs/screenshots}
mkdir -p "$out"
TARVEX_SCREENSHOT_VIEWS=1 SCREENSHOT_ROWS=300 scripts/screenshot.sh "$out/tarvex-views.png"
cmake --build "$build" -j"${JOBS:-3}" --target tarvex-views-demo
xvfb-run -a -s "-screen 0 1280x1024x24" "$build/tools/tarvex-views-demo" --screenshots "$out"
ls -1 "$out"
