// What the engine tests share: a root with cfgstore bound as statwatch binds it, the data folder
// made, printers on the spooler, and a main dialog stand-in that records what it is told.
#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "monitor/src/engine.h"
#include "platform/fs/directory.h"
#include "platform/fs/file.h"
#include "platform/spooler/winspool.h"
#include "platform/ui/core/copydata.h"
#include "platform/ui/core/winuser.h"
#include "snmp/tests/snmpstat_support.h"
#include "tests/support/temp_root.h"

namespace pallux::monitor::testing {

struct RecordingUi : SWG_CEngineUIInterfaceBase {
  struct Log {
    std::vector<UINT> updates;
    std::vector<std::string> statusLines;
    std::vector<std::string> popUps;
    int restores = 0;
  };
  explicit RecordingUi(std::shared_ptr<Log> log) : log_(std::move(log)) {}
  void Update(UINT flags) override { log_->updates.push_back(flags); }
  HWND GetDialog() override { return nullptr; }
  void SetStatusLine(const char* text) override { log_->statusLines.emplace_back(text); }
  void ShowEventPopup(const CString& text) override { log_->popUps.emplace_back(text); }
  void ShowMainWindow() override { ++log_->restores; }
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
  // The description file every test printer shares: its model number and fitted options.
  static void writeDescription(int model, std::initializer_list<int> options = {},
                               const char* modelName = "PX-Test") {
    std::string text = "[General]\r\nModelName=" + std::string(modelName) +
                       "\r\nModelID=" + std::to_string(model) + "\r\n[InstallableOptions/1]\r\n";
    for (int o : options) text += std::to_string(o) + "=Fitted\r\n";
    HANDLE h = CreateFileA("C:\\Drivers\\PX9000.PHD", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(h);
  }
  // Every category logs to the file.
  void setLogPath(const std::string& path) {
    for (const char* name : {"Critique", "S\xE9rieux", "Travaux"})
      settings.SetString(nullptr, DB_STORE_USER, "Statwatch", name, path.c_str());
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

// snmptrap sending the printer's paper-jam alert (location 4, code 8) to the trap port.
inline std::string paperJamTrapCommand(std::uint16_t port) {
  return "snmptrap -Ln -c zorbit -v 2c 127.0.0.1:" + std::to_string(port) +
         " 1000 1.3.6.1.2.1.43.18.2.0.1"
         " 1.3.6.1.2.1.43.18.1.1.1.1.7 i 7 1.3.6.1.2.1.43.18.1.1.2.1.7 i 3"
         " 1.3.6.1.2.1.43.18.1.1.4.1.7 i 8 1.3.6.1.2.1.43.18.1.1.5.1.7 i 1"
         " 1.3.6.1.2.1.43.18.1.1.6.1.7 i 4 1.3.6.1.2.1.43.18.1.1.7.1.7 i 8";
}

// Runs `act` on the first window of this process with the caption once it is up (polling on a
// real-time timer, so that it also runs inside a modal loop).
inline std::function<void(HWND)> gAct;
inline std::string gCaption;
inline void whenUp(const std::string& caption, std::function<void(HWND)> act) {
  gCaption = caption;
  gAct = std::move(act);
  SetTimer(nullptr, 0, 30, [](HWND, UINT, UINT_PTR id, DWORD) {
    HWND w = FindWindowA(nullptr, gCaption.c_str());
    if (w == nullptr || !gAct) return;
    KillTimer(nullptr, id);
    auto act = std::move(gAct);
    gAct = nullptr;
    act(w);
  });
}
inline void click(HWND dialog, int id) {
  SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
}

// Handles what is waiting without blocking.
inline void pump() {
  MSG m{};
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
}

}  // namespace pallux::monitor::testing
