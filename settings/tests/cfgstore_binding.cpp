/*
 * Loads cfgstore.so at run time, resolves its entry points into typed function pointers and
 * supplies what the tests share: files addressed by Windows path, a printer with a driver, and the
 * listing of a section in one call. Setup problems are recorded as non-fatal gtest failures, so
 * the constructor and the helpers return and the test goes on to its own checks. Calls go through
 * the pointers held by a CfgStore, so that object has to outlive them. addPrinter only passes on
 * the path of the data file; writing the file is a separate step.
 */
#include "settings/tests/cfgstore_binding.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/fs/path.h"
#include "platform/loader/module.h"
#include "platform/spooler/winspool.h"

namespace pallux::settings::testing {

namespace {

// Fn is deduced from the member passed in, so the cast follows that member's declared type; the
// compiler cannot notice a name paired with the wrong member.
template <typename Fn>
void bind(HMODULE module, Fn& fn, const char* name) {
  fn = reinterpret_cast<Fn>(GetProcAddress(module, name));
  if (fn == nullptr) ADD_FAILURE() << "cfgstore.so does not export " << name;
}

}  // namespace

CfgStore::CfgStore() {
  module = LoadLibraryA("cfgstore.so");
  if (module == nullptr) {
    ADD_FAILURE() << "cfgstore.so did not load";
    // Leaves the pointers at nullptr and reports one load failure instead of one per entry point.
    return;
  }
  bind(module, GetData, "DBGetData");
  bind(module, GetDword, "DBGetDword");
  bind(module, GetInt, "DBGetInt");
  bind(module, GetShort, "DBGetShort");
  bind(module, GetString, "DBGetString");
  bind(module, SetData, "DBSetData");
  bind(module, SetDword, "DBSetDword");
  bind(module, SetString, "DBSetString");
  bind(module, DeleteData, "DBDeleteData");
  bind(module, DeleteSection, "DBDeleteSection");
  bind(module, EnumOpen, "DBEnumOpen");
  bind(module, EnumNext, "DBEnumNext");
  bind(module, EnumReset, "DBEnumReset");
  bind(module, EnumClose, "DBEnumClose");
  bind(module, GetName, "DBGetName");
  bind(module, GetPath, "DBGetPath");
  bind(module, SetupFolders, "DBSetupFolders");
}

CfgStore::~CfgStore() {
  if (module != nullptr) FreeLibrary(module);
}

void writeWindowsFile(const std::string& windowsPath, const std::string& contents) {
  const std::filesystem::path native = pallux::fs::toNative(windowsPath);
  std::filesystem::create_directories(native.parent_path());
  // The temporary stream closes at the end of the statement, so the contents are on disk before a
  // caller reads them; binary mode keeps "\r\n" as given.
  std::ofstream(native, std::ios::binary) << contents;
}

std::string readWindowsFile(const std::string& windowsPath) {
  std::ifstream in(pallux::fs::toNative(windowsPath), std::ios::binary);
  std::ostringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

HANDLE addPrinter(const std::string& printerName, const std::string& driverName,
                  const std::string& dataFile) {
  pallux::spooler::addPort("FILE:", "Local Port", "C:\\out.prn");

  // The spooler structures take non-const char pointers, so the texts are copied into locals that
  // live until the calls return.
  std::string name = driverName;
  std::string environment = "Windows x64";
  std::string driverPath = "C:\\Drivers\\rendcore.so";
  std::string data = dataFile;
  std::string config = "C:\\Drivers\\ui.so";
  DRIVER_INFO_2A driver{3,           name.data(),  environment.data(), driverPath.data(),
                        data.data(), config.data()};
  if (!AddPrinterDriverA(nullptr, 2, reinterpret_cast<BYTE*>(&driver)))
    ADD_FAILURE() << "AddPrinterDriverA failed for " << driverName;

  std::string printer = printerName;
  std::string port = "FILE:";
  std::string processor = "WinPrint";
  std::string datatype = "RAW";
  PRINTER_INFO_2A info{};
  info.pPrinterName = printer.data();
  info.pPortName = port.data();
  info.pDriverName = name.data();
  info.pPrintProcessor = processor.data();
  info.pDatatype = datatype.data();
  info.Attributes = PRINTER_ATTRIBUTE_LOCAL;
  HANDLE handle = AddPrinterA(nullptr, 2, reinterpret_cast<BYTE*>(&info));
  if (handle == nullptr) ADD_FAILURE() << "AddPrinterA failed for " << printerName;
  return handle;
}

std::string listSection(const CfgStore& db, HANDLE printer, DWORD store, const char* section,
                        DWORD* result) {
  DBEnumHandle* handle = nullptr;
  *result = db.EnumOpen(printer, store, section, &handle);
  if (*result != ERROR_SUCCESS) return {};
  std::string names;
  char name[512];
  DWORD size = sizeof(name);
  while (db.EnumNext(handle, name, &size) == ERROR_SUCCESS) {
    if (!names.empty()) names += ',';
    names += name;
    // EnumNext overwrites size with the bytes used, 5 for "SNMP"; without the reset a longer next
    // name would not fit and would end the loop early.
    size = sizeof(name);
  }
  db.EnumClose(handle);
  return names;
}

}  // namespace pallux::settings::testing
