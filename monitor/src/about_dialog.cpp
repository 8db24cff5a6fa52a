/*
 * Fills the About box when it opens and closes it on a left click. The version comes from the
 * version resource of the running program, and the printer's model, name and address come from the
 * engine. Each lookup may come back empty, and the box then opens with that text blank.
 */
#include "monitor/src/about_dialog.h"

#include <cstdio>
#include <vector>

#include "monitor/src/engine.h"
#include "monitor/src/strings.h"
#include "platform/loader/module.h"
#include "platform/loader/resource.h"
#include "platform/loader/version.h"

namespace pallux::monitor {
namespace {

constexpr int kVersionControl = 1089;
constexpr int kModelControl = 1088;
constexpr int kPrinterControl = 1078;
constexpr int kAddressControl = 1079;
constexpr int kAnimationControl = 1082;
constexpr unsigned kStrAboutCaption = 59196;
constexpr unsigned kStrVersion = 59227;
constexpr unsigned kStrPrinterAddress = 59208;
// The frames are handed to the animation in this order, which is not that of their numbers. Six
// frames of 200 ms make 1.2 seconds a pass.
constexpr UINT kFrames[] = {174, 175, 176, 162, 163, 180};
constexpr UINT kFramePeriodMs = 200;
constexpr std::size_t kLongestVersion = 55;

// Fills a format string of the string table with one text.
CString formatted(unsigned id, const CString& value) {
  CString text;
  // The cast is needed because a variadic call takes a plain character pointer, not a CString
  // object.
  text.Format(SWG_LoadString(id), static_cast<const char*>(value));
  return text;
}

}  // namespace

// Each failing step returns 0 and leaves *text as it was, so the caller should start with a string
// it is ready to show.
int GetProductVersion(std::string* text, std::size_t maxLength, HMODULE module) {
  if (text == nullptr || maxLength == 0) return 0;
  char path[MAX_PATH] = {};
  if (GetModuleFileNameA(module, path, sizeof path) == 0) return 0;
  DWORD size = GetFileVersionInfoSizeA(path, nullptr);
  if (size == 0) return 0;
  std::vector<char> block(size);
  if (!GetFileVersionInfoA(path, 0, size, block.data())) return 0;
  void* value = nullptr;
  UINT length = 0;
  // The value is a list of language and code page pairs of two 16-bit words, 4 bytes each.
  // Anything shorter holds no pair; of a longer list the first pair is used.
  if (!VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", &value, &length) || length < 4)
    return 0;
  const auto* pair = static_cast<const WORD*>(value);
  char query[64];
  // The pair 0x0409, 0x04B0 gives the key "\StringFileInfo\040904B0\ProductVersion". Each word
  // prints as four digits, so the 39 characters fit the buffer.
  std::snprintf(query, sizeof query, "\\StringFileInfo\\%04X%04X\\ProductVersion", pair[0],
                pair[1]);
  if (!VerQueryValueA(block.data(), query, &value, &length) || value == nullptr) return 0;
  *text = std::string(static_cast<const char*>(value)).substr(0, maxLength);
  return 1;
}

BOOL SWG_CAboutDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  CenterWindow();
  HWND hwnd = m_hWnd;
  ::SetWindowTextA(hwnd, SWG_LoadString(kStrAboutCaption));
  std::string version;
  // A null module stands for the program itself. The result may be ignored, as version stays empty
  // on failure.
  GetProductVersion(&version, kLongestVersion, nullptr);
  SetDlgItemTextA(hwnd, kVersionControl, formatted(kStrVersion, version.c_str()));
  SetDlgItemTextA(hwnd, kModelControl, engine_.printerFacts().ReadModelInfo().modelName);
  SetDlgItemTextA(hwnd, kPrinterControl, engine_.printerName());
  // A local printer has no address to show, so the control is cleared.
  SetDlgItemTextA(
      hwnd, kAddressControl,
      engine_.isLocal() ? CString() : formatted(kStrPrinterAddress, engine_.printerAddress()));
  if (animation_.Attach(kAnimationControl, hwnd, nullptr)) {
    for (UINT frame : kFrames) animation_.AddIcon(frame);
    animation_.Start(kFramePeriodMs);
  }
  return TRUE;
}

LRESULT SWG_CAboutDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // A click anywhere in the box closes it as OK does.
  if (message == WM_LBUTTONDOWN) {
    // The message ends here and is not passed on to the base class after the box has been told to
    // close.
    OnOK();
    return 0;
  }
  return CDialog::WindowProc(message, wParam, lParam);
}

}  // namespace pallux::monitor
