#!/usr/bin/env bash
# Installs the Debian packages that are missing; does nothing when all are
# present.
#   install-deps.sh        what the program needs to build and run
#   install-deps.sh test   that, and what the tests, the end-to-end runs in
#                          Xvfb, the fuzz targets and the benchmarks need (and
#                          the locale de_DE.UTF-8 of the settings tests)
set -euo pipefail

# Building the program, and what it loads at run time: the trained data of
# the OCR languages, the fonts it writes into pages (Nanum; DejaVu Sans for
# Arabic, Vietnamese and Turkish letters and the backslash; Noto Sans UI for
# Devanagari, Bengali and Thai; Droid Sans Fallback for Chinese and
# Japanese), Qt's own Korean texts and its X11 platform plugin.
PROGRAM=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev libqt6opengl6-dev qt6-qpa-plugins qt6-translations-l10n
  libmupdf-dev libfreetype-dev libharfbuzz-dev libjpeg-dev libopenjp2-7-dev
  libjbig2dec0-dev libgumbo-dev libmujs-dev zlib1g-dev
  libfribidi-dev libfontconfig-dev
  libtesseract-dev libleptonica-dev tesseract-ocr-eng tesseract-ocr-kor
  libcurl4-openssl-dev nlohmann-json3-dev libxcb1-dev
  fonts-nanum fonts-dejavu-core fonts-noto-ui-core fonts-droid-fallback
)

# The tests (GoogleTest, Qt Test), the fuzz targets (clang's libFuzzer), the
# benchmarks (cpp-httplib), and the tools the end-to-end runs drive the
# window with and check its files with.
TESTS=(
  libgtest-dev libcpp-httplib-dev clang libclang-rt-dev
  xvfb xauth xdotool xclip imagemagick qpdf poppler-utils mupdf-tools python3
  locales
)

packages=("${PROGRAM[@]}")
case "${1:-}" in
  "") ;;
  test) packages+=("${TESTS[@]}") ;;
  *) echo "usage: $(basename "$0") [test]" >&2; exit 2 ;;
esac

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -qq
  # libcurl4-openssl-dev goes in the same command as libtesseract-dev so that apt
  # does not pick the GnuTLS variant of the curl headers.
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

[ "${1:-}" = test ] || exit 0

# The settings tests read numbers under a locale with a decimal comma.
if ! locale -a 2>/dev/null | grep -qiE '^de_DE\.utf-?8$'; then
  echo "Generating the locale de_DE.UTF-8"
  if [ -f /etc/locale.gen ] && command -v locale-gen >/dev/null; then
    if grep -qE '^# *de_DE\.UTF-8 UTF-8' /etc/locale.gen; then
      $SUDO sed -i -E 's/^# *(de_DE\.UTF-8 UTF-8)/\1/' /etc/locale.gen
    elif ! grep -qE '^de_DE\.UTF-8 UTF-8' /etc/locale.gen; then
      echo 'de_DE.UTF-8 UTF-8' | $SUDO tee -a /etc/locale.gen >/dev/null
    fi
    $SUDO locale-gen
  else
    $SUDO localedef -i de_DE -f UTF-8 de_DE.UTF-8
  fi
fi
