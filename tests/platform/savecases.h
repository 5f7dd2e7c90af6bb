// The files a user already has, as every writer must treat them: a save through a symbolic link
// (beside it, into another folder, or leading to no file yet) writes the file the link leads to
// and leaves the link; a file of two names gets the new contents under both; the owner, the group,
// the mode and the extended attributes stay; a read-only file is refused with a message naming it.
#pragma once
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "tests/support/testenv.h"

namespace savecases {

struct Writer {
  const char* name;  // the file it writes: the extension some writers go by
  std::function<bool(const std::string& path)> write;
  bool sameBytes = true;        // false: each save differs (a time stamp), only a change is checked
  std::string old = "old contents\r\n";  // what the user's file holds before the save
  bool edits = false;  // changes the file it finds, so a link leading nowhere has nothing to give
};

inline std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void put(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

inline std::vector<std::string> namesIn(const std::string& folder) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(folder)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

inline std::vector<std::string> sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

inline std::string linkText(const std::string& path) {
  char buf[4096];
  const ssize_t n = ::readlink(path.c_str(), buf, sizeof buf);
  return n < 0 ? std::string("(not a link)") : std::string(buf, size_t(n));
}

inline std::string attribute(const std::string& path, const char* name) {
  char buf[256];
  const ssize_t n = ::getxattr(path.c_str(), name, buf, sizeof buf);
  return n < 0 ? std::string("(none)") : std::string(buf, size_t(n));
}

// Runs `save` in a child that kills itself the `nth` time a copy into a file of several names
// reaches `step` (see probeCopyStepsForTesting); true when it died so.
inline bool killedAtStep(const std::string& step, int nth, const std::function<void()>& save) {
  const pid_t child = ::fork();
  if (child == 0) {
    int seen = 0;
    platform::probeCopyStepsForTesting([&](std::string_view s) {
      if (s == step && ++seen == nth) ::raise(SIGKILL);
    });
    save();
    ::_exit(0);
  }
  int status = 0;
  return child > 0 && ::waitpid(child, &status, 0) == child && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// Runs every writer against every shape of file, each in a folder of its own below the test's.
// `said` gives what the writers said last (an error text, the log), cleared by `forget`.
inline void expectEveryWriterKeepsTheUsersFile(const std::vector<Writer>& writers,
                                               const std::function<std::string()>& said,
                                               const std::function<void()>& forget) {
  namespace fs = std::filesystem;
  for (size_t i = 0; i < writers.size(); ++i) {
    const Writer& w = writers[i];
    SCOPED_TRACE(w.name);
    const std::string base = testenv::tempDir() + "keep" + std::to_string(i) + "/";
    const std::string name = w.name;
    // What the writer makes of a plain file: the bytes each shape must end with.
    const std::string plain = base + "plain/" + name;
    put(plain, w.old);
    ASSERT_TRUE(w.write(plain)) << said();
    const std::string fresh = slurp(plain);
    ASSERT_FALSE(fresh.empty());
    auto expectNew = [&](const std::string& path) {
      const std::string got = slurp(path);
      if (w.sameBytes)
        EXPECT_TRUE(got == fresh) << path << ": " << got.size() << " bytes, not the " << fresh.size() << " expected";
      else
        EXPECT_TRUE(!got.empty() && got != w.old) << path << " kept its old contents";
    };

    {  // a link beside its file
      SCOPED_TRACE("link");
      const std::string dir = base + "link/";
      put(dir + "real-" + name, w.old);
      fs::create_symlink("real-" + name, dir + name);
      EXPECT_TRUE(w.write(dir + name)) << said();
      EXPECT_EQ(linkText(dir + name), "real-" + name);
      expectNew(dir + "real-" + name);
      EXPECT_EQ(namesIn(dir), sorted({name, "real-" + name}));
    }
    if (!w.edits) {  // a link leading to no file yet: the file is made where it points
      SCOPED_TRACE("dangling link");
      const std::string dir = base + "dangling/";
      fs::create_directories(dir);
      fs::create_symlink("made-" + name, dir + name);
      EXPECT_TRUE(w.write(dir + name)) << said();
      EXPECT_EQ(linkText(dir + name), "made-" + name);
      expectNew(dir + "made-" + name);
      EXPECT_EQ(namesIn(dir), sorted({"made-" + name, name}));
    }
    {  // a link into another folder, as a dotfile manager keeps them
      SCOPED_TRACE("link to another folder");
      const std::string dir = base + "away/", other = base + "kept/";
      put(other + name, w.old);
      fs::create_directories(dir);
      fs::create_symlink("../kept/" + name, dir + name);
      EXPECT_TRUE(w.write(dir + name)) << said();
      EXPECT_EQ(linkText(dir + name), "../kept/" + name);
      expectNew(other + name);
      EXPECT_EQ(namesIn(dir), std::vector<std::string>{name});
      EXPECT_EQ(namesIn(other), std::vector<std::string>{name});
    }
    {  // two names of one file: both get the new contents
      SCOPED_TRACE("hard link");
      const std::string dir = base + "hard/";
      put(dir + name, w.old);
      fs::create_hard_link(dir + name, dir + "twin");
      struct stat before {};
      ASSERT_EQ(::stat((dir + name).c_str(), &before), 0);
      EXPECT_TRUE(w.write(dir + name)) << said();
      expectNew(dir + name);
      EXPECT_EQ(slurp(dir + "twin"), slurp(dir + name));
      struct stat after {};
      ASSERT_EQ(::stat((dir + name).c_str(), &after), 0);
      EXPECT_EQ(after.st_ino, before.st_ino);
      EXPECT_EQ(after.st_nlink, 2u);
      EXPECT_EQ(namesIn(dir), sorted({name, "twin"}));
    }
    {  // read-only: refused, untouched, the message names it
      SCOPED_TRACE("read-only");
      const std::string dir = base + "ro/";
      put(dir + name, w.old);
      ASSERT_EQ(::chmod((dir + name).c_str(), 0444), 0);
      forget();
      EXPECT_FALSE(w.write(dir + name));
      EXPECT_NE(said().find(dir + name), std::string::npos) << said();
      EXPECT_EQ(slurp(dir + name), w.old);
      EXPECT_EQ(namesIn(dir), std::vector<std::string>{name});
    }
    {  // the mode, an extended attribute, and (where the test may give files away) the owner
      SCOPED_TRACE("mode, attribute and owner");
      const std::string dir = base + "attr/";
      put(dir + name, w.old);
      ASSERT_EQ(::chmod((dir + name).c_str(), 0640), 0);
      const bool tagged = ::setxattr((dir + name).c_str(), "user.kestrova.tag", "kept", 4, 0) == 0;
      const bool root = ::geteuid() == 0;
      if (root) {
        ASSERT_EQ(::chown((dir + name).c_str(), 4242, 4343), 0);
      }
      EXPECT_TRUE(w.write(dir + name)) << said();
      expectNew(dir + name);
      struct stat st {};
      ASSERT_EQ(::stat((dir + name).c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, 0640u);
      if (tagged) {
        EXPECT_EQ(attribute(dir + name, "user.kestrova.tag"), "kept");
      }
      if (root) {
        EXPECT_EQ(st.st_uid, 4242u);
        EXPECT_EQ(st.st_gid, 4343u);
      }
      EXPECT_EQ(namesIn(dir), std::vector<std::string>{name});
    }
  }
}

}  // namespace savecases
