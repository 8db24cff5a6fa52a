// fontvault's about box (template IDD_ABOUT): its title and the library's product version.
#include <string>
#include <vector>

#include "installers/common/dialogs.h"
#include "installers/common/messages.h"
#include "installers/common/res/resource.h"
#include "installers/common/text.h"
#include "platform/loader/module.h"
#include "platform/loader/version.h"

namespace pallux::installers {
namespace {

// Returns an empty string when the path is unknown or was cut to fit; the version query then finds
// nothing.
std::string libraryFile() {
  char path[MAX_PATH] = {};
  const DWORD n = GetModuleFileNameA(PALLUX_THIS_MODULE(), path, sizeof path);
  return n == 0 || n >= sizeof path ? std::string() : std::string(path);
}

}  // namespace

INT_PTR CALLBACK AboutInstDlgProc(HWND dialog, UINT msg, WPARAM, LPARAM) {
  if (msg == WM_INITDIALOG) {
    CenterDialog(dialog);
    std::string version;
    const std::string file = libraryFile();
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeA(file.c_str(), &handle);
    // Each step that fails leaves the version empty, and the box still opens with the label alone.
    if (size > 0) {
      std::vector<BYTE> data(size);
      void* value = nullptr;
      UINT length = 0;
      if (GetFileVersionInfoA(file.c_str(), handle, size, data.data()) &&
          VerQueryValueA(data.data(), "\\VarFileInfo\\Translation", &value, &length) &&
          length >= 4) {
        // The first translation entry is a language and code page pair, four bytes in all. With
        // 0x0409 and 0x04b0 the key becomes "\StringFileInfo\040904b0\ProductVersion".
        const auto* pair = static_cast<const WORD*>(value);
        const std::string key =
            Format("\\StringFileInfo\\%04x%04x\\ProductVersion", pair[0], pair[1]);
        // The value points into the data buffer, so it is copied into the string before that
        // buffer goes.
        if (VerQueryValueA(data.data(), key.c_str(), &value, &length) && length > 0)
          version = static_cast<const char*>(value);
      }
    }
    SetDlgItemTextA(dialog, IDC_ABOUT_VERSION, (LoadText(IDS_VERSION) + " " + version).c_str());
    return TRUE;
  }
  // Whatever command arrives closes the box, so OK and Esc both end it with 1.
  if (msg == WM_COMMAND) {
    EndDialog(dialog, 1);
    return TRUE;
  }
  return FALSE;
}

}  // namespace pallux::installers
