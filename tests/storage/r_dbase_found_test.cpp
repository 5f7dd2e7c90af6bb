// dBase values and code pages that still come out other than the user wrote them: a comma read
// as a decimal point before a group of three, a leading zero group taken for thousands, and a
// .cpg naming its code page by the name GIS programs give it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/os_datatypes.h"
#include "core/r_base.h"
#include "storage/r_dbase.h"
#include "tests/support/testenv.h"

namespace {

struct DbfFound : ::testing::Test {
  void SetUp() override { createOs(); }
  void TearDown() override {
    setenv("LC_ALL", "C.UTF-8", 1);
    freeOs();
  }
  // One text field N of `width` bytes holding `bytes`, language driver byte 0, and a .cpg.
  static std::string textTable(const std::string& name, int width, const std::string& bytes, const std::string& cpg) {
    std::string t = TdbfMake::headerFor({{"N", width, 'C', 0}}, 0);
    t[4] = 1;
    std::string rec = " " + bytes;
    rec.resize(size_t(width) + 1, ' ');
    const std::string f = testenv::writeFile(name + ".dbf", t + rec + "\x1A");
    testenv::writeFile(name + ".cpg", cpg);
    return f;
  }
};

// Texts that do not say one number under the user's locale are refused, or stored as the number
// they say: "1,500" is fifteen hundred to an English eye, one and a half to a German one.
TEST_F(DbfFound, ACommaBeforeThreeDigitsIsNeverTakenForADecimalPointOrGroupedBehindAZero) {
  const struct {
    const char* locale;
    const char* text;
    double wrong;  // what must not be stored
  } cases[] = {
      {"de_CH.UTF-8", "1,500", 1.5},
      {"de_CH.UTF-8", "12,345", 12.345},
      {"it_CH.UTF-8", "1,500", 1.5},
      {"en_US.UTF-8", "0,500", 500},
      {"C.UTF-8", "0,001", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.locale) + " " + c.text);
    TdbfMake m;
    m.add("V", 'N', 10, 2);
    const std::string f = testenv::tempDir() + "n.dbf";
    ASSERT_TRUE(m.save(f));
    setenv("LC_ALL", c.locale, 1);
    Tdbf t;
    t.setfname(f);
    ASSERT_GE(t.addrow(), 0);
    const bool ok = t.setStringValue(0, 0, c.text);
    ASSERT_TRUE(t.commit()) << t.err();
    if (ok) {
      EXPECT_NE(t.getDouble(0, 0), c.wrong) << t.getString(0, 0);
    }
    else EXPECT_NE(t.err(), "");
  }
}

// A number the field holds is written whatever the form it was typed in: one whose sign, leading
// zeros or trailing decimal zeros make it wider than the field goes in its shortest form, as
// dbfread reads it; one that is too wide in any form is refused, the field as it was.
TEST_F(DbfFound, ANumberThatFitsInItsShortestFormIsNotRefusedAsTooWide) {
  const struct {
    const char* locale;
    const char* text;
    int width, decimals;
    const char* stored;  // empty: refused
  } cases[] = {
      {"de_DE.UTF-8", "+1,50", 4, 2, "1.5"},  {"en_US.UTF-8", "12.50", 4, 2, "12.5"}, {"C.UTF-8", "007", 2, 0, "7"}, 
      {"C.UTF-8", "-0.50", 4, 2, "-0.5"},     {"fr_FR.UTF-8", "-00,0", 3, 1, "0"},     {"C.UTF-8", "1.500E2", 4, 2, "150"},
      {"C.UTF-8", "+12", 3, 0, "+12"},        {"C.UTF-8", "1234.5", 5, 1, ""},         {"C.UTF-8", "+0012.30", 4, 1, "12.3"}, {"C.UTF-8", "007", 3, 0, "007"}, {"C.UTF-8", "+00123", 2, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.locale) + " " + c.text);
    TdbfMake m;
    m.add("V", 'N', c.width, c.decimals);
    const std::string f = testenv::tempDir() + "w.dbf";
    ASSERT_TRUE(m.save(f));
    setenv("LC_ALL", c.locale, 1);
    {
      Tdbf t;
      t.setfname(f);
      ASSERT_GE(t.addrow(), 0);
      EXPECT_EQ(t.setStringValue(0, 0, c.text), *c.stored != '\0') << t.err();
      if (!*c.stored) {
        EXPECT_NE(t.err().find("does not fit"), std::string::npos) << t.err();
      }
      ASSERT_TRUE(t.commit()) << t.err();
    }
    const std::string bytes = testenv::readFile(f);
    const size_t header = uint8_t(bytes[8]) + 256u * uint8_t(bytes[9]);
    std::string field = bytes.substr(header + 1, size_t(c.width));
    field.erase(0, field.find_first_not_of(' '));
    EXPECT_EQ(field, c.stored);
    if (*c.stored) {
      EXPECT_EQ(testenv::runCommand("/usr/bin/python3 -c \"import dbfread,sys\nprint(list(dbfread.DBF(sys.argv[1]))[0]['V'] == float(sys.argv[2]))\" '" +
                                    f + "' '" + c.stored + "'"),
                "True\n");
    }
  }
}

// A .cpg saying GBK, Big5, KOI8-R or Shift_JIS, as QGIS writes them, or UTF-8 after a byte-order
// mark, as GDAL reads them: the
// texts read as written, and a narrower column cuts no character in two.
TEST_F(DbfFound, ACpgNamingItsCodePageByNameIsReadInIt) {
  const struct {
    const char* cpg;
    const char* bytes;
    const char* text;
    const char* firstChar;
  } cases[] = {
      {"GBK", "\xB1\xB1\xBE\xA9\xCA\xD0", "北京市", "北"},
      {"Big5", "\xBB\x4F\xA5\x5F\xA5\xAB", "臺北市", "臺"},
      {"KOI8-R", "\xED\xCF\xD3\xCB\xD7\xC1", "Москва", "Мос"},
      {"Shift_JIS", "\x93\x8C\x8B\x9E\x93\x73", "東京都", "東"},
      {"\xEF\xBB\xBFUTF-8\r\n", "Z\xC3\xBCrich", "Zürich", "Zü"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cpg);
    const std::string f = textTable("t" + std::to_string(++n), 7, c.bytes, c.cpg);
    Tdbf t;
    t.setfname(f);
    EXPECT_EQ(t.getString(0, 0), c.text);
    ASSERT_TRUE(t.AmendColumn(0, ftString, 3, 0, "N")) << t.err();
    EXPECT_EQ(t.getString(0, 0), c.firstChar);
    // Another reader finds the same cut, in the code page the .cpg names.
    if (std::system("command -v ogrinfo > /dev/null 2>&1") == 0) {
      const std::string info = testenv::runCommand("ogrinfo -ro -al -q '" + f + "'");
      EXPECT_NE(info.find(std::string("N (String) = ") + c.firstChar + "\n"), std::string::npos) << info;
    }
  }
}

}  // namespace

#include <unistd.h>

#include <filesystem>

#include "platform/files.h"
#include "tests/platform/savecases.h"

namespace {

// A table of two names in two folders: a save through one name killed part way through its copy
// is finished, or its old bytes kept, whichever name the table is opened by next.
struct DbfFoundTwoFolders : DbfFound, ::testing::WithParamInterface<bool> {};

TEST_P(DbfFoundTwoFolders, ASaveKilledPartWayIsFinishedWhenTheTableIsOpenedByItsNameInAnotherFolder) {
  testenv::writeFile("a/.keep", "");
  testenv::writeFile("b/.keep", "");
  const std::string a = testenv::tempDir() + "a/x.dbf", b = testenv::tempDir() + "b/y.dbf";
  {
    TdbfMake m;
    m.add("A", 'C', 99, 0);
    ASSERT_TRUE(m.save(a));
    Tdbf t;
    t.setfname(a);
    for (int r = 0; r < 30000; ++r) ASSERT_GE(t.addrow(), 0);
    ASSERT_TRUE(t.setStringValue(0, 0, "old") && t.commit()) << t.err();
  }
  ASSERT_EQ(link(a.c_str(), b.c_str()), 0);
  // A new table of another field over it, killed once the first part of its bytes is in.
  ASSERT_TRUE(savecases::killedAtStep("copied", 1, [&] {
    std::string big = TdbfMake::headerFor({{"X", 10, 'N', 0}}, 3);
    const uint32_t rows = 190000;
    std::memcpy(big.data() + 4, &rows, 4);
    big.resize(big.size() + size_t(rows) * 11, ' ');
    platform::replaceFileContents(a, big);
  }));
  {
    Tdbf viaB;
    viaB.setfname(b);
  }
  // Opened by the other name since, the table is still finished by its own.
  Tdbf t;
  t.setfname(GetParam() ? a : b);
  ASSERT_TRUE(t.isOpen()) << t.err();
  // The old table, or the new one whole: never the new header over the old rows.
  const bool old = t.ColumnName(0) == "A" && t.records() == 30000 && t.getString(0, 0) == "old";
  const bool fresh = t.ColumnName(0) == "X" && t.recordSize() == 11 && t.records() == 190000 && std::filesystem::file_size(b) == 65 + 190000 * 11;
  EXPECT_TRUE(old || fresh) << t.ColumnName(0) << ", " << t.records() << " rows of " << t.recordSize() << " bytes, "
                            << std::filesystem::file_size(b) << " bytes; row 100000: " << t.getString(0, 100000);
}
// false: read by the other name; true: by the name the save went through, after that.
INSTANTIATE_TEST_SUITE_P(ByName, DbfFoundTwoFolders, ::testing::Bool());

// The same cut-off save with its record lost: the torn table is read as it stands, for reading
// only and saying why, and nothing is written over it (no count made to fit its size).
TEST_F(DbfFound, ATableCutOffPartWayWithoutItsRecordIsOpenForReadingOnly) {
  testenv::writeFile("ra/.keep", "");
  testenv::writeFile("rb/.keep", "");
  const std::string a = testenv::tempDir() + "ra/x.dbf", b = testenv::tempDir() + "rb/y.dbf";
  TdbfMake m;
  m.add("A", 'C', 99, 0);
  ASSERT_TRUE(m.save(a));
  {
    Tdbf t;
    t.setfname(a);
    for (int r = 0; r < 30000; ++r) ASSERT_GE(t.addrow(), 0);
    ASSERT_TRUE(t.commit()) << t.err();
  }
  ASSERT_EQ(link(a.c_str(), b.c_str()), 0);
  ASSERT_TRUE(savecases::killedAtStep("copied", 1, [&] {
    std::string big = TdbfMake::headerFor({{"X", 10, 'N', 0}}, 3);
    big.resize(big.size() + size_t(190000) * 11, ' ');
    platform::replaceFileContents(a, big);
  }));
  for (const auto& e : std::filesystem::directory_iterator(testenv::tempDir() + "ra"))
    if (e.path().filename().string().find(".~copy-") != std::string::npos) std::filesystem::remove(e.path());
  const std::string torn = testenv::readFile(b);
  {
    Tdbf t;
    t.setfname(b);
    EXPECT_FALSE(t.writable());
    EXPECT_NE(t.err().find("cut off"), std::string::npos) << t.err();
    EXPECT_FALSE(t.setStringValue(0, 0, "1"));
  }
  EXPECT_TRUE(testenv::readFile(b) == torn);
}

}  // namespace

#include "storage/r_ExcelLite.h"

namespace {

// A sheet whose numbers SQLite writes with an exponent (a very large or very small value) goes
// to a table all the same, each cell as the number it holds, as dbfread reads it; so does one
// whose number has three decimals, where the user's locale groups with a full stop.
TEST_F(DbfFound, ASheetWithNumbersWrittenWithAnExponentIsExported) {
  if (std::system("/usr/bin/python3 -c 'import openpyxl, dbfread' > /dev/null 2>&1") != 0) GTEST_SKIP() << "python3-openpyxl missing";
  const struct {
    const char* value;
    const char* locale;
  } cases[] = {{"1e-10", "C.UTF-8"}, {"1.5e-07", "C.UTF-8"}, {"1.125", "de_DE.UTF-8"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    const std::string book = testenv::tempDir() + "e.xlsx", dbf = testenv::tempDir() + "e.dbf";
    int status = 0;
    const std::string out = testenv::runCommand(
        "/usr/bin/python3 -c \"import openpyxl,sys\nwb=openpyxl.Workbook()\nws=wb.active\nws.title='S'\n"
        "ws.append(['name','val'])\nws.append(['a'," + std::string(c.value) + "])\nws.append(['b',3])\nwb.save(sys.argv[1])\" '" + book + "'",
        &status);
    ASSERT_EQ(status, 0) << out;
    TxlsxRead r;
    ASSERT_TRUE(r.open(book));
    ASSERT_TRUE(r.setSheet("S"));
    setenv("LC_ALL", c.locale, 1);
    const bool saved = r.saveToDbf(dbf);
    setenv("LC_ALL", "C.UTF-8", 1);
    if (!saved) {
      ADD_FAILURE() << r.readError();
      continue;
    }
    const std::string read = testenv::runCommand(
        "/usr/bin/python3 -c \"import dbfread,sys\nprint(repr([float(x['val']) for x in dbfread.DBF(sys.argv[1])]))\" '" + dbf + "'");
    EXPECT_EQ(read, "[" + std::string(c.value) + ", 3.0]\n");
  }
}

}  // namespace

namespace {

// Where the user's locale groups thousands with a full stop, or writes its decimal mark otherwise
// (and ICU, as people there, reads a full stop for grouping: "1.000" is a thousand under fr_FR and
// ru_RU too), "1.000" and "0.500" say a thousand or five hundred to the user and one or a half to
// every file and reader: they are refused with the reason, the table as it was, as "0,500" is where
// a comma may group or be the point. A text that says one number either way is stored as it says,
// read back by dbfread; where the full stop is the decimal mark it stays the decimal point.
TEST_F(DbfFound, AFullStopBeforeThreeDigitsIsRefusedWhereTheLocaleGroupsWithIt) {
  if (std::system("/usr/bin/python3 -c 'import dbfread' > /dev/null 2>&1") != 0) GTEST_SKIP() << "python3-dbfread missing";
  const std::string f = testenv::tempDir() + "stops.dbf";
  TdbfMake m;
  m.add("N", 'N', 14, 4);
  m.add("F", 'F', 14, 4);
  ASSERT_TRUE(m.save(f));
  const struct {
    const char* locale;
    const char* text;
    const char* stored;  // as dbfread reads it; nullptr: refused
  } cases[] = {
      {"de_DE.UTF-8", "1.000", nullptr},      {"de_DE.UTF-8", "-1.000", nullptr},   {"de_DE.UTF-8", "1.500", nullptr},
      {"de_DE.UTF-8", "12.345", nullptr},     {"de_DE.UTF-8", "1.000E3", nullptr},  {"de_DE.UTF-8", "1 000", "1000.0"},
      {"it_IT.UTF-8", "1.000", nullptr},      {"pt_BR.UTF-8", "12.345", nullptr},   {"nl_NL.UTF-8", "1.500", nullptr},
      {"tr_TR.UTF-8", "-1.000", nullptr},
      {"de_DE.UTF-8", "1.5", "1.5"},          {"de_DE.UTF-8", "1.5E-02", "0.015"},  {"de_DE.UTF-8", "1.000,5", "1000.5"},
      {"de_DE.UTF-8", "1.000.000", "1000000.0"}, {"de_DE.UTF-8", "0.500", nullptr}, {"de_DE.UTF-8", "1.2345", "1.2345"},
      {"pt_BR.UTF-8", "-1.000,25", "-1000.25"}, {"de_DE.UTF-8", "-0.500", nullptr}, {"de_DE.UTF-8", "0.000", "0.0"},
      {"fr_FR.UTF-8", "1.000", nullptr},      {"ru_RU.UTF-8", "12.345", nullptr},   {"sv_SE.UTF-8", "-1.000", nullptr},
      {"pl_PL.UTF-8", "1.000E3", nullptr},    {"fr_FR.UTF-8", "0.500", nullptr},    {"ar_EG.UTF-8", "1.000", nullptr},
      {"fr_FR.UTF-8", "1.5", "1.5"},          {"ru_RU.UTF-8", "1.000.000", "1000000.0"}, {"sv_SE.UTF-8", "1.5E-02", "0.015"},
      {"en_US.UTF-8", "1.000", "1.0"},        {"en_US.UTF-8", "1,000", "1000.0"},   {"en_US.UTF-8", "0.500", "0.5"},
      {"de_CH.UTF-8", "1.000", "1.0"},        {"de_CH.UTF-8", "1\u2019000", "1000.0"}, {"de_CH.UTF-8", "1'000.5", "1000.5"},
  };
  Tdbf t;
  t.setfname(f);
  std::string expected;
  for (const auto& c : cases)
    for (int col : {0, 1}) {
      SCOPED_TRACE(std::string(c.locale) + " " + c.text + " in field " + std::to_string(col));
      const int row = t.addrow();
      ASSERT_TRUE(t.commit()) << t.err();
      const std::string before = testenv::readFile(f);
      setenv("LC_ALL", c.locale, 1);
      const bool ok = t.setStringValue(col, row, c.text);
      setenv("LC_ALL", "C.UTF-8", 1);
      ASSERT_TRUE(t.commit()) << t.err();
      EXPECT_EQ(ok, c.stored != nullptr) << t.err();
      if (!c.stored) {
        EXPECT_NE(t.err().find(c.text), std::string::npos) << t.err();
        EXPECT_TRUE(testenv::readFile(f) == before);
      }
      expected += std::string(c.stored ? c.stored : "None") + "\n";
    }
  t.setfname("");
  EXPECT_EQ(testenv::runCommand("/usr/bin/python3 -c \"import dbfread,sys\nfor i,r in enumerate(dbfread.DBF(sys.argv[1])):\n"
                                "  v=r['N'] if i % 2 == 0 else r['F']\n  print(v if v is None else float(v))\" '" + f + "'"),
            expected);
  // A text column becomes numbers by the same reading, or is left as it was.
  const auto amended = [&](std::vector<const char*> texts, const char* locale = "de_DE.UTF-8") {
    TdbfMake a;
    a.add("T", 'C', 12, 0);
    const std::string g = testenv::tempDir() + "amend.dbf";
    EXPECT_TRUE(a.save(g));
    Tdbf s;
    s.setfname(g);
    for (const char* x : texts) EXPECT_TRUE(s.setStringValue(0, s.addrow(), x));
    EXPECT_TRUE(s.commit());
    const std::string before = testenv::readFile(g);
    setenv("LC_ALL", locale, 1);
    const bool ok = s.AmendColumn(0, ftDouble, 0, 2, "T");
    setenv("LC_ALL", "C.UTF-8", 1);
    const std::string why = s.err();
    s.setfname("");
    if (!ok) return std::string(testenv::readFile(g) == before ? "unchanged: " : "CHANGED: ") + why;
    return testenv::runCommand("/usr/bin/python3 -c \"import dbfread,sys\nprint([r['T'] for r in dbfread.DBF(sys.argv[1])])\" '" + g + "'");
  };
  EXPECT_EQ(amended({"1.5", "1.000,5", ""}), "[1.5, 1000.5, None]\n");
  const std::string refused = amended({"1.5", "1.000"});
  EXPECT_EQ(refused.rfind("unchanged: ", 0), 0u) << refused;
  EXPECT_NE(refused.find("row 1: \"1.000\" is ambiguous"), std::string::npos) << refused;
  for (const char* locale : {"fr_FR.UTF-8", "ru_RU.UTF-8"}) {
    const std::string grouped = amended({"1.5", "12.345"}, locale);
    EXPECT_EQ(grouped.rfind("unchanged: ", 0), 0u) << locale << " " << grouped;
    EXPECT_EQ(amended({"1.5", "1.000.000"}, locale), "[1.5, 1000000.0]\n") << locale;
  }
}

// A text the user's locale reads one way only (strictly, as ICU reads it) goes in as that number,
// into a field and when a text column becomes numbers: a full stop grouping where a blank is the
// locale's own mark, lakh grouping. A text of two readings is refused, as is one of none.
TEST_F(DbfFound, NumbersTheLocaleReadsOneWayOnlyAreRead) {
  if (std::system("/usr/bin/python3 -c 'import dbfread' > /dev/null 2>&1") != 0) GTEST_SKIP() << "python3-dbfread missing";
  const std::string f = testenv::tempDir() + "oneway.dbf";
  TdbfMake m;
  m.add("N", 'N', 16, 4);
  ASSERT_TRUE(m.save(f));
  const struct {
    const char* locale;
    const char* text;
    const char* stored;  // as dbfread reads it; nullptr: refused
    const char* why;     // part of the reason
  } cases[] = {
      {"fr_FR.UTF-8", "1.000,5", "1000.5", nullptr},
      {"ru_RU.UTF-8", "1.234,56", "1234.56", nullptr},
      {"pl_PL.UTF-8", "100.000,25", "100000.25", nullptr},
      {"pt_PT.UTF-8", "-1.000,5", "-1000.5", nullptr},
      {"de_AT.UTF-8", "1.234.567,891", "1234567.891", nullptr},
      {"hi_IN.UTF-8", "1,00,000", "100000.0", nullptr},
      {"en_IN.UTF-8", "12,34,567", "1234567.0", nullptr},
      {"ta_IN.UTF-8", "-10,00,000.25", "-1000000.25", nullptr},
      {"en_US.UTF-8", "1 000", "1000.0", nullptr},
      // Digits of other scripts, the locale's own marks, its minus sign and direction marks.
      {"ar_EG.UTF-8", "١٬٢٣٤٫٥", "1234.5", nullptr},
      {"fa_IR.UTF-8", "‎−۱۲۳۴", "-1234.0", nullptr},
      {"mr_IN.UTF-8", "१,००,०००", "100000.0", nullptr},
      {"sv_SE.UTF-8", "−1 000,25", "-1000.25", nullptr},
      {"ar_EG.UTF-8", "١,٠٠٠", nullptr, "ambiguous"},
      {"de_DE.UTF-8", "1٫5", nullptr, "no number"},
      {"hi_IN.UTF-8", "0,500", nullptr, "ambiguous"},  // five hundred, or a half
      {"de_CH.UTF-8", "1,000", nullptr, "ambiguous"},
      {"fr_FR.UTF-8", "1.000", nullptr, "ambiguous"},
      {"en_US.UTF-8", "1.000,5", nullptr, "no number"},
      {"C.UTF-8", "1,00,000", nullptr, "no number"},
      {"fr_FR.UTF-8", "1 000.500", nullptr, "no number"},
      {"fr_FR.UTF-8", "1.000,5E3", nullptr, "no number"},
  };
  Tdbf t;
  t.setfname(f);
  std::string expected;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.locale) + " " + c.text);
    const int row = t.addrow();
    setenv("LC_ALL", c.locale, 1);
    const bool ok = t.setStringValue(0, row, c.text);
    setenv("LC_ALL", "C.UTF-8", 1);
    EXPECT_EQ(ok, c.stored != nullptr) << t.err();
    if (c.why) {
      EXPECT_NE(t.err().find(std::string("\"") + c.text + "\" is " + c.why), std::string::npos) << t.err();
    }
    expected += std::string(c.stored ? c.stored : "None") + "\n";
  }
  t.setfname("");
  EXPECT_EQ(testenv::runCommand("/usr/bin/python3 -c \"import dbfread,sys\nfor r in dbfread.DBF(sys.argv[1]):\n"
                                "  print(r['N'] if r['N'] is None else float(r['N']))\" '" + f + "'"),
            expected);

  const auto amended = [&](std::vector<const char*> texts, const char* locale) {
    TdbfMake a;
    a.add("T", 'C', 16, 0);
    const std::string g = testenv::tempDir() + "oneway_amend.dbf";
    EXPECT_TRUE(a.save(g));
    Tdbf s;
    s.setfname(g);
    for (const char* x : texts) EXPECT_TRUE(s.setStringValue(0, s.addrow(), x));
    EXPECT_TRUE(s.commit());
    const std::string before = testenv::readFile(g);
    setenv("LC_ALL", locale, 1);
    const bool ok = s.AmendColumn(0, ftDouble, 0, 2, "T");
    setenv("LC_ALL", "C.UTF-8", 1);
    const std::string why = s.err();
    s.setfname("");
    if (!ok) return std::string(testenv::readFile(g) == before ? "unchanged: " : "CHANGED: ") + why;
    return testenv::runCommand("/usr/bin/python3 -c \"import dbfread,sys\nprint([r['T'] for r in dbfread.DBF(sys.argv[1])])\" '" + g + "'");
  };
  EXPECT_EQ(amended({"1.000,5", "12.345.678", "", "2,5"}, "fr_FR.UTF-8"), "[1000.5, 12345678.0, None, 2.5]\n");
  EXPECT_EQ(amended({"1,00,000", "12,34,567.5", "1,000"}, "hi_IN.UTF-8"), "[100000.0, 1234567.5, 1000.0]\n");
  const std::string refused = amended({"1,00,000", "0,500"}, "hi_IN.UTF-8");
  EXPECT_EQ(refused.rfind("unchanged: ", 0), 0u) << refused;
  EXPECT_NE(refused.find("row 1: \"0,500\" is ambiguous"), std::string::npos) << refused;
}

// A .cpg naming UTF-16 or UTF-32 names a code page no dBase field holds (a NUL byte ends a
// field's text for readers), under any name the converters know them by, as does one naming a
// page, by its name or its number, whose letters and blanks are other bytes than the fields'
// numbers and padding (EBCDIC): the table opens for reading only, saying why, its texts read in
// the code page its header names, and no byte of the table or its .cpg changes.
TEST_F(DbfFound, ACpgNamingUtf16OrUtf32OpensForReadingOnly) {
  int n = 0;
  for (const char* cpg : {"UTF-16", "UTF-16LE\r\n", "utf_32", "UTF32BE", "UCS-2", "1200", "CP1201", "12000", "unicode", "UnicodeLittle",
                          "x-utf-16le", "ISO-10646-UCS-2", "csUCS4", "ebcdic-cp-us", "BOCU-1", "\xEF\xBB\xBFUTF-16",
                          // EBCDIC pages by number, as they are written
                          "IBM037", "cp037", "IBM500", "ibm-1047", "IBM01140", "CP 1141", "37"}) {
    SCOPED_TRACE(cpg);
    const std::string name = "wide" + std::to_string(++n);
    const std::string f = textTable(name, 6, "abc", cpg);
    const std::string bytes = testenv::readFile(f);
    {
      Tdbf t;
      t.setfname(f);
      EXPECT_FALSE(t.writable());
      // Named as written, without a byte-order mark or the line's end.
      std::string shown = cpg;
      if (shown.rfind("\xEF\xBB\xBF", 0) == 0) shown.erase(0, 3);
      shown = shown.substr(0, shown.find('\r'));
      EXPECT_NE(t.err().find(".cpg names \"" + shown + "\""), std::string::npos) << t.err();
      EXPECT_EQ(t.getString(0, 0), "abc");
      EXPECT_FALSE(t.setStringValue(0, 0, "abd"));
      EXPECT_LT(t.addrow(), 0);
    }
    EXPECT_TRUE(testenv::readFile(f) == bytes);
    EXPECT_EQ(testenv::readFile(testenv::tempDir() + name + ".cpg"), cpg);
  }
  // Code pages that write ASCII as ASCII are not touched by it.
  for (const char* cpg : {"UTF-8", "1252", "UTF-7", "Shift_JIS", "GBK", "KOI8-R", "IBM1125", "cp 862"}) {
    const std::string f = textTable("narrow" + std::to_string(++n), 6, "abc", cpg);
    Tdbf t;
    t.setfname(f);
    EXPECT_TRUE(t.writable()) << cpg << ": " << t.err();
  }
}

}  // namespace
