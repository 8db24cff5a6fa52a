// The file and print dialogs, driven as a user drives them: typing a name or picking it from
// the list, changing the file type and the folder, the checks before OK (a missing file, a file
// to replace, a page range) answered through the message-box seam, a module's own template with
// a hook, the wide forms, and what the dialogs hand back (paths, device names and settings, a
// printer device context). Files live on the platform's drive under a fresh root.
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/lasterror.h"
#include "platform/framework/common_dialogs.h"
#include "platform/fs/directory.h"
#include "platform/fs/file.h"
#include "platform/fs/path.h"
#include "platform/fs/profile.h"
#include "platform/loader/module.h"
#include "platform/spooler/winspool.h"
#include "platform/ui/tests/widgets/template_builder.h"
#include "platform/ui/tests/widgets/ui_fixture.h"
#include "tests/support/temp_root.h"

namespace pallux::ui::testing {
namespace {

// Texts of the message boxes raised during a test, in order. The answerer installed by SetUp
// appends to it, and the save test clears it again before each row.
std::vector<std::string> boxes;
// The answer given to every message box. It is read when a box opens, so a test sets it before it
// runs the dialog.
int boxAnswer = IDOK;

// The spooler's structures and calls take mutable char pointers. Nothing may write through the
// result, since changing a string literal is undefined.
char* s(const char* text) {
  return const_cast<char*>(text);
}

// Leaves an empty file at path. A failed ASSERT returns from this helper alone: the failure is
// recorded, but the caller goes on.
void makeFile(const char* path) {
  HANDLE h =
      CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE) << path;
  // The file was opened with share mode 0, which keeps other openers out, so the handle is given
  // up at once.
  CloseHandle(h);
}

// The controls of a dialog.
QLineEdit* edit(HWND dialog, int id) {
  // The cast yields null for a widget of another class; type() turns that into a failed assertion.
  return qobject_cast<QLineEdit*>(widgetOf(GetDlgItem(dialog, id)));
}
// Replaces a field's text through the widget itself, so that its change signals fire as they do
// for a user.
void type(HWND dialog, int id, const QString& text) {
  QLineEdit* e = edit(dialog, id);
  ASSERT_NE(e, nullptr);
  e->setFocus();
  e->selectAll();
  // The old text goes first, so the new one replaces it: "old" typed over "nowhere\x.wjq" leaves
  // just "old".
  QTest::keyClick(e, Qt::Key_Delete);
  // Letters beyond ASCII come as an input method would commit them.
  bool ascii = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
  // all_of is true for an empty text, which then sends no keys and leaves the field cleared.
  if (ascii)
    QTest::keyClicks(e, text);
  else
    e->insert(text);
}
// Clicks synchronously: the dialog has handled the click when this returns, so the next line can
// look at its effect. A button that opens a modal dialog would block here, which is what
// pressOpening is for.
void press(HWND dialog, int id) {
  QTest::mouseClick(widgetOf(GetDlgItem(dialog, id)), Qt::LeftButton);
}
// A click that opens a modal dialog of its own: made from the event loop, so that the next step
// runs inside that dialog's loop.
void pressOpening(HWND dialog, int id) {
  // The QPointer turns null if the button is destroyed before the timer fires, so a dialog that
  // has closed in between is skipped.
  QTimer::singleShot(0, [button = QPointer<QWidget>(widgetOf(GetDlgItem(dialog, id)))] {
    if (button) QTest::mouseClick(button, Qt::LeftButton);
  });
}
std::vector<std::string> listed(HWND dialog, int id) {
  std::vector<std::string> out;
  HWND list = GetDlgItem(dialog, id);
  auto n = SendMessageA(list, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i) {
    // LB_GETTEXT is told no buffer size, so the buffer must hold the longest entry; MAX_PATH
    // covers the names these tests create.
    char text[MAX_PATH] = "";
    SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
    out.push_back(text);
  }
  return out;
}
// A selection in a combo box or list box as the user makes it (the notification included).
void choose(HWND dialog, int id, int index, bool combo) {
  HWND control = GetDlgItem(dialog, id);
  SendMessageA(control, combo ? CB_SETCURSEL : LB_SETCURSEL, static_cast<WPARAM>(index), 0);
  // CB_SETCURSEL and LB_SETCURSEL notify nobody. Without this message the dialog would not learn
  // that the selection changed.
  SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, combo ? CBN_SELCHANGE : LBN_SELCHANGE),
               reinterpret_cast<LPARAM>(control));
}
// LBN_DBLCLK carries no index, so the entry is selected first and the dialog finds it from the
// current selection.
void doubleClick(HWND dialog, int id, int index) {
  HWND control = GetDlgItem(dialog, id);
  SendMessageA(control, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
  SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, LBN_DBLCLK), reinterpret_cast<LPARAM>(control));
}

// Gives each test the folder C:\docs holding a.wjq, b.txt and old\c.wjq, makes it the current
// directory, and records message boxes while answering them from boxAnswer.
class CommonDialogs : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // These globals outlive a test, so what an earlier one left is dropped here.
    boxes.clear();
    boxAnswer = IDOK;
    setMessageBoxAnswerer([](const MessageBoxRequest& r) {
      // The request's text is UTF-16; it is kept as UTF-8 to compare with the plain literals in
      // the tests.
      boxes.push_back(QString::fromStdU16String(r.text).toStdString());
      return boxAnswer;
    });
    // CreateDirectoryA makes one level only, so the parent comes before the child and both before
    // their files.
    CreateDirectoryA("C:\\docs", nullptr);
    CreateDirectoryA("C:\\docs\\old", nullptr);
    makeFile("C:\\docs\\a.wjq");
    makeFile("C:\\docs\\b.txt");
    makeFile("C:\\docs\\old\\c.wjq");
    // Relative names resolve against this folder, which is how a typed "neu" becomes
    // C:\docs\neu.WJQ.
    SetCurrentDirectoryA("C:\\docs");
  }
  void TearDown() override {
    // An empty answerer takes the recorder out again, so it does not stay in place after the test.
    setMessageBoxAnswerer({});
    UiTest::TearDown();
  }
  // Built before SetUp runs and destroyed after TearDown, so the files last for the whole test.
  // PrintDialogs also puts its port's output file in it.
  pallux::testing::TempRoot root_;
};

// Labels and patterns separated by bars and closed by a double bar. In cmb1 *.wjq is index 0 and
// *.* is index 1, whereas nFilterIndex counts from 1.
constexpr const char* kFilter = "Telquist Kindelo files (*.wjq)|*.wjq|All files (*.*)|*.*||";

TEST_F(CommonDialogs, OpenListsTheChosenTypeAndTakesAPickedFile) {
  CFileDialog dlg(TRUE, "WJQ", nullptr, OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY,
                  kFilter);
  std::vector<std::string> first, all, folders;
  // Starts as true, so the test also fails if the step never runs.
  bool readOnlyShown = true;
  // The lists are gathered while the dialog is up, because its controls are gone after DoModal,
  // and are compared afterwards.
  INT_PTR result = runModal([&] { return dlg.DoModal(); }, {[&](HWND d) {
                              first = listed(d, lst1);
                              folders = listed(d, lst2);
                              readOnlyShown = IsWindowVisible(GetDlgItem(d, chx1));
                              // Changing the type refills lst1 at once: *.* adds b.txt to a.wjq.
                              choose(d, cmb1, 1, true);
                              all = listed(d, lst1);
                              // Index 0 of the refilled list is a.wjq. The pick alone, with
                              // nothing typed, must be enough for OK.
                              choose(d, lst1, 0, false);
                              press(d, IDOK);
                            }});
  EXPECT_EQ(first, std::vector<std::string>{"a.wjq"});
  EXPECT_EQ(all, (std::vector<std::string>{"a.wjq", "b.txt"}));
  EXPECT_EQ(folders, (std::vector<std::string>{"..", "old"}));
  EXPECT_FALSE(readOnlyShown);
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(std::string(dlg.GetPathName()), "C:\\docs\\a.wjq");
  EXPECT_EQ(std::string(dlg.GetFileName()), "a.wjq");
  EXPECT_EQ(std::string(dlg.GetFileExt()), "wjq");
  EXPECT_EQ(std::string(dlg.GetFileTitle()), "a");
  // Index 1 in the combo box is filter 2 here.
  EXPECT_EQ(dlg.m_ofn.nFilterIndex, 2u);
  EXPECT_TRUE(boxes.empty());
}

// What OK does with what was typed: patterns filter, folders are entered, missing files are
// refused, and the default extension is added to a bare name.
TEST_F(CommonDialogs, OpenChecksWhatWasTyped) {
  CFileDialog dlg(TRUE, "WJQ", nullptr, OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY,
                  kFilter);
  std::vector<std::string> filtered, inOld;
  INT_PTR result = runModal([&] { return dlg.DoModal(); }, {[&](HWND d) {
                              // A pattern is no file name: OK refills the list with the matches
                              // and leaves the dialog open.
                              type(d, edt1, "*.txt");
                              press(d, IDOK);
                              filtered = listed(d, lst1);
                              // The default extension is added before the file is looked for,
                              // which is why the box names missing.WJQ.
                              type(d, edt1, "missing");
                              press(d, IDOK);
                              // This name has an extension, so none is added, and the absent
                              // folder is reported rather than the absent file.
                              type(d, edt1, "nowhere\\x.wjq");
                              press(d, IDOK);
                              // A folder's name makes OK enter it, and the names typed after this
                              // are relative to it.
                              type(d, edt1, "old");
                              press(d, IDOK);
                              type(d, edt1, "*.wjq");
                              press(d, IDOK);
                              inOld = listed(d, lst1);
                              // "c" becomes c.WJQ and passes the existence check although the file
                              // is c.wjq, as names are matched without regard to case.
                              type(d, edt1, "c");
                              press(d, IDOK);
                            }});
  EXPECT_EQ(filtered, std::vector<std::string>{"b.txt"});
  EXPECT_EQ(inOld, std::vector<std::string>{"c.wjq"});
  // Just the two refusals raised a box; the patterns, the folder and the final name passed
  // silently.
  EXPECT_EQ(boxes, (std::vector<std::string>{
                       "C:\\docs\\missing.WJQ\nFile not found.\nCheck the file name and try again.",
                       "C:\\docs\\nowhere\\x.wjq\nPath does not exist.\nCheck the path and try "
                       "again."}));
  EXPECT_EQ(result, IDOK);
  // The path keeps the case of the default extension, not the case on the drive.
  EXPECT_EQ(std::string(dlg.GetPathName()), "C:\\docs\\old\\c.WJQ");
}

TEST_F(CommonDialogs, SaveAsksBeforeReplacingAFile) {
  struct Row {
    const char* name;
    const char* typed;
    int answer;
    INT_PTR result;
    // Compared only in rows that end in IDOK.
    const char* path;
    // How many message boxes the row must raise.
    std::size_t prompts;
  };
  // "neu" with the extension added names no existing file, so its IDYES is set but never asked
  // for. The other rows name a.wjq, which SetUp made.
  for (Row row : {Row{"a new file is not asked about", "neu", IDYES, IDOK, "C:\\docs\\neu.WJQ", 0},
                  Row{"Yes replaces", "a.wjq", IDYES, IDOK, "C:\\docs\\a.wjq", 1},
                  Row{"No keeps the dialog open", "a.wjq", IDNO, IDCANCEL, "", 1}}) {
    boxes.clear();
    boxAnswer = row.answer;
    CFileDialog dlg(FALSE, "WJQ", nullptr, OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY, kFilter);
    INT_PTR result = runModal([&] { return dlg.DoModal(); }, {[&](HWND d) {
                                                                type(d, edt1, row.typed);
                                                                press(d, IDOK);
                                                              },
                                                              [&](HWND d) {
                                                                // This step serves the dialog that stays open after
                                                                // No. Where OK has closed the dialog there is
                                                                // nothing left to cancel, and the null check allows
                                                                // for that.
                                                                if (d != nullptr)
                                                                  press(d, IDCANCEL);
                                                              }});
    EXPECT_EQ(result, row.result) << row.name;
    EXPECT_EQ(boxes.size(), row.prompts) << row.name;
    if (row.prompts > 0) {
      EXPECT_EQ(boxes[0], "C:\\docs\\a.wjq already exists.\nDo you want to replace it?");
    }
    if (row.result == IDOK) {
      EXPECT_EQ(std::string(dlg.GetPathName()), row.path) << row.name;
    }
  }
}

TEST_F(CommonDialogs, AStartingPatternFiltersAndAStartingFolderIsEntered) {
  // One starting name does two jobs: its folder part is entered, and its pattern stays in the name
  // field as the filter.
  CFileDialog dlg(TRUE, nullptr, "old\\*.wjq", OFN_HIDEREADONLY, "Tous (*.*)|*.*||");
  std::vector<std::string> files;
  std::string name;
  runModal([&] { return dlg.DoModal(); }, {[&](HWND d) {
             files = listed(d, lst1);
             name = edit(d, edt1)->text().toStdString();
             press(d, IDCANCEL);
           }});
  EXPECT_EQ(files, std::vector<std::string>{"c.wjq"});
  EXPECT_EQ(name, "*.wjq");
}

TEST_F(CommonDialogs, FailuresAreToldByTheExtendedError) {
  // Eight bytes are too few for the path typed below, yet leave room for the 16-bit size that is
  // returned in its place.
  char file[8] = "";
  OPENFILENAMEA ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.lpstrFile = file;
  ofn.nMaxFile = sizeof file;
  // The flag promises a hook while lpfnHook is still null.
  ofn.Flags = OFN_ENABLEHOOK;
  EXPECT_FALSE(GetOpenFileNameA(&ofn));
  EXPECT_EQ(CommDlgExtendedError(), CDERR_NOHOOK);

  // Flags is assigned, not added to, so the hook flag is gone and the search for the template is
  // what fails.
  ofn.Flags = OFN_ENABLETEMPLATE;
  ofn.lpTemplateName = MAKEINTRESOURCEA(999);
  EXPECT_FALSE(GetOpenFileNameA(&ofn));
  EXPECT_EQ(CommDlgExtendedError(), CDERR_FINDRESFAILURE);

  // With both features off the dialog does open, and the call fails only when the name has to be
  // copied out.
  ofn.Flags = 0;
  BOOL ok = runModal([&] { return GetSaveFileNameA(&ofn); }, {[&](HWND d) {
                       type(d, edt1, "longname.txt");
                       press(d, IDOK);
                     }});
  EXPECT_FALSE(ok);
  EXPECT_EQ(CommDlgExtendedError(), FNERR_BUFFERTOOSMALL);
  WORD needed = 0;
  // When the buffer is too short, its first two bytes hold the size needed; memcpy reads them
  // without relying on the alignment of a char array.
  std::memcpy(&needed, file, sizeof needed);
  // C:\docs\longname.txt has 20 characters, so 21 with the terminator.
  EXPECT_EQ(needed, std::string("C:\\docs\\longname.txt").size() + 1) << "the room it needs";

  // Cancelling returns FALSE just as a failure does; only the zero from CommDlgExtendedError tells
  // them apart. It also shows that the error of the previous call is not kept.
  ok = runModal([&] { return GetOpenFileNameA(&ofn); }, {[&](HWND d) { press(d, IDCANCEL); }});
  EXPECT_FALSE(ok);
  EXPECT_EQ(CommDlgExtendedError(), 0u) << "the user cancelled";
}

TEST_F(CommonDialogs, TheWideFormReturnsWideNames) {
  char16_t file[MAX_PATH] = u"";
  char16_t title[MAX_PATH] = u"";
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.lpstrFile = file;
  // The wide form counts its sizes in characters; sizeof would promise twice the room there is.
  ofn.nMaxFile = MAX_PATH;
  ofn.lpstrFileTitle = title;
  ofn.nMaxFileTitle = MAX_PATH;
  // Each string ends in a null and the list in one more, which the literal's own terminator
  // supplies.
  ofn.lpstrFilter = u"Journal (*.log)\0*.log\0";
  ofn.lpstrDefExt = u"log";
  BOOL ok = runModal([&] { return GetSaveFileNameW(&ofn); }, {[&](HWND d) {
                       type(d, edt1, QStringLiteral("été"));
                       press(d, IDOK);
                     }});
  ASSERT_TRUE(ok);
  EXPECT_EQ(std::u16string(file), u"C:\\docs\\été.log");
  EXPECT_EQ(std::u16string(title), u"été.log");
  EXPECT_EQ(ofn.nFileOffset, 8);
  EXPECT_EQ(ofn.nFileExtension, 12);
}

// ---- the old-style dialog with a module's template and a hook ------------------------------

struct HookLog {
  // The dialog as WM_INITDIALOG gave it; the test drives this window.
  HWND dialog = nullptr;
  LPARAM initParam = 0;
  // The wParam is the list's identifier; the lParam packs the index in its low word and the kind
  // of change in its high word.
  std::vector<std::pair<WPARAM, LPARAM>> selections;
  int fileOks = 0;
  // Counted down by each file-OK message: with 1 the first name is refused and the second goes
  // through.
  int refuseFileOk = 1;
  std::vector<int> commands;
} hookLog;

UINT_PTR CALLBACK installHook(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Registered messages get their numbers at run time. Registering the same string as the dialog
  // gives the same number, and the static keeps it for later calls.
  static const UINT selChanged = RegisterWindowMessageA(LBSELCHSTRINGA);
  static const UINT fileOk = RegisterWindowMessageA(FILEOKSTRINGA);
  if (msg == WM_INITDIALOG) {
    hookLog.dialog = dialog;
    hookLog.initParam = lParam;
    // The test finds the button still disabled later, so nothing in the dialog's own start may
    // enable it after this.
    EnableWindow(GetDlgItem(dialog, 1026), FALSE);
    return TRUE;
  }
  // Only noted: the function goes on to return 0, which leaves the selection to the dialog.
  if (msg == selChanged) hookLog.selections.push_back({wParam, lParam});
  if (msg == fileOk) {
    ++hookLog.fileOks;
    // The old value is tested: 1 refuses the name and leaves 0, then 0 lets the next one pass. A
    // nonzero result keeps the dialog open.
    if (hookLog.refuseFileOk-- > 0) return 1;
  }
  if (msg == WM_COMMAND && LOWORD(wParam) == 1026) {
    hookLog.commands.push_back(1026);
    // TRUE claims the command, so the dialog does not handle it as well.
    return TRUE;
  }
  return 0;
}

TEST_F(CommonDialogs, AHookedTemplateGetsItsMessagesAndMayRefuseAName) {
  DialogSpec spec;
  spec.cx = 240;
  spec.cy = 150;
  spec.title = u"Installation de polices PCL";
  spec.items = {
      {kListBox, {}, u"", LBS_SORT | LBS_NOTIFY | WS_VSCROLL | WS_BORDER, 6, 20, 90, 60, lst1},
      {kListBox, {}, u"", LBS_SORT | LBS_NOTIFY | WS_VSCROLL | WS_BORDER, 110, 20, 90, 60, lst2},
      {kComboBox, {}, u"", CBS_DROPDOWNLIST | WS_VSCROLL, 110, 90, 90, 60, cmb2},
      {kEdit, {}, u"", ES_AUTOHSCROLL | WS_BORDER, 6, 6, 90, 12, edt1},
      {kComboBox, {}, u"", CBS_DROPDOWNLIST | WS_VSCROLL, 6, 90, 90, 40, cmb1},
      {kButton, {}, u"Installer", BS_PUSHBUTTON, 206, 40, 30, 14, 1026},
      {kButton, {}, u"OK", BS_DEFPUSHBUTTON, 206, 6, 30, 14, IDOK},
      {kButton, {}, u"Annuler", BS_PUSHBUTTON, 206, 22, 30, 14, IDCANCEL},
  };
  std::vector<BYTE> bytes = buildTemplate(spec);
  // The log is global, so a fresh one also sets refuseFileOk back to 1.
  hookLog = HookLog{};
  char file[MAX_PATH] = "";
  OPENFILENAMEA ofn{};
  ofn.lStructSize = sizeof ofn;
  // With OFN_ENABLETEMPLATEHANDLE this field carries a template in memory instead of a module, so
  // bytes must live until the call returns.
  ofn.hInstance = reinterpret_cast<HINSTANCE>(bytes.data());
  ofn.lpstrFile = file;
  ofn.nMaxFile = sizeof file;
  ofn.lpstrFilter = "Polices (*.wjq)\0*.wjq\0";
  ofn.Flags = OFN_ENABLEHOOK | OFN_ENABLETEMPLATEHANDLE | OFN_LONGNAMES;
  ofn.lpfnHook = installHook;
  bool installEnabled = true;
  std::vector<std::string> oldFiles;
  BOOL ok = runModal([&] { return GetOpenFileNameA(&ofn); }, {[&](HWND) {
                       // No control takes the focus: the dialog is the one the hook saw.
                       HWND d = hookLog.dialog;
                       installEnabled = IsWindowEnabled(GetDlgItem(d, 1026));
                       doubleClick(d, lst2, 1);  // "old"
                       oldFiles = listed(d, lst1);
                       choose(d, lst1, 0, false);
                       // The hook disabled this button, and a click on a disabled button does
                       // nothing.
                       EnableWindow(GetDlgItem(d, 1026), TRUE);
                       press(d, 1026);
                       press(d, IDOK);  // refused by the hook once
                       press(d, IDOK);
                     }});
  EXPECT_EQ(hookLog.initParam, reinterpret_cast<LPARAM>(&ofn));
  EXPECT_FALSE(installEnabled) << "the hook's start ran after the dialog's own";
  EXPECT_EQ(oldFiles, std::vector<std::string>{"c.wjq"});
  // One message for the folder and one for the pick; the assertion guards the indexing that
  // follows.
  ASSERT_EQ(hookLog.selections.size(), 2u);
  EXPECT_EQ(hookLog.selections[0].first, static_cast<WPARAM>(lst2)) << "the folder changed";
  EXPECT_EQ(hookLog.selections[1],
            (std::pair<WPARAM, LPARAM>{lst1, MAKELPARAM(0, CD_LBSELCHANGE)}));
  EXPECT_EQ(hookLog.commands, std::vector<int>{1026});
  EXPECT_EQ(hookLog.fileOks, 2);
  EXPECT_TRUE(ok);
  EXPECT_STREQ(file, "C:\\docs\\old\\c.wjq");
}

// ---- print dialog ----------------------------------------------------------------------------

class PrintDialogs : public CommonDialogs {
 protected:
  // Adds a driver, a port and two printers on top of the files. A printer names its port and its
  // driver, so those two must be there first.
  void SetUp() override {
    CommonDialogs::SetUp();
    // info keeps just a pointer into this string, so it must live until AddPrinterDriverA has
    // returned.
    std::string driver = (pallux::testing::testBinDir() / "gditestdrv.so").string();
    DRIVER_INFO_2A info{
        3, s("Test Driver"), s("Linux x86-64"), s(driver.c_str()), s("C:\\test.phd"), s("")};
    ASSERT_TRUE(AddPrinterDriverA(nullptr, 2, reinterpret_cast<BYTE*>(&info)));
    ASSERT_EQ(
        pallux::spooler::addPort("FILE:", "Local Port", (root_.path() / "printed.prn").string()),
        ERROR_SUCCESS);
    // Bureau is added first and so takes index 0 in the printer lists, although Atelier sorts
    // before it.
    for (const char* name : {"Bureau", "Atelier"}) {
      PRINTER_INFO_2A p{};
      p.pPrinterName = s(name);
      p.pPortName = s("FILE:");
      p.pDriverName = s("Test Driver");
      p.pComment = s("2e etage");
      HANDLE h = AddPrinterA(nullptr, 2, reinterpret_cast<BYTE*>(&p));
      ASSERT_NE(h, nullptr);
      ClosePrinter(h);
    }
    // The profile entry names the default printer as name, driver and port. Atelier is second in
    // the list, so a test can tell the default from the first entry.
    WriteProfileStringA("windows", "device", "Atelier,Test Driver,FILE:");
  }
  static std::string deviceOf(HGLOBAL names) {
    auto* n = static_cast<const DEVNAMES*>(GlobalLock(names));
    // wDeviceOffset counts characters from the start of the block. The name is copied while the
    // block is locked, as the pointer must not be used after the unlock.
    std::string device = reinterpret_cast<const char*>(n) + n->wDeviceOffset;
    GlobalUnlock(names);
    return device;
  }
};

TEST_F(PrintDialogs, ThePageRangeIsCheckedAndTheChosenPrinterComesBack) {
  PRINTDLGA pd{};
  pd.lStructSize = sizeof pd;
  // PD_RETURNDC asks for a device context in hDC, and PD_NOSELECTION greys the Selection choice,
  // rad2.
  pd.Flags = PD_RETURNDC | PD_NOSELECTION;
  pd.nMinPage = 1;
  pd.nMaxPage = 5;
  pd.nFromPage = 1;
  pd.nToPage = 5;
  pd.nCopies = 1;
  std::string shownPrinter;
  bool selectionEnabled = true;
  BOOL ok = runModal([&] { return PrintDlgA(&pd); },
                     {[&](HWND d) {
                        char name[64] = "";
                        GetDlgItemTextA(d, cmb4, name, sizeof name);
                        shownPrinter = name;
                        selectionEnabled = IsWindowEnabled(GetDlgItem(d, rad2));
                        choose(d, cmb4, 0, true);  // "Bureau" (the list is in the spooler's order)
                        type(d, edt1, "2");
                        // 9 is above nMaxPage, so OK raises the box and the dialog stays open for
                        // the second step.
                        type(d, edt2, "9");
                        press(d, IDOK);
                      },
                      [&](HWND d) {
                        // Only the upper page is mended; the 2 from the first step is still in its
                        // field, which gives 2 to 3.
                        type(d, edt2, "3");
                        type(d, edt3, "2");
                        press(d, chx2);
                        press(d, IDOK);
                      }});
  EXPECT_EQ(shownPrinter, "Atelier") << "the default printer is chosen first";
  EXPECT_FALSE(selectionEnabled);
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  EXPECT_EQ(boxes,
            std::vector<std::string>{
                "This value is not within the page range.\nEnter a number between 1 and 5."});
  ASSERT_TRUE(ok);
  // No radio button was pressed. Only these three bits are compared, because Flags also carries
  // what the caller passed in.
  EXPECT_EQ(pd.Flags & (PD_PAGENUMS | PD_SELECTION | PD_COLLATE), PD_PAGENUMS | PD_COLLATE)
      << "typing a page chose the range";
  EXPECT_EQ(pd.nFromPage, 2);
  EXPECT_EQ(pd.nToPage, 3);
  EXPECT_EQ(pd.nCopies, 2);
  EXPECT_EQ(deviceOf(pd.hDevNames), "Bureau");
  EXPECT_NE(pd.hDC, nullptr);
  // After OK the device context and the global blocks are the caller's to release; hDevMode may be
  // null.
  DeleteDC(pd.hDC);
  GlobalFree(pd.hDevNames);
  if (pd.hDevMode != nullptr) GlobalFree(pd.hDevMode);
}

TEST_F(PrintDialogs, TheDefaultsComeWithoutADialogAndCancelReturnsNothing) {
  CPrintDialog defaults(FALSE);
  ASSERT_TRUE(defaults.GetDefaults());
  EXPECT_EQ(std::string(defaults.GetDeviceName()), "Atelier");
  // The driver name is winspool, not the name the driver was added under.
  EXPECT_EQ(std::string(defaults.GetDriverName()), "winspool");
  EXPECT_EQ(std::string(defaults.GetPortName()), "FILE:");
  GlobalFree(defaults.m_pd.hDevNames);
  if (defaults.m_pd.hDevMode != nullptr) GlobalFree(defaults.m_pd.hDevMode);

  CPrintDialog dlg(FALSE);
  INT_PTR result = runModal([&] { return dlg.DoModal(); }, {[&](HWND d) { press(d, IDCANCEL); }});
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  // Nothing comes back after a cancel, so there is nothing to free.
  EXPECT_EQ(dlg.m_pd.hDevNames, nullptr);
}

TEST_F(PrintDialogs, DocumentPropertiesMergeWhatTheProgramNamesAndRefuseBadCalls) {
  HANDLE printer = nullptr;
  ASSERT_TRUE(OpenPrinterA(s("Bureau"), &printer, nullptr));
  // Without buffers and with mode 0 the call returns the bytes needed, which can exceed
  // sizeof(DEVMODEA) because a driver may append data of its own.
  const LONG size = DocumentPropertiesA(nullptr, printer, s("Bureau"), nullptr, nullptr, 0);
  ASSERT_GE(size, static_cast<LONG>(sizeof(DEVMODEA)));
  std::vector<BYTE> out(static_cast<std::size_t>(size));
  auto* dm = reinterpret_cast<DEVMODEA*>(out.data());
  // Fills the record with the printer's defaults; the merge below works on the same buffer.
  ASSERT_EQ(DocumentPropertiesA(nullptr, printer, s("Bureau"), dm, nullptr, DM_OUT_BUFFER), IDOK);
  EXPECT_STREQ(reinterpret_cast<const char*>(dm->dmDeviceName), "Bureau");
  const SHORT copiesBefore = dm->dmCopies;

  // Only the fields the program's record names are taken over.
  DEVMODEA program{};
  program.dmSize = sizeof program;
  // Only the orientation is announced, so the 42 copies set below must not come through.
  program.dmFields = DM_ORIENTATION;
  program.dmOrientation = DMORIENT_LANDSCAPE;
  program.dmCopies = 42;
  ASSERT_EQ(DocumentPropertiesA(nullptr, printer, s("Bureau"), dm, &program,
                                DM_IN_BUFFER | DM_OUT_BUFFER),
            IDOK);
  EXPECT_EQ(dm->dmOrientation, DMORIENT_LANDSCAPE);
  EXPECT_TRUE(dm->dmFields & DM_ORIENTATION);
  EXPECT_EQ(dm->dmCopies, copiesBefore);

  // By name alone, without a handle.
  EXPECT_EQ(DocumentPropertiesA(nullptr, nullptr, s("Bureau"), nullptr, nullptr, 0), size);
  struct Bad {
    HANDLE printer;
    DEVMODEA* output;
    DWORD mode;
    DWORD error;
  };
  // The first row passes a value that is no open printer, the second asks for output without
  // giving a buffer.
  for (const Bad& b : {Bad{reinterpret_cast<HANDLE>(0x7777), nullptr, 0, ERROR_INVALID_HANDLE},
                       Bad{printer, nullptr, DM_OUT_BUFFER, ERROR_INVALID_PARAMETER}}) {
    // Cleared, so an error left by an earlier call cannot pass for the expected one.
    SetLastError(0);
    EXPECT_EQ(DocumentPropertiesA(nullptr, b.printer, nullptr, b.output, nullptr, b.mode), -1);
    EXPECT_EQ(GetLastError(), b.error);
  }
  ClosePrinter(printer);
}

// The print-setup form: the printer, its orientation, and Properties opening the document
// settings, whose answer comes back in the settings the form hands back.
TEST_F(PrintDialogs, PrintSetupChoosesThePrinterAndItsDocumentSettings) {
  CPrintDialog setup(TRUE);
  std::string title, propertiesTitle;
  bool landscapeAfterProperties = false, objectHeldTheForm = false;
  LRESULT papers = -1, sources = -1;
  INT_PTR result = runModal([&] { return setup.DoModal(); },
                            {[&](HWND d) {
                               char text[64] = "";
                               GetWindowTextA(d, text, sizeof text);
                               title = text;
                               objectHeldTheForm = setup.m_hWnd == d;
                               // The test driver names no papers or sources.
                               papers = SendMessageA(GetDlgItem(d, cmb2), CB_GETCOUNT, 0, 0);
                               sources = SendMessageA(GetDlgItem(d, cmb3), CB_GETCOUNT, 0, 0);
                               screenshot(d, "pallux-print-setup.png");
                               choose(d, cmb1, 0, true);  // "Bureau"
                               // Properties runs its own modal loop inside the click, so a direct
                               // press would not return until that dialog had closed.
                               pressOpening(d, psh2);     // Properties: a dialog of its own
                             },
                             [&](HWND d) {
                               char text[64] = "";
                               GetWindowTextA(d, text, sizeof text);
                               propertiesTitle = text;
                               screenshot(d, "pallux-document-properties.png");
                               press(d, rad2);  // Landscape
                               // 0 is below the smallest number of copies, so OK raises the box
                               // and this dialog stays open for the next step.
                               type(d, edt1, "0");
                               press(d, IDOK);
                             },
                             [&](HWND d) {
                               type(d, edt1, "3");  // the copies box said no to 0
                               press(d, IDOK);
                             },
                             [&](HWND d) {
                               // Back in the setup form. The test never touched this form's own
                               // rad2, so the check mark comes from the answer of Properties.
                               landscapeAfterProperties =
                                   IsDlgButtonChecked(d, rad2) == BST_CHECKED;
                               press(d, IDOK);
                             }});
  EXPECT_EQ(title, "Print Setup");
  EXPECT_TRUE(objectHeldTheForm) << "the framework's object takes the setup form's messages";
  EXPECT_EQ(papers, 0);
  EXPECT_EQ(sources, 0);
  EXPECT_EQ(propertiesTitle, "Document Properties");
  EXPECT_EQ(boxes, std::vector<std::string>{"Enter a number of copies between 1 and 9999."});
  EXPECT_TRUE(landscapeAfterProperties) << "the form shows what Properties chose";
  ASSERT_EQ(result, IDOK);
  EXPECT_EQ(std::string(setup.GetDeviceName()), "Bureau");
  ASSERT_NE(setup.m_pd.hDevMode, nullptr);
  const auto* dm = static_cast<const DEVMODEA*>(GlobalLock(setup.m_pd.hDevMode));
  EXPECT_STREQ(reinterpret_cast<const char*>(dm->dmDeviceName), "Bureau");
  EXPECT_EQ(dm->dmOrientation, DMORIENT_LANDSCAPE);
  // The test types copies in Properties alone, so the 3 has travelled through the form into the
  // returned block.
  EXPECT_EQ(dm->dmCopies, 3);
  GlobalUnlock(setup.m_pd.hDevMode);
  GlobalFree(setup.m_pd.hDevMode);
  GlobalFree(setup.m_pd.hDevNames);

  // Cancelling the properties leaves the form's settings as they were.
  CPrintDialog again(TRUE);
  result = runModal([&] { return again.DoModal(); }, {[&](HWND d) { pressOpening(d, psh2); },
                                                      [&](HWND d) {
                                                        press(d, rad2);
                                                        press(d, IDCANCEL);
                                                      },
                                                      [&](HWND d) { press(d, IDOK); }});
  ASSERT_EQ(result, IDOK);
  // No printer was picked this time, so the default one comes back.
  EXPECT_EQ(std::string(again.GetDeviceName()), "Atelier");
  if (again.m_pd.hDevMode != nullptr) {
    const auto* kept = static_cast<const DEVMODEA*>(GlobalLock(again.m_pd.hDevMode));
    EXPECT_NE(kept->dmOrientation, DMORIENT_LANDSCAPE);
    GlobalUnlock(again.m_pd.hDevMode);
    GlobalFree(again.m_pd.hDevMode);
  }
  GlobalFree(again.m_pd.hDevNames);
}

// A print dialog class of the program's own, on its own template: its message map sees the
// dialog's messages; OK is still the common dialog's.
class CTabPrintDialog : public CPrintDialog {
 public:
  CTabPrintDialog() : CPrintDialog(FALSE, PD_RETURNDC) {}
  BOOL OnInitDialog() override {
    // The base start runs first, so the control is changed last and its state stands.
    BOOL r = CPrintDialog::OnInitDialog();
    GetDlgItem(cmb4)->EnableWindow(FALSE);
    return r;
  }
  // Button 2000 belongs to this template, so a note shows that its click reached the class's own
  // message map.
  void OnNote() { notes.push_back("note"); }
  std::vector<std::string> notes;
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CTabPrintDialog, CPrintDialog)
ON_BN_CLICKED(2000, OnNote)
END_MESSAGE_MAP()

TEST_F(PrintDialogs, AProgramsPrintDialogClassRunsOnItsTemplate) {
  DialogSpec spec;
  spec.title = u"印刷";
  spec.items = {
      {kComboBox, {}, u"", CBS_DROPDOWNLIST | WS_VSCROLL, 6, 6, 100, 60, cmb4},
      {kButton, {}, u"すべて(&A)", BS_AUTORADIOBUTTON | WS_GROUP, 6, 24, 60, 10, rad1},
      {kButton, {}, u"ﾍﾟｰｼﾞ指定(&G)", BS_AUTORADIOBUTTON, 6, 36, 60, 10, rad3},
      {kEdit, {}, u"", WS_BORDER, 70, 36, 20, 12, edt1},
      {kEdit, {}, u"", WS_BORDER, 94, 36, 20, 12, edt2},
      {kEdit, {}, u"", WS_BORDER, 70, 52, 20, 12, edt3},
      {kButton, {}, u"Note", BS_PUSHBUTTON, 6, 70, 40, 14, 2000},
      {kButton, {}, u"OK", BS_DEFPUSHBUTTON, 110, 70, 40, 14, IDOK},
      {kButton, {}, u"ｷｬﾝｾﾙ", BS_PUSHBUTTON, 110, 86, 40, 14, IDCANCEL},
  };
  std::vector<BYTE> bytes = buildTemplate(spec);
  // PD_ENABLEPRINTTEMPLATEHANDLE takes a global memory handle in hPrintTemplate, so the template
  // is copied into a block. The test frees it once the dialog has closed.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  std::memcpy(GlobalLock(block), bytes.data(), bytes.size());
  GlobalUnlock(block);
  CTabPrintDialog dlg;
  // Added to the flags, so PD_RETURNDC from the constructor remains and a device context comes
  // back.
  dlg.m_pd.Flags |= PD_ENABLEPRINTTEMPLATEHANDLE | PD_NOSELECTION;
  dlg.m_pd.hPrintTemplate = block;
  dlg.m_pd.nMinPage = dlg.m_pd.nFromPage = 1;
  dlg.m_pd.nMaxPage = dlg.m_pd.nToPage = 4;
  bool printerListEnabled = true;
  INT_PTR result = runModal([&] { return dlg.DoModal(); }, {[&](HWND) {
                              HWND d = dlg.m_hWnd;  // the object holds the dialog
                              ASSERT_NE(d, nullptr);
                              printerListEnabled = IsWindowEnabled(GetDlgItem(d, cmb4));
                              press(d, 2000);
                              press(d, IDOK);
                            }});
  GlobalFree(block);
  EXPECT_EQ(result, IDOK);
  EXPECT_FALSE(printerListEnabled) << "the class's own start ran";
  EXPECT_EQ(dlg.notes, std::vector<std::string>{"note"});
  // No page was typed and no radio button pressed, so everything is printed.
  EXPECT_TRUE(dlg.PrintAll());
  EXPECT_EQ(std::string(dlg.GetDeviceName()), "Atelier");
  EXPECT_NE(dlg.GetPrinterDC(), nullptr);
  EXPECT_EQ(dlg.m_hWnd, nullptr) << "the object let go of the dialog";
  DeleteDC(dlg.GetPrinterDC());
  GlobalFree(dlg.m_pd.hDevNames);
  if (dlg.m_pd.hDevMode != nullptr) GlobalFree(dlg.m_pd.hDevMode);
}

}  // namespace
}  // namespace pallux::ui::testing
