#include "installers/common/messages.h"

#include "installers/common/text.h"
#include "platform/base/lasterror.h"
#include "platform/loader/module.h"
#include "platform/loader/resource.h"
#include "platform/ui/msgbox.h"

namespace pallux::installers {
std::string LoadText(UINT id) {
  char text[1024] = {};
  const int n = LoadStringA(PALLUX_THIS_MODULE(), id, text, sizeof text);
  return n > 0 ? std::string(text, static_cast<std::size_t>(n)) : std::string();
}

int ShowMessage(HWND owner, const std::string& text, const std::string& caption, UINT type) {
  return MessageBoxA(owner, text.c_str(), caption.c_str(), type);
}

void ShowLastError(HWND owner, const char* caption) {
  const DWORD code = GetLastError();
  ShowMessage(owner, Format("Error %lu", static_cast<unsigned long>(code)), caption,
              kBoxOk | kBoxInformation);
}

}  // namespace pallux::installers
