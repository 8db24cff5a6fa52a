// A dialog with one control of each kind, shown offscreen and grabbed to a PNG (kept in the
// test's temporary folder for a person to look at), with a few pixels checked.
#include <QImage>
#include <QPixmap>
#include <QTimer>

#include "platform/ui/tests/widgets/template_builder.h"
#include "platform/ui/tests/widgets/ui_fixture.h"

namespace pallux::ui::testing {
namespace {

// The controls are filled on WM_INITDIALOG, which the dialog manager sends during creation, so
// they already hold their contents when showDialog shows the window. Returning TRUE there lets the
// manager place the initial focus; FALSE for other messages leaves them to its default handling.
INT_PTR CALLBACK galleryProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    for (const char* s : {"Bac 1", "Bac 2", "Bac manuel"})
      SendDlgItemMessageA(dialog, 205, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    // The index counts from zero, so 1 picks "Bac 2"; the entries must be in the list before one
    // can be selected.
    SendDlgItemMessageA(dialog, 205, LB_SETCURSEL, 1, 0);
    for (const char* s : {"Secondes", "Minutes", "Heures"})
      SendDlgItemMessageA(dialog, 206, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    SendDlgItemMessageA(dialog, 206, CB_SETCURSEL, 0, 0);
    SendDlgItemMessageA(dialog, 207, TBM_SETPOS, TRUE, 60);
    CheckDlgButton(dialog, 202, BST_CHECKED);
    // Clears the buttons from 203 to 204 and checks 204, so "Réseau" ends up selected rather than
    // "Local".
    CheckRadioButton(dialog, 203, 204, 204);
    SetDlgItemInt(dialog, 208, 30, FALSE);
    return TRUE;
  }
  return FALSE;
}

TEST_F(UiTest, ADialogOfEveryControlAsAPersonSeesIt) {
  DialogSpec d;
  d.title = u"Paramètres de l'imprimante";
  d.cx = 220;
  d.cy = 150;
  // Order matters here: UDS_AUTOBUDDY makes up-down control 209 take the window just before it as
  // its buddy, so it has to follow edit 208. WS_GROUP on 203 starts the group that 204 belongs to.
  d.items = {
      {kButton, {}, u"Etat de l'imprimante", BS_GROUPBOX, 5, 5, 210, 50, 200},
      {kStatic, {}, u"&Nom :", SS_LEFT, 12, 18, 30, 8, 201},
      {kButton, {}, u"&Notification", BS_AUTOCHECKBOX | WS_TABSTOP, 12, 32, 70, 10, 202},
      {kButton, {}, u"Local", BS_AUTORADIOBUTTON | WS_GROUP, 90, 32, 40, 10, 203},
      {kButton, {}, u"Réseau", BS_AUTORADIOBUTTON, 135, 32, 45, 10, 204},
      {kListBox, {}, u"", LBS_NOTIFY | WS_BORDER | WS_VSCROLL | WS_TABSTOP, 5, 60, 80, 40, 205},
      {kComboBox, {}, u"", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 95, 60, 70, 60, 206},
      {0, u"msctls_trackbar32", u"", TBS_AUTOTICKS | WS_TABSTOP, 95, 78, 120, 16, 207},
      {kEdit, {}, u"", WS_BORDER | ES_NUMBER | WS_TABSTOP, 45, 16, 40, 12, 208},
      {0, u"msctls_updown32", u"", UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_AUTOBUDDY, 85, 16, 10, 12,
       209},
      {kStatic, {}, u"", SS_ETCHEDHORZ, 5, 108, 210, 2, 210},
      {kButton, {}, u"OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 110, 128, 50, 14, IDOK},
      {kButton, {}, u"Annuler", BS_PUSHBUTTON | WS_TABSTOP, 165, 128, 50, 14, IDCANCEL},
  };
  HWND dialog = showDialog(d, galleryProc);
  ASSERT_NE(dialog, nullptr);
  QImage shot = screenshot(dialog, "pallux-dialog.png");
  RECT rc;
  GetClientRect(dialog, &rc);
  // A client rectangle starts at 0,0, so its right edge is also its width.
  EXPECT_EQ(shot.width(), rc.right);
  // The dialog's face is the button-face colour the suite's dialogs were drawn for.
  EXPECT_EQ(shot.pixelColor(rc.right - 3, rc.bottom - 3), QColor(192, 192, 192));
  char number[8];
  GetDlgItemTextA(dialog, 208, number, sizeof number);
  EXPECT_STREQ(number, "30");
  // The fixture's TearDown compares window counts, so the dialog has to be gone by then.
  DestroyWindow(dialog);
}

}  // namespace
}  // namespace pallux::ui::testing
