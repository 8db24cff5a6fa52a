// The engine objects of one kind that are alive, so that a record a driver hands back that was
// made elsewhere is never taken for one of ours.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace pallux::engine {

// Most objects live for one drawing call, so few are alive at once: a plain list, searched from
// its newest end, is quicker than a hash set and takes no memory per object.
// A driver asks about the same object many times in a row (a font's metrics for every run of a
// string), so each thread keeps its last answer per list until the list changes.
template <typename T>
class LiveObjects {
 public:
  void add(const T* object) {
    std::lock_guard lock(mutex_);
    live_.push_back(object);
    const std::uint64_t now = changes_.fetch_add(1, std::memory_order_release) + 1;
    // The thread that made an object mostly asks about it next.
    answers()[slot_] = Answer{this, object, now, true};
  }
  bool remove(const T* object) {
    std::lock_guard lock(mutex_);
    const auto it = find(object);
    if (it == live_.rend()) return false;
    live_.erase(std::next(it).base());
    changes_.fetch_add(1, std::memory_order_release);
    return true;
  }
  bool has(const T* object) {
    Answer& last = answers()[slot_];
    if (last.list == this && last.object == object &&
        last.changes == changes_.load(std::memory_order_acquire))
      return last.found;
    std::lock_guard lock(mutex_);
    const bool found = find(object) != live_.rend();
    last = Answer{this, object, changes_.load(std::memory_order_relaxed), found};
    return found;
  }

 private:
  struct Answer {
    const LiveObjects* list = nullptr;
    const T* object = nullptr;
    std::uint64_t changes = 0;
    bool found = false;
  };
  static constexpr std::size_t kSlots = 4;

  static Answer* answers() {
    thread_local Answer kept[kSlots];
    return kept;
  }
  static std::size_t nextSlot() {
    static std::atomic<std::size_t> next{0};
    return next++ % kSlots;
  }

  typename std::vector<const T*>::reverse_iterator find(const T* object) {
    return std::find(live_.rbegin(), live_.rend(), object);
  }

  std::mutex mutex_;
  std::vector<const T*> live_;
  std::atomic<std::uint64_t> changes_{0};
  const std::size_t slot_ = nextSlot();
};

// One object of a kind kept back on each thread when it is deleted, for the next one made there:
// most objects live for one drawing call, so the next call takes its memory, and the room its
// containers grew, instead of allocating again. Whoever takes it sets every field anew.
template <typename T>
class Spare {
 public:
  // The kept object, or a new one; null when memory runs out.
  static T* take() {
    if (T* kept = slot().release()) return kept;
    return new (std::nothrow) T();
  }
  static void give(T* object) {
    std::unique_ptr<T>& kept = slot();
    if (kept == nullptr)
      kept.reset(object);
    else
      delete object;
  }

 private:
  static std::unique_ptr<T>& slot() {
    thread_local std::unique_ptr<T> kept;
    return kept;
  }
};

}  // namespace pallux::engine
