#!/usr/bin/env python3
"""Reads the printed summaries of several runs of tavo_bench, tavo_bench_text and first_call.py and
prints, per compiler, each ratio as a range over the runs, as markdown tables.

    bench/ranges.py COMPILER:FILE...

where each FILE is the standard output of one run (tavo_bench's, tavo_bench_text's or
first_call.py's, told apart by their contents) and COMPILER names its build, e.g.
g++:lookup-1.txt clang:lookup-1.txt ...
"""
import collections
import re
import sys

CELL = re.compile(r"\s+(?:(-)|([\d.]+)(?:\s*\(\s*([\d.]+)x\))?)")
FIRST = re.compile(r"\s+([\d.]+) us \(\s*([\d.]+)x ICU\)\s+(.*)")


def span(values, fmt="%.2f"):
    values = [v for v in values if v is not None]
    if not values:
        return "-"
    low, high = fmt % min(values), fmt % max(values)
    return low if low == high else f"{low}–{high}"


def lookups(lines):
    """tavo_bench: {(row, workload): ratio to the row it is measured against}."""
    at = next(k for k, line in enumerate(lines) if line.startswith("Per code point"))
    names = lines[at + 1].split()
    out, rows = {}, []
    for line in lines[at + 2:]:
        if not line.strip() or line.startswith("first call"):
            continue
        row = line[:28].strip()
        rows.append(row)
        for workload, (dash, _, ratio) in zip(names, CELL.findall(line[28:])):
            if not dash and ratio:
                out[(row, workload)] = float(ratio)
    return out, rows, names


def tokenising(lines):
    """tavo_bench_text: {(row, peer, text): ratio} of the table of ratios, and of the graphemes'."""
    at = next(k for k, line in enumerate(lines) if line.startswith("Time against ICU's per-byte"))
    ours = lines[at + 1].replace("|", " ").split()
    half = len(ours) // 2
    out, texts = {}, []
    for line in lines[at + 2:]:
        if not line.strip() or line.startswith("spanWith"):
            break
        fields = line.replace("|", " ").split()
        texts.append(fields[0])
        for k, value in enumerate(fields[1:]):
            if value != "-":
                out[(ours[k], "per-byte" if k < half else "ICU", fields[0])] = float(value[:-1])
    grapheme = {}
    at = next((k for k, line in enumerate(lines) if line.startswith("Grapheme clusters")), None)
    if at is not None:
        names = lines[at + 1].split()
        for line in lines[at + 2:]:
            fields = line.split()
            if len(fields) == len(names) + 1:
                for name, value in zip(names, fields[1:]):
                    if name.count("/") == 1 and value != "-":
                        grapheme[(name, fields[0])] = float(value[:-1])
    return out, ours[:half], texts, grapheme


def main():
    runs = collections.defaultdict(lambda: collections.defaultdict(list))
    shape = {}
    for arg in sys.argv[1:]:
        compiler, _, path = arg.partition(":")
        lines = open(path, encoding="utf-8").read().splitlines()
        text = "\n".join(lines)
        if "Per code point" in text:
            ratios, rows, names = lookups(lines)
            runs["lookup"][compiler].append(ratios)
            shape["lookup"] = (rows, names)
        elif "Time against ICU's per-byte" in text:
            ratios, ours, texts, grapheme = tokenising(lines)
            runs["text"][compiler].append(ratios)
            runs["grapheme"][compiler].append(grapheme)
            shape["text"] = (ours, texts)
        elif "first calls" in text:
            runs["first"][compiler].append(
                {m.group(3): (float(m.group(1)), float(m.group(2)))
                 for m in map(FIRST.match, lines) if m})
    for compiler, rs in runs["lookup"].items():
        rows, names = shape["lookup"]
        print(f"\nLookups, {compiler}, {len(rs)} runs: time against the peer row\n")
        print("| row | " + " | ".join(names) + " |\n" + "|---" * (len(names) + 1) + "|")
        for row in rows:
            cells = [span([r.get((row, w)) for r in rs]) for w in names]
            if any(c != "-" for c in cells):
                print(f"| {row} | " + " | ".join(cells) + " |")
    for compiler, rs in runs["text"].items():
        ours, texts = shape["text"]
        for peer in ("per-byte", "ICU"):
            print(f"\nTokenising, {compiler}, {len(rs)} runs: time against {peer}\n")
            print("| text | " + " | ".join(ours) + " |\n" + "|---" * (len(ours) + 1) + "|")
            for t in texts:
                print(f"| {t} | " + " | ".join(span([r.get((o, peer, t)) for r in rs])
                                               for o in ours) + " |")
    for compiler, rs in runs["grapheme"].items():
        keys = sorted({k for r in rs for k in r}, key=lambda k: (k[1], k[0]))
        print(f"\nGrapheme clusters, {compiler}, {len(rs)} runs\n")
        for text in dict.fromkeys(k[1] for k in keys):
            cells = [f"{k[0]} {span([r.get(k) for r in rs], '%.3f')}" for k in keys if k[1] == text]
            print(f"- {text}: " + ", ".join(cells))
    for compiler, rs in runs["first"].items():
        print(f"\nFirst calls, {compiler}, {len(rs)} runs\n")
        for what in rs[0]:
            us = span([r[what][0] for r in rs if what in r], "%.1f")
            ratio = span([r[what][1] for r in rs if what in r])
            print(f"- {us} us ({ratio}x ICU) {what}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
