// TinstanceLock: one running copy per shared folder, through flock on that folder (else on a lock
// file). The files the window is told in hold two lines once the holder's window exists, its
// display and its window id, and are held by the holder as long as that is true; the display
// holds the program's name for that folder for the window, found there by a start whose
// environment names none of those files.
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
#include <system_error>
#include <thread>

#include "platform/folders.h"
#include "platform/x11.h"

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

namespace {
// A file of this user's opened to write the window into, or -1: not followed through a link, not
// left to a child process (the wall clock would hold it on).
int openOwnFile(const std::string& file, std::string& why) {
  const int f = open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  struct stat st {};
  if (f >= 0 && fstat(f, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid()) return f;
  why = f < 0 ? std::strerror(errno) : "it is not a file of this user's";
  if (f >= 0) close(f);
  return -1;
}
// An exclusive lock on a file a reader may hold shared for a moment.
bool lockSoon(int f) {
  for (int i = 0; i < 50; ++i) {
    if (flock(f, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// The folder that holds the lock for `folder` (as the file system has it): the folder itself;
// where it is missing, the nearest one above it that is there, when that is a folder of this
// user's (another's, or a file in the way, would join copies that share nothing); else none.
std::string lockedFolder(const std::string& folder) {
  namespace fs = std::filesystem;
  for (fs::path p = folder;; p = p.parent_path()) {
    struct stat st {};
    if (stat(p.c_str(), &st) == 0) {
      const bool stands = p == fs::path(folder) || (S_ISDIR(st.st_mode) && st.st_uid == geteuid());
      return S_ISDIR(st.st_mode) && stands ? p.string() : std::string();
    }
    if (!p.has_relative_path()) return {};
  }
}
}  // namespace

TinstanceLock::TinstanceLock() = default;
TinstanceLock::~TinstanceLock() { release(); }

void TinstanceLock::release() {
  for (const int f : told)
    if (f != fd) close(f);
  if (fd >= 0) close(fd);
  fd = -1;
  told.clear();
  toldIn.clear();
  fpath.clear();
  ferror.clear();
  fname.clear();
  fshown.reset();
}

TinstanceLock::Result TinstanceLock::acquire(const std::string& program, const std::string& shared,
                                             const std::vector<std::string>& elsewhere) {
  release();
  // The folder as the file system has it: reached through a link or written with a slash more, it
  // is the same folder and the same lock.
  std::error_code ec;
  std::string folderName = std::filesystem::weakly_canonical(shared, ec).string();
  if (ec || folderName.empty()) folderName = shared;
  if (folderName.size() > 1 && folderName.back() == '/') folderName.pop_back();
  char name[32];
  std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(fnv1a(folderName)));
  fname = program + "-" + name;
  std::vector<std::string> files;
  if (!shared.empty()) files.push_back(withSlash(shared) + "." + program + ".lock");
  for (const std::string& folder : elsewhere) files.push_back(withSlash(folder) + fname + ".lock");

  // The folder itself: a lock on it needs no file written, so it holds on a read-only folder or
  // mount and whoever owns the files in it; every copy of every user finds it. A shared folder
  // that could not be made (a read-only home) has the folder above it stand for it, which every
  // start finds as well, where a runtime folder would differ with the start's variables.
  const std::string lockOn = shared.empty() ? std::string() : lockedFolder(folderName);
  if (!lockOn.empty()) {
    const int dir = open(lockOn.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0 && flock(dir, LOCK_EX | LOCK_NB) == 0) {
      fd = dir;
      ferror.clear();
      // The window is told in the folder's file where this user may write it; else in every
      // runtime folder, so that a start given other variables still finds one of them. Nothing
      // is written in a folder that stands for the shared one.
      auto tellIn = [&](const std::string& file) {
        std::string why;
        const int f = openOwnFile(file, why);
        if (f < 0 || !lockSoon(f)) {
          if (f >= 0) close(f);
          return why.empty() ? std::string("it is held") : why;
        }
        // What an earlier holder that ended left there names a window that has gone.
        if (ftruncate(f, 0) != 0) why = std::strerror(errno);
        told.push_back(f);
        if (fpath.empty()) fpath = file;
        return why;
      };
      if (lockOn == folderName) ferror = tellIn(files[0]);
      else ferror = "the folder is missing";
      if (told.empty())
        for (size_t i = 1; i < files.size(); ++i) tellIn(files[i]);
      if (told.empty()) fpath = withSlash(lockOn);
      return Result::Held;
    }
    if (dir >= 0 && errno == EWOULDBLOCK) {
      close(dir);
      ferror.clear();
      fpath = withSlash(lockOn);
      toldIn = files;
      return Result::Running;
    }
    ferror = std::strerror(errno);
    if (dir >= 0) close(dir);
  }

  // A folder that takes no lock (missing, or on a file system that keeps none): a lock file.
  for (const std::string& file : files) {
    fpath = file;
    fd = openOwnFile(fpath, ferror);
    if (fd >= 0) {
      if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
        ferror.clear();
        if (ftruncate(fd, 0) != 0) ferror = std::strerror(errno);
        told.push_back(fd);
        return Result::Held;
      }
      if (errno == EWOULDBLOCK) {
        ferror.clear();
        toldIn = {file};
        return Result::Running;
      }
      // A file system that keeps no locks: the next place, as every copy goes there.
      ferror = std::strerror(errno);
      close(fd);
      fd = -1;
    }
  }
  return Result::NoLock;
}

void TinstanceLock::announce(const std::string& display, unsigned long window) {
  // On the display as well: a start whose environment names other runtime folders, where the
  // shared folder takes no file, finds the window there.
  if (!fname.empty()) {
    fshown = std::make_unique<x11::TdisplayName>();
    if (!fshown->claim(display, fname, window)) fshown.reset();
  }
  const std::string text = display + "\n" + std::to_string(window) + "\n";
  // One write at offset 0 of an empty file: a reader sees the whole text or a part without its
  // last line feed, which it takes for nothing yet.
  for (const int f : told)
    if (ftruncate(f, 0) != 0 || pwrite(f, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size()))
      ferror = std::strerror(errno);
}

bool TinstanceLock::runningWindow(std::string& display, unsigned long& window, uint32_t waitMs) const {
  if (toldIn.empty()) return false;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  const char* ownDisplay = std::getenv("DISPLAY");
  x11::TdisplayName shown;
  for (;;) {
    for (const std::string& file : toldIn) {
      const int f = open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
      if (f < 0) continue;
      // A file no copy holds is what an earlier copy left: its window has gone.
      struct stat st {};
      const bool regular = fstat(f, &st) == 0 && S_ISREG(st.st_mode);
      const bool held = regular && flock(f, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
      char buf[512];
      const ssize_t n = held ? pread(f, buf, sizeof buf - 1, 0) : 0;
      close(f);
      const std::string text(buf, n > 0 ? static_cast<size_t>(n) : 0);
      const size_t first = text.find('\n');
      const size_t second = first == std::string::npos ? first : text.find('\n', first + 1);
      if (second == std::string::npos) continue;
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
    if (ownDisplay && *ownDisplay && !fname.empty()) {
      if (const unsigned long w = shown.holder(ownDisplay, fname); w != 0) {
        display = ownDisplay;
        window = w;
        return true;
      }
    }
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace platform
