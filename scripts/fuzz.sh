#!/usr/bin/env bash
# Builds the libFuzzer targets (every tests/*/fuzz_*.cpp, a target named after its file) with clang in
# build-fuzz/ and runs each for a bounded time; the corpora stay in build-fuzz/fuzz-corpus/. An empty
# corpus is seeded first: a target writes good files of its format into the folder that
# TARVEX_FUZZ_SEEDS names and ends (one that writes none just ends), and the files of tests/fixtures/
# that its reader takes are copied beside them.
# Usage: scripts/fuzz.sh [seconds per target, default 60]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
build=${FUZZ_BUILD_DIR:-build-fuzz}

scripts/install-deps.sh
. scripts/configure.sh
use_runtime_folder "$build"
configure_build "$build" \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fsanitize=fuzzer-no-link" \
  -DTARVEX_FUZZ=ON -DTARVEX_BUILD_BENCHMARKS=OFF >/dev/null

mapfile -t targets < <(find tests -name 'fuzz_*.cpp' -printf '%f\n' | sed 's/\.cpp$//' | sort)
if ((${#targets[@]} == 0)); then
  echo "No fuzz targets."
  exit 0
fi
# The resource step runs the sanitized svg2png, whose only leaks are those of Qt's screen at exit.
ASAN_OPTIONS=detect_leaks=0 cmake --build "$build" -j6 --target "${targets[@]}"

# The fixture files a target's reader takes, by target.
fixture_pattern() {
  case $1 in
    fuzz_logfile | fuzz_logview) echo '*.dali' ;;
    fuzz_rulesfile | fuzz_rulesimport) echo '*.rules' ;;
    fuzz_lmadmin) echo 'lmadmin_*' ;;
  esac
}

seed() {
  local target=$1 exe=$2 corpus=$3
  [ -z "$(ls -A "$corpus")" ] || return 0
  if ! TARVEX_FUZZ_SEEDS="$corpus" "$exe" -runs=0 >"$build/fuzz-seeds-$target.log" 2>&1; then
    echo "$target could not write its seeds; see $build/fuzz-seeds-$target.log"
  fi
  local pattern
  pattern=$(fixture_pattern "$target")
  if [ -n "$pattern" ]; then
    find tests/fixtures -type f -name "$pattern" -exec cp -t "$corpus" {} +
  fi
  echo "$target: seeded with $(ls -A "$corpus" | wc -l) files"
}

status=0
for target in "${targets[@]}"; do
  exe=$(find "$build/tests" -type f -name "$target" -perm -u+x | head -n1)
  corpus="$build/fuzz-corpus/$target"
  mkdir -p "$corpus" "$build/fuzz-crashes"
  seed "$target" "$exe" "$corpus"
  echo "== $target: ${seconds} s"
  if ! "$exe" -max_total_time="$seconds" -print_final_stats=1 \
      -artifact_prefix="$build/fuzz-crashes/$target-" "$corpus"; then
    echo "$target failed; the input is in $build/fuzz-crashes/"
    status=1
  fi
done
exit $status
