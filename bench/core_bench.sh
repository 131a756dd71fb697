#!/usr/bin/env bash
# How much of a conversion's CPU time is spent outside the decoders, encoders and scalers: a
# 60-second Video CD .DAT converted to AVI (MPEG-4 video, MP3 audio) by `kaleondat-cli job`,
# timed once plainly and once under callgrind, whose instruction counts are grouped by library.
#
# usage: bench/core_bench.sh [BUILD_DIR]
#   BUILD_DIR defaults to build/bench-core, configured with BUILD_TYPE (default Release) when it
#   does not exist yet. CLIP_SECONDS=N changes the clip length (default 60).
set -euo pipefail
export LC_ALL=C

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build/bench-core}"
seconds="${CLIP_SECONDS:-60}"

cli="$build/src/app/kaleondat-cli"
maker="$build/tests/fixtures/kd-make-fixture"
source "$root/bench/lib/build.sh"
bench_build core_bench "$build" "kaleondat-cli kd-make-fixture" "$cli" "$maker"

work="$build/bench-core"
mkdir -p "$work"
dat="$work/clip_${seconds}s.DAT"
if [ ! -e "$dat" ]; then
    "$maker" --dat "$seconds" "$dat"
fi

# 1. The conversion as it runs: wall clock and CPU time (user + system).
rm -f "$work/out.avi"
/usr/bin/time -f "%e %U %S" -o "$work/time.txt" "$cli" job "$dat" "$work/out.avi" \
    >"$work/job.log" 2>&1
read -r wall user sys <"$work/time.txt"
printf 'conversion of %s s: wall %.2f s, CPU %.2f s (user %.2f, system %.2f)\n' \
    "$seconds" "$wall" "$(echo "$user + $sys" | bc)" "$user" "$sys"

# 2. The same under callgrind (instructions executed stand for CPU time).
rm -f "$work/out_cg.avi" "$work/callgrind.out"
valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.out" \
    "$cli" job "$dat" "$work/out_cg.avi" >/dev/null 2>"$work/callgrind.log"

# 3. Inclusive cost of every call from code outside the codec libraries into them (the decoders,
#    encoders and scalers with everything they call), against the whole run.
python3 - "$work/callgrind.out" <<'PY'
import re, sys
from collections import defaultdict

codec = re.compile(r"lib(avcodec|swscale|swresample|mp3lame|opencore-amr\w*|x264|x265|vorbis\w*|"
                   r"vpx|opus|theora\w*|xvidcore|dav1d|aom)[.-]")
names = {"ob": {}, "fn": {}}

def name(kind, text):
    m = re.match(r"\((\d+)\)\s*(.*)", text)
    if not m:
        return text
    if m.group(2):
        names[kind][m.group(1)] = m.group(2)
    return names[kind].get(m.group(1), m.group(1))

def short(path):
    base = path.rsplit("/", 1)[-1]
    return re.sub(r"\.so(\.\d+)*$", "", base)

total = 0
summary = None
inside = 0
self_cost = defaultdict(int)
into = defaultdict(int)
ob = ""
cob = None
pending_call = False
with open(sys.argv[1], errors="replace") as f:
    for line in f:
        line = line.rstrip("\n")
        if line.startswith("ob="):
            ob = name("ob", line[3:])
        elif line.startswith("cob="):
            cob = name("ob", line[4:])
        elif line.startswith("fn="):
            name("fn", line[3:])
        elif line.startswith("cfn=") or line.startswith("cfi=") or line.startswith("cfl="):
            if line.startswith("cfn="):
                name("fn", line[4:])
        elif line.startswith("calls="):
            pending_call = True
        elif line.startswith("summary:") or line.startswith("totals:"):
            summary = int(line.split()[1])
        elif line and (line[0].isdigit() or line[0] in "+-*"):
            parts = line.split()
            cost = int(parts[1]) if len(parts) > 1 else 0
            if pending_call:
                callee = cob if cob is not None else ob
                if codec.search(callee) and not codec.search(ob):
                    inside += cost
                    into[short(callee)] += cost
                pending_call = False
                cob = None
            else:
                self_cost[short(ob)] += cost
                total += cost
        elif line.startswith("fl=") or line.startswith("fi=") or line.startswith("fe="):
            pass
if summary:
    total = summary
outside = total - inside
print(f"callgrind: {total:,} instructions in all")
for lib, cost in sorted(into.items(), key=lambda kv: -kv[1]):
    if cost * 10000 >= total:  # library constructors run by the loader are left out
        print(f"  in {lib:<28} {cost:>16,}  {100.0 * cost / total:6.2f} %  (inclusive)")
print(f"  outside the codec libraries   {outside:>16,}  {100.0 * outside / total:6.2f} %")
print("self cost of the other libraries (libavutil and libc include work done for the codecs):")
for lib, cost in sorted(self_cost.items(), key=lambda kv: -kv[1]):
    if not codec.search(lib + "."):
        if cost * 1000 >= total:
            print(f"  {lib:<30} {cost:>16,}  {100.0 * cost / total:6.2f} %")
PY
