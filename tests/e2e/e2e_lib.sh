# Shared steps of the end-to-end runs (sourced after setting $here, this
# folder). e2e_begin takes the run's arguments (BUILD_BIN_DIR OUT_DIR) and
# sets $bin, $out and $work (a scratch folder); the later steps set
# $fake_pid, $port, $app_pid and $win.

e2e_begin() {
  bin="$(cd "$1" && pwd)"
  out="$(mkdir -p "$2" && cd "$2" && pwd)"
  work="$(mktemp -d)"
  # A sanitizer build of the program: leaks of the system libraries are not ours.
  export LSAN_OPTIONS="suppressions=$here/../lsan.supp:print_suppressions=0"
  trap 'kill $fake_pid 2>/dev/null || true; kill $app_pid 2>/dev/null || true' EXIT
}

# The program with its fonts in a folder of its own (settings live beside it).
e2e_program_folder() {
  mkdir -p "$work/app" "$work/docs"
  cp "$bin/razar" "$work/app/"
  cp -r "$bin/fonts" "$work/app/"
}

# The stand-in translation service on loopback; its port in $port.
e2e_start_fake() {
  python3 "$here/fake_translate.py" "$work/port" > "$out/fake.log" 2>&1 &
  fake_pid=$!
  for _ in $(seq 50); do [ -s "$work/port" ] && break; sleep 0.1; done
  port="$(cat "$work/port")"
}

# Settings that reopen docs/report.pdf at start, in a 1400 x 880 window,
# with web translation going to the stand-in and no local server.
e2e_settings() {
  cat > "$work/app/Config.ini" <<INI
[General]
Left=0
Top=0
Width=1400
Height=880
LastRecentFile=1
RecentFile=$work/docs/report.pdf
LastPath=$work/docs/
[Tranlation]
Engine=Google
[Translation]
NoServer=1
[Endpoints]
Google=http://127.0.0.1:$port/
INI
}

# Starts the program and waits for its window titled $1; the window in $win.
e2e_start_program() {
  "$work/app/razar" > "$out/app.log" 2>&1 &
  app_pid=$!
  win=""
  for _ in $(seq 100); do
    win="$(xdotool search --name "$1" 2>/dev/null | head -1 || true)"
    [ -n "$win" ] && break
    sleep 0.2
  done
  [ -n "$win" ] || { echo "the window did not open"; exit 1; }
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
