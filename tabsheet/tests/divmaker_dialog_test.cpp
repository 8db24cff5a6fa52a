// The tab-sheet editor driven as a user drives it, on offscreen widgets with the program's own
// resources: the first document, units, typing values, the tab list, the file commands through
// the file dialogs (a document made, saved, reopened), refused files and closing with changes.
// Message boxes are answered through the platform's seam and recorded.
#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/framework/winapp.h"
#include "platform/fs/directory.h"
#include "platform/fs/path.h"
#include "platform/shell/launcher.h"
#include "platform/ui/common_dialogs/commdlg.h"
#include "platform/ui/tests/widgets/ui_fixture.h"
#include "tabsheet/dialogs/divmaker_dialog.h"
#include "tabsheet/res/resource.h"
#include "tabsheet/src/tab_layout.h"
#include "tests/support/temp_root.h"

namespace pallux::tabsheet {
namespace {

using pallux::ui::MessageBoxRequest;
using pallux::ui::setMessageBoxAnswerer;
using pallux::ui::widgetOf;

// Shift-JIS of a UTF-8 text.
std::string sjis(const char* utf8) {
  std::u16string wide = QString::fromUtf8(utf8).toStdU16String();
  char out[512] = "";
  int n = WideCharToMultiByte(932, 0, wide.data(), static_cast<int>(wide.size()), out, sizeof out,
                              nullptr, nullptr);
  return std::string(out, n > 0 ? static_cast<std::size_t>(n) : 0);
}

std::string readAll(const std::string& windowsPath) {
  std::ifstream in(pallux::fs::toNative(windowsPath), std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void writeAll(const std::string& windowsPath, const std::string& bytes) {
  std::ofstream out(pallux::fs::toNative(windowsPath), std::ios::binary);
  out << bytes;
}

// The dialog that has the focus (a file dialog or a message box over the editor).
HWND activeDialog() {
  HWND focus = GetFocus();
  while (focus != nullptr && (GetWindowLongPtrA(focus, GWL_STYLE) & WS_CHILD))
    focus = GetParent(focus);
  return focus != nullptr ? focus : GetActiveWindow();
}

class DivmakerDialog : public pallux::ui::testing::UiTest {
 protected:
  // The user's measurement system: "ja_JP" metric, "en_US" U.S.
  virtual const char* measurementLocale() const { return "ja_JP.UTF-8"; }
  void SetUp() override {
    UiTest::SetUp();
    if (const char* all = std::getenv("LC_ALL")) savedAll_ = all, hadAll_ = true;
    unsetenv("LC_ALL");
    setenv("LC_MEASUREMENT", measurementLocale(), 1);
    pallux::base::setAnsiCodePage(932);
    setMessageBoxAnswerer([this](const MessageBoxRequest& r) {
      boxes.push_back(QString::fromStdU16String(r.text).toStdString());
      if (answers.empty()) return IDOK;
      int answer = answers.front();
      answers.erase(answers.begin());
      return answer;
    });
    CreateDirectoryA("C:\\tabs", nullptr);
    dlg = std::make_unique<CDivmakerDlg>("Tab printer");
    ASSERT_TRUE(dlg->Create(IDD_DIVMAKER));
    dlg->ShowWindow(SW_SHOW);
  }
  void TearDown() override {
    if (dlg && dlg->GetSafeHwnd()) dlg->DestroyWindow();
    dlg.reset();
    setMessageBoxAnswerer({});
    pallux::base::setAnsiCodePage(1252);
    unsetenv("LC_MEASUREMENT");
    if (hadAll_) setenv("LC_ALL", savedAll_.c_str(), 1);
    UiTest::TearDown();
  }
  std::string savedAll_;
  bool hadAll_ = false;

  std::string title() {
    CString t;
    dlg->GetWindowText(t);
    return std::string(t);
  }
  std::string text(int id) {
    CString t;
    dlg->GetDlgItemText(id, t);
    return std::string(t);
  }
  std::vector<std::string> listItems() {
    std::vector<std::string> out;
    HWND list = dlg->GetDlgItem(IDC_TAB_LIST)->GetSafeHwnd();
    const int n = static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
      char buffer[128] = "";
      LVITEMA item{};
      item.iSubItem = 0;
      item.pszText = buffer;
      item.cchTextMax = sizeof buffer;
      SendMessageA(list, LVM_GETITEMTEXTA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
      out.push_back(buffer);
    }
    return out;
  }
  // Typing into an edit: its text selected and typed over, or emptied when nothing is typed.
  void type(int id, const char* textTyped) {
    auto* edit = qobject_cast<QLineEdit*>(widgetOf(dlg->GetDlgItem(id)->GetSafeHwnd()));
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    edit->selectAll();
    if (*textTyped == '\0')
      QTest::keyClick(edit, Qt::Key_Delete);
    else
      QTest::keyClicks(edit, textTyped);
  }
  // A choice in a drop-down list, with the notification the user's choice sends.
  void choose(int id, int index) {
    HWND control = dlg->GetDlgItem(id)->GetSafeHwnd();
    SetFocus(control);
    SendMessageA(control, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    SendMessageA(dlg->GetSafeHwnd(), WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(control));
  }
  void command(int id) { SendMessageA(dlg->GetSafeHwnd(), WM_COMMAND, MAKEWPARAM(id, 0), 0); }
  // Runs a command that opens a modal file dialog; the step types the file name and presses OK
  // (or Cancel when the name is empty).
  void runWithFileDialog(int id, const std::string& name) {
    QTimer::singleShot(0, [name] {
      HWND d = activeDialog();
      if (name.empty()) {
        SendMessageA(d, WM_COMMAND, IDCANCEL, 0);
        return;
      }
      SetDlgItemTextA(d, edt1, name.c_str());
      SendMessageA(d, WM_COMMAND, IDOK, 0);
    });
    command(id);
  }

  pallux::testing::TempRoot root_;
  std::unique_ptr<CDivmakerDlg> dlg;
  std::vector<std::string> boxes;
  std::vector<int> answers;
};

TEST_F(DivmakerDialog, StartsWithOneTabAndTheMetricDefaults) {
  EXPECT_EQ(title(), sjis("キンデロ"));
  EXPECT_EQ(listItems(), std::vector<std::string>{sjis("1: タブ1")});
  EXPECT_EQ(text(IDC_TOP), "33.0");
  EXPECT_EQ(text(IDC_BOTTOM), "33.0");
  EXPECT_EQ(text(IDC_GAP), "8.8");
  EXPECT_EQ(text(IDC_SHIFT), "0.0");
  EXPECT_EQ(text(IDC_TEXT), sjis("タブ1"));
  EXPECT_EQ(text(IDC_SIZE), "12");
  const TabDocument& doc = dlg->document();
  EXPECT_EQ(doc.topMargin, 5445);
  EXPECT_EQ(doc.gap, 1452);
  EXPECT_EQ(doc.tabsPerSet, 5);
  EXPECT_TRUE(boxes.empty()) << boxes.front();
}

TEST_F(DivmakerDialog, SwitchingTheUnitConvertsWhatIsShownOnly) {
  // The sorted unit list: "インチ" first.
  choose(IDC_UNIT, 0);
  EXPECT_EQ(text(IDC_TOP), "1.30");
  EXPECT_EQ(text(IDC_BOTTOM), "1.30");
  EXPECT_EQ(text(IDC_GAP), "0.35");
  EXPECT_EQ(text(IDC_SHIFT), "0.00");
  EXPECT_EQ(dlg->document().topMargin, 5445);
  EXPECT_EQ(dlg->document().gap, 1452);
  choose(IDC_UNIT, 1);
  EXPECT_EQ(text(IDC_TOP), "33.0");
  EXPECT_EQ(text(IDC_GAP), "8.8");
  EXPECT_EQ(dlg->document().topMargin, 5445);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(DivmakerDialog, RefusedLengthsAreReportedAndTakenBack) {
  choose(IDC_UNIT, 0);
  type(IDC_TOP, "3");
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.back(),
            QString::fromUtf8("0.00 から 2.00 までの数字を入力してください。").toStdString());
  EXPECT_EQ(text(IDC_TOP), "1.30");
  EXPECT_EQ(dlg->document().topMargin, 5445);

  boxes.clear();
  type(IDC_GAP, "");
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.front(), QString::fromUtf8("数字を入力してください。").toStdString());
  EXPECT_EQ(dlg->document().gap, 1452);
}

TEST_F(DivmakerDialog, ChangesMarkTheTitle) {
  type(IDC_TEXT, "ABC");
  EXPECT_EQ(title(), sjis("キンデロ") + " *");
  EXPECT_EQ(dlg->document().tabs[0]->text, "ABC");
  EXPECT_EQ(listItems(), std::vector<std::string>{"1: ABC"});
}

TEST_F(DivmakerDialog, InsertingAfterTheThirdTabNumbersTheNewOne) {
  for (int i = 0; i < 4; ++i) command(ID_TAB_INSERT);
  ASSERT_EQ(dlg->document().tabs.size(), 5u);
  dlg->SelectTab(2);
  command(ID_TAB_INSERT);
  EXPECT_EQ(dlg->document().currentTab, 3);
  EXPECT_EQ(dlg->document().tabs[3]->text, sjis("タブ4"));
  auto items = listItems();
  ASSERT_EQ(items.size(), 6u);
  EXPECT_EQ(items[3], sjis("4: タブ4"));
  EXPECT_EQ(items[4], sjis("5: タブ4"));  // the old fourth tab, renumbered
}

// Renaming a tab in the list: the edit shows the label without the tab's number, and what the
// user types there becomes the label.
TEST_F(DivmakerDialog, RenamingATabEditsItsLabelOnly) {
  command(ID_TAB_INSERT);
  SetDlgItemTextA(dlg->GetSafeHwnd(), IDC_TEXT, sjis("第2章 詳細").c_str());
  ASSERT_EQ(dlg->document().tabs[1]->text, sjis("第2章 詳細"));
  HWND list = dlg->GetDlgItem(IDC_TAB_LIST)->GetSafeHwnd();
  SetFocus(list);
  command(IDOK);  // Enter in the list edits the current tab's label
  auto edit = reinterpret_cast<HWND>(SendMessageA(list, LVM_GETEDITCONTROL, 0, 0));
  ASSERT_NE(edit, nullptr);
  EXPECT_TRUE(IsWindowVisible(edit));
  char shown[128] = "";
  GetWindowTextA(edit, shown, sizeof shown);
  EXPECT_EQ(std::string(shown), sjis("第2章 詳細"));
  // The typed text replaces the selected label, as an input method commits it.
  auto* line = qobject_cast<QLineEdit*>(widgetOf(edit));
  ASSERT_NE(line, nullptr);
  line->insert(QString::fromUtf8("付録"));
  QTest::keyClick(line, Qt::Key_Return);
  EXPECT_FALSE(IsWindow(edit)) << "Enter ends the editing";
  EXPECT_EQ(dlg->document().tabs[1]->text, sjis("付録"));
  EXPECT_EQ(listItems()[1], sjis("2: 付録"));
  EXPECT_EQ(text(IDC_TEXT), sjis("付録"));
}

TEST_F(DivmakerDialog, DeletingEveryTabLeavesTheFirst) {
  for (int i = 0; i < 3; ++i) command(ID_TAB_INSERT);
  HWND list = dlg->GetDlgItem(IDC_TAB_LIST)->GetSafeHwnd();
  LVITEMA state{};
  state.stateMask = LVIS_SELECTED;
  state.state = LVIS_SELECTED;
  SetFocus(list);
  SendMessageA(list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&state));
  answers = {IDNO};
  command(ID_TAB_DELETE);
  EXPECT_EQ(dlg->document().tabs.size(), 4u);
  answers = {IDYES};
  command(ID_TAB_DELETE);
  ASSERT_EQ(dlg->document().tabs.size(), 1u);
  EXPECT_EQ(dlg->document().currentTab, 0);
  EXPECT_EQ(listItems().size(), 1u);
}

TEST_F(DivmakerDialog, MadeSavedAndReopened) {
  type(IDC_TEXT, "A");
  command(ID_TAB_INSERT);
  type(IDC_TEXT, "B");
  runWithFileDialog(ID_FILE_SAVE, "C:\\tabs\\set.wjq");
  EXPECT_EQ(title(), sjis("キンデロ") + " - [C:\\tabs\\set.wjq]");
  const std::string saved = readAll("C:\\tabs\\set.wjq");
  EXPECT_EQ(saved, std::string("5\r\n0\r\n") + std::to_string(dlg->document().paper) +
                       "\r\n5445\r\n5445\r\n1452\r\n0\r\n" + std::to_string(dlg->document().unit) +
                       "\r\nA\r\n" + sjis("ＭＳ ゴシック") + "\r\n12\r\n1\r\n1\r\n0\r\n0\r\nB\r\n" +
                       sjis("ＭＳ ゴシック") + "\r\n12\r\n1\r\n1\r\n0\r\n0\r\n");

  command(ID_FILE_NEW);  // nothing unsaved: no question
  EXPECT_EQ(title(), sjis("キンデロ"));
  EXPECT_EQ(listItems().size(), 1u);

  runWithFileDialog(ID_FILE_OPEN, "C:\\tabs\\set.wjq");
  EXPECT_EQ(title(), sjis("キンデロ") + " - [C:\\tabs\\set.wjq]");
  EXPECT_EQ(listItems(), (std::vector<std::string>{"1: A", "2: B"}));
  EXPECT_EQ(text(IDC_TEXT), "A");

  // A change then Save writes to the same path and clears the mark.
  type(IDC_TEXT, "C");
  EXPECT_EQ(title().back(), '*');
  command(ID_FILE_SAVE);
  EXPECT_EQ(title(), sjis("キンデロ") + " - [C:\\tabs\\set.wjq]");
  EXPECT_EQ(readAll("C:\\tabs\\set.wjq").substr(saved.find("\r\nA\r\n"), 5), "\r\nC\r\n");
  EXPECT_TRUE(boxes.empty()) << boxes.front();
}

// The open dialog speaks the program's language, as on a Japanese system.
TEST_F(DivmakerDialog, TheOpenDialogIsJapanese) {
  std::u16string caption, cancel;
  QTimer::singleShot(0, [&] {
    HWND d = activeDialog();
    char16_t t[64] = u"";
    GetWindowTextW(d, t, 64);
    caption = t;
    GetWindowTextW(GetDlgItem(d, IDCANCEL), t, 64);
    cancel = t;
    SendMessageA(d, WM_COMMAND, IDCANCEL, 0);
  });
  command(ID_FILE_OPEN);
  EXPECT_EQ(caption, u"ファイルを開く");
  EXPECT_EQ(cancel, u"キャンセル");
}

TEST_F(DivmakerDialog, AMalformedFileIsRefusedAndTheDocumentKept) {
  writeAll("C:\\tabs\\bad.wjq", "0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n1\r\nX\r\n");
  type(IDC_TEXT, "Kept");
  answers = {IDNO};  // do not save the changes first
  runWithFileDialog(ID_FILE_OPEN, "C:\\tabs\\bad.wjq");
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_NE(boxes[1].find("bad.wjq"), std::string::npos) << boxes[1];
  EXPECT_EQ(dlg->document().tabs[0]->text, "Kept");
  EXPECT_EQ(title(), sjis("キンデロ") + " *");
}

TEST_F(DivmakerDialog, NewAsksFirstAndCancelKeepsEverything) {
  type(IDC_TEXT, "Kept");
  answers = {IDCANCEL};
  command(ID_FILE_NEW);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], QString::fromUtf8("現在の内容を保存しますか？").toStdString());
  EXPECT_EQ(dlg->document().tabs[0]->text, "Kept");
  EXPECT_EQ(title(), sjis("キンデロ") + " *");
}

TEST_F(DivmakerDialog, ClosingWithChangesAndACancelledSaveKeepsTheDialog) {
  type(IDC_TEXT, "Kept");
  answers = {IDYES};
  runWithFileDialog(ID_APP_EXIT, "");  // the save dialog is cancelled
  ASSERT_TRUE(IsWindow(dlg->GetSafeHwnd()));
  EXPECT_EQ(dlg->m_nModalResult, -1);
  EXPECT_EQ(dlg->document().tabs[0]->text, "Kept");

  answers = {IDNO};
  command(ID_APP_EXIT);
  EXPECT_EQ(boxes.size(), 2u);
}

TEST_F(DivmakerDialog, EscapeNeverClosesTheDialog) {
  HWND hwnd = dlg->GetSafeHwnd();
  QTest::keyClick(widgetOf(dlg->GetDlgItem(IDC_TEXT)->GetSafeHwnd()), Qt::Key_Escape);
  pallux::ui::testing::settle();
  EXPECT_TRUE(IsWindow(hwnd));
  EXPECT_TRUE(boxes.empty());
}

TEST_F(DivmakerDialog, ThePreviewShowsTheSheetAndTheCurrentTab) {
  HWND preview = dlg->preview().GetSafeHwnd();
  RedrawWindow(preview, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  const QImage picture = pallux::ui::testing::screenshot(preview, "divmaker-preview.png");
  ASSERT_FALSE(picture.isNull());
  const int w = picture.width(), h = picture.height();
  const int d = static_cast<int>(w * 0.05);
  // Pale yellow around, a white sheet, a thin black frame (the preview has no focus).
  EXPECT_EQ(picture.pixelColor(d / 2 + 1, h / 2), QColor(0xFF, 0xFF, 0xE1));
  EXPECT_EQ(picture.pixelColor(w / 3, h / 2), QColor(Qt::white));
  EXPECT_EQ(picture.pixelColor(0, h / 2), QColor(Qt::black));
  EXPECT_EQ(picture.pixelColor(1, h / 2), QColor(0xFF, 0xFF, 0xE1));
  // The current tab's label is drawn in its tab beside the sheet: emptying it takes ink away.
  auto tabInk = [&](const QImage& image) {
    const int sheetRight = static_cast<int>((w - d) * 0.92);
    int dark = 0;
    for (int y = d; y < h - d; ++y)
      for (int x = sheetRight; x <= w - d; ++x) dark += qGray(image.pixel(x, y)) < 128;
    return dark;
  };
  type(IDC_TEXT, "");
  RedrawWindow(preview, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  const QImage blank = pallux::ui::testing::screenshot(preview, "divmaker-preview-blank.png");
  EXPECT_GT(tabInk(picture), tabInk(blank) + 5);
}

// A label in a vertical face ("@" and the face's name) written down the tab (direction 1) stands
// its full-width characters upright: the tab shows the horizontal face's character turned a
// quarter turn back.
TEST_F(DivmakerDialog, AVerticalFaceStandsFullWidthCharactersUpInATurnedTab) {
  HWND preview = dlg->preview().GetSafeHwnd();
  dlg->document().tabsPerSet = 1;  // one tall tab: the upright character is not cut
  const auto draw = [&](const char16_t* face, const char16_t* text) {
    CTabItem& tab = *dlg->document().tabs[0];
    tab.face = pallux::base::wideToAnsi(face);
    tab.text = pallux::base::wideToAnsi(text);
    tab.size = "40";
    tab.direction = kDirectionQuarterTurn;
    RedrawWindow(preview, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    return pallux::ui::testing::screenshot(
        preview, face[0] == u'@' ? "divmaker-vertical-face.png" : "divmaker-horizontal-face.png");
  };
  const QImage blank = draw(u"IPAGothic", u"");
  // The label's ink: what the text adds to the preview, cut to its bounding box.
  const auto tabInk = [&](const char16_t* face) {
    const QImage picture = draw(face, u"\uFF2C");  // full-width L
    const auto dark = [](const QImage& image, int x, int y) {
      return qGray(image.pixel(x, y)) < 128;
    };
    int left = picture.width(), top = picture.height(), right = -1, bottom = -1;
    for (int y = 0; y < picture.height(); ++y)
      for (int x = 0; x < picture.width(); ++x)
        if (dark(picture, x, y) && !dark(blank, x, y))
          left = std::min(left, x), right = std::max(right, x), top = std::min(top, y),
          bottom = std::max(bottom, y);
    return right < 0 ? QImage() : picture.copy(left, top, right - left + 1, bottom - top + 1);
  };
  const QImage lying = tabInk(u"\uFF2D\uFF33 \u30B4\u30B7\u30C3\u30AF");
  const QImage upright = tabInk(u"@\uFF2D\uFF33 \u30B4\u30B7\u30C3\u30AF");
  ASSERT_FALSE(lying.isNull());
  ASSERT_FALSE(upright.isNull());
  const QImage expected = lying.transformed(QTransform().rotate(-90));
  EXPECT_NEAR(upright.width(), expected.width(), 1);
  EXPECT_NEAR(upright.height(), expected.height(), 1);
  // Ink of one picture with no ink of the other within a pixel (the two are rasterized apart).
  const auto strays = [](const QImage& a, const QImage& b, int* ink) {
    const auto dark = [](const QImage& image, int x, int y) {
      return image.valid(x, y) && qGray(image.pixel(x, y)) < 128;
    };
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
      for (int x = 0; x < a.width(); ++x) {
        if (!dark(a, x, y)) continue;
        *ink += 1;
        bool near = false;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) near = near || dark(b, x + dx, y + dy);
        count += near ? 0 : 1;
      }
    return count;
  };
  int ink = 0, otherInk = 0;
  const int differing = strays(upright, expected, &ink) + strays(expected, upright, &otherInk);
  EXPECT_GT(ink, 20);
  EXPECT_LT(differing, ink / 10) << differing << " of " << ink;
}

TEST_F(DivmakerDialog, HelpOpensTheHelpFileBesideTheProgram) {
  pallux::shell::RecordingLauncher launcher;
  pallux::shell::setLauncher(&launcher);
  QTest::keyClick(widgetOf(dlg->GetDlgItem(IDC_TEXT)->GetSafeHwnd()), Qt::Key_F1);
  command(ID_HELP);  // the menu item
  const std::filesystem::path help = pallux::testing::testBinDir() / "divmaker.htm";
  ASSERT_EQ(launcher.requests.size(), 2u);
  for (const auto& request : launcher.requests) {
    EXPECT_TRUE(request.opener);
    EXPECT_EQ(request.args, std::vector<std::string>{help.string()});
  }
  // The file shipped is a page the desktop's opener shows, in the program's language.
  std::ifstream in(help, std::ios::binary);
  std::stringstream page;
  page << in.rdbuf();
  EXPECT_EQ(page.str().rfind("<!DOCTYPE html>", 0), 0u);
  EXPECT_NE(page.str().find("<title>キンデロ ヘルプ</title>"), std::string::npos);
  // Closing the editor tells the help window to close; that starts nothing.
  dlg->DestroyWindow();
  EXPECT_EQ(launcher.requests.size(), 2u);
  pallux::shell::setLauncher(nullptr);
}

// The icon's opaque pixels, found unchanged in an image with the icon's top left at (x, y).
::testing::AssertionResult showsIcon(const QImage& image, int x, int y, HICON icon) {
  QImage picture;
  if (!pallux::ui::imageOf(icon, IMAGE_ICON, &picture))
    return ::testing::AssertionFailure() << "no picture behind the icon";
  picture = picture.convertToFormat(QImage::Format_ARGB32);
  int opaque = 0;
  for (int py = 0; py < picture.height(); ++py)
    for (int px = 0; px < picture.width(); ++px) {
      const QColor want = picture.pixelColor(px, py);
      if (want.alpha() != 255) continue;
      ++opaque;
      const QColor got = image.pixelColor(x + px, y + py);
      if (got.rgb() != want.rgb())
        return ::testing::AssertionFailure()
               << "icon pixel " << px << "," << py << " shows as " << got.name().toStdString()
               << ", not " << want.name().toStdString();
    }
  if (opaque < 100) return ::testing::AssertionFailure() << "the icon is nearly empty";
  return ::testing::AssertionSuccess();
}

TEST_F(DivmakerDialog, TheProgramIconIsTheWindowsIconAndShowsWhenMinimised) {
  HWND hwnd = dlg->GetSafeHwnd();
  const HICON icon = LoadIconA(AfxGetResourceHandle(), MAKEINTRESOURCEA(IDI_DIVMAKER));
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(reinterpret_cast<HICON>(SendMessageA(hwnd, WM_GETICON, ICON_BIG, 0)), icon);
  EXPECT_EQ(reinterpret_cast<HICON>(SendMessageA(hwnd, WM_GETICON, ICON_SMALL, 0)), icon);
  EXPECT_EQ(reinterpret_cast<HICON>(SendMessageA(hwnd, WM_QUERYDRAGICON, 0, 0)), icon);

  // The dialog's own painting (its controls left out), the icon centred in the client area
  // when minimised and only then.
  QWidget* widget = widgetOf(hwnd);
  auto ownPainting = [&](const char* fileName) {
    QImage image(widget->size(), QImage::Format_ARGB32);
    image.fill(Qt::black);
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    image.save(QString::fromStdString(::testing::TempDir() + fileName));
    return image;
  };
  RECT client{};
  GetClientRect(hwnd, &client);
  const int top = widget->height() - client.bottom;  // below the menu bar
  const int x = (client.right - GetSystemMetrics(SM_CXICON) + 1) / 2;
  const int y = top + (client.bottom - GetSystemMetrics(SM_CYICON) + 1) / 2;
  EXPECT_FALSE(showsIcon(ownPainting("divmaker-restored.png"), x, y, icon));
  dlg->ShowWindow(SW_MINIMIZE);
  ASSERT_TRUE(dlg->IsIconic());
  EXPECT_TRUE(showsIcon(ownPainting("divmaker-minimised.png"), x, y, icon));
  dlg->ShowWindow(SW_RESTORE);
}

TEST_F(DivmakerDialog, TheAboutBoxShowsTheProgramIcon) {
  const HICON icon = LoadIconA(AfxGetResourceHandle(), MAKEINTRESOURCEA(IDI_DIVMAKER));
  bool seen = false;
  QTimer::singleShot(0, [&] {
    HWND about = activeDialog();
    HWND picture = GetDlgItem(about, IDC_ABOUT_ICON);
    seen = picture != nullptr;
    if (seen) {
      EXPECT_EQ(reinterpret_cast<HICON>(SendMessageA(picture, STM_GETICON, 0, 0)), icon);
      const QImage shown = pallux::ui::testing::screenshot(picture, "divmaker-about-icon.png");
      EXPECT_TRUE(showsIcon(shown, 0, 0, icon));
      pallux::ui::testing::screenshot(about, "divmaker-about.png");
    }
    SendMessageA(about, WM_COMMAND, IDOK, 0);
  });
  command(ID_APP_ABOUT);
  EXPECT_TRUE(seen) << "no icon control in the About box";
}

// The font name combo as the user works its list; faces of the test's own are added to the
// fonts found on the machine.
class DivmakerFontCombo : public DivmakerDialog {
 protected:
  void SetUp() override {
    DivmakerDialog::SetUp();
    for (const char* face :
         {"Face 1", "Face 1 Wide", "Face 2", "Face 3", "Face 4", "Face 5", "Face 6", "Face 7"})
      fonts().AddFace(face, {0, 1, ANSI_CHARSET});
  }
  CFontNameCombo& fonts() { return dlg->fontCombo(); }
  QComboBox* widget() { return qobject_cast<QComboBox*>(widgetOf(fonts().GetSafeHwnd())); }
  std::vector<std::string> recentGroup() {
    std::vector<std::string> out;
    for (int i = 0; i < fonts().GetCount() && fonts().GetItemData(i) == 1; ++i) {
      CString face;
      fonts().GetLBText(i, face);
      out.push_back(std::string(face));
    }
    return out;
  }
  // The entry of the face in the full list (not the recent group).
  int fullListEntry(const std::string& face) {
    for (int i = 0; i < fonts().GetCount(); ++i) {
      CString entry;
      fonts().GetLBText(i, entry);
      if (fonts().GetItemData(i) == 0 && std::string(entry) == face) return i;
    }
    return -1;
  }
  // Opens the list and moves the highlight to the entry.
  void highlight(int entry) {
    if (!widget()->view()->isVisible()) widget()->showPopup();
    widget()->view()->setCurrentIndex(widget()->model()->index(entry, 0));
  }
  // Opens the list, highlights the face and presses Enter.
  void choose(const std::string& face) {
    fonts().SetFocus();
    const int entry = fullListEntry(face);
    ASSERT_GE(entry, 0) << face;
    highlight(entry);
    QTest::keyClick(widget()->view(), Qt::Key_Return);
    pallux::ui::testing::settle();
  }
  void tick() { fonts().SendMessage(WM_TIMER, 1); }
};

TEST_F(DivmakerFontCombo, ChosenFacesGoToTheRecentGroup) {
  choose("Face 1");
  EXPECT_EQ(recentGroup(), std::vector<std::string>{"Face 1"});
  for (const char* face : {"Face 2", "Face 3", "Face 4", "Face 5", "Face 6"}) choose(face);
  EXPECT_EQ(recentGroup(),
            (std::vector<std::string>{"Face 6", "Face 5", "Face 4", "Face 3", "Face 2", "Face 1"}));
  // A seventh pushes the oldest out, which can then come back as a new entry.
  choose("Face 7");
  EXPECT_EQ(recentGroup(),
            (std::vector<std::string>{"Face 7", "Face 6", "Face 5", "Face 4", "Face 3", "Face 2"}));
  EXPECT_EQ(fonts().find("Face 1")->recent, 0);
  choose("Face 1");
  EXPECT_EQ(recentGroup(),
            (std::vector<std::string>{"Face 1", "Face 7", "Face 6", "Face 5", "Face 4", "Face 3"}));
  EXPECT_EQ(fullListEntry("Face 1") >= 0, true) << "the full list keeps every face";
}

TEST_F(DivmakerFontCombo, ChoosingARecentFaceAgainMovesThatVeryEntry) {
  choose("Face 1 Wide");
  choose("Face 1");
  choose("Face 2");
  choose("Face 1 Wide");
  EXPECT_EQ(recentGroup(), (std::vector<std::string>{"Face 1 Wide", "Face 2", "Face 1"}));
  EXPECT_EQ(fonts().GetCurSel(), 0);
}

TEST_F(DivmakerFontCombo, ThePopUpShowsTheHighlightedFaceBesideTheOpenList) {
  CFontPreviewPopup& popup = fonts().popup();
  ASSERT_NE(popup.GetSafeHwnd(), nullptr);
  EXPECT_FALSE(IsWindowVisible(popup.GetSafeHwnd()));
  tick();  // list closed: nothing
  EXPECT_FALSE(IsWindowVisible(popup.GetSafeHwnd()));

  const int first = fullListEntry(sjis("ＭＳ ゴシック"));
  ASSERT_GE(first, 0);
  highlight(first);
  tick();
  ASSERT_TRUE(IsWindowVisible(popup.GetSafeHwnd()));
  EXPECT_EQ(popup.face(), sjis("ＭＳ ゴシック"));
  RECT list{}, at{};
  fonts().SendMessage(CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&list));
  GetWindowRect(popup.GetSafeHwnd(), &at);
  EXPECT_EQ(at.left, list.right + 5);
  EXPECT_GT(at.right - at.left, 8);
  // The face's name in the face, on the tooltip colour.
  const QImage picture =
      pallux::ui::testing::screenshot(popup.GetSafeHwnd(), "divmaker-font-preview.png");
  const COLORREF tip = GetSysColor(COLOR_INFOBK);
  EXPECT_EQ(picture.pixelColor(2, 2), QColor(GetRValue(tip), GetGValue(tip), GetBValue(tip)));
  int dark = 0;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) dark += qGray(picture.pixel(x, y)) < 100 ? 1 : 0;
  EXPECT_GT(dark, 20);

  // The highlight moves on: so does the pop-up; the list closes: it goes.
  QTest::keyClick(widget()->view(), Qt::Key_Down);
  tick();
  CString next;
  fonts().GetLBText(first + 1, next);
  EXPECT_EQ(popup.face(), std::string(next));
  widget()->hidePopup();
  EXPECT_FALSE(IsWindowVisible(popup.GetSafeHwnd()));
}

TEST_F(DivmakerFontCombo, EntriesShowTheKindOfFontFromTheImageList) {
  const int entry = fullListEntry("Face 2");  // a TrueType face
  highlight(entry);
  pallux::ui::testing::settle();
  QAbstractItemView* view = widget()->view();
  const QImage picture = view->viewport()->grab().toImage();
  picture.save(QString::fromStdString(::testing::TempDir() + "divmaker-font-list.png"));
  const QRect item = view->visualRect(widget()->model()->index(entry, 0));
  // The blue T of the TrueType picture, drawn at the item's corner.
  EXPECT_EQ(picture.pixelColor(item.left() + 8, item.top() + 6), QColor(0, 0, 160));
  // Its mask colour never shows.
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x)
      ASSERT_NE(picture.pixelColor(x, y), QColor(255, 0, 255)) << x << "," << y;
  widget()->hidePopup();
}

// The open list draws every entry's name legibly: the highlighted entry on the highlight colour
// with its name written over it, and the letters of a name with their counters open (an "M" is
// no solid block).
TEST_F(DivmakerFontCombo, EntriesAreDrawnLegiblyWithTheHighlight) {
  fonts().AddFace("MMMM", {0, 1, ANSI_CHARSET});
  const int highlighted = fullListEntry("Face 2");
  const int plain = fullListEntry("MMMM");
  ASSERT_GE(highlighted, 0);
  ASSERT_GE(plain, 0);
  highlight(highlighted);
  QAbstractItemView* view = widget()->view();
  // The entry well down the list, below the height of the closed combo.
  view->scrollTo(widget()->model()->index(std::max(highlighted - 5, 0), 0),
                 QAbstractItemView::PositionAtTop);
  view->setFocus();  // the open list takes the keyboard, as it does for the user
  tick();            // the face's pop-up shows beside the list
  pallux::ui::testing::settle();
  QImage picture = view->viewport()->grab().toImage();
  picture.save(QString::fromStdString(::testing::TempDir() + "divmaker-font-highlight.png"));
  auto color = [](int index) {
    const COLORREF c = GetSysColor(index);
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
  };
  // The name's part of an entry (right of the picture of its kind).
  auto namePart = [&](int entry) {
    return view->visualRect(widget()->model()->index(entry, 0)).adjusted(17, 0, 0, 0) &
           picture.rect();
  };
  const QRect selected = namePart(highlighted);
  ASSERT_FALSE(selected.isEmpty());
  int background = 0, text = 0;
  const QColor highlightColor = color(COLOR_HIGHLIGHT);
  for (int y = selected.top(); y <= selected.bottom(); ++y)
    for (int x = selected.left(); x <= selected.right(); ++x) {
      const QColor c = picture.pixelColor(x, y);
      if (c == highlightColor) ++background;
      // Text: well away from the highlight, toward the highlight-text colour.
      if (std::abs(qGray(c.rgb()) - qGray(highlightColor.rgb())) > 60) ++text;
    }
  EXPECT_GT(background, selected.width() * selected.height() / 2) << "not highlighted";
  EXPECT_GT(text, 15) << "the highlighted name is not drawn";

  // "MMMM": the letters' counters stay open, so a good part of the box their ink spans is not
  // dark (an M drawn as a solid block fills it; a crisp M's two full stems and middle strokes
  // cover a little over half).
  view->scrollTo(widget()->model()->index(plain, 0));
  pallux::ui::testing::settle();
  picture = view->viewport()->grab().toImage();
  picture.save(QString::fromStdString(::testing::TempDir() + "divmaker-font-entries.png"));
  const QRect name = namePart(plain);
  ASSERT_FALSE(name.isEmpty());
  QRect ink;
  for (int y = name.top(); y <= name.bottom(); ++y)
    for (int x = name.left(); x <= name.right(); ++x)
      if (qGray(picture.pixel(x, y)) < 128) ink |= QRect(x, y, 1, 1);
  ASSERT_FALSE(ink.isEmpty()) << "the name is not drawn";
  int dark = 0;
  for (int y = ink.top(); y <= ink.bottom(); ++y)
    for (int x = ink.left(); x <= ink.right(); ++x) dark += qGray(picture.pixel(x, y)) < 128;
  const double filled = double(dark) / (ink.width() * ink.height());
  EXPECT_LT(filled, 0.7) << "the M are solid blocks";
  widget()->hidePopup();
}

// The face can be typed as well as chosen: a typed face that is in the list becomes the tab's
// face; one that is not is taken back when the user leaves the combo.
TEST_F(DivmakerFontCombo, AFaceCanBeTyped) {
  ASSERT_TRUE(widget()->isEditable()) << "a drop-down list, not a drop-down";
  auto typeFace = [&](const char* face) {
    widget()->setFocus();
    widget()->lineEdit()->selectAll();
    QTest::keyClicks(widget()->lineEdit(), face);
    pallux::ui::testing::settle();
  };
  typeFace("Face 3");
  CString shown;
  fonts().GetWindowText(shown);
  EXPECT_EQ(std::string(shown), "Face 3");
  type(IDC_TEXT, "A");  // leaving the combo; the change stores the tab
  fonts().GetWindowText(shown);
  EXPECT_EQ(std::string(shown), "Face 3");
  EXPECT_EQ(dlg->document().tabs[0]->face, "Face 3");

  typeFace("No such face");
  type(IDC_TEXT, "B");
  fonts().GetWindowText(shown);
  EXPECT_EQ(std::string(shown), "Face 3");
  EXPECT_EQ(dlg->document().tabs[0]->face, "Face 3");
}

// On a U.S. system a new document is in inches, on the tab paper the paper box offers (the model
// has only the A4 tab sheet); the lengths shown rounded in inches stay as stored until the user
// changes them.
class DivmakerDialogUS : public DivmakerDialog {
 protected:
  const char* measurementLocale() const override { return "en_US.UTF-8"; }
};

TEST_F(DivmakerDialogUS, StartsInInchesAndKeepsTheStoredLengths) {
  EXPECT_EQ(dlg->document().unit, kUnitInches);
  EXPECT_EQ(dlg->document().paper, 0);
  EXPECT_EQ(text(IDC_PAPER), sjis("A4タブ"));
  EXPECT_EQ(text(IDC_TOP), "1.30");
  EXPECT_EQ(text(IDC_GAP), "0.35");
  type(IDC_TEXT, "X");
  EXPECT_EQ(dlg->document().topMargin, 5445);
  EXPECT_EQ(dlg->document().gap, 1452);
  type(IDC_TOP, "1.5");
  EXPECT_EQ(dlg->document().topMargin, storedLength(1.5, kUnitInches));
  EXPECT_EQ(dlg->document().bottomMargin, 5445);
}

}  // namespace
}  // namespace pallux::tabsheet
