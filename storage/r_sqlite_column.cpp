// TLiteColumn: one column of a table cursor, its value read lazily from the cursor's current
// statement and cached in the form of its generic type (text fs, integer fi, real fd, blob fmem).
// Text form: fs holds the text exactly as stored or as set; quotes are never doubled or undone,
// so a text is read, copied and written back as it stands. Beside the typed cache the column
// keeps the row's value with its storage class, so a value read and written back, or copied to
// another column, is never narrowed to its typed form.
#include "storage/r_sqlite.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <utility>

#include "platform/files.h"
#include "platform/numbers.h"
#include "storage/storage_text.h"

// Takes the row's raw value with its storage class once per row, before any typed read. It does
// nothing if a typed value is already cached, the raw value was taken, or the column is not bound
// to a live statement (startIndex < 0, as for the cursor's dummy column).
void TLiteColumn::takeExact() {
  if (used || exact || !lr || !lr->db || !lr->stmt || startIndex < 0) return;
  Tbytes bytes;
  TsqlParam v;
  if (!lr->db->getValue(lr->stmt, startIndex, v, bytes)) return;
  if (v.kind == TsqlParam::Kind::Blob) {
    if (!fmem) fmem = std::make_unique<Tbytes>();
    *fmem = std::move(bytes);
  }
  // The bytes now live in fmem. exactValue keeps no pointer of its own; exactParam points at fmem
  // again whenever it is asked.
  v.blob = nullptr;
  exactValue = std::move(v);
  exact = true;
}

// For a raw blob value, builds a bytes parameter over the current fmem. Once fmem is gone
// (openFile drops it), it uses a static empty vector, so the parameter's pointer is never null.
TsqlParam TLiteColumn::exactParam() const {
  if (exactValue.kind != TsqlParam::Kind::Blob) return exactValue;
  static const Tbytes none;
  return TsqlParam::ofBytes(fmem ? fmem.get() : &none);
}

bool TLiteColumn::readValid() {
  valid = lr && lr->db && lr->stmt && lr->db->getvalid(lr->stmt, startIndex);
  return valid;
}

// Reads validity only when nothing is cached. A NULL clears used, so the next typed read asks the
// statement again instead of a cache.
bool TLiteColumn::getNull() {
  if (!used) readValid();
  if (!valid) used = false;
  return !valid;
}

int32_t TLiteColumn::geti() {
  if (!used) {
    takeExact();
    // A NULL reads as 0.
    fi = readValid() ? lr->db->getint(lr->stmt, startIndex) : 0;
    used = true;
  }
  return fi;
}

double TLiteColumn::getd() {
  if (!used) {
    takeExact();
    fd = 0;
    switch (genericDataType(ftType)) {
      // A text column converts its text through gets, which reads the row and marks the column
      // used first.
      case ftString: fd = storage_text::strToDouble(gets()); break;
      case ftInteger: fd = geti(); break;
      case ftDouble: fd = readValid() ? lr->db->getdouble(lr->stmt, startIndex) : 0; break;
      default: break;
    }
    used = true;
  }
  return fd;
}

std::string TLiteColumn::gets() {
  const int g = genericDataType(ftType);
  if (!used) {
    takeExact();
    fs.clear();
    switch (g) {
      case ftString:
        if (readValid()) fs = lr->db->getstr(lr->stmt, startIndex);
        used = true;
        break;
      case ftInteger: geti(); break;
      case ftDouble: getd(); break;
      default: getmem(); break;
    }
  }
  // The text form is rebuilt from the cached number on every call, so after seti or setd fs
  // follows fi or fd. A real with decplaces 0 is shown with 6 places; a valid blob shows a fixed
  // placeholder and a NULL one an empty text.
  if (g == ftInteger) fs = std::to_string(fi);
  else if (g == ftDouble) fs = storage_text::doubleToString(fd, decplaces > 0 ? decplaces : 6);
  else if (g == ftBlob) fs = valid ? "xxxx" : "";
  return fs;
}

const Tbytes* TLiteColumn::getmem() {
  // Once cached, a NULL or failed blob keeps reading as nullptr until clearvalues resets the
  // column.
  if (used) return valid ? fmem.get() : nullptr;
  takeExact();
  used = true;
  // When takeExact already moved the blob into fmem, its size decides: a zero-length blob returns
  // nullptr as a NULL would.
  if (exact && exactValue.kind == TsqlParam::Kind::Blob && fmem) {
    valid = !fmem->empty();
    return valid ? fmem.get() : nullptr;
  }
  if (!readValid()) return nullptr;
  if (!fmem) fmem = std::make_unique<Tbytes>();
  if (!lr->db->getBlob(lr->stmt, startIndex, *fmem)) {
    valid = false;
    return nullptr;
  }
  return fmem.get();
}

// Reads straight from the statement's current row and bypasses the cache, the used flag and
// validity; with no statement it gives {nullptr, 0}.
std::pair<const void*, int> TLiteColumn::getdirect() {
  int size = 0;
  const void* pt = nullptr;
  if (lr && lr->db && lr->stmt) lr->db->getBlob(lr->stmt, startIndex, size, pt);
  return {pt, size};
}

void TLiteColumn::readValue() {
  switch (genericDataType(ftType)) {
    case ftInteger: geti(); break;
    case ftDouble: getd(); break;
    case ftBlob: getmem(); break;
    default: gets();
  }
}

bool TLiteColumn::getXY(TpolyXyValues& xy) {
  // Before any read the points are decoded from the statement; after a read or setxy, from the
  // cached fmem.
  if (!used) return lr && lr->db && lr->stmt && lr->db->getXY(lr->stmt, startIndex, xy);
  return TsqlBase::MemToXY(fmem.get(), xy);
}

void TLiteColumn::setd(double value) {
  // Each setter clears exact, so doUpdate writes the typed value just set instead of the row's raw
  // value.
  exact = false;
  fd = value;
  const int g = genericDataType(ftType);
  // The text or integer cache of the column's own type is kept in step with the new number.
  if (g == ftString) fs = storage_text::doubleToStr(value);
  else if (g == ftInteger) fi = platform::Round32(value);
  used = true;
}

void TLiteColumn::seti(int32_t value) {
  exact = false;
  fi = value;
  const int g = genericDataType(ftType);
  if (g == ftString) fs = std::to_string(value);
  else if (g == ftDouble) fd = value;
  used = true;
}

void TLiteColumn::sets(const std::string& value) {
  exact = false;
  switch (genericDataType(ftType)) {
    case ftString: fs = value; break;
    // The text is converted to the column's generic type; a blob column ignores it but is still
    // marked used and will be written.
    case ftInteger: fi = storage_text::strToInt(value); break;
    case ftDouble: fd = storage_text::strToDouble(value); break;
    default: break;
  }
  used = true;
}

void TLiteColumn::setmem(const Tbytes* value) {
  exact = false;
  if (!fmem) fmem = std::make_unique<Tbytes>();
  if (value) *fmem = *value;
  else fmem->clear();
  used = true;
}

void TLiteColumn::setxy(const TpolyXyValues& xy) {
  exact = false;
  if (!fmem) fmem = std::make_unique<Tbytes>();
  TsqlBase::XYtoMem(xy, *fmem);
  used = true;
}

void TLiteColumn::assign(TLiteColumn& source) {
  const int g = genericDataType(source.ftType);
  // The source is read first so its caches hold the row's values before they are copied.
  if (!source.used) source.readValue();
  ftType = source.ftType;
  used = true;
  exact = source.exact;
  exactValue = source.exactValue;
  switch (g) {
    case ftString: fs = source.fs; break;
    case ftInteger: fi = source.fi; break;
    case ftDouble: fd = source.fd; break;
    default: break;
  }
  // Bytes are copied for a blob column and for any raw blob value, so exactParam on this column
  // points at its own fmem, not the source's.
  if (g == ftBlob || (exact && exactValue.kind == TsqlParam::Kind::Blob)) {
    if (source.fmem) {
      if (!fmem) fmem = std::make_unique<Tbytes>();
      *fmem = *source.fmem;
    } else {
      fmem.reset();
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Blobs and temporary files

bool TLiteColumn::openFile(const std::string& filename) {
  if (genericDataType(ftType) != ftBlob) return false;
  const Tbytes* m = getmem();
  // A NULL or empty blob writes no file.
  if (!m || m->empty()) return false;
  // Saved as every file is: through a link to its file, a read-only one refused.
  std::string why;
  if (!platform::replaceFileContents(filename, {reinterpret_cast<const char*>(m->data()), m->size()}, &why)) {
    storageMessage("openFile: e " + why);
    return false;
  }
  // After the write the cached bytes are dropped and exact is cleared: getmem then returns nullptr
  // until storeFile or closeFile loads the file back.
  fmem.reset();
  exact = false;
  return true;
}

bool TLiteColumn::openFile(std::string& filename, const std::string& ext) {
  filename = os ? os->tempfilename(ext) : std::string();
  // A temporary file that could not be filled is removed and the name cleared, so the caller never
  // holds a half-written file.
  if (filename.empty() || !openFile(filename)) {
    if (!filename.empty()) std::remove(filename.c_str());
    filename.clear();
    return false;
  }
  return true;
}

void TLiteColumn::storeFile(const std::string& filename) {
  if (genericDataType(ftType) != ftBlob) return;
  exact = false;
  if (!fmem) fmem = std::make_unique<Tbytes>();
  std::ifstream in(filename, std::ios::binary);
  // The whole file is read as bytes; a file that cannot be opened yields an empty blob, as the
  // iterators start at their end.
  fmem->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  used = true;
}

void TLiteColumn::closeFile(const std::string& filename) {
  storeFile(filename);
  std::remove(filename.c_str());
}

// Writes the blob to a temporary .db3 file and gives db a new TliteDB on it; closeDB is the
// matching step that stores the file back.
bool TLiteColumn::openDB(std::unique_ptr<TliteDB>& db) {
  std::string file;
  if (!openFile(file, "db3")) return false;
  db = TliteDB::create();
  db->setfile(file);
  return true;
}

void TLiteColumn::closeDB(std::unique_ptr<TliteDB>& db) {
  if (!db) return;
  // Vacuumed first to shrink the file; the handle is released before closeFile reads the bytes
  // back and removes the file.
  db->vacuum();
  std::string file = db->database();
  db.reset();
  if (!file.empty()) closeFile(file);
}

double TLiteColumn::aggregate(const char* func) {
  if (genericDataType(ftType) == ftBlob || !lr || !lr->db) return 0;
  TliteDB& db = *lr->db;
  // func is inserted into the SQL as given. The aggregate covers the whole table, without the
  // cursor's standing conditions.
  sqlite3_stmt* s = db.start(std::string("SELECT ") + func + "(" + sqlIdent(name) + ") from " + sqlIdent(lr->fname));
  if (!s) return 0;
  db.setState(sql_reading);
  double out = 0;
  if (db.getnext(s)) {
    switch (genericDataType(ftType)) {
      case ftString: out = storage_text::strToDouble(db.getstr(s, 0)); break;
      // Read as 64 bits so a sum above the 32-bit range is not cut short.
      case ftInteger: out = static_cast<double>(q->Sqlite3_ColumnInt64(s, 0)); break;
      default: out = db.getdouble(s, 0);
    }
  }
  db.finish(s);
  db.setState(sql_none);
  return out;
}
