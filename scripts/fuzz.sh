#!/usr/bin/env bash
# Builds the libFuzzer targets (every tests/*/fuzz_*.cpp, a target named after its file) with clang in
# build-fuzz/ and runs each for a bounded time; the corpora stay in build-fuzz/fuzz-corpus/.
# Usage: scripts/fuzz.sh [seconds per target, default 60]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
build=${FUZZ_BUILD_DIR:-build-fuzz}

scripts/install-deps.sh
. scripts/configure.sh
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
cmake --build "$build" -j6 --target "${targets[@]}"

status=0
for target in "${targets[@]}"; do
  exe=$(find "$build/tests" -type f -name "$target" -perm -u+x | head -n1)
  corpus="$build/fuzz-corpus/$target"
  mkdir -p "$corpus" "$build/fuzz-crashes"
  echo "== $target: ${seconds} s"
  if ! "$exe" -max_total_time="$seconds" -print_final_stats=1 \
      -artifact_prefix="$build/fuzz-crashes/$target-" "$corpus"; then
    echo "$target failed; the input is in $build/fuzz-crashes/"
    status=1
  fi
done
exit $status
