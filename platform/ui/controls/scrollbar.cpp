// The SCROLLBAR class and a window's own scroll bars over QScrollBar: ranges, pages and
// positions the Windows way (the program moves the bar), WM_HSCROLL / WM_VSCROLL codes.
#include <QScrollBar>

#include "platform/base/lasterror.h"
#include "platform/ui/core/ui_internal.h"

namespace pallux::ui::detail {
namespace {

// Holds the values the program set. The QScrollBar only mirrors them, and is put back to them
// after the user's actions.
struct ScrollBarState final : ControlState {
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
};

// The last position at which a full page still fits. Range 0..99 with page 10 gives 90; page 0 or
// 1 gives 99. The result is never below nMin, which keeps the bounds of the clamp in `update` in
// order.
int maxPosition(const SCROLLINFO& si) {
  return std::max(si.nMin, si.nMax - std::max(static_cast<int>(si.nPage) - 1, 0));
}

void show(QScrollBar* bar, const SCROLLINFO& si) {
  if (bar == nullptr) return;
  // Changes made by the program must not come back as signals. The range is set before the value,
  // because QScrollBar clamps a value to its current range.
  QSignalBlocker quiet(bar);
  bar->setRange(si.nMin, maxPosition(si));
  bar->setPageStep(std::max<int>(static_cast<int>(si.nPage), 1));
  bar->setValue(si.nPos);
  // During a drag the slider position can differ from the value, so it is set as well.
  bar->setSliderPosition(si.nPos);
}

// Applies the masked fields; returns the position.
int update(SCROLLINFO& si, const SCROLLINFO& in) {
  // The order matters: the page is capped by the new range, and the position is clamped by both.
  if (in.fMask & SIF_RANGE) {
    si.nMin = in.nMin;
    si.nMax = in.nMax;
  }
  if (in.fMask & SIF_PAGE)
    si.nPage = std::min<UINT>(in.nPage, static_cast<UINT>(std::max(si.nMax - si.nMin + 1, 0)));
  if (in.fMask & SIF_POS) si.nPos = in.nPos;
  // Runs even when SIF_POS is absent, so a smaller range or larger page pulls the position back.
  // At position 90 in 0..99 with page 10, a new range of 0..49 gives 40.
  si.nPos = std::clamp(si.nPos, si.nMin, maxPosition(si));
  return si.nPos;
}

// Fields whose mask bit is not set are left as the caller had them.
void read(const SCROLLINFO& si, SCROLLINFO* out) {
  if (out->fMask & SIF_RANGE) {
    out->nMin = si.nMin;
    out->nMax = si.nMax;
  }
  if (out->fMask & SIF_PAGE) out->nPage = si.nPage;
  if (out->fMask & SIF_POS) out->nPos = si.nPos;
  if (out->fMask & SIF_TRACKPOS) out->nTrackPos = si.nTrackPos;
}

// The vertical names serve horizontal bars too, since SB_LINEUP and SB_LINELEFT, and the other
// pairs, share their values. SliderMove does not get here: connectBar handles it first.
WORD codeOf(int action) {
  switch (action) {
    case QAbstractSlider::SliderSingleStepAdd:
      return SB_LINEDOWN;
    case QAbstractSlider::SliderSingleStepSub:
      return SB_LINEUP;
    case QAbstractSlider::SliderPageStepAdd:
      return SB_PAGEDOWN;
    case QAbstractSlider::SliderPageStepSub:
      return SB_PAGEUP;
    case QAbstractSlider::SliderToMinimum:
      return SB_TOP;
    case QAbstractSlider::SliderToMaximum:
      return SB_BOTTOM;
    default:
      return SB_THUMBTRACK;
  }
}

// The user's actions on a bar become scroll messages; the bar then shows what the program set.
void connectBar(QScrollBar* bar, std::function<SCROLLINFO*()> info,
                std::function<void(WORD code, int pos)> notify) {
  // Qt emits actionTriggered after moving the slider position but before updating the value, so a
  // position set in this handler replaces the one the action would have given.
  QObject::connect(bar, &QAbstractSlider::actionTriggered, bar, [bar, info, notify](int action) {
    if (action == QAbstractSlider::SliderNoAction) return;
    SCROLLINFO* si = info();
    if (si == nullptr) return;
    // While dragging, the handle stays under the mouse and is not reset. The position is kept in
    // nTrackPos, where SIF_TRACKPOS can read it.
    if (action == QAbstractSlider::SliderMove) {
      si->nTrackPos = bar->sliderPosition();
      notify(SB_THUMBTRACK, si->nTrackPos);
      return;
    }
    notify(codeOf(action), 0);
    notify(SB_ENDSCROLL, 0);
    // The record is fetched again because the program's handler may have changed it or destroyed
    // the window. If the program did not move the bar, the user's step is undone here.
    if ((si = info()) != nullptr) bar->setSliderPosition(si->nPos);
  });
  QObject::connect(bar, &QAbstractSlider::sliderReleased, bar, [bar, info, notify] {
    SCROLLINFO* si = info();
    if (si == nullptr) return;
    // The final drag position is reported before `show` restores the stored one, so the handle
    // jumps back unless the program accepted the position during these messages.
    notify(SB_THUMBPOSITION, bar->sliderPosition());
    notify(SB_ENDSCROLL, 0);
    if ((si = info()) != nullptr) show(bar, *si);
  });
}

// The result points into the window's own record, so use it at once and look it up again after
// sending messages. Null means an unknown window or a bar other than SB_HORZ and SB_VERT.
SCROLLINFO* windowInfo(HWND hwnd, int bar) {
  auto window = findWindow(hwnd);
  return window && (bar == SB_HORZ || bar == SB_VERT) ? &window->scroll[bar] : nullptr;
}

// Does not check `bar`, which indexes an array; SetScrollInfo calls it only after windowInfo has
// accepted the value. Null when the window has no such bar, which `show` tolerates, so the values
// are stored all the same.
QScrollBar* windowBar(HWND hwnd, int bar) {
  auto window = findWindow(hwnd);
  return window ? qobject_cast<QScrollBar*>(window->scrollBars[bar].data()) : nullptr;
}

}  // namespace

void makeWindowScrollBars(HWND hwnd, QWidget* widget, DWORD style) {
  auto window = findWindow(hwnd);
  if (!window) return;
  for (int b : {SB_HORZ, SB_VERT}) {
    if (!(style & (b == SB_HORZ ? WS_HSCROLL : WS_VSCROLL))) continue;
    auto* bar = new QScrollBar(b == SB_HORZ ? Qt::Horizontal : Qt::Vertical, widget);
    window->scrollBars[b] = bar;
    show(bar, window->scroll[b]);
    // The callbacks capture the handle and bar number instead of the window record, and look the
    // record up at each use.
    connectBar(
        bar, [hwnd, b] { return windowInfo(hwnd, b); },
        [hwnd, b](WORD code, int pos) {
          // MAKEWPARAM keeps only 16 bits of the position: 70000 arrives as 4464. While dragging,
          // the full value is available through SIF_TRACKPOS. An lParam of 0 marks the window's
          // own bar.
          SendMessageA(hwnd, b == SB_HORZ ? WM_HSCROLL : WM_VSCROLL, MAKEWPARAM(code, pos), 0);
        });
    bar->show();
  }
  layoutWindowScrollBars(*window);
}

void layoutWindowScrollBars(Window& window) {
  QWidget* w = window.widget.data();
  if (w == nullptr) return;
  int side = GetSystemMetrics(SM_CXVSCROLL);
  QWidget* h = window.scrollBars[SB_HORZ].data();
  QWidget* v = window.scrollBars[SB_VERT].data();
  // When both bars exist each stops short of the shared corner. With side 17 in a 200 by 100
  // widget, the vertical bar is 83 high at x 183 and the horizontal one is 183 wide.
  if (v != nullptr) v->setGeometry(w->width() - side, 0, side, w->height() - (h ? side : 0));
  if (h != nullptr) h->setGeometry(0, w->height() - side, w->width() - (v ? side : 0), side);
}

QWidget* makeScrollBarWidget(HWND hwnd, DWORD style, QWidget* parent) {
  return new QScrollBar((style & SBS_VERT) ? Qt::Vertical : Qt::Horizontal, parent);
}

LRESULT CALLBACK scrollBarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto window = findWindow(hwnd);
  auto* bar = qobject_cast<QScrollBar*>(window ? window->widget.data() : nullptr);
  // Null until WM_CREATE has stored the state, so that case looks it up afresh and the others
  // check for null.
  auto* state = controlState<ScrollBarState>(hwnd);
  switch (msg) {
    case WM_CREATE: {
      window->control = std::make_shared<ScrollBarState>();
      window->ctlColor = WM_CTLCOLORSCROLLBAR;
      if (bar != nullptr) {
        show(bar, controlState<ScrollBarState>(hwnd)->info);
        bool vertical = (window->style & SBS_VERT) != 0;
        connectBar(
            bar,
            [hwnd]() -> SCROLLINFO* {
              auto* s = controlState<ScrollBarState>(hwnd);
              return s != nullptr ? &s->info : nullptr;
            },
            [hwnd, vertical](WORD code, int pos) {
              // A control reports to its parent and passes its own handle in lParam, which sets it
              // apart from a window's own bars.
              if (HWND parent = GetParent(hwnd))
                SendMessageA(parent, vertical ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, pos),
                             reinterpret_cast<LPARAM>(hwnd));
            });
      }
      return 0;
    }
    case SBM_SETSCROLLINFO: {
      auto* in = reinterpret_cast<const SCROLLINFO*>(lParam);
      if (state == nullptr || in == nullptr) return 0;
      int pos = update(state->info, *in);
      show(bar, state->info);
      return pos;
    }
    case SBM_GETSCROLLINFO: {
      auto* out = reinterpret_cast<SCROLLINFO*>(lParam);
      if (state == nullptr || out == nullptr) return FALSE;
      read(state->info, out);
      return TRUE;
    }
    case SBM_SETPOS: {
      if (state == nullptr) return 0;
      // Unlike SBM_SETSCROLLINFO, which returns the new clamped position, this returns the one
      // before the change.
      int old = state->info.nPos;
      SCROLLINFO in{sizeof in, SIF_POS, 0, 0, 0, static_cast<int>(wParam), 0};
      update(state->info, in);
      show(bar, state->info);
      return old;
    }
    case SBM_GETPOS:
      return state != nullptr ? state->info.nPos : 0;
    case SBM_SETRANGE:
    case SBM_SETRANGEREDRAW: {
      if (state == nullptr) return 0;
      int old = state->info.nPos;
      SCROLLINFO in{sizeof in, SIF_RANGE, static_cast<int>(wParam), static_cast<int>(lParam), 0,
                    0,         0};
      // A narrower range can move the position too, because `update` clamps it.
      update(state->info, in);
      show(bar, state->info);
      return old;
    }
    case SBM_GETRANGE:
      if (state == nullptr) return 0;
      // Either pointer may be null when the caller wants only one end of the range.
      if (wParam != 0) *reinterpret_cast<int*>(wParam) = state->info.nMin;
      if (lParam != 0) *reinterpret_cast<int*>(lParam) = state->info.nMax;
      return 0;
    default:
      return defaultProc(hwnd, msg, wParam, lParam);
  }
}

}  // namespace pallux::ui::detail

using namespace pallux::ui::detail;

int WINAPI SetScrollInfo(HWND hwnd, int bar, LPCSCROLLINFO info, BOOL redraw) {
  if (info == nullptr) return 0;
  // For SB_CTL the handle is the scroll bar control itself, which keeps its values in its own
  // state. `redraw` is passed on in wParam but does not affect the window's own bars, which are
  // always refreshed.
  if (bar == SB_CTL)
    return static_cast<int>(
        SendMessageA(hwnd, SBM_SETSCROLLINFO, redraw, reinterpret_cast<LPARAM>(info)));
  SCROLLINFO* si = windowInfo(hwnd, bar);
  if (si == nullptr) {
    // A valid window here means that the bar number was wrong.
    SetLastError(IsWindow(hwnd) ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  int pos = update(*si, *info);
  show(windowBar(hwnd, bar), *si);
  return pos;
}

BOOL WINAPI GetScrollInfo(HWND hwnd, int bar, LPSCROLLINFO info) {
  if (info == nullptr) return FALSE;
  if (bar == SB_CTL)
    return SendMessageA(hwnd, SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(info)) != 0;
  SCROLLINFO* si = windowInfo(hwnd, bar);
  if (si == nullptr) {
    SetLastError(IsWindow(hwnd) ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  read(*si, info);
  return TRUE;
}

int WINAPI SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw) {
  SCROLLINFO old{sizeof old, SIF_POS, 0, 0, 0, 0, 0};
  // The old position has to be read before the change. A failure also returns 0, so the result
  // alone does not tell it from position 0.
  if (!GetScrollInfo(hwnd, bar, &old)) return 0;
  SCROLLINFO in{sizeof in, SIF_POS, 0, 0, 0, pos, 0};
  SetScrollInfo(hwnd, bar, &in, redraw);
  return old.nPos;
}

int WINAPI GetScrollPos(HWND hwnd, int bar) {
  SCROLLINFO si{sizeof si, SIF_POS, 0, 0, 0, 0, 0};
  return GetScrollInfo(hwnd, bar, &si) ? si.nPos : 0;
}

BOOL WINAPI SetScrollRange(HWND hwnd, int bar, int min, int max, BOOL redraw) {
  SCROLLINFO in{sizeof in, SIF_RANGE, min, max, 0, 0, 0};
  // SetScrollInfo returns a position, which cannot show failure, so the handle is checked here
  // first.
  if (!IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  SetScrollInfo(hwnd, bar, &in, redraw);
  return TRUE;
}

BOOL WINAPI GetScrollRange(HWND hwnd, int bar, int* min, int* max) {
  SCROLLINFO si{sizeof si, SIF_RANGE, 0, 0, 0, 0, 0};
  if (!GetScrollInfo(hwnd, bar, &si)) return FALSE;
  if (min != nullptr) *min = si.nMin;
  if (max != nullptr) *max = si.nMax;
  return TRUE;
}

BOOL WINAPI ScrollWindow(HWND hwnd, int dx, int dy, const RECT* rect, const RECT* clip) {
  if (!IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // Child windows move only when the whole client area scrolls. Their screen position is converted
  // first, because SetWindowPos takes a child's position in its parent's client coordinates.
  if (rect == nullptr) {
    for (HWND child : childrenOf(hwnd)) {
      RECT r;
      GetWindowRect(child, &r);
      POINT p{r.left, r.top};
      ScreenToClient(hwnd, &p);
      SetWindowPos(child, nullptr, p.x + dx, p.y + dy, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }
  // No pixels are copied: the area is invalidated and the window paints it again at the new
  // offset. A null clip means the whole client area.
  InvalidateRect(hwnd, clip, TRUE);
  return TRUE;
}
