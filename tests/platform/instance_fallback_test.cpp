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
}  // namespace
