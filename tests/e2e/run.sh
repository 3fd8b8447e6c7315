#!/usr/bin/env bash
# Runs every end-to-end run of this folder (*_e2e.sh) one after the other,
# each in an X server of its own (xvfb-run) of the size its "# Screen:" line
# names; each run starts its own stand-in services. Screenshots, logs and
# results go to OUT_DIR/<run>/, each run's output to OUT_DIR/<run>.log.
# Exits non-zero when a run fails.
# Usage: tests/e2e/run.sh BUILD_BIN_DIR OUT_DIR
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
[ $# -eq 2 ] || { echo "usage: $(basename "$0") BUILD_BIN_DIR OUT_DIR"; exit 2; }
bin="$1"
out="$(mkdir -p "$2" && cd "$2" && pwd)"
# The program runs on the X server of each run, whatever the tests chose.
unset QT_QPA_PLATFORM

failed=0
for script in "$here"/*_e2e.sh; do
  name="$(basename "$script" .sh)"
  screen="$(sed -n 's/^# Screen: *//p' "$script" | head -1)"
  rm -rf "${out:?}/$name"
  start=$SECONDS
  # A run that hangs ends after 20 minutes; its own waits end much sooner.
  if timeout -k 10 1200 xvfb-run -a -s "-screen 0 ${screen:-1600x1000x24}" \
      "$script" "$bin" "$out/$name" > "$out/$name.log" 2>&1; then
    echo "ok   $name ($((SECONDS - start)) s)"
  else
    echo "FAIL $name ($((SECONDS - start)) s); see $out/$name.log and $out/$name/"
    tail -n 20 "$out/$name.log"
    failed=1
  fi
done
exit $failed
