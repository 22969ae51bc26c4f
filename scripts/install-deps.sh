#!/usr/bin/env bash
# Installs every Debian package the project needs to build, run and test.
# Idempotent: packages already present are left alone.
set -euo pipefail

packages=(
  # toolchain
  build-essential g++ cmake ninja-build ccache pkg-config clang libclang-rt-14-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev libsqlite3-dev
  # engine
  zlib1g-dev libbz2-dev libicu-dev libcrypto++-dev libmimalloc-dev
  # windows, printing, reports
  qt6-base-dev libgl-dev fonts-liberation2 poppler-utils
  # network, archives, barcodes, discs, Paradox tables
  libcurl4-openssl-dev libzip-dev libzint-dev libisofs-dev libburn-dev pxlib-dev
  # checking written zip archives and disc images in tests; xorriso for
  # looking at images and pseudo-drive discs by hand
  unzip genisoimage xorriso
  # stand-in company data server and mail tests
  python3 python3-pyftpdlib python3-openssl python3-aiosmtpd python3-pycdlib openssl
  # validating written XML; reading drawn barcodes back
  libxml2-utils zbar-tools
  # the Bundesbank's bank code file, loaded as the bank directory in tests
  libktoblzcheck1v5
  # Qt's own dialogs in German
  qt6-translations-l10n
  # the program on a virtual desktop: X server, window manager, its German
  # keyboard map, real input through XTest, window properties, screenshots
  xvfb openbox x11-xkb-utils xdotool x11-utils x11-apps imagemagick
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y --no-install-recommends "${missing[@]}"
fi
