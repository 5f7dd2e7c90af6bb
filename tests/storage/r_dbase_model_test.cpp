// The stateful random test of dBase tables (tests/storage/dbf_model.h) on the inputs its fuzz
// target kept (tests/fuzz/corpus/dbase_model) and on inputs of a fixed generator: after every
// step dbfread and GDAL read what the model holds, or the step was refused with a reason and
// the table is unchanged.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "core/r_base.h"
#include "tests/storage/dbf_model.h"
#include "tests/support/testenv.h"

namespace {

struct DbfModel : ::testing::Test {
  void SetUp() override { createOs(); }
  void TearDown() override { freeOs(); }
  static std::string folder() {
    testenv::writeFile("model/.keep", "");
    return testenv::tempDir() + "model/";
  }
};

TEST_F(DbfModel, TheKeptInputsAgreeWithOutsideReaders) {
  dbfmodel::Oracle oracle;
  if (!oracle.ready()) GTEST_SKIP() << "python3-dbfread or python3-gdal missing";
  const std::filesystem::path corpus = testenv::sourceDir() + "tests/fuzz/corpus/dbase_model";
  ASSERT_TRUE(std::filesystem::is_directory(corpus));
  const std::string work = folder();
  int inputs = 0;
  for (const auto& e : std::filesystem::directory_iterator(corpus)) {
    std::ifstream f(e.path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << f.rdbuf();
    const std::string b = bytes.str();
    EXPECT_EQ(dbfmodel::runInput(reinterpret_cast<const uint8_t*>(b.data()), b.size(), oracle, work), "") << e.path().filename();
    ++inputs;
  }
  EXPECT_GT(inputs, 0);
}

TEST_F(DbfModel, GeneratedInputsAgreeWithOutsideReaders) {
  dbfmodel::Oracle oracle;
  if (!oracle.ready()) GTEST_SKIP() << "python3-dbfread or python3-gdal missing";
  const std::string work = folder();
  std::mt19937 random(20240611);
  for (int i = 0; i < 24; ++i) {
    std::string b(400, '\0');
    for (char& c : b) c = char(random());
    EXPECT_EQ(dbfmodel::runInput(reinterpret_cast<const uint8_t*>(b.data()), b.size(), oracle, work), "") << "input " << i;
  }
}

}  // namespace
