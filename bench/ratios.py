#!/usr/bin/env python3
"""Prints, for every benchmark beside its baseline, the speed: the baseline's time over the
library's (the median of the repetitions of each), the goals of goals.py with the speed reached,
and the tables of the benchmarks that scale over element counts.

Names pair within one program and for the same arguments (the part after '/'). A baseline's name
holds 'Baseline' in its last '_' segment; without that segment it is the key it answers:
BM_Find_stdMapBaseline answers BM_Find_<anything> (BM_Find_btkMap), and
BM_KXSimpleSoftcast_dynamicCastBaseline answers BM_KXSimpleSoftcast itself. A key equal to the
whole name is preferred over one equal to the name without its last segment.
"""
import json
import os
import statistics
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from goals import GOALS, SCALING  # noqa: E402

UNIT_NS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}


def split(name):
    base, _, args = name.partition("/")
    return base, args


def is_baseline(name):
    return "Baseline" in split(name)[0].rpartition("_")[2]


def load(paths):
    """Per program, the median real time (ns) of each benchmark and its time per element (ns)."""
    programs = []
    for path in paths:
        with open(path) as f:
            data = json.load(f)
        runs = {}
        for b in data.get("benchmarks", []):
            if b.get("run_type") == "aggregate" or b.get("error_occurred"):
                continue
            t = b["real_time"] * UNIT_NS[b.get("time_unit", "ns")]
            per = t
            rate = b.get("items_per_second")
            if rate:  # the rate counts CPU time: the elements of one iteration
                items = rate * b["cpu_time"] * UNIT_NS[b.get("time_unit", "ns")] / 1e9
                per = t / items if items else t
            runs.setdefault(b.get("run_name", b["name"]), []).append((t, per))
        medians = {
            name: (statistics.median(t for t, _ in v), statistics.median(p for _, p in v))
            for name, v in runs.items()
        }
        programs.append((os.path.basename(path), medians))
    return programs


def pairs(medians):
    baselines = {}
    for name in medians:
        base, args = split(name)
        head, _, _ = base.rpartition("_")
        if is_baseline(name) and head:
            baselines.setdefault((head, args), []).append(name)
    for name in medians:
        if is_baseline(name):
            continue
        base, args = split(name)
        found = baselines.get((base, args)) or baselines.get((base.rpartition("_")[0], args), [])
        yield name, found


def speed(times, library, baseline):
    lib, base = times[library][0], times[baseline][0]
    return base / lib if lib else float("inf")


def main(paths):
    programs = load(paths)
    times = {}
    for _, medians in programs:
        times.update(medians)
    print("speed = baseline time / library time, medians of the repetitions: above 1.00 the library")
    print("is faster, below 1.00 slower.\n")

    print(f"{'goal':40s} {'speed':>7s} {'goal':>6s}")
    for row, library, baseline, goal in GOALS:
        if library not in times or baseline not in times:
            print(f"{row:40s} {'-':>7s} {goal:6.2f}  (not run)")
            continue
        s = speed(times, library, baseline)
        print(f"{row:40s} {s:7.2f} {goal:6.2f}  {'reached' if s >= goal else 'NOT REACHED'}")

    for program, medians in programs:
        print(f"\n== {program}")
        for name, found in pairs(medians):
            if not found:
                print(f"{name:52s}   (no baseline)")
            for other in found:
                print(f"{name:52s} vs {other:48s} {speed(medians, name, other):7.2f}")

    for library, baseline in SCALING:
        rows = []
        for name in sorted((n for n in times if split(n)[0] == library), key=lambda n: int(split(n)[1])):
            other = f"{baseline}/{split(name)[1]}"
            if other in times:
                rows.append((split(name)[1], times[name][1], times[other][1], speed(times, name, other)))
        if not rows:
            continue
        print(f"\n{library} beside {baseline}: ns per element operation")
        print(f"{'elements':>10s} {'library':>10s} {'baseline':>10s} {'speed':>7s}")
        for n, lib, base, s in rows:
            print(f"{n:>10s} {lib:10.1f} {base:10.1f} {s:7.2f}")


if __name__ == "__main__":
    main(sys.argv[1:])
