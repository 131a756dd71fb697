#!/usr/bin/env bash
# Installs what is missing, builds, and runs KaleonDAT.
#   ./run.sh                 opens the window "KaleonDAT格式转换器" when a display is there
#                            (DISPLAY or WAYLAND_DISPLAY set); without one, converts a small
#                            generated demo clip and prints where the result is
#   ./run.sh FILE...         opens the window with these files added (as "添加多个视频文件")
#   ./run.sh job IN OUT      runs one conversion with kaleondat-cli (any kaleondat-cli verb works)
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
scripts/build.sh release >&2
cli=build/release/src/app/kaleondat-cli
gui=build/release/src/app/kaleondat
have_display=0
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    have_display=1
fi
# A first argument that is a file (not a verb of kaleondat-cli) goes to the window.
if [ $# -gt 0 ] && [ "$have_display" = 1 ] && [ -e "$1" ]; then
    exec "$gui" "$@"
fi
if [ $# -gt 0 ]; then
    exec "$cli" "$@"
fi
if [ "$have_display" = 1 ]; then
    exec "$gui"
fi
echo "run.sh: no display (neither DISPLAY nor WAYLAND_DISPLAY is set): converting the demo clip instead of opening the window"
demo=build/demo
mkdir -p "$demo"
build/release/tests/fixtures/kd-make-fixture --dat 5 "$demo/demo.DAT"
if ! "$cli" job "$demo/demo.DAT" "$demo/demo.avi" >"$demo/demo.log" 2>&1; then
    cat "$demo/demo.log" >&2
    echo "The demo conversion failed; its log is above." >&2
    exit 1
fi
echo "Converted $(realpath "$demo/demo.DAT") to $(realpath "$demo/demo.avi")"
