// The drawing file writer, checked by an independent decoder written from the format's tables
// (tests/drawing/check_dra.py): records, caption blocks, ids, point flags, attribute items, files
// and settings; refused objects; the table beside the file; and saves that fail or are aborted
// leaving the old file as it was.
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/TQYini.h"
#include "core/r_log.h"
#include "platform/files.h"
#include "storage/r_Data.h"
#include "tests/drawing/drafixture.h"
#include "tests/platform/fullfs.h"
#include "tests/storage/dbf_rows.h"

namespace {
using drafix::box;
using drafix::DraTest;
using drafix::have;
using drafix::run;

// Fixture for every test here: SetUp skips the test when /usr/bin/python3 cannot import the
// fractions module, so no test runs without the interpreter that decode and the real48 check need.
struct WriteTest : DraTest {
  void SetUp() override {
    DraTest::SetUp();
    if (!have("/usr/bin/python3 -c 'import fractions'")) GTEST_SKIP() << "/usr/bin/python3 missing";
  }
  // The decoder's lines for a file; the test fails on a broken rule.
  static std::vector<std::string> decode(const std::string& f) {
    int status = 0;
    // The decoder's exit code lands in status; a nonzero code fails the test, but the lines read
    // so far are still returned so the caller's checks show what was decoded.
    std::string out = run("/usr/bin/python3 '" + testenv::sourceDir() + "tests/drawing/check_dra.py' '" + f + "'", &status);
    EXPECT_EQ(status, 0) << out;
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
  }
  // The decoder lines that begin with a prefix.
  static std::vector<std::string> only(const std::vector<std::string>& lines, const std::string& prefix) {
    std::vector<std::string> out;
    for (const auto& l : lines)
      if (l.rfind(prefix, 0) == 0) out.push_back(l);
    return out;
  }
  static bool logHas(const std::string& text) {
    // With no log object or no line list, nothing was logged, so the answer is false rather than a
    // crash.
    if (!logObject || !logObject->lines()) return false;
    for (const auto& l : logObject->lines()->lines())
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
  static bool contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }
};

// A drawing with no objects still decodes to exactly four lines: a header with zero bounds and a
// count of 0, the version, a settings block and the end.
TEST_F(WriteTest, EmptyDrawing) {
  TgobArray d;
  const std::string f = path("empty.dra");
  ASSERT_TRUE(SaveDraFile(d, f));
  auto lines = decode(f);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "header bounds=0 0 0 0 count=0");
  EXPECT_EQ(lines[1], "version 5");
  EXPECT_TRUE(contains(lines[2], "[settings]")) << lines[2];
  EXPECT_EQ(lines[3], "end");
}

TEST_F(WriteTest, RealsByTheFormula) {
  // largest is (2 - 2^-39) x 2^126, which must round-trip exactly; the value listed as rounding
  // beyond, (2 - 2^-40) x 2^126, sits halfway above it.
  const double largest = std::ldexp(2.0 - std::ldexp(1.0, -39), 126);
  const double values[] = {0.0, 1.0, -1.0, 0.1, -123.456, 1 + std::ldexp(1.0, -40) /* a tie */,
                           1 + 3 * std::ldexp(1.0, -41), std::ldexp(1.0, -129) /* too small */, largest,
                           std::ldexp(2.0 - std::ldexp(1.0, -40), 126) /* rounds beyond */, 1.7e38, 1e300};
  // args gathers each value in %a hex, so the decoder receives the exact double; ours gathers our
  // encoding, twelve hex digits per line, or "refused".
  std::string args, ours;
  for (double v : values) {
    char hex[64];
    std::snprintf(hex, sizeof hex, "%a", v);
    args += std::string(" ") + hex;
    uint8_t b[6];
    // A refused value writes the word "refused", which the decoder must print for the same value.
    if (!doubleToReal48(v, b)) {
      ours += "refused\n";
      continue;
    }
    for (uint8_t c : b) {
      char two[3];
      std::snprintf(two, sizeof two, "%02X", c);
      ours += two;
    }
    ours += "\n";
    // Only nonzero values of at least 2^-128 in magnitude are checked on the way back, within a
    // relative 2^-39; zero and the too-small value are covered by the byte comparison alone.
    if (v != 0 && std::fabs(v) >= std::ldexp(1.0, -128)) {
      EXPECT_NEAR(real48ToDouble(b), v, std::fabs(v) * std::ldexp(1.0, -39)) << v;
    }
  }
  // Every value must encode exactly as the decoder's real48 mode does, including which values are
  // refused.
  EXPECT_EQ(ours, run("/usr/bin/python3 '" + testenv::sourceDir() + "tests/drawing/check_dra.py' real48" + args));
  // Each line is 13 characters, twelve hex digits and a newline, so this pins the first three
  // values, 0, 1 and -1, as exact bytes.
  EXPECT_EQ(ours.substr(0, 13 * 3), "000000000000\n810000000000\n810000000080\n");
  uint8_t b[6];
  // NaN, both infinities and -1.71e38, which lies beyond largest in magnitude, must all be
  // refused.
  for (double bad : {std::nan(""), double(INFINITY), -double(INFINITY), -1.71e38}) EXPECT_FALSE(doubleToReal48(bad, b));
  EXPECT_TRUE(doubleToReal48(largest, b));
  EXPECT_EQ(real48ToDouble(b), largest);
}

// C and B grow one for one with the caption: an empty line caption gives C=18 B=33 and 235 bytes
// give 253 and 268; at 236 bytes the long form begins and the values are 254 and 269. A point's B
// is 34, a text's 30.
TEST_F(WriteTest, CaptionBlocksAndIds) {
  struct Case {
    const char* id;
    int obType;
    size_t captionBytes;
    std::string expect;  // C and B as the decoder reports them
  };
  const Case cases[] = {{"235 bytes: short form", o_line, 235, "C=253 B=268"},
                        {"236 bytes: long form", o_line, 236, "C=254 B=269"},
                        {"empty caption", o_line, 0, "C=18 B=33"},
                        {"point", o_point, 0, "C=18 B=34"},
                        {"text", o_text, 0, "C=18 B=30"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    TgobArray d;
    // A point gets a single vertex; every other kind gets two.
    Txyvalues xy = c.obType == o_point ? Txyvalues{{1, 2}} : Txyvalues{{1, 2}, {3, 4}};
    Tgob& g = *d.slot(d.add(c.obType, xy));
    g.fcaption = std::string(c.captionBytes, 'c');
    g.uid = 42;  // the id is empty: the uid stands in the geometry record, nothing under tag 51
    const std::string f = path("caption.dra");
    ASSERT_TRUE(SaveDraFile(d, f));
    auto geo = only(decode(f), "bounds=");
    ASSERT_EQ(geo.size(), 1u);
    EXPECT_TRUE(contains(geo[0], c.expect)) << geo[0];
    // Texts are left out of the id check and the attribute check.
    if (c.obType != o_text) {
      EXPECT_TRUE(contains(geo[0], "id='42'")) << geo[0];
    }
    auto attr = only(decode(f), "attributes");
    if (c.obType != o_text) {
      ASSERT_EQ(attr.size(), 1u);
      // Even an empty id is written as an item under 51 in the attributes.
      EXPECT_TRUE(contains(attr[0], " 51='' ")) << attr[0];
    }
  }
}

TEST_F(WriteTest, TextsCutToFitTheirFieldsButKeptWholeInAttributes) {
  TgobArray d;
  Tgob& g = *d.slot(d.add(o_line, Txyvalues{{0, 0}, {1, 1}}));
  // The 300-byte id is longer than its 255-byte field, and the caption, at over 70000 bytes, is
  // longer than B can count.
  g.fid = std::string(300, 'i');
  g.fcaption = "Zürich €" + std::string(70000, 'c') + "北";
  const std::string f = path("long.dra");
  ASSERT_TRUE(SaveDraFile(d, f));
  auto lines = decode(f);
  auto geo = only(lines, "bounds=");
  ASSERT_EQ(geo.size(), 1u);
  // B stops at 65535 instead of wrapping.
  EXPECT_TRUE(contains(geo[0], "B=65535")) << geo[0].substr(0, 200);
  // The id field keeps only the first 255 bytes.
  EXPECT_TRUE(contains(geo[0], "id='" + std::string(255, 'i') + "'"));
  EXPECT_TRUE(contains(geo[0], "caption='Zürich €ccc"));
  auto attr = only(lines, "attributes");
  ASSERT_EQ(attr.size(), 1u);
  // The attributes keep the whole 300-byte id, and the caption through its last character.
  EXPECT_TRUE(contains(attr[0], "51='" + std::string(300, 'i') + "'"));
  EXPECT_TRUE(contains(attr[0], "c北'")) << "the whole caption";
  EXPECT_TRUE(logHas("is cut to 255"));

  TgobArray t;
  Tgob& text = *t.slot(t.add(o_text, Txyvalues{{0, 0}}));
  text.fcaption = "北京 and ü";  // outside the 8-bit code page: "?"
  ASSERT_TRUE(SaveDraFile(t, f));
  EXPECT_TRUE(contains(only(decode(f), "bounds=")[0], "caption='?? and ü'"));
}

TEST_F(WriteTest, PartsFlagsAttributesAndFiles) {
  TgobArray d;
  d.addColumn("name", "", ftString);
  d.projectionDef = "EPSG:27700";
  // The inner box is reversed, so the polygon is an outer ring with a hole.
  Tgob& p = *d.slot(d.add(o_polyGon, TpolyXyValues{box(0, 0, 10, 10), drafix::reversed(box(2, 2, 4, 4))}));
  p.fid = "P";
  p.fcaption = "C";
  p.styleNumber = 123456;
  p.setcol(0, "a,b");
  p.editDetail().notes = "noted";
  p.editDetail().category = "cat";
  p.updateStyle(9, 8);
  p.editDetail().labelx = 1.25;
  p.editDetail().labely = -3.5;
  p.editDetail().labelRotation = 45;
  p.editDetail().labelFactor = 1.5;
  Tgob& m = *d.slot(d.add(o_multiline, TpolyXyValues{{{0, 0}, {1, 1}}, {{5, 5}, {6, 5}, {7, 7}}}));
  m.fid = "M";
  const std::string pic = testenv::writeFile("pic.bin", std::string("\x00\x01\xFF", 3));
  // Registering the same file under 1 and under -1 gives two file records, kind 67 and kind 66,
  // each with the file's three bytes.
  ASSERT_FALSE(d.FindOrAddFile(1, pic, false).empty());
  ASSERT_FALSE(d.FindOrAddFile(-1, pic, false).empty());
  const std::string f = path("parts.dra");
  ASSERT_TRUE(SaveDraFile(d, f));
  auto lines = decode(f);
  ASSERT_EQ(lines.size(), 10u);
  // Bounds are in hundredths: coordinates from 0 to 10 give 0 0 1000 1000, and each record's
  // maximum is one above that, 1001.
  EXPECT_EQ(lines[0], "header bounds=0 0 1000 1000 count=2");
  // The record's style field holds 3456, while attribute 2 keeps the full 123456. The label is in
  // hundredths: labelx 1.25 gives 125, labely -3.5 gives -350, rotation 45 gives -450 and factor
  // 1.5 gives 150.
  EXPECT_EQ(lines[2],
            "bounds=0 0 1001 1001 geometry kind=2 style=3456 dataid=1 C=19 B=33 caption='C' id='P' points=['0 0 10', "
            "'0 10 00', '10 10 00', '10 0 00', '0 0 90', '2 2 10', '4 2 00', '4 4 00', '2 4 00', '2 2 10'] "
            "label 125 -350 -450 0 150");
  // The column value "a,b" is written quoted and ends in CRLF under 54, and updateStyle(9, 8)
  // appears as 58=9:8.
  EXPECT_EQ(lines[3],
            "attributes 10=1 2=123456 4=6 5=6 22=0 27=0 28=0 8=0 9=100 33=0 11=0 15=0 16=0 51='P' 50='C' "
            "54='\"a,b\"\\r\\n' 58=9:8 62='noted' 63='cat'");
  // The multiline's two parts are written one after the other, five points in all.
  EXPECT_TRUE(contains(lines[4], "kind=11") && contains(lines[4], "points=['0 0 10', '1 1 90', '5 5 10', '6 5 00', '7 7 10']"))
      << lines[4];
  EXPECT_EQ(lines[6], "file kind=67 name='" + pic + "' bytes='\\x00\\x01ÿ'");
  EXPECT_EQ(lines[7], "file kind=66 name='" + pic + "' bytes='\\x00\\x01ÿ'");
  // The settings block carries the column list, the projection and the highest id.
  EXPECT_TRUE(contains(lines[8], "[columns]") && contains(lines[8], "projection=EPSG:27700") &&
              contains(lines[8], "highest id=1"))
      << lines[8];
}

// Four objects the file cannot hold: a point with two vertices, a line with two parts, a
// three-point ring and a multipoint. The save still succeeds, deletes these four, keeps the good
// line and keeps the empty object it skipped.
TEST_F(WriteTest, RefusedObjectsAreDeletedAfterTheSave) {
  TgobArray d;
  d.add(o_point, TpolyXyValues{{{0, 0}, {1, 1}}});           // two points
  d.add(o_line, TpolyXyValues{{{0, 0}, {1, 1}}, {{2, 2}, {3, 3}}});  // two parts
  d.add(o_polyGon, TpolyXyValues{{{0, 0}, {1, 0}, {0, 0}}});  // three-point ring
  d.add(o_multipoint, TpolyXyValues{{{0, 0}}});
  d.add(o_line, Txyvalues{{5, 5}, {6, 6}});  // good
  d.add();                                   // no part: skipped, kept
  const std::string f = path("refused.dra");
  ASSERT_TRUE(SaveDraFile(d, f));
  ASSERT_EQ(d.count(), 2);
  EXPECT_EQ(d.slot(0)->obType(), o_line);
  EXPECT_EQ(d.slot(1)->obType(), o_empty);
  EXPECT_EQ(only(decode(f), "bounds=").size(), 1u);
  // The log reports the four refused objects, not the skipped empty one.
  EXPECT_TRUE(logHas("4 objects could not be written"));
}

// With multiply 2, the points (1,2) and (3,4.5) are written as 2 4 and 6 9, and the bounds as
// hundredths 200 400 600 900. The record's maximum is one above that, and labelx 1 still gives 100
// unscaled.
TEST_F(WriteTest, MultiplyScalesPointsAndBoundsButNotLabels) {
  TgobArray d;
  Tgob& g = *d.slot(d.add(o_line, Txyvalues{{1, 2}, {3, 4.5}}));
  g.editDetail().labelx = 1;
  const std::string f = path("twice.dra");
  TwriteDra w;
  w.multiply = 2;
  ASSERT_TRUE(w.write(d, f));
  auto lines = decode(f);
  EXPECT_EQ(lines[0], "header bounds=200 400 600 900 count=1");
  EXPECT_TRUE(contains(lines[2], "bounds=200 400 601 901 ")) << lines[2];
  EXPECT_TRUE(contains(lines[2], "points=['2 4 10', '6 9 10'] label 100 0 0 0 100")) << lines[2];
  // Scaling affects only what is written.
  EXPECT_EQ(g.x2, 3) << "the drawing's own coordinates are not changed";
}

// Coordinates whose hundredths the 32-bit bounds cannot hold (large eastings, a big multiply):
// the bounds stop at the field's limit, so the minimum never comes out above the maximum, the
// points keep their values and the log names the coordinate.
TEST_F(WriteTest, BoundsBeyondTheirFieldStopAtItsLimit) {
  // In hundredths, -30000000.5 gives -3000000050, below the 32-bit minimum, and stops at
  // -2147483648. 25000000.25 and 40000000 go above the maximum and stop at 2147483647, while
  // 5000000 gives 500000000, which fits. The label's 99999999 stops at the maximum too.
  TgobArray d;
  Tgob& g = *d.slot(d.add(o_line, Txyvalues{{-30000000.5, 5000000}, {25000000.25, 40000000}}));
  g.editDetail().labelx = 99999999;
  const std::string f = path("far.dra");
  ASSERT_TRUE(SaveDraFile(d, f));
  auto lines = decode(f);
  EXPECT_EQ(lines[0], "header bounds=-2147483648 500000000 2147483647 2147483647 count=1");
  EXPECT_TRUE(contains(lines[2], "bounds=-2147483648 500000000 2147483647 2147483647 ")) << lines[2];
  EXPECT_TRUE(contains(lines[2], "label 2147483647 ")) << lines[2];
  EXPECT_TRUE(contains(lines[2], "points=['-30000000.5 5000000 ")) << lines[2];
  EXPECT_TRUE(logHas("the coordinate -30000000.5"));
}

TEST_F(WriteTest, SymbolsSectionHoldsWhatTheObjectsUse) {
  // Two custom symbols are configured and a stale one is put into the drawing's settings. After
  // the save, the symbols section holds only 1000001, which the point uses; the line's 1000002 is
  // not counted, and the stale entry is gone.
  testenv::writeFile("cfg/custom symbols.txt", "1000001=star;circle,0,0,1,255,2\r\n1000002=unused\r\n");
  os->setconfig(testenv::tempDir() + "cfg/");
  TgobArray d;
  d.ini().writestring("symbols", "1999999=stale");
  Tgob& pt = *d.slot(d.addPoint(1, 1));
  pt.updateStyle(symbol_customid, 1000001);
  Tgob& line = *d.slot(d.add(o_line, Txyvalues{{0, 0}, {1, 1}}));
  line.updateStyle(symbol_customid, 1000002);  // not a line's property
  const std::string f = path("symbols.dra");
  ASSERT_TRUE(SaveDraFile(d, f));
  const TStringList* sec = d.ini().getSection("symbols");
  ASSERT_NE(sec, nullptr);
  EXPECT_EQ(sec->lines(), std::vector<std::string>{"1000001=star;circle,0,0,1,255,2"});
  auto settings = only(decode(f), "settings");
  ASSERT_EQ(settings.size(), 1u);
  EXPECT_TRUE(contains(settings[0], "[symbols]\\r\\n1000001=star")) << settings[0];
  EXPECT_FALSE(contains(settings[0], "1999999"));
}

TEST_F(WriteTest, VersionIsWrittenWithAFullStop) {
  // Even with a comma as the decimal separator, the version is stored as 3.500000. Hectare places
  // are written, and no area places key is written.
  os->decimalseparator = ",";
  TgobArray d;
  d.version = 3.5;
  d.HaDecPlaces = 4;
  ASSERT_TRUE(SaveDraFile(d, path("v.dra")));
  EXPECT_EQ(d.ini().readString("settings", "version", ""), "3.500000");
  EXPECT_EQ(d.ini().readString("settings", "hectare dec places", ""), "4");
  EXPECT_FALSE(d.ini().valueExists("settings", "area dec places"));
}

// There are 10001 points, so QY_ID needs five digits. NAME defaults to "none". The 300-byte note
// is cut to 254, its field's width, and the log says so.
TEST_F(WriteTest, TableBesideTheFile) {
  if (!have("/usr/bin/python3 -c 'import dbfread'")) GTEST_SKIP() << "python3-dbfread missing";
  TgobArray d;
  d.addColumn("name", "none", ftString);
  d.addColumn("note", "", ftString);
  for (int i = 0; i <= 10000; ++i) d.addPoint(i, i);
  d.slot(0)->setcol(0, "Zürich, \"x\"");
  d.slot(0)->setcol(1, std::string(300, 'n'));
  // With its data list cleared, the last object's row falls back to the column default "none".
  d.slot(10000)->getDataList().clear();
  TwriteDra w;
  w.wantDBF = true;
  const std::string f = path("a.dra");
  ASSERT_TRUE(w.write(d, f));
  const std::string table = path("a.dbf");
  ASSERT_TRUE(platform::isFile(table));
  std::string out = run("/usr/bin/python3 -c \"import dbfread,sys\n"
                        "t=dbfread.DBF(sys.argv[1],encoding='cp850')\n"
                        "print('|'.join(f.name+':'+f.type+':'+str(f.length) for f in t.fields))\n"
                        "rows=list(t)\n"
                        "for i in (0,1,10000): print(rows[i]['QY_ID'], rows[i]['NAME'], len(rows[i]['NOTE']))\" '" +
                        table + "'");
  EXPECT_EQ(out, "QY_ID:N:5|NAME:C:15|NOTE:C:254\n0 Zürich, \"x\" 254\n1 none 0\n10000 none 0\n");
  EXPECT_TRUE(logHas("is cut to 254"));
  // ogrinfo is a second, optional reader of the same table, used only when it is installed.
  if (have("command -v ogrinfo")) {
    std::string info = run("ogrinfo -ro -al -q -oo ENCODING=CP850 -where 'QY_ID=10000' '" + table + "'");
    EXPECT_TRUE(contains(info, "QY_ID (Integer) = 10000")) << info;
    EXPECT_TRUE(contains(info, "NAME (String) = none")) << info;
  }
  // Values code page 850 lacks make a table of UTF-8, named by a .cpg, its fields as wide as
  // their bytes.
  d.slot(1)->setcol(1, "東京都渋谷区");
  ASSERT_TRUE(w.write(d, f));
  EXPECT_EQ(testenv::readFile(path("a.cpg")), "UTF-8");
  EXPECT_EQ(run("/usr/bin/python3 -c \"import dbfread,sys\n"
                "t=dbfread.DBF(sys.argv[1],encoding='utf-8',char_decode_errors='strict')\n"
                "rows=list(t)\n"
                "print(t.fields[2].length, rows[0]['NAME'], rows[1]['NOTE'])\" '" + table + "'"),
            "254 Zürich, \"x\" 東京都渋谷区\n");
  // A drawing with its own "QY_ID" column gets no numeric one.
  TgobArray own;
  // Here QY_ID is the drawing's own text column, so the table holds only it, 8 wide, with the
  // value "mine".
  own.addColumn("QY_ID", "", ftString);
  own.addPoint(1, 1);
  own.slot(0)->setcol(0, "mine");
  TwriteDra w2;
  w2.wantDBF = true;
  w2.database = path("own.dbf");
  ASSERT_TRUE(w2.write(own, path("own.dra")));
  EXPECT_EQ(run("/usr/bin/python3 -c \"import dbfread,sys\n"
                "t=dbfread.DBF(sys.argv[1])\n"
                "print([(f.name,f.type,f.length) for f in t.fields], [dict(r) for r in t])\" '" + path("own.dbf") + "'"),
            "[('QY_ID', 'C', 8)] [{'QY_ID': 'mine'}]\n");
}

// saveToMem counts only objects in their normal state, so the selected point is left out and obcnt
// is 1. The stream must start with byte 0xF0 and be rewound to position 0.
TEST_F(WriteTest, SaveToMemAndTheSelectiveExport) {
  TgobArray d;
  d.addColumn("name", "", ftString);
  d.addColumn("keep", "", ftString);
  d.add(o_line, Txyvalues{{0, 0}, {1, 1}});
  d.addPoint(2, 2);
  d.slot(1)->state = gob_select;
  d.slot(0)->setcol(1, "3,14");
  d.slot(0)->fcaption = "cap";
  TMemoryStream mem;
  TwriteDra w;
  ASSERT_TRUE(w.saveToMem(d, mem));
  EXPECT_EQ(w.obcnt, 1) << "objects in their normal state only";
  EXPECT_EQ(mem.memory()[0], 0xF0);
  EXPECT_EQ(mem.position(), 0);
  // Aborting from the first progress event makes saveToMem fail, and no temporary .dra may remain
  // in the temp folder.
  w.onPercent = [&](TqyObject*) { w.abort = true; };
  EXPECT_FALSE(w.saveToMem(d, mem));
  for (const auto& e : std::filesystem::directory_iterator(os->getTempDir()))
    EXPECT_NE(e.path().extension(), ".dra") << "temporary file left: " << e.path();

  const std::string f = path("some.dra");
  // The selective export writes both objects, the selected one too, with column 1 and the caption.
  // The quoted "3,14" and the caption land under 54 and 50, and the column list names only the
  // chosen column.
  ASSERT_TRUE(d.SaveAttributes(f, TiList{1, col_caption}));
  auto lines = decode(f);
  EXPECT_EQ(only(lines, "bounds=").size(), 2u);
  auto attr = only(lines, "attributes");
  ASSERT_EQ(attr.size(), 2u);
  EXPECT_TRUE(contains(attr[0], "50='cap' 54='\"3,14\"\\r\\n'")) << attr[0];
  const std::string settings = only(lines, "settings").at(0);
  EXPECT_TRUE(contains(settings, "[columns]\\r\\n0=name=keep,")) << settings;
  EXPECT_FALSE(contains(settings, "1=name")) << settings;
}

// ---------------------------------------------------------------------------------------------
// Saves that fail or stop: false, the old file byte for byte, nothing left beside it.

std::vector<std::string> folderNames(const std::string& dir) {
  // The names are sorted so two listings compare regardless of directory order.
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Aborting after 40 percent must return false and leave the old drawing and the old table byte for
// byte, with no temporaries beside them and all 50 objects still in the drawing.
TEST_F(WriteTest, AbortFromTheProgressEventKeepsTheOldFile) {
  const std::string dir = path("abort/");
  const std::string old = testenv::writeFile("abort/a.dra", "old drawing");
  testenv::writeFile("abort/a.dbf", "old table");
  TgobArray d;
  for (int i = 0; i < 50; ++i) d.addPoint(i, i);
  TwriteDra w;
  w.wantDBF = true;
  w.onPercent = [&](TqyObject* o) {
    if (o->percent() > 40) w.abort = true;
  };
  EXPECT_FALSE(w.write(d, old));
  EXPECT_EQ(testenv::readFile(old), "old drawing");
  EXPECT_EQ(testenv::readFile(dir + "a.dbf"), "old table");
  EXPECT_EQ(folderNames(dir), (std::vector<std::string>{"a.dbf", "a.dra"}));
  EXPECT_EQ(d.count(), 50);
}

TEST_F(WriteTest, CoordinatesTheFileCannotHoldFailTheSave) {
  // NaN, infinity and 1.71e38, which real48 refuses, each fail the whole save. The old file stays,
  // the reason names the object's index and uid in both the log and err(), and nothing is deleted.
  for (double bad : {std::nan(""), double(INFINITY), 1.71e38}) {
    SCOPED_TRACE(bad);
    const std::string old = testenv::writeFile("bad/a.dra", "old drawing");
    TgobArray d;
    d.addPoint(1, 1);
    d.add(o_line, Txyvalues{{0, 0}, {bad, 1}});
    d.slot(1)->uid = 777;
    EXPECT_FALSE(SaveDraFile(d, old));
    EXPECT_EQ(testenv::readFile(old), "old drawing");
    EXPECT_EQ(folderNames(path("bad/")), std::vector<std::string>{"a.dra"});
    EXPECT_TRUE(logHas("object 1 (uid 777) has a coordinate the file cannot hold"));
    // The reason reaches the caller, not the log alone.
    EXPECT_NE(d.err().find("object 1 (uid 777) has a coordinate the file cannot hold"), std::string::npos) << d.err();
    EXPECT_EQ(d.count(), 2);
  }
}

TEST_F(WriteTest, FolderThatCannotBeWritten) {
  const std::string dir = path("ro");
  const std::string old = testenv::writeFile("ro/a.dra", "old drawing");
  bool mounted = false;
  if (geteuid() == 0) {
    // root writes anywhere: make the folder a read-only mount in a mount namespace of our own
    static const bool ns = ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    mounted = ns && ::mount(dir.c_str(), dir.c_str(), nullptr, MS_BIND, nullptr) == 0;
    // A bind mount only becomes read-only through a remount; if that fails, the bind is undone and
    // the test is skipped.
    if (mounted && ::mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
      ::umount2(dir.c_str(), MNT_DETACH);
      mounted = false;
    }
    if (!mounted) GTEST_SKIP() << "cannot make a read-only folder here";
  } else {
    // Without root, removing the write bit is enough to make writes fail.
    chmod(dir.c_str(), 0500);
  }
  TgobArray d;
  d.addPoint(1, 1);
  TwriteDra w;
  EXPECT_FALSE(w.write(d, old));
  // Every writer's error must name the path it failed on: the drawing writer, SaveDraFile, both
  // selective exports and the CSV export.
  EXPECT_NE(w.err().find(old), std::string::npos) << w.err();
  EXPECT_FALSE(SaveDraFile(d, old));
  EXPECT_NE(d.err().find(old), std::string::npos) << d.err();
  TiList none;
  EXPECT_FALSE(d.SaveAttributes(old, none));  // the selective export to a drawing file
  EXPECT_NE(d.err().find(old), std::string::npos) << d.err();
  EXPECT_FALSE(d.SaveAttributes(dir + "/a.csv", true, false));
  EXPECT_NE(d.err().find(dir + "/a.csv"), std::string::npos) << d.err();
  EXPECT_EQ(testenv::readFile(old), "old drawing");
  // The folder is made writable again before listing it, so no temporary may have been left even
  // though the writes failed.
  if (mounted) ::umount2(dir.c_str(), MNT_DETACH);
  else chmod(dir.c_str(), 0700);
  EXPECT_EQ(folderNames(dir), std::vector<std::string>{"a.dra"});
  // A folder that does not exist must also fail, with its name in the error.
  EXPECT_FALSE(SaveDraFile(d, path("no such folder/a.dra")));
  EXPECT_NE(d.err().find("no such folder"), std::string::npos) << d.err();
}

TEST_F(WriteTest, EveryWriterFailsOnAFullDisk) {
  FULLFS_OR_SKIP(fs);
  TgobArray d;
  d.addColumn("name", "", ftString);
  for (int i = 0; i < 2000; ++i) d.add(o_line, Txyvalues{{0, 0}, {double(i), 1}});
  // The table is named f plus ".dbf", so each writer's files stay distinct in the full folder.
  auto withTable = [&](const std::string& f) {
    TwriteDra w;
    w.wantDBF = true;
    w.database = f + ".dbf";
    return w.write(d, f);
  };
  fullfs::expectEveryWriterFails(
      fs, {{"a.dra", [&](const std::string& f) { return SaveDraFile(d, f); }},
           {"b.dra", withTable},
           {"values.csv", [&](const std::string& f) { return d.SaveAttributes(f, true, false); }},
           {"values.dbf", [&](const std::string& f) { return d.SaveAttributes(f, true, false); }}});
  // No writer may delete objects when the disk is full.
  EXPECT_EQ(d.count(), 2000);
}
// On a disk with room for a new table's header but not its rows, every writer that fills a
// table says so and leaves the old files: the attribute exports, and a drawing saved with its
// table, whose drawing file alone would fit. On a tmpfs, and on ext2, which reserves no room.
void tablesWhoseRowsDoNotFit(fullfs::FullFolder& fs) {
  TgobArray d;
  d.addColumn("name", "", ftString);
  for (int i = 0; i < 3000; ++i) d.slot(d.addPoint(i, 1))->setcol(0, "point " + std::to_string(i));
  const std::string alone = testenv::tempDir() + "alone.dra";
  // The drawing is saved once, alone, to measure its size, so the drawing case gets room for the
  // whole drawing plus 16384 bytes, enough for its table's header but not its rows.
  ASSERT_TRUE(SaveDraFile(d, alone));
  const size_t draBytes = size_t(std::filesystem::file_size(alone));
  struct Case {
    const char* id;
    const char* file;
    std::function<bool(const std::string&)> write;
    size_t room;
  } cases[] = {
      {"attributes", "values.dbf", [&](const std::string& f) { return d.SaveAttributes(f, true); }, 16384},
      {"chosen attributes", "chosen.dbf", [&](const std::string& f) { return d.SaveAttributes(f, TiList{col_id, 0}); }, 16384},
      {"drawing with its table", "drawing.dra",
       [&](const std::string& f) {
         TwriteDra w;
         w.wantDBF = true;
         return w.write(d, f);
       },
       draBytes + 16384},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    std::filesystem::remove(fs.folder() + "filler");
    const std::string target = fs.folder() + c.file;
    // The table replaces the target's last three characters with "dbf"; for the two .dbf targets
    // this is the target itself, so only the drawing case writes a separate old drawing.
    const std::string table = target.substr(0, target.size() - 3) + "dbf";
    if (table != target) std::ofstream(target, std::ios::binary) << "old drawing";
    // Each case starts from a real 10-row table, and the folder listing is taken before filling
    // the disk.
    ASSERT_TRUE(dbfrows::makeRows(table, 10));
    const std::string oldTable = testenv::readFile(table), oldTarget = testenv::readFile(target);
    const std::vector<std::string> names = fs.names();
    fs.fillLeaving(c.room);
    EXPECT_FALSE(c.write(target));
    EXPECT_EQ(testenv::readFile(table), oldTable);
    EXPECT_EQ(testenv::readFile(target), oldTarget);
    EXPECT_EQ(fs.names(), names);
  }
}

TEST_F(WriteTest, TablesWhoseRowsDoNotFitLeaveTheOldFiles) {
  FULLFS_OR_SKIP(fs);
  tablesWhoseRowsDoNotFit(fs);
}

TEST_F(WriteTest, TablesWhoseRowsDoNotFitLeaveTheOldFilesOnExt2) {
  FULLFS_OR_SKIP(fs, fullfs::Kind::Ext2, 1 << 20);
  tablesWhoseRowsDoNotFit(fs);
}

}  // namespace
