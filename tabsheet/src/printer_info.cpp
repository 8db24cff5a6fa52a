/*
 * Fetches the block in separate sizing and filling calls, retrying because the information can
 * grow between them; a reported size of 0 gives an empty result.
 */
#include "tabsheet/src/printer_info.h"

namespace pallux::tabsheet {

std::vector<BYTE> readPrinterInfo(HANDLE printer) {
  DWORD needed = 0;
  GetPrinterA(printer, 2, nullptr, 0, &needed);
  for (int attempt = 0; attempt < 3 && needed > 0; ++attempt) {
    std::vector<BYTE> block(needed, 0);
    DWORD size = needed;
    if (GetPrinterA(printer, 2, block.data(), size, &needed)) return block;
  }
  return {};
}

}  // namespace pallux::tabsheet
