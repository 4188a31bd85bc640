#!/usr/bin/env bash
# Installs the Debian packages the project needs, only those that are missing.
#   scripts/setup.sh          what building and running the program needs
#   scripts/setup.sh --tests  also what the tests, fuzzing and benchmarks need
set -euo pipefail

packages=(cmake make g++ pkg-config qt6-base-dev libcurl4-openssl-dev libssl-dev ca-certificates)
if [[ "${1:-}" == "--tests" ]]; then
  packages+=(libgtest-dev libbenchmark-dev clang libclang-rt-14-dev
             xvfb xdotool x11-utils imagemagick openbox procps dpkg-dev file
             wmctrl dbus-daemon at-spi2-core python3-pyatspi gir1.2-atspi-2.0)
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
