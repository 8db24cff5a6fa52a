/*
 * Turns a Windows error code into a short phrase by searching a fixed table, and keeps the number
 * in the text in both cases, so that a code without a row can still be looked up.
 */
#include "tools/pallux/errors.h"

#include <string_view>

namespace pallux::tool {

std::string errorText(DWORD code) {
  struct Row {
    DWORD code;
    std::string_view text;
  };
  // Some rows use this tool's wording instead of the system's: ERROR_NO_DATA (232) becomes
  // "missing in the description file (error 232)". The first matching row wins, so a second row
  // for a code would have no effect.
  static constexpr Row kRows[] = {
      {ERROR_FILE_NOT_FOUND, "not found"},
      {ERROR_PATH_NOT_FOUND, "path not found"},
      {ERROR_ACCESS_DENIED, "access denied"},
      {ERROR_INVALID_HANDLE, "invalid handle"},
      {ERROR_OUTOFMEMORY, "out of memory"},
      {ERROR_INVALID_PARAMETER, "invalid argument"},
      {ERROR_INSUFFICIENT_BUFFER, "buffer too small"},
      {ERROR_INVALID_NAME, "invalid name"},
      {ERROR_ALREADY_EXISTS, "already exists"},
      {ERROR_NO_DATA, "missing in the description file"},
      {ERROR_MORE_DATA, "value too large"},
      {ERROR_NO_MORE_ITEMS, "no such section"},
      {ERROR_UNKNOWN_PORT, "unknown port"},
      {ERROR_UNKNOWN_PRINTER_DRIVER, "unknown printer driver"},
      {ERROR_INVALID_PRINTER_NAME, "invalid printer name"},
      {ERROR_PRINTER_ALREADY_EXISTS, "the printer already exists"},
      {ERROR_INVALID_DATATYPE, "the value has another type"},
  };
  for (const Row& row : kRows)
    if (row.code == code) return std::string(row.text) + " (error " + std::to_string(code) + ")";
  return "error " + std::to_string(code);
}

}  // namespace pallux::tool
