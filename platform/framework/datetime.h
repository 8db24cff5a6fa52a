// Moments and spans of the framework. A CTime is a count of seconds since 1970 (UTC); its
// fields and Format use the local time of the process's time zone. Format takes the C
// library's codes as the framework's run-time library defines them, in the "C" locale:
// %a %A %b %B %c %d %H %I %j %m %M %p %S %U %w %W %x %X %y %Y %z %Z %%, and "#" (%#d: no
// leading zeros; %#c and %#x: the long forms). CTimeSpan's Format takes %D (days), %H, %M, %S
// and %%. An unknown code throws CInvalidArgException*.
// In archives a CTime is the DWORD 0x8000000A and a 64-bit count (an older form, a single
// 32-bit count, is read too); a CTimeSpan is a 32-bit count of seconds.
#pragma once

#include <ctime>

#include "platform/base/wallclock.h"
#include "platform/framework/cstring.h"

class CArchive;

class PALLUX_API CTimeSpan {
 public:
  CTimeSpan() = default;
  CTimeSpan(LONGLONG seconds) : span_(seconds) {}  // NOLINT(google-explicit-constructor)
  CTimeSpan(LONG days, int hours, int minutes, int seconds);

  LONGLONG GetDays() const { return span_ / 86400; }
  LONGLONG GetTotalHours() const { return span_ / 3600; }
  LONG GetHours() const { return static_cast<LONG>(GetTotalHours() % 24); }
  LONGLONG GetTotalMinutes() const { return span_ / 60; }
  LONG GetMinutes() const { return static_cast<LONG>(GetTotalMinutes() % 60); }
  LONGLONG GetTotalSeconds() const { return span_; }
  LONG GetSeconds() const { return static_cast<LONG>(span_ % 60); }
  LONGLONG GetTimeSpan() const { return span_; }
  CString Format(LPCSTR format) const;

  CTimeSpan operator+(CTimeSpan other) const { return span_ + other.span_; }
  CTimeSpan operator-(CTimeSpan other) const { return span_ - other.span_; }
  CTimeSpan& operator+=(CTimeSpan other) {
    span_ += other.span_;
    return *this;
  }
  CTimeSpan& operator-=(CTimeSpan other) {
    span_ -= other.span_;
    return *this;
  }
  auto operator<=>(const CTimeSpan&) const = default;

 private:
  LONGLONG span_ = 0;
};

class PALLUX_API CTime {
 public:
  CTime() = default;
  CTime(LONGLONG time) : time_(time) {}  // NOLINT(google-explicit-constructor)
  // Local time; daylightSaving -1 lets the time zone decide. Invalid fields throw
  // CInvalidArgException*.
  CTime(int year, int month, int day, int hour, int minute, int second, int daylightSaving = -1);
  explicit CTime(const SYSTEMTIME& time, int daylightSaving = -1);
  explicit CTime(const FILETIME& time, int daylightSaving = -1);

  // Now, from the platform's wall clock.
  static CTime GetCurrentTime();
  LONGLONG GetTime() const { return time_; }
  int GetYear() const;
  int GetMonth() const;
  int GetDay() const;
  int GetHour() const;
  int GetMinute() const;
  int GetSecond() const;
  // 1 Sunday .. 7 Saturday.
  int GetDayOfWeek() const;
  std::tm* GetGmtTm(std::tm* out) const;
  std::tm* GetLocalTm(std::tm* out) const;
  BOOL GetAsSystemTime(SYSTEMTIME& out) const;
  CString Format(LPCSTR format) const;
  CString FormatGmt(LPCSTR format) const;

  CTimeSpan operator-(CTime other) const { return time_ - other.time_; }
  CTime operator-(CTimeSpan span) const { return time_ - span.GetTimeSpan(); }
  CTime operator+(CTimeSpan span) const { return time_ + span.GetTimeSpan(); }
  CTime& operator+=(CTimeSpan span) {
    time_ += span.GetTimeSpan();
    return *this;
  }
  CTime& operator-=(CTimeSpan span) {
    time_ -= span.GetTimeSpan();
    return *this;
  }
  auto operator<=>(const CTime&) const = default;

 private:
  LONGLONG time_ = 0;
};

PALLUX_API CArchive& operator<<(CArchive& ar, CTime time);
PALLUX_API CArchive& operator>>(CArchive& ar, CTime& time);
PALLUX_API CArchive& operator<<(CArchive& ar, CTimeSpan span);
PALLUX_API CArchive& operator>>(CArchive& ar, CTimeSpan& span);
