// One running copy per shared folder: where no folder takes the lock (the shared folder lies
// below a file, so nothing stands for it), it is taken in the first runtime folder where its file
// can be made, so copies whose runtime folder is missing, a file, or one where nothing can be made
// still find each other; the holder's window reaches the next start; a holder's end frees it.
#include "platform/instance.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/testenv.h"

namespace {
TEST(InstanceLock, TakenInTheFirstFolderWhereItsFileCanBeMade) {
  const std::string good = testenv::tempDir() + "run/";
  testenv::writeFile("run/.keep", "");
  const std::string file = testenv::writeFile("not-a-folder", "");
  // A folder of this process's where no file can be made, as an unwritable runtime folder is.
  const std::vector<std::string> folders = {testenv::tempDir() + "missing/", file + "/", "/proc/self/", good};
  const std::string a = file + "/shared/a", b = file + "/shared/b";
  platform::TinstanceLock first;
  ASSERT_EQ(first.acquire("Prog", a, folders), platform::TinstanceLock::Result::Held) << first.error();
  EXPECT_EQ(first.path().rfind(good, 0), 0u) << first.path();
  first.announce(":7", 0x2a00005);
  {
    platform::TinstanceLock second;
    ASSERT_EQ(second.acquire("Prog", a, folders), platform::TinstanceLock::Result::Running);
    EXPECT_EQ(second.path(), first.path());
    std::string display;
    unsigned long window = 0;
    ASSERT_TRUE(second.runningWindow(display, window, 0));
    EXPECT_EQ(display, ":7");
    EXPECT_EQ(window, 0x2a00005ul);
    // Another shared folder is another lock.
    platform::TinstanceLock other;
    EXPECT_EQ(other.acquire("Prog", b, folders), platform::TinstanceLock::Result::Held);
  }
  // Nowhere to make it: the caller runs unguarded and hears why.
  platform::TinstanceLock none;
  EXPECT_EQ(none.acquire("Prog", a, {testenv::tempDir() + "missing/"}), platform::TinstanceLock::Result::NoLock);
  EXPECT_FALSE(none.error().empty());
}

// The shared folder named another way (a home reached through a link, a slash more) is the same
// folder: one lock.
TEST(InstanceLock, OneFolderNamedTwoWaysIsOneLock) {
  namespace fs = std::filesystem;
  testenv::writeFile("run/.keep", "");
  testenv::writeFile("real/Documents/.keep", "");
  fs::create_directory_symlink(testenv::tempDir() + "real", testenv::tempDir() + "link");
  const std::vector<std::string> folders = {testenv::tempDir() + "run/"};
  platform::TinstanceLock first;
  ASSERT_EQ(first.acquire("Prog", testenv::tempDir() + "real/Documents/Kestrova/", folders),
            platform::TinstanceLock::Result::Held);
  for (const std::string& other : {testenv::tempDir() + "link/Documents/Kestrova/", testenv::tempDir() + "real//Documents/./Kestrova"}) {
    SCOPED_TRACE(other);
    platform::TinstanceLock second;
    EXPECT_EQ(second.acquire("Prog", other, folders), platform::TinstanceLock::Result::Running);
  }
}

TEST(InstanceLock, AHoldersEndFreesItAndWhatItAnnouncedGoes) {
  testenv::writeFile("run/.keep", "");
  const std::vector<std::string> folders = {testenv::tempDir() + "run/"};
  const std::string shared = testenv::writeFile("not-a-folder", "") + "/shared";
  {
    platform::TinstanceLock first;
    ASSERT_EQ(first.acquire("Prog", shared, folders), platform::TinstanceLock::Result::Held);
    first.announce(":7", 42);
  }
  platform::TinstanceLock next;
  ASSERT_EQ(next.acquire("Prog", shared, folders), platform::TinstanceLock::Result::Held);
  std::string display;
  unsigned long window = 0;
  EXPECT_FALSE(next.runningWindow(display, window, 0)) << "the window of a copy that ended";
}
}  // namespace

namespace {
// The lock lies in the shared folder itself: starts given other runtime folders (a shell without
// XDG_RUNTIME_DIR, another TMPDIR) find the copy that shares their files. Where that folder holds
// no lock (read-only), it goes to the runtime folder as before.
TEST(InstanceLock, StartsWithOtherRuntimeFoldersFindTheCopyOfTheirSharedFolder) {
  namespace fs = std::filesystem;
  for (const char* f : {"runA/.keep", "runB/.keep", "shared/.keep"}) testenv::writeFile(f, "");
  const std::string shared = testenv::tempDir() + "shared/";
  platform::TinstanceLock first;
  ASSERT_EQ(first.acquire("Prog", shared, {testenv::tempDir() + "runA/"}), platform::TinstanceLock::Result::Held);
  EXPECT_EQ(first.path(), shared + ".Prog.lock");
  first.announce(":3", 77);
  for (const std::vector<std::string>& elsewhere :
       {std::vector<std::string>{testenv::tempDir() + "runB/"}, std::vector<std::string>{}}) {
    SCOPED_TRACE(elsewhere.size());
    platform::TinstanceLock second;
    ASSERT_EQ(second.acquire("Prog", shared, elsewhere), platform::TinstanceLock::Result::Running);
    std::string display;
    unsigned long window = 0;
    ASSERT_TRUE(second.runningWindow(display, window, 0));
    EXPECT_EQ(display, ":3");
    EXPECT_EQ(window, 77ul);
  }
  // A shared folder where no file can be made: the runtime folder holds it.
  platform::TinstanceLock unwritable;
  EXPECT_EQ(unwritable.acquire("Prog", "/proc/self/", {testenv::tempDir() + "runB/"}), platform::TinstanceLock::Result::Held);
  EXPECT_EQ(unwritable.path().rfind(testenv::tempDir() + "runB/", 0), 0u) << unwritable.path();
}
}  // namespace
