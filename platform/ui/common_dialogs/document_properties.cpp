// A printer's document settings for programs: the printer's record from the spooler, the fields
// a program's record names merged into it, and a dialog in which the user sets the orientation
// and the number of copies.
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/lasterror.h"
#include "platform/spooler/winspool.h"
#include "platform/ui/common_dialogs/commdlg.h"
#include "platform/ui/common_dialogs/commdlg_internal.h"
#include "platform/ui/common_dialogs/msgbox.h"

namespace pallux::ui::detail {
namespace {

// Answers a DocumentPropertiesA call by building one byte buffer, the public DEVMODEA with the
// driver's private bytes behind it, and passing it through optional stages. printerRecord fills
// the buffer, merge overlays the caller's fields, prompt lets the user edit a copy, and the result
// goes to the output last. The order matters: the dialog starts from the merged values, and its
// answers override them. The buffer keeps its length after printerRecord, so the size reported for
// mode 0 is the size later written out.
constexpr WORD kButton = 0x80, kEdit = 0x81, kStatic = 0x82;
constexpr int kCopies = edt1;

// The printer's current record (the user's own, else the printer's); a public part with only the
// name when the printer has none stored.
bool printerRecord(HANDLE printer, std::vector<BYTE>* record) {
  // The first call passes no buffer and just learns the size; the second fetches the data. A size
  // still at zero means the call could not describe this printer.
  DWORD needed = 0;
  GetPrinterA(printer, 2, nullptr, 0, &needed);
  if (needed == 0) return false;
  std::vector<BYTE> buffer(needed);
  if (!GetPrinterA(printer, 2, buffer.data(), needed, &needed)) return false;
  const auto* info = reinterpret_cast<const PRINTER_INFO_2A*>(buffer.data());
  // A stored record counts when it reaches at least up to dmFormName, so the orientation, copies
  // and other fields before it can be read and written without leaving the buffer.
  if (const DEVMODEA* dm = info->pDevMode;
      dm != nullptr && dm->dmSize >= offsetof(DEVMODEA, dmFormName)) {
    const auto* bytes = reinterpret_cast<const BYTE*>(dm);
    // The info structure points into the local buffer, so the record is copied out, private bytes
    // included, before that buffer goes.
    record->assign(bytes, bytes + dm->dmSize + dm->dmDriverExtra);
    return true;
  }
  // The zero fill leaves dmFields empty and, with the copy below stopping one byte short, keeps
  // the device name terminated.
  record->assign(sizeof(DEVMODEA), 0);
  auto* dm = reinterpret_cast<DEVMODEA*>(record->data());
  if (info->pPrinterName != nullptr)
    std::strncpy(reinterpret_cast<char*>(dm->dmDeviceName), info->pPrinterName,
                 sizeof dm->dmDeviceName - 1);
  dm->dmSpecVersion = DM_SPECVERSION;
  dm->dmSize = sizeof(DEVMODEA);
  return true;
}

// The public fields the input names, and its private part when it has the record's layout.
void merge(std::vector<BYTE>* record, const DEVMODEA& in) {
  auto* dm = reinterpret_cast<DEVMODEA*>(record->data());
  // One public field: its dmFields bit and the place of its bytes, which is the same in both
  // records.
  struct Field {
    DWORD bit;
    std::size_t offset, size;
  };
#define PALLUX_FIELD(bit, member) \
  { bit, offsetof(DEVMODEA, member), sizeof(DEVMODEA::member) }
  static const Field fields[] = {
      PALLUX_FIELD(DM_ORIENTATION, dmOrientation),
      PALLUX_FIELD(DM_PAPERSIZE, dmPaperSize),
      PALLUX_FIELD(DM_PAPERLENGTH, dmPaperLength),
      PALLUX_FIELD(DM_PAPERWIDTH, dmPaperWidth),
      PALLUX_FIELD(DM_SCALE, dmScale),
      PALLUX_FIELD(DM_COPIES, dmCopies),
      PALLUX_FIELD(DM_DEFAULTSOURCE, dmDefaultSource),
      PALLUX_FIELD(DM_PRINTQUALITY, dmPrintQuality),
      PALLUX_FIELD(DM_COLOR, dmColor),
      PALLUX_FIELD(DM_DUPLEX, dmDuplex),
      PALLUX_FIELD(DM_YRESOLUTION, dmYResolution),
      PALLUX_FIELD(DM_TTOPTION, dmTTOption),
      PALLUX_FIELD(DM_COLLATE, dmCollate),
      PALLUX_FIELD(DM_FORMNAME, dmFormName),
  };
#undef PALLUX_FIELD
  const std::size_t inSize = in.dmSize;
  for (const Field& f : fields) {
    // A field is taken when the input flags it and it lies wholly inside both records. An input
    // with a short dmSize therefore keeps the printer's value for the fields beyond its end, even
    // when their bits are set.
    if (!(in.dmFields & f.bit) || f.offset + f.size > inSize || f.offset + f.size > dm->dmSize)
      continue;
    std::memcpy(record->data() + f.offset, reinterpret_cast<const BYTE*>(&in) + f.offset, f.size);
    dm->dmFields |= f.bit;
  }
  // Private bytes have a meaning known to the driver alone, so they are copied only when both the
  // public and the private sizes agree; otherwise the printer's own stay.
  if (in.dmDriverExtra != 0 && in.dmDriverExtra == dm->dmDriverExtra && in.dmSize == dm->dmSize)
    std::memcpy(record->data() + dm->dmSize, reinterpret_cast<const BYTE*>(&in) + in.dmSize,
                in.dmDriverExtra);
}

// Carries the record being edited to the dialog procedure; it belongs to prompt and outlives the
// modal dialog.
struct Prompt {
  DEVMODEA* dm;
};

// Fills the controls from the record and writes back on a valid OK; Cancel leaves the record
// untouched.
INT_PTR CALLBACK promptProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    SetWindowLongPtrA(dialog, DWLP_USER, lParam);
    const DEVMODEA* dm = reinterpret_cast<Prompt*>(lParam)->dm;
    CheckRadioButton(dialog, rad1, rad2, dm->dmOrientation == DMORIENT_LANDSCAPE ? rad2 : rad1);
    SetDlgItemInt(dialog, kCopies, static_cast<UINT>(dm->dmCopies > 0 ? dm->dmCopies : 1), FALSE);
    return TRUE;
  }
  if (msg != WM_COMMAND) return FALSE;
  auto* prompt = reinterpret_cast<Prompt*>(GetWindowLongPtrA(dialog, DWLP_USER));
  switch (LOWORD(wParam)) {
    case IDOK: {
      BOOL ok = FALSE;
      const UINT copies = GetDlgItemInt(dialog, kCopies, &ok, FALSE);
      // An empty or non-numeric field clears ok, while 0 parses well and is caught by the range
      // test. The upper limit also keeps the later cast to SHORT from overflowing.
      if (!ok || copies < 1 || copies > 9999) {
        char title[128] = "";
        GetWindowTextA(dialog, title, sizeof title);
        MessageBoxA(dialog, "Enter a number of copies between 1 and 9999.", title,
                    MB_OK | MB_ICONEXCLAMATION);
        HWND edit = GetDlgItem(dialog, kCopies);
        SetFocus(edit);
        // The whole text is selected so that the next keystroke replaces the refused number; the
        // dialog stays open.
        SendMessageA(edit, EM_SETSEL, 0, -1);
        return TRUE;
      }
      DEVMODEA* dm = prompt->dm;
      dm->dmOrientation =
          IsDlgButtonChecked(dialog, rad2) == BST_CHECKED ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
      dm->dmCopies = static_cast<SHORT>(copies);
      // The bits mark both values as set, so a program passing this record back in has them
      // merged.
      dm->dmFields |= DM_ORIENTATION | DM_COPIES;
      EndDialog(dialog, IDOK);
      return TRUE;
    }
    case IDCANCEL:
      EndDialog(dialog, IDCANCEL);
      return TRUE;
    default:
      return FALSE;
  }
}

INT_PTR prompt(HWND owner, std::vector<BYTE>* record) {
  TemplateWriter w(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 190, 86,
                   u"Document Properties");
  w.item(kButton, u"Orientation", BS_GROUPBOX, 6, 4, 88, 52, -1);
  w.item(kButton, u"&Portrait", BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 12, 18, 76, 12, rad1);
  w.item(kButton, u"&Landscape", BS_AUTORADIOBUTTON, 12, 34, 76, 12, rad2);
  w.item(kStatic, u"Number of &copies:", SS_LEFT, 100, 10, 84, 9, -1);
  w.item(kEdit, u"", ES_NUMBER | WS_BORDER | WS_TABSTOP | WS_GROUP, 100, 22, 40, 12, kCopies);
  w.item(kButton, u"OK", BS_DEFPUSHBUTTON | WS_GROUP | WS_TABSTOP, 78, 66, 50, 14, IDOK);
  w.item(kButton, u"Cancel", BS_PUSHBUTTON | WS_TABSTOP, 134, 66, 50, 14, IDCANCEL);
  // The dialog edits a copy, so cancelling or a failed start leaves the caller's record as it was.
  std::vector<BYTE> working = *record;
  Prompt state{reinterpret_cast<DEVMODEA*>(working.data())};
  const INT_PTR result = DialogBoxIndirectParamA(nullptr, w.bytes(), owner, promptProc,
                                                 reinterpret_cast<LPARAM>(&state));
  if (result == IDOK) *record = std::move(working);
  return result;
}

}  // namespace
}  // namespace pallux::ui::detail

LONG WINAPI DocumentPropertiesA(HWND hwnd, HANDLE printer, LPSTR deviceName, DEVMODEA* output,
                                DEVMODEA* input, DWORD mode) {
  HANDLE opened = nullptr;
  if (printer == nullptr && deviceName != nullptr) {
    if (!OpenPrinterA(deviceName, &opened, nullptr)) return -1;
    printer = opened;
  }
  std::vector<BYTE> record;
  const bool found = pallux::ui::detail::printerRecord(printer, &record);
  // The record is a copy by now, so the handle opened here can go; a handle the caller passed in
  // stays open.
  if (opened != nullptr) ClosePrinter(opened);
  if (!found) {
    SetLastError(ERROR_INVALID_HANDLE);
    return -1;
  }
  if (mode == 0) return static_cast<LONG>(record.size());
  if ((mode & DM_IN_BUFFER) && input != nullptr) pallux::ui::detail::merge(&record, *input);
  if (mode & DM_IN_PROMPT) {
    const INT_PTR answer = pallux::ui::detail::prompt(hwnd, &record);
    if (answer != IDOK) return answer == IDCANCEL ? IDCANCEL : -1;
  }
  if (mode & DM_OUT_BUFFER) {
    if (output == nullptr) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return -1;
    }
    // The caller's buffer must hold the full size that mode 0 returns, private bytes included; no
    // length is passed in to check against.
    std::memcpy(output, record.data(), record.size());
  }
  return IDOK;
}
