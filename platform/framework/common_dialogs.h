// The framework's file and print dialogs over the common dialogs. The print dialog's object
// takes the dialog's messages (its message map sees them before the dialog's own handling), so a
// class derived from it can paint or adjust its controls; OK and Cancel are the common dialog's.
#pragma once

#include "platform/framework/dialog.h"
#include "platform/spooler/devmode_a.h"
#include "platform/ui/common_dialogs/commdlg.h"

class PALLUX_API CCommonDialog : public CDialog {
  DECLARE_DYNAMIC(CCommonDialog)
 public:
  explicit CCommonDialog(CWnd* parent) { m_pParentWnd = parent; }

 protected:
  // The common dialog checks and ends itself.
  void OnOK() override;
  void OnCancel() override;
  // The owner of the dialog: the parent window given, else the main window.
  HWND OwnerWindow() const;
};

class PALLUX_API CFileDialog : public CCommonDialog {
  DECLARE_DYNAMIC(CFileDialog)
 public:
  // filter: pairs of description and patterns, each ended by "|" ("Text (*.txt)|*.txt||").
  explicit CFileDialog(BOOL openFileDialog, LPCSTR defaultExtension = nullptr,
                       LPCSTR fileName = nullptr,
                       DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                       LPCSTR filter = nullptr, CWnd* parent = nullptr);
  INT_PTR DoModal() override;

  CString GetPathName() const;
  CString GetFileName() const;
  CString GetFileExt() const;
  CString GetFileTitle() const;
  BOOL GetReadOnlyPref() const { return (m_ofn.Flags & OFN_READONLY) != 0; }

  OPENFILENAMEA m_ofn{};
  BOOL m_bOpenFileDialog;

 protected:
  char m_szFileName[MAX_PATH]{};
  char m_szFileTitle[MAX_PATH]{};
  CString m_strFilter;
  CString m_strDefExt;
};

class PALLUX_API CPrintDialog : public CCommonDialog {
  DECLARE_DYNAMIC(CPrintDialog)
 public:
  explicit CPrintDialog(BOOL printSetupOnly,
                        DWORD flags = PD_ALLPAGES | PD_USEDEVMODECOPIES | PD_NOPAGENUMS |
                                      PD_HIDEPRINTTOFILE | PD_NOSELECTION,
                        CWnd* parent = nullptr);
  // A print dialog whose template is the program's own resource.
  INT_PTR DoModal() override;
  // The default printer's settings without a dialog.
  BOOL GetDefaults();

  CString GetDeviceName() const;
  CString GetDriverName() const;
  CString GetPortName() const;
  // The chosen settings (the block stays locked; the caller frees m_pd.hDevMode).
  DEVMODEA* GetDevMode() const;
  HDC GetPrinterDC() const { return m_pd.hDC; }
  // A device context for the chosen printer and settings, also kept in m_pd.hDC.
  HDC CreatePrinterDC();
  int GetCopies() const;
  BOOL PrintCollate() const;
  BOOL PrintSelection() const { return (m_pd.Flags & PD_SELECTION) != 0; }
  BOOL PrintAll() const { return !PrintRange() && !PrintSelection(); }
  BOOL PrintRange() const { return (m_pd.Flags & PD_PAGENUMS) != 0; }
  int GetFromPage() const { return PrintRange() ? m_pd.nFromPage : -1; }
  int GetToPage() const { return PrintRange() ? m_pd.nToPage : -1; }

  PRINTDLGA m_pd{};

 private:
  friend UINT_PTR CALLBACK AfxPrintHookProc(HWND, UINT, WPARAM, LPARAM);
  LPPRINTHOOKPROC m_userHook = nullptr;
  CString NameOf(int which) const;
};

PALLUX_API UINT_PTR CALLBACK AfxPrintHookProc(HWND dialog, UINT message, WPARAM wParam,
                                              LPARAM lParam);
