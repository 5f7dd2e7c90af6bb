// TinstanceLock: one running copy per shared folder, through flock on a file of that folder (else
// of the runtime folder). The file holds two lines once the holder's window exists: its display
// and its window id.
#include "platform/instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "platform/folders.h"

namespace platform {

namespace {
// FNV-1a: a short, stable name for a folder's path.
uint64_t fnv1a(const std::string& s) {
  uint64_t h = 1469598103934665603ull;
  for (const char c : s) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ull;
  }
  return h;
}
}  // namespace

std::vector<std::string> runtimeFolders() {
  std::vector<std::string> out;
  auto ours = [&](const std::string& d) {
    struct stat st {};
    if (!d.empty() && d[0] == '/' && stat(d.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid())
      out.push_back(withSlash(d));
  };
  if (const char* d = std::getenv("XDG_RUNTIME_DIR")) ours(d);
  ours("/run/user/" + std::to_string(geteuid()));
  out.push_back(tempFolder());
  return out;
}

TinstanceLock::~TinstanceLock() {
  if (fd >= 0) close(fd);
}

TinstanceLock::Result TinstanceLock::acquire(const std::string& program, const std::string& shared,
                                             const std::vector<std::string>& elsewhere) {
  // The folder as the file system has it: reached through a link or written with a slash more, it
  // is the same folder and the same lock.
  std::error_code ec;
  std::string folderName = std::filesystem::weakly_canonical(shared, ec).string();
  if (ec || folderName.empty()) folderName = shared;
  if (folderName.size() > 1 && folderName.back() == '/') folderName.pop_back();
  char name[32];
  std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(fnv1a(folderName)));
  std::vector<std::string> files;
  if (!shared.empty()) files.push_back(withSlash(shared) + "." + program + ".lock");
  for (const std::string& folder : elsewhere) files.push_back(withSlash(folder) + program + "-" + name + ".lock");
  for (const std::string& file : files) {
    fpath = file;
    // Not followed through a link, not left to a child process (the wall clock would hold it on).
    fd = open(fpath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    struct stat st {};
    if (fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid()) {
      if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
        ferror.clear();
        // What an earlier holder that ended left there names a window that has gone.
        if (ftruncate(fd, 0) != 0) ferror = std::strerror(errno);
        return Result::Held;
      }
      if (errno == EWOULDBLOCK) {
        ferror.clear();
        return Result::Running;
      }
      // A file system that keeps no locks: the next place, as every copy goes there.
      ferror = std::strerror(errno);
    } else {
      ferror = fd < 0 ? std::strerror(errno) : "it is not a file of this user's";
    }
    if (fd >= 0) close(fd);
    fd = -1;
  }
  return Result::NoLock;
}

void TinstanceLock::announce(const std::string& display, unsigned long window) {
  if (fd < 0) return;
  const std::string text = display + "\n" + std::to_string(window) + "\n";
  // One write at offset 0 of an empty file: a reader sees the whole text or a part without its
  // last line feed, which it takes for nothing yet.
  if (ftruncate(fd, 0) != 0 || pwrite(fd, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size()))
    ferror = std::strerror(errno);
}

bool TinstanceLock::runningWindow(std::string& display, unsigned long& window, uint32_t waitMs) const {
  if (fd < 0) return false;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  for (;;) {
    char buf[512];
    const ssize_t n = pread(fd, buf, sizeof buf - 1, 0);
    const std::string text(buf, n > 0 ? static_cast<size_t>(n) : 0);
    const size_t first = text.find('\n');
    const size_t second = first == std::string::npos ? first : text.find('\n', first + 1);
    if (second != std::string::npos) {
      unsigned long w = 0;
      const char* from = text.data() + first + 1;
      const char* to = text.data() + second;
      const auto [at, ec] = std::from_chars(from, to, w);
      if (ec == std::errc() && at == to && w != 0) {
        display = text.substr(0, first);
        window = w;
        return true;
      }
    }
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace platform
