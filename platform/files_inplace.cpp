// Saves into a file of several names (hard links): the new contents are copied into the file's own
// bytes, which a kill can cut off part way. Until the copy is whole its record stands beside the
// file: the save's temporary, holding the new bytes, then the old ones, then a trailer naming the
// file (as below) and both sizes. The next save or opening of the file finishes a cut-off copy where
// every 4 KiB block of the file holds the new bytes or the old (a write cut off by a kill stops at
// a page's edge); any other content means someone changed the file since, and the record is kept
// aside, never applied. The record's full path is also written on the file itself (an extended
// attribute), so an opening through a name in another folder finds it; where the file system keeps
// no such attribute, a file with names in other folders is not copied into at all. Other writers
// that change such a file in place (a dBase table's journal) mark it the same way with their own
// record's path. A mark stays while its record is needed: a copy whose file another program has
// changed since stays marked with its kept record, so that nothing reads the file as whole. A mark
// names the file it was written on, as the kernel tells files apart (inode, generation number,
// creation time, compared for equality only), and tells the file's contents before the write and
// after it by their sums: a copy that took the mark along (cp -a, tar --xattrs) is another file,
// which never finishes from nor removes the record, and is judged by what it holds (or by the
// original, whole now, that it holds byte for byte), unless the record is gone and its copy came
// along beside it (a folder moved to another file system). A record names its file the same way.
#include "platform/files_inplace.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/files.h"

namespace platform {
namespace {
std::function<void(std::string_view)> gCopyProbe;
bool gFailNextFolderSync = false;
void probe(std::string_view step) {
  if (gCopyProbe) gCopyProbe(step);
}

constexpr int64_t kBlock = 4096;       // the unit a kill cuts a write at: a page
constexpr size_t kChunk = size_t(1) << 20;  // what one read or write of a copy moves
// A record's trailer: the magic, the file it is for (inode, generation number, creation time),
// the new size, the old size and a sum, eight bytes each. The earlier form named the inode alone.
constexpr char kRecordMagic[8] = {'K', '8', 'C', 'O', 'P', 'Y', '0', '2'};
constexpr char kRecordMagicInode[8] = {'K', '8', 'C', 'O', 'P', 'Y', '0', '1'};
constexpr int64_t kTrailer = 56, kTrailerInode = 40;
constexpr const char* kMarkAttribute = inplace::kCopyAttribute;

// What a file's mark names: a copy's record, another writer's record (a dBase table's journal),
// a record kept aside as the file has changed since its write was cut off, or the journals a
// database engine keeps beside the names it has the file open through, which the engine itself
// finishes when it opens that name. The attribute holds the record's full path, "kept:" or
// "engine:" before it for the last two.
enum class Marked { Copy, Other, Kept, Engine };
constexpr std::string_view kKeptPrefix = "kept:";
constexpr std::string_view kEnginePrefix = "engine:";
// An engine's mark names a journal for every name a connection went through that may hold part of
// a change: each journal's path, then the connection's process ("pid:<id>.<start time>"), the
// items apart by a zero byte (which no path holds). A mark of the earlier form names one journal
// and no process.
constexpr std::string_view kOwnerPrefix = "pid:";
struct Tuse {
  std::string journal, owner;
  bool operator==(const Tuse&) const = default;
};
// Before the path, "@ino.born:gen" names the file the mark was written on (":gen" where the file
// system keeps generation numbers; the earlier form has none): a copy that carries it along is
// another file, and the mark is foreign to it. "/before,after" and ";at,old,sum,new,sum" regions
// after it tell whether such a copy holds the file whole as it was or as it became.
struct Tmark {
  Marked kind = Marked::Other;
  std::string path;  // empty when the file carries no mark; the first journal of an engine's
  std::vector<Tuse> uses;  // an engine's
  bool named = false;  // it names its file (marks of the earlier form do not)
  TfileId id;
  TwriteCheck check;
};

std::string checkText(const TwriteCheck& c) {
  if (c.before < 0 || c.after < 0) return {};
  std::string t = "/" + std::to_string(c.before) + "," + std::to_string(c.after);
  for (const TwriteCheck::Tregion& r : c.regions)
    t += ";" + std::to_string(r.at) + "," + std::to_string(r.oldLength) + "," + std::to_string(r.oldSum) + "," +
         std::to_string(r.newLength) + "," + std::to_string(r.newSum);
  return t;
}

constexpr uint64_t kGenKept = uint64_t(1) << 32;

// The head of a mark ("@ino.born:gen/before,after;..."): false when it is not one.
bool parseHead(std::string_view h, Tmark& m) {
  unsigned long long ino = 0, born = 0, gen = 0;
  long long before = 0, after = 0;
  int used = 0;
  const std::string head(h);
  if (std::sscanf(head.c_str(), "@%llu.%llu%n", &ino, &born, &used) != 2) return false;
  m.named = true;
  m.id = {ino, born, 0};
  size_t at = size_t(used);
  if (at < head.size() && head[at] == ':') {
    if (std::sscanf(head.c_str() + at, ":%llu%n", &gen, &used) != 1 || gen >= kGenKept) return false;
    m.id.gen = gen | kGenKept;
    at += size_t(used);
  }
  if (at < head.size() && std::sscanf(head.c_str() + at, "/%lld,%lld%n", &before, &after, &used) == 2) {
    at += size_t(used);
    TwriteCheck c{before, after, {}};
    for (; at < head.size(); at += size_t(used)) {
      long long a = 0, ol = 0, nl = 0;
      unsigned long long os = 0, ns = 0;
      if (std::sscanf(head.c_str() + at, ";%lld,%lld,%llu,%lld,%llu%n", &a, &ol, &os, &nl, &ns, &used) != 5) return true;
      c.regions.push_back({a, ol, nl, os, ns});
    }
    m.check = std::move(c);
  }
  return true;
}

// The uses an engine's mark names: false when the text is none.
bool parseUses(std::string_view text, std::vector<Tuse>& uses) {
  for (size_t at = 0; at <= text.size();) {
    const size_t end = std::min(text.find('\0', at), text.size());
    const std::string_view item = text.substr(at, end - at);
    if (item.starts_with('/'))
      uses.push_back({std::string(item), {}});
    else if (item.starts_with(kOwnerPrefix) && !uses.empty() && uses.back().owner.empty())
      uses.back().owner = std::string(item.substr(kOwnerPrefix.size()));
    else
      return false;
    at = end + 1;
  }
  return !uses.empty();
}

std::string usesText(const std::vector<Tuse>& uses) {
  std::string t;
  for (const Tuse& u : uses) {
    if (!t.empty()) t += '\0';
    t += u.journal;
    if (!u.owner.empty()) t += '\0' + std::string(kOwnerPrefix) + u.owner;
  }
  return t;
}

// The attribute's value at `path` (or on `fd`), however long: false when there is none.
bool markValue(const std::string& path, int fd, std::string& value, int& error) {
  value.assign(4096, '\0');
  for (int tries = 0; tries < 4; ++tries) {
    const ssize_t n = fd >= 0 ? ::fgetxattr(fd, kMarkAttribute, value.data(), value.size())
                              : ::getxattr(path.c_str(), kMarkAttribute, value.data(), value.size());
    if (n >= 0) {
      value.resize(size_t(n));
      return true;
    }
    error = errno;
    if (errno != ERANGE) return false;
    const ssize_t size = fd >= 0 ? ::fgetxattr(fd, kMarkAttribute, nullptr, 0) : ::getxattr(path.c_str(), kMarkAttribute, nullptr, 0);
    if (size < 0) return false;
    value.assign(size_t(size) + 1, '\0');
  }
  return false;
}

// The mark of the file at `path` (or `fd`); `unmarkable` tells a file system that keeps no such
// attribute.
Tmark markOf(const std::string& path, bool* unmarkable = nullptr, int fd = -1) {
  std::string value;
  int error = 0;
  const bool has = markValue(path, fd, value, error);
  if (unmarkable) *unmarkable = !has && (error == ENOTSUP || error == EOPNOTSUPP);
  Tmark m;
  std::string_view text(value.data(), has ? value.size() : 0);
  if (text.starts_with('@')) {
    const size_t space = text.find(' ');
    if (space == std::string_view::npos || !parseHead(text.substr(0, space), m)) return {};
    text.remove_prefix(space + 1);
  }
  if (text.starts_with(kKeptPrefix)) {
    m.kind = Marked::Kept;
    text.remove_prefix(kKeptPrefix.size());
  } else if (text.starts_with(kEnginePrefix)) {
    m.kind = Marked::Engine;
    text.remove_prefix(kEnginePrefix.size());
    if (!parseUses(text, m.uses)) return {};
    m.path = m.uses[0].journal;
    return m;
  }
  if (text.empty() || text[0] != '/' || text.find('\0') != std::string_view::npos) return {};
  m.path = std::string(text);
  if (!m.named) m.check = {};
  std::string base;
  if (m.kind == Marked::Other && inplace::sideFileBase(m.path.substr(m.path.rfind('/') + 1), inplace::kCopyMark, base))
    m.kind = Marked::Copy;
  return m;
}

// The room a mark may take: a block of attributes, less what a file system keeps beside it.
constexpr size_t kMarkRoom = 3072;

std::string headText(const TfileId& id) {
  return "@" + std::to_string(id.ino) + "." + std::to_string(id.born) +
         (id.gen != 0 ? ":" + std::to_string(id.gen & (kGenKept - 1)) : std::string());
}

std::string markText(Marked kind, const std::string& record, const TfileId& id, const TwriteCheck& check = {}) {
  const std::string rest =
      std::string(kind == Marked::Kept ? kKeptPrefix : kind == Marked::Engine ? kEnginePrefix : std::string_view()) + record;
  const std::string checks = checkText(check);
  // A mark must fit in the room a file system gives attributes (a block): a check too long for it
  // tells nothing rather.
  const bool fits = checks.size() + rest.size() < kMarkRoom - 64;
  return headText(id) + (fits ? checks : std::string()) + " " + rest;
}
bool setMark(int fd, Marked kind, const std::string& record, const TwriteCheck& check = {}) {
  const TfileId id = fileIdOf(fd);
  if (id.ino == 0) return false;
  const std::string text = markText(kind, record, id, check);
  return ::fsetxattr(fd, kMarkAttribute, text.data(), text.size(), 0) == 0;
}

// A mark written on another file, which a copy took along with its other attributes.
bool foreign(const Tmark& m, const TfileId& now) { return !m.path.empty() && m.named && !sameFile(m.id, now); }

// Runs `use` with a descriptor of the file at `target`: one this process holds already where there
// is one (a database engine's: closing another descriptor of the file would drop the engine's
// locks on it), or else one opened for the moment, when the process can hold no lock on it. False
// when there is neither.
bool withDescriptor(const std::string& target, const std::function<void(int fd)>& use) {
  struct stat st {};
  if (::stat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (DIR* open = ::opendir("/proc/self/fd")) {
    int found = -1;
    while (const dirent* e = ::readdir(open)) {
      char* end = nullptr;
      const long fd = std::strtol(e->d_name, &end, 10);
      struct stat held {};
      if (end != e->d_name && *end == '\0' && fd != ::dirfd(open) && ::fstat(int(fd), &held) == 0 && S_ISREG(held.st_mode) &&
          held.st_dev == st.st_dev && held.st_ino == st.st_ino && (::fcntl(int(fd), F_GETFL) & O_PATH) == 0) {
        found = int(fd);
        break;
      }
    }
    if (found >= 0) use(found);
    ::closedir(open);
    if (found >= 0) return true;
  }
  const int fd = ::open(target.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  use(fd);
  ::close(fd);
  return true;
}

// The identity of the file at `target` to judge its mark `m` by: the generation number is read,
// through a descriptor, only where the mark keeps one and all else agrees.
TfileId idFor(const std::string& target, const Tmark& m) {
  TfileId id = fileIdAt(target);
  if (m.id.gen == 0 || id.ino != m.id.ino || id.born != m.id.born) return id;
  withDescriptor(target, [&](int fd) { id = fileIdOf(fd); });
  return id;
}

bool sumRange(int fd, int64_t at, int64_t n, uint64_t& h);

// Whether the file `fd` holds, whole, what the file a foreign mark was written on held before its
// write or after it: yes, no, or not to be told (-1).
int wholeByCheck(int fd, const TwriteCheck& c) {
  struct stat st {};
  if (c.before < 0 || c.after < 0 || ::fstat(fd, &st) != 0) return -1;
  const auto holds = [&](int64_t size, bool old) {
    if (st.st_size != size) return false;
    for (const TwriteCheck::Tregion& r : c.regions) {
      uint64_t h = 0;
      if (!sumRange(fd, r.at, old ? r.oldLength : r.newLength, h) || h != (old ? r.oldSum : r.newSum)) return false;
    }
    return true;
  };
  return holds(c.before, true) || holds(c.after, false) ? 1 : 0;
}

// Why a copy carrying another file's mark is read only, and how to use it all the same. Each way
// works as written with cp, cp -a or rsync -aX: a copy taken anew carries no mark once that file
// is whole, nor does one taken without attributes.
std::string foreignWhy(const Tmark& m, int whole) {
  constexpr std::string_view kAsItStands =
      ", or, to use this copy as it stands, copy it without its attributes (cp without -a or --preserve) to a new "
      "name and open that";
  // The engine's mark stands for as long as a database is open for changes, written to or not.
  if (m.kind == Marked::Engine)
    return "it is a copy of another file, taken with its attributes while that file was open for changes (its journal " +
           m.path + "), and whether it holds part of a change cannot be told; remove this copy and copy that file "
           "again once no program has it open" + std::string(kAsItStands);
  return "it is a copy of another file, taken with its attributes while a write into that file was under way (its record " +
         m.path + "), and " +
         (whole == 0 ? std::string("holds neither what that file held before the write nor after it")
                     : std::string("whether it holds part of that write cannot be told")) +
         "; remove this copy and copy that file again once it has been opened" + std::string(kAsItStands);
}

// Whether this process holds a lock of the engine's kind (a POSIX record lock) on the file: a
// descriptor of it closed here would drop that lock.
bool lockedHere(dev_t dev, ino_t ino) {
  std::unique_ptr<FILE, int (*)(FILE*)> locks(std::fopen("/proc/locks", "re"), std::fclose);
  if (!locks) return true;
  const long self = long(::getpid());
  char line[512];
  while (std::fgets(line, sizeof line, locks.get())) {
    char kind[16] = {}, type[16] = {};
    long pid = 0;
    unsigned maj = 0, min = 0;
    unsigned long inode = 0;
    if (std::sscanf(line, "%*[^:]: %15s %*s %15s %ld %x:%x:%lu", kind, type, &pid, &maj, &min, &inode) == 6 &&
        std::strcmp(kind, "POSIX") == 0 && pid == self && inode == ino && maj == major(dev) && min == minor(dev))
      return true;
  }
  return false;
}

// The journal at `path` may hold part of a change: it is there and its head is not cleared (the
// engine empties a journal it is done with, or clears its head).
bool journalHolds(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  char c = 0;
  const bool holds = fd >= 0 && ::pread(fd, &c, 1, 0) == 1 && c != 0;
  if (fd >= 0) ::close(fd);
  return holds;
}

std::string inFolder(const std::string& folder, const std::string& name);
int64_t readAt(int fd, char* p, size_t n, int64_t at);

// The names a foreign mark's file had, as its record or journals stand beside them.
std::vector<std::string> originalsOf(const Tmark& m) {
  std::vector<std::string> out;
  const auto beside = [&](const std::string& journal) {
    if (journal.size() > 9 && journal.ends_with("-journal")) out.push_back(journal.substr(0, journal.size() - 8));
  };
  std::string base;
  if (m.kind == Marked::Engine)
    for (const Tuse& u : m.uses) beside(u.journal);
  else if (m.kind == Marked::Other)
    beside(m.path);
  else if (m.kind == Marked::Copy && inplace::sideFileBase(m.path.substr(m.path.rfind('/') + 1), inplace::kCopyMark, base))
    out.push_back(inFolder(inplace::folderOf(m.path), base));
  return out;
}

// Whether the copy `fd` (`copy`) holds byte for byte what the file its foreign mark was written on
// holds now, that file standing at a name the mark tells, whole: no mark on it, no record or
// journal of a write of it left. The copy is then that file whole, taken again over a copy whose
// mark cp left there (cp never removes an attribute its source lacks).
bool wholeAsOriginal(int fd, const std::string& copy, const Tmark& m) {
  struct stat mine {};
  if (!m.named || ::fstat(fd, &mine) != 0) return false;
  // A journal beside the copy is the engine's to put right, whatever the copy holds.
  if (m.kind == Marked::Engine && journalHolds(copy + "-journal")) return false;
  for (const std::string& original : originalsOf(m)) {
    struct stat st {};
    if (::stat(original.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != mine.st_size ||
        (st.st_dev == mine.st_dev && st.st_ino == mine.st_ino) || !markOf(original).path.empty() ||
        !sameFile(m.id, fileIdAt(original)))
      continue;
    const bool pending = m.kind == Marked::Engine
                             ? journalHolds(original + "-journal") ||
                                   std::any_of(m.uses.begin(), m.uses.end(), [](const Tuse& u) { return journalHolds(u.journal); })
                             : isFile(m.path);
    if (pending || lockedHere(st.st_dev, st.st_ino)) continue;
    const int o = ::open(original.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (o < 0) continue;
    std::unique_ptr<char[]> a(new char[kChunk]), b(new char[kChunk]);
    bool same = true;
    for (int64_t at = 0; same && at < int64_t(mine.st_size); at += int64_t(kChunk)) {
      const size_t len = size_t(std::min<int64_t>(int64_t(kChunk), int64_t(mine.st_size) - at));
      same = readAt(fd, a.get(), len, at) == int64_t(len) && readAt(o, b.get(), len, at) == int64_t(len) &&
             std::memcmp(a.get(), b.get(), len) == 0;
    }
    struct stat after {};
    // Still the file as it was when the comparison began: a write since would not show.
    same = same && ::fstat(o, &after) == 0 && after.st_size == st.st_size && after.st_mtim.tv_sec == st.st_mtim.tv_sec &&
           after.st_mtim.tv_nsec == st.st_mtim.tv_nsec && markOf(original).path.empty();
    ::close(o);
    if (same) return true;
  }
  return false;
}

// How many names of the file (`dev`, `ino`) the folder holds.
nlink_t namesOfIn(const std::string& folder, dev_t dev, ino_t ino) {
  std::unique_ptr<DIR, int (*)(DIR*)> d(::opendir(folder.c_str()), ::closedir);
  if (!d) return 0;
  nlink_t found = 0;
  while (dirent* e = ::readdir(d.get())) {
    struct stat st {};
    if (e->d_ino == ino && ::fstatat(dirfd(d.get()), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_ino == ino &&
        st.st_dev == dev)
      ++found;
  }
  return found;
}

// The record `mark` names, where it stands now: as marked, or, where its folder is gone (renamed
// since), under its name in a folder beside where that one was which holds a name of the file.
// Empty when it is found nowhere.
std::string whereIs(const std::string& mark, dev_t dev, ino_t ino) {
  struct stat st {};
  if (::lstat(mark.c_str(), &st) == 0) return S_ISREG(st.st_mode) ? mark : std::string();
  const std::string folder = inplace::folderOf(mark), name = mark.substr(mark.rfind('/') + 1);
  if (::stat(folder.c_str(), &st) == 0 || folder == "/") return {};
  const std::string parent = inplace::folderOf(folder);
  std::unique_ptr<DIR, int (*)(DIR*)> d(::opendir(parent.c_str()), ::closedir);
  if (!d) return {};
  while (dirent* e = ::readdir(d.get())) {
    const std::string entry = e->d_name;
    if (entry == "." || entry == ".." || (e->d_type != DT_DIR && e->d_type != DT_UNKNOWN)) continue;
    const std::string moved = (parent == "/" ? parent : parent + "/") + entry;
    if (::lstat((moved + "/" + name).c_str(), &st) == 0 && S_ISREG(st.st_mode) && namesOfIn(moved, dev, ino) > 0)
      return moved + "/" + name;
  }
  return {};
}

// An edit's mark of the earlier form, which names no file: the journal it names is this file's
// only where it stands beside a name of the file. One beside none (a copy taken with the mark
// along, or a name since removed) cannot be told from another file's, and is applied by no one.
bool unnamedElsewhere(const Tmark& m, const struct stat& st) {
  if (m.named || m.kind != Marked::Other || m.path.empty()) return false;
  const std::string at = whereIs(m.path, st.st_dev, st.st_ino);
  return !at.empty() && namesOfIn(inplace::folderOf(at), st.st_dev, st.st_ino) == 0;
}

// What lets a file of several names be written where it cannot be marked (`error`): room on its
// disk, or a file system that keeps marks, or all its names in one folder.
std::string oneFolderOrMarks(int error) {
  if (error == ENOSPC || error == EDQUOT)
    return "; to change it, make room on its disk, or keep all its names in one folder";
  return "; to change it, keep all its names in one folder, or the file on a file system that keeps user attributes";
}

// What a record says: the file it is for and the sizes of its contents before and after.
struct Trecord {
  TfileId file;  // the inode alone in a record of the earlier form
  bool named = false;  // of the form that names the whole identity
  int64_t fresh = 0, old = 0;
};

uint64_t fnv1aStep(uint64_t h, const char* p, size_t n) {
  for (size_t i = 0; i < n; ++i) h = (h ^ uint8_t(p[i])) * 1099511628211ULL;
  return h;
}
uint64_t fnv1a(const char* p, size_t n) { return fnv1aStep(14695981039346656037ULL, p, n); }

// The sum of `n` bytes of `fd` from `at`; false when they cannot all be read.
bool sumRange(int fd, int64_t at, int64_t n, uint64_t& h) {
  std::unique_ptr<char[]> buf(new char[1 << 16]);
  h = 14695981039346656037ULL;
  for (int64_t done = 0; done < n;) {
    const ssize_t got = ::pread(fd, buf.get(), size_t(std::min<int64_t>(1 << 16, n - done)), off_t(at + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    h = fnv1aStep(h, buf.get(), size_t(got));
    done += got;
  }
  return true;
}

void put64(char* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = char(v >> (8 * i));
}
uint64_t get64(const char* p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = v << 8 | uint8_t(p[i]);
  return v;
}

// Bytes read at `at` until `n` or the end; -1 on an error.
int64_t readAt(int fd, char* p, size_t n, int64_t at) {
  size_t done = 0;
  while (done < n) {
    const ssize_t r = ::pread(fd, p + done, n - done, off_t(at + int64_t(done)));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return -1;
    if (r == 0) break;
    done += size_t(r);
  }
  return int64_t(done);
}

bool writeAt(int fd, const char* p, size_t n, int64_t at) {
  while (n > 0) {
    const ssize_t w = ::pwrite(fd, p, n, off_t(at));
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      if (w == 0) errno = EIO;
      return false;
    }
    p += w;
    n -= size_t(w);
    at += w;
  }
  return true;
}

// `n` bytes from `in` at `from` to `out` at `to`, a chunk at a time, front to back.
bool copyRange(int in, int64_t from, int out, int64_t to, int64_t n, bool probing = false) {
  std::unique_ptr<char[]> buf(new char[kChunk]);
  for (int64_t done = 0; done < n;) {
    const size_t len = size_t(std::min<int64_t>(int64_t(kChunk), n - done));
    const int64_t got = readAt(in, buf.get(), len, from + done);
    if (got != int64_t(len)) {
      if (got >= 0) errno = EIO;  // the source ended early
      return false;
    }
    if (!writeAt(out, buf.get(), len, to + done)) return false;
    done += int64_t(len);
    if (probing) probe("copied");
  }
  return true;
}

std::string trailerOf(const Trecord& r) {
  std::string t(size_t(kTrailer), '\0');
  std::memcpy(t.data(), kRecordMagic, 8);
  put64(t.data() + 8, r.file.ino);
  put64(t.data() + 16, r.file.gen);
  put64(t.data() + 24, r.file.born);
  put64(t.data() + 32, uint64_t(r.fresh));
  put64(t.data() + 40, uint64_t(r.old));
  put64(t.data() + 48, fnv1a(t.data(), 48));
  return t;
}

// A record is whole when its trailer is ours and its length is what the trailer says.
bool readRecord(int fd, Trecord& r) {
  struct stat st {};
  char t[kTrailer];
  if (::fstat(fd, &st) != 0) return false;
  int64_t trailer = kTrailer;
  if (st.st_size >= kTrailer && readAt(fd, t, size_t(kTrailer), st.st_size - kTrailer) == kTrailer &&
      std::memcmp(t, kRecordMagic, 8) == 0 && get64(t + 48) == fnv1a(t, 48)) {
    r.named = true;
    r.file = {get64(t + 8), get64(t + 24), get64(t + 16)};
    r.fresh = int64_t(get64(t + 32));
    r.old = int64_t(get64(t + 40));
  } else if (st.st_size >= kTrailerInode && readAt(fd, t, size_t(kTrailerInode), st.st_size - kTrailerInode) == kTrailerInode &&
             std::memcmp(t, kRecordMagicInode, 8) == 0 && get64(t + 32) == fnv1a(t, 32)) {
    trailer = kTrailerInode;
    r.named = false;
    r.file = {get64(t + 8), 0, 0};
    r.fresh = int64_t(get64(t + 16));
    r.old = int64_t(get64(t + 24));
  } else {
    return false;
  }
  return r.fresh >= 0 && r.old >= 0 && r.fresh <= st.st_size && r.old <= st.st_size - r.fresh &&
         r.fresh + r.old + trailer == st.st_size;
}

// The file's bytes at `at` as they were before the copy: past the old end, the zeros that
// reserving room for the new contents adds.
bool oldBytes(int rec, const Trecord& r, int64_t at, char* buf, size_t len) {
  const int64_t held = std::clamp<int64_t>(r.old - at, 0, int64_t(len));
  if (held > 0 && readAt(rec, buf, size_t(held), r.fresh + at) != held) return false;
  std::memset(buf + held, 0, len - size_t(held));
  return true;
}

// The file's bytes at `at` once the copy is whole, before it is cut to the new length: past the
// new end, what the copy never touches.
bool newBytes(int rec, const Trecord& r, int64_t at, char* buf, size_t len) {
  const int64_t held = std::clamp<int64_t>(r.fresh - at, 0, int64_t(len));
  if (held > 0 && readAt(rec, buf, size_t(held), at) != held) return false;
  return size_t(held) == len || oldBytes(rec, r, at + held, buf + held, len - size_t(held));
}

enum class Settled { Whole, Stale, Failed };

// Makes the file `x` (open for writing, locked by the caller) whole from the record `rec`: the
// new contents, or the old where `back` asks or the disk has no room for the new (the old need
// none but where the copy had already cut the file short). Stale, and nothing written,
// when the file holds anything a copy or this finishing could not have left. Only blocks that
// differ are written, each in one write, so a finishing cut off in turn leaves a file it accepts.
Settled settle(int x, int rec, const Trecord& r, bool back, bool flush, std::string& why) {
  struct stat st {};
  if (::fstat(x, &st) != 0) {
    why = lastErrorText();
    return Settled::Failed;
  }
  const int64_t size = st.st_size;
  if (size < std::min(r.old, r.fresh) || size > std::max(r.old, r.fresh)) return Settled::Stale;
  std::unique_ptr<char[]> now(new char[kChunk]), fresh(new char[kChunk]), old(new char[kChunk]);
  bool allNew = size == r.fresh;
  for (int64_t at = 0; at < size; at += int64_t(kChunk)) {
    const size_t len = size_t(std::min<int64_t>(int64_t(kChunk), size - at));
    if (readAt(x, now.get(), len, at) != int64_t(len) || !newBytes(rec, r, at, fresh.get(), len) ||
        !oldBytes(rec, r, at, old.get(), len)) {
      why = lastErrorText();
      return Settled::Failed;
    }
    for (size_t b = 0; b < len; b += size_t(kBlock)) {
      const size_t m = std::min(size_t(kBlock), len - b);
      const bool isNew = std::memcmp(now.get() + b, fresh.get() + b, m) == 0;
      if (!isNew && std::memcmp(now.get() + b, old.get() + b, m) != 0) return Settled::Stale;
      allNew = allNew && isNew;
    }
  }
  if (allNew && !back) {
    if (!flush || ::fdatasync(x) == 0) return Settled::Whole;
    why = lastErrorText();
    return Settled::Failed;
  }
  if (!back && r.fresh > 0 && ::posix_fallocate(x, 0, r.fresh) != 0) back = true;
  const int64_t end = back ? r.old : r.fresh;
  for (int64_t at = 0; at < end; at += int64_t(kChunk)) {
    const size_t len = size_t(std::min<int64_t>(int64_t(kChunk), end - at));
    const int64_t there = readAt(x, now.get(), len, at);
    if (there < 0 || !(back ? oldBytes : newBytes)(rec, r, at, fresh.get(), len)) {
      why = lastErrorText();
      return Settled::Failed;
    }
    for (size_t b = 0; b < len; b += size_t(kBlock)) {
      const size_t m = std::min(size_t(kBlock), len - b);
      if (int64_t(b + m) <= there && std::memcmp(now.get() + b, fresh.get() + b, m) == 0) continue;
      if (!writeAt(x, fresh.get() + b, m, at + int64_t(b))) {
        why = lastErrorText();
        return Settled::Failed;
      }
    }
  }
  if (::ftruncate(x, off_t(end)) != 0 || (flush && ::fdatasync(x) != 0)) {
    why = lastErrorText();
    return Settled::Failed;
  }
  return Settled::Whole;
}

std::string inFolder(const std::string& folder, const std::string& name) {
  return (folder == "/" ? std::string("/") : folder + "/") + name;
}

// Folders looked through and found without records, by the time they last changed: a file of
// several names opened again and again costs one look at its folder. A record put there changes
// the folder's time; a folder changed in the last seconds is looked through each time, as a change
// within the file system's clock tick would not show.
std::mutex gQuietMutex;
std::unordered_map<std::string, struct timespec> gQuietFolders;
constexpr time_t kSettledSeconds = 2;

std::vector<std::string> recordsIn(const std::string& folder) {
  std::vector<std::string> names;
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) return names;
  {
    std::lock_guard<std::mutex> lock(gQuietMutex);
    auto it = gQuietFolders.find(folder);
    if (it != gQuietFolders.end() && it->second.tv_sec == st.st_mtim.tv_sec && it->second.tv_nsec == st.st_mtim.tv_nsec)
      return names;
  }
  std::unique_ptr<DIR, int (*)(DIR*)> d(::opendir(folder.c_str()), ::closedir);
  if (!d) return names;
  std::string base;
  while (dirent* e = ::readdir(d.get()))
    if (inplace::sideFileBase(e->d_name, inplace::kCopyMark, base)) names.emplace_back(e->d_name);
  if (names.empty() && ::time(nullptr) - st.st_mtim.tv_sec > kSettledSeconds) {
    std::lock_guard<std::mutex> lock(gQuietMutex);
    if (gQuietFolders.size() > 256) gQuietFolders.clear();
    gQuietFolders[folder] = st.st_mtim;
  }
  return names;
}

std::string absolutePath(const std::string& path) {
  std::unique_ptr<char, void (*)(void*)> folder(::realpath(inplace::folderOf(path).c_str(), nullptr), ::free);
  if (!folder) return {};
  const std::string f = folder.get();
  return (f == "/" ? f : f + "/") + path.substr(path.rfind('/') + 1);
}

// The record under a name that no cleaning removes, for whoever wants what it held; empty when
// it cannot be moved.
std::string setAside(const std::string& folder, const std::string& name) {
  std::string kept = name;
  const size_t mark = kept.size() - 6 - inplace::kCopyMark.size();
  kept.replace(mark, inplace::kCopyMark.size(), inplace::kKeptMark);
  for (int n = 1; n < 100; ++n) {
    const std::string to = inFolder(folder, kept + (n > 1 ? "-" + std::to_string(n) : std::string()));
    if (renameNoReplace(inFolder(folder, name), to)) return to;
    if (errno != EEXIST) break;
  }
  return {};
}

// Whose a record is: the file's, another file's (one that had the inode before, or has it now),
// or not to be told. A record names its file by the identity the kernel gives it, compared for
// equality only; one whose identity would be another's as well (no generation number nor creation
// time, on a file system that gives inode numbers again) is not to be told, and neither is one of
// the earlier form, which names the inode alone, unless the file's own mark names it.
enum class Whose { File, Other, Untold };
Whose whoseRecord(int rec, const Trecord& r, const TfileId& file, bool markedWithIt) {
  if (r.file.ino != file.ino) return Whose::Other;
  if (r.named) {
    if (!sameFile(r.file, file)) return Whose::Other;
    return identityTold(r.file, rec) ? Whose::File : Whose::Untold;
  }
  return markedWithIt || identityTold(TfileId(), rec) ? Whose::File : Whose::Untold;
}

// The record file the file's own mark names (a copy's), where it stands now: zero when none.
std::pair<dev_t, ino_t> markedRecord(const std::string& target, int x) {
  struct stat st {}, at {};
  const Tmark mark = markOf(target, nullptr, x);
  if (mark.kind != Marked::Copy || !mark.named || foreign(mark, fileIdOf(x)) || ::fstat(x, &st) != 0) return {};
  const std::string where = whereIs(mark.path, st.st_dev, st.st_ino);
  if (where.empty() || ::lstat(where.c_str(), &at) != 0) return {};
  return {at.st_dev, at.st_ino};
}

bool isRecord(int rec, std::pair<dev_t, ino_t> marked) {
  struct stat st {};
  return marked.second != 0 && ::fstat(rec, &st) == 0 && st.st_dev == marked.first && st.st_ino == marked.second;
}

// Every record among `names` in `folder` of the file `x` (`target`, inode `ino`, open for writing
// and locked): finished and removed, or set aside where the file has changed since. A file set
// aside from stays marked with the kept record until someone removes that: it may hold parts of
// the old contents and the new beside another program's, which no opening may take for whole.
std::string settleRecords(const std::string& folder, const std::vector<std::string>& names, const std::string& target,
                          int x, ino_t ino, bool flush) {
  std::string note;
  const TfileId file = fileIdOf(x);
  if (file.ino != uint64_t(ino)) return note;
  const std::pair<dev_t, ino_t> marked = names.empty() ? std::pair<dev_t, ino_t>() : markedRecord(target, x);
  for (const std::string& name : names) {
    const std::string path = inFolder(folder, name);
    const int rec = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (rec < 0) continue;
    Trecord r;
    if (readRecord(rec, r) && whoseRecord(rec, r, file, isRecord(rec, marked)) == Whose::File) {
      std::string why;
      switch (settle(x, rec, r, false, flush, why)) {
        case Settled::Whole:
          // The mark before the record: a file marked must always have a record to be made whole by.
          ::fremovexattr(x, kMarkAttribute);
          ::unlink(path.c_str());
          break;
        case Settled::Stale: {
          const std::string kept = setAside(folder, name), at = kept.empty() ? kept : absolutePath(kept);
          if (!at.empty()) setMark(x, Marked::Kept, at);
          note += "a save into " + target + " that was cut off was not finished, as the file has changed since" +
                  (kept.empty() ? "; its record stays in " + path : "; its old and new contents are kept in " + kept);
          break;
        }
        case Settled::Failed:
          note += "a save into " + target + " that was cut off could not be finished: " + why + "; its record stays in " + path;
          break;
      }
    }
    ::close(rec);
  }
  return note;
}

// The record the file `x` (`target`, `st`, locked) is marked with, as a save through a name in
// another folder left it: finished as those beside the file are, found again where its folder has
// been renamed. A kept record that is gone leaves the file to whoever put it right.
std::string settleMarked(const std::string& target, int x, const struct stat& st, bool flush) {
  const Tmark mark = markOf(target);
  if (mark.path.empty() || mark.kind == Marked::Other || mark.kind == Marked::Engine || foreign(mark, fileIdOf(x))) return {};
  const std::string at = whereIs(mark.path, st.st_dev, st.st_ino);
  if (at.empty()) {
    if (mark.kind == Marked::Kept) ::fremovexattr(x, kMarkAttribute);
    return {};
  }
  if (at != mark.path) setMark(x, mark.kind, at, mark.check);
  if (mark.kind == Marked::Kept) return {};
  return settleRecords(inplace::folderOf(at), {at.substr(at.rfind('/') + 1)}, target, x, st.st_ino, flush);
}

// A file that took along the mark of a save into another file, whose record is gone from where it
// was written, while a record of that name and of that file stands beside this one: the folder was
// moved with both (to another file system, where every file becomes another), and that record is
// the only one left of the save. It finishes this file, as it would have finished the original.
std::string settleMoved(const std::string& folder, const Tmark& m, int x) {
  struct stat gone {};
  const std::string moved = inFolder(folder, m.path.substr(m.path.rfind('/') + 1));
  if (m.kind != Marked::Copy || moved == m.path || ::lstat(m.path.c_str(), &gone) == 0 || (errno != ENOENT && errno != ENOTDIR))
    return {};
  const int rec = ::open(moved.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (rec < 0) return {};
  Trecord r;
  std::string why;
  const bool its = readRecord(rec, r) && (r.named ? sameFile(r.file, m.id) : r.file.ino == m.id.ino);
  const Settled settled = its ? settle(x, rec, r, false, true, why) : Settled::Stale;
  ::close(rec);
  if (settled == Settled::Whole) {
    ::fremovexattr(x, kMarkAttribute);
    ::unlink(moved.c_str());
  }
  return settled == Settled::Failed ? "a save cut off part way could not be finished: " + why + "; its record stays in " + moved
                                    : std::string();
}

// The records among `names` in `folder` that are of the file `file` (with the file's own mark
// `marked`), and those whose file cannot be told (`untold`).
std::vector<std::string> recordsOf(const std::string& folder, const std::vector<std::string>& names, const TfileId& file,
                                   std::pair<dev_t, ino_t> marked = {}, std::vector<std::string>* untold = nullptr) {
  std::vector<std::string> ours;
  for (const std::string& name : names) {
    const int rec = ::open(inFolder(folder, name).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    Trecord r;
    const Whose whose = rec >= 0 && readRecord(rec, r) ? whoseRecord(rec, r, file, isRecord(rec, marked)) : Whose::Other;
    if (whose == Whose::File) ours.push_back(name);
    if (whose == Whose::Untold && untold) untold->push_back(name);
    if (rec >= 0) ::close(rec);
  }
  return ours;
}

// An exclusive lock on the whole file, waited for a while: another save holds it only for as long
// as its copy takes.
bool waitForLock(int fd) {
  constexpr int kWaitMs = 30000, kStepMs = 5;
  for (int waited = 0;; waited += kStepMs) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK && errno != EINTR) return false;
    if (waited >= kWaitMs) return false;
    ::usleep(kStepMs * 1000);
  }
}

// The temporary `temp` under the record's name: the same letters where that name is free.
bool renameToRecord(const std::string& temp, std::string& record) {
  const size_t slash = temp.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : temp.substr(0, slash));
  std::string name = slash == std::string::npos ? temp : temp.substr(slash + 1), base;
  if (!inplace::sideFileBase(name, inplace::kTemporaryMark, base)) {
    errno = EINVAL;
    return false;
  }
  name.replace(name.size() - 6 - inplace::kTemporaryMark.size(), inplace::kTemporaryMark.size(), inplace::kCopyMark);
  std::mt19937 random(std::random_device{}());
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  for (int attempt = 0; attempt < 8; ++attempt) {
    if (attempt > 0)
      for (size_t i = name.size() - 6; i < name.size(); ++i) name[i] = kLetters[random() % (sizeof kLetters - 1)];
    record = inFolder(folder, name);
    if (renameNoReplace(temp, record)) return true;
    if (errno != EEXIST) return false;
  }
  return false;
}
}  // namespace

namespace inplace {
std::string folderOf(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : (slash == 0 ? std::string("/") : path.substr(0, slash));
}

bool fsyncFolder(const std::string& folder) {
  if (gFailNextFolderSync) {
    gFailNextFolderSync = false;
    errno = EIO;
    return false;
  }
  // A folder this user may write but not read, and a file system with no flush for folders, offer
  // nothing to flush by: their saves go through as they always have.
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno == EACCES;
  const bool ok = ::fsync(fd) == 0 || errno == EINVAL || errno == EOPNOTSUPP;
  const int cause = errno;
  ::close(fd);
  errno = cause;
  return ok;
}

bool sideFileBase(std::string_view entry, std::string_view mark, std::string& base) {
  const size_t extra = 1 + mark.size() + 6;  // the leading dot, the mark and six letters
  if (entry.size() <= extra || entry[0] != '.' || entry.substr(entry.size() - 6 - mark.size(), mark.size()) != mark)
    return false;
  for (char c : entry.substr(entry.size() - 6))
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  base = std::string(entry.substr(1, entry.size() - extra));
  return true;
}

bool copyInto(int from, std::string& temp, const std::string& target, const struct stat& was, bool flushToDisk,
              std::string& why, bool* changed) {
  struct stat src {};
  if (::fstat(from, &src) != 0) {
    why = lastErrorText();
    return false;
  }
  const int64_t fresh = src.st_size;
  const int out = ::open(target.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  struct stat dst {};
  const ino_t ino = was.st_ino;
  if (out < 0 || ::fstat(out, &dst) != 0 || dst.st_ino != ino || dst.st_dev != was.st_dev) {
    why = out < 0 ? lastErrorText() : std::string("it changed while it was saved");
    if (changed) *changed = out >= 0;
    if (out >= 0) ::close(out);
    return false;
  }
  // One copy into the file at a time: two saves copying at once would leave a mix of both. The
  // lock goes with the descriptor, after the record.
  std::unique_ptr<const int, void (*)(const int*)> closing(&out, [](const int* fd) { ::close(*fd); });
  if (!waitForLock(out)) {
    why = "another save is writing it";
    return false;
  }
  const std::string folder = folderOf(target);
  settleRecords(folder, recordsIn(folder), target, out, ino, flushToDisk);
  settleMarked(target, out, dst, flushToDisk);
  if (::fstat(out, &dst) != 0) {
    why = lastErrorText();
    return false;
  }
  // The file as the kernel names it, read from the descriptor opened for writing: on an overlay,
  // the file copied up, which is the one written.
  Trecord r;
  r.file = fileIdOf(out);
  r.named = true;
  r.fresh = fresh;
  r.old = int64_t(dst.st_size);
  if (r.file.ino != uint64_t(ino)) {
    why = "it changed while it was saved";
    if (changed) *changed = true;
    return false;
  }
  // The old bytes after the new, and the trailer: the temporary becomes the copy's record, whole
  // before its name says so.
  const std::string trailer = trailerOf(r);
  if (!copyRange(out, 0, from, fresh, r.old) || !writeAt(from, trailer.data(), trailer.size(), fresh + r.old) ||
      (flushToDisk && ::fsync(from) != 0)) {
    why = "cannot keep its old contents aside: " + lastErrorText();
    return false;
  }
  std::string record;
  if (!renameToRecord(temp, record)) {
    why = "cannot keep its old contents aside: " + lastErrorText();
    return false;
  }
  // From here the record goes before the lock, whatever happens, unless it holds the only whole
  // copy: a finishing in between would take the file for a cut-off copy.
  temp.clear();
  auto keepRecord = [&] {
    why += "; the file is put right when it is next opened";
    return false;
  };
  auto dropRecord = [&](bool ok) {
    ::fremovexattr(out, kMarkAttribute);
    ::unlink(record.c_str());
    return ok;
  };
  // The file names its record, for its names in other folders to find; a file system that keeps
  // no mark lets a copy go only where every name of the file finds the record beside it.
  const std::string recordPath = absolutePath(record);
  TwriteCheck check;
  uint64_t oldSum = 0, freshSum = 0;
  if (sumRange(from, 0, fresh, freshSum) && sumRange(from, fresh, r.old, oldSum))
    check = {r.old, fresh, {{0, r.old, fresh, oldSum, freshSum}}};
  if (recordPath.empty() || !setMark(out, Marked::Copy, recordPath, check)) {
    const int error = errno;
    const std::string cause = lastErrorText();
    if (::fstat(out, &dst) != 0 || namesOfIn(folder, dst.st_dev, ino) < dst.st_nlink) {
      why = "it has names in other folders, and it cannot be marked (" + cause +
            "), so a save cut off part way could not be finished through those names" + oneFolderOrMarks(error);
      ::unlink(record.c_str());
      return false;
    }
  } else if (flushToDisk && ::fsync(out) != 0) {
    why = lastErrorText();
    return dropRecord(false);
  }
  // The record's name on disk before a byte of the file is written over: a crash in the copy
  // with no record to finish it by would leave the file half old, half new.
  if (flushToDisk && !fsyncFolder(folder)) {
    why = "cannot keep its old contents aside: its folder cannot be flushed to disk (" + lastErrorText() + ")";
    return dropRecord(false);
  }
  probe("kept");
  // Room for every page of the new contents, past the old end and in any hole of the old file,
  // before a byte is copied. A file system that can reserve nothing may be written only where
  // the new contents fit in pages the file already has.
  if (fresh > 0) {
    const int e = ::posix_fallocate(out, 0, fresh);
    struct stat now {};
    const bool noHoles = ::fstat(out, &now) == 0 && int64_t(now.st_blocks) * 512 >= r.old;
    if (e != 0 && !((e == EOPNOTSUPP || e == ENOSYS) && fresh <= r.old && noHoles)) {
      why = std::strerror(e);
      // What the reservation added past the old end goes.
      if (now.st_size > r.old && ::ftruncate(out, off_t(r.old)) != 0) return keepRecord();
      return dropRecord(false);
    }
  }
  probe("reserved");
  if (copyRange(from, 0, out, 0, fresh, true) && ::ftruncate(out, off_t(fresh)) == 0 &&
      (!flushToDisk || ::fdatasync(out) == 0)) {
    probe("done");
    return dropRecord(true);
  }
  why = lastErrorText();
  std::string again;
  if (settle(out, from, r, true, flushToDisk, again) != Settled::Whole) return keepRecord();
  return dropRecord(false);
}

std::string finishCopiesInto(const std::string& target, ino_t ino) {
  const std::string folder = folderOf(target);
  const Tmark mark = markOf(target);
  const TfileId id = idFor(target, mark);
  const std::vector<std::string> names = id.ino == uint64_t(ino) ? recordsOf(folder, recordsIn(folder), id) : std::vector<std::string>();
  const bool alien = foreign(mark, id);
  if (names.empty() && !alien && (mark.path.empty() || mark.kind == Marked::Other || mark.kind == Marked::Engine)) return {};
  const int x = ::open(target.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  if (x < 0) return {};
  struct stat st {};
  std::string note;
  // Locked: a save is copying into it now, for as long as its copy takes; its record is no leftover.
  if (waitForLock(x) && ::fstat(x, &st) == 0 && st.st_ino == ino) {
    // A copy that holds the other file whole is a file of its own: the mark it took along goes,
    // and that file's record stays where it is, for that file.
    if (const Tmark now = markOf(target, nullptr, x); foreign(now, fileIdOf(x))) {
      struct stat journal {};
      const std::string beside = absolutePath(target) + "-journal";
      if (wholeByCheck(x, now.check) == 1 || wholeAsOriginal(x, target, now))
        ::fremovexattr(x, kMarkAttribute);
      else if (now.kind == Marked::Engine && ::lstat(beside.c_str(), &journal) == 0 && S_ISREG(journal.st_mode) &&
               journal.st_size > 0) {
        // The engine's journal was copied beside the copy (its folder copied with it): the engine
        // puts the copy right through it, as it would any database of its name. Where the copy has
        // other names, the mark names that journal now, for them.
        if (st.st_nlink > 1)
          setMark(x, Marked::Engine, beside);
        else
          ::fremovexattr(x, kMarkAttribute);
      } else {
        note = settleMoved(folder, now, x);
      }
    }
    note += settleRecords(folder, names, target, x, ino, true);
    note += settleMarked(target, x, st, true);
  }
  ::close(x);
  return note;
}

std::string unfinishedWrite(const std::string& target, const struct stat& st) {
  bool unmarkable = false;
  const Tmark mark = markOf(target, &unmarkable);
  if (foreign(mark, idFor(target, mark))) {
    const int fd = ::open(target.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    int whole = fd < 0 ? -1 : wholeByCheck(fd, mark.check);
    if (whole != 1 && fd >= 0 && wholeAsOriginal(fd, target, mark)) whole = 1;
    if (fd >= 0) ::close(fd);
    // An edit's journal moved here with the file, gone from where it was written: its writer
    // judges the file by it (a dBase table finishes from it, or refuses saying why).
    struct stat gone {};
    const std::string moved = inFolder(folderOf(target), mark.path.substr(mark.path.rfind('/') + 1));
    if (whole != 1 && mark.kind == Marked::Other && moved != mark.path && isFile(moved) &&
        ::lstat(mark.path.c_str(), &gone) != 0 && (errno == ENOENT || errno == ENOTDIR))
      return {};
    return whole == 1 ? std::string() : foreignWhy(mark, whole);
  }
  // Nothing can finish it now: the user may still take it as it stands.
  constexpr std::string_view kAsItStands =
      "; to use it as it stands, which may mix the old contents and the new, copy it without its attributes (cp "
      "without -a or --preserve) to a new name and open that";
  // What still keeps a record of the file from being applied.
  constexpr std::string_view kWhenWritable =
      "; opening it again as a user who may write it, with room on its disk, finishes it";
  const auto untoldWhy = [&](const std::string& record, bool marked) {
    return "a save into it, or into a file that had its place before it, was cut off part way, and whether its record " +
           record + " is this file's cannot be told (its file system keeps neither generation numbers nor creation "
           "times)" + (marked ? std::string(kAsItStands)
                              : "; to use it as it stands, which may mix the old contents and the new, remove that record");
  };
  if (mark.path.empty()) {
    // Unmarked, or a file system that keeps no mark: a record of the file beside it tells.
    const std::string folder = folderOf(target);
    const std::vector<std::string> all = recordsIn(folder);
    std::vector<std::string> untold;
    std::vector<std::string> names = all.empty() ? all : recordsOf(folder, all, fileIdAt(target), {}, &untold);
    if (names.empty() && untold.empty()) return {};
    // One of its inode: told apart by the generation number too, which takes the file opened (not
    // before, as a database's engine loses its locks on a file whose descriptor is closed).
    if (const int fd = ::open(target.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC); fd >= 0) {
      untold.clear();
      names = recordsOf(folder, all, fileIdOf(fd), {}, &untold);
      ::close(fd);
    }
    if (!names.empty())
      return "a save into it was cut off part way and cannot be finished here (its record " + inFolder(folder, names[0]) +
             " cannot be applied)" + std::string(kWhenWritable) + std::string(kAsItStands);
    return untold.empty() ? std::string() : untoldWhy(inFolder(folder, untold[0]), false);
  }
  if (unnamedElsewhere(mark, st))
    return "an edit of it, or of the file it was copied from, was cut off part way, and its record " + mark.path +
           " stands beside no name of it, so it is not applied here" + std::string(kAsItStands);
  const std::string at = whereIs(mark.path, st.st_dev, st.st_ino);
  switch (mark.kind) {
    case Marked::Copy: {
      if (at.empty()) return "a save into it was cut off part way and cannot be finished (its record " + mark.path + " is missing)" + std::string(kAsItStands);
      const int rec = ::open(at.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
      Trecord r;
      const bool untold = rec >= 0 && readRecord(rec, r) && whoseRecord(rec, r, idFor(target, mark), mark.named) == Whose::Untold;
      if (rec >= 0) ::close(rec);
      if (untold) return untoldWhy(at, true);
      return "a save into it was cut off part way and cannot be finished here (its record " + at + " cannot be applied)" +
             std::string(kWhenWritable) + std::string(kAsItStands);
    }
    case Marked::Other:
      return at.empty() ? "an edit of it was cut off part way and cannot be finished (its record " + mark.path + " is missing)" +
                              std::string(kAsItStands)
                        : "an edit of it was cut off part way and is not finished yet (its record " + at +
                              "); opening it again finishes it where that record holds the edit, and if it stays so" +
                              std::string(kAsItStands);
    case Marked::Engine:
      return {};  // the engine's own, finished by it (engineJournals)
    case Marked::Kept:
      return at.empty() ? std::string()
                        : "a write into it was cut off part way and was not finished, as the file has changed since: "
                          "it may hold parts of the old contents and the new beside another program's (what that "
                          "write held is kept in " + at + "; remove that file once this one is put right)";
  }
  return {};
}
}  // namespace inplace

namespace {
// The file `path` leads to, when it is a regular file that may hold a write cut off part way: it
// is marked, or has several names, or its file system keeps no marks to tell.
bool mayHoldUnfinished(const std::string& path, std::string& target, struct stat& st) {
  target = resolveLinks(path);
  if (::stat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  bool unmarkable = false;
  return !markOf(target, &unmarkable).path.empty() || unmarkable || st.st_nlink > 1;
}
}  // namespace

std::string finishInterruptedSave(const std::string& path) {
  const int saved = errno;
  std::string target, why;
  struct stat st {};
  if (mayHoldUnfinished(path, target, st)) {
    const std::string note = inplace::finishCopiesInto(target, st.st_ino);
    why = inplace::unfinishedWrite(target, st);
    if (why.empty()) why = note;
  }
  errno = saved;
  return why;
}

std::string unfinishedSave(const std::string& path) {
  const int saved = errno;
  std::string target, why;
  struct stat st {};
  if (mayHoldUnfinished(path, target, st)) why = inplace::unfinishedWrite(target, st);
  errno = saved;
  return why;
}

void TwriteCheck::add(int64_t at, std::string_view old, std::string_view fresh) {
  regions.push_back({at, int64_t(old.size()), int64_t(fresh.size()), fnv1a(old.data(), old.size()), fnv1a(fresh.data(), fresh.size())});
}

namespace {
uint64_t bornOf(const struct statx& sx) {
  return (sx.stx_mask & STATX_BTIME) ? uint64_t(sx.stx_btime.tv_sec) * 1000000000ULL + sx.stx_btime.tv_nsec : 0;
}
}  // namespace

TfileId fileIdOf(int fd) {
  struct statx sx {};
  if (::statx(fd, "", AT_EMPTY_PATH, STATX_INO | STATX_BTIME, &sx) != 0) return {};
  // The kernel writes an int where the request's type says a long: the first four bytes hold it.
  long raw = 0;
  uint32_t gen = 0;
  const bool kept = S_ISREG(sx.stx_mode) && ::ioctl(fd, FS_IOC_GETVERSION, &raw) == 0;
  std::memcpy(&gen, &raw, sizeof gen);
  return {sx.stx_ino, bornOf(sx), kept ? (uint64_t(1) << 32) | gen : 0};
}

TfileId fileIdAt(const std::string& path) {
  struct statx sx {};
  if (::statx(AT_FDCWD, path.c_str(), 0, STATX_INO | STATX_BTIME, &sx) != 0) return {};
  return {sx.stx_ino, bornOf(sx), 0};
}

bool sameFile(const TfileId& kept, const TfileId& now) {
  return kept.ino == now.ino && kept.born == now.born && (kept.gen == 0 || now.gen == 0 || kept.gen == now.gen);
}

bool identityTold(const TfileId& kept, int fd) {
  if (kept.gen != 0 || kept.born != 0) return true;
  // These number their inodes from a counter that never goes back while they are mounted, and keep
  // nothing across a mount.
  struct statfs fs {};
  return ::fstatfs(fd, &fs) == 0 && (fs.f_type == RAMFS_MAGIC || fs.f_type == TMPFS_MAGIC);
}

bool markInPlaceWrite(int fd, const std::string& record, std::string& why, const TwriteCheck& check) {
  const std::string at = absolutePath(record);
  if (!at.empty() && setMark(fd, Marked::Other, at, check)) {
    // On disk before a byte of the file is written over, as the record is.
    if (::fsync(fd) == 0) return true;
    why = "cannot mark it: " + lastErrorText();
    ::fremovexattr(fd, kMarkAttribute);
    return false;
  }
  const int error = errno;
  const std::string cause = lastErrorText();
  struct stat st {};
  if (::fstat(fd, &st) == 0 && namesOfIn(inplace::folderOf(record), st.st_dev, st.st_ino) >= st.st_nlink) return true;
  why = "it has names in other folders, and it cannot be marked (" + cause +
        "), so an edit cut off part way could not be finished through those names" + oneFolderOrMarks(error);
  return false;
}

void unmarkInPlaceWrite(int fd) { ::fremovexattr(fd, kMarkAttribute); }

void unmarkInPlaceWrite(const std::string& path) { ::removexattr(resolveLinks(path).c_str(), kMarkAttribute); }

std::string inPlaceWriteRecord(const std::string& path) {
  const std::string target = resolveLinks(path);
  struct stat st {};
  const Tmark mark = ::stat(target.c_str(), &st) == 0 ? markOf(target) : Tmark();
  if (mark.path.empty() || mark.kind != Marked::Other || foreign(mark, idFor(target, mark)) || unnamedElsewhere(mark, st)) return {};
  const std::string at = whereIs(mark.path, st.st_dev, st.st_ino);
  return at.empty() ? mark.path : at;
}

void markSetAside(const std::string& path, const std::string& kept) {
  const std::string target = resolveLinks(path), at = absolutePath(kept);
  const int fd = at.empty() ? -1 : ::open(target.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  setMark(fd, Marked::Kept, at);
  ::close(fd);
}

bool mountedApart(const std::string& path) {
  const std::string target = resolveLinks(path);
  struct statx file {}, folder {};
  return ::statx(AT_FDCWD, target.c_str(), 0, STATX_MNT_ID, &file) == 0 &&
         ::statx(AT_FDCWD, inplace::folderOf(target).c_str(), 0, STATX_MNT_ID, &folder) == 0 &&
         (file.stx_mask & folder.stx_mask & STATX_MNT_ID) != 0 && file.stx_mnt_id != folder.stx_mnt_id;
}

namespace {
// When the process `pid` began (clock ticks after the machine's start): with its number, what tells
// it from a process given the number later. Empty when there is no such process.
std::string processStart(long pid) {
  char name[64];
  std::snprintf(name, sizeof name, "/proc/%ld/stat", pid);
  std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(name, "re"), std::fclose);
  char line[1024];
  if (!f || !std::fgets(line, sizeof line, f.get())) return {};
  // After the command's name, which may hold anything but ends at the last parenthesis: state and
  // 18 fields, then the start time.
  const char* p = std::strrchr(line, ')');
  unsigned long long start = 0;
  if (!p || std::sscanf(p + 1, " %*c %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %llu", &start) != 1)
    return {};
  return std::to_string(start);
}

std::string thisProcess() { return std::to_string(long(::getpid())) + "." + processStart(long(::getpid())); }

bool running(const std::string& owner) {
  long pid = 0;
  int used = 0;
  if (std::sscanf(owner.c_str(), "%ld.%n", &pid, &used) != 1 || used == 0 || pid <= 0) return false;
  const std::string start = processStart(pid);
  return !start.empty() && owner.compare(size_t(used), std::string::npos, start) == 0;
}

// Each connection holds a shared lock on the folder of the name it went through, for as long as it
// is open: whether a connection is open there can be told from any process, whatever its process
// numbers mean (a container's are of another namespace; a /proc may hide other users'), and the
// lock goes with its process however that ends. A folder's descriptor closed drops no lock of the
// engine's on the database.
std::mutex gHoldsMutex;
std::multimap<std::string, int> gHolds;  // journal, the folder's descriptor

void holdFolder(const std::string& journal) {
  const int fd = ::open(inplace::folderOf(journal).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  // Another's test holds the folder for a moment only; a program that keeps it locked leaves the
  // process's number alone to tell.
  bool locked = false;
  for (int tries = 0; tries < 100 && !(locked = ::flock(fd, LOCK_SH | LOCK_NB) == 0); ++tries) {
    const timespec pause{0, 10 * 1000 * 1000};
    ::nanosleep(&pause, nullptr);
  }
  if (!locked) {
    ::close(fd);
    return;
  }
  const std::lock_guard<std::mutex> lock(gHoldsMutex);
  gHolds.emplace(journal, fd);
}

void releaseFolder(const std::string& journal) {
  const std::lock_guard<std::mutex> lock(gHoldsMutex);
  if (const auto it = gHolds.find(journal); it != gHolds.end()) {
    ::close(it->second);
    gHolds.erase(it);
  }
}

// Some connection holds the folder of `journal`: a lock of its own cannot be had there at once.
bool folderHeld(const std::string& journal) {
  const int fd = ::open(inplace::folderOf(journal).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return held;
}

// The uses an engine's mark names that may still hold part of a change: where the journal holds
// one, or the connection is open, which may begin one at any moment. One of the earlier form names
// no process: its journal alone tells. Where only a folder's lock tells, the connections behind it
// cannot be told apart, and one use names that journal for them all.
std::vector<Tuse> liveUses(const std::vector<Tuse>& all) {
  std::vector<Tuse> live;
  std::vector<std::string> held;
  for (const Tuse& u : all) {
    if (journalHolds(u.journal) || (!u.owner.empty() && running(u.owner))) {
      live.push_back(u);
    } else if (!u.owner.empty() && std::find(held.begin(), held.end(), u.journal) == held.end() && folderHeld(u.journal)) {
      held.push_back(u.journal);
      live.push_back(u);
    }
  }
  return live;
}

// Marks the file at `target` through a descriptor of it, named as that descriptor gives it: the mark
// names the file it is written on, whatever takes the name in between.
bool setEngineMark(const std::string& target, const std::vector<Tuse>& uses) {
  bool done = false;
  int error = 0;
  const bool held = withDescriptor(target, [&](int fd) {
    // Marking a file of an overlay's lower layer copies it up, and the copy is another file: it is
    // named again as what it has become.
    TfileId id = fileIdOf(fd);
    if (id.ino == 0) error = errno;
    for (int tries = 0; tries < 2 && id.ino != 0; ++tries) {
      const std::string text = markText(Marked::Engine, usesText(uses), id);
      if (::fsetxattr(fd, kMarkAttribute, text.data(), text.size(), 0) != 0) {
        error = errno;
        return;
      }
      done = true;
      const TfileId now = fileIdOf(fd);
      if (now.ino == 0 || now == id) return;
      id = now;
    }
  });
  if (held && !done) errno = error;
  return done;
}
}  // namespace

bool markEngineJournal(const std::string& path, const std::string& journal, std::string& why) {
  const std::string target = resolveLinks(path);
  // Called once the engine has the file open for writing: on an overlay that opening copied the
  // file up, and the file copied up, which the engine's descriptor reaches, is the one marked.
  // Every journal of another name that may hold part of a change stays named beside this one, so
  // that an opening through any name finds each.
  std::vector<Tuse> uses;
  if (const Tmark m = markOf(target); m.kind == Marked::Engine && !foreign(m, idFor(target, m))) uses = liveUses(m.uses);
  uses.push_back({journal, thisProcess()});
  if (setEngineMark(target, uses)) {
    holdFolder(journal);
    return true;
  }
  const int error = errno;
  const std::string cause = lastErrorText();
  // Unmarked, the journal is found beside another name of the file only in its own folder.
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0 && namesOfIn(inplace::folderOf(journal), st.st_dev, st.st_ino) >= st.st_nlink &&
      !mountedApart(target))
    return true;
  why = "it has names in other folders, and it cannot be marked (" + cause +
        "), so a change cut off part way could not be put right through those names" + oneFolderOrMarks(error);
  return false;
}

void unmarkEngineJournal(const std::string& path, const std::string& journal) {
  releaseFolder(journal);
  const std::string target = resolveLinks(path);
  const Tmark m = markOf(target);
  if (m.kind != Marked::Engine || foreign(m, idFor(target, m))) return;
  // This connection's use goes, unless its journal still holds part of a change; the others stay
  // while theirs may.
  const std::string self = thisProcess();
  std::vector<Tuse> rest;
  bool gone = false;
  for (const Tuse& u : m.uses) {
    if (!gone && u.journal == journal && (u.owner == self || u.owner.empty())) {
      gone = true;
      if (!journalHolds(u.journal)) continue;
    }
    rest.push_back(u);
  }
  const std::vector<Tuse> uses = liveUses(rest);
  if (uses == m.uses) return;
  if (uses.empty())
    ::removexattr(target.c_str(), kMarkAttribute);
  else
    setEngineMark(target, uses);
}

std::vector<std::string> engineJournals(const std::string& path) {
  const std::string target = resolveLinks(path);
  struct stat st {};
  bool unmarkable = false;
  const Tmark mark = ::stat(target.c_str(), &st) == 0 ? markOf(target, &unmarkable) : Tmark();
  std::vector<std::string> journals;
  if (unmarkable && st.st_nlink > 1) {
    // No mark to tell: a journal beside another name of the file in its folder is its own.
    const std::string folder = inplace::folderOf(target);
    std::unique_ptr<DIR, int (*)(DIR*)> d(::opendir(folder.c_str()), ::closedir);
    while (dirent* e = d ? ::readdir(d.get()) : nullptr) {
      const std::string_view entry = e->d_name;
      if (!entry.ends_with("-journal") || entry.size() == 8) continue;
      const std::string journal = inFolder(folder, std::string(entry)), name = journal.substr(0, journal.size() - 8);
      struct stat other {};
      if (name != target && ::lstat(name.c_str(), &other) == 0 && other.st_ino == st.st_ino && other.st_dev == st.st_dev)
        journals.push_back(journal);
    }
    return journals;
  }
  if (mark.kind != Marked::Engine || foreign(mark, idFor(target, mark))) return {};
  for (const Tuse& u : mark.uses) {
    const std::string at = whereIs(u.journal, st.st_dev, st.st_ino), journal = at.empty() ? u.journal : at;
    if (std::find(journals.begin(), journals.end(), journal) == journals.end()) journals.push_back(journal);
  }
  return journals;
}

void probeCopyStepsForTesting(std::function<void(std::string_view step)> step) { gCopyProbe = std::move(step); }

void failNextFolderSyncForTesting() { gFailNextFolderSync = true; }
}  // namespace platform
