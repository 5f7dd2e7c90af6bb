// Tdbf's crash safety: an edit of records already in the table goes first to a journal beside
// it (offsets, the new bytes and the bytes they replace, written whole by rename), then into the
// table; a killed program leaves the old records or, once the journal is replayed at the next
// opening, the new ones. The journal stands beside the table's resolved path and names the table
// it was written for (the file itself, and its size, header, record size: a copy of the table, or
// a table put under its name since, never takes it, nor removes it, unless it was moved along
// with the table and is gone from where it was written); each of its writes is replayed only where
// the table holds what the edit replaced, what it writes, or the one and then the other split where a
// write of ours could have been cut off, so that it never lands in another table of the name nor
// over what another program wrote since. A write that fails is taken back from it. A name too long
// for the journal's suffix gives the journal a shorter name of its own.
#include "storage/r_dbase_journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "storage/r_dbase.h"

namespace {
constexpr int kDriverByte = 29;
constexpr char kJournalMagic[8] = {'K', 'D', 'B', 'F', 'J', 'N', 'L', '4'};
// The form before journals named their table's file: found by resemblance alone.
constexpr char kJournalMagicUnnamed[8] = {'K', 'D', 'B', 'F', 'J', 'N', 'L', '3'};

uint16_t get16(const unsigned char* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t get32(const unsigned char* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// FNV-1a: the journal's check that it is one of ours, whole.
uint64_t journalSum(std::string_view bytes) {
  uint64_t h = 14695981039346656037ULL;
  for (char c : bytes) h = (h ^ uint8_t(c)) * 1099511628211ULL;
  return h;
}
// `path` with `suffix` added to its name, within the length a name may have: a name too long for
// the suffix is cut at a character's end, and a sum of the whole name keeps apart names that begin
// alike.
std::string sideName(const std::string& path, const std::string& suffix) {
  const size_t slash = path.rfind('/'), base = slash == std::string::npos ? 0 : slash + 1;
  if (path.size() - base + suffix.size() <= NAME_MAX) return path + suffix;
  char sum[24];
  std::snprintf(sum, sizeof sum, "~%016llx", static_cast<unsigned long long>(journalSum(std::string_view(path).substr(base))));
  size_t cut = base + (NAME_MAX - suffix.size() - std::strlen(sum));
  while (cut > base && (uint8_t(path[cut]) & 0xC0) == 0x80) --cut;
  return path.substr(0, cut) + sum + suffix;
}

// The full path of `file` through its folder's real path; empty when the folder cannot be found.
std::string fullPath(const std::string& file) {
  const size_t slash = file.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : file.substr(0, slash);
  std::unique_ptr<char, void (*)(void*)> real(::realpath(folder.c_str(), nullptr), ::free);
  if (!real) return {};
  const std::string f = real.get();
  return (f == "/" ? f : f + "/") + file.substr(slash == std::string::npos ? 0 : slash + 1);
}

bool stopAfterJournal = false;
std::function<void()> beforeTableWrite;

// What a journal names its table by: the file itself (a copy is another file, however alike), and
// what it held: its size, and a sum of its header without the bytes that edits change (date,
// record count, code page), which is the field list and the sizes.
struct TtableId {
  int64_t size = 0;
  uint64_t headerSum = 0;
  uint32_t recordSize = 0;
  uint32_t headerSize = 0;
  platform::TfileId file;
};

bool tableIdOf(int fd, TtableId& id) {
  struct stat st;
  unsigned char h[32];
  if (fd < 0 || fstat(fd, &st) != 0) return false;
  id.file = platform::fileIdOf(fd);
  if (pread(fd, h, sizeof h, 0) != ssize_t(sizeof h)) return false;
  id.size = int64_t(st.st_size);
  id.headerSize = get16(h + 8);
  id.recordSize = get16(h + 10);
  if (id.headerSize < 33 || id.recordSize < 1 || id.size < int64_t(id.headerSize)) return false;
  std::string header(id.headerSize, '\0');
  if (pread(fd, header.data(), header.size(), 0) != ssize_t(header.size())) return false;
  std::fill(header.begin() + 1, header.begin() + 8, '\0');
  header[kDriverByte] = '\0';
  id.headerSum = journalSum(header);
  return true;
}

// The journal: magic; the table it was written for (size before the edit, header sum, record
// size, header size, the file's id, whether it had several names); the table's size once the edit
// is in; the patches, each an address, its new bytes, and what the table held there (a length, an
// explicit prefix and where in the new bytes the rest stands); then a check sum of all before it.
struct Tjournal {
  TtableId table;
  bool named = false;   // of the form that names the file (not one of the earlier form)
  bool shared = false;  // the table had several names, each of which may find the journal
  std::string at;       // where the journal was written (a copy of it stands elsewhere)
  int64_t after = 0;
  std::vector<TdbfPatch> patches;
};

std::string journalBytes(const Tjournal& jn) {
  std::string j(kJournalMagic, sizeof kJournalMagic);
  auto put = [&](uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) j += char((v >> (8 * i)) & 0xFF);
  };
  put(uint64_t(jn.table.size), 8);
  put(jn.table.headerSum, 8);
  put(jn.table.recordSize, 4);
  put(jn.table.headerSize, 4);
  put(jn.table.file.ino, 8);
  put(jn.table.file.born, 8);
  put(jn.shared ? 1 : 0, 4);
  put(jn.at.size(), 4);
  j += jn.at;
  put(uint64_t(jn.after), 8);
  put(jn.patches.size(), 4);
  for (const TdbfPatch& p : jn.patches) {
    put(uint64_t(p.address), 8);
    put(p.bytes.size(), 4);
    j += p.bytes;
    put(p.oldLength, 4);
    put(p.oldPrefix.size(), 4);
    j += p.oldPrefix;
    put(p.oldShift, 4);
  }
  put(journalSum(j), 8);
  return j;
}

bool parseJournal(const std::string& j, Tjournal& jn) {
  jn.named = j.size() >= 8 && std::memcmp(j.data(), kJournalMagic, sizeof kJournalMagic) == 0;
  const size_t kFixed = sizeof kJournalMagic + 8 + 8 + 4 + 4 + (jn.named ? 24 : 0) + 8 + 4;
  if (j.size() < kFixed + 8 || (!jn.named && std::memcmp(j.data(), kJournalMagicUnnamed, 8) != 0)) return false;
  auto get = [&](size_t at, int bytes) {
    uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | uint8_t(j[at + size_t(i)]);
    return v;
  };
  const size_t end = j.size() - 8;
  if (get(end, 8) != journalSum(std::string_view(j).substr(0, end))) return false;
  size_t at = sizeof kJournalMagic;
  jn.table.size = int64_t(get(at, 8));
  jn.table.headerSum = get(at + 8, 8);
  jn.table.recordSize = uint32_t(get(at + 16, 4));
  jn.table.headerSize = uint32_t(get(at + 20, 4));
  if (jn.named) {
    jn.table.file = {get(at + 24, 8), get(at + 32, 8)};
    jn.shared = (get(at + 40, 4) & 1) != 0;
    const uint64_t length = get(at + 44, 4);
    if (length + kFixed > end) return false;
    jn.at = j.substr(at + 48, size_t(length));
    at += 24 + size_t(length);
  }
  jn.after = int64_t(get(at + 24, 8));
  const uint64_t n = get(at + 32, 4);
  at += 36;
  for (uint64_t i = 0; i < n; ++i) {
    TdbfPatch p;
    if (end - at < 12) return false;
    const uint64_t address = get(at, 8), length = get(at + 8, 4);
    at += 12;
    if (length > end - at || address > (uint64_t(1) << 62)) return false;
    p.address = int64_t(address);
    p.bytes = j.substr(at, size_t(length));
    at += size_t(length);
    if (end - at < 8) return false;
    p.oldLength = size_t(get(at, 4));
    const uint64_t prefix = get(at + 4, 4);
    at += 8;
    if (prefix > end - at) return false;
    p.oldPrefix = j.substr(at, size_t(prefix));
    at += size_t(prefix);
    if (end - at < 4) return false;
    p.oldShift = size_t(get(at, 4));
    at += 4;
    // The old bytes lie within what the patch gives.
    if (p.oldShift > p.bytes.size() || (p.oldLength > p.oldPrefix.size() && p.oldLength - p.oldPrefix.size() > p.bytes.size() - p.oldShift))
      return false;
    jn.patches.push_back(std::move(p));
  }
  return at == end && jn.table.size >= 0 && jn.after >= 0;
}

}  // namespace

// A short write (a disk filling up) is tried again, so that a failure gives the system's reason.
bool dbfjournal::pwriteAll(int fd, const char* p, size_t size, int64_t address) {
  while (size > 0) {
    const ssize_t n = pwrite(fd, p, size, off_t(address));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    p += n;
    size -= size_t(n);
    address += n;
  }
  return true;
}

namespace {
// The table a journal was written for, as it stood before the edit, part way through it, or
// with the edit in.
bool journalBelongs(const Tjournal& jn, const TtableId& now) {
  return (!jn.named || jn.table.file == now.file) && now.headerSum == jn.table.headerSum && now.recordSize == jn.table.recordSize &&
         now.headerSize == jn.table.headerSize && now.size >= std::min(jn.table.size, jn.after) &&
         now.size <= std::max(jn.table.size, jn.after);
}

// A whole table, header and records, whose count is the number of its records.
bool wholeTable(std::string_view b) {
  if (b.size() < 33) return false;
  const auto* p = reinterpret_cast<const unsigned char*>(b.data());
  const uint32_t headerSize = get16(p + 8), recordSize = get16(p + 10);
  return headerSize >= 33 && recordSize >= 1 && headerSize <= b.size() && (b.size() - headerSize) % recordSize == 0 &&
         get32(p + 4) == (b.size() - headerSize) / recordSize;
}

// A column rewrite of a table of several names: one patch, the whole table as it was for the
// whole table as it will be, a table whose count is its records.
bool journalRewritesWholeTable(const Tjournal& jn) {
  if (jn.patches.size() != 1) return false;
  const TdbfPatch& p = jn.patches[0];
  return p.address == 0 && p.oldLength == size_t(jn.table.size) && p.oldPrefix.size() == p.oldLength &&
         int64_t(p.bytes.size()) == jn.after && wholeTable(p.bytes);
}

// Every patch is the record count or whole records from a record's start, inside the table as it
// was or will be; the size changes by a record at most and never cuts into the header; what the
// table held stands inside the table as it was.
bool journalWithinRecords(const Tjournal& jn) {
  const TtableId& t = jn.table;
  const int64_t limit = std::max(t.size, jn.after);
  if (jn.after < int64_t(t.headerSize) || std::abs(jn.after - t.size) > int64_t(t.recordSize)) return false;
  for (const TdbfPatch& p : jn.patches) {
    const int64_t end = p.address + int64_t(p.bytes.size());
    // The count it writes is the number of whole records it leaves: a crafted count would make
    // readers read rows the table does not hold.
    const bool count = p.address == 4 && p.bytes.size() == 4 &&
                       get32(reinterpret_cast<const unsigned char*>(p.bytes.data())) == uint64_t((jn.after - int64_t(t.headerSize)) / int64_t(t.recordSize));
    const bool records = p.address >= int64_t(t.headerSize) && (p.address - int64_t(t.headerSize)) % int64_t(t.recordSize) == 0 && end <= limit;
    if ((!count && !records) || p.address + int64_t(p.oldLength) > t.size) return false;
  }
  return true;
}

// A whole rewrite cut off part way leaves the new header over the old one, or a mix of the two
// in the first bytes: the table's size alone says it is the one the journal was written for
// (each byte is then checked against the old and the new table).
bool wholeRewriteBelongs(int fd, const Tjournal& jn, TtableId& now) {
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0 || (jn.named && !(platform::fileIdOf(fd) == jn.table.file))) return false;
  now.size = int64_t(st.st_size);
  return now.size >= std::min(jn.table.size, jn.after) && now.size <= std::max(jn.table.size, jn.after);
}

// Where a write of ours can have been cut off: between the file's pages (a kill leaves a write
// torn on 4,096-byte boundaries, as measured), or at either end of the write.
constexpr int64_t kPage = 4096;

// Whether the table holds, where the patch goes, what it held before the edit, what the edit
// writes, or the one up to a place a write of ours could have been cut off and the other after it
// (the edit cut off, or the taking back of a failed one). Any other mix, though each byte be old
// or new, holds another program's bytes: a date of the old year and the new month is neither.
bool holdsOldOrNew(int fd, const TdbfPatch& p, int64_t tableSize) {
  const size_t n = p.bytes.size();
  const size_t there = size_t(std::clamp<int64_t>(tableSize - p.address, 0, int64_t(n)));
  std::string now(there, '\0');
  if (there > 0 && pread(fd, now.data(), now.size(), off_t(p.address)) != ssize_t(now.size())) return false;
  const auto isNew = [&](size_t i) { return i < there && now[i] == p.bytes[i]; };
  // A byte past the table's end that was past its old end too is as it was.
  const auto isOld = [&](size_t i) { return i < there ? i < p.oldLength && now[i] == p.old(i) : i >= p.oldLength; };
  // A place in [lo, hi] where a write may have been cut off.
  const auto cutBetween = [&](size_t lo, size_t hi) {
    if (lo > hi) return false;
    if (lo == 0 || hi == n) return true;
    const int64_t page = (p.address + int64_t(lo) + kPage - 1) / kPage * kPage;
    return page - p.address <= int64_t(hi);
  };
  size_t firstNotNew = 0, lastNotOld = n, firstNotOld = 0, lastNotNew = n;
  while (firstNotNew < n && isNew(firstNotNew)) ++firstNotNew;
  while (lastNotOld > 0 && isOld(lastNotOld - 1)) --lastNotOld;
  while (firstNotOld < n && isOld(firstNotOld)) ++firstNotOld;
  while (lastNotNew > 0 && isNew(lastNotNew - 1)) --lastNotNew;
  return cutBetween(lastNotOld, firstNotNew) || cutBetween(lastNotNew, firstNotOld);
}

// Whether the table holds, where every patch goes, exactly what it held before the edit (`old`) or
// exactly what the edit writes, at the size it had then.
bool holdsExactly(int fd, const Tjournal& jn, bool old) {
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0 || int64_t(st.st_size) != (old ? jn.table.size : jn.after)) return false;
  for (const TdbfPatch& p : jn.patches) {
    std::string want(old ? p.oldLength : p.bytes.size(), '\0');
    for (size_t i = 0; i < want.size(); ++i) want[i] = old ? p.old(i) : p.bytes[i];
    std::string now(want.size(), '\0');
    if (!want.empty() && pread(fd, now.data(), now.size(), off_t(p.address)) != ssize_t(now.size())) return false;
    if (now != want) return false;
  }
  return true;
}

// A journal that cannot be applied without undoing another program's work is kept beside the
// table under a name of its own, for whoever wants to see what it held; empty when no name is
// free.
std::string setAside(const std::string& journal) {
  for (int n = 1; n < 100; ++n) {
    const std::string name = sideName(journal, ".stale" + (n > 1 ? std::to_string(n) : ""));
    if (platform::renameNoReplace(journal, name)) return name;
    if (!platform::isFile(journal)) break;
  }
  return {};
}
// Writes the journal's edit into the table, marks it whole and removes the journal; closes fd.
// On failure the table stays marked and open for reading only, `why` saying so.
bool finishFromJournal(int fd, const Tjournal& jn, int64_t size, const std::string& name, std::string& why) {
  bool ok = true;
  for (const TdbfPatch& p : jn.patches) ok = ok && dbfjournal::pwriteAll(fd, p.bytes.data(), p.bytes.size(), p.address);
  if (ok && size > jn.after) ok = ftruncate(fd, off_t(jn.after)) == 0;
  ok = ok && fdatasync(fd) == 0;
  if (!ok)
    why = "an edit left in the journal cannot be finished: " + platform::lastErrorText() +
          "; the table is open for reading only until it can be";
  if (ok) platform::unmarkInPlaceWrite(fd);
  ::close(fd);
  if (ok) platform::removeFile(name);
  return ok;
}
}  // namespace

void Tdbf::stopAfterJournalForTesting() { stopAfterJournal = true; }
void Tdbf::beforeTableWriteForTesting(std::function<void()> probe) { beforeTableWrite = std::move(probe); }
void dbfjournal::beforeTableWrite() {
  if (auto probe = std::exchange(::beforeTableWrite, nullptr)) probe();
}

std::string Tdbf::journalName(const std::string& table) { return sideName(platform::resolveLinks(table), "-journal"); }

namespace {
// On a file system that keeps no mark, a table whose names all stand in one folder: the journal an
// edit through another of its names left beside that name.
std::string journalBesideAnotherName(const std::string& resolved) {
  struct stat st {};
  if (::stat(resolved.c_str(), &st) != 0 || st.st_nlink < 2) return {};
  const size_t slash = resolved.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : resolved.substr(0, slash + 1);
  for (const std::string& entry : platform::listFolder(folder, "*-journal", platform::Entries::Files, true)) {
    const std::string table = (slash == std::string::npos ? "" : folder) + entry.substr(0, entry.size() - 8);
    struct stat other {};
    if (::stat(table.c_str(), &other) == 0 && other.st_ino == st.st_ino && other.st_dev == st.st_dev && sideName(table, "-journal") == table + "-journal")
      return table + "-journal";
  }
  return {};
}
}  // namespace

std::string Tdbf::pendingJournal(const std::string& table) {
  // The table names it while the edit is under way, for every name it has, wherever they stand;
  // one named where it is not (a folder mounted elsewhere, since gone) may stand beside this name.
  const std::string beside = journalName(table);
  if (std::string marked = platform::inPlaceWriteRecord(table); !marked.empty() && (platform::isFile(marked) || !platform::isFile(beside)))
    return marked;
  if (platform::isFile(beside)) return beside;
  const std::string other = journalBesideAnotherName(platform::resolveLinks(table));
  return other.empty() ? beside : other;
}

namespace {
// A journal made for another file than the one at `table` (a copy's original, or a table that had
// the name before): it is that file's to finish or remove.
bool journalOfAnother(const std::string& journal, const std::string& table) {
  std::string j;
  Tjournal jn;
  if (!platform::readWholeFile(journal, j) || !parseJournal(j, jn) || !jn.named) return false;
  const platform::TfileId now = platform::fileIdAt(table);
  return now.ino != 0 && !(now == jn.table.file);
}
}  // namespace

bool Tdbf::discardJournal(const std::string& table, std::string& why) {
  // The mark before its journal: a table marked always has the journal it names. Only the table's
  // own: a copy carrying another's mark never removes that one's journal.
  const std::string marked = platform::inPlaceWriteRecord(table);
  if (!marked.empty()) platform::unmarkInPlaceWrite(table);
  for (const std::string& name : {marked, journalName(table)}) {
    if (name.empty() || !platform::isFile(name) || journalOfAnother(name, table)) continue;
    if (::unlink(name.c_str()) == 0 || errno == ENOENT) continue;
    why = "cannot remove the journal " + name + " of the table it replaces: " + platform::lastErrorText();
    return false;
  }
  return true;
}

bool Tdbf::writeTogether(const std::vector<TdbfPatch>& patches, std::string& why, int64_t newSize) {
  if (!fileWritable() || fname.empty()) {
    why = "the table is read-only or not open";
    return false;
  }
  if (!unchangedSinceRead(why)) return false;
  Tjournal jn;
  if (!tableIdOf(ffd, jn.table)) {
    why = "cannot read the table's header: " + platform::lastErrorText();
    return false;
  }
  jn.after = newSize >= 0 ? newSize : jn.table.size;
  for (const TdbfPatch& p : patches)
    if (newSize < 0) jn.after = std::max(jn.after, p.address + int64_t(p.bytes.size()));
  jn.patches = patches;
  const std::string name = sideName(fresolved, "-journal");
  // A journal standing there now is another file's, left for it: never written over.
  if (platform::isFile(name)) {
    why = "cannot write the journal: " + name + " holds an edit of another file, left for it";
    return false;
  }
  struct stat st {};
  const bool marked = fstat(ffd, &st) == 0 && (st.st_nlink > 1 || platform::mountedApart(fname));
  jn.shared = marked;
  jn.at = fullPath(name);
  if (!platform::replaceFileContents(name, journalBytes(jn), &why)) {
    // A journal in place but perhaps not on disk goes: the next opening must not finish an edit
    // this one says was not made.
    if (platform::lastFailedSaveReplaced()) platform::removeFile(name);
    why = "cannot write the journal: " + why;
    return false;
  }
  // A table of several names is marked with its journal until the edit is in, so that an opening
  // through any of its names finishes it, and no other reader takes it for whole meanwhile; a copy
  // taken meanwhile tells by the mark whether it holds the table whole before the edit or after it.
  platform::TwriteCheck check{jn.table.size, jn.after, {}};
  for (const TdbfPatch& p : patches) {
    std::string old(p.oldLength, '\0');
    for (size_t i = 0; i < old.size(); ++i) old[i] = p.old(i);
    check.add(p.address, old, p.bytes);
  }
  if (marked && !platform::markInPlaceWrite(ffd, name, why, check)) {
    platform::removeFile(name);
    why = "cannot edit the table, a file of " + std::to_string(st.st_nlink) + " names: " + why;
    return false;
  }
  // Done: the mark goes before the journal, as a marked table always has its journal.
  const auto done = [&] {
    if (marked) platform::unmarkInPlaceWrite(ffd);
    platform::removeFile(name);
  };
  if (std::exchange(stopAfterJournal, false)) {
    why = "stopped after the journal (a test)";
    abandon();
    return false;
  }
  dbfjournal::beforeTableWrite();
  bool ok = true;
  for (const TdbfPatch& p : patches) ok = ok && writeAt(p.address, p.bytes.data(), p.bytes.size());
  if (ok && newSize >= 0) ok = ftruncate(ffd, off_t(newSize)) == 0;
  ok = ok && fdatasync(ffd) == 0;
  if (!ok) {
    // Taken back: the old bytes again and the old length (a record added or moved on a full
    // disk leaves no part of itself). Where even that fails, the table is let go, and the next
    // opening finishes the edit from the journal.
    why = "cannot write the table: " + platform::lastErrorText();
    bool back = true;
    for (auto p = patches.rbegin(); back && p != patches.rend(); ++p) {
      std::string old(p->oldLength, '\0');
      for (size_t i = 0; i < old.size(); ++i) old[i] = p->old(i);
      back = writeAt(p->address, old.data(), old.size());
    }
    back = back && ftruncate(ffd, off_t(jn.table.size)) == 0 && fdatasync(ffd) == 0;
    if (back) {
      done();
      noteOwnWrite();
      why += "; the table is left as it was";
    } else {
      why += "; the edit is finished when the table is opened again";
      abandon();
    }
    return false;
  }
  done();
  noteOwnWrite();
  return true;
}

bool Tdbf::replayJournal(const std::string& table, bool mayWrite, std::string& why) {
  const std::string name = pendingJournal(table);
  if (!platform::isFile(name)) return true;
  std::string j;
  if (!platform::readWholeFile(name, j)) {
    why = "cannot read the journal beside the table: " + platform::lastErrorText();
    return false;
  }
  Tjournal jn;
  const bool sound = parseJournal(j, jn);
  // The table's mark may name a file that is no journal (an attribute another program or an
  // archive set): that file is the user's, never applied, set aside nor removed.
  if ((!sound || !name.ends_with("-journal")) && name != journalName(table) && name == platform::inPlaceWriteRecord(table)) {
    why = "the table is marked with an edit whose journal would be " + name +
          ", which holds no edit of a table; that file was left as it is, and the table is open for reading only; to "
          "use it as it stands, copy it without its attributes (cp without -a or --preserve) and open the copy";
    return false;
  }
  const int fd = ::open(table.c_str(), (mayWrite ? O_RDWR : O_RDONLY) | O_CLOEXEC);
  TtableId now;
  const bool known = tableIdOf(fd, now);
  bool stale = false;  // ours, but the table no longer holds what the edit started from
  // A journal of the earlier form holds no old bytes to check the table against: it is kept
  // aside, not replayed over what may have changed since.
  const bool earlier = j.size() >= 8 && j.compare(0, 8, "KDBFJNL2") == 0;
  if (earlier) {
    stale = true;
  } else if (!sound) {
    // Renamed into place whole, a journal is never cut; this one is none of ours.
    why = "the journal beside the table is damaged and was not applied";
  } else if (!journalWithinRecords(jn) && !journalRewritesWholeTable(jn)) {
    why = "the journal beside the table reaches beyond its records and was not applied";
  } else if (const platform::TfileId file = platform::fileIdOf(fd); jn.named && file.ino != 0 && !(file == jn.table.file)) {
    // Another file's journal: the table this one was copied from (with the journal beside it), or
    // one that had its name before. It is never applied here nor removed for this table, which is
    // judged by what it holds: part of that edit, or anything else.
    Tjournal like = jn;
    like.named = false;
    TtableId was = now;
    const bool before = holdsExactly(fd, jn, true), after = holdsExactly(fd, jn, false);
    const bool part = !before && !after &&
                      (journalRewritesWholeTable(jn) ? wholeRewriteBelongs(fd, like, was) : known && journalBelongs(like, now)) &&
                      std::all_of(jn.patches.begin(), jn.patches.end(), [&](const TdbfPatch& p) { return holdsOldOrNew(fd, p, was.size); });
    // The journal is gone from where it was written, and this one stands beside a table that holds
    // the edit's start, part of it or all of it: the two were moved together (to another file
    // system, where a table becomes another file), and no other file can finish from it now. It
    // finishes this table, as it would have finished the one it was written for.
    struct stat gone {};
    const bool moved = (part || before || after) && !jn.at.empty() && jn.at != fullPath(name) &&
                       ::lstat(jn.at.c_str(), &gone) != 0 && (errno == ENOENT || errno == ENOTDIR);
    // The mark it took along names the journal where it was written; the table is whole after.
    if (moved && mayWrite) return finishFromJournal(fd, jn, was.size, name, why);
    ::close(fd);
    if (moved) {
      why = "an edit left unfinished in the journal beside the table was not applied: the table is open for reading only";
      return false;
    }
    if (part) {
      why = "the table holds part of an edit that the journal " + name +
            " beside it was written for in another file (the table it was copied from): it is open for reading only; "
            "open that table to finish the edit and copy it again, or, to use this one as it stands, move the journal away";
      return false;
    }
    // One of a table of one name is no one's now: that name leads here. A copy of a journal (its
    // folder copied with it) is no one's either: the table it was written for finds its own where
    // it was written.
    if (mayWrite && (!jn.shared || jn.at != fullPath(name))) {
      const std::string aside = setAside(name);
      why = "the journal beside the table was written for another file and was not applied" +
            (aside.empty() ? std::string("; it stays beside it") : "; it is kept in " + aside);
      return false;
    }
    if (!mayWrite) return true;
    why = "the journal " + name + " beside the table holds an edit of another file of several names, left for that file: "
          "the table is open for reading only while it stands there; move it away if that file is gone";
    return false;
  } else if (!(journalRewritesWholeTable(jn) ? wholeRewriteBelongs(fd, jn, now) : known && journalBelongs(jn, now)) ||
             !std::all_of(jn.patches.begin(), jn.patches.end(), [&](const TdbfPatch& p) { return holdsOldOrNew(fd, p, now.size); })) {
    stale = true;
  } else if (!mayWrite) {
    why = "an edit left unfinished in the journal beside the table was not applied: the table is open for reading only";
    ::close(fd);
    return false;
  } else {
    return finishFromJournal(fd, jn, now.size, name, why);
  }
  if (fd >= 0) ::close(fd);
  // Not applied, the journal goes and the table is written as it stands from now on: the mark
  // that names the journal goes first. One set aside stays named, as below.
  const std::string markedWith = platform::inPlaceWriteRecord(table);
  const bool marked = mayWrite && (markedWith == name || (!markedWith.empty() && !platform::isFile(markedWith)));
  if (marked && !stale) platform::unmarkInPlaceWrite(table);
  if (!mayWrite) {
    if (stale) why = "an edit left unfinished in the journal beside the table no longer fits the table: the table is open for reading only";
    return false;
  }
  if (stale) {
    // The table was changed since by another program (or replaced): its work stays.
    const std::string aside = setAside(name);
    // A table of several names may then mix the old records, the new and the other program's: it
    // stays marked with the edit set aside, read only to every reader until that is removed.
    if (marked && !aside.empty()) platform::markSetAside(table, aside);
    why = std::string("an edit left unfinished by a program that stopped was not applied: ") +
          (earlier ? "its journal is of an earlier form" : "the table has been changed since") +
          (aside.empty() ? std::string("; the journal stays beside it") : "; the edit is kept in " + aside);
    return false;
  }
  platform::removeFile(name);
  return false;
}

void Tdbf::finishCutOffWrites(const std::string& table, bool& ro, int& fd, std::string& refused) {
  const auto readOnly = [&](const std::string& why) {
    if (fd >= 0) ::close(fd);
    fd = -1;
    ro = true;
    if (refused.empty()) refused = why;
  };
  // A save into a table of several names that was cut off and could not be finished leaves bytes
  // that may mix two tables: read as they stand, never written over, lest a count seal them. An
  // edit of ours the table is marked with is its journal's to finish.
  const bool ownEdit = !platform::inPlaceWriteRecord(table).empty();
  if (std::string torn; !ownEdit && !(torn = platform::unfinishedSave(table)).empty()) readOnly(torn);
  ro = ro || fd < 0;
  // An edit a killed program left half written is finished before anything is read; a reader
  // that asked to write nothing leaves it to the next writer.
  if (std::string why; !replayJournal(table, !ro, why)) fail(why);
  else if (!why.empty()) log("Tdbf " + table + ": " + why);
  // The marked edit left (its journal lost, or waiting for a writer), or a journal moved with the
  // table not applied: the table as it stands may mix the old records and the new.
  if (std::string torn; !(torn = platform::unfinishedSave(table)).empty()) readOnly(torn);
}
