#!/usr/bin/env bash
# Installs every Debian 12 package that building, running and testing KaleonDAT needs (and ccache,
# which build.sh uses to make rebuilds in several work trees cheap).
# Idempotent: packages already present are left alone, and apt is only asked when one is missing.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config clang-format
    libavformat-dev libavcodec-dev libavfilter-dev libavutil-dev libswscale-dev libswresample-dev
    libopencore-amrnb-dev
    qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-qpa-plugins hicolor-icon-theme adwaita-icon-theme
    nlohmann-json3-dev
    libsdl2-dev
    libjpeg-dev libpng-dev libgif-dev
    libgtest-dev libgmock-dev
    fonts-noto-cjk xvfb xauth dbus python3 parallel desktop-file-utils appstream
    locales
    clang libclang-rt-14-dev valgrind
    git ca-certificates debootstrap ccache
)

# `--list` prints the package names, one a line (scripts/check-deps.sh audits against them).
if [ "${1:-}" = "--list" ]; then
    printf '%s\n' "${packages[@]}"
    exit 0
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -gt 0 ]; then
    sudo_cmd=()
    if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
    echo "install-deps: installing ${missing[*]}"
    "${sudo_cmd[@]}" apt-get update -q
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# A comma-decimal locale for the locale test run; harmless when it is already there.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf8$'; then
    sudo_cmd=()
    if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
    if [ -f /etc/locale.gen ]; then
        "${sudo_cmd[@]}" sed -i 's/^# *de_DE.UTF-8 UTF-8/de_DE.UTF-8 UTF-8/' /etc/locale.gen
        "${sudo_cmd[@]}" locale-gen >/dev/null || true
    fi
fi
