#!/usr/bin/env bash
# Installs the Debian 12 packages Orvalis needs to build, run and test, when missing.
# Sourced by run.sh and test.sh.
ORVALIS_BUILD_PACKAGES=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-multimedia-dev qt6-translations-l10n
    libhidapi-dev libsndfile1-dev nlohmann-json3-dev libxcb1-dev libxcb-keysyms1-dev
    libfontconfig-dev libudev-dev
    libavformat-dev libavcodec-dev libavutil-dev libswresample-dev
    librubberband-dev libpulse-dev libasound2-dev
    fonts-noto-color-emoji fonts-dejavu-core
)
ORVALIS_TEST_PACKAGES=(xvfb xauth clang-14 libclang-rt-14-dev clang-tidy clang-format ffmpeg
    dbus dbus-x11 playerctl xdotool xterm bindfs fuse3 faketime
    pulseaudio pulseaudio-utils libasound2-plugins)

orvalis_install_packages() {
    local missing=()
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" \
            || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installation des paquets manquants : ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends \
        "${missing[@]}"
}
