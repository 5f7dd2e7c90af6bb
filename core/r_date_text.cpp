// TdateMan: date and time texts and the stamp readers. The texts are made here, not by the
// locale's formats; only the month names come from the locale. Stamps are "Y-MO-DD hh:nn:ss"
// with a plain (possibly negative) year.
#include <climits>
#include <cmath>
#include <cstdint>
#include <string>

#include "core/os_numbertext.h"
#include "core/r_date.h"
#include "platform/numbers.h"
#include "platform/text.h"

namespace {
// A whole decimal number: blanks before it, a sign, then digits only, within 32 bits. The
// program's general integer reader also takes hexadecimal ("$1F", "0x1F"), which no date has.
bool readInt(const std::string& s, int& out) {
  // Walks past leading blanks and one sign only to check the shape of the text. The conversion
  // still gets the whole text, blanks and all, and its refusal (a value beyond 32 bits) comes back
  // as false.
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  // Nothing after the sign, as in "", "  " or "-", is no number.
  if (i == s.size()) return false;
  // Every remaining character must be a digit, so trailing blanks ("12 ") and hexadecimal forms
  // fail here.
  for (size_t k = i; k < s.size(); ++k)
    if (s[k] < '0' || s[k] > '9') return false;
  int32_t v = 0;
  if (!TosNumberText::StrToInt(s, v)) return false;
  out = v;
  return true;
}

// Cuts text up to the next separator (removing both); the whole rest when there is none.
std::string takePiece(std::string& text, char sep) {
  // Example: text "2024-05-06" with '-' gives "2024" and leaves "05-06". With no separator,
  // substr(0, npos) takes everything and text becomes empty.
  const size_t p = text.find(sep);
  std::string piece = text.substr(0, p);
  text = p == std::string::npos ? std::string() : text.substr(p + 1);
  return piece;
}

// The stamp reader: parts start as 0-01-01 00:00:00 and reading stops at the first piece that
// is no whole decimal number, or is a month or day out of its range.
void readStamp(std::string text, int& year, int& month, int& day, int& hour, int& minute, int& second) {
  // The defaults are set first, so parts after a stopping point keep them: "2024-13-05" stops at
  // month 13 and gives year 2024, 1 January.
  year = 0, month = 1, day = 1, hour = 0, minute = 0, second = 0;
  bool negative = false;
  // A leading minus is a year sign, not a separator, so it is taken off before splitting on '-'
  // and applied at the end. "-44-03-15 12:00:00" reads as year -44, 15 March, 12:00:00.
  if (!text.empty() && text[0] == '-') {
    negative = true;
    text.erase(0, 1);
  }
  int* parts[6] = {&year, &month, &day, &hour, &minute, &second};
  std::string pieces[6];
  pieces[0] = takePiece(text, '-');
  pieces[1] = takePiece(text, '-');
  // The day ends at the first blank. A stamp without a blank has its day read from the whole rest,
  // and its time parts stay zero.
  pieces[2] = takePiece(text, ' ');
  int n = 3;
  // Only text after that blank makes a time, so n stays 3 for a date-only stamp. The seconds piece
  // is the whole rest, so "12:00:00.500" fails readInt and leaves seconds at 0.
  if (!text.empty()) {
    pieces[3] = takePiece(text, ':');
    pieces[4] = takePiece(text, ':');
    pieces[5] = text;
    n = 6;
  }
  // A month or a day outside its range ends the reading as a piece that is no number does.
  constexpr int kLeast[6] = {INT_MIN, 1, 1, INT_MIN, INT_MIN, INT_MIN};
  constexpr int kMost[6] = {INT_MAX, 12, 31, INT_MAX, INT_MAX, INT_MAX};
  // The loop stops at the first bad piece rather than skipping it, so good pieces after it are
  // ignored too.
  for (int i = 0; i < n; ++i) {
    int v = 0;
    if (!readInt(pieces[i], v) || v < kLeast[i] || v > kMost[i]) break;
    *parts[i] = v;
  }
  // -INT_MIN cannot be held in an int, so that one value becomes INT_MAX.
  if (negative) year = year == INT_MIN ? INT_MAX : -year;  // the smallest year has no negative
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// Padding and times of day

std::string TdateMan::str2(int i) {
  // Pads only one-character texts: 7 gives "07", 123 stays "123", and -5 stays "-5".
  std::string s = std::to_string(i);
  return s.size() == 1 ? "0" + s : s;
}

std::string TdateMan::str3(int i) {
  // Left-pads to three characters for milliseconds: 5 gives "005" and 45 gives "045".
  std::string s = std::to_string(i);
  while (s.size() < 3) s = "0" + s;
  return s;
}

std::string TdateMan::TimeStr(int hour, int min) {
  // The useAmPm switch picks the 12-hour form for every TimeStr overload.
  return useAmPm ? TimeStrAMPM(hour, min) : str2(hour) + ":" + str2(min);
}

std::string TdateMan::TimeStr(int hour, int min, int sec) {
  return useAmPm ? TimeStrAMPM(hour, min, sec) : str2(hour) + ":" + str2(min) + ":" + str2(sec);
}

std::string TdateMan::TimeStr(int hour, int min, int sec, int milli) {
  // In the 12-hour form the milliseconds are dropped.
  return useAmPm ? TimeStrAMPM(hour, min, sec) : TimeStr(hour, min, sec) + "." + str3(milli);
}

std::string TdateMan::TimeStr(double jd) {
  // The one-argument DecodeJulian leaves its parts in the f-fields, which are read here straight
  // after. Any later decode overwrites them.
  DecodeJulian(jd);
  return TimeStr(fhour, fmin, fsec);
}

namespace {
std::string twelveHour(int hour, int min, int sec, bool withSeconds) {
  // Hour 0 becomes 12 in the morning, 13 to 23 lose 12, and 12 stays 12 but counts as afternoon.
  const bool morning = hour < 12;
  if (morning) {
    if (hour == 0) hour = 12;
  } else if (hour > 12) {
    hour -= 12;
  }
  // Exactly 12:00 (with zero seconds when seconds are shown) is named instead of written: hour 0
  // gives "12 midnight" and hour 12 gives "12 Noon". With seconds, 12:00:30 is "12:00:30 p.m.".
  if (hour == 12 && min == 0 && (!withSeconds || sec == 0)) return morning ? "12 midnight" : "12 Noon";
  // The hour is not padded: 9:05 gives "9:05 a.m." and 23:05 gives "11:05 p.m.".
  std::string t = std::to_string(hour) + ":" + TdateMan::str2(min);
  if (withSeconds) t += ":" + TdateMan::str2(sec);
  return t + (morning ? " a.m." : " p.m.");
}
}  // namespace

std::string TdateMan::TimeStrAMPM(int hour, int min) { return twelveHour(hour, min, 0, false); }
std::string TdateMan::TimeStrAMPM(int hour, int min, int sec) { return twelveHour(hour, min, sec, true); }

void TdateMan::roundedSeconds(TDateTime dt, int& hour, int& minute, int& second) {
  int y, mo, d, ms;
  DecodeDateTime(dt, y, mo, d, hour, minute, second, ms);
  // Rounds to the nearest second and carries by hand, since the rounded value may reach 60. For
  // example, 23:59:59.600 becomes 60 seconds and then 00:00:00. The date parts are discarded, so
  // the hour wraps without moving the day.
  second = platform::Round32(second + ms / 1000.0);
  if (second >= 60) {
    second = 0;
    if (++minute >= 60) {
      minute = 0;
      if (++hour >= 24) hour = 0;
    }
  }
}

std::string TdateMan::TimeStrDT(TDateTime dt) {
  int y, mo, d, h, mi, s;
  // Seconds here are cut, not rounded: 10:00:59.900 shows as 10:00:59.
  DecodeDateTime(dt, y, mo, d, h, mi, s);
  return TimeStr(h, mi, s);
}

std::string TdateMan::TimeStrDT(TDateTime dt, bool withseconds) { return TimeStrDT(dt, withseconds, false); }

std::string TdateMan::TimeStrDT(TDateTime dt, bool withseconds, bool withMilliseconds) {
  int y, mo, d, h, mi, s, ms;
  // The millisecond form shows the decoded parts unrounded. Only the seconds form below rounds,
  // and the minutes-only form cuts the seconds off.
  if (withMilliseconds) {
    DecodeDateTime(dt, y, mo, d, h, mi, s, ms);
    return TimeStr(h, mi, s, ms);
  }
  if (withseconds) {
    roundedSeconds(dt, h, mi, s);
    return TimeStr(h, mi, s);
  }
  DecodeDateTime(dt, y, mo, d, h, mi, s);
  return TimeStr(h, mi);
}

std::string TdateMan::TimeStrDTampm(TDateTime dt) {
  int y, mo, d, h, mi, s;
  // Always shows seconds, cut rather than rounded, unlike the withseconds overload.
  DecodeDateTime(dt, y, mo, d, h, mi, s);
  return TimeStrAMPM(h, mi, s);
}

std::string TdateMan::TimeStrDTampm(TDateTime dt, bool withseconds) {
  int y, mo, d, h, mi, s;
  if (withseconds) {
    roundedSeconds(dt, h, mi, s);
    return TimeStrAMPM(h, mi, s);
  }
  DecodeDateTime(dt, y, mo, d, h, mi, s);
  return TimeStrAMPM(h, mi);
}

// ---------------------------------------------------------------------------------------------
// Dates

std::string TdateMan::LongDateStr(int year, int month, int day) const {
  // Months are 1-based here and MonthName is 0-based, hence month - 1. Nothing is padded, so the
  // text reads like "5 May 2024".
  return std::to_string(day) + " " + MonthName(month - 1) + " " + std::to_string(year);
}

std::string TdateMan::shortDateStr(int year, int month, int day) const {
  std::string mon = MonthName(month - 1);
  // Names longer than four code points are cut to three. Counting code points means a multi-byte
  // letter is never split: "September" gives "Sep", while "June" is kept whole.
  if (platform::codePointCount(mon) > 4) mon = mon.substr(0, platform::codePointOffset(mon, 3));
  return std::to_string(day) + " " + mon + " " + std::to_string(year);
}

std::string TdateMan::LongDateTimestr(int year, int month, int day, int hour, int minute) {
  return LongDateStr(year, month, day) + " " + TimeStr(hour, minute);
}

std::string TdateMan::LongDateTimestr(int year, int month, int day, int hour, int minute, int second) {
  return LongDateStr(year, month, day) + " " + TimeStr(hour, minute, second);
}

std::string TdateMan::LongDateStr(double jd) {
  // The sentinels are matched exactly before decoding, since they stand for no calendar date to
  // show.
  if (jd == kJulianAlways) return "Always";
  if (jd == kJulianForever) return "Forever";
  DecodeJulian(jd);
  return LongDateStr(fyear, fmonth, fday);
}

std::string TdateMan::LongDateTimestr(double jd) {
  if (jd == kJulianAlways) return "Always";
  if (jd == kJulianForever) return "Forever";
  DecodeJulian(jd);
  return LongDateTimestr(fyear, fmonth, fday, fhour, fmin, fsec);
}

std::string TdateMan::LongDateTimestrDT(TDateTime dt, bool withseconds) {
  DecodeDateTime(dt);
  return withseconds ? LongDateTimestr(fyear, fmonth, fday, fhour, fmin, fsec)
                     : LongDateTimestr(fyear, fmonth, fday, fhour, fmin);
}

std::string TdateMan::LongDateTimestrDT(TDateTime dt) { return LongDateTimestrDT(dt, true); }

std::string TdateMan::LongDateStrDT(TDateTime dt) {
  DecodeDateTime(dt);
  return LongDateStr(fyear, fmonth, fday);
}

std::string TdateMan::shortDateStrDT(TDateTime dt) {
  DecodeDateTime(dt);
  return shortDateStr(fyear, fmonth, fday);
}

// ---------------------------------------------------------------------------------------------
// Stamps

std::string TdateMan::SQLtimestamp(int year, int month, int day, int hour, int minute, int second) {
  // The year is unpadded and may be negative ("-44-03-15 12:00:00"), which readStamp's sign
  // handling reads back.
  return std::to_string(year) + "-" + str2(month) + "-" + str2(day) + " " + str2(hour) + ":" + str2(minute) + ":" +
         str2(second);
}

std::string TdateMan::SQLtimestamp(double julianDate) {
  DecodeJulian(julianDate);
  return SQLtimestamp(fyear, fmonth, fday, fhour, fmin, fsec);
}

std::string TdateMan::SQLtimestamp2(double julianDate) {
  // The sentinels are written as the words "Always" and "Forever", which SQLtime reads back as the
  // sentinels.
  if (julianDate == kJulianAlways || julianDate == kJulianForever) return LongDateStr(julianDate);
  return SQLtimestamp(julianDate);
}

// Stamps the local clock, not GMT.
std::string TdateMan::SQLtimestamp() { return SQLtimestampDT(platform::nowLocal()); }

std::string TdateMan::SQLtimestampDT(TDateTime dt, bool withMilliSeconds) {
  int y, mo, d, h, mi, s, ms;
  DecodeDateTime(dt, y, mo, d, h, mi, s, ms);
  std::string t = SQLtimestamp(y, mo, d, h, mi, s);
  return withMilliSeconds ? t + "." + str3(ms) : t;
}

std::string TdateMan::SQLtimeOnlyStampDT(TDateTime dt, bool withMilliSeconds) {
  int y, mo, d, h, mi, s, ms;
  DecodeDateTime(dt, y, mo, d, h, mi, s, ms);
  std::string t = str2(h) + ":" + str2(mi) + ":" + str2(s);
  return withMilliSeconds ? t + "." + str3(ms) : t;
}

std::string TdateMan::SQLdatestamp() { return SQLdatestampDT(platform::nowLocal()); }

std::string TdateMan::SQLdatestamp(double jd) {
  DecodeJulian(jd);
  return std::to_string(fyear) + "-" + str2(fmonth) + "-" + str2(fday);
}

std::string TdateMan::SQLdatestamp2(double jd) {
  if (jd == kJulianAlways || jd == kJulianForever) return LongDateStr(jd);
  return SQLdatestamp(jd);
}

std::string TdateMan::SQLdatestampDT(TDateTime dt) {
  // A value that is not finite or lies outside this range gives the text "invalid date" instead of
  // being decoded.
  if (!std::isfinite(dt) || dt < -693593.0 || dt >= 2958466.0) return "invalid date";
  auto p = platform::decodeDateTime(dt);
  return std::to_string(p.year) + "-" + str2(p.month) + "-" + str2(p.day);
}

// ---------------------------------------------------------------------------------------------
// Readers

double TdateMan::SQLtime(const std::string& value) {
  const std::string low = platform::lowerCase(value);
  // Case is ignored for the words, and the empty text counts as "always".
  if (low.empty() || low == "always") return kJulianAlways;
  // The text SQLtimestamp2 writes for the end sentinel reads back as that sentinel.
  if (low == "forever") return kJulianForever;
  // The parts go into the shared f-fields for the argument-free EncodeJulian(). The original text
  // is parsed, not the lower-cased one, which makes no difference for digits.
  readStamp(value, fyear, fmonth, fday, fhour, fmin, fsec);
  return EncodeJulian();
}

TDateTime TdateMan::SQLtimeDT(const std::string& value) {
  const double jd = SQLtime(value);
  // Julian 0 ("always" or empty) gives date-time 0 rather than a converted value, while "forever"
  // is converted.
  return jd == 0 ? 0 : DateTimeFromJulian(jd);
}

void TdateMan::SQLdate(const std::string& value, int& year, int& month, int& day, int& hour, int& minute,
                       int& second) {
  const std::string low = platform::lowerCase(value);
  if (low.empty() || low == "always" || low == "forever") {
    // Empty and "always" give year -9999 and "forever" gives 9999, both at 1 January 00:00.
    year = low == "forever" ? 9999 : -9999;
    month = 1, day = 1, hour = 0, minute = 0, second = 0;
    return;
  }
  readStamp(value, year, month, day, hour, minute, second);
}

void TdateMan::SQLdate(const std::string& value, TDateTime& dt) {
  int y, mo, d, h, mi, s;
  SQLdate(value, y, mo, d, h, mi, s);
  // Year -9999 marks the "always" case and gives defaultdate. A stamp whose own year reads as
  // -9999 takes the same path.
  dt = y == -9999 ? defaultdate : EncodeDateTime(y, mo, d, h, mi, s);
}

bool TdateMan::strToDate(const std::string& s, TDateTime& dt) {
  int y = 0, m = 0, d = 0;
  // Three layouts are told apart by length and fifth character: "20240506", "2024 May 6" and
  // "2024-05-06". In the last, only ten characters are read, so a time after the date is ignored.
  if (s.size() == 8) {
    if (!readInt(s.substr(0, 4), y) || !readInt(s.substr(4, 2), m) || !readInt(s.substr(6, 2), d)) return false;
  } else if (s.size() > 8 && s[4] == ' ') {
    std::string rest = s.substr(5);
    const std::string name = takePiece(rest, ' ');
    // MonthIndex is 0-based, so a result of -1 makes m 0, which is rejected below.
    m = MonthIndex(name) + 1;
    if (!readInt(s.substr(0, 4), y) || m == 0 || !readInt(rest, d)) return false;
  } else if (s.size() > 8 && s[4] == '-') {
    if (!readInt(s.substr(0, 4), y) || !readInt(s.substr(5, 2), m) || !readInt(s.substr(8, 2), d)) return false;
  } else {
    return false;
  }
  // A triple that forms no date is a failure, not the default date.
  return tryEncodeDateTime(y, m, d, 0.0, dt);
}

std::string TdateMan::SQLfriendly(const std::string& SQLstamp) {
  // This stamp is noon of 1 January 4713 BC, Julian date 0, the "always" sentinel.
  if (SQLstamp == "-4713-01-01 12:00:00") return "Always";
  // A stamp that is not at midnight is returned whole. A midnight stamp keeps only its date, and
  // 9999-01-01, the "forever" sentinel, becomes "Forever".
  if (SQLstamp.find("00:00:00") == std::string::npos) return SQLstamp;
  std::string r = SQLstamp.substr(0, SQLstamp.find(' '));
  return r == "9999-01-01" ? "Forever" : r;
}
