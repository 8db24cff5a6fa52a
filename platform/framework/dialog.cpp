/*
 * Runs dialogs from their templates and moves data between their controls and program variables.
 * DoModal and the Create functions meet in CreateFromTemplate, which publishes the object in
 * dialogBeingMade so that AfxDlgProc can attach it at the window's first message; WM_INITDIALOG
 * then leads to OnInitDialog, which loads list contents and fills the controls. The DDX functions
 * copy in the direction given by m_bSaveAndValidate, and the DDV functions check the control that
 * the preceding DDX call left in m_hWndLastControl, so each check belongs directly after its
 * exchange. A refused value shows a message and throws CUserException, which ReportException
 * passes over in silence.
 */
#include "platform/framework/dialog.h"

#include <strings.h>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <cstring>
#include <limits>
#include <string>

#include "platform/fs/debug.h"
#include "platform/framework/winapp.h"
#include "platform/loader/resource.h"
#include "platform/ui/common_controls/commctrl.h"

// ReportException recognises a CUserException through this run-time class.
IMPLEMENT_DYNAMIC(CUserException, CException)
IMPLEMENT_DYNAMIC(CDialog, CWnd)

BEGIN_MESSAGE_MAP(CDialog, CWnd)
ON_COMMAND(IDOK, OnOK)
ON_COMMAND(IDCANCEL, OnCancel)
END_MESSAGE_MAP()

namespace {

// The dialog object whose window is being made: it takes the window's first message.
thread_local CDialog* dialogBeingMade = nullptr;

// The initial data of a dialog's controls (resource type 240).
const LPCSTR kDlgInitType = MAKEINTRESOURCEA(240);
// The messages of initial data as the resource stores them (16-bit numbering).
constexpr WORD kInitListString = 0x0401;
constexpr WORD kInitComboString = 0x0403;
constexpr WORD kInitComboExItem = 0x1234;

// Text beyond 255 characters is cut off. The values go through C varargs, so their types must
// match the pattern exactly.
std::string format(const char* pattern, auto... values) {
  char buffer[256];
  std::snprintf(buffer, sizeof buffer, pattern, values...);
  return buffer;
}

// The message comes first because Fail sets the focus and then throws; a box opened afterwards
// would take the focus away again. As this does not return, callers may use the value after the
// check without an else branch.
[[noreturn]] void refuse(CDataExchange* dx, const std::string& message) {
  AfxMessageBox(message.c_str(), MB_ICONEXCLAMATION);
  dx->Fail();
}

// Blanks and tabs only.
bool onlyBlanks(const char* text) {
  for (; *text != '\0'; ++text)
    if (*text != ' ' && *text != '\t') return false;
  return true;
}

// A whole number of the text: blanks around it, a sign, decimal digits. False for anything
// else or a number outside [low, high].
bool readInteger(const CString& text, long long low, long long high, long long* value) {
  const char* start = text;
  while (*start == ' ' || *start == '\t') ++start;
  if (*start == '\0') return false;
  char* end = nullptr;
  // strtoll sets errno on overflow but does not clear it on success, so a leftover ERANGE would
  // make a good number look out of range.
  errno = 0;
  long long v = std::strtoll(start, &end, 10);
  // end stops at the first character that is not part of the number: "12 " passes because blanks
  // follow, "12abc" does not.
  if (end == start || errno == ERANGE || !onlyBlanks(end)) return false;
  if (v < low || v > high) return false;
  *value = v;
  return true;
}

bool readReal(const CString& text, double* value) {
  const char* start = text;
  while (*start == ' ' || *start == '\t') ++start;
  if (*start == '\0') return false;
  char* end = nullptr;
  errno = 0;
  double v = std::strtod(start, &end);
  // Overflow needs no errno test, since strtod then returns an infinity. The finite test also
  // refuses the words "inf" and "nan", which strtod accepts.
  if (end == start || !onlyBlanks(end) || !std::isfinite(v)) return false;
  *value = v;
  return true;
}

// The limits come from T, so one body serves each integer width: for a BYTE, "300" is refused and
// the variable keeps its old value. The check also makes the narrowing cast at the end lossless.
template <class T>
void exchangeInteger(CDataExchange* dx, int id, T& value, const char* refusal) {
  HWND control = dx->PrepareEditCtrl(id);
  if (!dx->m_bSaveAndValidate) {
    std::string text = std::numeric_limits<T>::is_signed
                           ? std::to_string(static_cast<long long>(value))
                           : std::to_string(static_cast<unsigned long long>(value));
    ::SetWindowTextA(control, text.c_str());
    return;
  }
  CString text;
  CWnd::FromHandle(control)->GetWindowText(text);
  long long v = 0;
  if (!readInteger(text, static_cast<long long>(std::numeric_limits<T>::min()),
                   static_cast<long long>(std::numeric_limits<T>::max()), &v))
    refuse(dx, refusal);
  value = static_cast<T>(v);
}

// digits counts significant digits, chosen per type by the callers. A float 0.1 is about
// 0.100000001 as a double, and six digits show it as 0.1.
template <class T>
void exchangeReal(CDataExchange* dx, int id, T& value, int digits) {
  HWND control = dx->PrepareEditCtrl(id);
  if (!dx->m_bSaveAndValidate) {
    ::SetWindowTextA(control, format("%.*g", digits, static_cast<double>(value)).c_str());
    return;
  }
  CString text;
  CWnd::FromHandle(control)->GetWindowText(text);
  double v = 0;
  if (!readReal(text, &v)) refuse(dx, "Please enter a number.");
  value = static_cast<T>(v);
}

template <class T>
void checkRange(CDataExchange* dx, T value, T low, T high, const std::string& message) {
  // Checks do nothing while the controls are being filled. Both bounds are allowed values: with 5
  // to 10, 10 passes and 11 is refused.
  if (!dx->m_bSaveAndValidate) return;
  if (value < low || value > high) refuse(dx, message);
}

// The low two bits of a combo box's style hold its kind: 1 simple, 2 drop-down, 3 drop-down list.
// The last is the one without an edit field.
bool hasEdit(HWND combo) {
  return (::GetWindowLongPtrA(combo, GWL_STYLE) & 0x3) != CBS_DROPDOWNLIST;
}

// Shared by the list box and combo box string exchanges. When saving, a combo box with an edit
// field gives its text, which need not be in the list; other controls give the selected item, or
// an empty string when nothing is selected.
void exchangeListString(CDataExchange* dx, int id, CString& value, bool combo, bool exact) {
  HWND control = dx->PrepareCtrl(id);
  UINT getSel = combo ? CB_GETCURSEL : LB_GETCURSEL;
  UINT getLen = combo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN;
  UINT getText = combo ? CB_GETLBTEXT : LB_GETTEXT;
  if (dx->m_bSaveAndValidate) {
    if (combo && hasEdit(control)) {
      CWnd::FromHandle(control)->GetWindowText(value);
      return;
    }
    auto index = static_cast<int>(::SendMessageA(control, getSel, 0, 0));
    if (index < 0) {
      value.Empty();
      return;
    }
    auto length = static_cast<int>(::SendMessageA(control, getLen, index, 0));
    if (length < 0) {
      value.Empty();
      return;
    }
    ::SendMessageA(control, getText, index, reinterpret_cast<LPARAM>(value.GetBuffer(length)));
    // The item text was written straight into the string's buffer, so the string has to be told
    // its length before it is used again.
    value.ReleaseBuffer(length);
    return;
  }
  // The SELECTSTRING messages match a prefix and select in one step. The exact messages just
  // return an index, which is why a separate SETCURSEL follows for them.
  UINT find = combo ? (exact ? CB_FINDSTRINGEXACT : CB_SELECTSTRING)
                    : (exact ? LB_FINDSTRINGEXACT : LB_SELECTSTRING);
  LRESULT found = ::SendMessageA(control, find, static_cast<WPARAM>(-1),
                                 reinterpret_cast<LPARAM>(static_cast<LPCSTR>(value)));
  if (exact && found >= 0)
    ::SendMessageA(control, combo ? CB_SETCURSEL : LB_SETCURSEL, static_cast<WPARAM>(found), 0);
  // Text that is not in the list can still be shown where there is an edit field. A list box or
  // drop-down list gets no further message.
  if (found < 0 && combo && hasEdit(control)) ::SetWindowTextA(control, value);
}

}  // namespace

// ---- exceptions and message boxes ----------------------------------------------------------

void AfxThrowUserException() {
  // Thrown by pointer, so a handler has to catch a pointer type, as AfxDlgProc does.
  throw new CUserException;
}

int AfxMessageBox(LPCSTR text, UINT type, UINT) {
  CWinApp* app = AfxGetApp();
  LPCSTR caption = app != nullptr && app->m_pszAppName != nullptr ? app->m_pszAppName : "";
  // The active window owns the box, so a message raised inside a dialog blocks that dialog. The
  // main window serves when this thread has no active window.
  HWND owner = ::GetActiveWindow();
  if (owner == nullptr && app != nullptr && app->m_pMainWnd != nullptr)
    owner = app->m_pMainWnd->m_hWnd;
  return ::MessageBoxA(owner, text, caption, type);
}

int AfxMessageBox(UINT id, UINT type, UINT helpId) {
  CString text;
  text.LoadString(id);
  return AfxMessageBox(text, type, helpId == UINT(-1) ? id : helpId);
}

namespace pallux::framework {

void ReportException(CException* e) {
  // A user exception means the action was already refused to the user's face, as refuse does with
  // its own box, so a second message would be noise.
  if (e == nullptr || e->IsKindOf(RUNTIME_CLASS(CUserException))) return;
  char text[512];
  // An exception without text still leads to a general sentence for the user, while its class name
  // goes to the debug output.
  if (!e->GetErrorMessage(text, sizeof text) || text[0] == '\0') {
    OutputDebugStringA(
        (std::string("Uncaught ") + e->GetRuntimeClass()->m_lpszClassName + "\n").c_str());
    std::snprintf(text, sizeof text, "An internal error stopped the last action.");
  }
  static bool reporting = false;
  // The message box runs a message loop, and a handler called from it can fail too. Without this
  // flag a window that fails at each paint would stack box upon box; the nested error goes to the
  // debug output instead.
  if (reporting) {
    OutputDebugStringA((std::string("Not reported again: ") + text + "\n").c_str());
    return;
  }
  reporting = true;
  AfxMessageBox(text, MB_OK | MB_ICONSTOP);
  reporting = false;
}

// When there is an application object, it decides the message's result. Otherwise the error is
// reported here and the result is 0, except for WM_CREATE, where -1 makes the creation of the
// window fail.
LRESULT HandleWndProcException(CException* e, const MSG& msg) {
  ExceptionDeleter deleter(e);
  if (CWinApp* app = AfxGetApp()) return app->ProcessWndProcException(e, &msg);
  ReportException(e);
  return msg.message == WM_CREATE ? -1 : 0;
}

}  // namespace pallux::framework

// ---- data exchange ---------------------------------------------------------------------------

CDataExchange::CDataExchange(CWnd* dialog, BOOL saveAndValidate)
    : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(dialog) {}

HWND CDataExchange::PrepareCtrl(int id) {
  HWND control = ::GetDlgItem(m_pDlgWnd->m_hWnd, id);
  if (control == nullptr) {
    OutputDebugStringA(format("data exchange: the dialog has no control %d\n", id).c_str());
    // Clearing the handle keeps later code from acting on the control of an earlier exchange.
    m_hWndLastControl = nullptr;
    AfxThrowUserException();
  }
  m_hWndLastControl = control;
  m_bEditLastControl = FALSE;
  return control;
}

HWND CDataExchange::PrepareEditCtrl(int id) {
  HWND control = PrepareCtrl(id);
  // This has to follow PrepareCtrl, which resets the flag.
  m_bEditLastControl = TRUE;
  return control;
}

void CDataExchange::Fail() {
  // When saving, the focus returns to the offending control, and the text of an edit control is
  // selected so that typing replaces it. When filling, the user did nothing wrong, so it just
  // throws.
  if (m_bSaveAndValidate && m_hWndLastControl != nullptr) {
    ::SetFocus(m_hWndLastControl);
    if (m_bEditLastControl) ::SendMessageA(m_hWndLastControl, EM_SETSEL, 0, -1);
  }
  AfxThrowUserException();
}

void DDX_Text(CDataExchange* dx, int id, CString& value) {
  HWND control = dx->PrepareEditCtrl(id);
  if (dx->m_bSaveAndValidate) {
    CWnd::FromHandle(control)->GetWindowText(value);
  } else {
    // Unchanged text is not set again (no change notification, the caret stays).
    CString now;
    CWnd::FromHandle(control)->GetWindowText(now);
    if (now != value) ::SetWindowTextA(control, value);
  }
}

void DDX_Text(CDataExchange* dx, int id, int& value) {
  exchangeInteger(dx, id, value, "Please enter an integer.");
}
void DDX_Text(CDataExchange* dx, int id, UINT& value) {
  exchangeInteger(dx, id, value, "Please enter a positive integer.");
}
void DDX_Text(CDataExchange* dx, int id, long& value) {
  exchangeInteger(dx, id, value, "Please enter an integer.");
}
void DDX_Text(CDataExchange* dx, int id, short& value) {
  exchangeInteger(dx, id, value, "Please enter an integer.");
}
void DDX_Text(CDataExchange* dx, int id, BYTE& value) {
  exchangeInteger(dx, id, value, "Please enter an integer between 0 and 255.");
}
void DDX_Text(CDataExchange* dx, int id, double& value) {
  exchangeReal(dx, id, value, 15);
}
void DDX_Text(CDataExchange* dx, int id, float& value) {
  exchangeReal(dx, id, value, 6);
}

void DDX_Check(CDataExchange* dx, int id, int& value) {
  HWND control = dx->PrepareCtrl(id);
  if (dx->m_bSaveAndValidate)
    value = static_cast<int>(::SendMessageA(control, BM_GETCHECK, 0, 0));
  else
    ::SendMessageA(control, BM_SETCHECK, static_cast<WPARAM>(value), 0);
}

// The value is the position of the checked button within its group, counted from 0, or -1 when
// none is checked. Filling with -1 clears the whole group.
void DDX_Radio(CDataExchange* dx, int id, int& value) {
  HWND first = dx->PrepareCtrl(id);
  if (dx->m_bSaveAndValidate) value = -1;
  // The group runs from its first button to the next control that starts a group.
  int index = 0;
  for (HWND control = first; control != nullptr; control = ::GetWindow(control, GW_HWNDNEXT)) {
    // The first button normally carries WS_GROUP itself, so it is exempt; otherwise the walk would
    // end before it began.
    if (control != first && (::GetWindowLongPtrA(control, GWL_STYLE) & WS_GROUP)) break;
    // Other controls inside the group take no index: a radio button, a label and a second radio
    // button give 0 and 1.
    if ((::SendMessageA(control, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON) == 0) continue;
    if (dx->m_bSaveAndValidate) {
      if (::SendMessageA(control, BM_GETCHECK, 0, 0) == BST_CHECKED) value = index;
    } else {
      ::SendMessageA(control, BM_SETCHECK, index == value ? BST_CHECKED : BST_UNCHECKED, 0);
    }
    ++index;
  }
}

// -1 stands for no selection in both directions: LB_GETCURSEL returns it, and LB_SETCURSEL clears
// the selection for it.
void DDX_LBIndex(CDataExchange* dx, int id, int& index) {
  HWND control = dx->PrepareCtrl(id);
  if (dx->m_bSaveAndValidate)
    index = static_cast<int>(::SendMessageA(control, LB_GETCURSEL, 0, 0));
  else
    ::SendMessageA(control, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

void DDX_LBString(CDataExchange* dx, int id, CString& value) {
  exchangeListString(dx, id, value, false, false);
}

void DDX_LBStringExact(CDataExchange* dx, int id, CString& value) {
  exchangeListString(dx, id, value, false, true);
}

void DDX_CBIndex(CDataExchange* dx, int id, int& index) {
  HWND control = dx->PrepareCtrl(id);
  if (dx->m_bSaveAndValidate)
    index = static_cast<int>(::SendMessageA(control, CB_GETCURSEL, 0, 0));
  else
    ::SendMessageA(control, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

void DDX_CBString(CDataExchange* dx, int id, CString& value) {
  exchangeListString(dx, id, value, true, false);
}

void DDX_CBStringExact(CDataExchange* dx, int id, CString& value) {
  exchangeListString(dx, id, value, true, true);
}

void DDX_Slider(CDataExchange* dx, int id, int& value) {
  HWND control = dx->PrepareCtrl(id);
  if (dx->m_bSaveAndValidate)
    value = static_cast<int>(::SendMessageA(control, TBM_GETPOS, 0, 0));
  else
    ::SendMessageA(control, TBM_SETPOS, TRUE, value);
}

void DDX_Scroll(CDataExchange* dx, int id, int& value) {
  HWND control = dx->PrepareCtrl(id);
  if (dx->m_bSaveAndValidate)
    value = ::GetScrollPos(control, SB_CTL);
  else
    ::SetScrollPos(control, SB_CTL, value, TRUE);
}

// Attaches the object at the first exchange, in either direction. Later exchanges find the handle
// set and return, so the call can stay in a routine that runs many times.
void DDX_Control(CDataExchange* dx, int id, CWnd& control) {
  if (control.m_hWnd != nullptr) return;
  HWND window = dx->PrepareCtrl(id);
  if (!control.SubclassWindow(window)) {
    OutputDebugStringA(format("data exchange: control %d has an object already\n", id).c_str());
    AfxThrowNotSupportedException();
  }
}

// Checks the length when saving; when filling, it sets a limit in the control so that the user
// cannot type more.
void DDV_MaxChars(CDataExchange* dx, const CString& value, int maxChars) {
  if (dx->m_hWndLastControl == nullptr) return;
  if (dx->m_bSaveAndValidate) {
    if (value.GetLength() > maxChars)
      refuse(dx, format("Please enter no more than %d characters.", maxChars));
    return;
  }
  // Filling: the control takes no more.
  char className[16] = "";
  ::GetClassNameA(dx->m_hWndLastControl, className, sizeof className);
  // Combo boxes and edit controls take different limit messages. Window class names ignore case,
  // hence the comparison.
  bool combo = strcasecmp(className, "ComboBox") == 0;
  ::SendMessageA(dx->m_hWndLastControl, combo ? CB_LIMITTEXT : EM_LIMITTEXT,
                 static_cast<WPARAM>(maxChars), 0);
}

void DDV_MinMaxInt(CDataExchange* dx, int value, int minValue, int maxValue) {
  checkRange(dx, value, minValue, maxValue,
             format("Please enter an integer between %d and %d.", minValue, maxValue));
}
void DDV_MinMaxUInt(CDataExchange* dx, UINT value, UINT minValue, UINT maxValue) {
  checkRange(dx, value, minValue, maxValue,
             format("Please enter an integer between %u and %u.", minValue, maxValue));
}
void DDV_MinMaxLong(CDataExchange* dx, long value, long minValue, long maxValue) {
  checkRange(dx, value, minValue, maxValue,
             format("Please enter an integer between %ld and %ld.", minValue, maxValue));
}
// The casts make the arguments match %lu even where DWORD is narrower than unsigned long.
void DDV_MinMaxDWord(CDataExchange* dx, DWORD value, DWORD minValue, DWORD maxValue) {
  checkRange(dx, value, minValue, maxValue,
             format("Please enter an integer between %lu and %lu.",
                    static_cast<unsigned long>(minValue), static_cast<unsigned long>(maxValue)));
}
void DDV_MinMaxShort(CDataExchange* dx, short value, short minValue, short maxValue) {
  DDV_MinMaxInt(dx, value, minValue, maxValue);
}
void DDV_MinMaxByte(CDataExchange* dx, BYTE value, BYTE minValue, BYTE maxValue) {
  DDV_MinMaxInt(dx, value, minValue, maxValue);
}
void DDV_MinMaxDouble(CDataExchange* dx, const double& value, double minValue, double maxValue) {
  checkRange(dx, value, minValue, maxValue,
             format("Please enter a number between %g and %g.", minValue, maxValue));
}
void DDV_MinMaxFloat(CDataExchange* dx, const float& value, float minValue, float maxValue) {
  DDV_MinMaxDouble(dx, static_cast<double>(value), static_cast<double>(minValue),
                   static_cast<double>(maxValue));
}

// Unlike the other range checks, this one also works while filling, when it gives the slider its
// range. The first message asks for no redraw, so the slider is drawn once, with both ends in
// place.
void DDV_MinMaxSlider(CDataExchange* dx, DWORD value, DWORD minValue, DWORD maxValue) {
  if (dx->m_hWndLastControl == nullptr) return;
  if (!dx->m_bSaveAndValidate) {
    ::SendMessageA(dx->m_hWndLastControl, TBM_SETRANGEMIN, FALSE, static_cast<LPARAM>(minValue));
    ::SendMessageA(dx->m_hWndLastControl, TBM_SETRANGEMAX, TRUE, static_cast<LPARAM>(maxValue));
    return;
  }
  DDV_MinMaxDWord(dx, value, minValue, maxValue);
}

// Each record is a 16-bit control id, a 16-bit message and a 32-bit length, low byte first,
// followed by that many bytes of text. A record with 4 bytes of text therefore takes 12 bytes. An
// id of 0 ends the list.
BOOL AfxExecuteDlgInit(HWND dialog, const BYTE* data, std::size_t size) {
  auto word = [&](std::size_t at) { return static_cast<WORD>(data[at] | (data[at + 1] << 8)); };
  std::size_t at = 0;
  while (at + 2 <= size) {
    WORD id = word(at);
    // The end mark is just two bytes long, so it has to be recognised before the test for a full
    // 8-byte header.
    if (id == 0) return TRUE;
    if (at + 8 > size) return FALSE;
    WORD message = word(at + 2);
    DWORD length = word(at + 4) | (static_cast<DWORD>(word(at + 6)) << 16);
    at += 8;
    // Subtracting keeps the test free of overflow; at + length could wrap round where size_t has
    // 32 bits.
    if (length > size - at) return FALSE;
    // The text is the bytes up to their first zero.
    std::string text(reinterpret_cast<const char*>(data + at),
                     strnlen(reinterpret_cast<const char*>(data + at), length));
    // Stepping on before the control is looked up lets a record for an absent control be skipped
    // with continue.
    at += length;
    HWND control = ::GetDlgItem(dialog, id);
    if (control == nullptr) continue;
    UINT send = message == kInitListString    ? LB_ADDSTRING
                : message == kInitComboString ? CB_ADDSTRING
                : message == kInitComboExItem ? CB_ADDSTRING
                                              : 0;
    if (send == 0) return FALSE;
    if (::SendMessageA(control, send, 0, reinterpret_cast<LPARAM>(text.c_str())) < 0) return FALSE;
  }
  // Data without an end mark is accepted if the last record ends exactly at size; a single stray
  // byte makes it fail.
  return size == 0 || at == size ? TRUE : FALSE;
}

// ---- dialogs ---------------------------------------------------------------------------------

INT_PTR CALLBACK AfxDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  // Messages arrive while CreateDialogIndirectParamA is still running, before CreateFromTemplate
  // has a handle to attach. The lookup by handle therefore fails at first, and the object has to
  // come from dialogBeingMade.
  CWnd* wnd = CWnd::FromHandlePermanent(dialog);
  if (wnd == nullptr && dialogBeingMade != nullptr) {
    // The first message of a dialog the framework is making: its object takes the window,
    // and this message too.
    CDialog* made = dialogBeingMade;
    // Cleared before anything else runs, so that a dialog made while this message is handled
    // cannot be taken for the same object.
    dialogBeingMade = nullptr;
    made->SubclassWindow(dialog);
    // Subclassing affects later messages, so this one is passed to the object by hand. A dialog
    // procedure hands most results back through DWLP_MSGRESULT, but the colour messages and
    // WM_QUERYDRAGICON return theirs directly.
    if (message != WM_INITDIALOG) {
      LRESULT result = 0;
      if (made->OnWndMsg(message, wParam, lParam, &result)) {
        ::SetWindowLongPtrA(dialog, DWLP_MSGRESULT, result);
        return (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC) ||
                       message == WM_QUERYDRAGICON
                   ? static_cast<INT_PTR>(result)
                   : TRUE;
      }
      return FALSE;
    }
    wnd = made;
  }
  if (message != WM_INITDIALOG) return FALSE;
  auto* dlg = dynamic_cast<CDialog*>(wnd);
  if (dlg == nullptr) return TRUE;
  try {
    return dlg->OnInitDialog();
  } catch (CException* e) {
    // The exception is dealt with here so that it does not unwind through the dialog manager that
    // called this procedure. TRUE leaves the default focus to the dialog manager.
    pallux::framework::HandleWndProcException(e, MSG{dialog, message, wParam, lParam, 0, {0, 0}});
    return TRUE;
  }
}

CDialog::CDialog(UINT templateId, CWnd* parent)
    : m_nIDHelp(templateId),
      m_lpszTemplateName(MAKEINTRESOURCEA(templateId)),
      m_pParentWnd(parent) {}

CDialog::CDialog(LPCSTR templateName, CWnd* parent)
    : m_lpszTemplateName(templateName), m_pParentWnd(parent) {}

// The window must not outlive its object. The derived parts are already destroyed at this point,
// so virtual calls made during DestroyWindow no longer reach a derived class's overrides.
CDialog::~CDialog() {
  if (m_hWnd != nullptr) DestroyWindow();
}

// A template given through InitModalIndirect wins over a named one. Null means there is no
// template; DoModal then returns -1 and Create returns FALSE.
LPCDLGTEMPLATEA CDialog::FindTemplate() const {
  if (m_lpDialogTemplate != nullptr) return m_lpDialogTemplate;
  if (m_lpszTemplateName == nullptr) return nullptr;
  HINSTANCE module = AfxGetResourceHandle();
  HRSRC resource = ::FindResourceA(module, m_lpszTemplateName, RT_DIALOG);
  if (resource == nullptr) return nullptr;
  return static_cast<LPCDLGTEMPLATEA>(::LockResource(::LoadResource(module, resource)));
}

BOOL CDialog::CreateFromTemplate(LPCDLGTEMPLATEA dialogTemplate, HWND parent) {
  if (dialogTemplate == nullptr || m_hWnd != nullptr) return FALSE;
  // Reset here so that an object whose dialog has ended can be shown again.
  m_bEnded = false;
  CDialog* previous = dialogBeingMade;
  dialogBeingMade = this;
  HWND dialog =
      ::CreateDialogIndirectParamA(AfxGetResourceHandle(), dialogTemplate, parent, AfxDlgProc, 0);
  // AfxDlgProc normally clears the slot, but if creation failed before any message came it would
  // still point to this object, and the next dialog window would be attached to the wrong one.
  dialogBeingMade = previous;
  if (dialog == nullptr) {
    // Creation can fail after the first message has attached the object; Detach then drops the
    // handle of a window that is gone.
    if (m_hWnd != nullptr) Detach();
    return FALSE;
  }
  if (m_hWnd == nullptr) SubclassWindow(dialog);
  return TRUE;
}

BOOL CDialog::Create(UINT templateId, CWnd* parent) {
  if (m_nIDHelp == 0) m_nIDHelp = templateId;
  return Create(MAKEINTRESOURCEA(templateId), parent);
}

// A modeless dialog made without a parent is owned by the main window, as a modal one is: it
// stays in front of it.
BOOL CDialog::Create(LPCSTR templateName, CWnd* parent) {
  // The name is kept because OnInitDialog uses it again to find the initial data of the controls.
  m_lpszTemplateName = templateName;
  m_pParentWnd = parent;
  return CreateFromTemplate(FindTemplate(), parent != nullptr ? parent->m_hWnd : ModalOwner());
}

BOOL CDialog::CreateIndirect(LPCDLGTEMPLATEA dialogTemplate, CWnd* parent) {
  m_pParentWnd = parent;
  return CreateFromTemplate(dialogTemplate, parent != nullptr ? parent->m_hWnd : ModalOwner());
}

// Nothing is created yet. The pointer is stored as it is, so the template has to stay valid until
// DoModal has used it.
BOOL CDialog::InitModalIndirect(LPCDLGTEMPLATEA dialogTemplate, CWnd* parent) {
  m_lpDialogTemplate = dialogTemplate;
  m_pParentWnd = parent;
  return dialogTemplate != nullptr;
}

HWND CDialog::ModalOwner() const {
  HWND owner = m_pParentWnd != nullptr ? m_pParentWnd->m_hWnd : nullptr;
  if (owner == nullptr) {
    CWnd* main = AfxGetMainWnd();
    // A dialog that is itself the main window cannot be its own owner.
    if (main != nullptr && main != this) owner = main->m_hWnd;
  }
  // The owner of a modal dialog is a top-level window.
  while (owner != nullptr && (::GetWindowLongPtrA(owner, GWL_STYLE) & WS_CHILD))
    owner = ::GetParent(owner);
  return owner != nullptr && ::IsWindow(owner) ? owner : nullptr;
}

INT_PTR CDialog::DoModal() {
  LPCDLGTEMPLATEA dialogTemplate = FindTemplate();
  if (dialogTemplate == nullptr) return -1;
  HWND owner = ModalOwner();
  // An owner that was already disabled, by an outer modal dialog for example, is left alone, so
  // ending this one does not enable it too early.
  bool enableOwner = owner != nullptr && ::IsWindowEnabled(owner);
  if (enableOwner) ::EnableWindow(owner, FALSE);
  // This is the result when creation fails; EndDialog overwrites it otherwise.
  m_nModalResult = -1;
  m_bModalRunning = true;
  if (CreateFromTemplate(dialogTemplate, owner)) {
    INT_PTR ended = 0;
    // A dialog that showed itself while starting (minimised, say) keeps the state it chose.
    if (!m_bEnded && !pallux::ui::dialogHasEnded(m_hWnd, &ended) && !::IsWindowVisible(m_hWnd))
      ShowWindow(SW_SHOWNORMAL);
    if (!m_bEnded) pallux::ui::answerModalFromEnvironment(m_hWnd);
    MSG msg{};
    while (m_hWnd != nullptr && ::IsWindow(m_hWnd) && !m_bEnded) {
      // Covers a dialog ended through the window layer's EndDialog, which does not pass through
      // this class and so leaves m_bEnded unset.
      if (pallux::ui::dialogHasEnded(m_hWnd, &ended)) {
        m_nModalResult = static_cast<int>(ended);
        break;
      }
      if (!::GetMessageA(&msg, nullptr, 0, 0)) {
        // The program is ending: its own loop sees the quit too.
        ::PostQuitMessage(static_cast<int>(msg.wParam));
        m_nModalResult = -1;
        break;
      }
      // The windows from the message's own up to the dialog may take it first.
      bool taken = false;
      for (HWND hwnd = msg.hwnd; hwnd != nullptr && !taken; hwnd = ::GetParent(hwnd)) {
        CWnd* wnd = CWnd::FromHandlePermanent(hwnd);
        if (wnd != nullptr && wnd->PreTranslateMessage(&msg)) taken = true;
        if (hwnd == m_hWnd) break;
      }
      // PreTranslateMessage may have destroyed the dialog, so the handle is tested again before it
      // is used.
      if (!taken && ::IsWindow(m_hWnd) && ::IsDialogMessageA(m_hWnd, &msg)) taken = true;
      if (!taken) {
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
      }
    }
    if (m_hWnd != nullptr)
      ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0,
                     SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOZORDER);
  }
  // The owner comes back before the dialog goes, so that it is the one activated.
  if (enableOwner) ::EnableWindow(owner, TRUE);
  if (owner != nullptr && ::IsWindow(owner)) ::SetActiveWindow(owner);
  if (m_hWnd != nullptr) DestroyWindow();
  m_bModalRunning = false;
  return m_nModalResult;
}

// Records the result and the flag before the window is touched. Called from OnInitDialog, the flag
// keeps DoModal's loop from starting at all. The window itself is destroyed later, by DoModal.
void CDialog::EndDialog(int result) {
  m_nModalResult = result;
  m_bEnded = true;
  if (m_hWnd != nullptr) ::EndDialog(m_hWnd, result);
}

// List contents are loaded before UpdateData fills the controls, because an exchange such as
// DDX_LBString can select just what is already in the list. A missing data resource is no error; a
// failure in either step ends the dialog with -1.
BOOL CDialog::OnInitDialog() {
  if (m_lpszTemplateName != nullptr) {
    HINSTANCE module = AfxGetResourceHandle();
    if (HRSRC resource = ::FindResourceA(module, m_lpszTemplateName, kDlgInitType)) {
      const auto* data = static_cast<const BYTE*>(::LockResource(::LoadResource(module, resource)));
      if (data != nullptr && !AfxExecuteDlgInit(m_hWnd, data, ::SizeofResource(module, resource))) {
        EndDialog(-1);
        return FALSE;
      }
    }
  }
  if (!UpdateData(FALSE)) {
    EndDialog(-1);
    return FALSE;
  }
  return TRUE;
}

void CDialog::OnOK() {
  // When the exchange fails the dialog stays open, so the user can correct the field.
  if (!UpdateData(TRUE)) return;
  EndDialog(IDOK);
}

void CDialog::OnCancel() {
  EndDialog(IDCANCEL);
}

// With a zero last argument WM_NEXTDLGCTL reads the one before it as a direction, 0 for next and 1
// for previous. GotoDlgCtrl passes 1 last, which makes it a window handle.
void CDialog::NextDlgCtrl() const {
  ::SendMessageA(m_hWnd, WM_NEXTDLGCTL, 0, 0);
}

void CDialog::PrevDlgCtrl() const {
  ::SendMessageA(m_hWnd, WM_NEXTDLGCTL, 1, 0);
}

void CDialog::GotoDlgCtrl(CWnd* control) {
  if (control != nullptr)
    ::SendMessageA(m_hWnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control->m_hWnd), 1);
}

void CDialog::SetDefID(UINT id) {
  ::SendMessageA(m_hWnd, DM_SETDEFID, id, 0);
}

DWORD CDialog::GetDefID() const {
  // The low word is the button's id; when there is a default button the high word holds the
  // DC_HASDEFID mark, so callers have to take the low word.
  return static_cast<DWORD>(::SendMessageA(m_hWnd, DM_GETDEFID, 0, 0));
}

void CDialog::MapDialogRect(LPRECT rect) const {
  ::MapDialogRect(m_hWnd, rect);
}

BOOL CDialog::PreTranslateMessage(MSG* msg) {
  // Keys of a modeless dialog that come through a message loop get the dialog's keyboard
  // handling here; a modal one's loop does it after every window had its say, and keys the user
  // types get it from the window layer after this.
  if (m_bModalRunning || pallux::framework::isFilteringInput() || msg->message < WM_KEYDOWN ||
      msg->message > WM_SYSCHAR)
    return FALSE;
  // TRUE means the key has been dealt with, and the calling loop must not dispatch it again.
  return ::IsDialogMessageA(m_hWnd, msg);
}

// The dialog's own handlers come first, then the application's. Other notification codes stop
// here, since they concern a control of this dialog.
BOOL CDialog::OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo) {
  if (CWnd::OnCmdMsg(id, code, extra, handlerInfo)) return TRUE;
  if (code != CN_COMMAND && code != CN_UPDATE_COMMAND_UI) return FALSE;
  CWinApp* app = AfxGetApp();
  return app != nullptr && app->OnCmdMsg(id, code, extra, handlerInfo);
}
