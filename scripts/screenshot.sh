#!/usr/bin/env bash
# Writes a picture of the analyzer's window showing live traffic, made by the program itself: Tarvex runs
# under a virtual X display (Xvfb) on pebra-emulator, starts QuenorServer itself, saves the window as PNG
# once 40 rows (or SCREENSHOT_ROWS) are in its log, and closes. Needs no display of its own. Argument: the
# PNG file (default docs/tarvex-live.png). Everything it runs lives in a temporary folder that goes afterwards.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j3 --target Tarvex QuenorServer pebra-emulator

output=$(realpath -m "${1:-docs/tarvex-live.png}")
mkdir -p "$(dirname "$output")"
home=$(mktemp -d "${TMPDIR:-/tmp}/tarvex-screenshot.XXXXXX")
emulator_pid=
stop() {
  trap - EXIT INT TERM
  [ -n "$emulator_pid" ] && kill "$emulator_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$home"
}
trap stop EXIT INT TERM

# A runtime folder of its own, so a server that runs for the user is left alone.
mkdir -m 700 "$home/run"
export XDG_RUNTIME_DIR=$home/run
export PEBRA_EMULATOR_SOCKET=$home/run/pebra.sock
. scripts/demo-environment.sh "$home" quiet
start_demo_emulator --rate 20 </dev/null

rm -f "$output"
TARVEX_SCREENSHOT=$output TARVEX_SCREENSHOT_ROWS=${SCREENSHOT_ROWS:-40} timeout 120 \
  xvfb-run -a -s "-screen 0 1280x800x24" "$build/app/Tarvex"
[ -s "$output" ] || { echo "screenshot.sh: no picture was written." >&2; exit 1; }
echo "Written: $output"
