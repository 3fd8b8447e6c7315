#!/usr/bin/env bash
# Screen-region OCR as a user takes it, under Xvfb: a picture with known
# text stands on the screen beside the program; Ctrl+Shift+C (sent through
# XTEST) opens the capture window over the whole screen; a drag that is too
# small is refused with its message; Esc closes the window; a drag over the
# picture's text puts that text on the clipboard and into the OCR text
# window. Then a second instance starts while the first holds the hot key:
# it keeps running, and the key still reaches the first. Screenshots are
# kept in OUT.
# Usage: screenocr_e2e.sh BUILD_BIN_DIR OUT_DIR   (run inside xvfb-run, see run.sh)
# Screen: 1280x800x24
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/e2e_lib.sh"
e2e_begin "$@"
e2e_program_folder

wait_gone() { e2e_wait_until 60 e2e_no_window "$@"; }

# The windows the program maps besides the ones named: a message box has no
# name of its own to look for.
count_windows() { xdotool search --onlyvisible --pid "$1" 2>/dev/null | wc -l; }

# A drag from (x1, y1) to (x2, y2); with a fifth argument, a screenshot of
# the screen before the button is released.
drag() {
  xdotool mousemove "$1" "$2" mousedown 1
  sleep 0.2
  xdotool mousemove "$(( ($1 + $3) / 2 ))" "$(( ($2 + $4) / 2 ))"
  sleep 0.2
  xdotool mousemove "$3" "$4"
  sleep 0.2
  [ -n "${5:-}" ] && import -window root "$5"
  xdotool mouseup 1
}

# The program's settings: a 700 x 500 window at the top, at Left=$1, no
# local server, English OCR.
config() {
  e2e_general "$1" 700 500
  cat <<INI
[Translation]
NoServer=1
[OCR]
Lang=english
INI
}

# The picture with known text, shown by ImageMagick below the program.
convert -size 760x120 xc:white -font DejaVu-Sans -pointsize 56 -fill black \
  -annotate +24+82 "Screen capture works" "$work/text.png"
display -geometry +40+620 -title "known text" "$work/text.png" &
e2e_others+=($!)
[ -n "$(e2e_wait_window 'known text')" ] || e2e_fail "the picture did not open"

config 0 > "$work/app/Config.ini"
e2e_start_program 'RAZ ar v1.6'
app=$app_pid
import -window root "$out/1-started.png"

# Ctrl+Shift+C: the capture window covers the whole screen.
xdotool key ctrl+shift+c
capture="$(e2e_wait_window '캡처 윈도우' "$app")"
[ -n "$capture" ] || e2e_fail "Ctrl+Shift+C opened no capture window"
screen="$(xdotool getdisplaygeometry | tr ' ' x)"
covers_screen() { xdotool getwindowgeometry "$1" 2>/dev/null | grep -q "Geometry: $screen"; }
e2e_wait_until 60 covers_screen "$capture" || true
geometry="$(xdotool getwindowgeometry "$capture")"
echo "$geometry" > "$out/capture-geometry.txt"
grep -q "Geometry: $screen" <<<"$geometry" || e2e_fail "the capture window is not $screen: $geometry"
grep -q "Position: 0,0" <<<"$geometry" || e2e_fail "the capture window does not start at 0,0: $geometry"
e2e_wait_until 60 e2e_has_window 'RAZ ar v1.6' "$app" || e2e_fail "the main window did not come back"
import -window root "$out/2-capture.png"

# A drag 20 pixels wide: the message, the capture window stays.
before="$(count_windows "$app")"
more_windows() { [ "$(count_windows "$app")" -gt "$before" ]; }
same_windows() { [ "$(count_windows "$app")" -eq "$before" ]; }
drag 300 300 320 340
e2e_wait_until 60 more_windows || e2e_fail "no message for a drag that is too small"
import -window root "$out/3-too-small.png"
xdotool key Return
e2e_wait_until 60 same_windows || e2e_fail "the message did not close"
e2e_has_window '캡처 윈도우' "$app" || e2e_fail "the capture window closed after the message"

# Esc closes it; nothing is recognised.
xdotool key Escape
wait_gone '캡처 윈도우' "$app" || e2e_fail "Esc did not close the capture window"
e2e_no_window '텍스트 추출 결과' "$app" || e2e_fail "Esc published a text"
import -window root "$out/4-escaped.png"

# Again, and a drag over the picture's text.
printf 'before' | xclip -selection clipboard
xdotool key ctrl+shift+c
capture="$(e2e_wait_window '캡처 윈도우' "$app")"
[ -n "$capture" ] || e2e_fail "the second capture did not open"
e2e_wait_until 60 covers_screen "$capture" || e2e_fail "the second capture does not cover the screen"
drag 50 640 790 730 "$out/5-dragging.png"
# The engine loads its data and recognises while the program waits: a
# sanitizer build on a busy machine takes its time.
textwin="$(e2e_wait_window '텍스트 추출 결과' "$app" 300)"
[ -n "$textwin" ] || e2e_fail "the OCR text window did not open"
import -window root "$out/6-recognised.png"
clipboard_has() { xclip -o -selection "$1" 2>/dev/null | grep -q "$2"; }
e2e_wait_until 60 clipboard_has clipboard "Screen capture works" || true
clip="$(xclip -o -selection clipboard | tr -d '\r')"
printf '%s\n' "$clip" > "$out/clipboard.txt"
grep -q "Screen capture works" <<<"$clip" || e2e_fail "the clipboard holds: $clip"
# The text window's lines, through the selection that selecting all sets.
xdotool windowfocus --sync "$textwin" 2>/dev/null || true
xdotool key ctrl+a
e2e_wait_until 60 clipboard_has primary "Screen capture works" || true
shown="$(xclip -o -selection primary | tr -d '\r')"
printf '%s\n' "$shown" > "$out/textwindow.txt"
grep -q "Screen capture works" <<<"$shown" || e2e_fail "the text window shows: $shown"

# A second instance while the first holds the hot key: it starts and keeps
# running, and the key still reaches the first.
xdotool windowclose "$textwin" 2>/dev/null || xdotool key Escape
e2e_program_folder "$work/second"
config 720 > "$work/second/Config.ini"
"$work/second/razar" > "$out/second.log" 2>&1 &
second=$!
e2e_others+=("$second")
[ -n "$(e2e_wait_window 'RAZ ar v1.6' "$second")" ] || e2e_fail "the second instance did not open"
# Time for it to try the grab of the key that the first holds.
sleep 1
xdotool key ctrl+shift+c
[ -n "$(e2e_wait_window '캡처 윈도우' "$app")" ] || e2e_fail "the hot key left the first instance"
# A moment for a capture of the second that should not come.
sleep 0.5
e2e_no_window '캡처 윈도우' "$second" || e2e_fail "the second instance took the hot key"
import -window root "$out/7-second-instance.png"
xdotool key Escape
wait_gone '캡처 윈도우' "$app" || e2e_fail "Esc did not close the capture window"
kill -0 "$second" 2>/dev/null || e2e_fail "the second instance ended"
grep -i -E 'X Error|BadAccess' "$out/second.log" && e2e_fail "the second instance reported an X error"

# Both close normally.
w="$(e2e_window_of 'RAZ ar v1.6' "$second")"
[ -n "$w" ] || e2e_fail "the second instance lost its window"
xdotool windowfocus --sync "$w"
xdotool key ctrl+q
e2e_wait_until 60 e2e_ended "$second" || e2e_fail "the second instance did not close"
wait "$second" || e2e_fail "the second instance ended with an error"
e2e_quit_program
echo OK
