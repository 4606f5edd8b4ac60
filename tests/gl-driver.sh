#!/usr/bin/env bash
# How scripts/sanitize.sh finds Mesa's software GL driver (mesa_gl_driver of scripts/gl-driver.sh): the
# same file whether ldconfig is on PATH, only in /sbin (an ordinary user's PATH), or answers nothing.
# Usage: gl-driver.sh path/to/gl-driver.sh. Skipped (77) where no driver is installed.
set -u
script=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/tarvex-gl-driver.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

found_with_path() {
  (
    export PATH=$1
    # shellcheck source=/dev/null
    . "$script"
    mesa_gl_driver
  )
}

expected=$(found_with_path "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin") ||
  { echo "no software GL driver installed: skipped"; exit 77; }
[ -f "$expected" ] || fail "the driver '$expected' is not a file"

mkdir "$work/silent"
printf '#!/bin/sh\nexit 0\n' >"$work/silent/ldconfig"
chmod +x "$work/silent/ldconfig"
# name, PATH
while read -r name path; do
  got=$(found_with_path "$path") || { fail "$name: not found"; continue; }
  [ "$got" = "$expected" ] || fail "$name: found '$got', expected '$expected'"
done <<CASES
user-path /usr/local/bin:/usr/bin:/bin
silent-ldconfig $work/silent:/usr/bin:/bin
CASES

[ "$failures" -eq 0 ] && echo "GL driver: all cases passed"
exit "$failures"
