// What a printer can do (its papers and paper sources with their names), asked of the printer's
// driver module: its configuration module (the driver's own library when it names none) is
// loaded for the question and answers through its "DrvDeviceCapabilities" export. Names come
// back from the driver in UTF-16 and go to the caller in the ANSI code page.
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/base/lasterror.h"
#include "platform/loader/module.h"
#include "platform/spooler/spooler_internal.h"
#include "platform/spooler/winspool.h"

namespace {

// The module that answers for the printer's driver; null with the last error set.
HMODULE driverModule(HANDLE printer) {
  const std::vector<BYTE> buffer = pallux::spooler::detail::driverInfo2(printer);
  if (buffer.empty()) return nullptr;
  DRIVER_INFO_2W info;
  std::memcpy(&info, buffer.data(), sizeof info);
  const char16_t* path =
      info.pConfigFile != nullptr && info.pConfigFile[0] != 0 ? info.pConfigFile : info.pDriverPath;
  if (path == nullptr || path[0] == 0) {
    SetLastError(ERROR_UNKNOWN_PRINTER_DRIVER);
    return nullptr;
  }
  return LoadLibraryW(path);
}

// Characters per name of a capability that answers with names, 0 for the others.
std::size_t nameLength(WORD capability) {
  switch (capability) {
    case DC_PAPERNAMES:
      return CCHPAPERNAME;
    case DC_BINNAMES:
      return CCHBINNAME;
    default:
      return 0;
  }
}

int ask(HANDLE printer, const char* device, WORD capability, LPSTR output,
        const DEVMODEA* devMode) {
  HMODULE module = driverModule(printer);
  if (module == nullptr) return -1;
  int result = -1;
  auto answer =
      reinterpret_cast<PFN_DrvDeviceCapabilities>(GetProcAddress(module, "DrvDeviceCapabilities"));
  std::optional<std::string> wideSettings;
  if (devMode != nullptr)
    wideSettings = pallux::spooler::detail::devmodeFromAnsi(reinterpret_cast<const BYTE*>(devMode));
  if (answer == nullptr) {
    SetLastError(ERROR_NOT_SUPPORTED);
  } else if (devMode != nullptr && !wideSettings) {
    SetLastError(ERROR_INVALID_PARAMETER);
  } else {
    std::u16string name = pallux::base::ansiToWide(device);
    auto* settings = wideSettings ? reinterpret_cast<DEVMODEW*>(wideSettings->data()) : nullptr;
    const DWORD count = answer(printer, name.data(), capability, nullptr, settings);
    const std::size_t chars = nameLength(capability);
    if (count == 0xFFFFFFFF || output == nullptr || count == 0) {
      result = static_cast<int>(count);
    } else if (chars == 0) {
      result = static_cast<int>(answer(printer, name.data(), capability, output, settings));
    } else {
      // Names: each in a fixed room, ended by a zero unless it fills the room.
      std::vector<char16_t> wide(static_cast<std::size_t>(count) * chars, 0);
      const DWORD given = answer(printer, name.data(), capability, wide.data(), settings);
      result = static_cast<int>(given);
      for (DWORD i = 0; given != 0xFFFFFFFF && i < given && i < count; ++i) {
        const char16_t* w = wide.data() + i * chars;
        std::size_t length = 0;
        while (length < chars && w[length] != 0) ++length;
        std::string ansi = pallux::base::wideToAnsi(std::u16string_view(w, length));
        char* room = output + i * chars;
        std::memset(room, 0, chars);
        std::memcpy(room, ansi.data(), std::min(ansi.size(), chars));
      }
    }
  }
  FreeLibrary(module);
  return result;
}

}  // namespace

int WINAPI DeviceCapabilitiesA(LPCSTR device, LPCSTR, WORD capability, LPSTR output,
                               const DEVMODEA* devMode) {
  if (device == nullptr) {
    SetLastError(ERROR_INVALID_PRINTER_NAME);
    return -1;
  }
  std::string name = device;
  HANDLE printer = nullptr;
  if (!OpenPrinterA(name.data(), &printer, nullptr)) return -1;
  const int result = ask(printer, device, capability, output, devMode);
  ClosePrinter(printer);
  return result;
}
