// TliteDB: one blob or point list of a table read or written by a condition, and NULL tests.
// Blobs are copied whole; point lists go through the checked decoder.
#include "storage/r_sqlite.h"

namespace {
std::string selectColumn(const std::string& table, const std::string& column) {
  return "SELECT " + sqlIdent(column) + " FROM " + sqlIdent(table);
}
}  // namespace

// Reads the first matching row's value of the column. If no row matches but the column is a blob,
// mem is emptied and false is returned. If the column is not a blob, mem is left as it was.
bool TliteDB::getColumnBlob(const std::string& table, const std::string& colName, const TwhereClause& where,
                            Tbytes& mem) {
  sqlite3_stmt* s = startWhere(selectColumn(table, colName), where, true);
  if (!s) return false;
  const bool row = getnext(s);
  bool out = false;
  if (ColumnCount(s) > 0 && isBlob(s, 0)) {
    if (row) out = getBlob(s, 0, mem);
    else mem.clear();
  }
  finish(s);
  return out;
}

bool TliteDB::getColumnXY(const std::string& table, const std::string& colName, const TwhereClause& where,
                          TpolyXyValues& xy) {
  sqlite3_stmt* s = startWhere(selectColumn(table, colName), where, true);
  if (!s) return false;
  // Each test short-circuits the next, so no row, a value that is not a blob, or bytes the decoder
  // rejects all give false.
  bool out = getnext(s) && isBlob(s, 0) && getXY(s, 0, xy);
  finish(s);
  return out;
}

bool TliteDB::isColumnNull(const std::string& table, const std::string& colname, const TwhereClause& where) {
  sqlite3_stmt* s = startWhere(selectColumn(table, colname), where, true);
  if (!s) return true;
  // Anything without bytes counts as NULL: no result column, no matching row, or a first value of
  // zero bytes. So an empty blob or empty text reads as NULL here too.
  bool out = ColumnCount(s) == 0 || !getnext(s) || q->Sqlite3_ColumnBytes(s, 0) <= 0;
  finish(s);
  return out;
}

bool TliteDB::setColumnBlob(const std::string& table, const std::string& colName, const TwhereClause& where,
                            const Tbytes* mem) {
  // Without a condition the UPDATE would overwrite this column in every row of the table, so the
  // call is refused.
  if (where.empty()) {
    RaiseError("setColumnBlob needs a condition", "");
    return false;
  }
  // The write runs only while this TliteKeys guard reports ok().
  TliteKeys keys(*this);
  return keys.ok() && execWhere("UPDATE " + sqlIdent(table) + " SET " + sqlIdent(colName) + " = ?",
                                {TsqlParam::ofBlob(mem)}, where, true);
}

bool TliteDB::setColumnNull(const std::string& table, const std::string& colname, const TwhereClause& where) {
  // A null pointer goes through setColumnBlob, so the same empty-condition refusal applies.
  return setColumnBlob(table, colname, where, nullptr);
}
