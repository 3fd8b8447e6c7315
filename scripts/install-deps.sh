#!/usr/bin/env bash
# Installs every Debian package the build, the program and the tests need.
# Does nothing when all of them are present.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config clang libclang-rt-dev
  qt6-base-dev libqt6opengl6-dev
  libmupdf-dev mupdf-tools libfreetype-dev libharfbuzz-dev libjpeg-dev libopenjp2-7-dev
  libjbig2dec0-dev libgumbo-dev libmujs-dev zlib1g-dev
  libtesseract-dev libleptonica-dev libcurl4-openssl-dev tesseract-ocr tesseract-ocr-eng tesseract-ocr-kor
  nlohmann-json3-dev libcpp-httplib-dev libgtest-dev
  fonts-nanum
  xvfb xauth poppler-utils imagemagick xdotool xclip
  qt6-translations-l10n locales qpdf libreoffice-writer-nogui
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
$SUDO apt-get update -qq
# libcurl4-openssl-dev goes in the same command as libtesseract-dev so that apt
# does not pick the GnuTLS variant of the curl headers.
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
