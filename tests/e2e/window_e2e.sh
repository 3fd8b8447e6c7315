#!/usr/bin/env bash
# The page translation as a user takes it, under Xvfb: the program starts
# with a Config.ini whose web translation points at a local stand-in, opens
# a two-page English PDF with a picture, F5 translates the page, the File
# menu saves the translated document; the saved file is checked for the
# translated text and the picture, and screenshots are kept in OUT.
# Usage: window_e2e.sh BUILD_BIN_DIR OUT_DIR   (run inside xvfb-run)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/e2e_lib.sh"
e2e_begin "$@"
e2e_program_folder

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

e2e_start_fake

e2e_settings

e2e_start_program 'RAZ ar v1.6 - report.pdf'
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
e2e_quit_program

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
