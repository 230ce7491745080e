#!/usr/bin/env python3
"""Prints, for every benchmark beside its baseline, the library's time over the baseline's.

Names pair within one program and for the same arguments (the part after '/'). A baseline's name
holds 'Baseline' in its last '_' segment; without that segment it is the key it answers:
BM_Find_stdMapBaseline answers BM_Find_<anything> (BM_Find_btkMap), and
BM_KXSimpleSoftcast_dynamicCastBaseline answers BM_KXSimpleSoftcast itself. A key equal to the
whole name is preferred over one equal to the name without its last segment.
"""
import json
import sys


def split(name):
    base, _, args = name.partition("/")
    return base, args


def main(paths):
    for path in paths:
        with open(path) as f:
            data = json.load(f)
        times = {}
        for b in data.get("benchmarks", []):
            if b.get("run_type") == "aggregate":
                continue
            times[b["name"]] = b["real_time"]
        baselines = {}
        for name, t in times.items():
            base, args = split(name)
            head, _, last = base.rpartition("_")
            if "Baseline" in last and head:
                baselines.setdefault((head, args), []).append((name, t))
        for name, t in times.items():
            base, args = split(name)
            if "Baseline" in base.rpartition("_")[2]:
                continue
            pairs = baselines.get((base, args)) or baselines.get((base.rpartition("_")[0], args), [])
            for other, bt in pairs:
                ratio = t / bt if bt else float("inf")
                print(f"{name:50s} / {other:50s} = {ratio:6.2f}")


if __name__ == "__main__":
    main(sys.argv[1:])
