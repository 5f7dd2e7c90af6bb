// The field tokenizer and the small text routines of the services object.
#include "core/os_text.h"

#include <gtest/gtest.h>

#include "tests/support/testenv.h"

namespace {
// GetnextEx returns the field before the separator, trimmed of blanks and tabs, and leaves s
// holding what follows the separator; with unquote false the quotes stay in the field. A missing
// closing quote works in two ways: a quoted field runs to the end and is closed, while a quoted
// value stops at the next separator.
TEST(TosText, GetnextExTakesFields) {
  struct Case { const char* id; const char* s; bool unquote; const char* field; const char* rest; } cases[] = {
      {"blanks around", " a , b", true, "a", "b"},
      {"last field", "a", true, "a", ""},
      {"separator first", ",b", true, "", "b"},
      {"separator last", "a,", true, "a", ""},
      {"empty", "", true, "", ""},
      {"quoted with separator", "\"x,y\",z", true, "x,y", "z"},
      {"quoted kept", "\"x,y\",z", false, "\"x,y\"", "z"},
      {"name and quoted value", "name=\"x,y\",z", false, "name=\"x,y\"", "z"},
      {"quoted value starting with the separator", "a=\",b\",c", true, "a=,b", "c"},
      {"text after a closed quoted value", "a=\"x\" y,z", true, "a=x y", "z"},
      {"closed value, quoted field after", "a=\"x\" y,\"z,w\"", true, "a=x y", "\"z,w\""},
      {"lone quote", "\",a,b", true, "", "a,b"},
      {"lone quote kept", "\",a,b", false, "\"", "a,b"},
      // Text after a closing quote belongs to the field up to the next separator: it was taken
      // for the separator and lost ("w" below), left a blank before the separator as an empty
      // field of its own, or ran a closed quoted field on to the line's end.
      {"text after a quoted field", "\"x,y\"w,z", true, "x,yw", "z"},
      {"text after a quoted value", "a=\"x,y\"w,z", true, "a=x,yw", "z"},
      {"blank before the separator after a quoted field", "\"x,y\" , z", true, "x,y", "z"},
      {"blank before the separator after a quoted value", "a=\"x,y\" ,z", false, "a=\"x,y\"", "z"},
      {"closed quoted field with text after", "\"x\"y,z", true, "xy", "z"},
      {"closed quoted value with a quoted part after", "a=\"x\" \"y,w\",z", true, "a=x y,w", "z"},
      {"closing quote missing", "\"x,y", false, "\"x,y\"", ""},
      {"closing quote of a value missing", "a=\"x,y", true, "a=x", "y"},
      {"tabs trimmed from the field", "\ta\t,b", true, "a", "b"},
  };
  // Each case works on its own copy, and both the field returned and the rest left in s are
  // checked.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    std::string s = c.s;
    EXPECT_EQ(TosText::GetnextEx(s, ',', c.unquote), c.field);
    EXPECT_EQ(s, c.rest);
  }
  // getnext splits at a comma and unquotes; taking the last field leaves s empty.
  std::string s = "a, \"b,c\",d";
  EXPECT_EQ(TosText::getnext(s), "a");
  EXPECT_EQ(TosText::getnext(s), "b,c");
  EXPECT_EQ(TosText::getnext(s), "d");
  EXPECT_EQ(s, "");
  // getnextdot splits at a dot.
  s = "1.2";
  EXPECT_EQ(TosText::getnextdot(s), "1");
  EXPECT_EQ(s, "2");
}

TEST(TosText, GetLastSplitsAtTheLastSeparator) {
  std::string s = "/home/ann/map.png";
  // The text after the last separator is returned, and s keeps the part before it without the
  // separator. With no separator the whole text is returned and s emptied; an empty s gives an
  // empty result.
  EXPECT_EQ(TosText::getLast(s, '/'), "map.png");
  EXPECT_EQ(s, "/home/ann");
  s = "plain";
  EXPECT_EQ(TosText::getLast(s, '/'), "plain");
  EXPECT_EQ(s, "");
  EXPECT_EQ(TosText::getLast(s, '/'), "");
}

TEST(TosText, TrimStripAndCase) {
  // Trim removes blanks, tabs, CR and LF and keeps letters beyond ASCII.
  EXPECT_EQ(TosText::Trim(" \t \r\n"), "");
  EXPECT_EQ(TosText::Trim("\t é \n"), "é");
  EXPECT_EQ(TosText::strip("2024-01/05", "-/"), "20240105");
  EXPECT_EQ(TosText::strip("a\u00e9\u263Ab", "\u00e9\u263A"), "a\u263Ab");  // above 255 always kept
  // StrEqual ignores case for accented capitals too.
  EXPECT_TRUE(TosText::StrEqual("ÉTÉ", "été"));
  // é is below 256 and does not make a string wide, while ☺ does.
  EXPECT_FALSE(TosText::IsWideString("café"));
  EXPECT_TRUE(TosText::IsWideString("\u263A"));
  const char16_t wide[] = {u'a', 0xD83D, 0xDE00, 0xD800, u'b', 0};
  // Converts UTF-16 to UTF-8: the pair D83D DE00 joins into one code point, while the high
  // surrogate D800 followed by 'b' becomes U+FFFD.
  EXPECT_EQ(TosText::StrPas(wide), "a\U0001F600\uFFFDb");
}

TEST(TosText, CharacterReferences) {
  // encodeToHTML writes decimal references only for characters beyond ASCII and leaves < and & as
  // they are. A character beyond the 16-bit range becomes one reference, not two halves.
  EXPECT_EQ(TosText::encodeToHTML("a\u263A<&"), "a&#9786;<&");
  EXPECT_EQ(TosText::encodeToHTML("\U0001F600"), "&#128512;");
  // decodeFromHTML reads decimal, hex and named references and joins a surrogate pair, while a
  // lone surrogate becomes U+FFFD. References that lack a semicolon, are not numeric, are zero, or
  // lie above 0x10FFFF stay as written, and references after them are still decoded.
  struct Case { const char* id; const char* in; const char* out; } cases[] = {
      {"round trip", "a&#9786;<&", "a\u263A<&"},
      {"code then letter", "&#65;b", "Ab"},
      {"named", "a &lt; b &amp; c", "a < b & c"},
      {"hex", "&#x41;", "A"},
      {"surrogate pair", "&#55357;&#56832;", "\U0001F600"},
      {"lone surrogate", "&#55357;x", "\uFFFDx"},
      {"escaped reference alone", "&amp;#65;", "&#65;"},
      {"escaped reference after a real one", "&#66;&amp;#65;", "BA"},
      {"no semicolon at the end", "ab&#", "ab&#"},
      {"no semicolon after digits", "x&#65", "x&#65"},
      {"not a number", "&#zz;&#65;", "&#zz;A"},
      {"zero", "&#0;", "&#0;"},
      {"too large", "&#1114112;", "&#1114112;"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(TosText::decodeFromHTML(c.in), c.out);
  }
}

TEST(TosText, BarText) {
  struct Case { const char* in; const char* out; } cases[] = {
      {"a\r\nb", "a|b"}, {"a\nb\r", "a|b"}, {"a\rb", "a|b"}, {"a\r\nb\nc", "a|b\nc"}, {"", ""}};
  for (const auto& c : cases) EXPECT_EQ(TosText::Bartext(c.in), c.out) << c.in;
  // deBarText turns each bar back into CR LF.
  EXPECT_EQ(TosText::deBarText("a|b"), "a\r\nb");
}

TEST(TosText, HexForms) {
  // hexFromStr writes two digits for each character below 256 and four for ☺ (263A).
  EXPECT_EQ(TosText::hexFromStr("A\n\u263A"), "410A263A");
  // Each pair of digits gives one byte, and the unreadable pair zz gives byte zero.
  EXPECT_EQ(TosText::hexToStr("41zz42" "4"), std::string("A\0B", 3));  // odd last digit ignored
  EXPECT_EQ(TosText::hexFromMem({0x00, 0xAB}), "00AB");
  // memFromHex replaces the vector's whole contents with the bytes read from offset. "ABC" gives
  // one byte, an offset past the end gives none, and the lowercase pair in "00ab" reads as zero.
  struct Case { const char* s; int offset; std::vector<uint8_t> bytes; } cases[] = {
      {"00AB", 0, {0x00, 0xAB}}, {"00ab", 0, {0x00, 0x00}}, {"ABC", 0, {0xAB}}, {"xxFF", 2, {0xFF}}, {"A", 5, {}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.s);
    std::vector<uint8_t> mem{9, 9, 9};
    TosText::memFromHex(mem, c.s, c.offset);
    EXPECT_EQ(mem, c.bytes);
  }
}

TEST(TosText, ListIdsAndUniqueNames) {
  TStringList l;
  // An empty list has no clash, so the name comes back unchanged.
  EXPECT_EQ(TosText::UniqueName(l, "Sheet"), "Sheet");
  TosText::addListID(l, "Sheet", 7);
  TosText::addListID(l, "Sheet (1)", -3);
  // IDs are kept per index, and ListIndexOfID answers -1 for an ID that is not in the list.
  EXPECT_EQ(TosText::ListID(l, 1), -3);
  EXPECT_EQ(TosText::ListIndexOfID(l, 7), 0);
  EXPECT_EQ(TosText::ListIndexOfID(l, 8), -1);
  TosText::AmendListID(l, 0, 8);
  EXPECT_EQ(TosText::ListIndexOfID(l, 8), 0);
  // In the default form "Sheet" and "Sheet (1)" are taken, so the count goes on to 2. Forms 1 and
  // 2 append _1 and a bare 1. "sheet" clashes with "Sheet", so the comparison ignores case.
  EXPECT_EQ(TosText::UniqueName(l, "Sheet"), "Sheet (2)");
  EXPECT_EQ(TosText::UniqueName(l, "sheet", 1), "sheet_1");
  EXPECT_EQ(TosText::UniqueName(l, "Sheet", 2), "Sheet1");
  TStringList pairs;
  pairs.add("Map=1");
  pairs.add("Map_1=2");
  // In name=value lists only the name counts: map and map_1 clash with Map and Map_1, giving
  // map_2.
  EXPECT_EQ(TosText::UniqueName(pairs, "map", 1), "map_2");

  testenv::writeFile("uniq/report.txt", "");
  testenv::writeFile("uniq/Report (1).TXT", "");
  testenv::writeFile("uniq/report (2).csv", "");
  // In a folder, names clash regardless of the case of name and extension, and the extension comes
  // back lowercase. report (2).csv does not block report (2).txt, and the folder works with or
  // without a trailing slash.
  EXPECT_EQ(TosText::UniqueName(testenv::tempDir() + "uniq", "report.TXT"), "report (2).txt");
  EXPECT_EQ(TosText::UniqueName(testenv::tempDir() + "uniq/", "new.txt"), "new.txt");
}

TEST(TosText, ToolNames) {
  // Codes and names do not map both ways. "data" gives tool_select while tool_data is named
  // "data", and "reference point", the name of tool_ref1, reads back as tool_none.
  EXPECT_EQ(TosText::toolcode("data"), tool_select);
  EXPECT_EQ(TosText::toolcode("data query"), tool_select);
  EXPECT_EQ(TosText::toolname(tool_data), "data");
  EXPECT_EQ(TosText::toolname(tool_draw), "none");
  EXPECT_EQ(TosText::toolname(tool_ref1), "reference point");
  EXPECT_EQ(TosText::toolcode("reference point"), tool_none);
  EXPECT_EQ(TosText::toolcode("Pan"), tool_none);
  EXPECT_EQ(TosText::toolcode("flood-fill"), tool_flood);
}
}  // namespace
