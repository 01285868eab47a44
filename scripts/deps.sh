#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when any is missing; packages
# given as arguments are needed too (scripts/fuzz.sh asks for clang).
set -euo pipefail

packages=(build-essential cmake ninja-build pkg-config qt6-base-dev qt6-base-dev-tools
  libgl-dev xvfb xauth pxlib-dev bison libicu-dev libgtest-dev libgmock-dev
  libbenchmark-dev libsqlite3-dev "$@")

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
