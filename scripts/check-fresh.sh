#!/usr/bin/env bash
# Proves the README's promise on a clean Debian 12: makes a minimal root (debootstrap, variant
# minbase, from this machine's own apt sources), clones the committed HEAD of this repository into
# it and runs there, as a new user would, ./run.sh and then ./test.sh. Each command's result and
# time are reported. On failure the root is left for inspection (its path is printed); on success
# it is removed.
#
#   scripts/check-fresh.sh             ./run.sh, then ./test.sh
#   scripts/check-fresh.sh --run-only  ./run.sh only
#   scripts/check-fresh.sh --deb       builds the Debian package here (cpack), installs it with apt
#                                      in the clean root and runs `kaleondat-cli formats` from it
#
# Needs root (debootstrap, chroot, mounts). Downloaded packages are kept in
# /var/cache/kaleondat-fresh between runs; the root itself is always made anew.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD

mode=full
case "${1:-}" in
    "") ;;
    --run-only) mode=run-only ;;
    --deb) mode=deb ;;
    -h | --help) sed -n '2,16p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "check-fresh: unknown option '$1' (--run-only, --deb)" >&2; exit 2 ;;
esac
if [ "$(id -u)" -ne 0 ]; then
    echo "check-fresh: must run as root (debootstrap, chroot and mounts)" >&2
    exit 2
fi
command -v debootstrap >/dev/null || { echo "check-fresh: debootstrap missing: run scripts/install-deps.sh" >&2; exit 2; }
if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
    echo "check-fresh: note: uncommitted changes are not part of the check (it clones HEAD $(git rev-parse --short HEAD))"
fi

# The first Debian mirror of this machine's sources, in either source-list format.
mirror=""
if compgen -G "/etc/apt/sources.list.d/*.sources" >/dev/null; then
    mirror=$(awk '/^URIs:/ { print $2; exit }' /etc/apt/sources.list.d/*.sources)
fi
if [ -z "$mirror" ] && [ -f /etc/apt/sources.list ]; then
    mirror=$(awk '$1 == "deb" { for (i = 2; i <= NF; i++) if ($i ~ /^[a-z]+:\/\//) { print $i; exit } }' /etc/apt/sources.list)
fi
mirror=${mirror:-http://deb.debian.org/debian}

cache=/var/cache/kaleondat-fresh
mkdir -p "$cache"
root=$(mktemp -d /var/tmp/kaleondat-fresh.XXXXXX)
mounted=()

unmount_all() {
    local i
    for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
        umount -l "${mounted[$i]}" 2>/dev/null || true
    done
    mounted=()
}
remove_root() {
    unmount_all
    # Never follow a mount that is somehow still there into the host's own files.
    if findmnt -rn -o TARGET | grep -q "^$root/"; then
        echo "check-fresh: $root still has mounts; left in place" >&2
        return
    fi
    rm -rf --one-file-system "$root"
}
failed=0
finish() {
    local rc=$?
    if [ "$failed" -ne 0 ] || [ "$rc" -ne 0 ]; then
        unmount_all
        echo "check-fresh: FAILED; the root is left for inspection at $root (chroot $root /bin/bash)"
    else
        remove_root
        echo "check-fresh: passed; root removed"
    fi
}
trap finish EXIT

step() { # name command... : runs, reports result and wall time
    local name=$1 start end rc
    shift
    echo "== $name =="
    start=$(date +%s)
    set +e
    "$@"
    rc=$?
    set -e
    end=$(date +%s)
    printf 'check-fresh: %s: %s in %dm%02ds\n' "$name" "$([ $rc -eq 0 ] && echo ok || echo "FAILED (exit $rc)")" \
        $(((end - start) / 60)) $(((end - start) % 60))
    if [ $rc -ne 0 ]; then
        failed=1
        exit $rc
    fi
}

in_root() { # runs a shell command inside the root with a new user's plain environment
    chroot "$root" /usr/bin/env -i HOME=/root USER=root LOGNAME=root SHELL=/bin/bash TERM=dumb \
        LANG=C.UTF-8 PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        /bin/bash -lc "$1"
}

make_root() {
    debootstrap --variant=minbase --cache-dir="$cache" bookworm "$root" "$mirror"
    # The machine's own apt sources and settings (mirror, proxy, snapshot dates), and name lookup.
    cp -a /etc/apt/sources.list.d/. "$root/etc/apt/sources.list.d/"
    [ -f /etc/apt/sources.list ] && cp -a /etc/apt/sources.list "$root/etc/apt/sources.list"
    cp -a /etc/apt/apt.conf.d/. "$root/etc/apt/apt.conf.d/"
    [ -d /etc/apt/keyrings ] && cp -a /etc/apt/keyrings "$root/etc/apt/"
    cp -L /etc/resolv.conf "$root/etc/resolv.conf"
    # Disabled extra sources of this machine stay disabled; sources whose keys the root lacks go.
    find "$root/etc/apt/sources.list.d" -type f ! -name '*.sources' ! -name '*.list' -delete
    for m in proc sys dev dev/pts; do
        mkdir -p "$root/$m"
        case $m in
            proc) mount -t proc proc "$root/proc" ;;
            sys) mount -t sysfs sys "$root/sys" ;;
            dev) mount --bind /dev "$root/dev" ;;
            dev/pts) mount --bind /dev/pts "$root/dev/pts" ;;
        esac
        mounted+=("$root/$m")
    done
    mkdir -p "$root/dev/shm"
    mount -t tmpfs shm "$root/dev/shm" && mounted+=("$root/dev/shm")
}

step "clean Debian 12 root (debootstrap minbase from $mirror) in $root" make_root

if [ "$mode" = deb ]; then
    step "build the Debian package here" bash -c 'scripts/build.sh release >/dev/null && cd build/release && cpack -G DEB >/dev/null'
    deb=$(ls -t build/release/*.deb 2>/dev/null | head -n1)
    [ -n "$deb" ] || { echo "check-fresh: cpack made no .deb" >&2; failed=1; exit 1; }
    cp "$deb" "$root/tmp/"
    step "apt install $(basename "$deb")" in_root "apt-get update -q && DEBIAN_FRONTEND=noninteractive apt-get install -y -q /tmp/$(basename "$deb")"
    step "kaleondat-cli formats from the package" in_root "kaleondat-cli formats | head -n 5"
    exit 0
fi

step "clone HEAD $(git rev-parse --short HEAD)" git clone --quiet --no-hardlinks "$repo" "$root/root/kaleondat"
git -C "$root/root/kaleondat" checkout --quiet --detach "$(git rev-parse HEAD)"
step "./run.sh" in_root "cd /root/kaleondat && ./run.sh"
if [ "$mode" = full ]; then
    step "./test.sh" in_root "cd /root/kaleondat && ./test.sh"
fi
