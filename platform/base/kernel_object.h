// Kernel objects (open files, file mappings, named mutexes, ...) behind HANDLE values from one
// process-wide table, so CloseHandle works on any of them and a stale handle fails cleanly.
#pragma once

#include <memory>

#include "platform/base/wintypes.h"

// Closes any kernel-object handle; 6 (invalid handle) for one that names nothing.
PALLUX_EXPORT BOOL WINAPI CloseHandle(HANDLE handle);

namespace pallux::base {

class KernelObject {
 public:
  virtual ~KernelObject() = default;
};

// Registers the object and returns its handle (never null, never INVALID_HANDLE_VALUE).
PALLUX_API HANDLE addKernelObject(std::shared_ptr<KernelObject> object);
// The object named by the handle, or null.
PALLUX_API std::shared_ptr<KernelObject> findKernelObject(HANDLE handle);

// The object named by the handle when it is of type T, else null.
template <typename T>
std::shared_ptr<T> kernelObject(HANDLE handle) {
  return std::dynamic_pointer_cast<T>(findKernelObject(handle));
}

}  // namespace pallux::base
