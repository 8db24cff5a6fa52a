/*
 * Wraps the system's file and print dialogs in framework objects. Constructors fill the
 * OPENFILENAMEA or PRINTDLGA structure, DoModal hands it to the system, and the getters read the
 * answers back out of it, so they mean something only after DoModal or, for printing, GetDefaults
 * has succeeded. The print object also receives its dialog's messages: DoModal leaves itself in a
 * thread-local pointer, and AfxPrintHookProc attaches it to the window at the first message.
 */
#include "platform/framework/common_dialogs.h"

#include <cstring>

#include "platform/framework/winapp.h"
#include "platform/gdi/wingdi.h"

IMPLEMENT_DYNAMIC(CCommonDialog, CDialog)
IMPLEMENT_DYNAMIC(CFileDialog, CCommonDialog)
IMPLEMENT_DYNAMIC(CPrintDialog, CCommonDialog)

namespace {

// The print dialog object whose dialog is being made: the hook's first message attaches it.
thread_local CPrintDialog* printDialogBeingMade = nullptr;

}  // namespace

// Calls Default instead of CDialog::OnOK, so the dialog is not ended from here.
void CCommonDialog::OnOK() {
  Default();
}

void CCommonDialog::OnCancel() {
  Default();
}

HWND CCommonDialog::OwnerWindow() const {
  if (m_pParentWnd != nullptr) return m_pParentWnd->m_hWnd;
  CWnd* main = AfxGetMainWnd();
  return main != nullptr ? main->m_hWnd : nullptr;
}

// ---- file dialog -----------------------------------------------------------------------------

CFileDialog::CFileDialog(BOOL openFileDialog, LPCSTR defaultExtension, LPCSTR fileName, DWORD flags,
                         LPCSTR filter, CWnd* parent)
    : CCommonDialog(parent), m_bOpenFileDialog(openFileDialog) {
  m_ofn.lStructSize = sizeof m_ofn;
  m_ofn.lpstrFile = m_szFileName;
  m_ofn.nMaxFile = sizeof m_szFileName;
  m_ofn.lpstrFileTitle = m_szFileTitle;
  m_ofn.nMaxFileTitle = sizeof m_szFileTitle;
  m_ofn.Flags = flags;
  if (defaultExtension != nullptr) {
    m_strDefExt = defaultExtension;
    // The structure keeps a bare pointer into the member string, so that string must live as long
    // as the structure is used.
    m_ofn.lpstrDefExt = m_strDefExt;
  }
  if (fileName != nullptr) {
    // Copies at most MAX_PATH - 1 characters; the buffer starts zeroed, so its last byte still
    // ends a name that was cut.
    std::strncpy(m_szFileName, fileName, sizeof m_szFileName - 1);
  }
  if (filter != nullptr) {
    // "|" ends each part; the common dialog wants them ended by zeros, the list by two.
    std::string parts(filter);
    for (char& c : parts)
      if (c == '|') c = '\0';
    // "Text|*.txt|" has become "Text", zero, "*.txt", zero; the zeros added here end the list even
    // if the caller left out the last bar.
    parts += '\0';
    parts += '\0';
    // The length is given explicitly because a plain C string copy would stop at the first zero
    // inside the list.
    m_strFilter = CString(parts.data(), static_cast<int>(parts.size()));
    m_ofn.lpstrFilter = m_strFilter;
  }
}

INT_PTR CFileDialog::DoModal() {
  m_ofn.hwndOwner = OwnerWindow();
  BOOL ok = m_bOpenFileDialog ? GetOpenFileNameA(&m_ofn) : GetSaveFileNameA(&m_ofn);
  // A failure of the system call gives IDCANCEL too, just like the user's cancelling.
  return ok ? IDOK : IDCANCEL;
}

CString CFileDialog::GetPathName() const {
  return CString(m_ofn.lpstrFile);
}

CString CFileDialog::GetFileName() const {
  const char* path = m_ofn.lpstrFile;
  const char* slash = std::strrchr(path, '\\');
  return CString(slash != nullptr ? slash + 1 : path);
}

// Takes what follows the last dot: "a.tar.gz" gives "gz" here and "a.tar" from GetFileTitle.
// Without a dot the extension is empty and the title is the whole name.
CString CFileDialog::GetFileExt() const {
  CString name = GetFileName();
  int dot = name.ReverseFind('.');
  return dot < 0 ? CString() : name.Mid(dot + 1);
}

CString CFileDialog::GetFileTitle() const {
  CString name = GetFileName();
  int dot = name.ReverseFind('.');
  return dot < 0 ? name : name.Left(dot);
}

// ---- print dialog ----------------------------------------------------------------------------

UINT_PTR CALLBACK AfxPrintHookProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  CWnd* wnd = CWnd::FromHandlePermanent(dialog);
  auto* pd = dynamic_cast<CPrintDialog*>(wnd);
  if (pd == nullptr && printDialogBeingMade != nullptr) {
    pd = printDialogBeingMade;
    printDialogBeingMade = nullptr;
    // Once attached, the object is found by FromHandlePermanent for later messages, so the pointer
    // above is needed just once.
    pd->SubclassWindow(dialog);
  }
  if (pd == nullptr) return 0;
  if (pd->m_userHook != nullptr) {
    // A nonzero answer from the caller's hook ends the handling, so OnInitDialog is not reached
    // for that message.
    if (UINT_PTR taken = pd->m_userHook(dialog, message, wParam, lParam)) return taken;
  }
  if (message == WM_INITDIALOG) return static_cast<UINT_PTR>(pd->OnInitDialog());
  return 0;
}

CPrintDialog::CPrintDialog(BOOL printSetupOnly, DWORD flags, CWnd* parent) : CCommonDialog(parent) {
  m_pd.lStructSize = sizeof m_pd;
  m_pd.Flags = flags | (printSetupOnly ? PD_PRINTSETUP : 0);
  m_pd.nCopies = 1;
}

INT_PTR CPrintDialog::DoModal() {
  m_pd.hwndOwner = OwnerWindow();
  if (m_pd.hInstance == nullptr) m_pd.hInstance = AfxGetResourceHandle();
  // The object takes the dialog's messages through the hook of the form shown (the print form's
  // or the setup form's); a hook of the caller's still sees them first.
  const bool setup = (m_pd.Flags & PD_PRINTSETUP) != 0;
  const DWORD hookFlag = setup ? PD_ENABLESETUPHOOK : PD_ENABLEPRINTHOOK;
  LPPRINTHOOKPROC& hook = setup ? m_pd.lpfnSetupHook : m_pd.lpfnPrintHook;
  // On a second DoModal the field already holds AfxPrintHookProc; saving that as the user's hook
  // would make it call itself without end.
  if ((m_pd.Flags & hookFlag) && hook != &AfxPrintHookProc) m_userHook = hook;
  m_pd.Flags |= hookFlag;
  hook = &AfxPrintHookProc;
  CPrintDialog* previous = printDialogBeingMade;
  printDialogBeingMade = this;
  BOOL ok = PrintDlgA(&m_pd);
  // Restores the outer dialog's pointer when calls are nested, and clears this one if no message
  // ever reached the hook.
  printDialogBeingMade = previous;
  if (m_hWnd != nullptr) Detach();
  return ok ? IDOK : IDCANCEL;
}

BOOL CPrintDialog::GetDefaults() {
  DWORD flags = m_pd.Flags;
  // PD_RETURNDEFAULT makes PrintDlg fill in the default printer without showing anything; it
  // requires hDevMode and hDevNames to be null on entry.
  m_pd.Flags = (flags | PD_RETURNDEFAULT) & ~PD_ENABLEPRINTHOOK;
  BOOL ok = PrintDlgA(&m_pd);
  m_pd.Flags = flags;
  return ok;
}

CString CPrintDialog::NameOf(int which) const {
  if (m_pd.hDevNames == nullptr) return CString();
  auto* names = static_cast<const DEVNAMES*>(GlobalLock(m_pd.hDevNames));
  CString out;
  if (names != nullptr) {
    // The offsets count characters from the start of the DEVNAMES block, and the text is copied
    // into the result before the block is unlocked.
    WORD offset = which == 0   ? names->wDriverOffset
                  : which == 1 ? names->wDeviceOffset
                               : names->wOutputOffset;
    out = reinterpret_cast<const char*>(names) + offset;
  }
  GlobalUnlock(m_pd.hDevNames);
  return out;
}

CString CPrintDialog::GetDriverName() const {
  return NameOf(0);
}

CString CPrintDialog::GetDeviceName() const {
  return NameOf(1);
}

CString CPrintDialog::GetPortName() const {
  return NameOf(2);
}

DEVMODEA* CPrintDialog::GetDevMode() const {
  return m_pd.hDevMode == nullptr ? nullptr : static_cast<DEVMODEA*>(GlobalLock(m_pd.hDevMode));
}

HDC CPrintDialog::CreatePrinterDC() {
  DEVMODEA* settings = GetDevMode();
  m_pd.hDC = CreateDCA(GetDriverName(), GetDeviceName(), GetPortName(), settings);
  // Balances the lock taken by GetDevMode; every caller of that method owes one unlock when it got
  // a pointer.
  if (settings != nullptr) GlobalUnlock(m_pd.hDevMode);
  return m_pd.hDC;
}

int CPrintDialog::GetCopies() const {
  // With this flag the copy count is read from the DEVMODE block, and without such a block it is
  // 1; otherwise the structure's own nCopies counts.
  if (m_pd.Flags & PD_USEDEVMODECOPIES) {
    DEVMODEA* settings = GetDevMode();
    int copies = settings != nullptr ? settings->dmCopies : 1;
    if (settings != nullptr) GlobalUnlock(m_pd.hDevMode);
    return copies;
  }
  return m_pd.nCopies;
}

BOOL CPrintDialog::PrintCollate() const {
  if (m_pd.Flags & PD_USEDEVMODECOPIES) {
    DEVMODEA* settings = GetDevMode();
    BOOL collate = settings != nullptr && settings->dmCollate != 0;
    if (settings != nullptr) GlobalUnlock(m_pd.hDevMode);
    return collate;
  }
  return (m_pd.Flags & PD_COLLATE) != 0;
}
