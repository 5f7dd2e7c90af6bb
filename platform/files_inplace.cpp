// Saves into a file of several names (hard links): the new contents are copied into the file's own
// bytes, which a kill can cut off part way. Until the copy is whole its record stands beside the
// file: the save's temporary, holding the new bytes, then the old ones, then a trailer naming the
// file's inode and both sizes. The next save or opening of the file finishes a cut-off copy where
// every 4 KiB block of the file holds the new bytes or the old (a write cut off by a kill stops at
// a page's edge); any other content means someone changed the file since, and the record is kept
// aside, never applied. The record's full path is also written on the file itself (an extended
// attribute), so an opening through a name in another folder finds it; where the file system keeps
// no such attribute, a file with names in other folders is not copied into at all. Other writers
// that change such a file in place (a dBase table's journal) mark it the same way with their own
// record's path. A mark stays while its record is needed: a copy whose file another program has
// changed since stays marked with its kept record, so that nothing reads the file as whole. A mark
// names the file it was written on, and tells the file's contents before the write and after it by
// their sums: a copy that took the mark along (cp -a, tar --xattrs) is another file, which never
// finishes from nor removes the record, and is judged by what it holds, unless the record is gone
// and its copy came along beside it (a folder moved to another file system).
#include "platform/files_inplace.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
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
constexpr char kRecordMagic[8] = {'K', '8', 'C', 'O', 'P', 'Y', '0', '1'};
constexpr int64_t kTrailer = 40;  // magic, inode, new size, old size, sum: eight bytes each
constexpr const char* kMarkAttribute = inplace::kCopyAttribute;

// What a file's mark names: a copy's record, another writer's record (a dBase table's journal),
// a record kept aside as the file has changed since its write was cut off, or the journal a
// database engine keeps beside the name it has the file open through, which the engine itself
// finishes when it opens that name. The attribute holds the record's full path, "kept:" or
// "engine:" before it for the last two.
enum class Marked { Copy, Other, Kept, Engine };
constexpr std::string_view kKeptPrefix = "kept:";
constexpr std::string_view kEnginePrefix = "engine:";
// Before the path, "@ino.born" names the file the mark was written on: a copy that carries it
// along is another file, and the mark is foreign to it. "/before,after" and ";at,old,sum,new,sum"
// regions after it tell whether such a copy holds the file whole as it was or as it became.
struct Tmark {
  Marked kind = Marked::Other;
  std::string path;  // empty when the file carries no mark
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

// The head of a mark ("@ino.born/before,after;..."): false when it is not one.
bool parseHead(std::string_view h, Tmark& m) {
  unsigned long long ino = 0, born = 0;
  long long before = 0, after = 0;
  int used = 0;
  const std::string head(h);
  if (std::sscanf(head.c_str(), "@%llu.%llu%n", &ino, &born, &used) != 2) return false;
  m.named = true;
  m.id = {ino, born};
  size_t at = size_t(used);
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

// The mark of the file at `path`; `unmarkable` tells a file system that keeps no such attribute.
constexpr size_t kMarkRoom = 3072;
Tmark markOf(const std::string& path, bool* unmarkable = nullptr) {
  char buf[kMarkRoom + 4096];
  const ssize_t n = ::getxattr(path.c_str(), kMarkAttribute, buf, sizeof buf);
  if (unmarkable) *unmarkable = n < 0 && (errno == ENOTSUP || errno == EOPNOTSUPP);
  Tmark m;
  std::string_view text(buf, n > 0 ? size_t(n) : 0);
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
  }
  if (text.empty() || text[0] != '/') return {};
  m.path = std::string(text);
  if (!m.named) m.check = {};
  std::string base;
  if (m.kind == Marked::Other && inplace::sideFileBase(m.path.substr(m.path.rfind('/') + 1), inplace::kCopyMark, base))
    m.kind = Marked::Copy;
  return m;
}

std::string markText(Marked kind, const std::string& record, const TfileId& id, const TwriteCheck& check = {}) {
  const std::string rest =
      std::string(kind == Marked::Kept ? kKeptPrefix : kind == Marked::Engine ? kEnginePrefix : std::string_view()) + record;
  const std::string checks = checkText(check);
  // A mark must fit in the room a file system gives attributes (a block): a check too long for it
  // tells nothing rather.
  const bool fits = checks.size() + rest.size() < kMarkRoom - 64;
  return "@" + std::to_string(id.ino) + "." + std::to_string(id.born) + (fits ? checks : std::string()) + " " + rest;
}
bool setMark(int fd, Marked kind, const std::string& record, const TwriteCheck& check = {}) {
  const TfileId id = fileIdOf(fd);
  if (id.ino == 0) return false;
  const std::string text = markText(kind, record, id, check);
  return ::fsetxattr(fd, kMarkAttribute, text.data(), text.size(), 0) == 0;
}

// A mark written on another file, which a copy took along with its other attributes.
bool foreign(const Tmark& m, const TfileId& now) { return !m.path.empty() && m.named && !(m.id == now); }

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

// Why a copy carrying another file's mark is read only, and how to use it all the same.
std::string foreignWhy(const Tmark& m, int whole) {
  // The engine's mark stands for as long as a database is open for changes, written to or not.
  if (m.kind == Marked::Engine)
    return "it is a copy of another file, taken with its attributes while that file was open for changes (its journal " +
           m.path + "), and whether it holds part of a change cannot be told; copy that file again once no program "
           "has it open, or, to use this copy as it stands, copy it without its attributes (cp without -a or "
           "--preserve) and open the new copy";
  return "it is a copy of another file, taken with its attributes while a write into that file was under way (its record " +
         m.path + "), and " +
         (whole == 0 ? std::string("holds neither what that file held before the write nor after it")
                     : std::string("whether it holds part of that write cannot be told")) +
         "; copy that file again once it has been opened, or, to use this copy as it stands, copy it without its "
         "attributes (cp without -a or --preserve) and open the new copy";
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

// What lets a file of several names be written on a file system that keeps no marks.
constexpr std::string_view kOneFolderOrMarks =
    "; to change it, keep all its names in one folder, or the file on a file system that keeps user attributes";

// What a record says: the file it is for and the sizes of its contents before and after.
struct Trecord {
  uint64_t ino = 0;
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
  put64(t.data() + 8, r.ino);
  put64(t.data() + 16, uint64_t(r.fresh));
  put64(t.data() + 24, uint64_t(r.old));
  put64(t.data() + 32, fnv1a(t.data(), 32));
  return t;
}

// A record is whole when its trailer is ours and its length is what the trailer says.
bool readRecord(int fd, Trecord& r) {
  struct stat st {};
  char t[kTrailer];
  if (::fstat(fd, &st) != 0 || st.st_size < kTrailer || readAt(fd, t, sizeof t, st.st_size - kTrailer) != kTrailer ||
      std::memcmp(t, kRecordMagic, 8) != 0 || get64(t + 32) != fnv1a(t, 32))
    return false;
  r.ino = get64(t + 8);
  r.fresh = int64_t(get64(t + 16));
  r.old = int64_t(get64(t + 24));
  return r.fresh >= 0 && r.old >= 0 && r.fresh <= st.st_size && r.old <= st.st_size - r.fresh &&
         r.fresh + r.old + kTrailer == st.st_size;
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

// Whether the record `rec` was made for the file `file`: its inode, and made while that file stood.
// A record older than the file is another's, which had the inode before it was freed and taken
// again by a file made since.
bool recordOfFile(int rec, const Trecord& r, const TfileId& file) {
  if (r.ino != file.ino) return false;
  const TfileId made = fileIdOf(rec);
  return made.born == 0 || file.born == 0 || made.born >= file.born;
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
  for (const std::string& name : names) {
    const std::string path = inFolder(folder, name);
    const int rec = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (rec < 0) continue;
    Trecord r;
    if (readRecord(rec, r) && recordOfFile(rec, r, file)) {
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
  const Settled settled = readRecord(rec, r) && r.ino == m.id.ino ? settle(x, rec, r, false, true, why) : Settled::Stale;
  ::close(rec);
  if (settled == Settled::Whole) {
    ::fremovexattr(x, kMarkAttribute);
    ::unlink(moved.c_str());
  }
  return settled == Settled::Failed ? "a save cut off part way could not be finished: " + why + "; its record stays in " + moved
                                    : std::string();
}

// The records among `names` in `folder` that are of the file `file`.
std::vector<std::string> recordsOf(const std::string& folder, const std::vector<std::string>& names, const TfileId& file) {
  std::vector<std::string> ours;
  for (const std::string& name : names) {
    const int rec = ::open(inFolder(folder, name).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    Trecord r;
    if (rec >= 0 && readRecord(rec, r) && recordOfFile(rec, r, file)) ours.push_back(name);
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
              std::string& why) {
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
  const Trecord r{uint64_t(ino), fresh, int64_t(dst.st_size)};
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
    const std::string cause = lastErrorText();
    if (::fstat(out, &dst) != 0 || namesOfIn(folder, dst.st_dev, ino) < dst.st_nlink) {
      why = "it has names in other folders, and the file system cannot mark it (" + cause +
            "), so a save cut off part way could not be finished through those names" + std::string(kOneFolderOrMarks);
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
  const TfileId id = fileIdAt(target);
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
    if (const Tmark now = markOf(target); foreign(now, fileIdOf(x))) {
      struct stat journal {};
      const std::string beside = absolutePath(target) + "-journal";
      if (wholeByCheck(x, now.check) == 1)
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
  if (foreign(mark, fileIdAt(target))) {
    const int fd = ::open(target.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    const int whole = fd < 0 ? -1 : wholeByCheck(fd, mark.check);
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
  if (mark.path.empty()) {
    // A file system that keeps no mark: a record beside the file tells.
    const std::string folder = folderOf(target);
    const std::vector<std::string> names = unmarkable ? recordsOf(folder, recordsIn(folder), fileIdAt(target)) : std::vector<std::string>();
    return names.empty() ? std::string()
                         : "a save into it was cut off part way and cannot be finished here (its record " +
                               inFolder(folder, names[0]) + " cannot be applied)";
  }
  // Nothing can finish it now: the user may still take it as it stands.
  constexpr std::string_view kAsItStands =
      "; to use it as it stands, which may mix the old contents and the new, copy it without its attributes (cp "
      "without -a or --preserve) and open the copy";
  if (unnamedElsewhere(mark, st))
    return "an edit of it, or of the file it was copied from, was cut off part way, and its record " + mark.path +
           " stands beside no name of it, so it is not applied here" + std::string(kAsItStands);
  const std::string at = whereIs(mark.path, st.st_dev, st.st_ino);
  switch (mark.kind) {
    case Marked::Copy:
      return "a save into it was cut off part way and cannot be finished " +
             (at.empty() ? "(its record " + mark.path + " is missing)" + std::string(kAsItStands)
                         : "here (its record " + at + " cannot be applied)");
    case Marked::Other:
      return at.empty() ? "an edit of it was cut off part way and cannot be finished (its record " + mark.path + " is missing)" +
                              std::string(kAsItStands)
                        : "an edit of it was cut off part way and is not finished yet (its record " + at +
                              "); opening it again finishes it where that record holds the edit, and if it stays so" +
                              std::string(kAsItStands);
    case Marked::Engine:
      return {};  // the engine's own, finished by it (engineJournal)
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

TfileId fileIdOf(int fd) {
  struct statx sx {};
  if (::statx(fd, "", AT_EMPTY_PATH, STATX_INO | STATX_BTIME, &sx) != 0) return {};
  const uint64_t born = (sx.stx_mask & STATX_BTIME) ? uint64_t(sx.stx_btime.tv_sec) * 1000000000ULL + sx.stx_btime.tv_nsec : 0;
  return {sx.stx_ino, born};
}

TfileId fileIdAt(const std::string& path) {
  struct statx sx {};
  if (::statx(AT_FDCWD, path.c_str(), 0, STATX_INO | STATX_BTIME, &sx) != 0) return {};
  const uint64_t born = (sx.stx_mask & STATX_BTIME) ? uint64_t(sx.stx_btime.tv_sec) * 1000000000ULL + sx.stx_btime.tv_nsec : 0;
  return {sx.stx_ino, born};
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
  const std::string cause = lastErrorText();
  struct stat st {};
  if (::fstat(fd, &st) == 0 && namesOfIn(inplace::folderOf(record), st.st_dev, st.st_ino) >= st.st_nlink) return true;
  why = "it has names in other folders, and the file system cannot mark it (" + cause +
        "), so an edit cut off part way could not be finished through those names" + std::string(kOneFolderOrMarks);
  return false;
}

void unmarkInPlaceWrite(int fd) { ::fremovexattr(fd, kMarkAttribute); }

void unmarkInPlaceWrite(const std::string& path) { ::removexattr(resolveLinks(path).c_str(), kMarkAttribute); }

std::string inPlaceWriteRecord(const std::string& path) {
  const std::string target = resolveLinks(path);
  struct stat st {};
  const Tmark mark = ::stat(target.c_str(), &st) == 0 ? markOf(target) : Tmark();
  if (mark.path.empty() || mark.kind != Marked::Other || foreign(mark, fileIdAt(target)) || unnamedElsewhere(mark, st)) return {};
  const std::string at = whereIs(mark.path, st.st_dev, st.st_ino);
  return at.empty() ? mark.path : at;
}

void markSetAside(const std::string& path, const std::string& kept) {
  const std::string target = resolveLinks(path), at = absolutePath(kept);
  const TfileId id = fileIdAt(target);
  const std::string text = markText(Marked::Kept, at, id);
  if (!at.empty() && id.ino != 0) ::setxattr(target.c_str(), kMarkAttribute, text.data(), text.size(), 0);
}

bool mountedApart(const std::string& path) {
  const std::string target = resolveLinks(path);
  struct statx file {}, folder {};
  return ::statx(AT_FDCWD, target.c_str(), 0, STATX_MNT_ID, &file) == 0 &&
         ::statx(AT_FDCWD, inplace::folderOf(target).c_str(), 0, STATX_MNT_ID, &folder) == 0 &&
         (file.stx_mask & folder.stx_mask & STATX_MNT_ID) != 0 && file.stx_mnt_id != folder.stx_mnt_id;
}

bool markEngineJournal(const std::string& path, const std::string& journal, std::string& why) {
  const std::string target = resolveLinks(path);
  const TfileId id = fileIdAt(target);
  // A journal a kill left that another name's opening has not put right yet keeps its mark.
  if (const Tmark m = markOf(target); m.kind == Marked::Engine && !foreign(m, id) && m.path != journal && isFile(m.path))
    return true;
  const std::string text = markText(Marked::Engine, journal, id);
  if (id.ino != 0 && ::setxattr(target.c_str(), kMarkAttribute, text.data(), text.size(), 0) == 0) return true;
  const std::string cause = lastErrorText();
  // Unmarked, the journal is found beside another name of the file only in its own folder.
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0 && namesOfIn(inplace::folderOf(journal), st.st_dev, st.st_ino) >= st.st_nlink &&
      !mountedApart(target))
    return true;
  why = "it has names in other folders, and the file system cannot mark it (" + cause +
        "), so a change cut off part way could not be put right through those names" + std::string(kOneFolderOrMarks);
  return false;
}

void unmarkEngineJournal(const std::string& path, const std::string& journal) {
  const std::string target = resolveLinks(path);
  if (const Tmark m = markOf(target); m.kind == Marked::Engine && m.path == journal && !foreign(m, fileIdAt(target)))
    ::removexattr(target.c_str(), kMarkAttribute);
}

std::string engineJournal(const std::string& path) {
  const std::string target = resolveLinks(path);
  struct stat st {};
  bool unmarkable = false;
  const Tmark mark = ::stat(target.c_str(), &st) == 0 ? markOf(target, &unmarkable) : Tmark();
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
        return journal;
    }
    return {};
  }
  if (mark.kind != Marked::Engine || mark.path.empty() || foreign(mark, fileIdAt(target))) return {};
  const std::string at = whereIs(mark.path, st.st_dev, st.st_ino);
  return at.empty() ? mark.path : at;
}

void probeCopyStepsForTesting(std::function<void(std::string_view step)> step) { gCopyProbe = std::move(step); }

void failNextFolderSyncForTesting() { gFailNextFolderSync = true; }
}  // namespace platform
