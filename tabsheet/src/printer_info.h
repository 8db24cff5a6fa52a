// The tab printer's spooler information (level 2), read as the program reads it everywhere: a
// sizing call, then up to three attempts with a zero-filled block of the size last reported.
#pragma once

#include <string>
#include <vector>

#include "platform/spooler/winspool.h"

namespace pallux::tabsheet {

// The information block of an open printer; empty when it could not be read.
std::vector<BYTE> readPrinterInfo(HANDLE printer);

inline const PRINTER_INFO_2A* printerInfo(const std::vector<BYTE>& block) {
  return block.empty() ? nullptr : reinterpret_cast<const PRINTER_INFO_2A*>(block.data());
}

}  // namespace pallux::tabsheet
