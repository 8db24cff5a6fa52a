// The framework's GDI objects, device contexts, menus and the hourglass: what each object owns
// and frees, the temporary objects that wrap handles they do not own, painting through CPaintDC
// from a paint handler, and the application cursor while a wait is open.
#include <QApplication>
#include <QCursor>
#include <QImage>

#include "platform/framework/dialog.h"
#include "platform/ui/tests/widgets/ui_fixture.h"

namespace pallux::ui::testing {
namespace {

// Checks who owns a handle and for how long, using wait cursors, menus, pens and regions, then
// paints a real window. The ownership tests share one pattern: copy a raw handle out, drop the
// temporary wrapper or end the owner's scope, then ask the system whether the handle still exists.
// The cursor test reads the application-wide override cursor, so it has to put that back before it
// ends. The paint test sends control through the message map into a handler that records what
// happened in public fields.
class FrameworkDrawing : public UiTest {};

// No override reads as an arrow here, so a test that must tell the two apart asks QApplication
// directly.
Qt::CursorShape shownCursor() {
  QCursor* c = QApplication::overrideCursor();
  return c == nullptr ? Qt::ArrowCursor : c->shape();
}

TEST_F(FrameworkDrawing, TheHourglassLastsUntilTheOutermostWaitEnds) {
  SetCursor(LoadCursorA(nullptr, IDC_CROSS));
  {
    CWaitCursor outer;
    EXPECT_EQ(shownCursor(), Qt::WaitCursor);
    {
      CWaitCursor inner;
      EXPECT_EQ(shownCursor(), Qt::WaitCursor);
    }
    EXPECT_EQ(shownCursor(), Qt::WaitCursor) << "the outer wait is still open";
    // Setting the arrow drops the override although the wait is still open; Restore then brings
    // the hourglass back without a new CWaitCursor.
    SetCursor(LoadCursorA(nullptr, IDC_ARROW));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the arrow is each window's own";
    outer.Restore();
    EXPECT_EQ(shownCursor(), Qt::WaitCursor);
  }
  EXPECT_EQ(shownCursor(), Qt::CrossCursor) << "the cursor from before the wait comes back";
  SetCursor(nullptr);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(GetCursor(), nullptr);
}

TEST_F(FrameworkDrawing, MenusOwnTheirHandleAndTemporariesDoNot) {
  HMENU kept = nullptr;
  {
    CMenu bar;
    ASSERT_TRUE(bar.CreateMenu());
    CMenu popup;
    ASSERT_TRUE(popup.CreatePopupMenu());
    popup.AppendMenu(MF_STRING, 100, "&Ouvrir");
    popup.AppendMenu(MF_SEPARATOR);
    popup.AppendMenu(MF_STRING | MF_GRAYED, 101, "Fermer");
    // Detach hands the popup's handle over to the bar. Without it, both the popup's destructor and
    // the destruction of the bar would destroy the same submenu.
    bar.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(popup.Detach()), "&Fichier");
    CMenu* sub = bar.GetSubMenu(0);
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub, CMenu::FromHandle(sub->m_hMenu)) << "one temporary object per handle";
    EXPECT_EQ(sub->GetMenuItemCount(), 3);
    CString text;
    // The count includes the ampersand: one plus the six letters of "Ouvrir" gives 7.
    EXPECT_EQ(sub->GetMenuString(0, text, MF_BYPOSITION), 7);
    EXPECT_EQ(std::string(text), "&Ouvrir");
    EXPECT_EQ(sub->GetMenuState(101, MF_BYCOMMAND) & MF_GRAYED, MF_GRAYED);
    sub->EnableMenuItem(101, MF_ENABLED);
    EXPECT_EQ(sub->GetMenuState(101, MF_BYCOMMAND) & MF_GRAYED, 0u);
    // Copied out first, because sub must not be used once the temporary map is emptied.
    HMENU subHandle = sub->m_hMenu;
    CMenu::DeleteTempMap();
    EXPECT_TRUE(IsMenu(subHandle)) << "a temporary object leaves its menu alone";
    CMenu other;
    other.CreatePopupMenu();
    kept = other.Detach();
  }
  EXPECT_TRUE(IsMenu(kept)) << "a detached menu outlives its object";
  DestroyMenu(kept);
}

TEST_F(FrameworkDrawing, GdiObjectsDeleteWhatTheyMadeAndTemporariesDoNot) {
  LOGPEN logPen{};
  HGDIOBJ penHandle = nullptr;
  {
    CPen pen(PS_SOLID, 3, RGB(10, 20, 30));
    ASSERT_NE(pen.m_hObject, nullptr);
    ASSERT_EQ(pen.GetLogPen(&logPen), static_cast<int>(sizeof logPen));
    penHandle = pen.m_hObject;
    EXPECT_EQ(CGdiObject::FromHandle(penHandle), CGdiObject::FromHandle(penHandle));
    CGdiObject::DeleteTempMap();
    EXPECT_EQ(GetObjectType(penHandle), OBJ_PEN) << "the temporary did not delete it";
  }
  EXPECT_EQ(logPen.lopnWidth.x, 3);
  EXPECT_EQ(logPen.lopnColor, RGB(10, 20, 30));
  EXPECT_EQ(GetObjectType(penHandle), 0u) << "the pen went with its object";

  CRgn a, b, both;
  a.CreateRectRgn(0, 0, 10, 10);
  b.CreateRectRgn(5, 5, 20, 20);
  // CombineRgn needs a destination region that already exists, so an empty one is made. The
  // overlap runs from max(0, 5) = 5 to min(10, 20) = 10 on both axes; (2, 2) lies only in a.
  both.CreateRectRgn(0, 0, 0, 0);
  EXPECT_NE(both.CombineRgn(&a, &b, RGN_AND), ERROR);
  CRect box;
  both.GetRgnBox(&box);
  EXPECT_EQ(box, CRect(5, 5, 10, 10));
  EXPECT_TRUE(both.PtInRegion(7, 7));
  EXPECT_FALSE(both.PtInRegion(2, 2));
}

// A window that paints itself through the framework's device context.
class CPanel : public CWnd {
 public:
  void OnPaint() {
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    dc.FillSolidRect(&client, RGB(0, 0, 0));
    CRect frame(10, 10, 50, 40);
    dc.Draw3dRect(&frame, RGB(255, 255, 255), RGB(128, 128, 128));
    CPen red(PS_SOLID, 1, RGB(255, 0, 0));
    CPen* old = dc.SelectObject(&red);
    dc.MoveTo(20, 25);
    dc.LineTo(40, 25);
    // The old pen goes back before red is destroyed at the end of the handler, since a pen should
    // not be deleted while selected into a context.
    dc.SelectObject(old);
    hadDc = dc.m_hDC != nullptr;
    ++paints;
  }
  int paints = 0;
  bool hadDc = false;
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CPanel, CWnd)
ON_WM_PAINT()
END_MESSAGE_MAP()

TEST_F(FrameworkDrawing, APaintHandlerDrawsThroughCPaintDC) {
  CPanel panel;
  ASSERT_TRUE(
      panel.CreateEx(0, nullptr, "Panneau", WS_POPUP | WS_VISIBLE, 0, 0, 80, 60, nullptr, nullptr));
  // Grabbing renders the widget at once, so OnPaint runs without an event loop. The count is only
  // required to be above zero, as showing the window may paint too.
  widgetOf(panel.m_hWnd)->grab();
  EXPECT_GT(panel.paints, 0);
  EXPECT_TRUE(panel.hadDc);
  panel.DestroyWindow();
}

}  // namespace
}  // namespace pallux::ui::testing
