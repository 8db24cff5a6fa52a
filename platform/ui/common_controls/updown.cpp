// The up-down common control: two arrow buttons that step a position within a range, with a
// buddy window (its text shows the position with UDS_SETBUDDYINT), acceleration while an arrow
// is held, and UDN_DELTAPOS before each step.
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/base/clock.h"
#include "platform/ui/common_controls/commctrl.h"
#include "platform/ui/core/ui_internal.h"

namespace pallux::ui::detail {
namespace {

// The range may run either way: min is the end the down arrow leads to and may be the larger
// number. Code that compares positions therefore sorts the two ends first.
struct UpDownState final : ControlState {
  int min = 100;  // the default range runs from 100 down to 0
  int max = 0;
  int pos = 0;
  HWND buddy = nullptr;
  // Pairs of seconds held and step size, in ascending order of seconds because step takes the last
  // entry that applies.
  std::vector<UDACCEL> accel{{0, 1}, {2, 5}, {5, 20}};
  // Clock reading in milliseconds at the start of the current press; repeats leave it alone so
  // that the held time grows.
  std::uint64_t pressedAt = 0;
  // The buddy's widget owns the filter. If that widget goes first, QPointer turns null and a later
  // delete does nothing.
  QPointer<QObject> arrowKeys;
};

class UpDownWidget final : public QWidget {
 public:
  UpDownWidget(bool horizontal, QWidget* parent) : QWidget(parent) {
    up = new QToolButton(this);
    down = new QToolButton(this);
    up->setArrowType(horizontal ? Qt::RightArrow : Qt::UpArrow);
    down->setArrowType(horizontal ? Qt::LeftArrow : Qt::DownArrow);
    for (QToolButton* b : {up, down}) {
      b->setAutoRepeat(true);
      b->setAutoRepeatDelay(500);
      b->setAutoRepeatInterval(100);
      // Clicking an arrow leaves the keyboard focus where it was, for example in the buddy.
      b->setFocusPolicy(Qt::NoFocus);
    }
    QBoxLayout* layout = horizontal ? static_cast<QBoxLayout*>(new QHBoxLayout(this))
                                    : static_cast<QBoxLayout*>(new QVBoxLayout(this));
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (horizontal) {
      layout->addWidget(down);
      layout->addWidget(up);
    } else {
      layout->addWidget(up);
      layout->addWidget(down);
    }
  }
  QToolButton* up;
  QToolButton* down;
};

int clampPos(const UpDownState& s, int pos) {
  // std::clamp needs its bounds in order, and the default range of 100 to 0 is reversed: 150
  // becomes 100 and -5 becomes 0.
  return std::clamp(pos, std::min(s.min, s.max), std::max(s.min, s.max));
}

void showInBuddy(HWND hwnd, const UpDownState& s) {
  if (s.buddy == nullptr || !(GetWindowLongPtrA(hwnd, GWL_STYLE) & UDS_SETBUDDYINT)) return;
  SetWindowTextA(s.buddy, std::to_string(s.pos).c_str());
}

// The buddy's number when the buddy shows it; false when its text is not a number.
bool readBuddy(HWND hwnd, UpDownState& s) {
  // With no number to read, the stored position stands and counts as valid.
  if (s.buddy == nullptr || !(GetWindowLongPtrA(hwnd, GWL_STYLE) & UDS_SETBUDDYINT)) return true;
  char text[32] = "";
  GetWindowTextA(s.buddy, text, sizeof text);
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  // The whole text must be a number: "12" passes, while "12a", "1,000" and an empty text fail and
  // leave the position unchanged.
  if (end == text || *end != '\0') return false;
  s.pos = clampPos(s, static_cast<int>(v));
  return true;
}

void step(HWND hwnd, bool upward) {
  auto* s = controlState<UpDownState>(hwnd);
  if (s == nullptr) return;
  // Picks up what the user typed, so the step starts from the number on display. If that is no
  // number, the last position is used.
  readBuddy(hwnd, *s);
  // Held longer, an arrow steps by more.
  std::uint64_t held = (pallux::base::clock().nowMs() - s->pressedAt) / 1000;
  int inc = 1;
  for (const UDACCEL& a : s->accel)
    if (held >= a.nSec) inc = static_cast<int>(a.nInc);
  // The up arrow moves toward the maximum.
  int delta = (upward == (s->max >= s->min)) ? inc : -inc;
  NMUPDOWN nm{{}, s->pos, delta};
  if (notifyParent(hwnd, &nm.hdr, UDN_DELTAPOS) != 0) return;  // the parent refused
  // The parent's handler ran in between and may have destroyed the control or changed its range or
  // position, so the state is looked up again. The handler may also have altered iDelta, which is
  // why the step below uses nm.
  s = controlState<UpDownState>(hwnd);
  if (s == nullptr) return;
  int low = std::min(s->min, s->max), high = std::max(s->min, s->max);
  int next = s->pos + nm.iDelta;
  DWORD style = static_cast<DWORD>(GetWindowLongPtrA(hwnd, GWL_STYLE));
  if (next < low || next > high)
    next = (style & UDS_WRAP) ? (next < low ? high : low) : std::clamp(next, low, high);
  // At the end of the range nothing changes, so neither the buddy nor the parent hears of it.
  if (next == s->pos) return;
  s->pos = next;
  // The buddy is updated before the parent is told: UDM_GETPOS reads the buddy's text, and a
  // parent asking from its scroll handler would otherwise bring back the old number.
  showInBuddy(hwnd, *s);
  if (HWND parent = GetParent(hwnd))
    SendMessageA(parent, (style & UDS_HORZ) ? WM_HSCROLL : WM_VSCROLL,
                 MAKEWPARAM(SB_THUMBPOSITION, static_cast<WORD>(next)),
                 reinterpret_cast<LPARAM>(hwnd));
}

void endScroll(HWND hwnd) {
  DWORD style = static_cast<DWORD>(GetWindowLongPtrA(hwnd, GWL_STYLE));
  if (HWND parent = GetParent(hwnd))
    SendMessageA(parent, (style & UDS_HORZ) ? WM_HSCROLL : WM_VSCROLL, MAKEWPARAM(SB_ENDSCROLL, 0),
                 reinterpret_cast<LPARAM>(hwnd));
}

// Up and down keys in the buddy step the control (UDS_ARROWKEYS).
class ArrowKeys final : public QObject {
 public:
  ArrowKeys(HWND updown, QObject* parent) : QObject(parent), updown_(updown) {}
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() != QEvent::KeyPress) return false;
    int key = static_cast<QKeyEvent*>(e)->key();
    if (key != Qt::Key_Up && key != Qt::Key_Down) return false;
    // Each key press restarts the held time at 0, so a key that repeats does not accelerate as a
    // held arrow button does.
    if (auto* s = controlState<UpDownState>(updown_)) s->pressedAt = pallux::base::clock().nowMs();
    step(updown_, key == Qt::Key_Up);
    endScroll(updown_);
    // The key is used up here and does not reach the buddy; other keys pass through.
    return true;
  }

 private:
  HWND updown_;
};

HWND setBuddy(HWND hwnd, HWND buddy) {
  auto* s = controlState<UpDownState>(hwnd);
  if (s == nullptr) return nullptr;
  HWND old = s->buddy;
  // Deleting the filter also detaches it from the former buddy, whose arrow keys would otherwise
  // go on stepping this control.
  delete s->arrowKeys;
  s->arrowKeys = nullptr;
  s->buddy = buddy;
  DWORD style = static_cast<DWORD>(GetWindowLongPtrA(hwnd, GWL_STYLE));
  if (buddy != nullptr && (style & (UDS_ALIGNRIGHT | UDS_ALIGNLEFT))) {
    // Sits inside the buddy's edge, as tall as the buddy; the buddy narrows to make room.
    QWidget* b = widgetOf(buddy);
    QWidget* me = widgetOf(hwnd);
    if (b != nullptr && me != nullptr) {
      int w = me->width();
      QRect r = b->geometry();
      if (style & UDS_ALIGNRIGHT) {
        // QRect::right() is the last pixel inside, hence the + 1. For a buddy at x 10, 100 wide,
        // and a control 16 wide, the control goes to 94 and the buddy shrinks to 84. Both
        // geometries are relative to the parent, so the two windows need to share one.
        me->setGeometry(r.right() + 1 - w, r.top(), w, r.height());
        b->resize(r.width() - w, r.height());
      } else {
        me->setGeometry(r.left(), r.top(), w, r.height());
        b->setGeometry(r.left() + w, r.top(), r.width() - w, r.height());
      }
    }
  }
  if (buddy != nullptr && (style & UDS_ARROWKEYS)) {
    if (QWidget* b = widgetOf(buddy)) {
      s->arrowKeys = new ArrowKeys(hwnd, b);
      b->installEventFilter(s->arrowKeys);
    }
  }
  // The buddy's text is replaced by the current position at once, if UDS_SETBUDDYINT is set.
  showInBuddy(hwnd, *s);
  return old;
}

}  // namespace

QWidget* makeUpDownWidget(HWND hwnd, DWORD style, QWidget* parent) {
  return new UpDownWidget((style & UDS_HORZ) != 0, parent);
}

LRESULT CALLBACK upDownProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto window = findWindow(hwnd);
  // UpDownWidget does not declare Q_OBJECT, so qobject_cast cannot be used for it.
  auto* widget = dynamic_cast<UpDownWidget*>(window ? window->widget.data() : nullptr);
  auto* s = controlState<UpDownState>(hwnd);
  switch (msg) {
    case WM_CREATE: {
      window->control = std::make_shared<UpDownState>();
      if (widget != nullptr) {
        for (bool upward : {true, false}) {
          QToolButton* b = upward ? widget->up : widget->down;
          // Auto-repeat emits released and pressed again while the button stays down, so this runs
          // for each repeat. The property marks a press in progress, and only the first pressed
          // signal sets the start time.
          QObject::connect(b, &QAbstractButton::pressed, b, [hwnd, b, upward] {
            auto* st = controlState<UpDownState>(hwnd);
            if (st != nullptr && !b->property("palluxRepeating").toBool())
              st->pressedAt = pallux::base::clock().nowMs();
            b->setProperty("palluxRepeating", true);
            step(hwnd, upward);
          });
          QObject::connect(b, &QAbstractButton::released, b, [hwnd, b] {
            if (b->isDown()) return;  // a repeat, not the end
            b->setProperty("palluxRepeating", false);
            endScroll(hwnd);
          });
        }
      }
      // Comes after the state is attached, because setBuddy returns early without it. The buddy is
      // the window just before this one in the Z order.
      if (window->style & UDS_AUTOBUDDY) setBuddy(hwnd, GetWindow(hwnd, GW_HWNDPREV));
      return 0;
    }
    case UDM_SETRANGE:
      if (s == nullptr) return 0;
      // The maximum is in the low word here, the reverse of TBM_SETRANGE. The cast to short keeps
      // negative limits negative.
      s->max = static_cast<short>(LOWORD(lParam));
      s->min = static_cast<short>(HIWORD(lParam));
      s->pos = clampPos(*s, s->pos);
      return 0;
    case UDM_GETRANGE:
      return s != nullptr ? MAKELRESULT(s->max, s->min) : 0;
    case UDM_SETRANGE32:
      if (s == nullptr) return 0;
      s->min = static_cast<int>(wParam);
      s->max = static_cast<int>(lParam);
      s->pos = clampPos(*s, s->pos);
      return 0;
    case UDM_GETRANGE32:
      if (s == nullptr) return 0;
      if (wParam != 0) *reinterpret_cast<int*>(wParam) = s->min;
      if (lParam != 0) *reinterpret_cast<int*>(lParam) = s->max;
      return 0;
    case UDM_SETPOS:
    case UDM_SETPOS32: {
      if (s == nullptr) return 0;
      int old = s->pos;
      int wanted =
          msg == UDM_SETPOS ? static_cast<short>(LOWORD(lParam)) : static_cast<int>(lParam);
      s->pos = clampPos(*s, wanted);
      showInBuddy(hwnd, *s);
      return old;
    }
    case UDM_GETPOS: {
      // A nonzero high word means failure, so the reply here is position 0 with the error set.
      if (s == nullptr) return MAKELRESULT(0, 1);
      bool ok = readBuddy(hwnd, *s);
      // If the buddy's text is no number, the last good position is returned along with the error
      // mark.
      return MAKELRESULT(static_cast<WORD>(s->pos), ok ? 0 : 1);
    }
    case UDM_GETPOS32: {
      if (s == nullptr) return 0;
      bool ok = readBuddy(hwnd, *s);
      // The flag reports an error, so it is the opposite of ok.
      if (lParam != 0) *reinterpret_cast<BOOL*>(lParam) = ok ? FALSE : TRUE;
      return s->pos;
    }
    case UDM_SETBUDDY:
      return reinterpret_cast<LRESULT>(setBuddy(hwnd, reinterpret_cast<HWND>(wParam)));
    case UDM_GETBUDDY:
      return s != nullptr ? reinterpret_cast<LRESULT>(s->buddy) : 0;
    case UDM_SETACCEL: {
      // An empty table is refused, and the current one stays in force.
      if (s == nullptr || wParam == 0 || lParam == 0) return FALSE;
      auto* a = reinterpret_cast<const UDACCEL*>(lParam);
      s->accel.assign(a, a + wParam);
      return TRUE;
    }
    case UDM_GETACCEL: {
      if (s == nullptr) return 0;
      if (lParam != 0)
        for (std::size_t i = 0; i < std::min<std::size_t>(wParam, s->accel.size()); ++i)
          reinterpret_cast<UDACCEL*>(lParam)[i] = s->accel[i];
      // Returns the full number of entries, even if fewer were copied, so a caller can pass 0
      // first to learn how much room it needs.
      return static_cast<LRESULT>(s->accel.size());
    }
    case WM_DESTROY:
      if (s != nullptr) {
        // The buddy may outlive this control; without the delete its filter would keep swallowing
        // the up and down keys for a control that is gone.
        delete s->arrowKeys;
        s->arrowKeys = nullptr;
      }
      return 0;
    default:
      return defaultProc(hwnd, msg, wParam, lParam);
  }
}

}  // namespace pallux::ui::detail
