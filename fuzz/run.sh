#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, ASan, UBSan) into build/fuzz
# and runs each for SECONDS seconds (default 60) on its seeds (fuzz/seeds/
# <target>), FUZZ_JOBS targets at a time (default: the number of
# processors). Without target names it runs every target fuzz/CMakeLists.txt
# defines. Findings are written to build/fuzz/findings/; the corpora grow in
# build/fuzz/corpus/. Exits non-zero when a target finds a problem.
# FUZZ_SEED fixes libFuzzer's random seed (CI sets it, so a build that
# passed once does not fail later on a mutation no change brought in);
# without it every run explores afresh.
# Usage: fuzz/run.sh [seconds] [target...]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="$root/build/fuzz"
seconds="${1:-60}"
[ $# -gt 0 ] && shift
# The processors this process may use (nproc would follow OMP_THREAD_LIMIT,
# which the tests set to 1).
cpus="$(env -u OMP_THREAD_LIMIT -u OMP_NUM_THREADS nproc)"
jobs="${FUZZ_JOBS:-$cpus}"

CC=clang CXX=clang++ cmake -S "$root/fuzz" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$out" -j"$cpus"

if [ $# -gt 0 ]; then
  targets=("$@")
else
  mapfile -t targets < "$out/fuzz-targets.txt"
fi
[ ${#targets[@]} -gt 0 ] || { echo "no fuzz targets"; exit 1; }

# One target: its log in $out/<target>.log, its status in $out/<target>.rc.
run_one() {
  local t="$1" seeds="$root/fuzz/seeds/$1"
  mkdir -p "$out/corpus/$t" "$out/findings"
  [ -d "$seeds" ] || seeds=""
  local rc=0
  "$out/$t" -max_total_time="$seconds" ${FUZZ_SEED:+-seed="$FUZZ_SEED"} -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$out/findings/$t-" "$out/corpus/$t" ${seeds:+"$seeds"} > "$out/$t.log" 2>&1 || rc=$?
  echo "$rc" > "$out/$t.rc"
}

echo "== ${#targets[@]} fuzz targets, ${seconds}s each, $jobs at a time"
running=0
for t in "${targets[@]}"; do
  rm -f "$out/$t.rc"
  run_one "$t" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
done
wait

failed=0
for t in "${targets[@]}"; do
  rc="$(cat "$out/$t.rc" 2>/dev/null || echo missing)"
  runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$out/$t.log" | tail -1)"
  if [ "$rc" = 0 ]; then
    echo "ok   $t (${runs:-?} runs)"
  else
    echo "FAIL $t (status $rc); see $out/$t.log and $out/findings/"
    tail -n 30 "$out/$t.log"
    failed=1
  fi
done
exit $failed
