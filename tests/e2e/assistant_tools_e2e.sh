#!/usr/bin/env bash
# The language-model assistant and the PDF tools as a user takes them, under
# Xvfb: the program starts with Ollama pointed at a local stand-in, opens a
# two-page English PDF, asks for a page summary (rendered into the panel on
# the right) and a question (Ctrl+U), converts a text file to PDF from the
# File menu, puts the page's text into the text tab, exports the whole text
# and every page as JPEG from the Tools menu, and closes. The written files
# are checked and kept in OUT with the screenshots.
# Usage: assistant_tools_e2e.sh BUILD_BIN_DIR OUT_DIR   (run inside xvfb-run, see run.sh)
# Screen: 1600x1000x24
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/e2e_lib.sh"
e2e_begin "$@"
e2e_program_folder
e2e_report_pdf
{
  printf 'First line of the notes.\n\n한국어 두 번째 줄입니다. 텍스트를 PDF로 바꿉니다.\n'
  for i in $(seq 50); do echo "Line $i of a longer text that goes on."; done
} > "$work/docs/notes.txt"

e2e_start_fake

e2e_settings report.pdf <<INI
[Tranlation]
Engine=Ollama
Ollama=http://127.0.0.1:$port
[Translation]
NoServer=1
INI

e2e_start_program 'RAZ ar v1.6 - report.pdf'

# Keys to the main window with the focus on the page (not in an edit box).
keys() {
  xdotool windowfocus --sync "$win" 2>/dev/null || true
  xdotool key "$@"
}
page_focus() {
  xdotool windowfocus --sync "$win" 2>/dev/null || true
  xdotool mousemove 400 600 click 1
}
# The right of the window, where the answer panel opens, and the tabs.
panel() { e2e_region 1080 60 300 790; }
tabs() { e2e_region 0 40 400 32; }

# LLM > 페이지 요약 (first entry): the answer panel opens with the summary.
page_focus
before="$(panel)"
keys alt+l
xdotool key Return
e2e_wait_region_change "no summary shown" "$before" 1080 60 300 790
import -window root "$out/1-page-summary.png"
grep -q "POST /api/chat '아래 텍스트를 요약해줘" "$out/fake.log" || { echo "no summary request"; exit 1; }

# Ctrl+U: the question box; a question with Enter.
before="$(panel)"
keys ctrl+u
e2e_wait_region_change "no question box" "$before" 1080 60 300 790
import -window root "$out/2-question-box.png"
before="$(panel)"
xdotool type --delay 20 "What is the report about?"
xdotool key Return
e2e_wait_until 120 grep -q "POST /api/chat 'What is the report about?'" "$out/fake.log" ||
  { echo "no question request"; exit 1; }
e2e_wait_region_change "no answer shown" "$before" 1080 60 300 790
import -window root "$out/3-question-answer.png"

# File > 파일 변환 > 텍스트 파일을 PDF로: three up from the first entry.
page_focus
keys alt+f
xdotool key Up Up Up Right Return
e2e_wait_dialog "open dialog"
import -window root "$out/4-open-text.png"
xdotool type "notes.txt"
xdotool key Return
e2e_wait_file "$work/docs/notes.pdf"
e2e_wait_until 120 e2e_has_window 'RAZ ar v1.6 - notes.pdf' "$app_pid" || e2e_fail "notes.pdf was not opened"
import -window root "$out/5-notes-opened.png"
pdftoppm -r 50 -png "$work/docs/notes.pdf" "$out/notes"

# Tools > 페이지의 텍스트 추출: the text tab shows it.
page_focus
before="$(tabs)"
keys alt+o
xdotool key Return
e2e_wait_region_change "the page text was not shown" "$before" 0 40 400 32
import -window root "$out/6-page-text.png"

# Tools > PDF의 모든 텍스트를 추출: the save dialog suggests notes.txt in the
# document's folder; save it as notes-export.txt.
page_focus
keys alt+o
xdotool key Down Return
e2e_wait_dialog "save dialog of the text export"
import -window root "$out/7-export-save.png"
xdotool key ctrl+a
xdotool type "$work/docs/notes-export.txt"
xdotool key Return
e2e_wait_file "$work/docs/notes-export.txt"
e2e_wait_dialog_closed
cp "$work/docs/notes-export.txt" "$out/"
# The exported file is handed to the desktop to be opened.
e2e_wait_until 60 grep -qx "$work/docs/notes-export.txt" "$work/opened.txt" ||
  e2e_fail "the export was not opened"

# Tools > PDF을 이미지로 변환: a message says when it is done.
page_focus
keys alt+o
xdotool key Down Down Return
e2e_wait_file "$work/docs/notes_Page2.jpg"
e2e_wait_dialog "message after the JPEG export"
import -window root "$out/8-jpeg-done.png"
xdotool key Return
e2e_wait_dialog_closed
cp "$work/docs/"notes_Page*.jpg "$out/"

e2e_quit_program

[ "$(pdfinfo "$work/docs/notes.pdf" | awk '/^Pages:/ {print $2}')" = 2 ] || { echo "notes.pdf is not two pages"; exit 1; }
pdftotext "$work/docs/notes.pdf" - | grep -q "한국어 두 번째 줄입니다" || { echo "the Korean line is missing"; exit 1; }
grep -q "^Line 50 of a longer text that goes on.$" "$out/notes-export.txt" || { echo "the export misses text"; exit 1; }
identify "$out/notes_Page1.jpg" | grep -q " 867x1067 " || { echo "unexpected JPEG size"; exit 1; }
echo OK
