// How windows look and sit as their styles say: disabled controls drawn gray and engraved, a
// group box's frame through its title, a window disabled under a modal dialog drawn as it was, a
// disabled edit on the button face, where top-level windows and dialogs open, and owned windows
// in front of their owner.
#include <QImage>
#include <QTest>
#include <functional>

#include "platform/ui/core/copydata.h"
#include "platform/ui/tests/widgets/template_builder.h"
#include "platform/ui/tests/widgets/ui_fixture.h"

namespace pallux::ui::testing {
namespace {

// Returning TRUE for WM_INITDIALOG lets the dialog manager choose the first focus. FALSE for every
// other message leaves it to the default handling, so the tests see the controls' own behaviour
// and not this procedure's.
INT_PTR CALLBACK quietProc(HWND, UINT msg, WPARAM, LPARAM) {
  return msg == WM_INITDIALOG ? TRUE : FALSE;
}

// Renders the control through Qt instead of reading the screen, so it works for covered windows
// too. The conversion drops any alpha channel, which gives pictures one format for the `==`
// comparison in the modal test.
QImage pictureOf(HWND control) {
  return widgetOf(control)->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Counts the pixels of a picture that pass a test.
int count(const QImage& image, const std::function<bool(QColor)>& test) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (test(image.pixelColor(x, y))) ++n;
  return n;
}
// All three channels must be below 80: a strong blue (0, 0, 255) is not dark, and neither is a mid
// gray of 128.
bool dark(QColor c) {
  return c.red() < 80 && c.green() < 80 && c.blue() < 80;
}
// Compares channel by channel. With the default slack a wanted 128 accepts 104 to 152, which lets
// softened glyph edges count; a slack of 0 asks for the exact colour.
bool near(QColor c, COLORREF want, int slack = 24) {
  return std::abs(c.red() - GetRValue(want)) <= slack &&
         std::abs(c.green() - GetGValue(want)) <= slack &&
         std::abs(c.blue() - GetBValue(want)) <= slack;
}

// Gray pixels with a light one below and right of them: engraved text.
int engraved(const QImage& image) {
  // Both loops stop one pixel short because each step also reads (x + 1, y + 1). The lightness
  // limit of 235 keeps the plain button face, 192 on each channel, from passing as the white copy.
  int n = 0;
  for (int y = 0; y + 1 < image.height(); ++y)
    for (int x = 0; x + 1 < image.width(); ++x)
      if (near(image.pixelColor(x, y), GetSysColor(COLOR_GRAYTEXT)) &&
          image.pixelColor(x + 1, y + 1).lightness() >= 235)
        ++n;
  return n;
}

// Control ids count up from here, well clear of IDOK, which the modal dialog's button uses.
constexpr int kFirst = 200;

class WindowStates : public UiTest {};

TEST_F(WindowStates, DisabledLabelsChecksAndRadiosShowTheirTextGrayAndEngraved) {
  struct Case {
    const char* what;
    WORD cls;
    DWORD style;
  };
  const Case cases[] = {{"label", kStatic, SS_LEFT},
                        {"check box", kButton, BS_AUTOCHECKBOX},
                        {"radio button", kButton, BS_AUTORADIOBUTTON},
                        {"push button", kButton, BS_PUSHBUTTON}};
  DialogSpec spec;
  spec.cx = 200;
  spec.cy = 140;
  short y = 5;
  // Each case takes two ids, the enabled control first: the label has 200 and 201, the check box
  // 202 and 203, the push button 206 and 207. The checking loop starts again at kFirst and must
  // walk the cases in this same order.
  int id = kFirst;
  for (const Case& c : cases) {
    spec.items.push_back(
        {c.cls, {}, u"Rafra\u00eechir", c.style, 5, y, 80, 12, static_cast<DWORD>(id++)});
    spec.items.push_back({c.cls,
                          {},
                          u"Rafra\u00eechir",
                          c.style | WS_DISABLED,
                          100,
                          y,
                          80,
                          12,
                          static_cast<DWORD>(id++)});
    // Rows are 12 units high and 16 apart, so the controls start at 5, 21, 37 and 53 and do not
    // overlap.
    y += 16;
  }
  HWND dialog = showDialog(spec, quietProc);
  ASSERT_NE(dialog, nullptr);
  id = kFirst;
  for (const Case& c : cases) {
    const QImage enabled = pictureOf(GetDlgItem(dialog, id++));
    const QImage disabled = pictureOf(GetDlgItem(dialog, id++));
    EXPECT_GT(count(enabled, dark), 10) << c.what << ": the enabled text is black";
    // The zero covers the whole picture, so a disabled check box's frame or a push button's edges
    // may not hold a dark pixel either.
    EXPECT_EQ(count(disabled, dark), 0) << c.what << ": no black text when disabled";
    EXPECT_GT(count(disabled, [](QColor p) { return near(p, GetSysColor(COLOR_GRAYTEXT)); }), 10)
        << c.what << ": the disabled text is gray";
    EXPECT_GT(engraved(disabled), 5) << c.what << ": a white copy engraves it";
  }
  DestroyWindow(dialog);
}

TEST_F(WindowStates, AGroupBoxFramesItsRectangleWithTheTopLineThroughItsTitle) {
  DialogSpec spec;
  spec.cx = 200;
  spec.cy = 80;
  spec.items = {{kButton, {}, u"Fr\u00e9quence", BS_GROUPBOX, 5, 5, 150, 50, kFirst},
                {kButton, {}, u"Mise \u00e0 jour", BS_AUTORADIOBUTTON, 12, 16, 60, 10, kFirst + 1}};
  HWND dialog = showDialog(spec, quietProc);
  ASSERT_NE(dialog, nullptr);
  HWND group = GetDlgItem(dialog, kFirst);
  // The box is the template's rectangle: its place and size, each in dialog units.
  RECT want{5, 5, 150, 50};
  // All four members are converted, left and right by the horizontal unit and top and bottom by
  // the vertical one. Here right and bottom carry the width and height, so the sizes are rounded
  // on their own and are compared below with differences, not with edges.
  MapDialogRect(dialog, &want);
  RECT has;
  GetWindowRect(group, &has);
  // A null source window stands for the screen, and the RECT is passed as its two corner points.
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&has), 2);
  EXPECT_EQ(has.left, want.left);
  EXPECT_EQ(has.top, want.top);
  EXPECT_EQ(has.right - has.left, want.right);
  EXPECT_EQ(has.bottom - has.top, want.bottom);

  const QImage shot = pictureOf(group);
  // The middle of the box serves as the background sample, so the group box must draw nothing
  // there.
  const QColor face = shot.pixelColor(shot.width() / 2, shot.height() / 2);
  // Rows drawn over across the right half, clear of the title: the frame's horizontal lines.
  std::vector<int> lines;
  for (int y = 0; y < shot.height(); ++y) {
    int drawn = 0;
    for (int x = shot.width() / 2; x < shot.width() - 2; ++x)
      if (shot.pixelColor(x, y) != face) ++drawn;
    // A row counts as a line when over nine tenths of the scanned columns differ from the face.
    // For a picture 300 wide, columns 150 to 297 are scanned and more than 133 must differ. The
    // last two columns are left out so that the right side of the frame adds nothing.
    if (drawn > (shot.width() / 2 - 2) * 9 / 10) lines.push_back(y);
  }
  // This has to stop the test, since front() and back() below need at least one line.
  ASSERT_FALSE(lines.empty());
  const int textHeight = widgetOf(group)->fontMetrics().height();
  const int top = lines.front();
  EXPECT_LT(top, textHeight) << "the top line lies within the title's line";
  std::vector<int> lower;
  // Row top + 1 and the last two rows are allowed, because an etched line may be two pixels thick.
  for (int y : lines)
    if (y > top + 1 && y < shot.height() - 2) lower.push_back(y);
  // The message is built only when the check fails, so lower.front() is never called on an empty
  // vector.
  EXPECT_TRUE(lower.empty()) << "frame drawn lower, at row " << lower.front();
  EXPECT_GE(lines.back(), shot.height() - 2) << "the bottom line is at the bottom edge";
  for (int y = top + 2; y < shot.height() - 2; ++y)
    EXPECT_NE(shot.pixelColor(0, y), face) << "the left side runs down the left edge, row " << y;

  // The title's text straddles the line, and the background behind it breaks the line.
  int above = 0, below = 0, gap = 0;
  for (int x = 0; x < shot.width() / 2; ++x) {
    for (int y = 0; y < top; ++y) above += dark(shot.pixelColor(x, y));
    for (int y = top + 2; y < textHeight; ++y) below += dark(shot.pixelColor(x, y));
    gap += shot.pixelColor(x, top) == face;
  }
  EXPECT_GT(above, 3);
  EXPECT_GT(below, 3);
  EXPECT_GT(gap, 2);
  // Column 2 lies beyond a left side up to two pixels thick, so a drawn pixel here belongs to the
  // top line before the title begins.
  EXPECT_NE(shot.pixelColor(2, top), face) << "the line starts at the left edge";
  DestroyWindow(dialog);
}

TEST_F(WindowStates, AWindowDisabledUnderAModalDialogDrawsAsBeforeAndTakesNoInput) {
  DialogSpec spec;
  spec.items = {{kStatic, {}, u"Configurer la Notification", SS_LEFT, 5, 5, 120, 10, kFirst},
                {kButton, {}, u"Actif", BS_AUTOCHECKBOX, 5, 20, 60, 10, kFirst + 1},
                {kButton, {}, u"R\u00e9seau", BS_PUSHBUTTON, 5, 35, 60, 14, kFirst + 2}};
  HWND owner = showDialog(spec, quietProc);
  ASSERT_NE(owner, nullptr);
  // Taken while the owner is still enabled, as the reference for the pictures made under the modal
  // dialog.
  std::vector<QImage> before;
  for (int i = 0; i < 3; ++i) before.push_back(pictureOf(GetDlgItem(owner, kFirst + i)));

  DialogSpec modalSpec;
  modalSpec.title = u"Modal";
  modalSpec.items = {{kButton, {}, u"OK", BS_DEFPUSHBUTTON, 5, 5, 40, 14, IDOK}};
  // Kept in a local outside the lambda so that the template's bytes outlive the dialog call that
  // reads them.
  const auto modalBytes = buildTemplate(modalSpec);
  std::vector<QImage> during;
  // BM_GETCHECK does not answer -1, so if the step below never ran, the comparison with
  // BST_UNCHECKED fails instead of passing by accident.
  LRESULT checkAfterClick = -1;
  // DialogBoxIndirectParamA does not return until the dialog ends, so the checks are handed over
  // as a step to run meanwhile. That step has to call EndDialog, or the modal call would keep
  // waiting.
  runModal(
      [&] {
        return DialogBoxIndirectParamA(
            nullptr, reinterpret_cast<const DLGTEMPLATE*>(modalBytes.data()), owner, quietProc, 0);
      },
      {[&](HWND) {
        HWND modal = FindWindowA(nullptr, "Modal");
        // The modal dialog disables its owner as a whole, not the controls one by one. They must
        // therefore keep their usual look and still ignore the click.
        EXPECT_FALSE(IsWindowEnabled(owner));
        for (int i = 0; i < 3; ++i) during.push_back(pictureOf(GetDlgItem(owner, kFirst + i)));
        QTest::mouseClick(widgetOf(GetDlgItem(owner, kFirst + 1)), Qt::LeftButton);
        checkAfterClick = SendDlgItemMessageA(owner, kFirst + 1, BM_GETCHECK, 0, 0);
        EndDialog(modal, IDOK);
      }});
  // Guards the indexing below and also shows that the step really ran.
  ASSERT_EQ(during.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(during[i], before[i]) << "control " << kFirst + i;
  EXPECT_EQ(checkAfterClick, BST_UNCHECKED) << "the disabled owner took a click";
  EXPECT_TRUE(IsWindowEnabled(owner));
  // The same click on the same box works now, which proves that the earlier one was refused and
  // did not merely miss.
  QTest::mouseClick(widgetOf(GetDlgItem(owner, kFirst + 1)), Qt::LeftButton);
  EXPECT_EQ(SendDlgItemMessageA(owner, kFirst + 1, BM_GETCHECK, 0, 0), BST_CHECKED)
      << "enabled again, it takes clicks";
  DestroyWindow(owner);
}

TEST_F(WindowStates, ADisabledEditIsDrawnOnTheButtonFaceWithGrayText) {
  DialogSpec spec;
  // The two edits differ only in WS_DISABLED and their place. They have the same size, so one
  // sample point serves both pictures.
  spec.items = {
      {kEdit, {}, u"15", ES_AUTOHSCROLL | WS_BORDER, 5, 5, 60, 12, kFirst},
      {kEdit, {}, u"15", ES_AUTOHSCROLL | WS_BORDER | WS_DISABLED, 5, 25, 60, 12, kFirst + 1}};
  HWND dialog = showDialog(spec, quietProc);
  ASSERT_NE(dialog, nullptr);
  const QImage enabled = pictureOf(GetDlgItem(dialog, kFirst));
  const QImage disabled = pictureOf(GetDlgItem(dialog, kFirst + 1));
  // Six pixels in from the right edge, at half height: past the border and clear of the short text
  // at the left.
  const QPoint inside(enabled.width() - 6, enabled.height() / 2);
  EXPECT_TRUE(near(enabled.pixelColor(inside), GetSysColor(COLOR_WINDOW), 0));
  EXPECT_TRUE(near(disabled.pixelColor(inside), GetSysColor(COLOR_BTNFACE), 0))
      << "the field is " << disabled.pixelColor(inside).name().toStdString();
  EXPECT_GT(count(enabled, dark), 5);
  EXPECT_EQ(count(disabled, dark), 0) << "the text is gray";
  EXPECT_GT(count(disabled, [](QColor p) { return near(p, GetSysColor(COLOR_GRAYTEXT)); }), 5);
  // Enabled again, it is white again.
  EnableWindow(GetDlgItem(dialog, kFirst + 1), TRUE);
  // A new picture is needed, because the earlier image is a copy that does not follow the control.
  EXPECT_TRUE(near(pictureOf(GetDlgItem(dialog, kFirst + 1)).pixelColor(inside),
                   GetSysColor(COLOR_WINDOW), 0));
  DestroyWindow(dialog);
}

TEST_F(WindowStates, DialogsWithoutAPlaceOfTheirOwnAreCentredOnTheirOwnerOrTheScreen) {
  const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
  const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
  HWND owner = CreateWindowExA(0, "#32770", "proprietaire", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 300,
                               200, 400, 300, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(owner, nullptr);
  // The client area's origin is converted to screen coordinates here, so the placed dialog's check
  // holds whatever the frame takes up.
  POINT ownerClient{0, 0};
  ClientToScreen(owner, &ownerClient);
  struct Case {
    const char* what;
    short x, y;
    DWORD style;
    bool owned;
    // Where the dialog's centre (or, for a placed one, its corner) is expected.
    std::function<QPoint(const RECT&)> got;
    QPoint expected;
  };
  // Halving whole numbers can lose half a pixel when a dialog's size is odd, which is why the
  // comparisons in the loop allow a difference of 1.
  auto centre = [](const RECT& r) {
    return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  };
  auto corner = [](const RECT& r) { return QPoint(r.left, r.top); };
  // The owner's place plus half its size of 400 by 300 gives (500, 350).
  const QPoint ownerCentre(300 + 200, 200 + 150);
  const QPoint screenCentre(screenWidth / 2, screenHeight / 2);
  // Two rules are covered: a template at 0, 0 is centred even without DS_CENTER, and DS_CENTER
  // wins over a place such as 10, 10. Either way the owner is the reference when there is one, and
  // the screen otherwise.
  const Case cases[] = {
      {"at 0, 0 with an owner", 0, 0, 0, true, centre, ownerCentre},
      {"at 0, 0 without an owner", 0, 0, 0, false, centre, screenCentre},
      {"DS_CENTER with an owner", 10, 10, DS_CENTER, true, centre, ownerCentre},
      {"DS_CENTER without an owner", 10, 10, DS_CENTER, false, centre, screenCentre},
  };
  for (const Case& c : cases) {
    DialogSpec spec;
    spec.x = c.x;
    spec.y = c.y;
    // Added to the builder's default style, not put in its place.
    spec.style |= c.style;
    const auto bytes = buildTemplate(spec);
    HWND dialog =
        CreateDialogIndirectParamA(nullptr, reinterpret_cast<const DLGTEMPLATE*>(bytes.data()),
                                   c.owned ? owner : nullptr, quietProc, 0);
    ASSERT_NE(dialog, nullptr) << c.what;
    RECT r{};
    GetWindowRect(dialog, &r);
    const QPoint got = c.got(r);
    EXPECT_LE(std::abs(got.x() - c.expected.x()), 1) << c.what;
    EXPECT_LE(std::abs(got.y() - c.expected.y()), 1) << c.what;
    DestroyWindow(dialog);
  }
  // A template's own place counts from the owner's client area.
  DialogSpec placed;
  placed.x = 20;
  placed.y = 10;
  const auto bytes = buildTemplate(placed);
  HWND dialog = CreateDialogIndirectParamA(
      nullptr, reinterpret_cast<const DLGTEMPLATE*>(bytes.data()), owner, quietProc, 0);
  ASSERT_NE(dialog, nullptr);
  // Only the place is wanted, so the width and height stay 0.
  RECT units{20, 10, 0, 0};
  MapDialogRect(dialog, &units);
  RECT r{};
  GetWindowRect(dialog, &r);
  EXPECT_EQ(corner(r), QPoint(ownerClient.x + units.left, ownerClient.y + units.top));
  DestroyWindow(dialog);

  // A top-level window with the default place opens in the middle of the screen.
  HWND plain = CreateWindowExA(0, "#32770", "fen\xEAtre", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                               CW_USEDEFAULT, 200, 100, nullptr, nullptr, nullptr, nullptr);
  GetWindowRect(plain, &r);
  // The window is never shown, so its place must be settled at creation. On a screen of 1024 by
  // 768 the corner would be at (412, 334).
  EXPECT_EQ(corner(r), QPoint((screenWidth - 200) / 2, (screenHeight - 100) / 2));
  DestroyWindow(plain);
  DestroyWindow(owner);
}

TEST_F(WindowStates, AWindowBroughtUpComesToTheFrontAndOwnedWindowsStayInFrontOfTheirOwner) {
  // With WS_POPUP the window argument names an owner, not a parent. The windows start hidden, so
  // the ShowWindow calls below decide their first order.
  auto make = [](const char* title, HWND owner) {
    return CreateWindowExA(0, "#32770", title, WS_POPUP | WS_CAPTION, 10, 10, 100, 60, owner,
                           nullptr, nullptr, nullptr);
  };
  HWND main = make("principale", nullptr);
  HWND other = make("autre", nullptr);
  HWND popup = make("message", main);
  ASSERT_TRUE(main && other && popup);
  ShowWindow(main, SW_SHOW);
  ShowWindow(other, SW_SHOW);
  ShowWindow(popup, SW_SHOW);
  // GW_HWNDFIRST gives the frontmost of the windows on the same level, so asking it of main can
  // answer with another window.
  EXPECT_EQ(GetWindow(main, GW_HWNDFIRST), popup) << "the window brought up is in front";
  SetForegroundWindow(other);
  EXPECT_EQ(GetWindow(popup, GW_HWNDFIRST), other);
  // The owner comes back to the front: its pop-up stays in front of it.
  ShowWindow(main, SW_SHOWNORMAL);
  // Raising the owner must carry its pop-up along: the order becomes popup, main, other. The
  // checks below walk it in both directions.
  SetForegroundWindow(main);
  EXPECT_EQ(GetWindow(main, GW_HWNDFIRST), popup);
  EXPECT_EQ(GetWindow(popup, GW_HWNDNEXT), main);
  EXPECT_EQ(GetWindow(main, GW_HWNDPREV), popup);
  EXPECT_EQ(GetWindow(main, GW_HWNDNEXT), other);
  // The pop-up goes first, since destroying main would take its owned window with it.
  DestroyWindow(popup);
  EXPECT_EQ(GetWindow(main, GW_HWNDFIRST), main) << "a destroyed window leaves the order";
  DestroyWindow(other);
  DestroyWindow(main);
}

}  // namespace
}  // namespace pallux::ui::testing
