# Sourced by the bench scripts: configures BUILD_DIR (as BUILD_TYPE, Release by default) when it
# has never been configured, and builds the given targets. When the build fails but every
# program named after the targets exists from an earlier build, those are measured (with a
# warning); otherwise the script ends.
#
# usage: bench_build NAME BUILD_DIR "TARGET..." PROGRAM...
bench_build() {
    local name="$1" build="$2" targets="$3" root
    shift 3
    root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
    if [ ! -f "$build/build.ninja" ]; then
        cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-Release}" >/dev/null
    fi
    # shellcheck disable=SC2086 # the targets are a word list
    if cmake --build "$build" --target $targets -j2 >/dev/null; then
        return 0
    fi
    local program
    for program in "$@"; do
        if [ ! -x "$program" ]; then
            echo "$name: build failed" >&2
            exit 1
        fi
    done
    echo "$name: build failed; measuring the programs built before" >&2
}
