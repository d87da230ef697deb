#!/usr/bin/env python3
"""Writes a scene of a UV sphere mesh (body.obj), a groom of short curves standing on it
(groom.obj) whose lengths grow from the south pole to the north pole, so that the groom drives
the length of the fur, and a guide set of curves that droop as if combed downwards
(guides.obj), which the fur follows. Plain Python, no dependencies; the output is
deterministic.

With no arguments it writes the bundled demo scene beside this script; the benchmark asks for
a larger sphere and groom in a folder of its own."""

import argparse
import math
import os

HERE = os.path.dirname(os.path.abspath(__file__))
POINTS_PER_CURVE = 4
GUIDE_POINTS = 5


def sphere_point(theta, phi):
    """Unit sphere point at polar angle theta (from +y) and azimuth phi."""
    return (math.sin(theta) * math.cos(phi), math.cos(theta), math.sin(theta) * math.sin(phi))


def write_body(path, rings, segments):
    lines = ["# UV sphere of radius 1: %d rings, %d segments" % (rings, segments)]
    lines.append("v 0 1 0")
    for ring in range(1, rings):
        theta = math.pi * ring / rings
        for segment in range(segments):
            lines.append("v %.6f %.6f %.6f" % sphere_point(theta, 2 * math.pi * segment / segments))
    lines.append("v 0 -1 0")
    for ring in range(rings + 1):
        for segment in range(segments + 1):
            lines.append("vt %.6f %.6f" % (segment / segments, 1 - ring / rings))

    def vertex(ring, segment):
        if ring == 0:
            return 1
        if ring == rings:
            return 2 + (rings - 1) * segments
        return 2 + (ring - 1) * segments + segment % segments

    def uv(ring, segment):
        return 1 + ring * (segments + 1) + segment

    for ring in range(rings):
        for segment in range(segments):
            corners = [(ring, segment), (ring + 1, segment), (ring + 1, segment + 1), (ring, segment + 1)]
            if ring == 0:
                corners = corners[:3]
            elif ring == rings - 1:
                corners = [corners[0], corners[1], corners[3]]
            # Wound so that the faces look outwards.
            corners.reverse()
            lines.append("f " + " ".join("%d/%d" % (vertex(r, s), uv(r, s)) for r, s in corners))
    with open(path, "w") as out:
        out.write("\n".join(lines) + "\n")


def write_groom(path, curves):
    lines = ["# %d groom curves on the unit sphere, longer towards +y" % curves]
    golden = math.pi * (3 - math.sqrt(5))
    for i in range(curves):
        y = 1 - 2 * (i + 0.5) / curves
        radius = math.sqrt(1 - y * y)
        normal = (radius * math.cos(golden * i), y, radius * math.sin(golden * i))
        length = 0.15 + 0.35 * (y + 1) / 2
        for k in range(POINTS_PER_CURVE):
            t = length * k / (POINTS_PER_CURVE - 1)
            lines.append("v %.6f %.6f %.6f" % tuple(n * (1 + t) for n in normal))
    for i in range(curves):
        first = 1 + i * POINTS_PER_CURVE
        lines.append("l " + " ".join(str(first + k) for k in range(POINTS_PER_CURVE)))
    with open(path, "w") as out:
        out.write("\n".join(lines) + "\n")


def write_guides(path, curves):
    """Curves leaving the sphere along its normal and sagging towards -y, 0.45 long."""
    lines = ["# %d guide curves on the unit sphere, drooping towards -y" % curves]
    golden = math.pi * (3 - math.sqrt(5))
    for i in range(curves):
        y = 1 - 2 * (i + 0.5) / curves
        radius = math.sqrt(1 - y * y)
        normal = (radius * math.cos(golden * i), y, radius * math.sin(golden * i))
        for k in range(GUIDE_POINTS):
            t = k / (GUIDE_POINTS - 1)
            out = 1 + 0.45 * t
            lines.append("v %.6f %.6f %.6f" % (normal[0] * out, normal[1] * out - 0.3 * t * t, normal[2] * out))
    for i in range(curves):
        first = 1 + i * GUIDE_POINTS
        lines.append("l " + " ".join(str(first + k) for k in range(GUIDE_POINTS)))
    with open(path, "w") as out:
        out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--rings", type=int, default=48)
    parser.add_argument("--segments", type=int, default=64)
    parser.add_argument("--curves", type=int, default=400)
    parser.add_argument("--guides", type=int, default=200)
    parser.add_argument("--out", default=HERE)
    args = parser.parse_args()
    write_body(os.path.join(args.out, "body.obj"), args.rings, args.segments)
    write_groom(os.path.join(args.out, "groom.obj"), args.curves)
    write_guides(os.path.join(args.out, "guides.obj"), args.guides)
