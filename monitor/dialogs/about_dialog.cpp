/*
 * Fills the About box once when it opens, then leaves it to the animation and the mouse.
 * GetProductVersion goes from the module's path to its version block, from the block's translation
 * entry to the matching string table, and copies the text out. OnInitDialog puts that text and the
 * engine's printer facts into the controls and starts the animated icon last.
 */
#include "monitor/dialogs/about_dialog.h"

#include <cstdio>
#include <vector>

#include "monitor/dialogs/dialog_support.h"
#include "monitor/src/engine.h"
#include "monitor/src/strings.h"
#include "platform/loader/module.h"
#include "platform/loader/resource.h"
#include "platform/loader/version.h"

namespace pallux::monitor {
namespace {

constexpr UINT kFramePeriodMs = 200;
constexpr std::size_t kLongestVersion = 55;

}  // namespace

BEGIN_MESSAGE_MAP(SWG_CAboutDlg, CDialog)
ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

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
  // The entry is a list of WORD pairs, language then code page. Four bytes make one pair, and only
  // the first pair is used.
  if (!VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", &value, &length) || length < 4)
    return 0;
  const auto* pair = static_cast<const WORD*>(value);
  char query[64];
  // The pair 0x0409, 0x04E4 gives "\StringFileInfo\040904E4\ProductVersion".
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
  ::SetWindowTextA(hwnd, SWG_LoadString(IDS_ABOUT_CAPTION));
  std::string version;
  // The result is not checked: on failure version stays empty, and the format is filled with an
  // empty text.
  GetProductVersion(&version, kLongestVersion, nullptr);
  SetDlgItemTextA(hwnd, IDC_ABOUT_VERSION, FormatString(IDS_VERSION_FORMAT, version.c_str()));
  SetDlgItemTextA(hwnd, IDC_ABOUT_MODEL, engine_.printerFacts().ReadModelInfo().modelName);
  SetDlgItemTextA(hwnd, IDC_ABOUT_PRINTER, engine_.printerName());
  // For a local printer the address field is emptied.
  SetDlgItemTextA(hwnd, IDC_ABOUT_ADDRESS,
                  engine_.isLocal()
                      ? CString()
                      : FormatString(IDS_PRINTER_ADDRESS_FORMAT, engine_.printerAddress()));
  if (animation_.Attach(IDC_ABOUT_ANIMATION, hwnd, nullptr)) {
    for (UINT frame : kAnimationFrames) animation_.AddIcon(frame);
    animation_.Start(kFramePeriodMs);
  }
  return TRUE;
}

// A click anywhere in the box closes it as OK does.
void SWG_CAboutDlg::OnLButtonDown(UINT, CPoint) {
  OnOK();
}

}  // namespace pallux::monitor
