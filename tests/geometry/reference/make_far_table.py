#!/usr/bin/python3
# Writes far_table.txt: reference values from Shapely (GEOS) for clips at large extents and far from
# the origin, read by tests/geometry/r_Geom_clip_reference_test.cpp. Run with Debian's /usr/bin/python3
# (python3-shapely):
#   /usr/bin/python3 tests/geometry/reference/make_far_table.py > tests/geometry/reference/far_table.txt
# No randomness: the output is reproducible. Numbers are written with repr (round-trip exact).
# Records as in shapely_clip_table.txt (make_shapely_clip_table.py):
#   clipbox id x1 y1 x2 y2 poly area polys    intersection with the box: its area and polygons
#   cliploop id line poly area polys          intersection with the ring's polygon
#   clippoly id poly poly area polys          intersection with the polygon (region first)
#   cutpoly id poly line n (area)*            split by a line crossing the boundary, areas ascending
import math

from shapely import affinity
from shapely.geometry import LineString, Polygon, box
from shapely.geometry.polygon import orient
from shapely.ops import split

out = []


def f(v):
    return repr(float(v))


def pts(line):
    return [str(len(line))] + [f(c) for p in line for c in p]


def poly_rec(p):
    p = orient(p, sign=-1.0)  # exterior clockwise, holes anticlockwise
    rings = [list(p.exterior.coords)] + [list(i.coords) for i in p.interiors]
    rec = [str(len(rings))]
    for r in rings:
        rec += pts(r)
    return rec


def polygons(g):
    if g.is_empty:
        return []
    if g.geom_type == "Polygon":
        return [g]
    return [q for q in getattr(g, "geoms", []) if q.geom_type == "Polygon" and q.area > 0]


def polys_rec(g):
    ps = polygons(g)
    rec = [str(len(ps))]
    for p in ps:
        rec += poly_rec(p)
    return rec


def moved(p, dx, dy):
    return affinity.translate(p, dx, dy)


# A coast of 520 short edges closed by three long ones, 7e7 wide: its long edges come last, where a
# cut position written as segment plus fraction keeps the fewest digits of the fraction. Clipped by a
# copy of itself turned a little about its centre, and by the triangle of three of that copy's
# vertices at the long edges (the near copies of real outlines scaled to map units).
def coast(n, w, phase):
    ring = []
    for i in range(n):
        x = -w / 2 + w * i / (n - 1)
        y = 0.35 * w + 0.02 * w * math.sin(i * 0.37 + phase) + 0.05 * w * (i / (n - 1)) ** 2
        ring.append((round(x, 3), round(y, 3)))
    ring += [(round(0.52 * w, 3), round(-0.4 * w, 3)), (round(-0.1 * w, 3), round(-0.62 * w, 3)),
             (round(-0.5 * w, 3), round(0.2 * w, 3))]
    return Polygon(ring)


base = coast(520, 7e7, 2)
for angle, dx, rows in ((0.2, 0, ("loop", "cut")), (0.2, 5e9, ("loop",)), (1.0, 5e9, ("copy",))):
    turned = affinity.rotate(base, angle, origin="centroid")
    c = list(turned.exterior.coords)
    triangle = Polygon([c[519], c[520], c[521]])
    o, t, tri = moved(base, dx, 0), moved(turned, dx, 0), moved(triangle, dx, 0)
    cid = "near%g@%g" % (angle, dx)
    if "copy" in rows:
        g = t.intersection(o)
        out.append(" ".join(["clippoly", cid] + poly_rec(t) + poly_rec(o) + [f(g.area)] + polys_rec(g)))
    if "loop" in rows:
        g = tri.intersection(o)
        out.append(" ".join(["cliploop", cid] + pts(list(orient(tri, sign=-1.0).exterior.coords)) + poly_rec(o)
                            + [f(g.area)] + polys_rec(g)))
    if "cut" in rows:  # the coast, open, as a cutter of the triangle
        cutter = list(o.exterior.coords)[:-1]
        pieces = sorted(q.area for q in polygons(split(orient(tri, sign=-1.0), LineString(cutter))))
        out.append(" ".join(["cutpoly", cid] + poly_rec(tri) + pts(cutter) + [str(len(pieces))]
                            + [f(a) for a in pieces]))

# A square of half-width h about (dx, 0) with a triangle across its edges, as the square (a box, a
# loop, a polygon with a hole) clips it: where the middle of the inputs is rounded to a grid of the
# spread's power of two, these offsets lie halfway between two steps of it.
for h, dx in ((1.5e8, 0), (1.5e8, 18.5 * 2 ** 28), (1.7e8, 3.5 * 2 ** 28), (1.5e8, 5e9), (1.35e8, 1e10)):
    sq = box(dx - h, -h, dx + h, h)
    holed = Polygon(sq.exterior.coords, [[(dx - 0.2 * h, -0.1 * h), (dx - 0.2 * h, 0.1 * h), (dx + 0.1 * h, 0.1 * h),
                                          (dx + 0.1 * h, -0.1 * h)]])
    tri = Polygon([(dx - 0.7 * h, -1.2 * h), (dx + 1.3 * h, -0.4 * h), (dx + 0.2 * h, 1.25 * h)])
    cid = "square%g@%g" % (h, dx)
    g = tri.intersection(sq)
    out.append(" ".join(["clipbox", cid] + [f(dx - h), f(-h), f(dx + h), f(h)] + poly_rec(tri) + [f(g.area)]
                        + polys_rec(g)))
    out.append(" ".join(["cliploop", cid] + pts(list(orient(sq, sign=-1.0).exterior.coords)) + poly_rec(tri)
                        + [f(g.area)] + polys_rec(g)))
    g = tri.intersection(holed)
    out.append(" ".join(["clippoly", cid] + poly_rec(holed) + poly_rec(tri) + [f(g.area)] + polys_rec(g)))
    cutter = [(dx - 1.3 * h, -0.5 * h), (dx + 0.3 * h, 0.45 * h), (dx + 1.2 * h, 0.2 * h)]
    pieces = sorted(q.area for q in polygons(split(orient(sq, sign=-1.0), LineString(cutter))))
    out.append(" ".join(["cutpoly", cid] + poly_rec(sq) + pts(cutter) + [str(len(pieces))] + [f(a) for a in pieces]))

print("# made by make_far_table.py with Shapely", __import__("shapely").__version__)
print("\n".join(out))
