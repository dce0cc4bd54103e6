#!/usr/bin/env python3
"""Runs tavo_first_call and tavo_first_call_alone (beside it) in fresh processes, the modes
interleaved, and prints the median time of each first call and its ratio to ICU's first u_isalnum
(u_charType for General_Category).

    bench/first_call.py [--runs N] [--json FILE] build-release/bench/tavo_first_call
"""
import argparse
import json
import os
import statistics
import subprocess
import sys

# (program, mode): tavo_first_call carries the built-in tables, so that a load recognises the
# shipped files; tavo_first_call_alone, with a static libtavo, carries neither.
MODES = [("", "icu"), ("", "alnum"), ("", "identifier"), ("", "embedded"),
         ("", "embedded-identifier"), ("_alone", "alnum"), ("_alone", "identifier"),
         ("", "icu-category"), ("", "category")]
WHAT = {
    ("", "icu"): "ICU's first u_isalnum",
    ("", "alnum"): "isAlphanumeric's first call (reads props.bin, equal to the built-in table)",
    ("", "identifier"): "a PropTable of identifier.bin, and its first answer (the same)",
    ("", "embedded"): "builtinProperties()'s first call (loadImage of props.bin compiled in)",
    ("", "embedded-identifier"): "builtinIdentifiers()'s first call",
    ("_alone", "alnum"): "isAlphanumeric's first call, no built-in table linked (checks it all)",
    ("_alone", "identifier"): "a PropTable of identifier.bin, the same",
    ("", "icu-category"): "ICU's first u_charType",
    ("", "category"): "generalCategory's first call (builtinCategories() compiled in)",
}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("program")
    parser.add_argument("--runs", type=int, default=300)
    parser.add_argument("--json")
    args = parser.parse_args()
    # isAlphanumeric reads ../out/props.bin: from bench/, the shipped table.
    cwd = os.path.join(os.path.dirname(os.path.abspath(__file__)))
    program = os.path.abspath(args.program)
    samples = {m: [] for m in MODES}
    for _ in range(args.runs):
        for suffix, mode in MODES:
            out = subprocess.run([program + suffix, mode], cwd=cwd, check=True,
                                 capture_output=True, text=True).stdout
            samples[(suffix, mode)].append(int(out))
    medians = {m: statistics.median(v) for m, v in samples.items()}
    print(f"first calls, {args.runs} fresh processes each, medians:")
    for m in MODES:
        # A category's first call against ICU's first u_charType, the others against u_isalnum.
        icu = medians[("", "icu-category" if "category" in m[1] else "icu")]
        print(f"  {medians[m] / 1000:7.1f} us ({medians[m] / icu:4.2f}x ICU)  {WHAT[m]}")
    if args.json:
        with open(args.json, "w") as f:
            json.dump({"runs": args.runs,
                       "median_ns": {f"{mode}{suffix}": v for (suffix, mode), v in medians.items()}},
                      f, indent=1)
    return 0


if __name__ == "__main__":
    sys.exit(main())
