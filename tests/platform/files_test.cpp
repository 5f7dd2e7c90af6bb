// Whole-file replacement: the old file survives a failed write, and a reader never sees a mix.
#include "platform/files.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <ctime>
#include <fstream>
#include <functional>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/TStringList.h"
#include "platform/imagecodec.h"
#include "platform/metafile.h"
#include "tests/platform/fullfs.h"
#include "tests/platform/savecases.h"
#include "tests/support/testenv.h"

namespace {
TEST(ReplaceFileContents, WritesNewFileAndKeepsMode) {
  const std::string name = testenv::writeFile("rf/a.txt", "old");
  ASSERT_EQ(chmod(name.c_str(), 0640), 0);
  ASSERT_TRUE(platform::replaceFileContents(name, "new"));
  EXPECT_EQ(testenv::readFile(name), "new");
  struct stat st {};
  stat(name.c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(platform::listFolder(testenv::tempDir() + "rf", "*", platform::Entries::All, true).size(), 1u);
}

TEST(ReplaceFileContents, FailureLeavesOldFileAndNoTemporary) {
  const std::string name = testenv::writeFile("rf2/a.txt", "old");
  platform::failNextReplaceForTesting();
  std::string why;
  EXPECT_FALSE(platform::replaceFileContents(name, "new", &why));
  EXPECT_FALSE(why.empty());
  EXPECT_EQ(testenv::readFile(name), "old");
  EXPECT_EQ(platform::listFolder(testenv::tempDir() + "rf2", "*", platform::Entries::All, true).size(), 1u);
  // A folder that cannot exist (below a regular file).
  EXPECT_FALSE(platform::replaceFileContents(name + "/b.txt", "x", &why));
  EXPECT_NE(why.find("cannot create"), std::string::npos);
}

TEST(ReplaceFileContents, KilledWriterLeavesOldOrNewWhole) {
  const std::string name = testenv::writeFile("rf3/a.bin", std::string(3000000, 'A'));
  for (int delayUs : {0, 300, 2000, 8000}) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (int i = 0;; ++i) platform::replaceFileContents(name, std::string(3000000 + i % 2, i % 2 ? 'B' : 'A'));
    }
    usleep(static_cast<useconds_t>(delayUs + 5000));
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    std::string got = testenv::readFile(name);
    SCOPED_TRACE(delayUs);
    ASSERT_TRUE(got == std::string(3000000, 'A') || got == std::string(3000001, 'B')) << got.size();
  }
}

// Pieces of every size around the sink's buffer come out in order; a writer that gives up
// leaves the old file and says the save was cancelled.
TEST(ReplaceFileStreamed, WritesPiecesInOrderAndAGivenUpSaveKeepsTheOld) {
  const std::string name = testenv::writeFile("rs/a.txt", "old");
  std::string want;
  ASSERT_TRUE(platform::replaceFileStreamed(name, [&](platform::TfileSink& out) {
    for (size_t size : {size_t(1), size_t(100), size_t(262143), size_t(262144), size_t(600000), size_t(0), size_t(5)}) {
      const std::string piece(size, char('a' + want.size() % 26));
      out.append(piece);
      out.append('|');
      want += piece + '|';
    }
    out.append(std::string_view());  // no bytes and no pointer, as a NULL text column gives
    return true;
  }));
  EXPECT_TRUE(testenv::readFile(name) == want);

  std::string why;
  EXPECT_FALSE(platform::replaceFileStreamed(name, [](platform::TfileSink& out) {
    out.append(std::string(300000, 'x'));
    return false;
  }, &why));
  EXPECT_NE(why.find("cancel"), std::string::npos) << why;
  EXPECT_TRUE(testenv::readFile(name) == want);
  EXPECT_EQ(platform::listFolder(testenv::tempDir() + "rs", "*", platform::Entries::All, true).size(), 1u);
}

TEST(ListFolder, MatchesPatternsWithoutCaseAndSkipsHidden) {
  testenv::writeFile("lf/a.BMP", "");
  testenv::writeFile("lf/b.bmp", "");
  testenv::writeFile("lf/.c.bmp", "");
  testenv::writeFile("lf/d.jpg", "");
  testenv::writeFile("lf/sub.bmp/x", "");
  auto files = platform::listFolder(testenv::tempDir() + "lf", "*.bmp", platform::Entries::Files);
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"a.BMP", "b.bmp"}));
  EXPECT_EQ(platform::listFolder(testenv::tempDir() + "lf", "*", platform::Entries::Folders),
            std::vector<std::string>{"sub.bmp"});
}

TEST(FileTimes, KeepFullPrecisionInUtc) {
  const std::string name = testenv::writeFile("ft/a.txt", "x");
  // 2024-06-01 10:00:01.250 UTC (summer time in the test's zone: no local shift must appear).
  platform::TDateTime t = 45444.0 + (10 * 3600 + 1.25) / 86400.0;
  ASSERT_TRUE(platform::setFileTimes(name, t, t));
  platform::TDateTime c = 0, a = 0, w = 0;
  ASSERT_TRUE(platform::fileTimes(name, c, a, w));
  EXPECT_NEAR(w, t, 1e-3 / 86400.0);
  EXPECT_NEAR(a, t, 1e-3 / 86400.0);
}

// Saves killed before their rename leave ".name.XXXXXX" files; the next save into the folder
// clears those that are ours and stale, and nothing that only looks like them.
TEST(ReplaceFileContents, ClearsStaleTemporariesOfItsOwn) {
  const std::string dir = testenv::tempDir() + "stale/";
  testenv::writeFile("stale/a.ini", "a");
  testenv::writeFile("stale/notes", "n");
  struct Entry { const char* name; bool old; bool stays; } entries[] = {
      {".a.ini.Ab3xYz", true, false},     // a killed save of a.ini
      {".b.ini.Qq81Zw", true, false},     // a killed save of b.ini, the file being written now
      {".notes.k2LmN0", true, false},     // a killed save of another file of the folder
      {".a.ini.Cd4eFg", false, true},     // young: a save may still be writing it
      {".bashrc.backup", true, true},     // no file "bashrc" stands beside it
      {".a.ini.Ab3x", true, true},        // not six characters
      {".a.ini.Ab3x-z", true, true},      // not what mkstemp makes
      {"a.ini.Ab3xYz", true, true},       // not hidden
  };
  for (const auto& e : entries) {
    const std::string path = testenv::writeFile(std::string("stale/") + e.name, "t");
    if (e.old) {
      const platform::TDateTime twoMinutesAgo = platform::fromUnixSeconds(double(::time(nullptr)) - 120);
      ASSERT_TRUE(platform::setFileTimes(path, twoMinutesAgo, twoMinutesAgo));
    }
  }
  ASSERT_TRUE(platform::replaceFileContents(dir + "b.ini", "b"));
  for (const auto& e : entries) EXPECT_EQ(platform::isFile(dir + e.name), e.stays) << e.name;
  EXPECT_EQ(testenv::readFile(dir + "b.ini"), "b");
}

// A save's temporary file is locked while the save runs: the next save of the same file removes
// an unlocked one however young (a killed save's), never a locked one however old (a save still
// writing, a long copy).
TEST(ReplaceFileContents, ClearsItsOwnLeftoversAtOnceButNotARunningSave) {
  const std::string dir = testenv::tempDir() + "locked/";
  testenv::writeFile("locked/notes", "n");
  const std::string killed = testenv::writeFile("locked/.b.ini.Un0000", "t");
  const std::string running = testenv::writeFile("locked/.b.ini.Lk0000", "t");
  const std::string longCopy = testenv::writeFile("locked/.notes.Lk1111", "t");
  const platform::TDateTime twoMinutesAgo = platform::fromUnixSeconds(double(::time(nullptr)) - 120);
  ASSERT_TRUE(platform::setFileTimes(longCopy, twoMinutesAgo, twoMinutesAgo));
  // Another open of the file: a lock on it stands against the save's own open, as another
  // process's would.
  const int held1 = ::open(running.c_str(), O_RDONLY | O_CLOEXEC);
  const int held2 = ::open(longCopy.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(held1, LOCK_EX), 0);
  ASSERT_EQ(::flock(held2, LOCK_EX), 0);
  ASSERT_TRUE(platform::replaceFileContents(dir + "b.ini", "b"));
  EXPECT_FALSE(platform::isFile(killed));
  EXPECT_TRUE(platform::isFile(running));
  EXPECT_TRUE(platform::isFile(longCopy));
  ::close(held1);
  ::close(held2);
}

// Copies killed at any moment, again and again: each new copy clears the last one's temporary,
// so no more than one is ever left, and a copy that ends leaves none.
TEST(CopyFileBytes, KilledCopiesLeaveOneTemporaryAtMost) {
  const std::string dir = testenv::tempDir() + "kills/";
  std::string big(4 << 20, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = char(i * 2654435761u >> 24);
  const std::string source = testenv::writeFile("kills/source.bin", big);
  const std::string target = dir + "target.bin";
  auto temporaries = [&] {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir))
      if (e.path().filename().string().rfind(".target.bin.", 0) == 0) ++n;
    return n;
  };
  std::mt19937 random(7);
  for (int round = 0; round < 40; ++round) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (;;) platform::copyFileBytes(source, target);
    }
    ::usleep(useconds_t(random() % 30000));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ASSERT_LE(temporaries(), 1) << "round " << round;
  }
  ASSERT_TRUE(platform::copyFileBytes(source, target));
  EXPECT_EQ(temporaries(), 0);
  EXPECT_EQ(testenv::readFile(target), big);
}

// A full disk: every platform writer answers false, the old file stays byte for byte and no
// temporary file is left behind.
TEST(FullFileSystem, PlatformWritersFailAndKeepTheOldFile) {
  FULLFS_OR_SKIP(fs);
  platform::TrgbImage image;
  image.width = 64;
  image.height = 64;
  image.rgb.assign(64 * 64 * 3, 0);
  for (size_t i = 0; i < image.rgb.size(); ++i) image.rgb[i] = uint8_t(i * 7919 % 251);  // no long runs
  TStringList lines;
  for (int i = 0; i < 200; ++i) lines.add("line " + std::to_string(i));
  fullfs::expectEveryWriterFails(
      fs, {{"replace.bin", [](const std::string& f) { return platform::replaceFileContents(f, std::string(20000, 'n')); }},
           {"list.txt", [&](const std::string& f) { return lines.saveToFile(f); }},
           {"streamed.txt", [](const std::string& f) {
              return platform::replaceFileStreamed(f, [](platform::TfileSink& out) {
                for (int i = 0; i < 100000 && !out.failed(); ++i) out.append("line of a streamed file\n");
                return true;
              });
            }},
           {"image.png", [&](const std::string& f) { std::string e; return platform::encodePngFile(f, image, e); }},
           {"image.jpg", [&](const std::string& f) { std::string e; return platform::encodeJpegFile(f, image, 95, e); }},
           {"copy.bin", [](const std::string& f) {
              const std::string source = testenv::writeFile("copy-source.bin", std::string(35762, 'c'));
              return platform::copyFileBytes(source, f);
            }}});
}

// A copy replaces its target whole: new bytes, the old target's permissions (a new target takes
// the source's), no temporary file left; the same file under two names is refused untouched.
TEST(CopyFileBytes, ReplacesTheTargetWholeAndKeepsItsMode) {
  const std::string dir = testenv::tempDir() + "copies/";
  const std::string source = testenv::writeFile("copies/source.txt", std::string(100000, 's'));
  ASSERT_EQ(::chmod(source.c_str(), 0640), 0);
  const std::string old = testenv::writeFile("copies/old.txt", "old");
  ASSERT_EQ(::chmod(old.c_str(), 0604), 0);
  ASSERT_TRUE(platform::copyFileBytes(source, old));
  EXPECT_EQ(testenv::readFile(old), std::string(100000, 's'));
  struct stat st {};
  ASSERT_EQ(::stat(old.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0604u);
  ASSERT_TRUE(platform::copyFileBytes(source, dir + "new.txt"));
  ASSERT_EQ(::stat((dir + "new.txt").c_str(), &st), 0);
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0640u & ~mask) << std::oct << st.st_mode;
  EXPECT_EQ(platform::listFolder(dir, "*", platform::Entries::Files, true).size(), 3u);  // nothing beside
  ASSERT_EQ(::link(source.c_str(), (dir + "same.txt").c_str()), 0);
  EXPECT_FALSE(platform::copyFileBytes(source, dir + "same.txt"));
  EXPECT_EQ(testenv::readFile(source), std::string(100000, 's'));
  EXPECT_FALSE(platform::copyFileBytes(dir + "missing.txt", old));
  EXPECT_EQ(testenv::readFile(old), std::string(100000, 's'));
}

// The platform's writers against links, other names, owners, attributes and read-only files.
TEST(SavesKeepTheUsersFile, PlatformWriters) {
  std::string why;
  platform::TrgbImage image;
  image.width = 8;
  image.height = 8;
  image.rgb.assign(8 * 8 * 3, 90);
  platform::TMetafile drawing;
  {
    platform::TMetafileCanvas mc(drawing, 40, 20);
    mc.canvas().Rectangle(2, 2, 30, 15);
  }
  savecases::expectEveryWriterKeepsTheUsersFile(
      {{"whole.txt", [&](const std::string& f) { return platform::replaceFileContents(f, "new contents", &why); }},
       {"streamed.txt", [&](const std::string& f) {
          return platform::replaceFileStreamed(f, [](platform::TfileSink& out) {
            for (int i = 0; i < 20000; ++i) out.append("a streamed line\n");
            return true;
          }, &why);
        }},
       {"image.png", [&](const std::string& f) { return platform::encodePngFile(f, image, why); }},
       {"image.jpg", [&](const std::string& f) { return platform::encodeJpegFile(f, image, 90, why); }},
       {"drawing.emf", [&](const std::string& f) { return platform::saveEnhMetaFile(drawing, f, &why); }}},
      [&] { return why; }, [&] { why.clear(); });
}

// Shapes of links a save must not follow, or cannot: each is refused, says why, and leaves
// every name as it was.
TEST(ResolveSaveTarget, FollowsChainsAndRefusesWhatCannotBeSaved) {
  namespace fs = std::filesystem;
  const std::string dir = testenv::tempDir() + "resolve/";
  testenv::writeFile("resolve/real.txt", "real");
  testenv::writeFile("resolve/deep/inner.txt", "inner");
  fs::create_symlink("real.txt", dir + "one");
  fs::create_symlink("one", dir + "two");                   // a chain
  fs::create_symlink("deep/inner.txt", dir + "down");
  fs::create_symlink("../real.txt", dir + "deep/up");       // read from its own folder
  fs::create_symlink(dir + "deep/up", dir + "absolute");    // absolute, then relative
  fs::create_symlink("loop-b", dir + "loop-a");
  fs::create_symlink("loop-a", dir + "loop-b");
  fs::create_symlink("nowhere/new.txt", dir + "lost");      // its folder is missing
  fs::create_symlink("deep", dir + "folder");
  testenv::writeFile("resolve/locked.txt", "locked");
  ::chmod((dir + "locked.txt").c_str(), 0444);
  fs::create_symlink("locked.txt", dir + "to-locked");
  ASSERT_EQ(::mkfifo((dir + "pipe").c_str(), 0644), 0);

  struct Case { const char* path; const char* target; const char* says; } cases[] = {
      {"real.txt", "real.txt", nullptr},
      {"two", "real.txt", nullptr},
      {"down", "deep/inner.txt", nullptr},
      {"deep/up", "deep/../real.txt", nullptr},
      {"absolute", "deep/../real.txt", nullptr},
      {"new.txt", "new.txt", nullptr},
      {"loop-a", nullptr, "links"},
      {"lost", nullptr, "nowhere/new.txt"},
      {"folder", nullptr, "is a folder"},
      {"to-locked", nullptr, "read-only"},
      {"pipe", nullptr, "not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string target, why;
    const bool ok = platform::resolveSaveTarget(dir + c.path, target, why);
    ASSERT_EQ(ok, c.target != nullptr) << why;
    if (ok) {
      EXPECT_EQ(target, dir + c.target);
    } else {
      EXPECT_NE(why.find(c.says), std::string::npos) << why;
      EXPECT_NE(why.find(dir + c.path), std::string::npos) << why;
      EXPECT_FALSE(platform::replaceFileContents(dir + c.path, "x"));
    }
  }
  EXPECT_EQ(testenv::readFile(dir + "locked.txt"), "locked");
  EXPECT_FALSE(fs::exists(dir + "nowhere"));
  // The same chains named without the question of writing: a read-only file is still the end.
  EXPECT_EQ(platform::resolveLinks(dir + "to-locked"), dir + "locked.txt");
  EXPECT_EQ(platform::resolveLinks(dir + "absolute"), dir + "deep/../real.txt");
  EXPECT_EQ(platform::resolveLinks(dir + "loop-a"), dir + "loop-a");
  EXPECT_TRUE(platform::replaceFileContents(dir + "absolute", "through three links"));
  EXPECT_EQ(testenv::readFile(dir + "real.txt"), "through three links");
  EXPECT_TRUE(fs::is_symlink(dir + "absolute") && fs::is_symlink(dir + "deep/up"));
}

// In a shared sticky folder a link made by someone else is not followed (the system's own rule
// against links planted for another user); one of our own, or the folder owner's, is.
TEST(ResolveSaveTarget, ALinkPlantedInASharedFolderIsNotFollowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a link to another user needs root";
  namespace fs = std::filesystem;
  const std::string dir = testenv::tempDir() + "shared/";
  fs::create_directories(dir);
  ASSERT_EQ(::chmod(dir.c_str(), 01777), 0);
  ASSERT_EQ(::chown(dir.c_str(), 4000, 4000), 0);
  const std::string victim = testenv::writeFile("victim.txt", "precious");
  fs::create_symlink(victim, dir + "planted");
  ASSERT_EQ(::lchown((dir + "planted").c_str(), 4001, 4001), 0);
  fs::create_symlink(victim, dir + "owners");
  ASSERT_EQ(::lchown((dir + "owners").c_str(), 4000, 4000), 0);
  std::string target, why;
  EXPECT_FALSE(platform::resolveSaveTarget(dir + "planted", target, why));
  EXPECT_NE(why.find("another user"), std::string::npos) << why;
  EXPECT_FALSE(platform::replaceFileContents(dir + "planted", "overwritten"));
  EXPECT_EQ(testenv::readFile(victim), "precious");
  EXPECT_TRUE(platform::resolveSaveTarget(dir + "owners", target, why)) << why;
  EXPECT_EQ(target, victim);
}

// A file of two names on a full disk: the new contents cannot be copied into it, and neither name
// loses a byte of the old.
TEST(FullFileSystem, AFileOfTwoNamesKeepsItsOldContents) {
  FULLFS_OR_SKIP(fs);
  const std::string name = fs.folder() + "shared.txt";
  const std::string old(3000, 'o');
  std::ofstream(name, std::ios::binary) << old;
  ASSERT_EQ(::link(name.c_str(), (fs.folder() + "twin.txt").c_str()), 0);
  // Room for the temporary (two pages), none for the third page the longer file would take.
  const std::string bigger(6000, 'n');
  std::ofstream(fs.folder() + "spare", std::ios::binary) << std::string(8192, 's');
  fs.fill();
  ASSERT_EQ(::unlink((fs.folder() + "spare").c_str()), 0);
  std::string why;
  EXPECT_FALSE(platform::replaceFileContents(name, bigger, &why));
  EXPECT_NE(why.find("a file of 2 names"), std::string::npos) << why;  // the copy in place, not the temporary
  EXPECT_EQ(testenv::readFile(name), old);
  EXPECT_EQ(testenv::readFile(fs.folder() + "twin.txt"), old);
  EXPECT_EQ(fs.names(), (std::vector<std::string>{"shared.txt", "twin.txt"}));
}
}  // namespace
