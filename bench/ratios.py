#!/usr/bin/env python3
"""Prints, for every benchmark pair, the library's time over its baseline's.

A pair is BM_<name> beside BM_<name>Baseline..., or any benchmark whose name holds 'Baseline' and
shares the prefix before it with the library's benchmark. The argument suffix (/64 ...) must match.
"""
import json
import sys


def main(paths):
    rows = []
    for path in paths:
        with open(path) as f:
            data = json.load(f)
        times = {}
        for b in data.get("benchmarks", []):
            if b.get("run_type") == "aggregate":
                continue
            times[b["name"]] = b["real_time"]
        for name, t in times.items():
            if "Baseline" in name:
                continue
            base, _, args = name.partition("/")
            for other, bt in times.items():
                obase, _, oargs = other.partition("/")
                if "Baseline" in obase and oargs == args and obase.split("Baseline")[0].rstrip("_") \
                        and base.startswith(obase.split("Baseline")[0].rstrip("_").rsplit("_", 1)[0]):
                    rows.append((name, other, t / bt if bt else float("inf")))
    for name, other, ratio in rows:
        print(f"{name:50s} / {other:50s} = {ratio:6.2f}")


if __name__ == "__main__":
    main(sys.argv[1:])
