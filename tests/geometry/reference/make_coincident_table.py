#!/usr/bin/python3
# Writes coincident_table.txt: Shapely's (GEOS's) intersections of polygons whose rings run along
# each other within a few tolerances for some of the way and leave each other elsewhere, read by
# tests/geometry/r_Geom_clip_reference_test.cpp. Run with Debian's /usr/bin/python3
# (python3-shapely):
#   /usr/bin/python3 tests/geometry/reference/make_coincident_table.py > tests/geometry/reference/coincident_table.txt
# No randomness: the output is reproducible. Numbers are written with repr (round-trip exact).
# A line is written "n x y ...", a polygon "nrings line..."; rings clockwise (y up), holes
# anticlockwise. Records, one for each clipper that takes the region:
#   coinloop id line poly area apart        the polygon clipped by the ring
#   coinpoly id poly poly area apart        the second polygon clipped by the first
#   coinbox id x1 y1 x2 y2 poly area apart  the polygon clipped by the box (where the region is one)
# apart is 1 where the rings that do not meet lie further apart than the tolerance: the answer is
# then empty exactly where GEOS's is. Each case is written both ways round (id and id~).
# The families: a bay (the inside of a C-shaped band open by a channel) as the region, a strip
# lying along a polygon's outer ring on some sides and along one of its holes on another, a hole
# grown by a hair with mitre corners, and outlines grown with round joins clipped by their box or
# by their own copies.
import math
import os
import re

from shapely.geometry import Polygon, box
from shapely.geometry.polygon import orient

out = []
here = os.path.dirname(os.path.abspath(__file__))


def f(v):
    return repr(float(v))


def pts(line):
    return [str(len(line))] + [f(c) for p in line for c in p]


def rings_of(p):
    p = orient(p, sign=-1.0)
    return [list(p.exterior.coords)] + [list(i.coords) for i in p.interiors]


def poly_rec(rings):
    rec = [str(len(rings))]
    for r in rings:
        rec += pts(r)
    return rec


def case(id_, shape, other, apart, loop=True, boxed=False):
    """Both ways round: shape clipped by other, and other by shape."""
    for suffix, obj, reg in (("", shape, other), ("~", other, shape)):
        if obj.geom_type != "Polygon" or reg.geom_type != "Polygon":
            continue
        a = obj.intersection(reg).area
        name = id_ + suffix
        ro, rr = rings_of(obj), rings_of(reg)
        tail = [f(a), str(apart)]
        if len(rr) == 1 and loop:
            out.append(" ".join(["coinloop", name] + pts(rr[0]) + poly_rec(ro) + tail))
        out.append(" ".join(["coinpoly", name] + poly_rec(rr) + poly_rec(ro) + tail))
        if boxed and len(rr) == 1 and reg.equals(box(*reg.bounds)):
            out.append(" ".join(["coinbox", name] + [f(v) for v in reg.bounds] + poly_rec(ro) + tail))


def coast():
    text = open(os.path.join(here, "..", "..", "fuzz", "geometry_near_copy.h")).read()
    body = text[text.index("kCoast[] = {") + len("kCoast[] = {"):]
    body = body[:body.index("};")]
    v = [float(x) for x in re.findall(r"-?\d+(?:\.\d+)?(?:e-?\d+)?", body)]
    return [(v[2 * i], v[2 * i + 1]) for i in range(len(v) // 2)]


def scaled(points, s, dx=0.0, dy=0.0):
    return [(x * s + dx, y * s + dy) for x, y in points]


TOL = 1e-6

# 1. The bay: a band 2 wide round a shape, open by a channel 1 wide through its top; the region is
# the shape moved in by a hair (its rings along the band's inner side all round but across the
# channel's mouth), or shifted across, with and without a hole.
square = box(0, 0, 10, 10)
rect = box(1000, 2000, 1020, 2010)
hexagon = Polygon([(5 + 5 * math.cos(0.3 + k * math.pi / 3), 5 + 5 * math.sin(0.3 + k * math.pi / 3))
                   for k in range(6)])
star = Polygon([(5 + (5 if k % 2 == 0 else 2.5) * math.cos(k * math.pi / 5 + 0.1),
                 5 + (5 if k % 2 == 0 else 2.5) * math.sin(k * math.pi / 5 + 0.1)) for k in range(10)])
outline = Polygon(scaled(coast()[::8], 10))
for name, shape in (("square", square), ("rect", rect), ("hexagon", hexagon), ("star", star), ("coast", outline)):
    x1, y1, x2, y2 = shape.bounds
    width = (x2 - x1) / 10
    # Through the top side a fifth of the way along (x 2..3 on the square).
    channel = box(x1 + 2 * width, (y1 + y2) / 2, x1 + 3 * width, y2 + 3 * width)
    band = shape.buffer(2 * width, join_style=2).difference(shape).difference(channel)
    if band.geom_type != "Polygon":
        continue
    for d in (1e-9, 5e-7, 1.5e-6, 3e-6):
        moved = shape.buffer(-d, join_style=2)
        case("bay-%s-in%g" % (name, d), band, moved, int(d > TOL), boxed=True)
        hole = box((x1 + x2) / 2 - width, (y1 + y2) / 2 - width, (x1 + x2) / 2 + width, (y1 + y2) / 2 + width)
        case("bay-%s-in%g-hole" % (name, d), band, moved.difference(hole), int(d > TOL))
    for dx, dy in ((1.5e-6, 0), (0, -1.5e-6), (1e-9, 1e-9)):
        case("bay-%s-shift%g,%g" % (name, dx, dy), band, Polygon([(x + dx, y + dy) for x, y in shape.exterior.coords]),
             0, boxed=True)

# 2. A strip along the outer ring on three sides and along a hole on the fourth, moved in by a
# hair; and the like along the hole's other sides.
holed = box(0, 0, 10, 10).difference(box(3, 2, 7, 8))
for d in (1e-9, 1e-7, 5e-7):
    for name, strip in (("bottom", box(0, 0, 10, 2)), ("top", box(0, 8, 10, 10)), ("left", box(0, 0, 3, 10)),
                        ("right", box(7, 0, 10, 10))):
        case("strip-%s-in%g" % (name, d), holed, strip.buffer(-d, join_style=2), 0, boxed=True)
    case("strip-frame-in%g" % d, holed, box(0, 0, 10, 10).difference(box(3, 2, 7, 8)).buffer(-d, join_style=2), 0)

# 3. A hole grown by a hair with mitre corners (a little over the tolerance from the hole at the
# corners, or beyond it everywhere), clipped by the polygon, and the other way round.
for d in (5e-7, 1.5e-6, 3e-6):
    grown = box(3, 2, 7, 8).buffer(d, join_style=2)
    case("grownhole-%g" % d, holed, grown, int(d > TOL), boxed=True)
    hexholed = box(0, 0, 10, 10).difference(hexagon.buffer(-2))
    case("grownhole-hexagon-%g" % d, hexholed, hexagon.buffer(-2).buffer(d, join_style=2), int(d > TOL))

# 4. Outlines grown with round joins by a few tolerances, clipped by their box; and the coarse
# outline clipped by its copy moved out.
fine = Polygon(coast())
for extent in (1.0, 1.7e5):
    for d in (3e-6, 4e-6) if extent == 1.0 else (3.5e-6,):
        grown = Polygon(scaled(fine.exterior.coords, extent)).buffer(d, join_style=1, resolution=4)
        case("coast-%g-grown%g-box" % (extent, d), grown, box(*grown.bounds), 1, boxed=True)
for extent in (1.0, 1e2, 1e4, 1.7e5):
    coarse = Polygon(scaled(coast()[::8], extent))
    for d in (2e-6, 3e-6):
        case("coarse-%g-out%g" % (extent, d), coarse, coarse.buffer(d, join_style=1, resolution=4), 1)
        case("coarse-%g-out%g-mitre" % (extent, d), coarse, coarse.buffer(d, join_style=2, mitre_limit=10), 1)

# 5. A star grown by less than the tolerance with round joins, turned and scaled, clipped by its
# growth and the other way round: the answer is the star, with no crumb pinched off at a corner.
for ang, res, d in ((57, 2, 5e-7), (57, 4, 9e-7), (23, 8, 9e-7)):
    turned = Polygon([(1000 * (5 + (x - 5) * math.cos(math.radians(ang)) - (y - 5) * math.sin(math.radians(ang))),
                       1000 * (5 + (x - 5) * math.sin(math.radians(ang)) + (y - 5) * math.cos(math.radians(ang))))
                      for x, y in star.exterior.coords])
    case("grownstar-%d-%d-%g" % (ang, res, d), turned, turned.buffer(d, join_style=1, resolution=res), 0)

# 6. A long comb clipped by its copy moved up, sideways or grown by a hair: most pieces lie on the
# other's outline, where a point's side is asked by a ray along or across the teeth.
teeth = [(0.0, 0.0)]
for k in range(60):
    teeth += [(2.0 * k, 10.0), (2.0 * k + 1, 10.0), (2.0 * k + 1, 1.0), (2.0 * k + 2, 1.0)]
comb = Polygon(teeth + [(120.0, 0.0)])
for dx, dy in ((0, 5e-7), (0, 1.5e-6), (5e-7, 0), (1e-9, -1e-9)):
    case("comb-moved%g,%g" % (dx, dy), comb, Polygon([(x + dx, y + dy) for x, y in comb.exterior.coords]), 0)
case("comb-grown", comb, comb.buffer(7e-7, join_style=2), 0)

# 7. Real outlines (Natural Earth's, shipped with python3-geopandas) grown with round joins by a
# few tolerances and clipped by their box: Malawi scaled to an extent of 1.7e5, Sudan as it is.
import shapefile  # noqa: E402  (python3-pyshp)
earth = shapefile.Reader("/usr/lib/python3/dist-packages/geopandas/datasets/naturalearth_lowres/naturalearth_lowres.shp",
                        encoding="latin-1")
names = [f[0] for f in earth.fields[1:]].index("name")
for record, shape in zip(earth.records(), earth.shapes()):
    if record[names] not in ("Malawi", "Sudan"):
        continue
    ends = list(shape.parts) + [len(shape.points)]
    land = max((Polygon(shape.points[ends[i]:ends[i + 1]]) for i in range(len(shape.parts))), key=lambda p: p.area)
    if record[names] == "Malawi":
        x1, y1, x2, y2 = land.bounds
        k = 1.7e5 / max(x2 - x1, y2 - y1)
        land, grow = Polygon([((x - x1) * k, (y - y1) * k) for x, y in land.exterior.coords]), 3e-6
    else:
        sudan, grow = land, 3.5e-6
    for res in (4, 8, 16):
        grown = land.buffer(grow, join_style=1, resolution=res)
        case("%s-grown%g-r%d-box" % (record[names].lower(), grow, res), grown, box(*grown.bounds), 1, boxed=True)

# 8. The Sudan outline scaled to an extent of 100 and moved by (1000, 0), clipped by itself grown
# by a hair: a grown corner noded onto the outline's segment makes an edge passing within the
# tolerance of the outline's next vertex, and the answer is the outline with no needle beside it.
x1, y1, x2, y2 = sudan.bounds
k = 10.0 / max(x2 - x1, y2 - y1)
sudan100 = Polygon([(((x - x1) * k) * 10.0 + 1000, ((y - y1) * k) * 10.0) for x, y in sudan.exterior.coords])
for join, res in ((1, 2), (1, 8), (2, 2)):
    case("sudan100-grown9e-07-j%d-r%d" % (join, res), sudan100, sudan100.buffer(9e-7, join_style=join, mitre_limit=10,
                                                                              resolution=res), 0)

print("# made by make_coincident_table.py with Shapely " + __import__("shapely").__version__)
print("\n".join(out))
