# What the end-to-end runs share; sourced after setting $here (this folder).
# e2e_begin takes the run's arguments (BUILD_BIN_DIR OUT_DIR) and sets $bin,
# $out and $work (a scratch folder, removed at the end); the later steps set
# $fake_pid, $port, $app_pid and $win. Other processes a run starts go into
# the array e2e_others so they end with it.

fake_pid=""
app_pid=""
win=""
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
  trap e2e_end EXIT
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
  for _ in $(seq 50); do [ -s "$work/port" ] && break; sleep 0.1; done
  [ -s "$work/port" ] || e2e_fail "the stand-in service did not start"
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
  win=""
  for _ in $(seq 100); do
    win="$(xdotool search --name "$1" 2>/dev/null | head -1 || true)"
    [ -n "$win" ] && break
    sleep 0.2
  done
  [ -n "$win" ] || e2e_fail "the window did not open"
  sleep 1
  xdotool windowactivate --sync "$win" 2>/dev/null || xdotool windowfocus --sync "$win" || true
}

# Ctrl+Q, and the program must end.
e2e_quit_program() {
  xdotool windowfocus --sync "$win" 2>/dev/null || true
  xdotool key ctrl+q
  for _ in $(seq 50); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.2; done
  if kill -0 "$app_pid" 2>/dev/null; then
    import -window root "$out/not-closed.png"
    echo "the program did not close"
    kill "$app_pid"
    exit 1
  fi
}

# Waits until the file exists and is not empty (a conversion or a save may
# take a while in a sanitizer build).
e2e_wait_file() {
  for _ in $(seq 100); do [ -s "$1" ] && return 0; sleep 0.2; done
  e2e_fail "missing: $1"
}
