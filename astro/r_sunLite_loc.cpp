// TlocLite: the location labels of the day/night map, read from the locations file as every reader
// reads it.
// Each label is rendered into a small image and copied onto the map pixel by pixel: text pixels
// (blue above 0) as they are, the box's background as a 40 % tint, so no alpha blending is needed.
#include <algorithm>
#include <cmath>
#include <utility>

#include "astro/r_sunLite.h"
#include "astro/r_SunLoc_file.h"
#include "core/os_files.h"
#include "core/os_numbertext.h"
#include "core/r_LiteIni.h"
#include "core/r_base.h"
#include "core/r_date.h"
#include "core/r_log.h"
#include "platform/files.h"
#include "platform/numbers.h"
#include "platform/text.h"
#include "storage/r_sqlite.h"

using platform::TPoint;

namespace {
constexpr const char* kSettings = "settings";
constexpr int kLabelW = 500, kLabelH = 200;

int rnd(double v) { return static_cast<int>(platform::Round(v)); }

std::string fixedUK(double v, int decimals) {
  static const TosNumberText plain;
  return (os ? static_cast<const TosNumberText&>(*os) : plain).DoubleToStrUK(v, decimals);
}

}  // namespace

TlocLite::TlocLite(const std::string& filename) {
  fname = locationsFile.empty() ? filename : locationsFile;
  readFile();
  UImagnify = 1;
  showLocations = true;
  language = fread.readString(kSettings, "language", "English");
  double centre = 0;
  fcentre = readDegrees(fread.readString(kSettings, "centre long", "0"), 360, centre) ? centre : 0;
  int32_t n = 100;
  if (!TosNumberText::StrToInt(fread.readString(kSettings, "label magnify", "100"), n)) n = 100;
  labelmagnify = n > 70 ? n / 100.0 : 1.0;  // 70 and below mean 100 %
  bm = std::make_unique<TrawBitmap24>();
  bm->setsize(kLabelW, kLabelH);
  cv.bind(&bm->dc());
  ppmm = 96 / 25.4;
}

TlocLite::~TlocLite() {
  flushCentre();
  cv.bind(nullptr);
}

void TlocLite::readFile() {
  std::string bytes;
  const bool there = platform::isFile(fname);
  if (there) {
    // A save into it cut off part way is finished first, as for every reader of the file.
    platform::finishInterruptedSave(fname);
    if (!platform::readWholeFile(fname, bytes)) {
      ::log("TlocLite cannot read " + fname + ": " + platform::lastErrorText() + "; the labels stay as they were");
      return;
    }
  }
  TlocationsFile now = readLocationsFile(bytes);
  // An editor's file half written, or another kind of file: the labels the map shows stay, as the
  // list on Settings does.
  if (there && !now.damaged.empty() && !fread.lines.empty()) {
    ::log("TlocLite: " + fname + " is not read again: " + now.damaged);
    return;
  }
  fread = std::move(now);
}

void TlocLite::reload() {
  flushCentre();
  if (!locationsFile.empty()) fname = locationsFile;  // the file may have moved to a run's own copy
  readFile();
}

void TlocLite::setCentre(double x) {
  fcentre = x;
  centrePending = true;
  if (onChangeCentre) onChangeCentre(this);
}

// Read, change, write: only "centre long" is ours; every other line stays as the file has it now,
// a person's notes, blank lines and indents with it.
bool TlocLite::flushCentre() {
  if (!centrePending) return true;
  centrePending = false;
  std::string value = fixedUK(fcentre, 2);
  std::replace(value.begin(), value.end(), ',', '.');
  std::string bytes, why;
  if (platform::isFile(fname) && !platform::readWholeFile(fname, bytes)) {
    reportWriteFailure("The locations file " + fname + " could not be read (" + platform::lastErrorText() +
                       "); the map's centre is not kept.");
    return false;
  }
  const std::string now = withIniValue(bytes, kSettings, "centre long", value, IniRead::settingsAndPlaces, &why);
  if (!why.empty()) {
    reportWriteFailure("The map's centre is not kept in " + fname + ": " + why + "; the file is unchanged.");
    return false;
  }
  if (platform::replaceFileContents(fname, now, &why)) {
    // What the labels read is the file as it now stands.
    TlocationsFile written = readLocationsFile(now);
    if (written.damaged.empty() || fread.lines.empty()) fread = std::move(written);
    return true;
  }
  reportWriteFailure("The settings file " + fname + " could not be saved (" + why + ")" + unchangedOnDisk() + ".");
  return false;
}

std::string TlocLite::translate(const std::string& text) const {
  if (language == "English" || !wordsDb || !wordsDb->valid()) return text;
  // Each word is looked up once per language and database: labels and strip ask every minute.
  if (wordsLanguage != language || wordsFrom != wordsDb) {
    words.clear();
    wordsLanguage = language;
    wordsFrom = wordsDb;
  }
  auto it = words.find(text);
  if (it != words.end()) return it->second;
  const std::string word = const_cast<TliteDB*>(wordsDb)->getColumnValue(
      "words", "word", TwhereClause::equals("language", language).andEquals("english", text));
  // An untranslated word stays English rather than vanish.
  return words.emplace(text, word.empty() ? text : word).first->second;
}

int TlocLite::px(double mm) const { return rnd(mm * ppmm * labelmagnify * UImagnify); }

int TlocLite::hit(int x, int y) const {
  if (width <= 0) return -1;
  x -= centreOffset;
  while (x < 0) x += width;
  while (x > width) x -= width;
  for (size_t i = 0; i < pt.size(); ++i)
    if (pt[i].X >= x - 3 && pt[i].X < x + 3 && pt[i].Y >= y - 3 && pt[i].Y < y + 3) return static_cast<int>(i);
  return -1;
}

void TlocLite::draw(int mapWidth, platform::TDateTime gmt) {
  width = mapWidth;
  useAmPm = fread.readString(kSettings, "12 hour clock", "no") == "yes";
  showLocations = fread.readString(kSettings, "show locations", "yes") != "no";
  pt.clear();
  boxes.clear();
  if (!showLocations || !topbm) return;
  // The places the locations model lists, in its order: a place that cannot be read (a latitude
  // beyond the pole) is left out by both, so a label's index is the place's on Settings.
  for (const TlocGroup* place : fread.places()) drawOne(*place, gmt);
}

void TlocLite::drawOne(const TlocGroup& place, platform::TDateTime gmt) {
  auto read = [&](const char* key, const std::string& def) { return fread.value(place, key, def); };
  // An empty name shows the group's, as the Settings list does.
  std::string name = read("name", "");
  if (name.empty()) name = place.name;
  const std::string zone = read("windows name", "");
  double lat = 0, lng = 0;
  if (!placeDegrees(read("lat", ""), 90, lat) || !placeDegrees(read("long", ""), 180, lng)) return;  // never so: a place taken reads
  const bool single = read("single line", "0") == "1";
  const std::string vj = read("vjustify", "top"), hj = read("hjustify", "left");
  const unsigned v = vj == "centre" ? 6 : vj == "bottom" ? 8 : 0;
  const unsigned h = hj == "centre" ? 6 : hj == "right" ? 2 : 0;

  const TPoint a = mapAnchor(lat, lng, width);
  const int x = a.X, y = a.Y;
  pt.push_back(a);
  const int P = px(1.5), Q = px(1), half = P / 2;

  // The pointer, kept out of the box the label will cover.
  platform::TDeviceContext& dc = topbm->dc();
  const int saved = dc.saveDC();
  dc.setBrush(platform::solidBrush(0x00FFFF));
  dc.setPen(platform::makePen(platform::PenStyle::Null, 1, 0));
  const int top = v == 8 ? y - Q - 100 : v == 6 ? y - 100 : y + Q;
  const int bottom = v == 8 ? y - Q : v == 6 ? y + 100 : y + Q + 100;
  const int left = h == 2 ? x - Q - 100 : h == 6 ? x - 100 : x + Q;
  const int right = h == 2 ? x - Q : h == 6 ? x + 100 : x + Q + 100;
  dc.excludeClipRect(left, top, right, bottom);
  std::vector<TPoint> tri;
  if (h == 0 && v == 0) tri = {{x, y}, {x + 4 * P, y + 2 * half}, {x + 2 * half, y + 4 * P}};
  else if (h == 0 && v == 6) tri = {{x, y}, {x + 2 * P, y - P}, {x + 2 * P, y + P}};
  else if (h == 0 && v == 8) tri = {{x, y}, {x + 4 * P, y - 2 * half}, {x + 2 * half, y - 4 * P}};
  else if (h == 2 && v == 0) tri = {{x, y}, {x - 2 * half, y + 4 * P}, {x - 4 * P, y + 2 * half}};
  else if (h == 2 && v == 6) tri = {{x, y}, {x - 2 * P, y - P}, {x - 2 * P, y + P}};
  else if (h == 2 && v == 8) tri = {{x, y}, {x - 2 * half, y - 4 * P}, {x - 4 * P, y - 2 * half}};
  else if (h == 6 && v == 0) tri = {{x, y - 1}, {x + 4 * P, y + 4 * P}, {x - 4 * P, y + 4 * P}};
  else if (h == 6 && v == 8) tri = {{x, y + 1}, {x + 4 * P + 1, y - 4 * P}, {x - 4 * P, y - 4 * P}};
  if (!tri.empty()) dc.polygon(tri);
  dc.restoreDC(saved);

  // The texts, into the label image.
  const TmapFont font{"Calibri", static_cast<double>(px(3.5)), 0xFFFFFF};
  const int L = px(4);
  TdateMan& dm = createDateman();
  const platform::TDateTime local = dm.localtimeFromName(zone.empty() ? "GMT Standard Time" : zone, gmt);
  const bool pm = platform::Frac(local) >= 0.5;
  const platform::TColor back = pm ? 0x000060 : 0x000000;
  bm->fillAll(bgr(static_cast<int32_t>(back)));
  int yy = 0, mo = 0, dd = 0, hh = 0, mi = 0, ss = 0;
  dm.DecodeDateTime(local, yy, mo, dd, hh, mi, ss);
  const std::string time = useAmPm ? TdateMan::TimeStrAMPM(hh, mi) : dm.TimeStr(hh, mi);
  int weekday = dm.dayOfWeek(yy, mo, dd) - 1;
  if (weekday < 0) weekday += 7;
  const std::string dayText = translate(dm.DayName(weekday)) + " " + std::to_string(dd);

  TmapText& text = mapText();
  platform::TDeviceContext& ldc = bm->dc();
  // A one-line label: the name as a run of its own direction, so the time stays after it.
  const std::string oneLine = single ? platform::isolated(name) + "  " + time : std::string();
  int T;
  if (single) {
    T = text.textExtent(ldc, font, oneLine).cx;
  } else {
    T = std::max({text.textExtent(ldc, font, name).cx, text.textExtent(ldc, font, time).cx,
                  text.textExtent(ldc, font, dayText).cx});
  }
  // Lines L apart, or further where one's letters would reach the next's (a script's stacked
  // letters below, its marks above): a pixel clear between their ink. Each line's top, and the
  // height they take with the last line's ink.
  std::vector<std::string> lines = single ? std::vector<std::string>{oneLine}
                                          : std::vector<std::string>{name, time, dayText};
  std::vector<int> tops;
  int down = 0;
  TmapText::TlineRows prior;
  for (size_t i = 0; i < lines.size(); ++i) {
    const TmapText::TlineRows r = text.lineRows(ldc, font, lines[i]);
    if (i == 0) down = std::max(0, r.inkAscent - r.fontAscent);  // ink above the text's top
    else down += std::max(L, prior.inkDescent + r.inkAscent + 1);
    tops.push_back(down);
    prior = r;
  }

  const int E = px(1);
  // A box larger than the label image is cut to it.
  const int B = std::min(2 * E + T, kLabelW);
  // As high as L a line, and to the last line's ink.
  const int H = std::min(std::max(2 * E + tops.back() + L, tops.back() + prior.fontAscent + prior.inkDescent + E), kLabelH);
  const int bx = h == 0 ? x + Q : h == 2 ? x - B - Q : x - B / 2;
  const int by = v == 0 ? y + Q : v == 8 ? y - H - Q : y - H / 2;
  boxes.push_back(platform::TRect{bx, by, bx + B, by + H});
  const unsigned align = (h == 0 ? kAlignLeft : h == 2 ? kAlignRight : kAlignCentre) | kAlignTop;
  const int tx = h == 0 ? E : h == 2 ? B - E : B / 2;
  for (size_t i = 0; i < lines.size(); ++i) text.textOut(ldc, tx, tops[i], align, 0, font, lines[i]);

  for (int r = 0; r < H; ++r) {
    for (int c = 0; c < B; ++c) {
      Tbgr p;
      bm->getPixel(c, r, p);
      if (p.blue != 0) topbm->setPixel(bx + c, by + r, p);
      else if (pm) topbm->setPixel(bx + c, by + r, 40.0, p.red, p.green, p.blue);
      else topbm->darken(bx + c, by + r, 40);
    }
  }
}
