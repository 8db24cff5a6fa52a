// The message protocols of the button, static, edit, list box and combo box classes: tables of
// messages and answers, the notifications the parent receives, and user input.
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>

#include "platform/ui/tests/widgets/ui_fixture.h"

namespace pallux::ui::testing {
namespace {

// Owner-drawn items: what the parent was asked to draw and measure.
std::vector<DRAWITEMSTRUCT> drawn;
// Copies of the requests in the order they came. A test that creates an owner-drawn control clears
// this before it counts the requests made for its items.
std::vector<MEASUREITEMSTRUCT> measured;
std::vector<DELETEITEMSTRUCT> deleted;
// Base height of the parent's answer to WM_MEASUREITEM, set back to 20 before each test.
UINT heightToGive = 20;

// Window procedure of the test parent. It keeps copies of the owner-draw structures, since the
// pointer in lParam is only good while the message is handled, then passes the message on so that
// the log sees it as well.
LRESULT CALLBACK parentProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_DRAWITEM: {
      auto* d = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
      drawn.push_back(*d);
      // Painting is skipped when the device context has no painter, but the request is already
      // recorded. RECT's right and bottom are exclusive, so plain differences give the width and
      // height. Blue marks a selected item and green the others, which lets a test read the state
      // from a pixel.
      if (QPainter* p = painterOfDc(d->hDC))
        p->fillRect(QRect(d->rcItem.left, d->rcItem.top, d->rcItem.right - d->rcItem.left,
                          d->rcItem.bottom - d->rcItem.top),
                    (d->itemState & ODS_SELECTED) ? Qt::blue : Qt::green);
      break;
    }
    case WM_MEASUREITEM: {
      auto* m = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
      // Copied before the height is filled in, so the record holds the request as it arrived and
      // not the parent's answer.
      measured.push_back(*m);
      // List box items get a height that depends on their index: with the base of 20, items 0, 1
      // and 2 measure 20, 21 and 22. Other control types get the plain base, so a combo box
      // answers 20.
      m->itemHeight = heightToGive + (m->CtlType == ODT_LISTBOX ? m->itemID : 0);
      break;
    }
    case WM_DELETEITEM:
      deleted.push_back(*reinterpret_cast<DELETEITEMSTRUCT*>(lParam));
      break;
    default:
      break;
  }
  // The cases above break instead of returning, so owner-draw messages also reach the log, and the
  // answer is the one recordingProc gives.
  return recordingProc(hwnd, msg, wParam, lParam);
}

// Fixture that gives each test a visible parent window, a short way to create child controls in
// it, and the notification codes the parent received. Several tests leave their controls alive and
// rely on the parent's destruction in TearDown.
class Controls : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // These records are globals that outlive a test. They are emptied before any control exists,
    // because creating an owner-drawn control can already add to them.
    drawn.clear();
    measured.clear();
    deleted.clear();
    heightToGive = 20;
    WNDCLASSA wc{};
    wc.lpfnWndProc = parentProc;
    wc.lpszClassName = "PalluxControlParent";
    // The result is not checked: each test registers the same name with the same procedure, so a
    // class left over from an earlier test serves just as well.
    RegisterClassA(&wc);
    parent_ = CreateWindowExA(0, "PalluxControlParent", "parent", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                              0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
  }
  void TearDown() override {
    // The parent goes first, while what the base fixture set up is still there; this reverses the
    // order of SetUp.
    DestroyWindow(parent_);
    UiTest::TearDown();
  }
  // Creates a visible child at (10, 10) of the parent. For a child window the menu argument
  // carries the control id, which comes back in the low word of WM_COMMAND's wParam. The default
  // of 10 matches the default of codes(), so a test with one control need not name it.
  HWND make(const char* cls, DWORD style, const char* text = "", int id = 10, int w = 120,
            int h = 24) {
    return CreateWindowExA(0, cls, text, WS_CHILD | WS_VISIBLE | style, 10, 10, w, h, parent_,
                           reinterpret_cast<HMENU>(static_cast<std::intptr_t>(id)), nullptr,
                           nullptr);
  }
  // The notification codes the parent got in WM_COMMAND from control id.
  std::vector<int> codes(int id = 10) {
    // Built anew from the log on each call and in order of arrival. The log is not consumed, so a
    // later call returns the earlier codes again unless recording was restarted in between.
    std::vector<int> out;
    for (auto& m : messageLog())
      if (m.msg == WM_COMMAND && m.hwnd == parent_ && LOWORD(m.wParam) == id)
        out.push_back(HIWORD(m.wParam));
    return out;
  }
  HWND parent_ = nullptr;
};

// ---- Buttons ----

TEST_F(Controls, ClicksMoveTheCheckOnlyForAutomaticStyles) {
  // One button style and the check state expected after each click. The length of the list is also
  // the number of clicks made.
  struct Row {
    const char* name;
    DWORD style;
    std::vector<LRESULT> afterEachClick;
  };
  // Plain styles stay at 0 because their program has to set the check itself. The automatic
  // three-state goes 1, 2, 0 (checked, indeterminate, unchecked), and an automatic radio button
  // stays at 1 on the second click, since clicking it again does not clear it.
  for (const Row& row :
       {Row{"check box", BS_CHECKBOX, {0, 0}}, Row{"auto check box", BS_AUTOCHECKBOX, {1, 0}},
        Row{"three-state", BS_3STATE, {0, 0, 0}}, Row{"auto three-state", BS_AUTO3STATE, {1, 2, 0}},
        Row{"radio", BS_RADIOBUTTON, {0}}, Row{"auto radio", BS_AUTORADIOBUTTON, {1, 1}},
        Row{"push-like check", BS_AUTOCHECKBOX | BS_PUSHLIKE, {1, 0}}}) {
    HWND b = make("BUTTON", row.style, "Option");
    // Restarted for each row: all rows use control id 10, and the count of codes below is exact
    // for one row.
    recordOnly({WM_COMMAND});
    std::vector<LRESULT> got;
    for (std::size_t i = 0; i < row.afterEachClick.size(); ++i) {
      QTest::mouseClick(widgetOf(b), Qt::LeftButton);
      got.push_back(SendMessageA(b, BM_GETCHECK, 0, 0));
    }
    EXPECT_EQ(got, row.afterEachClick) << row.name;
    // One BN_CLICKED per click is expected from every style, also from those whose check does not
    // move.
    EXPECT_EQ(codes(), std::vector<int>(row.afterEachClick.size(), BN_CLICKED)) << row.name;
    DestroyWindow(b);
  }
}

TEST_F(Controls, ButtonMessagesAndAnswers) {
  HWND b = make("BUTTON", BS_AUTOCHECKBOX | WS_TABSTOP, "&Option");
  recordOnly({WM_COMMAND});
  EXPECT_EQ(SendMessageA(b, BM_SETCHECK, BST_CHECKED, 0), 0);
  EXPECT_EQ(SendMessageA(b, BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_TRUE(codes().empty()) << "setting the check is no click";
  // BM_CLICK acts like a click by the user: it turns the checked box off and notifies the parent,
  // unlike BM_SETCHECK above.
  SendMessageA(b, BM_CLICK, 0, 0);
  EXPECT_EQ(SendMessageA(b, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_EQ(codes(), (std::vector<int>{BN_CLICKED}));
  SendMessageA(b, BM_SETSTATE, TRUE, 0);
  SetFocus(b);
  // The state combines the check with the pushed and focus bits. The exact comparison works
  // because the click above left the box unchecked, which adds 0.
  EXPECT_EQ(SendMessageA(b, BM_GETSTATE, 0, 0), BST_PUSHED | BST_FOCUS);
  SendMessageA(b, BM_SETSTATE, FALSE, 0);
  EnableWindow(b, FALSE);
  SendMessageA(b, BM_CLICK, 0, 0);
  // The one code is still the BN_CLICKED of the first BM_CLICK, as the log was not restarted.
  // Taking the focus added nothing, because the button has no BS_NOTIFY style.
  EXPECT_EQ(codes().size(), 1u) << "a disabled button does not click";
  EXPECT_EQ(SendMessageA(b, WM_GETDLGCODE, 0, 0), DLGC_BUTTON);
  DestroyWindow(b);
}

TEST_F(Controls, AutomaticRadioButtonsUncheckTheirGroupOnly) {
  // WS_GROUP starts a new group at a and again at c, so a and b belong together and c stands
  // alone. Clicking b last must clear a and leave c checked.
  HWND a = make("BUTTON", BS_AUTORADIOBUTTON | WS_GROUP, "a", 1);
  HWND b = make("BUTTON", BS_AUTORADIOBUTTON, "b", 2);
  HWND c = make("BUTTON", BS_AUTORADIOBUTTON | WS_GROUP, "c", 3);
  SendMessageA(a, BM_CLICK, 0, 0);
  SendMessageA(c, BM_CLICK, 0, 0);
  SendMessageA(b, BM_CLICK, 0, 0);
  EXPECT_EQ(SendMessageA(a, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_EQ(SendMessageA(b, BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(SendMessageA(c, BM_GETCHECK, 0, 0), BST_CHECKED) << "another group";
  // Works on a range of ids: of the buttons 1 to 2 it checks 1 and unchecks the rest, here b.
  EXPECT_TRUE(CheckRadioButton(parent_, 1, 2, 1));
  EXPECT_EQ(IsDlgButtonChecked(parent_, 1), BST_CHECKED);
  EXPECT_EQ(IsDlgButtonChecked(parent_, 2), BST_UNCHECKED);
}

TEST_F(Controls, OwnerDrawnButtonsAreDrawnByTheirParent) {
  HWND b = make("BUTTON", BS_OWNERDRAW, "", 42, 60, 30);
  // Grabbing renders the widget at once, which makes the button ask its parent to draw, so the
  // request is in the record when the next line looks.
  QImage shot = widgetOf(b)->grab().toImage();
  ASSERT_FALSE(drawn.empty());
  // A reference into the vector: the next grab appends to it and may move its elements, so d must
  // not be read after that.
  const DRAWITEMSTRUCT& d = drawn.back();
  EXPECT_EQ(d.CtlType, ODT_BUTTON);
  EXPECT_EQ(d.CtlID, 42u);
  EXPECT_EQ(d.hwndItem, b);
  EXPECT_EQ(d.itemAction, ODA_DRAWENTIRE);
  EXPECT_EQ(d.rcItem.right, 60);
  EXPECT_EQ(d.rcItem.bottom, 30);
  EXPECT_EQ(shot.pixelColor(30, 15), QColor(Qt::green)) << "the parent's drawing shows";
  SendMessageA(b, BM_SETSTATE, TRUE, 0);
  // The picture is thrown away; the grab only serves to provoke a new draw request with the
  // pressed state.
  widgetOf(b)->grab();
  EXPECT_TRUE(drawn.back().itemState & ODS_SELECTED) << "a pressed button is drawn selected";
  recordOnly({WM_COMMAND});
  QTest::mouseClick(widgetOf(b), Qt::LeftButton);
  EXPECT_EQ(codes(42), (std::vector<int>{BN_CLICKED}));
}

// A subclass that paints the button itself (red) or leaves its painting to the button.
WNDPROC originalButton = nullptr;
bool paintsItself = true;
// While paintsItself is set, WM_PAINT ends here and the button's own painting never runs. All
// other messages, and WM_PAINT when the flag is off, go on to the procedure that was replaced, so
// the control keeps working.
LRESULT CALLBACK redButton(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_PAINT && paintsItself) {
    PAINTSTRUCT ps{};
    BeginPaint(hwnd, &ps);
    // The device context is only valid between BeginPaint and EndPaint. The square of 200 covers
    // the whole 60 by 30 button.
    if (QPainter* p = painterOfDc(ps.hdc)) p->fillRect(QRect(0, 0, 200, 200), Qt::red);
    EndPaint(hwnd, &ps);
    return 0;
  }
  return CallWindowProcA(originalButton, hwnd, msg, wParam, lParam);
}

TEST_F(Controls, ASubclassedControlIsPaintedByItsProcedureOrByItselfWhenHandedOn) {
  HWND b = make("BUTTON", BS_PUSHBUTTON, "OK", 43, 60, 30);
  // Setting the procedure returns the one it replaces. It is kept in a global because a window
  // procedure has no parameter through which the test could hand it over.
  originalButton = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(b, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(redButton)));
  for (bool itself : {true, false}) {
    // Must be set before the grab, which is what triggers the painting. The same button is
    // rendered twice, first red and then by its own procedure.
    paintsItself = itself;
    QImage shot = widgetOf(b)->grab().toImage();
    EXPECT_EQ(shot.pixelColor(30, 15) == QColor(Qt::red), itself) << itself;
  }
}

// ---- Statics ----

bool fakeImages(HANDLE image, UINT type, QImage* picture) {
  // Knows a single handle, the one the static test makes up by a cast, and refuses all others
  // without touching the picture.
  if (reinterpret_cast<std::uintptr_t>(image) != 0x7001) return false;
  *picture = QImage(16, 16, QImage::Format_ARGB32);
  // The colour tells which image type was asked for, so a red pixel shows that the static resolved
  // its handle as an icon.
  picture->fill(type == IMAGE_ICON ? Qt::red : Qt::yellow);
  return true;
}

TEST_F(Controls, StaticIconsAndTexts) {
  setImageResolver(fakeImages);
  HWND icon = make("STATIC", SS_ICON, "", 11, 40, 40);
  auto h = reinterpret_cast<HICON>(0x7001);
  // Setting an icon answers with the handle it replaces: 0 the first time, then h when the icon is
  // taken away two steps later.
  EXPECT_EQ(SendMessageA(icon, STM_SETICON, reinterpret_cast<WPARAM>(h), 0), 0);
  EXPECT_EQ(SendMessageA(icon, STM_GETICON, 0, 0), reinterpret_cast<LRESULT>(h));
  EXPECT_EQ(SendMessageA(icon, STM_SETICON, 0, 0), reinterpret_cast<LRESULT>(h))
      << "the previous icon comes back";
  SendMessageA(icon, STM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(h));
  EXPECT_EQ(widgetOf(icon)->size(), QSize(16, 16)) << "an icon static takes its icon's size";
  EXPECT_EQ(widgetOf(icon)->grab().toImage().pixelColor(8, 8), QColor(Qt::red));
  // The static holds an icon, so asking for its bitmap gives 0.
  EXPECT_EQ(SendMessageA(icon, STM_GETIMAGE, IMAGE_BITMAP, 0), 0);
  // The resolver is not tied to this test's windows, so it is removed before it could serve
  // others.
  setImageResolver(nullptr);

  // A single ampersand marks the access key and is dropped from the shown text, unless SS_NOPREFIX
  // keeps it as an ordinary character.
  HWND label = make("STATIC", SS_LEFT, "&Adresse", 12);
  HWND plain = make("STATIC", SS_LEFT | SS_NOPREFIX, "A&B", 13);
  EXPECT_EQ(qobject_cast<QLabel*>(widgetOf(label))->text(), QStringLiteral("Adresse"));
  EXPECT_EQ(qobject_cast<QLabel*>(widgetOf(plain))->text(), QStringLiteral("A&B"));
  EXPECT_EQ(SendMessageA(label, WM_GETDLGCODE, 0, 0), DLGC_STATIC);
}

TEST_F(Controls, OnlyNotifyingStaticsTakeClicks) {
  HWND notifying = make("STATIC", SS_LEFT | SS_NOTIFY, "clic", 14);
  recordOnly({WM_COMMAND, WM_LBUTTONDOWN});
  QTest::mouseClick(widgetOf(notifying), Qt::LeftButton);
  QTest::mouseDClick(widgetOf(notifying), Qt::LeftButton);
  EXPECT_EQ(codes(14), (std::vector<int>{STN_CLICKED, STN_DBLCLK}));
  // The next static is created at the same place, so this one has to go first.
  DestroyWindow(notifying);
  HWND quiet = make("STATIC", SS_LEFT, "texte", 15);
  recordOnly({WM_COMMAND, WM_LBUTTONDOWN});
  // The click goes to the parent's widget at a point inside the static, which covers 120 by 24
  // from (10, 10).
  QTest::mouseClick(widgetOf(parent_), Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
  EXPECT_TRUE(codes(15).empty());
  EXPECT_TRUE(sequenceIs({{WM_LBUTTONDOWN}}, parent_)) << "the click is the parent's";
  DestroyWindow(quiet);
}

// ---- Edits ----

TEST_F(Controls, TypingNotifiesChangesAndRespectsTheLimit) {
  HWND e = make("EDIT", WS_BORDER);
  auto* line = qobject_cast<QLineEdit*>(widgetOf(e));
  ASSERT_NE(line, nullptr);
  SendMessageA(e, EM_LIMITTEXT, 5, 0);
  EXPECT_EQ(SendMessageA(e, EM_GETLIMITTEXT, 0, 0), 5);
  recordOnly({WM_COMMAND});
  QTest::keyClicks(line, "abcdefgh");
  char text[16];
  EXPECT_EQ(GetWindowTextA(e, text, sizeof text), 5);
  EXPECT_STREQ(text, "abcde");
  auto got = codes();
  // Five of the eight characters fit the limit, and each sends EN_UPDATE followed by EN_CHANGE,
  // which makes ten. The three refused ones send neither.
  ASSERT_EQ(got.size(), 10u);
  EXPECT_EQ(got[0], EN_UPDATE);
  EXPECT_EQ(got[1], EN_CHANGE);
  EXPECT_TRUE(SendMessageA(e, EM_GETMODIFY, 0, 0));
  DestroyWindow(e);
}

TEST_F(Controls, SelectionAndReplacement) {
  HWND e = make("EDIT", WS_BORDER, "Bonjour le monde");
  // The end is exclusive: in "Bonjour le monde" positions 8 and 9 hold "le". Replacing it with
  // "tout le" lengthens the text from 16 to 21 characters.
  SendMessageA(e, EM_SETSEL, 8, 10);
  DWORD start = 0, end = 0;
  // The selection comes back twice, through the two pointers and packed into the answer with the
  // start in the low word.
  EXPECT_EQ(
      SendMessageA(e, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end)),
      MAKELRESULT(8, 10));
  EXPECT_EQ(start, 8u);
  EXPECT_EQ(end, 10u);
  SendMessageA(e, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>("tout le"));
  char text[32];
  GetWindowTextA(e, text, sizeof text);
  EXPECT_STREQ(text, "Bonjour tout le monde");
  SendMessageA(e, EM_SETSEL, 0, -1);
  SendMessageA(e, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  EXPECT_EQ(end, 21u) << "-1 selects to the end";
  DestroyWindow(e);
}

TEST_F(Controls, EditStyles) {
  HWND number = make("EDIT", ES_NUMBER, "", 1);
  QTest::keyClicks(widgetOf(number), "1a2-3");
  char text[16];
  GetWindowTextA(number, text, sizeof text);
  EXPECT_STREQ(text, "123") << "a number edit refuses what is not a digit";

  HWND password = make("EDIT", ES_PASSWORD, "secret", 2);
  EXPECT_EQ(qobject_cast<QLineEdit*>(widgetOf(password))->echoMode(), QLineEdit::Password);
  GetWindowTextA(password, text, sizeof text);
  EXPECT_STREQ(text, "secret") << "the program still reads the text";

  HWND readOnly = make("EDIT", 0, "fixe", 3);
  EXPECT_TRUE(SendMessageA(readOnly, EM_SETREADONLY, TRUE, 0));
  // The message also has to change the style bit, so that code which reads the style sees the same
  // state.
  EXPECT_TRUE(GetWindowLongPtrA(readOnly, GWL_STYLE) & ES_READONLY);
  QTest::keyClicks(widgetOf(readOnly), "xyz");
  GetWindowTextA(readOnly, text, sizeof text);
  EXPECT_STREQ(text, "fixe");

  HWND multi = make("EDIT", ES_MULTILINE | ES_WANTRETURN, "un\r\ndeux", 4, 120, 60);
  // The widget separates lines with a bare LF, while the program gives and gets CR LF; the text is
  // converted in both directions.
  EXPECT_EQ(qobject_cast<QPlainTextEdit*>(widgetOf(multi))->toPlainText(),
            QStringLiteral("un\ndeux"));
  EXPECT_EQ(SendMessageA(multi, EM_GETLINECOUNT, 0, 0), 2);
  GetWindowTextA(multi, text, sizeof text);
  EXPECT_STREQ(text, "un\r\ndeux") << "lines end in CR LF for the program";
}

TEST_F(Controls, SetTextNotifiesSingleLineEditsOnly) {
  HWND single = make("EDIT", 0, "", 1);
  HWND multi = make("EDIT", ES_MULTILINE, "", 2, 100, 50);
  // Started after both edits exist, so that their creation cannot add codes to the ones compared.
  recordOnly({WM_COMMAND});
  SetWindowTextA(single, "a");
  SetWindowTextA(multi, "b");
  EXPECT_EQ(codes(1), (std::vector<int>{EN_UPDATE, EN_CHANGE}));
  EXPECT_TRUE(codes(2).empty());
}

WNDPROC originalEdit = nullptr;
// Returns before the original procedure sees the character. This keeps it out of the text only
// because typed keys pass through the window procedure as WM_CHAR before they are inserted.
LRESULT CALLBACK noX(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_CHAR && (wParam == 'x' || wParam == 'X')) return 0;  // swallowed
  return CallWindowProcA(originalEdit, hwnd, msg, wParam, lParam);
}

TEST_F(Controls, ASubclassThatSwallowsCharactersKeepsThemOut) {
  HWND e = make("EDIT", 0);
  originalEdit = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(e, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(noX)));
  QTest::keyClicks(widgetOf(e), "axbxc");
  char text[16];
  GetWindowTextA(e, text, sizeof text);
  EXPECT_STREQ(text, "abc");
}

TEST_F(Controls, FocusNotifications) {
  HWND a = make("EDIT", 0, "", 1);
  HWND b = make("LISTBOX", LBS_NOTIFY, "", 2);
  recordOnly({WM_COMMAND});
  SetFocus(a);
  SetFocus(b);
  // The edit reports focus changes without any special style, whereas the list box is created with
  // LBS_NOTIFY to do so. Moving the focus to b is what makes a send EN_KILLFOCUS.
  EXPECT_EQ(codes(1), (std::vector<int>{EN_SETFOCUS, EN_KILLFOCUS}));
  EXPECT_EQ(codes(2), (std::vector<int>{LBN_SETFOCUS}));
}

// ---- List boxes ----

TEST_F(Controls, ListBoxMessagesAndAnswers) {
  HWND lb = make("LISTBOX", LBS_SORT | LBS_NOTIFY | WS_VSCROLL, "", 10, 120, 100);
  recordOnly({WM_COMMAND});
  struct Row {
    const char* name;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    LRESULT answer;
  };
  auto text = [](const char* s) { return reinterpret_cast<LPARAM>(s); };
  // The rows are one script, not independent cases: each answer depends on the rows before it.
  // After the inserts the list is zz, bordeaux, Mâcon, Paris, as LB_INSERTSTRING ignores the
  // sorting. Deleting entry 0 answers with the 3 that remain. Clearing the selection with -1
  // answers LB_ERR although it succeeds.
  const Row rows[] = {
      {"add sorts", LB_ADDSTRING, 0,
       text("M\xE2"
            "con"),
       0},
      {"add before", LB_ADDSTRING, 0, text("bordeaux"), 0},
      {"add after", LB_ADDSTRING, 0, text("Paris"), 2},
      {"insert keeps the place", LB_INSERTSTRING, 0, text("zz"), 0},
      {"insert past the end", LB_INSERTSTRING, 9, text("x"), LB_ERR},
      {"count", LB_GETCOUNT, 0, 0, 4},
      {"no selection yet", LB_GETCURSEL, 0, 0, LB_ERR},
      {"find a prefix", LB_FINDSTRING, static_cast<WPARAM>(-1), text("PA"), 3},
      {"find wraps", LB_FINDSTRING, 3, text("z"), 0},
      {"exact needs all", LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), text("Par"), LB_ERR},
      {"exact ignores case", LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), text("paris"), 3},
      {"text length", LB_GETTEXTLEN, 2, 0, 5},
      {"bad index", LB_GETTEXTLEN, 7, 0, LB_ERR},
      {"select", LB_SETCURSEL, 1, 0, 1},
      {"selected", LB_GETCURSEL, 0, 0, 1},
      {"item data", LB_SETITEMDATA, 1, 77, LB_OKAY},
      {"item data back", LB_GETITEMDATA, 1, 0, 77},
      {"select a string", LB_SELECTSTRING, static_cast<WPARAM>(-1), text("m"), 2},
      {"selection follows", LB_GETCURSEL, 0, 0, 2},
      {"one selection only", LB_GETSELCOUNT, 0, 0, LB_ERR},
      {"delete", LB_DELETESTRING, 0, 0, 3},
      {"clear the selection", LB_SETCURSEL, static_cast<WPARAM>(-1), 0, LB_ERR},
  };
  for (const Row& row : rows)
    EXPECT_EQ(SendMessageA(lb, row.msg, row.wParam, row.lParam), row.answer) << row.name;
  char buffer[32];
  // Mâcon moved from index 2 to 1 when zz was deleted. The answer is the length without the
  // terminator.
  EXPECT_EQ(SendMessageA(lb, LB_GETTEXT, 1, reinterpret_cast<LPARAM>(buffer)), 5);
  // The literal is split because a hex escape takes in every hex digit after it, and the c of
  // "con" is one.
  EXPECT_STREQ(buffer,
               "M\xE2"
               "con")
      << "A texts are in the ANSI code page";
  char16_t wide[32];
  EXPECT_EQ(SendMessageW(lb, LB_GETTEXT, 1, reinterpret_cast<LPARAM>(wide)), 5);
  EXPECT_EQ(std::u16string(wide), u"Mâcon");
  EXPECT_TRUE(codes().empty()) << "what the program does notifies nothing";
  SendMessageA(lb, LB_RESETCONTENT, 0, 0);
  EXPECT_EQ(SendMessageA(lb, LB_GETCOUNT, 0, 0), 0);
}

TEST_F(Controls, ListBoxUserSelectionNotifies) {
  HWND lb = make("LISTBOX", LBS_NOTIFY, "", 10, 120, 100);
  for (const char* s : {"un", "deux", "trois"})
    SendMessageA(lb, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  auto* list = qobject_cast<QListWidget*>(widgetOf(lb));
  recordOnly({WM_COMMAND});
  // The item's rectangle is in viewport coordinates, so the clicks below go to the viewport and
  // not to the list widget.
  QRect second = list->visualItemRect(list->item(1));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, second.center());
  EXPECT_EQ(SendMessageA(lb, LB_GETCURSEL, 0, 0), 1);
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, second.center());
  SetFocus(lb);
  // Restarted after the mouse input and the focus change, so that only what the Down key causes is
  // compared.
  recordOnly({WM_COMMAND});
  QTest::keyClick(list, Qt::Key_Down);
  EXPECT_EQ(SendMessageA(lb, LB_GETCURSEL, 0, 0), 2);
  EXPECT_EQ(codes(), (std::vector<int>{LBN_SELCHANGE}));
}

TEST_F(Controls, MultipleSelectionLists) {
  HWND lb = make("LISTBOX", LBS_MULTIPLESEL, "", 10, 120, 100);
  for (const char* s : {"a", "b", "c", "d"})
    SendMessageA(lb, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  EXPECT_EQ(SendMessageA(lb, LB_SETCURSEL, 1, 0), LB_ERR) << "single selection only";
  // Here wParam says on or off and lParam is the index, the other way round from LB_SETCURSEL. An
  // index of -1, used further down, applies to all items.
  SendMessageA(lb, LB_SETSEL, TRUE, 1);
  SendMessageA(lb, LB_SETSEL, TRUE, 3);
  EXPECT_EQ(SendMessageA(lb, LB_GETSELCOUNT, 0, 0), 2);
  int items[4] = {};
  EXPECT_EQ(SendMessageA(lb, LB_GETSELITEMS, 4, reinterpret_cast<LPARAM>(items)), 2);
  EXPECT_EQ(items[0], 1);
  EXPECT_EQ(items[1], 3);
  EXPECT_EQ(SendMessageA(lb, LB_GETSEL, 3, 0), 1);
  SendMessageA(lb, LB_SETSEL, FALSE, -1);
  EXPECT_EQ(SendMessageA(lb, LB_GETSELCOUNT, 0, 0), 0);
}

TEST_F(Controls, OwnerDrawnVariableListMeasuresAndDrawsEachItem) {
  HWND lb = make("LISTBOX", LBS_OWNERDRAWVARIABLE | LBS_NOTIFY, "", 10, 150, 200);
  ASSERT_EQ(measured.size(), 1u) << "the fixed height is asked once at creation";
  // Dropping the request made at creation lines the record up with the items, so that measured[1]
  // belongs to item 1.
  measured.clear();
  // Without LBS_HASSTRINGS the list stores lParam itself as the item's data and does not read it
  // as a pointer to text.
  for (LPARAM data : {100, 200, 300}) SendMessageA(lb, LB_ADDSTRING, 0, data);
  ASSERT_EQ(measured.size(), 3u);
  EXPECT_EQ(measured[1].itemID, 1u);
  EXPECT_EQ(measured[1].itemData, 200u);
  EXPECT_EQ(measured[1].CtlType, ODT_LISTBOX);
  // The parent answered 20 plus the index, so item 2 is 22 high.
  EXPECT_EQ(SendMessageA(lb, LB_GETITEMHEIGHT, 2, 0), 22);
  RECT r0, r1;
  SendMessageA(lb, LB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&r0));
  SendMessageA(lb, LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&r1));
  EXPECT_EQ(r0.bottom - r0.top, 20);
  EXPECT_EQ(r1.top, r0.bottom);
  EXPECT_EQ(r1.bottom - r1.top, 21);
  // Without strings, the "text" is the item's data.
  ULONG_PTR data = 0;
  EXPECT_EQ(SendMessageA(lb, LB_GETTEXT, 2, reinterpret_cast<LPARAM>(&data)),
            static_cast<LRESULT>(sizeof data));
  EXPECT_EQ(data, 300u);
  SendMessageA(lb, LB_SETCURSEL, 1, 0);
  // The three items take 20 + 21 + 22 = 63 of the 200 pixels, so one grab draws them all, in
  // order.
  drawn.clear();
  widgetOf(lb)->grab();
  ASSERT_EQ(drawn.size(), 3u);
  EXPECT_EQ(drawn[1].itemData, 200u);
  EXPECT_TRUE(drawn[1].itemState & ODS_SELECTED);
  EXPECT_FALSE(drawn[0].itemState & ODS_SELECTED);
  SendMessageA(lb, LB_DELETESTRING, 0, 0);
  ASSERT_EQ(deleted.size(), 1u);
  // The deletion hands the item's data back to the parent, which is its chance to release what the
  // data refers to.
  EXPECT_EQ(deleted[0].itemData, 100u);
}

TEST_F(Controls, ABorderedListsItemsMouseAndClientAreaShareTheCoordinatesInsideItsFrame) {
  HWND lb =
      make("LISTBOX", LBS_OWNERDRAWFIXED | LBS_NOTIFY | WS_BORDER | WS_VSCROLL, "", 10, 150, 100);
  for (LPARAM data : {1, 2, 3}) SendMessageA(lb, LB_ADDSTRING, 0, data);
  auto* list = qobject_cast<QListWidget*>(widgetOf(lb));
  // Without a frame, widget and viewport coordinates would be the same and the comparisons below
  // would prove nothing.
  ASSERT_GT(list->frameWidth(), 0);
  settle();
  drawn.clear();
  list->grab();
  ASSERT_EQ(drawn.size(), 3u);
  // Uses EXPECT because the ASSERT macros return without a value, which a lambda returning a RECT
  // does not allow. On failure the rectangle is still defined, all zero.
  auto rectOf = [lb](UINT i) {
    RECT r{};
    EXPECT_EQ(SendMessageA(lb, LB_GETITEMRECT, i, reinterpret_cast<LPARAM>(&r)), LB_OKAY);
    return r;
  };
  auto same = [](const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
  };
  EXPECT_EQ(rectOf(0).left, 0);
  EXPECT_EQ(rectOf(0).top, 0);
  for (const DRAWITEMSTRUCT& d : drawn) {
    SCOPED_TRACE(d.itemID);
    RECT r = rectOf(d.itemID);
    EXPECT_TRUE(same(r, d.rcItem))
        << r.left << "," << r.top << " drawn at " << d.rcItem.left << "," << d.rcItem.top;
    // The first and last pixel of the item, as right and bottom lie just outside it. The answer
    // holds the index in the low word and 0 in the high word for a hit.
    for (POINT p : {POINT{r.left, r.top}, POINT{r.right - 1, r.bottom - 1}})
      EXPECT_EQ(SendMessageA(lb, LB_ITEMFROMPOINT, 0, MAKELPARAM(p.x, p.y)),
                MAKELRESULT(d.itemID, 0));
  }
  // One pixel past the last item still names item 2, but the high word of 1 says that the point is
  // not on it.
  EXPECT_EQ(SendMessageA(lb, LB_ITEMFROMPOINT, 0, MAKELPARAM(5, rectOf(2).bottom + 1)),
            MAKELRESULT(2, 1))
      << "below the last item";
  // The client area is the viewport: the mouse and the screen mapping count from there.
  RECT client{};
  GetClientRect(lb, &client);
  EXPECT_EQ(QSize(client.right, client.bottom), list->viewport()->size());
  POINT origin{0, 0};
  ClientToScreen(lb, &origin);
  EXPECT_EQ(QPoint(origin.x, origin.y), list->viewport()->mapToGlobal(QPoint(0, 0)));
  // The button message goes to the list box and not to its parent, so the list itself has to be
  // recorded.
  recordWindow(lb);
  recordOnly({WM_LBUTTONDOWN});
  RECT second = rectOf(1);
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                    QPoint(second.left + 3, second.top + 2));
  ASSERT_EQ(messageLog().size(), 1u);
  EXPECT_EQ(messageLog()[0].lParam, MAKELPARAM(second.left + 3, second.top + 2));
  EXPECT_EQ(SendMessageA(lb, LB_GETCURSEL, 0, 0), 1);
  recordOnly({WM_COMMAND});
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                     QPoint(second.left + 3, second.top + 2));
  EXPECT_EQ(codes(), (std::vector<int>{LBN_DBLCLK}));
  // Invalidating an item's rectangle redraws that item.
  settle();
  drawn.clear();
  InvalidateRect(lb, &second, TRUE);
  settle();
  std::vector<UINT> redrawn;
  for (const DRAWITEMSTRUCT& d : drawn) redrawn.push_back(d.itemID);
  // Exactly one entry: the neighbouring items must not be redrawn with it.
  EXPECT_EQ(redrawn, std::vector<UINT>{1});
}

TEST_F(Controls, HorizontalExtentGivesAHorizontalScrollBar) {
  HWND lb = make("LISTBOX", WS_HSCROLL | WS_VSCROLL, "", 10, 100, 80);
  SendMessageA(lb, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("x"));
  // The only item is far narrower than the list, so the scroll range checked below can only come
  // from this extent of 400 against a width of 100.
  SendMessageA(lb, LB_SETHORIZONTALEXTENT, 400, 0);
  EXPECT_EQ(SendMessageA(lb, LB_GETHORIZONTALEXTENT, 0, 0), 400);
  auto* list = qobject_cast<QListWidget*>(widgetOf(lb));
  settle();
  EXPECT_GT(list->horizontalScrollBar()->maximum(), 0);
}

// ---- Combo boxes ----

TEST_F(Controls, DropDownListMessagesAndKeyboardSelection) {
  // CBS_SORT orders the entries as Heures, Jours, Minutes, Secondes, so Minutes is index 2 in the
  // checks below although it is added first.
  HWND cb = make("COMBOBOX", CBS_DROPDOWNLIST | CBS_SORT | WS_VSCROLL, "", 10, 120, 24);
  for (const char* s : {"Minutes", "Heures", "Secondes", "Jours"})
    SendMessageA(cb, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  recordOnly({WM_COMMAND});
  EXPECT_EQ(SendMessageA(cb, CB_GETCOUNT, 0, 0), 4);
  EXPECT_EQ(SendMessageA(cb, CB_GETCURSEL, 0, 0), CB_ERR) << "adding selects nothing";
  EXPECT_EQ(SendMessageA(cb, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                         reinterpret_cast<LPARAM>("minutes")),
            2);
  EXPECT_EQ(SendMessageA(cb, CB_SETCURSEL, 2, 0), 2);
  char text[32];
  EXPECT_EQ(SendMessageA(cb, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(text)), 6);
  EXPECT_STREQ(text, "Heures");
  GetWindowTextA(cb, text, sizeof text);
  EXPECT_STREQ(text, "Minutes") << "the window text is the selection's";
  EXPECT_EQ(SendMessageA(cb, CB_SETCURSEL, 9, 0), CB_ERR);
  EXPECT_EQ(SendMessageA(cb, CB_GETCURSEL, 0, 0), CB_ERR) << "a bad index clears";
  // Selects Minutes again after the bad index cleared the selection, so that the Down key has a
  // known start and ends at 3.
  SendMessageA(cb, CB_SETCURSEL, 2, 0);
  EXPECT_TRUE(codes().empty());
  // The focus is set before recording restarts, which keeps its notification out of the codes
  // compared after the key press.
  SetFocus(cb);
  recordOnly({WM_COMMAND});
  QTest::keyClick(widgetOf(cb), Qt::Key_Down);
  EXPECT_EQ(SendMessageA(cb, CB_GETCURSEL, 0, 0), 3);
  EXPECT_EQ(codes(), (std::vector<int>{CBN_SELCHANGE, CBN_SELENDOK}));
  recordOnly({WM_COMMAND});
  SendMessageA(cb, CB_SHOWDROPDOWN, TRUE, 0);
  EXPECT_TRUE(SendMessageA(cb, CB_GETDROPPEDSTATE, 0, 0));
  SendMessageA(cb, CB_SHOWDROPDOWN, FALSE, 0);
  // Opening and closing the list without choosing reports just these two codes, with no selection
  // change.
  EXPECT_EQ(codes(), (std::vector<int>{CBN_DROPDOWN, CBN_CLOSEUP}));
}

TEST_F(Controls, DropDownComboTypingNotifies) {
  HWND cb = make("COMBOBOX", CBS_DROPDOWN, "", 10, 120, 24);
  SendMessageA(cb, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Courier New"));
  recordOnly({WM_COMMAND});
  // Keys go to the line edit inside the combo box. Each of the two characters sends an update and
  // a change code.
  QTest::keyClicks(qobject_cast<QComboBox*>(widgetOf(cb))->lineEdit(), "Ar");
  char text[32];
  GetWindowTextA(cb, text, sizeof text);
  EXPECT_STREQ(text, "Ar");
  EXPECT_EQ(codes(),
            (std::vector<int>{CBN_EDITUPDATE, CBN_EDITCHANGE, CBN_EDITUPDATE, CBN_EDITCHANGE}));
  SetWindowTextA(cb, "Arial");
  GetWindowTextA(cb, text, sizeof text);
  EXPECT_STREQ(text, "Arial");

  // Typing over a chosen entry leaves no entry selected and keeps the text as typed, even the
  // beginning of an entry (nothing is completed).
  SendMessageA(cb, CB_SETCURSEL, 0, 0);
  ASSERT_EQ(SendMessageA(cb, CB_GETCURSEL, 0, 0), 0);
  QLineEdit* edit = qobject_cast<QComboBox*>(widgetOf(cb))->lineEdit();
  // From the end of "Courier New" the cursor steps back before the w, Backspace removes the e and
  // x takes its place, which gives "Courier Nxw".
  edit->end(false);
  QTest::keyClick(edit, Qt::Key_Left);
  QTest::keyClick(edit, Qt::Key_Backspace);
  QTest::keyClicks(edit, "x");
  GetWindowTextA(cb, text, sizeof text);
  EXPECT_STREQ(text, "Courier Nxw");
  EXPECT_EQ(SendMessageA(cb, CB_GETCURSEL, 0, 0), CB_ERR);
  edit->selectAll();
  QTest::keyClicks(edit, "Cou");
  GetWindowTextA(cb, text, sizeof text);
  EXPECT_STREQ(text, "Cou");
  EXPECT_EQ(SendMessageA(cb, CB_GETCURSEL, 0, 0), CB_ERR);
  // Covers everything since the start of the test's recording, including the program's own
  // CB_SETCURSEL and the typing that dropped the selection.
  for (int code : codes()) EXPECT_NE(code, CBN_SELCHANGE);
}

TEST_F(Controls, OwnerDrawnComboDrawsItsFieldAndItems) {
  HWND cb =
      make("COMBOBOX", CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS, "", 10, 150, 26);
  ASSERT_FALSE(measured.empty());
  EXPECT_EQ(measured.back().CtlType, ODT_COMBOBOX);
  SendMessageA(cb, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Gothique"));
  // With CBS_HASSTRINGS the added value is a string, so the item's data has to be set separately
  // to be recognised in the draw request.
  SendMessageA(cb, CB_SETITEMDATA, 0, 5);
  SendMessageA(cb, CB_SETCURSEL, 0, 0);
  drawn.clear();
  widgetOf(cb)->grab();
  ASSERT_FALSE(drawn.empty());
  EXPECT_EQ(drawn.back().CtlType, ODT_COMBOBOX);
  EXPECT_EQ(drawn.back().itemID, 0u);
  EXPECT_EQ(drawn.back().itemData, 5u);
  // The list is closed, so the last request is for the combo box's own field, which this flag
  // tells apart from an item in the list.
  EXPECT_TRUE(drawn.back().itemState & ODS_COMBOBOXEDIT);
  EXPECT_EQ(SendMessageA(cb, CB_GETITEMHEIGHT, 0, 0), 20);
}

}  // namespace
}  // namespace pallux::ui::testing
