#include "monitor/app/statwatch_app.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "monitor/controls/px_utilities.h"
#include "monitor/src/about_dialog.h"
#include "monitor/src/strings.h"
#include "platform/base/debug.h"
#include "platform/fs/path.h"
#include "platform/loader/module.h"
#include "platform/spooler/winspool.h"
#include "platform/ui/copydata.h"
#include "platform/ui/msgbox.h"

namespace pallux::monitor {
namespace {

constexpr const char* kMainClass = "SWG_CMainStatusDlg";

// The main window until the status dialog exists: it carries the monitor's title, receives the
// handed-over command lines and runs the calls the status dialog makes when it opens.
class MainWindow : public SWG_CEngineUIInterfaceBase {
 public:
  MainWindow(SWG_CEngine& engine, HINSTANCE instance) : engine_(engine) {
    WNDCLASSA cls{};
    cls.lpfnWndProc = proc;
    cls.hInstance = instance;
    cls.lpszClassName = kMainClass;
    RegisterClassA(&cls);
    window_ = CreateWindowExA(0, kMainClass, MonitorTitle(engine.printerName()).c_str(), WS_POPUP,
                              0, 0, 0, 0, nullptr, nullptr, instance, nullptr);
    SetWindowLongPtrA(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  HWND window() const { return window_; }
  // Plays the events waiting to be notified, as the status dialog does on each update.
  void Update(UINT) override {
    while (SWG_EventRef event = engine_.dataManager().PopNotification())
      event->Command(kEvtNotify, nullptr);
    engine_.dataManager().ResetChanged();
    engine_.pendingShowCommand = kShowNone;
  }
  HWND GetDialog() override { return window_; }
  void SetStatusLine(const char* text) override { OutputDebugStringA(text); }

 private:
  static LRESULT CALLBACK proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (self != nullptr && message == WM_COPYDATA) return self->onCopyData(lParam);
    // The About command, from the menu or the system menu's item.
    if (self != nullptr && ((message == WM_COMMAND && LOWORD(wParam) == kAboutCommand) ||
                            (message == WM_SYSCOMMAND && wParam >= 16 && wParam <= 31))) {
      SWG_CAboutDlg about(self->engine_, CWnd::FromHandle(hwnd));
      about.DoModal();
      return 0;
    }
    if (message == WM_CLOSE) {
      PostQuitMessage(0);
      return 0;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
  }
  LRESULT onCopyData(LPARAM lParam) {
    const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    if (data == nullptr || data->lpData == nullptr) return 0;
    // The text ends at its zero, at the block's end or at 255 characters, whichever comes first.
    std::size_t room = std::min<std::size_t>(data->cbData, kMaxHandedOver);
    const char* text = static_cast<const char*>(data->lpData);
    std::string line(text, strnlen(text, room));
    engine_.ProcessCommand(line.c_str());
    return SWG_COPYDATA_ACK;
  }

  SWG_CEngine& engine_;
  HWND window_ = nullptr;
};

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
      !IsAcceptablePrinterName(commandLine.GetPrinterName()))
    return FALSE;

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
    MessageBoxA(nullptr, message.c_str(), SWG_LoadString(kStrAppName), MB_OK | MB_ICONWARNING);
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
    } else {
      MessageBoxA(nullptr, SWG_LoadString(kStrPrinterRemoved), SWG_LoadString(kStrAppName),
                  MB_OK | MB_ICONWARNING);
      engine_->Delete();
    }
    engine_.reset();
    return FALSE;
  }

  if (engine_->ProcessStartCommand() == 1) {
    auto ui = std::make_unique<MainWindow>(*engine_, m_hInstance);
    if (engine_->Create(std::move(ui)) == 1) {
      engine_->AnalizeAndRefresh(true);
      if (!engine_->isLocal()) {
        engine_->OpenTrapSession();
        engine_->OpenStatusSession();
        engine_->CheckPrinterStatus();
      }
      MSG msg{};
      while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
      }
      if (!engine_->isLocal()) {
        if (engine_->statusRecord()) PxcCloseSNMP(engine_->statusRecord());
        if (engine_->trapRecord()) PxcCloseSNMP(engine_->trapRecord());
        PxcCleanupSNMP();
      }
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
