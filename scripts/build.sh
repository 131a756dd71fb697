#!/usr/bin/env bash
# Configures and builds one of the project's builds: release (default) or asan.
set -euo pipefail
cd "$(dirname "$0")/.."
kind=${1:-release}
jobs=${KD_BUILD_JOBS:-$(nproc)}
case "$kind" in
    release) flags=(-DCMAKE_BUILD_TYPE=Release) ;;
    asan) flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DKD_SANITIZE=ON) ;;
    tsan) flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DKD_TSAN=ON) ;;
    *) echo "build.sh: unknown build '$kind' (release, asan, tsan)" >&2; exit 2 ;;
esac
# A compiler cache, when the machine has one, makes rebuilds in several work trees cheap.
if command -v ccache >/dev/null; then
    flags+=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(dirname "$PWD")}"
fi
cmake -S . -B "build/$kind" -G Ninja "${flags[@]}" >/dev/null
cmake --build "build/$kind" -j "$jobs"
