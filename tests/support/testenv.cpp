// The pinned test world: see testenv.h.
#include "tests/support/testenv.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

#include "tests/support/sanitized.h"

namespace fs = std::filesystem;

namespace testenv {
namespace {
// The folders of test processes that were killed (a timeout, a crash) are left behind: each
// process names its folder after itself and removes those of processes that have ended.
void removeFoldersOfEndedTests(const fs::path& temp) {
  // Errors stay in ec: an unreadable folder, or one another process removes meanwhile, ends
  // nothing.
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(temp, ec)) {
    const std::string name = e.path().filename().string();
    const std::string prefix = "kestrova-test-";
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    char* end = nullptr;
    // strtol stops at the next '-', so "kestrova-test-4312-aB3xYz" gives 4312 with end pointing at
    // "-aB3xYz".
    const long pid = std::strtol(name.c_str() + prefix.size(), &end, 10);
    struct stat st {};
    // lstat, not stat: a link with such a name is skipped, never followed. Only this user's
    // folders whose name parses are removed.
    if (pid <= 0 || *end != '-' || ::lstat(e.path().c_str(), &st) != 0 || st.st_uid != ::getuid() || !S_ISDIR(st.st_mode))
      continue;
    // Signal 0 only asks whether the process exists; ESRCH means it has ended, while EPERM (alive,
    // another user's) keeps the folder.
    if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH) fs::remove_all(e.path(), ec);
  }
}

// The process's own folder, made once; its destructor removes it with everything below it, each
// test's folder included.
struct TempRoot {
  std::string path;
  TempRoot() {
    removeFoldersOfEndedTests(fs::temp_directory_path());
    std::string pattern =
        (fs::temp_directory_path() / ("kestrova-test-" + std::to_string(::getpid()) + "-XXXXXX")).string();
    // mkdtemp fills in the XXXXXX in place, which is why pattern is a writable string.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
    path = pattern + "/";
  }
  ~TempRoot() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

// Made on first use, whichever of tempDir, programPath or beginTest comes first.
TempRoot& processRoot() {
  static TempRoot root;
  return root;
}
// beginTest repoints this string; tempDir hands out a reference to it, so a reference held across
// beginTest sees the new folder.
std::string& current() {
  static std::string dir = processRoot().path;
  return dir;
}
}  // namespace

const std::string& tempDir() { return current(); }

const std::string& programPath() {
  static const std::string path = [] {
    // A folder of its own two deep, so that its parent holds none of the tests' homes; the
    // program itself a link to the real one, for the code that starts or inspects it.
    const std::string dir = processRoot().path + "program/bin/";
    fs::create_directories(dir);
    const fs::path real = fs::read_symlink("/proc/self/exe");
    const std::string path = dir + real.filename().string();
    std::error_code ec;
    // The static makes this run once per process; a failed link is ignored and the path still
    // returned.
    fs::create_symlink(real, path, ec);
    return path;
  }();
  return path;
}

void beginTest() {
  static int serial = 0;
  // test-1, test-2, … below the process root, never reused within a process.
  std::string dir = processRoot().path + "test-" + std::to_string(++serial) + "/";
  fs::create_directories(dir + "tmp");
  current() = dir;
  setenv("HOME", dir.c_str(), 1);
  setenv("TMPDIR", (dir + "tmp").c_str(), 1);
}

std::string sourceDir() {
  const char* s = std::getenv("KESTROVA_SOURCE_DIR");
  // KESTROVA_SOURCE_DIR overrides the build's fallback; an empty value stays empty rather than
  // becoming "/".
  std::string d = s ? s : KESTROVA_SOURCE_DIR_FALLBACK;
  if (!d.empty() && d.back() != '/') d += '/';
  return d;
}

std::string writeFile(const std::string& relativeName, const std::string& bytes) {
  // An absolute relativeName would replace the folder, by the rules of path's operator/.
  fs::path p = fs::path(tempDir()) / relativeName;
  fs::create_directories(p.parent_path());
  std::ofstream f(p, std::ios::binary);
  f << bytes;
  return p.string();
}

std::string readFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  // A missing file gives an empty string.
  s << f.rdbuf();
  return s.str();
}
double slowFactor() {
#ifdef KESTROVA_SANITIZED
  double f = 4;
#else
  double f = 1;
#endif
  if (const char* s = std::getenv("KESTROVA_TEST_SLOW")) {
    // Values of 1 or below, or text strtod cannot read (0), change nothing: "3" gives 3, or 12 in
    // a sanitizer build.
    const double more = std::strtod(s, nullptr);
    if (more > 1) f *= more;
  }
  return f;
}

// deadlineMs(5000) is 20000 under sanitizers.
int deadlineMs(int ms) { return static_cast<int>(ms * slowFactor()); }

bool waitUntil(int ms, const std::function<bool()>& ok, int stepMs) {
  using Clock = std::chrono::steady_clock;
  const auto end = Clock::now() + std::chrono::milliseconds(deadlineMs(ms));
  while (Clock::now() < end) {
    if (ok()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(stepMs));
  }
  // Asked once more after the deadline, so what came during the last sleep still counts.
  return ok();
}

pid_t startTiedServer(const std::vector<std::string>& args, bool quiet, int closeInChild) {
  std::vector<std::string> copy = args;  // argv is built before the fork: the child only calls what is safe there
  std::vector<char*> argv;
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  // Taken before the fork: a parent that died before prctl took effect would never send the death
  // signal, so the child leaves.
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(127);
    // The child keeps only the end it writes to.
    if (closeInChild >= 0) close(closeInChild);
    const int null = quiet ? open("/dev/null", O_WRONLY) : -1;
    if (null >= 0) {
      dup2(null, 1);
      dup2(null, 2);
    }
    execvp(argv[0], argv.data());
    _exit(127);
  }
  // A failed fork (-1) becomes 0.
  return pid > 0 ? pid : 0;
}

std::string runCommand(const std::string& cmd, int* status) {
  std::string out;
  FILE* p = popen((cmd + " 2>&1").c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  // pclose gives a raw wait status, not an exit code: exit 1 reads as 256.
  int rc = pclose(p);
  if (status) *status = rc;
  return out;
}

std::string runProgram(const std::vector<std::string>& args, int* status, const std::string& input) {
  if (status) *status = -1;
  int fds[2];
  if (args.empty() || pipe(fds) != 0) return {};
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // Without input the child shares this process's standard input.
  if (!input.empty()) posix_spawn_file_actions_addopen(&fa, 0, input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addclose(&fa, fds[0]);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 2);
  posix_spawn_file_actions_addclose(&fa, fds[1]);
  pid_t child = 0;
  const int err = posix_spawnp(&child, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  // Closed here so read sees end of file once the child and its own copies have gone; otherwise it
  // would wait forever.
  close(fds[1]);
  std::string out;
  char buf[4096];
  for (ssize_t n; err == 0 && (n = read(fds[0], buf, sizeof buf)) != 0;)
    if (n > 0) out.append(buf, size_t(n));
    else if (errno != EINTR) break;
  close(fds[0]);
  int st = 0;
  // Unlike runCommand, the exit code itself; a signal leaves -1.
  if (err == 0 && waitpid(child, &st, 0) == child && status) *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return out;
}

std::string makeByCommand(const std::string& name, const std::string& cmd) {
  int status = -1;
  // The name is only joined to the folder, not checked to exist.
  const std::string said = runCommand("cd '" + tempDir() + "' && " + cmd, &status);
  EXPECT_EQ(status, 0) << cmd << "\n" << said;
  return tempDir() + name;
}

}  // namespace testenv
