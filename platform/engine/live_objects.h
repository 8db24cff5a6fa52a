// The engine objects of one kind that are alive, so that a record a driver hands back that was
// made elsewhere is never taken for one of ours.
#pragma once

#include <algorithm>
#include <mutex>
#include <vector>

namespace pallux::engine {

// Most objects live for one drawing call, so few are alive at once: a plain list, searched from
// its newest end, is quicker than a hash set and takes no memory per object.
template <typename T>
class LiveObjects {
 public:
  void add(const T* object) {
    std::lock_guard lock(mutex_);
    live_.push_back(object);
  }
  bool remove(const T* object) {
    std::lock_guard lock(mutex_);
    const auto it = find(object);
    if (it == live_.rend()) return false;
    live_.erase(std::next(it).base());
    return true;
  }
  bool has(const T* object) {
    std::lock_guard lock(mutex_);
    return find(object) != live_.rend();
  }

 private:
  typename std::vector<const T*>::reverse_iterator find(const T* object) {
    return std::find(live_.rbegin(), live_.rend(), object);
  }

  std::mutex mutex_;
  std::vector<const T*> live_;
};

}  // namespace pallux::engine
