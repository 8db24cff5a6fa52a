/*
 * Turns a count of seconds since 1970 into calendar fields and text, and back. CTime keeps nothing
 * but the count: its field getters and its two formatters convert it afresh through localTm or
 * gmtTm, while construction from fields goes the other way through mktime. Format and FormatGmt
 * differ just in that conversion and share formatTm, which walks the pattern once. CTimeSpan is
 * plain arithmetic on seconds with a smaller formatter of its own. The archive operators at the
 * end fix the stored layout, so reader and writer have to change together.
 */
#include "platform/framework/datetime.h"

#include <cstdio>

#include "platform/framework/archive.h"

namespace {

// Read as a signed 32-bit count this is -2147483638, a moment in December 1901. The reader tells
// the two stored forms apart by this value alone, so changing it would make existing archives read
// wrongly.
constexpr DWORD kTimeMarker = 0x8000000Au;

const char* const kDays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                             "Thursday", "Friday", "Saturday"};
const char* const kMonths[] = {"January",   "February", "March",    "April",
                               "May",       "June",     "July",     "August",
                               "September", "October",  "November", "December"};

// localtime_r fills a struct owned by this call instead of shared static storage. It returns null
// when the year does not fit tm_year, and the throw then keeps callers from using a zeroed struct.
std::tm localTm(LONGLONG t) {
  std::time_t tt = static_cast<std::time_t>(t);
  std::tm tm{};
  if (::localtime_r(&tt, &tm) == nullptr) AfxThrowInvalidArgException();
  return tm;
}

std::tm gmtTm(LONGLONG t) {
  std::time_t tt = static_cast<std::time_t>(t);
  std::tm tm{};
  if (::gmtime_r(&tt, &tm) == nullptr) AfxThrowInvalidArgException();
  return tm;
}

// The width is a minimum, not a limit: 5 with width 3 gives "005", and 2024 with width 2 would
// still give "2024". With noZeros the width is ignored and 5 gives "5".
void number(std::string& out, int value, int width, bool noZeros) {
  char buf[16];
  if (noZeros)
    std::snprintf(buf, sizeof buf, "%d", value);
  else
    std::snprintf(buf, sizeof buf, "%0*d", width, value);
  out += buf;
}

// Week of the year with weeks starting on firstDay (0 Sunday, 1 Monday); days before the first
// such day are in week 0.
int weekOfYear(const std::tm& tm, int firstDay) {
  // wday is the number of days since the last firstDay. For Monday weeks and a 1 January on a
  // Wednesday, wday is 2 and (0 + 7 - 2) / 7 gives week 0; the Monday after it has tm_yday 5 and
  // wday 0, so 12 / 7 gives week 1.
  int wday = (tm.tm_wday + 7 - firstDay) % 7;
  return (tm.tm_yday + 7 - wday) / 7;
}

CString formatTm(LPCSTR format, const std::tm& tm) {
  if (format == nullptr) AfxThrowInvalidArgException();
  std::string out;
  for (const char* p = format; *p != '\0'; ++p) {
    if (*p != '%') {
      out += *p;
      continue;
    }
    // A % that ends the pattern leaves p on the terminator. No case matches that, so the default
    // throws before the loop could step past the end of the string.
    ++p;
    bool alt = false;
    if (*p == '#') {
      alt = true;
      ++p;
    }
    // Midnight and noon both show as 12: hour 0 gives 12, 12 gives 12 and 13 gives 1.
    int hour12 = tm.tm_hour % 12 == 0 ? 12 : tm.tm_hour % 12;
    switch (*p) {
      case 'a':
        out += std::string(kDays[tm.tm_wday]).substr(0, 3);
        break;
      case 'A':
        out += kDays[tm.tm_wday];
        break;
      case 'b':
        out += std::string(kMonths[tm.tm_mon]).substr(0, 3);
        break;
      case 'B':
        out += kMonths[tm.tm_mon];
        break;
      case 'c':
        if (alt) {
          // The composite codes call formatTm again with a fixed pattern. Those patterns hold no
          // composite code themselves, so the recursion stops after one level.
          out += formatTm("%A, %B %#d, %Y %H:%M:%S", tm).str();
        } else {
          out += formatTm("%m/%d/%y %H:%M:%S", tm).str();
        }
        break;
      case 'd':
        number(out, tm.tm_mday, 2, alt);
        break;
      case 'H':
        number(out, tm.tm_hour, 2, alt);
        break;
      case 'I':
        number(out, hour12, 2, alt);
        break;
      case 'j':
        number(out, tm.tm_yday + 1, 3, alt);
        break;
      case 'm':
        number(out, tm.tm_mon + 1, 2, alt);
        break;
      case 'M':
        number(out, tm.tm_min, 2, alt);
        break;
      case 'p':
        out += tm.tm_hour < 12 ? "AM" : "PM";
        break;
      case 'S':
        number(out, tm.tm_sec, 2, alt);
        break;
      case 'U':
        number(out, weekOfYear(tm, 0), 2, alt);
        break;
      case 'w':
        number(out, tm.tm_wday, 1, alt);
        break;
      case 'W':
        number(out, weekOfYear(tm, 1), 2, alt);
        break;
      case 'x':
        out += (alt ? formatTm("%A, %B %#d, %Y", tm) : formatTm("%m/%d/%y", tm)).str();
        break;
      case 'X':
        out += formatTm("%H:%M:%S", tm).str();
        break;
      case 'y':
        number(out, tm.tm_year % 100, 2, alt);
        break;
      case 'Y':
        number(out, tm.tm_year + 1900, 4, alt);
        break;
      case 'z':
      case 'Z':
        out += tm.tm_zone != nullptr ? tm.tm_zone : "";
        break;
      case '%':
        out += '%';
        break;
      default:
        AfxThrowInvalidArgException();
    }
  }
  return CString(out);
}

}  // namespace

// ---- CTimeSpan ---------------------------------------------------------------------------------

CTimeSpan::CTimeSpan(LONG days, int hours, int minutes, int seconds)
    : span_(((static_cast<LONGLONG>(days) * 24 + hours) * 60 + minutes) * 60 + seconds) {}

// Days are the whole count, while hours, minutes and seconds are what remains below the next
// larger unit: 90061 seconds is 1 day and 01:01:01. There is no # flag here, so "%#H" throws.
CString CTimeSpan::Format(LPCSTR format) const {
  if (format == nullptr) AfxThrowInvalidArgException();
  std::string out;
  char buf[32];
  for (const char* p = format; *p != '\0'; ++p) {
    if (*p != '%') {
      out += *p;
      continue;
    }
    switch (*++p) {
      case 'D':
        std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(GetDays()));
        break;
      case 'H':
        std::snprintf(buf, sizeof buf, "%02d", GetHours());
        break;
      case 'M':
        std::snprintf(buf, sizeof buf, "%02d", GetMinutes());
        break;
      case 'S':
        std::snprintf(buf, sizeof buf, "%02d", GetSeconds());
        break;
      case '%':
        std::snprintf(buf, sizeof buf, "%%");
        break;
      default:
        AfxThrowInvalidArgException();
    }
    out += buf;
  }
  return CString(out);
}

// ---- CTime -------------------------------------------------------------------------------------

CTime::CTime(int year, int month, int day, int hour, int minute, int second, int daylightSaving) {
  // The ranges have to be checked before mktime, which normalises fields instead of refusing them:
  // month 13 would quietly become January of the next year.
  if (year < 1900 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 ||
      minute < 0 || minute > 59 || second < 0 || second > 59)
    AfxThrowInvalidArgException();
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  tm.tm_isdst = daylightSaving;
  std::time_t t = std::mktime(&tm);
  // mktime returns -1 for failure but also for the second before the epoch. That second falls on
  // 31 December 1969 in UTC and in zones west of it, so on that date -1 is taken as a time.
  if (t == static_cast<std::time_t>(-1) && !(year == 1969 && month == 12 && day == 31))
    AfxThrowInvalidArgException();
  time_ = t;
}

CTime::CTime(const SYSTEMTIME& st, int daylightSaving)
    : CTime(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond, daylightSaving) {}

// The local fields pass through the SYSTEMTIME constructor and so through the same range checks
// and mktime. Milliseconds are not handed on, which cuts the result to whole seconds.
CTime::CTime(const FILETIME& ft, int daylightSaving) {
  // A file time is UTC; the framework goes through its local form, as a local moment.
  FILETIME local{};
  SYSTEMTIME st{};
  if (!FileTimeToLocalFileTime(&ft, &local) || !FileTimeToSystemTime(&local, &st))
    AfxThrowInvalidArgException();
  *this = CTime(st, daylightSaving);
}

CTime CTime::GetCurrentTime() {
  return CTime(pallux::base::secondsSinceEpoch());
}

int CTime::GetYear() const {
  return localTm(time_).tm_year + 1900;
}
int CTime::GetMonth() const {
  return localTm(time_).tm_mon + 1;
}
int CTime::GetDay() const {
  return localTm(time_).tm_mday;
}
int CTime::GetHour() const {
  return localTm(time_).tm_hour;
}
int CTime::GetMinute() const {
  return localTm(time_).tm_min;
}
int CTime::GetSecond() const {
  return localTm(time_).tm_sec;
}
int CTime::GetDayOfWeek() const {
  return localTm(time_).tm_wday + 1;
}

// A null out skips the conversion and is returned as it is.
std::tm* CTime::GetGmtTm(std::tm* out) const {
  if (out != nullptr) *out = gmtTm(time_);
  return out;
}

std::tm* CTime::GetLocalTm(std::tm* out) const {
  if (out != nullptr) *out = localTm(time_);
  return out;
}

BOOL CTime::GetAsSystemTime(SYSTEMTIME& out) const {
  std::tm tm = localTm(time_);
  // The initialiser is positional, and SYSTEMTIME has the day of the week before the day of the
  // month. It counts from 0 for Sunday, so tm_wday goes in without the 1 that GetDayOfWeek adds.
  out = SYSTEMTIME{static_cast<WORD>(tm.tm_year + 1900), static_cast<WORD>(tm.tm_mon + 1),
                   static_cast<WORD>(tm.tm_wday),        static_cast<WORD>(tm.tm_mday),
                   static_cast<WORD>(tm.tm_hour),        static_cast<WORD>(tm.tm_min),
                   static_cast<WORD>(tm.tm_sec),         0};
  return TRUE;
}

CString CTime::Format(LPCSTR format) const {
  return formatTm(format, localTm(time_));
}

CString CTime::FormatGmt(LPCSTR format) const {
  return formatTm(format, gmtTm(time_));
}

// ---- archives ----------------------------------------------------------------------------------

CArchive& operator<<(CArchive& ar, CTime time) {
  return ar << kTimeMarker << static_cast<LONGLONG>(time.GetTime());
}

CArchive& operator>>(CArchive& ar, CTime& time) {
  DWORD first = 0;
  ar >> first;
  if (first != kTimeMarker) {
    // In the older form the first DWORD is the time itself. Going through LONG keeps its sign, so
    // 0xFFFFFFFF becomes -1, a second before 1970, and not a date in 2106.
    time = CTime(static_cast<LONGLONG>(static_cast<LONG>(first)));
    return ar;
  }
  LONGLONG t = 0;
  ar >> t;
  time = CTime(t);
  return ar;
}

CArchive& operator<<(CArchive& ar, CTimeSpan span) {
  return ar << static_cast<LONG>(span.GetTimeSpan());
}

CArchive& operator>>(CArchive& ar, CTimeSpan& span) {
  LONG seconds = 0;
  ar >> seconds;
  span = CTimeSpan(static_cast<LONGLONG>(seconds));
  return ar;
}
