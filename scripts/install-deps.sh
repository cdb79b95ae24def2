#!/usr/bin/env bash
# Installs every Debian package the project needs. Safe to run again.
set -euo pipefail
PKGS=(
  build-essential cmake ninja-build pkg-config git ccache
  qt6-base-dev qt6-base-dev-tools qt6-serialport-dev qt6-webengine-dev qt6-multimedia-dev
  qt6-tools-dev qt6-tools-dev-tools libqt6opengl6-dev libgl-dev
  libudev-dev nlohmann-json3-dev libcli11-dev
  umockdev libumockdev-dev
  desktop-file-utils appstream lintian file librsvg2-bin
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libfftw3-dev libkissfft-dev
  clang clang-format libclang-rt-14-dev llvm
  xvfb xauth x11-apps imagemagick fonts-dejavu-core poppler-utils xdotool
  libcpp-httplib-dev libjs-leaflet
  libqt6svg6
  locales qt6-translations-l10n

)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
else
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The German locale: scripts/test.sh runs the tests again under de_DE.UTF-8.
if ! locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; then
  $SUDO sed -i 's/^# *de_DE.UTF-8/de_DE.UTF-8/' /etc/locale.gen
  $SUDO locale-gen
fi
