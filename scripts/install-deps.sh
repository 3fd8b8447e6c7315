#!/usr/bin/env bash
# Installs every Debian package the build, the program and the tests need.
# Does nothing when all of them are present. Also generates the locale the
# tests need.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config clang libclang-rt-dev
  qt6-base-dev libqt6opengl6-dev
  libmupdf-dev mupdf-tools libfreetype-dev libharfbuzz-dev libjpeg-dev libopenjp2-7-dev
  libjbig2dec0-dev libgumbo-dev libmujs-dev zlib1g-dev
  libtesseract-dev libleptonica-dev libcurl4-openssl-dev tesseract-ocr tesseract-ocr-eng tesseract-ocr-kor
  nlohmann-json3-dev libcpp-httplib-dev libgtest-dev
  fonts-nanum
  libxcb1-dev
  xvfb xauth poppler-utils imagemagick xdotool xclip
  qt6-translations-l10n locales qpdf libreoffice-writer-nogui
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

missing=()
for p in "${PACKAGES[@]}"; do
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
