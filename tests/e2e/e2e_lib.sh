# What the end-to-end runs share; sourced after setting $here (this folder).
# e2e_begin takes the run's arguments (BUILD_BIN_DIR OUT_DIR) and sets $bin,
# $out and $work (a scratch folder, removed at the end; what the program
# hands to the desktop is noted in $work/opened.txt); the later steps set
# $fake_pid, $port, $app_pid, $win and $dialog. Other processes a run starts
# go into the array e2e_others so they end with it.

fake_pid=""
app_pid=""
win=""
dialog=""
e2e_others=()

e2e_end() {
  kill $fake_pid $app_pid "${e2e_others[@]}" 2>/dev/null || true
  [ -n "${work:-}" ] && rm -rf "$work"
}

e2e_begin() {
  [ $# -eq 2 ] || { echo "usage: $(basename "$0") BUILD_BIN_DIR OUT_DIR"; exit 2; }
  bin="$(cd "$1" && pwd)"
  out="$(mkdir -p "$2" && cd "$2" && pwd)"
  [ -x "$bin/razar" ] || { echo "no program in $bin"; exit 2; }
  work="$(mktemp -d)"
  # A sanitizer build of the program: leaks of the system libraries are not ours.
  export LSAN_OPTIONS="suppressions=$here/../lsan.supp:print_suppressions=0"
  # The desktop's opener is a stand-in that notes each file or address it is
  # given in $work/opened.txt: a run opens no program of the machine's, and
  # sees what the program handed to the desktop.
  mkdir -p "$work/bin"
  printf '#!/bin/sh\nprintf "%%s\\n" "$1" >> "%s/opened.txt"\n' "$work" > "$work/bin/xdg-open"
  chmod +x "$work/bin/xdg-open"
  export PATH="$work/bin:$PATH"
  trap e2e_end EXIT
}

# --- Waiting on conditions ---
# A run waits for what it needs to see (a window, a file, a change on the
# screen), never for a fixed time. The limits are generous and stretch with
# the machine's load: a wait counts its time divided by the load per
# processor (the one-minute load average over the processors, at least 1)
# and RAZAR_TEST_TIME_SCALE (a number) multiplies them.

# Runs COMMAND every 0.2 s until it succeeds; false once SECONDS have been
# counted.
# Usage: e2e_wait_until SECONDS COMMAND [ARG...]
e2e_wait_until() {
  local limit_ms counted=0 cpus load permille
  limit_ms="$(awk -v s="$1" -v k="${RAZAR_TEST_TIME_SCALE:-1}" 'BEGIN { if (k + 0 < 1) k = 1; print int(s * k * 1000) }')"
  shift
  cpus="$(getconf _NPROCESSORS_ONLN)"
  until "$@"; do
    [ "$counted" -ge "$limit_ms" ] && return 1
    sleep 0.2
    read -r load _ < /proc/loadavg
    permille="$(awk -v l="$load" -v c="$cpus" 'BEGIN { f = l / c * 1000; print (f < 1000 ? 1000 : int(f)) }')"
    counted=$((counted + 200 * 1000 / permille))
  done
}

# A visible window of exactly the given name (of the process, when given),
# or nothing. (xdotool's own name search also matches other windows for a
# Korean pattern.)
e2e_window_of() {
  local name="$1" pid="${2:-}" w ids
  if [ -n "$pid" ]; then
    ids="$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null || true)"
  else
    ids="$(xdotool search --onlyvisible --name '' 2>/dev/null || true)"
  fi
  for w in $ids; do
    if [ "$(xdotool getwindowname "$w" 2>/dev/null || true)" = "$name" ]; then
      echo "$w"
      return 0
    fi
  done
}
e2e_has_window() { [ -n "$(e2e_window_of "$@")" ]; }
e2e_no_window() { [ -z "$(e2e_window_of "$@")" ]; }

# Waits for a window of exactly NAME (of PID, when given) and prints it;
# nothing after the limit (LIMIT seconds, default 60).
# Usage: e2e_wait_window NAME [PID [LIMIT]]
e2e_wait_window() {
  e2e_wait_until "${3:-60}" e2e_has_window "$1" "${2:-}" || return 0
  e2e_window_of "$1" "${2:-}"
}

# True when the keyboard focus is in a visible window of the program other
# than its main window and other than a window named EXCEPT: a dialog.
e2e_dialog_focused() {
  local f
  f="$(xdotool getwindowfocus 2>/dev/null)" || return 1
  [ -n "$f" ] && [ "$f" != "$win" ] || return 1
  xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null | grep -qx "$f" || return 1
  [ -z "${1:-}" ] || [ "$(xdotool getwindowname "$f" 2>/dev/null || true)" != "$1" ]
}
e2e_window_gone() { ! xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null | grep -qx "$1"; }

# Waits until a dialog of the program has the keyboard focus (one not named
# EXCEPT, when given) and keeps it in $dialog; fails the run with WHAT
# after LIMIT seconds (default 120).
# Usage: e2e_wait_dialog WHAT [EXCEPT [LIMIT]]
e2e_wait_dialog() {
  e2e_wait_until "${3:-120}" e2e_dialog_focused "${2:-}" || e2e_fail "no $1"
  dialog="$(xdotool getwindowfocus)"
}

# Waits until the dialog of e2e_wait_dialog has closed and gives the main
# window the keyboard focus.
e2e_wait_dialog_closed() {
  e2e_wait_until 120 e2e_window_gone "$dialog" || e2e_fail "${1:-the dialog did not close}"
  xdotool windowfocus --sync "$win" 2>/dev/null || true
}

# A fingerprint of a rectangle of the main window (X Y W H, window pixels).
e2e_region() {
  local X Y
  eval "$(xdotool getwindowgeometry --shell "$win" | grep -E '^(X|Y)=')"
  import -window root -crop "$3x$4+$((X + $1))+$((Y + $2))" rgb:- 2>/dev/null | md5sum
}
e2e_region_differs() { [ "$(e2e_region "$2" "$3" "$4" "$5")" != "$1" ]; }

# Waits until the rectangle of the main window differs from the fingerprint
# taken before (e2e_region); fails the run with WHAT otherwise.
# Usage: e2e_wait_region_change WHAT FINGERPRINT X Y W H
e2e_wait_region_change() {
  local what="$1"
  shift
  e2e_wait_until 180 e2e_region_differs "$@" || e2e_fail "$what"
}

# Ends the run with a message and a screenshot of the screen ($out/failed.png).
e2e_fail() {
  echo "FAIL: $*"
  import -window root "$out/failed.png" 2>/dev/null || true
  exit 1
}

# The program with its fonts in a folder of its own (settings live beside
# it): $work/app, or the folder given.
e2e_program_folder() {
  local dir="${1:-$work/app}"
  mkdir -p "$dir" "$work/docs"
  cp "$bin/razar" "$dir/"
  cp -r "$bin/fonts" "$dir/"
  if [ -f "$bin/NanumGothic.ttf" ]; then cp "$bin/NanumGothic.ttf" "$dir/"; fi
}

# docs/report.pdf: two English pages; the first carries a picture.
e2e_report_pdf() {
  convert -size 240x160 gradient:royalblue-gold -fill darkred -draw "circle 120,80 120,30" "$work/figure.png"
  cat > "$work/page1.txt" <<'PAGE'
%%MediaBox 0 0 595 842
%%Font Helv Helvetica
%%Image Fig figure.png
BT /Helv 22 Tf 60 770 Td (A Short Report) Tj ET
BT /Helv 12 Tf 60 730 Td (The weather was fine and the team finished the work early.) Tj ET
BT /Helv 12 Tf 60 714 Td (Everyone went home happy after a long week.) Tj ET
q 240 0 0 160 60 500 cm /Fig Do Q
BT /Helv 12 Tf 60 470 Td (Figure one shows the results of the test.) Tj ET
PAGE
  cat > "$work/page2.txt" <<'PAGE'
%%MediaBox 0 0 595 842
%%Font Helv Helvetica
BT /Helv 12 Tf 60 770 Td (The second page has one more sentence.) Tj ET
PAGE
  (cd "$work" && mutool create -o docs/report.pdf page1.txt page2.txt)
}

# The stand-in translation and Ollama service on loopback; its port in $port.
e2e_start_fake() {
  python3 "$here/fake_translate.py" "$work/port" > "$out/fake.log" 2>&1 &
  fake_pid=$!
  e2e_wait_until 30 test -s "$work/port" || e2e_fail "the stand-in service did not start"
  port="$(cat "$work/port")"
}

# Prints the [General] section of a Config.ini: a window at (LEFT, 0) of
# WIDTH x HEIGHT; with DOC, one that reopens docs/DOC at start, with the open
# dialogs in docs/.
# Usage: e2e_general LEFT WIDTH HEIGHT [DOC]
e2e_general() {
  printf '[General]\nLeft=%s\nTop=0\nWidth=%s\nHeight=%s\n' "$1" "$2" "$3"
  if [ -n "${4:-}" ]; then
    printf 'LastRecentFile=1\nRecentFile=%s\nLastPath=%s\n' "$work/docs/$4" "$work/docs/"
  fi
}

# Writes the program's Config.ini: a 1400 x 880 window at the top left that
# reopens docs/DOC, then the sections read from standard input.
# Usage: e2e_settings DOC <<INI ... INI
e2e_settings() {
  { e2e_general 0 1400 880 "$1"; cat; } > "$work/app/Config.ini"
}

# The sections that send web translation to the stand-in (after
# e2e_start_fake) and start no local server.
e2e_web_translation() {
  cat <<INI
[Tranlation]
Engine=Google
[Translation]
NoServer=1
[Endpoints]
Google=http://127.0.0.1:$port/
INI
}

# Starts the program (its Config.ini written before) and waits for its
# window titled $1 (a pattern); the process in $app_pid, the window in $win.
e2e_start_program() {
  "$work/app/razar" > "$out/app.log" 2>&1 &
  app_pid=$!
  win="$(e2e_wait_window "$1" "$app_pid" 120)"
  [ -n "$win" ] || e2e_fail "the window did not open"
  xdotool windowactivate --sync "$win" 2>/dev/null || xdotool windowfocus --sync "$win" || true
}

# Ctrl+Q: the program must end, and without a failure status.
e2e_quit_program() {
  xdotool windowfocus --sync "$win" 2>/dev/null || true
  xdotool key ctrl+q
  if ! e2e_wait_until 60 e2e_ended "$app_pid"; then
    import -window root "$out/not-closed.png"
    echo "the program did not close"
    kill "$app_pid"
    exit 1
  fi
  # A sanitizer's report (an error, a leak) ends the program with a failure.
  local status=0
  wait "$app_pid" || status=$?
  if [ "$status" -ne 0 ]; then
    tail -n 40 "$out/app.log"
    echo "the program ended with status $status"
    exit 1
  fi
}

e2e_ended() { ! kill -0 "$1" 2>/dev/null; }

# Waits until the file exists and is not empty (a conversion or a save may
# take a while in a sanitizer build).
e2e_wait_file() {
  e2e_wait_until 120 test -s "$1" || e2e_fail "missing: $1"
}
