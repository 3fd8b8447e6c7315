#!/usr/bin/env bash
# Search, settings and printing as a user takes them, under Xvfb, with the
# keyboard only: the program opens a four-page English PDF; Ctrl+F, "beta",
# Enter and F3 walk to the hit on page 3; F5 translates it in the default
# PDF font; the settings dialog, opened from the File menu, switches the PDF
# font to NanumMyeongjo and the window font size to 11; F5 on page 1 then
# writes that page in the new font; Ctrl+P prints the shown page to a PDF
# file through the print dialog. Screenshots and the results are kept in OUT.
# Usage: commands_e2e.sh BUILD_BIN_DIR OUT_DIR   (run inside xvfb-run)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/e2e_lib.sh"
e2e_begin "$@"
e2e_program_folder

page() {  # page FILE LINE...: one A4 page, a line of Helvetica 12 each
  local f="$1" y=770
  shift
  printf '%%%%MediaBox 0 0 595 842\n%%%%Font Helv Helvetica\n' > "$f"
  for line in "$@"; do
    printf 'BT /Helv 12 Tf 60 %d Td (%s) Tj ET\n' "$y" "$line" >> "$f"
    y=$((y - 120))
  done
}
page "$work/p1.txt" "The alpha team met the beta team on Monday."
page "$work/p2.txt" "The second page talks about gamma rays only."
page "$work/p3.txt" "On the third page the word comes back." "" "A beta release was shipped in June."
page "$work/p4.txt" "The last page says delta."
(cd "$work" && mutool create -o docs/report.pdf p1.txt p2.txt p3.txt p4.txt)

e2e_start_fake

e2e_web_translation | e2e_settings report.pdf

e2e_start_program 'RAZ ar v1.6 - report.pdf'

# The search: Ctrl+F from anywhere, the text, Enter, then F3 to the next hit.
xdotool key ctrl+f
xdotool type --delay 40 beta
xdotool key Return
sleep 0.5
import -window root "$out/1-search-page1.png"
xdotool key F3
sleep 1
import -window root "$out/2-search-page3.png"

# F5 from the search box translates the page shown (page 3).
xdotool key F5
sleep 4
import -window root "$out/3-translated-before.png"

# File menu, "환경설정" (third entry); in the dialog (focus on its tabs) the
# PDF font list, two controls on, gets NanumMyeongjo, the window font size,
# six on from there, 11; Enter is OK.
xdotool key alt+f
sleep 0.5
xdotool key Down Down Return
sleep 1.5
import -window root "$out/4-settings.png"
xdotool key Tab Tab
xdotool type --delay 40 NanumMyeongjo
for _ in 1 2 3 4 5 6; do xdotool key Tab; done
xdotool key ctrl+a
xdotool type 11
sleep 0.3
import -window root "$out/5-settings-changed.png"
xdotool key Return
sleep 1
grep -q '^PdfFont=NanumMyeongjo' "$work/app/Config.ini" || { echo "the PDF font was not stored"; exit 1; }
grep -q '^FontSize=11' "$work/app/Config.ini" || { echo "the window font size was not stored"; exit 1; }

# Page 1 (Ctrl+Home on the source view is not ours: the first-page item of
# the "페이지 이동" menu), then F5 writes it in the new font.
xdotool windowfocus --sync "$win" 2>/dev/null || true
sleep 0.5
xdotool key alt+v
sleep 0.5
import -window root "$out/6-view-menu.png"
xdotool key Return Return
sleep 1
xdotool key F5
sleep 4
import -window root "$out/7-translated-after.png"

# Save the translated pages (File menu, fifth entry) to look at their fonts.
xdotool key alt+f
sleep 0.5
xdotool key Down Down Down Down Return
sleep 1.5
xdotool key Return
sleep 1.5
saved="$work/docs/report_ko.pdf"
[ -f "$saved" ] || { echo "no saved file"; exit 1; }
pdffonts "$saved" > "$out/fonts.txt"
grep -q NanumGothic "$out/fonts.txt" || { echo "the first page lost its font"; exit 1; }
grep -q NanumMyeongjo "$out/fonts.txt" || { echo "the new font was not used"; exit 1; }
pdftoppm -r 50 -png "$saved" "$out/translated"

xdotool windowfocus --sync "$win" 2>/dev/null || true
sleep 0.5

# Ctrl+P: the print dialog prints to a file; its file field (Alt+F) gets
# our name, Enter prints the preselected shown page.
xdotool key ctrl+p
sleep 1.5
import -window root "$out/8-print-dialog.png"
xdotool key alt+f
xdotool key ctrl+a
xdotool type --delay 20 "$out/printed.pdf"
xdotool key Return
sleep 3
[ -f "$out/printed.pdf" ] || { import -window root "$out/9-not-printed.png"; echo "nothing printed"; exit 1; }
pdfinfo "$out/printed.pdf" > "$out/printed.info"
grep -q '^Pages: *1$' "$out/printed.info" || { echo "not one page printed"; exit 1; }
grep -q '^Title: *RAZ ar v1.6 - report.pdf' "$out/printed.info" || { echo "wrong job name"; exit 1; }
pdftoppm -r 40 -png "$out/printed.pdf" "$out/printed"

e2e_quit_program
echo OK
