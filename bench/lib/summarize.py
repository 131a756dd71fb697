#!/usr/bin/env python3
"""Turns the records of bench/run.sh into the comparison table.

Each record line: job, side, run, wall s, CPU s, peak RSS kB, output bytes, exit status.
Run 0 is the warm-up and is left out. The ratio ours / reference is the median of the ratios of
the pairs (runs) rather than the ratio of the medians, so that a load change during one pair does
not tilt the result. The table replaces the part of the results file between the table markers;
the notes around it stay.
"""

import argparse
import statistics
import sys
from collections import defaultdict

BEGIN = "<!-- table: written by bench/run.sh -->"
END = "<!-- /table -->"

# Wall-time targets of ours / reference; J7 compares the --jobs 2 run with the reference's
# four files one after another.
WALL_TARGET = {"J1": 0.85, "J2": 1.00, "J3": 1.00, "J4": 1.00, "J5": 1.00, "J6": 1.00, "J7": 0.40}
RSS_TARGET = 1.2
SIZE_TOLERANCE = 0.10


def read(path):
    data = defaultdict(lambda: defaultdict(dict))
    failed = []
    with open(path) as f:
        for line in f:
            job, side, run, wall, cpu, rss, size, status = line.rstrip("\n").split("\t")
            if status != "0":
                failed.append(f"{job} {side} run {run} exited with {status}")
            if run == "0":
                continue
            data[job][side][int(run)] = {
                "wall": float(wall), "cpu": float(cpu), "rss": int(rss) / 1024.0,
                "size": int(size) / 1e6}
    return data, failed


def med(runs, key):
    return statistics.median(r[key] for r in runs.values())


def pair_ratio(ours, ref, key):
    common = sorted(set(ours) & set(ref))
    if not common:
        return float("nan")
    return statistics.median(ours[r][key] / ref[r][key] for r in common)


def mark(ok):
    return "yes" if ok else "**no**"


def table(data, titles):
    rows = ["| Job | Side | Wall s (median) | Ours ÷ ref wall (median of pairs) | Target | CPU s | "
            "Peak RSS MB | RSS ÷ ref | Output MB | Size ÷ ref | Targets met |",
            "|---|---|---|---|---|---|---|---|---|---|---|"]
    summary = []
    for job in sorted(data, key=lambda j: int(j[1:])):
        sides = data[job]
        ref = sides.get("ref")
        if not ref:
            continue
        ours_sides = [s for s in ("ours", "ours-j1", "ours-j2") if s in sides]
        rows.append(f"| {job} | reference | {med(ref, 'wall'):.2f} | | | {med(ref, 'cpu'):.2f} | "
                    f"{med(ref, 'rss'):.1f} | | {med(ref, 'size'):.2f} | | |")
        for side in ours_sides:
            ours = sides[side]
            ratio = pair_ratio(ours, ref, "wall")
            rss_ratio = med(ours, "rss") / med(ref, "rss")
            size_ratio = med(ours, "size") / med(ref, "size") if med(ref, "size") else float("nan")
            target = WALL_TARGET.get(job)
            checked = side != "ours-j1"  # --jobs 1 is shown for comparison only
            cells = ""
            if checked and target is not None:
                wall_ok = ratio <= target
                rss_ok = rss_ratio <= RSS_TARGET
                size_ok = abs(size_ratio - 1.0) <= SIZE_TOLERANCE
                cells = (f"wall {mark(wall_ok)}, RSS {mark(rss_ok)}, size {mark(size_ok)}")
                summary.append((job, ratio, target, wall_ok, rss_ratio, rss_ok, size_ratio,
                                size_ok))
            label = {"ours": "ours", "ours-j1": "ours --jobs 1", "ours-j2": "ours --jobs 2"}[side]
            rows.append(f"| {job} | {label} | {med(ours, 'wall'):.2f} | **{ratio:.3f}** | "
                        f"{'≤ %.2f' % target if checked and target else ''} | "
                        f"{med(ours, 'cpu'):.2f} | {med(ours, 'rss'):.1f} | {rss_ratio:.2f} | "
                        f"{med(ours, 'size'):.2f} | {size_ratio:.2f} | {cells} |")
    legend = [f"- {line.strip()}" for line in titles.strip().splitlines() if line.strip()]
    return rows, legend, summary


def main():
    p = argparse.ArgumentParser()
    p.add_argument("records")
    p.add_argument("--date", required=True)
    p.add_argument("--commit", required=True)
    p.add_argument("--machine", required=True)
    p.add_argument("--load", required=True)
    p.add_argument("--reference", required=True)
    p.add_argument("--titles", default="")
    p.add_argument("--results", default="-")
    a = p.parse_args()

    data, failed = read(a.records)
    rows, legend, summary = table(data, a.titles.replace("\t", ": "))
    runs = max((len(s) for sides in data.values() for s in sides.values()), default=0)
    head = [f"Measured {a.date}, commit {a.commit}; machine: {a.machine}; "
            f"load average (1, 5, 15 min) {a.load}; reference: {a.reference}; "
            f"{runs} counted runs per side after one warm-up, the sides alternating.", ""]
    if failed:
        head += ["Failed runs: " + "; ".join(failed), ""]
    block = head + legend + [""] + rows
    print("\n".join(block))
    for job, ratio, target, wall_ok, rss_ratio, rss_ok, size_ratio, size_ok in summary:
        if not (wall_ok and rss_ok and size_ok):
            print(f"{job}: wall {ratio:.3f} (target {target:.2f}), RSS {rss_ratio:.2f}, "
                  f"size {size_ratio:.2f}: a target is not met", file=sys.stderr)

    if a.results == "-":
        return
    text = ""
    try:
        with open(a.results) as f:
            text = f.read()
    except FileNotFoundError:
        pass
    new_block = BEGIN + "\n" + "\n".join(block) + "\n" + END
    if BEGIN in text and END in text:
        before = text[: text.index(BEGIN)]
        after = text[text.index(END) + len(END):]
        text = before + new_block + after
    else:
        text = ("# Comparison with the reference transcoder: latest figures\n\n" + new_block +
                "\n" + text)
    with open(a.results, "w") as f:
        f.write(text)


if __name__ == "__main__":
    main()
