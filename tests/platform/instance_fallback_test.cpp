// One running copy per shared folder also where the shared folder's own lock file cannot be used:
// starts from shells with other runtime folders (no XDG_RUNTIME_DIR, another TMPDIR) must still
// find each other, or the second empties the first's log in the shared folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/instance.h"
#include "tests/support/testenv.h"

namespace {
TEST(InstanceLockFallback, StartsWithOtherRuntimeFoldersFindEachOtherWhereTheSharedFileCannotBeUsed) {
  namespace fs = std::filesystem;
  struct Case {
    const char* what;
    void (*spoil)(const std::string& lockFile);
  };
  const Case cases[] = {
      {"a folder where the lock file would be", [](const std::string& f) { fs::create_directories(f); }},
      {"a dangling link where the lock file would be",
       [](const std::string& f) { fs::create_symlink("/nonexistent/lock", f); }},
      // As a start of the program as another user leaves it (root's, through sudo; or unreadable).
      {"a lock file this user cannot open for writing",
       [](const std::string& f) {
         testenv::writeFile(f.substr(testenv::tempDir().size()), "");
         chmod(f.c_str(), 0400);
       }},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dir = "fb" + std::to_string(++n) + "/";
    for (const char* f : {"runA/.keep", "runB/.keep", "shared/.keep"}) testenv::writeFile(dir + f, "");
    const std::string shared = testenv::tempDir() + dir + "shared/";
    c.spoil(shared + ".Prog.lock");
    platform::TinstanceLock first, second;
    ASSERT_EQ(first.acquire("Prog", shared, {testenv::tempDir() + dir + "runA/"}), platform::TinstanceLock::Result::Held);
    // Root opens a 0400 file for writing all the same: that case shows only as another user.
    EXPECT_EQ(second.acquire("Prog", shared, {testenv::tempDir() + dir + "runB/"}),
              platform::TinstanceLock::Result::Running)
        << "first holds " << first.path() << ", second holds " << second.path();
  }
}

// Where the shared folder's file cannot be used, the window is told in every runtime folder: a
// start given another XDG_RUNTIME_DIR finds it through the one they share (the session's), and
// not through what a copy that ended left in its own.
TEST(InstanceLockFallback, TheWindowIsFoundThroughARuntimeFolderBothStartsShare) {
  namespace fs = std::filesystem;
  for (const char* f : {"tw/runA/.keep", "tw/runB/.keep", "tw/session/.keep", "tw/shared/.keep"}) testenv::writeFile(f, "");
  const std::string at = testenv::tempDir() + "tw/", shared = at + "shared/";
  fs::create_directories(shared + ".Prog.lock");
  {
    platform::TinstanceLock earlier;
    ASSERT_EQ(earlier.acquire("Prog", shared, {at + "runB/"}), platform::TinstanceLock::Result::Held);
    earlier.announce(":4", 11);
  }
  platform::TinstanceLock first, second;
  ASSERT_EQ(first.acquire("Prog", shared, {at + "runA/", at + "session/"}), platform::TinstanceLock::Result::Held);
  ASSERT_EQ(second.acquire("Prog", shared, {at + "runB/", at + "session/"}), platform::TinstanceLock::Result::Running);
  std::string display;
  unsigned long window = 0;
  EXPECT_FALSE(second.runningWindow(display, window, 0)) << "not yet told, yet found " << display << " " << window;
  first.announce(":5", 99);
  ASSERT_TRUE(second.runningWindow(display, window, 0));
  EXPECT_EQ(display, ":5");
  EXPECT_EQ(window, 99ul);
}
// A shared folder that cannot be made (a home on a read-only mount) has the nearest folder of
// the user's above it stand for it: starts with other runtime folders find each other there and
// the window through the runtime folder they share, and nothing is written in the home.
TEST(InstanceLockFallback, AMissingSharedFolderIsStoodForByTheNearestFolderAboveIt) {
  namespace fs = std::filesystem;
  for (const char* f : {"ms/runA/.keep", "ms/runB/.keep", "ms/session/.keep"}) testenv::writeFile(f, "");
  const std::string at = testenv::tempDir() + "ms/", home = at + "home/";
  fs::create_directories(home);
  const std::string shared = home + "Documents/Ombrant/Kestrova/version 8/";
  {
    platform::TinstanceLock first, second;
    ASSERT_EQ(first.acquire("Prog", shared, {at + "runA/", at + "session/"}), platform::TinstanceLock::Result::Held);
    ASSERT_EQ(second.acquire("Prog", shared, {at + "runB/", at + "session/"}), platform::TinstanceLock::Result::Running)
        << "first holds " << first.path() << ", second holds " << second.path();
    EXPECT_EQ(second.path(), home);
    first.announce(":5", 99);
    std::string display;
    unsigned long window = 0;
    ASSERT_TRUE(second.runningWindow(display, window, 0));
    EXPECT_EQ(window, 99ul);
    EXPECT_TRUE(fs::is_empty(home));
  }
  platform::TinstanceLock after;
  EXPECT_EQ(after.acquire("Prog", shared, {at + "runB/"}), platform::TinstanceLock::Result::Held);
}
}  // namespace
