#!/usr/bin/env bash
# How honest the time left is: four .DAT files (60 s each by default) converted two at a time by
# `kaleondat-cli convert`, whose `eta low_s=N high_s=N` lines are stamped as they arrive. After
# the run each estimate is set against the time that really remained: inside its range or not,
# and by how much the range's middle was off.
#
# usage: bench/eta_bench.sh [BUILD_DIR]   (DAT_SECONDS, FORMAT and JOBS may be set)
set -euo pipefail
export LC_ALL=C
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build/bench-eta}"
seconds="${DAT_SECONDS:-60}"
format="${FORMAT:-501}"
jobs="${JOBS:-2}"
cli="$build/src/app/kaleondat-cli"
maker="$build/tests/fixtures/kd-make-fixture"
source "$root/bench/lib/build.sh"
bench_build eta_bench "$build" "kaleondat-cli kd-make-fixture" "$cli" "$maker"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$maker" --dat "$seconds" "$work/clip.DAT" >/dev/null
files=()
for n in 1 2 3 4; do
    cp "$work/clip.DAT" "$work/file$n.DAT"
    files+=("$work/file$n.DAT")
done
export HOME="$work/home" KALEONDAT_CONFIG_DIR="$work/config"
start=$EPOCHREALTIME
"$cli" convert --format "$format" --jobs "$jobs" --output-dir "$work/out" "${files[@]}" 2>/dev/null |
    while IFS= read -r line; do
        case "$line" in eta\ *) echo "$EPOCHREALTIME $line" ;; esac
    done >"$work/eta.txt"
end=$EPOCHREALTIME

awk -v start="$start" -v end="$end" '
{
    split($3, lo, "="); split($4, hi, "=")
    at = $1 - start; left = end - $1
    inside = (left >= lo[2] && left <= hi[2] + 1) ? "yes" : "no"
    mid = (lo[2] + hi[2]) / 2
    printf "%7.1f s  range %4d-%4d s  real %6.1f s  inside %-3s  middle off by %+5.1f s (%+4.0f %%)\n",
           at, lo[2], hi[2], left, inside, mid - left, (left > 0 ? (mid - left) * 100 / left : 0)
    n++; if (inside == "yes") ok++
    # The last seconds of a run make any relative error large: judged from 10 s left upwards.
    if (left >= 10) { d = (mid - left) / left; if (d < 0) d = -d; if (d > worst) worst = d }
}
END {
    printf "batch %.1f s; %d estimates, %d inside their range; worst middle off by %.0f %% (10 s or more left)\n",
           end - start, n, ok, worst * 100
}' "$work/eta.txt"
