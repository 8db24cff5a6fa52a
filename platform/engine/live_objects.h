// The engine objects of one kind that are alive, so that a record a driver hands back that was
// made elsewhere is never taken for one of ours.
#pragma once

#include <mutex>
#include <unordered_set>

namespace pallux::engine {

template <typename T>
class LiveObjects {
 public:
  void add(const T* object) {
    std::lock_guard lock(mutex_);
    live_.insert(object);
  }
  bool remove(const T* object) {
    std::lock_guard lock(mutex_);
    return live_.erase(object) != 0;
  }
  bool has(const T* object) {
    std::lock_guard lock(mutex_);
    return live_.count(object) != 0;
  }

 private:
  std::mutex mutex_;
  std::unordered_set<const T*> live_;
};

}  // namespace pallux::engine
