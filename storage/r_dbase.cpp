// Tdbf: a table file opened (its header read, an append a kill cut off counted, an edit left in
// its journal finished) and closed; the lock against other programs of ours and the check that
// no other program changed the table since; finding rows and the table as comma-separated text.
// The class's other jobs: the file format, memo files and new tables (r_dbase_format.cpp), values
// (r_dbase_values.cpp), rows and the write batch (r_dbase_rows.cpp), column changes
// (r_dbase_columns.cpp), crash safety (r_dbase_journal.cpp).
// Invariants of an open table: (1) headersize >= 33 and every field lies inside recordsize;
// (2) while an edit or added row is pending, the table's lock is held; (3) fseen is the table as
// this object last read or wrote it, so any difference is another program's change.
#include "storage/r_dbase.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "platform/files.h"
#include "platform/text.h"
#include "storage/r_dbase_shared.h"
#include "storage/storage_text.h"

using namespace dbf;

namespace {
// How long an edit, or a writable opening, waits for another program of ours to finish its edits
// of the table.
constexpr int kLockWaitMs = 2000;
}  // namespace

namespace dbf {

std::string csvCell(const std::string& v) {
  std::string out;
  storage_text::appendCsvField(out, v);
  return out;
}

bool readLines(const std::string& file, std::vector<std::string>& lines) {
  std::string bytes;
  if (!platform::readWholeFile(file, bytes)) return false;
  std::string text = platform::decodeText(bytes);
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return true;
}

std::vector<std::string> splitCommas(const std::string& s) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t end = s.find(',', start);
    out.push_back(s.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return out;
    start = end + 1;
  }
}

}  // namespace dbf

Tdbf::Tdbf() : flist(std::make_unique<TStringList>()), columns(std::make_unique<Tcolumns>()) {}

Tdbf::~Tdbf() { close(); }

bool Tdbf::mayWrite() {
  if (writable()) return true;
  // The caller's own wish to write nothing is kept quietly; a file that refuses says so by name.
  if (ffd >= 0 && !readonly)
    return fail("the table " + fname + " may not be written: " + (freadOnlyWhy.empty() ? "it is read-only, or was opened so" : freadOnlyWhy));
  return ffd >= 0 ? false : fail("no table open");
}

bool Tdbf::fail(const std::string& why) {
  seterr(why);
  log("** Tdbf " + fname + ": " + why);
  return false;
}

void Tdbf::close() {
  // Nothing holds the edit once the table is closed: the error says it is lost, not pending.
  if (fdirty || !fadded.empty()) flush(true);
  fdirty = false;
  fstuck = false;
  fcacheRow = -1;
  fblockRows = 0;
  fadded.clear();
  if (ffd >= 0) ::close(ffd);  // lets the lock go with it
  ffd = -1;
  flocked = fchanged = false;
  ffileReadOnly = true;
  fdeclared = false;
  fdriver = 0;
  fversion = 3;
  frestructureBlock.clear();
  freadOnlyWhy.clear();
  fcpg.clear();
  fcpgUnknown.clear();
  fcpgWide.clear();
  actualrows = fnumOfRecords = recordsize = headersize = ffileRows = 0;
  position.clear();
  fletters.clear();
  fflags.clear();
  columns->setcount(0);
}

// The file is let go without another write; the fields stay described (a caller may be reading
// one) until the next setfname.
void Tdbf::abandon() {
  fdirty = fstuck = false;
  fcacheRow = -1;
  fblockRows = 0;
  fadded.clear();
  actualrows = ffileRows;
  if (ffd >= 0) ::close(ffd);
  ffd = -1;
  flocked = false;
  ffileReadOnly = true;
}

int64_t Tdbf::getfilesize() const {
  struct stat st;
  return ffd >= 0 && fstat(ffd, &st) == 0 ? int64_t(st.st_size) : 0;
}

// ================================================================ the lock, and other programs' changes

bool Tdbf::lockFile(int fd, int waitMs) {
  struct flock lk {};
  lk.l_type = F_WRLCK;
  lk.l_whence = SEEK_SET;
  for (int waited = 0;; waited += 10) {
    if (fcntl(fd, F_OFD_SETLK, &lk) == 0) return true;
    // A file system without such locks has nobody to wait for.
    if (errno == EINVAL || errno == ENOLCK || errno == EOPNOTSUPP) return true;
    if ((errno != EAGAIN && errno != EACCES && errno != EINTR) || waited >= waitMs) return false;
    usleep(10000);
  }
}

void Tdbf::releaseIfIdle() {
  if (!flocked || fdirty || !fadded.empty() || ffd < 0) return;
  struct flock lk {};
  lk.l_type = F_UNLCK;
  lk.l_whence = SEEK_SET;
  fcntl(ffd, F_OFD_SETLK, &lk);
  flocked = false;
}

bool Tdbf::holdForEdit() {
  std::string why;
  if (fchanged) {
    unchangedSinceRead(why);
    return fail(why);
  }
  if (flocked) return true;
  if (!lockFile(ffd, kLockWaitMs))
    return fail("another program is editing the table and has not finished within " + std::to_string(kLockWaitMs / 1000) +
                " seconds: the edit is not made");
  flocked = true;
  // Held from here on, the lock keeps other programs of ours out; this check finds what one
  // wrote before, or what a program that takes no lock wrote.
  if (unchangedSinceRead(why)) return true;
  releaseIfIdle();
  return fail(why);
}

bool Tdbf::unchangedSinceRead(std::string& why) {
  struct stat st {}, named {};
  unsigned char count[4] = {0, 0, 0, 0};
  std::string what;
  if (fchanged) {
    what = "earlier, or a record this one was editing";
  } else if (fstat(ffd, &st) != 0 || pread(ffd, count, 4, 4) != 4) {
    what = "it cannot be read: " + platform::lastErrorText();
  } else if (stat(fresolved.c_str(), &named) != 0 || named.st_ino != st.st_ino || named.st_dev != st.st_dev) {
    what = "another file stands under its name now";
  } else if (int64_t(st.st_size) != fseen.size) {
    what = "its size";
  } else if (get32(count) != fseen.count) {
    what = "its record count";
  } else if (int64_t(st.st_mtim.tv_sec) != fseen.secs || int64_t(st.st_mtim.tv_nsec) != fseen.nsecs) {
    what = "its time of change";
  } else if (fieldBytes() != fseen.fields) {
    what = "its fields";
  }
  if (what.empty()) return true;
  fchanged = true;
  why = "the table was changed by another program since this one read it (" + what +
        "): nothing is written over it; open the table again to edit it";
  return false;
}

void Tdbf::noteOwnWrite() {
  struct stat st {};
  unsigned char count[4] = {0, 0, 0, 0};
  if (ffd < 0 || fstat(ffd, &st) != 0 || pread(ffd, count, 4, 4) != 4) return;
  fseen = {int64_t(st.st_dev), int64_t(st.st_ino), int64_t(st.st_size), int64_t(st.st_mtim.tv_sec), int64_t(st.st_mtim.tv_nsec), get32(count),
           fieldBytes()};
}

std::string Tdbf::fieldBytes() const {
  std::string h(size_t(std::max(headersize, 32)), '\0');
  if (!readAt(0, h.data(), h.size())) return {};
  std::fill(h.begin() + 1, h.begin() + 8, '\0');
  h[kDriverByte] = '\0';
  return h;
}

// ================================================================ opening

void Tdbf::setfname(const std::string& value) {
  // No procedure scope: its end would clear err, and err says what went wrong at the opening.
  seterr("");
  // A pending edit goes to the table it was made in, under that table's name.
  close();
  fname = value;
  if (value.empty()) return;
  struct stat st;
  if (stat(value.c_str(), &st) != 0) return;
  fresolved = platform::resolveLinks(value);
  if (codepage.empty()) readCodePageFile(value);
  // No write permission for anyone counts as read-only even for root, who could write anyway.
  const bool fileRO = (st.st_mode & 0222) == 0 || access(value.c_str(), W_OK) != 0;
  bool ro = readonly || fileRO;
  // A name every save of ours refuses to write through (a link another user planted in a shared
  // sticky folder, a name leading to no regular file) is not edited either: read only, err says why.
  std::string refused;
  if (std::string target; !ro && !platform::resolveSaveTarget(value, target, refused)) ro = true;
  else refused.clear();
  if (!fcpgWide.empty() && refused.empty()) {
    ro = true;
    refused = "its .cpg names \"" + fcpgWide + "\", in which no dBase field holds a text (its texts are read in the code page its header names)";
  }
  // A writer waits briefly for another program of ours to finish its edits, else it reads only.
  std::string busy;
  const auto openLocked = [&] {
    // A table of several names may hold a rewrite a kill cut off: that is finished first.
    int fd = platform::openReadWrite(value);
    if (fd >= 0 && !lockFile(fd, kLockWaitMs)) {
      busy = "another program is editing the table and has not finished within " + std::to_string(kLockWaitMs / 1000) +
             " seconds: it is open for reading only";
      ::close(fd);
      fd = -1;
    }
    return fd;
  };
  int fd = ro ? -1 : openLocked();
  // The edits waited for may have been a rewrite, which put a new file under the name: that one
  // is the table now, and the file whose lock came free is no one's.
  for (int tries = 0; fd >= 0 && tries < 10; ++tries) {
    struct stat held {}, named {};
    if (fstat(fd, &held) != 0 || stat(value.c_str(), &named) != 0 || (held.st_ino == named.st_ino && held.st_dev == named.st_dev))
      break;
    ::close(fd);
    fd = openLocked();
  }
  finishCutOffWrites(value, ro, fd, refused);
  if (!busy.empty()) fail(busy);
  if (!refused.empty()) fail(refused + "; the table is open for reading only");
  freadOnlyWhy = refused;
  // A journal still waiting holds an edit the table may hold only part of: nothing is written
  // until it is finished, lest a new edit's journal take its place.
  if (!ro && platform::isFile(pendingJournal(value))) {
    ro = true;
    ::close(fd);
    fd = -1;
  }
  if (stat(value.c_str(), &st) != 0 || st.st_size == 0) {
    if (fd >= 0) ::close(fd);
    return;
  }
  if (fd < 0) fd = platform::openRead(value);
  if (fd < 0) {
    fail("cannot open: " + platform::lastErrorText());
    return;
  }
  ffd = fd;
  flocked = !ro;
  // A table that cannot be written answers false to edits instead of going to a copy; the
  // caller's `readonly` stays as the caller set it.
  ffileReadOnly = ro;
  if (!readheader()) {
    close();
    return;
  }
  // A table whose count and size disagree is not written, unless by our own append cut off.
  if (!settleRecordCount(!ro)) ffileReadOnly = true;
  noteOwnWrite();
  releaseIfIdle();
}

// Added rows go to the file before the count that covers them, with the header's transaction
// byte set while they go: a kill leaves whole records of ours past the count (which some readers
// read and others do not), perhaps part of one after them. Those records are the user's rows, so
// the next writer counts them and cuts off what follows them (an end-of-file byte left as it
// stands); a reader reads them. Any other difference between the count and the file (a copy cut
// short, a count another program lowered or raised, bytes after the records) is not ours to mend:
// the rows the count names that the file holds are read, and nothing is written.
bool Tdbf::settleRecordCount(bool mayWrite) {
  unsigned char h[32];
  const int64_t size = getfilesize();
  if (!readAt(0, h, sizeof h)) return fail("cannot read the table: " + platform::lastErrorText());
  const uint32_t count = get32(h + 4);
  const int whole = actualrows;
  const int64_t end = rowAddress(whole), rest = size - end;
  unsigned char after = 0;
  if (rest > 0 && !readAt(end, &after, 1)) return fail("cannot read the table: " + platform::lastErrorText());
  const bool endByte = rest == 1 && after == 0x1A;
  const bool marked = h[kTransactionByte] == kAppending;
  if (count == uint32_t(whole) && (rest == 0 || endByte)) {
    // Our mark left by a kill before the records went or after the count did: the next writer
    // clears it, or rows another program later removed by lowering the count would pass for ours.
    const unsigned char done = 0;
    if (marked && mayWrite && (!writeAt(kTransactionByte, &done, 1) || fdatasync(ffd) != 0))
      return fail("cannot clear the mark an unfinished append left: " + platform::lastErrorText());
    return true;
  }
  // Ours: marked, and every record past the count a live one as an append writes it.
  bool ours = marked && count <= uint32_t(whole);
  for (int r = int(count); ours && r < whole; ++r) {
    char flag = 0;
    ours = readAt(rowAddress(r), &flag, 1) && flag == ' ';
  }
  if (!ours) {
    fnumOfRecords = ffileRows = actualrows = int(std::min<int64_t>(count, whole));
    std::string what = "its header counts " + std::to_string(count) + " records";
    if (count > uint32_t(whole))
      what += " but the file holds " + std::to_string(whole) + (rest > 0 ? " and " + std::to_string(rest) + " bytes of another" : std::string()) +
              ": it may have been cut short";
    else if (count < uint32_t(whole))
      what += " but the file holds " + std::to_string(whole) + ": another program may have removed rows without cutting the file";
    else
      what += " and the file " + std::to_string(rest) + " bytes more that are no record";
    what += "; the " + std::to_string(actualrows) + " rows counted are read, and the table is not written, so that no other row is lost";
    // A table already read-only for another reason says that one.
    if (!freadOnlyWhy.empty()) {
      log("Tdbf " + fname + ": " + what);
      return false;
    }
    freadOnlyWhy = what;
    return fail(what);
  }
  fnumOfRecords = whole;
  if (!mayWrite) return true;  // the next writer counts them
  const std::string counted = countBytes(whole);
  const unsigned char done = 0;
  if ((rest > 0 && !endByte && ftruncate(ffd, off_t(end)) != 0) || !writeAt(4, counted.data(), 4) ||
      !writeAt(kTransactionByte, &done, 1) || fdatasync(ffd) != 0)
    return fail("cannot count the rows an unfinished append left: " + platform::lastErrorText());
  log("Tdbf " + fname + ": the header counted " + std::to_string(count) + " of " + std::to_string(whole) + " records" +
      (rest > 0 && !endByte ? ", and " + std::to_string(rest) + " bytes that are no record followed them" : "") + ": counted whole");
  return true;
}

bool Tdbf::readheader() {
  unsigned char h[32];
  int64_t size = getfilesize();
  if (size < 33 || !readAt(0, h, sizeof h)) return fail("not a dBase table: shorter than its header");
  headersize = get16(h + 8);
  recordsize = get16(h + 10);
  if (headersize < 33) return fail("not a dBase table: header size " + std::to_string(headersize));
  if (recordsize < 1) return fail("not a dBase table: record size 0");
  if (headersize > size) return fail("the header is longer than the file");
  std::string desc(size_t(headersize) - 32, '\0');
  if (!readAt(32, desc.data(), desc.size())) return fail("cannot read the field descriptors");
  int pos = 1;
  fdriver = h[kDriverByte];  // names the code page of the field names
  // Text fields wider than 255 bytes keep the width's high byte in the decimals byte (FoxPro,
  // Clipper): taken where the fields so fill the record exactly and do not without it.
  int64_t low = 1, high = 1;
  for (size_t at = 0; at + kDescriptor <= desc.size() && desc[at] != 0x0D; at += kDescriptor) {
    auto* d = reinterpret_cast<const unsigned char*>(desc.data() + at);
    low += d[16];
    high += d[16] + (d[11] == 'C' ? 256 * d[17] : 0);
  }
  const bool wideText = high != low && high == recordsize;
  // Descriptors run to the 0x0D terminator or the header's end, whichever comes first.
  for (size_t at = 0; at + kDescriptor <= desc.size() && desc[at] != 0x0D; at += kDescriptor) {
    auto* d = reinterpret_cast<const unsigned char*>(desc.data() + at);
    size_t n = 0;
    while (n < 11 && d[n] != 0) ++n;
    const bool wide = wideText && d[11] == 'C';
    int width = d[16] + (wide ? 256 * d[17] : 0);
    if (pos + width > recordsize) return fail("field " + std::to_string(columns->count()) + " lies outside the record");
    Tcolumn* c = columns->Add(dataTypeOf(char(d[11]), d[17]),
                              trimmed(platform::fromCodePage(std::string_view(reinterpret_cast<const char*>(d), n), nameCodePage())));
    if (!c) return fail("too many fields");
    // Readable, but a rewrite could not name the field again: said now, not at the first edit.
    if (frestructureBlock.empty() && (c->name.empty() || c->name.find(',') != std::string::npos)) {
      frestructureBlock = "field " + std::to_string(columns->count()) + (c->name.empty() ? " has no name" : " has a comma in its name \"" + c->name + "\"") +
                          ": the table can be read and its values edited, but its columns cannot be changed";
      log("Tdbf " + fname + ": " + frestructureBlock);
    }
    c->decplaces = wide ? 0 : d[17];
    c->dbfwidth = width;
    c->width = 8 * width;
    position.push_back(pos);
    fletters.push_back(char(d[11]));
    fflags.push_back(d[18]);
    pos += width;
  }
  fversion = h[0];
  fdriver = h[kDriverByte];
  // Every whole record; settleRecordCount weighs them against the count.
  actualrows = int(std::min<int64_t>((size - headersize) / recordsize, INT32_MAX));
  fnumOfRecords = int(std::min<int64_t>(get32(h + 4), actualrows));
  ffileRows = actualrows;
  fpos = 0;
  return true;
}

int Tdbf::ColumnType(int col) const { return validCol(col) ? columns->item(col)->datatype() : 0; }

int Tdbf::ColumnWidth(int col) const { return validCol(col) ? columns->item(col)->dbfwidth : 0; }

int Tdbf::ColumnDecPlaces(int col) const { return validCol(col) ? columns->item(col)->decplaces : 0; }

std::string Tdbf::ColumnName(int col) const { return validCol(col) ? columns->item(col)->name : std::string(); }

int Tdbf::ColumnFromName(const std::string& name) const { return columns->indexOf(name); }

// ================================================================ finding rows, and rows as text

int Tdbf::findRowFromValue(int col, const std::string& value) {
  std::string v = asciiLower(value);
  for (int r = 0; r < actualrows; ++r)
    if (validRow(r) && asciiLower(getString(col, r)) == v) return r;
  return -1;
}

bool Tdbf::saveAsCSV(const std::string& target, bool includeheader, const std::vector<int>& rows) {
  TprocScope proc(*this, "saveAsCSV");
  std::string out;
  if (includeheader) {
    for (int c = 0; c < getcols(); ++c) out += (c ? "," : "") + csvCell(ColumnName(c));
    out += "\r\n";
  }
  for (int r = 0; r < actualrows; ++r) {
    if (!rows.empty() && std::find(rows.begin(), rows.end(), r) == rows.end()) continue;
    for (int c = 0; c < getcols(); ++c) out += (c ? "," : "") + csvCell(getString(c, r));
    out += "\r\n";
  }
  std::string why;
  return platform::replaceFileContents(target, out, &why) || fail(platform::writeFailure(target, why));
}

bool Tdbf::listValues(const std::string& IDlist, const std::string& IDcol, const std::string& target,
                      const std::string& columnNames) {
  std::vector<int> cols;
  for (auto const& n : splitCommas(columnNames))
    if (int c = ColumnFromName(trimmed(n)); c >= 0) cols.push_back(c);
  if (cols.empty())
    for (int c = 0; c < getcols(); ++c) cols.push_back(c);
  std::vector<int> rows;
  if (!IDlist.empty()) {
    std::vector<std::string> ids;
    if (!readLines(IDlist, ids)) return fail("cannot read " + IDlist);
    int idcol = ColumnFromName(IDcol);
    for (auto const& id : ids)
      if (int r = findRowFromValue(idcol, id); r >= 0) rows.push_back(r);
  } else {
    for (int r = 0; r < actualrows; ++r)
      if (validRow(r)) rows.push_back(r);
  }
  std::string out;
  for (int r : rows) {
    for (size_t i = 0; i < cols.size(); ++i) out += (i ? "," : "") + csvCell(getString(cols[i], r));
    out += "\r\n";
  }
  std::string why;
  return platform::replaceFileContents(target, out, &why) || fail(platform::writeFailure(target, why));
}
