// Messages of the installers: texts from the library's own French string table, shown in the
// platform's message boxes (which tests answer through the platform's seam).
#pragma once

#include <string>

#include "platform/base/wintypes.h"

namespace pallux::installers {

// Message box kinds and answers, with their Windows values.
constexpr UINT kBoxOk = 0x0;
constexpr UINT kBoxOkCancel = 0x1;
constexpr UINT kBoxYesNoCancel = 0x3;
constexpr UINT kBoxYesNo = 0x4;
constexpr UINT kBoxError = 0x10;
constexpr UINT kBoxQuestion = 0x20;
constexpr UINT kBoxWarning = 0x30;
constexpr UINT kBoxInformation = 0x40;
constexpr UINT kBoxSystemModal = 0x1000;
constexpr int kAnswerOk = 1;
constexpr int kAnswerCancel = 2;
constexpr int kAnswerYes = 6;
constexpr int kAnswerNo = 7;

// The string with that id from the string table of the library this code is linked into;
// empty when it has none.
std::string LoadText(UINT id);

// Shows a box and returns the answer.
int ShowMessage(HWND owner, const std::string& text, const std::string& caption, UINT type);

// The box a failed spooler call shows: the last error's text, the given caption, information
// icon.
void ShowLastError(HWND owner, const char* caption);

}  // namespace pallux::installers
