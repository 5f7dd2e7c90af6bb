#!/usr/bin/python3
# Writes near_copy_table.txt: Shapely's (GEOS's) intersections of shapes and their own copies moved
# in, out or both ways by a hair, read by tests/geometry/r_Geom_clip_reference_test.cpp. Run with
# Debian's /usr/bin/python3 (python3-shapely):
#   /usr/bin/python3 tests/geometry/reference/make_near_copy_table.py > tests/geometry/reference/near_copy_table.txt
# No randomness: the output is reproducible. Numbers are written with repr (round-trip exact).
# A line is written "n x y ...", a polygon "nrings line..."; rings clockwise (y up), holes
# anticlockwise. Records, one for each clipper that takes the region:
#   nearloop id line poly area        the polygon clipped by the ring: the intersection's area
#   nearpoly id poly poly area        the second polygon clipped by the first
#   nearbox id x1 y1 x2 y2 poly area  the polygon clipped by the box
# Each case is written both ways round (id and id~): the copy clipping the shape, and the shape
# clipping the copy.
from shapely.geometry import Polygon
from shapely.geometry.polygon import orient

out = []


def f(v):
    return repr(float(v))


def pts(line):
    return [str(len(line))] + [f(c) for p in line for c in p]


def ring(p):
    return list(orient(Polygon(p), sign=-1.0).exterior.coords)


def hole(p):
    return list(reversed(ring(p)))


def poly_rec(rings):
    rec = [str(len(rings))]
    for r in rings:
        rec += pts(r)
    return rec


def square(x1, y1, x2, y2):
    return [(x1, y1), (x1, y2), (x2, y2), (x2, y1)]


def area(rings):
    return Polygon(rings[0], rings[1:]).area


def case(id_, shape, copy, box=False):
    """Both ways round: the shape clipped by its copy, and the copy by the shape."""
    for suffix, obj, reg in (("", shape, copy), ("~", copy, shape)):
        a = Polygon(obj[0], obj[1:]).intersection(Polygon(reg[0], reg[1:])).area
        name = id_ + suffix
        if len(reg) == 1:
            out.append(" ".join(["nearloop", name] + pts(reg[0]) + poly_rec(obj) + [f(a)]))
        out.append(" ".join(["nearpoly", name] + poly_rec(reg) + poly_rec(obj) + [f(a)]))
        if box and len(reg) == 1:
            xs = [p[0] for p in reg[0]]
            ys = [p[1] for p in reg[0]]
            out.append(" ".join(["nearbox", name, f(min(xs)), f(min(ys)), f(max(xs)), f(max(ys))] + poly_rec(obj) +
                                [f(a)]))


def inset(points, d):
    """A rectilinear outline with every side moved in by d (out where d < 0)."""
    return list(Polygon(points).buffer(-d, join_style=2, mitre_limit=10).exterior.coords)


# The square (0,0)-(10,10) and its copy moved in by 1e-9 and 1e-12, out by 1.5e-6 and 1e-6, and
# in by 1.5e-6 (about the tolerance: the rings a hair beyond it at the corners).
sq = square(0, 0, 10, 10)
for d, name in ((1e-9, "in1e-9"), (1e-12, "in1e-12"), (-1.5e-6, "out1.5e-6"), (-1e-6, "out1e-6"),
                (1.5e-6, "in1.5e-6"), (2e-6, "in2e-6")):
    case("square-" + name, [ring(sq)], [ring(square(d, d, 10 - d, 10 - d))], box=True)
# With a hole in the region, in the object, in both.
h = hole(square(4, 4, 6, 6))
case("square-in1e-9-regionhole", [ring(sq)], [ring(square(1e-9, 1e-9, 10 - 1e-9, 10 - 1e-9)), h])
case("square-in1e-9-objecthole", [ring(sq), h], [ring(square(1e-9, 1e-9, 10 - 1e-9, 10 - 1e-9))])
case("square-in1e-9-bothholes", [ring(sq), h], [ring(square(1e-9, 1e-9, 10 - 1e-9, 10 - 1e-9)), h])
# Sides moved in and out: left and top in, right and bottom out.
case("square-inout1e-7", [ring(sq)], [ring(square(1e-7, -1e-7, 10 + 1e-7, 10 - 1e-7))], box=True)
# A 20 x 10 rectangle at (1000, 2000) and an L there, every side moved in by 1e-6.
rect = square(1000, 2000, 1020, 2010)
case("rect-in1e-6", [ring(rect)], [ring(square(1000 + 1e-6, 2000 + 1e-6, 1020 - 1e-6, 2010 - 1e-6))], box=True)
ell = [(1000, 2000), (1000, 2010), (1004, 2010), (1004, 2004), (1010, 2004), (1010, 2000)]
case("L-in1e-6", [ring(ell)], [ring(inset(ell, 1e-6))])
# A map grid's 1 x 1 degree cell of 400 vertices (100 a side, at hundredths of a degree, each as
# the nearest double), clipped by the loop of its four corners.
cell = []
for (x1, y1), (x2, y2) in (((13, 52), (13, 53)), ((13, 53), (14, 53)), ((14, 53), (14, 52)), ((14, 52), (13, 52))):
    for j in range(100):
        cell.append((x1 + (x2 - x1) * (j * 0.01), y1 + (y2 - y1) * (j * 0.01)))
case("gridcell", [ring(cell)], [ring(square(13, 52, 14, 53))], box=True)
# A hexagon turned by 0.3, moved out by 1.5e-6 (its vertices a hair beyond the tolerance).
import math
hexagon = [(5 + 5 * math.cos(0.3 + k * math.pi / 3), 5 + 5 * math.sin(0.3 + k * math.pi / 3)) for k in range(6)]
case("hexagon-out1.5e-6", [ring(hexagon)], [ring(list(Polygon(hexagon).buffer(1.5e-6, join_style=2).exterior.coords))])

print("# made by make_near_copy_table.py with Shapely " + __import__("shapely").__version__)
print("\n".join(out))
