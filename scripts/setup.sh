#!/usr/bin/env bash
# Installs every Debian package the builds, tests, tools and benchmarks need.
# Safe to run more than once; does nothing when everything is already present.
set -euo pipefail

packages=(
  cmake g++ make pkg-config libgtest-dev googletest libbenchmark-dev g++-multilib qemu-user
  g++-mingw-w64-i686 g++-mingw-w64-x86-64 binutils-mingw-w64-i686 binutils-mingw-w64-x86-64
  wine64 xvfb ffmpeg zip unzip python3 clang libclang-rt-14-dev
  libopencv-imgproc-dev libpng-dev libcpp-httplib-dev nlohmann-json3-dev chromium fonts-ipafont-gothic
  locales
)
# Node.js runs the editor's browser tests; a node installed otherwise (with its npm) is kept.
command -v node >/dev/null || packages+=(nodejs)
command -v npm >/dev/null || packages+=(npm)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo_cmd apt-get update
  $sudo_cmd apt-get install -y --no-install-recommends "${missing[@]}"
fi

# The Wine tests run under Japanese settings (code page 932, Japanese file names), which need
# the ja_JP.UTF-8 locale.
if ! locale -a 2>/dev/null | grep -qi '^ja_JP\.utf-\?8$'; then
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd sed -i 's/^# *\(ja_JP.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  $sudo_cmd locale-gen >/dev/null
fi

# playwright-core for the browser tests, at the version package-lock.json pins.
npm ci --prefix "$(dirname "$0")/../tools/fenumipo2/tests/browser" --no-audit --no-fund --loglevel=error
