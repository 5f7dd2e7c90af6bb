// Saves into a file of two names (hard links): killed at each step of the copy and at random
// moments, on the usual disk and on a tmpfs, every name ends with the old contents or the new,
// whole, once the file is opened or saved again; a disk that fills up, or cannot reserve room
// ahead (ext2), leaves the old contents in both names.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/TStringList.h"
#include "platform/files.h"
#include "tests/platform/fullfs.h"
#include "tests/platform/savecases.h"
#include "tests/support/testenv.h"

namespace {
// Bytes that differ from block to block, so that a block of one content is never another's.
std::string patterned(size_t size, uint32_t seed) {
  std::string s(size, '\0');
  std::mt19937 random(seed);
  for (auto& c : s) c = char(random());
  return s;
}

// A file's bytes as another program reads them, finishing nothing.
std::string bytesOf(const std::string& path) {
  std::string out;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0) return out;
  out.resize(size_t(st.st_size));
  out.resize(size_t(std::max<ssize_t>(0, ::pread(fd, out.data(), out.size(), 0))));
  ::close(fd);
  return out;
}

// The names in a folder that begin with a full stop: a save's temporary, record or kept record.
std::vector<std::string> sideFilesIn(const std::string& folder) {
  std::vector<std::string> out;
  for (const auto& name : savecases::namesIn(folder))
    if (name[0] == '.') out.push_back(name);
  return out;
}

int countMarked(const std::string& folder, const std::string& mark) {
  int n = 0;
  for (const auto& name : sideFilesIn(folder)) n += name.find(mark) != std::string::npos;
  return n;
}

using savecases::killedAtStep;

// A file of two names, `dir`a/shared.bin and `dir`b/twin.bin, holding `old`; a save of `fresh`
// through the first killed a mebibyte into its copy.
struct TkilledAcrossFolders {
  std::string name, twin;
};
TkilledAcrossFolders killedAcrossFolders(const std::string& dir, const std::string& old, const std::string& fresh) {
  TkilledAcrossFolders k{dir + "a/shared.bin", dir + "b/twin.bin"};
  savecases::put(k.name, old);
  std::filesystem::create_directories(dir + "b");
  EXPECT_EQ(::link(k.name.c_str(), k.twin.c_str()), 0);
  EXPECT_TRUE(killedAtStep("copied", 1, [&] { platform::replaceFileContents(k.name, fresh); }));
  return k;
}

// A copy killed at each of its steps leaves a record beside the file; whatever opens or saves
// the file next finishes it, through either name, and nothing is left beside it. A kill part way
// through the copy leaves the file torn until then.
TEST(CopyIntoSeveralNames, AKillAtEachStepIsFinishedByTheNextOpeningOrSave) {
  constexpr size_t kMiB = size_t(1) << 20;
  const std::string third = patterned(kMiB / 3, 3);
  const struct {
    const char* id;
    size_t oldSize, newSize;
    const char* step;
    int nth;
    bool torn;          // the file holds neither content until it is finished
    const char* finish;  // what comes next
  } cases[] = {
      {"old bytes aside", kMiB * 3 / 2, kMiB * 7 / 2, "kept", 1, false, "read the other name"},
      {"room reserved", kMiB * 3 / 2, kMiB * 7 / 2, "reserved", 1, true, "open"},
      {"a mebibyte in", kMiB * 3 / 2, kMiB * 7 / 2, "copied", 1, true, "read the other name"},
      {"two in, shorter", kMiB * 7 / 2, kMiB * 9 / 4, "copied", 2, true, "load a list"},
      {"whole, record left", kMiB * 3 / 2, kMiB * 7 / 2, "done", 1, false, "read"},
      {"a mebibyte in, saved again", kMiB * 3 / 2, kMiB * 7 / 2, "copied", 1, true, "save"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    const std::string dir = testenv::tempDir() + "steps" + std::to_string(++n) + "/";
    const std::string name = dir + "shared.bin", twin = dir + "twin.bin";
    const std::string old = patterned(c.oldSize, 1), fresh = patterned(c.newSize, 2);
    savecases::put(name, old);
    ASSERT_EQ(::link(name.c_str(), twin.c_str()), 0);
    struct stat before {};
    ASSERT_EQ(::stat(name.c_str(), &before), 0);
    ASSERT_TRUE(killedAtStep(c.step, c.nth, [&] { platform::replaceFileContents(name, fresh); }));
    const std::string raw = bytesOf(twin);
    EXPECT_EQ(c.torn, raw != old && raw != fresh) << raw.size();
    EXPECT_EQ(countMarked(dir, ".~copy-"), 1);

    std::string expected = fresh, got;
    const std::string finish = c.finish;
    if (finish == "read the other name") {
      ASSERT_TRUE(platform::readWholeFile(twin, got));
    } else if (finish == "read") {
      ASSERT_TRUE(platform::readWholeFile(name, got));
    } else if (finish == "open") {
      const int fd = platform::openRead(twin);
      ASSERT_GE(fd, 0);
      got.resize(size_t(platform::fileLength(fd)));
      got.resize(size_t(platform::readFile(fd, got.data(), int64_t(got.size()))));
      platform::closeFile(fd);
    } else if (finish == "load a list") {
      TStringList list;
      ASSERT_TRUE(list.loadFromFile(twin));
      got = bytesOf(twin);
    } else {
      ASSERT_TRUE(platform::replaceFileContents(name, third));
      got = expected = third;
    }
    EXPECT_TRUE(got == expected) << got.size();
    EXPECT_TRUE(bytesOf(name) == expected);
    EXPECT_TRUE(bytesOf(twin) == expected);
    struct stat after {};
    ASSERT_EQ(::stat(name.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_nlink, 2u);
    EXPECT_EQ(savecases::namesIn(dir), (std::vector<std::string>{"shared.bin", "twin.bin"}));
  }
}

// After the kill another program writes into the torn file: its bytes are neither ours old nor
// ours new, so the record is not applied over them. It is kept under a name no save removes, the
// file is said to be unfinished at every opening, and the next saves go on as usual.
TEST(CopyIntoSeveralNames, AFileChangedSinceTheKillIsLeftAndTheRecordKept) {
  const std::string dir = testenv::tempDir() + "changed/";
  const std::string name = dir + "shared.bin", twin = dir + "twin.bin";
  const std::string old = patterned(3 << 19, 1), fresh = patterned(7 << 19, 2);
  savecases::put(name, old);
  ASSERT_EQ(::link(name.c_str(), twin.c_str()), 0);
  ASSERT_TRUE(killedAtStep("copied", 1, [&] { platform::replaceFileContents(name, fresh); }));
  {
    std::fstream edit(twin, std::ios::binary | std::ios::in | std::ios::out);
    edit.seekp(100);
    edit << "written by another program";
  }
  const std::string edited = bytesOf(twin);
  const std::string note = platform::finishInterruptedSave(twin);
  EXPECT_NE(note.find("changed since"), std::string::npos) << note;
  EXPECT_TRUE(bytesOf(name) == edited);
  EXPECT_EQ(countMarked(dir, ".~kept-"), 1);
  EXPECT_EQ(countMarked(dir, ".~copy-"), 0);
  // Said again at every opening: the file may mix the two saves and the other program's bytes.
  EXPECT_EQ(platform::finishInterruptedSave(name), note);

  ASSERT_TRUE(platform::replaceFileContents(name, "saved afterwards"));
  EXPECT_EQ(bytesOf(twin), "saved afterwards");
  EXPECT_EQ(countMarked(dir, ".~kept-"), 1);
  EXPECT_EQ(sideFilesIn(dir).size(), 1u);
}

// A copy that fails part way (here a file size limit met after the room was reserved) puts the
// old bytes back: the save answers false and both names hold the old contents.
// A file whose names stand in two folders: a copy through one, killed part way, is finished by
// an opening through the other, and leaves no mark on the file. With its record gone, the file
// says it holds a save that cannot be finished, so that no one writes over it as if whole.
TEST(CopyIntoSeveralNames, AKilledCopyIsFinishedThroughANameInAnotherFolder) {
  for (const bool recordLost : {false, true}) {
    SCOPED_TRACE(recordLost ? "record lost" : "record kept");
    const std::string dir = testenv::tempDir() + (recordLost ? "lost/" : "kept/");
    const std::string old = patterned(3 << 19, 1), fresh = patterned(7 << 19, 2);
    const auto [name, twin] = killedAcrossFolders(dir, old, fresh);
    ASSERT_EQ(countMarked(dir + "a", ".~copy-"), 1);
    EXPECT_NE(platform::unfinishedSave(twin), "");
    if (recordLost)
      for (const auto& side : sideFilesIn(dir + "a")) std::filesystem::remove(dir + "a/" + side);
    const int fd = platform::openRead(twin);
    ASSERT_GE(fd, 0);
    ::close(fd);
    if (recordLost) {
      EXPECT_NE(platform::unfinishedSave(twin).find("missing"), std::string::npos) << platform::unfinishedSave(twin);
    } else {
      EXPECT_TRUE(bytesOf(twin) == fresh);
      EXPECT_EQ(platform::unfinishedSave(twin), "");
      EXPECT_EQ(platform::unfinishedSave(name), "");
      EXPECT_EQ(countMarked(dir + "a", ".~copy-"), 0);
    }
  }
}

// A copy through a name in one folder killed part way, then the names beside its record removed
// (a backup rotated away), the record's folder renamed, the record lost, or the file written by
// another program through the other folder's name: an opening through the name left finishes
// the copy, or says on every opening why the file is to be read only, until a whole save or the
// removal of the kept record settles it. Every reader hears it: a copy of the file is refused.
TEST(CopyIntoSeveralNames, AKilledCopyFoundThroughTheNameLeftIsFinishedOrSaidToBeUnfinished) {
  const struct {
    const char* id;
    bool finished;        // the opening makes the file whole, new
    const char* said;     // else what every opening says
    const char* settles;  // what lets it be written again: "save" or "remove kept"
  } cases[] = {
      {"names beside the record removed", true, "", ""},
      {"record's folder renamed", true, "", ""},
      {"record lost", false, "missing", "save"},
      {"another program wrote", false, "changed since", "remove kept"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    const std::string dir = testenv::tempDir() + "left" + std::to_string(++n) + "/";
    const std::string old = patterned(3 << 19, 1), fresh = patterned(7 << 19, 2);
    const auto [name, twin] = killedAcrossFolders(dir, old, fresh);
    std::string recordFolder = dir + "a";
    const std::string id = c.id;
    if (id == "names beside the record removed") {
      std::filesystem::remove(name);
    } else if (id == "record's folder renamed") {
      std::filesystem::rename(dir + "a", dir + "a-renamed");
      recordFolder = dir + "a-renamed";
    } else if (id == "record lost") {
      for (const auto& side : sideFilesIn(dir + "a")) std::filesystem::remove(dir + "a/" + side);
    } else {
      std::fstream edit(twin, std::ios::binary | std::ios::in | std::ios::out);
      edit.seekp(100);
      edit << "written by another program";
    }
    const std::string torn = bytesOf(twin);
    std::string got;
    ASSERT_TRUE(platform::readWholeFile(twin, got));
    if (c.finished) {
      EXPECT_TRUE(got == fresh) << got.size();
      EXPECT_EQ(platform::finishInterruptedSave(twin), "");
      EXPECT_EQ(countMarked(recordFolder, ".~copy-"), 0);
      continue;
    }
    EXPECT_TRUE(got == torn) << "the file is left as it stands";
    for (int opening = 0; opening < 2; ++opening) {
      EXPECT_NE(platform::finishInterruptedSave(twin).find(c.said), std::string::npos) << platform::finishInterruptedSave(twin);
      EXPECT_NE(platform::unfinishedSave(twin), "");
    }
    TStringList list;
    std::string why;
    ASSERT_TRUE(list.loadFromFile(twin, &why));
    EXPECT_NE(why.find(c.said), std::string::npos) << why;
    EXPECT_FALSE(platform::copyFileBytes(twin, dir + "copy.bin", &why));
    EXPECT_NE(why.find(c.said), std::string::npos) << why;
    EXPECT_FALSE(std::filesystem::exists(dir + "copy.bin"));
    if (std::string(c.settles) == "save") {
      ASSERT_TRUE(platform::replaceFileContents(twin, "whole again"));
    } else {
      ASSERT_EQ(countMarked(recordFolder, ".~kept-"), 1);
      for (const auto& side : sideFilesIn(recordFolder)) std::filesystem::remove(recordFolder + "/" + side);
    }
    EXPECT_EQ(platform::finishInterruptedSave(twin), "");
    EXPECT_EQ(platform::unfinishedSave(twin), "");
    EXPECT_EQ(bytesOf(twin), std::string(c.settles) == "save" ? "whole again" : torn);
  }
}

// A file system that keeps no user attributes cannot mark a file: a save into a file with names
// in other folders is refused, saying why, and leaves it whole; one whose names share a folder is
// copied into, and a copy cut off there is finished through any name, also once the name written
// through is gone.
TEST(CopyIntoSeveralNames, WithoutAttributesOnlyAFileWhoseNamesShareAFolderIsCopiedInto) {
  FULLFS_OR_SKIP(fs, fullfs::Kind::Ramfs);
  const std::string name = fs.folder() + "a/shared.bin", twin = fs.folder() + "a/twin.bin", other = fs.folder() + "b/other.bin";
  const std::string old = patterned(3 << 19, 1), fresh = patterned(7 << 19, 2);
  savecases::put(name, old);
  std::filesystem::create_directories(fs.folder() + "b");
  ASSERT_EQ(::link(name.c_str(), twin.c_str()), 0);
  ASSERT_EQ(::link(name.c_str(), other.c_str()), 0);
  std::string why;
  EXPECT_FALSE(platform::replaceFileContents(name, fresh, &why));
  EXPECT_NE(why.find("names in other folders"), std::string::npos) << why;
  EXPECT_TRUE(bytesOf(other) == old);
  ASSERT_EQ(::unlink(other.c_str()), 0);
  ASSERT_TRUE(killedAtStep("copied", 1, [&] { platform::replaceFileContents(name, fresh); }));
  EXPECT_NE(platform::unfinishedSave(twin), "");
  ASSERT_EQ(::unlink(name.c_str()), 0);
  std::string got;
  ASSERT_TRUE(platform::readWholeFile(twin, got));
  EXPECT_TRUE(got == fresh) << got.size();
  EXPECT_EQ(platform::unfinishedSave(twin), "");
  EXPECT_EQ(countMarked(fs.folder() + "a", ".~copy-"), 0);
}

TEST(CopyIntoSeveralNames, ACopyThatFailsPartWayPutsTheOldBytesBack) {
  const std::string dir = testenv::tempDir() + "failing/";
  const std::string name = dir + "shared.bin", twin = dir + "twin.bin";
  const std::string old = patterned(3 << 19, 1), fresh = patterned(7 << 19, 2);
  savecases::put(name, old);
  ASSERT_EQ(::link(name.c_str(), twin.c_str()), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    platform::probeCopyStepsForTesting([](std::string_view step) {
      const struct rlimit limit = {2 << 20, 2 << 20};
      if (step == "reserved") ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    std::string why;
    const bool saved = platform::replaceFileContents(name, fresh, &why);
    ::_exit(saved ? 1 : why.find("a file of 2 names") != std::string::npos ? 0 : 2);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_TRUE(bytesOf(name) == old);
  EXPECT_TRUE(bytesOf(twin) == old);
  EXPECT_EQ(savecases::namesIn(dir), (std::vector<std::string>{"shared.bin", "twin.bin"}));
}

// Saves of two contents, one after the other, into a file of two names, killed at random moments
// of a save: the next opening finds each name whole, old or new. The kills that left the file
// torn are counted and shown, as the moments fall where they fall. KESTROVA_KILL_ROUNDS runs more
// rounds (bench/two_names_kills.sh soaks them).
void killSavesAtRandom(const std::string& dir) {
  const char* more = std::getenv("KESTROVA_KILL_ROUNDS");
  const int rounds = more && std::atoi(more) > 0 ? std::atoi(more) : 12;
  const std::string name = dir + "shared.bin", twin = dir + "twin.bin";
  const std::string a = patterned(3 << 19, 1), b = patterned(1 << 20, 2);
  savecases::put(name, a);
  ASSERT_EQ(::link(name.c_str(), twin.c_str()), 0);
  std::mt19937 random(76);
  std::string got = a;
  int torn = 0;
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // The child saves the other content, then this one again, then the other, and says when each
    // save is done and when each copy starts and ends. The kill falls within the third save: at a
    // moment drawn over the second's length, or, every other round, over its copy's.
    const std::string& first = got == a ? b : a;
    const std::string& second = got == a ? a : b;
    int done[2];
    ASSERT_EQ(::pipe(done), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(done[0]);
      platform::probeCopyStepsForTesting([&](std::string_view step) {
        if (step == "reserved" || step == "done") (void)!::write(done[1], step.data(), 1);
      });
      for (int i = 0;; ++i) {
        platform::replaceFileContents(name, i % 2 ? second : first, nullptr, platform::Flush::Later);
        (void)!::write(done[1], "s", 1);
      }
    }
    ::close(done[1]);
    auto until = [&](char want) {
      for (char c = 0; c != want;)
        if (::read(done[0], &c, 1) != 1) return std::chrono::steady_clock::time_point();
      return std::chrono::steady_clock::now();
    };
    using us = std::chrono::microseconds;
    const auto saved = until('s'), reserved = until('r'), copied = until('d'), savedAgain = until('s');
    ASSERT_NE(savedAgain, std::chrono::steady_clock::time_point()) << "the saves stopped";
    const auto save = std::chrono::duration_cast<us>(savedAgain - saved).count();
    const auto copy = std::chrono::duration_cast<us>(copied - reserved).count();
    if (round % 2) until('r');
    ::usleep(useconds_t(random() % uint64_t(round % 2 ? copy * 3 / 2 + 1 : save * 6 / 5 + 1)));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(done[0]);
    const std::string raw = bytesOf(name);
    torn += raw != a && raw != b;
    ASSERT_TRUE(platform::readWholeFile(twin, got));
    ASSERT_TRUE(got == a || got == b) << got.size() << " bytes, neither content";
    ASSERT_TRUE(bytesOf(name) == got);
    ASSERT_EQ(countMarked(dir, ".~copy-"), 0);
    ASSERT_LE(countMarked(dir, ".~save-"), 1);
  }
  std::printf("%d of %d kills left the file torn until it was opened\n", torn, rounds);
}

TEST(CopyIntoSeveralNames, SavesKilledAtRandomEndWholeOnTheUsualDisk) {
  killSavesAtRandom(testenv::tempDir() + "random/");
}

TEST(CopyIntoSeveralNames, SavesKilledAtRandomEndWholeOnTmpfs) {
  FULLFS_OR_SKIP(fs, fullfs::Kind::Tmpfs, 64 << 20);
  killSavesAtRandom(fs.folder());
}

// ext2 reserves no room ahead: the reservation writes a byte in each page to come, and a kill
// may cut that off too.
TEST(CopyIntoSeveralNames, SavesKilledAtRandomEndWholeOnExt2) {
  FULLFS_OR_SKIP(fs, fullfs::Kind::Ext2, 32 << 20);
  killSavesAtRandom(fs.folder());
}

// A disk that fills up stops the save before it changes a byte of a file of two names: whether
// the old bytes cannot be kept aside or the room for the new cannot be reserved, on a tmpfs and
// on ext2, which reserves nothing ahead and is given a byte in every page to come. A longer file
// needs pages past the old end; a file with holes (pages never written) needs pages for the
// holes the new contents fill, however short they are.
template <class Tfs>
void expectTwoNamesKeepTheirOldContents(Tfs& fs) {
  struct statvfs v {};
  ASSERT_EQ(::statvfs(fs.folder().c_str(), &v), 0);
  const size_t block = v.f_frsize;
  auto blocks = [&](size_t bytes) { return (bytes + block - 1) / block * block; };
  const struct {
    const char* id;
    size_t written;     // the old file's bytes
    size_t holes;       // its length with holes after them; 0: none
    size_t fresh;       // the new contents' length
    bool roomForOld;    // the spare room holds the old bytes aside too, not the reservation
  } cases[] = {
      {"longer, no room beside", 9000, 0, 20000, false},
      {"longer, no room to reserve", 9000, 0, 20000, true},
      {"shorter over holes, no room beside", 3000, 65536, 12000, false},
      {"shorter over holes, no room to reserve", 3000, 65536, 12000, true},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    const std::string name = fs.folder() + "shared" + std::to_string(++n) + ".txt";
    const std::string twin = fs.folder() + "twin" + std::to_string(n) + ".txt";
    std::string old = patterned(c.written, uint32_t(n));
    savecases::put(name, old);
    if (c.holes > 0) {
      ASSERT_EQ(::truncate(name.c_str(), off_t(c.holes)), 0);
      old.resize(c.holes, '\0');
    }
    ASSERT_EQ(::link(name.c_str(), twin.c_str()), 0);
    // Room for the temporary and, where asked, the old bytes beside it (and a block for ext2's
    // indirect block), never for the reservation's pages.
    const size_t spare = c.roomForOld ? blocks(c.fresh + old.size() + 64) + block : blocks(c.fresh);
    savecases::put(fs.folder() + "spare", std::string(spare, 's'));
    fs.fill();
    ASSERT_EQ(::unlink((fs.folder() + "spare").c_str()), 0);
    std::string why;
    EXPECT_FALSE(platform::replaceFileContents(name, patterned(c.fresh, 9), &why));
    EXPECT_NE(why.find("a file of 2 names"), std::string::npos) << why;  // the copy in place, not the temporary
    EXPECT_NE(why.find("No space"), std::string::npos) << why;
    EXPECT_EQ(why.find("aside") == std::string::npos, c.roomForOld) << why;
    EXPECT_TRUE(bytesOf(name) == old) << "torn";
    EXPECT_TRUE(bytesOf(twin) == old) << "torn";
    ASSERT_EQ(::unlink((fs.folder() + "filler").c_str()), 0);
  }
  EXPECT_EQ(fs.names(), (std::vector<std::string>{"shared1.txt", "shared2.txt", "shared3.txt", "shared4.txt",
                                                  "twin1.txt", "twin2.txt", "twin3.txt", "twin4.txt"}));
}

TEST(CopyIntoSeveralNames, AFullTmpfsKeepsTheOldContents) {
  FULLFS_OR_SKIP(fs, fullfs::Kind::Tmpfs, 512 << 10);
  expectTwoNamesKeepTheirOldContents(fs);
}

TEST(CopyIntoSeveralNames, AFullExt2KeepsTheOldContents) {
  FULLFS_OR_SKIP(fs, fullfs::Kind::Ext2, 2 << 20);
  expectTwoNamesKeepTheirOldContents(fs);
}

TEST(CopyIntoSeveralNames, AFullExt4KeepsTheOldContents) {
  FULLFS_OR_SKIP(fs, fullfs::Kind::Ext4, 4 << 20);
  expectTwoNamesKeepTheirOldContents(fs);
}

// The overlay's new files, the record among them, go to its upper layer, which fills up.
TEST(CopyIntoSeveralNames, AFullOverlayKeepsTheOldContents) {
  fullfs::Overlay fs(true, 512 << 10);
  if (!fs.ready() || !fs.mount()) GTEST_SKIP() << fs.why();
  expectTwoNamesKeepTheirOldContents(fs);
}

// A file of two names in an overlay's lower layer, saved through one name: the overlay copies it up
// when the save opens it for writing, keeping its names together (index=on) or parting them
// (index=off). Either way the first save goes in, through the name it was made through and, where
// the names stay together, through the other; a file of one name in the lower layer saves alike.
TEST(CopyIntoSeveralNames, ASaveIntoAFileOfAnOverlaysLowerLayerGoesInAtOnce) {
  const std::string old = patterned(3 << 19, 1), fresh = patterned(5 << 19, 2);
  for (const bool index : {true, false}) {
    SCOPED_TRACE(index ? "index=on" : "index=off");
    fullfs::Overlay fs(index);
    if (!fs.ready()) GTEST_SKIP() << fs.why();
    for (const char* sub : {"a", "b"}) ASSERT_TRUE(std::filesystem::create_directories(fs.lower() + sub));
    savecases::put(fs.lower() + "a/f.bin", old);
    ASSERT_EQ(::link((fs.lower() + "a/f.bin").c_str(), (fs.lower() + "b/f.bin").c_str()), 0);
    savecases::put(fs.lower() + "a/one.bin", old);
    if (!fs.mount()) GTEST_SKIP() << fs.why();
    const std::string name = fs.folder() + "a/f.bin", twin = fs.folder() + "b/f.bin";
    for (const std::string& file : {name, fs.folder() + "a/one.bin"}) {
      SCOPED_TRACE(file);
      std::string error;
      EXPECT_TRUE(platform::replaceFileContents(file, fresh, &error)) << error;
      EXPECT_TRUE(bytesOf(file) == fresh);
      EXPECT_EQ(platform::unfinishedSave(file), "");
    }
    EXPECT_TRUE(bytesOf(twin) == (index ? fresh : old));
    EXPECT_EQ(countMarked(fs.folder() + "a", ".~copy-"), 0);
  }
}

// A copy cut off before its first byte, then a disk that fills up: the next opening has no room
// to finish the copy, and leaves the old contents whole instead.
TEST(CopyIntoSeveralNames, AFinishingWithoutRoomKeepsTheOldContents) {
  FULLFS_OR_SKIP(fs, fullfs::Kind::Tmpfs, 512 << 10);
  const std::string name = fs.folder() + "shared.bin", twin = fs.folder() + "twin.bin";
  const std::string old = patterned(8000, 1);
  savecases::put(name, old);
  ASSERT_EQ(::link(name.c_str(), twin.c_str()), 0);
  ASSERT_TRUE(killedAtStep("kept", 1, [&] { platform::replaceFileContents(name, patterned(60000, 2)); }));
  fs.fill();
  std::string got;
  ASSERT_TRUE(platform::readWholeFile(twin, got));
  EXPECT_TRUE(got == old);
  EXPECT_TRUE(bytesOf(name) == old);
  EXPECT_EQ(fs.names(), (std::vector<std::string>{"shared.bin", "twin.bin"}));
}

// Where no file system may be mounted, a file size limit stands in for the full disk: the new
// contents fit under it, the old bytes beside them do not.
TEST(CopyIntoSeveralNames, AFileSizeLimitKeepsTheOldContents) {
  const std::string dir = testenv::tempDir() + "limit/";
  const std::string name = dir + "shared.bin", twin = dir + "twin.bin";
  const std::string old = patterned(40000, 1);
  savecases::put(name, old);
  ASSERT_EQ(::link(name.c_str(), twin.c_str()), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    const struct rlimit limit = {65536, 65536};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::string why;
    const bool saved = platform::replaceFileContents(name, patterned(50000, 2), &why);
    ::_exit(saved ? 1 : why.find("File too large") != std::string::npos ? 0 : 2);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_TRUE(bytesOf(name) == old);
  EXPECT_TRUE(bytesOf(twin) == old);
  EXPECT_EQ(savecases::namesIn(dir), (std::vector<std::string>{"shared.bin", "twin.bin"}));
}
}  // namespace

// A save killed part way leaves its record; the user then removes every name of the file, and a
// file made since in that folder takes the freed inode (the usual disk hands a freed one out
// again at once; here the record is pointed at the new file's inode, as that reuse would leave
// it). The record names the file it was made for, which the new file is not (its generation
// number and creation time are its own): the new file, of two names, is neither finished from it
// nor kept read only, whether it holds other bytes or the old file's contents restored from a
// backup, and its own saves go on; the record is left where it is.
TEST(CopyIntoSeveralNames, ARecordOfAFileSinceRemovedIsNotTakenByTheFileThatGetsItsInode) {
  const std::string old = patterned(3 << 19, 1), fresh = patterned(5 << 19, 2), other = patterned(3 << 19, 7);
  const struct {
    const char* id;
    const std::string* holds;
  } cases[] = {{"another file", &other}, {"the old contents restored", &old}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    const std::string dir = testenv::tempDir() + "reused" + std::to_string(++n) + "/";
    std::filesystem::create_directories(dir);
    const std::string name = dir + "shared.bin", twin = dir + "twin.bin";
    savecases::put(name, old);
    ASSERT_EQ(::link(name.c_str(), twin.c_str()), 0);
    ASSERT_TRUE(killedAtStep("copied", 1, [&] { platform::replaceFileContents(name, fresh); }));
    std::vector<std::string> records;
    for (const auto& side : sideFilesIn(dir)) records.push_back(dir + side);
    ASSERT_EQ(records.size(), 1u);
    const std::string record = bytesOf(records[0]);
    ASSERT_EQ(::unlink(name.c_str()), 0);
    ASSERT_EQ(::unlink(twin.c_str()), 0);
    savecases::put(name, *c.holds);
    struct stat born {};
    ASSERT_EQ(::stat(name.c_str(), &born), 0);
    ASSERT_EQ(::link(name.c_str(), twin.c_str()), 0);
    // The record's trailer names the new file's inode, its sum made again (FNV-1a of the 48 bytes
    // before it), the removed file's generation number and creation time kept.
    {
      constexpr size_t kTrailer = 56;
      std::string trailer = record.substr(record.size() - kTrailer);
      ASSERT_EQ(trailer.substr(0, 8), "K8COPY02");
      for (int i = 0; i < 8; ++i) trailer[size_t(8 + i)] = char(uint64_t(born.st_ino) >> (8 * i));
      uint64_t h = 14695981039346656037ULL;
      for (size_t i = 0; i < kTrailer - 8; ++i) h = (h ^ uint8_t(trailer[i])) * 1099511628211ULL;
      for (int i = 0; i < 8; ++i) trailer[kTrailer - 8 + size_t(i)] = char(h >> (8 * i));
      std::fstream w(records[0], std::ios::binary | std::ios::in | std::ios::out);
      w.seekp(std::streamoff(record.size() - kTrailer));
      w.write(trailer.data(), std::streamsize(kTrailer));
    }
    EXPECT_EQ(platform::finishInterruptedSave(twin), "");
    EXPECT_EQ(platform::unfinishedSave(name), "");
    EXPECT_TRUE(bytesOf(name) == *c.holds);
    EXPECT_EQ(savecases::attribute(name, "user.kestrova.copy"), "(none)");
    ASSERT_TRUE(platform::replaceFileContents(twin, "saved since"));
    EXPECT_EQ(bytesOf(name), "saved since");
    EXPECT_EQ(platform::unfinishedSave(name), "");
    EXPECT_TRUE(platform::isFile(records[0]));
  }
}

// A save into a file of two names in one folder, killed part way, and the folder then moved with
// its record to where every file becomes another (another file system: copied, names kept
// together, then removed): the record moved with it is all that is left of the save, so the next
// opening finishes the moved file from it, and nothing is left beside it. While the original
// stands, its own record finishes it, and the copy is finished once that record is gone.
TEST(CopyIntoSeveralNames, AFolderMovedWithASavesRecordIsFinishedWhereItWasMoved) {
  const std::string old = patterned(3 << 19, 1), fresh = patterned(5 << 19, 2);
  const struct {
    const char* id;
    const char* command;  // from the test's folder, a/ to moved/
  } moves[] = {
      {"cp -a, then removed", "cp -a a moved && rm -r a"},
      {"tar --xattrs, then removed", "mkdir moved && tar --xattrs -C a -cf - . | tar --xattrs -C moved -xf - && rm -r a"},
      {"rsync -aHX, then removed", "rsync -aHX a/ moved && rm -r a"},
      {"cp -a, the original opened first", "cp -a a moved"},
  };
  int n = 0;
  for (const auto& m : moves) {
    SCOPED_TRACE(m.id);
    const std::string dir = testenv::tempDir() + "movedsave" + std::to_string(++n) + "/";
    std::filesystem::create_directories(dir + "a");
    const std::string name = dir + "a/shared.bin", twin = dir + "a/twin.bin";
    savecases::put(name, old);
    ASSERT_EQ(::link(name.c_str(), twin.c_str()), 0);
    ASSERT_TRUE(killedAtStep("copied", 1, [&] { platform::replaceFileContents(name, fresh); }));
    const std::string torn = bytesOf(name);
    ASSERT_TRUE(torn != old && torn != fresh);
    int status = 0;
    const std::string said = testenv::runCommand("cd '" + dir + "' && " + m.command, &status);
    ASSERT_EQ(status, 0) << said;
    const std::string there = dir + "moved/twin.bin";
    if (platform::isFile(name)) {
      EXPECT_NE(platform::finishInterruptedSave(there), "");
      EXPECT_TRUE(bytesOf(there) == torn);
      EXPECT_EQ(platform::finishInterruptedSave(twin), "");
      EXPECT_TRUE(bytesOf(name) == fresh);
      std::filesystem::remove_all(dir + "a");
    }
    EXPECT_EQ(platform::finishInterruptedSave(there), "");
    EXPECT_TRUE(bytesOf(there) == fresh);
    EXPECT_TRUE(bytesOf(dir + "moved/shared.bin") == fresh);
    EXPECT_EQ(savecases::attribute(there, "user.kestrova.copy"), "(none)");
    EXPECT_EQ(savecases::namesIn(dir + "moved"), (std::vector<std::string>{"shared.bin", "twin.bin"}));
    EXPECT_EQ(platform::unfinishedSave(there), "");
  }
}

// A copy taken with its attributes (cp -a) while a save into a file of two names runs, before a
// byte is written, part way and once the copy is whole, the save then going on or killed there:
// the copy carries the file's mark but is a file of its own. Whole, it opens as it is and loses
// the mark; torn, it is read only, saying so and how to use it; it never finishes from, nor
// removes, the original's record, which finishes the original.
TEST(CopyIntoSeveralNames, ACopyTakenDuringASaveIsJudgedByWhatItHolds) {
  const std::string old = patterned(3 << 19, 1), fresh = patterned(5 << 19, 2);
  const struct {
    const char* step;
    const std::string* holds;  // none: torn
  } cases[] = {{"kept", &old}, {"copied", nullptr}, {"done", &fresh}};
  int n = 0;
  for (const auto& c : cases) {
    for (const bool killed : {false, true}) {
      SCOPED_TRACE(std::string("copied at ") + c.step + (killed ? ", the save killed there" : ", the save going on"));
      const std::string dir = testenv::tempDir() + "copydone" + std::to_string(++n) + "/";
      std::filesystem::create_directories(dir + "a");
      std::filesystem::create_directories(dir + "backup");
      const std::string name = dir + "a/shared.bin", twin = dir + "twin.bin", copy = dir + "backup/shared.bin";
      savecases::put(name, old);
      ASSERT_EQ(::link(name.c_str(), twin.c_str()), 0);
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        bool taken = false;
        platform::probeCopyStepsForTesting([&](std::string_view step) {
          if (taken || step != c.step) return;
          taken = true;
          if (::system(("cp -a '" + name + "' '" + copy + "'").c_str()) != 0) ::_exit(3);
          if (killed) ::_exit(0);
        });
        ::_exit(platform::replaceFileContents(name, fresh) ? 0 : 2);
      }
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
      ASSERT_NE(savecases::attribute(copy, "user.kestrova.copy"), "(none)");
      const std::string held = bytesOf(copy);
      EXPECT_EQ(c.holds == nullptr, held != old && held != fresh);
      EXPECT_EQ(countMarked(dir + "a", ".~copy-"), killed ? 1 : 0);
      for (int opening = 0; opening < 2; ++opening) {
        const std::string why = platform::finishInterruptedSave(copy);
        if (c.holds) {
          EXPECT_EQ(why, "");
          EXPECT_EQ(savecases::attribute(copy, "user.kestrova.copy"), "(none)");
        } else {
          EXPECT_NE(why.find("copy of another file"), std::string::npos) << why;
          EXPECT_NE(why.find("without its attributes"), std::string::npos) << why;
        }
        EXPECT_TRUE(bytesOf(copy) == held);
        EXPECT_EQ(countMarked(dir + "a", ".~copy-"), killed ? 1 : 0);
      }
      // The original, through its other name, as if no copy had been made.
      std::string got;
      ASSERT_TRUE(platform::readWholeFile(twin, got));
      EXPECT_TRUE(got == fresh || (got == old && killed && std::string_view(c.step) == "kept"));
      EXPECT_EQ(platform::unfinishedSave(twin), "");
      EXPECT_EQ(countMarked(dir + "a", ".~copy-"), 0);
      if (c.holds) continue;
      EXPECT_NE(platform::unfinishedSave(copy), "");
      // Each way the reason names, as written, with each tool, from the torn copy as it was; and
      // the copy taken again over it, which cp leaves marked.
      const std::string reason = platform::unfinishedSave(copy);
      EXPECT_NE(reason.find("remove this copy and copy that file again once it has been opened"), std::string::npos) << reason;
      EXPECT_NE(reason.find("copy it without its attributes (cp without -a or --preserve) to a new name and open that"),
                std::string::npos)
          << reason;
      const std::string kept = dir + "backup/torn.keep";
      ASSERT_EQ(::system(("cp -a '" + copy + "' '" + kept + "'").c_str()), 0);
      const struct {
        const char* way;
        const char* command;  // %s the original, %c the copy
        bool plain;           // opens %c.plain, the copy as it stands
      } ways[] = {
          {"removed, then taken again with cp -a", "rm '%c' && cp -a '%s' '%c'", false},
          {"removed, then taken again with cp", "rm '%c' && cp '%s' '%c'", false},
          {"removed, then taken again with rsync -aX", "rm '%c' && rsync -aX '%s' '%c'", false},
          {"taken again over it with cp -a", "cp -a '%s' '%c'", false},
          {"taken again over it with cp", "cp '%s' '%c'", false},
          {"copied without its attributes to a new name", "cp '%c' '%c.plain'", true},
      };
      for (const auto& w : ways) {
        SCOPED_TRACE(w.way);
        std::filesystem::remove(copy + ".plain");
        ASSERT_EQ(::system(("cp -a '" + kept + "' '" + copy + "'").c_str()), 0);
        std::string command = w.command;
        for (size_t at; (at = command.find("%s")) != std::string::npos;) command.replace(at, 2, name);
        for (size_t at; (at = command.find("%c")) != std::string::npos;) command.replace(at, 2, copy);
        int status = 0;
        const std::string said = testenv::runCommand(command, &status);
        ASSERT_EQ(status, 0) << said;
        const std::string opened = w.plain ? copy + ".plain" : copy;
        EXPECT_EQ(platform::finishInterruptedSave(opened), "");
        EXPECT_TRUE(bytesOf(opened) == (w.plain ? held : fresh));
        EXPECT_EQ(savecases::attribute(opened, "user.kestrova.copy"), "(none)");
      }
    }
  }
}
