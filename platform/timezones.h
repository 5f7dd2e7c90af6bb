// The Windows time-zone table and its conversions, made on Linux: zone key names and display
// texts from ICU's Windows<->IANA mapping, TZI rules for one year from the system tzdata, and our
// own engine that applies a TZI record in both directions the way the Windows zone calls do.
// Implemented: [x] SYSTEMTIME / TIME_ZONE_INFORMATION [x] zone table for a chosen year
//              [x] UTC <-> local by a TZI record [x] the machine's own zone and its Windows name
//              [x] year-specific ("dynamic") rules: a table record converts every instant by
//                  its tzdata zone, so other years and zones whose changes move keep their own
//              [x] IANA zones compared over a span, for choosing a Windows zone that keeps one
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/datetime.h"

namespace platform {
// The Windows SYSTEMTIME. In a transition date of a TZI record wYear is 0, wDay is the week of
// the month (1..4, 5 = the last) and wDayOfWeek the weekday (0 = Sunday).
struct SYSTEMTIME {
  uint16_t wYear = 0, wMonth = 0, wDayOfWeek = 0, wDay = 0;
  uint16_t wHour = 0, wMinute = 0, wSecond = 0, wMilliseconds = 0;
  bool operator==(const SYSTEMTIME&) const = default;
};

// A zone's rule: UTC = local + Bias + (StandardBias or DaylightBias), all in minutes. A record
// whose DaylightDate month is 0 has no daylight time.
struct TIME_ZONE_INFORMATION {
  int32_t Bias = 0;
  std::string StandardName;
  SYSTEMTIME StandardDate;  // when standard time begins, on the daylight clock
  int32_t StandardBias = 0;
  std::string DaylightName;
  SYSTEMTIME DaylightDate;  // when daylight time begins, on the standard clock
  int32_t DaylightBias = 0;
  // The tzdata zone of a table record. When set, the conversions take every instant's offset from
  // it, in whatever year: one record's two dates cannot follow changes that move from year to year
  // (Ramadan) or a year with more than two. Empty: the record's own rule, for every year.
  std::string iana;
};

[[nodiscard]] inline bool hasDaylightRule(const TIME_ZONE_INFORMATION& tzi) {
  return tzi.DaylightDate.wMonth != 0 && tzi.StandardDate.wMonth != 0;
}

// One entry of the zone table, as the registry's "Time Zones" key would hold it.
struct WindowsZone {
  std::string keyName;       // "GMT Standard Time"
  std::string display;       // "(UTC+00:00) London, Dublin, ..."
  std::string daylightName;  // "GMT Daylight Time"
  std::string iana;          // the tzdata zone whose rules the record carries
  TIME_ZONE_INFORMATION tzi;
  // The year's rules could not be written as one record (a change of standard offset, a
  // one-way change, more than two changes): the record is the rule in force at the build instant.
  bool irregular = false;
};

// The display text costs ICU's zone names in every language (megabytes of mapped data): only
// a table that is shown needs it.
enum class ZoneText { Cities, None };

// Every Windows zone ICU maps, sorted by key name without case, with the rules of `year` taken
// from the system tzdata; `asOf` (UTC) picks the rule of an irregular year. Zones whose tzdata
// zone is missing are left out.
std::vector<WindowsZone> buildWindowsZoneTable(int year, TDateTime asOf, ZoneText text = ZoneText::Cities);
// The key names of that table, in its order, without working out any zone's rules: a program
// that converts the times of a few places builds only their zones.
std::vector<std::string> windowsZoneKeys();
// The same for one Windows zone; nullopt when ICU or the tzdata does not know it.
std::optional<WindowsZone> buildWindowsZone(const std::string& keyName, int year, TDateTime asOf,
                                            ZoneText text = ZoneText::Cities);

// The machine's zone: $TZ when it names a zone that has a Windows zone, else /etc/localtime, else
// /etc/timezone (each under the same condition), else "UTC".
std::string machineIanaZone();
// Its Windows key name through ICU; empty when there is none.
std::string machineWindowsZone();
// The same for a TZ variable of the given value (nullptr: TZ not set), taken earlier.
std::string machineWindowsZone(const char* tz);
// Windows key name of an IANA zone; empty when ICU maps none.
std::string windowsZoneOfIana(const std::string& iana);

// The IANA zones ICU gives a Windows zone, the one whose rules its conversions take first; empty
// for a key ICU does not know.
std::vector<std::string> ianaZonesOfWindowsZone(const std::string& keyName);
// ICU's English name of the exemplar city of an IANA zone ("Thule"); empty when it has none.
std::string exemplarCityOfIana(const std::string& iana);

// Offset of an IANA zone from UTC at a UTC instant, minutes east, from the system tzdata.
std::optional<int> ianaOffsetMinutes(const std::string& iana, TDateTime utc);
// Whether two IANA zones keep the same offset from UTC at every instant from `from` to `to`
// (UTC); false when the tzdata lacks either.
bool ianaZonesAgree(const std::string& a, const std::string& b, TDateTime from, TDateTime to);

// SYSTEMTIME <-> date-time value; false when the fields form no date and time of years 1..9999.
bool systemTimeToDateTime(const SYSTEMTIME& st, TDateTime& result);
bool dateTimeToSystemTime(TDateTime t, SYSTEMTIME& result);

// The two Windows zone calls. A null record means the machine's own zone ($TZ). False when the
// input is no valid time; the output is then untouched.
bool systemTimeToTzSpecificLocalTime(const TIME_ZONE_INFORMATION* tzi, const SYSTEMTIME& utc, SYSTEMTIME& local);
bool tzSpecificLocalTimeToSystemTime(const TIME_ZONE_INFORMATION* tzi, const SYSTEMTIME& local, SYSTEMTIME& utc);
// Whether daylight time is in force at a UTC instant (false for a record without daylight rule;
// for a record of a tzdata zone, whether the zone says its clock is saving then).
bool isDaylightAt(const TIME_ZONE_INFORMATION& tzi, const SYSTEMTIME& utc);
}  // namespace platform
