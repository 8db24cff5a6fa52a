#include "platform/base/kernel_object.h"

#include <cstdint>

#include "platform/base/handle_table.h"
#include "platform/base/lasterror.h"

namespace pallux::base {
namespace {

// Values start high so that small integers and stray booleans never name an object.
HandleTable<KernelObject>& table() {
  static HandleTable<KernelObject> objects(0x00010000u);
  return objects;
}

std::uint32_t handleValue(HANDLE handle) {
  const auto raw = reinterpret_cast<std::uintptr_t>(handle);
  if (raw == 0 || raw > 0xFFFFFFFFu) return 0;
  return static_cast<std::uint32_t>(raw);
}

}  // namespace

HANDLE addKernelObject(std::shared_ptr<KernelObject> object) {
  const std::uint32_t value = table().add(std::move(object));
  return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(value));
}

std::shared_ptr<KernelObject> findKernelObject(HANDLE handle) {
  const std::uint32_t value = handleValue(handle);
  return value == 0 ? nullptr : table().get(value);
}

}  // namespace pallux::base

BOOL WINAPI CloseHandle(HANDLE handle) {
  const auto raw = reinterpret_cast<std::uintptr_t>(handle);
  std::shared_ptr<pallux::base::KernelObject> object;
  if (raw != 0 && raw <= 0xFFFFFFFFu)
    object = pallux::base::table().remove(static_cast<std::uint32_t>(raw));
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // The object closes when the last reference goes (a running call may still hold one).
  return TRUE;
}
