/*
 * Turns string ids and system error codes into text and shows it in message boxes. ShowLastError
 * builds its text and shows it through ShowMessage. It reads the calling thread's last error, so
 * no other call that may change that value should come between the failure and it.
 */
#include "installers/common/messages.h"

#include "installers/common/text.h"
#include "platform/base/global_memory.h"
#include "platform/base/lasterror.h"
#include "platform/base/message.h"
#include "platform/loader/module.h"
#include "platform/loader/resource.h"
#include "platform/ui/common_dialogs/msgbox.h"

namespace pallux::installers {
std::string LoadText(UINT id) {
  char text[1024] = {};
  // LoadStringA returns the length without the terminator, or 0 when the id is missing. Longer
  // strings are cut to the buffer, so at most 1023 characters come back.
  const int n = LoadStringA(PALLUX_THIS_MODULE(), id, text, sizeof text);
  return n > 0 ? std::string(text, static_cast<std::size_t>(n)) : std::string();
}

int ShowMessage(HWND owner, const std::string& text, const std::string& caption, UINT type) {
  return MessageBoxA(owner, text.c_str(), caption.c_str(), type);
}

void ShowLastError(HWND owner, const char* caption) {
  const DWORD code = GetLastError();
  char* systemText = nullptr;
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER,
      nullptr, code, 0, reinterpret_cast<LPSTR>(&systemText), 0, nullptr);
  // A code the system has no text for still tells the user which error it was.
  const std::string text = length > 0 ? std::string(systemText, length)
                                      : Format("Error %lu", static_cast<unsigned long>(code));
  // FORMAT_MESSAGE_ALLOCATE_BUFFER makes the system allocate the text, so it has to go back
  // through LocalFree once it has been copied.
  if (systemText != nullptr) LocalFree(systemText);
  ShowMessage(owner, text, caption, kBoxOk | kBoxInformation);
}

}  // namespace pallux::installers
