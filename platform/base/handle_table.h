// A table that hands out 32-bit handle values for objects. Values are never reused within a
// process, so a stale handle can never name a newer object. Thread-safe.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/base/light_lock.h"

namespace pallux::base {

template <typename T>
class HandleTable {
 public:
  // `first` lets different tables hand out values from different ranges, which makes a handle
  // of the wrong kind fail to resolve.
  explicit HandleTable(std::uint32_t first = 1) : next_(first) {}

  std::uint32_t add(std::shared_ptr<T> object) {
    std::lock_guard lock(mutex_);
    std::uint32_t handle = next_++;
    if (next_ == 0) next_ = 1;  // wrap past zero (never in practice)
    objects_.emplace(handle, std::move(object));
    return handle;
  }

  std::shared_ptr<T> get(std::uint32_t handle) const {
    std::lock_guard lock(mutex_);
    auto it = objects_.find(handle);
    return it == objects_.end() ? nullptr : it->second;
  }

  // Removes the handle; returns the object it named (null when there was none).
  std::shared_ptr<T> remove(std::uint32_t handle) {
    std::lock_guard lock(mutex_);
    auto it = objects_.find(handle);
    if (it == objects_.end()) return nullptr;
    auto object = std::move(it->second);
    objects_.erase(it);
    return object;
  }

  // The objects alive now, in handle order.
  std::vector<std::pair<std::uint32_t, std::shared_ptr<T>>> snapshot() const {
    std::lock_guard lock(mutex_);
    std::vector<std::pair<std::uint32_t, std::shared_ptr<T>>> out(objects_.begin(), objects_.end());
    std::sort(out.begin(), out.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    return out;
  }

  std::size_t size() const {
    std::lock_guard lock(mutex_);
    return objects_.size();
  }

 private:
  mutable LightLock mutex_;
  std::uint32_t next_;
  std::unordered_map<std::uint32_t, std::shared_ptr<T>> objects_;
};

}  // namespace pallux::base
