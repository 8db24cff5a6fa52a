#include "installers/common/messages.h"

#include <cstdio>

#include "installers/common/text.h"
#include "platform/base/lasterror.h"
#include "platform/loader/module.h"
#include "platform/loader/resource.h"

namespace pallux::installers {
namespace {

MessageBoxHook gHook = nullptr;

}  // namespace

std::string LoadText(UINT id) {
  char text[1024] = {};
  const int n = LoadStringA(PALLUX_THIS_MODULE(), id, text, sizeof text);
  return n > 0 ? std::string(text, static_cast<std::size_t>(n)) : std::string();
}

void SetMessageBoxHook(MessageBoxHook hook) {
  gHook = hook;
}

int ShowMessage(HWND owner, const std::string& text, const std::string& caption, UINT type) {
  if (gHook != nullptr) return gHook(owner, text, caption, type);
  std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
  return kAnswerOk;
}

void ShowLastError(HWND owner, const char* caption) {
  const DWORD code = GetLastError();
  ShowMessage(owner, Format("Error %lu", static_cast<unsigned long>(code)), caption,
              kBoxOk | kBoxInformation);
}

}  // namespace pallux::installers
