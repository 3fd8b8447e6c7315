#!/usr/bin/env bash
# Search, settings and printing as a user takes them, under Xvfb, with the
# keyboard only: the program opens a four-page English PDF; Ctrl+F, "beta",
# Enter and F3 walk to the hit on page 3; F5 translates it in the default
# PDF font; the settings dialog, opened from the File menu, switches the PDF
# font to NanumMyeongjo and the window font size to 11; F5 on page 1 then
# writes that page in the new font; Ctrl+P prints the shown page to a PDF
# file through the print dialog. Screenshots and the results are kept in OUT.
# Usage: commands_e2e.sh BUILD_BIN_DIR OUT_DIR   (run inside xvfb-run, see run.sh)
# Screen: 1600x1000x24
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

# The search: Ctrl+F from anywhere, the text, Enter, then F3 to the next hit;
# each shows on the page when its walk has ended.
page="$(e2e_region 0 75 1350 740)"
xdotool key ctrl+f
xdotool type --delay 40 beta
xdotool key Return
e2e_wait_region_change "the first hit was not shown" "$page" 0 75 1350 740
import -window root "$out/1-search-page1.png"
page="$(e2e_region 0 75 1350 740)"
xdotool key F3
e2e_wait_region_change "the next hit was not shown" "$page" 0 75 1350 740
import -window root "$out/2-search-page3.png"

# F5 from the search box translates the page shown (page 3); the window
# turns to the tab of the translated page.
tabs="$(e2e_region 0 40 400 32)"
xdotool key F5
e2e_wait_region_change "the translated page was not shown" "$tabs" 0 40 400 32
import -window root "$out/3-translated-before.png"

# File menu, "환경설정" (third entry); in the dialog (focus on its tabs) the
# PDF font list, two controls on, gets NanumMyeongjo, the window font size,
# six on from there, 11; Enter is OK.
xdotool key alt+f
xdotool key Down Down Return
e2e_wait_dialog "settings dialog"
import -window root "$out/4-settings.png"
xdotool key Tab Tab
xdotool type --delay 40 NanumMyeongjo
for _ in 1 2 3 4 5 6; do xdotool key Tab; done
xdotool key ctrl+a
xdotool type 11
import -window root "$out/5-settings-changed.png"
xdotool key Return
e2e_wait_dialog_closed
e2e_wait_until 60 grep -q '^PdfFont=NanumMyeongjo' "$work/app/Config.ini" || { echo "the PDF font was not stored"; exit 1; }
e2e_wait_until 60 grep -q '^FontSize=11' "$work/app/Config.ini" || { echo "the window font size was not stored"; exit 1; }

# Page 1 (Ctrl+Home on the source view is not ours: the first-page item of
# the "페이지 이동" menu), then F5 writes it in the new font.
source_page="$(e2e_region 0 75 780 740)"
xdotool key alt+v Return Return
e2e_wait_region_change "page 1 was not shown" "$source_page" 0 75 780 740
translated="$(e2e_region 810 75 560 740)"
xdotool key F5
e2e_wait_region_change "the second translated page was not shown" "$translated" 810 75 560 740
import -window root "$out/7-translated-after.png"

# Save the translated pages (File menu, fifth entry) to look at their fonts.
xdotool key alt+f
xdotool key Down Down Down Down Return
e2e_wait_dialog "save dialog"
xdotool key Return
saved="$work/docs/report_ko.pdf"
e2e_wait_file "$saved"
e2e_wait_dialog_closed
pdffonts "$saved" > "$out/fonts.txt"
grep -q NanumGothic "$out/fonts.txt" || { echo "the first page lost its font"; exit 1; }
grep -q NanumMyeongjo "$out/fonts.txt" || { echo "the new font was not used"; exit 1; }
pdftoppm -r 50 -png "$saved" "$out/translated"

# Ctrl+P: the print dialog prints to a file; its file field (Alt+F) gets
# our name, Enter prints the preselected shown page.
xdotool key ctrl+p
e2e_wait_dialog "print dialog"
import -window root "$out/8-print-dialog.png"
xdotool key alt+f
xdotool key ctrl+a
# (A name that does not exist yet: the field's file-name completion has
# nothing to offer that would take the Enter.)
xdotool type --delay 20 "$work/printed.pdf"
xdotool key Return
e2e_wait_dialog_closed
# The printing runs after the dialog: done when the file reads as a PDF.
e2e_wait_until 120 pdfinfo "$work/printed.pdf" >/dev/null 2>&1 || e2e_fail "nothing printed"
cp "$work/printed.pdf" "$out/"
pdfinfo "$out/printed.pdf" > "$out/printed.info"
grep -q '^Pages: *1$' "$out/printed.info" || { echo "not one page printed"; exit 1; }
grep -q '^Title: *RAZ ar v1.6 - report.pdf' "$out/printed.info" || { echo "wrong job name"; exit 1; }
pdftoppm -r 40 -png "$out/printed.pdf" "$out/printed"

e2e_quit_program
echo OK
