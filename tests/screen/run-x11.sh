#!/bin/sh
# Runs one test program on an X display of its own: a new Xvfb screen of the given size (WxH), found
# with -displayfd so that parallel runs never race for a display number, and a home folder made for
# this run alone, as run-isolated.sh makes it. Usage: run-x11.sh 1366x768 program [arguments...]
set -u
size=$1
shift
home=$(mktemp -d "${TMPDIR:-/tmp}/tarvex-x11.XXXXXX") || exit 1
mkdir -p "$home/config" "$home/data" "$home/run"
chmod 700 "$home/run"
xvfb=
cleanup() {
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  rm -rf "$home"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset 3>"$home/display" 2>"$home/xvfb.log" &
xvfb=$!
tries=0
while [ ! -s "$home/display" ]; do
  tries=$((tries + 1))
  if [ "$tries" -gt 200 ] || ! kill -0 "$xvfb" 2>/dev/null; then
    echo "run-x11.sh: Xvfb did not start:" >&2
    cat "$home/xvfb.log" >&2
    exit 1
  fi
  sleep 0.05
done
display=$(head -n 1 "$home/display")

# Libraries named in TARVEX_TEST_X11_PRELOAD (a list as LD_PRELOAD takes it) are preloaded into the program
# and what it starts, never into Xvfb: the sanitizer run keeps the GL driver that the program loads and
# unloads by itself mapped this way until the leak report at exit.
preload=${LD_PRELOAD:-}
[ -n "${TARVEX_TEST_X11_PRELOAD:-}" ] && preload=$TARVEX_TEST_X11_PRELOAD${preload:+:$preload}

HOME=$home XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data XDG_RUNTIME_DIR=$home/run \
  DISPLAY=":$display" QT_QPA_PLATFORM=xcb TARVEX_TEST_SCREEN="$size" LD_PRELOAD=$preload "$@"
