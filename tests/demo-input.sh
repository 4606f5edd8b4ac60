#!/usr/bin/env bash
# scripts/run.sh as a user runs it, on the X display of run-x11.sh: lines piped into it reach the
# emulator, whose answers come out of run.sh ("help", "stats"), and "busdown" takes the bus down in the
# analyzer's log. When the input ends the demo goes on; Ctrl-C (SIGINT to run.sh's process group, as a
# terminal sends it) ends it, and no program it started is left running.
# Usage: run-x11.sh WxH demo-input.sh SOURCE_DIR BUILD_DIR
# run.sh configures and builds BUILD_DIR before it starts the demo. So that this is a no-op, the test
# runs only on a RelWithDebInfo Ninja build (skipped, 77, otherwise) and fails at once when run.sh's build
# has anything to do; CTest runs it alone (RUN_SERIAL), so no other test meets that configure and build.
set -u
source_dir=$(realpath "$1")
build=$(realpath "$2")

cache=$build/CMakeCache.txt
if ! grep -qx 'CMAKE_BUILD_TYPE:STRING=RelWithDebInfo' "$cache"; then
  echo "skipped: run.sh would configure $build as RelWithDebInfo, which it is not"
  exit 77
fi
if ! grep -qx 'CMAKE_GENERATOR:INTERNAL=Ninja' "$cache"; then
  echo "skipped: that run.sh's build has nothing to do is told by Ninja, which does not build $build"
  exit 77
fi
[ -n "${DISPLAY:-}" ] || { echo "FAIL: no DISPLAY; run through run-x11.sh"; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/tarvex-demo-input.XXXXXX") || exit 1
output=$work/output
# Every program of this run inherits the mark, the server that the analyzer starts detached too.
mark=TARVEX_TEST_DEMO_RUN=$work
demo=

# The programs of this run that still run.
marked() {
  local environ pid
  for environ in /proc/[0-9]*/environ; do
    pid=${environ#/proc/}
    pid=${pid%/environ}
    grep -qzxF "$mark" "$environ" 2>/dev/null && echo "$pid"
  done
}

describe() {
  local pid
  for pid in "$@"; do
    echo "  $pid $(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null)"
  done
}

# Waits up to SECONDS for the marked programs to end.
ended_within() {
  local deadline=$((SECONDS + $1))
  while [ -n "$(marked)" ]; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}

cleanup() {
  exec 3>&- 2>/dev/null
  if [ -n "$demo" ] && kill -0 "$demo" 2>/dev/null; then
    kill -INT -- "-$demo" 2>/dev/null
  fi
  if ! ended_within 30; then
    local left pid
    mapfile -t left < <(marked)
    echo "killing what is left of the run:"
    describe "${left[@]}"
    for pid in "${left[@]}"; do kill -KILL "$pid" 2>/dev/null; done
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

fail() {
  echo "FAIL: $*"
  echo "---- run.sh's output (last 60 lines):"
  tail -n 60 "$output"
  exit 1
}

# Waits up to SECONDS for a line of run.sh's output after its first FROM lines that matches PATTERN
# (grep -E), while run.sh runs.
wait_for() {
  local pattern=$1 seconds=$2 from=${3:-0}
  local deadline=$((SECONDS + seconds))
  until tail -n "+$((from + 1))" "$output" | grep -qE "$pattern"; do
    kill -0 "$demo" 2>/dev/null || fail "run.sh ended before its output showed /$pattern/"
    [ "$SECONDS" -lt "$deadline" ] || fail "no /$pattern/ in run.sh's output within $seconds s"
    sleep 0.1
  done
}

lines() { wc -l <"$output"; }

say() {
  printf '%s\n' "$1" >&3 || fail "could not write \"$1\" to run.sh"
}

# run.sh in a session of its own: the leader of the process group that a terminal would send Ctrl-C to,
# with a demo home of this run's and its input through a pipe this test writes to.
mkfifo "$work/input"
env "$mark" BUILD_DIR="$build" DEMO_HOME="$work/demo" TARVEX_REPORT=1 \
  setsid "$source_dir/scripts/run.sh" <"$work/input" >"$output" 2>&1 &
demo=$!
exec 3>"$work/input"
# The shell forks before setsid runs, and setsid only runs once the pipe has its writer: give it a moment.
leads_its_group() { [ "$(ps -o pgid= -p "$demo" | tr -d ' ')" = "$demo" ]; }
deadline=$((SECONDS + 10))
until leads_its_group; do
  [ "$SECONDS" -lt "$deadline" ] || fail "run.sh does not lead a process group of its own"
  sleep 0.05
done

wait_for '^ninja: no work to do\.|^\[[0-9]+/[0-9]+\] (Building|Linking|Automatic)' 240
grep -q '^ninja: no work to do\.' "$output" ||
  fail "run.sh had to build in $build; build everything before running the tests"
wait_for '^pebra-emulator listening on ' 60
socket=$(sed -n 's/^export PEBRA_EMULATOR_SOCKET=//p' "$output" | head -n 1)
[ -n "$socket" ] || fail "the emulator did not say its socket"

say help
wait_for '^commands: list, unplug SERIAL' 30
wait_for '^Analyzer ready\.' 120
wait_for '^Log rows: [0-9]+; last: ' 120
say stats
# The server holds a connection to the emulator by now: the analyzer shows its traffic.
wait_for '^open=[1-9][0-9]* bad=[0-9]+ dropped=[0-9]+$' 30
from=$(lines)
say busdown
wait_for '^busdown$' 30 "$from"
wait_for '^Log rows: [0-9]+; last: Bus down$' 60 "$from"

# The end of the input ends neither the emulator nor the demo: the emulator still takes commands (through
# its socket now) and the analyzer shows what they do.
exec 3>&-
from=$(lines)
reply=$("$build/emulators/pebra/pebra-emulator" --socket "$socket" --control busup 2>&1) ||
  fail "the emulator did not take \"busup\" after its input ended: $reply"
wait_for '^Log rows: [0-9]+; last: (Bus idle|[A-Z]{3,})' 60 "$from"
running=$(for pid in $(marked); do cat "/proc/$pid/comm" 2>/dev/null; done)
for program in pebra-emulator Tarvex; do
  grep -qx "$program" <<<"$running" || fail "$program ended when its input did"
done

kill -INT -- "-$demo"
deadline=$((SECONDS + 60))
while kill -0 "$demo" 2>/dev/null; do
  [ "$SECONDS" -lt "$deadline" ] || fail "run.sh did not end within 60 s of Ctrl-C"
  sleep 0.1
done
wait "$demo"
status=$?
# The server ends 5 s after its last client has gone.
if ! ended_within 30; then
  mapfile -t left < <(marked)
  fail "left running 30 s after run.sh ended (status $status):
$(describe "${left[@]}")"
fi
# Ctrl-C closes the window as the user would, and its settings go to the demo home.
grep -q '^MainWindowGeometry=' "$work/demo/config/Zelvikon/Tarvex.conf" ||
  fail "the analyzer did not save its window in the demo home $work/demo"
echo "run.sh ended with status $status after Ctrl-C; nothing of it is left running"
