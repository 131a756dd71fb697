#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build/fuzz and runs each for a while, two at a
# time at most (the machine's cores are shared).
#   fuzz/run.sh [SECONDS] [TARGET...]     default: 600 seconds, every target
# Working corpora stay in build/fuzz/corpus/<target>; crashing inputs land in
# build/fuzz/artifacts/<target>/ — copy the ones that found a fault to
# tests/hardening/corpus/<target>/, where the ordinary test build replays them.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build/fuzz"
seconds="${1:-600}"
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    targets=(task_option_text preset_text ini_file probe_memory)
fi

flags="-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -g -O1"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
    -DKD_BUILD_TESTS=OFF -DKD_FUZZ=ON >/dev/null
cmake --build "$build" -j2 --target "${targets[@]/#/fuzz_}"

# Small real media make better starting points for the probe than nothing at all.
seed_media() {
    local into="$1"
    local media="$root/../shared/media"
    [ -d "$media" ] || return 0
    find "$media" -type f -size -96k ! -name '*.md' ! -name '*.tsv' -exec cp -n {} "$into"/ \;
}

run_one() {
    local t="$1"
    local corpus="$build/corpus/$t" artifacts="$build/artifacts/$t"
    mkdir -p "$corpus" "$artifacts"
    # Seeds and kept inputs, without the descriptions the regression test compares with.
    for from in "$root/fuzz/seeds/$t" "$root/tests/hardening/corpus/$t"; do
        [ -d "$from" ] && find "$from" -type f ! -name '*.expected' -exec cp -n {} "$corpus"/ \;
    done
    if [ "$t" = probe_memory ]; then seed_media "$corpus"; fi
    local dict=()
    if [ -f "$root/fuzz/dicts/$t.dict" ]; then dict=(-dict="$root/fuzz/dicts/$t.dict"); fi
    echo "fuzz: $t for ${seconds}s"
    # -rss_limit_mb: the probe may legitimately allocate a large picture once.
    nice -n 10 "$build/fuzz/fuzz_$t" "$corpus" "${dict[@]}" -artifact_prefix="$artifacts/" \
        -max_total_time="$seconds" -timeout=30 -rss_limit_mb=3072 -max_len=262144 \
        -print_final_stats=1 >"$build/$t.log" 2>&1 || true
    echo "fuzz: $t done: $(grep -E 'stat::number_of_executed_units|Done [0-9]+ runs' "$build/$t.log" | tail -1)"
    ls "$artifacts"
}

running=0
for t in "${targets[@]}"; do
    run_one "$t" &
    running=$((running + 1))
    if [ $running -ge 2 ]; then
        wait -n
        running=$((running - 1))
    fi
done
wait
