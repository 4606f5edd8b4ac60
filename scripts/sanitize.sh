#!/usr/bin/env bash
# Builds the whole suite with AddressSanitizer and UndefinedBehaviorSanitizer in build-sanitize/ and runs it
# under CTest. Any undefined behaviour ends the test that meets it; a leak fails the test unless it lies
# wholly inside Qt or the libraries below it (scripts/lsan.supp names only those, never the project's
# code). Clang is taken when it is installed, GCC otherwise (CXX=g++ chooses GCC for a new folder).
# Arguments go to ctest (for example -R scripting); JOBS bounds the build and the test runs.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
. scripts/configure.sh
build=${BUILD_DIR:-build-sanitize}
use_runtime_folder "$build"
jobs=${JOBS:-$(nproc)}
compilers=()
if [ ! -f "$build/CMakeCache.txt" ]; then
  if [ -z "${CXX:-}" ] && command -v clang++ >/dev/null; then
    compilers=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)
  fi
fi
configure_build "$build" "${compilers[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVEX_BUILD_BENCHMARKS=OFF \
  -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer" \
  >/dev/null
cmake --build "$build" -j"$jobs"
export QT_QPA_PLATFORM=offscreen
# On an X display Qt's GLX integration has libGLX_mesa load Mesa's software GL driver, which keeps a block
# in its statics and is unloaded when the display closes: LeakSanitizer would then report that block at
# exit from a module it no longer knows, which no suppression can name. The X11 tests (tests/screen/
# run-x11.sh) preload the driver, so it stays loaded and the block stays reachable from it (or is reported
# under the driver's name, which scripts/lsan.supp suppresses). A preload comes before GCC's shared ASan
# runtime, which is harmless here, hence verify_asan_link_order=0.
. scripts/gl-driver.sh
if gl_driver=$(mesa_gl_driver); then
  export TARVEX_TEST_X11_PRELOAD=$gl_driver
else
  echo "sanitize.sh: Mesa's software GL driver (swrast_dri.so) was not found beside libGLX_mesa.so.0;" \
    "the X11 tests run without preloading it, and LeakSanitizer may report the block it keeps." >&2
fi
export ASAN_OPTIONS="detect_leaks=1 strict_init_order=1 verify_asan_link_order=0 ${ASAN_OPTIONS:-}"
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp print_suppressions=0 ${LSAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1 halt_on_error=1 ${UBSAN_OPTIONS:-}"
ctest --test-dir "$build" --output-on-failure -j"$jobs" "$@"
