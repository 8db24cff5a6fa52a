// A driver's entry points by function index, as its DrvEnableDriver handed them over: the one
// table through which the engine calls the driver, owned by the loaded driver module and shared
// by the devices enabled on it.
#pragma once

#include <array>

#include "platform/engine/winddi.h"

namespace pallux::engine {

class DriverTable {
 public:
  DriverTable() = default;
  // Entries with an index beyond the interface's last are not kept: the engine never calls them.
  DriverTable(const DRVFN* functions, ULONG count) {
    for (ULONG i = 0; functions != nullptr && i < count; ++i)
      if (functions[i].iFunc < entries_.size() && functions[i].pfn != nullptr)
        entries_[functions[i].iFunc] = functions[i].pfn;
  }

  // Null when the driver has no such entry.
  PFN operator[](ULONG index) const { return index < entries_.size() ? entries_[index] : nullptr; }
  template <typename F>
  F get(ULONG index) const {
    return reinterpret_cast<F>((*this)[index]);
  }

 private:
  std::array<PFN, INDEX_LAST + 1> entries_{};
};

}  // namespace pallux::engine
