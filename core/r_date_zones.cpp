// TdateMan: the clock (always read as GMT) and the Windows zone table's conversions. The table
// and the rule engine live in platform/timezones; here are the lookups by key name and the
// guards that keep every conversion from throwing inside the one-second tick.
#include <cmath>

#include "core/r_date.h"
#include "core/r_log.h"
#include "platform/numbers.h"
#include "platform/text.h"

namespace {
constexpr const char* kGmtZone = "GMT Standard Time";
}  // namespace

// ---------------------------------------------------------------------------------------------
// Lookup

int TdateMan::zoneIndex(const std::string& windowsname) {
  // readZones() comes first in each lookup, ahead of any use of zoneByName or ftimezones.
  readZones();
  // The key searched for is the lowercased name, so the caller's spelling of case does not matter
  // as long as the map holds lowercase keys.
  auto it = zoneByName.find(platform::lowerCase(windowsname));
  if (it != zoneByName.end()) return it->second;
  // insert().second is true only the first time a given spelling is seen, so each unknown name is
  // logged once rather than on every call. The set keeps the name as given, so spellings that
  // differ only in case are logged separately.
  if (unknownLogged.insert(windowsname).second)
    log("r_date.TdateMan: unknown time zone \"" + windowsname + "\", converted as " + kGmtZone);
  it = zoneByName.find(platform::lowerCase(kGmtZone));
  // This gives -1 when even the GMT entry is missing. zoneRecord turns -1 into gmtRecord, so the
  // caller still converts as GMT.
  return it != zoneByName.end() ? it->second : -1;
}

const TIME_ZONE_INFORMATION* TdateMan::zoneRecord(int index) const {
  readZones();
  // Any index out of range, including -1 from zoneIndex, or an empty slot gives gmtRecord. The
  // returned pointer is therefore never null, and callers dereference it directly.
  if (index < 0 || index >= ftimezones.count() || !ftimezones.object(index)) return &gmtRecord;
  return &static_cast<Ttz*>(ftimezones.object(index))->tzi();
}

Ttz* TdateMan::zoneAt(int index) const {
  readZones();
  // Unlike zoneRecord there is no GMT fallback: an out-of-range index gives nullptr, and an empty
  // slot gives null as well.
  if (index < 0 || index >= ftimezones.count()) return nullptr;
  return static_cast<Ttz*>(ftimezones.object(index));
}

// ---------------------------------------------------------------------------------------------
// Clock

void TdateMan::storeParts(const SYSTEMTIME& s) {
  fyear = s.wYear;
  fmonth = s.wMonth;
  fday = s.wDay;
  fhour = s.wHour;
  fmin = s.wMinute;
  fsec = s.wSecond;
  fmilli = s.wMilliseconds;
}

// Besides returning the current UTC time, this overwrites the fyear to fmilli fields with its
// parts.
SYSTEMTIME TdateMan::getgmt() {
  SYSTEMTIME s;
  platform::dateTimeToSystemTime(platform::nowUTC(), s);
  storeParts(s);
  return s;
}

TDateTime TdateMan::getgmtDt() { return SysTimeToDateTime(getgmt()); }

// Only the fields are filled from dt; no clock is set.
void TdateMan::setgmtDt(TDateTime dt) { DecodeDateTime(dt, fyear, fmonth, fday, fhour, fmin, fsec, fmilli); }

TDateTime TdateMan::getLocalTime() {
  SYSTEMTIME local;
  // When the conversion fails, the fields keep the GMT parts that getgmt just stored, while
  // defaultdate is returned.
  if (!platform::systemTimeToTzSpecificLocalTime(nullptr, getgmt(), local)) return defaultdate;
  storeParts(local);
  return SysTimeToDateTime(local);
}

// ---------------------------------------------------------------------------------------------
// SYSTEMTIME and date-time values

SYSTEMTIME TdateMan::DateTimeToSysTime(TDateTime dt) const {
  SYSTEMTIME s;
  if (!platform::dateTimeToSystemTime(dt, s)) platform::dateTimeToSystemTime(defaultdate, s);
  return s;
}

TDateTime TdateMan::SysTimeToDateTime(const SYSTEMTIME& sys) const {
  TDateTime date = 0, time = 0;
  // Milliseconds go in as 0, so the result is cut to the whole second. A part that fails to encode
  // gives defaultdate.
  if (!platform::tryEncodeDate(sys.wYear, sys.wMonth, sys.wDay, date) ||
      !platform::tryEncodeTime(sys.wHour, sys.wMinute, sys.wSecond, 0, time))
    return defaultdate;
  // Date-time values count days from an epoch, with the time as the fraction, and before the epoch
  // the fraction is taken away. Day -1 at 06:00 is -1 - 0.25 = -1.25, not -0.75.
  return date >= 0 ? date + time : date - time;
}

TDateTime TdateMan::SysTimeToLocalTime(const SYSTEMTIME& sys) const {
  SYSTEMTIME local;
  if (!platform::systemTimeToTzSpecificLocalTime(nullptr, sys, local)) return defaultdate;
  return SysTimeToDateTime(local);
}

TDateTime TdateMan::LocalTimeFromGMT(TDateTime gmtDT) const { return SysTimeToLocalTime(DateTimeToSysTime(gmtDT)); }

// ---------------------------------------------------------------------------------------------
// Zone conversions

TDateTime TdateMan::LocalTimeFromIndex(int index, const SYSTEMTIME& sys) {
  SYSTEMTIME local;
  TDateTime out = 0;
  // zoneRecord never returns null, so an unknown index converts as GMT. Only a failed conversion
  // reaches the log line and defaultdate.
  if (platform::systemTimeToTzSpecificLocalTime(zoneRecord(index), sys, local) &&
      platform::systemTimeToDateTime(local, out))
    return out;
  log("r_date.TdateMan.LocalTimeFromIndex: no local time for " + SQLtimestamp(sys.wYear, sys.wMonth, sys.wDay,
                                                                               sys.wHour, sys.wMinute, sys.wSecond));
  return defaultdate;
}

TDateTime TdateMan::localtimeFromName(const std::string& windowsname, const SYSTEMTIME& sys) {
  // An unknown name resolves through zoneIndex to the GMT entry, and is logged once.
  return LocalTimeFromIndex(zoneIndex(windowsname), sys);
}

TDateTime TdateMan::localtimeFromName(const std::string& windowsname, TDateTime gmtDt) {
  SYSTEMTIME s;
  if (!platform::dateTimeToSystemTime(gmtDt, s)) {
    log("r_date.TdateMan.localtimeFromName: no date-time " + std::to_string(gmtDt));
    return defaultdate;
  }
  return localtimeFromName(windowsname, s);
}

TDateTime TdateMan::localtimeFromNameJulian(const std::string& windowsname, double gmtJ) {
  return localtimeFromName(windowsname, DateTimeFromJulian(gmtJ));
}

TDateTime TdateMan::GMTfromLocalTime(const std::string& windowsname, TDateTime localDT) {
  SYSTEMTIME utc;
  // This is the reverse of LocalTimeFromIndex: localDT is read as wall time in the named zone. A
  // localDT that cannot be split goes in as defaultdate's parts.
  if (platform::tzSpecificLocalTimeToSystemTime(zoneRecord(zoneIndex(windowsname)), DateTimeToSysTime(localDT), utc))
    return SysTimeToDateTime(utc);
  return defaultdate;
}

// Returns a copy of the record; an unknown name gets GMT's.
TIME_ZONE_INFORMATION TdateMan::getTzi(const std::string& value) { return *zoneRecord(zoneIndex(value)); }

bool TdateMan::isDaylightSaving(const std::string& windowsname) { return isDaylightSaving(windowsname, getgmt()); }

bool TdateMan::isDaylightSaving(const std::string& windowsname, const SYSTEMTIME& gmt) {
  double hours = 0;
  return isDaylightSaving(windowsname, gmt, hours);
}

bool TdateMan::isDaylightSaving(const std::string& windowsname, const SYSTEMTIME& gmt, double& timeDiffHrs) {
  const TIME_ZONE_INFORMATION* tzi = zoneRecord(zoneIndex(windowsname));
  SYSTEMTIME local;
  TDateTime l = 0, g = 0;
  // Any failed step reports no daylight saving and an offset of 0.
  if (!platform::systemTimeToTzSpecificLocalTime(tzi, gmt, local) || !platform::systemTimeToDateTime(local, l) ||
      !platform::systemTimeToDateTime(gmt, g)) {
    timeDiffHrs = 0;
    return false;
  }
  // The offset is rounded to whole minutes to shed floating error in the day fractions. A zone
  // 5:30 ahead gives 0.229166 days × 1440 = 330 minutes, so timeDiffHrs = 5.5.
  const int d = platform::Round32((l - g) * 24 * 60);
  // lastDaylightBias is recorded on each successful call, whether or not daylight saving is in
  // force.
  lastDaylightBias = tzi->DaylightBias;
  timeDiffHrs = d / 60.0;
  // The answer comes from the zone's rules at that GMT instant, not from the offset just computed.
  return platform::isDaylightAt(*tzi, gmt);
}
