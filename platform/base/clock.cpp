/*
 * Serves the platform's time through one replaceable pointer: the tick count reads whichever clock
 * is installed, at first the machine's steady clock. Advancing a virtual clock moves its time
 * first and calls the registered listeners after that, so a listener already reads the new time.
 */
#include "platform/base/clock.h"

#include <atomic>
#include <chrono>
#include <map>

namespace pallux::base {
namespace {

SystemClock systemClock;
std::atomic<Clock*> current{&systemClock};

std::mutex listenerMutex;
std::map<int, std::function<void()>>& listeners() {
  static std::map<int, std::function<void()>> map;
  return map;
}
int nextListenerId = 1;

}  // namespace

std::uint64_t SystemClock::nowMs() const {
  using namespace std::chrono;
  return static_cast<std::uint64_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

std::uint64_t VirtualClock::nowMs() const {
  std::lock_guard lock(mutex_);
  return now_;
}

void VirtualClock::advance(std::uint64_t ms) {
  {
    std::lock_guard lock(mutex_);
    now_ += ms;
  }
  std::vector<std::function<void()>> toCall;
  {
    std::lock_guard lock(listenerMutex);
    for (auto& [id, fn] : listeners()) toCall.push_back(fn);
  }
  // Listeners run on copies with no lock held, so they may read the clock or add and remove
  // listeners without deadlock; one removed during this pass is still called.
  for (auto& fn : toCall) fn();
}

Clock& clock() {
  return *current.load();
}

void setClock(Clock* clock) {
  current.store(clock != nullptr ? clock : &systemClock);
}

int addAdvanceListener(std::function<void()> listener) {
  std::lock_guard lock(listenerMutex);
  int id = nextListenerId++;
  listeners().emplace(id, std::move(listener));
  return id;
}

void removeAdvanceListener(int id) {
  std::lock_guard lock(listenerMutex);
  listeners().erase(id);
}

}  // namespace pallux::base

DWORD WINAPI GetTickCount() {
  // The cast keeps the low 32 bits: a clock at 4294967297 ms gives 1.
  return static_cast<DWORD>(pallux::base::clock().nowMs());
}
