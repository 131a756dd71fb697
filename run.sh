#!/usr/bin/env bash
# Installs what is missing, builds, and runs KaleonDAT.
#   ./run.sh                 converts a small generated demo clip and prints where the result is
#                            (the windows come with the GUI program; until then, and without a
#                            display, this demo is what runs)
#   ./run.sh job IN OUT      runs one conversion with kaleondat-cli (any kaleondat-cli verb works)
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
scripts/build.sh release >&2
cli=build/release/src/app/kaleondat-cli
if [ $# -gt 0 ]; then
    exec "$cli" "$@"
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "run.sh: no display (neither DISPLAY nor WAYLAND_DISPLAY is set): converting the demo clip instead of opening the window"
fi
demo=build/demo
mkdir -p "$demo"
build/release/tests/fixtures/kd-make-fixture --dat 5 "$demo/demo.DAT"
if ! "$cli" job "$demo/demo.DAT" "$demo/demo.avi" >"$demo/demo.log" 2>&1; then
    cat "$demo/demo.log" >&2
    echo "The demo conversion failed; its log is above." >&2
    exit 1
fi
echo "Converted $(realpath "$demo/demo.DAT") to $(realpath "$demo/demo.avi")"
