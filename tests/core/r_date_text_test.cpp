// TdateMan: date and time texts, stamps and the stamp readers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/r_date.h"
#include "core/r_log.h"
#include "tests/support/testenv.h"
#include "tests/support/dateman.h"

namespace {
// dm is a static shared by every test in the suite, so the 24-hour form is forced back here.
// PaddingAndTimesOfDay switches useAmPm on, and that setting would otherwise carry into later
// tests.
struct DateTextTest : testenv::DateManSuite {
  void SetUp() override { dm->useAmPm = false; }
};

// Builds a TDateTime from calendar fields and adds milliseconds as a fraction of a day: 500 ms
// adds 500 / 86400000, about 0.0000058 day.
TDateTime at(int y, int mo, int d, int h, int mi, int s, int ms = 0) {
  return DateTextTest::dm->EncodeDateTime(y, mo, d, h, mi, s) + ms / 86400000.0;
}

TEST_F(DateTextTest, PaddingAndTimesOfDay) {
  EXPECT_EQ(TdateMan::str2(0), "00");
  EXPECT_EQ(TdateMan::str2(10), "10");
  // A negative value gets no zero padding, and str3 only pads up to three digits, so 1234 keeps
  // all four.
  EXPECT_EQ(TdateMan::str2(-5), "-5");
  EXPECT_EQ(TdateMan::str3(5), "005");
  EXPECT_EQ(TdateMan::str3(1234), "1234");
  EXPECT_EQ(dm->TimeStr(7, 5), "07:05");
  EXPECT_EQ(dm->TimeStr(7, 5, 9), "07:05:09");
  EXPECT_EQ(dm->TimeStr(7, 5, 9, 42), "07:05:09.042");
  // The double overload reads a Julian day, and Julian days begin at noon. 2451545.0 is noon on 1
  // January 2000, so .25 adds six hours and gives 18:00:00.
  EXPECT_EQ(dm->TimeStr(2451545.25), "18:00:00");
  dm->useAmPm = true;
  // In the 12-hour form the hour loses its leading zero. As the next line shows, milliseconds are
  // dropped.
  EXPECT_EQ(dm->TimeStr(7, 5), "7:05 a.m.");
  EXPECT_EQ(dm->TimeStr(19, 5, 9, 42), "7:05:09 p.m.");
}

TEST_F(DateTextTest, TwelveHourForms) {
  // Only an exact 0:00 or 12:00 takes the word forms. Any minutes give the ordinary a.m./p.m. text
  // with 12 as the hour.
  struct Case { int h, m; const char* text; } cases[] = {
      {0, 0, "12 midnight"}, {0, 5, "12:05 a.m."}, {9, 30, "9:30 a.m."},
      {12, 0, "12 Noon"},    {12, 30, "12:30 p.m."}, {23, 59, "11:59 p.m."}};
  for (const auto& c : cases) EXPECT_EQ(TdateMan::TimeStrAMPM(c.h, c.m), c.text) << c.h << ":" << c.m;
  // One second past midnight is enough to leave the midnight word form, while 12:00:00 with zero
  // seconds still reads as noon.
  EXPECT_EQ(TdateMan::TimeStrAMPM(0, 0, 1), "12:00:01 a.m.");
  EXPECT_EQ(TdateMan::TimeStrAMPM(12, 0, 0), "12 Noon");
}

TEST_F(DateTextTest, TimeOfDateTimeRoundsSecondsHalfToEven) {
  // Half a second rounds to the even second: 10:00:00.5 stays on 0 and 10:00:01.5 goes to 2. At
  // 23:59:59.5 the even second is 60, which wraps to 00:00:00 with no date in the text. NaN reads
  // as 00:00:00 either way.
  struct Case { TDateTime dt; const char* rounded; const char* truncated; } cases[] = {
      {at(2024, 1, 1, 10, 59, 59, 600), "11:00:00", "10:59:59"},
      {at(2024, 1, 1, 23, 59, 59, 500), "00:00:00", "23:59:59"},
      {at(2024, 1, 1, 10, 0, 0, 500), "10:00:00", "10:00:00"},
      {at(2024, 1, 1, 10, 0, 1, 500), "10:00:02", "10:00:01"},
      {std::numeric_limits<double>::quiet_NaN(), "00:00:00", "00:00:00"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rounded);
    EXPECT_EQ(dm->TimeStrDT(c.dt, true), c.rounded);
    EXPECT_EQ(dm->TimeStrDT(c.dt), c.truncated);
  }
  // With false the text has no seconds and shows 10:59, not a rounded 11:00. With true, true the
  // milliseconds are added and 600 shows as given.
  EXPECT_EQ(dm->TimeStrDT(at(2024, 1, 1, 10, 59, 59, 600), false), "10:59");
  EXPECT_EQ(dm->TimeStrDT(at(2024, 1, 1, 10, 59, 59, 600), true, true), "10:59:59.600");
  // Rounding 23:59:59.6 up lands exactly on 00:00:00, which takes the midnight word form. The
  // default keeps seconds and false drops them.
  EXPECT_EQ(dm->TimeStrDTampm(at(2024, 1, 1, 23, 59, 59, 600), true), "12 midnight");
  EXPECT_EQ(dm->TimeStrDTampm(at(2024, 1, 1, 13, 4, 5)), "1:04:05 p.m.");
  EXPECT_EQ(dm->TimeStrDTampm(at(2024, 1, 1, 13, 4, 5), false), "1:04 p.m.");
}

TEST_F(DateTextTest, DateForms) {
  EXPECT_EQ(dm->LongDateStr(2024, 3, 5), "5 March 2024");
  // The short form cuts month names to three letters.
  EXPECT_EQ(dm->shortDateStr(2024, 9, 5), "5 Sep 2024");
  EXPECT_EQ(dm->shortDateStr(2024, 6, 5), "5 June 2024");  // four letters stay whole
  // Years before year 1 are written with their minus sign and no era word.
  EXPECT_EQ(dm->shortDateStr(-44, 3, 15), "15 Mar -44");
  EXPECT_EQ(dm->LongDateTimestr(2010, 12, 1, 6, 5), "1 December 2010 06:05");
  EXPECT_EQ(dm->LongDateTimestr(2010, 12, 1, 6, 5, 4), "1 December 2010 06:05:04");
  // Julian day 0 and kJulianForever are sentinels, shown as words instead of dates.
  EXPECT_EQ(dm->LongDateStr(0.0), "Always");
  EXPECT_EQ(dm->LongDateTimestr(kJulianForever), "Forever");
  EXPECT_EQ(dm->LongDateStr(2451545.0), "1 January 2000");
  // The same Julian day with the time added shows noon, the start of that Julian day.
  EXPECT_EQ(dm->LongDateTimestr(2451545.0), "1 January 2000 12:00:00");
  EXPECT_EQ(dm->LongDateTimestrDT(at(2010, 12, 1, 6, 5, 4)), "1 December 2010 06:05:04");
  EXPECT_EQ(dm->LongDateTimestrDT(at(2010, 12, 1, 6, 5, 4), false), "1 December 2010 06:05");
  EXPECT_EQ(dm->LongDateStrDT(at(2010, 12, 1, 6, 5, 4)), "1 December 2010");
  EXPECT_EQ(dm->shortDateStrDT(at(2010, 11, 1, 6, 5, 4)), "1 Nov 2010");
  EXPECT_EQ(dm->LongDateStrDT(std::numeric_limits<double>::infinity()), "1 December 2010");
}

TEST_F(DateTextTest, Stamps) {
  // Without the word substitution of the ...2 variants, day 0 prints as noon of 1 January 4713 BC,
  // written as year -4713. kJulianForever prints as 9999-01-01 at midnight.
  EXPECT_EQ(dm->SQLtimestamp(0.0), "-4713-01-01 12:00:00");
  EXPECT_EQ(dm->SQLtimestamp(kJulianForever), "9999-01-01 00:00:00");
  EXPECT_EQ(dm->SQLtimestamp2(0.0), "Always");
  // 2455531.5 is the midnight that starts 1 December 2010, so .75 is six hours later.
  EXPECT_EQ(dm->SQLtimestamp2(2455531.75), "2010-12-01 06:00:00");
  EXPECT_EQ(dm->SQLdatestamp(2455531.75), "2010-12-01");
  EXPECT_EQ(dm->SQLdatestamp2(kJulianForever), "Forever");
  // The 999 ms are cut, not rounded, so the seconds stay at 04. With true the milliseconds are
  // written in three digits.
  EXPECT_EQ(dm->SQLtimestampDT(at(2010, 12, 1, 6, 5, 4, 999)), "2010-12-01 06:05:04");
  EXPECT_EQ(dm->SQLtimestampDT(at(2010, 12, 1, 6, 5, 4, 7), true), "2010-12-01 06:05:04.007");
  EXPECT_EQ(dm->SQLtimeOnlyStampDT(at(2010, 12, 1, 6, 5, 4, 7), true), "06:05:04.007");
  EXPECT_EQ(dm->SQLtimeOnlyStampDT(at(2010, 12, 1, 6, 5, 4, 7), false), "06:05:04");
  EXPECT_EQ(dm->SQLdatestampDT(at(2010, 12, 1, 6, 5, 4)), "2010-12-01");
  // NaN gives a fixed word text rather than a stamp.
  EXPECT_EQ(dm->SQLdatestampDT(std::numeric_limits<double>::quiet_NaN()), "invalid date");
  platform::setClockForTesting(at(2024, 7, 1, 12, 30, 0));  // London summer: local is an hour on
  EXPECT_EQ(dm->SQLtimestamp(), "2024-07-01 13:30:00");
  EXPECT_EQ(dm->SQLdatestamp(), "2024-07-01");
  // The clock is unpinned in the test body, not in a teardown. Failed EXPECT_EQ checks above do
  // not end the test, so this line is still reached.
  platform::setClockForTesting(0);
}

TEST_F(DateTextTest, StampReaders) {
  struct Case { const char* stamp; double jd; } cases[] = {
      {"2010-12-01 06:00:00", 2455531.75},
      {"2010-12-01", 2455531.5},
      {"always", 0.0},
      {"ALWAYS", 0.0},
      {"", 0.0},
      {"-4713-01-01 12:00:00", 0.0},
      {"forever", kJulianForever},
      {"2010-12-01 06:xx:00", 2455531.75},  // reading stops at the bad piece
      {"2010-12", 2455531.5}};              // day keeps its start value 1
  // Word stamps match without regard to case, and an empty stamp counts as always. A stamp that
  // stops early keeps defaults for what it lacks: "2010-12" gives day 1 at 00:00, which is Julian
  // 2455531.5.
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(dm->SQLtime(c.stamp), c.jd) << c.stamp;
  // Reading also leaves the pieces in fyear, fmonth, fday and fsec: 1066*10000 + 10*100 + 14 =
  // 10661014.
  dm->SQLtime("1066-10-14 09:08:07");
  EXPECT_EQ(dm->fyear * 10000 + dm->fmonth * 100 + dm->fday, 10661014);
  EXPECT_EQ(dm->fsec, 7);
  // SQLtimeDT returns a TDateTime on the scale where 1 January 2000 is day 36526, so noon adds .5.
  // On this scale always gives 0, not Julian 0.
  EXPECT_DOUBLE_EQ(dm->SQLtimeDT("2000-01-01 12:00:00"), 36526.5);
  EXPECT_DOUBLE_EQ(dm->SQLtimeDT("always"), 0);
  int y, mo, d, h, mi, s;
  // The six-int overload splits the stamp into fields. Formatting them back must return the same
  // text, minus sign included.
  dm->SQLdate("-44-03-15 10:00:00", y, mo, d, h, mi, s);
  EXPECT_EQ(TdateMan::SQLtimestamp(y, mo, d, h, mi, s), "-44-03-15 10:00:00");
  // The farthest year a stamp can name stays a finite date.
  dm->SQLdate("-2147483647", y, mo, d, h, mi, s);
  // -2147483647 is -INT_MAX, and the year piece keeps it exactly.
  EXPECT_EQ(y, -std::numeric_limits<int>::max());
  EXPECT_TRUE(std::isfinite(dm->SQLtime("-2147483647-12-31 23:59:59")));
  // The int overload has its own sentinels: forever gives year 9999, and an empty stamp gives year
  // -9999 rather than the -4713 of Julian day 0.
  dm->SQLdate("Forever", y, mo, d, h, mi, s);
  EXPECT_EQ(y, 9999);
  dm->SQLdate("", y, mo, d, h, mi, s);
  EXPECT_EQ(y, -9999);
  TDateTime dt = 0;
  // The TDateTime overload maps forever to 9999-01-01 and always to the manager's defaultdate. It
  // keeps a leap day with a late hour intact.
  dm->SQLdate("forever", dt);
  EXPECT_EQ(dm->SQLtimestampDT(dt), "9999-01-01 00:00:00");
  dm->SQLdate("always", dt);
  EXPECT_DOUBLE_EQ(dt, dm->defaultdate);
  dm->SQLdate("2024-02-29 23:00:00", dt);
  EXPECT_EQ(dm->SQLtimestampDT(dt), "2024-02-29 23:00:00");
}

// Hexadecimal pieces once read as numbers: "$08888882" made the month -2004318176, and the
// stamp then wrote "2025--2004318176-01". A piece that is no whole decimal number, or a month or
// day out of its range, ends the reading like any other bad piece.
TEST_F(DateTextTest, StampPiecesAreWholeDecimalNumbersWithMonthAndDayInRange) {
  // Every out field starts at -1, and each case shows that all six get written. Fields after the
  // first bad piece take month 1, day 1 and zero time, so "2025-02-32" reads as 2025-02-01
  // 00:00:00 and "$7E9-02-10" leaves year 0.
  struct Case { const char* stamp; const char* read; } cases[] = {
      {"2025-$088888820", "2025-01-01 00:00:00"},   {"2025-0x1F-02", "2025-01-01 00:00:00"},
      {"2025-13-02 10:00:00", "2025-01-01 00:00:00"}, {"2025-00-02", "2025-01-01 00:00:00"},
      {"2025-02-32", "2025-02-01 00:00:00"},        {"2025-02-$10", "2025-02-01 00:00:00"},
      {"2025-02-10 $1:00:00", "2025-02-10 00:00:00"}, {"2025-02-10 10:30:1e", "2025-02-10 10:30:00"},
      {"2025-02-31 23:59:58", "2025-02-31 23:59:58"},  // a day the month lacks is the encoder's to refuse
      {"$7E9-02-10", "0-01-01 00:00:00"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stamp);
    int y = -1, mo = -1, d = -1, h = -1, mi = -1, s = -1;
    dm->SQLdate(c.stamp, y, mo, d, h, mi, s);
    EXPECT_EQ(TdateMan::SQLtimestamp(y, mo, d, h, mi, s), c.read);
  }
  TlongTime t;
  // TlongTime::setTimestamp is expected to apply the same reading rules as SQLdate.
  t.setTimestamp("2025-$088888820");
  EXPECT_EQ(t.timestamp(), "2025-01-01 00:00:00");
  TDateTime dt = -1;
  // strToDate refuses a dollar-prefixed piece and returns false.
  EXPECT_FALSE(dm->strToDate("2010$C01", dt));
}

TEST_F(DateTextTest, StrToDateAcceptsThreeFormsAndRefusesImpossibleDates) {
  // Accepted forms are eight digits, year month day separated by spaces, and the dashed form. In
  // the spaced form the month may be a full name, a three-letter abbreviation or a number, and the
  // dashed form ignores text after the date. Slashes, unknown month names, bad digits, month 13,
  // 29 February in a non-leap year and an empty text are refused.
  struct Case { const char* text; bool ok; } cases[] = {
      {"20101201", true},    {"2010 Dec 1", true},     {"2010 December 1", true}, {"2010 12 1", true},
      {"2010-12-01", true},  {"2010-12-01 junk", true}, {"2010/12/01", false},    {"2010 Xyz 1", false},
      {"2010120x", false},   {"20101301", false},       {"2023-02-29", false},    {"", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TDateTime dt = -1;
    EXPECT_EQ(dm->strToDate(c.text, dt), c.ok);
    // Each accepted form must land on 2010-12-01 at midnight, and a refusal must leave dt at its
    // starting value of -1.
    if (c.ok) { EXPECT_EQ(dm->SQLtimestampDT(dt), "2010-12-01 00:00:00"); }
    else EXPECT_DOUBLE_EQ(dt, -1);
  }
}

TEST_F(DateTextTest, FriendlyStamps) {
  // Only the two sentinel stamps become words, and only an all-zero time is dropped. Any other
  // time keeps the full stamp.
  EXPECT_EQ(TdateMan::SQLfriendly("-4713-01-01 12:00:00"), "Always");
  EXPECT_EQ(TdateMan::SQLfriendly("2010-12-01 00:00:00"), "2010-12-01");
  EXPECT_EQ(TdateMan::SQLfriendly("9999-01-01 00:00:00"), "Forever");
  EXPECT_EQ(TdateMan::SQLfriendly("2010-12-01 06:00:00"), "2010-12-01 06:00:00");
}
}  // namespace
