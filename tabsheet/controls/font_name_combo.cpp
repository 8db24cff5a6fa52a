/*
 * Fills a combo box with the faces of the screen and the printer, keeps a group of recent choices
 * on top and previews the highlighted face. m_fonts holds one record per face, while an entry's
 * item data tells the two parts of the list apart: 1 for the recent group, 0 for the sorted rest.
 * A recent face therefore appears twice. Fill must run first, as it creates the pop-up and the
 * images and starts the timer that moves the preview.
 */
#include "tabsheet/controls/font_name_combo.h"

#include <cstring>

#include "platform/base/lasterror.h"
#include "platform/base/locale.h"
#include "platform/framework/winapp.h"
#include "tabsheet/res/resource.h"
#include "tabsheet/src/printer_info.h"

namespace pallux::tabsheet {

namespace {

constexpr int kImageWidth = 15;
constexpr COLORREF kImageMask = 0xFF00FF;
constexpr int kPrinterFontImage = 0;
constexpr int kTrueTypeImage = 1;

// What collectFont works on: the shared records, the faces that are new in this pass, and whether
// the device context is the printer's.
struct EnumContext {
  std::map<std::string, CFontNameCombo::FontRecord>* fonts;
  std::vector<std::string>* order;
  bool printer;
};

int CALLBACK collectFont(const LOGFONTA* font, const TEXTMETRICA*, DWORD type, LPARAM param) {
  auto* ctx = reinterpret_cast<EnumContext*>(param);
  // Returning 1 skips the font and lets the enumeration go on; 0 would stop it.
  if (type & RASTER_FONTTYPE) return 1;
  CFontNameCombo::FontRecord record;
  if (ctx->printer) {
    // Only the printer's own device fonts; its TrueType faces are the screen's.
    if (!(type & DEVICE_FONTTYPE) || (type & TRUETYPE_FONTTYPE)) return 1;
    record.kind = 2;
  } else {
    record.kind = (type & TRUETYPE_FONTTYPE) ? 1 : 0;
  }
  record.charset = font->lfCharSet;
  // The first record of a face wins: screen fonts over printer fonts, the first character set.
  if (ctx->fonts->emplace(font->lfFaceName, record).second) ctx->order->push_back(font->lfFaceName);
  return 1;
}

}  // namespace

BEGIN_MESSAGE_MAP(CFontNameCombo, CComboBox)
ON_CONTROL_REFLECT(CBN_SETFOCUS, OnSetFocusNotify)
ON_CONTROL_REFLECT(CBN_KILLFOCUS, OnKillFocusNotify)
ON_CONTROL_REFLECT(CBN_CLOSEUP, OnCloseUpNotify)
ON_WM_TIMER()
ON_WM_DESTROY()
END_MESSAGE_MAP()

void CFontNameCombo::enumerate(HDC dc, bool printer) {
  LOGFONTA all{};
  // With an empty face name this asks for every face in every character set, so the same face can
  // arrive several times.
  all.lfCharSet = DEFAULT_CHARSET;
  std::vector<std::string> order;
  EnumContext ctx{&m_fonts, &order, printer};
  EnumFontFamiliesExA(dc, &all, collectFont, reinterpret_cast<LPARAM>(&ctx), 0);
  for (const auto& face : order) insertSorted(face);
}

// The screen pass comes first, so a face known to both keeps its screen record. Without a usable
// printer the list simply holds the screen's fonts.
void CFontNameCombo::Fill(const std::string& printerName) {
  if (m_popup.GetSafeHwnd() == nullptr) m_popup.Create();
  if (m_images.GetSafeHandle() == nullptr)
    m_images.Create(IDB_FONT_KINDS, kImageWidth, 0, kImageMask);
  HDC screen = ::GetDC(nullptr);
  enumerate(screen, false);
  ::ReleaseDC(nullptr, screen);

  HANDLE printer = nullptr;
  std::string name = printerName;
  if (!name.empty() && OpenPrinterA(name.data(), &printer, nullptr)) {
    std::vector<BYTE> block = readPrinterInfo(printer);
    std::string driver;
    if (const PRINTER_INFO_2A* info = printerInfo(block); info && info->pDriverName)
      driver = std::string(info->pDriverName).substr(0, 259);
    ClosePrinter(printer);
    if (!block.empty()) {
      if (HDC dc = CreateDCA(driver.c_str(), name.substr(0, 259).c_str(), nullptr, nullptr)) {
        enumerate(dc, true);
        DeleteDC(dc);
      }
    }
  }
  // OnTimer runs off this timer until OnDestroy stops it.
  SetTimer(1, 500, nullptr);
}

void CFontNameCombo::AddFace(const std::string& face, const FontRecord& record) {
  if (m_fonts.emplace(face, record).second) insertSorted(face);
}

void CFontNameCombo::insertSorted(const std::string& face) {
  // Before the first entry that collates after the face: equal names keep their order.
  const int count = GetCount();
  for (int i = 0; i < count; ++i) {
    CString entry;
    GetLBText(i, entry);
    if (CompareStringA(LOCALE_USER_DEFAULT, 0, entry, -1, face.c_str(), -1) == CSTR_GREATER_THAN) {
      int at = InsertString(i, face.c_str());
      SetItemData(at, 0);
      return;
    }
  }
  SetItemData(AddString(face.c_str()), 0);
}

const CFontNameCombo::FontRecord* CFontNameCombo::find(const std::string& face) const {
  auto it = m_fonts.find(face);
  return it == m_fonts.end() ? nullptr : &it->second;
}

std::optional<BYTE> CFontNameCombo::charsetOf(const std::string& face) const {
  const FontRecord* record = find(face);
  if (record == nullptr) return std::nullopt;
  return record->charset;
}

// A face without a record is ignored. One already in the recent group moves to the top; a new one
// is added there and may push out the oldest.
void CFontNameCombo::AddRecentFont(const std::string& face) {
  auto it = m_fonts.find(face);
  if (it == m_fonts.end()) return;
  if (it->second.recent) {
    // The entry of this very face in the recent group: a whole-text match.
    const int count = GetCount();
    // The scan ends at the first entry whose data is not 1, so the face's entry in the sorted part
    // is not deleted.
    for (int i = 0; i < count && GetItemData(i) == 1; ++i) {
      CString entry;
      GetLBText(i, entry);
      if (lstrcmpiA(entry, face.c_str()) == 0) {
        DeleteString(static_cast<UINT>(i));
        break;
      }
    }
    InsertString(0, face.c_str());
    SetItemData(0, 1);
    SetCurSel(0);
    return;
  }
  it->second.recent = 1;
  InsertString(0, face.c_str());
  SetItemData(0, 1);
  // The new entry is already in, so with six earlier ones the group fills indexes 0 to 6 and index
  // 6 is the oldest. Its recent flag is cleared along with the deletion; otherwise a later choice
  // of that face would take the branch above for an entry that is gone.
  if (GetCount() > kMaxRecent && GetItemData(kMaxRecent) == 1) {
    CString oldest;
    GetLBText(kMaxRecent, oldest);
    if (!oldest.IsEmpty()) {
      auto old = m_fonts.find(std::string(oldest));
      if (old != m_fonts.end()) old->second.recent = 0;
    }
    DeleteString(kMaxRecent);
  }
  SetCurSel(0);
}

void CFontNameCombo::DrawItem(LPDRAWITEMSTRUCT item) {
  // An empty combo asks for drawing with item -1, which has no text to fetch.
  if (item->itemID == static_cast<UINT>(-1)) return;
  HDC dc = item->hDC;
  const int saved = SaveDC(dc);
  RECT rc = item->rcItem;
  if (item->itemState & ODS_FOCUS) DrawFocusRect(dc, &rc);
  if (item->itemState & ODS_SELECTED) {
    FillRect(dc, &rc, GetSysColorBrush(COLOR_HIGHLIGHT));
    SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
  } else {
    HBRUSH background = CreateSolidBrush(GetBkColor(dc));
    FillRect(dc, &rc, background);
    DeleteObject(background);
  }
  SetBkMode(dc, TRANSPARENT);
  CString text;
  GetLBText(static_cast<int>(item->itemID), text);
  if (const FontRecord* record = find(std::string(text)); record && record->kind != 0) {
    // Kind and image number do not match: kind 1 uses image 1, but kind 2 uses image 0. Kind 0
    // gets no image.
    const int image = record->kind == 1 ? kTrueTypeImage : kPrinterFontImage;
    ImageList_Draw(m_images, image, dc, rc.left, rc.top, ILD_TRANSPARENT);
  }
  TextOutA(dc, rc.left + 17, rc.top, text, text.GetLength());
  const int next = static_cast<int>(item->itemID) + 1;
  if (GetItemData(static_cast<int>(item->itemID)) == 1 && next < GetCount() &&
      GetItemData(next) == 0) {
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    for (int y : {rc.top + tm.tmHeight, rc.top + tm.tmHeight + 2}) {
      MoveToEx(dc, rc.left, y, nullptr);
      LineTo(dc, rc.right, y);
    }
  }
  RestoreDC(dc, saved);
}

// Kept so that OnKillFocusNotify can bring it back when the typed text matches no entry.
void CFontNameCombo::OnSetFocusNotify() {
  GetWindowText(m_savedText);
}

void CFontNameCombo::OnKillFocusNotify() {
  if (GetCurSel() >= 0) return;
  CString text;
  GetWindowText(text);
  if (FindStringExact(-1, text) < 0) SetWindowText(m_savedText);
}

void CFontNameCombo::OnCloseUpNotify() {
  OnKillFocusNotify();
  CString chosen;
  // Read before AddRecentFont, which rearranges the list and selects entry 0. Without a selection
  // the text stays empty.
  if (int sel = GetCurSel(); sel >= 0) GetLBText(sel, chosen);
  AddRecentFont(std::string(chosen));
  m_popup.Hide();
}

void CFontNameCombo::OnTimer(UINT_PTR) {
  const int selected = GetCurSel();
  if (!GetDroppedState() || selected < 0) return;
  const auto top = static_cast<int>(SendMessage(CB_GETTOPINDEX));
  // The highlighted entry is scrolled out above the list's first visible line.
  if (selected < top) return;
  RECT r{};
  SendMessage(CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&r));
  const int h = GetItemHeight(0);
  // The height is a divisor below.
  if (h <= 0) return;
  // Not for an entry scrolled below the list's last visible line.
  if (selected > top + (r.bottom - r.top - h) / h) return;
  CString face;
  GetLBText(selected, face);
  // The rectangle starts with the edit part, one item high, hence the + 1. With r.top 100, h 20,
  // first visible entry 5 and entry 7 highlighted, y is 100 + 20 * 3 = 160, the top of that
  // entry's line.
  m_popup.ShowAt(r.right + 5, r.top + h * (selected - top + 1), std::string(face));
}

void CFontNameCombo::OnDestroy() {
  // The timer stops first, so that no tick finds the pop-up destroyed.
  KillTimer(1);
  m_fonts.clear();
  if (m_popup.GetSafeHwnd() != nullptr) m_popup.DestroyWindow();
  CComboBox::OnDestroy();
}

}  // namespace pallux::tabsheet
