// dBase tables: bytes as written, values as read, edits and column changes; files we write are
// read by python3-dbfread and GDAL, files GDAL writes are read by ours.
#include "storage/r_dbase.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <utility>

#include "core/os_datatypes.h"
#include "core/r_base.h"
#include "platform/files.h"
#include "tests/support/testenv.h"

namespace {

std::string run(const std::string& cmd, int* status = nullptr) { return testenv::runCommand(cmd, status); }
bool have(const std::string& probe) { return std::system((probe + " >/dev/null 2>&1").c_str()) == 0; }

struct DbfTest : ::testing::Test {
  void SetUp() override { createOs(); }
  void TearDown() override { freeOs(); }
  static std::string path(const std::string& name) {
    static int n = 0;
    return testenv::tempDir() + "t" + std::to_string(++n) + "_" + name;
  }
  static std::string bytes(const std::string& file) { return testenv::readFile(file); }

  // NAME C 20, COUNT N 10, PRICE N 16.2, OK L 1, DAY D 8, and three rows of values.
  std::string sample() {
    std::string f = path("sample.dbf");
    TdbfMake m;
    m.add("name", 'C', 20, 0);
    m.add("count", 'N', 10, 0);
    m.add("price", 'N', 16, 2);
    m.add("ok", 'L', 1, 0);
    m.add("day", 'D', 8, 0);
    EXPECT_TRUE(m.save(f));
    Tdbf t;
    t.setfname(f);
    struct { const char* name; int count; double price; bool ok; int y, mo, d; } rows[] = {
        {"Zürich", 42, 3.14159, true, 2023, 6, 13}, {"O'Brien, \"Jo\"", -7, 0.5, false, 2024, 2, 29},
        {"", 0, 1234.5, true, 1999, 12, 31}};
    for (auto const& r : rows) {
      int row = t.addrow();
      EXPECT_TRUE(t.setStringValue(0, row, r.name));
      EXPECT_TRUE(t.setIntegerValue(1, row, r.count));
      EXPECT_TRUE(t.setDoubleValue(2, row, r.price));
      EXPECT_TRUE(t.setBooleanValue(3, row, r.ok));
      EXPECT_TRUE(t.setDateValue(4, row, r.y, r.mo, r.d));
    }
    return f;
  }

  // dbfread's view of a table: one line per record, fields joined by "|".
  static std::string dbfread(const std::string& file) {
    return run("/usr/bin/python3 -c \"import dbfread,sys\n"
               "t=dbfread.DBF(sys.argv[1],encoding='cp850',char_decode_errors='strict')\n"
               "print('|'.join(f.name+':'+f.type+':'+str(f.length)+':'+str(f.decimal_count) for f in t.fields))\n"
               "for r in t: print('|'.join(str(v) for v in r.values()))\" '" + file + "'");
  }
};

TEST_F(DbfTest, WriterBytes) {
  std::string f = path("bytes.dbf");
  TdbfMake m;
  EXPECT_EQ(m.add("road name", 'C', 40, 0), 0);
  EXPECT_EQ(m.add("a very long name", 'N', 300, 2), 1);  // width clamped to 255
  EXPECT_EQ(m.add("", 'C', 5, 0), -1);
  EXPECT_EQ(m.add("a,b", 'C', 5, 0), -1);
  ASSERT_TRUE(m.save(f));
  std::string b = bytes(f);
  ASSERT_EQ(b.size(), 97u);
  auto u = [&](size_t i) { return int(static_cast<unsigned char>(b[i])); };
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  EXPECT_EQ(u(0), 3);
  EXPECT_EQ(u(1), tm.tm_year);
  EXPECT_EQ(u(2), tm.tm_mon + 1);
  EXPECT_EQ(u(3), tm.tm_mday);
  EXPECT_EQ(u(4) + u(5) + u(6) + u(7), 0);
  EXPECT_EQ(u(8) + 256 * u(9), 97);
  EXPECT_EQ(u(10) + 256 * u(11), 1 + 40 + 255);
  EXPECT_EQ(b.substr(32, 11), std::string("ROAD_NAME\0\0", 11));
  EXPECT_EQ(b.substr(64, 11), "A_VERY_LONG");
  EXPECT_EQ(b[32 + 11], 'C');
  EXPECT_EQ(u(64 + 16), 255);
  EXPECT_EQ(u(64 + 17), 2);
  EXPECT_EQ(u(96), 0x0D);

  TdbfMake lower;
  lower.allowLowerCase = true;
  lower.add("road name", 'C', 4, 0);
  ASSERT_TRUE(lower.save(f));
  EXPECT_EQ(bytes(f).substr(32, 9), "road_name");

  // Nothing added: no file, and an older one is left in place.
  TdbfMake none;
  EXPECT_FALSE(none.save(f));
  EXPECT_EQ(bytes(f).substr(32, 9), "road_name");

  Tdbf t;
  t.setfname(f);
  EXPECT_EQ(t.addrow(), 0);
  EXPECT_EQ(t.addrow(), 1);
  EXPECT_TRUE(t.commit());  // added rows go to the file in batches
  b = bytes(f);
  ASSERT_EQ(b.size(), 65u + 2 * 5);
  EXPECT_EQ(b[4], 2);
  EXPECT_EQ(b.substr(65, 10), std::string(10, ' '));
}

TEST_F(DbfTest, LogicalFieldsAreOneByteWideWhateverWidthIsAsked) {
  std::string f = path("flags.dbf");
  TdbfMake m;
  m.add("flag", 'L', 4, 0);
  m.add("name", 'C', 5, 0);
  ASSERT_TRUE(m.save(f));
  {
    Tdbf t;
    t.setfname(f);
    const int row = t.addrow();
    EXPECT_TRUE(t.setBooleanValue(0, row, true));
    EXPECT_TRUE(t.setStringValue(1, row, "ab"));
  }
  EXPECT_EQ(dbfread(f), "FLAG:L:1:0|NAME:C:5:0\nTrue|ab\n");
}

TEST_F(DbfTest, ValuesAsStoredAndAsRead) {
  std::string f = sample();
  std::string b = bytes(f);
  const size_t rec = 1 + 20 + 10 + 16 + 1 + 8, first = 32 * 6 + 1;
  EXPECT_EQ(b.substr(first + 1 + 20, 10), "        42");
  EXPECT_EQ(b.substr(first + 1 + 30, 16), "            3.14");
  EXPECT_EQ(b.substr(first + 1 + 46, 1), "Y");
  EXPECT_EQ(b.substr(first + 1 + 47, 8), "20230613");
  EXPECT_EQ(b.substr(first + 1, 7), "Z\x81rich ");  // code page 850
  EXPECT_EQ(b.size(), first + 3 * rec);

  Tdbf t;
  t.setfname(f);
  ASSERT_EQ(t.getcols(), 5);
  EXPECT_EQ(t.records(), 3);
  EXPECT_EQ(t.ColumnType(2), ftDouble);
  EXPECT_EQ(t.ColumnType(1), ftInteger);
  EXPECT_EQ(t.getString(0, 0), "Zürich");
  EXPECT_EQ(t.getString(4, 0), "2023 June 13");
  t.wantRawDate = true;
  EXPECT_EQ(t.getString(4, 0), "20230613");
  t.wantRawDate = false;
  EXPECT_EQ(t.getInteger(1, 1), -7);
  EXPECT_TRUE(t.validValue);
  EXPECT_DOUBLE_EQ(t.getDouble(2, 2), 1234.5);
  EXPECT_FALSE(t.getBoolean(3, 1));
  EXPECT_TRUE(t.validValue);
  platform::TDateTime d = t.getDate(4, 1);
  EXPECT_TRUE(t.validValue);
  platform::DateParts p = platform::decodeDateTime(d);
  EXPECT_EQ(p.year * 10000 + p.month * 100 + p.day, 20240229);
  EXPECT_EQ(t.getString(0, -1), "");
  EXPECT_EQ(t.getString(0, 3), "");
  TStringList& row = t.getRow(0);
  ASSERT_EQ(row.count(), 5);
  EXPECT_EQ(row[3], "yes");
  EXPECT_EQ(t.findRowFromValue(0, "ZÜRICH"), -1);  // ASCII letters only are folded
  EXPECT_EQ(t.findRowFromValue(0, "zürich"), 0);
  EXPECT_EQ(t.findRowFromValue(1, "-7"), 1);

  // Empty fields read as the type's zero; an empty logical field is unset in a row.
  int r = t.addrow();
  EXPECT_EQ(t.getString(1, r), "0");
  EXPECT_EQ(t.getString(3, r), "N");
  EXPECT_EQ(t.getRow(r)[3], "");
  EXPECT_EQ(t.getString(2, r), os->DoubleToStr(0, 2));
  t.Str2Date("20230230");
  EXPECT_FALSE(t.validValue);
  t.getBoolean(0, 0);  // "Zürich" is no logical value
  EXPECT_FALSE(t.validValue);
}

TEST_F(DbfTest, NumbersKeepAFullStopAndNeverLoseDigits) {
  std::string f = sample();
  setenv("LC_ALL", "de_DE.UTF-8", 1);
  Tdbf t;
  t.setfname(f);
  EXPECT_TRUE(t.setDoubleValue(2, 0, 2.5));
  EXPECT_FALSE(t.setIntegerValue(1, 0, 123456789012LL));  // 12 digits in a field of 10
  setenv("LC_ALL", "C.UTF-8", 1);
  t.wantRawDate = true;
  EXPECT_EQ(t.getString(2, 0), "2.50");
  EXPECT_EQ(t.getString(1, 0), "42");  // refused, the field as it was
  EXPECT_NE(t.err().find("123456789012"), std::string::npos) << t.err();
  EXPECT_FALSE(t.setDoubleValue(2, 0, std::nan("")));
}

// A number with a comma goes in as the value its text says under the user's locale, or is
// refused with a reason; a number with more decimals than its field is refused too. Never another
// number: a comma taken for the point in a grouped number, a decimal dropped or rounded away.
TEST_F(DbfTest, NumbersWithACommaKeepTheirValueOrAreRefused) {
  const std::string f = path("commas.dbf");
  TdbfMake m;
  m.add("whole", 'N', 10, 0);
  m.add("cents", 'N', 10, 2);
  m.add("text", 'C', 12, 0);
  ASSERT_TRUE(m.save(f));
  struct Case {
    const char* locale;
    const char* text;
    int col;
    const char* stored;  // nullptr: refused
  } cases[] = {
      {"C.UTF-8", "12,345", 0, "12345"},  // a comma before a group of three groups digits here
      {"C.UTF-8", "1,500", 1, "1500"},
      {"C.UTF-8", "1,234,567", 0, "1234567"},
      {"C.UTF-8", "-1,234.5", 1, "-1234.5"},
      {"C.UTF-8", "-0,5", 1, "-0.5"},  // grouping nothing, the comma can only be the point
      {"C.UTF-8", "3,25", 1, "3.25"},
      {"C.UTF-8", "-0,5", 0, nullptr},  // a decimal the field cannot hold
      {"C.UTF-8", "2.5", 0, nullptr},
      {"C.UTF-8", "1.005", 1, nullptr},
      {"C.UTF-8", "2.000", 0, "2"},
      {"C.UTF-8", "1 000", 0, nullptr},
      {"C.UTF-8", "12,34,567", 0, nullptr},
      {"C.UTF-8", "1.234,5", 1, nullptr},
      {"C.UTF-8", ",", 0, nullptr},
      {"de_DE.UTF-8", "12,345", 1, nullptr},  // 12.345 here: one decimal too many
      {"de_DE.UTF-8", "1,5", 1, "1.5"},
      {"de_DE.UTF-8", "1.234,5", 1, "1234.5"},
      {"de_DE.UTF-8", "1,234,567", 0, nullptr},
      {"de_DE.UTF-8", "2.5", 1, "2.5"},  // a full stop is the point in any locale, as numbers are read back
      {"de_CH.UTF-8", "1,5", 1, "1.5"},  // a comma the locale does not use, before other than three digits
      {"de_CH.UTF-8", "0,25", 1, "0.25"},
      {"fr_FR.UTF-8", "1 000", 0, "1000"},
      {"fr_FR.UTF-8", "-1\u202F000,25", 1, "-1000.25"},
  };
  Tdbf t;
  t.setfname(f);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.locale) + " " + c.text + " in column " + std::to_string(c.col));
    setenv("LC_ALL", c.locale, 1);
    const int row = t.addrow();
    const bool ok = t.setStringValue(c.col, row, c.text);
    setenv("LC_ALL", "C.UTF-8", 1);
    t.wantRawDate = true;
    EXPECT_EQ(ok, c.stored != nullptr) << t.err();
    if (c.stored) {
      EXPECT_EQ(t.getString(c.col, row), c.stored);
    } else {
      EXPECT_NE(t.err().find(c.text), std::string::npos) << t.err();
      EXPECT_EQ(t.getString(c.col, row), c.col ? "0.00" : "0");  // blank, as it was
    }
  }

  // A text column becomes numbers only where every text says one: none for no text.
  const auto amended = [&](const char* locale, std::vector<const char*> texts, int dType, int decimals) {
    const std::string g = path("amend.dbf");
    Tdbf a;
    EXPECT_TRUE(m.save(g));
    a.setfname(g);
    for (const char* x : texts) EXPECT_TRUE(a.setStringValue(2, a.addrow(), x));
    EXPECT_TRUE(a.commit());
    const std::string before = bytes(g);
    setenv("LC_ALL", locale, 1);
    const bool ok = a.AmendColumn(2, dType, 0, decimals, "text");
    setenv("LC_ALL", "C.UTF-8", 1);
    const std::string why = a.err();
    a.setfname("");
    if (!ok) {
      EXPECT_EQ(bytes(g), before);
      return "refused: " + why;
    }
    return run("/usr/bin/python3 -c \"import dbfread,sys\n"
               "print([r['TEXT'] for r in dbfread.DBF(sys.argv[1])])\" '" + g + "' 2>&1");
  };
  if (!have("/usr/bin/python3 -c 'import dbfread'")) GTEST_SKIP() << "python3-dbfread missing";
  EXPECT_EQ(amended("C.UTF-8", {"12,345", "1,234,567", "", "-0,5"}, ftDouble, 1), "[12345.0, 1234567.0, None, -0.5]\n");
  EXPECT_EQ(amended("de_DE.UTF-8", {"12,5", "1.234,5"}, ftDouble, 1), "[12.5, 1234.5]\n");
  const std::string space = amended("C.UTF-8", {"12", "1 000"}, ftInteger, 0);
  EXPECT_NE(space.find("row 1: \"1 000\" is no number"), std::string::npos) << space;
  const std::string fraction = amended("C.UTF-8", {"12", "2,5"}, ftInteger, 0);
  EXPECT_NE(fraction.find("row 1: \"2,5\" has more decimals"), std::string::npos) << fraction;
  const std::string word = amended("C.UTF-8", {"12", "n/a"}, ftInteger, 0);
  EXPECT_NE(word.find("row 1: \"n/a\" is no number"), std::string::npos) << word;
}

TEST_F(DbfTest, OutsideReadersAgreeAfterEditsAndColumnChanges) {
  if (!have("/usr/bin/python3 -c 'import dbfread'")) GTEST_SKIP() << "python3-dbfread missing";
  std::string f = sample();
  EXPECT_EQ(dbfread(f),
            "NAME:C:20:0|COUNT:N:10:0|PRICE:N:16:2|OK:L:1:0|DAY:D:8:0\n"
            "Zürich|42|3.14|True|2023-06-13\n"
            "O'Brien, \"Jo\"|-7|0.5|False|2024-02-29\n"
            "|0|1234.5|True|1999-12-31\n");
  Tdbf t;
  t.setfname(f);
  ASSERT_TRUE(t.Swaprows(0, 2));
  ASSERT_TRUE(t.insertRowAsCopy(1));
  ASSERT_TRUE(t.deleteRow(1));
  ASSERT_TRUE(t.InsertColumn(1, ftBoolean, 0, 0, "flag"));
  ASSERT_TRUE(t.AddColumn(ftDouble, 0, 2, "area"));
  ASSERT_TRUE(t.swapColumns(0, 2));
  ASSERT_TRUE(t.renameColumn(0, "total"));
  ASSERT_TRUE(t.AmendColumn(1, ftString, 3, 0, "flag"));  // L to C: "No"
  ASSERT_TRUE(t.DeleteColumn(3));                           // price
  EXPECT_EQ(dbfread(f),
            "TOTAL:N:10:0|FLAG:C:3:0|NAME:C:20:0|OK:L:1:0|DAY:D:8:0|AREA:N:14:2\n"
            "0|No||True|1999-12-31|0.0\n"
            "-7|No|O'Brien, \"Jo\"|False|2024-02-29|0.0\n"
            "42|No|Zürich|True|2023-06-13|0.0\n");
  if (have("command -v ogrinfo")) {
    std::string info = run("ogrinfo -ro -al -oo ENCODING=CP850 '" + f + "'");
    EXPECT_NE(info.find("NAME (String) = Zürich"), std::string::npos) << info;
    EXPECT_NE(info.find("TOTAL (Integer"), std::string::npos) << info;
    EXPECT_NE(info.find(") = -7"), std::string::npos) << info;
    EXPECT_NE(info.find("Feature Count: 3"), std::string::npos) << info;
  }
}

TEST_F(DbfTest, GdalTablesReadAsGdalWroteThem) {
  if (!have("command -v ogr2ogr")) GTEST_SKIP() << "gdal-bin missing";
  std::string dir = testenv::tempDir() + "gdal/";
  testenv::writeFile("gdal/in.csv", "name,size,n,ok,day\nZürich,3.25,7,true,2023/06/13\nParis,10.5,-2,false,1999/12/31\nOslo,0,0,true,2000/01/01\n");
  testenv::writeFile("gdal/in.csvt", "\"String(12)\",\"Real(10.2)\",\"Integer(5)\",\"Integer(Boolean)\",\"Date\"\n");
  int status = 0;
  std::string out = run("cd '" + dir + "' && ogr2ogr -f 'ESRI Shapefile' -lco ENCODING=CP850 out.dbf in.csv", &status);
  ASSERT_EQ(status, 0) << out;
  // Flag the second record deleted, as another program would.
  std::string file = dir + "out.dbf";
  std::string b = bytes(file);
  unsigned hs = unsigned(static_cast<unsigned char>(b[8])) | unsigned(static_cast<unsigned char>(b[9])) << 8;
  unsigned rs = unsigned(static_cast<unsigned char>(b[10])) | unsigned(static_cast<unsigned char>(b[11])) << 8;
  b[hs + rs] = '*';
  testenv::writeFile("gdal/out.dbf", b);
  Tdbf t;
  t.readonly = true;
  t.setfname(file);
  ASSERT_EQ(t.getcols(), 5);
  EXPECT_EQ(t.records(), 3);
  EXPECT_EQ(t.ColumnName(0), "name");
  EXPECT_EQ(t.ColumnType(1), ftDouble);
  EXPECT_EQ(t.ColumnDecPlaces(1), 2);
  EXPECT_EQ(t.ColumnType(2), ftInteger);
  EXPECT_EQ(t.ColumnType(3), ftInteger);  // GDAL writes a logical column as N 1
  EXPECT_EQ(t.ColumnType(4), ftDate);
  EXPECT_EQ(t.getString(0, 0), "Zürich");
  EXPECT_DOUBLE_EQ(t.getDouble(1, 0), 3.25);
  EXPECT_EQ(t.getInteger(2, 1), -2);
  EXPECT_EQ(t.getInteger(3, 0), 1);
  EXPECT_EQ(t.getInteger(3, 1), 0);
  EXPECT_EQ(t.getString(4, 0), "2023 June 13");
  EXPECT_FALSE(t.validRow(1));
  EXPECT_EQ(t.findRowFromValue(0, "paris"), -1);  // flagged deleted
  EXPECT_EQ(t.findRowFromValue(0, "oslo"), 2);
}

TEST_F(DbfTest, HostileHeadersAreRefusedOrReadAsFarAsConsistent) {
  std::string good = bytes(sample());
  auto with = [&](size_t at, std::string patch) {
    std::string b = good;
    b.replace(at, patch.size(), patch);
    return b;
  };
  struct Case { const char* id; std::string bytes; int cols, rows; } cases[] = {
      {"record size 0", with(10, std::string("\0\0", 2)), 0, 0},
      {"header below 33", with(8, std::string("\x20\0", 2)), 0, 0},
      {"header beyond the file", with(8, std::string("\xff\xff", 2)), 0, 0},
      {"field outside the record", with(10, std::string("\x10\0", 2)), 0, 0},
      {"count beyond the records", with(4, std::string("\xff\xff\0\0", 4)), 5, 3},
      {"trailing end-of-file byte", good + "\x1a", 5, 3},
      {"cut record", good.substr(0, good.size() - 10), 5, 2},
      {"tiny", "\x03\x01", 0, 0},
      {"terminator early", with(32 * 3, "\x0d"), 2, 3},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.id);
    std::string f = testenv::writeFile(std::string("hostile/") + c.id + ".dbf", c.bytes);
    Tdbf t;
    t.setfname(f);
    EXPECT_EQ(t.getcols(), c.cols);
    EXPECT_EQ(t.records(), c.rows);
    for (int r = -1; r <= c.rows; ++r)
      for (int col = -1; col <= c.cols; ++col) (void)t.getString(col, r);
  }
  // The first appended record overwrites an end-of-file byte.
  std::string f = testenv::writeFile("hostile/eof.dbf", good + "\x1a");
  Tdbf t;
  t.setfname(f);
  EXPECT_EQ(t.addrow(), 3);
  EXPECT_TRUE(t.commit());
  EXPECT_EQ(bytes(f).size(), good.size() + size_t(t.recordSize()));
}

TEST_F(DbfTest, ReadOnlyFilesOpenReadOnlyAndRefuseEveryWrite) {
  std::string f = sample();
  std::string before = bytes(f);
  chmod(f.c_str(), 0444);
  Tdbf t;
  t.setfname(f);
  EXPECT_FALSE(t.writable());
  EXPECT_FALSE(t.readonly);  // the file's state, not the caller's wish
  EXPECT_EQ(t.records(), 3);
  EXPECT_FALSE(t.setStringValue(0, 0, "x"));
  EXPECT_NE(t.err().find(f + " may not be written"), std::string::npos) << t.err();  // named
  EXPECT_EQ(t.addrow(), -1);
  EXPECT_FALSE(t.deleteRow(0));
  EXPECT_FALSE(t.Swaprows(0, 1));
  EXPECT_FALSE(t.InsertColumn(0, ftString, 5, 0, "x"));
  EXPECT_FALSE(t.DeleteColumn(0));
  chmod(f.c_str(), 0644);
  EXPECT_EQ(bytes(f), before);

  // The same object on a table it may write writes it; asked for reading only, it does not.
  std::string g = sample();
  t.setfname(g);
  EXPECT_TRUE(t.writable());
  EXPECT_TRUE(t.setStringValue(0, 0, "edited"));
  EXPECT_EQ(t.addrow(), 3);
  t.readonly = true;
  t.setfname(g);
  EXPECT_EQ(t.getString(0, 0), "edited");
  EXPECT_FALSE(t.setStringValue(0, 0, "again"));
  EXPECT_EQ(t.err(), "");  // as asked: no fault
  t.readonly = false;
  t.setfname(g);
  EXPECT_TRUE(t.setStringValue(0, 0, "again"));
  t.setfname("");
  EXPECT_EQ(bytes(g).substr(32 * 6 + 2, 5), "again");
}

TEST_F(DbfTest, RowEdits) {
  std::string f = sample();
  Tdbf t;
  t.setfname(f);
  EXPECT_FALSE(t.insertRow(3));  // inserting cannot append
  EXPECT_FALSE(t.setStringValue(0, 3, "x"));
  EXPECT_TRUE(t.MoveRowDown(0));
  EXPECT_EQ(t.getInteger(1, 0), -7);
  EXPECT_FALSE(t.MoveRowUp(0));
  EXPECT_FALSE(t.MoveRowDown(2));
  EXPECT_TRUE(t.insertRow(0));
  EXPECT_EQ(t.records(), 4);
  EXPECT_EQ(t.getString(0, 0), "");
  EXPECT_TRUE(t.setStringValue(4, 0, "2023-06-13 10:00"));
  t.wantRawDate = true;
  EXPECT_EQ(t.getString(4, 0), "20230613");
  t.wantRawDate = false;
  EXPECT_TRUE(t.setStringValue(4, 0, "2021 March 05"));
  EXPECT_EQ(t.getString(4, 0), "2021 March 05");
  EXPECT_TRUE(t.setStringValue(0, 0, "abcdefghijklmnopqrstuvwxyz"));
  EXPECT_EQ(t.getString(0, 0), "abcdefghijklmnopqrst");
  EXPECT_TRUE(t.deleteRow(3));
  EXPECT_EQ(t.records(), 3);
  EXPECT_EQ(bytes(f)[4], 3);
}

TEST_F(DbfTest, ColumnChangesAndExtracts) {
  std::string f = sample();
  Tdbf t;
  t.setfname(f);
  ASSERT_TRUE(t.InsertColumn(0, ftBoolean, 0, 0, "flag"));
  EXPECT_EQ(t.ColumnWidth(0), 1);
  EXPECT_EQ(t.getString(0, 2), "N");
  ASSERT_TRUE(t.AddColumn(ftDouble, 0, 2, "area"));
  EXPECT_EQ(t.ColumnWidth(6), 14);
  t.wantRawDate = true;
  EXPECT_EQ(t.getString(6, 0), "0.00");
  // C to L with another width: "yes" texts become Y.
  ASSERT_TRUE(t.setStringValue(1, 0, "yes"));
  ASSERT_TRUE(t.AmendColumn(1, ftBoolean, 1, 0, "name"));
  EXPECT_EQ(t.ColumnType(1), ftBoolean);
  EXPECT_EQ(t.getString(1, 0), "Y");
  EXPECT_EQ(t.getString(1, 1), "N");
  // Same width: only the descriptor changes.
  ASSERT_TRUE(t.AmendColumn(2, ftString, 10, 0, "counted"));
  EXPECT_EQ(t.ColumnName(2), "COUNTED");
  EXPECT_EQ(t.getString(2, 0), "42");
  // Several columns at once keep the kept fields' bytes (dates stay digits).
  ASSERT_TRUE(t.DeleteColumns({0, 3, 6}));
  EXPECT_EQ(t.getcols(), 4);
  EXPECT_EQ(t.getString(3, 0), "20230613");
  // Definitions appended, an existing name skipped.
  std::string def = testenv::writeFile("defs.txt", "DAY,8,D,0\nCODE,6,C,0\nSCORE,8,N,1\n");
  ASSERT_TRUE(t.appendcolumns(def));
  EXPECT_EQ(t.getcols(), 6);
  EXPECT_EQ(t.getString(5, 1), "0.0");
  // No fixed-name temporary files are left about.
  EXPECT_FALSE(have("ls '" + os->getTempDir() + "temp.dbf'"));

  std::string ex = path("extract.dbf");
  TStringList none;
  none.add("no such id");
  ASSERT_TRUE(t.makeExtract(ex, none, 0));
  Tdbf e;
  e.setfname(ex);
  EXPECT_EQ(e.getcols(), 6);
  EXPECT_EQ(e.records(), 0);
  ASSERT_TRUE(t.makeExtractFromRowNumbers(ex, {2, 0, 99}));
  e.setfname(ex);
  EXPECT_EQ(e.records(), 2);
  EXPECT_EQ(e.getString(1, 1), "42");
  EXPECT_EQ(bytes(ex)[4], 2);
}

TEST_F(DbfTest, CsvAndListedEdits) {
  std::string f = sample();
  Tdbf t;
  t.setfname(f);
  std::string csv = path("out.csv");
  ASSERT_TRUE(t.saveAsCSV(csv, true, {2, 0}));
  EXPECT_EQ(bytes(csv), "NAME,COUNT,PRICE,OK,DAY\r\nZürich,42,3.14,Y,2023 June 13\r\n,0,1234.50,Y,1999 December 31\r\n");
  ASSERT_TRUE(t.saveAsCSV(csv, false, {}));
  EXPECT_NE(bytes(csv).find("\"O'Brien, \"\"Jo\"\"\""), std::string::npos);
  EXPECT_FALSE(t.saveAsCSV(testenv::tempDir() + "no/such/folder.csv", true, {}));

  std::string updates = testenv::writeFile("upd.txt", "42,100,Y\nnobody,5,N\n");
  ASSERT_TRUE(t.updateData(updates, "PRICE,OK", 1));
  EXPECT_DOUBLE_EQ(t.getDouble(2, 0), 100);
  std::string deletions = testenv::writeFile("del.txt", "-7\n");
  ASSERT_TRUE(t.deleteData(deletions, 1));
  EXPECT_EQ(t.records(), 2);
  std::string listed = path("list.csv");
  ASSERT_TRUE(t.listValues("", "COUNT", listed, "OK,NAME,MISSING"));
  EXPECT_EQ(bytes(listed), "Y,Zürich\r\nY,\r\n");
}

// A character code page 850 lacks is refused with a reason, the field as it was: a "?" would be
// written over the user's text. The same for a column name.
TEST_F(DbfTest, CharactersACodePageLacksAreRefused) {
  std::string f = sample();
  const std::string before = bytes(f);
  Tdbf t;
  t.setfname(f);
  EXPECT_FALSE(t.setStringValue(0, 0, "€ sign"));
  EXPECT_NE(t.err().find("€ (U+20AC) cannot be written in the table's code page ibm-850"), std::string::npos) << t.err();
  EXPECT_FALSE(t.setStringValue(0, 1, "日本 Zürich"));
  EXPECT_NE(t.err().find("日 (U+65E5)"), std::string::npos) << t.err();
  EXPECT_EQ(t.getString(0, 0), "Zürich");
  EXPECT_FALSE(t.renameColumn(0, "日本"));
  EXPECT_FALSE(t.InsertColumn(0, ftString, 4, 0, "€"));
  t.setfname("");
  EXPECT_TRUE(bytes(f) == before);
}

// The header's language-driver byte names the code page when no .cpg does; our tables name the
// one they are written in, so readers without a .cpg decode them as we do.
TEST_F(DbfTest, CodePagesFollowTheLanguageDriverByte) {
  // Made by ogr2ogr -lco ENCODING=LDID/87 from a CSV: byte 29 = 0x57 (Windows-1252), no .cpg.
  const std::string gdal = testenv::writeFile("ldid/places.dbf", testenv::readFile(testenv::sourceDir() + "tests/storage/data/ldid87_places.dbf"));
  ASSERT_EQ(uint8_t(bytes(gdal)[29]), 0x57);
  Tdbf t;
  t.readonly = true;
  t.setfname(gdal);
  EXPECT_EQ(t.getString(0, 0), "Jardim Atlântico");
  EXPECT_EQ(t.getString(0, 1), "Côte-d'Or Süd");
  t.codepage = "ibm-850";  // a .cpg still wins
  t.setfname(gdal);
  EXPECT_EQ(t.getString(0, 0), "Jardim Atl\u00d4ntico");
  t.codepage.clear();

  // Ours: 850 by default, Windows-1252 under supressOEM; each says so in byte 29, Windows-1252 by
  // the byte every reader takes for it.
  struct Case { const char* id; bool supress; uint8_t driver; } cases[] = {{"code page 850", false, 0x02}, {"Windows-1252", true, 0x03}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const std::string f = path("written.dbf");
    TdbfMake m;
    m.add("name", 'C', 20, 0);
    ASSERT_TRUE(m.save(f));
    EXPECT_EQ(uint8_t(bytes(f)[29]), 0x02);
    Tdbf w;
    w.supressOEM = c.supress;
    w.setfname(f);
    ASSERT_TRUE(w.setStringValue(0, w.addrow(), "Côte"));
    w.setfname("");
    EXPECT_EQ(uint8_t(bytes(f)[29]), c.driver);
    w.supressOEM = false;
    w.setfname(f);
    EXPECT_EQ(w.getString(0, 0), "Côte");  // the byte decides now, not the switch
    if (have("command -v ogrinfo")) {
      const std::string info = run("ogrinfo -ro -al '" + f + "'");
      EXPECT_NE(info.find("NAME (String) = Côte"), std::string::npos) << info;
    }
  }
  if (have("command -v ogrinfo")) {
    EXPECT_NE(run("ogrinfo -ro -al '" + gdal + "'").find("= Jardim Atlântico"), std::string::npos);
  }

  // A table's own byte for the code page in use stays at an edit: 0x57 as another program wrote
  // it, 0x03 as ours; both are Windows-1252 to most readers. GDAL, which writes 0x57 by default,
  // reads it as ISO-8859-1, which lacks the euro and the typographic marks: a text holding one
  // moves the table to 0x03, which every reader takes for Windows-1252 (the other bytes mean the
  // same in both).
  struct Kept { uint8_t driver; const char* text; std::string stored; uint8_t after; } kept[] = {
      {0x57, "€ ‚ „ … Süd", "\x80 \x82 \x84 \x85 S\xFC" "d", 0x03},
      {0x57, "Côte Süd", "C\xF4te S\xFC" "d", 0x57},
      {0x03, "€ ‚ „ … Süd", "\x80 \x82 \x84 \x85 S\xFC" "d", 0x03},
  };
  for (const Kept& k : kept) {
    SCOPED_TRACE(std::to_string(k.driver) + " " + k.text);
    std::string b = bytes(gdal);
    b[29] = char(k.driver);
    const std::string f = testenv::writeFile("ldid/kept.dbf", b);
    Tdbf w;
    w.setfname(f);
    ASSERT_TRUE(w.setStringValue(0, 1, k.text));
    w.setfname("");
    EXPECT_EQ(uint8_t(bytes(f)[29]), k.after);
    EXPECT_EQ(bytes(f).substr(97 + 29 + 1, k.stored.size()), k.stored);  // row 1, in Windows-1252
    if (have("command -v ogrinfo")) {
      const std::string info = run("ogrinfo -ro -al '" + f + "'");
      EXPECT_NE(info.find(std::string("= ") + k.text), std::string::npos) << info;
      EXPECT_NE(info.find("= Jardim Atlântico"), std::string::npos) << info;
    }
  }
  // A column rewrite of a 0x57 table whose texts hold a mark another program wrote moves it too.
  std::string b = bytes(gdal);
  b[97 + 29 + 1] = '\x80';  // row 1: "€ôte-d'Or Süd"
  const std::string f = testenv::writeFile("ldid/rewritten.dbf", b);
  Tdbf w;
  w.setfname(f);
  ASSERT_TRUE(w.InsertColumn(0, ftInteger, 0, 0, "id")) << w.err();
  w.setfname("");
  EXPECT_EQ(uint8_t(bytes(f)[29]), 0x03);
  if (have("command -v ogrinfo")) {
    const std::string info = run("ogrinfo -ro -al '" + f + "'");
    EXPECT_NE(info.find("= €ôte-d'Or Süd"), std::string::npos) << info;
  }
}

// A table that names no code page (language driver byte 0, no .cpg), as pyshp writes its UTF-8
// ones and GDAL its tables of no encoding: no edit, append, column change or extract names one,
// so GDAL and dbfread read every row no edit touched as they did, and an edited row as written.
// Where the caller names a code page, the byte comes to name it.
TEST_F(DbfTest, TablesThatNameNoCodePageStayUnnamed) {
  if (!have("/usr/bin/python3 -c 'import shapefile, dbfread'") || !have("command -v ogr2ogr")) GTEST_SKIP() << "python3-pyshp, dbfread or gdal-bin missing";
  const std::string dir = testenv::tempDir() + "unnamed/";
  testenv::writeFile("unnamed/in.csv", "NAME,POP\nZürich,421\nKraków,800\nBern,134\n");
  testenv::writeFile("unnamed/in.csvt", "\"String(20)\",\"Integer(10)\"\n");
  int status = 0;
  const std::string made = run("cd '" + dir + "' && /usr/bin/python3 -c \"import shapefile\n"
                               "w=shapefile.Writer('pyshp', shapeType=shapefile.POINT)\n"
                               "w.field('NAME','C',20); w.field('POP','N',10,0)\n"
                               "for i,r in enumerate([('Zürich',421),('Kraków',800),('Bern',134)]): w.point(i,i); w.record(*r)\n"
                               "w.close()\" && ogr2ogr -f 'ESRI Shapefile' -lco ENCODING= gdal.dbf in.csv && rm -f gdal.cpg 2>&1",
                               &status);
  ASSERT_EQ(status, 0) << made;
  // GDAL's and dbfread's names of the rows, one a line.
  const auto readers = [](const std::string& f) {
    return run("ogrinfo -ro -al -q '" + f + "' | grep -a 'NAME (String)'; /usr/bin/python3 -c \"import dbfread,sys\n"
               "for r in dbfread.DBF(sys.argv[1], char_decode_errors='replace'): print('dbfread', r['NAME'])\" '" + f + "' 2>&1");
  };
  struct Edit {
    const char* what;
    std::function<bool(Tdbf&)> edit;
    const char* written;  // a text the edit wrote, read back by all
  } edits[] = {
      {"a text", [](Tdbf& t) { return t.setStringValue(0, 2, "Basel"); }, "Basel"},
      {"a text of code page 850", [](Tdbf& t) { return t.setStringValue(0, 2, "Genève") && t.getString(0, 2) == "Genève"; }, nullptr},
      {"a number", [](Tdbf& t) { return t.setIntegerValue(1, 2, 99); }, nullptr},
      {"an appended row", [](Tdbf& t) { return t.setStringValue(0, t.addrow(), "Basel") && t.setDoubleValue(1, t.records() - 1, 5); }, "Basel"},
      {"an inserted row", [](Tdbf& t) { return t.insertRow(2) && t.setStringValue(0, 2, "Basel"); }, "Basel"},
      {"rows deleted and swapped", [](Tdbf& t) { return t.deleteRow(2) && t.Swaprows(0, 1); }, nullptr},
      {"a renamed column", [](Tdbf& t) { return t.renameColumn(1, "people"); }, nullptr},
      {"a column amended in its header", [](Tdbf& t) { return t.AmendColumn(0, ftString, 20, 0, "NAME"); }, nullptr},
      {"a column amended", [](Tdbf& t) { return t.AmendColumn(1, ftDouble, 0, 1, "POP"); }, nullptr},
      {"an inserted column", [](Tdbf& t) { return t.InsertColumn(0, ftString, 8, 0, "Ort"); }, nullptr},
      {"a deleted column", [](Tdbf& t) { return t.DeleteColumn(1); }, nullptr},
      {"swapped columns", [](Tdbf& t) { return t.swapColumns(0, 1); }, nullptr},
      {"appended columns", [](Tdbf& t) { return t.appendcolumns(testenv::writeFile("unnamed/def.txt", "CODE,6,C,0\n")) && t.setStringValue(2, 0, "ZH"); }, nullptr},
      {"listed edits", [](Tdbf& t) { return t.updateData(testenv::writeFile("unnamed/ids.txt", "Bern,Basel\n"), "NAME", 0); }, "Basel"},
  };
  for (const char* source : {"pyshp.dbf", "gdal.dbf"}) {
    const std::string fixture = bytes(dir + source);
    ASSERT_EQ(fixture[29], 0) << source;
    const std::string before = readers(dir + source);
    ASSERT_NE(before.find("NAME (String) = Kraków"), std::string::npos) << before;
    std::vector<std::string> untouched;  // rows 0 and 1 to each reader
    for (size_t at = 0, n = 0; at < before.size(); at = before.find('\n', at) + 1, ++n)
      if (n % 3 != 2) untouched.push_back(before.substr(at, before.find('\n', at) - at));
    for (const Edit& e : edits) {
      SCOPED_TRACE(std::string(source) + ", " + e.what);
      const std::string f = testenv::writeFile("unnamed/edited.dbf", fixture);
      {
        Tdbf t;
        t.setfname(f);
        ASSERT_TRUE(e.edit(t)) << t.err();
      }
      EXPECT_EQ(bytes(f)[29], 0);
      EXPECT_FALSE(platform::isFile(dir + "edited.cpg"));
      const std::string after = readers(f);
      for (const std::string& line : untouched) EXPECT_NE(after.find(line + "\n"), std::string::npos) << line << " in\n" << after;
      if (e.written) {
        EXPECT_NE(after.find(std::string("NAME (String) = ") + e.written + "\n"), std::string::npos) << after;
        EXPECT_NE(after.find(std::string("dbfread ") + e.written + "\n"), std::string::npos) << after;
      }
    }
    // An extract names none either, a .cpg another table left where it goes taken away.
    testenv::writeFile("unnamed/extract.cpg", "1251");
    Tdbf t;
    t.setfname(dir + source);
    ASSERT_TRUE(t.makeExtractFromRowNumbers(dir + "extract.dbf", {1, 0})) << t.err();
    EXPECT_EQ(bytes(dir + "extract.dbf")[29], 0);
    EXPECT_FALSE(platform::isFile(dir + "extract.cpg"));
    EXPECT_EQ(readers(dir + "extract.dbf"), untouched[1] + "\n" + untouched[0] + "\n" + untouched[3] + "\n" + untouched[2] + "\n");
  }
  // The caller's code page is named once a text is written in it.
  const std::string f = testenv::writeFile("unnamed/asked.dbf", bytes(dir + "pyshp.dbf"));
  Tdbf t;
  t.codepage = "ibm-850";
  t.setfname(f);
  ASSERT_TRUE(t.setStringValue(0, 2, "Genève"));
  t.setfname("");
  EXPECT_EQ(bytes(f)[29], 0x02);
  EXPECT_NE(readers(f).find("NAME (String) = Genève"), std::string::npos);
}

// A table GDAL writes with a .cpg beside it (language driver byte 0, the code page named only
// there) is read and edited in the code page the .cpg names, UTF-8 included: GDAL and dbfread
// (told the .cpg's encoding, as it reads none) read what we wrote, the byte and the .cpg stay as
// they were, and a character the code page lacks is refused, the field as it was.
TEST_F(DbfTest, TablesWithACpgAreEditedInItsCodePage) {
  if (!have("command -v ogr2ogr") || !have("/usr/bin/python3 -c 'import dbfread'")) GTEST_SKIP() << "gdal-bin or python3-dbfread missing";
  EXPECT_EQ(cpgCodePage(" utf-8\r\n"), "UTF-8");
  EXPECT_EQ(cpgCodePage("CP1252"), "windows-1252");
  EXPECT_EQ(cpgCodePage("ANSI 1251"), "windows-1251");
  EXPECT_EQ(cpgCodePage("88591"), "ISO-8859-1");
  EXPECT_EQ(cpgCodePage("OEM 850"), "ibm-850");
  EXPECT_EQ(cpgCodePage("936"), "windows-936");
  EXPECT_EQ(cpgCodePage("klingon"), "");
  struct Case {
    const char* encoding;  // GDAL's, and Python's
    const char* python;
    const char* first;    // what GDAL wrote in row 0
    const char* written;  // what we write
    const char* refused;  // a character the code page lacks
  } cases[] = {
      {"UTF-8", "utf-8", "Zürich", "€uro 東京 Ωmega", nullptr},
      {"CP1252", "cp1252", "Zürich", "€uro „Süd“", "東"},
      {"CP866", "cp866", "Москва", "Жук ёж", "€"},
      {"ISO-8859-1", "latin-1", "Zürich", "Côte ÿ", "€"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.encoding);
    const std::string dir = testenv::tempDir() + "cpg/" + c.encoding + "/";
    testenv::writeFile(dir.substr(testenv::tempDir().size()) + "in.csv", std::string("name,n\n") + c.first + ",1\nParis,2\n");
    testenv::writeFile(dir.substr(testenv::tempDir().size()) + "in.csvt", "\"String(30)\",\"Integer(5)\"\n");
    int status = 0;
    const std::string out = run("cd '" + dir + "' && ogr2ogr -f 'ESRI Shapefile' -lco ENCODING=" + c.encoding + " t.dbf in.csv 2>&1", &status);
    ASSERT_EQ(status, 0) << out;
    const std::string f = dir + "t.dbf", cpg = dir + "t.cpg";
    const std::string cpgBefore = bytes(cpg);
    const char driver = bytes(f)[29];
    {
      Tdbf t;
      t.setfname(f);
      EXPECT_EQ(t.getString(0, 0), c.first);
      ASSERT_TRUE(t.setStringValue(0, 1, c.written)) << t.err();
      ASSERT_TRUE(t.setStringValue(0, t.addrow(), c.first)) << t.err();
      if (c.refused) {
        EXPECT_FALSE(t.setStringValue(0, 0, std::string(c.refused) + " and more"));
        EXPECT_NE(t.err().find(std::string("the character ") + c.refused), std::string::npos) << t.err();
        EXPECT_EQ(t.getString(0, 0), c.first);
      }
      ASSERT_TRUE(t.InsertColumn(1, ftInteger, 0, 0, "id")) << t.err();  // a rewrite keeps them too
      EXPECT_EQ(t.getString(0, 1), c.written);
    }
    EXPECT_EQ(bytes(f)[29], driver);
    EXPECT_EQ(bytes(cpg), cpgBefore);
    const std::string info = run("ogrinfo -ro -al -q '" + f + "'");
    EXPECT_NE(info.find(std::string("name (String) = ") + c.written), std::string::npos) << info;
    EXPECT_NE(info.find(std::string("name (String) = ") + c.first), std::string::npos) << info;
    EXPECT_EQ(run("/usr/bin/python3 -c \"import dbfread,sys\n"
                  "print([r['name'] for r in dbfread.DBF(sys.argv[1], encoding=sys.argv[2], char_decode_errors='strict')])\" '" +
                  f + "' " + c.python + " 2>&1"),
              std::string("['") + c.first + "', '" + c.written + "', '" + c.first + "']\n");
  }

  // Through a link from another folder the .cpg beside the table itself counts.
  const std::string table = testenv::tempDir() + "cpg/UTF-8/t.dbf", link = testenv::tempDir() + "cpg/link.dbf";
  std::filesystem::create_symlink(table, link);
  Tdbf t;
  t.setfname(link);
  EXPECT_EQ(t.getString(0, 1), "€uro 東京 Ωmega");
  // A .cpg that names no code page we know: plain ASCII goes in, nothing else.
  testenv::writeFile("cpg/UTF-8/t.cpg", "klingon");
  t.setfname(table);
  EXPECT_TRUE(t.setStringValue(0, 0, "plain"));
  EXPECT_FALSE(t.setStringValue(0, 0, "Zürich"));
  EXPECT_NE(t.err().find("klingon"), std::string::npos) << t.err();
  t.setfname("");

  // A new table over one with a .cpg: the .cpg comes to name the new table's code page.
  testenv::writeFile("cpg/UTF-8/t.cpg", "UTF-8");
  TdbfMake m;
  m.add("name", 'C', 20, 0);
  ASSERT_TRUE(m.save(table));
  EXPECT_EQ(bytes(testenv::tempDir() + "cpg/UTF-8/t.cpg"), "850");
  t.setfname(table);
  ASSERT_TRUE(t.setStringValue(0, t.addrow(), "Zürich"));
  t.setfname("");
  EXPECT_NE(run("ogrinfo -ro -al -q '" + table + "'").find("NAME (String) = Zürich"), std::string::npos);
  // One of UTF-8 gets a .cpg that says so, its byte naming none.
  m.codepage = "UTF-8";
  m.add("日本", 'C', 10, 0);
  ASSERT_TRUE(m.save(table));
  EXPECT_EQ(bytes(testenv::tempDir() + "cpg/UTF-8/t.cpg"), "UTF-8");
  EXPECT_EQ(bytes(table)[29], 0);
  m.codepage = "ibm-850";
  EXPECT_FALSE(m.save(table));
  EXPECT_NE(m.err().find("日本"), std::string::npos) << m.err();
}

// A table with slack bytes after its last field and a field of width 0, as other programs
// write them: rewrites start from the fields as read.
// Field names are in the code page the header names, as readers decode them: made, inserted,
// renamed and amended, cut to 11 bytes on a character's end, kept when the table's texts
// declare another code page, and read so from a table another program wrote.
TEST_F(DbfTest, FieldNamesAreInTheTablesCodePage) {
  if (!have("/usr/bin/python3 -c 'import dbfread'")) GTEST_SKIP() << "python3-dbfread missing";
  const auto names = [](const std::string& f) {
    return run("/usr/bin/python3 -c \"import dbfread,sys\nprint(dbfread.DBF(sys.argv[1], char_decode_errors='strict').field_names)\" '" + f +
               "' 2>&1");
  };
  const auto ours = [](Tdbf& t) {
    std::string s;
    for (int c = 0; c < t.getcols(); ++c) s += (c ? "|" : "") + t.ColumnName(c);
    return s;
  };
  {
    const std::string f = path("names1252.dbf");
    TdbfMake m;
    m.codepage = "windows-1252";
    m.add("Größe", 'C', 8, 0);
    m.add("Breite", 'N', 8, 0);
    ASSERT_TRUE(m.save(f));
    Tdbf t;
    t.setfname(f);
    ASSERT_TRUE(t.InsertColumn(1, ftString, 4, 0, "Maß"));
    ASSERT_TRUE(t.renameColumn(2, "Höhe"));
    ASSERT_TRUE(t.AmendColumn(0, ftString, 8, 0, "Länge"));
    EXPECT_FALSE(t.InsertColumn(0, ftString, 4, 0, "maß"));  // the same name as readers compare them
    EXPECT_EQ(ours(t), "LäNGE|MAß|HöHE");
    t.setfname("");
    EXPECT_EQ(names(f), "['LäNGE', 'MAß', 'HöHE']\n");
  }
  {
    const std::string f = path("names936.dbf");
    TdbfMake m;
    m.codepage = "windows-936";
    m.add("名前", 'C', 8, 0);
    ASSERT_TRUE(m.save(f));
    Tdbf t;
    t.setfname(f);
    ASSERT_TRUE(t.InsertColumn(1, ftString, 4, 0, "中文字段名称长"));  // 14 bytes
    t.setfname(f);
    EXPECT_EQ(ours(t), "名前|中文字段名");
    t.setfname("");
    EXPECT_EQ(names(f), "['名前', '中文字段名']\n");
    if (have("command -v ogrinfo")) { EXPECT_NE(run("ogrinfo -ro -so -al '" + f + "'").find("中文字段名: String"), std::string::npos); }
  }
  {
    // Made in code page 850, then written in Windows-1252: the names go along to it.
    const std::string f = path("names850.dbf");
    TdbfMake m;
    m.add("Größe", 'C', 8, 0);
    ASSERT_TRUE(m.save(f));
    Tdbf t;
    t.supressOEM = true;
    t.setfname(f);
    EXPECT_EQ(ours(t), "GRößE");
    ASSERT_TRUE(t.setStringValue(0, t.addrow(), "groß"));
    t.setfname("");
    EXPECT_EQ(uint8_t(bytes(f)[29]), 0x03);
    EXPECT_EQ(names(f), "['GRößE']\n");
  }
  // Another program's table in Windows-1252.
  std::string h(32, '\0');
  h[0] = 3, h[8] = 65, h[10] = 9, h[29] = 0x03;
  std::string d(32, '\0');
  d.replace(0, 6, "STRA\xDF" "E"), d[11] = 'C', d[16] = 8;
  const std::string f = testenv::writeFile("names/other.dbf", h + d + "\r");
  Tdbf t;
  t.setfname(f);
  EXPECT_EQ(ours(t), "STRAßE");
}

// Text fields wider than 255 bytes keep their width's high byte where numbers keep decimals, as
// FoxPro and Clipper write them and dbfread reads them: read whole, edited and rewritten whole.
// (GDAL reads the low byte alone.) A header whose fields fill the record only without it is read
// as before.
TEST_F(DbfTest, TextFieldsWiderThan255BytesKeepTheirWidth) {
  if (!have("/usr/bin/python3 -c 'import dbfread'")) GTEST_SKIP() << "python3-dbfread missing";
  const auto table = [](int high) {
    std::string h(32, '\0');
    h[0] = 3, h[4] = 2, h[8] = 97, h[10] = char((1 + 300 + 5) & 0xFF), h[11] = char((1 + 300 + 5) >> 8);
    std::string wide(32, '\0'), num(32, '\0');
    wide.replace(0, 4, "WIDE"), wide[11] = 'C', wide[16] = char(300 & 0xFF), wide[17] = char(high);
    num.replace(0, 3, "NUM"), num[11] = 'N', num[16] = 5;
    std::string b = h + wide + num + "\r";
    for (int r = 0; r < 2; ++r) {
      std::string text;
      while (text.size() < 300) text += "long text " + std::to_string(r) + " ";
      b += " " + text.substr(0, 299) + "|" + "    " + std::to_string(7 + r);
    }
    return b;
  };
  const auto read = [](const std::string& f) {
    return run("/usr/bin/python3 -c \"import dbfread,sys\n"
               "t=dbfread.DBF(sys.argv[1])\n"
               "print([(x.name,x.length) for x in t.fields])\n"
               "for r in t: print(len(r['WIDE'] or ''), (r['WIDE'] or '')[-3:], r['NUM'])\" '" + f + "' 2>&1");
  };
  const std::string f = testenv::writeFile("wide/t.dbf", table(1));
  ASSERT_EQ(read(f), "[('WIDE', 300), ('NUM', 5)]\n300  0| 7\n300  1| 8\n");
  {
    Tdbf t;
    t.setfname(f);
    ASSERT_EQ(t.ColumnWidth(0), 300);
    EXPECT_EQ(t.getString(1, 1), "8");
    ASSERT_TRUE(t.setStringValue(0, 0, std::string(299, 'x') + "end"));
    ASSERT_TRUE(t.AmendColumn(0, ftString, 300, 0, "wide"));  // the header alone
    ASSERT_TRUE(t.InsertColumn(1, ftInteger, 0, 0, "added"));
    EXPECT_EQ(t.ColumnWidth(0), 300);
  }
  const auto readAdded = [&] {
    return run("/usr/bin/python3 -c \"import dbfread,sys\n"
               "t=dbfread.DBF(sys.argv[1])\n"
               "print([(x.name,x.length) for x in t.fields])\n"
               "for r in t: print(len(r['WIDE']), r['WIDE'][-4:], r['ADDED'], r['NUM'])\" '" + f + "' 2>&1");
  };
  EXPECT_EQ(readAdded(), "[('WIDE', 300), ('ADDED', 12), ('NUM', 5)]\n300 xxxe 0 7\n300 t 1| 0 8\n");
  {
    // Narrowed by a few bytes, not cut to 255.
    Tdbf t;
    t.setfname(f);
    ASSERT_TRUE(t.AmendColumn(0, ftString, 298, 0, "wide")) << t.err();
    EXPECT_EQ(t.ColumnWidth(0), 298);
  }
  EXPECT_EQ(readAdded(), "[('WIDE', 298), ('ADDED', 12), ('NUM', 5)]\n298 xxxx 0 7\n297 text 0 8\n");
  // The decimals byte of a text field that is no width's high byte: the fields fill the record
  // without it.
  std::string odd = table(0);
  odd[10] = char((1 + 44 + 5) & 0xFF), odd[11] = 0;
  odd[32 + 17] = 1;
  odd = odd.substr(0, 97) + odd.substr(97, 50) + odd.substr(97 + 306, 50);
  const std::string g = testenv::writeFile("wide/odd.dbf", odd);
  Tdbf t;
  t.setfname(g);
  EXPECT_EQ(t.ColumnWidth(0), 44);
  EXPECT_EQ(t.records(), 2);
}

// Visual FoxPro tables (0x30 to 0x32) keep their kind through column rewrites: the version, the
// table's flags (the memo bit as the fields have it), the 263 bytes naming their database after
// the field list, each field's flags (a system field stays one), and the binary block numbers of
// their memo fields; a memo field in text is not added to one.
TEST_F(DbfTest, VisualFoxProTablesStayVisualFoxPro) {
  if (!have("/usr/bin/python3 -c 'import dbfread'")) GTEST_SKIP() << "python3-dbfread missing";
  // NAME C 10, NOTE M 4 (binary), CNT I 4, _NullFlags 0 1 (a system field); two notes in an .fpt.
  std::string memo(512, '\0');
  auto be32 = [](uint32_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; };
  auto le32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
  std::vector<uint32_t> blocks;
  for (const std::string text : {"first note", "second note"}) {
    blocks.push_back(uint32_t(memo.size() / 64));
    std::string b = be32(1) + be32(uint32_t(text.size())) + text;
    b.resize(64, '\0');
    memo += b;
  }
  memo.replace(0, 4, be32(uint32_t(memo.size() / 64)));
  memo[7] = 64;
  std::string h(32, '\0');
  h[0] = 0x30, h[4] = 2, h[28] = 0x02, h[29] = 0x03;
  const int headerSize = 32 + 4 * 32 + 1 + 263, recordSize = 1 + 10 + 4 + 4 + 1;
  h[8] = char(headerSize & 0xFF), h[9] = char(headerSize >> 8), h[10] = char(recordSize);
  struct { const char* name; char type; int width; uint8_t flags; } fields[] = {{"NAME", 'C', 10, 0}, {"NOTE", 'M', 4, 0}, {"CNT", 'I', 4, 0}, {"_NullFlags", '0', 1, 0x05}};
  int at = 1;
  for (auto& f : fields) {
    std::string d(32, '\0');
    d.replace(0, std::strlen(f.name), f.name);
    d[11] = f.type;
    d.replace(12, 4, le32(uint32_t(at)));
    d[16] = char(f.width);
    d[18] = char(f.flags);
    h += d;
    at += f.width;
  }
  const std::string backlink = std::string("..\\data\\towns.dbc") + std::string(263 - 17, '\0');
  h += "\r" + backlink;
  h += " alpha     " + le32(blocks[0]) + le32(7) + std::string(1, '\0');
  h += " beta      " + le32(blocks[1]) + le32(uint32_t(-3)) + std::string(1, '\0');
  testenv::writeFile("vfp/towns.fpt", memo);
  const std::string f = testenv::writeFile("vfp/towns.dbf", h);
  const auto read = [&] {
    return run("/usr/bin/python3 -c \"import dbfread,sys\n"
               "t=dbfread.DBF(sys.argv[1])\n"
               "h=open(sys.argv[1],'rb').read(t.header.headerlen)\n"
               "print(hex(h[0]), hex(h[28]), h[-263:-246], [(x.name, x.type, x.length, x.address) for x in t.fields])\n"
               "print(bytes(h[32 + 32 * i + 18] for i in range(len(t.fields))))\n"
               "for r in t: print([v for k, v in r.items() if k != '_NullFlags'])\" '" + f + "' 2>&1");
  };
  ASSERT_EQ(read(),
            "0x30 0x2 b'..\\\\data\\\\towns.dbc' [('NAME', 'C', 10, 1), ('NOTE', 'M', 4, 11), ('CNT', 'I', 4, 15), ('_NullFlags', '0', 1, 19)]\n"
            "b'\\x00\\x00\\x00\\x05'\n['alpha', 'first note', 7]\n['beta', 'second note', -3]\n");
  Tdbf t;
  t.setfname(f);
  ASSERT_TRUE(t.InsertColumn(1, ftInteger, 0, 0, "added")) << t.err();
  EXPECT_EQ(read(),
            "0x30 0x2 b'..\\\\data\\\\towns.dbc' [('NAME', 'C', 10, 1), ('ADDED', 'N', 12, 11), ('NOTE', 'M', 4, 23), ('CNT', 'I', 4, 27), "
            "('_NullFlags', '0', 1, 31)]\n"
            "b'\\x00\\x00\\x00\\x00\\x05'\n['alpha', 0, 'first note', 7]\n['beta', 0, 'second note', -3]\n");
  ASSERT_TRUE(t.DeleteColumn(2));  // the memo field: the memo bit goes, the kind stays
  EXPECT_EQ(read(),
            "0x30 0x0 b'..\\\\data\\\\towns.dbc' [('NAME', 'C', 10, 1), ('ADDED', 'N', 12, 11), ('CNT', 'I', 4, 23), ('_NullFlags', '0', 1, 27)]\n"
            "b'\\x00\\x00\\x00\\x05'\n['alpha', 0, 7]\n['beta', 0, -3]\n");
  EXPECT_FALSE(t.appendcolumns(testenv::writeFile("vfp/def.txt", "REMARK,10,M,0\r\n")));
  EXPECT_NE(t.err().find("REMARK"), std::string::npos) << t.err();

  // New rows hold zeros in the binary fields: spaces would be a note far past the memo file's end.
  testenv::writeFile("vfp/towns.dbf", h);
  Tdbf u;
  u.setfname(f);
  const int added = u.addrow();
  ASSERT_TRUE(u.setStringValue(0, added, "gamma")) << u.err();
  ASSERT_TRUE(u.insertRow(0)) << u.err();
  ASSERT_TRUE(u.commit()) << u.err();
  EXPECT_EQ(read(),
            "0x30 0x2 b'..\\\\data\\\\towns.dbc' [('NAME', 'C', 10, 1), ('NOTE', 'M', 4, 11), ('CNT', 'I', 4, 15), ('_NullFlags', '0', 1, 19)]\n"
            "b'\\x00\\x00\\x00\\x05'\n['', None, 0]\n['alpha', 'first note', 7]\n['beta', 'second note', -3]\n['gamma', None, 0]\n");
}

TEST_F(DbfTest, RewritesFollowTheFieldsAsRead) {
  if (!have("/usr/bin/python3 -c 'import dbfread'")) GTEST_SKIP() << "python3-dbfread missing";
  // ID N 4, GAP C 0, NAME C 3, then 3 slack bytes "ZZZ" in each record of 11 bytes.
  std::string h(32 + 3 * 32 + 1, '\0');
  h[0] = 3;
  h[4] = 2;
  h[8] = char(h.size());
  h[10] = 11;
  auto field = [&](int i, const char* name, char type, int width) {
    std::memcpy(&h[size_t(32 + 32 * i)], name, std::strlen(name));
    h[size_t(32 + 32 * i + 11)] = type;
    h[size_t(32 + 32 * i + 16)] = char(width);
  };
  field(0, "ID", 'N', 4);
  field(1, "GAP", 'C', 0);
  field(2, "NAME", 'C', 3);
  h[h.size() - 1] = 0x0D;
  const std::string file = testenv::writeFile("slack.dbf", h + "   12abcZZZ" + "   34xyzZZZ");
  struct Case {
    const char* id;
    std::function<bool(Tdbf&)> op;
    std::string want;  // dbfread: fields, then the rows
  } cases[] = {
      {"a number column last", [](Tdbf& t) { return t.AddColumn(ftInteger, 0, 0, "n"); },
       "ID:N:4:0|GAP:C:0:0|NAME:C:3:0|N:N:12:0\n12||abc|0\n34||xyz|0\n"},
      {"a column first", [](Tdbf& t) { return t.InsertColumn(0, ftBoolean, 0, 0, "f"); },
       "F:L:1:0|ID:N:4:0|GAP:C:0:0|NAME:C:3:0\nFalse|12||abc\nFalse|34||xyz\n"},
      {"columns swapped", [](Tdbf& t) { return t.swapColumns(0, 2); }, "NAME:C:3:0|GAP:C:0:0|ID:N:4:0\nabc||12\nxyz||34\n"},
      {"a column amended", [](Tdbf& t) { return t.AmendColumn(0, ftString, 6, 0, "id"); },
       "ID:C:6:0|GAP:C:0:0|NAME:C:3:0\n12||abc\n34||xyz\n"},
      {"a column deleted", [](Tdbf& t) { return t.DeleteColumn(2); }, "ID:N:4:0|GAP:C:0:0\n12|\n34|\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const std::string f = testenv::writeFile("slack_copy.dbf", testenv::readFile(file));
    Tdbf t;
    t.setfname(f);
    ASSERT_EQ(t.getcols(), 3);
    ASSERT_TRUE(c.op(t));
    t.setfname("");
    EXPECT_EQ(dbfread(f), c.want);
  }
  const std::string def = testenv::writeFile("slack_defs.txt", "EXTRA,5,N,1\n");
  const std::string f = testenv::writeFile("slack_copy.dbf", testenv::readFile(file));
  Tdbf t;
  t.setfname(f);
  ASSERT_TRUE(t.appendcolumns(def));
  t.setfname("");
  EXPECT_EQ(dbfread(f), "ID:N:4:0|GAP:C:0:0|NAME:C:3:0|EXTRA:N:5:1\n12||abc|0.0\n34||xyz|0.0\n");
}

// Field names a rewrite could not write again are said at opening; values stay editable.
TEST_F(DbfTest, TablesWhoseColumnsCannotBeRewrittenSaySoAtOpening) {
  std::string good = bytes(sample());
  for (const char* name : {"", "A,B"}) {
    SCOPED_TRACE(name);
    std::string b = good;
    std::memset(&b[32], 0, 11);
    std::memcpy(&b[32], name, std::strlen(name));
    const std::string f = testenv::writeFile("names.dbf", b);
    Tdbf t;
    t.setfname(f);
    ASSERT_EQ(t.getcols(), 5);
    EXPECT_NE(t.restructureBlock().find("field 1"), std::string::npos) << t.restructureBlock();
    EXPECT_TRUE(t.setIntegerValue(1, 0, 5));
    EXPECT_FALSE(t.InsertColumn(0, ftString, 5, 0, "x"));
    EXPECT_NE(t.err().find(t.restructureBlock()), std::string::npos) << t.err();
    EXPECT_FALSE(t.DeleteColumn(2));
    EXPECT_EQ(t.generateDefinition(path("def.txt"), -1, -1, 0, 0, ""), -1);
    EXPECT_EQ(t.getInteger(1, 0), 5);
  }
}

TEST_F(DbfTest, DefinitionsOfAChangedTable) {
  std::string f = sample();
  Tdbf t;
  t.setfname(f);
  const std::string def = path("def.txt");
  const std::string all = "NAME,20,C,0\r\nCOUNT,10,N,0\r\nPRICE,16,N,2\r\nOK,1,L,0\r\nDAY,8,D,0\r\n";
  struct Case { const char* id; int col, type, width, dplaces; int result; std::string lines; } cases[] = {
      {"none left out", -1, -1, 0, 0, 0, all},
      {"one left out", 1, -1, 0, 0, 0, "NAME,20,C,0\r\nPRICE,16,N,2\r\nOK,1,L,0\r\nDAY,8,D,0\r\n"},
      {"an integer first", 0, ftInteger, 3, 0, 12, "NEW_ONE,12,N,0\r\n" + all},
      {"a real last", 5, ftDouble, 0, 3, 15, all + "NEW_ONE,15,N,3\r\n"},
      {"a time replaces the second", 10001, ftTime, 9, 0, 9,
       "NAME,20,C,0\r\nNEW_ONE,9,C,0\r\nPRICE,16,N,2\r\nOK,1,L,0\r\nDAY,8,D,0\r\n"},
      {"a logical before the date", 4, ftBoolean, 7, 0, 1,
       "NAME,20,C,0\r\nCOUNT,10,N,0\r\nPRICE,16,N,2\r\nOK,1,L,0\r\nNEW_ONE,1,L,0\r\nDAY,8,D,0\r\n"},
      {"a date", 0, ftDate, 3, 0, 8, "NEW_ONE,8,D,0\r\n" + all},
      {"beyond the columns", 6, ftString, 5, 0, -1, ""},
      {"no such column left out", 9, -1, 0, 0, -1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    std::remove(def.c_str());
    EXPECT_EQ(t.generateDefinition(def, c.col, c.type, c.width, c.dplaces, "new one"), c.result);
    EXPECT_EQ(testenv::readFile(def), c.lines);
  }

  // Amended to a time or date-time: a text field of the given width, the values kept.
  ASSERT_TRUE(t.AmendColumn(1, ftDateTime, 14, 0, "when"));
  ASSERT_TRUE(t.AmendColumn(0, ftTime, 12, 0, "at"));
  EXPECT_EQ(t.ColumnType(1), ftString);
  EXPECT_EQ(t.ColumnWidth(1), 14);
  EXPECT_EQ(t.ColumnWidth(0), 12);
  EXPECT_EQ(t.getString(1, 1), "-7");
  EXPECT_EQ(t.getString(0, 0), "Zürich");
  if (have("/usr/bin/python3 -c 'import dbfread'")) {
    t.setfname("");
    EXPECT_EQ(dbfread(f).substr(0, 28), "AT:C:12:0|WHEN:C:14:0|PRICE:");
  }
}

// An edit stopped once its journal is written is finished by the next opening; a damaged
// journal is no edit.
TEST_F(DbfTest, TheJournalFinishesAnEditAKillInterrupted) {
  std::string f = sample();
  const std::string before = bytes(f);
  struct Case {
    const char* id;
    std::function<bool(Tdbf&)> op;
    std::function<void(Tdbf&)> check;
  } cases[] = {
      {"a value", [](Tdbf& t) { return t.setStringValue(0, 0, "new name") && !t.getString(0, 1).empty(); },
       [](Tdbf& t) { EXPECT_EQ(t.getString(0, 0), "new name"); }},
      {"a deleted row", [](Tdbf& t) { return t.deleteRow(0); },
       [](Tdbf& t) { EXPECT_EQ(t.records(), 2); EXPECT_EQ(t.getInteger(1, 0), -7); }},
      {"an inserted copy", [](Tdbf& t) { return t.insertRowAsCopy(2); },
       [](Tdbf& t) { EXPECT_EQ(t.records(), 4); EXPECT_EQ(t.getInteger(1, 2), 0); EXPECT_EQ(t.getInteger(1, 1), -7); }},
      {"swapped rows", [](Tdbf& t) { return t.Swaprows(0, 2); },
       [](Tdbf& t) { EXPECT_EQ(t.getInteger(1, 2), 42); EXPECT_EQ(t.getString(0, 0), ""); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    testenv::writeFile(f.substr(testenv::tempDir().size()), before);
    {
      Tdbf t;
      t.setfname(f);
      Tdbf::stopAfterJournalForTesting();
      c.op(t);
    }
    EXPECT_TRUE(have("test -f '" + Tdbf::journalName(f) + "'"));
    Tdbf t;
    t.setfname(f);
    EXPECT_FALSE(have("test -f '" + Tdbf::journalName(f) + "'"));
    c.check(t);
    EXPECT_EQ(bytes(f)[4], char(t.records()));
  }
  // Damaged: ignored and removed, the table as it stood.
  testenv::writeFile(f.substr(testenv::tempDir().size()), before);
  {
    Tdbf t;
    t.setfname(f);
    Tdbf::stopAfterJournalForTesting();
    t.deleteRow(1);
  }
  std::string j = bytes(Tdbf::journalName(f));
  j[j.size() / 2] ^= 0x55;
  testenv::writeFile(Tdbf::journalName(f).substr(testenv::tempDir().size()), j);
  Tdbf t;
  t.setfname(f);
  EXPECT_EQ(t.records(), 3);
  EXPECT_EQ(bytes(f), before);
  EXPECT_FALSE(have("test -f '" + Tdbf::journalName(f) + "'"));
}

// Repeated kills during value edits, inserted and deleted rows and swaps of records that cross
// page boundaries: each table left behind, once opened again, reads whole in dbfread with every
// record old or new, never half of each.
TEST_F(DbfTest, KilledEditsLeaveEveryRecordOldOrNew) {
  if (!have("/usr/bin/python3 -c 'import dbfread'")) GTEST_SKIP() << "python3-dbfread missing";
  const std::string f = testenv::tempDir() + "kills/edited.dbf";
  testenv::writeFile("kills/.keep", "");
  {
    TdbfMake m;
    m.add("id", 'N', 6, 0);
    for (const char* name : {"a", "b", "c"}) m.add(name, 'C', 250, 0);
    ASSERT_TRUE(m.save(f));
    Tdbf t;
    t.setfname(f);
    for (int r = 0; r < 160; ++r) {
      ASSERT_EQ(t.addrow(), r);
      t.setIntegerValue(0, r, r);
      for (int c = 1; c <= 3; ++c) t.setStringValue(c, r, "r" + std::to_string(r) + " v0 " + std::string(200, char('a' + r % 26)));
    }
  }
  std::vector<std::string> copies;
  for (int round = 0; round < 16; ++round) {
    int progress[2];
    ASSERT_EQ(pipe(progress), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(progress[0]);
      Tdbf t;
      t.setfname(f);
      for (int v = 1;; ++v) {
        const int row = (v * 7 + round) % t.records();
        switch (v % 4) {
          case 2: t.Swaprows(row, (row + 5) % t.records()); break;
          case 3:
            if (t.records() < 170) t.insertRowAsCopy(row);
            else t.deleteRow(row);
            break;
          default: {
            const std::string value = "r" + t.getString(0, row) + " v" + std::to_string(v) + " " + std::string(size_t(100 + v % 120), 'x');
            for (int c = 1; c <= 3; ++c) t.setStringValue(c, row, value);
            (void)t.getString(1, (row + 1) % t.records());  // the edited record goes back to the file
          }
        }
        if (write(progress[1], "x", 1) != 1) _exit(3);
      }
    }
    close(progress[1]);
    char c;
    for (int n = 0; n < 1 + round % 5; ++n) ASSERT_EQ(read(progress[0], &c, 1), 1);
    usleep(useconds_t(round % 4 * 150));
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    close(progress[0]);
    Tdbf t;
    t.setfname(f);  // finishes an edit the kill left in the journal
    t.setfname("");
    copies.push_back(testenv::writeFile("kills/round" + std::to_string(round) + ".dbf", testenv::readFile(f)));
  }
  std::string files, want;
  for (const auto& file : copies) {
    files += " '" + file + "'";
    want += "ok\n";
  }
  EXPECT_EQ(run("/usr/bin/python3 -c \"import dbfread,sys,os\n"
                "for f in sys.argv[1:]:\n"
                "  t=dbfread.DBF(f,encoding='cp850')\n"
                "  recs=list(t)\n"
                "  whole=(os.path.getsize(f)-t.header.headerlen)//t.header.recordlen==len(recs)\n"
                "  bad=[r for r in recs if not (r['A']==r['B']==r['C'] and r['A'].startswith('r%d v' % r['ID']))]\n"
                "  print('ok' if whole and not bad else f+' '+str(len(recs))+' '+str(bad[:1]))\"" + files),
            want);
}

// A new record is blanks in every field until set: readers take them for nulls, where NUL bytes
// made them refuse the whole table.
TEST_F(DbfTest, NewRecordsAreBlanksThatReadersAccept) {
  if (!have("/usr/bin/python3 -c 'import dbfread'")) GTEST_SKIP() << "python3-dbfread missing";
  std::string f = sample();
  {
    Tdbf t;
    t.setfname(f);
    const int added = t.addrow();
    ASSERT_EQ(added, 3);
    EXPECT_TRUE(t.setStringValue(0, added, "only the name"));
    ASSERT_TRUE(t.insertRow(1));
    const int again = t.addrowWithData(" short");  // a record shorter than the table's
    ASSERT_EQ(again, 5);
    EXPECT_EQ(t.getString(0, again), "short");
    EXPECT_EQ(t.getString(1, again), "0");
  }
  const std::string b = bytes(f);
  const size_t rec = 1 + 20 + 10 + 16 + 1 + 8, first = 32 * 6 + 1;
  EXPECT_EQ(b.substr(first + rec, rec), std::string(rec, ' '));  // the inserted record
  EXPECT_EQ(b.substr(first + 4 * rec + 14, rec - 14), std::string(rec - 14, ' '));
  EXPECT_EQ(dbfread(f),
            "NAME:C:20:0|COUNT:N:10:0|PRICE:N:16:2|OK:L:1:0|DAY:D:8:0\n"
            "Zürich|42|3.14|True|2023-06-13\n"
            "|None|None|None|None\n"
            "O'Brien, \"Jo\"|-7|0.5|False|2024-02-29\n"
            "|0|1234.5|True|1999-12-31\n"
            "only the name|None|None|None|None\n"
            "short|None|None|None|None\n");
  if (have("command -v ogrinfo")) {
    int status = 0;
    const std::string info = run("ogrinfo -ro -al -oo ENCODING=CP850 '" + f + "' 2>&1", &status);
    EXPECT_EQ(status, 0) << info;
    EXPECT_EQ(info.find("ERROR"), std::string::npos) << info;
    EXPECT_NE(info.find("NAME (String) = only the name"), std::string::npos) << info;
  }
}

// A table with a memo file: NAME C 6, NOTE M 10, SIZE N 5; the first record's note is 700
// characters long, the second's short, the third has none. Version 0x83 is dBase III (".dbt" of
// 512-byte blocks, notes ended by 0x1A), 0x8B dBase IV (".dbt", each note led by its length),
// 0xF5 FoxPro (".fpt" of 64-byte blocks, big-endian numbers).
struct MemoTable {
  static std::string make(const std::string& folder, uint8_t version = 0x83) {
    std::string h(32 + 3 * 32 + 1, '\0');
    h[0] = char(version);
    h[4] = 3;
    h[8] = char(h.size());
    h[10] = 1 + 6 + 10 + 5;
    auto field = [&](int i, const char* name, char type, int width) {
      std::memcpy(&h[size_t(32 + 32 * i)], name, std::strlen(name));
      h[size_t(32 + 32 * i + 11)] = type;
      h[size_t(32 + 32 * i + 16)] = char(width);
    };
    field(0, "NAME", 'C', 6);
    field(1, "NOTE", 'M', 10);
    field(2, "SIZE", 'N', 5);
    h.back() = 0x0D;
    const bool fox = version == 0xF5;
    const size_t block = fox ? 64 : 512;
    auto be32 = [](uint32_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; };
    auto le32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    std::string memo(512, '\0');
    std::vector<size_t> at;
    for (const std::string& text : {longNote(), std::string("short note")}) {
      at.push_back(memo.size() / block);
      std::string b = fox ? be32(1) + be32(uint32_t(text.size())) + text
                    : version == 0x83 ? text + "\x1a\x1a"
                                      : std::string("\xff\xff\x08\x08") + le32(uint32_t(text.size() + 8)) + text + "\x1f\x1f";
      b.resize((b.size() + block - 1) / block * block, '\0');
      memo += b;
    }
    if (fox) memo.replace(0, 4, be32(uint32_t(memo.size() / block))), memo[7] = char(block);
    else memo.replace(0, 4, le32(uint32_t(memo.size() / block)));
    char records[3 * 22 + 1];
    std::snprintf(records, sizeof records, " first %10zu   12 secnd %10zu    7 third               9", at[0], at[1]);
    testenv::writeFile(folder + (fox ? "notes.fpt" : "notes.dbt"), memo);
    return testenv::writeFile(folder + "notes.dbf", h + records);
  }
  static std::string longNote() {
    std::string s;
    for (int i = 0; s.size() < 700; ++i) s += "line " + std::to_string(i) + " of a long note; ";
    return s;
  }
};

// Column rewrites keep a memo field a memo: its letter, its block numbers and the version byte
// that names the memo file, so that readers still reach every note.
TEST_F(DbfTest, ColumnRewritesKeepMemoFields) {
  if (!have("/usr/bin/python3 -c 'import dbfread'")) GTEST_SKIP() << "python3-dbfread missing";
  const std::string notes = "['" + MemoTable::longNote() + "', 'short note', None]\n";
  struct Case {
    const char* id;
    std::function<bool(Tdbf&)> op;
    std::string fields;  // as dbfread lists them
  } cases[] = {
      {"a column inserted first", [](Tdbf& t) { return t.InsertColumn(0, ftInteger, 0, 0, "id"); }, "ID:N:12|NAME:C:6|NOTE:M:10|SIZE:N:5"},
      {"a column added last", [](Tdbf& t) { return t.AddColumn(ftString, 4, 0, "code"); }, "NAME:C:6|NOTE:M:10|SIZE:N:5|CODE:C:4"},
      {"the first column deleted", [](Tdbf& t) { return t.DeleteColumn(0); }, "NOTE:M:10|SIZE:N:5"},
      {"the last column deleted", [](Tdbf& t) { return t.DeleteColumn(2); }, "NAME:C:6|NOTE:M:10"},
      {"a text column widened", [](Tdbf& t) { return t.AmendColumn(0, ftString, 12, 0, "name"); }, "NAME:C:12|NOTE:M:10|SIZE:N:5"},
      {"a number column made real", [](Tdbf& t) { return t.AmendColumn(2, ftDouble, 0, 2, "size"); }, "NAME:C:6|NOTE:M:10|SIZE:N:14"},
      {"the memo renamed", [](Tdbf& t) { return t.AmendColumn(1, ftString, 10, 0, "remark"); }, "NAME:C:6|REMARK:M:10|SIZE:N:5"},
      {"columns swapped", [](Tdbf& t) { return t.swapColumns(1, 2); }, "NAME:C:6|SIZE:N:5|NOTE:M:10"},
  };
  for (const uint8_t version : {0x83, 0x8B, 0xF5})
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id + (" in version " + std::to_string(version)));
    const std::string f = MemoTable::make("memo" + std::to_string(version) + "/", version);
    Tdbf t;
    t.setfname(f);
    ASSERT_EQ(t.getcols(), 3);
    ASSERT_TRUE(c.op(t)) << t.err();
    t.setfname("");
    EXPECT_EQ(uint8_t(bytes(f)[0]), version);
    EXPECT_EQ(run("/usr/bin/python3 -c \"import dbfread,sys\n"
                  "t=dbfread.DBF(sys.argv[1])\n"
                  "print('|'.join(f.name+':'+f.type+':'+str(f.length) for f in t.fields))\n"
                  "m=[f.name for f in t.fields if f.type=='M'][0]\n"
                  "print([r[m] for r in t])\" '" + f + "'"),
              c.fields + "\n" + notes);
  }
  // The memo field itself: another type would cut its notes off, so it is refused; deleted, the
  // table no longer names a memo file.
  const std::string f = MemoTable::make("memo/");
  Tdbf t;
  t.setfname(f);
  EXPECT_FALSE(t.AmendColumn(1, ftInteger, 10, 0, "note"));
  EXPECT_NE(t.err().find("NOTE"), std::string::npos) << t.err();
  ASSERT_TRUE(t.DeleteColumn(1));
  t.setfname("");
  EXPECT_EQ(bytes(f)[0], 3);
  EXPECT_EQ(dbfread(f), "NAME:C:6:0|SIZE:N:5:0\nfirst|12\nsecnd|7\nthird|9\n");
}

// A memo field holds the block number of its note: a text written into it would make readers
// refuse the whole table, so only a block number or nothing is taken. An extract keeps the
// block numbers and so takes the memo file along, and a memo field new to a table brings an
// empty memo file, so that readers open every such table.
TEST_F(DbfTest, MemoFieldsStayReadableToOtherReaders) {
  if (!have("/usr/bin/python3 -c 'import dbfread'")) GTEST_SKIP() << "python3-dbfread missing";
  // The notes, by row, as dbfread reads them ("long" for the 700-character one).
  const auto notes = [](const std::string& f) {
    return run("/usr/bin/python3 -c \"import dbfread,sys\n"
               "t=dbfread.DBF(sys.argv[1])\n"
               "m=[f.name for f in t.fields if f.type=='M']\n"
               "print(hex(t.header.dbversion), [['long' if v and len(v) > 600 else v for v in (r[n] for n in m)] for r in t])\" '" +
               f + "' 2>&1");
  };
  {
    const std::string f = MemoTable::make("memo-edits/");
    Tdbf t;
    t.setfname(f);
    EXPECT_FALSE(t.setStringValue(1, 0, "a new note"));
    EXPECT_NE(t.err().find("NOTE"), std::string::npos) << t.err();
    EXPECT_FALSE(t.setBooleanValue(1, 1, true));
    EXPECT_TRUE(t.setStringValue(1, 1, ""));   // the note let go
    EXPECT_TRUE(t.setStringValue(1, 2, "3"));  // the second note linked to the third row too
    t.setfname("");
    EXPECT_EQ(notes(f), "0x83 [['long'], [None], ['short note']]\n");
  }
  // An extract's memo file is the table's own, in its format and under the name readers of
  // that format look for.
  for (const uint8_t version : {0x83, 0x8B, 0xF5}) {
    SCOPED_TRACE(int(version));
    const std::string folder = testenv::tempDir() + "memo-extract" + std::to_string(version) + "/";
    const std::string f = MemoTable::make("memo-extract" + std::to_string(version) + "/", version);
    Tdbf t;
    t.setfname(f);
    ASSERT_TRUE(t.makeExtractFromRowNumbers(folder + "picked.dbf", {1, 0}));
    TStringList ids;
    ids.add("third");
    ids.add("secnd");
    ASSERT_TRUE(t.makeExtract(folder + "byid.DBF", ids, 0));
    char v[8];
    std::snprintf(v, sizeof v, "%#x", version);
    EXPECT_EQ(notes(folder + "picked.dbf"), std::string(v) + " [['short note'], ['long']]\n");
    EXPECT_EQ(notes(folder + "byid.DBF"), std::string(v) + " [[None], ['short note']]\n");
    const bool fox = version == 0xF5;
    EXPECT_EQ(platform::isFile(folder + "picked.fpt"), fox);
    EXPECT_EQ(platform::isFile(folder + "byid.FPT"), fox);
    EXPECT_EQ(platform::isFile(folder + "picked.dbt"), !fox);
  }
  {
    const std::string f = path("plain.dbf");
    TdbfMake m;
    m.add("name", 'C', 6, 0);
    ASSERT_TRUE(m.save(f));
    Tdbf t;
    t.setfname(f);
    t.setStringValue(0, t.addrow(), "one");
    const std::string def = testenv::writeFile("memo-def.txt", "NOTE,10,M,0\r\n");
    ASSERT_TRUE(t.appendcolumns(def)) << t.err();
    t.setfname("");
    EXPECT_EQ(notes(f), "0x83 [[None]]\n");
    TdbfMake made;
    made.add("name", 'C', 6, 0);
    made.add("remark", 'M', 10, 0);
    const std::string g = path("made.dbf");
    ASSERT_TRUE(made.save(g));
    EXPECT_EQ(notes(g), "0x83 []\n");
  }
}

// A table reached through a link keeps its memo file beside itself: edits check their block
// numbers there, extracts take it along, a memo field new to the table brings one there, and a
// new table written through a link gets its memo file beside the file it writes.
TEST_F(DbfTest, ATableReachedThroughALinkFindsItsMemoFileBesideItself) {
  if (!have("/usr/bin/python3 -c 'import dbfread'")) GTEST_SKIP() << "python3-dbfread missing";
  const auto notes = [](const std::string& f) {
    return run("/usr/bin/python3 -c \"import dbfread,sys\n"
               "t=dbfread.DBF(sys.argv[1])\n"
               "m=[f.name for f in t.fields if f.type=='M']\n"
               "print([['long' if v and len(v) > 600 else v for v in (r[n] for n in m)] for r in t])\" '" + f + "' 2>&1");
  };
  for (const uint8_t version : {0x83, 0x8B, 0xF5}) {
    SCOPED_TRACE(int(version));
    const std::string v = std::to_string(version), links = testenv::tempDir() + "links" + v + "/";
    const std::string real = MemoTable::make("real" + v + "/", version);
    testenv::writeFile("links" + v + "/.keep", "");
    ASSERT_EQ(symlink(real.c_str(), (links + "notes.dbf").c_str()), 0);
    Tdbf t;
    t.setfname(links + "notes.dbf");
    ASSERT_TRUE(t.writable());
    EXPECT_TRUE(t.setStringValue(1, 2, t.getString(1, 1))) << t.err();  // the second note linked to the third row too
    ASSERT_TRUE(t.commit());
    EXPECT_EQ(notes(real), "[['long'], ['short note'], ['short note']]\n");
    // An extract through the link, and one written through a link of its own.
    const std::string elsewhere = testenv::tempDir() + "elsewhere" + v + "/";
    testenv::writeFile("elsewhere" + v + "/.keep", "");
    ASSERT_EQ(symlink((elsewhere + "picked.dbf").c_str(), (links + "picked.dbf").c_str()), 0);
    ASSERT_TRUE(t.makeExtractFromRowNumbers(links + "picked.dbf", {1, 0})) << t.err();
    EXPECT_EQ(notes(elsewhere + "picked.dbf"), "[['short note'], ['long']]\n");
    EXPECT_FALSE(std::filesystem::exists(links + "picked.dbt") || std::filesystem::exists(links + "picked.fpt"));
    t.setfname("");
    EXPECT_FALSE(std::filesystem::exists(links + "notes.dbt") || std::filesystem::exists(links + "notes.fpt"));
  }
  // A memo field added through a link, and a table with one made through a link.
  const std::string real = testenv::tempDir() + "plain/t.dbf", link = testenv::tempDir() + "linked/t.dbf";
  testenv::writeFile("plain/.keep", "");
  testenv::writeFile("linked/.keep", "");
  TdbfMake m;
  m.add("name", 'C', 6, 0);
  ASSERT_TRUE(m.save(real));
  ASSERT_EQ(symlink(real.c_str(), link.c_str()), 0);
  Tdbf t;
  t.setfname(link);
  t.setStringValue(0, t.addrow(), "one");
  ASSERT_TRUE(t.appendcolumns(testenv::writeFile("memo-def.txt", "NOTE,10,M,0\r\n"))) << t.err();
  t.setfname("");
  EXPECT_EQ(notes(real), "[[None]]\n");
  EXPECT_TRUE(platform::isFile(testenv::tempDir() + "plain/t.dbt"));
  const std::string made = testenv::tempDir() + "plain/made.dbf";
  ASSERT_EQ(symlink(made.c_str(), (testenv::tempDir() + "linked/made.dbf").c_str()), 0);
  TdbfMake withMemo;
  withMemo.add("remark", 'M', 10, 0);
  ASSERT_TRUE(withMemo.save(testenv::tempDir() + "linked/made.dbf"));
  EXPECT_EQ(notes(made), "[]\n");
  for (const auto& e : std::filesystem::directory_iterator(testenv::tempDir() + "linked"))
    EXPECT_TRUE(e.is_symlink() || e.path().filename() == ".keep") << e.path();
}

// Integers are written by their own digits, the 64-bit extremes and 2^53 + 1 among them, as
// readers read them back; one too wide for its field is refused.
TEST_F(DbfTest, IntegersKeepEveryDigit) {
  if (!have("/usr/bin/python3 -c 'import dbfread'")) GTEST_SKIP() << "python3-dbfread missing";
  const std::string f = path("integers.dbf");
  TdbfMake m;
  m.add("whole", 'N', 20, 0);
  m.add("cents", 'N', 22, 2);
  ASSERT_TRUE(m.save(f));
  Tdbf t;
  t.setfname(f);
  const int64_t values[] = {INT64_MIN, INT64_MAX, 9007199254740993, -9007199254740993, -1};
  for (int64_t v : values) {
    const int r = t.addrow();
    EXPECT_TRUE(t.setIntegerValue(0, r, v)) << v;
    EXPECT_TRUE(t.setIntegerValue(1, r, v / 100)) << v;
  }
  EXPECT_FALSE(t.setIntegerValue(1, t.addrow(), INT64_MIN));  // 23 characters with its decimals
  t.setfname("");
  // Numbers read as decimals, not through a double.
  EXPECT_EQ(run("/usr/bin/python3 -c \"import dbfread,sys,decimal\n"
                "class P(dbfread.FieldParser):\n"
                "  def parseN(self, field, data):\n"
                "    s = data.strip().decode()\n"
                "    return decimal.Decimal(s) if s and '*' not in s else None\n"
                "for r in dbfread.DBF(sys.argv[1], parserclass=P): print(r['WHOLE'], r['CENTS'])\" '" + f + "'"),
            "-9223372036854775808 -92233720368547758.00\n9223372036854775807 92233720368547758.00\n"
            "9007199254740993 90071992547409.00\n-9007199254740993 -90071992547409.00\n-1 0.00\nNone None\n");
}

// Each value goes in as its field's kind holds it, or is refused with the reason and the field
// keeps what it held: readers refuse a whole table for one field they cannot read. Texts are cut
// at a character's end in a double-byte code page; dates have eight digits, years 1 to 9999;
// logical fields read T and Y as yes, F and N as no, "?" and blank as unset.
TEST_F(DbfTest, ValuesOfTheWrongKindAreRefusedWithAReason) {
  if (!have("/usr/bin/python3 -c 'import dbfread'")) GTEST_SKIP() << "python3-dbfread missing";
  const std::string f = path("kinds.dbf");
  TdbfMake m;
  m.codepage = "windows-936";
  m.add("text", 'C', 5, 0);
  m.add("num", 'N', 10, 2);
  m.add("flo", 'F', 8, 1);
  m.add("ok", 'L', 1, 0);
  m.add("day", 'D', 8, 0);
  ASSERT_TRUE(m.save(f));
  struct Case {
    const char* id;
    int col;
    std::function<bool(Tdbf&, int row)> op;
    std::string read;  // dbfread's value, or what the refusal says
  } cases[] = {
      {"whole characters", 0, [](Tdbf& t, int r) { return t.setStringValue(0, r, "中文字"); }, "中文"},
      {"a lead byte left out", 0, [](Tdbf& t, int r) { return t.setStringValue(0, r, "a中文字"); }, "a中文"},
      {"letters after digits", 1, [](Tdbf& t, int r) { return t.setStringValue(1, r, "12abc"); }, "is no number"},
      {"a number with blanks", 1, [](Tdbf& t, int r) { return t.setStringValue(1, r, " -42.5 "); }, "-42.5"},
      {"a decimal comma", 1, [](Tdbf& t, int r) { return t.setStringValue(1, r, "3,25"); }, "3.25"},
      {"a number too wide", 1, [](Tdbf& t, int r) { return t.setStringValue(1, r, "12345678901"); }, "does not fit"},
      {"a float", 2, [](Tdbf& t, int r) { return t.setStringValue(2, r, "1.5"); }, "1.5"},
      {"a float that is a word", 2, [](Tdbf& t, int r) { return t.setStringValue(2, r, "one"); }, "is no number"},
      {"maybe", 3, [](Tdbf& t, int r) { return t.setStringValue(3, r, "maybe"); }, "is no logical value"},
      {"t", 3, [](Tdbf& t, int r) { return t.setStringValue(3, r, "t"); }, "True"},
      {"true", 3, [](Tdbf& t, int r) { return t.setStringValue(3, r, "true"); }, "True"},
      {"n", 3, [](Tdbf& t, int r) { return t.setStringValue(3, r, "n"); }, "False"},
      {"unset", 3, [](Tdbf& t, int r) { return t.setStringValue(3, r, "?"); }, "None"},
      {"year 999", 4, [](Tdbf& t, int r) { return t.setDateValue(4, r, 999, 1, 1); }, "0999-01-01"},
      {"year 9999", 4, [](Tdbf& t, int r) { return t.setStringValue(4, r, "9999-12-31"); }, "9999-12-31"},
      {"year 12345", 4, [](Tdbf& t, int r) { return t.setDateValue(4, r, 12345, 1, 1); }, "is no date a dBase table holds"},
      {"year 0", 4, [](Tdbf& t, int r) { return t.setDateValue(4, r, 0, 1, 1); }, "is no date a dBase table holds"},
      {"30 February", 4, [](Tdbf& t, int r) { return t.setStringValue(4, r, "2023-02-30"); }, "is no date a dBase table holds"},
      {"30 February in digits", 4, [](Tdbf& t, int r) { return t.setStringValue(4, r, "20230230"); }, "is no date a dBase table holds"},
      {"a word in a date", 4, [](Tdbf& t, int r) { return t.setStringValue(4, r, "tomorrow"); }, "is no date (eight digits"},
      {"year, month and day", 4, [](Tdbf& t, int r) { return t.setStringValue(4, r, "0999 December 31"); }, "0999-12-31"},
  };
  std::string want;
  {
    Tdbf t;
    t.setfname(f);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.id);
      const int r = t.addrow();
      const bool refused = c.read.find(' ') != std::string::npos;
      EXPECT_EQ(c.op(t, r), !refused);
      if (refused) {
        EXPECT_NE(t.err().find(c.read), std::string::npos) << t.err();
      }
      std::string row[] = {"", "None", "None", "None", "None"};
      if (!refused) row[c.col] = c.read;
      want += row[0] + "|" + row[1] + "|" + row[2] + "|" + row[3] + "|" + row[4] + "\n";
    }
  }
  EXPECT_EQ(run("/usr/bin/python3 -c \"import dbfread,sys\n"
                "t=dbfread.DBF(sys.argv[1],char_decode_errors='strict')\n"
                "for r in t: print('|'.join(str(v) for v in r.values()))\" '" + f + "' 2>&1"),
            want);

  // A row's logical values as dBase and other readers take them.
  Tdbf t;
  t.setfname(f);
  const std::pair<const char*, const char*> logical[] = {{"T", "yes"}, {"t", "yes"}, {"Y", "yes"}, {"y", "yes"}, {"F", "no"},
                                                         {"f", "no"}, {"N", "no"}, {"n", "no"}, {"?", ""}, {"", ""}};
  for (auto [stored, read] : logical) {
    ASSERT_TRUE(t.setStringValue(3, 0, stored)) << stored;
    EXPECT_EQ(t.getRow(0)[3], read) << stored;
  }
}

// An amended column keeps every value or refuses the change: a number changing its width carries
// its digits as text, a date text with a year before 1000 becomes eight digits, a logical field
// becomes Yes, No or nothing, a value too wide or no date refuses, and no change takes a name the
// table has (readers would lose one of two columns of a name).
TEST_F(DbfTest, AmendedColumnsKeepEveryValueOrRefuse) {
  if (!have("/usr/bin/python3 -c 'import dbfread'")) GTEST_SKIP() << "python3-dbfread missing";
  const auto read = [](const std::string& f) {
    return run("/usr/bin/python3 -c \"import dbfread,sys,decimal\n"
               "class P(dbfread.FieldParser):\n"
               "  def parseN(self, field, data):\n"
               "    s = data.strip().decode()\n"
               "    return decimal.Decimal(s) if s else None\n"
               "t=dbfread.DBF(sys.argv[1], parserclass=P)\n"
               "print('|'.join(f.name+':'+f.type+':'+str(f.length)+'.'+str(f.decimal_count) for f in t.fields))\n"
               "for r in t: print('|'.join(str(v) for v in r.values()))\" '" + f + "' 2>&1");
  };
  const auto table = [&](const std::string& f) {
    TdbfMake m;
    m.add("big", 'N', 19, 9);
    m.add("when", 'C', 10, 0);
    m.add("flag", 'L', 1, 0);
    EXPECT_TRUE(m.save(f));
    Tdbf t;
    t.setfname(f);
    const char* rows[][3] = {{"123456789.123456789", "0999-12-31", "T"}, {"-0.5", "20240229", "?"}, {"", "", "f"}, {"7", "1 jan 2", ""}};
    for (auto& r : rows) {
      const int row = t.addrow();
      for (int c = 0; c < 3; ++c) EXPECT_TRUE(t.setStringValue(c, row, r[c])) << r[c] << " " << t.err();
    }
  };
  const std::string before =
      "BIG:N:19.9|WHEN:C:10.0|FLAG:L:1.0\n123456789.123456789|0999-12-31|True\n-0.5|20240229|None\nNone||False\n7|1 jan 2|None\n";
  struct Case {
    const char* id;
    std::function<bool(Tdbf&)> op;
    std::string read;  // after; a refusal's reason when it has no line break
  } cases[] = {
      {"a number widened", [](Tdbf& t) { return t.AmendColumn(0, ftDouble, 0, 9, "big"); },
       "BIG:N:21.9|WHEN:C:10.0|FLAG:L:1.0\n123456789.123456789|0999-12-31|True\n-0.500000000|20240229|None\nNone||False\n7.000000000|1 jan 2|None\n"},
      {"a number with fewer decimals", [](Tdbf& t) { return t.AmendColumn(0, ftDouble, 0, 2, "big"); },
       "BIG:N:14.2|WHEN:C:10.0|FLAG:L:1.0\n123456789.12|0999-12-31|True\n-0.50|20240229|None\nNone||False\n7.00|1 jan 2|None\n"},
      {"a number rounded to a whole", [](Tdbf& t) { return t.AmendColumn(0, ftInteger, 0, 0, "big"); },
       "BIG:N:12.0|WHEN:C:10.0|FLAG:L:1.0\n123456789|0999-12-31|True\n-1|20240229|None\nNone||False\n7|1 jan 2|None\n"},
      {"a number too wide",
       [](Tdbf& t) {
         return t.AmendColumn(0, ftString, 30, 0, "big") && t.setStringValue(0, 2, "-1234567890123456789012.5") &&
                t.AmendColumn(0, ftDouble, 0, 9, "big");
       },
       "row 2 holds \"-1234567890123456789012.5\", too wide"},
      {"a text with a day that is no date", [](Tdbf& t) { return t.AmendColumn(1, ftDate, 8, 0, "when"); }, "row 3 holds \"1 jan 2\", which is no date"},
      {"logical to text", [](Tdbf& t) { return t.AmendColumn(2, ftString, 4, 0, "flag"); },
       "BIG:N:19.9|WHEN:C:10.0|FLAG:C:4.0\n123456789.123456789|0999-12-31|Yes\n-0.5|20240229|\nNone||No\n7|1 jan 2|\n"},
      {"logical to number", [](Tdbf& t) { return t.AmendColumn(2, ftInteger, 0, 0, "flag"); },
       "BIG:N:19.9|WHEN:C:10.0|FLAG:N:12.0\n123456789.123456789|0999-12-31|1\n-0.5|20240229|None\nNone||0\n7|1 jan 2|None\n"},
      {"a name the table has", [](Tdbf& t) { return t.AmendColumn(2, ftBoolean, 1, 0, "When"); }, "has a column WHEN already"},
      {"a name the table has, inserted", [](Tdbf& t) { return t.InsertColumn(0, ftString, 4, 0, "flag"); }, "has a column FLAG already"},
      {"a name the table has, renamed", [](Tdbf& t) { return t.renameColumn(0, "flag"); }, "has a column FLAG already"},
      {"a long name that is the same when cut", [](Tdbf& t) { return t.renameColumn(1, "longer_name_a") && t.renameColumn(0, "longer_name_b"); },
       "has a column LONGER_NAME already"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const std::string f = path("amended.dbf");
    table(f);
    ASSERT_EQ(read(f), before);
    Tdbf t;
    t.setfname(f);
    const bool refused = c.read.find('\n') == std::string::npos;
    EXPECT_EQ(c.op(t), !refused) << t.err();
    if (refused) {
      EXPECT_NE(t.err().find(c.read), std::string::npos) << t.err();
    }
    t.setfname("");
    if (!refused) {
      EXPECT_EQ(read(f), c.read);
    }
  }
  // Dates of years before 1000 in year-month-day, as the text held them.
  const std::string f = path("dates.dbf");
  table(f);
  Tdbf t;
  t.setfname(f);
  ASSERT_TRUE(t.setStringValue(1, 3, ""));
  ASSERT_TRUE(t.AmendColumn(1, ftDate, 8, 0, "when")) << t.err();
  t.setfname("");
  EXPECT_EQ(read(f), "BIG:N:19.9|WHEN:D:8.0|FLAG:L:1.0\n123456789.123456789|0999-12-31|True\n-0.5|2024-02-29|None\nNone|None|False\n7|None|None\n");
}

// Columns appended from a definition file are made as readers take them: a letter in either
// case, a logical field one byte, a date eight (a cut date made every record unreadable), decimals
// within the width; a letter no dBase table knows is refused, the table left as it was.
// Numbers as other programs write them, with an exponent, keep their value when their column is
// amended, and asterisks (a number too wide, which readers read as none) stay none in a number.
TEST_F(DbfTest, AmendedColumnsKeepNumbersOtherProgramsWrote) {
  if (!have("/usr/bin/python3 -c 'import dbfread'")) GTEST_SKIP() << "python3-dbfread missing";
  const auto read = [](const std::string& f, int col) {
    return run("/usr/bin/python3 -c \"import dbfread,sys\n"
               "t=dbfread.DBF(sys.argv[1])\n"
               "f=t.fields[" + std::to_string(col) + "]\n"
               "print(f.type+str(f.length)+'.'+str(f.decimal_count), [r[f.name] for r in t])\" '" + f + "' 2>&1");
  };
  // NUM N 12.3 and TEXT C 8, as another program wrote them.
  const char* rows[][2] = {{"     1.5E+03", "1.5e3"}, {"    -2.5e-02", "T"}, {"************", "?"}, {"   1.234E+06", ""},
                           {"       1E-10", "no"}, {"            ", " "}, {"      0E+005", "y"}, {"       -1.E1", ".5e1"}};
  std::string bytes(32, '\0');
  bytes[0] = 3;
  bytes[4] = char(std::size(rows));
  bytes[8] = 97;
  bytes[10] = 21;
  std::string num(32, '\0'), text(32, '\0');
  num.replace(0, 3, "NUM"), num[11] = 'N', num[16] = 12, num[17] = 3;
  text.replace(0, 4, "TEXT"), text[11] = 'C', text[16] = 8;
  bytes += num + text + "\r";
  for (auto& r : rows) bytes += std::string(" ") + r[0] + (r[1] + std::string(8, ' ')).substr(0, 8);
  struct Case {
    const char* id;
    int col, dType, width, dplaces;
    std::string read;
  } cases[] = {
      {"widened", 0, ftDouble, 0, 3, "N15.3 [1500.0, -0.025, None, 1234000.0, 0.0, None, 0.0, -10.0]"},
      {"to a whole number", 0, ftInteger, 0, 0, "N12.0 [1500, 0, None, 1234000, 0, None, 0, -10]"},
      {"to logical", 0, ftBoolean, 1, 0, "L1.0 [True, True, False, True, True, False, False, True]"},
      // A text that says no number refuses the change rather than become 0.
      {"text to number", 1, ftDouble, 0, 1, "row 1: \"T\" is no number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const std::string f = testenv::writeFile("exponents.dbf", bytes);
    Tdbf t;
    t.setfname(f);
    const bool refused = c.read.rfind("row ", 0) == 0;
    EXPECT_EQ(t.AmendColumn(c.col, c.dType, c.width, c.dplaces, c.col ? "text" : "num"), !refused) << t.err();
    if (refused) {
      EXPECT_NE(t.err().find(c.read), std::string::npos) << t.err();
      continue;
    }
    t.setfname("");
    EXPECT_EQ(read(f, c.col), c.read + "\n");
  }
  // Texts of numbers with an exponent become those numbers.
  std::string texts = bytes;
  for (size_t r = 0; r < std::size(rows); ++r) texts.replace(97 + r * 21 + 13, 8, std::string(r % 2 ? "-2.5e-02" : "1.5e3   "));
  const std::string f = testenv::writeFile("exponents.dbf", texts);
  Tdbf t;
  t.setfname(f);
  ASSERT_TRUE(t.AmendColumn(1, ftDouble, 0, 3, "text")) << t.err();
  t.setfname("");
  EXPECT_EQ(read(f, 1), "N15.3 [1500.0, -0.025, 1500.0, -0.025, 1500.0, -0.025, 1500.0, -0.025]\n");
}

TEST_F(DbfTest, AppendedColumnsAreReadableToOtherReaders) {
  if (!have("/usr/bin/python3 -c 'import dbfread'")) GTEST_SKIP() << "python3-dbfread missing";
  struct Case {
    const char* line;
    bool ok;
    std::string read;  // dbfread's fields and values after the first field
  } cases[] = {
      {"OK,3,L,0", true, "OK:L:1:0\nx|False\n"},
      {"DAY,5,D,0", true, "DAY:D:8:0\nx|" + std::string("today") + "\n"},
      {"small,3,c,0", true, "small:C:3:0\nx|\n"},
      {"AMOUNT,10,N,300", true, "AMOUNT:N:10:8\nx|0.0\n"},
      {"ODD,5,X,0", false, ""},
      {"BINARY,4,I,0", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const std::string f = path("append.dbf");
    TdbfMake m;
    m.add("name", 'C', 4, 0);
    ASSERT_TRUE(m.save(f));
    const std::string before = [&] {
      Tdbf t;
      t.setfname(f);
      t.setStringValue(0, t.addrow(), "x");
      t.setfname("");
      return bytes(f);
    }();
    Tdbf t;
    t.setfname(f);
    EXPECT_EQ(t.appendcolumns(testenv::writeFile("append-def.txt", std::string(c.line) + "\r\n")), c.ok) << t.err();
    EXPECT_EQ(t.err().empty(), c.ok) << t.err();
    t.setfname("");
    if (!c.ok) {
      EXPECT_EQ(bytes(f), before);
      continue;
    }
    std::string read = run("/usr/bin/python3 -c \"import dbfread,sys,datetime\n"
                           "t=dbfread.DBF(sys.argv[1])\n"
                           "print('|'.join(f.name+':'+f.type+':'+str(f.length)+':'+str(f.decimal_count) for f in t.fields[1:]))\n"
                           "for r in t: print('|'.join('today' if v == datetime.date.today() else str(v) for v in r.values()))\" '" + f + "' 2>&1");
    EXPECT_EQ(read, c.read);
  }
}

// A column amended to another type is rebuilt with its values converted, whether or not its
// width changes, so readers still open the table: a logical field one byte wide, a number field
// holding numbers, a date field holding dates or nothing. A value that is no date, a text that is
// no number, or a number too wide for the text field it becomes, refuses the change, the table
// left as it was.
TEST_F(DbfTest, AmendedColumnsStayReadableToOtherReaders) {
  if (!have("/usr/bin/python3 -c 'import dbfread'")) GTEST_SKIP() << "python3-dbfread missing";
  const std::string unchanged = "NAME:C:10|N:N:10\nhello|42\n2024-02-29|20230615\nYes|-1\n";
  struct Case {
    const char* id;
    std::function<bool(Tdbf&)> op;
    std::string read;  // fields, then the rows; the table as it was for a refused change
  } cases[] = {
      {"text to logical, same width", [](Tdbf& t) { return t.AmendColumn(0, ftBoolean, 10, 0, "name"); },
       "NAME:L:1|N:N:10\nFalse|42\nFalse|20230615\nTrue|-1\n"},
      {"text to number, same width", [](Tdbf& t) { return t.AmendColumn(0, ftInteger, 10, 0, "name"); }, unchanged},
      {"text to date, same width", [](Tdbf& t) { return t.AmendColumn(0, ftDate, 10, 0, "name"); }, unchanged},
      {"text to date, wider", [](Tdbf& t) { return t.AmendColumn(0, ftDate, 12, 0, "name"); }, unchanged},
      {"number to date", [](Tdbf& t) { return t.AmendColumn(1, ftDate, 10, 0, "n"); }, unchanged},
      {"number to logical", [](Tdbf& t) { return t.AmendColumn(1, ftBoolean, 10, 0, "n"); },
       "NAME:C:10|N:L:1\nhello|True\n2024-02-29|True\nYes|True\n"},
      {"number to text, same width", [](Tdbf& t) { return t.AmendColumn(1, ftString, 10, 0, "n"); },
       "NAME:C:10|N:C:10\nhello|42\n2024-02-29|20230615\nYes|-1\n"},
      {"number to a text too narrow for it", [](Tdbf& t) { return t.AmendColumn(1, ftString, 4, 0, "n"); }, unchanged},
      {"renamed, same type and width", [](Tdbf& t) { return t.AmendColumn(1, ftInteger, 10, 0, "count"); },
       "NAME:C:10|COUNT:N:10\nhello|42\n2024-02-29|20230615\nYes|-1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const std::string f = path("amend.dbf");
    TdbfMake m;
    m.add("name", 'C', 10, 0);
    m.add("n", 'N', 10, 0);
    ASSERT_TRUE(m.save(f));
    Tdbf t;
    t.setfname(f);
    const std::pair<const char*, int> rows[] = {{"hello", 42}, {"2024-02-29", 20230615}, {"Yes", -1}};
    for (auto [name, n] : rows) {
      const int r = t.addrow();
      t.setStringValue(0, r, name);
      t.setIntegerValue(1, r, n);
    }
    const bool refused = c.read == unchanged;
    EXPECT_EQ(c.op(t), !refused) << t.err();
    if (refused) {
      EXPECT_TRUE(t.err().find("is no date") != std::string::npos || t.err().find("too wide for a text field") != std::string::npos ||
                  t.err().find("is no number") != std::string::npos)
          << t.err();
    }
    t.setfname("");
    EXPECT_EQ(run("/usr/bin/python3 -c \"import dbfread,sys\n"
                  "t=dbfread.DBF(sys.argv[1])\n"
                  "print('|'.join(f.name+':'+f.type+':'+str(f.length) for f in t.fields))\n"
                  "for r in t: print('|'.join(str(v) for v in r.values()))\" '" + f + "' 2>&1"),
              c.read);
  }
}

}  // namespace
