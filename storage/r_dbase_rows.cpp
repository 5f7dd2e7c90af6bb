// Tdbf's rows: the one record kept in memory and its edits, rows added in batches, records
// inserted, deleted and swapped. An edit of records in the file goes through the journal
// (r_dbase_journal.cpp); added rows go after the last whole record, the count after them.
// Invariants: (1) ffileRows = (file size − headersize) div recordsize (opened for reading only
// where the count and the file disagree: the rows the count names that the file holds), and
// actualrows = ffileRows + the added rows not written yet; (2) the header's count = ffileRows, its
// transaction byte 0 or another program's; (3) fcacheOld is the cached record as
// the file held it when its edit began, the journal's old bytes.
#include "storage/r_dbase.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/files.h"
#include "storage/r_dbase_journal.h"
#include "storage/r_dbase_shared.h"

using namespace dbf;

namespace {
// How many bytes of added rows gather before they go to the file together.
constexpr size_t kAddedBatch = size_t(1) << 20;
}  // namespace

// ================================================================ the file's bytes and the record kept in memory

bool Tdbf::readAt(int64_t address, void* data, size_t size) const {
  if (ffd < 0 || address < 0) return false;
  return pread(ffd, data, size, off_t(address)) == ssize_t(size);
}

bool Tdbf::writeAt(int64_t address, const void* data, size_t size) {
  if (!fileWritable() || address < 0) {
    errno = EBADF;
    return false;
  }
  fblockRows = 0;  // rows read ahead may be stale now
  return dbfjournal::pwriteAll(ffd, static_cast<const char*>(data), size, address);
}

bool Tdbf::loadRow(int row) {
  if (row == fcacheRow) return true;
  if (!validIndex(row) || row >= ffileRows || !forget()) return false;
  if (!fileWritable()) {
    // Nothing is written to a read-only table, so rows may be read ahead: one system call per
    // block instead of one per row for readers that go front to back.
    if (row < fblockFirst || row >= fblockFirst + fblockRows) {
      constexpr int kBlockBytes = 65536;
      const int rows = std::min(std::max(1, kBlockBytes / recordsize), actualrows - row);
      fblock.resize(size_t(rows) * size_t(recordsize));
      fblockRows = 0;
      if (!readAt(rowAddress(row), fblock.data(), fblock.size())) return false;
      fblockFirst = row;
      fblockRows = rows;
    }
    fcache.assign(fblock, size_t(row - fblockFirst) * size_t(recordsize), size_t(recordsize));
    fcacheRow = row;
    return true;
  }
  fcache.assign(size_t(recordsize), '\0');
  if (!readAt(rowAddress(row), fcache.data(), fcache.size())) return false;
  fcacheOld = fcache;  // what the journal says the table held
  fcacheRow = row;
  return true;
}

const char* Tdbf::rowBytes(int row) {
  if (row >= ffileRows && row < actualrows) return fadded.data() + size_t(row - ffileRows) * size_t(recordsize);
  if (row == fcacheRow || (!fstuck && loadRow(row))) return fcache.data();
  // An edit that cannot be written yet keeps the cache: other records are read apart, without
  // trying that write again for every read.
  if (!fdirty || !validIndex(row)) return nullptr;
  fscratch.resize(size_t(recordsize));
  return readAt(rowAddress(row), fscratch.data(), fscratch.size()) ? fscratch.data() : nullptr;
}

std::string Tdbf::record(int row) {
  const char* rec = rowBytes(row);
  return rec ? std::string(rec, size_t(recordsize)) : std::string();
}

bool Tdbf::writeField(int col, int row, const std::string& bytes) {
  if (!mayWrite() || !holdForEdit()) return false;
  if (row >= ffileRows) {
    fadded.replace(size_t(row - ffileRows) * size_t(recordsize) + size_t(position[size_t(col)]), bytes.size(), bytes);
    return true;
  }
  // The first edit of a record starts from the record as the file holds it now, however long
  // ago it was read: a program that takes no lock may have written it within the same tick of
  // the clock, which the check of the table's time of change cannot see.
  if (!fdirty && row == fcacheRow) fcacheRow = -1;
  if (!loadRow(row)) {
    releaseIfIdle();
    return false;
  }
  fcache.replace(size_t(position[size_t(col)]), bytes.size(), bytes);
  fdirty = true;
  return true;
}

bool Tdbf::forget() {
  if (!flushRecord(false)) return false;
  fcacheRow = -1;
  return true;
}

bool Tdbf::flushRecord(bool closing) {
  if (!fdirty) return true;
  const int row = fcacheRow;
  // A record changes through the journal, so that a kill leaves it old or new, never part of each.
  std::string why;
  // Another program's write of this very record since the edit began is not written over.
  if (fileWritable() && !fchanged && unchangedSinceRead(why)) {
    std::string now(fcacheOld.size(), '\0');
    if (readAt(rowAddress(row), now.data(), now.size()) && now != fcacheOld) {
      fchanged = true;
      unchangedSinceRead(why);
    }
  }
  TdbfPatch p;
  p.address = rowAddress(row);
  p.bytes = fcache;
  p.oldPrefix = fcacheOld;
  p.oldLength = fcacheOld.size();
  if (!writeTogether({p}, why)) {
    fstuck = fdirty;
    return fail("the edit of row " + std::to_string(row) + " is not written: " + why +
                (closing || !fdirty ? "; the edit is lost" : "; it stays pending"));
  }
  fcacheOld = fcache;
  fdirty = fstuck = false;
  return true;
}

bool Tdbf::flush(bool closing) {
  const bool ok = flushRecord(closing) && writeAdded(closing);
  releaseIfIdle();
  return ok;
}

bool Tdbf::commit() {
  if (!isOpen()) return fail("no table open");
  return flush(false);
}

bool Tdbf::writeAdded(bool closing) {
  if (fadded.empty()) return true;
  const int rows = int(fadded.size() / size_t(recordsize));
  const int64_t at = rowAddress(ffileRows), size = getfilesize();
  // Bytes after the last whole record (an end-of-file byte another program left) are written
  // over, and written again should the rows not go in.
  std::string after(size_t(std::max<int64_t>(0, size - at)), '\0');
  std::string why;
  unsigned char mark = 0;
  bool ok = fileWritable() && unchangedSinceRead(why) && readAt(at, after.data(), after.size()) && readAt(kTransactionByte, &mark, 1);
  if (ok) {
    const std::string count = countBytes(ffileRows + rows);
    // The header says the rows are being appended while they go, so that the next opening knows
    // rows a kill leaves past the count for ours (a byte of another meaning stays as it is).
    const bool marks = mark == 0 || mark == kAppending;
    const unsigned char appending = kAppending, done = 0;
    ok = (!marks || writeAt(kTransactionByte, &appending, 1)) && writeAt(at, fadded.data(), fadded.size()) &&
         writeAt(4, count.data(), 4) && (!marks || writeAt(kTransactionByte, &done, 1));
    if (!ok) {
      why = platform::lastErrorText();
      // Cut back to the old length: no part of a record stays for readers to take for a row.
      const std::string old = countBytes(int(fseen.count));
      const bool back = ftruncate(ffd, off_t(size)) == 0 && writeAt(at, after.data(), after.size()) && writeAt(4, old.data(), 4) &&
                        (!marks || writeAt(kTransactionByte, &mark, 1));
      why += back ? "; the table is left as it was" : "; the table could not be cut back to its old length";
      noteOwnWrite();
    }
  } else if (why.empty()) {
    why = fileWritable() ? platform::lastErrorText() : "the table is not open for writing";
  }
  if (!ok)
    return fail(std::to_string(rows) + (rows == 1 ? " added row is" : " added rows are") + " not written: " + why +
                (closing || !fileWritable() ? "; they are lost" : "; they stay pending"));
  ffileRows += rows;
  fadded.clear();
  fnumOfRecords = actualrows;
  noteOwnWrite();
  return true;
}

// ================================================================ rows

bool Tdbf::gotorow(int row) {
  if (row < 0 || row >= actualrows) return false;
  fpos = rowAddress(row);
  return true;
}

int Tdbf::currentRow() const { return recordsize > 0 ? int((fpos - headersize) / recordsize) : 0; }

int Tdbf::GoToNextRow() {
  if (validIndex(currentRow() + 1)) gotorow(currentRow() + 1);
  return currentRow();
}

bool Tdbf::validRow(int row) {
  const char* rec = rowBytes(row);
  return rec && rec[0] == ' ';
}

int Tdbf::addrowWithData(const std::string& data) {
  // An edit that cannot be written yet holds up the next: rows are added in order.
  if (!mayWrite() || !forget() || !holdForEdit()) return -1;
  // Fields never set hold blanks, as every dBase writer leaves them: readers refuse NUL bytes
  // in a number or a date.
  std::string r = data.substr(0, size_t(recordsize));
  r += blankRecord().substr(r.size());
  r[0] = ' ';
  if (fadded.size() + r.size() > kAddedBatch && !writeAdded(false)) return -1;
  if (fadded.empty()) fadded.reserve(kAddedBatch + r.size());
  fadded += r;
  ++actualrows;
  fnumOfRecords = actualrows;
  fpos = rowAddress(actualrows - 1);
  return actualrows - 1;
}

int Tdbf::addrow() { return addrowWithData(std::string()); }

// Fields kept in binary (Visual FoxPro's integers, doubles, currency and date-times, a memo's
// four-byte block number, the null flags) are blank as zeros: spaces would read as a number, or
// as a memo block far past the memo file's end.
std::string Tdbf::blankRecord() const {
  std::string r(size_t(recordsize), ' ');
  for (size_t c = 0; c < fletters.size(); ++c) {
    const char l = fletters[c];
    const int width = ColumnWidth(int(c));
    const bool binary = std::strchr("IYT0@+O", l) != nullptr || (l == 'B' && visualFoxPro(fversion)) ||
                        (std::strchr("MGPW", l) != nullptr && width == 4);
    if (binary && position[c] + width <= recordsize) r.replace(size_t(position[c]), size_t(width), size_t(width), '\0');
  }
  return r;
}

std::string Tdbf::countBytes(int rows) {
  std::string c(4, '\0');
  put32(reinterpret_cast<unsigned char*>(c.data()), uint32_t(rows));
  return c;
}

// Edits that move records: the lock taken, every pending edit and added row written first. The
// lock stays held for the change itself, which lets it go once it is in.
bool Tdbf::startLayoutChange() {
  if (!holdForEdit()) return false;
  if (!flushRecord(false) || !writeAdded(false)) {
    releaseIfIdle();
    return false;
  }
  fcacheRow = -1;
  return true;
}

// The records from the row on move one place later, a blank record (or a copy of the row)
// before them, and the count grows: all through the journal.
bool Tdbf::insertRow(int row) { return insertRecord(row, false); }

bool Tdbf::insertRowAsCopy(int row) { return insertRecord(row, true); }

bool Tdbf::insertRecord(int row, bool asCopy) {
  if (!mayWrite() || !validIndex(row) || !startLayoutChange()) return false;
  const int64_t at = rowAddress(row), end = rowAddress(actualrows), size = getfilesize();
  // What follows, bytes after the last whole record included (an end-of-file byte).
  std::string tail(size_t(std::max(end, size) - at), '\0');
  if (!readAt(at, tail.data(), tail.size())) {
    releaseIfIdle();
    return fail("cannot read the table: " + platform::lastErrorText());
  }
  // A new record is blanks, as addrow makes it.
  TdbfPatch records;
  records.address = at;
  records.bytes = (asCopy ? tail.substr(0, size_t(recordsize)) : blankRecord()) + tail.substr(0, size_t(end - at));
  records.oldLength = tail.size();
  if (size > end) records.oldPrefix = tail;  // the bytes after the records are no moved record
  else records.oldShift = size_t(recordsize);
  TdbfPatch count{4, countBytes(actualrows + 1), countBytes(int(fseen.count)), 4, 0};
  std::string why;
  const bool ok = writeTogether({records, count}, why);
  if (ok) {
    ++actualrows;
    ffileRows = fnumOfRecords = actualrows;
    fpos = at;
  }
  releaseIfIdle();
  return ok || fail("cannot insert a row: " + why);
}

bool Tdbf::deleteRow(int row) {
  if (!mayWrite() || !validIndex(row) || !startLayoutChange()) return false;
  const int64_t at = rowAddress(row), end = getfilesize();
  std::string tail(size_t(std::max<int64_t>(0, end - at - recordsize)), '\0'), gone(size_t(recordsize), '\0');
  if (!readAt(at + recordsize, tail.data(), tail.size()) || !readAt(at, gone.data(), gone.size())) {
    releaseIfIdle();
    return fail("cannot read the table: " + platform::lastErrorText());
  }
  std::vector<TdbfPatch> patches = {{4, countBytes(actualrows - 1), countBytes(int(fseen.count)), 4, 0}};
  // The records after it move a record earlier: what stood there was the row and them.
  if (!tail.empty()) patches.push_back({at, tail, gone, tail.size(), 0});
  std::string why;
  const bool ok = writeTogether(patches, why, end - recordsize);
  if (ok) {
    --actualrows;
    ffileRows = fnumOfRecords = actualrows;
    fpos = at;
  }
  releaseIfIdle();
  return ok || fail("cannot delete a row: " + why);
}

bool Tdbf::Swaprows(int a, int b) {
  if (!mayWrite() || !validIndex(a) || !validIndex(b)) return false;
  if (a == b) return true;
  if (!startLayoutChange()) return false;
  const std::string ra = record(a), rb = record(b);
  fcacheRow = -1;
  std::string why;
  const bool ok = !ra.empty() && !rb.empty() &&
                  writeTogether({{rowAddress(a), rb, ra, ra.size(), 0}, {rowAddress(b), ra, rb, rb.size(), 0}}, why);
  releaseIfIdle();
  return ok || fail("cannot swap rows: " + (why.empty() ? platform::lastErrorText() : why));
}
