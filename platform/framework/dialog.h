// The framework's dialogs and their data exchange. A CDialog runs a dialog template (a resource
// of the application's module, or one in memory) modally with DoModal or modelessly with Create;
// its object takes the dialog's messages from the first (OnInitDialog, the message map, OnOK and
// OnCancel for the OK and Cancel buttons, Enter, Escape and the close box). Keys go through the
// object's PreTranslateMessage before the dialog's own keyboard handling, so a dialog can
// translate accelerators.
//
// DoDataExchange lists the members exchanged with controls (DDX_ functions) and the checks on
// them (DDV_ functions); UpdateData runs it. A value that cannot be read or is out of its range
// is reported in a message box, the focus goes to its control (an edit's text selected), and the
// exchange stops there: UpdateData returns FALSE and OnOK leaves the dialog open.
#pragma once

#include "platform/framework/controls.h"
#include "platform/framework/gdi.h"
#include "platform/framework/menu.h"
#include "platform/framework/wnd.h"

// Thrown to stop an exchange after the user was told why.
class PALLUX_API CUserException : public CException {
  DECLARE_DYNAMIC(CUserException)
};
[[noreturn]] PALLUX_API void AfxThrowUserException();

// A message box owned by the active window, captioned with the application's name.
PALLUX_API int AfxMessageBox(LPCSTR text, UINT type = MB_OK, UINT helpId = 0);
// The text of string resource id.
PALLUX_API int AfxMessageBox(UINT id, UINT type = MB_OK, UINT helpId = UINT(-1));

namespace pallux::framework {
// Tells the user of a framework exception in a message box with its text (a CUserException
// has told the user already). One raised while such a box is open (its window repainting) is
// only written to the debugger output, so that boxes do not pile up.
PALLUX_API void ReportException(CException* e);
// What a window procedure does with a framework exception its handler let through: the
// application object's ProcessWndProcException, or the report without one. Deletes it; the
// result stands for the message's.
LRESULT HandleWndProcException(CException* e, const MSG& msg);
}  // namespace pallux::framework

class PALLUX_API CDataExchange {
 public:
  CDataExchange(CWnd* dialog, BOOL saveAndValidate);
  // The control of an id for an exchange (an edit for PrepareEditCtrl): remembered as the one a
  // failure puts the focus on. A missing control stops the exchange.
  HWND PrepareCtrl(int id);
  HWND PrepareEditCtrl(int id);
  // Stops the exchange: focuses the last prepared control (selecting an edit's text) and throws
  // CUserException, which UpdateData catches.
  [[noreturn]] void Fail();

  BOOL m_bSaveAndValidate;  // TRUE: controls to members
  CWnd* m_pDlgWnd;
  HWND m_hWndLastControl = nullptr;
  BOOL m_bEditLastControl = FALSE;
};

// Texts: CString, numbers (a text that is no number of the type is refused with a message).
PALLUX_API void DDX_Text(CDataExchange* dx, int id, CString& value);
PALLUX_API void DDX_Text(CDataExchange* dx, int id, int& value);
PALLUX_API void DDX_Text(CDataExchange* dx, int id, UINT& value);
PALLUX_API void DDX_Text(CDataExchange* dx, int id, long& value);
PALLUX_API void DDX_Text(CDataExchange* dx, int id, short& value);
PALLUX_API void DDX_Text(CDataExchange* dx, int id, BYTE& value);
PALLUX_API void DDX_Text(CDataExchange* dx, int id, double& value);
PALLUX_API void DDX_Text(CDataExchange* dx, int id, float& value);
// Check box state (0, 1, 2); radio group index from the first button of the group (-1: none).
PALLUX_API void DDX_Check(CDataExchange* dx, int id, int& value);
PALLUX_API void DDX_Radio(CDataExchange* dx, int id, int& value);
// List and combo boxes: the selected index (-1: none) or the text (selected by prefix when
// filling; a combo with an edit takes any text).
PALLUX_API void DDX_LBIndex(CDataExchange* dx, int id, int& index);
PALLUX_API void DDX_LBString(CDataExchange* dx, int id, CString& value);
PALLUX_API void DDX_LBStringExact(CDataExchange* dx, int id, CString& value);
PALLUX_API void DDX_CBIndex(CDataExchange* dx, int id, int& index);
PALLUX_API void DDX_CBString(CDataExchange* dx, int id, CString& value);
PALLUX_API void DDX_CBStringExact(CDataExchange* dx, int id, CString& value);
// Slider and scroll bar positions.
PALLUX_API void DDX_Slider(CDataExchange* dx, int id, int& value);
PALLUX_API void DDX_Scroll(CDataExchange* dx, int id, int& value);
// Attaches a control object to its control (the first time only).
PALLUX_API void DDX_Control(CDataExchange* dx, int id, CWnd& control);

// Checks, after the DDX_ of the same control: a text's length (filling: the control's limit),
// ranges of numbers.
PALLUX_API void DDV_MaxChars(CDataExchange* dx, const CString& value, int maxChars);
PALLUX_API void DDV_MinMaxInt(CDataExchange* dx, int value, int minValue, int maxValue);
PALLUX_API void DDV_MinMaxUInt(CDataExchange* dx, UINT value, UINT minValue, UINT maxValue);
PALLUX_API void DDV_MinMaxLong(CDataExchange* dx, long value, long minValue, long maxValue);
PALLUX_API void DDV_MinMaxDWord(CDataExchange* dx, DWORD value, DWORD minValue, DWORD maxValue);
PALLUX_API void DDV_MinMaxShort(CDataExchange* dx, short value, short minValue, short maxValue);
PALLUX_API void DDV_MinMaxByte(CDataExchange* dx, BYTE value, BYTE minValue, BYTE maxValue);
PALLUX_API void DDV_MinMaxDouble(CDataExchange* dx, const double& value, double minValue,
                                 double maxValue);
PALLUX_API void DDV_MinMaxFloat(CDataExchange* dx, const float& value, float minValue,
                                float maxValue);
// Filling: sets the slider's range; saving: checks the value.
PALLUX_API void DDV_MinMaxSlider(CDataExchange* dx, DWORD value, DWORD minValue, DWORD maxValue);

// Fills controls from a dialog's initial data (the DLGINIT layout: control id, message, byte
// count, bytes; a zero id ends it): strings for list and combo boxes. FALSE for malformed data.
PALLUX_API BOOL AfxExecuteDlgInit(HWND dialog, const BYTE* data, std::size_t size);

// The dialog procedure of framework dialogs: hands WM_INITDIALOG to OnInitDialog.
PALLUX_API INT_PTR CALLBACK AfxDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

class PALLUX_API CDialog : public CWnd {
  DECLARE_DYNAMIC(CDialog)
 public:
  CDialog() = default;
  explicit CDialog(UINT templateId, CWnd* parent = nullptr);
  explicit CDialog(LPCSTR templateName, CWnd* parent = nullptr);
  ~CDialog() override;

  // Modeless: the dialog is made now and stays until DestroyWindow.
  BOOL Create(UINT templateId, CWnd* parent = nullptr);
  BOOL Create(LPCSTR templateName, CWnd* parent = nullptr);
  BOOL CreateIndirect(LPCDLGTEMPLATEA dialogTemplate, CWnd* parent = nullptr);
  // Modal from a template in memory (DoModal runs it).
  BOOL InitModalIndirect(LPCDLGTEMPLATEA dialogTemplate, CWnd* parent = nullptr);

  // Runs the dialog until EndDialog; its result (IDOK, IDCANCEL, ...), -1 when the dialog could
  // not be made. The owner is disabled meanwhile.
  virtual INT_PTR DoModal();
  void EndDialog(int result);

  // The dialog start: fills the lists from the template's initial data and the controls from
  // the members. TRUE: the dialog gives the focus to its first control.
  virtual BOOL OnInitDialog();
  // OK: takes the values (stays open when one is refused), then ends with IDOK.
  virtual void OnOK();
  // Cancel, Escape, the close box: ends with IDCANCEL.
  virtual void OnCancel();

  void NextDlgCtrl() const;
  void PrevDlgCtrl() const;
  void GotoDlgCtrl(CWnd* control);
  void SetDefID(UINT id);
  DWORD GetDefID() const;
  void MapDialogRect(LPRECT rect) const;

  BOOL PreTranslateMessage(MSG* msg) override;
  // Commands the dialog does not handle go on to the application object.
  BOOL OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo) override;

  UINT m_nIDHelp = 0;
  LPCSTR m_lpszTemplateName = nullptr;
  LPCDLGTEMPLATEA m_lpDialogTemplate = nullptr;
  CWnd* m_pParentWnd = nullptr;
  int m_nModalResult = -1;

 protected:
  friend INT_PTR CALLBACK AfxDlgProc(HWND, UINT, WPARAM, LPARAM);
  BOOL CreateFromTemplate(LPCDLGTEMPLATEA dialogTemplate, HWND parent);
  // The template's bytes: in memory, or the named resource of the resource module.
  LPCDLGTEMPLATEA FindTemplate() const;
  HWND ModalOwner() const;

  bool m_bModalRunning = false;
  bool m_bEnded = false;

  DECLARE_MESSAGE_MAP()
};
