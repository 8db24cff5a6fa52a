// The tab-sheet editor driven as a user drives it, on offscreen widgets with the program's own
// resources: the first document, units, typing values, the tab list, the file commands through
// the file dialogs (a document made, saved, reopened), refused files and closing with changes.
// Message boxes are answered through the platform's seam and recorded.
#include <QLineEdit>
#include <QTest>
#include <QTimer>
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
#include "platform/ui/commdlg.h"
#include "platform/ui/tests/widgets/ui_fixture.h"
#include "tabsheet/src/divmaker_dlg.h"
#include "tabsheet/src/resource.h"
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

// On a U.S. system a new document is in inches on the other tab paper; the lengths shown rounded
// in inches stay as stored until the user changes them.
class DivmakerDialogUS : public DivmakerDialog {
 protected:
  const char* measurementLocale() const override { return "en_US.UTF-8"; }
};

TEST_F(DivmakerDialogUS, StartsInInchesAndKeepsTheStoredLengths) {
  EXPECT_EQ(dlg->document().unit, kUnitInches);
  EXPECT_EQ(dlg->document().paper, 1);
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
