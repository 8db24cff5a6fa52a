// The framework's temporary objects: an object that wraps a handle nobody attached to an object
// of its own (FromHandle of a menu, a device context, a GDI object). They live until the
// application is next idle (or ForgetTemporary), and never destroy the handle they wrap.
#pragma once

#include <memory>
#include <mutex>
#include <unordered_map>

namespace pallux::framework {

template <class Object, class Handle>
class TemporaryObjects {
 public:
  // attach puts the handle into a new object; detach takes it out again before deletion.
  using Attach = void (*)(Object&, Handle);
  using Detach = void (*)(Object&);
  TemporaryObjects(Attach attach, Detach detach) : attach_(attach), detach_(detach) {}

  Object* find(Handle handle) {
    std::lock_guard lock(mutex_);
    auto& slot = map_[handle];
    if (!slot) {
      slot = std::make_unique<Object>();
      attach_(*slot, handle);
    }
    return slot.get();
  }
  void forget(Handle handle) {
    std::unique_ptr<Object> gone;
    {
      std::lock_guard lock(mutex_);
      auto it = map_.find(handle);
      if (it == map_.end()) return;
      gone = std::move(it->second);
      map_.erase(it);
    }
    detach_(*gone);
  }
  void clear() {
    std::unordered_map<Handle, std::unique_ptr<Object>> gone;
    {
      std::lock_guard lock(mutex_);
      gone.swap(map_);
    }
    for (auto& entry : gone) detach_(*entry.second);
  }

 private:
  Attach attach_;
  Detach detach_;
  std::mutex mutex_;
  std::unordered_map<Handle, std::unique_ptr<Object>> map_;
};

}  // namespace pallux::framework
