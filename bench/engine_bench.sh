#!/usr/bin/env bash
# Times batches through the engine component with kd-engine-bench:
#   1. four 60-second .DAT -> AVI tasks with StartTask(1) and with StartTask(2): CPU time / wall
#      time of each, and the wall-time ratio 2 threads / 1 thread;
#   2. one 1280x720 H.264 -> H.264 task: CPU time / wall time.
#
# usage: bench/engine_bench.sh [BUILD_DIR]
#   BUILD_DIR defaults to build/bench-engine, configured with BUILD_TYPE (default Release) when it
#   does not exist yet. DAT_SECONDS and HD_SECONDS change the clip lengths (60 and 20).
#   NICE=-10 runs the driver at that nice value (raising needs root): on a machine that others
#   keep busy it comes closer to the figures of an idle one.
set -euo pipefail
export LC_ALL=C

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build/bench-engine}"
dat_seconds="${DAT_SECONDS:-60}"
hd_seconds="${HD_SECONDS:-20}"

bench="$build/tests/engine/kd-engine-bench"
maker="$build/tests/fixtures/kd-make-fixture"
source "$root/bench/lib/build.sh"
bench_build engine_bench "$build" "kd-engine-bench kd-make-fixture" "$bench" "$maker"

media="$build/bench-engine-media"
mkdir -p "$media"
dat="$media/clip_${dat_seconds}s.DAT"
hd="$media/clip_720p_${hd_seconds}s.mp4"
[ -s "$dat" ] || "$maker" --dat "$dat_seconds" "$dat" >/dev/null
[ -s "$hd" ] || "$maker" --mp4-720p "$hd_seconds" "$hd" >/dev/null

out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT

# Prints the value of key=value in a result line.
field() { sed -n "s/.* $1=\([^ ]*\).*/\1/p" <<<" $2"; }

run() { # label, then kd-engine-bench arguments
    local label="$1"
    shift
    rm -f "$out"/*
    local line
    line="$(nice -n "${NICE:-0}" "$bench" --out "$out" "$@")"
    printf '%-34s %s\n' "$label" "$line" >&2
    echo "$line"
}

echo "engine_bench: load average $(cut -d' ' -f1-3 /proc/loadavg), nice ${NICE:-0}" >&2
echo "engine_bench: $(nproc) cores; four ${dat_seconds}s DAT -> AVI, one ${hd_seconds}s 720p H.264" >&2
one="$(run "4 x DAT->AVI, StartTask(1)" --threads 1 "$dat" "$dat" "$dat" "$dat")"
two="$(run "4 x DAT->AVI, StartTask(2)" --threads 2 "$dat" "$dat" "$dat" "$dat")"
hdline="$(run "720p H.264->H.264, StartTask(1)" --threads 1 --ext mp4 --vcodec libx264 \
    --acodec aac "$hd")"

spin="$(nice -n "${NICE:-0}" "$bench" --spin "$(nproc)")"
echo "$spin" >&2

wall1="$(field wall "$one")"
wall2="$(field wall "$two")"
echo
printf '| Batch | Wall s | CPU s | CPU / wall |\n|---|---|---|---|\n'
for pair in "StartTask(1), 4 x DAT->AVI:$one" "StartTask(2), 4 x DAT->AVI:$two" \
    "StartTask(1), 1 x 720p H.264:$hdline"; do
    label="${pair%%:*}"
    line="${pair#*:}"
    printf '| %s | %s | %s | %s |\n' "$label" "$(field wall "$line")" "$(field cpu "$line")" \
        "$(field cpu_per_wall "$line")"
done
printf '| (ceiling) %s busy threads, no codec | %s | %s | %s |\n' "$(nproc)" "$(field wall "$spin")" \
    "$(field cpu "$spin")" "$(field cpu_per_wall "$spin")"
echo
awk -v a="$wall2" -v b="$wall1" 'BEGIN { printf "wall StartTask(2) / wall StartTask(1) = %.2f\n", a / b }'
