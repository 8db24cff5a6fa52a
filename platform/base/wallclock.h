// Calendar time: seconds since 1 January 1970 (UTC) and the Windows date records built on it.
// Beside the platform clock (clock.h), which only measures intervals, this one says what time
// it is; tests install a fixed or stepped wall clock so dates in files and texts are known.
#pragma once

#include <cstdint>

#include "platform/base/wintypes.h"

struct SYSTEMTIME {
  WORD wYear;
  WORD wMonth;
  WORD wDayOfWeek;
  WORD wDay;
  WORD wHour;
  WORD wMinute;
  WORD wSecond;
  WORD wMilliseconds;
};
static_assert(sizeof(SYSTEMTIME) == 16);
using LPSYSTEMTIME = SYSTEMTIME*;

PALLUX_EXPORT void WINAPI GetSystemTime(LPSYSTEMTIME time);
PALLUX_EXPORT void WINAPI GetLocalTime(LPSYSTEMTIME time);
PALLUX_EXPORT void WINAPI GetSystemTimeAsFileTime(FILETIME* time);
PALLUX_EXPORT BOOL WINAPI FileTimeToSystemTime(const FILETIME* fileTime, LPSYSTEMTIME systemTime);
PALLUX_EXPORT BOOL WINAPI SystemTimeToFileTime(const SYSTEMTIME* systemTime, FILETIME* fileTime);
// Local time follows the process's time zone (TZ), as the C library's localtime does.
PALLUX_EXPORT BOOL WINAPI FileTimeToLocalFileTime(const FILETIME* fileTime, FILETIME* localTime);
PALLUX_EXPORT BOOL WINAPI LocalFileTimeToFileTime(const FILETIME* localTime, FILETIME* fileTime);

namespace pallux::base {

class PALLUX_API WallClock {
 public:
  virtual ~WallClock() = default;
  // Milliseconds since 1970-01-01 00:00:00 UTC.
  virtual std::int64_t nowMsSinceEpoch() const = 0;
};

// A wall clock that stands at a given moment until a test moves it.
class PALLUX_API FixedWallClock final : public WallClock {
 public:
  explicit FixedWallClock(std::int64_t secondsSinceEpoch) : ms_(secondsSinceEpoch * 1000) {}
  std::int64_t nowMsSinceEpoch() const override { return ms_; }
  void set(std::int64_t secondsSinceEpoch) { ms_ = secondsSinceEpoch * 1000; }
  void advanceSeconds(std::int64_t seconds) { ms_ += seconds * 1000; }

 private:
  std::int64_t ms_;
};

// The wall clock in use (the system's unless a test installed another; nullptr goes back).
PALLUX_API const WallClock& wallClock();
PALLUX_API void setWallClock(const WallClock* clock);

// Seconds since 1970 (UTC) now: what the programs get from time().
PALLUX_API std::int64_t secondsSinceEpoch();

// Conversions between seconds since 1970 and FILETIME (100 ns since 1601).
PALLUX_API FILETIME fileTimeFromSeconds(std::int64_t seconds);
PALLUX_API std::int64_t secondsFromFileTime(const FILETIME& time);
// The UTC date record of a moment in milliseconds since 1970.
PALLUX_API SYSTEMTIME systemTimeFromMs(std::int64_t msSinceEpoch);

}  // namespace pallux::base
