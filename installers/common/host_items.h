// Host items across every model: the host font and macro folders are shared by all models'
// "HostInfo\<model>" sections, so a file may be named by another model's entry.
#pragma once

#include <string_view>

#include "platform/base/wintypes.h"

namespace pallux::installers {

// Which field of a stored "flags,metric,file" value is compared (file names without folder,
// without regard to case).
constexpr int kHostFieldMetric = 1;
constexpr int kHostFieldFile = 2;

// The number of host entries of every model section of the store (5 fonts, 6 macros) whose
// field names that file. prefix: "PCLFont", "PSFont" or "Macro".
int CountHostUses(DWORD store, const char* prefix, int field, std::string_view fileName);

}  // namespace pallux::installers
