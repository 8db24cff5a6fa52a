/*
 * Prepares the printer settings of a tab job and draws a range of tabs, one to a page. The two
 * entry points share no state: TabDeviceSettings only builds a changed copy of the settings, while
 * PrintTabPages draws into a device context it is given, passing tab after tab to printTab.
 */
#include "tabsheet/src/print_tabs.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "tabsheet/src/tab_layout.h"
#include "tabsheet/src/tab_text.h"

namespace pallux::tabsheet {

namespace {

// Paper numbers from DMPAPER_USER (256) up are defined by the driver, so this one has its meaning
// only for a matching driver.
constexpr SHORT kTabPaper = 287;
constexpr BYTE kEdgeToEdge = 2;

// One tab on its own page.
void printTab(HDC dc, const TabDocument& doc, CTabItem& tab, int index,
              const FaceCharsets& charsetOf) {
  const int n = doc.tabsPerSet > 0 ? doc.tabsPerSet : 1;
  const int s = toHundredths(doc.horizontalShift);
  const PrintRect r =
      tabRectangle(doc.paper, doc.topMargin, doc.bottomMargin, doc.gap, n, doc.offset, index);
  StartPage(dc);
  SetMapMode(dc, MM_LOENGLISH);
  const int vertres = GetDeviceCaps(dc, VERTRES);
  // Moves the origin to the bottom left; MM_LOENGLISH counts upwards in hundredths of an inch, so
  // y is the height above the lower edge.
  SetViewportOrgEx(dc, 0, vertres, nullptr);

  const LONG height =
      PrintFontHeight(tab, GetDeviceCaps(dc, LOGPIXELSY), vertres, GetDeviceCaps(dc, VERTSIZE));
  // An empty charsetOf must not be called, as std::function would throw.
  const LOGFONTA lf = TabLogFont(tab, height, charsetOf ? charsetOf(tab.face) : std::nullopt);
  HFONT font = CreateFontIndirectA(&lf);
  HGDIOBJ oldFont = SelectObject(dc, font);
  const int len = static_cast<int>(tab.text.size());
  const int w = r.right - r.left;
  const int h = r.top - r.bottom;
  if (tab.direction >= 1 && tab.direction <= 3) {
    // Clip regions take device units, where y grows downwards; top and bottom change places, hence
    // the min and max below.
    POINT corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
    LPtoDP(dc, corners, 2);
    HRGN clip =
        CreateRectRgn(std::min(corners[0].x, corners[1].x), std::min(corners[0].y, corners[1].y),
                      std::max(corners[0].x, corners[1].x), std::max(corners[0].y, corners[1].y));
    SelectClipRgn(dc, clip);
    RECT c{0, 0, 0, 0};
    DrawTextA(dc, tab.text.c_str(), len, &c, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    // With y upwards, c.top - c.bottom is the text height and c.left - c.right the negated width.
    // For w = 50 and height 20, x is left + 35, so a line reaching back 20 from there is centred.
    if (tab.direction == 1) {
      TextOutA(dc, r.left + (w + (c.top - c.bottom) + 1) / 2 + s,
               r.top - (h + (c.left - c.right)) / 2, tab.text.c_str(), len);
    } else if (tab.direction == 2) {
      TextOutA(dc, r.right - (w + (c.top - c.bottom) + 1) / 2 + s,
               r.bottom + (h + (c.left - c.right)) / 2, tab.text.c_str(), len);
    } else {
      // Stacks the characters from the last, lowest one upwards: three of height 20 are shifted by
      // -20, 0 and 20.
      auto chars = splitCharacters(tab.text);
      const int ch = std::abs(static_cast<int>(lf.lfHeight));
      RECT cell{r.left, r.top, r.right, r.bottom};
      moveRect(cell, s, -((static_cast<int>(chars.size()) - 1) * ch) / 2);
      for (auto it = chars.rbegin(); it != chars.rend(); ++it) {
        DrawTextA(dc, it->c_str(), static_cast<int>(it->size()), &cell,
                  DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        moveRect(cell, 0, ch);
      }
    }
    // The device context holds its own copy of the region; clipping is lifted so that it cannot
    // affect the next page.
    SelectClipRgn(dc, nullptr);
    DeleteObject(clip);
  } else {
    // Other directions need no clip region, since DrawTextA clips to the cell; the horizontal
    // shift is not applied here.
    RECT cell{r.left, r.top, r.right, r.bottom};
    DrawTextA(dc, tab.text.c_str(), len, &cell,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  }
  // A font must not be deleted while it is still selected.
  SelectObject(dc, oldFont);
  DeleteObject(font);
  EndPage(dc);
}

}  // namespace

// The caller owns the returned block and must keep marginOffset below dmDriverExtra.
HGLOBAL TabDeviceSettings(const DEVMODEA& settings, DWORD marginOffset) {
  const std::size_t size = std::size_t{settings.dmSize} + settings.dmDriverExtra;
  HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE, size);
  if (copy == nullptr) return nullptr;
  auto* bytes = static_cast<BYTE*>(GlobalLock(copy));
  std::memcpy(bytes, &settings, size);
  // The private part starts at dmSize: with dmSize 156 and offset 10, byte 166 is set.
  bytes[settings.dmSize + marginOffset] = kEdgeToEdge;
  auto* copied = reinterpret_cast<DEVMODEA*>(bytes);
  copied->dmPaperSize = kTabPaper;
  // Drivers heed dmPaperSize only when its field bit is set.
  copied->dmFields |= DM_PAPERSIZE;
  GlobalUnlock(copy);
  return copy;
}

void PrintTabPages(HDC dc, TabDocument& doc, int first, int last, const FaceCharsets& charsetOf) {
  // A first page below 1 prints nothing; pages 2 to 9 of three tabs print indexes 1 and 2, then
  // stop.
  for (int page = first; page <= last && page >= 1; ++page) {
    const int i = page - 1;
    if (i >= static_cast<int>(doc.tabs.size())) break;
    printTab(dc, doc, *doc.tabs[static_cast<std::size_t>(i)], i, charsetOf);
  }
}

}  // namespace pallux::tabsheet
