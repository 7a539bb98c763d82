#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need (skips what is there).
set -euo pipefail

packages=(
  g++ clang cmake ninja-build pkg-config make
  libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev libcairo2-dev libpng-dev libjpeg62-turbo-dev libfreetype-dev fonts-dejavu-core libx11-dev libssl-dev
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev
  xvfb xdotool xclip poppler-utils python3
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update
$sudo apt-get install -y --no-install-recommends "${missing[@]}"
