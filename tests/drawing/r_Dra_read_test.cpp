// The fast drawing reader: files of the writer read back in order, records of other producers,
// files that are not drawings, and damaged files (cut short, bytes flipped, lengths that lie)
// that must end the reading cleanly; the sanitizer build runs the same.
#include <climits>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "drawing/r_Dra_internal.h"
#include "tests/drawing/drafixture.h"

namespace {
using drafix::box;
using drafix::DraTest;

// A record as another producer might write it: header, block of B bytes, 13-byte entries.
std::string record(uint8_t kind, int64_t length, uint16_t b, const Txyvalues& points, std::string block = "",
                   bool label = true) {
  // The header is 24 bytes: 0xF0 and the kind in the first two, the length as 32 bits at offset 2,
  // and B as 16 bits at offset 22; the length is cut to 32 bits, which lets a case write 2^31.
  std::string r(24, '\0');
  auto* p = reinterpret_cast<uint8_t*>(r.data());
  p[0] = 0xF0;
  p[1] = kind;
  dra::put32(p + 2, static_cast<uint32_t>(length));
  dra::put16(p + 22, b);
  // The block is padded with zeros or cut to exactly b bytes.
  block.resize(b, '\0');
  r += block;
  for (size_t i = 0; i < points.size(); ++i) {
    uint8_t e[13] = {};
    doubleToReal48(points[i].x, e);
    doubleToReal48(points[i].y, e + 6);
    // Each entry holds x and y as 6-byte reals at offsets 0 and 6; flag byte 12 is 0x10 on the
    // first and last entry and 0 between.
    e[12] = i == 0 || i + 1 == points.size() ? 0x10 : 0;
    r.append(reinterpret_cast<char*>(e), 13);
  }
  if (label) r += std::string(12, '\0') + '\x40';
  return r;
}
std::string fileHeader(int32_t x2 = 0) {
  // A kind 8 record of a bare 24 bytes, with x2 as a 32-bit integer at offset 14; 12345 there
  // reads back as 123.45.
  std::string h = record(8, 24, 0, {}, "", false);
  dra::put32(reinterpret_cast<uint8_t*>(h.data()) + 14, static_cast<uint32_t>(x2));
  return h;
}
// A record whose length field tells the truth.
std::string honest(uint8_t kind, const Txyvalues& points, uint16_t b = 3) {
  // The record is built with length 0, then the length field is overwritten with the record's real
  // size.
  std::string r = record(kind, 0, b, points);
  dra::put32(reinterpret_cast<uint8_t*>(r.data()) + 2, static_cast<uint32_t>(r.size()));
  return r;
}

struct Read {
  std::vector<int> types;
  std::vector<TpolyXyValues> parts;
};
// Reads to the end, collecting each type and its parts; once getnext fails, obType must be -1 and
// further calls must keep failing.
Read readAll(TveryFastDra& r) {
  Read out;
  while (r.getnext()) {
    out.types.push_back(r.obType);
    out.parts.push_back(r.xy);
  }
  EXPECT_EQ(r.obType, -1);
  EXPECT_FALSE(r.getnext()) << "stays at the end";
  return out;
}

TEST_F(DraTest, WriterFilesReadBackInOrder) {
  TgobArray d;
  d.addPoint(1.5, -2.25);
  d.add(o_line, Txyvalues{{0, 0}, {10, 0.5}, {20, 3}});
  d.add(o_text, Txyvalues{{7, 7}});
  const TpolyXyValues rings{box(0, 0, 10, 10), drafix::reversed(box(2, 2, 4, 4))};
  d.add(o_polyGon, rings);
  const TpolyXyValues lines{{{0, 0}, {1, 1}}, {{5, 5}, {6, 5}, {7, 7}}};
  d.add(o_multiline, lines);
  // The caption adds bytes the reader must step over to reach the next record.
  d.slot(0)->fcaption = "captions and ids are stepped over";
  const std::string f = path("all.dra");
  ASSERT_TRUE(SaveDraFile(d, f));
  TveryFastDra r;
  ASSERT_TRUE(r.create(f));
  // The bounds join every object: x from 0 to the line's 20, y from the point's -2.25 to the
  // polygon's 10.
  EXPECT_EQ(std::vector<double>({r.x1, r.y1, r.x2, r.y2}), std::vector<double>({0, -2.25, 20, 10}));
  ASSERT_TRUE(r.getnext());
  EXPECT_EQ(r.obType, o_point);
  EXPECT_EQ(r.xy, (TpolyXyValues{{{1.5, -2.25}}}));
  // The point record's own bounds collapse to its position.
  EXPECT_EQ(r.ox1, r.ox2);
  EXPECT_EQ(r.oy1, -2.25);
  Read rest = readAll(r);
  // The text is not returned; the polygon's hole and the multi-line's parts come back as written.
  EXPECT_EQ(rest.types, (std::vector<int>{o_line, o_polyGon, o_multiline}));
  EXPECT_EQ(rest.parts[1], rings);
  EXPECT_EQ(rest.parts[2], lines);
}

TEST_F(DraTest, EmptyDrawingReadsNothing) {
  TgobArray d;
  const std::string f = path("empty.dra");
  ASSERT_TRUE(SaveDraFile(d, f));
  TveryFastDra r;
  ASSERT_TRUE(r.create(f));
  EXPECT_EQ(std::vector<double>({r.x1, r.y1, r.x2, r.y2}), std::vector<double>({0, 0, 0, 0}));
  EXPECT_FALSE(r.getnext());
}

TEST_F(DraTest, RecordsOfOtherProducers) {
  const std::string f =
      testenv::writeFile("other.dra", fileHeader(12345) + honest(ob_node, {{1, 2}}) + honest(ob_link, {{0, 0}, {3, 4}}) +
                                          honest(99, {{9, 9}}) + honest(ob_dimension, {{5, 5}, {6, 6}}) +
                                          honest(ob_text, {{8, 8}}));
  TveryFastDra r;
  ASSERT_TRUE(r.create(f));
  // The header's integer 12345 gives x2 of 123.45.
  EXPECT_EQ(r.x2, 123.45);
  Read all = readAll(r);
  // A node reads as a point, the link and the dimension as lines, and kind 99 and the text are
  // stepped over.
  EXPECT_EQ(all.types, (std::vector<int>{o_point, o_line, o_line}));
  EXPECT_EQ(all.parts[0], (TpolyXyValues{{{1, 2}}}));
  EXPECT_EQ(all.parts[2], (TpolyXyValues{{{5, 5}, {6, 6}}}));
}

TEST_F(DraTest, LongObjectsAreReadWhole) {
  TgobArray d;
  Txyvalues many;
  // All 70000 points must come back as one part, and the largest x, 69999, sets ox2.
  for (int i = 0; i < 70000; ++i) many.push_back({double(i), double(i % 7)});
  d.add(o_line, many);
  const std::string f = path("long.dra");
  ASSERT_TRUE(SaveDraFile(d, f));
  TveryFastDra r;
  ASSERT_TRUE(r.create(f));
  ASSERT_TRUE(r.getnext());
  ASSERT_EQ(r.xy.size(), 1u);
  EXPECT_EQ(r.xy[0], many);
  EXPECT_EQ(r.ox2, 69999);
}

TEST_F(DraTest, FilesThatAreNotDrawings) {
  struct Case {
    const char* id;
    std::string bytes;
  };
  // A file that is empty, too short for a header, plain text, or starts with a record other than
  // the header is refused with the same message, and getnext then reads nothing.
  const Case cases[] = {{"empty", ""},
                        {"short", std::string("\xF0\x08\x18\x00", 4)},
                        {"a text renamed", std::string(100, 'x')},
                        {"another record first", honest(ob_point, {{1, 1}})}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    TveryFastDra r;
    EXPECT_FALSE(r.create(testenv::writeFile("not.dra", c.bytes)));
    EXPECT_NE(r.err().find("not a drawing file"), std::string::npos) << r.err();
    EXPECT_FALSE(r.getnext());
  }
  TveryFastDra r;
  // A missing file is refused as well.
  EXPECT_FALSE(r.create(path("missing.dra")));
  EXPECT_FALSE(r.getnext());
}

TEST_F(DraTest, LengthsThatLieEndTheReading) {
  const std::string good = honest(ob_point, {{1, 1}});
  struct Case {
    const char* id;
    std::string bad;
  };
  // Each bad record sits between two good points, and reading stops at it, so only the first point
  // comes back. Lengths 0 and 23 are shorter than the 24-byte header, 2^31 and 500 run past the
  // file, a block of 60000 cannot fit a record of 40, and the last case gives length 0 to a kind
  // 54 record with a 40-byte block.
  const Case cases[] = {
      {"length 0", record(ob_line, 0, 3, {{0, 0}, {1, 1}})},
      {"length 23", record(ob_line, 23, 3, {{0, 0}, {1, 1}})},
      {"length 2^31", record(ob_line, int64_t(1) << 31, 3, {{0, 0}, {1, 1}})},
      {"past the end", record(ob_line, 500, 3, {{0, 0}, {1, 1}})},
      {"block beyond the record", record(ob_line, 40, 60000, {}, "", false)},
      {"other kind of length 0", record(54, 0, 0, {}, std::string(40, 'x'))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    TveryFastDra r;
    ASSERT_TRUE(r.create(testenv::writeFile("lies.dra", fileHeader() + good + c.bad + good)));
    EXPECT_EQ(readAll(r).types, std::vector<int>{o_point});
  }
  // garbage flags: every entry a new part, or none a point
  std::string odd = honest(ob_polygon, {{0, 0}, {1, 0}, {1, 1}, {0, 0}});
  // Offset 24 + 3 + 12 is the first entry's flag byte, past the header, the 3-byte block and x and
  // y; every 13 bytes on lies the next entry's flag, each set to 0xFF.
  for (size_t at = 24 + 3 + 12; at < odd.size(); at += 13) odd[at] = char(0xFF);
  TveryFastDra r;
  ASSERT_TRUE(r.create(testenv::writeFile("flags.dra", fileHeader() + odd)));
  ASSERT_TRUE(r.getnext());
  EXPECT_EQ(r.obType, o_polyGon);
  // The polygon is still returned, but with every part empty.
  for (const auto& part : r.xy) EXPECT_TRUE(part.empty());
}

// Written files cut at many lengths and with bytes flipped at many offsets: every reading ends,
// within one step per 24 bytes, and never reads more than the file holds.
TEST_F(DraTest, DamagedFilesAreReadSafely) {
  TgobArray d;
  d.addColumn("name", "", ftString);
  for (int i = 0; i < 6; ++i) {
    // Six objects, polygons at even slots and lines at odd ones, each with two rings; the lines
    // lose their second ring below, and captions and values give the records more bytes to step
    // over.
    d.add(i % 2 ? o_line : o_polyGon, TpolyXyValues{box(i, i, i + 3, i + 2), box(i + 1, i + 1, i + 2, i + 1.5)});
    d.slot(i)->fcaption = "object " + std::to_string(i);
    d.slot(i)->setcol(0, "value " + std::to_string(i));
  }
  d.slot(1)->xy.edit().pop_back();  // a line has one part
  d.slot(3)->xy.edit().pop_back();
  d.slot(5)->xy.edit().pop_back();
  d.addPoint(1, 2);
  const std::string f = path("whole.dra");
  ASSERT_TRUE(SaveDraFile(d, f));
  const std::string whole = testenv::readFile(f);
  // A fixed seed makes the same damaged files on every run.
  std::mt19937 random(20240607);
  auto readsSafely = [&](const std::string& bytes) {
    TveryFastDra r;
    // Files refused by create are not read; for the rest, the steps may not exceed one per 24
    // bytes plus one, and no part may hold more 13-byte entries than the file has bytes for.
    if (!r.create(testenv::writeFile("damaged.dra", bytes))) return;
    size_t steps = 0;
    while (r.getnext()) {
      ASSERT_LE(++steps, bytes.size() / 24 + 1);
      for (const auto& part : r.xy) ASSERT_LE(part.size() * 13, bytes.size());
    }
  };
  for (int n = 0; n < 150; ++n) {
    // Cuts range over every length from 0 to the whole file.
    const size_t cut = random() % (whole.size() + 1);
    SCOPED_TRACE("cut at " + std::to_string(cut));
    readsSafely(whole.substr(0, cut));
  }
  for (int n = 0; n < 150; ++n) {
    std::string bytes = whole;
    const size_t at = random() % bytes.size();
    // One bit is flipped, and every third time a random byte is also overwritten.
    bytes[at] = static_cast<char>(bytes[at] ^ (1 << (random() % 8)));
    if (n % 3 == 0) bytes[random() % bytes.size()] = static_cast<char>(random());
    SCOPED_TRACE("flipped at " + std::to_string(at));
    readsSafely(bytes);
  }
}
}  // namespace
