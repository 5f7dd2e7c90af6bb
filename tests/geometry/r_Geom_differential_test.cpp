// The differential fuzz target's corpus (tests/fuzz/corpus/geometry), replayed against GEOS: every
// scene it holds once showed the kernel a new path or a wrong answer, and each must now agree
// (tests/fuzz/geometry_differential.h says what is compared and what the tolerance decides).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#ifdef KESTROVA_HAVE_GEOS
#include "tests/fuzz/geometry_differential.h"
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

}  // namespace
