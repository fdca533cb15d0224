#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""The benchmarks' report: reads the batches of every fork (batches.csv), takes
the median of each fork's batches, and gives per case and implementation the
median over the forks and their spread (lowest to highest fork median, as a
percentage of the median).  The bridge's rows out of process take turns with
those in process batch by batch, so their ratio is the median of the ratios
of batches that ran side by side.  Prints the table with the ratios, writes
summary.csv and chart.png (cost per name of _checkout against the number of
names) into the output folder.  The start of `scc status FILE` is set against
a bare `java -version`, round by round.

usage: report.py BATCHES.csv OUTPUT-FOLDER MACHINE-DESCRIPTION
"""
import csv
import statistics
import sys
from collections import defaultdict
from pathlib import Path

ROWS = [
    ("getVersion", "`_getVersion`"),
    ("checkout-1", "`_checkout` 1 name"),
    ("checkout-10000", "`_checkout` 10,000 names"),
    ("queryInfo-10000", "`_queryInfo` 10,000"),
    ("messages-100000", "100,000 messages + `_getErrList`"),
    ("populate-1000000", "populate 1,000,000, first pass on a record"),
    ("populate-100000", "populate 100,000, first pass on a record"),
    ("checkout-10-trace4", "`_checkout` 10 names, trace level 4 (floor untraced)"),
    ("checkout-10000-nonascii", "`_checkout` 10,000 names with é and CJK"),
]
# revgit against git alone doing the same work, and the ratio each must keep.
GIT_ROWS = [
    ("git-queryInfo-10000", "`SccQueryInfo` of all 10,000 files vs `git status --porcelain=v2 -z`", 1.3),
    ("git-queryInfo-100000", "the same, 100,000 files", 1.3),
    ("git-checkout-1-of-100000", "checkout of 1 file vs `git ls-files -z -- f` (100,000 files)", 1.3),
    ("git-checkin-1-of-100000", "checkin of 1 file vs `git commit -q --only -m … -- f` (100,000 files)", 1.2),
]
# scc's start against the JVM's own, and the ratio it must keep.
STARTUP = ("startup-scc-status", "`scc status FILE` (revgit, a repository of one file)", 1.5)
CHART_COUNTS = [1, 10, 100, 1000, 10000, 100000]
# Out of process against in process: the calls whose ratio has a target.
OOP_TARGETS = [("checkout-10000", "`_checkout` 10,000 names", 1.1),
               ("queryInfo-10000", "`_queryInfo` 10,000 names", 1.1),
               ("messages-100000", "100,000 messages + `_getErrList`", 1.3),
               ("populate-100000", "populate 100,000, first pass on a record", 1.3)]
# In process against the floor: the calls whose ratio has a target.
FLOOR_TARGETS = [("messages-100000", "100,000 messages + `_getErrList`", 1.0)]


def duration(ns):
    if ns >= 1e6:
        return f"{ns / 1e6:,.2f} ms"
    if ns >= 1e3:
        return f"{ns / 1e3:,.2f} µs"
    return f"{ns:,.1f} ns"


def main():
    batches_file, folder, machine = sys.argv[1], Path(sys.argv[2]), sys.argv[3]
    per_fork = defaultdict(list)
    per_batch = {}  # (case, impl, fork, batch) -> ns
    rss = defaultdict(list)
    with open(batches_file, newline="", encoding="utf-8") as f:
        for row in csv.DictReader(f):
            if row["case"] == "rss":
                rss[(row["impl"], row["fork"])].append((int(row["names"]), int(float(row["value"]))))
                continue
            per_fork[(row["case"], row["impl"], row["fork"])].append(float(row["value"]))
            per_batch[(row["case"], row["impl"], row["fork"], row["batch"])] = float(row["value"])

    summary = defaultdict(dict)  # case -> impl -> (median, spread %)
    forks = defaultdict(list)
    for (case, impl, _fork), values in per_fork.items():
        forks[(case, impl)].append(statistics.median(values))
    for (case, impl), medians in forks.items():
        median = statistics.median(medians)
        spread = (max(medians) - min(medians)) / median * 100 if median else 0.0
        summary[case][impl] = (median, spread, len(medians))

    with open(folder / "summary.csv", "w", newline="", encoding="utf-8") as f:
        out = csv.writer(f)
        out.writerow(["case", "impl", "median_ns", "spread_percent", "forks"])
        for case in sorted(summary):
            for impl, (median, spread, n) in sorted(summary[case].items()):
                out.writerow([case, impl, f"{median:.1f}", f"{spread:.1f}", n])

    def paired(case, impl):
        """The median ratio of impl's batches to the bridge's batches beside them; None without pairs."""
        ratios = [value / per_batch[(c, "bridge", fork, batch)]
                  for (c, i, fork, batch), value in per_batch.items()
                  if c == case and i == impl and (c, "bridge", fork, batch) in per_batch]
        return statistics.median(ratios) if ratios else None

    bridges = sorted({impl for cases in summary.values() for impl in cases if impl.startswith("bridge")})
    lines = [f"Machine: {machine}", ""]
    # The out-of-process bridge against the same bridge in process.
    others = [b for b in bridges if b != "bridge"] if "bridge" in bridges else []
    header = "| call | floor | " + " | ".join(bridges) + " | " + " | ".join(
        f"{b}/floor" for b in bridges) + "".join(f" | {b}/bridge" for b in others) + " | JNA | JNA/bridge |"
    lines.append(header)
    lines.append("|" + "---|" * (header.count("|") - 1))
    for case, label in ROWS:
        if case not in summary:
            continue
        row = summary[case]
        floor = row.get("floor")
        cells = [label, f"{duration(floor[0])} ±{floor[1]:.0f}%" if floor else "–"]
        cells += [f"{duration(row[b][0])} ±{row[b][1]:.0f}%" if b in row else "–" for b in bridges]
        cells += [f"{row[b][0] / floor[0]:.2f}" if b in row and floor else "–" for b in bridges]
        cells += [f"{paired(case, b):.2f}" if b in row and paired(case, b) is not None else "–"
                  for b in others]
        jna = row.get("jna")
        cells.append(f"{duration(jna[0])} ±{jna[1]:.0f}%" if jna else "–")
        cells.append(f"{jna[0] / row['bridge'][0]:.1f}" if jna and "bridge" in row else "–")
        lines.append("| " + " | ".join(cells) + " |")
    if "populate-1000000" in summary and "populate-100000" in summary:
        for impl in ["floor"] + bridges:
            big = summary["populate-1000000"].get(impl)
            small = summary["populate-100000"].get(impl)
            if big and small:
                lines.append(f"\npopulate 1,000,000 / (10 × populate 100,000), {impl}: "
                             f"{big[0] / (10 * small[0]):.2f}")
    if any("bridge" in summary.get(case, {}) and "floor" in summary.get(case, {})
           for case, _, _ in FLOOR_TARGETS):
        lines += ["", "In process against the floor (medians over the forks):", "",
                  "| | bridge/floor | target |", "|---|---|---|"]
        for case, label, target in FLOOR_TARGETS:
            row = summary.get(case, {})
            if "bridge" not in row or "floor" not in row:
                continue
            ratio = row["bridge"][0] / row["floor"][0]
            lines.append(f"| {label} | {ratio:.2f} | ≤ {target} {'met' if ratio <= target else 'MISSED'} |")
    if any(paired(case, "bridge-oop") is not None for case, _, _ in OOP_TARGETS):
        lines += ["", "Out of process against in process (median of the ratios of batches side by side):",
                  "", "| | ratio | lowest | highest | target |", "|---|---|---|---|---|"]
        for case, label, target in OOP_TARGETS:
            ratios = sorted(value / per_batch[(c, "bridge", fork, batch)]
                            for (c, i, fork, batch), value in per_batch.items()
                            if c == case and i == "bridge-oop" and (c, "bridge", fork, batch) in per_batch)
            if not ratios:
                continue
            ratio = statistics.median(ratios)
            lines.append(f"| {label} | {ratio:.2f} | {ratios[0]:.2f} | {ratios[-1]:.2f} | "
                         f"≤ {target} {'met' if ratio <= target else 'MISSED'} |")
    if any(case in summary for case, _, _ in GIT_ROWS):
        lines += ["", "revgit through the bridge in process against git alone (6 cores; 100 folders, "
                  "1 % of the files modified; medians of the runs):", "",
                  "| | revgit | git alone | ratio | target |", "|---|---|---|---|---|"]
        for case, label, target in GIT_ROWS:
            row = summary.get(case, {})
            if "revgit" not in row or "git" not in row:
                continue
            ratio = row["revgit"][0] / row["git"][0]
            lines.append(f"| {label} | {duration(row['revgit'][0])} | {duration(row['git'][0])} | "
                         f"{ratio:.2f} | ≤ {target} {'met' if ratio <= target else 'MISSED'} |")
    startup = {impl: [v for (c, i, _f, _b), v in per_batch.items() if c == STARTUP[0] and i == impl]
               for impl in ("scc", "java-version")}
    if all(startup.values()):
        # Each round ran both commands one after the other: the ratio of
        # their medians per round, and the median of those.
        rounds = sorted({f for (c, _i, f, _b) in per_batch if c == STARTUP[0]}, key=int)
        ratios = sorted(statistics.median(v for (c, i, f, _b), v in per_batch.items()
                                          if c == STARTUP[0] and i == "scc" and f == r)
                        / statistics.median(v for (c, i, f, _b), v in per_batch.items()
                                            if c == STARTUP[0] and i == "java-version" and f == r)
                        for r in rounds)
        scc, java = statistics.median(startup["scc"]), statistics.median(startup["java-version"])
        ratio = statistics.median(ratios)
        lines += ["", f"Start of a command (median of {len(startup['scc'])} runs each, in "
                  f"{len(rounds)} rounds taking turns; ratio: median of the rounds' ratios):", "",
                  "| | scc | `java -Xshare:auto -version` | ratio | lowest | highest | target |",
                  "|---|---|---|---|---|---|---|",
                  f"| {STARTUP[1]} | {duration(scc)} | {duration(java)} | {ratio:.2f} | {ratios[0]:.2f} | "
                  f"{ratios[-1]:.2f} | ≤ {STARTUP[2]} {'met' if ratio <= STARTUP[2] else 'MISSED'} |"]
    for (impl, fork), points in sorted(rss.items()):
        points.sort()
        first, last = points[0][1], points[-1][1]
        highest = max(p[1] for p in points)
        lines.append(f"\nresident memory, {impl}, fork {fork}, _checkout of 10 names: "
                     f"{first:,} KiB after 100,000 calls, {last:,} KiB after {points[-1][0] + 100_000:,} "
                     f"(highest {highest:,} KiB, growth {last - first:+,} KiB)")
    report = "\n".join(lines)
    print(report)
    (folder / "table.md").write_text(report + "\n", encoding="utf-8")

    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    fig, ax = plt.subplots(figsize=(7, 4.5))
    for impl in ["floor"] + bridges + ["jna"]:
        xs, ys = [], []
        for count in CHART_COUNTS:
            value = summary.get(f"checkout-{count}", {}).get(impl)
            if value:
                xs.append(count)
                ys.append(value[0] / count)
        if xs:
            ax.plot(xs, ys, marker="o", label=impl)
    ax.set_xscale("log")
    ax.set_yscale("log")
    ax.set_xlabel("names per _checkout")
    ax.set_ylabel("ns per name")
    ax.set_title("_checkout: cost per name (75-character ASCII names, C.UTF-8)")
    ax.grid(True, which="both", alpha=0.3)
    ax.legend()
    fig.text(0.01, 0.01, machine, fontsize=6)
    fig.tight_layout()
    fig.savefig(folder / "chart.png", dpi=110)


if __name__ == "__main__":
    main()
