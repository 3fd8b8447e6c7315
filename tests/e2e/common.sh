# What the end-to-end runs share; sourced by them after setting `bin` (the
# build's bin folder), `out` (where screenshots and results go) and `here`
# (this folder). It makes a work folder with the program and its fonts in
# app/ and a two-page English report in docs/report.pdf, and starts and
# stops the stand-in service and the program.

work="$(mktemp -d)"
# A sanitizer build of the program: leaks of the system libraries are not ours.
export LSAN_OPTIONS="suppressions=$here/../lsan.supp:print_suppressions=0"
fake_pid=""
app_pid=""
trap 'kill $fake_pid 2>/dev/null || true; kill $app_pid 2>/dev/null || true' EXIT

# The program with its fonts in a folder of its own (settings live beside it).
mkdir -p "$work/app" "$work/docs"
cp "$bin/razar" "$work/app/"
cp -r "$bin/fonts" "$work/app/"
if [ -f "$bin/NanumGothic.ttf" ]; then cp "$bin/NanumGothic.ttf" "$work/app/"; fi

# Two English pages; the first carries a picture.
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

# Starts the stand-in service (fake_translate.py); sets `port`.
start_fake() {
  python3 "$here/fake_translate.py" "$work/port" > "$out/fake.log" 2>&1 &
  fake_pid=$!
  for _ in $(seq 50); do [ -s "$work/port" ] && break; sleep 0.1; done
  port="$(cat "$work/port")"
}

# Writes the program's Config.ini: a window at the top left that reopens
# docs/report.pdf, with the open dialogs in docs/, and the sections read from
# standard input after that.
write_config() {
  cat > "$work/app/Config.ini" <<INI
[General]
Left=0
Top=0
Width=1400
Height=880
LastRecentFile=1
RecentFile=$work/docs/report.pdf
LastPath=$work/docs/
INI
  cat >> "$work/app/Config.ini"
}

# Starts the program (its Config.ini written before) and waits for the
# window whose title is $1; sets `app_pid` and `win`.
start_app() {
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
}

# Ctrl+Q to the window; fails the run when the program does not end.
quit_app() {
  xdotool windowfocus --sync "$win" 2>/dev/null || true
  xdotool key ctrl+q
  for _ in $(seq 50); do kill -0 $app_pid 2>/dev/null || break; sleep 0.2; done
  if kill -0 $app_pid 2>/dev/null; then
    import -window root "$out/not-closed.png"
    echo "the program did not close"
    exit 1
  fi
}
