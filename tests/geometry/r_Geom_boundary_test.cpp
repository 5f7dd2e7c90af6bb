// Right answers on every boundary: holes met twice by a clip or a cut, crossings near a vertex,
// points on a vertex, far-off coordinates, out-of-range curve pieces, segment distances, circle
// hits near a vertex, closed cutters starting inside, edges along a hole's edges, holes touching
// the outer ring or each other, nearly collinear segments, pieces pinched at a vertex and cutters
// through a ring's vertex. One row per case, each once wrong; areas are Shapely's (GEOS).
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <vector>

#include "geometry/r_Geom.h"
#include "tests/geometry/geom_test_util.h"

namespace {

using geomtest::anti;
using geomtest::sortedAreas;
using geomtest::square;

// The square (0,0)-(10,10) with the hole (4,4)-(6,6).
TpolyXyValues holedSquare() { return {square(0, 0, 10), anti(4, 4, 2)}; }
// The same square with a triangular hole whose vertex (0, 5) lies on its left side.
TpolyXyValues holeTouchingOuter() { return {square(0, 0, 10), {{0, 5}, {3, 3.5}, {3, 6.5}, {0, 5}}}; }

void expectAreasNear(const TpolyPolyXYvalues& polys, const std::vector<double>& want) {
  const std::vector<double> got = sortedAreas(createLineman(), polys);
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-9 * want[i]) << i;
}

void expectClipPolygon(const TpolyXyValues& region, const Txyvalues& object, const std::vector<double>& want) {
  Tclipper c;
  EXPECT_EQ(c.clipToPolygon(region, {object}, o_polyGon), clip_cut);
  expectAreasNear(c.results, want);
}

// The same where the object was moved by about the tolerance: areas within it times the edges.
void expectClipPolygonNear(const TpolyXyValues& region, const Txyvalues& object, const std::vector<double>& want) {
  Tclipper c;
  EXPECT_EQ(c.clipToPolygon(region, {object}, o_polyGon), clip_cut);
  const std::vector<double> got = sortedAreas(createLineman(), c.results);
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-5) << i;
}

void expectCut(const TpolyXyValues& poly, const Txyvalues& cutter, const std::vector<double>& want) {
  Tclipper c;
  EXPECT_EQ(c.cutPolygon(poly, cutter), clip_cut);
  expectAreasNear(c.results, want);
}

// The box's own clipper and the general one, given the box as a loop, answer alike: the code, and
// the areas of the pieces (the object itself when it is surrounded).
void expectBoxAsLoop(double x1, double y1, double x2, double y2, const TpolyXyValues& object, int32_t code,
                     const std::vector<double>& want) {
  for (const bool box : {true, false}) {
    SCOPED_TRACE(box ? "box clipper" : "general clipper");
    Tclipper c;
    const int32_t got = box ? c.clipToBox(x1, y1, x2, y2, object, o_polyGon)
                            : c.clipToLoop({{x1, y1}, {x1, y2}, {x2, y2}, {x2, y1}, {x1, y1}}, object, o_polyGon);
    EXPECT_EQ(got, code);
    expectAreasNear(got == clip_surround ? TpolyPolyXYvalues{object} : c.results, want);
  }
}

Txyvalues reversedLine(Txyvalues xy) {
  std::reverse(xy.begin(), xy.end());
  return xy;
}

// Every end of every line lies within 1e-12 of one of the points.
void expectEndsAmong(const TpolyXyValues& lines, const Txyvalues& points) {
  for (const Txyvalues& l : lines)
    for (const xyrec& e : {l.front(), l.back()})
      EXPECT_TRUE(std::any_of(points.begin(), points.end(), [&](const xyrec& p) {
        return std::abs(p.x - e.x) <= 1e-12 && std::abs(p.y - e.y) <= 1e-12;
      })) << e.x << " " << e.y;
}

struct Case {
  const char* id;
  std::function<void()> check;
};

const Case kCases[] = {
    // A clip or cut that meets a hole twice: the two pieces of the cut hole share the line, and
    // the smaller must still be seen inside the larger.
    {"clip-crossing-hole-clockwise",
     [] { expectClipPolygon(holedSquare(), {{5, 3}, {5, 7}, {8, 7}, {8, 3}, {5, 3}}, {10}); }},
    {"clip-crossing-hole-anticlockwise",
     [] { expectClipPolygon(holedSquare(), reversedLine({{5, 3}, {5, 7}, {8, 7}, {8, 3}, {5, 3}}), {10}); }},
    {"clip-strip-over-hole", [] { expectClipPolygon(holedSquare(), {{3, 5}, {3, 7}, {8, 7}, {8, 5}, {3, 5}}, {8}); }},
    {"cut-hole-to-hole", [] { expectCut(holedSquare(), {{5, 6}, {5, 8}, {8, 8}, {8, 5}, {6, 5}}, {8, 88}); }},

    // A crossing near a vertex stays on the clip edge.
    {"clip-crossing-0.05-before-a-vertex-of-a-long-edge",
     [] {
       Tclipper c;
       EXPECT_EQ(c.clipToBox(0, 0, 10, 10, {{{-990, 2}, {-990, 8}, {10.05, 8}, {10.05, 2}, {-990, 2}}}, o_polyGon),
                 clip_cut);
       expectAreasNear(c.results, {60});
     }},
    {"clip-crossing-0.005-before-a-vertex",
     [] {
       Tclipper c;
       EXPECT_EQ(c.clipToBox(0, 0, 10, 10, {{{-90, 2}, {-90, 8}, {10.005, 8}, {10.005, 2}, {-90, 2}}}, o_polyGon),
                 clip_cut);
       expectAreasNear(c.results, {60});
     }},
    {"meeting-near-an-end-is-on-both-segments",
     [] {
       TlinesIntersect li;
       li.setA(0, 0, 38, 0);
       li.setB(37.9962, -1, 37.9962, 1);
       ASSERT_TRUE(li.intersects());
       EXPECT_DOUBLE_EQ(li.x0(), 37.9962);
       EXPECT_EQ(li.y0(), 0);
       EXPECT_FALSE(li.end2);
     }},
    {"noding-puts-the-node-on-both-lines",
     [] {
       TpolyIntersect pi;
       TpolyXyValues lines{{{0, 0}, {38, 0}}, {{37.9962, -1}, {37.9962, 1}}};
       pi.spaghetti(lines, true);
       EXPECT_EQ(lines.size(), 4u);
       expectEndsAmong(lines, {{0, 0}, {38, 0}, {37.9962, -1}, {37.9962, 1}, {37.9962, 0}});
     }},

    // A point on a vertex where the ring turns back at its largest x is on the boundary.
    {"point-on-notch-tip",
     [] {
       TlineMan lm;
       const Txyvalues ring{{0, 0}, {0, 4}, {2, 5}, {0, 6}, {0, 10}, {4, 10}, {4, 0}, {0, 0}};
       EXPECT_FALSE(lm.inLoop(2, 5, ring));
       EXPECT_FALSE(lm.inPolygon(2, 5, TpolyXyValues{ring}));
       EXPECT_FALSE(lm.inLoops(2, 5, TpolyXyValues{ring}));
       EXPECT_TRUE(lm.inOrOnPolygon(2, 5, 1e-6, TpolyXyValues{ring}));
       EXPECT_FALSE(lm.inLoop(1.9, 5, ring));  // in the notch
       EXPECT_TRUE(lm.inLoop(2.1, 5, ring));
     }},

    // Map coordinates: the products are summed about the first vertex.
    {"centroid-at-map-coordinates",
     [] {
       TlineMan lm;
       const Txyvalues tri{{1000333.3402173253, 1000173.9907584644},
                           {1000337.9768481145, 1000176.8946824218},
                           {1000331.2760360744, 1000176.8666537093},
                           {1000333.3402173253, 1000173.9907584644}};
       double x = 0, y = 0;
       lm.Centroid(tri, x, y);
       EXPECT_NEAR(x, 1000334.1977005047, 1e-8);
       EXPECT_NEAR(y, 1000175.9173648652, 1e-8);
     }},

    // A curve piece that does not exist gives the first vertex, however large its index.
    {"curve-piece-index-out-of-range",
     [] {
       Tsinuous s;
       s.setXY({{1, 2}, {5, 2}, {9, 6}});
       for (const int32_t index : {715827882, INT_MAX, 2, -1, INT_MIN}) {
         double x = -1, y = -1;
         s.getXY(x, y, 0.5, index);
         EXPECT_EQ(x, 1) << index;
         EXPECT_EQ(y, 2) << index;
       }
     }},

    // The nearest points may be two ends even when an end projects onto the other segment.
    {"segment-distance-end-to-end",
     [] {
       TlinesIntersect li;
       li.setA(0, 0, 10, 0);
       li.setB(10.5, 0.5, 5, 20);
       EXPECT_NEAR(li.Distance(), std::sqrt(0.5), 1e-12);
       EXPECT_EQ(li.closestXa, 10);
       EXPECT_EQ(li.closestYa, 0);
       EXPECT_EQ(li.closestXb, 10.5);
       EXPECT_EQ(li.closestYb, 0.5);
     }},

    // A circle touching a line near a vertex that lies outside it still hits.
    {"circle-hit-near-a-vertex",
     [] {
       TlineMan& lm = createLineman();
       const TpolyXyValues line{{{0, 0}, {10, 0}}};
       EXPECT_TRUE(lm.CircleHit(line, o_line, 0, 0, 0, 0, 9.6, 0.95, 1));
       EXPECT_NEAR(lm.hit().x, 9.6, 1e-12);
       EXPECT_TRUE(lm.CircleHit(line, o_line, 0, 0, 0, 0, 5, 0.95, 1));
       EXPECT_FALSE(lm.CircleHit(line, o_line, 0, 0, 0, 0, 9.6, 1.05, 1));
     }},

    // An object's edge along an edge of a hole, either way round: the piece along the hole
    // bounds nothing of the answer, whichever side the object lies on.
    {"clip-along-hole-edge-object-beside-the-hole",
     [] {
       const Txyvalues object{{2, 4}, {2, 7}, {7, 7}, {7, 4}, {2, 4}};
       expectClipPolygon(holedSquare(), object, {11});
       expectClipPolygon(holedSquare(), reversedLine(object), {11});
     }},
    {"clip-along-hole-edge-object-over-the-hole",
     [] {
       const Txyvalues object{{4, 2}, {4, 8}, {8, 8}, {8, 2}, {4, 2}};
       expectClipPolygon(holedSquare(), object, {20});
       expectClipPolygon(holedSquare(), reversedLine(object), {20});
     }},
    {"clip-along-slanted-hole-edges",
     [] {
       const TpolyXyValues diamond{square(0, 0, 10), {{5, 3}, {7, 5}, {5, 7}, {3, 5}, {5, 3}}};
       const Txyvalues away{{3, 5}, {5, 3}, {1, 1}, {3, 5}}, over{{3, 5}, {5, 3}, {8, 8}, {3, 5}},
           across{{2, 6}, {6, 2}, {9, 9}, {2, 6}};
       expectClipPolygon(diamond, away, {6});
       expectClipPolygon(diamond, reversedLine(away), {6});
       expectClipPolygon(diamond, over, {2});
       expectClipPolygon(diamond, reversedLine(over), {2});
       expectClipPolygon(diamond, across, {12});
     }},

    // A hole touching the outer ring at a point (a valid polygon) parts the pieces there.
    {"cut-beside-hole-touching-the-outer-ring",
     [] { expectCut(holeTouchingOuter(), {{2, -1}, {2, 11}}, {9, 9, 77.5}); }},
    {"clip-to-hole-touching-the-outer-ring",
     [] { expectClipPolygon(holeTouchingOuter(), {{0, 5}, {0, 0}, {8, 0}, {8, 5}, {0, 5}}, {37.75}); }},

    // Two holes sharing a vertex, cut between them: the line closes off the corner between them.
    {"cut-between-holes-sharing-a-vertex",
     [] { expectCut({square(0, 0, 10), anti(2, 2, 2), anti(4, 4, 2)}, {{2.5, 1.5}, {5.5, 4.5}}, {0.5, 91.5}); }},

    // Nearly collinear segments with a gap: their cross product is cancellation, and taken at
    // its word it put the parameters inside both segments.
    {"segment-distance-nearly-collinear-apart",
     [] {
       TlinesIntersect li;
       li.setA(52.88645890837955, 49.21169959413383, 40.28574904932171, 68.8233030431022);
       li.setB(96.96955621355528, -19.398738454317034, 53.81272329296981, 47.770072098328214);
       EXPECT_NEAR(li.Distance(), 1.7135505673376388, 1e-9);
       li.setA(0, 0, 10, 0);
       li.setB(5, 0, 15, 0);
       EXPECT_EQ(li.Distance(), 0);
       EXPECT_EQ(li.closestXa, 5);
     }},

    // A horizontal edge ending a rounding beyond the tolerance outside the box still crosses it.
    {"clip-edge-ending-at-the-tolerance-beyond-the-box",
     [] {
       Tclipper c;
       EXPECT_EQ(c.clipToBox(0, 0, 10, 10, {{{-10, 3}, {-10, 6}, {10.000001, 5}, {10.000001, 3}, {-10, 3}}}, o_polyGon),
                 clip_cut);
       expectAreasNear(c.results, {22.500000375});
     }},

    // A piece pinched at a hole's vertex is two polygons.
    {"clip-pinched-at-a-hole-vertex",
     [] {
       const TpolyXyValues diamond{square(0, 0, 10), {{5, 3}, {7, 5}, {5, 7}, {3, 5}, {5, 3}}};
       expectClipPolygon(diamond, {{0, 3}, {0, 4}, {10, 4}, {10, 3}, {0, 3}}, {4.5, 4.5});
     }},

    // Where the object crosses a hole's edge a hair from the hole's sharp vertex, the piece's end
    // lies within the tolerance of the vertex's other edge too, and cuts the edge it crosses. Its
    // corner is within the tolerance of the vertex, which it is noded to: areas within that band.
    {"clip-ending-beside-a-sharp-hole-vertex",
     [] {
       auto at = [](Txyvalues ring) {
         for (xyrec& p : ring) p = {p.x - 50000, p.y + 16666.666666666668};
         return ring;
       };
       expectClipPolygonNear({at(square(0, 0, 12)), at({{0, 12}, {3, 11}, {3, 9}, {0, 12}})},
                             at({{0, 12.000001}, {12, 12}, {1, 10}, {0, 12.000001}}), {0.9230764230796922, 8.86363636364144});
     }},

    // A hole running the outer ring's way, its tip cut off a hair from where it touches the outer
    // ring: the clip's edge meets both rings within the tolerance, and the hole's piece must join
    // the outer ring's the way a hole runs (the other way round it was added, not taken away).
    {"clip-beside-the-touch-of-a-hole-running-the-outer-rings-way",
     [] {
       const TpolyXyValues object{{{0, 0}, {-7.2, 9.6}, {2.4, 16.8}, {9.6, 7.2}, {0, 0}},
                                  {{0, 0}, {-1, 3}, {0.2, 1.4}, {0, 0}}};
       const Txyvalues loop{{-0.8, -0.599999}, {-8, 9}, {1.6, 16.2}, {8.8, 6.6}, {-0.8, -0.599999}};
       auto expectArea = [](const TpolyPolyXYvalues& polys, double want) {
         ASSERT_EQ(polys.size(), 1u);
         double area = 0;
         for (size_t r = 0; r < polys[0].size(); ++r) area += (r == 0 ? 1 : -1) * std::abs(createLineman().area(polys[0][r]));
         EXPECT_NEAR(area, want, 1e-5);  // the clip's edge passes the touch within the tolerance
       };
       Tclipper c;
       EXPECT_EQ(c.clipToLoop(loop, object, o_polyGon), clip_cut);
       expectArea(c.results, 130.99999596666666);
       EXPECT_EQ(c.clipToPolygon({loop, {{1, 12}, {2, 12}, {2, 13}, {1, 12}}}, object, o_polyGon), clip_cut);
       expectArea(c.results, 130.49999596666666);
     }},

    // An object's vertex a hair beyond the tolerance above the point where a hole touches the outer
    // ring, within it of the hole's vertex and edge: the piece ends on the hole, and its vertex
    // must take the hole's vertex's place on the outer ring, not the vertex the piece's.
    {"clip-ending-a-hair-above-a-hole-touching-the-outer-ring",
     [] {
       const TpolyXyValues region{square(0, 0, 12), {{6, 0}, {7, 2}, {9, 3}, {6, 0}}};
       expectClipPolygonNear(region, {{6, 1.5e-6}, {7, 0}, {12, 4}, {9, 9}, {6, 1}, {6, 1.5e-6}}, {22.999999250000563});
     }},

    // An object's edge passing a hole's touch with the outer ring's corner within the tolerance
    // crosses the hole's edge a few tolerances from it, within the tolerance of the outer ring
    // too: the piece's end is not put into the outer ring, whose edge would lie on the hole's.
    {"clip-crossing-a-hole-edge-beside-its-touch-with-the-outer-ring",
     [] {
       const TpolyXyValues region{square(0, 0, 12), {{12, 12}, {11, 9}, {10, 10}, {12, 12}}};
       expectClipPolygonNear(region, {{12, 12.000001}, {12, 0}, {9, 0}, {12, 12.000001}}, {18.000001499999495});
     }},

    // An object's corner a hair from where two holes touch: its edge leaves along one hole's edge
    // and crosses the other's a few tolerances from the touch, each point within the tolerance of
    // the other's edge; only the nearer is put into its edge.
    {"clip-from-a-hair-beside-where-two-holes-touch",
     [] {
       const TpolyXyValues region{square(-1, 0, 13),
                                  {{1.7, 4.4}, {2.3, 8.6}, {-0.1, 6.8}, {1.7, 4.4}},
                                  {{2, 6.5}, {3, 8.5}, {2.8, 7.1}, {2, 6.5}}};
       expectClipPolygonNear(region, {{2, 6.500001}, {3, 8.5}, {3, 11}, {2, 6.500001}}, {1.25});
     }},

    // A cutter through a vertex where the outer ring turns inwards parts the faces either side of
    // the vertex, pinched there.
    {"cut-through-a-reflex-vertex-of-the-outer-ring",
     [] {
       const TpolyXyValues notched{{{0, 0}, {0, 10}, {10, 10}, {10, 3}, {6, 5}, {6, 0}, {0, 0}}};
       expectCut(notched, {{-1, 5}, {11, 5}}, {4, 30, 50});
       expectCut(notched, {{-6, -5}, {12, 10}}, {10.666666666666668, 15, 58.33333333333333});
     }},

    // Turned by an odd angle: the cutter meets the hole's touch with the outer ring a rounding
    // off it, on the hole's side, and joins that hole to another. The joined ring's widest gap
    // between vertex heights is crossed only by the line there and back, and its nesting was
    // judged at a point on the outer ring: the holes went, and the cut with them.
    {"cut-joining-a-hole-touching-the-outer-ring-to-another-hole",
     [] {
       const TpolyXyValues turned{
           {{-0.014187079474611952, 1.2498793521430656}, {-9.604305778944903, -1.583779648172648},
            {-12.437964779260616, 8.006339051297644}, {-2.8478460797903256, 10.839998051613357},
            {-1.7143824796640401, 7.00395057182524}, {-0.014187079474611952, 1.2498793521430656}},
           {{-4.874783989536699, 7.112864741677556}, {-4.308052189473555, 5.194841001783497},
            {-1.7143824796640401, 7.00395057182524}, {-4.874783989536699, 7.112864741677556}},
           {{-6.051624199188357, 0.5086958219006665}, {-5.092612329241328, 0.7920617219322379},
            {-5.659344129304472, 2.7100854618262957}, {-6.6183559992515, 2.426719561794725},
            {-6.051624199188357, 0.5086958219006665}},
           {{-7.185087799314642, 4.3447433016887835}, {-8.144099669261673, 4.061377401657212},
            {-7.577367869198529, 2.143353661763153}, {-6.6183559992515, 2.426719561794725},
            {-7.185087799314642, 4.3447433016887835}}};
       expectCut(turned, {{21.95538741817855, 32.767141231818904}, {-29.32911402714706, -23.05310519816737}},
                 {28.29999999999999, 64.7});
     }},

    // A cutter through a vertex where a hole touches the outer ring or another hole that goes on
    // inside and ends there cuts with what reaches the vertex; the rest cuts nothing.
    {"cut-through-a-hole-vertex-going-on-inside",
     [] { expectCut(holeTouchingOuter(), {{1, -1}, {3, 3.5}, {5, 4}}, {10.027777777777779, 85.47222222222223}); }},
    {"cut-through-the-corner-where-two-holes-touch-going-on-inside",
     [] { expectCut({square(0, 0, 10), anti(2, 2, 2), anti(4, 4, 2)}, {{4, 3}, {7, 4.5}}, {1, 91}); }},
    {"cut-through-a-reflex-vertex-a-hole-touches-going-on-inside",
     [] {
       const TpolyXyValues notched{{{20, 20}, {20, 12}, {18, 10}, {20, 8}, {20, 0}, {0, 0}, {0, 20}, {20, 20}},
                                   {{15, 12}, {18, 10}, {15, 8}, {15, 12}}};
       expectCut(notched, {{15, 24}, {18, 10}, {15, 13}}, {28.71428571428571, 361.2857142857143});
       expectCut(notched, {{15, 24}, {18, 10}}, {28.71428571428571, 361.2857142857143});
     }},

    // A hole a hair inside the outer ring touches it there, once and for all: the clip changes
    // by what lies within the tolerance of where they meet, never more. Further off it is a hole
    // of its own.
    {"clip-through-a-hole-a-hair-inside-the-outer-ring",
     [] {
       for (const double y : {39.9999999, 39.99999}) {
         SCOPED_TRACE(y);
         expectClipPolygonNear({{{40, 40}, {0, 0}, {0, 40}, {40, 40}}, {{25, 38}, {23, y}, {27, y}, {25, 38}}},
                               {{0, 40}, {23, y}, {3, 22}, {0, 40}}, {y == 39.99999 ? 206.99998499999998 : 206.99999985});
       }
     }},
    {"clip-through-a-hole-whose-edge-lies-a-hair-inside-the-outer-ring",
     [] {
       const double x = 11.999999999999;
       expectClipPolygonNear({square(0, 0, 12), {{x, 4.9952941176470587}, {x, 8.9952941176470596}, {x - 2, 6.9952941176470587}, {x, 4.9952941176470587}}},
                             {{12, 0}, {x, 4.9952941176470587}, {6, 12}, {12, 0}}, {14.676853946927968});
     }},

    // A zero-width spike through a box's side or into the box bounds nothing: the box's clipper
    // answers as the general one, as for the ring without it. So for points repeated side by
    // side, and for a ring touching itself, which stays as it is given.
    {"box-clip-of-a-spike-through-a-side",
     [] { expectBoxAsLoop(0, 0, 10, 10, {{{2, 7}, {2, 9}, {8, 9}, {8, 8}, {12, 8}, {8, 8}, {8, 7}, {2, 7}}}, clip_surround, {12}); }},
    {"box-clip-of-a-spike-into-the-box",
     [] { expectBoxAsLoop(4, 1, 8, 9, {{{12, 0}, {6, 0}, {6, 2}, {6, 0}, {8, -4}, {12, 0}}}, clip_outside, {}); }},
    {"box-clip-of-repeated-points",
     [] { expectBoxAsLoop(0, 0, 10, 10, {{{2, 7}, {2, 7}, {12, 7}, {12, 7}, {12, 9}, {2, 9}, {2, 7}}}, clip_cut, {16}); }},
    {"box-clip-of-a-ring-touching-itself",
     [] {
       const TpolyXyValues lobes{{{2.59, 2.22}, {1.11, 2.22}, {1.11, 3.33}, {2.59, 2.22}, {0.37, 4.44}, {2.59, 3.33}, {2.59, 2.22}}};
       expectBoxAsLoop(2.22, 0.37, 3.33, 2.59, lobes, clip_cut, {0.1197875});
     }},

    // A loop whose edge leaves the object's edge a hair beyond the tolerance from it: the piece of
    // the object's edge running along the loop there bounds nothing, and the rest cuts the loop.
    {"clip-along-an-edge-leaving-it-a-hair-beyond-the-tolerance",
     [] {
       Tclipper c;
       const Txyvalues loop{{2.9999995, 8}, {5, 9}, {9, 9}, {11, 12}, {6, 12.000001001}, {3, 18}, {3.9999995, 10}, {2.9999995, 8}};
       EXPECT_EQ(c.clipToLoop(loop, {{{0, 0}, {0, 12}, {12, 12}, {12, 0}, {11, 0}, {11, 4}, {5, 4}, {5, 0}, {0, 0}}}, o_polyGon),
                 clip_cut);
       const std::vector<double> got = sortedAreas(createLineman(), c.results);
       ASSERT_EQ(got.size(), 1u);
       EXPECT_NEAR(std::abs(got[0]), 19.250001624999999, 1e-5);
     }},

    // A line clipped that sets out along the box's edge, within the tolerance of it, and leaves it
    // inside is kept: it is judged where it is clear of the edge.
    {"line-clip-setting-out-along-the-box-edge",
     [] {
       Tclipper c;
       EXPECT_EQ(c.clipToBox(0, 0, 10, 10, {{{12, 12}, {10, 10}, {2, 9.9999984}, {3, 7}}}, o_line), clip_cut);
       ASSERT_EQ(c.results.size(), 1u);
       EXPECT_NEAR(createLineman().linelength(c.results[0][0]), 11.162276142275303, 1e-9);
     }},

    // An object's edge running along the region's edge a hair off it, then on over a corner of the
    // region to the next edge: the stretch past the corner is clear of the boundary, and the piece
    // is kept by it.
    {"clip-along-an-edge-and-on-past-the-regions-corner",
     [] {
       Tclipper c;
       const Txyvalues notched{{0, 0}, {0, 12}, {12, 12}, {12, 0}, {8, 0}, {8, 2}, {1, 2}, {1, 0}, {0, 0}};
       const TpolyXyValues object{{{-3, 0}, {-3, 12}, {9, 12}, {9, 0}, {5, 1.5e-06}, {5, 2}, {-2, 2.000001999}, {-2, 0}, {-3, 0}}};
       EXPECT_EQ(c.clipToLoop(notched, object, o_polyGon), clip_cut);
       const std::vector<double> got = sortedAreas(createLineman(), c.results);
       ASSERT_EQ(got.size(), 1u);
       EXPECT_NEAR(std::abs(got[0]), 91.99999624285714, 1e-5);
     }},

    // A piece's end a rounding off the loop's vertex, outside both edges there, is put on the
    // vertex, where the cutter finds it again: it was left a hair off, found on neither edge, and
    // the piece cut nothing (turned scenes give such ends everywhere).
    {"clip-with-a-pieces-end-a-rounding-off-the-loops-vertex",
     [] {
       const Txyvalues loop{{-3.2417252063751221, 0.069207668304443359}, {-3.0117294788360596, -0.22062325477600098},
                            {-1.5625747442245483, 0.92935514450073242},  {0.50738644599914551, -1.6791234016418457},
                            {-0.94176828861236572, -2.8291019201278687}, {-0.48177695274353027, -3.4087637662887573},
                            {2.9961944818496704, -0.64881551265716553},  {0.23624622821807861, 2.8291559219360352},
                            {-3.2417252063751221, 0.069207668304443359}};
       const TpolyXyValues object{{{-2.9518942832946777, 0.29920339584350586}, {0.5260772705078125, 3.0591516494750977},
                                   {3.2860255241394043, -0.41881990432739258}, {-0.19194602966308594, -3.1787681579589844},
                                   {-0.65193736553192139, -2.5991061925888062}, {0.79721736907958984, -1.4491277933120728},
                                   {-1.272743821144104, 1.1593508720397949},    {-2.7218985557556152, 0.0093723535537719727},
                                   {-2.9518942832946777, 0.29920339584350586}}};
       Tclipper c;
       EXPECT_EQ(c.clipToLoop(loop, object, o_polyGon), clip_cut);
       const std::vector<double> got = sortedAreas(createLineman(), c.results);
       ASSERT_EQ(got.size(), 1u);
       EXPECT_NEAR(std::abs(got[0]), 11.910299830306846, 1e-5);
     }},

    // The object's edge running along the loop's edge, its end on the outer side of twice the
    // tolerance by a rounding: the piece along the edge goes, and the chain beside it is put on
    // the edge, each judging the end the same way.
    {"clip-along-an-edge-ending-a-rounding-beyond-twice-the-tolerance",
     [] {
       const Txyvalues loop{{0, 0}, {9.6000000000000014, 7.1999999999999993}, {2.4000000000000021, 16.800000000000001},
                            {-7.1999999999999993, 9.6000000000000014}, {0, 0}};
       const TpolyXyValues object{{{0.80000000000000004, 0.60000249999999999}, {10.4, 7.7999999999999998},
                                   {3.2000000000000011, 17.400000000000002}, {-6.3999999999999995, 10.200000000000001},
                                   {0.80000000000000004, 0.60000249999999999}}};
       Tclipper c;
       EXPECT_EQ(c.clipToLoop(loop, object, o_polyGon), clip_cut);
       const std::vector<double> got = sortedAreas(createLineman(), c.results);
       ASSERT_EQ(got.size(), 1u);
       EXPECT_NEAR(std::abs(got[0]), 131.99997908333336, 1e-5);
     }},

    // A loop passing a hair from where a hole touches the outer ring, at its corner: the hole's
    // piece, kept all but that hair, closes there and stays a hole of the answer.
    {"clip-passing-a-hair-from-a-hole-touching-the-outer-rings-corner",
     [] {
       const TpolyXyValues region{square(0, 0, 12), {{1e-12, 1e-12}, {3.000000000001, 1.000000000001}, {3.000000000001, 0.250000000001}, {1e-12, 1e-12}}};
       const Txyvalues loop{{0, 3e-06}, {3, -6}, {6, 1}, {1, 2}, {0, 2}, {0, 3e-06}};
       Tclipper c;
       EXPECT_EQ(c.clipToLoop(loop, region, o_polyGon), clip_cut);
       ASSERT_EQ(c.results.size(), 1u);
       double area = 0;
       for (size_t r = 0; r < c.results[0].size(); ++r) area += (r == 0 ? 1 : -1) * std::abs(createLineman().area(c.results[0][r]));
       EXPECT_NEAR(area, 8.160714285712265, 1e-5);
     }},
    // An object crossing a hole's tip a tolerance from its vertex, where two holes touch, in a
    // drawing a hundredth of a unit across: the faces are walked apart all the same.
    {"clip-through-a-hole-tip-a-tolerance-wide",
     [] {
       auto small = [](Txyvalues ring) {
         for (xyrec& p : ring) p = {p.x * 1e-3, p.y * 1e-3};
         return ring;
       };
       const TpolyXyValues region{
           small({{0, 0}, {-1.1980012059211731, 11.94005087018013}, {10.742049664258957, 13.138050213456154}, {11.94005087018013, 1.1980012059211731}, {0, 0}}),
           small({{2.585679292678833, 4.2795166373252869}, {5.6705251336097717, 3.5840123891830444}, {5.4708570241928101, 5.5740214884281158},
                  {4.2761862277984619, 7.4641965329647064}, {2.585679292678833, 4.2795166373252869}}),
           small({{2.585679292678833, 4.2795166373252869}, {0.79533644020557404, 2.089841291308403}, {2.8851795941591263, 1.294504851102829},
                  {2.585679292678833, 4.2795166373252869}})};
       const Txyvalues object = small({{2.6855114847421646, 3.2855123281478882}, {2.585679292678833, 4.2795166373252869},
                                       {11.540716513991356, 5.1780175417661667}, {11.640550568699837, 4.183012992143631},
                                       {2.6855114847421646, 3.2855123281478882}});
       Tclipper c;
       EXPECT_EQ(c.clipToPolygon(region, {object}, o_polyGon), clip_cut);
       double area = 0;
       for (const TpolyXyValues& p : c.results)
         for (size_t r = 0; r < p.size(); ++r) area += (r == 0 ? 1 : -1) * std::abs(createLineman().area(p[r]));
       EXPECT_NEAR(area, 7.495475766280563e-06, 2e-8);
     }},

    // An object's edge from a hole's vertex passing the tip of another hole a few tolerances off,
    // or from the outer ring's corner past a hole's vertex as near: every point sampled on the
    // piece lies within twice the tolerance of one ring or the other, and only a short stretch
    // between them is clear of both. The piece is judged there, where it was dropped as running
    // along the boundary and the clip was empty.
    {"clip-from-a-hole-vertex-past-another-holes-tip-a-few-tolerances-off",
     [] {
       const TpolyXyValues region{square(0, 0, 10), {{4, 4}, {6, 4}, {5, 6}, {4, 4}},
                                  {{5.000002, 6.000004}, {6.5, 8}, {4, 8}, {5.000002, 6.000004}}};
       expectClipPolygonNear(region, {{5.000002, 6.000004}, {8.5, 6.5}, {6, 3.5}, {5.000002, 6.000004}}, {4.425006320010063});
     }},
    {"clip-from-the-outer-rings-corner-past-a-hole-vertex-a-few-tolerances-off",
     [] {
       const TpolyXyValues region{square(0, 0, 10), {{4.1e-6, 4.1e-6}, {1, 3}, {3, 1}, {4.1e-6, 4.1e-6}}};
       expectClipPolygonNear(region, {{7.5, -4}, {7.5, 3}, {0, 0}, {7.5, -4}}, {10.964289814235283});
     }},

    // Holes side by side, each its own ring sharing a whole edge with the next, either way round:
    // the region is the outer ring less their union, as for one hole of their outline.
    {"clip-across-holes-sharing-an-edge",
     [] {
       const TpolyXyValues region{square(0, 0, 10), {{5, 6}, {6, 6}, {6, 5}, {5, 5}, {5, 6}},
                                  {{6, 6}, {6, 5}, {7, 5}, {7, 6}, {6, 6}}};
       expectClipPolygonNear(region, {{10, 0}, {3, 7}, {4, 9}, {10, 0}}, {4.166666666666668, 5.0});
       const TpolyXyValues three{square(0, 0, 10), {{2, 4}, {2, 3}, {3, 3}, {3, 4}, {2, 4}},
                                 {{1, 4}, {2, 4}, {2, 3}, {1, 3}, {1, 4}}, {{2, 4}, {2, 5}, {1, 5}, {1, 4}, {2, 4}}};
       expectClipPolygonNear(three, {{3, 8}, {4.283, 4.623}, {0.433, 1.29}, {3, 8}}, {1.1295099049003259, 5.600401903783267});
     }},

    // Holes side by side from one side of the outer ring to the other part the polygon: as a
    // region or as an object, square or turned, each part is clipped and nothing of the holes kept.
    {"clip-with-holes-sharing-an-edge-across-the-polygon",
     [] {
       for (const double turn : {0.0, 1.1}) {
         SCOPED_TRACE(turn);
         const double c = std::cos(turn), s = std::sin(turn);
         auto turned = [&](Txyvalues xy) {
           for (xyrec& p : xy) p = {c * p.x - s * p.y, s * p.x + c * p.y};
           return xy;
         };
         auto box = [&](double x1, double y1, double x2, double y2) {
           return turned({{x1, y1}, {x1, y2}, {x2, y2}, {x2, y1}, {x1, y1}});
         };
         const TpolyXyValues parted{turned(square(0, 0, 10)), box(0, 6, 5, 7), box(5, 6, 10, 7)};
         expectClipPolygon(parted, turned({{1, 6.5}, {6, 1}, {0, 6}, {1, 6.5}}), {3.6363636363636367});
         Tclipper k;
         EXPECT_EQ(k.clipToPolygon(parted, {box(2, 6.2, 9.1, 6.5)}, o_polyGon), clip_outside);
         EXPECT_EQ(k.clipToLoop(box(2, 6.2, 9.1, 6.5), parted, o_polyGon), clip_outside);
         EXPECT_EQ(k.clipToLoop(box(2, 5.5, 9, 8), parted, o_polyGon), clip_cut);
         expectAreasNear(k.results, {3.5, 7.0});
       }
       // One hole from side to side parts it just the same.
       expectClipPolygon({square(0, 0, 10), {{0, 6}, {0, 7}, {10, 7}, {10, 6}, {0, 6}}},
                         {{1, 6.5}, {6, 1}, {0, 6}, {1, 6.5}}, {3.6363636363636367});
     }},

    // A closed cutter inside that only goes there and back encloses nothing and cuts nothing, as
    // an open one inside does.
    {"cut-by-a-loop-there-and-back-inside",
     [] {
       Tclipper c;
       EXPECT_EQ(c.cutPolygon({square(0, 0, 10)}, {{1.5, 2.5}, {0.5, 4.5}, {1.5, 2.5}}), clip_invalid);
       EXPECT_EQ(c.cutPolygon({square(0, 0, 10)}, {{1.5, 2.5}, {0.5, 4.5}, {2, 2}, {1.5, 2.5}}), clip_surround);
       // A loop 2e-3 across with a line there and back hanging from it: little area for its length,
       // yet far wider than the tolerance, so it cuts its square out.
       const Txyvalues tailed{{1, 1}, {9, 1}, {9, 1.002}, {9.002, 1.002}, {9.002, 1}, {9, 1}, {1, 1}};
       EXPECT_EQ(c.cutPolygon({square(0, 0, 10)}, tailed), clip_surround);
       expectAreasNear(c.results, {4.000000000001339e-06, 99.999996});
       // A there and back 1e-6 apart, not quite a line, still cuts nothing.
       EXPECT_EQ(c.cutPolygon({square(0, 0, 10)}, {{1, 1}, {5, 1.000001}, {9, 1}, {5, 0.999999}, {1, 1}}), clip_invalid);
     }},

    // A prepared polygon takes a ring of no points as a hole that is not there.
    {"prepared-polygon-with-an-empty-hole",
     [] {
       const TpolyXyValues poly{square(0, 0, 10), {}};
       const TpreparedPolygon prepared(poly);
       EXPECT_TRUE(prepared.inPolygon(5, 5));
       EXPECT_FALSE(prepared.inPolygon(15, 5));
       EXPECT_EQ(createLineman().inPolygon(5, 5, poly), prepared.inPolygon(5, 5));
     }},

    // Far from the origin a clip works about the middle of its inputs: an offset changes nothing.
    // Inputs spreading so far that a rounding step nears the tolerance get no answer, said so,
    // where they got an empty one; the same scaled down are clipped.
    {"cut-far-from-the-origin",
     [] {
       auto far = [](Txyvalues ring) {
         for (xyrec& p : ring) p = {p.x + 1e8, p.y - 3e7};
         return ring;
       };
       Tclipper c;
       EXPECT_EQ(c.cutPolygon({far(square(0, 0, 10)), far({{0, 5}, {3, 3.5}, {3, 6.5}, {0, 5}})}, far({{1, -1}, {3, 3.5}, {5, 4}})),
                 clip_cut);
       const std::vector<double> got = sortedAreas(createLineman(), c.results);
       ASSERT_EQ(got.size(), 2u);
       EXPECT_NEAR(got[0], 10.027777777777779, 1e-7);
       EXPECT_NEAR(got[1], 85.47222222222223, 1e-7);
     }},
    // The widest spread is the same wherever the inputs lie: a square just within it clips a
    // triangle across its edges at the origin and billions out alike; just beyond, it is refused.
    {"clip-at-the-widest-spread",
     [] {
       const double widest = 0x1p48 * createTrig().equality;
       for (const double dx : {0.0, 1e9, 18.5 * 0x1p29, -7.3e9}) {
         SCOPED_TRACE(dx);
         // The triangle reaches 0.2 h beyond the square: together they spread 1.1 h from their middle.
         for (const double h : {widest * 0.999 / 1.1, widest * 1.001 / 1.1}) {
           const Txyvalues loop{{dx - h, -h}, {dx - h, h}, {dx + h, h}, {dx + h, -h}, {dx - h, -h}};
           const TpolyXyValues triangle{{{dx - 0.5 * h, -0.6 * h}, {dx + 0.2 * h, 0.9 * h}, {dx + 1.2 * h, -0.3 * h},
                                         {dx - 0.5 * h, -0.6 * h}}};
           Tclipper c;
           if (h > widest / 1.1) {
             EXPECT_EQ(c.clipToLoop(loop, triangle, o_polyGon), clip_unknown);
             EXPECT_EQ(c.cutPolygon({loop}, triangle[0]), clip_unknown);
             continue;
           }
           const double inside = 1.1424705882352941 * h * h;  // GEOS, for h = 1 at the origin
           EXPECT_EQ(c.clipToLoop(loop, triangle, o_polyGon), clip_cut);
           expectAreasNear(c.results, {inside});
           EXPECT_EQ(c.clipToBox(dx - h, -h, dx + h, h, triangle, o_polyGon), clip_cut);
           expectAreasNear(c.results, {inside});
         }
       }
     }},
    // A polygon 4e9 across spreads beyond the widest spread: refused, though GEOS answers
    // 5.52e16 for it; scaled down 1e4 times it is clipped, to GEOS's answer scaled likewise.
    {"clip-of-inputs-spreading-billions-wide",
     [] {
       TpolyXyValues object{{{-5276370563.325426, 4205968157.4713435}, {-4751600500.359226, -440408589.8612747},
                             {-4694340077.8244295, -558842516.9178587}, {-4667958021.050647, -594038721.3876458},
                             {-4638309457.018396, -626531003.2330277}, {-4605669929.80726, -656017389.7889917},
                             {-4570342780.532633, -682223844.2005001}, {-4532656328.192379, -704906812.2316018},
                             {-4492960818.377196, -723855485.7790259}, {-5276370563.325426, 4205968157.4713435}}};
       Txyvalues triangle{{-5473257196.014614, 1865238393.2954373},
                          {-2160759580.201771, 1865238393.2954373},
                          {-2160759580.201771, -803790842.6072502},
                          {-5473257196.014614, 1865238393.2954373}};
       Tclipper c;
       c.results = {{square(0, 0, 1)}};
       EXPECT_EQ(c.clipToLoop(triangle, object, o_polyGon), clip_unknown);
       EXPECT_TRUE(c.results.empty());
       for (xyrec& p : object[0]) p = {p.x * 1e-4, p.y * 1e-4};
       for (xyrec& p : triangle) p = {p.x * 1e-4, p.y * 1e-4};
       EXPECT_EQ(c.clipToLoop(triangle, object, o_polyGon), clip_cut);
       expectAreasNear(c.results, {552194114.5358636});
     }},

    // A closed cutter cuts wherever it starts.
    {"closed-cutter-starting-inside",
     [] { expectCut({square(0, 0, 10)}, {{8, 5}, {12, 3}, {12, 7}, {8, 5}}, {2, 98}); }},
    {"closed-cutter-starting-outside",
     [] { expectCut({square(0, 0, 10)}, {{12, 3}, {12, 7}, {8, 5}, {12, 3}}, {2, 98}); }},
};

TEST(GeometryBoundaries, EachCaseGivesTheRightAnswer) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.id);
    c.check();
  }
}

}  // namespace
