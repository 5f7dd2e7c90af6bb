// The locations file in the encodings and line ends people's editors leave: the start's check
// leaves no place out for a note's bytes, the names read as iconv reads the file, and a save that
// changes nothing gives every note, blank line and line end back byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "astro/r_SunLoc.h"
#include "clock/Kestrova8main.h"
#include "core/r_base.h"
#include "core/r_date.h"
#include "tests/support/testenv.h"

namespace {

std::string settingsText(const std::string& home, const std::string& eol) {
  return "base directory=" + os->basedir() + eol + "12 hour clock=no" + eol + "show locations=yes" + eol +
         "centre long=0.00" + eol + "label magnify=100" + eol + "home=" + home + eol + "language=English" + eol +
         "monitor=" + eol;
}
std::string placeText(const std::string& name, const char* zone, const char* lat, const char* lng,
                      const std::string& eol) {
  return "name=" + name + eol + "windows name=" + zone + eol + "lat=" + lat + eol + "long=" + lng + eol +
         "hjustify=left" + eol + "vjustify=top" + eol;
}

struct Case {
  const char* what;
  std::string bytes;               // the file as the person's editor left it
  std::vector<std::string> names;  // the places as iconv reads the file, in UTF-8
  bool unchanged;                  // the names are UTF-8 already: a save gives the bytes back
};

// Latin-1, Windows-1252 and UTF-8 bytes of the names used below.
const std::string kTokyo = "T\xC5\x8Dky\xC5\x8D", kZurich = "Z\xC3\xBCrich";

std::vector<Case> cases() {
  const std::string crlf = "\r\n", lf = "\n";
  auto file = [](const std::string& head, const std::string& eol, const std::string& home,
                 const std::string& place1, const std::string& place2, const std::string& tail) {
    return head + "[settings]" + eol + settingsText(home, eol) + eol + "[location 1]" + eol +
           placeText(place1, "Tokyo Standard Time", "35.68950000", "139.69171000", eol) + eol + "[location 2]" + eol +
           placeText(place2, "W. Europe Standard Time", "47.37000000", "8.54000000", eol) + tail;
  };
  return {
      {"UTF-8 with a BOM and a Latin-1 note",
       "\xEF\xBB\xBF" + file("# m\xE9s places\r\n", crlf, kTokyo, kTokyo, kZurich, "\r\n"), {kTokyo, kZurich}, true},
      {"UTF-8 with a BOM straight before the settings' header",
       "\xEF\xBB\xBF" + file("", crlf, kTokyo, kTokyo, kZurich, "\r\n"), {kTokyo, kZurich}, true},
      {"UTF-8, LF line ends, a Latin-1 note",
       file("# m\xE9s places\n", lf, kTokyo, kTokyo, kZurich, "\n"), {kTokyo, kZurich}, true},
      {"UTF-8, CRLF with one LF-only note line",
       file("# one\n# two\r\n", crlf, kTokyo, kTokyo, kZurich, "\r\n"), {kTokyo, kZurich}, true},
      {"a note of bytes no encoding reads (NUL, ESC, DEL, 0x81 0x8D 0x8F 0x90 0x9D, 0xFE 0xFF)",
       file("# \x01\x1B\x7F\x81\x8D\x8F\x90\x9D\xFE\xFF" + std::string(1, '\0') + "x\r\n", crlf, kTokyo, kTokyo,
            kZurich, "\r\n"),
       {kTokyo, kZurich}, true},
      {"the same note inside a place",
       file("", crlf, kTokyo, kTokyo, kZurich + "\r\n; \x81\x8D\xFE\xFF" + std::string(1, '\0') + "y", "\r\n"),
       {kTokyo, kZurich}, true},
      // A lone CR ends a line, as configparser reads it: what follows it is a line of its own.
      {"a note with a lone CR inside it, in a place",
       file("", crlf, kTokyo, kTokyo, kZurich + "\r\n; a\rb", "\r\n"), {kTokyo, kZurich}, true},
      {"a group of the person's own with a Latin-1 value in a UTF-8 file",
       file("", crlf, kTokyo, kTokyo, kZurich, "\r\n[trips]\r\nnext=Z\xFCrich\r\n\r\n"), {kTokyo, kZurich}, true},
      // One line in Latin-1 among UTF-8 lines, at each place: the names read as written, every
      // line given back as its bytes.
      {"a place's name in Latin-1 in a UTF-8 file", file("", crlf, kTokyo, kTokyo, "Z\xFCrich", "\r\n"), {kTokyo, kZurich}, true},
      {"the home in Latin-1 in a UTF-8 file", file("", crlf, "Z\xFCrich", kTokyo, kZurich, "\r\n"), {kTokyo, kZurich}, true},
      {"a line of text with no key, in Latin-1, in a place",
       file("", crlf, kTokyo, kTokyo, kZurich + "\r\nZ\xFCrich am See", "\r\n"), {kTokyo, kZurich}, true},
      {"the same in the settings, LF line ends", file("# n\n", lf, kTokyo + "\nZ\xFCrich am See", kTokyo, kZurich, "\n"),
       {kTokyo, kZurich}, true},
      // Whole files in a code page: the names as iconv -f ISO-8859-1 / CP1252 reads them.
      {"Latin-1 throughout", file("# \xE9t\xE9\r\n", crlf, "Z\xFCrich", "Z\xFCrich", "S\xE3o Paulo", "\r\n"),
       {kZurich, "S\xC3\xA3o Paulo"}, false},
      {"Windows-1252 throughout (en dash, euro)",
       file("", crlf, "K\xF6ln \x96 S\xFC" "d", "K\xF6ln \x96 S\xFC" "d", "\x80uro", "\r\n"),
       {"K\xC3\xB6ln \xE2\x80\x93 S\xC3\xBC" "d", "\xE2\x82\xACuro"}, false},
  };
}

TEST(LocationsEncodings, NotesAndLineEndsSurviveAStartAndASave) {
  createOs();
  createDateman();
  testenv::writeFile("enc/.keep", "");
  int n = 0;
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.what);
    const std::string name = testenv::tempDir() + "enc/" + std::to_string(++n) + ".ini";
    testenv::writeFile("enc/" + std::to_string(n) + ".ini", c.bytes);
    const TlocationsCheck check = checkLocations(c.bytes);
    EXPECT_FALSE(check.damaged);
    for (const TstrayLine& s : check.stray) ADD_FAILURE() << "left out: line " << s.line << " [" << s.section << "] " << s.why;
    Tlocations l(1920);
    l.loadfromfile(name);
    ASSERT_EQ(l.count(), static_cast<int>(c.names.size()));
    for (size_t i = 0; i < c.names.size(); ++i) EXPECT_EQ(l.getLoc(static_cast<int>(i)).name, c.names[i]);
    ASSERT_TRUE(l.saveToFile(name));
    const std::string saved = testenv::readFile(name);
    if (c.unchanged) {
      EXPECT_EQ(saved, c.bytes);
    }
    // A second save of the saved file changes nothing.
    Tlocations again(1920);
    again.loadfromfile(name);
    ASSERT_EQ(again.count(), static_cast<int>(c.names.size()));
    for (size_t i = 0; i < c.names.size(); ++i) EXPECT_EQ(again.getLoc(static_cast<int>(i)).name, c.names[i]);
    ASSERT_TRUE(again.saveToFile(name));
    EXPECT_EQ(testenv::readFile(name), saved);
  }
  freeOs();
}

}  // namespace
