#!/usr/bin/env bash
# The page translation as a user takes it, under Xvfb: the program starts
# with a Config.ini whose web translation points at a local stand-in, opens
# a two-page English PDF with a picture, F5 translates the page, the File
# menu saves the translated document; the saved file is checked for the
# translated text and the picture, and screenshots are kept in OUT.
# Usage: window_e2e.sh BUILD_BIN_DIR OUT_DIR   (run inside xvfb-run)
set -euo pipefail
bin="$(cd "$1" && pwd)"
out="$(mkdir -p "$2" && cd "$2" && pwd)"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$here/common.sh"
start_fake

write_config <<INI
[Tranlation]
Engine=Google
[Translation]
NoServer=1
[Endpoints]
Google=http://127.0.0.1:$port/
INI

start_app 'RAZ ar v1.6 - report.pdf'
xdotool windowactivate --sync "$win" 2>/dev/null || xdotool windowfocus --sync "$win" || true
import -window root "$out/1-opened.png"

# F5: translate the page shown.
xdotool key --window "$win" F5
sleep 4
import -window root "$out/2-translated.png"

# File menu, "번역 PDF를 파일로 저장" (fifth entry), accept the proposed name.
xdotool key --window "$win" alt+f
sleep 0.5
xdotool key Down Down Down Down Return
sleep 1.5
import -window root "$out/3-save-dialog.png"
xdotool key Return
sleep 1.5
xdotool windowfocus --sync "$win" 2>/dev/null || true
quit_app

saved="$work/docs/report_ko.pdf"
[ -f "$saved" ] || { echo "no saved file"; ls -l "$work/docs" "$work/app"; exit 1; }
cp "$saved" "$out/"
pdftotext "$saved" "$out/report_ko.txt"
pdfimages -list "$saved" > "$out/report_ko.images"
pdftoppm -r 60 -png "$saved" "$out/saved"
grep -q "번역" "$out/report_ko.txt" || { echo "no translated text in the saved file"; exit 1; }
[ "$(tail -n +3 "$out/report_ko.images" | wc -l)" -ge 1 ] || { echo "the picture is missing"; exit 1; }
echo "saved: $(pdfinfo "$saved" | grep Pages)"
echo OK
