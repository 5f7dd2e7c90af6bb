// A write killed at each of its system calls in turn, as strace's fault injection kills it
// (`-e inject=CALL:signal=KILL:when=N`). The write runs in a child of the test process that stops
// itself until strace has attached, so the calls counted are the write's own, whatever the test
// process did before; a first run under strace lists them.
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace stracekills {

inline std::string stracePath() {
  for (const char* p : {"/usr/bin/strace", "/bin/strace"})
    if (::access(p, X_OK) == 0) return p;
  return {};
}

struct Trun {
  bool attached = false;  // strace said it had attached before the write began
  bool killed = false;    // SIGKILL ended the write
  bool ended = false;     // the write ran to its end
};

// Runs `write` in a child under strace given `options` (strace's own, before "-p").
inline Trun traced(const std::vector<std::string>& options, const std::function<void()>& write) {
  Trun run;
  const pid_t child = ::fork();
  if (child < 0) return run;
  if (child == 0) {
    ::prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY);
    ::raise(SIGSTOP);
    write();
    ::_exit(0);
  }
  int status = 0;
  if (::waitpid(child, &status, WUNTRACED) != child || !WIFSTOPPED(status)) return run;
  int said[2];
  if (::pipe2(said, O_CLOEXEC) != 0) {
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    return run;
  }
  const std::string strace = stracePath();
  std::vector<std::string> args{strace};
  args.insert(args.end(), options.begin(), options.end());
  args.insert(args.end(), {"-p", std::to_string(child)});
  const pid_t tracer = ::fork();
  if (tracer == 0) {
    ::dup2(said[1], 2);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(strace.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(said[1]);
  // strace says when it has attached; the child goes on only then.
  std::string text;
  for (char c; text.find("attached\n") == std::string::npos && ::read(said[0], &c, 1) == 1;) text += c;
  run.attached = text.find("attached\n") != std::string::npos;
  if (!run.attached) ::kill(child, SIGKILL);
  ::kill(child, SIGCONT);
  ::waitpid(child, &status, 0);
  run.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  run.ended = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  for (char buf[256]; ::read(said[0], buf, sizeof buf) > 0;) {
  }
  ::close(said[0]);
  if (tracer > 0) ::waitpid(tracer, nullptr, 0);
  return run;
}

// The system calls of a trace written by strace -o, in order (the end of the process left out):
// each call's name and its line.
inline std::vector<std::pair<std::string, std::string>> callsIn(const std::string& log) {
  std::vector<std::pair<std::string, std::string>> calls;
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);) {
    size_t n = 0;
    while (n < line.size() && (std::islower(static_cast<unsigned char>(line[n])) || std::isdigit(static_cast<unsigned char>(line[n])) || line[n] == '_')) ++n;
    if (n == 0 || n >= line.size() || line[n] != '(') continue;
    const std::string name = line.substr(0, n);
    if (name != "exit_group" && name != "exit") calls.emplace_back(name, line);
  }
  return calls;
}

// Why strace cannot kill a write here; empty when it can.
inline std::string unusable(const std::string& scratchLog) {
  if (stracePath().empty()) return "strace is not installed (scripts/setup.sh --tests installs it)";
  const Trun run = traced({"-o", scratchLog}, [] { (void)!::getppid(); });
  return run.attached && run.ended ? std::string() : "strace cannot trace a process here (ptrace is not permitted)";
}

// A kill point: the `nth` call named `call` of the write.
struct Tpoint {
  std::string call;
  int nth = 0;
  int index = 0;     // its place among all the write's calls
  std::string line;  // as strace wrote it, files named by their paths
  [[nodiscard]] std::string text() const { return call + " #" + std::to_string(nth) + " (call " + std::to_string(index + 1) + ")"; }
};

// The kill points of `write`, one at each of its calls, as a run under strace lists them after
// `prepare` has laid out its files; empty when the run failed.
inline std::vector<Tpoint> pointsOf(const std::string& log, const std::function<void()>& prepare,
                                    const std::function<void()>& write) {
  prepare();
  if (!traced({"-y", "-s", "512", "-o", log}, write).ended) return {};
  std::vector<Tpoint> points;
  std::map<std::string, int> seen;
  for (const auto& [call, line] : callsIn(log)) points.push_back({call, ++seen[call], int(points.size()), line});
  return points;
}

// The points just before each call that may change what is on disk in one of the `folders`: a
// kill anywhere between two of them leaves the files there as a kill at the second does (a read, a
// look at a file, a flush, a write elsewhere changes nothing a later opening there finds).
inline std::vector<Tpoint> beforeChanges(const std::vector<Tpoint>& points, const std::vector<std::string>& folders) {
  static const std::set<std::string> changing{
      "write",     "pwrite64", "writev",     "pwritev",  "pwritev2",   "copy_file_range", "sendfile", "openat",
      "open",      "creat",    "rename",     "renameat", "renameat2",  "unlink",          "unlinkat", "link",
      "linkat",    "mkdir",    "mkdirat",    "rmdir",    "truncate",   "ftruncate",       "fallocate", "fchmod",
      "fchmodat",  "fchown",   "fchownat",   "setxattr", "lsetxattr",  "fsetxattr",       "removexattr",
      "lremovexattr", "fremovexattr", "utimensat", "symlink", "symlinkat"};
  // A write names its file by the descriptor before its bytes: a folder's path among the bytes (a
  // log line about a file there) is no change there.
  static const std::set<std::string> withBytes{"write", "pwrite64", "writev", "pwritev", "pwritev2"};
  std::vector<Tpoint> out;
  for (const Tpoint& p : points) {
    const std::string target = withBytes.count(p.call) ? p.line.substr(0, p.line.find('>')) : p.line;
    if (changing.count(p.call) &&
        std::any_of(folders.begin(), folders.end(), [&](const std::string& f) { return target.find(f) != std::string::npos; }))
      out.push_back(p);
  }
  return out;
}

// Runs `write` once killed at `point`, after `prepare`; true when the kill came there.
inline bool killedAt(const Tpoint& point, const std::function<void()>& prepare, const std::function<void()>& write) {
  prepare();
  const Trun run = traced({"-o", "/dev/null", "-e", "inject=" + point.call + ":signal=KILL:when=" + std::to_string(point.nth)}, write);
  return run.attached && run.killed;
}

}  // namespace stracekills
