#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing Vexmoor need.
# Only missing packages are installed; runs apt-get through sudo when not root.
set -euo pipefail

packages=(
    cmake ninja-build g++ ccache pkg-config
    qt6-base-dev libboost-regex-dev libicu-dev
    clang clang-format libclang-rt-14-dev
    e2fsprogs xfsprogs btrfs-progs exfat-fuse exfatprogs attr fuse3 bindfs
    hyperfine
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
fi
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
