// TliteDB: a table or some of its rows written as CSV after RFC 4180: a header of names, text
// columns quoted, numbers bare, any field holding a comma, quote or line break quoted with its
// quotes doubled; CR LF after every line; UTF-8 without a byte-order mark. Each value is
// written as the database holds it, in the engine's own text form, NULL as an empty field; the
// table cursor writes its values through the same routine. Rows stream to a file beside the
// target that replaces it only once the last row is in.
#include "storage/r_sqlite.h"

#include <unordered_set>

#include "platform/files.h"
#include "storage/storage_text.h"


void TliteDB::appendCsvValue(platform::TfileSink& out, sqlite3_stmt* stmt, int col, bool quoted) {
  if (!alive(stmt)) return;
  const int type = q->Sqlite3_ColumnType(stmt, col);
  if (type == SQLITE_NULL) return;
  // A number is written as the engine would give it as text, without the engine making that text
  // (a copy of its own for every value); a text column quotes it all the same.
  char number[32];
  size_t length = 0;
  if (type == SQLITE_INTEGER) length = storage_text::sqlIntegerText(q->Sqlite3_ColumnInt64(stmt, col), number);
  else if (type == SQLITE_FLOAT) length = storage_text::sqlRealText(q->Sqlite3_ColumnDouble(stmt, col), number);
  if (length > 0) {
    storage_text::appendCsvField(out, std::string_view(number, length), quoted);
    return;
  }
  std::string_view text = q->Sqlite3_ColumnTextView(stmt, col);
  // The shell writes a value as a C string: a text or blob ends at its first NUL byte.
  text = text.substr(0, text.find('\0'));
  // An empty value is quoted, so that it reads apart from NULL, the field left empty.
  storage_text::appendCsvField(out, text, quoted || text.empty());
}

// Steps: a prepare the statement, b read the rows into the new file, c replace the old file.
bool TliteDB::SaveAsCSV(const std::string& filename, const std::string& table, const TwhereClause& where,
                        const std::vector<int32_t>& rowIdList) {
  TprocScope proc(*this, "SaveAsCSV");
  seterr("a");
  // The row number only picks the listed rows.
  std::string address = "NULL", why;
  if (!rowIdList.empty() && (address = rowAddress(table, why)).empty()) {
    tell(why + ": rows cannot be chosen by number.");
    return false;
  }
  sqlite3_stmt* s = startWhere("SELECT " + address + ", * FROM " + sqlIdent(table), where, false);
  if (!s) return false;
  std::vector<int> columns;  // result columns written, with whether each is text
  std::vector<bool> text;
  std::string header;
  for (int i = 1; i < ColumnCount(s); ++i) {
    const int generic = genericDataType(ColumnType(s, i));
    if (generic == ftBlob) continue;
    header += columns.empty() ? "" : ",";
    storage_text::appendCsvField(header, ColumnName(s, i), true);
    columns.push_back(i);
    text.push_back(generic == ftString);
  }
  header += "\r\n";
  const std::unordered_set<int64_t> wanted(rowIdList.begin(), rowIdList.end());
  seterr("b");
  bool readFailed = false;  // reported by getnext already
  std::string error;
  const bool written = platform::replaceFileStreamed(
      filename,
      [&](platform::TfileSink& out) {
        out.append(header);
        while (!out.failed() && getnext(s)) {
          if (!wanted.empty() && wanted.count(q->Sqlite3_ColumnInt64(s, 0)) == 0) continue;
          for (size_t c = 0; c < columns.size(); ++c) {
            if (c > 0) out.append(',');
            appendCsvValue(out, s, columns[c], text[c]);
          }
          out.append("\r\n");
        }
        readFailed = !out.failed() && lastGetNext != SQLITE_DONE;
        return !readFailed;
      },
      &error);
  finish(s);
  if (written || readFailed) return written;
  seterr("c");
  RaiseError("Could not write " + filename + ": " + error, "");
  return false;
}
