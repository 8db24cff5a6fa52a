#include "settings/src/description_file.h"

#include <cstdlib>
#include <cstring>

#include "platform/base/lasterror.h"
#include "platform/spooler/winspool.h"

namespace pallux::settings {

namespace {

// The last error of a failed spooler step; a failure must never read as success.
DWORD lastFailure() {
  const DWORD code = GetLastError();
  return code != ERROR_SUCCESS ? code : ERROR_INVALID_HANDLE;
}

}  // namespace

DWORD lookupDescriptionFile(HANDLE printer, char (&path)[MAX_PATH]) {
  if (printer == nullptr) return ERROR_INVALID_HANDLE;

  DWORD needed = 0;
  GetPrinterDriverA(printer, nullptr, 2, nullptr, 0, &needed);

  // The driver information can change size between calls (another process updating the
  // driver), so the query is retried with the size it last reported.
  void* info = nullptr;
  bool found = false;
  for (int attempt = 0; attempt < 3 && !found; ++attempt) {
    const DWORD room = needed;
    info = std::malloc(room != 0 ? room : 1);
    if (info == nullptr) return ERROR_OUTOFMEMORY;
    if (GetPrinterDriverA(printer, nullptr, 2, static_cast<BYTE*>(info), room, &needed)) {
      found = true;
    } else {
      const DWORD code = lastFailure();
      std::free(info);
      info = nullptr;
      if (attempt == 2) return code;
    }
  }

  const char* dataFile = static_cast<const DRIVER_INFO_2A*>(info)->pDataFile;
  const std::size_t length = dataFile != nullptr ? std::strlen(dataFile) : 0;
  if (length >= MAX_PATH) {
    // A cut path would name some other file.
    std::free(info);
    return ERROR_FILENAME_EXCED_RANGE;
  }
  if (length != 0) std::memcpy(path, dataFile, length);
  path[length] = '\0';
  std::free(info);
  return ERROR_SUCCESS;
}

}  // namespace pallux::settings
