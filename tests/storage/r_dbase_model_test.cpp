// The stateful random test of dBase tables (tests/storage/dbf_model.h) on the inputs its fuzz
// target kept (tests/fuzz/corpus/dbase_model): after every step dbfread and GDAL read what the
// model holds, or the step was refused with a reason and the table is unchanged. The inputs are
// shared among a few tests, which the test runner may run side by side.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/r_base.h"
#include "tests/storage/dbf_model.h"
#include "tests/support/testenv.h"

namespace {

constexpr int kShares = 4;

struct DbfModel : ::testing::TestWithParam<int> {
  void SetUp() override { createOs(); }
  void TearDown() override { freeOs(); }
};

TEST_P(DbfModel, KeptInputsAgreeWithOutsideReaders) {
  dbfmodel::Oracle oracle;
  if (!oracle.ready()) GTEST_SKIP() << "python3-dbfread or python3-gdal missing";
  const std::filesystem::path corpus = testenv::sourceDir() + "tests/fuzz/corpus/dbase_model";
  std::vector<std::filesystem::path> inputs;
  for (const auto& e : std::filesystem::directory_iterator(corpus)) inputs.push_back(e.path());
  std::sort(inputs.begin(), inputs.end());
  ASSERT_GE(inputs.size(), size_t(kShares));
  testenv::writeFile("model/.keep", "");
  const std::string work = testenv::tempDir() + "model/";
  for (size_t i = size_t(GetParam()); i < inputs.size(); i += kShares) {
    std::ifstream f(inputs[i], std::ios::binary);
    std::ostringstream bytes;
    bytes << f.rdbuf();
    const std::string b = bytes.str();
    EXPECT_EQ(dbfmodel::runInput(reinterpret_cast<const uint8_t*>(b.data()), b.size(), oracle, work), "") << inputs[i].filename();
  }
}

INSTANTIATE_TEST_SUITE_P(Shares, DbfModel, ::testing::Range(0, kShares));

}  // namespace
