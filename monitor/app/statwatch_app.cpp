#include "monitor/app/statwatch_app.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "monitor/controls/px_utilities.h"
#include "monitor/dialogs/event_configuration_dialog.h"
#include "monitor/dialogs/settings_dialog.h"
#include "monitor/src/strings.h"
#include "platform/fs/debug.h"
#include "platform/fs/path.h"
#include "platform/loader/module.h"
#include "platform/spooler/winspool.h"
#include "platform/ui/common_dialogs/msgbox.h"
#include "platform/ui/core/copydata.h"
#include "platform/ui/core/qt_app.h"

namespace pallux::monitor {
namespace {

// Tells the user why the monitor cannot watch the printer it was started for: a message of the
// program's string table, %s filled with the printer name (or the command line), under the
// title the monitor of that printer would have.
void ShowCannotWatch(unsigned textId, const std::string& filler, const std::string& printer) {
  std::string format(SWG_LoadString(textId));
  std::string text = format;
  if (auto at = format.find("%s"); at != std::string::npos) text.replace(at, 2, filler);
  std::string caption = printer.empty() ? std::string(SWG_LoadString(IDS_APP_NAME))
                                        : MonitorTitle(CString(printer.c_str()));
  MessageBoxA(nullptr, text.c_str(), caption.c_str(), MB_OK | MB_ICONWARNING);
}

}  // namespace

HWND FindRunningMonitor(const SWG_CCommandLine& commandLine) {
  CString printer = commandLine.GetPrinterName();
  if (printer.IsEmpty()) return nullptr;
  return FindWindowA(nullptr, MonitorTitle(printer).c_str());
}

BOOL SWG_CStatwatchApp::InitInstance() {
  std::string folder = GetProgramFolder();
  std::string current = folder.empty() ? folder : folder.substr(0, folder.size() - 1);
  SetCurrentDirectoryA(current.c_str());
  if (!settings_.Load((folder + "cfgstore.dll").c_str())) return FALSE;

  std::string text(m_lpCmdLine != nullptr ? m_lpCmdLine : "");
  SWG_CCommandLine commandLine(text.c_str());
  // A name that the command line's marks could not carry back unchanged is refused.
  if (!commandLine.GetPrinterName().IsEmpty() &&
      !IsAcceptablePrinterName(commandLine.GetPrinterName())) {
    std::string name(commandLine.GetPrinterName());
    ShowCannotWatch(IDS_NAME_NOT_WATCHABLE, name, name);
    return FALSE;
  }

  if (HWND running = FindRunningMonitor(commandLine)) {
    std::string handed = text.substr(0, kMaxHandedOver);
    COPYDATASTRUCT data{0, static_cast<DWORD>(handed.size() + 1), handed.data()};
    LRESULT answer = SendMessageA(running, WM_COPYDATA, reinterpret_cast<WPARAM>(m_hInstance),
                                  reinterpret_cast<LPARAM>(&data));
    if (answer == SWG_COPYDATA_ACK) return FALSE;
  }

  SWG_CEngine::Environment environment;
  environment.settings = &settings_;
  environment.dataFolder = settings_.DataFolder();
  environment.programFolder = folder;
  environment.instance = m_hInstance;
  engine_ = std::make_unique<SWG_CEngine>(environment, CString(text.c_str()));
  if (const auto& failure = engine_->indexFailure()) {
    std::string message = std::string(SWG_LoadString(failure->stringId)) + " - " + failure->path;
    MessageBoxA(nullptr, message.c_str(), SWG_LoadString(IDS_APP_NAME), MB_OK | MB_ICONWARNING);
    engine_->SetNoSave();
    engine_.reset();
    return FALSE;
  }

  if (engine_->GetDriverPath().IsEmpty()) {
    // Only a printer the spooler does not know is dropped; a printer that exists but whose
    // driver information could not be read this time keeps its settings.
    std::string name(engine_->printerName());
    HANDLE printer = nullptr;
    bool exists = !name.empty() && OpenPrinterA(name.data(), &printer, nullptr);
    if (exists) {
      ClosePrinter(printer);
      engine_->SetNoSave();
      ShowCannotWatch(IDS_DRIVER_UNREADABLE, name, name);
    } else if (name.empty()) {
      // No printer named: nothing to drop, and nothing to write over.
      engine_->SetNoSave();
      ShowCannotWatch(IDS_COMMAND_NOT_UNDERSTOOD, text, name);
    } else {
      // The printer's name in the title tells the user which printer is gone.
      MessageBoxA(nullptr, SWG_LoadString(IDS_PRINTER_REMOVED),
                  MonitorTitle(CString(name.c_str())).c_str(), MB_OK | MB_ICONWARNING);
      engine_->Delete();
    }
    engine_.reset();
    return FALSE;
  }

  if (engine_->ProcessStartCommand() == 1) {
    {
      ui::ensureQtApplication();
      SWG_CMainStatusDlg dialog(*engine_);
      dialog.runSettings = [this, &dialog] {
        SWG_CConfigureSWGSettings settings(*engine_, &dialog);
        settings.DoModal();
      };
      dialog.runEventConfiguration = [this, &dialog] {
        SWG_CEventConfigurationDlg configuration(*engine_, &dialog);
        configuration.DoModal();
      };
      m_pMainWnd = &dialog;
      dialog.DoModal();
      m_pMainWnd = nullptr;
    }
    engine_->Destroy();
    if (!engine_->isLocal()) {
      if (engine_->statusRecord()) PxcCloseSNMP(engine_->statusRecord());
      if (engine_->trapRecord()) PxcCloseSNMP(engine_->trapRecord());
      PxcCleanupSNMP();
    }
  }
  engine_.reset();
  return FALSE;
}

int SWG_CStatwatchApp::ExitInstance() {
  settings_.Unload();
  return CWinApp::ExitInstance();
}

}  // namespace pallux::monitor
