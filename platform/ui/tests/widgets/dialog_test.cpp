// Dialogs from templates, driven as a user drives them: typing, clicking, Tab, arrows, Enter,
// Escape, the close box and mnemonics; the template reader on both forms and on damaged bytes.
#include <QCheckBox>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

#include "platform/fonts/font_mapper.h"
#include "platform/ui/resources/dialog_template.h"
#include "platform/ui/tests/widgets/template_builder.h"
#include "platform/ui/tests/widgets/ui_fixture.h"

namespace pallux::ui::testing {
namespace {

// Builds one settings dialog as template bytes, creates it through the Win32 dialog calls and
// drives it with Qt events sent to the widgets behind the window handles. settingsProc notes what
// reaches it in the shared `probe`, which the tests read while the dialog runs and after it has
// ended. SetUp empties `probe`, and a test that opens several dialogs and compares what was
// recorded must empty it between them. runModal queues the driving code before it enters the
// blocking call, so that code has to end the dialog for the call to return. The last two tests
// give template bytes straight to parseDialogTemplate, with no window.
constexpr int kName = 101, kNameLabel = 100, kCheck = 102, kRadioA = 103, kRadioB = 104,
              kRadioC = 105, kApply = 106;

// The settings dialog of the tests: a label with a mnemonic, an edit, a check box, a group of
// three automatic radio buttons, and the OK, Cancel and Apply buttons.
DialogSpec settingsDialog(bool extended = false) {
  DialogSpec d;
  d.extended = extended;
  // Each row is class ordinal, class name, title, style, then x, y, width and height in dialog
  // units, and the id. The order matters: it is the tab order, the label must stand right before
  // the edit for its mnemonic to reach it, and BothFormsReadBack finds items by index. WS_GROUP on
  // "Un" opens the radio group and WS_GROUP on OK closes it, so the arrows stay within the three
  // radio buttons.
  d.items = {
      {kStatic, {}, u"&Nom :", SS_LEFT, 7, 7, 40, 8, kNameLabel},
      {kEdit, {}, u"", ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 50, 5, 100, 12, kName},
      {kButton, {}, u"&Activer", BS_AUTOCHECKBOX | WS_TABSTOP, 7, 22, 80, 10, kCheck},
      {kButton, {}, u"Un", BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 7, 36, 40, 10, kRadioA},
      {kButton, {}, u"Deux", BS_AUTORADIOBUTTON, 50, 36, 40, 10, kRadioB},
      {kButton, {}, u"Trois", BS_AUTORADIOBUTTON, 93, 36, 40, 10, kRadioC},
      {kButton, {}, u"OK", BS_DEFPUSHBUTTON | WS_GROUP | WS_TABSTOP, 7, 80, 45, 14, IDOK},
      {kButton, {}, u"Annuler", BS_PUSHBUTTON | WS_TABSTOP, 57, 80, 45, 14, IDCANCEL},
      {kButton,
       {},
       u"A&ppliquer",
       BS_PUSHBUTTON | WS_TABSTOP | WS_DISABLED,
       107,
       80,
       45,
       14,
       kApply},
  };
  return d;
}

// What the dialog procedure saw and kept.
struct Probe {
  // Set in WM_INITDIALOG and not cleared afterwards, so after a modal run it still holds the old
  // handle value for IsWindow to test.
  HWND dialog = nullptr;
  // Holds WM_SETFONT and WM_INITDIALOG alone, in order of arrival; the other messages are not
  // recorded here.
  std::vector<UINT> messages;
  std::vector<std::pair<int, int>> commands;  // id, code
  // Filled when OK ends the dialog; after a cancel it is still the empty string.
  char name[64] = "";
  UINT checked = 0;
  // Optional hook, called in WM_INITDIALOG after the edit has its initial text; an empty function
  // is skipped.
  std::function<void(HWND)> onInit;
  // Copies of the structures, because the pointer in lParam is good only while WM_HELP is being
  // handled.
  std::vector<HELPINFO> helps;
};
// Global because a dialog procedure is a plain function with no object of its own to write to; its
// lParam at creation already carries the initial text.
Probe probe;

INT_PTR CALLBACK settingsProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG:
      probe.dialog = dialog;
      probe.messages.push_back(msg);
      // lParam is the last argument of the create call, here the text the edit starts with.
      SetDlgItemTextA(dialog, kName, reinterpret_cast<const char*>(lParam));
      if (probe.onInit) probe.onInit(dialog);
      // TRUE leaves the initial focus to the dialog manager, which gives it to the first tab stop;
      // the first test relies on this.
      return TRUE;
    case WM_COMMAND:
      // The low word is the control's id and the high word the notification code. It is recorded
      // before anything ends the dialog, so the closing click is in the list too.
      probe.commands.push_back({LOWORD(wParam), HIWORD(wParam)});
      if (LOWORD(wParam) == IDOK) {
        // The controls are read before EndDialog, since they no longer exist by the time the modal
        // call returns to the test.
        GetDlgItemTextA(dialog, kName, probe.name, sizeof probe.name);
        probe.checked = IsDlgButtonChecked(dialog, kCheck);
        EndDialog(dialog, IDOK);
      } else if (LOWORD(wParam) == IDCANCEL) {
        // The Cancel button, Escape and the close box all arrive here as the command IDCANCEL.
        EndDialog(dialog, IDCANCEL);
      }
      return TRUE;
    case WM_SETFONT:
      probe.messages.push_back(msg);
      return FALSE;
    case WM_HELP:
      probe.helps.push_back(*reinterpret_cast<const HELPINFO*>(lParam));
      return TRUE;
    default:
      return FALSE;
  }
}

// The ids of the buttons the dialog procedure was told were clicked.
std::vector<int> clicks() {
  // An edit reports its changes through WM_COMMAND as well, so the code has to be compared.
  // BN_CLICKED is 0, which is also the high word of the IDCANCEL that Escape produces, so Escape
  // counts as a click on Cancel.
  std::vector<int> ids;
  for (auto [id, code] : probe.commands)
    if (code == BN_CLICKED) ids.push_back(id);
  return ids;
}

class Dialogs : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // Without this a test would find the commands and the stale handle of the test before it.
    probe = Probe{};
  }
  // Runs the dialog modally; `drive` runs inside its modal loop once it shows.
  INT_PTR runModal(const DialogSpec& spec, std::function<void()> drive, HWND owner = nullptr,
                   const char* initialName = "Imprimante") {
    // Kept in the fixture so that the bytes behind the DLGTEMPLATE pointer live through the whole
    // modal run.
    bytes_ = buildTemplate(spec);
    // A zero timer fires when an event loop next runs, and that is the dialog's own loop inside
    // the call below. Queued after that call, it would run only once the dialog had ended.
    QTimer::singleShot(0, [drive] { drive(); });
    return DialogBoxIndirectParamA(nullptr, reinterpret_cast<const DLGTEMPLATE*>(bytes_.data()),
                                   owner, settingsProc, reinterpret_cast<LPARAM>(initialName));
  }
  // Looks the control up through `probe.dialog`, so it works only after WM_INITDIALOG and while
  // that dialog exists.
  static QWidget* item(int id) { return widgetOf(GetDlgItem(probe.dialog, id)); }
  static void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    // The focus is read afresh for each key, so repeated Tabs go to whichever control the last one
    // reached. If the focus has no widget, the key goes to the dialog itself.
    QWidget* target = widgetOf(GetFocus());
    QTest::keyClick(target != nullptr ? target : widgetOf(probe.dialog), k, mods);
  }
  std::vector<BYTE> bytes_;
};

TEST_F(Dialogs, TypingAndClickingThenOk) {
  INT_PTR result = runModal(settingsDialog(), [] {
    ASSERT_NE(probe.dialog, nullptr);
    EXPECT_TRUE(IsWindowVisible(probe.dialog));
    EXPECT_EQ(GetFocus(), GetDlgItem(probe.dialog, kName)) << "the first tab stop has the focus";
    auto* edit = qobject_cast<QLineEdit*>(item(kName));
    ASSERT_NE(edit, nullptr);
    // Typing replaces the selection; without it the initial "Imprimante" would remain in the edit
    // along with the new text.
    edit->selectAll();
    QTest::keyClicks(edit, "Bureau 2");
    // An automatic check box toggles itself, so this click is enough for settingsProc to read
    // BST_CHECKED at OK.
    QTest::mouseClick(item(kCheck), Qt::LeftButton);
    QTest::mouseClick(item(IDOK), Qt::LeftButton);
  });
  EXPECT_EQ(result, IDOK);
  EXPECT_STREQ(probe.name, "Bureau 2");
  EXPECT_EQ(probe.checked, BST_CHECKED);
  // The comparison is exact: each of the two messages must come once, and in this order.
  EXPECT_EQ(probe.messages, (std::vector<UINT>{WM_SETFONT, WM_INITDIALOG}))
      << "the font comes before the initialisation";
  EXPECT_FALSE(IsWindow(probe.dialog)) << "a modal dialog is gone when it returns";
}

// Keys that end a dialog, from the control that has the focus.
TEST_F(Dialogs, KeysThatEndTheDialog) {
  struct Row {
    const char* name;
    int focusId;
    Qt::Key key;
    INT_PTR result;
  };
  for (Row row :
       {Row{"Enter in the edit presses the default button", kName, Qt::Key_Return, IDOK},
        Row{"Escape cancels", kName, Qt::Key_Escape, IDCANCEL},
        Row{"Enter on a push button presses that button", IDCANCEL, Qt::Key_Return, IDCANCEL},
        Row{"Space presses the focused button", IDCANCEL, Qt::Key_Space, IDCANCEL}}) {
    // SetUp runs once for the whole test, so each row needs its own empty record.
    probe = Probe{};
    INT_PTR result = runModal(settingsDialog(), [&] {
      // Moves the focus off the edit where the row asks for it. Enter on the focused "Annuler"
      // gives IDCANCEL although the template's default button is OK: a focused push button takes
      // Enter for itself.
      SetFocus(GetDlgItem(probe.dialog, row.focusId));
      key(row.key);
    });
    EXPECT_EQ(result, row.result) << row.name;
  }
}

TEST_F(Dialogs, TheCloseBoxCancels) {
  INT_PTR result = runModal(settingsDialog(), [] { widgetOf(probe.dialog)->close(); });
  EXPECT_EQ(result, IDCANCEL);
  // One entry exactly, so the procedure is told of the cancel once and not again while the window
  // closes.
  EXPECT_EQ(clicks(), (std::vector<int>{IDCANCEL}));
}

TEST_F(Dialogs, TabOrderFollowsTheTemplateAndSkipsDisabledControls) {
  std::vector<int> order;
  runModal(settingsDialog(), [&] {
    // Each round notes the focus and then presses Tab. Six rounds give name, check box, first
    // radio button, OK, Cancel and name again; the entry after the loop is the check box, where
    // the sixth Tab landed.
    for (int i = 0; i < 6; ++i) {
      order.push_back(GetDlgCtrlID(GetFocus()));
      key(Qt::Key_Tab);
    }
    order.push_back(GetDlgCtrlID(GetFocus()));
    // Qt reports Shift+Tab as a key of its own, Key_Backtab; it leads from the check box back to
    // the edit, the eighth entry.
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    order.push_back(GetDlgCtrlID(GetFocus()));
    EndDialog(probe.dialog, 0);
  });
  // kApply is disabled; the radio group is one stop; the order wraps round.
  EXPECT_EQ(order,
            (std::vector<int>{kName, kCheck, kRadioA, IDOK, IDCANCEL, kName, kCheck, kName}));
}

TEST_F(Dialogs, ArrowsMoveInARadioGroupAndCheckAsTheyGo) {
  std::vector<int> checked;
  runModal(settingsDialog(), [&] {
    SetFocus(GetDlgItem(probe.dialog, kRadioA));
    // From "Un", Right goes to "Deux", to "Trois" and round to "Un"; Left then goes back round to
    // "Trois".
    for (Qt::Key k : {Qt::Key_Right, Qt::Key_Right, Qt::Key_Right, Qt::Key_Left}) {
      key(k);
      // Notes each checked button and not just the first, so two checked at once would make the
      // list longer than four and fail the comparison.
      for (int id : {kRadioA, kRadioB, kRadioC})
        if (IsDlgButtonChecked(probe.dialog, id)) checked.push_back(id);
    }
    EndDialog(probe.dialog, 0);
  });
  EXPECT_EQ(checked, (std::vector<int>{kRadioB, kRadioC, kRadioA, kRadioC}))
      << "one button of the group is checked at a time, and the group wraps";
}

TEST_F(Dialogs, MnemonicsFocusTheLabelledControlAndPressButtons) {
  int focusAfterLabel = 0;
  runModal(settingsDialog(), [&] {
    // Starts away from the edit, which has the focus when the dialog opens; otherwise Alt+N could
    // do nothing and the test would still pass.
    SetFocus(GetDlgItem(probe.dialog, IDOK));
    // A static label can't take the focus, so its mnemonic passes it to the next control in the
    // template, the edit.
    key(Qt::Key_N, Qt::AltModifier);
    focusAfterLabel = GetDlgCtrlID(GetFocus());
    key(Qt::Key_A, Qt::AltModifier);  // "&Activer" toggles the check box
    key(Qt::Key_P, Qt::AltModifier);  // "A&ppliquer" is disabled: nothing
    EndDialog(probe.dialog, 0);
  });
  EXPECT_EQ(focusAfterLabel, kName);
  EXPECT_EQ(clicks(), (std::vector<int>{kCheck}));
}

TEST_F(Dialogs, TheOwnerIsDisabledWhileTheDialogRuns) {
  HWND owner = CreateWindowExA(0, "#32770", "owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300,
                               200, nullptr, nullptr, nullptr, nullptr);
  // Starts as TRUE so that the check below fails if the driving code never runs.
  BOOL enabledDuring = TRUE;
  runModal(
      settingsDialog(),
      [&] {
        enabledDuring = IsWindowEnabled(owner);
        EndDialog(probe.dialog, 7);
      },
      owner);
  EXPECT_FALSE(enabledDuring);
  EXPECT_TRUE(IsWindowEnabled(owner));
  DestroyWindow(owner);
}

TEST_F(Dialogs, ControlsSitAtTheirDialogUnitPositions) {
  for (bool extended : {false, true}) {
    auto bytes = buildTemplate(settingsDialog(extended));
    HWND dialog =
        CreateDialogIndirectParamA(nullptr, reinterpret_cast<const DLGTEMPLATE*>(bytes.data()),
                                   nullptr, settingsProc, reinterpret_cast<LPARAM>("x"));
    ASSERT_NE(dialog, nullptr);
    // The edit's template row is x 50, y 5, 100 wide and 12 high, so its edges in dialog units are
    // 50, 5, 50 + 100 = 150 and 5 + 12 = 17. MapDialogRect turns them into pixels in place.
    RECT expected{50, 5, 150, 17};
    ASSERT_TRUE(MapDialogRect(dialog, &expected));
    QRect got = widgetOf(GetDlgItem(dialog, kName))->geometry();
    EXPECT_EQ(got, QRect(expected.left, expected.top, expected.right - expected.left,
                         expected.bottom - expected.top))
        << (extended ? "DIALOGEX" : "DIALOG");
    RECT client;
    GetClientRect(dialog, &client);
    // A template's size is that of the client area without the frame, so the mapped 160 by 100
    // units are compared with GetClientRect, whose left and top are 0.
    RECT size{0, 0, 160, 100};
    MapDialogRect(dialog, &size);
    EXPECT_EQ(client.right, size.right);
    EXPECT_EQ(client.bottom, size.bottom);
    // The low word of the answer is the button's id; the high word DC_HASDEFID says that there is
    // a default button at all.
    EXPECT_EQ(SendMessageA(dialog, DM_GETDEFID, 0, 0), MAKELRESULT(IDOK, DC_HASDEFID));
    char text[16];
    GetDlgItemTextA(dialog, kNameLabel, text, sizeof text);
    // The window text keeps the ampersand for programs that read it back; only the label's
    // displayed text, checked next, drops it.
    EXPECT_STREQ(text, "&Nom :");
    auto* label = qobject_cast<QLabel*>(widgetOf(GetDlgItem(dialog, kNameLabel)));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QStringLiteral("Nom :")) << "the mnemonic marker is not shown";
    DestroyWindow(dialog);
  }
}

TEST_F(Dialogs, ChangingTheDefaultButtonMovesEnter) {
  INT_PTR result = runModal(settingsDialog(), [] {
    SendMessageA(probe.dialog, DM_SETDEFID, IDCANCEL, 0);
    EXPECT_EQ(LOWORD(SendMessageA(probe.dialog, DM_GETDEFID, 0, 0)), IDCANCEL);
    EXPECT_TRUE(qobject_cast<QPushButton*>(item(IDCANCEL))->isDefault());
    EXPECT_FALSE(qobject_cast<QPushButton*>(item(IDOK))->isDefault());
    // Enter on a focused push button presses that button whatever the default is, so the focus
    // must be in the edit for this to test the default.
    SetFocus(GetDlgItem(probe.dialog, kName));
    key(Qt::Key_Return);
  });
  EXPECT_EQ(result, IDCANCEL);
}

// The dialog manager keeps its default button itself: focus moving over the buttons never
// sends the dialog procedure DM_SETDEFID, whose number programs also use for their own messages.
std::vector<UINT> defIdSeen;
// Notes the one message and passes everything on to settingsProc, so the dialog otherwise behaves
// as in the other tests.
INT_PTR CALLBACK defIdProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == DM_SETDEFID) defIdSeen.push_back(msg);
  return settingsProc(dialog, msg, wParam, lParam);
}

TEST_F(Dialogs, FocusMovingOverButtonsSendsTheProcedureNoSetDefId) {
  // This list is not part of `probe`, so SetUp does not empty it.
  defIdSeen.clear();
  auto bytes = buildTemplate(settingsDialog());
  HWND dialog =
      CreateDialogIndirectParamA(nullptr, reinterpret_cast<const DLGTEMPLATE*>(bytes.data()),
                                 nullptr, defIdProc, reinterpret_cast<LPARAM>("x"));
  ASSERT_NE(dialog, nullptr);
  ShowWindow(dialog, SW_SHOW);
  // Goes from button to edit to button, so the default has to move to the focused button and back
  // to OK on the way.
  for (int id : {IDCANCEL, kName, IDOK, IDCANCEL}) SetFocus(GetDlgItem(dialog, id));
  for (int i = 0; i < 4; ++i) {
    // The same movement by keyboard: IsDialogMessageA gets a Tab addressed to the control that has
    // the focus at that moment, so each round starts where the last one ended.
    MSG tab{GetFocus(), WM_KEYDOWN, VK_TAB, 0, 0, {0, 0}};
    IsDialogMessageA(dialog, &tab);
  }
  settle();
  EXPECT_TRUE(defIdSeen.empty());
  DestroyWindow(dialog);
}

// A program subclassing a template's control through the A form gets ANSI text and hands it on
// with CallWindowProcA; the control keeps the whole text.
WNDPROC editBefore = nullptr;
// `editBefore` must be called through CallWindowProc and not directly: what SetWindowLongPtr
// returns may be a handle that only CallWindowProc understands, for instance when the old
// procedure is of the other text form.
LRESULT CALLBACK ansiSubclass(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return CallWindowProcA(editBefore, hwnd, msg, wParam, lParam);
}
// The counterpart for the W form. The A and W calls must not be mixed here, because each tells the
// system which kind of text the messages carry.
LRESULT CALLBACK wideSubclass(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return CallWindowProcW(editBefore, hwnd, msg, wParam, lParam);
}

TEST_F(Dialogs, SubclassedTemplateEditKeepsTheWholeTextInEitherForm) {
  for (bool wide : {false, true}) {
    auto bytes = buildTemplate(settingsDialog());
    HWND dialog =
        CreateDialogIndirectParamA(nullptr, reinterpret_cast<const DLGTEMPLATE*>(bytes.data()),
                                   nullptr, settingsProc, reinterpret_cast<LPARAM>("x"));
    ASSERT_NE(dialog, nullptr);
    HWND edit = GetDlgItem(dialog, kName);
    // The form of this call decides whether the window counts as Unicode from now on, which
    // IsWindowUnicode confirms for both rounds.
    editBefore = reinterpret_cast<WNDPROC>(
        wide ? SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(wideSubclass))
             : SetWindowLongPtrA(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ansiSubclass)));
    EXPECT_EQ(IsWindowUnicode(edit) != FALSE, wide);
    // Two characters are enough to show a mix-up: "20" in UTF-16 is the bytes 32 00 30 00, and
    // read as ANSI it ends after the "2".
    SetWindowTextA(edit, "20");
    char ansi[16] = {};
    GetWindowTextA(edit, ansi, sizeof ansi);
    EXPECT_STREQ(ansi, "20") << (wide ? "W" : "A");
    // A different text from the first, so a value left over from the A call cannot pass for this
    // one.
    SetWindowTextW(edit, u"59");
    char16_t text[16] = {};
    GetWindowTextW(edit, text, 16);
    EXPECT_EQ(std::u16string(text), u"59") << (wide ? "W" : "A");
    EXPECT_EQ(qobject_cast<QLineEdit*>(widgetOf(edit))->text(), QStringLiteral("59"));
    // The original procedure is put back before the window goes, so the messages of its
    // destruction no longer pass through the subclass.
    SetWindowLongPtrA(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(editBefore));
    DestroyWindow(dialog);
  }
}

TEST_F(Dialogs, ModelessDialogsTakeKeysThroughIsDialogMessage) {
  auto bytes = buildTemplate(settingsDialog());
  HWND dialog = CreateDialogIndirectParamA(
      nullptr, reinterpret_cast<const DLGTEMPLATE*>(bytes.data()), nullptr, settingsProc, 0);
  ASSERT_NE(dialog, nullptr);
  // The message is addressed to a control inside the dialog, which is enough for it to count as
  // the dialog's own; Escape then becomes the IDCANCEL command.
  MSG escape{GetDlgItem(dialog, kName), WM_KEYDOWN, VK_ESCAPE, 0, 0, {0, 0}};
  EXPECT_TRUE(IsDialogMessageA(dialog, &escape));
  EXPECT_EQ(clicks(), (std::vector<int>{IDCANCEL}));
  // With no window in the message the answer is FALSE, which tells a program's message loop to
  // dispatch the message itself.
  MSG other{nullptr, WM_KEYDOWN, VK_ESCAPE, 0, 0, {0, 0}};
  EXPECT_FALSE(IsDialogMessageA(dialog, &other)) << "not a message of the dialog";
  DestroyWindow(dialog);
}

TEST_F(Dialogs, F1AsksTheDialogForHelpAboutTheFocusedControl) {
  auto bytes = buildTemplate(settingsDialog());
  HWND dialog = CreateDialogIndirectParamA(
      nullptr, reinterpret_cast<const DLGTEMPLATE*>(bytes.data()), nullptr, settingsProc, 0);
  ASSERT_NE(dialog, nullptr);
  ShowWindow(dialog, SW_SHOW);
  struct Case {
    int focus;
    Qt::KeyboardModifiers mods;
    bool asked;
  };
  const Case cases[] = {
      {kName, Qt::NoModifier, true},
      {kCheck, Qt::NoModifier, true},
      {kName, Qt::ShiftModifier, false},  // Shift+F1 is not a help request
      {kName, Qt::ControlModifier, false},
  };
  for (const Case& c : cases) {
    // Each case counts its own requests: exactly one for plain F1, none with Shift or Ctrl.
    probe.helps.clear();
    HWND control = GetDlgItem(dialog, c.focus);
    SetFocus(control);
    QTest::keyClick(widgetOf(control), Qt::Key_F1, c.mods);
    ASSERT_EQ(probe.helps.size(), c.asked ? 1u : 0u) << "control " << c.focus;
    if (!c.asked) continue;
    const HELPINFO& info = probe.helps[0];
    EXPECT_EQ(info.cbSize, sizeof(HELPINFO));
    EXPECT_EQ(info.iContextType, HELPINFO_WINDOW);
    // The structure names the control that had the focus, by id and by handle, although the
    // dialog's procedure receives it.
    EXPECT_EQ(info.iCtrlId, c.focus);
    EXPECT_EQ(info.hItemHandle, control);
  }
  // A top-level window hands the request to its owner.
  probe.helps.clear();
  // For a WS_POPUP window the parent argument names the owner, so the window is top-level and F1
  // in it has to travel to the dialog as its owner.
  HWND owned = CreateWindowExA(0, "STATIC", "Aide", WS_POPUP | WS_VISIBLE, 0, 0, 50, 20, dialog,
                               nullptr, nullptr, nullptr);
  ASSERT_NE(owned, nullptr);
  QTest::keyClick(widgetOf(owned), Qt::Key_F1);
  ASSERT_EQ(probe.helps.size(), 1u);
  EXPECT_EQ(probe.helps[0].hItemHandle, owned);
  // The window was created without a menu or id, so the control id in the request is 0.
  EXPECT_EQ(probe.helps[0].iCtrlId, 0);
  // Destroyed before the dialog, because destroying an owner also destroys the windows it owns.
  DestroyWindow(owned);
  DestroyWindow(dialog);
}

TEST_F(Dialogs, DialogUnitsComeFromTheFont) {
  DialogSpec small = settingsDialog();
  DialogSpec large = settingsDialog();
  large.pointSize = 16;
  auto a = buildTemplate(small);
  auto b = buildTemplate(large);
  HWND da = CreateDialogIndirectParamA(nullptr, reinterpret_cast<const DLGTEMPLATE*>(a.data()),
                                       nullptr, settingsProc, 0);
  HWND db = CreateDialogIndirectParamA(nullptr, reinterpret_cast<const DLGTEMPLATE*>(b.data()),
                                       nullptr, settingsProc, 0);
  // The same 100 by 100 units go through both dialogs. Only greater-than is checked, as the exact
  // pixels depend on the metrics of the font in use.
  RECT ra{0, 0, 100, 100}, rb{0, 0, 100, 100};
  MapDialogRect(da, &ra);
  MapDialogRect(db, &rb);
  EXPECT_GT(rb.right, ra.right);
  EXPECT_GT(rb.bottom, ra.bottom);
  EXPECT_GT(LOWORD(GetDialogBaseUnits()), 0);
  DestroyWindow(da);
  DestroyWindow(db);
}

// A template naming the old dialog face shows in the installed face the font mapper gives that
// name, the face a program's own GDI font of that name draws in, at the template's size.
TEST_F(Dialogs, TemplateFontsShowInTheFaceTheFontMapperGives) {
  DialogSpec spec = settingsDialog();
  spec.face = u"MS Sans Serif";
  auto bytes = buildTemplate(spec);
  HWND dialog = CreateDialogIndirectParamA(
      nullptr, reinterpret_cast<const DLGTEMPLATE*>(bytes.data()), nullptr, settingsProc, 0);
  ASSERT_NE(dialog, nullptr);
  pallux::fonts::FontRequest request;
  request.faceName = u"MS Sans Serif";
  const auto mapped = pallux::fonts::MapFont(request);
  ASSERT_TRUE(mapped);
  const QFont shown = widgetOf(dialog)->font();
  // QFontInfo reports the family really used, not the one asked for, so a silent fallback to
  // another face would show up here.
  EXPECT_EQ(QFontInfo(shown).family().toStdString(),
            QString::fromStdU16String(mapped->ownFamily).toStdString());
  // 8 points are 8 × 96 / 72 = 10.67 pixels, rounded to 11.
  EXPECT_EQ(shown.pixelSize(), 11) << "8 points at 96 dots per inch";
  DestroyWindow(dialog);
}

TEST(DialogTemplates, BothFormsReadBack) {
  for (bool extended : {false, true}) {
    DialogSpec spec = settingsDialog(extended);
    // The settings dialog has nine items, so these two become items 9 and 10. This one gives its
    // class by name instead of by ordinal, and its id 70000 does not fit in 16 bits.
    spec.items.push_back({0, u"msctls_trackbar32", u"", WS_TABSTOP, 1, 2, 3, 4, 70000, 0});
    // The last field gives the title as the ordinal 112 instead of a text, as a template does for
    // an icon resource.
    spec.items.push_back({kStatic, {}, {}, SS_ICON, 0, 0, 0, 0, 9, 112});
    auto bytes = buildTemplate(spec);
    std::string error;
    auto t = parseDialogTemplate(bytes, &error);
    ASSERT_TRUE(t) << error;
    EXPECT_EQ(t->extended, extended);
    EXPECT_EQ(t->title, u"Essai");
    EXPECT_EQ(t->face, u"DejaVu Sans");
    EXPECT_EQ(t->pointSize, 8);
    ASSERT_EQ(t->items.size(), spec.items.size());
    EXPECT_EQ(t->items[1].id, static_cast<DWORD>(kName));
    EXPECT_EQ(t->items[1].windowClass.ordinal, kEdit);
    EXPECT_EQ(t->items[0].title.name, u"&Nom :");
    EXPECT_EQ(t->items[9].windowClass.name, u"msctls_trackbar32");
    // In the plain form the id is cut to its low 16 bits: 70000 − 65536 = 4464.
    EXPECT_EQ(t->items[9].id, extended ? 70000u : 70000u & 0xFFFF)
        << "ids are 32 bits only in the extended form";
    EXPECT_TRUE(t->items[10].title.isOrdinal);
    EXPECT_EQ(t->items[10].title.ordinal, 112);
  }
}

TEST(DialogTemplates, CutShortOrDamagedTemplatesFailCleanly) {
  for (bool extended : {false, true}) {
    auto bytes = buildTemplate(settingsDialog(extended));
    // Tries each length from 0 to one byte short of the whole. Each must be refused with an error
    // text, so the last byte of a template counts as much as the first.
    for (std::size_t n = 0; n < bytes.size(); ++n) {
      std::string error;
      auto t = parseDialogTemplate(std::span<const BYTE>(bytes.data(), n), &error);
      EXPECT_FALSE(t) << "cut at " << n;
      EXPECT_FALSE(error.empty());
    }
  }
  auto bytes = buildTemplate(settingsDialog(true));
  // The extended form begins with its version number, low byte first, so this changes 1 to 2 and
  // leaves the rest of the template intact.
  bytes[0] = 2;  // version 2 does not exist
  std::string error;
  EXPECT_FALSE(parseDialogTemplate(bytes, &error));
  // The error must speak of the version, so that a refusal for some other reason does not pass.
  EXPECT_NE(error.find("version"), std::string::npos);
}

}  // namespace
}  // namespace pallux::ui::testing
