#!/usr/bin/env bash
# The window during a batch: four 60-second .DAT files converted two at a time from the main
# window (kd-gui-bench, tests/windows/gui_bench_driver.cpp), against the same batch through
# `kaleondat-cli convert --jobs 2`:
#   - the GUI thread's responsiveness: a 10 ms heartbeat timer on it, the maximum and the 99th
#     percentile of the intervals between its ticks (goal: never above 50 ms);
#   - the list's repaints: coalesced update notices and actual paints per second (goal: <= 10);
#   - what the window adds to the batch's wall time (goal: under 3 %): whole-process wall times,
#     window vs. command line, run alternately pair by pair; the median of the pairwise ratios.
#
# usage: bench/gui_bench.sh [BUILD_DIR]
#   BUILD_DIR defaults to build/bench-gui, configured with BUILD_TYPE (default Release) when it
#   does not exist yet. RUNS=N pairs after one warm-up pair (default 3); DAT_SECONDS clip length
#   (default 60). The window runs on the display there is; without one, on one Xvfb server for
#   the whole script when xvfb-run is installed (so that no run pays for starting a server), else
#   offscreen.
set -euo pipefail
export LC_ALL=C
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${GUI_BENCH_XVFB:-}" ] &&
    command -v xvfb-run >/dev/null; then
    GUI_BENCH_XVFB=1 exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build/bench-gui}"
runs="${RUNS:-3}"
seconds="${DAT_SECONDS:-60}"

driver="$build/tests/windows/kd-gui-bench"
cli="$build/src/app/kaleondat-cli"
maker="$build/tests/fixtures/kd-make-fixture"
source "$root/bench/lib/build.sh"
bench_build gui_bench "$build" "kd-gui-bench kaleondat-cli kd-make-fixture" "$driver" "$cli" "$maker"

media="$build/bench-gui-media"
mkdir -p "$media"
dat="$media/clip_${seconds}s.DAT"
[ -s "$dat" ] || "$maker" --dat "$seconds" "$dat" >/dev/null
files=()
for n in 1 2 3 4; do
    [ -s "$media/batch$n.DAT" ] || cp "$dat" "$media/batch$n.DAT"
    files+=("$media/batch$n.DAT")
done

if [ -n "${GUI_BENCH_XVFB:-}" ]; then
    gui=(env QT_QPA_PLATFORM=xcb "$driver")
    display="Xvfb (xcb)"
elif [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    gui=("$driver")
    display="the desktop's display"
else
    gui=(env QT_QPA_PLATFORM=offscreen "$driver")
    display="offscreen"
fi

out="$(mktemp -d)"
spinners=()
trap 'rm -rf "$out"; for pid in "${spinners[@]}"; do kill "$pid" 2>/dev/null || true; done' EXIT
now() { date +%s.%N; }

# One window run: its result line on stdout; the process's wall time appended to $out/gui.wall.
run_gui() {
    local t0 t1 line
    t0="$(now)"
    line="$("${gui[@]}" --jobs 2 "${files[@]}" 2>/dev/null | grep '^batch_wall=')"
    t1="$(now)"
    echo "$t0 $t1" | awk '{ printf "%.3f\n", $2 - $1 }' >>"$out/gui.wall"
    echo "$line"
}

# One command-line run of the same batch; its wall time appended to $out/cli.wall.
run_cli() {
    local t0 t1 dir="$out/cli"
    rm -rf "$dir"
    mkdir -p "$dir"
    t0="$(now)"
    "$cli" convert --format 1 --jobs 2 --overwrite --output-dir "$dir" "${files[@]}" >/dev/null 2>&1
    t1="$(now)"
    echo "$t0 $t1" | awk '{ printf "%.3f\n", $2 - $1 }' >>"$out/cli.wall"
}

echo "gui_bench: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg); window on $display"
echo "gui_bench: four ${seconds}s .DAT -> format 1 (AVI), two at a time; $runs pairs after a warm-up"
: >"$out/gui.wall"
: >"$out/cli.wall"
: >"$out/gui.lines"
for run in $(seq 0 "$runs"); do
    # Run 0 warms the page cache and the dynamic linker; the order within a pair alternates.
    if [ $((run % 2)) -eq 0 ]; then
        line="$(run_gui)"
        run_cli
    else
        run_cli
        line="$(run_gui)"
    fi
    if [ "$run" -eq 0 ]; then
        : >"$out/gui.wall"
        : >"$out/cli.wall"
        continue
    fi
    echo "  run $run: window $(tail -1 "$out/gui.wall") s, command line $(tail -1 "$out/cli.wall") s; $line"
    echo "$line" >>"$out/gui.lines"
done

values() { sed -n "s/^\(.* \)\{0,1\}$1=\([^ ]*\).*/\2/p"; }
field() { values "$1" | sort -g; }

# The control: the same window and heartbeat without a batch, while one busy loop per core runs
# instead (no codec, no hand-over). What it shows is the scheduler's share of the heartbeat on
# this machine at this moment; the batch's figures above it are the window's own.
spin='while :; do :; done'
for _ in $(seq "$(nproc)"); do
    bash -c "$spin" &
    spinners+=($!)
done
control="$("${gui[@]}" --idle 15 2>/dev/null | grep '^batch_wall=' || true)"
for pid in "${spinners[@]}"; do kill "$pid"; done
wait "${spinners[@]}" 2>/dev/null || true
spinners=()
echo "  control (window idle, $(nproc) busy loops, 15 s): $control"
max_of() { field "$1" <"$out/gui.lines" | tail -1; }
med_of() { field "$1" <"$out/gui.lines" | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
median() { sort -g | awk '{ v[NR] = $1 } END { printf "%.3f", v[int((NR + 1) / 2)] }'; }
ratio="$(paste "$out/gui.wall" "$out/cli.wall" | awk '{ print $1 / $2 }' | median)"
batch_ratio="$(paste <(values batch_wall <"$out/gui.lines") "$out/cli.wall" | awk '{ print $1 / $2 }' | median)"
echo
echo "| figure | value | goal |"
echo "|---|---|---|"
echo "| heartbeat interval, maximum over all runs | $(max_of heartbeat_max_ms) ms | <= 50 ms |"
echo "| heartbeat interval, 99th percentile (median of runs) | $(med_of heartbeat_p99_ms) ms | |"
echo "| list update notices per second (maximum) | $(max_of list_updates_per_s) | <= 10 |"
echo "| list paints per second (maximum) | $(max_of list_paints_per_s) | |"
echo "| batch wall time in the window, from 转换 to the end (median) | $(med_of batch_wall) s | |"
echo "| command line's process wall time (median) | $(median <"$out/cli.wall") s | |"
echo "| process wall time, window ÷ command line (median of pairs) | $ratio | < 1.03 |"
echo "| batch in the window (转换 to the end) ÷ command line's process | $batch_ratio | |"
echo "| rows ending 完成 in every window run | $(grep -c 'rows_done=yes' "$out/gui.lines")/$runs | |"
echo "| control: heartbeat max / 99th percentile, idle window beside $(nproc) busy loops | $(values heartbeat_max_ms <<<"$control") ms / $(values heartbeat_p99_ms <<<"$control") ms | |"
