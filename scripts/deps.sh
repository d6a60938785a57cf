#!/usr/bin/env bash
# Installs the Debian 12 packages Vexmoor needs; only missing ones, through sudo when not root.
#   deps.sh --run   what building and running the programs need
#   deps.sh         that, and what the tests, sanitizer builds, formatting and benchmarks call
set -euo pipefail

run_packages=(
    cmake ninja-build g++ ccache pkg-config
    qt6-base-dev qt6-declarative-dev qt6-wayland libboost-regex-dev libicu-dev zlib1g-dev
    nettle-dev cmark-gfm
    libogg-dev libvorbis-dev libextractor-dev libextractor-plugins-misc libextractor-plugin-ole2
    libextractor-plugin-tiff libextractor-plugin-gif libextractor-plugin-flac libextractor-plugin-jpeg
    libextractor-plugin-html libextractor-plugin-archive libextractor-plugin-ogg
    libextractor-plugin-mpeg libextractor-plugin-midi libextractor-plugin-exiv2
)
test_packages=(
    clang clang-format libclang-rt-14-dev git python3
    e2fsprogs xfsprogs btrfs-progs exfat-fuse exfatprogs mount attr fuse3 bindfs
    hyperfine libimage-exiftool-perl xvfb xdotool xclip imagemagick
    poppler-utils qpdf ghostscript
    vorbis-tools extract desktop-file-utils
    dbus-daemon
)

case "${1:-}" in
--run) packages=("${run_packages[@]}") ;;
"") packages=("${run_packages[@]}" "${test_packages[@]}") ;;
*)
    echo "usage: $0 [--run]" >&2
    exit 2
    ;;
esac

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

install="apt-get install -y -qq --no-install-recommends ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null; then
        echo "Missing packages: ${missing[*]}" >&2
        echo "Not root and no sudo here: run as root, then run this script again:" >&2
        echo "    apt-get update && $install" >&2
        exit 1
    fi
    sudo="sudo"
fi
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
# shellcheck disable=SC2086 # the package names are separate words
$sudo env DEBIAN_FRONTEND=noninteractive $install
