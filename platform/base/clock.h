// The platform clock: every time the platform hands out (tick counts, timer deadlines) comes from
// here, so tests can swap in a virtual clock and run hours of timers without waiting.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/base/wintypes.h"

// Milliseconds since the clock's start, wrapping at 2^32 as on Windows.
PALLUX_EXPORT DWORD WINAPI GetTickCount();

namespace pallux::base {

class PALLUX_API Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds on a monotonic scale; never goes back.
  virtual std::uint64_t nowMs() const = 0;
  // True when time moves only when a test advances it: waiters must not sleep on real time.
  virtual bool isVirtual() const { return false; }
};

// Wall-independent monotonic time of the machine.
class PALLUX_API SystemClock final : public Clock {
 public:
  std::uint64_t nowMs() const override;
};

// Time that stands still until advance() moves it. Moving it wakes every waiter registered with
// onAdvance(), so timers that fall due fire without any real waiting.
class PALLUX_API VirtualClock final : public Clock {
 public:
  explicit VirtualClock(std::uint64_t startMs = 1000) : now_(startMs) {}
  std::uint64_t nowMs() const override;
  bool isVirtual() const override { return true; }
  void advance(std::uint64_t ms);

 private:
  mutable std::mutex mutex_;
  std::uint64_t now_;
};

// The clock in use (the system clock unless a test installed another). The clock passed to
// setClock must outlive its use; setClock(nullptr) goes back to the system clock.
PALLUX_API Clock& clock();
PALLUX_API void setClock(Clock* clock);

// Called (from the advancing thread) whenever a virtual clock moves; the message queues use it
// to wake threads waiting for a timer. Returns an id for removeAdvanceListener.
PALLUX_API int addAdvanceListener(std::function<void()> listener);
PALLUX_API void removeAdvanceListener(int id);

}  // namespace pallux::base
