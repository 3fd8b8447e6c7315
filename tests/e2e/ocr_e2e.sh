#!/usr/bin/env bash
# OCR as a user takes it, under Xvfb: the program opens a scanned-like PDF
# (two pages that are one picture each), Ctrl+R recognises the page shown and
# builds its OCR page, the text tab shows the text; then the OCR menu's
# document OCR recognises both pages and the save dialog's proposal is
# accepted. The saved file is checked for the words, and screenshots and the
# saved pages are kept in OUT.
# Usage: ocr_e2e.sh BUILD_BIN_DIR OUT_DIR   (run inside xvfb-run, see run.sh)
# Screen: 1600x1000x24
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/e2e_lib.sh"
e2e_begin "$@"
# The program chooses the OCR threads itself when the user did not.
unset OMP_THREAD_LIMIT
e2e_program_folder

# Two text pages, rendered at 150 pixels per inch and put back into a PDF as
# one picture per page: a document without any text of its own.
cat > "$work/text1.txt" <<'PAGE'
%%MediaBox 0 0 595 842
%%Font Helv Helvetica
BT /Helv 22 Tf 60 770 Td (Field Notes) Tj ET
BT /Helv 13 Tf 60 730 Td (The river rose two metres overnight and the bridge) Tj ET
BT /Helv 13 Tf 60 712 Td (was closed until the water went down again.) Tj ET
BT /Helv 13 Tf 60 670 Td (Farmers moved their cattle to the higher fields.) Tj ET
PAGE
cat > "$work/text2.txt" <<'PAGE'
%%MediaBox 0 0 595 842
%%Font Helv Helvetica
BT /Helv 13 Tf 60 770 Td (On the second day the sun came out at noon.) Tj ET
PAGE
(cd "$work" && mutool create -o text.pdf text1.txt text2.txt)
pdftoppm -r 150 -png "$work/text.pdf" "$work/scan"
for n in 1 2; do
  cat > "$work/scan$n.txt" <<PAGE
%%MediaBox 0 0 595 842
%%Image Scan scan-$n.png
q 595 0 0 842 0 0 cm /Scan Do Q
PAGE
done
(cd "$work" && mutool create -o docs/scan.pdf scan1.txt scan2.txt)
[ -z "$(pdftotext "$work/docs/scan.pdf" - | tr -d '[:space:]')" ] || { echo "the scan has text of its own"; exit 1; }

e2e_settings scan.pdf <<INI
[OCR]
Lang=english
[Translation]
NoServer=1
INI

e2e_start_program 'RAZ ar v1.6 - scan.pdf'
tr '\0' '\n' < "/proc/$app_pid/environ" | grep -qx 'OMP_THREAD_LIMIT=1' ||
  { echo "the program did not limit the OCR threads"; exit 1; }
# Started again for that limit, it keeps its name (ps -C razar, pgrep razar).
[ "$(cat "/proc/$app_pid/comm")" = razar ] ||
  { echo "the program shows as \"$(cat "/proc/$app_pid/comm")\", not razar"; exit 1; }
import -window root "$out/1-opened.png"

# Ctrl+R: the page shown is recognised and its OCR page shown (the window
# turns to the tab of the translated document).
tabs="$(e2e_region 0 40 400 32)"
xdotool key --window "$win" ctrl+r
e2e_wait_region_change "the OCR page was not shown" "$tabs" 0 40 400 32
import -window root "$out/2-ocr-page.png"
# The text tab ("텍스트", the third tab, at the window's top left).
tabs="$(e2e_region 0 40 400 32)"
xdotool mousemove --window "$win" 143 58 click 1
e2e_wait_region_change "the text tab was not shown" "$tabs" 0 40 400 32
import -window root "$out/3-text-tab.png"

# OCR menu, "문서전체 OCR" (second entry): the proposed range 1-2, then,
# after the progress window ("문서 OCR"), the save dialog's proposed name.
xdotool key --window "$win" alt+c
xdotool key Down Return
e2e_wait_dialog "page range dialog"
import -window root "$out/4-range.png"
xdotool key Return
e2e_wait_dialog_closed
e2e_wait_dialog "save dialog after the document OCR" "문서 OCR" 300
import -window root "$out/5-save-dialog.png"
xdotool key Return
saved="$work/docs/scan_ocr.pdf"
e2e_wait_file "$saved"
e2e_wait_dialog_closed
e2e_quit_program

cp "$saved" "$out/"
pdftotext "$saved" "$out/scan_ocr.txt"
pdftoppm -r 60 -png "$saved" "$out/saved"
pages="$(pdfinfo "$saved" | awk '/^Pages:/ {print $2}')"
[ "$pages" = 3 ] || { echo "expected 3 pages (Ctrl+R's and the document OCR's two), got $pages"; exit 1; }
words="$(tr -s '[:space:]' ' ' < "$out/scan_ocr.txt")"
for w in "Field Notes" "bridge" "cattle" "second day"; do
  grep -qF "$w" <<<"$words" || { echo "\"$w\" is missing from the saved file"; exit 1; }
done
echo "saved: $pages pages"
echo OK
