// What the menu asks of a printer: its driver folder and records, its port, whether it is a
// printer of this driver, the user's rights, the driver interface's version and the fax unit.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/fs/debug.h"
#include "platform/base/lasterror.h"
#include "platform/base/strings.h"
#include "platform/base/sysinfo.h"
#include "platform/loader/module.h"
#include "platform/loader/resource.h"
#include "platform/loader/version.h"
#include "platform/spooler/winspool.h"
#include "shellext/src/ctxmenu.h"

namespace pallux::shellext {
namespace {

// Answers the menu's questions about one printer by asking the spooler, the version resource of a
// driver file and the suite's configuration library. Callers pass an open printer handle, or a
// name or folder, and get plain values back; a failed query yields an empty or false result
// instead of an error code. The configuration questions go through a CfgStoreBinding, whose bind
// must have succeeded first because its function pointers are called without a null test. Spooler
// records point into the byte buffer they came in, so that buffer has to outlive each use of the
// record.
constexpr const char* kBroadcastPort = "P Driver Broadcast Port:";
constexpr const char* kBroadcastMonitor = "P Driver Broadcast Port";

// Stores the export's address in out, null when it is missing, and reports whether it was found so
// that bind can chain lookups. Fn must match the export's real signature, as the cast checks
// nothing.
template <typename Fn>
bool take(HMODULE module, const char* name, Fn& out) {
  out = reinterpret_cast<Fn>(GetProcAddress(module, name));
  return out != nullptr;
}

// A level's records of a spooler call that sizes its buffer first.
template <typename Call>
std::vector<BYTE> sized(Call call) {
  DWORD needed = 0;
  // The sizing call is expected to fail with ERROR_INSUFFICIENT_BUFFER. Success at size zero means
  // there are no records, and another error means no answer; both give an empty vector.
  if (call(nullptr, 0, &needed) || GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed == 0)
    return {};
  std::vector<BYTE> buffer(needed);
  // If the data grew since the sizing call, this fails and the result is empty; unlike
  // queryPrinterInfo2 there is no second try.
  if (!call(buffer.data(), needed, &needed)) return {};
  return buffer;
}

std::string folderOf(const std::string& path) {
  std::size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

bool CfgStoreBinding::bind(const std::string& folder) {
  unbind();
  HMODULE loaded = LoadLibraryA((folder + "cfgstore.dll").c_str());
  if (loaded == nullptr) return false;
  module = loaded;
  // The first missing export ends the chain, and the binding is then undone below, so a caller
  // does not get a half-filled table.
  bool ok = take(loaded, "DBGetData", GetData) && take(loaded, "DBGetDword", GetDword) &&
            take(loaded, "DBGetInt", GetInt) && take(loaded, "DBGetShort", GetShort) &&
            take(loaded, "DBGetString", GetString) && take(loaded, "DBEnumClose", EnumClose) &&
            take(loaded, "DBEnumNext", EnumNext) && take(loaded, "DBEnumOpen", EnumOpen);
  // DBSetString is optional: its absence does not fail the binding, so SetString may be null after
  // a successful bind.
  take(loaded, "DBSetString", SetString);
  if (!ok) unbind();
  return ok;
}

// May be called repeatedly. The pointers lead into the library just freed, so they are cleared
// together with the module.
void CfgStoreBinding::unbind() {
  if (module != nullptr) FreeLibrary(module);
  module = nullptr;
  GetData = nullptr;
  GetDword = nullptr;
  GetInt = nullptr;
  GetShort = nullptr;
  GetString = nullptr;
  EnumClose = nullptr;
  EnumNext = nullptr;
  EnumOpen = nullptr;
  SetString = nullptr;
}

DWORD platformId() {
  OSVERSIONINFOA info{};
  info.dwOSVersionInfoSize = sizeof info;
  return GetVersionExA(&info) ? info.dwPlatformId : 0;
}

std::string driverFolder(HANDLE printer) {
  std::vector<BYTE> buffer = sized([&](BYTE* b, DWORD size, DWORD* needed) {
    return GetPrinterDriverA(printer, nullptr, 2, b, size, needed);
  });
  if (buffer.empty()) return {};
  const auto* info = reinterpret_cast<const DRIVER_INFO_2A*>(buffer.data());
  // A driver record without a data file counts as no driver folder, even when the driver path is
  // present.
  if (info->pDataFile == nullptr || info->pDataFile[0] == '\0' || info->pDriverPath == nullptr)
    return {};
  // The deliverables stand beside the driver module (the description files may live in a
  // folder of their own).
  return folderOf(info->pDriverPath);
}

// Sizes the buffer, then tries to fill it twice, because the record can grow between calls. If 600
// bytes were asked for and the fill now needs 700, the buffer becomes 700 and the second try uses
// it; a further growth gives an empty result.
std::vector<BYTE> queryPrinterInfo2(HANDLE printer) {
  DWORD needed = 0;
  if (GetPrinterA(printer, 2, nullptr, 0, &needed)) return {};
  DWORD error = GetLastError();
  if (error == ERROR_NOT_SUPPORTED || needed == 0) {
    OutputDebugStringA(("First call to GetPrinter returned the required size of : " +
                        std::to_string(needed) + ". Error code is " + std::to_string(error) + "\n")
                           .c_str());
    return {};
  }
  std::vector<BYTE> buffer(needed);
  for (int attempt = 0; attempt < 2; ++attempt) {
    DWORD size = static_cast<DWORD>(buffer.size());
    if (GetPrinterA(printer, 2, buffer.data(), size, &needed)) return buffer;
    error = GetLastError();
    OutputDebugStringA(((attempt == 0 ? "Second" : "Third") +
                        std::string(" call to GetPrinter returned NULL. Error code is ") +
                        std::to_string(error) + ". Size is :" + std::to_string(size) + "\n")
                           .c_str());
    if (error != ERROR_INSUFFICIENT_BUFFER) return {};
    buffer.assign(needed, 0);
  }
  return {};
}

// Needs two matches: the printer's port name, and an entry in the port list with that name that
// also belongs to the expected monitor. The port name ends in a colon and the monitor name does
// not.
bool isBroadcastPort(HANDLE printer) {
  std::vector<BYTE> info = queryPrinterInfo2(printer);
  if (info.empty()) return false;
  const auto* record = reinterpret_cast<const PRINTER_INFO_2A*>(info.data());
  if (record->pPortName == nullptr || std::strcmp(record->pPortName, kBroadcastPort) != 0)
    return false;
  // Points into info, which therefore has to stay alive during the enumeration.
  LPSTR server = record->pServerName;
  DWORD count = 0;
  std::vector<BYTE> ports = sized([&](BYTE* b, DWORD size, DWORD* needed) {
    return EnumPortsA(server, 2, b, size, needed, &count);
  });
  const auto* list = reinterpret_cast<const PORT_INFO_2A*>(ports.data());
  for (DWORD i = 0; i < count && !ports.empty(); ++i)
    if (list[i].pPortName != nullptr && std::strcmp(list[i].pPortName, kBroadcastPort) == 0 &&
        list[i].pMonitorName != nullptr &&
        std::strcmp(list[i].pMonitorName, kBroadcastMonitor) == 0)
      return true;
  return false;
}

// The library returns 0 on success. An unreadable value, or one other than exactly 1, means the
// printer is not ours.
bool isOwnPrinter(const CfgStoreBinding& cfg, HANDLE printer) {
  DWORD value = 0;
  return cfg.GetDword(printer, DB_STORE_PRINTER, "$pDriver", "Driver", &value) == 0 && value == 1;
}

// Tests the rights by asking for them: the open fails when the user lacks full access, and equally
// when the printer cannot be opened for another reason.
bool hasFullAccess(const std::string& printer) {
  std::string name = printer;
  PRINTER_DEFAULTSA full{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE handle = nullptr;
  if (!OpenPrinterA(name.data(), &handle, &full)) return false;
  ClosePrinter(handle);
  return true;
}

// Uses the first language and code page pair of the file to find its product version. The words
// 0409 and 04B0 give the key "\StringFileInfo\040904B0\ProductVersion".
std::string driverUiVersion(const std::string& folder) {
  const std::string file = folder + "drvui.dll";
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeA(file.c_str(), &ignored);
  if (size == 0) return {};
  std::vector<BYTE> block(size);
  if (!GetFileVersionInfoA(file.c_str(), 0, size, block.data())) return {};
  void* translation = nullptr;
  UINT length = 0;
  if (!VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", &translation, &length) ||
      length < 4)
    return {};
  WORD pair[2];
  std::memcpy(pair, translation, sizeof pair);
  char key[64];
  std::snprintf(key, sizeof key, "\\StringFileInfo\\%04X%04X\\ProductVersion", pair[0], pair[1]);
  void* value = nullptr;
  if (!VerQueryValueA(block.data(), key, &value, &length) || value == nullptr) return {};
  std::string version(static_cast<const char*>(value),
                      strnlen(static_cast<const char*>(value), length));
  // QueryContextMenu reads the recorded version into 16 bytes, terminator included, so text longer
  // than 15 characters here could never compare equal.
  return version.substr(0, 15);
}

// Field 0 equal to 7 marks the fax, and a nonzero field 2 marks it installed: "7,x,1" is an
// installed fax, "7,x,0" one that is not. Keys that do not start with a digit are ignored.
InstallableOption parseInstallableOption(const char* key, const char* value) {
  if (key == nullptr || value == nullptr || key[0] < '0' || key[0] > '9') return {};
  std::vector<std::string> fields;
  std::string text = value;
  std::size_t at = 0;
  for (;;) {
    std::size_t comma = text.find(',', at);
    fields.push_back(text.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  if (fields.size() < 3) return {};
  InstallableOption option;
  option.fax = std::atoi(fields[0].c_str()) == 7;
  option.installed = std::atoi(fields[2].c_str()) != 0;
  return option;
}

namespace {

// The first fax entry of "InstallableOptions" in one store, if any.
std::optional<InstallableOption> faxEntry(const CfgStoreBinding& cfg, HANDLE printer, DWORD store) {
  DBEnumHandle* list = nullptr;
  if (cfg.EnumOpen(printer, store, "InstallableOptions", &list) != 0 || list == nullptr)
    return std::nullopt;
  std::optional<InstallableOption> found;
  for (;;) {
    char key[10] = {};
    DWORD keySize = sizeof key;
    if (cfg.EnumNext(list, key, &keySize) != 0) break;
    key[sizeof key - 1] = '\0';
    char value[100] = {};
    DWORD valueSize = sizeof value;
    // An unreadable entry is skipped so that a later one can still be found.
    if (cfg.GetString(printer, store, "InstallableOptions", key, value, &valueSize) != 0) continue;
    value[sizeof value - 1] = '\0';
    InstallableOption option = parseInstallableOption(key, value);
    if (option.fax) {
      found = option;
      break;
    }
  }
  // Both ways out of the loop come through here, so the list is closed whether or not a fax was
  // found.
  cfg.EnumClose(list);
  return found;
}

}  // namespace

// An entry in the printer's store outranks the described one, even when it says "not installed".
// The entries count only when the Fax feature is 2; 0 or an unreadable value means no fax, and
// other values mean a fax regardless of the entries.
bool isFaxInstalled(const CfgStoreBinding& cfg, HANDLE printer) {
  std::optional<InstallableOption> described = faxEntry(cfg, printer, DB_STORE_PHD);
  std::optional<InstallableOption> configured = faxEntry(cfg, printer, DB_STORE_PRINTER);
  bool installed = configured ? configured->installed : described && described->installed;
  DWORD fax = 0;
  if (cfg.GetDword(printer, DB_STORE_PHD, "Features", "Fax", &fax) != 0) fax = 0;
  if (fax == 2) return installed;
  return fax != 0;
}

// room includes the terminator, so at most room - 1 characters come back; a missing string gives
// an empty one.
std::string loadText(UINT id, int room) {
  std::vector<char> text(static_cast<std::size_t>(room), '\0');
  int n = LoadStringA(moduleInstance(), id, text.data(), room);
  return std::string(text.data(), n > 0 ? static_cast<std::size_t>(n) : 0);
}

}  // namespace pallux::shellext
