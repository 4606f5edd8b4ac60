#!/bin/sh
# Runs one test program in a home folder of its own, made for this run and removed after it, so that two
# runs of the same test at the same time never share settings, data or runtime files.
set -u
home=$(mktemp -d "${TMPDIR:-/tmp}/tarvex-test.XXXXXX") || exit 1
trap 'rm -rf "$home"' EXIT INT TERM
mkdir -p "$home/config" "$home/data" "$home/run"
chmod 700 "$home/run"
HOME=$home XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data XDG_RUNTIME_DIR=$home/run \
  QT_QPA_PLATFORM=offscreen "$@"
