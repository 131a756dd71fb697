#!/usr/bin/env bash
# The player side by side with the player program that ships with the same FFmpeg libraries (a
# black-box peer, like the transcoder in run.sh), on this machine, with the same file, the same
# window size under Xvfb and SDL's dummy sound output:
#   1. a 60-s 1280×720 H.264/AAC MP4 played at normal speed for PLAY_SECONDS (30) seconds: pictures
#      shown and dropped, CPU time (user + system, all threads) of each program, and our A/V
#      difference (p95 and maximum of |picture time − audio clock| when each picture was shown);
#   2. our first picture after Open of a 60-s Video CD .DAT;
#   3. our first picture after a seek to the middle of that .DAT.
# Our player runs `kaleondat-cli play --render`, which converts every picture shown to a bitmap of
# the picture's size (the work a window's painting does); the peer paints into its window on the
# Xvfb display. The runs alternate, so that a change in the machine's load hits both alike.
#
# usage: bench/player_bench.sh [BUILD_DIR]
#   BUILD_DIR       defaults to build/release (configured as Release when it does not exist yet)
#   RUNS=N          runs of each program (default 3); the table gives the medians
#   PLAY_SECONDS=N  playing time of part 1 (default 30)
#
# The peer is a benchmarking tool only: the script installs its Debian package (`ffmpeg`) when it is
# missing; the product never uses it.
set -euo pipefail
export LC_ALL=C

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build/release}"
runs="${RUNS:-3}"
play="${PLAY_SECONDS:-30}"
out="$root/bench/out"

apt_install() {
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get install -y --no-install-recommends "$@" >/dev/null
}
command -v ffplay >/dev/null || apt_install ffmpeg
[ -x /usr/bin/time ] || apt_install time
command -v Xvfb >/dev/null || apt_install xvfb
peer="$(command -v ffplay)"

cli="$build/src/app/kaleondat-cli"
maker="$build/tests/fixtures/kd-make-fixture"
source "$root/bench/lib/build.sh"
bench_build player_bench.sh "$build" "kaleondat-cli kd-make-fixture" "$cli" "$maker"

in="$out/in"
mkdir -p "$in"
mp4="$in/clip720_60s.mp4"
dat="$in/clip_60s.DAT"
[ -s "$mp4" ] || "$maker" --mp4-720p 60 "$mp4" >/dev/null
[ -s "$dat" ] || "$maker" --dat 60 "$dat" >/dev/null

export SDL_AUDIODRIVER=dummy
# One X display for the peer's window, 1280×720 like the picture.
display=":$((90 + RANDOM % 100))"
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true' EXIT
sleep 1

log="$out/player_bench.log"
: >"$log"
median() { sort -n | awk '{a[NR]=$1} END {if (NR == 0) print "-"; else print a[int((NR + 1) / 2)]}'; }
field() { sed -n "s/.*$1=\([0-9.]*\).*/\1/p" | tail -1; }

ours_cpu=() ours_shown=() ours_dropped=() ours_p95=() ours_max=() peer_cpu=() peer_dropped=()
for r in $(seq 1 "$runs"); do
    # --- ours
    /usr/bin/time -f "cpu %U %S" -o "$out/time.txt" \
        "$cli" play "$mp4" --for "$play" --render --stats >"$out/ours.txt" 2>&1 || true
    stats="$(grep '^stats' "$out/ours.txt" | tail -1)"
    echo "ours run $r: $stats $(cat "$out/time.txt")" | tee -a "$log"
    ours_cpu+=("$(awk '/^cpu/ {print $2 + $3}' "$out/time.txt")")
    ours_shown+=("$(echo "$stats" | field shown)")
    ours_dropped+=("$(echo "$stats" | field dropped)")
    ours_p95+=("$(echo "$stats" | field av_sync_p95_ms)")
    ours_max+=("$(echo "$stats" | field av_sync_max_ms)")
    # --- the peer: the same window size, its status line gives the pictures it dropped ("fd=")
    DISPLAY="$display" /usr/bin/time -f "cpu %U %S" -o "$out/time.txt" \
        "$peer" -autoexit -t "$play" -x 1280 -y 720 -stats -loglevel error "$mp4" \
        >"$out/peer.txt" 2>&1 || true
    fd="$(tr '\r' '\n' <"$out/peer.txt" | sed -n 's/.*fd= *\([0-9]*\).*/\1/p' | tail -1)"
    echo "peer run $r: fd=${fd:-?} $(cat "$out/time.txt")" | tee -a "$log"
    peer_cpu+=("$(awk '/^cpu/ {print $2 + $3}' "$out/time.txt")")
    peer_dropped+=("${fd:--}")
done

first=() seek=()
for r in $(seq 1 "$runs"); do
    s="$("$cli" play "$dat" --for 0.3 --stats 2>&1 | grep '^stats' | tail -1)"
    first+=("$(echo "$s" | field first_picture_ms)")
    s="$("$cli" play "$dat" --seek 30 --for 0.3 --stats 2>&1 | grep '^stats' | tail -1)"
    seek+=("$(echo "$s" | field seek_ms)")
    echo "DAT run $r: first_picture_ms=${first[-1]} seek_ms=${seek[-1]}" | tee -a "$log"
done

oc="$(printf '%s\n' "${ours_cpu[@]}" | median)"
pc="$(printf '%s\n' "${peer_cpu[@]}" | median)"
echo
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
echo
echo "| Measure (median of $runs) | Ours | Peer | Target |"
echo "|---|---|---|---|"
echo "| pictures shown in ${play} s of the 720p MP4 | $(printf '%s\n' "${ours_shown[@]}" | median) | - | every picture |"
echo "| pictures dropped | $(printf '%s\n' "${ours_dropped[@]}" | median) | $(printf '%s\n' "${peer_dropped[@]}" | median) | 0 |"
echo "| CPU time, s | $oc | $pc | ours ≤ 1.0 × peer (ratio $(awk -v a="$oc" -v b="$pc" 'BEGIN {if (b > 0) printf "%.2f", a / b; else print "-"}')) |"
echo "| A/V difference p95, ms | $(printf '%s\n' "${ours_p95[@]}" | median) | - | ≤ 20 |"
echo "| A/V difference max, ms | $(printf '%s\n' "${ours_max[@]}" | median) | - | ≤ 45 |"
echo "| first picture after Open of the .DAT, ms | $(printf '%s\n' "${first[@]}" | median) | - | ≤ 100 |"
echo "| first picture after a seek, ms | $(printf '%s\n' "${seek[@]}" | median) | - | ≤ 150 |"
