// Whole-file replacement: the old file survives a failed write, and a reader never sees a mix.
#include "platform/files.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <algorithm>
#include <thread>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <random>
#include <ctime>
#include <cstring>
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

// A folder that cannot be flushed to disk fails the save either way. A file of two names is not
// written over before its record's name is on disk, so it stays as it was; a renamed file already
// holds the new contents, which the error and lastFailedSaveReplaced() say rather than "unchanged"
// (a save that succeeds in between, as a log's, leaves that answer).
TEST(ReplaceFileContents, AFolderThatCannotBeFlushedFailsTheSave) {
  struct Case {
    const char* file;
    bool twoNames;
  } cases[] = {{"renamed.txt", false}, {"two-names.txt", true}};
  const std::string dir = testenv::tempDir() + "unflushed/";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string name = testenv::writeFile(std::string("unflushed/") + c.file, "old");
    if (c.twoNames) {
      ASSERT_EQ(::link(name.c_str(), (name + ".twin").c_str()), 0);
    }
    ASSERT_TRUE(platform::replaceFileContents(dir + "other.txt", "x"));
    EXPECT_EQ(platform::lastFailedSaveReplaced(), c.twoNames);  // the row before's failure
    std::string why;
    platform::failNextFolderSyncForTesting();
    EXPECT_FALSE(platform::replaceFileContents(name, "new", &why));
    EXPECT_NE(why.find("Input/output error"), std::string::npos) << why;
    EXPECT_EQ(why.find("unchanged"), std::string::npos) << why;
    EXPECT_EQ(platform::lastFailedSaveReplaced(), !c.twoNames);
    if (c.twoNames) {
      EXPECT_EQ(testenv::readFile(name), "old");
      EXPECT_EQ(savecases::attribute(name, "user.kestrova.copy"), "(none)");
      EXPECT_EQ(::unlink((name + ".twin").c_str()), 0);
    } else {
      EXPECT_EQ(testenv::readFile(name), "new");
      EXPECT_NE(why.find(name + " holds the new contents, but they may not be on disk yet"), std::string::npos) << why;
    }
    EXPECT_EQ(savecases::namesIn(dir), (std::vector<std::string>{"other.txt", c.file}));
    ::unlink(name.c_str());
  }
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

// Saves killed before their rename leave ".name.~save-XXXXXX" files; the next save into the folder
// clears those that are ours and stale, and nothing that only looks like them: a user's hidden
// files beside the file saved stay, whatever their shape.
TEST(ReplaceFileContents, ClearsStaleTemporariesOfItsOwn) {
  const std::string dir = testenv::tempDir() + "stale/";
  testenv::writeFile("stale/a.ini", "a");
  testenv::writeFile("stale/notes", "n");
  struct Entry { const char* name; bool old; bool stays; } entries[] = {
      {".a.ini.~save-Ab3xYz", true, false},   // a killed save of a.ini
      {".b.ini.~save-Qq81Zw", true, false},   // a killed save of b.ini, the file being written now
      {".notes.~save-k2LmN0", true, false},   // a killed save of another file of the folder
      {".a.ini.~save-Cd4eFg", false, true},   // young: a save may still be writing it
      {".bashrc.~save-Ab3xYz", true, true},   // no file "bashrc" stands beside it
      {".a.ini.~save-Ab3x", true, true},      // not six characters
      {".a.ini.~save-Ab3x-z", true, true},    // not what mkostemp makes
      {"a.ini.~save-Ab3xYz", true, true},     // not hidden
      {".~save-Ab3xYz", true, true},          // of no name
      {".notes.~save-", true, true},          // no letters
      {".b.ini.backup", true, true},          // the user's own beside the file saved, old or new
      {".b.ini.abcdef", false, true},         // (as an archive holding ".b.ini.abcdef" and "b.ini")
      {".a.ini.Ab3xYz", true, true},          // an older save's leftover: not told from the user's
      {".b.ini.Qq81Zw", true, true},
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
  const std::string killed = testenv::writeFile("locked/.b.ini.~save-Un0000", "t");
  const std::string running = testenv::writeFile("locked/.b.ini.~save-Lk0000", "t");
  const std::string longCopy = testenv::writeFile("locked/.notes.~save-Lk1111", "t");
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
  for (int round = 0; round < 12; ++round) {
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

// Two saves of a file of two names at once: one is stopped half way through copying its contents
// into the file while the other saves; the second waits for the first, so the file ends as one of
// them, never a mix of both.
TEST(ReplaceFileContents, SavesAtOnceIntoAFileOfTwoNamesEndWhole) {
  const std::string dir = testenv::tempDir() + "together/";
  const std::string name = dir + "shared.bin";
  constexpr size_t kSize = 32 << 20;
  auto save = [&](char fill) {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(platform::replaceFileContents(name, std::string(kSize, fill), nullptr, platform::Flush::Later) ? 0 : 1);
    return child;
  };
  auto ends = [&](char& first, char& last) {
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    const bool read = fd >= 0 && ::pread(fd, &first, 1, 0) == 1 && ::pread(fd, &last, 1, kSize - 1) == 1;
    if (fd >= 0) ::close(fd);
    return read;
  };
  auto exitedWell = [](pid_t child) {
    int status = 0;
    return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  };
  bool caught = false;
  for (int attempt = 0; attempt < 20 && !caught; ++attempt) {
    testenv::writeFile("together/shared.bin", std::string(kSize, 'O'));
    if (!std::filesystem::exists(dir + "twin.bin")) {
      ASSERT_EQ(::link(name.c_str(), (dir + "twin.bin").c_str()), 0);
    }
    const pid_t first = save('A');
    ASSERT_GT(first, 0);
    char head = 'O', tail = 'O';
    while (ends(head, tail) && head == 'O') {
    }
    ::kill(first, SIGSTOP);  // with luck half way: its first bytes in, its last not yet
    caught = ends(head, tail) && head == 'A' && tail == 'O';
    if (caught) {
      const pid_t second = save('B');
      ASSERT_GT(second, 0);
      ::usleep(200000);  // time for the second to write its temporary and reach the file
      ::kill(first, SIGCONT);
      EXPECT_TRUE(exitedWell(second));
    } else {
      ::kill(first, SIGCONT);
    }
    EXPECT_TRUE(exitedWell(first));
  }
  ASSERT_TRUE(caught) << "no save was stopped half way";
  const std::string got = testenv::readFile(dir + "twin.bin");
  ASSERT_EQ(got.size(), kSize);
  EXPECT_TRUE(got == std::string(kSize, got[0])) << "a mix of both saves";
  EXPECT_EQ(savecases::namesIn(dir), (std::vector<std::string>{"shared.bin", "twin.bin"}));
}

// A new file in a folder with a default access list gets the mode and access list the system
// gives a file made there (the list, not the umask, decides), whether a save or a copy makes it.
TEST(ReplaceFileContents, ANewFileInASharedFolderGetsWhatTheSystemGivesIt) {
  const std::string dir = testenv::tempDir() + "acl/";
  std::filesystem::create_directories(dir);
  // version 2; owner rwx, user 4242 rwx, group r-x, mask rwx, others r--
  const unsigned char list[] = {2, 0, 0, 0,                 //
                                1, 0, 7, 0, 0xFF, 0xFF, 0xFF, 0xFF,   // USER_OBJ
                                2, 0, 7, 0, 0x92, 0x10, 0, 0,          // USER 4242
                                4, 0, 5, 0, 0xFF, 0xFF, 0xFF, 0xFF,    // GROUP_OBJ
                                0x10, 0, 7, 0, 0xFF, 0xFF, 0xFF, 0xFF, // MASK
                                0x20, 0, 4, 0, 0xFF, 0xFF, 0xFF, 0xFF};  // OTHER
  if (::setxattr(dir.c_str(), "system.posix_acl_default", list, sizeof list, 0) != 0)
    GTEST_SKIP() << "no access lists here: " << std::strerror(errno);
  const std::string source = testenv::writeFile("source.txt", "source");
  ASSERT_EQ(::chmod(source.c_str(), 0640), 0);
  const struct {
    const char* name;
    mode_t asked;  // what the writer asks the system for
    std::function<bool(const std::string&)> write;
  } writers[] = {
      {"saved.txt", 0666, [](const std::string& f) { return platform::replaceFileContents(f, "new"); }},
      {"copied.txt", 0640, [&](const std::string& f) { return platform::copyFileBytes(source, f); }},
  };
  const mode_t mask = ::umask(077);
  for (const auto& w : writers) {
    SCOPED_TRACE(w.name);
    const std::string reference = dir + "by-system-" + w.name;
    const int fd = ::open(reference.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, w.asked);
    ASSERT_GE(fd, 0);
    ::close(fd);
    ASSERT_TRUE(w.write(dir + w.name));
    struct stat made {}, system {};
    ASSERT_EQ(::stat((dir + w.name).c_str(), &made), 0);
    ASSERT_EQ(::stat(reference.c_str(), &system), 0);
    EXPECT_EQ(made.st_mode & 07777, system.st_mode & 07777) << std::oct << made.st_mode << " " << system.st_mode;
    EXPECT_EQ(savecases::attribute(dir + w.name, "system.posix_acl_access"),
              savecases::attribute(reference, "system.posix_acl_access"));
  }
  ::umask(mask);
}

// Learning the umask for a new file leaves it as it is for the process's other threads: a file
// one of them makes meanwhile gets the umask's mode, never a file anyone may write.
TEST(ReplaceFileContents, NewFilesLeaveTheUmaskToOtherThreads) {
  const std::string dir = testenv::tempDir() + "umask/";
  std::filesystem::create_directories(dir);
  const mode_t was = ::umask(022);
  std::atomic<bool> stop{false};
  int made = 0, open = 0;
  std::thread other([&] {
    for (; !stop; ++made) {
      const int fd = ::open((dir + "other").c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0666);
      struct stat st {};
      if (fd >= 0 && ::fstat(fd, &st) == 0 && (st.st_mode & 0777) != 0644) ++open;
      if (fd >= 0) ::close(fd);
      ::unlink((dir + "other").c_str());
    }
  });
  for (int i = 0; i < 3000; ++i) {
    const std::string name = dir + "new" + std::to_string(i % 8);
    EXPECT_TRUE(platform::replaceFileContents(name, "x", nullptr, platform::Flush::Later));
    ::unlink(name.c_str());
  }
  stop = true;
  other.join();
  ::umask(was);
  EXPECT_GT(made, 0);
  EXPECT_EQ(open, 0) << "of " << made << " files made beside the saves";
}

// A name as long as the system allows (255 bytes, in letters of one byte or of three) is saved,
// new and over an old file, though ".name.~save-XXXXXX" beside it would be too long; a killed save's
// temporary of such a file is cleared by the next save.
TEST(ReplaceFileContents, SavesAFileWhoseNameIsAsLongAsAllowed) {
  std::string threeByte;
  for (int i = 0; i < 85; ++i) threeByte += "\xE6\x97\xA5";  // 日
  int n = 0;
  for (const std::string& name : {std::string(255, 'n'), threeByte, std::string(250, 'n') + ".ini"}) {
    SCOPED_TRACE(name.size());
    const std::string dir = testenv::tempDir() + "long" + std::to_string(++n) + "/";
    std::filesystem::create_directories(dir);
    std::string why;
    ASSERT_TRUE(platform::replaceFileContents(dir + name, "first", &why)) << why;
    ASSERT_TRUE(platform::replaceFileContents(dir + name, "second", &why)) << why;
    EXPECT_EQ(testenv::readFile(dir + name), "second");
    std::string temp;
    const int fd = platform::makeTemporaryBeside(dir + name, temp);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    ::close(fd);  // as a killed save leaves it: unlocked
    ASSERT_TRUE(platform::replaceFileContents(dir + name, "third", &why)) << why;
    EXPECT_EQ(savecases::namesIn(dir), std::vector<std::string>{name});
    EXPECT_EQ(testenv::readFile(dir + name), "third");
  }
}
}  // namespace
