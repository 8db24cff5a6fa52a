// The texts the window layer itself shows (message-box buttons, the file dialogs' captions,
// labels and messages) in the language of the program's resources, as a user of a system in
// that language sees them: French, Japanese, or English when the resources name no language.
#pragma once

#include <string>

#include "platform/base/wintypes.h"

namespace pallux::ui::detail {

enum class UiLanguage { kEnglish, kFrench, kJapanese };

// The language of the first of: the module given, the modules that made the owner and its
// owners or parents, the program; the first whose resources name a language decides.
UiLanguage uiLanguageFor(HWND owner, HINSTANCE module = nullptr);

enum class StandardText {
  kOk,
  kCancel,
  kAbort,
  kRetry,
  kIgnore,
  kYes,
  kNo,
  kTryAgain,
  kContinue,
  kOpenTitle,
  kSaveAsTitle,
  kFileName,
  kFolders,
  kListFilesOfType,
  kSaveFileAsType,
  kDrives,
  kHelp,
  kReadOnly,
  kPathMissing,    // after the path: the path does not exist
  kFileNotFound,   // after the path: no such file
  kNameNotValid,   // after the name
  kCreatePrompt,   // after the path: create it?
  kReplacePrompt,  // after the path: replace it?
};

std::u16string standardText(UiLanguage language, StandardText text);

}  // namespace pallux::ui::detail
