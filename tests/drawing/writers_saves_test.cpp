// The drawing's writers over the file a user already has: a drawing and its values as text or a
// table go through links, reach every name of a file of two, keep owner, mode and attributes, and
// refuse a read-only file with a message naming it.
#include <gtest/gtest.h>

#include <string>

#include "tests/drawing/drafixture.h"
#include "tests/platform/savecases.h"
#include "tests/support/log_since.h"

namespace {
struct DrawingSaves : drafix::DraTest {
  std::string said() const { return log.lines(); }
  void forget() { log.mark(); }
  testenv::LogSince log;
};

TEST_F(DrawingSaves, EveryWriterKeepsTheUsersFile) {
  TgobArray d;
  d.addColumn("name", "", ftString);
  for (int i = 0; i < 5; ++i) d.add(o_line, Txyvalues{{0, 0}, {double(i), 1}});
  savecases::expectEveryWriterKeepsTheUsersFile(
      {{"drawing.dra", [&](const std::string& f) { return SaveDraFile(d, f); }},
       {"values.csv", [&](const std::string& f) { return d.SaveAttributes(f, true, false); }},
       {"values.dbf", [&](const std::string& f) { return d.SaveAttributes(f, true, false); }}},
      [&] { return said(); }, [&] { forget(); });
}
}  // namespace
