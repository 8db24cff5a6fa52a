// Framework dialogs driven as a user drives them: data exchange in both directions, refused
// values, the notification lock-out while values are exchanged, messages that controls send
// their dialog (scrolling, notifications, owner drawing) and the control objects' own handling
// of them, state handlers on menus and controls, keys through PreTranslateMessage, and the
// dialog's initial list data.
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/framework/dialog.h"
#include "platform/framework/winapp.h"
#include "platform/ui/tests/widgets/template_builder.h"
#include "platform/ui/tests/widgets/ui_fixture.h"

namespace pallux::ui::testing {
namespace {

// kRadioA to kRadioC must stay consecutive, because GetCheckedRadioButton searches the range
// between its two arguments.
constexpr int kName = 101, kCount = 102, kEnabled = 103, kRadioA = 104, kRadioB = 105,
              kRadioC = 106, kPaper = 107, kFace = 108, kLevel = 109, kSpin = 110, kList = 111,
              kLater = 112, kDrawn = 113, kApply = 114;
// kNew has a handler in the dialog, kAppCommand only in the application object, and kNeverHandled
// in neither.
constexpr UINT kNew = 57600, kNeverHandled = 57601, kAppCommand = 57602;

// The number is given at run time, so the message map names this variable instead of a constant.
const UINT kRefreshMessage = RegisterWindowMessageA("PalluxFrameworkRefresh");

// A settings dialog: every kind of exchanged control, OK and Cancel.
std::vector<BYTE> settingsTemplate() {
  DialogSpec d;
  d.cx = 240;
  d.cy = 180;
  // WS_GROUP on A opens the radio group and on the first combo box closes it, so DDX_Radio counts
  // A, B and C as 0, 1 and 2.
  d.items = {
      {kEdit, {}, u"", ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 60, 5, 100, 12, kName},
      {kEdit, {}, u"", ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 60, 20, 40, 12, kCount},
      {kButton, {}, u"Actif", BS_AUTOCHECKBOX | WS_TABSTOP, 7, 36, 60, 10, kEnabled},
      {kButton, {}, u"A", BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 7, 50, 30, 10, kRadioA},
      {kButton, {}, u"B", BS_AUTORADIOBUTTON, 40, 50, 30, 10, kRadioB},
      {kButton, {}, u"C", BS_AUTORADIOBUTTON, 73, 50, 30, 10, kRadioC},
      {kComboBox,
       {},
       u"",
       CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP | WS_GROUP,
       7,
       64,
       80,
       60,
       kPaper},
      {kComboBox, {}, u"", CBS_DROPDOWN | WS_VSCROLL | WS_TABSTOP, 100, 64, 80, 60, kFace},
      {0, u"msctls_trackbar32", u"", TBS_AUTOTICKS | WS_TABSTOP, 7, 80, 100, 16, kLevel},
      {0, u"msctls_updown32", u"", 0, 110, 80, 10, 14, kSpin},
      {kListBox, {}, u"", LBS_NOTIFY | WS_BORDER | WS_VSCROLL, 130, 80, 60, 40, kList},
      {kEdit, {}, u"", ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 7, 100, 40, 12, kLater},
      {kButton, {}, u"OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 60, 160, 45, 14, IDOK},
      {kButton, {}, u"Annuler", BS_PUSHBUTTON | WS_TABSTOP, 110, 160, 45, 14, IDCANCEL},
      {kButton, {}, u"Appliquer", BS_PUSHBUTTON | WS_TABSTOP, 160, 160, 45, 14, kApply},
  };
  return buildTemplate(d);
}

// What the handlers of the dialog and of the application did, in order.
std::vector<std::string> events;
std::vector<std::string> messageBoxes;

class CSettingsDlg : public CDialog {
 public:
  // The template is only handed over here; the window is made by DoModal, or by CreateIndirect in
  // the modeless tests.
  explicit CSettingsDlg(const std::vector<BYTE>& bytes) {
    InitModalIndirect(reinterpret_cast<LPCDLGTEMPLATEA>(bytes.data()));
  }
  // Starting values that the first transfer puts into the controls. m_choice and m_paper count
  // from 0, so 2 is button C and 1 is the entry "Lettre".
  CString m_name = "Bureau";
  int m_count = 3;
  int m_enabled = 1;
  int m_choice = 2;
  int m_paper = 1;
  CString m_face = "Courier";
  int m_level = 40;
  CString m_later = "avant";
  CListBox m_list;
  CSpinButtonCtrl m_spin;
  // Called at the end of OnInitDialog, before DoModal shows the window, so a test can end or show
  // the dialog from within its start.
  std::function<void(CSettingsDlg&)> onInit;
  // Returned by OnCtlColor for the name field. The dialog only borrows the brush and does not
  // delete it.
  HBRUSH editBrush = nullptr;

  // Runs in both directions: UpdateData(FALSE) fills the controls from the members,
  // UpdateData(TRUE) reads them back. A refused value ends the exchange, so entries above it are
  // already stored and entries below it stay unread.
  void DoDataExchange(CDataExchange* dx) override {
    DDX_Text(dx, kName, m_name);
    // A check has to follow the DDX call of its own control directly, because a refusal puts the
    // focus on the control exchanged last.
    DDV_MaxChars(dx, m_name, 8);
    DDX_Text(dx, kCount, m_count);
    DDV_MinMaxInt(dx, m_count, 1, 100);
    DDX_Check(dx, kEnabled, m_enabled);
    DDX_Radio(dx, kRadioA, m_choice);
    DDX_CBIndex(dx, kPaper, m_paper);
    DDX_CBString(dx, kFace, m_face);
    DDX_Slider(dx, kLevel, m_level);
    // These two tie the member objects to their controls instead of copying a value.
    DDX_Control(dx, kList, m_list);
    DDX_Control(dx, kSpin, m_spin);
    // Last in the order, so m_later tells whether an exchange got past a refused value.
    DDX_Text(dx, kLater, m_later);
  }
  BOOL OnInitDialog() override {
    // Entries must be in place before the base start, whose transfer selects by index and by text:
    // in an empty list, index 1 would select nothing.
    for (const char* p : {"A4", "Lettre", "A5"})
      SendDlgItemMessage(kPaper, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(p));
    for (const char* f : {"Arial", "Courier New", "Times"})
      SendDlgItemMessage(kFace, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(f));
    SendDlgItemMessage(kLevel, TBM_SETRANGEMAX, FALSE, 100);
    BOOL result = CDialog::OnInitDialog();
    // m_spin has its window only after the base start has run the first exchange, so the range
    // cannot be set earlier.
    m_spin.SetRange32(0, 10);
    if (onInit) onInit(*this);
    return result;
  }
  void OnNameChanged() { events.push_back("name changed"); }
  // bar stands for the slider that sent the message, so it is treated as a plain CWnd, which is
  // enough to read its identifier.
  void OnHScroll(UINT code, UINT, CScrollBar* bar) {
    events.push_back("hscroll " + std::to_string(code) + " from " +
                     std::to_string(reinterpret_cast<CWnd*>(bar)->GetDlgCtrlID()));
  }
  // iDelta is the step the arrow asks for, and a result of 0 lets the change go ahead.
  void OnSpinDelta(NMHDR* header, LRESULT* result) {
    auto* ud = reinterpret_cast<NMUPDOWN*>(header);
    events.push_back("spin delta " + std::to_string(ud->iDelta));
    *result = 0;
  }
  // The return value must come back through SendMessage unchanged; the test compares it with 77.
  LRESULT OnRefresh(WPARAM wParam, LPARAM) {
    events.push_back("refresh " + std::to_string(wParam));
    return 77;
  }
  HBRUSH OnCtlColor(CDC* dc, CWnd* control, UINT kind) {
    // The name field alone gets the test's brush; the other controls take the default answer.
    if (kind == CTLCOLOR_EDIT && control->GetDlgCtrlID() == kName) return editBrush;
    return CDialog::OnCtlColor(dc, control, kind);
  }
  void OnNew() { events.push_back("new"); }
  void OnUpdateNew(CCmdUI* ui) {
    // The menu item starts out grey, so enabling it shows that this handler ran.
    ui->Enable(TRUE);
    ui->SetCheck(1);
    // In a menu the tab separates the label from the shortcut column.
    ui->SetText("Nouveau\tCtrl+N");
  }
  // Follows the member and not the check box, so UpdateData(TRUE) has to run before the button's
  // state is refreshed.
  void OnUpdateApply(CCmdUI* ui) { ui->Enable(m_enabled != 0); }
  void OnApply() { events.push_back("apply"); }
  DECLARE_MESSAGE_MAP()
};

// A command that has no entry here is passed on to the application object.
BEGIN_MESSAGE_MAP(CSettingsDlg, CDialog)
ON_EN_CHANGE(kName, OnNameChanged)
ON_WM_HSCROLL()
ON_NOTIFY(UDN_DELTAPOS, kSpin, OnSpinDelta)
ON_REGISTERED_MESSAGE(kRefreshMessage, OnRefresh)
ON_WM_CTLCOLOR()
ON_COMMAND(kNew, OnNew)
ON_UPDATE_COMMAND_UI(kNew, OnUpdateNew)
ON_UPDATE_COMMAND_UI(kApply, OnUpdateApply)
ON_BN_CLICKED(kApply, OnApply)
END_MESSAGE_MAP()

// The application object: the last stop of commands a dialog does not handle.
class CTestApp : public CWinApp {
 public:
  CTestApp() : CWinApp("Essai") {}
  void OnAppCommand() { events.push_back("application command"); }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CTestApp, CWinApp)
ON_COMMAND(kAppCommand, OnAppCommand)
END_MESSAGE_MAP()
CTestApp theApp;

// Gives each test a fresh template in bytes_ and empty logs, and answers every message box with OK
// while recording its text.
class FrameworkDialogs : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    events.clear();
    messageBoxes.clear();
    setMessageBoxAnswerer([](const MessageBoxRequest& r) {
      messageBoxes.push_back(QString::fromStdU16String(r.text).toStdString());
      return IDOK;
    });
    bytes_ = settingsTemplate();
  }
  void TearDown() override {
    setMessageBoxAnswerer({});
    UiTest::TearDown();
  }
  // Runs the dialog modally; drive runs inside its loop once it shows.
  static INT_PTR run(CDialog& dlg, std::function<void()> drive) {
    // The timer is queued before DoModal starts and fires once the dialog's loop turns. The lambda
    // holds its own copy of drive.
    QTimer::singleShot(0, [drive] { drive(); });
    return dlg.DoModal();
  }
  static QWidget* item(CDialog& dlg, int id) { return widgetOf(::GetDlgItem(dlg.m_hWnd, id)); }
  static QLineEdit* lineEdit(CDialog& dlg, int id) {
    // An editable combo box keeps its text in an inner line edit. For a plain drop-down list
    // lineEdit() is null, which typeInto reports.
    if (auto* combo = qobject_cast<QComboBox*>(item(dlg, id))) return combo->lineEdit();
    return qobject_cast<QLineEdit*>(item(dlg, id));
  }
  static void typeInto(CDialog& dlg, int id, const char* text) {
    QLineEdit* edit = lineEdit(dlg, id);
    ASSERT_NE(edit, nullptr);
    // An empty text therefore leaves the field cleared, which the "nothing typed" row needs.
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
  }
  // Runs fn once the dialog's loop has handled what is queued (keys go through it).
  static void later(std::function<void()> fn) { QTimer::singleShot(20, fn); }
  static void click(CDialog& dlg, int id) { QTest::mouseClick(item(dlg, id), Qt::LeftButton); }
  static std::string text(CDialog& dlg, int id) {
    CString t;
    dlg.GetDlgItemText(id, t);
    return std::string(t);
  }
  std::vector<BYTE> bytes_;
};

TEST_F(FrameworkDialogs, TheStartFillsTheControlsAndOkTakesWhatTheUserChanged) {
  CSettingsDlg dlg(bytes_);
  INT_PTR result = run(dlg, [&] {
    EXPECT_EQ(text(dlg, kName), "Bureau");
    EXPECT_EQ(text(dlg, kCount), "3");
    EXPECT_EQ(dlg.IsDlgButtonChecked(kEnabled), 1u);
    EXPECT_EQ(dlg.GetCheckedRadioButton(kRadioA, kRadioC), kRadioC);
    EXPECT_EQ(dlg.SendDlgItemMessage(kPaper, CB_GETCURSEL), 1);
    EXPECT_EQ(text(dlg, kFace), "Courier New") << "a combo's text selects its entry by prefix";
    EXPECT_EQ(dlg.SendDlgItemMessage(kLevel, TBM_GETPOS), 40);
    EXPECT_EQ(dlg.m_list.m_hWnd, ::GetDlgItem(dlg.m_hWnd, kList))
        << "the control object is attached";
    // FromHandlePermanent knows only objects that were attached, so this tells m_list from a
    // temporary wrapper.
    EXPECT_EQ(CWnd::FromHandlePermanent(dlg.m_list.m_hWnd), &dlg.m_list);
    typeInto(dlg, kName, "Atelier");
    typeInto(dlg, kCount, " 42 ");
    // The box starts checked, so one click leaves 0 in m_enabled.
    click(dlg, kEnabled);
    click(dlg, kRadioA);
    // Setting a selection or a position by message notifies nobody. That is enough here, since OK
    // reads the controls' present state.
    dlg.SendDlgItemMessage(kPaper, CB_SETCURSEL, 2);
    typeInto(dlg, kFace, "Symbol");
    dlg.SendDlgItemMessage(kLevel, TBM_SETPOS, TRUE, 75);
    click(dlg, IDOK);
  });
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(std::string(dlg.m_name), "Atelier");
  EXPECT_EQ(dlg.m_count, 42) << "blanks around a number are allowed";
  EXPECT_EQ(dlg.m_enabled, 0);
  EXPECT_EQ(dlg.m_choice, 0);
  EXPECT_EQ(dlg.m_paper, 2);
  EXPECT_EQ(std::string(dlg.m_face), "Symbol") << "a drop-down combo takes any text";
  EXPECT_EQ(dlg.m_level, 75);
  EXPECT_EQ(dlg.m_hWnd, nullptr) << "the window is gone when DoModal returns";
  EXPECT_TRUE(messageBoxes.empty());
}

TEST_F(FrameworkDialogs, CancelAndTheCloseBoxLeaveTheMembersAsTheyWere) {
  // Both ways out are taken with a changed name in the field, which must not reach m_name.
  for (bool closeBox : {false, true}) {
    CSettingsDlg dlg(bytes_);
    INT_PTR result = run(dlg, [&] {
      typeInto(dlg, kName, "Autre");
      if (closeBox)
        widgetOf(dlg.m_hWnd)->close();
      else
        QTest::keyClick(item(dlg, kName), Qt::Key_Escape);
    });
    EXPECT_EQ(result, IDCANCEL) << (closeBox ? "close box" : "Escape");
    EXPECT_EQ(std::string(dlg.m_name), "Bureau");
  }
}

// A refused value: its message, the focus on its control with the text selected, the controls
// after it not read, and the dialog still open until the user mends it.
TEST_F(FrameworkDialogs, RefusedValuesKeepTheDialogOpenWithTheFocusOnTheirControl) {
  struct Row {
    const char* name;
    int id;
    const char* typed;
    const char* message;
  };
  // "12a", the empty text and the eleven-digit number fail in the conversion. 0 and 101 are proper
  // integers that fail the range check, so their message names the limits.
  for (Row row : {
           Row{"not a number", kCount, "12a", "Please enter an integer."},
           Row{"nothing typed", kCount, "", "Please enter an integer."},
           Row{"above the range", kCount, "101", "Please enter an integer between 1 and 100."},
           Row{"below the range", kCount, "0", "Please enter an integer between 1 and 100."},
           Row{"too large for an int", kCount, "99999999999", "Please enter an integer."},
       }) {
    messageBoxes.clear();
    CSettingsDlg dlg(bytes_);
    HWND focusAfterRefusal = nullptr, refusedControl = nullptr;
    std::string selected;
    INT_PTR result = run(dlg, [&] {
      typeInto(dlg, row.id, row.typed);
      // Typed before the first OK, so the last check shows that this field is read once the value
      // above it has been mended.
      typeInto(dlg, kLater, "apres");
      click(dlg, IDOK);
      EXPECT_TRUE(::IsWindowVisible(dlg.m_hWnd)) << row.name << ": the dialog stays";
      // Looked at right after the refusal, since the typing and the second OK below change both
      // the focus and the selection.
      focusAfterRefusal = ::GetFocus();
      refusedControl = ::GetDlgItem(dlg.m_hWnd, row.id);
      selected = lineEdit(dlg, row.id)->selectedText().toStdString();
      // The 7 lies within 1 to 100, so the second OK passes and adds no further message.
      typeInto(dlg, row.id, row.id == kCount ? "7" : "Court");
      click(dlg, IDOK);
    });
    EXPECT_EQ(result, IDOK) << row.name;
    EXPECT_EQ(messageBoxes, std::vector<std::string>{row.message}) << row.name;
    EXPECT_EQ(focusAfterRefusal, refusedControl) << row.name;
    EXPECT_EQ(selected, row.typed) << row.name << ": the refused text is selected";
    EXPECT_EQ(std::string(dlg.m_later), "apres") << row.name;
  }
}

// A text limit comes with the length check: the user cannot type more; a longer text the
// program put there is refused.
TEST_F(FrameworkDialogs, TheLengthCheckLimitsTypingAndRefusesLongerTexts) {
  CSettingsDlg dlg(bytes_);
  std::string typed;
  run(dlg, [&] {
    // The field stops at 8 characters, which cuts the text to "Trop lon".
    typeInto(dlg, kName, "Trop long nom");
    typed = text(dlg, kName);
    ::SetWindowTextA(::GetDlgItem(dlg.m_hWnd, kName), "Neuf lettres");
    // Setting the text from the program is not bound by the typing limit, so all 12 characters of
    // "Neuf lettres" get in and the check refuses them on reading.
    EXPECT_FALSE(dlg.UpdateData(TRUE));
    // Ends the dialog without another read, which would be refused again.
    dlg.EndDialog(IDCANCEL);
  });
  EXPECT_EQ(typed, "Trop lon");
  EXPECT_EQ(messageBoxes, std::vector<std::string>{"Please enter no more than 8 characters."});
}

TEST_F(FrameworkDialogs, TheFocusGoesToTheRefusedControlAndLaterControlsAreNotRead) {
  CSettingsDlg dlg(bytes_);
  run(dlg, [&] {
    // kCount is exchanged before kLater, so a refusal here must leave m_later at its starting
    // value.
    typeInto(dlg, kCount, "abc");
    typeInto(dlg, kLater, "apres");
    EXPECT_FALSE(dlg.UpdateData(TRUE));
    EXPECT_EQ(::GetFocus(), ::GetDlgItem(dlg.m_hWnd, kCount));
    EXPECT_EQ(std::string(dlg.m_later), "avant") << "the exchange stopped at the refused value";
    EXPECT_EQ(std::string(dlg.m_name), "Bureau") << "earlier values were taken";
    dlg.EndDialog(IDCANCEL);
  });
}

TEST_F(FrameworkDialogs, NotificationsWhileTheDialogExchangesItsValuesAreNotHandled) {
  CSettingsDlg dlg(bytes_);
  run(dlg, [&] {
    // The start has already run when the loop calls this, so an event it raised would be in the
    // list by now.
    EXPECT_TRUE(events.empty()) << "filling the controls at the start notifies nobody";
    dlg.m_name = "Autre";
    // Putting a new text into the field would normally raise EN_CHANGE; the dialog ignores
    // notifications while it is transferring.
    dlg.UpdateData(FALSE);
    EXPECT_TRUE(events.empty()) << "nor does a later transfer";
    typeInto(dlg, kName, "X");
    EXPECT_FALSE(events.empty()) << "the user's typing does";
    dlg.EndDialog(IDCANCEL);
  });
}

TEST_F(FrameworkDialogs, MessagesFromControlsReachTheirHandlers) {
  CSettingsDlg dlg(bytes_);
  LRESULT registered = 0;
  run(dlg, [&] {
    // Slider keys scroll; the handler gets the code and the slider.
    ::SetFocus(::GetDlgItem(dlg.m_hWnd, kLevel));
    // One step to the right is reported with the code TB_LINEDOWN.
    QTest::keyClick(item(dlg, kLevel), Qt::Key_Right);
    // The spin's arrow asks its parent through WM_NOTIFY.
    auto buttons = item(dlg, kSpin)->findChildren<QToolButton*>();
    ASSERT_EQ(buttons.size(), 2);
    // The order of the two arrow buttons is not relied on; the upper one is found by its arrow
    // type.
    QToolButton* up = buttons[0]->arrowType() == Qt::UpArrow ? buttons[0] : buttons[1];
    QTest::mouseClick(up, Qt::LeftButton);
    // Sent last, so its record must be the final entry in events.
    registered = dlg.SendMessage(kRefreshMessage, 5);
    dlg.EndDialog(IDCANCEL);
  });
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events[0],
            "hscroll " + std::to_string(TB_LINEDOWN) + " from " + std::to_string(kLevel));
  // Searched for at any place, because only the first and the last event have a fixed position.
  EXPECT_NE(std::find(events.begin(), events.end(), "spin delta 1"), events.end());
  EXPECT_EQ(events.back(), "refresh 5");
  EXPECT_EQ(registered, 77);
}

TEST_F(FrameworkDialogs, TheColourHandlerAnswersForItsControls) {
  CSettingsDlg dlg(bytes_);
  // A system colour brush belongs to the system, so the test does not delete it.
  dlg.editBrush = GetSysColorBrush(COLOR_INFOBK);
  run(dlg, [&] {
    HWND name = ::GetDlgItem(dlg.m_hWnd, kName);
    HWND count = ::GetDlgItem(dlg.m_hWnd, kCount);
    // A control sends this message with its own handle in lParam; sending it by hand gets the
    // answer without painting anything.
    EXPECT_EQ(dlg.SendMessage(WM_CTLCOLOREDIT, 0, reinterpret_cast<LPARAM>(name)),
              reinterpret_cast<LRESULT>(dlg.editBrush));
    EXPECT_NE(dlg.SendMessage(WM_CTLCOLOREDIT, 0, reinterpret_cast<LPARAM>(count)),
              reinterpret_cast<LRESULT>(dlg.editBrush))
        << "other controls get the default colours";
    dlg.EndDialog(IDCANCEL);
  });
}

// State handlers: of a menu's items when it opens, and of the dialog's own buttons.
TEST_F(FrameworkDialogs, StateHandlersSetMenuItemsAndControls) {
  CSettingsDlg dlg(bytes_);
  HMENU popup = CreatePopupMenu();
  // Added grey, so the item can only end up enabled through its state handler.
  AppendMenuA(popup, MF_STRING | MF_GRAYED, kNew, "Nouveau");
  AppendMenuA(popup, MF_SEPARATOR, 0, nullptr);
  AppendMenuA(popup, MF_STRING, kNeverHandled, "Autre");
  run(dlg, [&] {
    // A menu sends this message just before it opens, so the handlers run here without the menu
    // being shown.
    dlg.SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup), 0);
    dlg.CheckDlgButton(kEnabled, 0);
    dlg.UpdateData(TRUE);
    dlg.UpdateDialogControls(&dlg, FALSE);
    dlg.EndDialog(IDCANCEL);
  });
  // Masking both bits checks two things at once: the grey state is gone and the check mark is set.
  EXPECT_EQ(GetMenuState(popup, kNew, MF_BYCOMMAND) & (MF_GRAYED | MF_CHECKED), MF_CHECKED);
  char label[64] = "";
  GetMenuStringA(popup, kNew, label, sizeof label, MF_BYCOMMAND);
  EXPECT_STREQ(label, "Nouveau\tCtrl+N");
  EXPECT_EQ(GetMenuState(popup, kNeverHandled, MF_BYCOMMAND) & MF_GRAYED, 0u)
      << "a dialog leaves items without a handler as they are";
  // The popup was never attached to a window, so the test has to destroy it.
  DestroyMenu(popup);
}

TEST_F(FrameworkDialogs, ControlStateHandlersDisableTheirButton) {
  CSettingsDlg dlg(bytes_);
  BOOL applyEnabled = TRUE;
  run(dlg, [&] {
    // This changes the control alone. UpdateData then carries the 0 into m_enabled, and
    // UpdateDialogControls asks OnUpdateApply, which disables the button.
    dlg.CheckDlgButton(kEnabled, 0);
    dlg.UpdateData(TRUE);
    // FALSE leaves buttons that have no state handler as they are.
    dlg.UpdateDialogControls(&dlg, FALSE);
    applyEnabled = ::IsWindowEnabled(::GetDlgItem(dlg.m_hWnd, kApply));
    dlg.EndDialog(IDCANCEL);
  });
  EXPECT_FALSE(applyEnabled);
}

TEST_F(FrameworkDialogs, CommandsTheDialogDoesNotHandleGoToTheApplication) {
  CSettingsDlg dlg(bytes_);
  run(dlg, [&] {
    // The dialog's map has no kAppCommand, so it travels on to theApp; kNew is found in the dialog
    // and stops there.
    dlg.SendMessage(WM_COMMAND, kAppCommand, 0);
    dlg.SendMessage(WM_COMMAND, kNew, 0);
    dlg.EndDialog(IDCANCEL);
  });
  EXPECT_EQ(events, (std::vector<std::string>{"application command", "new"}));
}

// An accelerator table translated before the dialog sees the key.
class CAcceleratedDlg : public CSettingsDlg {
 public:
  using CSettingsDlg::CSettingsDlg;
  // While this is null, keys go straight to the base class.
  HACCEL table = nullptr;
  BOOL PreTranslateMessage(MSG* msg) override {
    // TRUE marks the key as used up, so the base class never gets to read Escape as Cancel.
    if (table != nullptr && TranslateAcceleratorA(m_hWnd, table, msg)) return TRUE;
    return CSettingsDlg::PreTranslateMessage(msg);
  }
};

TEST_F(FrameworkDialogs, KeysPassThroughPreTranslateMessageFirst) {
  CAcceleratedDlg dlg(bytes_);
  // Ctrl+N becomes kNew. Escape becomes command 6, which no message map here handles, so the key
  // is consumed and the dialog stays open.
  ACCEL keys[] = {{FVIRTKEY | FCONTROL, 'N', static_cast<WORD>(kNew)}, {FVIRTKEY, VK_ESCAPE, 6}};
  dlg.table = CreateAcceleratorTableA(keys, 2);
  bool stillOpen = false;
  INT_PTR result = run(dlg, [&] {
    QTest::keyClick(item(dlg, kName), Qt::Key_N, Qt::ControlModifier);
    QTest::keyClick(item(dlg, kName), Qt::Key_Escape);
    // The keys are handled by the loop, so the look at the dialog waits for it; taken at once, it
    // might come before Escape was translated.
    later([&] {
      stillOpen = ::IsWindowVisible(dlg.m_hWnd);
      dlg.EndDialog(IDCANCEL);
    });
  });
  // Done after DoModal, when no more keys can reach the table.
  DestroyAcceleratorTable(dlg.table);
  EXPECT_EQ(events, (std::vector<std::string>{"new"}));
  EXPECT_TRUE(stillOpen) << "Escape became a command nobody handles";
  EXPECT_EQ(result, IDCANCEL);
}

TEST_F(FrameworkDialogs, EndingDuringTheStartNeverShowsTheDialog) {
  CSettingsDlg dlg(bytes_);
  dlg.onInit = [&](CSettingsDlg& d) { d.EndDialog(IDABORT); };
  // The timer outlives the test's frame when the dialog never runs a loop.
  auto loopRan = std::make_shared<bool>(false);
  // This would fire in the first turn of any loop DoModal ran, so an untouched flag means there
  // was none.
  QTimer::singleShot(0, [loopRan] { *loopRan = true; });
  EXPECT_EQ(dlg.DoModal(), IDABORT);
  EXPECT_FALSE(*loopRan) << "DoModal returned before the event loop ran a timer";
  settle();
}

TEST_F(FrameworkDialogs, ADialogThatShowsItselfWhileStartingKeepsThatStateInItsLoop) {
  struct Case {
    int showAtStart;  // 0: the dialog leaves showing to DoModal
    BOOL iconic, zoomed;
  };
  // The first row is the plain start. In the others the dialog shows itself from onInit, and the
  // showing done by DoModal must not bring it back to normal size.
  const Case cases[] = {{0, FALSE, FALSE},
                        {SW_MINIMIZE, TRUE, FALSE},
                        {SW_SHOWMINNOACTIVE, TRUE, FALSE},
                        {SW_SHOWMAXIMIZED, FALSE, TRUE}};
  for (const Case& c : cases) {
    // Names the row in a failure, since the expectations are shared by all of them.
    SCOPED_TRACE(c.showAtStart);
    CSettingsDlg dlg(bytes_);
    dlg.onInit = [&](CSettingsDlg& d) {
      if (c.showAtStart != 0) ::ShowWindow(d.m_hWnd, c.showAtStart);
    };
    BOOL visible = FALSE, iconic = FALSE, zoomed = FALSE;
    run(dlg, [&] {
      visible = ::IsWindowVisible(dlg.m_hWnd);
      iconic = ::IsIconic(dlg.m_hWnd);
      zoomed = ::IsZoomed(dlg.m_hWnd);
      dlg.EndDialog(IDCANCEL);
    });
    // A minimised window still counts as visible, so this holds in each row.
    EXPECT_TRUE(visible);
    EXPECT_EQ(iconic, c.iconic);
    EXPECT_EQ(zoomed, c.zoomed);
  }
}

TEST_F(FrameworkDialogs, TheOwnerIsDisabledWhileTheDialogRuns) {
  HWND owner = CreateWindowExA(0, "STATIC", "proprietaire", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                               200, 100, nullptr, nullptr, nullptr, nullptr);
  CWnd ownerObject;
  // m_pParentWnd takes an object and not a handle, so the window is lent to a CWnd for the test.
  ownerObject.Attach(owner);
  CSettingsDlg dlg(bytes_);
  dlg.m_pParentWnd = &ownerObject;
  // Starts as TRUE, so the test also fails if the step never runs.
  BOOL enabledMeanwhile = TRUE;
  run(dlg, [&] {
    enabledMeanwhile = IsWindowEnabled(owner);
    click(dlg, IDCANCEL);
  });
  EXPECT_FALSE(enabledMeanwhile);
  EXPECT_TRUE(IsWindowEnabled(owner));
  // Detached first, so the object no longer holds the handle when the window is destroyed.
  ownerObject.Detach();
  DestroyWindow(owner);
}

TEST_F(FrameworkDialogs, AModelessDialogLivesUntilDestroyed) {
  CSettingsDlg dlg(bytes_);
  // Creates the window, runs its start and returns without a loop, so the test has to hand over
  // key messages itself.
  ASSERT_TRUE(dlg.CreateIndirect(reinterpret_cast<LPCDLGTEMPLATEA>(bytes_.data())));
  EXPECT_EQ(text(dlg, kName), "Bureau") << "the start ran";
  ShowWindow(dlg.m_hWnd, SW_SHOW);
  MSG msg{dlg.m_hWnd, WM_KEYDOWN, VK_ESCAPE, 0, 0, {0, 0}};
  ::SetFocus(::GetDlgItem(dlg.m_hWnd, kName));
  // A key message is addressed to the control with the focus and not to the dialog, so the handle
  // is replaced.
  msg.hwnd = ::GetFocus();
  EXPECT_TRUE(dlg.PreTranslateMessage(&msg)) << "the dialog's keys are the dialog's";
  EXPECT_FALSE(IsWindowVisible(dlg.m_hWnd)) << "Escape ended it";
  // Ending a modeless dialog only hides it; the window exists until DestroyWindow is called.
  EXPECT_TRUE(IsWindow(dlg.m_hWnd));
  dlg.DestroyWindow();
  EXPECT_EQ(dlg.m_hWnd, nullptr);
}

TEST_F(FrameworkDialogs, AModelessDialogWithoutAParentStaysInFrontOfTheMainWindow) {
  HWND main = CreateWindowExA(0, "#32770", "principale", WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, 0,
                              300, 200, nullptr, nullptr, nullptr, nullptr);
  CWnd mainObject;
  mainObject.Attach(main);
  // Without a parent the dialog takes the application's main window as its owner. The member is
  // needed only while the dialog is being created.
  theApp.m_pMainWnd = &mainObject;
  CSettingsDlg dlg(bytes_);
  ASSERT_TRUE(dlg.CreateIndirect(reinterpret_cast<LPCDLGTEMPLATEA>(bytes_.data())));
  theApp.m_pMainWnd = nullptr;
  EXPECT_EQ(GetWindow(dlg.m_hWnd, GW_OWNER), main);
  ShowWindow(dlg.m_hWnd, SW_SHOW);
  // The main window is brought back to the front (a notification restores it): the dialog
  // stays in front of it.
  SetForegroundWindow(main);
  // An owned window lies above its owner, so raising main lifts the dialog too. GW_HWNDFIRST gives
  // the window at the top.
  EXPECT_EQ(GetWindow(main, GW_HWNDFIRST), dlg.m_hWnd);
  // The dialog goes first, because destroying an owner also destroys the windows it owns.
  dlg.DestroyWindow();
  mainObject.Detach();
  DestroyWindow(main);
}

// ---- owner drawing in the control's own class ---------------------------------------------

std::vector<std::string> drawn;

class CRowList : public CListBox {
 public:
  void MeasureItem(LPMEASUREITEMSTRUCT item) override {
    // A row's data, when it has any, serves as its height: 0 gives 26, while 40 would give 40.
    item->itemHeight = item->itemData == 0 ? 26 : static_cast<UINT>(item->itemData);
    drawn.push_back("measure " + std::to_string(item->itemHeight));
  }
  void DrawItem(LPDRAWITEMSTRUCT item) override {
    drawn.push_back("draw " + std::to_string(item->itemID));
  }
};

// Draws itself and takes its own click: reflection hands the button the notification it sent to
// its parent, and since OnSelfClicked returns nothing the click counts as handled.
class CSelfButton : public CButton {
 public:
  void DrawItem(LPDRAWITEMSTRUCT item) override {
    drawn.push_back("button " + std::to_string(item->CtlID));
  }
  void OnSelfClicked() { drawn.push_back("clicked in the button's class"); }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CSelfButton, CButton)
ON_CONTROL_REFLECT(BN_CLICKED, OnSelfClicked)
END_MESSAGE_MAP()

class CDrawnDlg : public CDialog {
 public:
  explicit CDrawnDlg(const std::vector<BYTE>& bytes) {
    InitModalIndirect(reinterpret_cast<LPCDLGTEMPLATEA>(bytes.data()));
  }
  CRowList m_rows;
  CSelfButton m_button;
  // Attaching the objects is what lets their overrides run: the dialog passes measuring and
  // drawing on to the object that belongs to the control.
  void DoDataExchange(CDataExchange* dx) override {
    DDX_Control(dx, kList, m_rows);
    DDX_Control(dx, kDrawn, m_button);
  }
  // Must stay out of the log: it would run only if the button's class let the click through.
  void OnDrawnClicked() { drawn.push_back("clicked in the dialog"); }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CDrawnDlg, CDialog)
ON_BN_CLICKED(kDrawn, OnDrawnClicked)
END_MESSAGE_MAP()

TEST_F(FrameworkDialogs, OwnerDrawnControlsDrawAndMeasureInTheirOwnClass) {
  DialogSpec d;
  d.items = {
      {kListBox,
       {},
       u"",
       LBS_OWNERDRAWVARIABLE | LBS_HASSTRINGS | LBS_NOTIFY | WS_BORDER,
       5,
       5,
       100,
       60,
       kList},
      {kButton, {}, u"", BS_OWNERDRAW | WS_TABSTOP, 110, 5, 40, 14, kDrawn},
      {kButton, {}, u"OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 110, 40, 40, 14, IDOK},
  };
  auto bytes = buildTemplate(d);
  drawn.clear();
  CDrawnDlg dlg(bytes);
  run(dlg, [&] {
    // In a list with LBS_OWNERDRAWVARIABLE a row is measured as it is added.
    dlg.m_rows.AddString("premier");
    // grab() renders the widget into an image at once, which forces a draw without waiting for a
    // paint event.
    item(dlg, kList)->grab();
    item(dlg, kDrawn)->grab();
    click(dlg, kDrawn);
    click(dlg, IDOK);
  });
  // Drawing can happen more than once, so entries are searched for and not counted.
  auto has = [](const std::string& s) {
    return std::find(drawn.begin(), drawn.end(), s) != drawn.end();
  };
  EXPECT_TRUE(has("measure 26")) << "a row without data measures 26";
  EXPECT_TRUE(has("draw 0"));
  EXPECT_TRUE(has("button " + std::to_string(kDrawn)));
  EXPECT_TRUE(has("clicked in the button's class"));
  EXPECT_FALSE(has("clicked in the dialog")) << "the button's class took the notification";
}

// ---- initial list data -------------------------------------------------------------------

std::vector<BYTE> initData(std::vector<std::tuple<WORD, WORD, std::string>> rows, bool end = true) {
  // Lays out each record as identifier, message, 32-bit length and text, and closes the data with
  // a zero word. The row {kList, 0x0401, "un"} gives 6F 00 01 04 03 00 00 00 75 6E 00.
  std::vector<BYTE> out;
  auto word = [&](WORD w) {
    // Low byte first, and below the low word of the length goes before the high one.
    out.push_back(static_cast<BYTE>(w & 0xFF));
    out.push_back(static_cast<BYTE>(w >> 8));
  };
  for (auto& [id, message, text] : rows) {
    word(id);
    word(message);
    // The terminating null is counted, so "un" has length 3.
    auto length = static_cast<DWORD>(text.size() + 1);
    word(static_cast<WORD>(length & 0xFFFF));
    word(static_cast<WORD>(length >> 16));
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
  }
  if (end) word(0);
  return out;
}

TEST_F(FrameworkDialogs, InitialListDataFillsListsAndCombos) {
  CSettingsDlg dlg(bytes_);
  ASSERT_TRUE(dlg.CreateIndirect(reinterpret_cast<LPCDLGTEMPLATEA>(bytes_.data())));
  HWND paper = ::GetDlgItem(dlg.m_hWnd, kPaper);
  ::SendMessageA(paper, CB_RESETCONTENT, 0, 0);
  // Combo box rows carry 0x0403 and list box rows 0x0401; records for different controls may be
  // mixed.
  auto good = initData({{kPaper, 0x0403, "A4タブ"}, {kList, 0x0401, "un"}, {kPaper, 0x0403, "B5"}});
  EXPECT_TRUE(AfxExecuteDlgInit(dlg.m_hWnd, good.data(), good.size()));
  // Two, because the three papers added by OnInitDialog were cleared beforehand.
  EXPECT_EQ(::SendMessageA(paper, CB_GETCOUNT, 0, 0), 2);
  char first[32] = "";
  ::SendMessageA(paper, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(first));
  EXPECT_STREQ(first, "A4タブ");
  EXPECT_EQ(dlg.m_list.GetCount(), 1);

  // The record has 8 bytes of header and 3 of text. Cutting 2 leaves one byte of text where the
  // length still says 3.
  auto truncated = initData({{kPaper, 0x0403, "C4"}}, false);
  truncated.resize(truncated.size() - 2);  // the byte count runs past the end
  EXPECT_FALSE(AfxExecuteDlgInit(dlg.m_hWnd, truncated.data(), truncated.size()));
  // A complete record that fails only because of its message number.
  auto unknown = initData({{kPaper, 0x0999, "x"}});
  EXPECT_FALSE(AfxExecuteDlgInit(dlg.m_hWnd, unknown.data(), unknown.size()));
  dlg.DestroyWindow();
}

}  // namespace
}  // namespace pallux::ui::testing
