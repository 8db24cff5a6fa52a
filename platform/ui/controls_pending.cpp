/*
 * Gives four control classes a window procedure that passes every message on to DefWindowProcA,
 * and a widget maker that returns null, so a caller gets no widget from it.
 */
#include "platform/ui/ui_internal.h"

namespace pallux::ui::detail {
#define PENDING(proc, maker)                                  \
  LRESULT CALLBACK proc(HWND h, UINT m, WPARAM w, LPARAM l) { \
    return DefWindowProcA(h, m, w, l);                        \
  }                                                           \
  QWidget* maker(HWND, DWORD, QWidget*) {                     \
    return nullptr;                                           \
  }
PENDING(scrollBarProc, makeScrollBarWidget)
PENDING(trackBarProc, makeTrackBarWidget)
PENDING(upDownProc, makeUpDownWidget)
PENDING(listViewProc, makeListViewWidget)
}  // namespace pallux::ui::detail
