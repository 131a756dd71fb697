#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what a desktop expects to find there:
# the programs, the desktop entry and AppStream file (both validated), the icons and the help.
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

fail=0
need() {
    if [ ! -e "$prefix/$1" ]; then
        echo "install_check: $1 is not installed" >&2
        fail=1
    fi
}
need bin/kaleondat-cli
need share/applications/kaleondat.desktop
need share/metainfo/org.kaleondat.kaleondat.metainfo.xml
need share/icons/hicolor/scalable/apps/kaleondat.svg
for size in 16 24 32 48 64 128 256; do
    need "share/icons/hicolor/${size}x${size}/apps/kaleondat.png"
done
need share/kaleondat/help/index.html

desktop-file-validate "$prefix/share/applications/kaleondat.desktop" || fail=1
appstreamcli validate --no-net --pedantic "$prefix/share/metainfo/org.kaleondat.kaleondat.metainfo.xml" || fail=1
grep -q '^Exec=kaleondat %F$' "$prefix/share/applications/kaleondat.desktop" || {
    echo "install_check: the desktop entry does not start kaleondat with the files" >&2
    fail=1
}
"$prefix/bin/kaleondat-cli" formats >/dev/null || fail=1
exit $fail
