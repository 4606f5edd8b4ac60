#!/bin/sh
# Two runs of one test program at the same time must not share their folders: each run of the given
# program is started twice at once, three times over, and every run must pass.
set -u
here=$(dirname "$0")
for round in 1 2 3; do
  "$here/run-isolated.sh" "$@" >/dev/null 2>&1 & first=$!
  "$here/run-isolated.sh" "$@" >/dev/null 2>&1 & second=$!
  wait $first || { echo "round $round: first run failed"; exit 1; }
  wait $second || { echo "round $round: second run failed"; exit 1; }
done
echo "six runs in pairs passed"
