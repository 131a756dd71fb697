#!/usr/bin/env bash
# Speed and memory of `kaleondat-cli convert` side by side with the command-line transcoder that
# ships with the same FFmpeg libraries (the reference), on the same inputs with the same codec
# settings. Both programs run alternately, pair by pair, so that a change in the machine's load
# hits both sides of a pair alike; the ratio reported is the median of the pairwise ratios.
#
# usage: bench/run.sh [BUILD_DIR]
#   BUILD_DIR    defaults to build/release (configured as Release when it does not exist yet)
#   BENCH_RUNS=N counted runs per program and job after one warm-up run (default 5)
#   BENCH_JOBS=J1,J3  only these jobs (default J1..J7)
#   CLIP_SECONDS=N    length of the generated inputs (default 60)
#   BENCH_RESULTS=FILE where the table goes (default bench/results.md; "-" for none)
#   BENCH_NICE=N      nice level of the measured runs (default -10 as root, else 0)
#
# The reference transcoder is a benchmarking tool only: this script installs it (Debian package
# `ffmpeg`) when it is missing; the product never uses it.
set -euo pipefail
export LC_ALL=C

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build/release}"
runs="${BENCH_RUNS:-5}"
jobs="${BENCH_JOBS:-J1,J2,J3,J4,J5,J6,J7}"
seconds="${CLIP_SECONDS:-60}"
results="${BENCH_RESULTS:-$root/bench/results.md}"
# Other work on the machine disturbs both sides less at a higher priority (raising needs root).
if [ "$(id -u)" -eq 0 ]; then nice_level="${BENCH_NICE:--10}"; else nice_level="${BENCH_NICE:-0}"; fi
# With the scheduler's autogroups a nice level only counts within the session: the script runs in
# a session of its own whose group gets the same level.
if [ "$nice_level" -lt 0 ] && [ -w /proc/self/autogroup ] && [ -z "${BENCH_SESSION:-}" ]; then
    BENCH_SESSION=1 exec setsid -w "$0" "$@"
fi
if [ -n "${BENCH_SESSION:-}" ]; then
    echo "$nice_level" >"/proc/$$/autogroup" 2>/dev/null || true
fi
out="$root/bench/out"

apt_install() {
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get install -y --no-install-recommends "$@" >/dev/null
}
command -v ffmpeg >/dev/null || apt_install ffmpeg
[ -x /usr/bin/time ] || apt_install time
ref="$(command -v ffmpeg)"

cli="$build/src/app/kaleondat-cli"
maker="$build/tests/fixtures/kd-make-fixture"
source "$root/bench/lib/build.sh"
bench_build run.sh "$build" "kaleondat-cli kd-make-fixture" "$cli" "$maker"

# --- inputs -------------------------------------------------------------------------------------
in="$out/in"
mkdir -p "$in"
dat="$in/clip_${seconds}s.DAT"
mp4="$in/clip720_${seconds}s.mp4"
vob="$in/clip_${seconds}s.vob"
[ -s "$dat" ] || "$maker" --dat "$seconds" "$dat" >/dev/null
[ -s "$mp4" ] || "$maker" --mp4-720p "$seconds" "$mp4" >/dev/null
[ -s "$vob" ] || "$maker" --vob "$seconds" "$vob" >/dev/null
batch=()
for n in 1 2 3 4; do
    [ -s "$in/batch${n}_${seconds}s.DAT" ] || cp "$dat" "$in/batch${n}_${seconds}s.DAT"
    batch+=("$in/batch${n}_${seconds}s.DAT")
done

# --- jobs ---------------------------------------------------------------------------------------
# The settings that our format codes pick (src/formats preset rows and option mappings, the x264
# preset "libx264-default" of src/core/options/builtin_presets.cpp), spelled as reference options.
x264_default=(-coder 1 -deblock 0:0 -cmp +chroma -partitions i8x8,i4x4,p8x8,b8x8 -me_method hex
    -subq 7 -me_range 16 -g 250 -keyint_min 25 -sc_threshold 40 -i_qfactor 0.71 -qcomp 0.6
    -qmin 10 -qmax 51 -qdiff 4 -b_strategy 1 -bf 3 -refs 3 -direct-pred spatial -trellis 1
    -mixed-refs 1 -weightb 1 -8x8dct 1 -fast-pskip 1 -weightp smart)
mp3_128=(-c:a libmp3lame -b:a 128k -ac 2)

# job_title J: one line saying what the job converts.
job_title() {
    case "$1" in
        J1) echo ".DAT → 1 (AVI, MPEG-4 DX50 528k 320×240 25 fps, MP3 128k)" ;;
        J2) echo ".DAT → 518 (MP4, H.264 1200k 1280×720, MP3 128k)" ;;
        J3) echo ".DAT → 502 (MP3 128k 48 kHz)" ;;
        J4) echo "MP4 720p → 517 (PAL VCD, MP3 224k)" ;;
        J5) echo "MP4 720p → 514 (WMV: WMV2 816k, WMA2 128k)" ;;
        J6) echo "VOB → 520 (MKV, MPEG-4 528k 640×480, MP3 128k 22 kHz)" ;;
        J7) echo "4 × .DAT → 1, --jobs 1 / --jobs 2 vs. reference 4× in a row" ;;
    esac
}

# ours_cmd J DIR [JOBS]: our command line for job J writing into DIR.
ours_cmd() {
    local j="$1" dir="$2" n="${3:-1}"
    local conv=("$cli" convert --output-dir "$dir" --overwrite)
    case "$j" in
        J1) echo "${conv[@]}" --format 1 "$dat" ;;
        J2) echo "${conv[@]}" --format 518 "$dat" ;;
        J3) echo "${conv[@]}" --format 502 "$dat" ;;
        J4) echo "${conv[@]}" --format 517 "$mp4" ;;
        J5) echo "${conv[@]}" --format 514 "$mp4" ;;
        J6) echo "${conv[@]}" --format 520 "$vob" ;;
        J7) echo "${conv[@]}" --format 1 --jobs "$n" "${batch[@]}" ;;
    esac
}

# ref_cmd J DIR: the reference's command line for job J writing into DIR.
ref_cmd() {
    local j="$1" dir="$2"
    local r=("$ref" -nostdin -hide_banner -loglevel error -y)
    case "$j" in
        J1) echo "${r[@]}" -i "$dat" -c:v mpeg4 -vtag DX50 -b:v 528k -s 320x240 -r 25 \
            "${mp3_128[@]}" -ar 44100 "$dir/$(basename "${dat%.*}").avi" ;;
        J2) echo "${r[@]}" -i "$dat" -c:v libx264 "${x264_default[@]}" -b:v 1200k -s 1280x720 \
            -aspect 4:3 -r 25 "${mp3_128[@]}" -ar 44100 "$dir/$(basename "${dat%.*}").mp4" ;;
        J3) echo "${r[@]}" -i "$dat" -vn "${mp3_128[@]}" -ar 48000 "$dir/$(basename "${dat%.*}").mp3" ;;
        J4) echo "${r[@]}" -i "$mp4" -target pal-vcd -c:a libmp3lame "$dir/$(basename "${mp4%.*}").mpg" ;;
        J5) echo "${r[@]}" -i "$mp4" -c:v wmv2 -b:v 816k -r 25 -c:a wmav2 -b:a 128k -ac 2 \
            -ar 48000 "$dir/$(basename "${mp4%.*}").wmv" ;;
        J6) echo "${r[@]}" -i "$vob" -c:v mpeg4 -b:v 528k -s 640x480 -r 25 "${mp3_128[@]}" \
            -ar 22050 "$dir/$(basename "${vob%.*}").mkv" ;;
        J7)
            local f
            for f in "${batch[@]}"; do
                printf '%s -i %s -c:v mpeg4 -vtag DX50 -b:v 528k -s 320x240 -r 25 %s -ar 44100 %s ; ' \
                    "${r[*]}" "$f" "${mp3_128[*]}" "$dir/$(basename "${f%.*}").avi"
            done
            ;;
    esac
}

# measure LABEL J RUN COMMAND...: runs the command under /usr/bin/time -v in a fresh output folder
# and appends "job side run wall cpu rss_kb bytes exit" to the job's record.
measure() {
    local side="$1" j="$2" run="$3" cmdline="$4"
    local dir="$out/$j/$side"
    rm -rf "$dir"
    mkdir -p "$dir"
    local cmd="${cmdline//@DIR@/$dir}"
    local status=0
    /usr/bin/time -v -o "$out/$j/$side.time" nice -n "$nice_level" bash -c "$cmd" >"$out/$j/$side.log" 2>&1 || status=$?
    local bytes
    bytes=$(find "$dir" -type f -printf '%s\n' | awk '{s += $1} END {print s + 0}')
    awk -v j="$j" -v side="$side" -v run="$run" -v bytes="$bytes" -v st="$status" -F': ' '
        /Elapsed \(wall clock\)/ { n = split($2, t, ":"); w = 0; for (i = 1; i <= n; i++) w = w * 60 + t[i] }
        /User time/ { u = $2 } /System time/ { s = $2 } /Maximum resident set size/ { m = $2 }
        END { printf "%s\t%s\t%s\t%.2f\t%.2f\t%d\t%d\t%d\n", j, side, run, w, u + s, m, bytes, st }' \
        "$out/$j/$side.time" >>"$out/records.tsv"
    if [ "$status" -ne 0 ]; then
        echo "run.sh: $j $side exited with $status; see $out/$j/$side.log" >&2
    fi
}

mkdir -p "$out"
: >"$out/records.tsv"
load_before="$(cut -d' ' -f1-3 /proc/loadavg)"
echo "load average before: $load_before"
IFS=',' read -r -a job_list <<<"$jobs"
for j in "${job_list[@]}"; do
    mkdir -p "$out/$j"
    echo "$j: $(job_title "$j")"
    for run in $(seq 0 "$runs"); do
        # Run 0 is the warm-up (page cache, dynamic linking); the order within a pair alternates.
        sides=(ours ref)
        [ $((run % 2)) -eq 1 ] && sides=(ref ours)
        for side in "${sides[@]}"; do
            if [ "$side" = ref ]; then
                measure ref "$j" "$run" "$(ref_cmd "$j" @DIR@)"
            elif [ "$j" = J7 ]; then
                measure ours-j1 "$j" "$run" "$(ours_cmd "$j" @DIR@ 1)"
                measure ours-j2 "$j" "$run" "$(ours_cmd "$j" @DIR@ 2)"
            else
                measure ours "$j" "$run" "$(ours_cmd "$j" @DIR@)"
            fi
        done
        printf '  run %s done\n' "$run"
    done
done
# What the machine gives two single-threaded processes at this moment: the wall time of two
# equal busy loops side by side over that of one (1.00 with two free cores, 2.00 with one).
spin='i=0; while ((i < 1500000)); do ((i++)); done'
/usr/bin/time -f "%e" -o "$out/spin1.time" nice -n "$nice_level" bash -c "$spin"
/usr/bin/time -f "%e" -o "$out/spin2.time" nice -n "$nice_level" bash -c "bash -c '$spin' & bash -c '$spin'; wait"
share="$(awk 'NR == FNR { one = $1; next } { printf "%.2f", $1 / one }' "$out/spin1.time" "$out/spin2.time")"
echo "two busy processes side by side: $share × the wall time of one (1.00 on two free cores)"
load_after="$(cut -d' ' -f1-3 /proc/loadavg)"
echo "load average after: $load_after"

commit="$(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo unknown)"
dirty=""
git -C "$root" diff --quiet HEAD -- src 2>/dev/null || dirty=" (with uncommitted changes under src/)"
machine="$(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')"
titles=""
for j in "${job_list[@]}"; do titles+="$j	$(job_title "$j")"$'\n'; done
python3 "$root/bench/lib/summarize.py" "$out/records.tsv" \
    --date "$(date -u '+%Y-%m-%d %H:%M UTC')" --commit "$commit$dirty" --machine "$machine" \
    --load "$load_before → $load_after, measured runs at nice $nice_level; two busy processes side by side took $share × the wall time of one (1.00 on two free cores)" --reference "$("$ref" -version | head -1)" \
    --titles "$titles" --results "$results"
