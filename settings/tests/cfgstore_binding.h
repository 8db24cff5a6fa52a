// Test support: cfgstore.so bound the way the suite's callers bind it (LoadLibrary by file
// name, GetProcAddress by entry-point name), and a printer whose driver data file is a
// description file written by the test.
#pragma once

#include <filesystem>
#include <string>

#include "platform/base/wintypes.h"
#include "settings/cfgstore.h"

namespace pallux::settings::testing {

// All 17 entry points; the library stays loaded while the object lives.
struct CfgStore {
  CfgStore();
  ~CfgStore();
  CfgStore(const CfgStore&) = delete;
  CfgStore& operator=(const CfgStore&) = delete;

  HMODULE module = nullptr;
  PFN_DBGetData GetData = nullptr;
  PFN_DBGetDword GetDword = nullptr;
  PFN_DBGetInt GetInt = nullptr;
  PFN_DBGetShort GetShort = nullptr;
  PFN_DBGetString GetString = nullptr;
  PFN_DBSetData SetData = nullptr;
  PFN_DBSetDword SetDword = nullptr;
  PFN_DBSetString SetString = nullptr;
  PFN_DBDeleteData DeleteData = nullptr;
  PFN_DBDeleteSection DeleteSection = nullptr;
  PFN_DBEnumOpen EnumOpen = nullptr;
  PFN_DBEnumNext EnumNext = nullptr;
  PFN_DBEnumReset EnumReset = nullptr;
  PFN_DBEnumClose EnumClose = nullptr;
  PFN_DBGetName GetName = nullptr;
  PFN_DBGetPath GetPath = nullptr;
  PFN_DBSetupFolders SetupFolders = nullptr;
};

// Writes a file given by its Windows path ("C:\Drivers\model.phd") below the current root.
void writeWindowsFile(const std::string& windowsPath, const std::string& contents);
std::string readWindowsFile(const std::string& windowsPath);

// Adds a printer on a FILE: port whose driver names dataFile (a Windows path) as its driver
// data file; returns a handle with all access (closed by the caller).
HANDLE addPrinter(const std::string& printerName, const std::string& driverName,
                  const std::string& dataFile);

// Every name the section lists, in order, through DBEnumOpen/Next/Close; the open result in
// *result.
std::string listSection(const CfgStore& db, HANDLE printer, DWORD store, const char* section,
                        DWORD* result);

}  // namespace pallux::settings::testing
