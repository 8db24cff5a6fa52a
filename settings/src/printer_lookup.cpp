// Finding a local printer by the name of its driver.
#include <cstdlib>
#include <cstring>

#include "platform/spooler/winspool.h"
#include "settings/cfgstore.h"

PALLUX_EXPORT DWORD WINAPI DBGetName(LPCSTR driverName, char* printerName) {
  if (driverName == nullptr || printerName == nullptr) return 0;
  DWORD needed = 0;
  DWORD returned = 0;
  EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &returned);
  if (needed == 0) return 0;
  void* list = std::malloc(needed);
  if (list == nullptr) return 0;
  DWORD found = 0;
  if (EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, static_cast<BYTE*>(list), needed, &needed,
                    &returned)) {
    const auto* printers = static_cast<const PRINTER_INFO_2A*>(list);
    for (DWORD i = 0; i < returned; ++i) {
      const char* driver = printers[i].pDriverName;
      if (driver == nullptr || std::strcmp(driver, driverName) != 0) continue;
      // The caller's room is MAX_PATH bytes (no size is passed); printer names are shorter.
      const char* name = printers[i].pPrinterName != nullptr ? printers[i].pPrinterName : "";
      const std::size_t length = strnlen(name, MAX_PATH - 1);
      std::memcpy(printerName, name, length);
      printerName[length] = '\0';
      found = 1;
      break;
    }
  }
  std::free(list);
  return found;
}
