#!/usr/bin/env python3
"""Prints the production benchmark's figures from its run reports: per-node wall times with 1
and 2 threads, each as a ratio to the write floor, the speed-ups and the peak memory.

    production-report.py WORK_DIR CLOUD_BYTES FIBRES"""

import json
import sys

work, size, fibres = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
floors = {k: float(v) for k, v in (line.split() for line in open(f"{work}/floor.txt"))}
floor = min(floors.values())


def fastest(threads):
    runs = [json.load(open(f"{work}/run-{threads}-{r}.json")) for r in (1, 2, 3)]
    for run in runs:
        if run["exitStatus"] != 0:
            sys.exit(f"a run with {threads} threads ended with status {run['exitStatus']}")
    return min(runs, key=lambda run: run["totalSeconds"])


def stages(run):
    nodes = {node["name"]: node["seconds"] for node in run["nodes"]}
    figures = {
        "import": sum(nodes[n] for n in ("importBody", "importGroom", "importGuides")),
        "scatter": nodes["scatter1"],
        "grow": nodes["grow1"],
        "guide": nodes["guide1"],
        "clump sources": nodes["clumpRoots"] + nodes["clumpFibres"],
        "clumping": nodes["clumping1"],
        "curl": nodes["curl1"],
        "scraggle": nodes["scraggle1"],
        "width": nodes["width1"],
        "evaluation": run["evaluationSeconds"],
        "export": run["exportSeconds"],
        "total": run["totalSeconds"],
    }
    return figures


one, two = fastest(1), fastest(2)
a, b = stages(one), stages(two)
print(f"production groom: {two['fibresWritten']} fibres, {two['pointsWritten']} points, "
      f"cloud {size / 2**20:.1f} MiB")
print(f"write floor: {floor:.3f}s (before the runs {floors['floor']:.3f}s, "
      f"after {floors['floor_after']:.3f}s)")
print(f"{'stage':<15}{'1 thread':>10}{'2 threads':>11}{'/ floor (2)':>13}{'speed-up':>10}")
for stage in a:
    speed_up = a[stage] / b[stage] if b[stage] > 0 else float("nan")
    print(f"{stage:<15}{a[stage]:>9.3f}s{b[stage]:>10.3f}s{b[stage] / floor:>13.2f}"
          f"{speed_up:>10.2f}")
peak = two["peakMemoryBytes"]
print(f"peak memory: {peak / 2**20:.0f} MiB = {peak / size:.2f} x the cloud")
print(f"total / floor:           {b['total'] / floor:.2f}  (target <= 4)")
print(f"total (2 threads):       {b['total']:.3f}s  (target <= 1.2 s, a quarter of 4.8 s)")
print(f"export speed-up 1 -> 2:  {a['export'] / b['export']:.2f}  (target >= 1.7)")
print(f"total speed-up 1 -> 2:   {a['total'] / b['total']:.2f}  (target >= 1.85)")
if fibres != 1000000:
    print("(the targets are set for the default scene of 1,000,000 fibres)")
