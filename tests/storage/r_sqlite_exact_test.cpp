// Every path that copies stored values (merge, import, row copies, a cursor's read and write
// back, CSV) keeps each value with its own storage class. Rows of generated values of every
// class, edge values among them, are made by the sqlite3 shell; its quote() and its CSV mode,
// read by Python's csv module, are the judges.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "tests/storage/sqlite_fixture.h"

namespace {

// Columns of every affinity, the program's own type names among them; `k` (untyped) holds a
// distinct key of any storage class in each row.
constexpr const char* kExactSchema =
    "(id INTEGER PRIMARY KEY, k, i INTEGER, r DOUBLE, t TEXT, d DATE, u, b BLOB, m MEMOTEXT, n NUMERIC)";
constexpr const char* kExactColumns = "k, i, r, t, d, u, b, m, n";
constexpr int kExactRows = 80;

std::string exactHex(const std::string& bytes) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out = "X'";
  for (unsigned char c : bytes) {
    out += hex[c >> 4];
    out += hex[c & 15];
  }
  return out + "'";
}

std::string exactRealLiteral(double v) {
  if (std::isinf(v)) return v > 0 ? "9e999" : "-9e999";
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  std::string s = buf;
  if (s.find_first_of(".e") == std::string::npos) s += ".0";
  return s;
}

// SQL literals of generated values: the edge values in every other cell (a prime count of
// them, so each reaches every column), random ones of every class between.
struct ExactValues {
  std::mt19937_64 rnd{20240229};
  size_t edgeCount = 0;

  static const std::vector<std::string>& edges() {
    static const std::vector<std::string> v = {
        "NULL", "0", "-1", "2147483647", "2147483648", "-2147483649", "9007199254740993",
        "9223372036854775807", "-9223372036854775808", "0.0", "-0.0", "1e300", "-1e300", "2.5e-310",
        "4.9406564584124654e-324", "0.30000000000000004", "9007199254740992.0", "1.5", "9e999", "-9e999",
        "'2024-02-29'", "'31/12/1999'", "'12abc'", "'12'", "' 12'", "''", "'it''s'", "'a,b'",
        "'say \"hi\"'", "'two' || char(13,10) || 'lines'", "'Zürich ☀'", "'1e5'", "'0x10'", "'-0'",
        "CAST(X'610062' AS TEXT)", "X''", "X'00'", "X'410042'", "X'FFD8FF'", "X'31'", "'I like '''' it'"};
    return v;
  }
  std::string randomText() {
    static const char pool[] = "abcXYZ019 ,\"'\r\n;.-";
    std::string s;
    for (int n = int(rnd() % 9); n > 0; --n) s += pool[rnd() % (sizeof pool - 1)];
    std::string lit = "'";
    for (char c : s) lit += c == '\'' ? std::string("''") : std::string(1, c);
    return lit + "'";
  }
  std::string randomBlob() {
    std::string b;
    for (int n = int(rnd() % 7); n > 0; --n) b += char(rnd() & 255);
    return exactHex(b);
  }
  std::string randomReal() {
    for (;;) {
      uint64_t bits = rnd();
      double d;
      std::memcpy(&d, &bits, sizeof d);
      if (!std::isnan(d)) return exactRealLiteral(d);
    }
  }
  std::string any(int row, int column) {
    if ((row + column) % 2 == 0) return edges()[edgeCount++ % edges().size()];
    switch (rnd() % 5) {
      case 0: return std::to_string(int64_t(rnd()));
      case 1: return randomReal();
      case 2: return randomText();
      case 3: return randomBlob();
      default: return "NULL";
    }
  }
  // Distinct in every row: an integer, a real, a text or a blob by turns, the extremes first.
  std::string key(int row) {
    static const char* const first[] = {"-9223372036854775808", "2.5e-310", "CAST(X'6B0031' AS TEXT)", "X''",
                                        "9223372036854775807", "1e300", "'I like '''' it'", "X'00'"};
    if (row < 8) return first[row];
    const std::string n = std::to_string(row);
    switch (row % 4) {
      case 0: return std::to_string(int64_t(rnd()));
      case 1: return randomReal();
      case 2: return "'k''" + n + ",\"x\"'";
      default: return exactHex(std::string("\0k", 2) + n);
    }
  }
};

struct ExactCopies : SqliteFixture {
  std::string source;

  void SetUp() override {
    SqliteFixture::SetUp();
    source = freshPath("source.db");
    ExactValues gen;
    std::string sql = std::string("CREATE TABLE src ") + kExactSchema + ";";
    for (int row = 0; row < kExactRows; ++row) {
      sql += std::string("INSERT INTO src (") + kExactColumns + ") VALUES (" + gen.key(row);
      for (int c = 1; c < 9; ++c) sql += ", " + gen.any(row, c);
      sql += ");";
    }
    ASSERT_TRUE(cli(source, sql));
    ASSERT_EQ(cliQuery(source, "SELECT count(*), count(DISTINCT k) FROM src;"),
              std::to_string(kExactRows) + "|" + std::to_string(kExactRows));
  }

  // Every value of a table with its storage class, row by row in the given order.
  static std::string values(const std::string& file, const std::string& table, const std::string& order = "ROWID",
                            const std::vector<const char*>& columns = {"k", "i", "r", "t", "d", "u", "b", "m", "n"}) {
    std::string select;
    for (const char* c : columns)
      select += std::string(select.empty() ? "" : " || ' ' || ") + "typeof(" + c + ") || ':' || quote(" + c + ")";
    return cliQuery(file, "SELECT " + select + " FROM \"" + table + "\" ORDER BY " + order + ";");
  }
  std::string emptyCopyOfSchema(const std::string& name) {
    std::string file = freshPath(name);
    EXPECT_TRUE(cli(file, std::string("CREATE TABLE dst ") + kExactSchema + ";"));
    return file;
  }
  // Python's csv reading of two files: "same", or what differs. Both read as Latin-1, so the
  // bytes of any blob compare as they stand.
  static std::string sameCsv(const std::string& ours, const std::string& reference) {
    std::string script = testenv::writeFile(
        "exact_csv.py",
        "import csv, sys\n"
        "def rows(p):\n"
        "    with open(p, newline='', encoding='latin-1') as f:\n"
        "        return list(csv.reader(f))\n"
        "a, b = rows(sys.argv[1]), rows(sys.argv[2])\n"
        "bad = [i for i in range(max(len(a), len(b))) if i >= len(a) or i >= len(b) or a[i] != b[i]]\n"
        "print('same' if not bad else 'row %d: %r != %r' % (bad[0], a[bad[0]] if bad[0] < len(a) else None,\n"
        "      b[bad[0]] if bad[0] < len(b) else None))\n");
    return testenv::runCommand("/usr/bin/python3 '" + script + "' '" + ours + "' '" + reference + "'");
  }
};

TEST_F(ExactCopies, MergesKeepEveryValueAndKey) {
  const std::string want = values(source, "src");
  ASSERT_NE(want.find("integer:-9223372036854775808"), std::string::npos);
  // Into an empty table of the same schema, without keys: every row added as it stands.
  {
    const std::string file = emptyCopyOfSchema("merged.db");
    auto db = TliteDB::create();
    ASSERT_TRUE(db->setfile(file));
    ASSERT_TRUE(db->mergeTables("dst", source, "src", {}));
    db.reset();
    EXPECT_EQ(values(file, "dst"), want);
  }
  // By the key of every class: rows holding only the keys, in the other order, take the other
  // table's values; a second merge changes nothing and adds no row.
  const std::string file = emptyCopyOfSchema("keyed.db");
  ASSERT_TRUE(cli(file, "ATTACH '" + source + "' AS s; INSERT INTO dst (k) SELECT k FROM s.src ORDER BY ROWID DESC;"));
  auto db = TliteDB::create();
  ASSERT_TRUE(db->setfile(file));
  TStringList key;
  key.add("k");
  ASSERT_TRUE(db->mergeTables("dst", source, "src", key));
  ASSERT_TRUE(db->mergeTables("dst", source, "src", key));
  db.reset();
  EXPECT_EQ(cliQuery(file, "SELECT count(*) FROM dst;"), std::to_string(kExactRows));
  EXPECT_EQ(values(file, "dst", "k"), values(source, "src", "k"));
}

// A column only the other table has is added with that table's own declared type, whose affinity
// keeps the values: an untyped column's text '12' stays a text.
TEST_F(ExactCopies, MergeAndImportAddColumnsOfTheSourcesType) {
  const std::string file = freshPath("narrow.db");
  ASSERT_TRUE(cli(file, "CREATE TABLE dst (id INTEGER PRIMARY KEY, k); CREATE TABLE imp (id INTEGER PRIMARY KEY);"));
  auto db = TliteDB::create();
  ASSERT_TRUE(db->setfile(file));
  TStringList key;
  key.add("k");
  ASSERT_TRUE(db->mergeTables("dst", source, "src", key));
  TliteRead imp(db.get(), "imp");
  ASSERT_TRUE(imp.importtable(source, "src", "", ""));
  db.reset();
  EXPECT_EQ(values(file, "dst"), values(source, "src"));
  EXPECT_EQ(values(file, "imp"), values(source, "src"));
  EXPECT_EQ(cliQuery(file, "SELECT name || ':' || type FROM pragma_table_info('dst') WHERE name IN ('d', 'u') ORDER BY name;"),
            "d:DATE\nu:");
}

TEST_F(ExactCopies, ImportsAndRowCopiesKeepEveryValue) {
  const std::string want = values(source, "src");
  const std::string file = emptyCopyOfSchema("imported.db");
  auto db = TliteDB::create();
  ASSERT_TRUE(db->setfile(file));
  TliteRead dst(db.get(), "dst");
  ASSERT_TRUE(dst.importtable(source, "src", "", ""));
  EXPECT_EQ(values(file, "dst"), want);
  // Whole tables in and out through the database object.
  ASSERT_TRUE(db->ImportTable("whole", source, "src"));
  EXPECT_EQ(values(file, "whole"), want);
  const std::string exported = freshPath("exported.db");
  ASSERT_TRUE(db->ExportTable("whole", exported, "out"));
  EXPECT_EQ(values(exported, "out"), want);

  // Row copies within the table, by the database object and by the cursor: the copies after the
  // originals hold the same values.
  ASSERT_TRUE(dst.copyRows("1", ""));
  for (int r = 1; r <= kExactRows; ++r) ASSERT_TRUE(db->addnewRow("dst"));
  for (int r = 1; r <= kExactRows; ++r) ASSERT_TRUE(db->copyRow("dst", r, 2 * kExactRows + r));
  EXPECT_EQ(values(file, "dst", "ROWID"), want + "\n" + want + "\n" + want);
}

// A row read through the cursor (every column, blobs too) and written back is unchanged, also
// where the typed form is narrower (a 32-bit integer, a real read from a date text).
TEST_F(ExactCopies, ACursorWritesBackWhatItRead) {
  const std::string copy = copyOf(source, "before.db");
  auto db = TliteDB::create();
  ASSERT_TRUE(db->setfile(source));
  TliteRead c(db.get(), "src");
  c.refreshIDs();
  for (int row = 0; row < kExactRows; ++row) {
    ASSERT_TRUE(c.getRow(row, true));
    c.getnamed("i").geti();
    c.getnamed("d").getd();
    ASSERT_TRUE(c.update("ROWID = " + std::to_string(c.ids()[size_t(row)])));
  }
  // A column changed by the program is written in its typed form; the others stay as read.
  ASSERT_TRUE(c.getRow(0, true));
  c.getnamed("t").sets("changed");
  ASSERT_TRUE(c.update("ROWID = " + std::to_string(c.ids()[0])));
  db.reset();
  const std::vector<const char*> others = {"k", "i", "r", "d", "u", "b", "m", "n"};
  EXPECT_EQ(values(source, "src", "ROWID", others), values(copy, "src", "ROWID", others));
  EXPECT_EQ(cliQuery(source, "SELECT quote(t) FROM src ORDER BY ROWID LIMIT 1;"), "'changed'");
  EXPECT_EQ(cliQuery(source, "SELECT group_concat(quote(t), ' ') FROM src WHERE ROWID > 1;"),
            cliQuery(copy, "SELECT group_concat(quote(t), ' ') FROM src WHERE ROWID > 1;"));
}

// Both CSV writers give the shell's CSV of the same rows, as Python's csv module reads them.
TEST_F(ExactCopies, CsvIsTheShellsCsv) {
  auto db = TliteDB::create();
  ASSERT_TRUE(db->setfile(source));
  const std::string reference = freshPath("reference.csv");
  ASSERT_EQ(std::system(("sqlite3 -csv -header '" + source + "' 'SELECT id, k, i, r, t, d, u, m, n FROM src ORDER BY ROWID' > '" +
                         reference + "'").c_str()),
            0);
  const std::string table = freshPath("table.csv");
  ASSERT_TRUE(db->SaveAsCSV(table, "src", {}));
  EXPECT_EQ(sameCsv(table, reference), "same\n");
  TliteRead c(db.get(), "src");
  const std::string cursor = freshPath("cursor.csv");
  ASSERT_TRUE(c.SaveAsCSV(cursor, ""));
  EXPECT_EQ(sameCsv(cursor, reference), "same\n");
  // Some of the values the faults were seen with, spelled out.
  const std::string bytes = testenv::readFile(cursor);
  for (const char* v : {"1.0e+300", "2.50000000000002e-310", "9223372036854775807", "2024-02-29", "9007199254740993"})
    EXPECT_NE(bytes.find(v), std::string::npos) << v;
}

// The cursor's typed writes of edge values store what the shell stores for the same literal.
TEST_F(ExactCopies, TypedWritesStoreTheWholeValue) {
  const std::string file = freshPath("typed.db");
  ASSERT_TRUE(cli(file, "CREATE TABLE w (i INTEGER, r DOUBLE, t TEXT, b BLOB); INSERT INTO w DEFAULT VALUES;"
                        "CREATE TABLE ref (i INTEGER, r DOUBLE, t TEXT, b BLOB);"));
  auto db = TliteDB::create();
  ASSERT_TRUE(db->setfile(file));
  TliteRead c(db.get(), "w");
  const std::vector<double> reals = {-0.0, 1e300, 2.5e-310, 4.9406564584124654e-324, 0.30000000000000004,
                                     9007199254740993.0, std::numeric_limits<double>::infinity()};
  const std::vector<std::string> ints = {"9007199254740993", "-9223372036854775808", "9223372036854775807", "-2147483649"};
  const std::vector<std::string> blobs = {std::string("\0\0", 2), "", std::string("a\0b", 3)};
  for (double v : reals) {
    ASSERT_TRUE(c.SetItem("r", ftDouble, 0, v));
    ASSERT_TRUE(cli(file, "INSERT INTO ref (r) VALUES (" + exactRealLiteral(v) + ");"));
    EXPECT_EQ(cliQuery(file, "SELECT quote(r) FROM w;"), cliQuery(file, "SELECT quote(r) FROM ref ORDER BY ROWID DESC LIMIT 1;"))
        << exactRealLiteral(v);
  }
  for (const std::string& v : ints) {
    ASSERT_TRUE(c.setstr(c.indexOf("i"), 0, v));
    EXPECT_EQ(cliQuery(file, "SELECT typeof(i) || ':' || quote(i) FROM w;"), "integer:" + v);
  }
  for (const std::string& v : blobs) {
    Tbytes bytes(v.begin(), v.end());
    ASSERT_TRUE(c.SetItem("b", ftBlob, 0, &bytes));
    EXPECT_EQ(cliQuery(file, "SELECT quote(b) FROM w;"), exactHex(v));
  }
}

// A table without row ids is merged and written like any other: its rows, not rows of defaults,
// and its integer key is a column of its own, copied with the rest.
TEST_F(ExactCopies, TablesWithoutRowIds) {
  const std::string other = freshPath("without.db");
  ASSERT_TRUE(cli(other, "CREATE TABLE w (id INTEGER PRIMARY KEY, t TEXT, n NUMERIC(10,2), u) WITHOUT ROWID;"
                         "ATTACH '" + source + "' AS s; INSERT INTO w SELECT id, t, n, u FROM s.src;"));
  const std::vector<const char*> columns = {"id", "t", "n", "u"};
  const std::string want = values(other, "w", "id", columns);
  ASSERT_NE(want.find("integer:9223372036854775807"), std::string::npos);
  // Into a table with row ids, and into one without them that holds some of the keys already.
  const std::string file = freshPath("merged.db");
  ASSERT_TRUE(cli(file, "CREATE TABLE a (id INTEGER PRIMARY KEY, t TEXT, n NUMERIC(10,2), u);"
                        "CREATE TABLE b (id INTEGER PRIMARY KEY, t TEXT, n NUMERIC(10,2), u) WITHOUT ROWID;"
                        "INSERT INTO b (id, t) VALUES (1, 'old'), (40, 'old');"));
  auto db = TliteDB::create();
  ASSERT_TRUE(db->setfile(file));
  TStringList key;
  key.add("id");
  ASSERT_TRUE(db->mergeTables("a", other, "w", key));
  ASSERT_TRUE(db->mergeTables("b", other, "w", key));
  db.reset();
  EXPECT_EQ(values(file, "a", "id", columns), want);
  EXPECT_EQ(values(file, "b", "id", columns), want);

  // Both CSV writers, as the shell writes the table.
  const std::string reference = freshPath("without.csv");
  ASSERT_EQ(std::system(("sqlite3 -csv -header '" + other + "' 'SELECT id, t, n, u FROM w' > '" + reference + "'").c_str()), 0);
  db = TliteDB::create();
  ASSERT_TRUE(db->setfile(other));
  const std::string table = freshPath("table.csv");
  ASSERT_TRUE(db->SaveAsCSV(table, "w", {}));
  EXPECT_EQ(sameCsv(table, reference), "same\n");
  TliteRead c(db.get(), "w");
  const std::string cursor = freshPath("cursor.csv");
  ASSERT_TRUE(c.SaveAsCSV(cursor, ""));
  EXPECT_EQ(sameCsv(cursor, reference), "same\n");
}

// An empty text (or blob, or a text that starts with a NUL byte) is a quoted empty field and
// NULL an empty one, in every column, as the shell writes them; a CSV reader keeps them apart.
TEST_F(ExactCopies, CsvKeepsEmptyApartFromNull) {
  const std::string file = freshPath("empty.db");
  ASSERT_TRUE(cli(file, "CREATE TABLE e (u, i INTEGER, r REAL, t TEXT, d DATE);"
                        "INSERT INTO e VALUES ('', '', '', '', ''), (NULL, NULL, NULL, NULL, NULL),"
                        "(X'', X'', X'', X'', X''), (CAST(X'0061' AS TEXT), 1, 2.5, 'x', '2024-02-29');"));
  // Each field as NULL (empty), EMPTY (quoted empty) or a value; the values hold no comma.
  const auto kinds = [](const std::string& csv) {
    std::string out;
    size_t line = 0;
    for (size_t at = 0; at < csv.size(); ++line) {
      size_t end = csv.find('\n', at);
      std::string l = csv.substr(at, end - at);
      at = end == std::string::npos ? csv.size() : end + 1;
      if (!l.empty() && l.back() == '\r') l.pop_back();
      if (line == 0) continue;
      for (size_t f = 0, next = 0; next != std::string::npos; f = next + 1) {
        next = l.find(',', f);
        const std::string v = l.substr(f, next == std::string::npos ? std::string::npos : next - f);
        out += v.empty() ? "NULL " : v == "\"\"" ? "EMPTY " : "value ";
      }
      out += "\n";
    }
    return out;
  };
  const std::string reference = freshPath("empty.csv");
  ASSERT_EQ(std::system(("sqlite3 -csv -header '" + file + "' 'SELECT * FROM e' > '" + reference + "'").c_str()), 0);
  const std::string want = kinds(testenv::readFile(reference));
  ASSERT_EQ(want, "EMPTY EMPTY EMPTY EMPTY EMPTY \nNULL NULL NULL NULL NULL \nEMPTY EMPTY EMPTY EMPTY EMPTY \nEMPTY value value value value \n");
  auto db = TliteDB::create();
  ASSERT_TRUE(db->setfile(file));
  const std::string table = freshPath("table.csv");
  ASSERT_TRUE(db->SaveAsCSV(table, "e", {}));
  EXPECT_EQ(kinds(testenv::readFile(table)), want);
  TliteRead c(db.get(), "e");
  const std::string cursor = freshPath("cursor.csv");
  ASSERT_TRUE(c.SaveAsCSV(cursor, ""));
  EXPECT_EQ(kinds(testenv::readFile(cursor)), want);
}

// A column a merge or import adds takes the other table's declared type also where that is no
// plain type name, so the engine gives it the same affinity: an integer stays an integer in a
// "DATE/TIME" column, a text '12' stays a text in a "TEXT[]" one.
TEST_F(ExactCopies, AddedColumnsKeepOddDeclaredTypes) {
  const std::string other = freshPath("odd.db");
  ASSERT_TRUE(cli(other, "CREATE TABLE o (k INTEGER, a \"DATE/TIME\", b \"TEXT[]\", c \"REAL*8\", d \"X&Y\", e \"say \"\"when\"\"\");"
                         "INSERT INTO o VALUES (1, 12, 12, 12, 12, 12), (2, '12', '12', '12', '12', '12'), (3, 1.0, 1.0, 1.0, 1.0, 1.0),"
                         "(4, '1e5', '1e5', '1e5', '1e5', '1e5'), (5, X'31', X'31', X'31', X'31', X'31');"));
  const std::vector<const char*> columns = {"k", "a", "b", "c", "d", "e"};
  const std::string file = freshPath("added.db");
  ASSERT_TRUE(cli(file, "CREATE TABLE m (id INTEGER PRIMARY KEY, k INTEGER); CREATE TABLE i (id INTEGER PRIMARY KEY);"));
  auto db = TliteDB::create();
  ASSERT_TRUE(db->setfile(file));
  ASSERT_TRUE(db->mergeTables("m", other, "o", {}));
  TliteRead imp(db.get(), "i");
  ASSERT_TRUE(imp.importtable(other, "o", "", ""));
  db.reset();
  EXPECT_EQ(values(file, "m", "k", columns), values(other, "o", "k", columns));
  EXPECT_EQ(values(file, "i", "k", columns), values(other, "o", "k", columns));
  EXPECT_EQ(cliQuery(file, "SELECT group_concat(type, '|') FROM pragma_table_info('m') WHERE name != 'id';"),
            "INTEGER|DATE/TIME|TEXT[]|REAL*8|X&Y|say \"when\"");
}

}  // namespace
