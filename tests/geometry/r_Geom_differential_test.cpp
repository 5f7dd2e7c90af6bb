// The differential fuzz target's corpus (tests/fuzz/corpus/geometry), replayed against GEOS: every
// scene it holds once showed the kernel a new path or a wrong answer, and each must now agree
// (tests/fuzz/geometry_differential.h says what is compared and what the tolerance decides).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#ifdef KESTROVA_HAVE_GEOS
#include "tests/fuzz/geometry_differential.h"
#include "tests/fuzz/geometry_keyholes.h"
#endif

namespace {

TEST(GeometryAgainstGeos, FuzzCorpusAgrees) {
#ifndef KESTROVA_HAVE_GEOS
  GTEST_SKIP() << "built without GEOS (libgeos-dev)";
#else
  const std::filesystem::path folder = std::filesystem::path(KESTROVA_SOURCE_DIR) / "tests/fuzz/corpus/geometry";
  ASSERT_TRUE(std::filesystem::is_directory(folder)) << folder;
  long scenes = 0, compared = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const geomfuzz::Report r = geomfuzz::check(bytes.data(), bytes.size());
    for (const std::string& fault : r.faults) ADD_FAILURE() << entry.path().filename().string() << ": " << fault;
    ++scenes;
    compared += r.compared;
  }
  EXPECT_GT(scenes, 0);
  EXPECT_GT(compared, scenes);  // most scenes are made and compared many ways
#endif
}

// A region with a notch up from its bottom (x 2..10, y 0..3) and an object with a wider notch
// (x -2..6) whose top edge rises from the region's notch top to a rise above it: about twice the
// tolerance, the edge passes the region's notch corner at about the tolerance and ends at the band
// the clips leave to the boundary. Every comparison of the harness, at rises a hair either side of
// that and offsets where a rounding step is a larger share of it. Off the origin, at a rise of
// exactly twice the tolerance, the clips kept the region's leg inside the object's notch (area 78
// where GEOS gives 72.0).
TEST(GeometryAgainstGeos, NotchEdgeAboutTwiceTheToleranceAgreesAcrossRisesAndOffsets) {
#ifndef KESTROVA_HAVE_GEOS
  GTEST_SKIP() << "built without GEOS (libgeos-dev)";
#else
  for (const double off : {0.0, 1.0, -50000.0, 1e5, 1e6, -3e6, 1e8}) {
    SCOPED_TRACE(off);
    for (int k = -50; k <= 50; ++k) {
      const double rise = 2e-6 + k * 2e-8;
      SCOPED_TRACE(rise);
      auto at = [&](double x, double y) { return xyrec{x + off, y + off}; };
      geomfuzz::Scene s;
      s.region = {{at(0, 0), at(2, 0), at(2, 3), at(10, 3), at(10, 0), at(12, 0), at(12, 12), at(0, 12), at(0, 0)}};
      s.object = {{at(-4, 0), at(-2, 0), at(-2, 3), at(6, 3 + rise), at(6, 0), at(8, 0), at(8, 12), at(-4, 12), at(-4, 0)}};
      s.kernelRegion = s.region;
      s.kernelObject = s.object;
      // A box through the leg and the notches, a cutter up through the leg, the notch edge as a
      // path, and points in the leg, the middle and the right leg.
      s.bx1 = at(1, 1).x;
      s.by1 = at(1, 1).y;
      s.bx2 = at(7, 11).x;
      s.by2 = at(7, 11).y;
      s.cutter = {at(1, -1), at(1, 13)};
      s.path = {at(-2, 3), at(6, 3 + rise), at(6, 1)};
      s.points = {at(1, 1), at(4, 6), at(11, 1)};
      geomfuzz::geosOrigin() = geomfuzz::localOrigin(s.region, s.object);
      const double far = std::max(geomfuzz::largest(s.region), geomfuzz::largest(s.object));
      s.nearTolerance = std::nextafter(far, INFINITY) - far > createTrig().equality / 128;
      const geomfuzz::Report r = geomfuzz::checkScene(s);
      for (const std::string& fault : r.faults) ADD_FAILURE() << fault;
    }
  }
#endif
}

// Outlines clipped by their own copies with every side moved in, out or either way by 0 to four
// tolerances (geometry_near_copy.h): rectangles, rectilinear outlines, regular polygons upright and
// turned and a real coastline, 1e-2 to 1e6 wide and up to 100 widths from the origin, each way round,
// with and without holes, clipped as a loop, a polygon and a box. The answer keeps what GEOS keeps
// within a band of twice the tolerance about every edge, and never nothing where GEOS keeps more.
// The full family is 63,360 cases; the tests run every 89th, and GEOMETRY_MOVED_COPY_ALL=1 runs all.
// The coastline at 1e-2 is left out: its narrowest necks are then a third of the tolerance, a ring
// touching itself to the kernel.
TEST(GeometryAgainstGeos, OutlinesClippedByTheirOwnMovedCopiesKeepWhatGeosKeeps) {
#ifndef KESTROVA_HAVE_GEOS
  GTEST_SKIP() << "built without GEOS (libgeos-dev)";
#else
  using geomfuzz::Outline;
  using geomfuzz::Way;
  const bool all = std::getenv("GEOMETRY_MOVED_COPY_ALL") != nullptr;
  long index = 0, cases = 0;
  for (int shape = 0; shape < static_cast<int>(Outline::Count); ++shape)
    for (const double angle : {0.0, 0.3})
      for (const double extent : {1e-2, 0.1, 1.0, 1e2, 1e4, 1e6})
        for (const double offset : {0.0, 100.0})
          for (const double by : {0.0, 1e-12, 1e-9, 1e-7, 5e-7, 1e-6, 1.5e-6, 2e-6, 3e-6, 4e-6})
            for (const Way way : {Way::In, Way::Out, Way::Both})
              for (int holes = 0; holes < 4; ++holes)
                for (const bool swapped : {false, true}) {
                  if (!all && index++ % 89 != 0) continue;
                  const auto outline = static_cast<Outline>(shape);
                  if ((outline == Outline::Coast || outline == Outline::CoastCoarse) && extent < 0.1) continue;
                  geomfuzz::MovedCopy m{outline, angle, extent, offset, by, way, swapped, (holes & 1) != 0,
                                        (holes & 2) != 0};
                  const geomfuzz::Report r = geomfuzz::checkMovedCopy(m);
                  for (const std::string& fault : r.faults)
                    ADD_FAILURE() << "shape " << shape << " angle " << angle << " extent " << extent << " offset "
                                  << offset << " by " << by << " way " << static_cast<int>(way) << " holes " << holes
                                  << " swapped " << swapped << ": " << fault;
                  cases += r.compared > 0;
                }
  EXPECT_GT(cases, all ? 60000 : 650);
#endif
}

// Keyholes (a hole joined to its outer ring along a line there and back, by hand and by the
// kernel's own cuts, two holes joined in turn) and slits 1e-9 to 1e-6 wide, clipped by near
// copies of themselves, boxes across the line and round the hole, random boxes and triangles, each
// way round, as loops, polygons and boxes, cut, and the answers clipped again (geometry_keyholes.h):
// every answer's area within the band of GEOS's for the shapes made valid, and no two pieces over
// one another. The family is 20,000 scenes; the tests run 1,500, and GEOMETRY_KEYHOLES_ALL=1 all.
TEST(GeometryAgainstGeos, KeyholesAndSlitsAsObjectAndRegionKeepWhatGeosKeeps) {
#ifndef KESTROVA_HAVE_GEOS
  GTEST_SKIP() << "built without GEOS (libgeos-dev)";
#else
  const uint64_t scenes = std::getenv("GEOMETRY_KEYHOLES_ALL") != nullptr ? 20000 : 1500;
  long compared = 0;
  for (uint64_t seed = 0; seed < scenes; ++seed) {
    const geomfuzz::Report r = geomfuzz::checkKeyholes(seed);
    for (const std::string& fault : r.faults) ADD_FAILURE() << "seed " << seed << ": " << fault;
    compared += r.compared;
  }
  EXPECT_GT(compared, static_cast<long>(scenes) * 5);
#endif
}

}  // namespace
