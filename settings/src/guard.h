// No exception may cross an exported function: allocation failures become 14.
#pragma once

#include <new>

#include "platform/base/wintypes.h"

namespace pallux::settings {

template <typename Body>
DWORD guarded(Body&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return ERROR_OUTOFMEMORY;
  } catch (...) {
    return ERROR_INVALID_FUNCTION;
  }
}

}  // namespace pallux::settings
