// A lock for short sections that are almost always free (the WinSNMP library's calls, handle
// tables): the free case is one atomic step each way; a thread that finds it taken sleeps on the
// word (futex) until the holder lets go, so a busy machine never spins. Not recursive.
#pragma once

#include <atomic>

namespace pallux::base {

class LightLock {
 public:
  void lock() {
    int state = kFree;
    if (state_.compare_exchange_strong(state, kHeld, std::memory_order_acquire)) return;
    // Taken: mark that someone waits, then sleep until the word is free.
    if (state != kContended) state = state_.exchange(kContended, std::memory_order_acquire);
    while (state != kFree) {
      state_.wait(kContended, std::memory_order_relaxed);
      state = state_.exchange(kContended, std::memory_order_acquire);
    }
  }
  void unlock() {
    if (state_.exchange(kFree, std::memory_order_release) == kContended) state_.notify_one();
  }

 private:
  static constexpr int kFree = 0;
  static constexpr int kHeld = 1;
  static constexpr int kContended = 2;
  std::atomic<int> state_{kFree};
};

}  // namespace pallux::base
