// The tab-sheet editor (template IDD_DIVMAKER): divmaker's only window. It holds the document
// through its preview, shows the layout values and the current tab, and runs the file commands
// and printing.
#pragma once

#include <string>

#include "platform/framework/common_dialogs.h"
#include "platform/framework/dialog.h"
#include "tabsheet/controls/font_name_combo.h"
#include "tabsheet/controls/tab_preview.h"
#include "tabsheet/src/tab_document.h"

namespace pallux::tabsheet {

class CDivmakerDlg : public CDialog {
 public:
  // printerName: the printer the program was started for (its command line).
  explicit CDivmakerDlg(std::string printerName, CWnd* parent = nullptr);
  ~CDivmakerDlg() override;

  TabDocument& document() { return m_preview.doc; }
  CTabPreviewWnd& preview() { return m_preview; }
  CFontNameCombo& fontCombo() { return m_fontCombo; }

  // The file commands; each reports failures to the user. WriteTabFile and SaveTabFileAs say
  // whether the document was saved.
  void NewTabDocument();
  void ReadTabFile();
  bool WriteTabFile();
  bool SaveTabFileAs();
  void PrintTabs();

  void SelectTab(int index, bool rebuild = false);
  void StoreControls();
  // The help file: divmaker.htm in the program's folder.
  static std::string helpFilePath();

  BOOL OnInitDialog() override;
  BOOL PreTranslateMessage(MSG* msg) override;
  void DoDataExchange(CDataExchange* dx) override;

 protected:
  void OnOK() override;
  void OnCancel() override;

  void OnFileNew() { NewTabDocument(); }
  void OnFileOpen() { ReadTabFile(); }
  void OnFileSave() { WriteTabFile(); }
  void OnFileSaveAs() { SaveTabFileAs(); }
  void OnFilePrint() { PrintTabs(); }
  void OnAppExit() { OnCancel(); }
  void OnInsertTab();
  void OnDeleteTabs();
  void OnHelp();
  void OnAbout();
  void OnSysCommand(UINT id, LPARAM lParam);
  void OnPaint();
  HCURSOR OnQueryDragIcon();
  void OnDestroy();
  void OnChange() { StoreControls(); }
  void OnSpin(NMHDR* header, LRESULT* result);
  void OnListChanged(NMHDR* header, LRESULT* result);
  void OnListDoubleClick(NMHDR* header, LRESULT* result);
  void OnListRightClick(NMHDR* header, LRESULT* result);
  void OnBeginLabelEdit(NMHDR* header, LRESULT* result);
  void OnEndLabelEdit(NMHDR* header, LRESULT* result);

 public:
  // The tab menu as a pop-up at a screen point (the preview and the list use it).
  void TrackTabMenu(POINT screen);
  // Starts label editing of the list item with the selection mark.
  void EditCurrentLabel();

 private:
  std::string resourceString(int id) const;
  // The unsaved-changes mark and the title with the document's path.
  void markChanged();
  bool hasChanges() const;
  void updateTitle(bool changed);
  // The question before New and Open: false when the user cancelled.
  bool askToSave();
  void reportFileError(int messageId, const std::string& path, const FileResult& result);
  void exchangeLength(CDataExchange* dx, int id, double& value, bool isShift);
  void showLengthsFromDocument(bool cutMillimetres);
  std::string itemText(int index) const;

  std::string m_printerName;
  CTabPreviewWnd m_preview;
  CFontNameCombo m_fontCombo;
  CListCtrl m_list;
  HICON m_icon = nullptr;
  HACCEL m_accel = nullptr;

  // Members exchanged with the controls.
  CString m_tabsPerSet;
  CString m_offset;
  int m_paper = 0;
  double m_top = 0;
  double m_bottom = 0;
  double m_gap = 0;
  double m_shift = 0;
  int m_unit = kUnitMillimetresIndex;
  CString m_text;
  CString m_face;
  CString m_size;
  int m_direction = 1;
  int m_bold = 0;
  int m_italic = 0;
  int m_underline = 0;
  int m_previousUnit = kUnitMillimetresIndex;

  static constexpr int kUnitMillimetresIndex = 1;

  DECLARE_MESSAGE_MAP()
};

}  // namespace pallux::tabsheet
