/*
 * Paints a white sheet with a column of tabs down its right edge and turns clicks and keys into
 * calls to the owner. Drawing and hit testing both start from shownPositions, so they agree on
 * which set and positions are visible. The input handlers leave doc.currentTab alone: they call
 * selectTab, and the owner must change the document and repaint. Callbacks may be unset and are
 * tested before use.
 */
#include "tabsheet/controls/tab_preview.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "tabsheet/controls/font_name_combo.h"
#include "tabsheet/src/tab_text.h"

namespace pallux::tabsheet {

BEGIN_MESSAGE_MAP(CTabPreviewWnd, CWnd)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONDBLCLK()
ON_WM_RBUTTONDOWN()
ON_WM_KEYDOWN()
ON_WM_SETFOCUS()
ON_WM_KILLFOCUS()
ON_WM_GETDLGCODE()
END_MESSAGE_MAP()

CTabPreviewWnd::Positions CTabPreviewWnd::shownPositions() const {
  // Positions count the empty places before the first tab, so a tab's place is offset + its index.
  // With 5 per set, offset 2, 7 tabs and current tab 4, the set is 6 / 5 = 1, and as 10 > 9 the
  // last position is 9 % 5 - 1 = 3. A set filled exactly takes n - 1, since the remainder would
  // then give -1.
  const int n = doc.tabsPerSet > 0 ? doc.tabsPerSet : 1;
  const int count = static_cast<int>(doc.tabs.size());
  const int set = (doc.offset + doc.currentTab) / n;
  const int last = (set + 1) * n > doc.offset + count ? (doc.offset + count) % n - 1 : n - 1;
  const int first = set == 0 ? doc.offset : 0;
  return {set, first, last};
}

std::optional<BYTE> CTabPreviewWnd::charsetOf(const std::string& face) const {
  if (fonts == nullptr) return std::nullopt;
  return fonts->charsetOf(face);
}

void CTabPreviewWnd::Draw(HDC dc, int width, int height, bool focused) {
  RECT client{0, 0, width, height};
  // A COLORREF holds blue in its high byte, so this is full red and green with a little less blue:
  // pale yellow.
  HBRUSH yellow = CreateSolidBrush(0xE1FFFF);
  FillRect(dc, &client, yellow);
  DeleteObject(yellow);
  HPEN frame = CreatePen(PS_SOLID, focused ? 3 : 1, RGB(0, 0, 0));
  HGDIOBJ oldPen = SelectObject(dc, frame);
  HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
  Rectangle(dc, 0, 0, width, height);
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(frame);
  if (doc.tabs.empty()) return;

  const int d = static_cast<int>(width * 0.05);
  RECT area{d, d, width - d, height - d};
  const int r0 = area.right;
  RECT sheet{area.left, area.top, static_cast<int>(r0 * 0.92), area.bottom};
  SelectObject(dc, GetStockObject(BLACK_PEN));
  SelectObject(dc, GetStockObject(WHITE_BRUSH));
  Rectangle(dc, sheet.left, sheet.top, sheet.right, sheet.bottom);
  // The margins are taken off after the sheet is drawn: the paper keeps its full height and only
  // the span for the tabs shrinks. Stored lengths are divided by 100 to give pixels.
  sheet.top += doc.topMargin / 100;
  sheet.bottom -= doc.bottomMargin / 100;

  const int n = doc.tabsPerSet > 0 ? doc.tabsPerSet : 1;
  const Positions shown = shownPositions();
  const int p = doc.gap / 100;
  const int h = sheet.bottom - sheet.top;
  // The distance from one tab's top to the next, gap included. With h 500, p 10 and n 5 each tab
  // is 460 / 5 = 92 high and q is 102, so the last one ends at 510 - 10 = 500.
  const double q = p + static_cast<double>(h - p * (n - 1)) / n;
  // How far the slanted corners reach beyond a tab at the sheet side. It is held to the smaller
  // margin so that the end tabs stay within the sheet's height.
  int k = static_cast<int>(r0 * 0.08 * 0.3333333333333333);
  if (k > doc.topMargin / 100 || k > doc.bottomMargin / 100)
    k = std::min(doc.topMargin / 100, doc.bottomMargin / 100);
  const int currentPosition = (doc.offset + doc.currentTab) % n;

  RECT current{};
  auto drawPosition = [&](int l) {
    // Turns a position back into a tab index; a place with no tab gives an empty rectangle and
    // draws nothing.
    const int number = shown.set * n + l - doc.offset;
    if (number < 0 || number >= static_cast<int>(doc.tabs.size())) return RECT{};
    CTabItem& tab = *doc.tabs[static_cast<std::size_t>(number)];
    RECT rc{sheet.right - 1, sheet.top + static_cast<int>(q * l), r0,
            sheet.top + static_cast<int>(q * (l + 1) - p)};
    if (l == n - 1) rc.bottom -= 1;
    POINT shape[4] = {
        {rc.left, rc.top - k}, {r0, rc.top}, {r0, rc.bottom}, {rc.left, rc.bottom + k}};
    Polygon(dc, shape, 4);

    const std::optional<BYTE> listed = charsetOf(tab.face);
    // Copied before TabLogFont is handed the tab, so that faceReplaced is told the name as it was.
    const std::string face = tab.face;
    const LOGFONTA lf = TabLogFont(tab, PreviewFontHeight(tab, doc.paper), listed);
    if (!listed && faceReplaced) faceReplaced(face);
    HFONT font = CreateFontIndirectA(&lf);
    HGDIOBJ oldFont = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    const int s = doc.horizontalShift / 100;
    const int len = static_cast<int>(tab.text.size());
    if (tab.direction >= 1 && tab.direction <= 3) {
      // TextOutA does not clip to the tab by itself, so long text would run over the neighbours
      // without this region.
      HRGN clip = CreateRectRgn(rc.left, rc.top, rc.right, rc.bottom);
      SelectClipRgn(dc, clip);
      RECT c{0, 0, 0, 0};
      DrawTextA(dc, tab.text.c_str(), len, &c, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
      // c.right is the text's length and c.bottom its line height. Direction 1 starts at the upper
      // right and runs down, direction 2 at the lower left and runs up; a 60 long text in a 100
      // high tab starts 20 from the end.
      if (tab.direction == 1) {
        TextOutA(dc, rc.right + s - (c.top + rc.right - c.bottom - rc.left + 1) / 2,
                 rc.top + (c.left + rc.bottom - c.right - rc.top) / 2, tab.text.c_str(), len);
      } else if (tab.direction == 2) {
        TextOutA(dc, rc.left + (c.top + rc.right - c.bottom - rc.left + 1) / 2 + s,
                 rc.bottom - (c.left + rc.bottom - c.right - rc.top) / 2, tab.text.c_str(), len);
      } else {
        const auto chars = splitCharacters(tab.text);
        const int ch = std::abs(static_cast<int>(lf.lfHeight));
        RECT cell = rc;
        // Each character is centred in a cell as high as the tab, and the cell moves down by ch.
        // Three characters of 12 start at -12, then 0, then 12, so the column as a whole is
        // centred.
        moveRect(cell, s, -((static_cast<int>(chars.size()) - 1) * ch) / 2);
        for (const auto& one : chars) {
          DrawTextA(dc, one.c_str(), static_cast<int>(one.size()), &cell,
                    DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
          moveRect(cell, 0, ch);
        }
      }
      SelectClipRgn(dc, nullptr);
      DeleteObject(clip);
    } else {
      DrawTextA(dc, tab.text.c_str(), len, &rc,
                DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
    SelectObject(dc, oldFont);
    DeleteObject(font);
    return rc;
  };
  // The slanted corners overlap the neighbouring tabs, so drawing order decides which is in front;
  // the current tab comes last to lie over the others.
  for (int l = shown.last; l >= shown.first; --l)
    if (l != currentPosition) drawPosition(l);
  current = drawPosition(currentPosition);
  // Opens the sheet's edge to the current tab.
  HPEN white = CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
  oldPen = SelectObject(dc, white);
  MoveToEx(dc, current.left, current.top - k + 1, nullptr);
  LineTo(dc, current.left, current.bottom + k);
  SelectObject(dc, oldPen);
  DeleteObject(white);
}

void CTabPreviewWnd::OnPaint() {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(m_hWnd, &ps);
  RECT client;
  ::GetClientRect(m_hWnd, &client);
  // Drawn off screen into a bitmap of the client size, then copied in one go: no flicker while
  // the tabs are redrawn.
  HDC memory = CreateCompatibleDC(dc);
  HBITMAP bitmap = CreateCompatibleBitmap(dc, client.right, client.bottom);
  if (memory != nullptr && bitmap != nullptr) {
    HGDIOBJ old = SelectObject(memory, bitmap);
    Draw(memory, client.right, client.bottom, ::GetFocus() == m_hWnd);
    BitBlt(dc, 0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY);
    // A bitmap cannot be deleted while it is selected into a DC, so the old one goes back first.
    SelectObject(memory, old);
  } else {
    Draw(dc, client.right, client.bottom, ::GetFocus() == m_hWnd);
  }
  if (bitmap != nullptr) DeleteObject(bitmap);
  if (memory != nullptr) DeleteDC(memory);
  EndPaint(m_hWnd, &ps);
}

void CTabPreviewWnd::repaintNow() {
  RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

void CTabPreviewWnd::OnLButtonDown(UINT, CPoint point) {
  SetFocus();
  if (doc.tabs.empty()) return;
  RECT rc;
  GetClientRect(&rc);
  const int d = static_cast<int>(rc.right * 0.05);
  rc.left += d;
  rc.top += d;
  rc.right -= d;
  rc.bottom -= d;
  rc.top += doc.topMargin / 100;
  rc.bottom -= doc.bottomMargin / 100;
  const int n = doc.tabsPerSet > 0 ? doc.tabsPerSet : 1;
  // w is the tab span plus one gap. These bands are a little narrower than the drawn tabs: with w
  // 510, gap 10 and n 5, position 1 answers from 118 to 185 while it is drawn from 102 to 194.
  // Both ends are excluded, and the current tab is skipped as it needs no change.
  const double w = rc.bottom + doc.gap / 100 - rc.top;
  const double f = 1 - 0.2 / n;
  const int xMin = static_cast<int>(0.9 * rc.right) - 1;
  const Positions shown = shownPositions();
  const int currentPosition = (doc.offset + doc.currentTab) % n;
  for (int j = shown.first; j < shown.last + 1; ++j) {
    if (j == currentPosition) continue;
    const int y0 = rc.top + static_cast<int>((w * j * f + w * 0.2) / n);
    const int y1 = rc.top + static_cast<int>(w * (j + 1) * f / n) - doc.gap / 100;
    if (xMin < point.x && point.x < rc.right && y0 < point.y && point.y < y1) {
      if (selectTab) selectTab(shown.set * n + j - doc.offset);
      return;
    }
  }
}

void CTabPreviewWnd::OnLButtonDblClk(UINT, CPoint) {
  if (editLabel) editLabel();
}

void CTabPreviewWnd::OnRButtonDown(UINT flags, CPoint point) {
  // Chooses the tab under the pointer first, so the menu's commands act on that tab.
  OnLButtonDown(flags, point);
  POINT screen{point.x, point.y};
  ::ClientToScreen(m_hWnd, &screen);
  if (popupMenu) popupMenu(screen);
}

void CTabPreviewWnd::OnKeyDown(UINT key, UINT, UINT) {
  if (!selectTab || doc.tabs.empty()) return;
  const int count = static_cast<int>(doc.tabs.size());
  switch (key) {
    case VK_PRIOR:
      if (doc.currentTab > 0) selectTab(doc.currentTab - 1);
      break;
    case VK_NEXT:
      if (doc.currentTab + 1 < count) selectTab(doc.currentTab + 1);
      break;
    case VK_HOME:
      selectTab(0);
      break;
    case VK_END:
      selectTab(count - 1);
      break;
    default:
      Default();
  }
}

// Draw takes the frame's width from the focus, so gaining or losing it needs a repaint at once.
void CTabPreviewWnd::OnSetFocus(CWnd*) {
  Default();
  repaintNow();
}

void CTabPreviewWnd::OnKillFocus(CWnd*) {
  Default();
  repaintNow();
}

}  // namespace pallux::tabsheet
