#!/usr/bin/env bash
# Installs what is missing (the program's packages and the test tools), then:
#  1. builds with AddressSanitizer and UndefinedBehaviorSanitizer (build/test)
#     and runs every test through CTest;
#  2. runs the end-to-end runs (tests/e2e) on that build's program, each in
#     Xvfb with its stand-in services (results in build/test/e2e);
#  3. builds the tests and the benchmarks in Release without sanitizers
#     (build/release) and runs the tests again there;
#  4. builds the fuzz targets with clang (build/fuzz) and runs each for 20
#     seconds on its seeds, with a fixed random seed (longer, exploring runs
#     are fuzz/run.sh's own, by hand).
# Warnings are errors in the builds. Arguments go to both CTest runs.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/install-deps.sh" test
jobs="$(nproc)"

export QT_QPA_PLATFORM=offscreen
export OMP_THREAD_LIMIT=1
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

echo "== Sanitizer build (build/test)"
cmake -S "$root" -B "$root/build/test" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DRAZAR_SANITIZE=ON -DRAZAR_TESTS=ON -DRAZAR_BENCH=OFF -DRAZAR_WERROR=ON
cmake --build "$root/build/test" -j"$jobs"
(cd "$root/build/test" && ctest --output-on-failure -j"$jobs" "$@")

echo "== End-to-end runs in Xvfb (build/test/e2e)"
"$root/tests/e2e/run.sh" "$root/build/test/bin" "$root/build/test/e2e"

echo "== Release build with tests and benchmarks (build/release)"
cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DRAZAR_SANITIZE=OFF -DRAZAR_TESTS=ON -DRAZAR_BENCH=ON -DRAZAR_WERROR=ON
cmake --build "$root/build/release" -j"$jobs"
(cd "$root/build/release" && ctest --output-on-failure -j"$jobs" "$@")

echo "== Fuzz targets (build/fuzz)"
FUZZ_SEED="${FUZZ_SEED:-1}" "$root/fuzz/run.sh" 20
