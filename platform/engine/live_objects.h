// The engine objects of one kind that are alive, so that a record a driver hands back that was
// made elsewhere is never taken for one of ours.
#pragma once

#include <algorithm>
#include <atomic>
#include <mutex>
#include <new>
#include <vector>

namespace pallux::engine {

// Most objects live for one drawing call, so few are alive at once: a plain list, searched from
// its newest end, is quicker than a hash set and takes no memory per object.
// A driver asks about the same object many times in a row (a font's metrics for every run of a
// string), so the list keeps its last answer each way: the object last found alive and the one
// last found missing. Both are written under the lock, and adding or removing that object
// clears them there, so a kept answer is never older than the list.
template <typename T>
class LiveObjects {
 public:
  void add(const T* object) {
    std::lock_guard lock(mutex_);
    live_.push_back(object);
    // The caller that made an object mostly asks about it next.
    found_.store(object, std::memory_order_release);
    if (missing_.load(std::memory_order_relaxed) == object)
      missing_.store(nullptr, std::memory_order_relaxed);
  }
  bool remove(const T* object) {
    std::lock_guard lock(mutex_);
    const auto it = find(object);
    if (it == live_.rend()) return false;
    live_.erase(std::next(it).base());
    if (found_.load(std::memory_order_relaxed) == object)
      found_.store(nullptr, std::memory_order_relaxed);
    return true;
  }
  bool has(const T* object) {
    if (object == nullptr) return false;
    if (found_.load(std::memory_order_acquire) == object) return true;
    if (missing_.load(std::memory_order_acquire) == object) return false;
    std::lock_guard lock(mutex_);
    const bool found = find(object) != live_.rend();
    (found ? found_ : missing_).store(object, std::memory_order_release);
    return found;
  }

 private:
  typename std::vector<const T*>::reverse_iterator find(const T* object) {
    return std::find(live_.rbegin(), live_.rend(), object);
  }

  std::mutex mutex_;
  std::vector<const T*> live_;
  std::atomic<const T*> found_{nullptr};    // alive when asked last
  std::atomic<const T*> missing_{nullptr};  // not alive when asked last
};

// One object of a kind kept back when it is deleted, for the next one made: most objects live
// for one drawing call, so the next call takes its memory, and the room its containers grew,
// instead of allocating again. Whoever takes it sets every field anew. Its owner (the kind's
// file, or a font for its strings) frees the kept one when it goes.
template <typename T>
class Spare {
 public:
  Spare() = default;
  ~Spare() { delete kept_.load(std::memory_order_acquire); }
  Spare(const Spare&) = delete;
  Spare& operator=(const Spare&) = delete;

  // The kept object, or a new one; null when memory runs out.
  T* take() {
    if (T* kept = kept_.exchange(nullptr, std::memory_order_acq_rel)) return kept;
    return new (std::nothrow) T();
  }
  // Kept when none is, else deleted.
  void give(T* object) {
    T* none = nullptr;
    if (!kept_.compare_exchange_strong(none, object, std::memory_order_acq_rel)) delete object;
  }

 private:
  std::atomic<T*> kept_{nullptr};
};

// The objects of one kind a file makes: the records of those alive, and one object kept back.
template <typename Record, typename Object>
struct ObjectKind {
  LiveObjects<Record> live;
  Spare<Object> spare;
};

}  // namespace pallux::engine
