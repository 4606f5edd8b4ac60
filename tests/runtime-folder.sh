#!/usr/bin/env bash
# The scripts' runtime folder (use_runtime_folder of scripts/configure.sh): where none is set, DIR/run as
# Qt accepts it (the user's own, mode 0700, also where an earlier one was left with another mode), the
# same absolute path on every run and exported to the programs; a folder the user set is kept, and no
# other is made. Usage: runtime-folder.sh path/to/configure.sh
set -u
configure=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/tarvex-runtime.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# What a script that sources configure.sh gives the programs it starts, in a shell of its own.
runtime_of() {
  local before=$1 build=$2
  (
    case $before in
      unset) unset XDG_RUNTIME_DIR ;;
      empty) export XDG_RUNTIME_DIR= ;;
      *) export XDG_RUNTIME_DIR=$work/$before ;;
    esac
    # shellcheck source=/dev/null
    . "$configure"
    use_runtime_folder "$build" && sh -c 'printf %s "$XDG_RUNTIME_DIR"'
  )
}

mkdir -p left/run && chmod 755 left/run
mkdir -m 700 mine
# name, XDG_RUNTIME_DIR before (unset, empty or a folder), build folder, runtime folder expected
while read -r name before build expected; do
  first=$(runtime_of "$before" "$build")
  second=$(runtime_of "$before" "$build")
  [ "$first" = "$work/$expected" ] || { fail "$name: runtime folder '$first', expected '$work/$expected'"; continue; }
  [ "$second" = "$first" ] || fail "$name: the second run got '$second', the first '$first'"
  [ -d "$first" ] || { fail "$name: $first was not made"; continue; }
  [ "$(stat -c '%a %u' "$first")" = "700 $(id -u)" ] || fail "$name: $first has mode and owner $(stat -c '%a %u' "$first")"
done <<'CASES'
unset unset build build/run
empty empty build build/run
nested unset out/of/tree out/of/tree/run
left-open unset left left/run
user-set mine other mine
CASES
[ ! -e other ] || fail "user-set: the build's folder was made although a runtime folder was set"

[ "$failures" -eq 0 ] && echo "runtime folder: all cases passed"
exit "$failures"
