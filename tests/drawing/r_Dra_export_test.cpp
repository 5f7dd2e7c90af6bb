// Column names and attribute exports: CSV read back by Python's csv module and GDAL, dBase tables
// read by python3-dbfread and GDAL; failures leave nothing behind.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "storage/r_Data.h"
#include "storage/r_dbase.h"
#include "tests/storage/dbf_kills.h"
#include "tests/drawing/drafixture.h"

namespace {
using drafix::box;
using drafix::DraTest;
using drafix::have;
using drafix::run;

// Python's csv module's view of a file: one JSON list per row.
std::string pyCsv(const std::string& f) {
  // Reads the file as strict UTF-8 and fails on a byte-order mark, so a wrong encoding or a BOM
  // shows up as a failed comparison.
  return run("/usr/bin/python3 -c \"import csv,json,sys\n"
             "raw=open(sys.argv[1],'rb').read()\n"
             "assert not raw.startswith(b'\\xef\\xbb\\xbf'), 'byte-order mark'\n"
             "for r in csv.reader(open(sys.argv[1],newline='',encoding='utf-8',errors='strict')): "
             "print(json.dumps(r,ensure_ascii=False))\" '" + f + "'");
}

// dbfread's view of a table: the fields, then one line per record, values joined by "|".
std::string pyDbf(const std::string& f, const char* encoding) {
  // Fields are printed as name:type:length:decimals; a value that will not decode in the given
  // encoding makes the read fail.
  return run(std::string("/usr/bin/python3 -c \"import dbfread,sys\n"
                         "t=dbfread.DBF(sys.argv[1],encoding='") + encoding +
             "',char_decode_errors='strict')\n"
             "print('|'.join(f.name+':'+f.type+':'+str(f.length)+':'+str(f.decimal_count) for f in t.fields))\n"
             "for r in t: print('|'.join(str(v) for v in r.values()))\" '" + f + "'");
}

struct ExportTest : DraTest {
  // Three objects: a polygon, a line and a point, with a text, a float and an integer column.
  // The user's locale writes numbers with a decimal comma.
  void fill(TgobArray& d) {
    // Thousand and decimal separators are set to the opposite of a dot locale, so the checks below
    // show that exported numbers do not depend on them.
    os->decimalseparator = ",";
    os->thousandseparator = ".";
    d.addColumn("name", "", ftString);
    d.addColumn("height", "", ftFloat, 2);
    d.addColumn("count", "", ftInteger, 0);
    Tgob& p = *d.slot(d.add(o_polyGon, TpolyXyValues{box(0, 0, 100, 50)}));
    p.fcaption = "Field, \"north\"";
    p.fid = "P1";
    p.styleNumber = 3;
    p.setcol(0, "Zürich, 北京");
    // The height is written with a dot and 5 decimals, although the column has 2.
    p.setcol(1, "3.14159");
    p.setcol(2, "42");
    Tgob& l = *d.slot(d.add(o_line, Txyvalues{{0, 0}, {12.5, 0}}));
    l.fid = "L1";
    l.styleNumber = 7;
    l.setcol(0, "say \"hi\"");
    l.getDataList().set(1, "3,14");  // typed in a comma locale
    Tgob& t = *d.slot(d.addPoint(5, 5));
    t.fid = "T1";
  }
};

// colTypeStr names the built-in columns and gives a plain index, or a built-in column with no
// name, as its number; gobColIndex matches built-in names only exactly as spelt.
TEST_F(DraTest, ColumnNamesAndIndices) {
  EXPECT_EQ(colTypeStr(col_z), "altitude m");
  EXPECT_EQ(colTypeStr(col_area), "area m2");
  EXPECT_EQ(colTypeStr(3), "3");
  EXPECT_EQ(colTypeStr(col_seedx), "-11");
  TgobArray d;
  struct Case {
    const char* name;
    int32_t col;
  };
  for (const Case& c : {Case{"caption", col_caption}, Case{"Caption", col_none}, Case{"qy_id", col_id},
                        Case{"area m2", col_none}, Case{"line label mode", col_linelabelmode}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(gobColIndex(d, c.name), c.col);
  }
  d.addColumn("CAPTION", "", ftString);
  EXPECT_EQ(gobColIndex(d, "Caption"), 0);
  // A user column whose name differs only in case wins over the built-in for "Caption", while
  // "caption" still gives the built-in.
  EXPECT_EQ(gobColIndex(d, "caption"), col_caption);
}

TEST_F(ExportTest, FullCsvIsReadBackByPythonAndGdal) {
  if (!have("/usr/bin/python3 -c 'import csv'")) GTEST_SKIP() << "python3 missing";
  TgobArray d;
  fill(d);
  const std::string f = path("full.csv");
  // Numbers are written with a dot whatever the locale: "3,14" becomes 3.14, and "3.14159" keeps
  // every digit.
  ASSERT_TRUE(d.SaveAttributes(f, true, false));
  EXPECT_NE(testenv::readFile(f).find("\r\n"), std::string::npos);
  // The 100 by 50 polygon gives 5000 m2, 0.50 ha and a perimeter of 300; empty numeric values are
  // written as 0.
  EXPECT_EQ(pyCsv(f),
            "[\"object type\", \"caption\", \"id\", \"metres2\", \"hectares\", \"length\", \"style number\", \"name\", "
            "\"height\", \"count\"]\n"
            "[\"polygon\", \"Field, \\\"north\\\"\", \"P1\", \"5000.00\", \"0.50\", \"300.00\", \"3\", \"Zürich, 北京\", "
            "\"3.14159\", \"42\"]\n"
            "[\"line\", \"\", \"L1\", \"0.00\", \"0.00\", \"12.50\", \"7\", \"say \\\"hi\\\"\", \"3.14\", \"0\"]\n"
            "[\"point\", \"\", \"T1\", \"0.00\", \"0.00\", \"0.00\", \"0\", \"\", \"0\", \"0\"]\n");
  if (have("command -v ogrinfo")) {
    std::string info = run("ogrinfo -ro -al -q '" + f + "'");
    EXPECT_NE(info.find("name (String) = Zürich, 北京"), std::string::npos) << info;
    EXPECT_NE(info.find("caption (String) = Field, \"north\""), std::string::npos) << info;
    EXPECT_NE(info.find("name (String) = say \"hi\""), std::string::npos) << info;
  }
}

TEST_F(ExportTest, ChosenRowsAndTheIdAlone) {
  TgobArray d;
  fill(d);
  d.slot(1)->state = gob_select;
  const std::string f = path("ids.csv");
  // The chosen rows are written in list order, the duplicate 2 twice, while 9 is skipped.
  TiList rows{2, 0, 2, 9};
  ASSERT_TRUE(d.SaveAttributes(f, true, false, false, &rows));
  const std::string text = testenv::readFile(f);
  // Only the header's id is unquoted; the ids in the rows are quoted.
  EXPECT_EQ(text.substr(0, text.find("\r\n")), "id,\"name\",\"height\",\"count\"");
  EXPECT_EQ(text.substr(text.find("\r\n") + 2),
            "\"T1\",\"\",0,0\r\n\"P1\",\"Zürich, 北京\",3.14159,42\r\n\"T1\",\"\",0,0\r\n");
  ASSERT_TRUE(d.SaveAttributes(f, false, true));  // the selected objects only
  // An embedded quote is doubled in the CSV.
  EXPECT_EQ(testenv::readFile(f), "\"name\",\"height\",\"count\"\r\n\"say \"\"hi\"\"\",3.14,0\r\n");
}

TEST_F(ExportTest, FullDbfIsReadBackByDbfreadAndGdal) {
  if (!have("/usr/bin/python3 -c 'import dbfread'")) GTEST_SKIP() << "python3-dbfread missing";
  TgobArray d;
  fill(d);
  const std::string f = path("full.dbf");
  // Every numeric field is two decimals wide except COUNT and STYLENUM, which have none.
  ASSERT_TRUE(d.SaveAttributes(f, true, false));
  // No CJK in code page 850: the table is one of UTF-8, which its .cpg names.
  EXPECT_EQ(pyDbf(f, "utf-8"),
            "OBTYPE:C:12:0|CAPTION:C:40:0|ID:C:12:0|METRES2:N:16:2|HECTARES:N:16:2|LINELENGTH:N:16:2|STYLENUM:N:8:0|"
            "NAME:C:40:0|HEIGHT:N:16:2|COUNT:N:10:0\n"
            "polygon|Field, \"north\"|P1|5000.0|0.5|300.0|3|Zürich, 北京|3.14|42\n"
            "line||L1|0.0|0.0|12.5|7|say \"hi\"|3.14|0\n"
            "point||T1|0.0|0.0|0.0|0||0.0|0\n");
  EXPECT_EQ(testenv::readFile(path("full.cpg")), "UTF-8");
  // Byte 29 of the dBase header stays 0 when the .cpg names the code page.
  EXPECT_EQ(uint8_t(testenv::readFile(f)[29]), 0);
  if (have("command -v ogrinfo")) {
    std::string info = run("ogrinfo -ro -al -q '" + f + "'");
    EXPECT_NE(info.find("NAME (String) = Zürich, 北京"), std::string::npos) << info;
    EXPECT_NE(info.find("HEIGHT (Real) = 3.14"), std::string::npos) << info;
    EXPECT_NE(info.find("LINELENGTH (Real) = 12.5"), std::string::npos) << info;
  }
  // Texts code page 850 holds: a table of code page 850 again, its .cpg made to say so.
  d.slot(0)->setcol(0, "Zürich");
  // With two arguments the export writes the id and the columns, without the other built-in
  // fields.
  ASSERT_TRUE(d.SaveAttributes(f, true));  // the id alone before the columns
  EXPECT_EQ(pyDbf(f, "cp850"), "ID:C:12:0|NAME:C:40:0|HEIGHT:N:16:2|COUNT:N:10:0\nP1|Zürich|3.14|42\nL1|say \"hi\"|3.14|0\nT1||0.0|0\n");
  EXPECT_EQ(testenv::readFile(path("full.cpg")), "850");
  if (have("command -v ogrinfo")) {
    EXPECT_NE(run("ogrinfo -ro -al -q '" + f + "'").find("NAME (String) = Zürich"), std::string::npos);
  }
}

// Built-in fields and user columns share one set of names: the second col_id and user column 3,
// also named "id", are dropped, and col_seedx and index 77 are not written.
TEST_F(ExportTest, SelectiveExportsKeepEachNameOnce) {
  if (!have("/usr/bin/python3 -c 'import dbfread'")) GTEST_SKIP() << "python3-dbfread missing";
  TgobArray d;
  fill(d);
  d.addColumn("id", "x", ftString);
  const std::string csv = path("some.csv"), dbf = path("some.dbf");
  // Traced: col_id, 0, col_id, 3, col_area, col_seedx, 1 and 77 give id, name, area m2 and height.
  const TiList cols{col_id, 0, col_id, 3, col_area, col_seedx, 1, 77};
  ASSERT_TRUE(d.SaveAttributes(csv, cols));
  EXPECT_EQ(testenv::readFile(csv),
            "\"id\",\"name\",\"area m2\",\"height\"\r\n"
            "P1,\"Zürich, 北京\",5000.00,3.14\r\n"
            "L1,\"say \"\"hi\"\"\",0.00,3.14\r\n"
            "T1,\"\",0.00,0.00\r\n");
  ASSERT_TRUE(d.SaveAttributes(dbf, cols));
  EXPECT_EQ(pyDbf(dbf, "utf-8"),
            "ID:C:12:0|NAME:C:40:0|AREA_M2:N:12:2|HEIGHT:N:16:2\n"
            "P1|Zürich, 北京|5000.0|3.14\n"  // nor in Windows-1252: in UTF-8, as its .cpg says
            "L1|say \"hi\"|0.0|3.14\n"
            "T1||0.0|0.0\n");
  EXPECT_EQ(testenv::readFile(path("some.cpg")), "UTF-8");
  if (have("command -v ogrinfo")) {
    const std::string info = run("ogrinfo -ro -al -q '" + dbf + "'");
    EXPECT_NE(info.find("NAME (String) = Zürich, 北京"), std::string::npos) << info;
  }
  // Texts Windows-1252 holds: its header names it by the byte every reader takes for it.
  d.slot(0)->setcol(0, "Zürich, €");
  ASSERT_TRUE(d.SaveAttributes(dbf, cols));
  // "€" does not fit code page 850 but does fit Windows-1252, so that code page is used and is
  // named both in the header and in the .cpg.
  EXPECT_EQ(uint8_t(testenv::readFile(dbf)[29]), 0x03);
  EXPECT_EQ(testenv::readFile(path("some.cpg")), "1252");
  const std::string read = pyDbf(dbf, "cp1252");
  EXPECT_NE(read.find("\nP1|Zürich, €|5000.0|3.14\n"), std::string::npos) << read;
}

// Empty values (a NULL read from a GeoPackage, a blank number of a shapefile's table) and values
// a field cannot hold become nulls that readers accept, in every form of the dBase export.
TEST_F(DraTest, DbfExportsWriteNullsForValuesTheFieldCannotHold) {
  if (!have("/usr/bin/python3 -c 'import dbfread'")) GTEST_SKIP() << "python3-dbfread missing";
  TgobArray d;
  d.addColumn("name", "", ftString);
  d.addColumn("height", "", ftFloat, 2);
  d.addColumn("count", "", ftInteger, 0);
  d.addColumn("flag", "", ftBoolean, 0);
  d.addColumn("day", "", ftDate, 0);
  d.addColumn("note", "", ftMemo, 0);
  // Row 1 is all empty, and row 2 has values that no numeric, boolean or date field can read.
  const std::vector<std::vector<std::string>> rows = {
      {"a", "1.5", "7", "yes", "2024-01-05", "a long note"},
      {"", "", "", "", "", ""},
      {"c", "n/a", "many", "", "soon", ""},
  };
  for (size_t i = 0; i < rows.size(); ++i) {
    Tgob& g = *d.slot(d.addPoint(double(i), 0));
    g.fid = "P" + std::to_string(i);
    g.getDataList().clear();
    for (const std::string& v : rows[i]) g.getDataList().add(v);
  }
  const std::string values[] = {"a|1.5|7|True|2024-01-05|a long note", "|None|None|None|None|",
                                "c|None|None|None|None|"};
  const std::string fields = "NAME:C:40:0|HEIGHT:N:16:2|COUNT:N:10:0|FLAG:L:1:0|DAY:D:8:0|NOTE:C:254:0";
  struct Case {
    const char* id;
    std::function<bool(const std::string&)> save;
    std::string leadingFields;           // before the columns' own
    std::function<std::string(int)> lead;  // the leading values of record i
  } cases[] = {
      {"full", [&](const std::string& f) { return d.SaveAttributes(f, false, false); }, "", [](int) { return ""; }},
      {"with id", [&](const std::string& f) { return d.SaveAttributes(f, true); }, "ID:C:12:0|",
       [](int i) { return "P" + std::to_string(i) + "|"; }},
      {"intrinsic", [&](const std::string& f) { return d.SaveAttributes(f, true, false); },
       "OBTYPE:C:12:0|CAPTION:C:40:0|ID:C:12:0|METRES2:N:16:2|HECTARES:N:16:2|LINELENGTH:N:16:2|STYLENUM:N:8:0|",
       [](int i) { return "point||P" + std::to_string(i) + "|0.0|0.0|0.0|0|"; }},
      {"selective", [&](const std::string& f) { return d.SaveAttributes(f, TiList{0, 1, 2, 3, 4, 5}); }, "",
       [](int) { return ""; }},
  };
  // Every export form writes the same nulls, after its own leading fields.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const std::string f = path(std::string("nulls ") + c.id + ".dbf");
    ASSERT_TRUE(c.save(f));
    std::string want = c.leadingFields + fields + "\n";
    for (int i = 0; i < 3; ++i) want += c.lead(i) + values[i] + "\n";
    EXPECT_EQ(pyDbf(f, "cp1252"), want);
    if (have("command -v ogrinfo")) {
      int status = 0;
      // GDAL must read the table without an error and report the same values as nulls.
      const std::string info = run("ogrinfo -ro -al -q '" + f + "' 2>&1", &status);
      EXPECT_EQ(status, 0) << info;
      EXPECT_EQ(info.find("ERROR"), std::string::npos) << info;
      EXPECT_NE(info.find("HEIGHT (Real) = (null)"), std::string::npos) << info;
      EXPECT_NE(info.find("COUNT (Integer64) = (null)"), std::string::npos) << info;
      EXPECT_NE(info.find("DAY (Date) = 2024/01/05"), std::string::npos) << info;
    }
  }
}

TEST_F(ExportTest, FailuresWriteNothing) {
  TgobArray d;
  // An export with no columns and no id is refused.
  EXPECT_FALSE(d.SaveAttributes(path("nothing.csv"), false)) << "no columns, no id";
  fill(d);
  // A .txt target is refused, and no file is created.
  EXPECT_FALSE(d.SaveAttributes(path("values.txt"), true, false));
  EXPECT_FALSE(platform::isFile(path("values.txt")));
  // A target that cannot be replaced: the folder stays as it was, with no temporary file beside.
  const std::string folder = path("taken.csv");
  std::filesystem::create_directories(folder);
  const std::string tfolder = path("taken.dbf");
  std::filesystem::create_directories(tfolder);
  EXPECT_FALSE(d.SaveAttributes(folder, true, false));
  EXPECT_FALSE(d.SaveAttributes(tfolder, true, false));
  EXPECT_FALSE(d.SaveAttributes(tfolder, TiList{0}));
  EXPECT_TRUE(platform::isFolder(folder));
  EXPECT_TRUE(platform::isFolder(tfolder));
  // No file whose name starts with ".taken" may be left in the temporary folder.
  for (const auto& e : std::filesystem::directory_iterator(testenv::tempDir()))
    EXPECT_NE(e.path().filename().string().rfind(".taken", 0), 0u) << e.path();
  // A target in a folder that does not exist fails.
  EXPECT_FALSE(d.SaveAttributes(path("nowhere/x.dbf"), true, false));
}
// Numeric fields are made as wide as the numbers they will hold need, every digit kept; a number
// no dBase field can hold is written as null and the export says where.
TEST_F(DraTest, DbfNumbersGetFieldsTheyFit) {
  if (!have("/usr/bin/python3 -c 'import dbfread'")) GTEST_SKIP() << "python3-dbfread missing";
  TgobArray d;
  // Numeric field widths follow the longest value: "-12345678901234567890" has 21 characters, so
  // COUNT is 21 wide.
  d.addColumn("count", "", ftInteger, 0);
  d.addColumn("height", "", ftDouble, 2);
  const std::vector<std::pair<std::string, std::string>> values = {
      {"-2147483648", "2.5"}, {"12345678901234567890", "-98765432109876543.215"}, {"-12345678901234567890", "1e300"}, {"", ""}};
  for (const auto& [count, height] : values) {
    Tgob& g = *d.slot(d.addPoint(0, 0));
    g.setcol(0, count);
    g.setcol(1, height);
  }
  // 2e9 by 1e9 gives 2e18 m2 and 2e14 ha, so METRES2 needs 22 characters and HECTARES 18 with
  // their two decimals.
  Tgob& p = *d.slot(d.add(o_polyGon, TpolyXyValues{box(0, 0, 2e9, 1e9)}));
  p.setcol(0, "1");
  p.setcol(1, "0.125");
  // 0.125 is rounded to 0.13 for 2 decimals, 1e300 becomes None, and empty values are nulls.
  const std::string rows =
      "-2147483648|2.5\n12345678901234567890|-9.876543210987654e+16\n-12345678901234567890|None\nNone|None\n1|0.13\n";
  struct Case {
    const char* id;
    std::function<bool(const std::string&)> save;
    std::string want;
  } cases[] = {
      {"full", [&](const std::string& f) { return d.SaveAttributes(f, false, false); }, "COUNT:N:21:0|HEIGHT:N:21:2\n" + rows},
      {"intrinsic", [&](const std::string& f) { return d.SaveAttributes(f, true, false); },
       "METRES2:N:22:2|HECTARES:N:18:2|COUNT:N:21:0|HEIGHT:N:21:2\n0.0|0.0|" +
           std::string("-2147483648|2.5\n0.0|0.0|12345678901234567890|-9.876543210987654e+16\n0.0|0.0|-12345678901234567890|None\n"
                       "0.0|0.0|None|None\n2e+18|200000000000000.0|1|0.13\n")},
      {"selective", [&](const std::string& f) { return d.SaveAttributes(f, TiList{col_area, 0, 1}); },
       "AREA_M2:N:22:2|COUNT:N:21:0|HEIGHT:N:21:2\n0.0|" +
           std::string("-2147483648|2.5\n0.0|12345678901234567890|-9.876543210987654e+16\n0.0|-12345678901234567890|None\n"
                       "0.0|None|None\n2e+18|1|0.13\n")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const std::string f = path(std::string("numbers ") + c.id + ".dbf");
    // The table is still written, but the call reports failure and err() names HEIGHT in row 2,
    // which is the third row, together with the value.
    EXPECT_FALSE(c.save(f));
    EXPECT_NE(d.err().find("field HEIGHT, row 2"), std::string::npos) << d.err();
    EXPECT_NE(d.err().find("1e300"), std::string::npos) << d.err();
    EXPECT_EQ(run("/usr/bin/python3 -c \"import dbfread,sys\n"
                  "t=dbfread.DBF(sys.argv[1])\n"
                  "n=[f for f in t.fields if f.name in ('METRES2','HECTARES','AREA_M2','COUNT','HEIGHT')]\n"
                  "print('|'.join(f.name+':'+f.type+':'+str(f.length)+':'+str(f.decimal_count) for f in n))\n"
                  "for r in t: print('|'.join(str(r[f.name]) for f in n))\" '" + f + "'"),
              c.want);
    if (have("command -v ogrinfo")) {
      int status = 0;
      const std::string info = run("ogrinfo -ro -al -q '" + f + "' 2>&1", &status);
      EXPECT_EQ(status, 0) << info;
      EXPECT_EQ(info.find("ERROR"), std::string::npos) << info;
      EXPECT_NE(info.find("COUNT (Real) = -2147483648\n"), std::string::npos) << info;
    }
  }
  // Numbers that all fit: the export succeeds.
  d.slot(2)->setcol(1, "7");
  // Once the 1e300 is replaced, every number fits and the export succeeds.
  EXPECT_TRUE(d.SaveAttributes(path("fits.dbf"), false, false)) << d.err();
}

// A journal that a killed edit left beside the old table goes before the export takes its name.
TEST_F(DraTest, DbfExportOverAKilledEditOpensAsWritten) {
  // Twenty rows whose text column says which row they are, so a table left over from the killed
  // edit would show up in the check below.
  TgobArray d;
  d.addColumn("id", "", ftInteger, 0);
  d.addColumn("text", "", ftString);
  for (int i = 0; i < 20; ++i) {
    Tgob& g = *d.slot(d.addPoint(i, 0));
    g.setcol(0, std::to_string(i));
    g.setcol(1, "exported " + std::to_string(i));
  }
  const std::string f = path("edited.dbf");
  int left = 0;
  // Stops after 40 rounds or once two kills have left a journal, alternating the full export (odd
  // rounds) with the selective one.
  for (int round = 0; round < 40 && left < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(dbfkills::makeEditedTable(f, 20));
    left += dbfkills::killDuringEdits(f, round);
    ASSERT_TRUE(round % 2 ? d.SaveAttributes(f, false, false) : d.SaveAttributes(f, TiList{1, 0}));
    // The export has removed the old journal along with the table it replaced.
    EXPECT_FALSE(platform::isFile(Tdbf::journalName(f)));
    Tdbf t;
    t.setfname(f);
    EXPECT_EQ(t.err(), "");
    ASSERT_EQ(t.getcols(), 2);
    const int text = t.ColumnFromName("TEXT");
    // Every row must hold the export's text, not the text of the killed edit.
    for (int r = 0; r < 20; ++r) ASSERT_EQ(t.getString(text, r), "exported " + std::to_string(r));
  }
  // At least one round has to leave a journal, or the export was never tested against one.
  EXPECT_GT(left, 0) << "no kill left a journal";
}

}  // namespace
