// The light lock keeps threads that fight for it apart and lets every one of them through.
#include "platform/base/light_lock.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

namespace pallux::base {
namespace {

TEST(LightLock, ThreadsThatContendTakeTurns) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 20000;
  LightLock lock;
  long counter = 0;  // not atomic: only the lock keeps the increments whole
  int inside = 0;
  bool overlapped = false;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        std::lock_guard guard(lock);
        if (++inside != 1) overlapped = true;
        ++counter;
        if (i % 64 == 0) std::this_thread::yield();  // held while another thread runs
        --inside;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_FALSE(overlapped);
  EXPECT_EQ(counter, static_cast<long>(kThreads) * kRounds);
}

}  // namespace
}  // namespace pallux::base
