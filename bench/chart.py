#!/usr/bin/python3
"""Draws doc/speed.svg, ns per lookup for tavo, ICU, utf8proc and a plain two-stage table on each
workload, from the JSON that tavo_bench writes (the medians of its repetitions):

    build-release/bench/tavo_bench --benchmark_repetitions=10 --benchmark_min_time=0.02 \\
        --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \\
        --benchmark_filter='^(alnum|space|pair|xid_start|xid_continue|alnum-chain|space-chain|xid_start-chain|entries|compact|large)/(tavo|icu|utf8proc|two-stage)/' \\
        --benchmark_out="$PWD/doc/speed.json" --benchmark_out_format=json
    python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); d["benchmarks"]=[b for b in d["benchmarks"] if b.get("aggregate_name")=="median"]; json.dump(d,open(sys.argv[1],"w"),indent=1)' doc/speed.json
    /usr/bin/python3 bench/chart.py doc/speed.json doc/speed.svg

(the middle line keeps only the medians, which are all the chart and the README read).

It needs matplotlib (Debian's python3-matplotlib). The SVG is the same for the same JSON: no date
in it, and a fixed hash salt for its element ids.
"""
import json
import sys

import matplotlib

matplotlib.use("svg")
matplotlib.rcParams["svg.hashsalt"] = "tavo"
matplotlib.rcParams["svg.fonttype"] = "none"
import matplotlib.pyplot as plt  # noqa: E402

PANELS = [
    ("isAlphanumeric", "alnum"),
    ("isWhitespace", "space"),
    ("both bits (getProps)", "pair"),
]
PEERS = [
    ("tavo", "tavo", "#1f77b4"),
    ("ICU", "icu", "#d62728"),
    ("utf8proc", "utf8proc", "#7f7f7f"),
    ("two-stage table", "two-stage", "#2ca02c"),
]
WORKLOADS = {
    "prose": "English",
    "cxx": "C++",
    "zh": "zh",
    "ja": "ja",
    "lc_time": "LC_TIME",
    "emoji": "English\n+ emoji",
    "zh+extb": "zh\n+ Ext. B",
    "plane1": "plane-1\nletters",
    "bmp": "BMP,\ndistinct",
    "uniform": "all planes,\ndistinct",
    "ascii": "ASCII",
    "cjk": "CJK,\ndistinct",
}


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    with open(sys.argv[1]) as f:
        runs = json.load(f)["benchmarks"]
    ns = {}
    for run in runs:
        if run.get("aggregate_name", "median") == "median" and "items_per_second" in run:
            ns[run["run_name"]] = 1e9 / run["items_per_second"]
    workloads = [w for w in WORKLOADS if any(k.endswith("/" + w) for k in ns)]
    fig, axes = plt.subplots(len(PANELS), 1, figsize=(11, 3.2 * len(PANELS)), sharex=True)
    width = 0.8 / len(PEERS)
    for ax, (title, row) in zip(axes, PANELS):
        for i, (label, peer, colour) in enumerate(PEERS):
            xs, ys = [], []
            for x, w in enumerate(workloads):
                value = ns.get(f"{row}/{peer}/{w}")
                if value is not None:
                    xs.append(x + (i - (len(PEERS) - 1) / 2) * width)
                    ys.append(value)
            ax.bar(xs, ys, width, label=label, color=colour)
        ax.set_title(title, loc="left", fontsize=11)
        ax.set_ylabel("ns per lookup")
        ax.grid(axis="y", linewidth=0.5, alpha=0.5)
        ax.set_axisbelow(True)
    axes[0].legend(ncol=len(PEERS), fontsize=9, loc="upper left")
    axes[-1].set_xticks(range(len(workloads)))
    axes[-1].set_xticklabels([WORKLOADS[w] for w in workloads], fontsize=9)
    fig.suptitle("Throughput, lower is better (tavo_bench, medians of 10 repetitions)", fontsize=11)
    fig.tight_layout()
    fig.savefig(sys.argv[2], format="svg", metadata={"Date": None, "Creator": None})
    return 0


if __name__ == "__main__":
    sys.exit(main())
