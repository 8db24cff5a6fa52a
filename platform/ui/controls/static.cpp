// The STATIC class: text, icon and bitmap labels, filled rectangles, frames and etched lines,
// owner-drawn statics; STM_* messages and STN_* notifications.
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPixmap>

#include "platform/ui/core/ui_internal.h"

namespace pallux::ui::detail {
namespace {

// The type is a number within the masked bits, not a set of flags, so compare it with ==. SS_ICON
// is 3, which has the bits of both SS_CENTER (1) and SS_RIGHT (2).
DWORD staticType(DWORD style) {
  return style & SS_TYPEMASK;
}

bool isTextType(DWORD type) {
  return type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT || type == SS_SIMPLE ||
         type == SS_LEFTNOWORDWRAP;
}

// Rectangles, frames, etched lines, pictures and owner-drawn statics paint themselves here.
class StaticPicture final : public QWidget {
 public:
  StaticPicture(HWND hwnd, QWidget* parent) : QWidget(parent), hwnd_(hwnd) {}
  // The converted form of the handle given to setImage; while it is null, an icon or bitmap static
  // paints nothing.
  QImage picture;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // Read at each paint, so a style changed later shows at the next repaint.
    DWORD style = static_cast<DWORD>(GetWindowLongPtrA(hwnd_, GWL_STYLE));
    QRect r = rect();
    // drawRect with a one-pixel pen covers one pixel more than the rectangle's width and height.
    // For a widget 10 wide, the inner width of 9 puts the lines at 0 and 9, inside the widget.
    QRect inner = r.adjusted(0, 0, -1, -1);
    switch (staticType(style)) {
      case SS_BLACKRECT:
        p.fillRect(r, sysColor(COLOR_WINDOWFRAME));
        break;
      case SS_GRAYRECT:
        p.fillRect(r, sysColor(COLOR_3DSHADOW));
        break;
      case SS_WHITERECT:
        p.fillRect(r, sysColor(COLOR_WINDOW));
        break;
      case SS_BLACKFRAME:
        p.setPen(sysColor(COLOR_WINDOWFRAME));
        p.drawRect(inner);
        break;
      case SS_GRAYFRAME:
        p.setPen(sysColor(COLOR_3DSHADOW));
        p.drawRect(inner);
        break;
      case SS_WHITEFRAME:
        p.setPen(sysColor(COLOR_WINDOW));
        p.drawRect(inner);
        break;
      case SS_ETCHEDHORZ:
      case SS_ETCHEDVERT:
      case SS_ETCHEDFRAME:
        p.setPen(sysColor(COLOR_3DSHADOW));
        // Two outlines, one pixel apart, make the groove: in a 10 by 10 widget the shadow runs
        // from 0 to 8 and the highlight from 1 to 9. The highlight is drawn second and wins where
        // they cross.
        p.drawRect(inner.adjusted(0, 0, -1, -1));
        p.setPen(sysColor(COLOR_3DHILIGHT));
        p.drawRect(inner.adjusted(1, 1, 0, 0));
        break;
      case SS_OWNERDRAW: {
        DRAWITEMSTRUCT item{ODT_STATIC,
                            0,
                            0,
                            ODA_DRAWENTIRE,
                            isEnabled() ? 0u : ODS_DISABLED,
                            nullptr,
                            nullptr,
                            RECT{0, 0, width(), height()},
                            0};
        // The parent draws with this painter, so it must still be active during the call.
        sendDrawItem(hwnd_, &p, item);
        break;
      }
      case SS_ICON:
      case SS_BITMAP:
        if (!picture.isNull()) {
          // A picture larger than the widget gets a negative offset and is cropped on both sides:
          // 32 in a width of 20 starts at -6.
          QPoint at(0, 0);
          if (style & SS_CENTERIMAGE)
            at = QPoint((width() - picture.width()) / 2, (height() - picture.height()) / 2);
          p.drawImage(at, picture);
        }
        break;
      default:
        break;
    }
  }

 private:
  HWND hwnd_;
};

struct StaticState final : ControlState {
  // Only kept to be handed back: setImage returns the previous handle to the caller and does not
  // free it.
  HANDLE image = nullptr;
  UINT imageType = IMAGE_ICON;
};

// Does nothing for a StaticPicture, which has no label. Mnemonic marks are removed from the text
// unless SS_NOPREFIX asks for it as it is.
void showText(HWND hwnd, QWidget* widget) {
  auto* label = qobject_cast<QLabel*>(widget);
  auto window = findWindow(hwnd);
  if (label == nullptr || !window) return;
  QString text = toQString(window->text);
  label->setText((window->style & SS_NOPREFIX) ? text : withoutMnemonic(text));
}

HANDLE setImage(HWND hwnd, UINT type, HANDLE image) {
  auto* state = controlState<StaticState>(hwnd);
  if (state == nullptr) return nullptr;
  HANDLE old = state->image;
  // The handle is recorded even when the widget is a text label, so STM_GETIMAGE still returns it
  // although nothing is drawn.
  state->image = image;
  state->imageType = type;
  if (auto* picture = dynamic_cast<StaticPicture*>(widgetOf(hwnd))) {
    // Cleared first, so the old picture does not stay on show if no new one is produced, for
    // example after the image is taken away with a null handle.
    picture->picture = QImage();
    imageOf(image, type, &picture->picture);
    auto window = findWindow(hwnd);
    // An icon static takes the size of its icon unless told to keep its own.
    if (!picture->picture.isNull() && !(window->style & (SS_CENTERIMAGE | SS_REALSIZEIMAGE)))
      picture->resize(picture->picture.size());
    picture->update();
  }
  return old;
}

QWidget* makeStaticKind(HWND hwnd, DWORD style, QWidget* parent);

}  // namespace

QWidget* makeStaticWidget(HWND hwnd, DWORD style, QWidget* parent) {
  QWidget* widget = makeStaticKind(hwnd, style, parent);
  // Without SS_NOTIFY a static lets the mouse through to what is under it.
  if (!(style & SS_NOTIFY)) widget->setAttribute(Qt::WA_TransparentForMouseEvents);
  return widget;
}

namespace {

QWidget* makeStaticKind(HWND hwnd, DWORD style, QWidget* parent) {
  DWORD type = staticType(style);
  if (!isTextType(type)) return new StaticPicture(hwnd, parent);
  auto* label = new QLabel(parent);
  // Keeps QLabel from treating text that looks like markup as rich text.
  label->setTextFormat(Qt::PlainText);
  Qt::Alignment h = type == SS_CENTER  ? Qt::AlignHCenter
                    : type == SS_RIGHT ? Qt::AlignRight
                                       : Qt::AlignLeft;
  label->setAlignment(h | ((style & SS_CENTERIMAGE) ? Qt::AlignVCenter : Qt::AlignTop));
  // These two types stay on one line; the other text types wrap at the label's width.
  label->setWordWrap(type != SS_SIMPLE && type != SS_LEFTNOWORDWRAP);
  if (style & SS_SUNKEN) label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  return label;
}

}  // namespace

LRESULT CALLBACK staticProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto window = findWindow(hwnd);
  QWidget* widget = window ? window->widget.data() : nullptr;
  switch (msg) {
    case WM_CREATE:
      window->control = std::make_shared<StaticState>();
      window->ctlColor = WM_CTLCOLORSTATIC;
      // The window may already have a text when it is created, and the label does not know it yet.
      showText(hwnd, widget);
      return 0;
    case WM_SETTEXT: {
      // showText reads the window's stored text, so the default handling has to come first.
      LRESULT r = defaultProc(hwnd, msg, wParam, lParam);
      showText(hwnd, widget);
      return r;
    }
    case WM_GETDLGCODE:
      return DLGC_STATIC;
    case STM_SETICON:
      return reinterpret_cast<LRESULT>(
          setImage(hwnd, IMAGE_ICON, reinterpret_cast<HANDLE>(wParam)));
    case STM_GETICON: {
      auto* state = controlState<StaticState>(hwnd);
      // An image set under another type is not reported as an icon. Before anything is set, the
      // default type is IMAGE_ICON and the handle is null, so the result is 0.
      return state != nullptr && state->imageType == IMAGE_ICON
                 ? reinterpret_cast<LRESULT>(state->image)
                 : 0;
    }
    case STM_SETIMAGE:
      // Other image types are refused and the current image stays in place.
      if (wParam != IMAGE_ICON && wParam != IMAGE_BITMAP && wParam != IMAGE_CURSOR) return 0;
      return reinterpret_cast<LRESULT>(
          setImage(hwnd, static_cast<UINT>(wParam), reinterpret_cast<HANDLE>(lParam)));
    case STM_GETIMAGE: {
      auto* state = controlState<StaticState>(hwnd);
      // The caller must ask for the type that was set: a bitmap requested as IMAGE_ICON gives 0.
      return state != nullptr && state->imageType == wParam
                 ? reinterpret_cast<LRESULT>(state->image)
                 : 0;
    }
    case WM_LBUTTONDOWN:
      // The click is consumed either way; only SS_NOTIFY makes the parent hear of it.
      if (window->style & SS_NOTIFY) notifyParent(hwnd, STN_CLICKED);
      return 0;
    case WM_LBUTTONDBLCLK:
      if (window->style & SS_NOTIFY) notifyParent(hwnd, STN_DBLCLK);
      return 0;
    default:
      return defaultProc(hwnd, msg, wParam, lParam);
  }
}

}  // namespace pallux::ui::detail
