// Files on Linux: see files.h. Descriptors are opened with O_CLOEXEC; locks are open-file-
// description locks (F_OFD_*) so that two handles of one process also exclude each other.
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <limits.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <atomic>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/files_inplace.h"

namespace platform {
namespace {
bool gFailNextReplace = false;
std::string gFailReplacePath;  // empty: any file
thread_local bool tFailedReplaced = false;  // see lastFailedSaveReplaced

TDateTime fromTimespec(const struct statx_timestamp& t) {
  return fromUnixSeconds(static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9);
}

struct timespec toTimespec(TDateTime t) {
  double s = toUnixSeconds(t);
  double whole = std::floor(s);
  struct timespec ts {};
  ts.tv_sec = static_cast<time_t>(whole);
  ts.tv_nsec = static_cast<long>(std::nearbyint((s - whole) * 1e9));
  if (ts.tv_nsec >= 1000000000L) {
    ts.tv_sec += 1;
    ts.tv_nsec -= 1000000000L;
  }
  return ts;
}

using inplace::folderOf;
using inplace::fsyncFolder;

// A file of several names, or one marked, may hold a save that a kill cut off: it is finished
// before it is read. A file of one name carries no mark as a rule, which one look tells.
void finishIfSeveralNames(int fd, const std::string& path) {
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return;
  const int saved = errno;
  const bool unmarked = st.st_nlink < 2 && ::fgetxattr(fd, inplace::kCopyAttribute, nullptr, 0) < 0 && errno == ENODATA;
  errno = saved;
  if (!unmarked) finishInterruptedSave(path);
}
}  // namespace

int openRead(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  finishIfSeveralNames(fd, path);
  return fd;
}
int openReadWrite(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  finishIfSeveralNames(fd, path);
  return fd;
}
int createTruncate(const std::string& path) {
  return ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
}
int openAppend(const std::string& path) {
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
}

bool createExclusive(const std::string& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

bool closeFile(int fd) { return fd >= 0 && ::close(fd) == 0; }

int64_t readFile(int fd, void* buf, int64_t size) {
  if (fd < 0 || size <= 0) return 0;
  int64_t done = 0;
  auto* p = static_cast<char*>(buf);
  while (done < size) {
    ssize_t n = ::read(fd, p + done, static_cast<size_t>(size - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n;
  }
  return done;
}

bool writeFile(int fd, const void* buf, int64_t size) {
  if (fd < 0 || size < 0) return false;
  int64_t done = 0;
  const auto* p = static_cast<const char*>(buf);
  while (done < size) {
    ssize_t n = ::write(fd, p + done, static_cast<size_t>(size - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += n;
  }
  return true;
}

int64_t seekFile(int fd, int64_t position) {
  if (fd < 0 || position < 0) return -1;
  return ::lseek(fd, position, SEEK_SET);
}

int64_t filePosition(int fd) { return fd < 0 ? -1 : ::lseek(fd, 0, SEEK_CUR); }

int64_t fileLength(int fd) {
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0) return -1;
  return st.st_size;
}

bool lockRange(int fd, int64_t start, int64_t length) {
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = start;
  fl.l_len = length;
  return fd >= 0 && ::fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

bool unlockRange(int fd, int64_t start, int64_t length) {
  struct flock fl {};
  fl.l_type = F_UNLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = start;
  fl.l_len = length;
  return fd >= 0 && ::fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

bool fileLockedByOther(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = 0;
  fl.l_len = 0;
  bool locked = ::fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
  ::close(fd);
  return locked;
}

bool isFile(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool isFolder(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isLink(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  struct stat st {};
  return !p.empty() && ::lstat(p.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool isHiddenName(std::string_view name) {
  auto slash = name.find_last_of('/');
  if (slash != std::string_view::npos) name = name.substr(slash + 1);
  return !name.empty() && name[0] == '.';
}

bool isReadOnly(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && (st.st_mode & S_IWUSR) == 0;
}

bool setReadOnly(const std::string& path, bool readOnly) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  mode_t m = st.st_mode & 07777;
  m = readOnly ? (m & ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH)) : (m | S_IWUSR);
  return ::chmod(path.c_str(), m) == 0;
}

bool fileSize(const std::string& path, int64_t& size) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  size = st.st_size;
  return true;
}

bool fileTimes(const std::string& path, TDateTime& created, TDateTime& accessed, TDateTime& written) {
  struct statx sx {};
  if (path.empty() ||
      ::statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME | STATX_ATIME | STATX_MTIME, &sx) != 0)
    return false;
  accessed = fromTimespec(sx.stx_atime);
  written = fromTimespec(sx.stx_mtime);
  created = (sx.stx_mask & STATX_BTIME) ? fromTimespec(sx.stx_btime) : written;
  return true;
}

bool setFileTimes(const std::string& path, TDateTime accessed, TDateTime written) {
  struct timespec ts[2] = {toTimespec(accessed), toTimespec(written)};
  return ::utimensat(AT_FDCWD, path.c_str(), ts, 0) == 0;
}

std::vector<std::string> listFolder(const std::string& folder, const std::string& pattern, Entries kind,
                                    bool withHidden) {
  std::vector<std::string> out;
  std::unique_ptr<DIR, int (*)(DIR*)> d(::opendir(folder.empty() ? "." : folder.c_str()), ::closedir);
  if (!d) return out;
  std::string base = folder;
  if (!base.empty() && base.back() != '/') base += '/';
  while (dirent* e = ::readdir(d.get())) {
    std::string name = e->d_name;
    if (name.empty() || name == "." || name == "..") continue;
    if (!withHidden && isHiddenName(name)) continue;
    if (!fnmatchNoCase(pattern, name)) continue;
    if (kind != Entries::All) {
      struct stat st {};
      if (::stat((base + name).c_str(), &st) != 0) continue;
      if (kind == Entries::Files && !S_ISREG(st.st_mode)) continue;
      if (kind == Entries::Folders && !S_ISDIR(st.st_mode)) continue;
    }
    out.push_back(name);
  }
  return out;
}

bool fnmatchNoCase(const std::string& pattern, const std::string& name) {
  return ::fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD) == 0;
}

bool makeFolder(const std::string& path, unsigned mode) {
  if (::mkdir(path.c_str(), static_cast<mode_t>(mode)) == 0) return true;
  return errno == EEXIST && isFolder(path);
}

bool ensurePrivateFolder(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  if (::mkdir(p.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st {};
  if (::lstat(p.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return false;
  return (st.st_mode & 0077) == 0 || ::chmod(p.c_str(), st.st_mode & 0700) == 0;
}

bool removeFile(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  return ::unlink(path.c_str()) == 0;
}

bool removeFolder(const std::string& path) { return ::rmdir(path.c_str()) == 0; }

bool renameFile(const std::string& from, const std::string& to) { return ::rename(from.c_str(), to.c_str()) == 0; }

bool renameNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // File systems without the flag: a hard link fails on an existing name just the same.
  if (::link(from.c_str(), to.c_str()) != 0) return false;
  ::unlink(from.c_str());
  return true;
}

namespace {
constexpr int kStaleTemporarySeconds = 60;  // no save takes a minute between its writes

// A save's temporary is ".<name>" + kTemporaryMark + six letters or digits (mkostemp's). The mark
// is what tells it from a user's file: ".notes.backup" or ".x.abcdef" beside "notes" or "x" are
// someone's own. Temporaries of the older shape, ".<name>.XXXXXX", are therefore left alone: they
// cannot be told from such files, and a stray leftover costs a little space where a wrong
// removal loses what the user made.
using inplace::kTemporaryMark;
constexpr size_t kTemporaryExtra = 1 + kTemporaryMark.size() + 6;  // the leading dot, mark and letters

bool temporaryBaseName(std::string_view entry, std::string& base) {
  return inplace::sideFileBase(entry, kTemporaryMark, base);
}

// Only names that can be ours go: a file of that base name stands in the folder (or is the one
// being saved). A save holds a lock on its temporary file for as long as it runs, and the system
// drops it when the process ends, however it ends: a temporary that can be locked is a leftover.
// Those of the file being saved go at once (a loop of killed saves leaves one at most); others
// only after a minute untouched, as a name that merely looks like ours may belong to someone
// else's program. True when the folder holds the record of a copy into a file of several names
// (files_inplace.cpp), which the same look finds.
bool clearStaleTemporaries(const std::string& folder, const std::string& saving) {
  std::unique_ptr<DIR, int (*)(DIR*)> d(::opendir(folder.c_str()), ::closedir);
  if (!d) return false;
  const int dfd = ::dirfd(d.get());
  const time_t now = ::time(nullptr);
  std::string base;
  bool records = false;
  while (dirent* e = ::readdir(d.get())) {
    if (!temporaryBaseName(e->d_name, base)) {
      records = records || inplace::sideFileBase(e->d_name, inplace::kCopyMark, base);
      continue;
    }
    struct stat st {}, other {};
    if (::fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
      continue;
    const bool own = base == saving;
    if (!own && (now - st.st_mtime < kStaleTemporarySeconds || ::fstatat(dfd, base.c_str(), &other, AT_SYMLINK_NOFOLLOW) != 0))
      continue;
    const int fd = ::openat(dfd, e->d_name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) continue;
    struct stat held {};
    // Locked: a save is writing it now. The name is checked to be the file locked, not a new one.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 && held.st_ino == st.st_ino &&
        held.st_dev == st.st_dev)
      ::unlinkat(dfd, e->d_name, 0);
    ::close(fd);
  }
  return records;
}

// Six letters or digits for a temporary's name, as mkostemp makes them.
void fillLetters(char* at) {
  static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  static std::atomic<uint64_t> count{0};
  timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  uint64_t v = static_cast<uint64_t>(now.tv_nsec) ^ static_cast<uint64_t>(now.tv_sec) << 30 ^
               static_cast<uint64_t>(::getpid()) << 40 ^ (count++ * 0x9E3779B97F4A7C15ull);
  v = (v ^ v >> 31) * 0xBF58476D1CE4E5B9ull;
  v ^= v >> 27;
  for (int i = 0; i < 6; ++i, v /= 62) at[i] = kLetters[v % 62];
}

// A new temporary file beside `path`, locked for as long as this save runs. Another save may
// find it between its making and its locking and take it for a leftover: then the name no longer
// leads to it, and a new one is made. With `mode` (not 0) it is made with that mode, which the
// system narrows as for any new file of the folder (by the umask or the folder's default access
// list); else it is made for this user alone.
int makeTemporary(const std::string& folder, const std::string& name, std::string& temp, unsigned mode = 0) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    temp = (folder == "/" ? std::string("/") : folder + "/") + "." + name + std::string(kTemporaryMark) + "XXXXXX";
    int fd = -1;
    if (mode == 0) {
      fd = ::mkostemp(temp.data(), O_CLOEXEC);
    } else {
      for (int tries = 0; tries < 100; ++tries) {
        fillLetters(temp.data() + temp.size() - 6);
        fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
        if (fd >= 0 || errno != EEXIST) break;
      }
    }
    if (fd < 0) return -1;
    struct stat mine {}, named {};
    if (::flock(fd, LOCK_EX) == 0 && ::fstat(fd, &mine) == 0 && ::stat(temp.c_str(), &named) == 0 &&
        mine.st_ino == named.st_ino && mine.st_dev == named.st_dev)
      return fd;
    ::close(fd);
  }
  errno = EAGAIN;
  return -1;
}

}  // namespace

namespace {
// The name a temporary of `target` is made after: a name too long to take the mark is cut,
// between characters.
std::string temporaryBase(const std::string& target) {
  std::string name = target.substr(target.rfind('/') == std::string::npos ? 0 : target.rfind('/') + 1);
  constexpr size_t kMostNameBytes = NAME_MAX - kTemporaryExtra;
  if (name.size() > kMostNameBytes) {
    size_t cut = kMostNameBytes;  // back over at most three continuation bytes of UTF-8
    while (cut > kMostNameBytes - 3 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    name.resize(cut);
  }
  return name;
}
}  // namespace

namespace {
// makeTemporaryBeside, the temporary made with `mode` as makeTemporary takes it.
int temporaryBeside(const std::string& target, std::string& temp, unsigned mode) {
  const std::string folder = folderOf(target);
  const std::string name = temporaryBase(target);
  // A copy into the file that a kill cut off is finished before anything else, whatever names
  // the file has kept since.
  struct stat st {};
  if (clearStaleTemporaries(folder, name) && ::lstat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode))
    inplace::finishCopiesInto(target, st.st_ino);
  return makeTemporary(folder, name, temp, mode);
}
}  // namespace

int makeTemporaryBeside(const std::string& target, std::string& temp) { return temporaryBeside(target, temp, 0); }

namespace {
constexpr int kMostLinks = 40;  // as many as the system follows in one path

// What a save found at its target.
struct Ttarget {
  std::string path;
  bool exists = false;
  struct stat st {};
};

// A link the system itself would not follow: one in a shared sticky folder (anyone may add, only
// owners delete) made by someone other than this user and the folder's owner.
bool untrustedLink(const std::string& link, const struct stat& linkStat) {
  struct stat folder {};
  if (::stat(folderOf(link).c_str(), &folder) != 0) return false;
  const bool shared = (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH);
  return shared && linkStat.st_uid != ::geteuid() && linkStat.st_uid != folder.st_uid;
}

// `check`: whether the file found must be one this user may replace.
bool resolveTarget(const std::string& path, Ttarget& out, std::string& error, Links links = Links::Follow,
                   bool check = true) {
  std::string at = path;
  for (int hops = 0;; ++hops) {
    struct stat st {};
    if (::lstat(at.c_str(), &st) != 0) {
      // The path itself missing is a new file; its folder answers when the temporary is made.
      if (hops == 0) {
        out = {at, false, {}};
        return true;
      }
      if (errno == ENOENT && isFolder(folderOf(at))) {
        out = {at, false, {}};
        return true;
      }
      error = path + " is a link to " + at + ", which cannot be made: " + lastErrorText();
      return false;
    }
    if (S_ISLNK(st.st_mode) && links == Links::Replace) {
      out = {at, false, {}};  // the new file takes the link's own name
      return true;
    }
    if (S_ISLNK(st.st_mode)) {
      if (hops == kMostLinks) {
        error = path + " leads through more than " + std::to_string(kMostLinks) + " links (a loop?)";
        return false;
      }
      if (untrustedLink(at, st)) {
        error = at + " is a link in a shared folder made by another user: not followed";
        return false;
      }
      std::string dest(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
      const ssize_t n = ::readlink(at.c_str(), dest.data(), dest.size());
      if (n <= 0 || static_cast<size_t>(n) >= dest.size()) {
        error = "cannot read the link " + at + ": " + (n < 0 ? lastErrorText() : std::string("it changed"));
        return false;
      }
      dest.resize(static_cast<size_t>(n));
      at = dest[0] == '/' || at.find('/') == std::string::npos ? dest : folderOf(at) + "/" + dest;
      continue;
    }
    if (!check) {
      out = {at, true, st};
      return true;
    }
    const std::string named = at == path ? path : path + " (a link to " + at + ")";
    if (!S_ISREG(st.st_mode)) {
      error = named + (S_ISDIR(st.st_mode) ? " is a folder" : " is not a regular file") + ": not replaced";
      return false;
    }
    // No write permission for anyone counts as read-only even for root, who could write anyway.
    if ((st.st_mode & 0222) == 0) {
      error = named + " is read-only: not replaced";
      return false;
    }
    if (::faccessat(AT_FDCWD, at.c_str(), W_OK, AT_EACCESS) != 0) {
      error = named + " may not be written (" + lastErrorText() + "): not replaced";
      return false;
    }
    out = {at, true, st};
    return true;
  }
}

// The old file's owner and group where this process may give them; the group alone where it may
// not (a member of the group); else the new file stays this user's.
void keepOwner(int fd, const struct stat& old) {
  struct stat now {};
  if (::fstat(fd, &now) != 0 || (now.st_uid == old.st_uid && now.st_gid == old.st_gid)) return;
  if (::fchown(fd, old.st_uid, old.st_gid) != 0) (void)::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
}

// Every extended attribute of the old file onto the new one. Those of other name spaces (security
// labels, access lists, trusted ones) go where this process may set them; a "user." one is the
// user's own data, and losing it fails the save.
bool keepAttributes(int fd, const std::string& old, std::string& why) {
  ssize_t size = ::llistxattr(old.c_str(), nullptr, 0);
  if (size <= 0) return true;  // none, or a file system that keeps none
  std::string names(static_cast<size_t>(size), '\0');
  size = ::llistxattr(old.c_str(), names.data(), names.size());
  if (size < 0) return true;
  names.resize(static_cast<size_t>(size));
  std::string value;
  for (size_t at = 0; at < names.size();) {
    const std::string name = names.c_str() + at;
    at += name.size() + 1;
    if (name.empty() || name == inplace::kCopyAttribute) continue;
    const bool users = name.rfind("user.", 0) == 0;
    ssize_t n = ::lgetxattr(old.c_str(), name.c_str(), nullptr, 0);
    if (n >= 0) {
      value.assign(static_cast<size_t>(n), '\0');
      n = ::lgetxattr(old.c_str(), name.c_str(), value.data(), value.size());
    }
    if (n < 0 || ::fsetxattr(fd, name.c_str(), value.data(), static_cast<size_t>(n), 0) != 0) {
      if (!users) continue;
      why = "cannot keep its attribute " + name + ": " + lastErrorText();
      return false;
    }
  }
  return true;
}

}  // namespace

// The umask as the system reports it: umask() alone would change it to read it, and a file another
// thread makes meanwhile would be open to anyone.
unsigned processUmask() {
  if (FILE* f = std::fopen("/proc/self/status", "re")) {
    char line[256];
    unsigned mask = 0;
    bool found = false;
    while (!found && std::fgets(line, sizeof line, f)) found = std::sscanf(line, "Umask: %o", &mask) == 1;
    std::fclose(f);
    if (found) return mask & 0777;
  }
  const mode_t mask = ::umask(022);  // a system without the report: set back at once
  ::umask(mask);
  return mask;
}

// A temporary made in a folder with a default access list inherited the list's other entries.
unsigned newFileMode(const std::string& folder, unsigned asked) {
  const char* const name = "system.posix_acl_default";
  const ssize_t size = ::getxattr(folder.c_str(), name, nullptr, 0);
  std::vector<unsigned char> list(size > 0 ? size_t(size) : 0);
  const ssize_t n = list.empty() ? -1 : ::getxattr(folder.c_str(), name, list.data(), list.size());
  if (n >= 4 && list[0] == 2 && list[1] == 0 && list[2] == 0 && list[3] == 0) {
    unsigned owner = 0, group = 0, mask = 0, other = 0;
    bool masked = false;
    for (ssize_t at = 4; at + 8 <= n; at += 8) {
      const unsigned tag = list[size_t(at)] | unsigned(list[size_t(at) + 1]) << 8, perm = list[size_t(at) + 2] & 7u;
      if (tag == 0x01) owner = perm;
      if (tag == 0x04) group = perm;
      if (tag == 0x10) mask = perm, masked = true;
      if (tag == 0x20) other = perm;
    }
    return asked & (07000 | owner << 6 | (masked ? mask : group) << 3 | other);
  }
  return asked & ~processUmask() & 07777;
}

std::string resolveLinks(const std::string& path) {
  Ttarget t;
  std::string error;
  return resolveTarget(path, t, error, Links::Follow, false) ? t.path : path;
}

bool resolveSaveTarget(const std::string& path, std::string& target, std::string& error) {
  Ttarget t;
  if (!resolveTarget(path, t, error)) return false;
  target = t.path;
  return true;
}

bool TfileSave::open(const std::string& path, std::string& error, unsigned freshMode, Links links) {
  abandon();
  Ttarget t;
  if (!resolveTarget(path, t, error, links)) return tFailedReplaced = false;
  ftarget = t.path;
  ffresh = freshMode;
  flinks = links;
  fmadeFresh = {};
  // A new file's temporary is made with the new file's mode as the system gives it there (the
  // umask, or the folder's default access list), which the commit keeps: neither needs asking.
  ffd = temporaryBeside(ftarget, ftemp, t.exists ? 0 : ffresh & 07777);
  struct stat st {};
  if (!t.exists && ffd >= 0 && ::fstat(ffd, &st) == 0) fmadeFresh = {st.st_dev, st.st_ino};
  if (ffd < 0) {
    error = "cannot create a file in " + folderOf(ftarget) + ": " + lastErrorText();
    ftemp.clear();
    return tFailedReplaced = false;
  }
  return true;
}

void TfileSave::abandon() {
  if (!ftemp.empty()) {
    ::unlink(ftemp.c_str());
    tFailedReplaced = false;  // a save given up
  }
  if (ffd >= 0) ::close(ffd);  // the lock goes with the name
  ffd = -1;
  ftemp.clear();
}

bool TfileSave::commit(std::string& error, Flush flush, bool byName) {
  auto fail = [&](const std::string& why, bool replaced = false) {
    error = why;
    abandon();
    tFailedReplaced = replaced;
    return false;
  };
  if (ffd < 0) return fail("no save of " + ftarget + " is open");
  // A writer that filled the temporary by name may have made it anew: what the name holds now is
  // what goes in place. One that wrote through the save's own descriptor is flushed through it;
  // unflushed, a descriptor of its own is closed and checked, as a network file system may report
  // a failed write only then.
  const bool own = !byName && flush == Flush::ToDisk;
  const int fd = own ? ffd : ::open(ftemp.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return fail("cannot write " + ftarget + ": " + lastErrorText());
  // The save's descriptor holds the temporary's lock until the save ends: abandon() closes it.
  auto closeOwn = [&]() { return own ? 0 : ::close(fd); };
  std::string why;
  // What stands at the target now, links followed again: a save that took long may meet another.
  Ttarget t;
  bool ok = resolveTarget(ftarget, t, why, flinks);
  // Opened for writing, the file under the name may turn out another (an overlay copies a file of
  // its lower layer up, parting its names unless it keeps an index): what stands there then is
  // looked at again, once.
  bool changed = false;
  for (int tries = 0; ok && t.exists && t.st.st_nlink > 1 && tries < 2; ++tries) {
    changed = false;
    ok = inplace::copyInto(fd, ftemp, t.path, t.st, flush == Flush::ToDisk, why, &changed);
    if (!ok && changed && tries == 0 && !ftemp.empty() && resolveTarget(ftarget, t, why, flinks)) {
      ok = true;
      continue;
    }
    closeOwn();
    if (!ok)
      return fail("cannot write the new contents into " + ftarget + ", a file of " + std::to_string(t.st.st_nlink) +
                  " names: " + why);
    abandon();
    return true;
  }
  if (ok) {
    mode_t mode = 0;
    if (t.exists) {
      keepOwner(fd, t.st);
      mode = t.st.st_mode & 07777;
    } else if (struct stat now {}; ::fstat(fd, &now) == 0 && std::pair(now.st_dev, now.st_ino) == fmadeFresh) {
      mode = now.st_mode & 07777;  // as the system made it for this folder
    } else {
      mode = static_cast<mode_t>(newFileMode(folderOf(t.path), ffresh));
    }
    // After the owner: giving a file away clears its set-id bits.
    ok = ::fchmod(fd, mode) == 0;
    if (!ok) why = "cannot set its permissions: " + lastErrorText();
    ok = ok && (!t.exists || keepAttributes(fd, t.path, why));
    if (ok && flush == Flush::ToDisk && ::fsync(fd) != 0) {
      ok = false;
      why = lastErrorText();
    }
  }
  if (closeOwn() != 0 && ok) {
    ok = false;
    why = lastErrorText();
  }
  if (!ok) return fail(writeFailure(ftarget, why));
  if (::rename(ftemp.c_str(), t.path.c_str()) != 0) return fail("cannot replace " + t.path + ": " + lastErrorText());
  ftemp.clear();
  // The old contents are gone from here: a folder that cannot be flushed fails the save, which
  // must not be taken for one that left the file as it was.
  if (flush == Flush::ToDisk && !fsyncFolder(folderOf(t.path)))
    return fail(ftarget + " holds the new contents, but they may not be on disk yet: its folder cannot be flushed (" +
                    lastErrorText() + ")",
                true);
  abandon();
  return true;
}

namespace {
// A new file beside the file `path` leads to, filled by `fill` and put in place by TfileSave.
// Failing, the old file stays, the temporary file goes, and `error` says why.
bool writeBeside(const std::string& path, unsigned freshMode, const std::function<bool(int fd)>& fill,
                 std::string* error, Flush flush, bool testHook) {
  TfileSave save;
  std::string why;
  auto fail = [&](const std::string& text) {
    if (error) *error = text;
    return false;
  };
  if (!save.open(path, why, freshMode)) return fail(why);
  if (!fill(save.fd())) return fail("cannot write " + path + ": " + lastErrorText());
  if (testHook && gFailNextReplace && (gFailReplacePath.empty() || gFailReplacePath == path)) {
    gFailNextReplace = false;
    return fail("cannot write " + path + ": simulated write failure");
  }
  if (!save.commit(why, flush, false)) return fail(why);
  return true;
}
}  // namespace

std::string writeFailure(const std::string& path, const std::string& why) {
  if (!path.empty() && (why.find(path) != std::string::npos || why.find(resolveLinks(path)) != std::string::npos)) return why;
  return "cannot write " + path + ": " + why;
}

bool replaceFileContents(const std::string& path, std::string_view bytes, std::string* error, Flush flush) {
  const std::string_view pieces[] = {bytes};
  return replaceFileContents(path, pieces, error, flush);
}

bool replaceFileContents(const std::string& path, std::span<const std::string_view> pieces, std::string* error,
                         Flush flush) {
  return writeBeside(
      path, 0666,
      [&](int fd) {
        for (std::string_view piece : pieces)
          if (!writeFile(fd, piece.data(), static_cast<int64_t>(piece.size()))) return false;
        return true;
      },
      error, flush, true);
}

TfileSink::TfileSink(int fd) : ffd(fd), fbuf(new char[kCapacity]) {}

bool TfileSink::drain() {
  if (!ffailed && fused > 0 && !writeFile(ffd, fbuf.get(), static_cast<int64_t>(fused))) {
    ffailed = true;
    ferrno = errno;
  }
  fused = 0;
  return !ffailed;
}

void TfileSink::appendLarge(std::string_view bytes) {
  drain();
  if (bytes.size() < kCapacity) {
    std::memcpy(fbuf.get(), bytes.data(), bytes.size());
    fused = bytes.size();
  } else if (!ffailed && !writeFile(ffd, bytes.data(), static_cast<int64_t>(bytes.size()))) {
    ffailed = true;
    ferrno = errno;
  }
}

bool replaceFileStreamed(const std::string& path, const std::function<bool(TfileSink&)>& fill, std::string* error,
                         Flush flush) {
  return writeBeside(
      path, 0666,
      [&](int fd) {
        TfileSink sink(fd);
        if (fill(sink) && sink.drain()) return true;
        // The reason reaches the error text through errno; the writer's own calls may have changed it.
        errno = sink.failed() ? sink.ferrno : ECANCELED;
        return false;
      },
      error, flush, true);
}

// Copied beside the target and renamed over it: a copy that fails (a full disk, a source that
// cannot be read to its end) leaves the old target whole.
bool copyFileBytes(const std::string& source, const std::string& target, std::string* error) {
  // A copy of a file that may mix two contents would pass for whole.
  if (std::string torn = finishInterruptedSave(source); !torn.empty()) {
    if (error) *error = source + ": " + torn;
    errno = EIO;
    return tFailedReplaced = false;
  }
  int in = openRead(source);
  if (in < 0) {
    if (error) *error = "cannot open " + source + ": " + lastErrorText();
    return tFailedReplaced = false;
  }
  struct stat st {}, dst {};
  ::fstat(in, &st);
  // The same file under another name: refused, as a copy onto itself is a caller's mistake.
  if (::stat(target.c_str(), &dst) == 0 && dst.st_dev == st.st_dev && dst.st_ino == st.st_ino) {
    ::close(in);
    if (error) *error = source + " and " + target + " are the same file";
    errno = EINVAL;
    return tFailedReplaced = false;
  }
  std::unique_ptr<char[]> buf(new char[1 << 16]);
  const bool ok = writeBeside(
      target, st.st_mode & 0777,
      [&](int out) {
        for (;;) {
          int64_t n = readFile(in, buf.get(), 1 << 16);
          if (n < 0) return false;
          if (n == 0) return true;
          if (!writeFile(out, buf.get(), n)) return false;
        }
      },
      error, Flush::ToDisk, false);
  const int saved = errno;
  ::close(in);
  errno = saved;
  return ok;
}

void failNextReplaceForTesting(const std::string& path) {
  gFailNextReplace = true;
  gFailReplacePath = path;
}

bool readWholeFile(const std::string& path, std::string& bytes) {
  bytes.clear();
  int fd = openRead(path);
  if (fd < 0) return false;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    bytes.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return true;
}

void letWritesPastTheSizeLimitFail() {
  struct sigaction was {};
  if (::sigaction(SIGXFSZ, nullptr, &was) != 0 || was.sa_handler != SIG_DFL) return;
  // Caught, not ignored: a caught signal goes back to its default in a program started by exec.
  struct sigaction sa {};
  sa.sa_handler = [](int) {};
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  ::sigaction(SIGXFSZ, &sa, nullptr);
}

bool lastFailedSaveReplaced() { return tFailedReplaced; }

std::string lastErrorText() { return std::strerror(errno); }
}  // namespace platform
