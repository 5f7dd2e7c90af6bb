// TsqlBase: the table of entry points (filled from the linked library), the registry of open
// database objects, SQL quoting, the point-list blob codec and the declared column types.
// Point-list blob, little-endian: int32 point size (16), int32 part count, then per part an
// int32 point count and its points as float64 x, float64 y.
#include "storage/r_sqlite.h"

#include <sqlite3.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/r_log.h"
#include "platform/files.h"
#include "platform/text.h"

// Process-wide binding instance. sameSqlName reads its stricmp entry when it is set, and falls
// back to the linked library's function while it is empty.
std::unique_ptr<TsqlBase> q;
std::string dllDir;
// Optional callback for user-facing text. storageMessage always logs and calls this only when it
// has been assigned.
std::function<void(const std::string&)> storageMessageBox;

void storageMessage(const std::string& text) {
  log("r_sqlite: " + text);
  if (storageMessageBox) storageMessageBox(text);
}

// Backtick-quotes an identifier and doubles any backtick inside it, so a`b becomes `a``b` and
// cannot close the quote early.
std::string sqlIdent(const std::string& name) {
  std::string out = "`";
  for (char c : name) {
    if (c == '`') out += '`';
    out += c;
  }
  return out + "`";
}

bool sameSqlName(const std::string& a, const std::string& b) {
  // Its fold changes no byte's length: names of other lengths differ, and a zero byte inside one
  // cannot end the comparison early.
  if (a.size() != b.size()) return false;
  if (a.find('\0') != std::string::npos || b.find('\0') != std::string::npos) return a == b;
  // Uses the table's case-insensitive compare when a binding exists and has the entry. Otherwise
  // it calls the linked library directly, so names can be compared before any TsqlBase is built.
  const auto stricmp = q && q->e.pstricmp ? q->e.pstricmp : &sqlite3_stricmp;
  return stricmp(a.c_str(), b.c_str()) == 0;
}

// Returns the first index whose name matches under sameSqlName's case folding, or -1 when none
// does or the list is empty.
int sqlNameIndex(const std::vector<std::string>& names, const std::string& name) {
  for (size_t i = 0; i < names.size(); ++i)
    if (sameSqlName(names[i], name)) return static_cast<int>(i);
  return -1;
}

namespace {
// Each byte becomes two uppercase hex digits, high nibble first: 0xAB gives "AB". With n == 0 the
// result is X'', an empty blob literal, and bytes is never read.
std::string hexLiteral(const uint8_t* bytes, size_t n) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out = "X'";
  for (size_t i = 0; i < n; ++i) {
    out += hex[bytes[i] >> 4];
    out += hex[bytes[i] & 15];
  }
  return out + "'";
}
}  // namespace

// Builds inline SQL text for a parameter value; any kind not listed below falls to NULL.
std::string sqlLiteral(const TsqlParam& value) {
  switch (value.kind) {
    case TsqlParam::Kind::Integer: return std::to_string(value.i);
    case TsqlParam::Kind::Real: {
      // The engine reads a literal too large for a real as infinity; NaN is never stored.
      if (std::isinf(value.d)) return value.d > 0 ? "9e999" : "-9e999";
      char buf[40];
      // Seventeen significant digits in general format keep every double distinct on reading back.
      // For example, 0.1 gives 0.10000000000000001 and 1e20 gives 1e+20.
      const auto end = std::to_chars(buf, buf + sizeof buf, value.d, std::chars_format::general, 17).ptr;
      std::string out(buf, end);
      // Digits alone would read as an integer.
      if (out.find_first_of(".eEn") == std::string::npos) out += ".0";
      return out;
    }
    case TsqlParam::Kind::Text:
      // The engine's reading of SQL ends at a NUL byte: such a text goes as its bytes.
      if (value.text.find('\0') != std::string::npos)
        return "CAST(" + hexLiteral(reinterpret_cast<const uint8_t*>(value.text.data()), value.text.size()) + " AS TEXT)";
      return TsqlBase::q(value.text);
    case TsqlParam::Kind::Blob:
      // A missing blob pointer yields X'', an empty blob rather than NULL.
      return value.blob ? hexLiteral(value.blob->data(), value.blob->size()) : hexLiteral(nullptr, 0);
    default: return "NULL";
  }
}

TwhereClause TwhereClause::equals(const std::string& column, const std::string& value) {
  // The value travels as a bound parameter, and only the column name is spliced into the SQL,
  // quoted by sqlIdent.
  TwhereClause w(sqlIdent(column) + " = ?");
  w.params_.push_back(TsqlParam::ofText(value));
  return w;
}

TwhereClause TwhereClause::equals(const std::string& column, int64_t value) {
  TwhereClause w(sqlIdent(column) + " = ?");
  w.params_.push_back(TsqlParam::ofInt(value));
  return w;
}

// Works on a copy, so the receiver is unchanged. Starting from "`a` = ?", andEquals("b", v) gives
// "(`a` = ?) AND `b` = ?" with parameters in placeholder order. An empty clause yields just "`b` =
// ?".
TwhereClause TwhereClause::andEquals(const std::string& column, const std::string& value) const {
  TwhereClause w = *this;
  w.sql_ = (sql_.empty() ? std::string() : "(" + sql_ + ") AND ") + sqlIdent(column) + " = ?";
  w.params_.push_back(TsqlParam::ofText(value));
  return w;
}

// ---------------------------------------------------------------------------------------------
// Binding

TsqlBase::TsqlBase(const std::string& dir) {
  // dir only labels the binding; the entries always come from the library linked into the program.
  dllname = dir.empty() ? std::string("(linked)") : dir + " (linked)";
  bindLinkedLibrary();
}

// Only drops the registry's raw pointers; the TliteDB objects themselves are not deleted here.
TsqlBase::~TsqlBase() { a.clear(); }

// Fills every entry of e with the linked library's functions, so usable() returns true after
// construction.
void TsqlBase::bindLinkedLibrary() {
  e.pOpen = &sqlite3_open_v2;
  e.pClose = &sqlite3_close_v2;  // closes once the last statement is finished
  e.pExec = &sqlite3_exec;
  e.pFree = &sqlite3_free;
  e.pVersion = &sqlite3_libversion;
  e.Perrmsg = &sqlite3_errmsg;
  e.perrcode = &sqlite3_errcode;
  e.plastinsertrowid = &sqlite3_last_insert_rowid;
  e.pinterrupt = &sqlite3_interrupt;
  e.pbusy = &sqlite3_busy_handler;
  e.pbusytimeout = &sqlite3_busy_timeout;
  e.pchanges = &sqlite3_changes;
  e.ptotalchanges = &sqlite3_total_changes;
  e.pprepare = &sqlite3_prepare_v2;
  e.pcolcount = &sqlite3_column_count;
  e.pcolname = &sqlite3_column_name;
  e.pcolDeclType = &sqlite3_column_decltype;
  e.pstep = &sqlite3_step;
  e.pdatacount = &sqlite3_data_count;
  e.pcolblob = &sqlite3_column_blob;
  e.pcolbytes = &sqlite3_column_bytes;
  e.pcoldouble = &sqlite3_column_double;
  e.pcolint = &sqlite3_column_int;
  e.pcolText = &sqlite3_column_text;
  e.pcolType = &sqlite3_column_type;
  e.pcolint64 = &sqlite3_column_int64;
  e.pfinalize = &sqlite3_finalize;
  e.preset = &sqlite3_reset;
  e.presetbindings = &sqlite3_clear_bindings;
  e.pbindblob = &sqlite3_bind_blob;
  e.pbindtext = &sqlite3_bind_text;
  e.prelease = &sqlite3_release_memory;
  e.pbindnull = &sqlite3_bind_null;
  e.pbindDbl = &sqlite3_bind_double;
  e.pbindInt = &sqlite3_bind_int;
  e.pbindInt64 = &sqlite3_bind_int64;
  e.pblobopen = &sqlite3_blob_open;
  e.pblobreopen = &sqlite3_blob_reopen;
  e.pblobclose = &sqlite3_blob_close;
  e.pblobbytes = &sqlite3_blob_bytes;
  e.pblobRead = &sqlite3_blob_read;
  e.plimit = &sqlite3_limit;
  e.pdbconfig = &sqlite3_db_config;
  e.pstricmp = &sqlite3_stricmp;
}

// Treats the entry table as a run of function-pointer slots and reports false on the first null
// slot. A new field of any other kind would break the static_assert or this scan.
bool TsqlBase::usable() const {
  // Every field of the table is a function pointer of the same size.
  static_assert(sizeof(TsqliteEntries) % sizeof(void (*)()) == 0);
  const auto* p = reinterpret_cast<const unsigned char*>(&e);
  for (size_t off = 0; off < sizeof e; off += sizeof(void (*)())) {
    void (*f)() = nullptr;
    // memcpy reads each slot without aliasing the struct through a pointer of another type.
    std::memcpy(&f, p + off, sizeof f);
    if (!f) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Wrappers

int TsqlBase::SQLite3_Open(const std::string& dbname, sqlite3** db, int flags) {
  *db = nullptr;
  // *db is cleared first, so the caller sees null when no entry is bound. The library may still
  // return a handle on failure, which the caller must close.
  return e.pOpen ? e.pOpen(dbname.c_str(), db, flags, nullptr) : SQLITE_MISUSE;
}
int TsqlBase::SQLite3_Close(sqlite3* db) { return e.pClose ? e.pClose(db) : SQLITE_MISUSE; }
int TsqlBase::SQLite3_Exec(sqlite3* db, const std::string& sql) {
  if (!e.pExec) return SQLITE_MISUSE;
  char* msg = nullptr;
  // Passes no row callback, so Exec only reports the result code. The engine's error text is freed
  // at once, and callers read it through SQLite3_ErrMsg instead.
  int rc = e.pExec(db, sql.c_str(), nullptr, nullptr, &msg);
  if (msg && e.pFree) e.pFree(msg);
  return rc;
}
std::string TsqlBase::SQLite3_Version() { return e.pVersion ? e.pVersion() : ""; }
std::string TsqlBase::SQLite3_ErrMsg(sqlite3* db) {
  // A null handle or missing entry gives an empty string rather than calling the library.
  const char* m = e.Perrmsg && db ? e.Perrmsg(db) : nullptr;
  return m ? m : "";
}
int TsqlBase::SQLite3_ErrCode(sqlite3* db) { return e.perrcode && db ? e.perrcode(db) : 0; }
int TsqlBase::SQLite3_release_memory(int n) { return e.prelease ? e.prelease(n) : 0; }
int64_t TsqlBase::SQLite3_LastInsertRowID(sqlite3* db) { return e.plastinsertrowid ? e.plastinsertrowid(db) : 0; }
int TsqlBase::SQLite3_BusyHandler(sqlite3* db, int (*callback)(void*, int), void* sender) {
  return e.pbusy && db ? e.pbusy(db, callback, sender) : SQLITE_MISUSE;
}
int TsqlBase::SQLite3_BusyTimeout(sqlite3* db, int ms) { return e.pbusytimeout ? e.pbusytimeout(db, ms) : SQLITE_MISUSE; }
int TsqlBase::SQLite3_Changes(sqlite3* db) { return e.pchanges ? e.pchanges(db) : 0; }
int TsqlBase::SQLite3_TotalChanges(sqlite3* db) { return e.ptotalchanges ? e.ptotalchanges(db) : 0; }
int TsqlBase::SQLite3_Prepare(sqlite3* db, const std::string& sql, sqlite3_stmt** stmt) {
  *stmt = nullptr;
  if (!e.pprepare || !db) return SQLITE_MISUSE;
  // A length of -1 lets the engine read the SQL up to its terminating NUL. Any statement after the
  // first one in the string is ignored, because the tail pointer is discarded.
  return e.pprepare(db, sql.c_str(), -1, stmt, nullptr);
}
int TsqlBase::SQLite3_ColumnCount(sqlite3_stmt* s) { return e.pcolcount && s ? e.pcolcount(s) : 0; }
std::string TsqlBase::Sqlite3_ColumnName(sqlite3_stmt* s, int col) {
  const char* n = e.pcolname && s ? e.pcolname(s, col) : nullptr;
  return n ? n : "";
}
std::string TsqlBase::Sqlite3_ColumnDeclType(sqlite3_stmt* s, int col) {
  const char* n = e.pcolDeclType && s ? e.pcolDeclType(s, col) : nullptr;
  return n ? n : "";
}
int TsqlBase::Sqlite3_Step(sqlite3_stmt* s) { return e.pstep && s ? e.pstep(s) : SQLITE_MISUSE; }
int TsqlBase::SQLite3_DataCount(sqlite3_stmt* s) { return e.pdatacount && s ? e.pdatacount(s) : 0; }
const void* TsqlBase::Sqlite3_ColumnBlob(sqlite3_stmt* s, int col) { return e.pcolblob && s ? e.pcolblob(s, col) : nullptr; }
int TsqlBase::Sqlite3_ColumnBytes(sqlite3_stmt* s, int col) { return e.pcolbytes && s ? e.pcolbytes(s, col) : 0; }
double TsqlBase::Sqlite3_ColumnDouble(sqlite3_stmt* s, int col) { return e.pcoldouble && s ? e.pcoldouble(s, col) : 0; }
int TsqlBase::Sqlite3_ColumnInt(sqlite3_stmt* s, int col) { return e.pcolint && s ? e.pcolint(s, col) : 0; }
std::string TsqlBase::Sqlite3_ColumnText(sqlite3_stmt* s, int col) { return std::string(Sqlite3_ColumnTextView(s, col)); }
std::string_view TsqlBase::Sqlite3_ColumnTextView(sqlite3_stmt* s, int col) {
  const unsigned char* t = e.pcolText && s ? e.pcolText(s, col) : nullptr;
  if (!t) return {};
  // The text is fetched before its byte count, and the count bounds the view, so embedded NUL
  // bytes are kept. The view points into the engine's buffer and lasts only until the next step,
  // reset or finalize on s.
  int n = Sqlite3_ColumnBytes(s, col);
  return {reinterpret_cast<const char*>(t), static_cast<size_t>(n > 0 ? n : 0)};
}
int TsqlBase::Sqlite3_ColumnType(sqlite3_stmt* s, int col) { return e.pcolType && s ? e.pcolType(s, col) : SQLITE_NULL; }
int64_t TsqlBase::Sqlite3_ColumnInt64(sqlite3_stmt* s, int col) { return e.pcolint64 && s ? e.pcolint64(s, col) : 0; }
// Passes a null statement through unchecked, since the library accepts finalizing null as a no-op.
int TsqlBase::SQLite3_Finalize(sqlite3_stmt* s) { return e.pfinalize ? e.pfinalize(s) : SQLITE_MISUSE; }
int TsqlBase::SQLite3_Reset(sqlite3_stmt* s) { return e.preset && s ? e.preset(s) : SQLITE_MISUSE; }
int TsqlBase::SQLite3_Clear_Bindings(sqlite3_stmt* s) { return e.presetbindings && s ? e.presetbindings(s) : SQLITE_MISUSE; }
int TsqlBase::SQLite3_BindBlob(sqlite3_stmt* s, int param, const void* data, int bytes) {
  // SQLITE_TRANSIENT makes the engine take its own copy, so data may be freed as soon as this
  // returns.
  return e.pbindblob && s ? e.pbindblob(s, param, data, bytes, SQLITE_TRANSIENT) : SQLITE_MISUSE;
}
int TsqlBase::SQLite3_BindText(sqlite3_stmt* s, int param, const std::string& text) {
  if (!e.pbindtext || !s) return SQLITE_MISUSE;
  // The explicit length binds the whole string, including any NUL bytes inside it.
  return e.pbindtext(s, param, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}
int TsqlBase::SQLite3_BindNull(sqlite3_stmt* s, int param) { return e.pbindnull && s ? e.pbindnull(s, param) : SQLITE_MISUSE; }
int TsqlBase::SQLite3_Bind_double(sqlite3_stmt* s, int param, double v) { return e.pbindDbl && s ? e.pbindDbl(s, param, v) : SQLITE_MISUSE; }
int TsqlBase::SQLite3_Bind_int(sqlite3_stmt* s, int param, int v) { return e.pbindInt && s ? e.pbindInt(s, param, v) : SQLITE_MISUSE; }
int TsqlBase::SQLite3_Bind_int64(sqlite3_stmt* s, int param, int64_t v) { return e.pbindInt64 && s ? e.pbindInt64(s, param, v) : SQLITE_MISUSE; }
int TsqlBase::SQLite3_blob_open(sqlite3* db, const std::string& dbname, const std::string& table,
                                const std::string& column, int64_t rowid, int flags, sqlite3_blob** blob) {
  *blob = nullptr;
  if (!e.pblobopen || !db) return SQLITE_MISUSE;
  return e.pblobopen(db, dbname.c_str(), table.c_str(), column.c_str(), rowid, flags, blob);
}
int TsqlBase::SQLite3_blob_reopen(sqlite3_blob* b, int64_t rowid) { return e.pblobreopen && b ? e.pblobreopen(b, rowid) : SQLITE_MISUSE; }
int TsqlBase::SQLite3_blob_close(sqlite3_blob* b) { return e.pblobclose ? e.pblobclose(b) : SQLITE_MISUSE; }
int TsqlBase::SQLite3_blob_bytes(sqlite3_blob* b) { return e.pblobbytes && b ? e.pblobbytes(b) : 0; }
int TsqlBase::SQLite3_blob_read(sqlite3_blob* b, void* buf, int size, int offset) {
  return e.pblobRead && b ? e.pblobRead(b, buf, size, offset) : SQLITE_MISUSE;
}

int TsqlBase::SQLite3_Limit(sqlite3* db, int kind, int newValue) {
  // A negative newValue only reads the limit. Without a handle or entry, 0 is returned, which is
  // indistinguishable from a real limit of 0.
  return e.plimit && db ? e.plimit(db, kind, newValue) : 0;
}

int TsqlBase::SQLite3_ForeignKeys(sqlite3* db, int onOff) {
  int now = -1;
  // Returns the setting in force after the call: 0 or 1. A negative onOff only queries it. -1
  // means the call could not be made or failed.
  if (!e.pdbconfig || !db || e.pdbconfig(db, SQLITE_DBCONFIG_ENABLE_FKEY, onOff, &now) != SQLITE_OK) return -1;
  return now;
}

int TsqlBase::SQLite3_Triggers(sqlite3* db, int onOff) {
  int now = -1;
  if (!e.pdbconfig || !db || e.pdbconfig(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, onOff, &now) != SQLITE_OK) return -1;
  return now;
}

// ---------------------------------------------------------------------------------------------
// Services

std::string TsqlBase::errorMessage(int code) {
  // Texts are indexed by primary result code 0 through 26, 27 entries in all. Codes 100 and 101
  // and anything else are handled after the table.
  static const char* const kTexts[] = {
      "Successful result", "SQL error or missing database", "An internal logic error in SQLite",
      "Access permission denied", "Callback routine requested an abort", "The database file is locked",
      "A table in the database is locked", "A malloc() failed", "Attempt to write a readonly database",
      "Operation terminated by sqlite3_interrupt()", "Some kind of disk I/O error occurred",
      "The database disk image is malformed", "(Internal Only) Table or record not found",
      "Insertion failed because database is full", "Unable to open the database file",
      "Database lock protocol error", "Database is empty", "The database schema changed",
      "Too much data for one row of a table", "Abort due to constraint violation", "Data type mismatch",
      "Library used incorrectly", "Uses OS features not supported on host", "Authorization denied",
      "Auxiliary database format error", "2nd parameter to sqlite3_bind out of range",
      "File opened that is not a database file"};
  if (code >= 0 && code <= 26) return kTexts[code];
  if (code == 100) return "sqlite3_step() has another row ready";
  if (code == 101) return "sqlite3_step() has finished executing";
  // For example, 1555 gives Unknown SQLite Error Code "1555", because extended codes are not
  // reduced to their primary code here.
  return "Unknown SQLite Error Code \"" + std::to_string(code) + "\"";
}

// Doubles each single quote without adding the outer quotes: it's becomes it''s. q() wraps the
// result to make a full literal.
std::string TsqlBase::k(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\'') out += '\'';
    out += c;
  }
  return out;
}

std::string TsqlBase::q(const std::string& s) { return "'" + k(s) + "'"; }

// Only collapses doubled quotes and leaves any surrounding quotes in place: 'it''s' becomes
// 'it's'. A lone quote is copied unchanged.
std::string TsqlBase::dequote(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    out += s[i];
    if (s[i] == '\'' && i + 1 < s.size() && s[i + 1] == '\'') ++i;
  }
  return out;
}

// Checks only the first six bytes against the engine's header text; a file shorter than six bytes
// gives false.
bool TsqlBase::isSQLite(const std::string& filename) {
  std::ifstream f(filename, std::ios::binary);
  if (!f) return false;
  char head[6] = {};
  f.read(head, 6);
  return f.gcount() == 6 && std::memcmp(head, "SQLite", 6) == 0;
}

// No duplicate check is made, and remove() takes out one occurrence per call.
void TsqlBase::add(TliteDB* db) { a.push_back(db); }

void TsqlBase::remove(TliteDB* db) {
  for (auto it = a.begin(); it != a.end(); ++it)
    if (*it == db) {
      a.erase(it);
      return;
    }
}

// Files that both exist compare by device and inode. If either name is empty or cannot be stat'ed,
// such as a target not yet created, the names are compared exactly.
bool sameDatabaseFile(const std::string& a, const std::string& b) {
  // A.db and a.db are two files here; one file may have two names (a link, ./a.db).
  struct stat x {}, y {};
  if (!a.empty() && !b.empty() && ::stat(a.c_str(), &x) == 0 && ::stat(b.c_str(), &y) == 0)
    return x.st_dev == y.st_dev && x.st_ino == y.st_ino;
  return a == b;
}

// Returns the first registered database whose file matches, or null.
TliteDB* TsqlBase::find(const std::string& filename) const {
  for (TliteDB* db : a)
    if (sameDatabaseFile(db->database(), filename)) return db;
  return nullptr;
}

// The databases open on the file `target`: by its name, or by another name of the same file (a
// link, a second name), whose engine would read its pages from before the copy.
std::vector<TliteDB*> TsqlBase::openOn(const std::string& target) const {
  std::vector<TliteDB*> on;
  for (TliteDB* db : a)
    if (sameDatabaseFile(db->database(), target)) on.push_back(db);
  return on;
}

// The steps run in this order: close the databases open on the target, take the engine's write
// lock, copy, then reopen every closed database under its old name.
bool TsqlBase::copyfile(const std::string& source, const std::string& target) {
  // Copying a file onto itself, under any of its names, counts as success with nothing done.
  if (sameDatabaseFile(source, target)) return true;
  std::vector<std::pair<TliteDB*, std::string>> noted;
  // Names are recorded before closing, so each database can be reopened under the exact name it
  // had.
  for (TliteDB* db : openOn(target)) noted.emplace_back(db, db->database());
  for (auto& [db, name] : noted) db->close();
  // Another program in the middle of a change to the target would write its pages over the copy
  // (a file of several names is copied into in place) or into the file the copy replaces: the
  // copy holds the engine's locks as a writer does, and waits for no one.
  const int locked = ::open(target.c_str(), O_RDWR | O_CLOEXEC);
  struct flock lk {};
  lk.l_type = F_WRLCK;
  lk.l_whence = SEEK_SET;
  lk.l_start = 0x40000000;  // the engine's pending, reserved and shared bytes
  lk.l_len = 512;
  // F_OFD_SETLK does not wait. A lock held by another process fails at once, and the closed
  // databases are reopened before returning false.
  if (locked >= 0 && ::fcntl(locked, F_OFD_SETLK, &lk) != 0) {
    ::close(locked);
    storageMessage("copy file failed: " + source + " -> " + target +
                   " (another program is changing the database; nothing was changed: try again once it is done)");
    for (auto& [db, name] : noted) db->setfile(name);
    return false;
  }
  // Copied over the target in place: a failed copy leaves the old target, not nothing.
  std::string why;
  const bool ok = platform::copyFileBytes(source, target, &why);
  // The lock is held through the copy and dropped only after it, on success and on failure.
  if (locked >= 0) ::close(locked);
  if (!ok) {
    if (os) os->log("** copy file failed: " + source + " -> " + target + ": " + why);
    storageMessage("copy file failed: " + source + " -> " + target + (why.empty() ? "" : " (" + why + ")"));
  }
  // Reopening happens on both outcomes, so the registry's databases are open again whichever way
  // the copy went.
  for (auto& [db, name] : noted) db->setfile(name);
  return ok;
}

// ---------------------------------------------------------------------------------------------
// Point-list blob

namespace {
constexpr int32_t kPointSize = 16;  // one xyrec: two float64

// Writes in host byte order into space already sized by the caller. It does no bounds check.
void putI32(Tbytes& m, size_t& at, int32_t v) {
  std::memcpy(m.data() + at, &v, 4);
  at += 4;
}
}  // namespace

void TsqlBase::XYtoMem(const TpolyXyValues& xy, Tbytes& mem) {
  // The size is an 8-byte header plus, for each part, a 4-byte count and 16 bytes per point. One
  // part of 3 points gives 8 + 4 + 48 = 60 bytes.
  size_t size = 8;
  for (const auto& part : xy) size += 4 + 16 * part.size();
  // assign zero-fills the buffer and replaces any earlier contents, so mem holds exactly this
  // list.
  mem.assign(size, 0);
  size_t at = 0;
  putI32(mem, at, kPointSize);
  putI32(mem, at, static_cast<int32_t>(xy.size()));
  for (const auto& part : xy) {
    putI32(mem, at, static_cast<int32_t>(part.size()));
    for (const xyrec& p : part) {
      std::memcpy(mem.data() + at, &p.x, 8);
      std::memcpy(mem.data() + at + 8, &p.y, 8);
      at += 16;
    }
  }
}

// A null buffer is refused without touching xy.
bool TsqlBase::MemToXY(const Tbytes* mem, TpolyXyValues& xy) {
  if (!mem) return false;
  return MemToXY(mem->data(), mem->size(), xy);
}

bool TsqlBase::MemToXY(const void* bytes, size_t size, TpolyXyValues& xy) {
  // The blob is checked whole before the list is touched: a point size other than 16, a
  // negative count or counts that run past the end refuse it.
  if (!bytes || size <= 8) return false;
  const auto* b = static_cast<const uint8_t*>(bytes);
  auto i32 = [&](size_t at) {
    int32_t v;
    std::memcpy(&v, b + at, 4);
    return v;
  };
  if (i32(0) != kPointSize) return false;
  const int32_t n = i32(4);
  if (n < 0) return false;
  size_t at = 8;
  for (int32_t p = 0; p < n; ++p) {
    // at never exceeds size here, so the subtraction cannot wrap. Fewer than 4 bytes left means a
    // count is missing.
    if (size - at < 4) return false;
    const int32_t m = i32(at);
    at += 4;
    // The product is taken in 64 bits, so a huge count cannot overflow. In the 60-byte example, m
    // = 3 needs 48 bytes and exactly 48 remain after the count. Bytes left after the last part are
    // not refused.
    if (m < 0 || static_cast<uint64_t>(m) * 16 > size - at) return false;
    at += static_cast<size_t>(m) * 16;
  }
  // The second pass reads without checks, because the first pass proved every count fits.
  TpolyXyValues out(static_cast<size_t>(n));
  at = 8;
  size_t lastCount = 0;
  for (auto& part : out) {
    const auto m = static_cast<size_t>(i32(at));
    at += 4;
    part.resize(m);
    for (auto& pt : part) {
      std::memcpy(&pt.x, b + at, 8);
      std::memcpy(&pt.y, b + at + 8, 8);
      at += 16;
    }
    lastCount = m;
  }
  // A zero part count leaves xy untouched.
  if (n == 0) return false;
  xy = std::move(out);
  // When the blob is valid but its last part has no points, xy is still replaced, yet the result
  // is false. Callers that need the list must look at xy, not only at the result.
  return lastCount > 0;
}

bool TsqlBase::MemToXY(sqlite3_blob* blob, TpolyXyValues& xy) {
  const int size = SQLite3_blob_bytes(blob);
  // A blob that is missing or too short is refused before anything is allocated or read.
  if (size <= 8) return false;
  Tbytes all(static_cast<size_t>(size));
  // Reads the whole blob into memory in one call; any read error refuses it.
  if (SQLite3_blob_read(blob, all.data(), size, 0) != SQLITE_OK) return false;
  TpolyXyValues out;
  bool lastHasPoints = MemToXY(all.data(), all.size(), out);
  // The inner call fills out even when its last part is empty, so this overload accepts any blob
  // with at least one part. It returns true where the byte overload would return false.
  if (out.empty()) return false;  // refused, or no parts
  xy = std::move(out);
  (void)lastHasPoints;
  return true;
}
