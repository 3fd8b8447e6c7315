#!/usr/bin/env bash
# The page translation as a user takes it, under Xvfb: the program starts
# with a Config.ini whose web translation points at a local stand-in, opens
# a two-page English PDF with a picture, F5 translates the page, the File
# menu saves the translated document; the saved file is checked for the
# translated text and the picture, and screenshots are kept in OUT.
# Usage: window_e2e.sh BUILD_BIN_DIR OUT_DIR   (run inside xvfb-run, see run.sh)
# Screen: 1400x900x24
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/e2e_lib.sh"
e2e_begin "$@"
e2e_program_folder
e2e_report_pdf
e2e_start_fake
e2e_web_translation | e2e_settings report.pdf
e2e_start_program 'RAZ ar v1.6 - report.pdf'
import -window root "$out/1-opened.png"

# F5: translate the page shown; the window turns to the tab of the
# translated page when it is built.
tabs="$(e2e_region 0 40 400 32)"
xdotool key --window "$win" F5
e2e_wait_region_change "the translated page was not shown" "$tabs" 0 40 400 32
import -window root "$out/2-translated.png"

# File menu, "번역 PDF를 파일로 저장" (fifth entry), accept the proposed name.
xdotool key --window "$win" alt+f
xdotool key Down Down Down Down Return
e2e_wait_dialog "save dialog"
import -window root "$out/3-save-dialog.png"
xdotool key Return
saved="$work/docs/report_ko.pdf"
e2e_wait_file "$saved"
e2e_wait_dialog_closed
e2e_quit_program

cp "$saved" "$out/"
qpdf --check "$saved" > "$out/report_ko.qpdf" || { echo "the saved file is damaged"; exit 1; }
pdftotext "$saved" "$out/report_ko.txt"
pdfimages -list "$saved" > "$out/report_ko.images"
pdftoppm -r 60 -png "$saved" "$out/saved"
grep -q "번역" "$out/report_ko.txt" || { echo "no translated text in the saved file"; exit 1; }
[ "$(tail -n +3 "$out/report_ko.images" | wc -l)" -ge 1 ] || { echo "the picture is missing"; exit 1; }
echo "saved: $(pdfinfo "$saved" | grep Pages)"
echo OK
