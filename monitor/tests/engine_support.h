// What the engine tests share: a root with cfgstore bound as statwatch binds it, the data folder
// made, printers on the spooler, and a main dialog stand-in that records what it is told.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "monitor/src/engine.h"
#include "platform/fs/directory.h"
#include "platform/spooler/winspool.h"
#include "snmp/tests/snmpstat_support.h"
#include "tests/support/temp_root.h"

namespace pallux::monitor::testing {

struct RecordingUi : SWG_CEngineUIInterfaceBase {
  struct Log {
    std::vector<UINT> updates;
    std::vector<std::string> statusLines;
  };
  explicit RecordingUi(std::shared_ptr<Log> log) : log_(std::move(log)) {}
  void Update(UINT flags) override { log_->updates.push_back(flags); }
  HWND GetDialog() override { return nullptr; }
  void SetStatusLine(const char* text) override { log_->statusLines.emplace_back(text); }
  std::shared_ptr<Log> log_;
};

class EngineRoot {
 public:
  EngineRoot() {
    settings.Load((pallux::testing::driverDir() / "cfgstore.so").c_str());
    environment.settings = &settings;
    environment.dataFolder = settings.DataFolder();
    environment.programFolder = "C:\\Drivers\\";
    CreateDirectoryA("C:\\Drivers", nullptr);
    std::string folder;
    for (char c : environment.dataFolder + "\\") {
      if (c == '\\' && !folder.empty() && folder.back() != ':')
        CreateDirectoryA(folder.c_str(), nullptr);
      folder += c;
    }
  }
  ~EngineRoot() { settings.Unload(); }

  // A printer on the spooler; watched over SNMP at address when it is not empty.
  void addPrinter(const std::string& name, const std::string& address = "") {
    snmp::testing::addLogicalPrinter(name, settings.SetString,
                                     {{"IP", address.empty() ? "0.0.0.0" : address}});
    if (address.empty()) return;
    HANDLE h = openForChange(name);
    settings.SetDword(h, DB_STORE_PRINTER, "LogicalPrinter", "SNMP", 1);
    ClosePrinter(h);
  }
  // The printer opened with every access (closed by the caller).
  static HANDLE openForChange(const std::string& name) {
    std::string n = name;
    PRINTER_DEFAULTSA all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE h = nullptr;
    OpenPrinterA(n.data(), &h, &all);
    return h;
  }
  void setUser(const std::string& printer, const char* key, DWORD value) {
    settings.SetDword(nullptr, DB_STORE_USER, printer.c_str(), key, value);
  }
  bool user(const std::string& printer, const char* key, DWORD* value) {
    return settings.GetDword(nullptr, DB_STORE_USER, printer.c_str(), key, value) == 0;
  }
  std::unique_ptr<SWG_CEngine> engine(const std::string& commandLine) {
    return std::make_unique<SWG_CEngine>(environment, CString(commandLine.c_str()));
  }
  std::unique_ptr<SWG_CEngine> created(const std::string& commandLine) {
    auto e = engine(commandLine);
    e->Create(std::make_unique<RecordingUi>(ui));
    return e;
  }

  pallux::testing::TempRoot root;
  SWG_SettingsLibrary settings;
  SWG_CEngine::Environment environment;
  std::shared_ptr<RecordingUi::Log> ui = std::make_shared<RecordingUi::Log>();
};

// Handles what is waiting without blocking.
inline void pump() {
  MSG m{};
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
}

}  // namespace pallux::monitor::testing
