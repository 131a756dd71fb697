#!/usr/bin/env bash
# Times `kaleondat-cli probe FILE` on every real sample file in ../shared/media (when present)
# and on the generated fixtures: 5 runs per file, the median wall-clock time per file.
#
# usage: bench/probe_bench.sh [BUILD_DIR]
#   BUILD_DIR defaults to build/bench-probe, configured with BUILD_TYPE (default Release) when it
#   does not exist yet. RUNS=N overrides the number of runs; MEDIA_DIR the sample folder.
set -euo pipefail
export LC_ALL=C # decimal points in the table whatever the user's locale

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build/bench-probe}"
runs="${RUNS:-5}"
media="${MEDIA_DIR:-$root/../shared/media}"

cli="$build/src/app/kaleondat-cli"
maker="$build/tests/fixtures/kd-make-fixture"
source "$root/bench/lib/build.sh"
bench_build probe_bench "$build" "kaleondat-cli kd-make-fixture" "$cli" "$maker"

# The fixtures, made once into a folder of their own.
fixture_dir="$build/bench-fixtures"
mkdir -p "$fixture_dir"
fixture_names=(
    "vcd_pal.DAT" "long_30s.DAT" "视频 测试.DAT" "truncated.DAT" "empty.DAT"
    "audio.mp3" "tone.wav" "h264_aac.mp4" "two_audio_subs.mkv" "size_change.mpg"
    "ntsc_2997.avi" "audio_late.mkv"
)
files=()
for name in "${fixture_names[@]}"; do
    if [ ! -e "$fixture_dir/$name" ] && ! "$maker" "$name" "$fixture_dir/$name" 2>/dev/null; then
        echo "probe_bench: fixture $name could not be made; skipped" >&2
        continue
    fi
    files+=("$fixture_dir/$name")
done
if [ -d "$media" ]; then
    while IFS= read -r -d '' f; do
        files+=("$f")
    done < <(find "$media" -type f ! -name '*.md' ! -name '*.tsv' -print0 | sort -z)
else
    echo "probe_bench: no sample folder at $media; fixtures only" >&2
fi

now_ns() { date +%s%N; }

# Runs the program `runs` times with the given arguments; sets `median_ms` (median wall-clock
# time) and `status` (exit status of the last run).
median_run() {
    local times=() begin end i
    for ((i = 0; i < runs; i++)); do
        begin=$(now_ns)
        if "$cli" "$@" >/dev/null 2>&1; then status=0; else status=$?; fi
        end=$(now_ns)
        times+=($(((end - begin) / 1000)))
    done
    median_ms=$(printf '%s\n' "${times[@]}" | sort -n |
        awk '{ a[NR] = $1 } END { printf "%.1f", a[int((NR + 1) / 2)] / 1000 }')
}

printf '%10s  %4s  %s\n' "median ms" "exit" "file"
# The usage error: process start-up and dynamic linking only, the floor under every row.
median_run probe
printf '%10s  %4d  %s\n' "$median_ms" "$status" "(no file: start-up only)"
for f in "${files[@]}"; do
    median_run probe "$f"
    label="${f#"$media/"}"
    label="${label#"$fixture_dir/"}"
    printf '%10s  %4d  %s\n' "$median_ms" "$status" "$label"
done
