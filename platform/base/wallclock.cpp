/*
 * Turns a swappable millisecond clock into Windows date records and back. A reading starts at the
 * clock `current` points to, becomes 100-ns ticks since 1601, and is then split into FILETIME
 * halves or broken into a SYSTEMTIME by day arithmetic. Local time is the same tick count, shifted
 * by the zone's offset before it is broken up. `current` is shared by the whole process, so
 * installing a clock there changes the C++ and the Windows-style readings together.
 */
#include "platform/base/wallclock.h"

#include <atomic>
#include <chrono>
#include <ctime>

#include "platform/base/lasterror.h"

namespace pallux::base {
namespace {

class SystemWallClock final : public WallClock {
 public:
  std::int64_t nowMsSinceEpoch() const override {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  }
};

SystemWallClock systemWallClock;
std::atomic<const WallClock*> current{&systemWallClock};

// 100-ns intervals between 1601-01-01 and 1970-01-01.
constexpr std::int64_t kEpochDelta = 116444736000000000LL;

// The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined. A
// set top bit makes the result negative.
std::int64_t fileTimeTicks(const FILETIME& t) {
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(t.dwHighDateTime) << 32) |
                                   t.dwLowDateTime);
}

FILETIME fileTimeFromTicks(std::int64_t ticks) {
  auto u = static_cast<std::uint64_t>(ticks);
  return FILETIME{static_cast<DWORD>(u & 0xFFFFFFFFu), static_cast<DWORD>(u >> 32)};
}

// Days since 1970-01-01 for a proleptic Gregorian date (H. Hinnant's algorithm).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, so a leap day falls at the end of its year.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 1970-01-01 becomes year 1969, era 4, yoe 369, doy 306 and doe 135080; 4 * 146097 + 135080 -
  // 719468 = 0.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void civilFromDays(std::int64_t z, int& y, unsigned& m, unsigned& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  // Taking out the leap days first keeps a leap year's last day in its own year: doe 1460 gives
  // 1459 / 365 = 3, not 4.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2));
}

// Ticks since 1601 -> SYSTEMTIME (no time zone).
bool toSystemTime(std::int64_t ticks, SYSTEMTIME* out) {
  // Ticks from 0 up keep the divisions below from rounding towards zero on a negative value. On
  // failure `out` is left untouched.
  if (ticks < 0 || out == nullptr) return false;
  std::int64_t ms = ticks / 10000;
  std::int64_t days = ms / 86400000 - kEpochDelta / 10000 / 86400000;
  std::int64_t msOfDay = ms % 86400000;
  int y;
  unsigned m, d;
  civilFromDays(days, y, m, d);
  if (y > 30827) return false;
  out->wYear = static_cast<WORD>(y);
  out->wMonth = static_cast<WORD>(m);
  out->wDay = static_cast<WORD>(d);
  // The 11 is Thursday's 4 plus 7, which keeps the sum positive before 1970: day -134774 leaves
  // -3, giving 8 % 7 = 1, a Monday.
  out->wDayOfWeek = static_cast<WORD>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
  out->wHour = static_cast<WORD>(msOfDay / 3600000);
  out->wMinute = static_cast<WORD>(msOfDay / 60000 % 60);
  out->wSecond = static_cast<WORD>(msOfDay / 1000 % 60);
  out->wMilliseconds = static_cast<WORD>(msOfDay % 1000);
  return true;
}

std::int64_t localOffsetSeconds(std::int64_t utcSeconds) {
  std::time_t t = static_cast<std::time_t>(utcSeconds);
  std::tm tm{};
  if (::localtime_r(&t, &tm) == nullptr) return 0;
  return tm.tm_gmtoff;
}

}  // namespace

const WallClock& wallClock() {
  return *current.load();
}

// The clock is not owned: it must outlive its use here, including references already obtained from
// wallClock().
void setWallClock(const WallClock* clock) {
  current.store(clock != nullptr ? clock : &systemWallClock);
}

std::int64_t secondsSinceEpoch() {
  std::int64_t ms = wallClock().nowMsSinceEpoch();
  // Rounds down, also before 1970: -1 ms gives second -1, where plain division would give 0.
  return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
}

FILETIME fileTimeFromSeconds(std::int64_t seconds) {
  return fileTimeFromTicks(seconds * 10000000 + kEpochDelta);
}

std::int64_t secondsFromFileTime(const FILETIME& time) {
  std::int64_t ticks = fileTimeTicks(time) - kEpochDelta;
  return ticks >= 0 ? ticks / 10000000 : -((-ticks + 9999999) / 10000000);
}

SYSTEMTIME systemTimeFromMs(std::int64_t msSinceEpoch) {
  SYSTEMTIME st{};
  // A moment that cannot be converted leaves the record all zero, recognisable by its month 0.
  toSystemTime(msSinceEpoch * 10000 + kEpochDelta, &st);
  return st;
}

}  // namespace pallux::base

using namespace pallux::base;

void WINAPI GetSystemTimeAsFileTime(FILETIME* time) {
  if (time == nullptr) return;
  *time = fileTimeFromTicks(wallClock().nowMsSinceEpoch() * 10000 + kEpochDelta);
}

void WINAPI GetSystemTime(LPSYSTEMTIME time) {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  toSystemTime(fileTimeTicks(now), time);
}

void WINAPI GetLocalTime(LPSYSTEMTIME time) {
  FILETIME now, local;
  GetSystemTimeAsFileTime(&now);
  // toSystemTime knows no time zone, so the shift must come first.
  FileTimeToLocalFileTime(&now, &local);
  toSystemTime(fileTimeTicks(local), time);
}

BOOL WINAPI FileTimeToSystemTime(const FILETIME* fileTime, LPSYSTEMTIME systemTime) {
  if (fileTime == nullptr || !toSystemTime(fileTimeTicks(*fileTime), systemTime)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return TRUE;
}

BOOL WINAPI SystemTimeToFileTime(const SYSTEMTIME* st, FILETIME* fileTime) {
  static constexpr int kDaysInMonth[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // These checks must precede the table lookup, which uses wMonth - 1 as its index. wDayOfWeek is
  // ignored.
  if (st == nullptr || fileTime == nullptr || st->wYear < 1601 || st->wYear > 30827 ||
      st->wMonth < 1 || st->wMonth > 12 || st->wDay < 1 || st->wHour > 23 || st->wMinute > 59 ||
      st->wSecond > 59 || st->wMilliseconds > 999) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  bool leap = (st->wYear % 4 == 0 && st->wYear % 100 != 0) || st->wYear % 400 == 0;
  int monthDays = kDaysInMonth[st->wMonth - 1] + (st->wMonth == 2 && leap ? 1 : 0);
  if (st->wDay > monthDays) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::int64_t days = daysFromCivil(st->wYear, st->wMonth, st->wDay);
  // Days before 1970 are negative: 1601-01-01 is day -134774, and adding kEpochDelta brings its
  // ticks to exactly 0.
  std::int64_t ms = ((days * 24 + st->wHour) * 60 + st->wMinute) * 60000LL + st->wSecond * 1000LL +
                    st->wMilliseconds;
  *fileTime = fileTimeFromTicks(ms * 10000 + kEpochDelta);
  return TRUE;
}

BOOL WINAPI FileTimeToLocalFileTime(const FILETIME* fileTime, FILETIME* localTime) {
  if (fileTime == nullptr || localTime == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::int64_t ticks = fileTimeTicks(*fileTime);
  *localTime =
      fileTimeFromTicks(ticks + localOffsetSeconds(secondsFromFileTime(*fileTime)) * 10000000);
  return TRUE;
}

BOOL WINAPI LocalFileTimeToFileTime(const FILETIME* localTime, FILETIME* fileTime) {
  if (fileTime == nullptr || localTime == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The offset in force at the local moment read as if it were UTC, then corrected once more
  // for moments next to a change of offset.
  std::int64_t local = secondsFromFileTime(*localTime);
  // If the offset goes from +1 h to +2 h at 01:00 UTC, local 01:30 first gives 23:30 the day
  // before; the second lookup finds +1 h there and gives 00:30.
  std::int64_t guess = local - localOffsetSeconds(local);
  guess = local - localOffsetSeconds(guess);
  // Only whole seconds of offset are subtracted from the original ticks, so the fraction of a
  // second survives.
  std::int64_t ticks = fileTimeTicks(*localTime) - (local - guess) * 10000000;
  *fileTime = fileTimeFromTicks(ticks);
  return TRUE;
}
