// TdateMan: life, Julian dates, date-time values, calendar arithmetic, names, seasons, zodiac.
// Julian dates follow Meeus, "Astronomical Algorithms", ch. 7 (Julian calendar before
// 1582-10-15, historical years). trunc cuts toward zero and round is half to even throughout.
#include "core/r_date.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "core/os_numbertext.h"
#include "core/r_log.h"
#include "platform/localenames.h"
#include "platform/numbers.h"
#include "platform/text.h"

using platform::Frac;

// Days of each month in a common year, with index 0 for January.
const int DaysInYear[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
// The single shared instance, made on demand by createDateman.
std::unique_ptr<TdateMan> dateman;

// The first call creates the instance; every later call returns that same one.
TdateMan& createDateman() {
  if (!dateman) dateman = std::make_unique<TdateMan>();
  return *dateman;
}

void freeDateman() {
  std::unique_ptr<TdateMan> old = std::move(dateman);  // the variable is clear before the object goes
  old.reset();
}

namespace {
// A sign runs from its start month and day to its end month and day. Capricorn's range wraps past
// the year's end.
struct SignRow {
  const char* name;
  char16_t glyph;
  int fromMonth, fromDay, toMonth, toDay;
};
// The table order fixes the sign indexes: 0 is Aries and 11 is Pisces.
constexpr SignRow kSigns[12] = {
    {"Aries", 94, 3, 21, 4, 19},       {"Taurus", 95, 4, 20, 5, 20},      {"Gemini", 96, 5, 21, 6, 20},
    {"Cancer", 97, 6, 21, 7, 22},      {"Leo", 98, 7, 23, 8, 22},         {"Virgo", 99, 8, 23, 9, 22},
    {"Libra", 100, 9, 23, 10, 23},     {"Scorpio", 101, 10, 24, 11, 21},  {"Sagittarius", 102, 11, 22, 12, 21},
    {"Capricorn", 103, 12, 22, 1, 19}, {"Aquarius", 104, 1, 20, 2, 18},   {"Pisces", 105, 2, 19, 3, 20}};

// Lowercase abbreviations matched against the lowercased first three characters of a name.
constexpr const char* kMonthAbbrev[12] = {"jan", "feb", "mar", "apr", "may", "jun",
                                          "jul", "aug", "sep", "oct", "nov", "dec"};

// The framework's date-time range: years 1 to 9999.
constexpr double kMinDateTime = -693593.0;  // 0001-01-01
constexpr double kMaxDateTime = 2958466.0;  // 10000-01-01

// Rejects NaN, infinities and values outside the years 1 to 9999 before decoding, then checks the
// decoded year once more.
bool tryDecode(TDateTime dt, platform::DateParts& p) {
  if (!std::isfinite(dt) || dt < kMinDateTime || dt >= kMaxDateTime) return false;
  p = platform::decodeDateTime(dt);
  return p.year >= 1 && p.year <= 9999;
}

// The fallback parts, 2010-12-01 at midnight, match defaultdate as set in build.
platform::DateParts defaultParts() {
  platform::DateParts p;
  p.year = 2010;
  p.month = 12;
  p.day = 1;
  return p;
}

// A date and a time of day as one value. Before 1899-12-30 the time counts away from zero, as
// the date-time decoder reads it (-1.25 is 1899-12-29 06:00), so the time is subtracted there.
TDateTime combine(TDateTime date, double dayFraction) { return date >= 0 ? date + dayFraction : date - dayFraction; }

// The first three characters (code points) of s.
std::string firstThree(const std::string& s) { return s.substr(0, platform::codePointOffset(s, 3)); }
}  // namespace

// ---------------------------------------------------------------------------------------------
// Life

TdateMan::TdateMan() {
  // The current UTC moment gives both the table year and the as-of value.
  const TDateTime now = platform::nowUTC();
  build(platform::decodeDateTime(now).year, now);
}

TdateMan::TdateMan(int tableYear, TDateTime asOf) { build(tableYear, asOf); }

// The rules are built only once, even with concurrent callers. If no zone is built, frules keeps
// its existing value.
const TIME_ZONE_INFORMATION& Ttz::tzi() const {
  std::call_once(frulesMade, [this] {
    if (auto z = platform::buildWindowsZone(keyName, tableYear, asOf, platform::ZoneText::None)) frules = z->tzi;
  });
  return frules;
}

// The display text is cached in an optional; a zone that cannot be built caches an empty string,
// so it is not tried again.
const std::string& Ttz::zone() const {
  if (!fzone) {
    auto z = platform::buildWindowsZone(keyName, tableYear, asOf, platform::ZoneText::Cities);
    fzone = z ? z->display : std::string();
  }
  return *fzone;
}

void TdateMan::build(int tableYear, TDateTime asOf) {
  platform::tryEncodeDate(2010, 12, 1, defaultdate);
  ftableYear = tableYear;
  fasOf = asOf;
  if (const char* tz = std::getenv("TZ")) fTZvariable = tz;  // the computer's zone as it is now, found when asked for
  flocal = std::make_unique<TlongTime>();
  // Each sign is owned by ownedSigns, while fzodiac keeps a raw pointer under its name. Signs are
  // added in table order, so fzodiac index i matches kSigns[i].
  for (const auto& r : kSigns) {
    auto s = std::make_unique<Tzodiac>();
    s->name = r.name;
    s->ch = r.glyph;
    s->startmonth = r.fromMonth;
    s->startday = r.fromDay;
    s->endmonth = r.toMonth;
    s->endday = r.toDay;
    fzodiac.add(s->name, s.get());
    ownedSigns.push_back(std::move(s));
  }
}

// Runs once. Each zone's index equals its position in ftimezones, and zoneByName maps the
// lowercased key to that index for lookups that ignore case.
void TdateMan::readZones() const {
  std::call_once(fzonesRead, [this] {
    for (auto& key : platform::windowsZoneKeys()) {
      auto t = std::make_unique<Ttz>();
      t->index = ftimezones.count();
      t->keyName = key;
      t->tableYear = ftableYear;
      t->asOf = fasOf;
      zoneByName[platform::lowerCase(key)] = t->index;
      ftimezones.add(key, t.get());
      ownedZones.push_back(std::move(t));
    }
    // TimeZone() resolves the machine's zone first; its daylight name is then read from that
    // zone's rules.
    if (!TimeZone().empty()) {
      if (auto z = platform::buildWindowsZone(fTZname, ftableYear, fasOf, platform::ZoneText::None))
        fTZdayname = z->daylightName;
      if (fTZdayname == "GMT Daylight Time") fTZdayname = "British Summer Time";
    }
  });
}

const std::string& TdateMan::TimeZone() const {
  // Resolved once, from the TZ value captured in build if one was set.
  std::call_once(fTZfound, [this] { fTZname = platform::machineWindowsZone(fTZvariable ? fTZvariable->c_str() : nullptr); });
  return fTZname;
}

TdateMan::~TdateMan() = default;

// Goes through DateTimeToJulian, so it also overwrites fyear to fsec.
double TdateMan::NowJD() { return DateTimeToJulian(getgmtDt()); }

int TdateMan::getyear() { return platform::decodeDateTime(platform::nowUTC()).year; }

// Reuses one owned object, so each call overwrites what the previous caller got back.
TlongTime* TdateMan::getLocal() {
  const TDateTime local = platform::nowLocal();
  flocal->setDateTime(local);
  flocal->millisecond = platform::decodeDateTime(local).millisecond;
  return flocal.get();
}

// ---------------------------------------------------------------------------------------------
// Julian dates

double TdateMan::getJulianDate(int year, int month, int day, double hours) {
  double y = year, m = month, d = day;
  if (y < 0) y += 1;                 // historical to astronomical year
  if (m == 0 && d == 0) d = 31;      // day 0 of month 0: 31 December of the year before
  // January and February count as months 13 and 14 of the year before, which puts the leap day at
  // the end of the counted year.
  if (m < 3) {
    m += 12;
    y -= 1;
  }
  // For negative years, subtracting 0.75 makes trunc toward zero behave like floor.
  const double C = y < 0 ? std::trunc(365.25 * y - 0.75) : std::trunc(365.25 * y);
  const double D = std::trunc(30.6001 * (m + 1));
  double B = 0;
  // The calendar is chosen from the adjusted year and month.
  const bool julianCalendar = y < 1582 || (y == 1582 && m < 10) || (y == 1582 && m == 10 && d < 15);
  if (!julianCalendar) {
    const double A = std::trunc(y / 100);
    B = 2 - A + std::trunc(A / 4);
  }
  // Example: 2000-01-01 at 0h gives y 1999, m 13, C 730134, D 428, B -13, and the sum is
  // 2451544.5.
  const double r = B + C + D + d + 1720994.5 + hours / 24;
  // A non-finite result, such as one from infinite hours, returns 0.
  return std::isfinite(r) ? r : 0;
}

void TdateMan::DayFromJulian(double jd, int& year, int& month, int& day, double& hours) {
  const double J = jd + 0.5;
  const double Z = std::trunc(J), F = Frac(J);
  double A = Z;
  // Above this day number the Gregorian correction applies.
  if (Z > 2299160) {
    const double alpha = std::trunc((Z - 1867216.25) / 36524.25);
    A = Z + 1 + alpha - std::trunc(alpha / 4);
  }
  const double B = A + 1524;
  const double C = std::trunc((B - 122.1) / 365.25);
  const double D = std::trunc(365.25 * C);
  const double E = std::trunc((B - D) / 30.6001);
  const double x = B - D - std::trunc(30.6001 * E) + F;
  day = static_cast<int>(platform::Trunc32(x));
  hours = Frac(x) * 24;
  month = static_cast<int>(E < 13.5 ? E - 1 : E - 13);
  // Example: 2451544.5 traces through Z 2451545, alpha 15, A 2451558, C 6715, E 14 and x 1, giving
  // 2000-01-01 at 0h.
  year = static_cast<int>(month > 2.5 ? C - 4716 : C - 4715);
  // An astronomical year of 0 or less becomes historical, mirroring the adjustment made in
  // getJulianDate.
  if (year <= 0) year -= 1;
}

double TdateMan::EncodeJulian(int year, int month, int day, int hour, int minute, int second) {
  return getJulianDate(year, month, day, hour + minute / 60.0 + second / 3600.0);
}

double TdateMan::EncodeJulian(int year, int month, int day, double gmtHours) {
  return getJulianDate(year, month, day, gmtHours);
}

double TdateMan::EncodeJulian() { return getJulianDate(fyear, fmonth, fday, fhour + fmin / 60.0 + fsec / 3600.0); }

void TdateMan::DecodeJulian(double jd, int& year, int& month, int& day, int& hour, int& minute, int& second) {
  double hours = 0;
  DayFromJulian(jd, year, month, day, hours);
  hour = platform::Trunc32(hours);
  const double minutes = Frac(hours) * 60;
  minute = platform::Trunc32(minutes);
  // Seconds are rounded, so they can reach 60. For example, hours 10.99999 gives 10:59 plus a
  // rounded 60 seconds, which carries up to 11:00:00.
  second = platform::Round32(Frac(minutes) * 60);
  if (second == 60) {
    second = 0;
    if (++minute == 60) {
      minute = 0;
      if (++hour == 24) {
        hour = 0;
        if (++day > DaysInMonth(year, month)) {
          day = 1;
          if (++month == 13) {
            month = 1;
            ++year;
            if (year == 0) year = 1;  // no year 0
          }
        }
      }
    }
  }
  // The result is kept in the fields so EncodeJulian() and EncodeDateTime() can reuse it.
  fyear = year;
  fmonth = month;
  fday = day;
  fhour = hour;
  fmin = minute;
  fsec = second;
  fmilli = 0;
}

void TdateMan::DecodeJulian(double jd, TDateTime& dt) {
  int y = 0, m = 0, d = 0;
  double hours = 0;
  DayFromJulian(jd, y, m, d, hours);
  TDateTime date = 0;
  // A day that cannot be encoded yields defaultdate.
  dt = platform::tryEncodeDate(y, m, d, date) ? combine(date, hours / 24) : defaultdate;
}

// Only the fields are updated.
void TdateMan::DecodeJulian(double jd) {
  int y, m, d, h, mi, s;
  DecodeJulian(jd, y, m, d, h, mi, s);
}

// An invalid value is treated as 2010-12-01. Milliseconds count toward the Julian date, but fmilli
// is reset to 0.
double TdateMan::DateTimeToJulian(TDateTime dt) {
  platform::DateParts p;
  if (!tryDecode(dt, p)) p = defaultParts();
  fyear = p.year;
  fmonth = p.month;
  fday = p.day;
  fhour = p.hour;
  fmin = p.minute;
  fsec = p.second;
  fmilli = 0;
  return getJulianDate(p.year, p.month, p.day,
                       p.hour + p.minute / 60.0 + p.second / 3600.0 + p.millisecond / 3600000.0);
}

TDateTime TdateMan::DateTimeFromJulian(double jd) {
  const double r = jd - kJulian18991230;
  // Results below zero and non-finite results give 0, never a negative date-time.
  return r < 0 || !std::isfinite(r) ? 0 : r;
}

// ---------------------------------------------------------------------------------------------
// Date-time values

bool TdateMan::tryEncodeDateTime(int year, int month, int day, double hour, TDateTime& dt) {
  TDateTime date = 0;
  if (!platform::tryEncodeDate(year, month, day, date) || !std::isfinite(hour)) return false;
  // The hour is not range-checked: for dates from 1899-12-30 on, 30 lands at 06:00 the next day.
  dt = combine(date, hour / 24);
  return true;
}

TDateTime TdateMan::EncodeDateTime(int year, int month, int day, int hour, int minute, int second) {
  TDateTime date = 0, time = 0;
  // Both the date and the time must encode; otherwise the values are logged and defaultdate is
  // returned.
  if (platform::tryEncodeDate(year, month, day, date) && platform::tryEncodeTime(hour, minute, second, 0, time))
    return combine(date, time);
  log("r_date.TdateMan.EncodeDateTime: no date " + SQLtimestamp(year, month, day, hour, minute, second));
  return defaultdate;
}

TDateTime TdateMan::EncodeDateTime(int year, int month, int day, double hour) {
  TDateTime dt = 0;
  if (tryEncodeDateTime(year, month, day, hour, dt)) return dt;
  log("r_date.TdateMan.EncodeDateTime: no date " + std::to_string(year) + "-" + str2(month) + "-" + str2(day));
  return defaultdate;
}

TDateTime TdateMan::EncodeDateTime() { return EncodeDateTime(fyear, fmonth, fday, fhour, fmin, fsec); }

void TdateMan::DecodeDateTime(TDateTime dt, int& year, int& month, int& day, int& hour, int& minute, int& second,
                              int& milli) {
  platform::DateParts p;
  // An invalid value decodes as 2010-12-01 at midnight.
  if (!tryDecode(dt, p)) p = defaultParts();
  year = p.year;
  month = p.month;
  day = p.day;
  hour = p.hour;
  minute = p.minute;
  second = p.second;
  milli = p.millisecond;
}

void TdateMan::DecodeDateTime(TDateTime dt, int& year, int& month, int& day, int& hour, int& minute, int& second) {
  int ms = 0;
  DecodeDateTime(dt, year, month, day, hour, minute, second, ms);
}

// Writes into the fields, dropping the milliseconds.
void TdateMan::DecodeDateTime(TDateTime dt) { DecodeDateTime(dt, fyear, fmonth, fday, fhour, fmin, fsec); }

void TdateMan::DecodeTimeDT(TDateTime dt, int& hour, int& minute, int& second, int& milli) {
  platform::DateParts p;
  // An invalid value gives the time parts of a value-initialised DateParts.
  if (!tryDecode(dt, p)) p = platform::DateParts{};
  hour = p.hour;
  minute = p.minute;
  second = p.second;
  milli = p.millisecond;
}

int TdateMan::minuteDt(TDateTime dt) {
  int h, m, s, ms;
  DecodeTimeDT(dt, h, m, s, ms);
  return m;
}

// ---------------------------------------------------------------------------------------------
// Calendar

int TdateMan::DaysInMonth(int year, int month) {
  if (month < 1 || month > 12) return 0;
  int n = DaysInYear[month - 1];
  // Uses the Gregorian leap rule, so 1900 gives 28 and 2000 gives 29; a negative year never counts
  // as leap.
  if (month == 2 && year >= 0 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0)) ++n;
  return n;
}

int TdateMan::dayOfyear(int year, int month, int day) {
  if (month <= 1) return day;
  // Months past 12 are not counted. Example: 2024-03-01 gives 31 + 29 + 1 = 61.
  for (int m = 1; m < month && m <= 12; ++m) day += DaysInMonth(year, m);
  return day;
}

void TdateMan::reverseDayOfYear(int dayOfYear, int year, int& month, int& day) {
  month = 1;
  while (month < 12 && dayOfYear > DaysInMonth(year, month)) {
    dayOfYear -= DaysInMonth(year, month);
    ++month;
  }
  // Days beyond December's total clamp to 31, and values of 0 or less give 1. Example: 61 in 2024
  // gives March 1.
  day = std::max(1, std::min(dayOfYear, 31));
}

int TdateMan::dayOfWeek(int year, int month, int day) {
  const double jd = getJulianDate(year, month, day, 11.0);  // away from the day's edges
  // The result counts 0 for Sunday to 6 for Saturday. Example: 2000-01-01 gives jd + 1.5 =
  // 2451546.458, which leaves 6.458 after whole weeks, and rounds to 6, a Saturday.
  int w = platform::Round32(Frac((jd + 1.5) / 7) * 7);
  return w == 7 ? 0 : w;
}

// DecodeDateTime overwrites the fields as a side effect.
int TdateMan::dayOfWeekDt(TDateTime dt) {
  DecodeDateTime(dt);
  return dayOfWeek(fyear, fmonth, fday);
}

int TdateMan::dayOfWeekDt(TDateTime dt, int& dayOfMonth) {
  DecodeDateTime(dt);
  dayOfMonth = fday;
  return dayOfWeek(fyear, fmonth, fday);
}

int TdateMan::weekOfYear(int year, int month, int day) {
  int f = dayOfWeek(year, 1, 1);
  if (f == 0) f = 7;  // 1 = Monday .. 7 = Sunday
  // Week 1 holds January 1 only when that day is Monday to Thursday.
  const int full = f <= 4 ? 1 : 0;
  const int w = (dayOfyear(year, month, day) + (f - 1) - 1) / 7 + full;
  // Days before week 1 belong to the last week of the year before, which may be 52 or 53.
  if (w == 0) return weekOfYear(year - 1, 12, 31);
  // Example: 2020 starts on Wednesday, so December 31 (day 366) gives 367 / 7 + 1 = 53. Because
  // 2021 starts on Friday, it stays week 53.
  if (w == 53) {
    const int n = dayOfWeek(year + 1, 1, 1);
    if (n >= 1 && n <= 4) return 1;
  }
  return w;
}

// A Julian date at 0h (its fraction .5), within half a second.
bool TdateMan::WholeDay(double jd) {
  constexpr double kHalfSecond = 0.5 / 86400;
  return std::isfinite(jd) && std::fabs(jd - std::floor(jd) - 0.5) < kHalfSecond;
}

bool TdateMan::wholeday(const TlongTime& t) {
  return t.hour == 0 && t.minute == 0 && t.second == 0 && t.millisecond == 0;
}

// ---------------------------------------------------------------------------------------------
// Names

std::string TdateMan::DayName(int index) const {
  while (index < 0) index += 7;
  while (index > 6) index -= 7;
  // The index wraps into 0..6, so -1 names the same day as 6.
  return inEnglish ? platform::englishDayName(index) : platform::localeDayName(index);
}

std::string TdateMan::MonthName(int index) const {
  // An index outside 0..11 gives an empty string.
  if (index < 0 || index > 11) return "";
  return inEnglish ? platform::englishMonthName(index) : platform::localeMonthName(index);
}

int TdateMan::MonthIndex(const std::string& name) {
  const std::string s = platform::lowerCase(firstThree(name));
  if (platform::codePointCount(s) < 3) {
    // A month number; a text that is none names no month.
    int32_t n = 0;
    // A short text is read as a 1-based month number, so "3" gives 2.
    return TosNumberText::StrToInt(s, n) ? n - 1 : -1;
  }
  for (int i = 0; i < 12; ++i)
    if (s == kMonthAbbrev[i]) return i;
  return -1;
}

// Returns a 1-based number, matching the first three letters of the month names in whichever
// language MonthName currently uses.
int TdateMan::StrToMonthNumber(const std::string& s) const {
  const std::string t = platform::lowerCase(firstThree(s));
  for (int i = 0; i < 12; ++i)
    if (t == platform::lowerCase(firstThree(MonthName(i)))) return i + 1;
  return -1;
}

// ---------------------------------------------------------------------------------------------
// Seasons and zodiac: linear estimates from the 2010 events with a year of 365.2437 days.

constexpr double kTropicalYear = 365.2437;
// Each year adds kTropicalYear days to the 2010 Julian date, so 2011 is 365.2437 days later.
double TdateMan::springEquiox(int year) { return 2455276.230555 + (year - 2010) * kTropicalYear; }
double TdateMan::summerSolstice(int year) { return 2455368.977777 + (year - 2010) * kTropicalYear; }
double TdateMan::autumnEquiox(int year) { return 2455462.63125 + (year - 2010) * kTropicalYear; }
double TdateMan::winterSolstice(int year) { return 2455552.484722 + (year - 2010) * kTropicalYear; }

Tzodiac* TdateMan::getZodiac(int index) const {
  // Returns nullptr unless all twelve signs are loaded. The index wraps, so -1 gives 11 and 13
  // gives 1.
  if (fzodiac.count() != 12) return nullptr;
  while (index < 0) index += 12;
  return static_cast<Tzodiac*>(fzodiac.object(index % 12));
}

int TdateMan::ZodiacFromDate(int month, int day) const {
  for (int i = 0; i < fzodiac.count(); ++i) {
    const auto* z = static_cast<Tzodiac*>(fzodiac.object(i));
    // A date matches when it lies after the start in the start month or before the end in the end
    // month. Example: April 10 falls in Aries's end month, on or before day 19, giving 0; a date
    // that matches no sign gives -1.
    if ((month == z->startmonth && day >= z->startday) || (month == z->endmonth && day <= z->endday)) return i;
  }
  return -1;
}
