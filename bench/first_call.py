#!/usr/bin/env python3
"""Runs tavo_first_call in fresh processes, the modes interleaved, and prints the median time of
each first call and its ratio to ICU's first u_isalnum.

    bench/first_call.py [--runs N] [--json FILE] build-release/bench/tavo_first_call
"""
import argparse
import json
import os
import statistics
import subprocess
import sys

MODES = ["icu", "alnum", "identifier", "embedded", "embedded-identifier"]
WHAT = {
    "icu": "ICU's first u_isalnum",
    "alnum": "isAlphanumeric's first call (reads and checks props.bin)",
    "identifier": "a PropTable of identifier.bin, and its first answer",
    "embedded": "builtinProperties()'s first call (loadImage of props.bin compiled in)",
    "embedded-identifier": "builtinIdentifiers()'s first call",
}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("program")
    parser.add_argument("--runs", type=int, default=300)
    parser.add_argument("--json")
    args = parser.parse_args()
    # isAlphanumeric reads ../out/props.bin: from bench/, the shipped table.
    cwd = os.path.join(os.path.dirname(os.path.abspath(__file__)))
    samples = {m: [] for m in MODES}
    for _ in range(args.runs):
        for mode in MODES:
            out = subprocess.run([os.path.abspath(args.program), mode], cwd=cwd, check=True,
                                 capture_output=True, text=True).stdout
            samples[mode].append(int(out))
    medians = {m: statistics.median(v) for m, v in samples.items()}
    icu = medians["icu"]
    print(f"first calls, {args.runs} fresh processes each, medians:")
    for mode in MODES:
        print(f"  {medians[mode] / 1000:7.1f} us ({medians[mode] / icu:4.2f}x ICU)  {WHAT[mode]}")
    if args.json:
        with open(args.json, "w") as f:
            json.dump({"runs": args.runs, "median_ns": medians}, f, indent=1)
    return 0


if __name__ == "__main__":
    sys.exit(main())
