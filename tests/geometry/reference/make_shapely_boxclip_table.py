#!/usr/bin/python3
# Writes shapely_boxclip_table.txt: Shapely (GEOS) answers for polygons clipped to a box, read by
# tests/geometry/r_Geom_boxclip_test.cpp. Run with Debian's /usr/bin/python3 (python3-shapely):
#   /usr/bin/python3 tests/geometry/reference/make_shapely_boxclip_table.py > tests/geometry/reference/shapely_boxclip_table.txt
# Fixed seed: the output is reproducible. Every number is written with repr (round-trip exact).
#
# One record a line:  id x1 y1 x2 y2 poly area n (area)*
#   poly: "nrings" then each ring "n x y ...", outer ring clockwise (y up), holes anticlockwise;
#   area: the area of the intersection with the box; n (area)*: the areas of its polygons,
#   ascending, from the overlay (intersection): one polygon per connected interior. GEOSClipByRect
#   (clip_by_rect) gives the same total area except where a note above the row says otherwise.
# Named rows first: holes, rings touching the box, points on its edges, edges along it, rings
# wholly inside, outside and around it, pieces down to a thousandth wide, vertices just beyond
# the trig equality (1e-6) of a side, large coordinates. Then random rows: unions of grid cells
# (holes touching the outer ring and each other at points, edges along the box) and star
# polygons whose boxes run through their vertices.
import math
import random

from shapely import affinity
from shapely.geometry import Polygon, box
from shapely.geometry.polygon import orient
from shapely.ops import clip_by_rect, unary_union

rnd = random.Random(20260115)
out = []


def f(v):
    return repr(float(v))


def ring_rec(coords):
    return [str(len(coords))] + [f(c) for p in coords for c in p]


def poly_rec(p):
    p = orient(p, sign=-1.0)
    rings = [list(p.exterior.coords)] + [list(i.coords) for i in p.interiors]
    return [str(len(rings))] + sum((ring_rec(r) for r in rings), [])


def polygons(g):
    if g.is_empty:
        return []
    if g.geom_type == "Polygon":
        return [g]
    return [q for q in getattr(g, "geoms", []) if q.geom_type == "Polygon" and q.area > 0]


def row(rid, b, p):
    assert p.is_valid, rid
    x1, y1, x2, y2 = b
    parts = polygons(p.intersection(box(x1, y1, x2, y2)))
    area = sum(q.area for q in parts)
    clipped = clip_by_rect(p, x1, y1, x2, y2)
    if abs(clipped.area - area) > 1e-9 * max(1.0, area):
        # GEOS 3.11's rectangle clipper goes wrong on a few inputs (a repeated vertex on the box's
        # side): the overlay's answer stands, and the row says so.
        out.append(f"# {rid}: clip_by_rect gives area {clipped.area!r}, the overlay {area!r}")
    areas = sorted(q.area for q in parts)
    out.append(" ".join([rid] + [f(v) for v in b] + poly_rec(p) + [f(area), str(len(areas))] + [f(a) for a in areas]))


def square(x, y, s):
    return [(x, y), (x, y + s), (x + s, y + s), (x + s, y)]


B = (0, 0, 10, 10)
sq10 = Polygon(square(0, 0, 10))
holed = Polygon(square(0, 0, 20), [square(6, 6, 2), square(14, 14, 2)])

# --- named rows ------------------------------------------------------------------------------
row("corner-cut", B, Polygon(square(5, 5, 10)))
row("box-inside-polygon", B, Polygon(square(-5, -5, 30)))
row("polygon-inside-box", B, Polygon(square(2, 2, 3)))
row("polygon-outside", B, Polygon(square(20, 20, 3)))
row("polygon-equals-box", B, sq10)
row("edges-along-box-inside", B, Polygon(square(0, 0, 5)))
row("edges-along-box-outside", B, Polygon(square(10, 0, 5)))
row("touches-outside-at-vertex", B, Polygon([(10, 5), (15, 2), (15, 8)]))
row("touches-outside-at-corner", B, Polygon(square(10, 10, 3)))
row("touches-inside-at-vertex", B, Polygon([(2, 3), (8, 3), (5, 0)]))
row("touches-inside-at-corner", B, Polygon([(0, 0), (3, 5), (5, 3)]))
row("vertex-on-side-crossing", B, Polygon([(-5, 2), (10, 5), (-5, 8)]))
row("edge-through-corner", B, Polygon([(-5, -5), (15, 15), (15, -5)]))
row("edge-along-side-and-beyond", B, Polygon([(-5, 0), (-5, 5), (15, 5), (15, 0)]))
row("notch-touching-side", B, Polygon([(-2, -2), (-2, 12), (5, 12), (5, 0), (7, 12), (12, 12), (12, -2)]))
row("notch-touching-side-holds-two-pieces", (0, 0, 10, 6), Polygon([(-2, -2), (-2, 8), (5, 0), (12, 8), (12, -2)]))
row("notch-0.00001-from-side", B, Polygon([(-2, -2), (-2, 12), (5, 12), (5, 0.00001), (7, 12), (12, 12), (12, -2)]))
row("notch-5e-7-from-side", B, Polygon([(-2, -2), (-2, 12), (5, 12), (5, 5e-7), (7, 12), (12, 12), (12, -2)]))
row("notch-0.00001-past-side", B, Polygon([(-2, -2), (-2, 12), (5, 12), (5, -0.00001), (7, 12), (12, 12), (12, -2)]))
row("comb", (-1, 5, 21, 12), Polygon([(0, 0), (0, 10), (3, 10), (3, 2), (7, 2), (7, 10), (10, 10), (10, 2), (14, 2),
                                       (14, 10), (20, 10), (20, 0)]))
row("spike-0.001-wide", B, Polygon([(-5, 1), (-5, 9), (5, 5.0005), (5, 4.9995)]))
row("sliver-0.00001-wide-along-side", B, Polygon([(-5, 1), (0.00001, 1), (0.00001, 9), (-5, 9)]))
row("hole-crossing-side", (7, 7, 12, 12), holed)
row("holes-inside-box", (5, 5, 16, 16), holed)
row("box-in-hole", (14.5, 14.5, 15.5, 15.5), holed)
row("box-around-polygon", (-1, -1, 21, 21), holed)
row("box-around-hole", (5, 5, 9, 9), holed)
row("hole-edge-on-side", (8, 0, 12, 20), holed)
row("hole-corner-on-box-corner", (8, 8, 12, 12), holed)
row("box-side-along-hole-edges", (6, 6, 8, 12), holed)
# A hole touching the outer ring at a point, and two holes sharing a vertex.
pinched = Polygon(square(0, 0, 10), [[(0, 5), (3, 3.5), (3, 6.5)]])
row("hole-touching-outer-ring", (-1, -1, 8, 5), pinched)
row("hole-touching-outer-ring-box-through-touch", (0, 0, 2, 10), pinched)
row("hole-touching-outer-ring-box-around", (-1, -1, 11, 11), pinched)
shared = Polygon(square(0, 0, 10), [square(2, 2, 2), square(4, 4, 2)])
row("holes-sharing-a-vertex", (3, 1, 9, 5), shared)
row("holes-sharing-a-vertex-box-corner-there", (4, 0, 10, 4), shared)
row("holes-sharing-a-vertex-inside", (1, 1, 7, 7), shared)
# Rings meeting at one point of the box's side: two holes sharing a vertex there, and a hole
# touching the outer ring's notch there.
row("holes-sharing-a-vertex-on-side", B, Polygon(square(-5, -5, 20), [[(5, 0), (1, 4), (3, 5)], [(5, 0), (7, 5), (9, 4)]]))
row("holes-sharing-a-vertex-on-side-below", (0, 0, 10, 10),
    Polygon(square(-5, -5, 20), [[(5, 0), (1, -4), (3, -5)], [(5, 0), (7, 5), (9, 4)]]))
row("hole-meeting-notch-on-side", B, Polygon([(-5, -5), (-5, 15), (15, 15), (15, -5), (6, -5), (5, 0), (4, -5)],
                                            [[(5, 0), (7, 5), (3, 5)]]))
# Two holes touching each other, one touching the outer ring, the other reaching the box's side:
# together they part the piece in the box in two.
chain = Polygon(square(0, 0, 10), [[(5, 0), (6, 3), (4, 3)], [(5, 3), (6, 6), (4, 6)]])
row("holes-touching-in-a-chain-part-the-piece", (0, 0, 10, 6), chain)
row("holes-touching-in-a-chain-inside", (0, 0, 10, 8), chain)
row("hole-touching-box-side-and-ring", (0, 0, 10, 10), Polygon(square(-5, -5, 20), [[(10, 5), (5, 2), (5, 8)]]))
# Vertices beyond a side by about the trig equality.
for k, o in enumerate([1e-6 - 2e-15, 1e-6 - 1e-15, 1e-6, 1e-6 + 1e-15, 1e-6 + 2e-15, 1e-6 - 1e-9, 1e-6 + 1e-9, 2e-6]):
    row("horizontal-edge-ends-beyond-side-%d" % k, B, Polygon([(-10, 3), (-10, 6), (10 + o, 5), (10 + o, 3)]))
# A vertex beyond a side by a rounding only (2e-16), where the segment's parameters cannot tell.
row("vertex-a-rounding-beyond-side", (-2.6000000000000001, -2.7999999999999998, -0.40000000000000013, 4.2999999999999998),
    Polygon([(-0.39999999999999991, 2.2000010000000003), (-4.7999999999999998, 6.4000000000000004),
             (-14.199999999999999, 5.6000000000000005), (-12.800000000000001, 0.40000000000000036)]))
for d in (1e6, 1e7):
    row("offset-%g" % d, (d, d, d + 10, d + 10), affinity.translate(Polygon([(-5, 2), (3, 12), (15, 4), (7, -3)]), d, d))

# --- random rows ---------------------------------------------------------------------------
made = 0
while made < 200:
    m = rnd.randint(4, 8)
    cells = [box(i, j, i + 1, j + 1) for i in range(m) for j in range(m) if rnd.random() < rnd.choice([0.5, 0.6, 0.75])]
    if not cells:
        continue
    u = unary_union(cells)
    p = max(getattr(u, "geoms", [u]), key=lambda g: g.area)
    c = lambda: rnd.choice([0, 0.5]) + rnd.randint(-1, m)  # noqa: E731
    x1, x2 = sorted([c(), c()])
    y1, y2 = sorted([c(), c()])
    if x2 - x1 < 0.5 or y2 - y1 < 0.5 or p.geom_type != "Polygon" or not p.is_valid:
        continue
    row("cells%d" % made, (x1, y1, x2, y2), p)
    made += 1
made = 0
while made < 100:
    n = rnd.randint(3, 20)
    angles = sorted(rnd.uniform(0, 2 * math.pi) for _ in range(n))
    pts = [(round(10 * math.cos(a) * rnd.uniform(0.3, 1)), round(10 * math.sin(a) * rnd.uniform(0.3, 1)))
           for a in angles]
    p = Polygon(pts)
    if not p.is_valid or p.area == 0:
        continue
    xs, ys = [q[0] for q in pts], [q[1] for q in pts]
    x1, x2 = sorted(rnd.sample(xs + [rnd.randint(-12, 12)], 2))
    y1, y2 = sorted(rnd.sample(ys + [rnd.randint(-12, 12)], 2))
    if x2 - x1 < 0.5 or y2 - y1 < 0.5:
        continue
    row("star%d" % made, (x1, y1, x2, y2), p)
    made += 1

print("# Made by make_shapely_boxclip_table.py; see there for the format.")
print("\n".join(out))
