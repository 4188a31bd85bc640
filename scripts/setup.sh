#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Brisvane developers
# SPDX-License-Identifier: MIT
# Installs the Debian packages the project needs, only those that are missing.
#   scripts/setup.sh          what building, running the demo and the README's
#                             install steps (cmake --install, cpack -G DEB) need
#   scripts/setup.sh --tests  also what the tests, fuzzing and benchmarks need
set -euo pipefail

# procps: the demo waits on pgrep; file and dpkg-dev: cpack's dpkg-shlibdeps.
packages=(cmake make g++ pkg-config qt6-base-dev libcurl4-openssl-dev libssl-dev ca-certificates
          procps file dpkg-dev)
if [[ "${1:-}" == "--tests" ]]; then
  # util-linux and iproute2: the black-box run gets a network namespace of its
  # own (unshare, ip) and runs the program without capabilities (setpriv); x11-utils: xwininfo, xprop, xdpyinfo; dbus-daemon,
  # at-spi2-core and the AT-SPI bindings: what a screen reader reads, on a private bus;
  # lintian: the package test checks the Debian package with it.
  # reuse, appstream, desktop-file-utils: the package tests lint licences, metainfo and desktop entry.
  packages+=(libgtest-dev libbenchmark-dev clang libclang-rt-14-dev python3
             xvfb xdotool x11-utils imagemagick openbox util-linux iproute2
             wmctrl dbus-daemon at-spi2-core python3-pyatspi gir1.2-atspi-2.0 lintian
             reuse appstream desktop-file-utils)
  # weston and qt6-wayland: blackbox.wayland runs the program on a Wayland compositor.
  packages+=(weston qt6-wayland)
  # xclip and wl-clipboard: blackbox.keys and blackbox.wayland read what Ctrl+C
  # put on the clipboard, on X11 and on Wayland.
  packages+=(xclip wl-clipboard)
  # mmdebstrap: packaging.install makes a clean Debian root to install the package
  # into; openssl: its test authority; tesseract-ocr: it reads the window's text.
  packages+=(mmdebstrap openssl tesseract-ocr)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""
  [[ $(id -u) -eq 0 ]] || sudo="sudo"
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
