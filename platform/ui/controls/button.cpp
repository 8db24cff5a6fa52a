// The BUTTON class: push, default, check, three-state, radio, group box and owner-drawn
// buttons over Qt's buttons; BM_* messages and BN_* notifications.
#include <QCheckBox>
#include <QGroupBox>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>

#include "platform/ui/core/ui_internal.h"

namespace pallux::ui::detail {
namespace {

// Reads the style anew on each call, so a type changed by BM_SETSTYLE counts from the next click
// or message on.
DWORD buttonType(HWND hwnd) {
  return static_cast<DWORD>(GetWindowLongPtrA(hwnd, GWL_STYLE)) & BS_TYPEMASK;
}

// The class name is tested first because other window classes give the same low style bits other
// meanings.
bool isAutoRadio(HWND hwnd) {
  auto window = findWindow(hwnd);
  return window && window->className == "BUTTON" && buttonType(hwnd) == BS_AUTORADIOBUTTON;
}

// Checking an automatic radio button unchecks the others of its group.
void checkInGroup(HWND hwnd) {
  // The group runs from the nearest WS_GROUP sibling at or before the button up to, but not
  // including, the next one. With siblings A (WS_GROUP), B, C, D (WS_GROUP) and a click on C,
  // first ends at A and last at D: A and B are unchecked if they are automatic radio buttons, then
  // C is checked.
  HWND parent = GetParent(hwnd);
  std::vector<HWND> siblings = childrenOf(parent);
  auto at = std::find(siblings.begin(), siblings.end(), hwnd);
  if (at == siblings.end()) return;
  auto startsGroup = [](HWND h) {
    return (static_cast<DWORD>(GetWindowLongPtrA(h, GWL_STYLE)) & WS_GROUP) != 0;
  };
  // A button that has WS_GROUP itself is already the start, so the loop does not move.
  auto first = at;
  while (first != siblings.begin() && !startsGroup(*first)) --first;
  // Starts one past the button, or its own WS_GROUP would end the group at once.
  auto last = at + 1;
  while (last != siblings.end() && !startsGroup(*last)) ++last;
  // The siblings are a local list of handles, so the messages sent here cannot invalidate the
  // iterators.
  for (auto it = first; it != last; ++it)
    if (*it != hwnd && isAutoRadio(*it)) SendMessageA(*it, BM_SETCHECK, BST_UNCHECKED, 0);
  SendMessageA(hwnd, BM_SETCHECK, BST_CHECKED, 0);
}

// Qt moves a checkable button's state on a click; ours moves only for the automatic styles.
template <class Base>
class ButtonWidget : public Base {
 public:
  ButtonWidget(HWND hwnd, QWidget* parent) : Base(parent), hwnd_(hwnd) {}

 protected:
  // The whole control takes clicks, not only its box and text.
  bool hitButton(const QPoint& pos) const override { return this->rect().contains(pos); }
  // Qt calls this during a click, before it emits clicked, so the parent already finds the new
  // state when BN_CLICKED arrives. The change goes out as BM_SETCHECK and so takes the same path
  // as one made by the program.
  void nextCheckState() override {
    switch (buttonType(hwnd_)) {
      case BS_AUTOCHECKBOX:
        SendMessageA(
            hwnd_, BM_SETCHECK,
            SendMessageA(hwnd_, BM_GETCHECK, 0, 0) == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED, 0);
        break;
      // Cycles unchecked, checked, indeterminate and back to unchecked.
      case BS_AUTO3STATE: {
        LRESULT c = SendMessageA(hwnd_, BM_GETCHECK, 0, 0);
        SendMessageA(hwnd_, BM_SETCHECK,
                     c == BST_UNCHECKED ? BST_CHECKED
                     : c == BST_CHECKED ? BST_INDETERMINATE
                                        : BST_UNCHECKED,
                     0);
        break;
      }
      // Clicking a radio button that is already checked leaves it checked.
      case BS_AUTORADIOBUTTON:
        checkInGroup(hwnd_);
        break;
      default:
        break;  // the program sets the state itself
    }
  }
  HWND hwnd_;
};

// Paints nothing of its own: each paint event becomes a draw request that carries the current
// state and the full client rectangle.
class OwnerDrawButton final : public QAbstractButton {
 public:
  OwnerDrawButton(HWND hwnd, QWidget* parent) : QAbstractButton(parent), hwnd_(hwnd) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    UINT state = 0;
    // The flags combine, so a button held down with the focus reports both ODS_SELECTED and
    // ODS_FOCUS.
    if (isDown()) state |= ODS_SELECTED;
    if (GetFocus() == hwnd_) state |= ODS_FOCUS;
    if (!isEnabled()) state |= ODS_DISABLED;
    DRAWITEMSTRUCT item{ODT_BUTTON, 0,       0,       ODA_DRAWENTIRE,
                        state,      nullptr, nullptr, RECT{0, 0, width(), height()},
                        0};
    // The request has to be finished before this returns, since the painter lives on this stack
    // frame.
    sendDrawItem(hwnd_, &painter, item);
  }

 private:
  HWND hwnd_;
};

// A group box is an etched frame over its template's whole rectangle: the top line runs through
// the middle of the title's line, and the title sits over it on the background, a little in from
// the left edge. The controls it frames are its siblings, drawn over it.
class GroupBox final : public QGroupBox {
 public:
  explicit GroupBox(QWidget* parent) : QGroupBox(parent) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const QFontMetrics metrics = fontMetrics();
    const int top = metrics.height() / 2;
    // One less than the widget in width, and in height below the title's middle, because drawRect
    // with a one-pixel pen covers one pixel more than the rectangle's size. For a 100 by 50 box
    // and a font height of 16, top is 8, the dark outline covers x 0 to 98 and y 8 to 48, and the
    // light one x 1 to 99 and y 9 to 49. The one-pixel shift gives the etched look.
    const QRect frame(0, top, width() - 1, height() - top - 1);
    p.setPen(sysColor(COLOR_3DSHADOW));
    p.drawRect(frame.adjusted(0, 0, -1, -1));
    p.setPen(sysColor(COLOR_3DHILIGHT));
    p.drawRect(frame.adjusted(1, 1, 0, 0));
    // Without a title the top line stays unbroken.
    if (title().isEmpty()) return;
    constexpr int kIndent = 8;
    constexpr int kPad = 2;
    // The width is measured without the mnemonic mark, which drawItemText below does not draw as a
    // character.
    const QString text = withoutMnemonic(title());
    // A title 40 pixels wide gets a patch 44 wide from x = 8, with its text starting at x = 10,
    // which leaves two pixels clear on each side.
    const QRect behind(kIndent, 0, metrics.horizontalAdvance(text) + 2 * kPad, metrics.height());
    // The fill must follow the frame and precede the text: it wipes out the piece of the top line
    // behind the title.
    p.fillRect(behind, palette().color(QPalette::Window));
    style()->drawItemText(&p, behind.adjusted(kPad, 0, 0, 0),
                          Qt::AlignLeft | Qt::AlignTop | Qt::TextShowMnemonic, palette(),
                          isEnabled(), title(), QPalette::WindowText);
  }
};

// Remembers the image handle last given by BM_SETIMAGE together with its type, so that BM_GETIMAGE
// can answer for the matching type.
struct ButtonState final : ControlState {
  HANDLE image = nullptr;
  UINT imageType = IMAGE_BITMAP;
};

// QGroupBox is no QAbstractButton and calls its text a title, hence the two branches; a null
// widget matches neither.
void showText(HWND hwnd, QWidget* widget, const std::u16string& text) {
  QString t = toQString(text);
  if (auto* group = qobject_cast<QGroupBox*>(widget))
    group->setTitle(t);
  else if (auto* button = qobject_cast<QAbstractButton*>(widget))
    button->setText(t);
}

// Check boxes are asked first because isChecked alone cannot express the indeterminate state.
// Group boxes and a null widget count as unchecked.
LRESULT checkOf(QWidget* widget) {
  if (auto* box = qobject_cast<QCheckBox*>(widget)) {
    switch (box->checkState()) {
      case Qt::Checked:
        return BST_CHECKED;
      case Qt::PartiallyChecked:
        return BST_INDETERMINATE;
      default:
        return BST_UNCHECKED;
    }
  }
  // Push-like check boxes and radio buttons end up here; plain push and owner-drawn buttons are
  // not checkable and report unchecked.
  if (auto* button = qobject_cast<QAbstractButton*>(widget))
    return button->isCheckable() && button->isChecked() ? BST_CHECKED : BST_UNCHECKED;
  return BST_UNCHECKED;
}

// Setting the state this way does not make Qt emit clicked, so BM_SETCHECK causes no BN_CLICKED.
void setCheck(QWidget* widget, WPARAM check) {
  if (auto* box = qobject_cast<QCheckBox*>(widget)) {
    box->setCheckState(check == BST_CHECKED         ? Qt::Checked
                       : check == BST_INDETERMINATE ? Qt::PartiallyChecked
                                                    : Qt::Unchecked);
  } else if (auto* button = qobject_cast<QAbstractButton*>(widget);
             button != nullptr && button->isCheckable()) {
    // These widgets have two states, so a value other than BST_CHECKED shows as unchecked.
    button->setChecked(check == BST_CHECKED);
  }
}

}  // namespace

// The widget's kind is settled here from the creation style; a later BM_SETSTYLE changes the style
// bits but does not replace the widget.
QWidget* makeButtonWidget(HWND hwnd, DWORD style, QWidget* parent) {
  switch (style & BS_TYPEMASK) {
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX:
    case BS_3STATE:
    case BS_AUTO3STATE: {
      if (style & BS_PUSHLIKE) {
        auto* b = new ButtonWidget<QPushButton>(hwnd, parent);
        // Without this Qt would ignore setChecked and the button could hold no check state.
        b->setCheckable(true);
        return b;
      }
      auto* box = new ButtonWidget<QCheckBox>(hwnd, parent);
      DWORD type = style & BS_TYPEMASK;
      box->setTristate(type == BS_3STATE || type == BS_AUTO3STATE);
      // A right-to-left layout puts the box to the right of its text.
      if (style & BS_LEFTTEXT) box->setLayoutDirection(Qt::RightToLeft);
      return box;
    }
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON: {
      auto* radio = new ButtonWidget<QRadioButton>(hwnd, parent);
      // Qt's own exclusivity would span all radio buttons of one parent, and it refuses to uncheck
      // the checked one, which would defeat the BST_UNCHECKED messages of checkInGroup.
      radio->setAutoExclusive(false);  // groups are the dialog's, by WS_GROUP
      if (style & BS_LEFTTEXT) radio->setLayoutDirection(Qt::RightToLeft);
      return radio;
    }
    case BS_GROUPBOX: {
      auto* group = new GroupBox(parent);
      // A group box lets clicks through to the controls it frames.
      group->setAttribute(Qt::WA_TransparentForMouseEvents);
      group->setFocusPolicy(Qt::NoFocus);
      return group;
    }
    case BS_OWNERDRAW:
      return new OwnerDrawButton(hwnd, parent);
    default: {
      auto* push = new ButtonWidget<QPushButton>(hwnd, parent);
      // In a Qt dialog an auto-default button becomes the default when it gets the focus; here the
      // style alone decides.
      push->setAutoDefault(false);
      push->setDefault((style & BS_TYPEMASK) == BS_DEFPUSHBUTTON);
      return push;
    }
  }
}

LRESULT CALLBACK buttonProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto window = findWindow(hwnd);
  QWidget* widget = window ? window->widget.data() : nullptr;
  // Null for a group box as well as for a missing widget, so the cases below that need a button
  // test this pointer.
  auto* button = qobject_cast<QAbstractButton*>(widget);
  DWORD type = buttonType(hwnd);
  switch (msg) {
    case WM_CREATE:
      window->control = std::make_shared<ButtonState>();
      // Picks the colour message that goes with the control: check boxes, radio buttons and group
      // boxes are coloured like static text.
      window->ctlColor = (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON || type == BS_OWNERDRAW)
                             ? WM_CTLCOLORBTN
                             : WM_CTLCOLORSTATIC;
      if (widget != nullptr) showText(hwnd, widget, window->text);
      // The button is also the connection's context, so the connection ends with it, and the
      // lambda holds just the handle. Mouse, keyboard and BM_CLICK all reach the parent through
      // this one signal.
      if (button != nullptr)
        QObject::connect(button, &QAbstractButton::clicked, button,
                         [hwnd] { notifyParent(hwnd, BN_CLICKED); });
      return 0;
    case WM_SETTEXT: {
      // The default handling comes first, since showText then passes on the text the window holds.
      LRESULT r = defaultProc(hwnd, msg, wParam, lParam);
      if (widget != nullptr) showText(hwnd, widget, window->text);
      return r;
    }
    case WM_GETDLGCODE:
      // Tells the dialog code which buttons can take over the default role, which are radio
      // buttons for the arrow keys, and that a group box is mere decoration.
      switch (type) {
        case BS_PUSHBUTTON:
        case BS_PUSHBOX:
        case BS_OWNERDRAW:
          return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
        case BS_DEFPUSHBUTTON:
          return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON:
          return DLGC_BUTTON | DLGC_RADIOBUTTON;
        case BS_GROUPBOX:
          return DLGC_STATIC;
        default:
          return DLGC_BUTTON;
      }
    case BM_GETCHECK:
      return checkOf(widget);
    case BM_SETCHECK:
      if (widget != nullptr) setCheck(widget, wParam);
      return 0;
    case BM_GETSTATE: {
      // The check value fills the low bits and the flags are added above it: checked (1) with the
      // focus (8) gives 9.
      LRESULT state = checkOf(widget);
      if (button != nullptr && button->isDown()) state |= BST_PUSHED;
      if (GetFocus() == hwnd) state |= BST_FOCUS;
      return state;
    }
    case BM_SETSTATE:
      // Changes the pressed look alone; setDown emits no clicked signal, so the parent is not
      // notified.
      if (button != nullptr) button->setDown(wParam != 0);
      return 0;
    case BM_CLICK:
      // Runs the whole click: nextCheckState moves an automatic style's state, then clicked sends
      // BN_CLICKED.
      if (button != nullptr && button->isEnabled()) button->click();
      return 0;
    case BM_SETSTYLE: {
      DWORD style = static_cast<DWORD>(GetWindowLongPtrA(hwnd, GWL_STYLE));
      // Replaces the type bits and keeps all other style bits; anything in wParam outside
      // BS_TYPEMASK is dropped.
      SetWindowLongPtrA(hwnd, GWL_STYLE,
                        static_cast<LONG_PTR>((style & ~BS_TYPEMASK) | (wParam & BS_TYPEMASK)));
      if (auto* push = qobject_cast<QPushButton*>(widget))
        push->setDefault((wParam & BS_TYPEMASK) == BS_DEFPUSHBUTTON);
      return 0;
    }
    case BM_SETIMAGE: {
      auto* state = controlState<ButtonState>(hwnd);
      if (state == nullptr) return 0;
      // The previous handle goes back to the sender and is not freed here.
      HANDLE old = state->image;
      state->image = reinterpret_cast<HANDLE>(lParam);
      state->imageType = static_cast<UINT>(wParam);
      QImage picture;
      // If imageOf yields no picture, the new handle is still recorded and the icon on display
      // stays as it was.
      if (button != nullptr && imageOf(state->image, state->imageType, &picture)) {
        button->setIcon(QIcon(QPixmap::fromImage(picture)));
        // Without an explicit size Qt would fit the icon to the style's default icon size.
        button->setIconSize(picture.size());
      }
      return reinterpret_cast<LRESULT>(old);
    }
    case BM_GETIMAGE: {
      auto* state = controlState<ButtonState>(hwnd);
      // An image stored under another type is not reported; the answer is then 0.
      return state != nullptr && state->imageType == wParam
                 ? reinterpret_cast<LRESULT>(state->image)
                 : 0;
    }
    case WM_SETFOCUS:
      // Focus notifications go to the parent just when the button asked for them with BS_NOTIFY.
      if (window->style & BS_NOTIFY) notifyParent(hwnd, BN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      if (window->style & BS_NOTIFY) notifyParent(hwnd, BN_KILLFOCUS);
      return 0;
    case WM_LBUTTONDBLCLK:
      // Radio and owner-drawn buttons report double clicks even without BS_NOTIFY. The parent
      // hears of it before Qt gets the event.
      if ((window->style & BS_NOTIFY) || type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON ||
          type == BS_OWNERDRAW)
        notifyParent(hwnd, BN_DOUBLECLICKED);
      letQtHandle(hwnd, msg);
      return 0;
    default:
      return defaultProc(hwnd, msg, wParam, lParam);
  }
}

}  // namespace pallux::ui::detail
