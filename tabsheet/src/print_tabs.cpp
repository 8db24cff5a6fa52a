// Printing: one tab per sheet on the tab paper, edge to edge, through a copy of the printer's
// device settings; the driver reads the margin type from the byte the printer data names.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/base/global_memory.h"
#include "platform/base/muldiv.h"
#include "platform/fs/profile.h"
#include "tabsheet/src/divmaker_dlg.h"
#include "tabsheet/src/printer_info.h"
#include "tabsheet/src/resource.h"

namespace pallux::tabsheet {

namespace {

constexpr SHORT kTabPaper = 287;
constexpr BYTE kEdgeToEdge = 2;

// The print dialog on the program's own template; the printer cannot be changed there.
class CDivmakerPrintDialog : public CPrintDialog {
 public:
  explicit CDivmakerPrintDialog(DWORD flags, CWnd* parent) : CPrintDialog(FALSE, flags, parent) {
    m_pd.Flags |= PD_ENABLEPRINTTEMPLATE | PD_NOSELECTION | PD_RETURNDC;
    m_pd.hInstance = AfxGetResourceHandle();
    m_pd.lpPrintTemplateName = MAKEINTRESOURCEA(IDD_PRINT);
  }
  void OnPaint() {
    if (CWnd* list = GetDlgItem(1139)) list->EnableWindow(FALSE);
    if (CWnd* toFile = GetDlgItem(1040)) toFile->ShowWindow(SW_HIDE);
    Default();
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CDivmakerPrintDialog, CPrintDialog)
ON_WM_PAINT()
END_MESSAGE_MAP()

}  // namespace

void CDivmakerDlg::PrintTabs() {
  char saved[257] = "";
  const bool hadDevice = GetProfileStringA("Windows", "Device", "", saved, sizeof saved) > 0;

  HANDLE printer = nullptr;
  std::string name = m_printerName;
  if (name.empty() || !OpenPrinterA(name.data(), &printer, nullptr)) return;
  std::vector<BYTE> block = readPrinterInfo(printer);
  if (block.empty()) {
    ClosePrinter(printer);
    return;
  }
  const PRINTER_INFO_2A* info = printerInfo(block);
  DWORD marginOffset = 0;
  DWORD type = 0;
  DWORD needed = 0;
  char valueName[] = "_nMarginType";
  const bool haveOffset =
      GetPrinterDataA(printer, valueName, &type, reinterpret_cast<BYTE*>(&marginOffset),
                      sizeof marginOffset, &needed) == ERROR_SUCCESS;
  const DEVMODEA* settings = info->pDevMode;
  bool printing = true;
  const std::string message = resourceString(IDS_PRINTER_INFO);
  const std::string caption = resourceString(IDS_PRINTER_INFO_CAPTION);
  // The offset must fall inside the private part it is counted in.
  if (!haveOffset || (settings != nullptr && marginOffset >= settings->dmDriverExtra)) {
    MessageBoxA(m_hWnd, message.c_str(), caption.c_str(), MB_OK | MB_ICONSTOP);
    printing = false;
  }
  if (settings == nullptr) {
    MessageBoxA(m_hWnd, message.c_str(), caption.c_str(), MB_OK | MB_ICONSTOP);
    printing = false;
  }
  ClosePrinter(printer);
  if (!printing) return;

  const std::string device = m_printerName + "," + (info->pDriverName ? info->pDriverName : "") +
                             "," + (info->pPortName ? info->pPortName : "");
  WriteProfileStringA("Windows", "Device", device.c_str());

  CDivmakerPrintDialog dialog(PD_USEDEVMODECOPIESANDCOLLATE, this);
  TabDocument& doc = document();
  const WORD tabs = static_cast<WORD>(std::min<std::size_t>(doc.tabs.size(), 0xFFFF));
  dialog.m_pd.nMinPage = 1;
  dialog.m_pd.nFromPage = 1;
  dialog.m_pd.nMaxPage = tabs;
  dialog.m_pd.nToPage = tabs;
  const std::size_t size = std::size_t{settings->dmSize} + settings->dmDriverExtra;
  HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE, size);
  if (copy != nullptr) {
    auto* bytes = static_cast<BYTE*>(GlobalLock(copy));
    std::memcpy(bytes, settings, size);
    bytes[settings->dmSize + marginOffset] = kEdgeToEdge;
    auto* copied = reinterpret_cast<DEVMODEA*>(bytes);
    copied->dmPaperSize = kTabPaper;
    copied->dmFields |= DM_PAPERSIZE;
    GlobalUnlock(copy);
  }
  dialog.m_pd.hDevMode = copy;
  block.clear();

  if (dialog.DoModal() == IDOK) {
    int first = dialog.m_pd.nMinPage;
    int last = dialog.m_pd.nMaxPage;
    if (dialog.PrintRange()) {
      first = dialog.m_pd.nFromPage;
      last = dialog.m_pd.nToPage;
    } else if (dialog.PrintSelection()) {
      first = last = doc.currentTab + 1;
    }
    HDC dc = dialog.GetPrinterDC();
    if (dc != nullptr) {
      CString title;
      GetWindowText(title);
      std::string docName(title);
      if (docName.size() >= 2 && docName.compare(docName.size() - 2, 2, " *") == 0)
        docName.resize(docName.size() - 2);
      DOCINFOA docInfo{};
      docInfo.cbSize = sizeof docInfo;
      docInfo.lpszDocName = docName.c_str();
      StartDocA(dc, &docInfo);
      const int n = doc.tabsPerSet > 0 ? doc.tabsPerSet : 1;
      const int s = toHundredths(doc.horizontalShift);
      for (int page = first; page <= last && page >= 1; ++page) {
        const int i = page - 1;
        if (i >= static_cast<int>(doc.tabs.size())) break;
        CTabItem& tab = *doc.tabs[static_cast<std::size_t>(i)];
        const PrintRect r =
            tabRectangle(doc.paper, doc.topMargin, doc.bottomMargin, doc.gap, n, doc.offset, i);
        StartPage(dc);
        SetMapMode(dc, MM_LOENGLISH);
        const int vertres = GetDeviceCaps(dc, VERTRES);
        SetViewportOrgEx(dc, 0, vertres, nullptr);

        BYTE charset = 0;
        if (const CFontNameCombo::FontRecord* record = m_fontCombo.find(tab.face)) {
          charset = record->charset;
        } else {
          tab.face = kDefaultTabFace;
          charset = SHIFTJIS_CHARSET;
        }
        LOGFONTA lf{};
        // The page's height in millimetres; a device that does not report it has its pixels
        // at its logical resolution.
        const int logPixels = GetDeviceCaps(dc, LOGPIXELSY);
        double heightMm = GetDeviceCaps(dc, VERTSIZE);
        if (heightMm <= 0 && logPixels > 0) heightMm = vertres * 25.4 / logPixels;
        const double height =
            -100.0 * MulDiv(std::atoi(tab.size.c_str()), logPixels, 72) / 25.4 / vertres * heightMm;
        lf.lfHeight = static_cast<LONG>(height);
        // The escapement turns the text on the device, whatever the mapping: direction 1 runs
        // down the sheet and direction 2 up it, as the preview shows them and as the positions
        // below centre them in the tab.
        lf.lfEscapement = tab.direction == 1 ? 2700 : tab.direction == 2 ? 900 : 0;
        lf.lfWeight = tab.bold ? FW_BOLD : FW_NORMAL;
        lf.lfItalic = static_cast<BYTE>(tab.italic);
        lf.lfUnderline = static_cast<BYTE>(tab.underline);
        lf.lfCharSet = charset;
        std::strncpy(lf.lfFaceName, tab.face.c_str(), LF_FACESIZE - 1);
        HFONT font = CreateFontIndirectA(&lf);
        HGDIOBJ oldFont = SelectObject(dc, font);
        const int len = static_cast<int>(tab.text.size());
        const int w = r.right - r.left;
        const int h = r.top - r.bottom;
        if (tab.direction >= 1 && tab.direction <= 3) {
          POINT corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
          LPtoDP(dc, corners, 2);
          HRGN clip = CreateRectRgn(
              std::min(corners[0].x, corners[1].x), std::min(corners[0].y, corners[1].y),
              std::max(corners[0].x, corners[1].x), std::max(corners[0].y, corners[1].y));
          SelectClipRgn(dc, clip);
          RECT c{0, 0, 0, 0};
          DrawTextA(dc, tab.text.c_str(), len, &c, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
          if (tab.direction == 1) {
            TextOutA(dc, r.left + (w + (c.top - c.bottom) + 1) / 2 + s,
                     r.top - (h + (c.left - c.right)) / 2, tab.text.c_str(), len);
          } else if (tab.direction == 2) {
            TextOutA(dc, r.right - (w + (c.top - c.bottom) + 1) / 2 + s,
                     r.bottom + (h + (c.left - c.right)) / 2, tab.text.c_str(), len);
          } else {
            auto chars = splitCharacters(tab.text);
            const int ch = std::abs(static_cast<int>(lf.lfHeight));
            RECT cell{r.left, r.top, r.right, r.bottom};
            moveRect(cell, s, -((static_cast<int>(chars.size()) - 1) * ch) / 2);
            for (auto it = chars.rbegin(); it != chars.rend(); ++it) {
              DrawTextA(dc, it->c_str(), static_cast<int>(it->size()), &cell,
                        DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
              moveRect(cell, 0, ch);
            }
          }
          SelectClipRgn(dc, nullptr);
          DeleteObject(clip);
        } else {
          RECT cell{r.left, r.top, r.right, r.bottom};
          DrawTextA(dc, tab.text.c_str(), len, &cell,
                    DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        }
        SelectObject(dc, oldFont);
        DeleteObject(font);
        EndPage(dc);
      }
      EndDoc(dc);
      DeleteDC(dc);
      dialog.m_pd.hDC = nullptr;
    }
  }
  if (dialog.m_pd.hDevMode != nullptr) GlobalFree(dialog.m_pd.hDevMode);
  if (dialog.m_pd.hDevNames != nullptr) GlobalFree(dialog.m_pd.hDevNames);
  dialog.m_pd.hDevMode = dialog.m_pd.hDevNames = nullptr;
  // The default printer goes back to what it was; a key that was not there is removed.
  WriteProfileStringA("Windows", "Device", hadDevice ? saved : nullptr);
}

}  // namespace pallux::tabsheet
