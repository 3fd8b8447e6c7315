#!/bin/sh
# Builds the fuzz targets with clang (libFuzzer, ASan, UBSan) into build/fuzz
# and runs each for SECONDS seconds (default 60). Findings are written to
# build/fuzz/findings/; the corpora grow in build/fuzz/corpus/.
# Usage: fuzz/run.sh [seconds] [target...]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
out="$root/build/fuzz"
seconds=${1:-60}
[ $# -gt 0 ] && shift
targets=${*:-"fuzz_inifile fuzz_htmltext fuzz_sentence fuzz_pdfdate fuzz_textsplit"}

CC=clang CXX=clang++ cmake -S "$root/fuzz" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$out" -j4

failed=0
for t in $targets; do
  mkdir -p "$out/corpus/$t" "$out/findings"
  seeds="$root/fuzz/seeds/$t"
  [ -d "$seeds" ] || seeds=
  echo "== $t (${seconds}s)"
  if ! "$out/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$out/findings/$t-" "$out/corpus/$t" $seeds 2>"$out/$t.log"; then
    echo "!! $t found a problem; see $out/$t.log and $out/findings/"
    failed=1
  fi
  grep -E '^(stat::number_of_executed_units|Done)' "$out/$t.log" || true
done
exit $failed
