// The texts the window layer shows by itself (message-box buttons, the built-in file dialogs)
// speak the language of the resources of the program or library that owns the window: French,
// Japanese, or English for a program whose resources name no language.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <algorithm>
#include <string>
#include <vector>

#include "platform/loader/resource_language.h"
#include "platform/ui/common_dialogs/commdlg.h"
#include "platform/ui/common_dialogs/msgbox.h"
#include "platform/ui/tests/resources/qt_support.h"

namespace {

struct Language {
  const char* module;  // null: the test program, whose resources name no language
  std::vector<QString> yesNoCancel;
  std::u16string openTitle;
  std::u16string saveTitle;
  std::u16string ok;
  std::u16string cancel;
  std::u16string fileName;
};

const Language kLanguages[] = {
    {nullptr, {"&Yes", "&No", "Cancel"}, u"Open", u"Save As", u"OK", u"Cancel", u"File &name:"},
    {"loadertest_fr.so",
     {"&Oui", "&Non", "Annuler"},
     u"Ouvrir",
     u"Enregistrer sous",
     u"OK",
     u"Annuler",
     u"&Nom de fichier :"},
    {"loadertest_ja.so",
     {QString::fromUtf16(u"はい(&Y)"), QString::fromUtf16(u"いいえ(&N)"),
      QString::fromUtf16(u"キャンセル")},
     u"ファイルを開く",
     u"名前を付けて保存",
     u"OK",
     u"キャンセル",
     u"ファイル名(&N):"},
};

// A window made by the module (its instance handle), as a dialog from its resources is.
HWND windowOf(HMODULE module) {
  return CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                         reinterpret_cast<HINSTANCE>(module), nullptr);
}

std::u16string textOf(HWND window) {
  char16_t text[128] = u"";
  GetWindowTextW(window, text, 128);
  return text;
}

struct SeenDialog {
  std::u16string title, ok, cancel, fileName;
};
SeenDialog seen;

// Reads the built-in dialog's texts as it starts, then cancels it.
UINT_PTR CALLBACK readAndCancel(HWND dialog, UINT message, WPARAM, LPARAM) {
  if (message != WM_INITDIALOG) return 0;
  seen = {textOf(dialog), textOf(GetDlgItem(dialog, IDOK)), textOf(GetDlgItem(dialog, IDCANCEL)),
          textOf(GetDlgItem(dialog, stc3))};
  PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
  return 0;
}

TEST(StandardTexts, MessageBoxesAndFileDialogsSpeakTheOwnersLanguage) {
  for (const Language& language : kLanguages) {
    HMODULE module =
        language.module != nullptr ? pallux::testing::loadTestModule(language.module) : nullptr;
    if (language.module != nullptr) {
      ASSERT_NE(module, nullptr) << language.module;
    }
    HWND owner = windowOf(module);
    ASSERT_NE(owner, nullptr);
    const char* what = language.module != nullptr ? language.module : "the program";

    std::vector<QString> buttons;
    pallux::testing::whenShown([] { return QApplication::activeModalWidget(); },
                               [&](QWidget* widget) {
                                 auto* box = qobject_cast<QMessageBox*>(widget);
                                 ASSERT_NE(box, nullptr);
                                 for (QAbstractButton* b : box->buttons())
                                   buttons.push_back(b->text());
                                 pallux::testing::pressKey(box, Qt::Key_Escape);
                               });
    EXPECT_EQ(MessageBoxW(owner, u"?", u"", MB_YESNOCANCEL), IDCANCEL) << what;
    std::sort(buttons.begin(), buttons.end());
    std::vector<QString> expected = language.yesNoCancel;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(buttons, expected) << what;

    for (bool save : {false, true}) {
      char file[MAX_PATH] = "";
      OPENFILENAMEA ofn{};
      ofn.lStructSize = sizeof ofn;
      ofn.hwndOwner = owner;
      ofn.lpstrFile = file;
      ofn.nMaxFile = sizeof file;
      ofn.lpstrFilter = "Telquist Kindelo files (*.wjq)\0*.wjq\0";
      ofn.Flags = OFN_ENABLEHOOK;
      ofn.lpfnHook = readAndCancel;
      seen = {};
      EXPECT_FALSE(save ? GetSaveFileNameA(&ofn) : GetOpenFileNameA(&ofn)) << what;
      EXPECT_EQ(seen.title, save ? language.saveTitle : language.openTitle) << what;
      EXPECT_EQ(seen.ok, language.ok) << what;
      EXPECT_EQ(seen.cancel, language.cancel) << what;
      EXPECT_EQ(seen.fileName, language.fileName) << what;
    }
    DestroyWindow(owner);
  }
}

// The language is the one the resource script names.
TEST(StandardTexts, TheLanguageComesFromTheResourceScript) {
  HMODULE fr = pallux::testing::loadTestModule("loadertest_fr.so");
  HMODULE ja = pallux::testing::loadTestModule("loadertest_ja.so");
  ASSERT_NE(fr, nullptr);
  ASSERT_NE(ja, nullptr);
  EXPECT_EQ(pallux::loader::resourceLanguage(fr), 0x040C);
  EXPECT_EQ(pallux::loader::resourceLanguage(ja), 0x0411);
  EXPECT_EQ(pallux::loader::resourceLanguage(nullptr), 0) << "the test program names none";
}

}  // namespace
