/*
 * Paints the curve preview from the current settings and rebuilds the table on each draw, so
 * callers change settings and then call Refresh.
 */
#include "gamma/controls/bitmap_view.h"

#include <QPainter>

#include "gamma/src/preview.h"
#include "platform/ui/core/winuser.h"

namespace pallux::gamma {

void BitmapView::DrawItem(LPDRAWITEMSTRUCT item) {
  table = CurveTable(settings);
  QPainter* painter = pallux::ui::painterOfDc(item->hDC);
  if (painter == nullptr) return;
  const RECT& r = item->rcItem;
  // COLORREF keeps red in the low byte: 0x00C8D0D4 gives red 0xD4, green 0xD0 and blue 0xC8.
  const COLORREF face = GetSysColor(COLOR_3DFACE);
  const QImage picture =
      RenderPreview(settings, r.right - r.left, r.bottom - r.top,
                    qRgb(static_cast<int>(face & 0xFF), static_cast<int>(face >> 8 & 0xFF),
                         static_cast<int>(face >> 16 & 0xFF)));
  painter->drawImage(r.left, r.top, picture);
}

void BitmapView::Refresh() {
  Invalidate(TRUE);
  UpdateWindow();
}

}  // namespace pallux::gamma
