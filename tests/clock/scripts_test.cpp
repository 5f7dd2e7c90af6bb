// The set-up script while another program holds one of apt's locks, as a desktop's automatic
// updates do: it says that it waits, waits (for dpkg's lock through apt's own time-out, for the
// package lists' lock itself), and when a lock stays taken or apt fails says in plain words what
// to do. With --tests it brings the build's packages to the archive's current versions, and says
// so plainly when it cannot. The locks are copies held with flock; apt, apt-cache and dpkg-query
// are stand-ins of the test's own, so no package is ever installed.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/clock/programs.h"
#include "tests/support/testenv.h"

namespace {
namespace fs = std::filesystem;

class SetupScript : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::system("command -v flock >/dev/null 2>&1") != 0) GTEST_SKIP() << "flock is missing";
    bin = testenv::tempDir() + "fakebin/";
    fs::create_directories(bin);
    lock = testenv::writeFile("lock-frontend", "");
    listsLock = testenv::writeFile("lists-lock", "");
    aptLog = testenv::tempDir() + "apt-calls.txt";
    // apt as it behaves with DPkg::Lock::Timeout: it waits that long for dpkg's lock, then gives
    // up; the lists' lock it takes at once or fails.
    tool("apt-get",
         "echo \"$*\" >> \"" + aptLog + "\"\n"
         "if ! flock -n \"$KESTROVA_APT_LISTS_LOCK\" true; then\n"
         "  echo \"E: Could not get lock $KESTROVA_APT_LISTS_LOCK. It is held by process 4242 (packagekitd)\" >&2\n"
         "  echo \"E: Unable to lock directory /var/lib/apt/lists/\" >&2\n"
         "  exit 100\n"
         "fi\n"
         "t=0\n"
         "for a in \"$@\"; do case \"$a\" in DPkg::Lock::Timeout=*) t=${a#*=};; esac; done\n"
         "if ! flock -n \"$KESTROVA_APT_LOCK\" true; then\n"
         "  echo \"Waiting for cache lock: Could not get lock $KESTROVA_APT_LOCK\" >&2\n"
         "  flock -w \"$t\" \"$KESTROVA_APT_LOCK\" true || { echo \"E: Could not get lock\" >&2; exit 100; }\n"
         "fi\n"
         "exit 0\n");
    tool("dpkg-query", "exit 1\n");  // nothing is installed: every package is asked for
    tool("sudo", "exit 99\n");       // never reached: the stand-in apt needs no root
    setenv("KESTROVA_APT_GET", (bin + "apt-get").c_str(), 1);
    setenv("KESTROVA_APT_LOCK", lock.c_str(), 1);
    setenv("KESTROVA_APT_LISTS_LOCK", listsLock.c_str(), 1);
    // Never the machine's own: a real update running beside the test must not hold it up.
    setenv("KESTROVA_APT_ARCHIVES_LOCK", testenv::writeFile("archives-lock", "").c_str(), 1);
    const char* path = std::getenv("PATH");
    savedPath = path ? path : "";
    setenv("PATH", (bin + ":" + savedPath).c_str(), 1);
  }
  void TearDown() override {
    if (holder > 0) {
      // The holder's command keeps the lock after flock itself: it is let go, not killed.
      testenv::writeFile("release", "");
      int status = 0;
      if (!clocktest::waitFor([&] { return waitpid(holder, &status, WNOHANG) == holder; }, 10000)) {
        kill(holder, SIGKILL);
        waitpid(holder, nullptr, 0);
      }
    }
    if (!bin.empty()) setenv("PATH", savedPath.c_str(), 1);
    unsetenv("KESTROVA_APT_GET");
    unsetenv("KESTROVA_APT_LOCK");
    unsetenv("KESTROVA_APT_LISTS_LOCK");
    unsetenv("KESTROVA_APT_ARCHIVES_LOCK");
    unsetenv("KESTROVA_APT_LOCK_WAIT");
  }
  void tool(const std::string& name, const std::string& body) {
    testenv::writeFile(bin.substr(testenv::tempDir().size()) + name, "#!/bin/sh\n" + body);
    fs::permissions(bin + name, fs::perms::owner_all);
  }
  // Another program takes the lock and keeps it until `release` exists.
  void holdLock() { holdLock(lock); }
  void holdLock(const std::string& lock) {
    release = testenv::tempDir() + "release";
    holder = clocktest::spawn({"flock", lock, "sh", "-c", "while [ ! -e \"$0\" ]; do sleep 0.05; done", release},
                              testenv::tempDir() + "holder.txt", "");
    ASSERT_GT(holder, 0);
    ASSERT_TRUE(clocktest::waitFor([&] { return std::system(("flock -n '" + lock + "' true").c_str()) != 0; }, 10000));
  }
  // The script, its output (standard output and error together) in `out`.
  pid_t runSetup(const std::string& out, const std::string& option = "") {
    const std::string script = std::string(KESTROVA_SOURCE_DIR) + "/scripts/setup.sh";
    return clocktest::spawn({"bash", "-c", "exec bash \"$0\" $1 1>&2", script, option}, out, "");
  }
  std::string bin, lock, listsLock, aptLog, release, savedPath;
  pid_t holder = 0;
};

TEST_F(SetupScript, WaitsForAptsLockAndSaysSo) {
  holdLock();
  setenv("KESTROVA_APT_LOCK_WAIT", "120", 1);
  const std::string out = testenv::tempDir() + "setup-out.txt";
  pid_t pid = runSetup(out);
  ASSERT_GT(pid, 0);
  clocktest::Reap reap{pid};
  ASSERT_TRUE(clocktest::waitFor([&] { return testenv::readFile(out).find("waiting up to 2 minutes") != std::string::npos; },
                                 30000))
      << testenv::readFile(out);
  testenv::writeFile("release", "");  // the other program finishes
  int status = 0;
  double cpu = 0;
  ASSERT_TRUE(clocktest::waitEnd(pid, 60000, status, cpu)) << testenv::readFile(out);
  pid = 0;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << testenv::readFile(out);
  EXPECT_NE(testenv::readFile(out).find("setup: done"), std::string::npos) << testenv::readFile(out);
  // Both of apt's steps were told how long to wait for the lock.
  const std::string calls = testenv::readFile(aptLog);
  EXPECT_NE(calls.find("DPkg::Lock::Timeout=120 update"), std::string::npos) << calls;
  EXPECT_NE(calls.find("DPkg::Lock::Timeout=120 install"), std::string::npos) << calls;
}

TEST_F(SetupScript, ALockThatStaysTakenIsExplainedInPlainWords) {
  holdLock();
  setenv("KESTROVA_APT_LOCK_WAIT", "1", 1);
  const std::string out = testenv::tempDir() + "setup-out.txt";
  pid_t pid = runSetup(out);
  ASSERT_GT(pid, 0);
  clocktest::Reap reap{pid};
  int status = 0;
  double cpu = 0;
  ASSERT_TRUE(clocktest::waitEnd(pid, 60000, status, cpu)) << testenv::readFile(out);
  pid = 0;
  const std::string said = testenv::readFile(out);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << said;
  EXPECT_NE(said.find("waiting up to 1 second"), std::string::npos) << said;
  EXPECT_NE(said.find("still holds apt's lock"), std::string::npos) << said;
  EXPECT_NE(said.find("run scripts/setup.sh again"), std::string::npos) << said;
  EXPECT_EQ(said.find("setup: done"), std::string::npos) << said;
}

// apt takes the package lists' lock at once or fails, whatever its lock time-out: the script waits
// for it as for dpkg's, and goes on when it is let go.
TEST_F(SetupScript, WaitsForThePackageListsLockToo) {
  holdLock(listsLock);
  setenv("KESTROVA_APT_LOCK_WAIT", "120", 1);
  const std::string out = testenv::tempDir() + "setup-out.txt";
  pid_t pid = runSetup(out);
  ASSERT_GT(pid, 0);
  clocktest::Reap reap{pid};
  ASSERT_TRUE(clocktest::waitFor([&] { return testenv::readFile(out).find("waiting up to 2 minutes") != std::string::npos; },
                                 30000))
      << testenv::readFile(out);
  // Still waiting a moment later: it did not give up with apt's first refusal.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_EQ(testenv::readFile(out).find("failed"), std::string::npos) << testenv::readFile(out);
  testenv::writeFile("release", "");
  int status = 0;
  double cpu = 0;
  ASSERT_TRUE(clocktest::waitEnd(pid, 60000, status, cpu)) << testenv::readFile(out);
  pid = 0;
  const std::string said = testenv::readFile(out);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << said;
  EXPECT_NE(said.find("setup: done"), std::string::npos) << said;

  // Held for good: the wait ends and the words say which way out there is.
  waitpid(holder, nullptr, 0);  // let go of the lock when the script went on
  fs::remove(release);
  holdLock(listsLock);
  setenv("KESTROVA_APT_LOCK_WAIT", "1", 1);
  pid = runSetup(out);
  ASSERT_GT(pid, 0);
  clocktest::Reap reap2{pid};
  ASSERT_TRUE(clocktest::waitEnd(pid, 60000, status, cpu)) << testenv::readFile(out);
  pid = 0;
  const std::string held = testenv::readFile(out);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << held;
  EXPECT_NE(held.find("still holds apt's lock"), std::string::npos) << held;
}

// apt failing for a reason of its own: its last error line is shown, not a guess at the cause.
TEST_F(SetupScript, AFailingAptIsQuotedByItsLastErrorLine) {
  tool("apt-get",
       "echo 'Err:1 http://deb.example.org/debian bookworm InRelease' >&2\n"
       "echo \"E: The repository 'http://deb.example.org/debian bookworm Release' does not have a Release file.\" >&2\n"
       "echo 'N: Updating from such a repository cannot be done securely.' >&2\n"
       "exit 100\n");
  const std::string out = testenv::tempDir() + "setup-out.txt";
  pid_t pid = runSetup(out);
  ASSERT_GT(pid, 0);
  clocktest::Reap reap{pid};
  int status = 0;
  double cpu = 0;
  ASSERT_TRUE(clocktest::waitEnd(pid, 60000, status, cpu)) << testenv::readFile(out);
  pid = 0;
  const std::string said = testenv::readFile(out);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 100) << said;
  EXPECT_NE(said.find("apt-get said: E: The repository 'http://deb.example.org/debian bookworm Release' does not "
                      "have a Release file."),
            std::string::npos)
      << said;
  EXPECT_EQ(said.find("network"), std::string::npos) << said;
  EXPECT_EQ(said.find("waiting"), std::string::npos) << said;
}

// A lock held on a file of another file system with the same inode number (a desktop's /home, its
// /run) is not apt's: the script goes on at once, where it waited its minutes for nothing.
TEST_F(SetupScript, ALockOnAnotherFileSystemsFileOfTheSameInodeIsNotApts) {
  static const bool ownNamespace =
      unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
  if (!ownNamespace) GTEST_SKIP() << "no mount namespace of the test's own (" << std::strerror(errno) << "); run as root";
  // Two fresh file systems number their first files alike.
  std::string files[2];
  for (int i = 0; i < 2; ++i) {
    const std::string dir = testenv::tempDir() + "fs" + std::to_string(i) + "/";
    fs::create_directories(dir);
    if (mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=64k") != 0) GTEST_SKIP() << "cannot mount a tmpfs";
    files[i] = testenv::writeFile("fs" + std::to_string(i) + "/lock", "");
  }
  struct Unmount {
    ~Unmount() {
      for (int i = 0; i < 2; ++i) umount2((testenv::tempDir() + "fs" + std::to_string(i)).c_str(), MNT_DETACH);
    }
  } unmount;
  struct stat a{}, b{};
  ASSERT_EQ(stat(files[0].c_str(), &a), 0);
  ASSERT_EQ(stat(files[1].c_str(), &b), 0);
  if (a.st_ino != b.st_ino) GTEST_SKIP() << "the two files have different inode numbers here";
  ASSERT_NE(a.st_dev, b.st_dev);
  holdLock(files[0]);
  setenv("KESTROVA_APT_LOCK", files[1].c_str(), 1);
  setenv("KESTROVA_APT_LOCK_WAIT", "120", 1);
  const std::string out = testenv::tempDir() + "setup-out.txt";
  pid_t pid = runSetup(out);
  ASSERT_GT(pid, 0);
  clocktest::Reap reap{pid};
  int status = 0;
  double cpu = 0;
  ASSERT_TRUE(clocktest::waitEnd(pid, 60000, status, cpu)) << testenv::readFile(out);
  pid = 0;
  const std::string said = testenv::readFile(out);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << said;
  EXPECT_EQ(said.find("waiting"), std::string::npos) << said;
  EXPECT_NE(said.find("setup: done"), std::string::npos) << said;
}

// With --tests every package is present, and those the build compiles and links against, with
// what they depend on, are brought to the archive's current versions: a newer C library's headers
// then meet the build here, not on a user's machine. Without the network it says so plainly and
// goes on with the installed versions, unless told that they must be current (as CI is).
TEST_F(SetupScript, TheTestsBuildAgainstTheArchivesCurrentPackagesOrSayWhyNot) {
  tool("dpkg-query",
       "case \"$*\" in *Version*) echo 2.36-9+deb12u14; exit 0;; esac\n"
       "for p; do case \"$p\" in -*) ;; *) echo \"$p install ok installed\";; esac; done\n");
  // The build's packages and what they depend on, as apt lists them: libc6-dev is not set up by
  // name, only through the compiler.
  const std::string noDeps = testenv::tempDir() + "no-deps";
  tool("apt-cache",
       "[ \"$1\" = depends ] && [ ! -e \"" + noDeps + "\" ] || exit 1\n"
       "echo build-essential; echo '  Depends: g++'; echo '  Depends: libc6-dev'\n"
       "echo g++; echo libc6-dev; echo '  Depends: <libc-dev-bin>'; echo libsdl2-dev\n");
  const std::string offline = testenv::tempDir() + "offline";
  const std::string newer = testenv::tempDir() + "newer";
  // Online it refreshes and upgrades; offline its update fails as apt's does with --error-on=any.
  // Unless told otherwise, apt takes along the packages built from the same source as those named.
  tool("apt-get",
       "echo \"$*\" >> \"" + aptLog + "\"\n"
       "case \" $* \" in\n"
       "*' update '*)\n"
       "  [ -e \"" + offline + "\" ] || exit 0\n"
       "  echo 'Err:1 http://deb.debian.org/debian bookworm InRelease'\n"
       "  echo \"  Temporary failure resolving 'deb.debian.org'\"\n"
       "  echo \"E: Failed to fetch http://deb.debian.org/debian/dists/bookworm/InRelease  Temporary "
       "failure resolving 'deb.debian.org'\"\n"
       "  echo 'E: Some index files failed to download. They have been ignored, or old ones used instead.'\n"
       "  exit 100;;\n"
       "*' -s '*)\n"
       "  [ -e \"" + newer + "\" ] && echo 'Inst libc6-dev [2.36-9+deb12u14] (2.36-9+deb12u15 "
       "Debian-Security:12/oldstable-security [amd64]) []'\n"
       "  case \" $* \" in *' APT::Get::Upgrade-By-Source-Package=false '*) ;; *) [ -e \"" + newer + "\" ] &&\n"
       "    echo 'Inst libc-l10n [2.36-9+deb12u14] (2.36-9+deb12u15 Debian-Security:12/oldstable-security "
       "[all])';; esac\n"
       "  exit 0;;\n"
       "esac\n");
  struct Case {
    const char* what;
    const char* option;
    bool offline, newer, mustBeCurrent, noDeps;
    int status;
    const char* calls;  // apt-get's calls in order, by their first word after the options
    std::vector<const char*> said;
  };
  const Case cases[] = {
      {"newer headers", "--tests", false, true, false, false, 0, "update -s install",
       {"the archive has newer versions of 1 of the packages the build compiles and links against: libc6-dev",
        "setup: done"}},
      {"all current", "--tests", false, false, false, false, 0, "update -s",
       {"the 4 packages the build compiles and links against are the archive's current versions", "setup: done"}},
      {"offline", "--tests", true, true, false, false, 0, "update",
       {"could not be brought to the archive's current versions",
        "apt-get said: E: Failed to fetch http://deb.debian.org/debian/dists/bookworm/InRelease  Temporary failure "
        "resolving 'deb.debian.org'",
        "offline", "goes on with the installed versions (libc6-dev 2.36-9+deb12u14)"}},
      {"offline in CI", "--tests", true, true, true, false, 100, "update",
       {"could not be brought to the archive's current versions", "Temporary failure resolving 'deb.debian.org'",
        "may not go on with older versions"}},
      // The programs' own set-up neither needs the network nor changes what is installed.
      {"without --tests", "", false, true, false, false, 0, "", {"setup: all packages present"}},
      // Nothing to upgrade because apt-cache named nothing is no news that all is current.
      {"no packages named", "--tests", false, true, false, true, 0, "update",
       {"listing what they depend on failed", "apt-cache named none of them"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(aptLog);
    fs::remove(offline);
    fs::remove(newer);
    fs::remove(noDeps);
    if (c.noDeps) testenv::writeFile("no-deps", "");
    if (c.offline) testenv::writeFile("offline", "");
    if (c.newer) testenv::writeFile("newer", "");
    if (c.mustBeCurrent) setenv("KESTROVA_REQUIRE_CURRENT_PACKAGES", "1", 1);
    else unsetenv("KESTROVA_REQUIRE_CURRENT_PACKAGES");
    const std::string out = testenv::tempDir() + "setup-out.txt";
    pid_t pid = runSetup(out, c.option);
    ASSERT_GT(pid, 0);
    clocktest::Reap reap{pid};
    int status = 0;
    double cpu = 0;
    ASSERT_TRUE(clocktest::waitEnd(pid, 60000, status, cpu)) << testenv::readFile(out);
    pid = 0;
    const std::string said = testenv::readFile(out);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.status) << said;
    for (const char* words : c.said) EXPECT_NE(said.find(words), std::string::npos) << words << "\n" << said;
    if (c.status != 0) {
      EXPECT_EQ(said.find("setup: done"), std::string::npos) << said;
    }
    // Each call by what it asked: the refresh, the simulation (without root or a lock), the upgrade.
    std::string calls, line;
    const std::string all = fs::exists(aptLog) ? testenv::readFile(aptLog) : "";
    std::istringstream lines(all);
    while (std::getline(lines, line)) {
      line = " " + line + " ";
      std::string call = "?";
      if (line.rfind(" -s ", 0) == 0) call = "-s";
      else if (line.find(" update ") != std::string::npos) call = "update";
      else if (line.find(" install ") != std::string::npos) call = "install";
      calls += (calls.empty() ? "" : " ") + call;
    }
    EXPECT_EQ(calls, c.calls) << all;
    if (std::string(c.calls).find("update") != std::string::npos) {
      EXPECT_NE(all.find("update -qq --error-on=any"), std::string::npos) << all;
    }
    if (std::string(c.calls).find("install") != std::string::npos) {
      const std::string upgrade = all.substr(all.rfind("install"));
      EXPECT_NE(upgrade.find("--only-upgrade"), std::string::npos) << upgrade;
      EXPECT_NE(upgrade.find("--no-remove"), std::string::npos) << upgrade;
      EXPECT_NE(upgrade.find("Upgrade-By-Source-Package=false"), std::string::npos) << upgrade;
      EXPECT_NE(upgrade.find(" libc6-dev"), std::string::npos) << upgrade;
    }
  }
  unsetenv("KESTROVA_REQUIRE_CURRENT_PACKAGES");
}

}  // namespace
