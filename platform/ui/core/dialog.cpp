// The dialog manager: dialogs from templates (modal and modeless), the default dialog
// procedure, focus, the default button, tab order, groups and mnemonics, and the dialog-item
// helpers.
#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QWidget>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <string>

#include "platform/base/codepage.h"
#include "platform/fs/debug.h"
#include "platform/base/lasterror.h"
#include "platform/base/muldiv.h"
#include "platform/base/strings.h"
#include "platform/fonts/font_mapper.h"
#include "platform/loader/resource.h"
#include "platform/ui/core/ui_internal.h"
#include "platform/ui/resources/dialog_template.h"
#include "platform/ui/resources/winmenu.h"

namespace pallux::ui::detail {
namespace {

using pallux::ui::DialogTemplate;
using pallux::ui::parseDialogTemplate;
using pallux::ui::systemClassOfOrdinal;

// Null until setResourceImageLoader runs. It is atomic so that setting it and reading it in
// createDialog need no lock; while it is null, dialogs are built without their resource pictures.
std::atomic<ResourceImageLoader> resourceImages{nullptr};

// Per-dialog state, kept in the window's control slot. createDialog fills in the units, the font
// and the default id, the activation and focus messages keep lastFocus current, and EndDialog sets
// ended and result, which runModal reads. The 6 by 13 base units hold until createDialog stores
// measured ones.
struct DialogState final : ControlState {
  int baseX = 6;
  int baseY = 13;
  HFONT font = nullptr;
  bool ownFont = false;
  bool modal = false;
  bool ended = false;
  INT_PTR result = 0;
  // Control id of the default push button; 0 means none, and defaultId then falls back to IDOK.
  WORD defId = 0;
  // The control to give the focus back to when the dialog is activated again. It may have been
  // destroyed since, so test it with IsWindow before use.
  HWND lastFocus = nullptr;
};

// Creates the state on first use, so any existing window without a control state gains one by
// being asked. Null means the window is unknown or its slot holds another kind of control state.
// The window owns the state, so don't use the pointer once the dialog may have been destroyed.
DialogState* dialogState(HWND dialog) {
  auto window = findWindow(dialog);
  if (!window) return nullptr;
  if (!window->control) window->control = std::make_shared<DialogState>();
  return dynamic_cast<DialogState*>(window->control.get());
}

// Dialog units of a font: the average width of the alphabet, and the line height.
std::pair<int, int> baseUnits(const QFont& font) {
  QFontMetrics m(font);
  static const QString alphabet =
      QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  // Halves the 52-letter advance in two steps so that the average rounds to nearest: 338 pixels /
  // 26 = 13, plus 1 = 14, / 2 = 7, where 338 / 52 is 6.5.
  int width = (m.horizontalAdvance(alphabet) / 26 + 1) / 2;
  return {std::max(width, 1), std::max(m.height(), 1)};
}

// Starts from the application font and overrides what the template gives. Because baseUnits
// measures this font, a change here also resizes and moves the controls of the dialogs laid out
// with it.
QFont dialogFont(const DialogTemplate& t) {
  QFont font = QApplication::font();
  if (t.hasFont) {
    // The face the GDI's font mapper gives the name, as for fonts the program makes itself: every
    // program's dialogs (their template's face, or the font a program sets on its controls)
    // show in the same installed face.
    if (!t.face.empty()) {
      pallux::fonts::FontRequest request;
      request.faceName = t.face;
      request.weight = t.weight;
      request.italic = t.italic != 0;
      request.charSet = t.charSet;
      const auto mapped = pallux::fonts::MapFont(request);
      font.setFamily(mapped ? QString::fromStdU16String(mapped->ownFamily) : toQString(t.face));
    }
    // Points at the 96 dots per inch dialogs were laid out for.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(t.pointSize * 96.0 / 72.0))));
    // A weight of 0 leaves the weight of the application font; other values are clamped to
    // 1..1000, the range QFont accepts.
    if (t.weight != 0)
      font.setWeight(static_cast<QFont::Weight>(std::clamp<int>(t.weight, 1, 1000)));
    font.setItalic(t.italic != 0);
  } else {
    // The same size that 8 points give above: 8 * 96 / 72 = 10.67, rounded to 11 pixels.
    font.setPixelSize(11);
  }
  return font;
}

bool isDialogClass(HWND hwnd) {
  auto window = findWindow(hwnd);
  return window && window->className == "#32770";
}

// Null until createDialog stores the procedure, which happens after the window exists. Messages
// sent during window creation therefore go from dialogWindowProc straight to defDialog.
DLGPROC dialogProc(HWND dialog) {
  return reinterpret_cast<DLGPROC>(GetWindowLongPtrA(dialog, DWLP_DLGPROC));
}

// Asks the control what input it wants and what kind it is. The navigation code relies on these
// DLGC_ flags rather than on class names, so a custom control takes part by answering
// WM_GETDLGCODE.
LRESULT dlgCode(HWND control, UINT vk, const MSG* msg) {
  return SendMessageA(control, WM_GETDLGCODE, vk, reinterpret_cast<LPARAM>(msg));
}

// A control's own visible and enabled styles count, not its dialog's (which may still be
// hidden while it initialises).
bool usable(HWND hwnd) {
  DWORD style = static_cast<DWORD>(GetWindowLongPtrA(hwnd, GWL_STYLE));
  return (style & WS_VISIBLE) && !(style & WS_DISABLED);
}

bool takesTab(HWND hwnd) {
  return usable(hwnd) && (GetWindowLongPtrA(hwnd, GWL_STYLE) & WS_TABSTOP);
}

// The controls of a dialog in tab order; child dialogs that hold controls are entered.
void collectControls(HWND parent, std::vector<HWND>& out) {
  for (HWND child : childrenOf(parent)) {
    auto w = findWindow(child);
    // A hidden or disabled container goes into the list as a single entry. Its children stay out,
    // so neither Tab nor a mnemonic can reach them.
    if (w && (w->exStyle & WS_EX_CONTROLPARENT) && usable(child))
      collectControls(child, out);
    else
      out.push_back(child);
  }
}

void focusControl(HWND control) {
  if (control == nullptr) return;
  SetFocus(control);
  // Tabbing into an edit selects its text.
  if (dlgCode(control, 0, nullptr) & DLGC_HASSETSEL) SendMessageA(control, EM_SETSEL, 0, -1);
}

// The high word tells a real answer from 0. A dialog without a default id thus yields IDOK, and
// Enter still sends a command.
WORD defaultId(HWND dialog) {
  LRESULT r = SendMessageA(dialog, DM_GETDEFID, 0, 0);
  return HIWORD(r) == DC_HASDEFID ? LOWORD(r) : static_cast<WORD>(IDOK);
}

// Sends the WM_COMMAND a click would send, without going through the button. A disabled button
// blocks it, but a missing one does not: the command then carries a null handle, which lets Escape
// reach a dialog that has no Cancel button.
void pressButton(HWND dialog, int id) {
  HWND button = GetDlgItem(dialog, id);
  if (button != nullptr && !IsWindowEnabled(button)) return;
  SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
}

// Finds the control whose text marks the typed letter and activates it by kind: a label passes the
// focus on, a button is clicked, anything else takes the focus. Returns false when nothing
// matches, so that the caller dispatches the character as usual.
bool mnemonic(HWND dialog, HWND focus, char16_t typed) {
  std::vector<HWND> controls;
  collectControls(dialog, controls);
  if (controls.empty()) return false;
  QChar wanted = QChar(typed).toUpper();
  auto start = std::find(controls.begin(), controls.end(), focus);
  // The search starts behind the focused control and reaches that one last, so repeated presses
  // cycle through controls that share a letter. With 4 controls and the focus at index 2, the
  // order is 3, 0, 1, 2. An unknown focus starts at 0.
  std::size_t first =
      start == controls.end() ? 0 : static_cast<std::size_t>(start - controls.begin()) + 1;
  for (std::size_t n = 0; n < controls.size(); ++n) {
    HWND c = controls[(first + n) % controls.size()];
    if (!usable(c)) continue;
    auto w = findWindow(c);
    if (!w) continue;
    LRESULT code = dlgCode(c, 0, nullptr);
    // With SS_NOPREFIX an ampersand in a label is plain text, so it marks no letter.
    if ((code & DLGC_STATIC) && (w->style & SS_NOPREFIX)) continue;
    QString text = toQString(w->text);
    if (mnemonicOf(text).toUpper() != wanted) continue;
    if (code & DLGC_STATIC) {
      // A label hands the focus to the control after it.
      auto it = std::find(controls.begin(), controls.end(), c);
      for (++it; it != controls.end(); ++it)
        if (usable(*it) && !(dlgCode(*it, 0, nullptr) & DLGC_STATIC)) {
          focusControl(*it);
          break;
        }
      // Counts as handled even if no usable control follows the label.
      return true;
    }
    if (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) {
      // Push buttons are clicked without taking the focus first; other buttons, such as check
      // boxes, take it and are then clicked.
      SendMessageA(c, BM_CLICK, 0, 0);
    } else if (code & DLGC_BUTTON) {
      SetFocus(c);
      SendMessageA(c, BM_CLICK, 0, 0);
    } else {
      focusControl(c);
    }
    return true;
  }
  return false;
}

// Parses the template, creates the window hidden, adds the controls, sends WM_INITDIALOG and shows
// the dialog at the end if the template asks for that. Null means that parsing or creation failed
// or that the dialog was destroyed while it initialised. A modal dialog comes back ready for
// runModal.
HWND createDialog(HINSTANCE instance, std::span<const BYTE> bytes, HWND parent, DLGPROC proc,
                  LPARAM param, bool wide, bool modal) {
  std::string error;
  auto parsed = parseDialogTemplate(bytes, &error);
  if (!parsed) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  const DialogTemplate& t = *parsed;
  QFont font = dialogFont(t);
  // Named copies: lambdas may not capture structured bindings on every compiler we build with.
  const auto units = baseUnits(font);
  const int bx = units.first, by = units.second;
  // A base width is 4 horizontal units and a base height 8 vertical ones. With units of 6 by 13,
  // an item 50 wide and 14 high becomes 75 by 23 pixels (14 * 13 / 8 = 22.75, rounded).
  auto px = [&](int v) { return MulDiv(v, bx, 4); };
  auto py = [&](int v) { return MulDiv(v, by, 8); };

  // Visibility is held back so that the dialog doesn't appear half built; the template's own flag
  // is looked at again after WM_INITDIALOG.
  DWORD style = t.style & ~WS_VISIBLE;
  DWORD exStyle = t.exStyle;
  // A dialog embedded in another one loses its caption and becomes a child. WS_EX_CONTROLPARENT is
  // what makes collectControls enter it, so its controls join the outer tab order.
  if (t.style & DS_CONTROL) {
    style = (style & ~(WS_CAPTION | WS_SYSMENU)) | WS_CHILD;
    exStyle |= WS_EX_CONTROLPARENT;
  }
  // Comes after the DS_CONTROL step on purpose: a modal dialog is a top-level window even if its
  // template asks for a child.
  if (modal) style &= ~WS_CHILD;
  int x = px(t.x), y = py(t.y), w = px(t.cx), h = py(t.cy);
  if (!(style & WS_CHILD)) {
    // Positions are from the owner's client area. Centred dialogs, and those the template gives
    // no place of their own, are centred on the owner or the screen.
    if ((t.style & DS_CENTER) || (t.x == 0 && t.y == 0)) {
      const QPoint place = centredPlace(parent, w, h);
      x = place.x();
      y = place.y();
    } else {
      POINT origin{0, 0};
      // With DS_ABSALIGN, or without a parent, the origin stays 0,0 and the template's position
      // counts from the screen.
      if (parent != nullptr && !(t.style & DS_ABSALIGN)) ClientToScreen(parent, &origin);
      x += origin.x;
      y += origin.y;
    }
  }
  std::u16string cls = u"#32770";
  if (t.windowClass.present && !t.windowClass.isOrdinal) cls = t.windowClass.name;
  HWND dialog = CreateWindowExW(exStyle, cls.c_str(), t.title.c_str(), style, x, y, w, h, parent,
                                nullptr, instance, nullptr);
  if (dialog == nullptr) return nullptr;
  auto window = findWindow(dialog);
  window->unicode = wide;
  DialogState* state = dialogState(dialog);
  state->baseX = bx;
  state->baseY = by;
  state->modal = modal;
  state->font = fontHandle(font);
  state->ownFont = true;
  if (QWidget* widget = widgetOf(dialog)) widget->setFont(font);
  if (t.menu.present && !(style & WS_CHILD)) {
    // The template's menu, from the dialog's module, becomes its menu bar.
    HMENU menu = t.menu.isOrdinal ? LoadMenuW(instance, MAKEINTRESOURCEW(t.menu.ordinal))
                                  : LoadMenuW(instance, t.menu.name.c_str());
    if (menu != nullptr) SetMenu(dialog, menu);
    // The template gives the client area's size: the window grows by the bar.
    if (QWidget* widget = widgetOf(dialog); widget != nullptr && menuBarHeight(dialog) > 0)
      widget->resize(widget->width(), widget->height() + menuBarHeight(dialog));
  }
  // Set before the font and the controls, so the dialog procedure sees WM_SETFONT and whatever the
  // controls send while they are created.
  SetWindowLongPtrA(dialog, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(proc));
  TextForm form(wide);
  if (t.hasFont) SendMessageA(dialog, WM_SETFONT, reinterpret_cast<WPARAM>(state->font), 0);

  for (const auto& item : t.items) {
    std::u16string itemClass = item.windowClass.isOrdinal
                                   ? systemClassOfOrdinal(item.windowClass.ordinal)
                                   : item.windowClass.name;
    std::u16string title = item.title.isOrdinal ? std::u16string() : item.title.name;
    // The template is const here but the creation parameter is a non-const pointer, hence the
    // copy. It lasts for this pass of the loop only, so a control must read it while it is being
    // created.
    std::vector<BYTE> data = item.creationData;
    HWND control =
        CreateWindowExW(item.exStyle | WS_EX_NOPARENTNOTIFY, itemClass.c_str(), title.c_str(),
                        item.style | WS_CHILD, px(item.x), py(item.y), px(item.cx), py(item.cy),
                        dialog, reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(item.id)),
                        instance, data.empty() ? nullptr : data.data());
    if (control == nullptr) {
      // DS_NOFAILCREATE drops just the failed control. Without it one failure takes down the whole
      // dialog, together with the controls made so far.
      if (t.style & DS_NOFAILCREATE) continue;
      DestroyWindow(dialog);
      return nullptr;
    }
    SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(state->font), 0);
    if (item.title.isOrdinal) {
      // An icon or bitmap static names its picture by resource id.
      DWORD type = item.style & SS_TYPEMASK;
      // 0xFFFF marks a static that shows neither an icon nor a bitmap, for which the loader isn't
      // asked.
      UINT image = type == SS_ICON ? IMAGE_ICON : type == SS_BITMAP ? IMAGE_BITMAP : 0xFFFF;
      if (ResourceImageLoader loader = resourceImages.load(); loader != nullptr && image != 0xFFFF)
        if (HANDLE h = loader(instance, item.title.ordinal, image))
          SendMessageA(control, STM_SETIMAGE, image, reinterpret_cast<LPARAM>(h));
    }
    // The first default push button in template order wins; later ones find defId already set.
    if ((item.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON && itemClass == u"BUTTON" &&
        state->defId == 0)
      state->defId = static_cast<WORD>(item.id);
  }
  // WM_INITDIALOG comes after all controls exist, so the procedure can fill them. It gets the
  // first tab stop in wParam. A nonzero answer lets that control have the focus; zero means the
  // procedure has placed the focus itself.
  HWND first = GetNextDlgTabItem(dialog, nullptr, FALSE);
  if (SendMessageA(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param) != 0 &&
      IsWindow(dialog) && first != nullptr)
    focusControl(first);
  // The procedure may have destroyed the dialog, and the state with it, so this test has to come
  // before state is touched again.
  if (!IsWindow(dialog)) return nullptr;
  // Remembers where the focus ended up, whoever set it, so that runModal can restore it after
  // showing the dialog.
  if (GetFocus() != nullptr && (GetFocus() == dialog || IsChild(dialog, GetFocus())))
    state->lastFocus = GetFocus();
  // A dialog that called EndDialog during WM_INITDIALOG stays hidden.
  if ((t.style & WS_VISIBLE) && !state->ended) ShowWindow(dialog, SW_SHOWNORMAL);
  return dialog;
}

// The seam of a program started by a test: PALLUX_DIALOG_ANSWER holds a button id that every
// modal dialog gets clicked once it is shown; the dialog is written to the debugger output as
// "Dialog: <caption>" and, should the click not end it, it ends with that id.
int dialogEnvironmentAnswer() {
  // Read once per process; later changes to the environment have no effect. An unset variable and
  // text that is not a number both give 0, which turns the answer off.
  static const int answer = [] {
    const char* text = std::getenv("PALLUX_DIALOG_ANSWER");
    return text != nullptr ? std::atoi(text) : 0;
  }();
  return answer;
}

void answerFromEnvironment(HWND dialog, int answer) {
  char caption[256] = {};
  GetWindowTextA(dialog, caption, sizeof caption);
  const std::string line = std::string("Dialog: ") + caption + "\n";
  OutputDebugStringA(line.c_str());
  // Posted rather than sent, so the click passes through the modal loop like a user's, and
  // runModal can check after dispatching it whether the dialog has ended.
  PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(answer, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(dialog, answer)));
}

// Runs a nested message loop until EndDialog sets ended, the window disappears or WM_QUIT arrives,
// then destroys the dialog. The result is the one EndDialog stored, 0 after WM_QUIT, and -1 if the
// window was destroyed during the loop.
INT_PTR runModal(HWND dialog, HWND owner) {
  DialogState* state = dialogState(dialog);
  // Notes whether this call is the one that disables the owner. An owner that was disabled
  // already, say by an outer modal dialog, must stay so afterwards.
  bool disabledOwner = owner != nullptr && IsWindowEnabled(owner);
  if (disabledOwner) EnableWindow(owner, FALSE);
  // If WM_INITDIALOG already ended the dialog, it is not shown, the loop below is skipped and the
  // stored result is returned.
  if (!state->ended) {
    ShowWindow(dialog, SW_SHOWNORMAL);
    if (state->lastFocus != nullptr && IsWindow(state->lastFocus)) SetFocus(state->lastFocus);
  }
  const int answer = dialogEnvironmentAnswer();
  if (answer != 0 && !state->ended) answerFromEnvironment(dialog, answer);
  MSG m;
  // IsWindow has to be tested first: state belongs to the window and is gone once that is
  // destroyed.
  while (IsWindow(dialog) && !state->ended) {
    if (!GetMessageA(&m, nullptr, 0, 0)) {
      PostQuitMessage(static_cast<int>(m.wParam));  // the program's own loop ends too
      break;
    }
    // This takes care of messages for the dialog and its controls. Those for other windows of the
    // thread are dispatched here, so the rest of the program keeps painting and running its
    // timers.
    if (!IsDialogMessageA(dialog, &m)) {
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
    // The posted answer has been dispatched by now. If the dialog procedure ignored it, the dialog
    // is ended here, so that a test run doesn't hang on it.
    if (answer != 0 && m.hwnd == dialog && m.message == WM_COMMAND && LOWORD(m.wParam) == answer &&
        IsWindow(dialog) && !state->ended)
      EndDialog(dialog, answer);
  }
  INT_PTR result = IsWindow(dialog) ? state->result : -1;
  // The owner is enabled before the dialog is destroyed. While it is disabled it can't be
  // activated, and the activation could go to some other window.
  if (disabledOwner) EnableWindow(owner, TRUE);
  if (IsWindow(dialog)) DestroyWindow(dialog);
  if (owner != nullptr && IsWindow(owner)) SetForegroundWindow(owner);
  return result;
}

// The span points at the resource data itself, nothing is copied. An empty span means the resource
// was not found or could not be loaded.
std::span<const BYTE> templateResource(HINSTANCE instance, LPCSTR name) {
  HRSRC resource = FindResourceA(instance, name, RT_DIALOG);
  if (resource == nullptr) return {};
  HGLOBAL data = LoadResource(instance, resource);
  auto* bytes = static_cast<const BYTE*>(LockResource(data));
  if (bytes == nullptr) return {};
  return {bytes, SizeofResource(instance, resource)};
}

// Together with resourceNameA this passes wide resource names to the ANSI lookup. A value that
// fits in 16 bits, such as MAKEINTRESOURCEW(101), is an id and not a pointer, so it must not be
// read as text.
std::string resourceName(LPCWSTR name) {
  if ((reinterpret_cast<std::uintptr_t>(name) >> 16) == 0) return {};
  return base::wideToAnsi(name);
}

// For a real name the result points into converted, so the caller must keep that string alive
// until the lookup is done.
LPCSTR resourceNameA(LPCWSTR name, const std::string& converted) {
  return (reinterpret_cast<std::uintptr_t>(name) >> 16) == 0 ? reinterpret_cast<LPCSTR>(name)
                                                             : converted.c_str();
}

// Templates passed by pointer carry no size: they are read up to their own end.
std::span<const BYTE> indirect(const DLGTEMPLATE* tmpl) {
  // A null template gives an empty span. Any other gets 1 << 20 = 1,048,576 bytes, which is an
  // upper bound and not a measured size.
  return {reinterpret_cast<const BYTE*>(tmpl), tmpl == nullptr ? 0u : 1u << 20};
}

// What a dialog does with messages its procedure leaves alone: background, closing, focus and the
// default button. The rest goes on to defaultProc.
LRESULT defDialog(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  DialogState* state = dialogState(dialog);
  switch (msg) {
    case WM_ERASEBKGND: {
      QPainter* painter = painterOfDc(reinterpret_cast<HDC>(wParam));
      QWidget* widget = widgetOf(dialog);
      if (painter == nullptr || widget == nullptr) return 1;
      // The brush is asked for through WM_CTLCOLORDLG, so a dialog procedure can choose the
      // background colour by returning one.
      auto brush = reinterpret_cast<HBRUSH>(
          SendMessageA(dialog, WM_CTLCOLORDLG, wParam, reinterpret_cast<LPARAM>(dialog)));
      painter->fillRect(widget->rect(), brushColor(brush, sysColor(COLOR_3DFACE)));
      return 1;
    }
    // Closing is turned into a Cancel command and nothing is destroyed here; the dialog procedure
    // decides. While the Cancel button is disabled, the close request has no effect.
    case WM_CLOSE:
      pressButton(dialog, IDCANCEL);
      return 0;
    // The dialog doesn't keep the focus for itself. It goes to the control that had it last or,
    // failing that, to the first tab stop.
    case WM_SETFOCUS:
      if (state != nullptr && state->lastFocus != nullptr && IsWindow(state->lastFocus))
        SetFocus(state->lastFocus);
      else if (HWND first = GetNextDlgTabItem(dialog, nullptr, FALSE))
        focusControl(first);
      return 0;
    case WM_ACTIVATE:
      // The focus is saved when the dialog is deactivated and given back on activation, so
      // switching between windows returns the user to the same control.
      if (LOWORD(wParam) == WA_INACTIVE) {
        HWND f = GetFocus();
        if (state != nullptr && f != nullptr && IsChild(dialog, f)) state->lastFocus = f;
      } else if (state != nullptr && state->lastFocus != nullptr && IsWindow(state->lastFocus)) {
        SetFocus(state->lastFocus);
      }
      return 0;
    case DM_GETDEFID:
      return state != nullptr && state->defId != 0 ? MAKELRESULT(state->defId, DC_HASDEFID) : 0;
    // Moves the default look along with the id, so that just one button appears as the default.
    // The id is stored even if no control has it; the new control is restyled only if it reports
    // itself as a push button.
    case DM_SETDEFID: {
      if (state == nullptr) return FALSE;
      auto id = static_cast<WORD>(wParam);
      if (HWND old = GetDlgItem(dialog, state->defId); old != nullptr && state->defId != id)
        SendMessageA(old, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
      state->defId = id;
      if (HWND now = GetDlgItem(dialog, id))
        if (dlgCode(now, 0, nullptr) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))
          SendMessageA(now, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
      return TRUE;
    }
    case WM_NEXTDLGCTL: {
      // A nonzero lParam says that wParam is the control to focus. Otherwise wParam is a
      // direction: zero for the next tab stop, nonzero for the previous one.
      HWND target = lParam != 0 ? reinterpret_cast<HWND>(wParam)
                                : GetNextDlgTabItem(dialog, GetFocus(), wParam != 0);
      focusControl(target);
      return 0;
    }
    case WM_GETDLGCODE:
      return 0;
    case WM_NCDESTROY:
      if (state != nullptr && state->ownFont) {
        // The dialog's own font goes with it.
        state->ownFont = false;
      }
      return DefWindowProcA(dialog, msg, wParam, lParam);
    default:
      return defaultProc(dialog, msg, wParam, lParam);
  }
}

// Messages whose answer is the dialog procedure's own return value.
bool answersDirectly(UINT msg) {
  // For the colour messages, for example, the return value is the brush itself. Taking the answer
  // from DWLP_MSGRESULT instead would lose it.
  return (msg >= WM_CTLCOLORMSGBOX && msg <= WM_CTLCOLORSTATIC) || msg == WM_COMPAREITEM ||
         msg == WM_VKEYTOITEM || msg == WM_CHARTOITEM || msg == WM_QUERYDRAGICON ||
         msg == WM_INITDIALOG;
}

// Offers each message to the dialog procedure first and falls back to defDialog when that returns
// 0. A procedure that handles a message returns nonzero and leaves the actual result in
// DWLP_MSGRESULT, apart from the messages in answersDirectly.
LRESULT dialogWindowProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  DLGPROC proc = dialogProc(dialog);
  if (proc != nullptr) {
    // Cleared before the call, so a procedure that returns nonzero without setting a result yields
    // 0 and not the result of an earlier message.
    SetWindowLongPtrA(dialog, DWLP_MSGRESULT, 0);
    INT_PTR handled = proc(dialog, msg, wParam, lParam);
    // The procedure may have destroyed the dialog, in which case there is no window left to read a
    // result from.
    if (!IsWindow(dialog)) return 0;
    if (answersDirectly(msg)) {
      // For WM_INITDIALOG a zero is an answer too, it tells createDialog to leave the focus alone,
      // so it must not fall through to defDialog.
      if (handled != 0 || msg == WM_INITDIALOG) return handled;
    } else if (handled != 0) {
      return GetWindowLongPtrA(dialog, DWLP_MSGRESULT);
    }
  } else if (msg == WM_INITDIALOG) {
    // Without a procedure nobody has placed the focus, so createDialog is told to focus the first
    // tab stop.
    return TRUE;
  }
  return defDialog(dialog, msg, wParam, lParam);
}

}  // namespace

// Drops each marking ampersand and keeps the character behind it: "&File" gives "File", "A && B"
// gives "A & B", and a lone ampersand at the end disappears.
QString withoutMnemonic(const QString& text) {
  QString out;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] == u'&' && i + 1 < text.size())
      ++i;
    else if (text[i] == u'&')
      continue;
    out += text[i];
  }
  return out;
}

// Returns the first marked character, or a null QChar if there is none. A doubled ampersand is
// skipped as a pair, so "A && &B" gives B.
QChar mnemonicOf(const QString& text) {
  for (qsizetype i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != u'&') continue;
    if (text[i + 1] != u'&') return text[i + 1];
    ++i;
  }
  return QChar();
}

LRESULT CALLBACK dialogClassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return dialogWindowProc(hwnd, msg, wParam, lParam);
}

// Returns true when the message was used up as dialog navigation. IsDialogMessageA and W then skip
// TranslateMessage, so a used Tab, Enter or Escape produces no WM_CHAR. On false they dispatch it
// to the control.
bool dialogNavigation(HWND dialog, const MSG& msg) {
  HWND focus = msg.hwnd;
  switch (msg.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
      UINT vk = static_cast<UINT>(msg.wParam);
      // Other keys are let through before the control is asked, which saves a WM_GETDLGCODE for
      // ordinary typing.
      if (vk != VK_TAB && vk != VK_RETURN && vk != VK_ESCAPE && vk != VK_LEFT && vk != VK_RIGHT &&
          vk != VK_UP && vk != VK_DOWN)
        return false;
      LRESULT code = focus == dialog ? 0 : dlgCode(focus, vk, &msg);
      // The control sees the key message itself through lParam and can claim just this one, for
      // example Enter in a multi-line edit.
      if (code & DLGC_WANTMESSAGE) return false;
      switch (vk) {
        case VK_TAB: {
          if (code & DLGC_WANTTAB) return false;
          bool back = (QGuiApplication::keyboardModifiers() & Qt::ShiftModifier) != 0;
          // If the dialog itself has the focus, the search starts from null, which leads to the
          // first tab stop, or the last one with Shift.
          focusControl(GetNextDlgTabItem(dialog, focus == dialog ? nullptr : focus, back));
          return true;
        }
        case VK_LEFT:
        case VK_UP:
        case VK_RIGHT:
        case VK_DOWN: {
          if (code & DLGC_WANTARROWS) return false;
          HWND next = GetNextDlgGroupItem(dialog, focus, vk == VK_LEFT || vk == VK_UP);
          // The key is still used up when there is nowhere to go. Next is null when the dialog
          // itself has the focus, as it is not among its own controls.
          if (next == nullptr || next == focus) return true;
          SetFocus(next);
          // Arrow keys select radio buttons as they move, so the focus and the checked button stay
          // together.
          if (dlgCode(next, 0, nullptr) & DLGC_RADIOBUTTON) SendMessageA(next, BM_CLICK, 0, 0);
          return true;
        }
        case VK_RETURN: {
          // Enter presses the focused push button, default or not; from any other control it
          // presses the dialog's default button.
          int id = (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) ? GetDlgCtrlID(focus)
                                                                        : defaultId(dialog);
          pressButton(dialog, id);
          return true;
        }
        case VK_ESCAPE:
          pressButton(dialog, IDCANCEL);
          return true;
        default:
          return false;
      }
    }
    case WM_SYSCHAR:
      // Alt with a letter works from any control, so unlike WM_CHAR this doesn't ask whether the
      // control wants characters.
      return mnemonic(dialog, focus, static_cast<char16_t>(msg.wParam));
    case WM_CHAR: {
      LRESULT code = focus == dialog ? 0 : dlgCode(focus, 0, &msg);
      // A plain letter works as a mnemonic only where it isn't input, such as on a button; an edit
      // must receive it as text.
      if (code & (DLGC_WANTCHARS | DLGC_WANTMESSAGE)) return false;
      return mnemonic(dialog, focus, static_cast<char16_t>(msg.wParam));
    }
    default:
      return false;
  }
}

}  // namespace pallux::ui::detail

using namespace pallux::ui::detail;

namespace pallux::ui {
void setResourceImageLoader(ResourceImageLoader loader) {
  resourceImages.store(loader);
}

// Looks at the state without creating one, unlike dialogState. When it returns false, result is
// left untouched.
bool dialogHasEnded(HWND dialog, INT_PTR* result) {
  auto window = findWindow(dialog);
  if (!window || !window->control) return false;
  auto* state = dynamic_cast<DialogState*>(window->control.get());
  if (state == nullptr || !state->ended) return false;
  if (result != nullptr) *result = state->result;
  return true;
}

// Posts the same answer as runModal but doesn't end the dialog if the click leaves it open; that
// remains with the caller.
void answerModalFromEnvironment(HWND dialog) {
  INT_PTR ended = 0;
  const int answer = dialogEnvironmentAnswer();
  if (answer != 0 && !dialogHasEnded(dialog, &ended)) answerFromEnvironment(dialog, answer);
}
}  // namespace pallux::ui

// Returns -1 if the dialog can't be created, otherwise what runModal gives. The owner is replaced
// by its top-level window, since disabling a child alone would leave the rest of that window
// usable.
INT_PTR WINAPI DialogBoxIndirectParamA(HINSTANCE instance, LPCDLGTEMPLATEA tmpl, HWND owner,
                                       DLGPROC proc, LPARAM param) {
  if (tmpl == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  owner = owner != nullptr ? topLevelOf(owner) : nullptr;
  HWND dialog = createDialog(instance, indirect(tmpl), owner, proc, param, false, true);
  return dialog == nullptr ? -1 : runModal(dialog, owner);
}

INT_PTR WINAPI DialogBoxIndirectParamW(HINSTANCE instance, LPCDLGTEMPLATEW tmpl, HWND owner,
                                       DLGPROC proc, LPARAM param) {
  if (tmpl == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  owner = owner != nullptr ? topLevelOf(owner) : nullptr;
  HWND dialog = createDialog(instance, indirect(tmpl), owner, proc, param, true, true);
  return dialog == nullptr ? -1 : runModal(dialog, owner);
}

INT_PTR WINAPI DialogBoxParamA(HINSTANCE instance, LPCSTR name, HWND owner, DLGPROC proc,
                               LPARAM param) {
  auto bytes = templateResource(instance, name);
  if (bytes.empty()) return -1;  // the resource lookup set the last error
  owner = owner != nullptr ? topLevelOf(owner) : nullptr;
  HWND dialog = createDialog(instance, bytes, owner, proc, param, false, true);
  return dialog == nullptr ? -1 : runModal(dialog, owner);
}

INT_PTR WINAPI DialogBoxParamW(HINSTANCE instance, LPCWSTR name, HWND owner, DLGPROC proc,
                               LPARAM param) {
  // Must outlive the lookup below, because resourceNameA may return a pointer into it.
  std::string converted = resourceName(name);
  auto bytes = templateResource(instance, resourceNameA(name, converted));
  if (bytes.empty()) return -1;
  owner = owner != nullptr ? topLevelOf(owner) : nullptr;
  HWND dialog = createDialog(instance, bytes, owner, proc, param, true, true);
  return dialog == nullptr ? -1 : runModal(dialog, owner);
}

HWND WINAPI CreateDialogIndirectParamA(HINSTANCE instance, LPCDLGTEMPLATEA tmpl, HWND parent,
                                       DLGPROC proc, LPARAM param) {
  if (tmpl == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return createDialog(instance, indirect(tmpl), parent, proc, param, false, false);
}

HWND WINAPI CreateDialogIndirectParamW(HINSTANCE instance, LPCDLGTEMPLATEW tmpl, HWND parent,
                                       DLGPROC proc, LPARAM param) {
  if (tmpl == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return createDialog(instance, indirect(tmpl), parent, proc, param, true, false);
}

HWND WINAPI CreateDialogParamA(HINSTANCE instance, LPCSTR name, HWND parent, DLGPROC proc,
                               LPARAM param) {
  auto bytes = templateResource(instance, name);
  if (bytes.empty()) return nullptr;
  return createDialog(instance, bytes, parent, proc, param, false, false);
}

HWND WINAPI CreateDialogParamW(HINSTANCE instance, LPCWSTR name, HWND parent, DLGPROC proc,
                               LPARAM param) {
  std::string converted = resourceName(name);
  auto bytes = templateResource(instance, resourceNameA(name, converted));
  if (bytes.empty()) return nullptr;
  return createDialog(instance, bytes, parent, proc, param, true, false);
}

// Records the result and hides the dialog but destroys nothing. runModal does that once its loop
// sees ended; a modeless dialog stays as a hidden window until the program destroys it. It may be
// called from WM_INITDIALOG.
BOOL WINAPI EndDialog(HWND dialog, INT_PTR result) {
  DialogState* state = isDialogClass(dialog) || findWindow(dialog) ? dialogState(dialog) : nullptr;
  if (state == nullptr) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  state->ended = true;
  state->result = result;
  // The dialog disappears now; its modal loop ends when it next looks.
  ShowWindow(dialog, SW_HIDE);
  // Wakes a modal loop that waits in GetMessageA. Without a message it would not test ended until
  // some other input came in.
  PostMessageA(dialog, WM_NULL, 0, 0);
  return TRUE;
}

LRESULT WINAPI DefDlgProcA(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  TextForm form(false);
  return dialogWindowProc(dialog, msg, wParam, lParam);
}

LRESULT WINAPI DefDlgProcW(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  TextForm form(true);
  return dialogWindowProc(dialog, msg, wParam, lParam);
}

// TRUE means the message is done with, by navigation or by the dispatch here, so the caller must
// not dispatch it again. FALSE means it belongs to neither the dialog nor a window inside it.
BOOL WINAPI IsDialogMessageA(HWND dialog, LPMSG msg) {
  if (msg == nullptr || dialog == nullptr || !IsWindow(dialog)) return FALSE;
  if (msg->hwnd != dialog && !IsChild(dialog, msg->hwnd)) return FALSE;
  if (dialogNavigation(dialog, *msg)) return TRUE;
  TranslateMessage(msg);
  DispatchMessageA(msg);
  return TRUE;
}

BOOL WINAPI IsDialogMessageW(HWND dialog, LPMSG msg) {
  if (msg == nullptr || dialog == nullptr || !IsWindow(dialog)) return FALSE;
  if (msg->hwnd != dialog && !IsChild(dialog, msg->hwnd)) return FALSE;
  if (dialogNavigation(dialog, *msg)) return TRUE;
  TranslateMessage(msg);
  DispatchMessageW(msg);
  return TRUE;
}

HWND WINAPI GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous) {
  std::vector<HWND> controls;
  collectControls(dialog, controls);
  if (controls.empty()) return nullptr;
  auto at = std::find(controls.begin(), controls.end(), control);
  std::size_t n = controls.size();
  // An unknown or null control starts one place outside the range, so that the first step lands on
  // index 0 going forward and on n - 1 going back.
  std::size_t start = at == controls.end() ? (previous ? 0 : n - 1)
                                           : static_cast<std::size_t>(at - controls.begin());
  // The last step, n, comes back to the start, so a sole tab stop finds itself. Going back, n is
  // added before subtracting to keep the unsigned index from wrapping: with n = 5 and start 0,
  // step 1 gives (0 + 5 - 1) % 5 = 4.
  for (std::size_t step = 1; step <= n; ++step) {
    std::size_t i = previous ? (start + n - step % n) % n : (start + step) % n;
    if (takesTab(controls[i])) return controls[i];
  }
  // With no tab stop at all the caller gets its own control back, which may be null.
  return control;
}

HWND WINAPI GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous) {
  std::vector<HWND> controls;
  collectControls(dialog, controls);
  auto at = std::find(controls.begin(), controls.end(), control);
  if (at == controls.end()) return nullptr;
  auto groupStarts = [](HWND h) {
    return (static_cast<DWORD>(GetWindowLongPtrA(h, GWL_STYLE)) & WS_GROUP) != 0;
  };
  // The group: from the control back to a WS_GROUP control, on to the next one.
  std::size_t i = static_cast<std::size_t>(at - controls.begin());
  std::size_t first = i;
  while (first > 0 && !groupStarts(controls[first])) --first;
  std::size_t last = i;
  while (last + 1 < controls.size() && !groupStarts(controls[last + 1])) ++last;
  std::size_t size = last - first + 1;
  for (std::size_t step = 1; step <= size; ++step) {
    std::size_t off = i - first;
    // Wraps inside the group. For a group at 2..4, going on from 4 gives offset (2 + 1) % 3 = 0,
    // index 2; going back from 2 gives (0 + 3 - 1) % 3 = 2, index 4.
    std::size_t k = first + (previous ? (off + size - step % size) % size : (off + step) % size);
    if (usable(controls[k])) return controls[k];
  }
  return control;
}

// Uses the same arithmetic as createDialog, so a mapped rectangle lines up with the template's
// controls. Each edge is rounded by itself: with units of 6 by 13, left 7 becomes 11 and top 50
// becomes 81.
BOOL WINAPI MapDialogRect(HWND dialog, LPRECT rect) {
  DialogState* state = findWindow(dialog) ? dialogState(dialog) : nullptr;
  if (state == nullptr || rect == nullptr) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  rect->left = MulDiv(rect->left, state->baseX, 4);
  rect->right = MulDiv(rect->right, state->baseX, 4);
  rect->top = MulDiv(rect->top, state->baseY, 8);
  rect->bottom = MulDiv(rect->bottom, state->baseY, 8);
  return TRUE;
}

// Packs the width into the low word and the height into the high word; units of 6 and 13 give 13 *
// 65536 + 6 = 851974.
LONG WINAPI GetDialogBaseUnits() {
  pallux::ui::DialogTemplate none;
  auto [x, y] = baseUnits(dialogFont(none));
  return MAKELONG(x, y);
}

namespace {

HWND dialogItem(HWND dialog, int id) {
  HWND item = GetDlgItem(dialog, id);
  return item;
}

}  // namespace

// A missing control gives 0, which can't be told from a message that answers 0.
LRESULT WINAPI SendDlgItemMessageA(HWND dialog, int id, UINT msg, WPARAM wParam, LPARAM lParam) {
  HWND item = dialogItem(dialog, id);
  return item != nullptr ? SendMessageA(item, msg, wParam, lParam) : 0;
}

LRESULT WINAPI SendDlgItemMessageW(HWND dialog, int id, UINT msg, WPARAM wParam, LPARAM lParam) {
  HWND item = dialogItem(dialog, id);
  return item != nullptr ? SendMessageW(item, msg, wParam, lParam) : 0;
}

BOOL WINAPI SetDlgItemTextA(HWND dialog, int id, LPCSTR text) {
  HWND item = dialogItem(dialog, id);
  return item != nullptr ? SetWindowTextA(item, text) : FALSE;
}

BOOL WINAPI SetDlgItemTextW(HWND dialog, int id, LPCWSTR text) {
  HWND item = dialogItem(dialog, id);
  return item != nullptr ? SetWindowTextW(item, text) : FALSE;
}

UINT WINAPI GetDlgItemTextA(HWND dialog, int id, LPSTR text, int maxCount) {
  HWND item = dialogItem(dialog, id);
  if (item == nullptr) {
    // The buffer is made an empty string, so a caller that ignores the return value doesn't read
    // uninitialised text.
    if (text != nullptr && maxCount > 0) *text = '\0';
    return 0;
  }
  return static_cast<UINT>(GetWindowTextA(item, text, maxCount));
}

UINT WINAPI GetDlgItemTextW(HWND dialog, int id, LPWSTR text, int maxCount) {
  HWND item = dialogItem(dialog, id);
  if (item == nullptr) {
    if (text != nullptr && maxCount > 0) *text = u'\0';
    return 0;
  }
  return static_cast<UINT>(GetWindowTextW(item, text, maxCount));
}

BOOL WINAPI SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned) {
  // The same bits read two ways: 0xFFFFFFFF is written as -1 when signed and as 4294967295 when
  // not.
  std::string text = isSigned ? std::to_string(static_cast<int>(value)) : std::to_string(value);
  return SetDlgItemTextA(dialog, id, text.c_str());
}

UINT WINAPI GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned) {
  // Set first, so each early return below reports failure. A returned 0 is ambiguous without this
  // flag, as the text may really be "0".
  if (translated != nullptr) *translated = FALSE;
  char text[64];
  if (dialogItem(dialog, id) == nullptr) return 0;
  GetDlgItemTextA(dialog, id, text, sizeof text);
  // Leading and trailing blanks are allowed, a sign only when signed; overflow fails.
  const char* p = text;
  while (*p == ' ' || *p == '\t') ++p;
  bool negative = false;
  if (isSigned && (*p == '-' || *p == '+')) negative = *p++ == '-';
  if (*p < '0' || *p > '9') return 0;
  std::uint64_t v = 0;
  while (*p >= '0' && *p <= '9') {
    v = v * 10 + static_cast<std::uint64_t>(*p++ - '0');
    // Tested after each digit, so v is at most 0xFFFFFFFF before the next multiplication and the
    // 64-bit value can't overflow.
    if (v > 0xFFFFFFFFull) return 0;
  }
  while (*p == ' ' || *p == '\t') ++p;
  if (*p != '\0') return 0;
  // The negative range reaches one further: -2147483648 is accepted, 2147483648 is not.
  if (isSigned && v > (negative ? 0x80000000ull : 0x7FFFFFFFull)) return 0;
  if (translated != nullptr) *translated = TRUE;
  // Negative numbers come back as their two's complement bits, so -5 returns 0xFFFFFFFB and the
  // caller casts to int.
  return negative ? static_cast<UINT>(-static_cast<std::int64_t>(v)) : static_cast<UINT>(v);
}

BOOL WINAPI CheckDlgButton(HWND dialog, int id, UINT check) {
  HWND item = dialogItem(dialog, id);
  if (item == nullptr) return FALSE;
  SendMessageA(item, BM_SETCHECK, check, 0);
  return TRUE;
}

// A missing control gives 0, the same value as BST_UNCHECKED.
UINT WINAPI IsDlgButtonChecked(HWND dialog, int id) {
  HWND item = dialogItem(dialog, id);
  return item != nullptr ? static_cast<UINT>(SendMessageA(item, BM_GETCHECK, 0, 0)) : 0;
}

// Goes through the ids from first to last, both included, checks the one equal to check and
// unchecks the others. Gaps in the ids are skipped, and a check outside the range clears the whole
// group. FALSE means that no id in the range had a control.
BOOL WINAPI CheckRadioButton(HWND dialog, int first, int last, int check) {
  bool found = false;
  for (int id = first; id <= last; ++id) {
    HWND item = dialogItem(dialog, id);
    if (item == nullptr) continue;
    found = true;
    SendMessageA(item, BM_SETCHECK, id == check ? BST_CHECKED : BST_UNCHECKED, 0);
  }
  return found ? TRUE : FALSE;
}
