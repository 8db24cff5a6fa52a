// The trackbar common control over QSlider: TBM_* messages; what the user does reaches the
// parent as WM_HSCROLL / WM_VSCROLL with the TB_* codes.
#include <QSlider>

#include "platform/ui/common_controls/commctrl.h"
#include "platform/ui/core/ui_internal.h"

namespace pallux::ui::detail {
namespace {

struct TrackBarState final : ControlState {
  int lineSize = 1;
};

// Add actions map to the "down" codes because down and right lead toward the maximum. The default
// covers SliderMove, which is a drag of the thumb.
WORD codeOf(int action) {
  switch (action) {
    case QAbstractSlider::SliderSingleStepAdd:
      return TB_LINEDOWN;
    case QAbstractSlider::SliderSingleStepSub:
      return TB_LINEUP;
    case QAbstractSlider::SliderPageStepAdd:
      return TB_PAGEDOWN;
    case QAbstractSlider::SliderPageStepSub:
      return TB_PAGEUP;
    case QAbstractSlider::SliderToMinimum:
      return TB_TOP;
    case QAbstractSlider::SliderToMaximum:
      return TB_BOTTOM;
    default:
      return TB_THUMBTRACK;
  }
}

void notify(HWND hwnd, WORD code, int pos) {
  HWND parent = GetParent(hwnd);
  if (parent == nullptr) return;
  bool vertical = (GetWindowLongPtrA(hwnd, GWL_STYLE) & TBS_VERT) != 0;
  // Only the two thumb codes carry a position, and just its low 16 bits: 70000 arrives as 4464. A
  // parent with a larger range has to ask with TBM_GETPOS.
  SendMessageA(parent, vertical ? WM_VSCROLL : WM_HSCROLL,
               MAKEWPARAM(code, code == TB_THUMBTRACK || code == TB_THUMBPOSITION ? pos : 0),
               reinterpret_cast<LPARAM>(hwnd));
}

}  // namespace

QWidget* makeTrackBarWidget(HWND hwnd, DWORD style, QWidget* parent) {
  auto* slider = new QSlider((style & TBS_VERT) ? Qt::Vertical : Qt::Horizontal, parent);
  // A vertical trackbar has its minimum at the top.
  slider->setInvertedAppearance((style & TBS_VERT) != 0);
  // Turns Qt's own wheel and key steps around to match the flipped appearance. The WM_KEYDOWN case
  // below triggers slider actions directly, which this setting does not affect.
  slider->setInvertedControls((style & TBS_VERT) != 0);
  slider->setRange(0, 100);
  slider->setPageStep(20);
  slider->setSingleStep(1);
  if (style & TBS_NOTICKS)
    slider->setTickPosition(QSlider::NoTicks);
  else if (style & TBS_BOTH)
    slider->setTickPosition(QSlider::TicksBothSides);
  else
    slider->setTickPosition((style & TBS_TOP) ? QSlider::TicksAbove : QSlider::TicksBelow);
  // An interval of 0 leaves the spacing to QSlider, which chooses between the single step and the
  // page step.
  slider->setTickInterval((style & TBS_AUTOTICKS) ? 1 : 0);
  return slider;
}

LRESULT CALLBACK trackBarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto window = findWindow(hwnd);
  auto* slider = qobject_cast<QSlider*>(window ? window->widget.data() : nullptr);
  if (slider == nullptr) return defaultProc(hwnd, msg, wParam, lParam);
  auto* state = controlState<TrackBarState>(hwnd);
  switch (msg) {
    case WM_CREATE:
      // The state has to be attached here, before the line size messages read it.
      window->control = std::make_shared<TrackBarState>();
      // Qt emits this signal after moving sliderPosition but before updating value. Setting the
      // value first means a parent that sends TBM_GETPOS from its handler gets the new position.
      QObject::connect(slider, &QAbstractSlider::actionTriggered, slider, [hwnd, slider](int a) {
        if (a == QAbstractSlider::SliderNoAction) return;
        // The trackbar moves itself, then tells.
        slider->setValue(slider->sliderPosition());
        notify(hwnd, codeOf(a), slider->value());
        // A step is complete at once, so a Page Down sends TB_PAGEDOWN and then TB_ENDTRACK. A
        // drag sends a run of TB_THUMBTRACK, and its end comes from the release handler below.
        if (a != QAbstractSlider::SliderMove) notify(hwnd, TB_ENDTRACK, 0);
      });
      QObject::connect(slider, &QAbstractSlider::sliderReleased, slider, [hwnd, slider] {
        notify(hwnd, TB_THUMBPOSITION, slider->value());
        notify(hwnd, TB_ENDTRACK, 0);
      });
      return 0;
    case TBM_GETPOS:
      return slider->value();
    case TBM_SETPOS: {
      // The program's own change is kept from the slider's listeners; the widget still repaints,
      // and QSlider bounds the value to its range.
      QSignalBlocker quiet(slider);
      slider->setValue(static_cast<int>(lParam));
      return 0;
    }
    case TBM_GETRANGEMIN:
      return slider->minimum();
    case TBM_GETRANGEMAX:
      return slider->maximum();
    case TBM_SETRANGE: {
      QSignalBlocker quiet(slider);
      // The casts through short restore the sign: a minimum of -50 is packed as 65486 and would
      // otherwise be read as that. QSlider then pulls the position into the new range.
      slider->setRange(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
      return 0;
    }
    // Unlike TBM_SETRANGE, this takes a full int. A minimum above the current maximum takes the
    // maximum along with it, and TBM_SETRANGEMAX does the same the other way.
    case TBM_SETRANGEMIN: {
      QSignalBlocker quiet(slider);
      slider->setMinimum(static_cast<int>(lParam));
      return 0;
    }
    case TBM_SETRANGEMAX: {
      QSignalBlocker quiet(slider);
      slider->setMaximum(static_cast<int>(lParam));
      return 0;
    }
    case TBM_SETTICFREQ:
      // The frequency comes in wParam, while the size and range messages use lParam.
      slider->setTickInterval(static_cast<int>(wParam));
      return 0;
    case TBM_SETPAGESIZE: {
      int old = slider->pageStep();
      slider->setPageStep(static_cast<int>(lParam));
      return old;
    }
    case TBM_GETPAGESIZE:
      return slider->pageStep();
    case TBM_SETLINESIZE: {
      int old = state->lineSize;
      // Kept in the state as given, so that TBM_GETLINESIZE returns just what the program set,
      // whatever QSlider makes of it.
      state->lineSize = static_cast<int>(lParam);
      slider->setSingleStep(state->lineSize);
      return old;
    }
    case TBM_GETLINESIZE:
      return state->lineSize;
    case WM_GETDLGCODE:
      // Without this reply a dialog would use the arrow keys to move between its controls.
      return DLGC_WANTARROWS;
    case WM_KEYDOWN: {
      // The keys step the way trackbars do: down, right and Page Down toward the maximum.
      QAbstractSlider::SliderAction action = QAbstractSlider::SliderNoAction;
      switch (wParam) {
        case VK_RIGHT:
        case VK_DOWN:
          action = QAbstractSlider::SliderSingleStepAdd;
          break;
        case VK_LEFT:
        case VK_UP:
          action = QAbstractSlider::SliderSingleStepSub;
          break;
        case VK_NEXT:
          action = QAbstractSlider::SliderPageStepAdd;
          break;
        case VK_PRIOR:
          action = QAbstractSlider::SliderPageStepSub;
          break;
        case VK_HOME:
          action = QAbstractSlider::SliderToMinimum;
          break;
        case VK_END:
          action = QAbstractSlider::SliderToMaximum;
          break;
        default:
          return defaultProc(hwnd, msg, wParam, lParam);
      }
      // Emits actionTriggered, so the handler connected in WM_CREATE moves the slider and tells
      // the parent; notifying here as well would send each code twice. The signal comes even when
      // the slider is already at its end.
      slider->triggerAction(action);
      return 0;
    }
    default:
      return defaultProc(hwnd, msg, wParam, lParam);
  }
}

}  // namespace pallux::ui::detail
