// The print dialog: the printers of the spooler (the default one chosen first), the page range,
// copies and collation, on the built-in template or a module's own (PD_ENABLEPRINTTEMPLATE) with
// a hook procedure. OK hands back the chosen printer's device settings and names as global
// memory blocks and, with PD_RETURNDC, a device context for it. The print-setup form
// (PD_PRINTSETUP) offers the printer, its paper sizes and paper sources as its driver names them
// (DeviceCapabilities) and the orientation, and writes them into the settings it hands back.
#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/fs/profile.h"
#include "platform/gdi/wingdi.h"
#include "platform/spooler/winspool.h"
#include "platform/ui/common_dialogs/commdlg_internal.h"
#include "platform/ui/common_dialogs/msgbox.h"

namespace pallux::ui::detail {
namespace {

// Runs a modal dialog over the caller's PRINTDLG structure. runPrintDialog checks the request,
// lists the printers, picks the starting one and a template, then blocks in the dialog box; its
// PrintDialog record on the stack holds the state that printDialogProc looks up for each message.
// A new selection moves `chosen`, Properties replaces `givenDevMode`, and settingsFor decides from
// the two which settings count. OK writes the results into the structure once the input has been
// checked, while Cancel leaves it alone. PrintDlgW goes through the same path on an ANSI copy and
// copies the results back.
constexpr WORD kButton = 0x80, kEdit = 0x81, kStatic = 0x82, kComboBox = 0x85;

// Holds copies, since the spooler's records point into a buffer that is gone once the enumeration
// returns. `devMode` is empty when the spooler gives no settings for the printer.
struct Printer {
  std::string name, driver, port, comment, location;
  std::vector<BYTE> devMode;  // the printer's own settings
};

// Lives on runPrintDialog's stack while the dialog is open and borrows `pd`. The printer list is
// not empty by the time a dialog runs, so `printers[chosen]` is valid in the handlers.
struct PrintDialog {
  PRINTDLGA* pd;
  // For PrintDlgW this is the caller's own wide structure, while `pd` points to the ANSI copy.
  void* hookParam;
  std::vector<Printer> printers{};
  std::size_t chosen = 0;
  std::vector<BYTE> givenDevMode{};  // the caller's settings, for the printer they name
  bool ready = false;                // the controls are filled (changes now come from the user)
  bool accepted = false;
  bool setup = false;  // the print-setup form (PD_PRINTSETUP): printer, paper and orientation

  void initialise(HWND dialog);
  // The hook of the form being shown, or null. A pointer in the structure counts only when its
  // enable flag is set.
  LPPRINTHOOKPROC hook() const {
    if (setup) return (pd->Flags & PD_ENABLESETUPHOOK) ? pd->lpfnSetupHook : nullptr;
    return (pd->Flags & PD_ENABLEPRINTHOOK) ? pd->lpfnPrintHook : nullptr;
  }
};

// One set of records per thread, so dialogs running on different threads do not share state.
thread_local DialogRecords<PrintDialog> dialogs;

std::vector<Printer> spoolerPrinters() {
  std::vector<Printer> out;
  DWORD needed = 0, count = 0;
  // The first call passes no buffer and just learns the size; the second fills a buffer of that
  // size. A size of 0 means there is nothing to list.
  EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &count);
  if (needed == 0) return out;
  std::vector<BYTE> buffer(needed);
  if (!EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, buffer.data(), needed, &needed, &count))
    return out;
  auto* info = reinterpret_cast<PRINTER_INFO_2A*>(buffer.data());
  for (DWORD i = 0; i < count; ++i) {
    Printer p;
    auto text = [](LPSTR s) { return s != nullptr ? std::string(s) : std::string(); };
    p.name = text(info[i].pPrinterName);
    p.driver = text(info[i].pDriverName);
    p.port = text(info[i].pPortName);
    p.comment = text(info[i].pComment);
    p.location = text(info[i].pLocation);
    if (DEVMODEA* dm = info[i].pDevMode) {
      // A DEVMODE is its public part followed by the driver's private bytes, and both must travel
      // together: with dmSize 156 and dmDriverExtra 100, 256 bytes are copied.
      auto* bytes = reinterpret_cast<const BYTE*>(dm);
      p.devMode.assign(bytes, bytes + dm->dmSize + dm->dmDriverExtra);
    }
    out.push_back(std::move(p));
  }
  return out;
}

// The default printer: the one the "windows" section of WIN.INI names ("name,driver,port").
std::size_t defaultPrinter(const std::vector<Printer>& printers) {
  char device[512] = "";
  GetProfileStringA("windows", "device", "", device, sizeof device);
  std::string name(device);
  // "Office,winspool,LPT1:" gives "Office". Without a comma, find() returns npos and the whole
  // text is the name.
  name = name.substr(0, name.find(','));
  for (std::size_t i = 0; i < printers.size(); ++i)
    if (printers[i].name == name) return i;
  // No match also gives 0, so the first printer then counts as the default, and devNames marks it
  // so when it is chosen. An empty list gives 0 too; callers must rule that out before indexing.
  return 0;
}

// Copies the whole block, whose GlobalSize may be larger than the size once asked for. A null
// handle, or one that cannot be locked, gives an empty vector.
std::vector<BYTE> bytesOf(HGLOBAL block) {
  std::vector<BYTE> out;
  if (block == nullptr) return out;
  auto* p = static_cast<const BYTE*>(GlobalLock(block));
  if (p != nullptr) out.assign(p, p + GlobalSize(block));
  GlobalUnlock(block);
  return out;
}

// Puts bytes into the caller's block (grown when needed) or a new one.
HGLOBAL intoBlock(HGLOBAL block, const std::vector<BYTE>& bytes) {
  // The block grows but does not shrink: a larger one is kept, with its old bytes after the new
  // data. The handle may change, so callers must store the returned one in place of theirs.
  if (block != nullptr && GlobalSize(block) < bytes.size()) {
    HGLOBAL grown = GlobalReAlloc(block, bytes.size(), GMEM_MOVEABLE);
    // A failed reallocation leaves the old block allocated. It is freed here because its handle is
    // about to be dropped, and a new allocation is tried below.
    if (grown == nullptr) GlobalFree(block);
    block = grown;
  }
  if (block == nullptr) block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  if (block == nullptr) return nullptr;
  auto* p = static_cast<BYTE*>(GlobalLock(block));
  std::memcpy(p, bytes.data(), bytes.size());
  GlobalUnlock(block);
  return block;
}

// Reserves the header, appends the strings behind it and copies the finished header in last.
// Offsets count from the start of the block: with the 8-byte header, "winspool" and its terminator
// take 8 to 16, the device name starts at 17, and after "Office" the port starts at 24.
std::vector<BYTE> devNames(const Printer& p, bool isDefault) {
  std::vector<BYTE> out(sizeof(DEVNAMES));
  auto add = [&](const std::string& s) {
    auto offset = static_cast<WORD>(out.size());
    out.insert(out.end(), s.begin(), s.end());
    out.push_back(0);
    return offset;
  };
  DEVNAMES names{};
  // Printers are reached through the spooler: its name stands as the driver.
  names.wDriverOffset = add("winspool");
  names.wDeviceOffset = add(p.name);
  names.wOutputOffset = add(p.port);
  names.wDefault = isDefault ? DN_DEFAULTPRN : 0;
  // The header is filled in a local and copied at the end because each append may move the
  // vector's storage.
  std::memcpy(out.data(), &names, sizeof names);
  return out;
}

std::string deviceNameOf(const std::vector<BYTE>& devMode) {
  // dmDeviceName is the first member, so the name starts at byte 0. Bytes too short to hold it
  // give an empty name, which callers treat as no printer named.
  if (devMode.size() < sizeof(DEVMODEA::dmDeviceName)) return {};
  const auto* name = reinterpret_cast<const char*>(devMode.data());
  // A name that fills the whole field has no terminator, hence the bounded length.
  return std::string(name, strnlen(name, sizeof(DEVMODEA::dmDeviceName)));
}

// A view into `bytes`, valid until the vector is resized or destroyed. It is null unless the bytes
// reach through dmCollate, the furthest member used here, so one check covers the other members as
// well.
DEVMODEA* asDevMode(std::vector<BYTE>& bytes) {
  return bytes.size() >= offsetof(DEVMODEA, dmCollate) + sizeof(SHORT)
             ? reinterpret_cast<DEVMODEA*>(bytes.data())
             : nullptr;
}

// The settings OK hands back: the caller's for the printer they named, else the printer's own.
std::vector<BYTE> settingsFor(PrintDialog& d) {
  const Printer& p = d.printers[d.chosen];
  // The given settings stay stored when another printer is selected: going from A to B uses B's
  // own, and going back to A brings the given ones back. The result is a copy, so changes to it
  // must be stored by the caller.
  if (!d.givenDevMode.empty() && deviceNameOf(d.givenDevMode) == p.name) return d.givenDevMode;
  return p.devMode;
}

std::string textOf(HWND dialog, int id) {
  char text[64] = "";
  GetDlgItemTextA(dialog, id, text, sizeof text);
  return text;
}

// Takes the dialog's own caption as the title, so the warning also matches a caller's template.
int message(HWND dialog, const std::string& text) {
  char title[128] = "";
  GetWindowTextA(dialog, title, sizeof title);
  return MessageBoxA(dialog, text.c_str(), title, MB_OK | MB_ICONEXCLAMATION);
}

// A whole number of the edit; false when the text is none.
bool numberOf(HWND dialog, int id, long* value) {
  std::string text = textOf(dialog, id);
  char* end = nullptr;
  // A number too large for long comes back as LONG_MAX or LONG_MIN, which the range checks in
  // accept then reject.
  long v = std::strtol(text.c_str(), &end, 10);
  // " 12 " gives 12, while "12a", blanks alone and an empty edit give false and leave `value`
  // untouched.
  if (text.empty() || end == text.c_str()) return false;
  while (*end == ' ') ++end;
  if (*end != '\0') return false;
  *value = v;
  return true;
}

void showPrinter(PrintDialog& d, HWND dialog) {
  const Printer& p = d.printers[d.chosen];
  SetDlgItemTextA(dialog, stc12, "Ready");
  SetDlgItemTextA(dialog, stc11, p.driver.c_str());
  // A printer without a location shows its port instead.
  SetDlgItemTextA(dialog, stc14, (p.location.empty() ? p.port : p.location).c_str());
  SetDlgItemTextA(dialog, stc13, p.comment.c_str());
}

// A list of the print-setup form filled from what the printer's driver offers: the codes and
// their names, each name in a room of `chars` characters.
struct ChoiceList {
  int id;
  WORD codes, names;
  std::size_t chars;
};
constexpr ChoiceList kPapers{cmb2, DC_PAPERS, DC_PAPERNAMES, CCHPAPERNAME};
constexpr ChoiceList kSources{cmb3, DC_BINS, DC_BINNAMES, CCHBINNAME};

// The code of the list's selected entry; false when none is selected (or the form has no list).
bool chosenCode(HWND dialog, int id, int* code) {
  HWND list = GetDlgItem(dialog, id);
  if (list == nullptr) return false;
  const LRESULT index = SendMessageA(list, CB_GETCURSEL, 0, 0);
  // CB_GETCURSEL answers with a negative value when nothing is selected.
  if (index < 0) return false;
  *code = static_cast<int>(SendMessageA(list, CB_GETITEMDATA, static_cast<WPARAM>(index), 0));
  return true;
}

// Fills the list with the printer's entries (each holding its code as the item's data) and
// selects the one of code `wanted`, else the one of code `fallback`, else none.
void fillChoices(HWND dialog, const Printer& p, const ChoiceList& kind, int wanted, int fallback) {
  HWND list = GetDlgItem(dialog, kind.id);
  // A caller's template may leave this list out.
  if (list == nullptr) return;
  SendMessageA(list, CB_RESETCONTENT, 0, 0);
  // With no output buffer the call returns the number of entries. Zero or a negative result leaves
  // the list empty, which also clears what the previous printer had offered.
  const int count =
      DeviceCapabilitiesA(p.name.c_str(), p.port.c_str(), kind.codes, nullptr, nullptr);
  if (count <= 0) return;
  const auto n = static_cast<std::size_t>(count);
  std::vector<WORD> codes(n);
  std::vector<char> names(n * kind.chars, 0);
  // Codes and names are paired by position, so both calls must return the count that sized the
  // buffers. Otherwise the list stays empty rather than showing mismatched entries.
  if (DeviceCapabilitiesA(p.name.c_str(), p.port.c_str(), kind.codes,
                          reinterpret_cast<LPSTR>(codes.data()), nullptr) != count ||
      DeviceCapabilitiesA(p.name.c_str(), p.port.c_str(), kind.names, names.data(), nullptr) !=
          count)
    return;
  for (std::size_t i = 0; i < n; ++i) {
    const char* name = names.data() + i * kind.chars;
    // Entry i starts at i * chars. A name filling its slot has no terminator and would run on into
    // the next one without the bound.
    const std::string text(name, strnlen(name, kind.chars));
    const LRESULT index =
        SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    // The code goes to the position the list reports, because a sorted list need not add at the
    // end. Later lookups go by the code and not by the position.
    if (index >= 0)
      SendMessageA(list, CB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(codes[i]));
  }
  // The whole list is searched for `wanted` before `fallback` is tried, so the order of entries
  // cannot make the fallback win.
  for (int code : {wanted, fallback}) {
    for (LRESULT i = 0; i < count; ++i) {
      if (SendMessageA(list, CB_GETITEMDATA, static_cast<WPARAM>(i), 0) == code) {
        SendMessageA(list, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
        return;
      }
    }
  }
}

// The paper sizes and sources of the chosen printer, showing what its settings name; with
// `keepChosen` (another printer was chosen) the entries the user had chosen stay chosen where
// the new printer offers them.
void showChoices(PrintDialog& d, HWND dialog, bool keepChosen) {
  // Must outlive `dm`, which points into it.
  std::vector<BYTE> settings = settingsFor(d);
  const DEVMODEA* dm = asDevMode(settings);
  for (const ChoiceList* kind : {&kPapers, &kSources}) {
    // -1 stands for no setting; the codes are unsigned WORDs, so none of them equals it.
    const int own = dm == nullptr ? -1 : kind == &kPapers ? dm->dmPaperSize : dm->dmDefaultSource;
    int chosen = -1;
    // The selection has to be read before fillChoices empties the list. If the user had A4 (9) and
    // the new printer's own setting is Letter (1), 9 is tried first and 1 is used when the printer
    // does not offer it.
    if (!keepChosen || !chosenCode(dialog, kind->id, &chosen)) chosen = own;
    fillChoices(dialog, d.printers[d.chosen], *kind, chosen, own);
  }
}

// The form's choices written into the settings: the orientation, and the paper size and source
// chosen in the lists.
void applyChoices(HWND dialog, std::vector<BYTE>& settings) {
  DEVMODEA* dm = asDevMode(settings);
  // Settings that are empty or too short stay as they are.
  if (dm == nullptr) return;
  dm->dmOrientation =
      IsDlgButtonChecked(dialog, rad2) == BST_CHECKED ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
  // A driver goes by the dmFields bits to know which members hold a value, so each member written
  // here sets its bit as well.
  dm->dmFields |= DM_ORIENTATION;
  int code = 0;
  // Without a selection, both the member and its bit keep what the settings already said.
  if (chosenCode(dialog, cmb2, &code)) {
    dm->dmPaperSize = static_cast<SHORT>(code);
    dm->dmFields |= DM_PAPERSIZE;
  }
  if (chosenCode(dialog, cmb3, &code)) {
    dm->dmDefaultSource = static_cast<SHORT>(code);
    dm->dmFields |= DM_DEFAULTSOURCE;
  }
}

// The printer's record as the spooler keeps it (its name alone when it keeps none): the settings
// the setup form writes its choices into when neither the caller nor the printer gave any.
std::vector<BYTE> printerRecord(const Printer& p) {
  // A local copy, because DocumentPropertiesA takes a writable string.
  std::string name = p.name;
  // Mode 0 returns the number of bytes the full record needs, driver part included. The second
  // call must answer IDOK, or the caller gets an empty record.
  const LONG size = DocumentPropertiesA(nullptr, nullptr, name.data(), nullptr, nullptr, 0);
  if (size <= 0) return {};
  std::vector<BYTE> out(static_cast<std::size_t>(size));
  if (DocumentPropertiesA(nullptr, nullptr, name.data(), reinterpret_cast<DEVMODEA*>(out.data()),
                          nullptr, DM_OUT_BUFFER) != IDOK)
    return {};
  return out;
}

// Fills the controls from the caller's flags and the settings in effect. Both forms use rad1 and
// rad2: orientation in the setup form, page range in the print form.
void PrintDialog::initialise(HWND dialog) {
  PrintDialog& d = *this;
  PRINTDLGA& pd = *d.pd;
  if (HWND list = GetDlgItem(dialog, d.setup ? cmb1 : cmb4)) {
    for (const Printer& p : d.printers)
      SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(p.name.c_str()));
    // The list is filled in the order of `printers`, so its position and `chosen` are the same
    // number.
    SendMessageA(list, CB_SETCURSEL, d.chosen, 0);
  }
  showPrinter(d, dialog);
  // Setting the page edits below sends EN_CHANGE, which printDialogProc would take for typing and
  // answer by switching to Pages. The flag holds that back until the controls are filled.
  d.ready = false;
  if (d.setup) {
    std::vector<BYTE> settings = settingsFor(d);
    const DEVMODEA* dm = asDevMode(settings);
    CheckRadioButton(dialog, rad1, rad2,
                     dm != nullptr && dm->dmOrientation == DMORIENT_LANDSCAPE ? rad2 : rad1);
    showChoices(d, dialog, false);
    d.ready = true;
    return;
  }
  // Pages wins when both PD_PAGENUMS and PD_SELECTION are set; neither means All.
  int range = (pd.Flags & PD_PAGENUMS) ? rad3 : (pd.Flags & PD_SELECTION) ? rad2 : rad1;
  CheckRadioButton(dialog, rad1, rad3, range);
  if (pd.Flags & PD_NOSELECTION) EnableWindow(GetDlgItem(dialog, rad2), FALSE);
  if (pd.Flags & PD_NOPAGENUMS) {
    for (int id : {rad3, edt1, edt2}) EnableWindow(GetDlgItem(dialog, id), FALSE);
  } else {
    // 0xFFFF leaves the edit empty instead of showing 65535.
    if (pd.nFromPage != 0xFFFF) SetDlgItemInt(dialog, edt1, pd.nFromPage, FALSE);
    if (pd.nToPage != 0xFFFF) SetDlgItemInt(dialog, edt2, pd.nToPage, FALSE);
  }
  std::vector<BYTE> settings = settingsFor(d);
  DEVMODEA* dm = asDevMode(settings);
  bool fromDevMode = (pd.Flags & PD_USEDEVMODECOPIES) && dm != nullptr;
  // Copies come from the settings when the caller asked for that and the record is long enough,
  // else from nCopies. A count of 0 is shown as 1.
  int copies = fromDevMode ? std::max<int>(1, dm->dmCopies) : std::max<int>(1, pd.nCopies);
  bool collate = fromDevMode ? dm->dmCollate != 0 : (pd.Flags & PD_COLLATE) != 0;
  SetDlgItemInt(dialog, edt3, static_cast<UINT>(copies), FALSE);
  CheckDlgButton(dialog, chx2, collate ? BST_CHECKED : BST_UNCHECKED);
  // A template may do without this box, so its state is touched only when it exists.
  if (HWND toFile = GetDlgItem(dialog, chx1)) {
    CheckDlgButton(dialog, chx1, (pd.Flags & PD_PRINTTOFILE) ? BST_CHECKED : BST_UNCHECKED);
    if (pd.Flags & PD_HIDEPRINTTOFILE) ShowWindow(toFile, SW_HIDE);
    if (pd.Flags & PD_DISABLEPRINTTOFILE) EnableWindow(toFile, FALSE);
  }
  if (HWND help = GetDlgItem(dialog, pshHelp); help != nullptr && !(pd.Flags & PD_SHOWHELP))
    ShowWindow(help, SW_HIDE);
  d.ready = true;
}

// Properties: the chosen printer's document settings, changed by the user, become the settings
// the dialog hands back.
void properties(PrintDialog& d, HWND dialog) {
  const Printer& p = d.printers[d.chosen];
  std::vector<BYTE> settings = settingsFor(d);
  if (d.setup) {
    if (settings.empty()) settings = printerRecord(p);
    // Puts the current orientation and lists into the input first, so the driver's sheet opens
    // with what the form shows and does not undo it.
    applyChoices(dialog, settings);
  }
  std::string name = p.name;
  const LONG size = DocumentPropertiesA(dialog, nullptr, name.data(), nullptr, nullptr, 0);
  if (size <= 0) {
    message(dialog, "The settings of this printer cannot be read.");
    return;
  }
  // Large enough for the driver's record and for the input settings; it is cut back to the
  // driver's size once the call has succeeded.
  std::vector<BYTE> out(std::max<std::size_t>(static_cast<std::size_t>(size), settings.size()));
  auto* in = settings.empty() ? nullptr : reinterpret_cast<DEVMODEA*>(settings.data());
  // DM_IN_PROMPT shows the driver's sheet. Anything but IDOK returns with the stored settings
  // unchanged.
  if (DocumentPropertiesA(dialog, nullptr, name.data(), reinterpret_cast<DEVMODEA*>(out.data()), in,
                          DM_IN_BUFFER | DM_IN_PROMPT | DM_OUT_BUFFER) != IDOK)
    return;
  out.resize(static_cast<std::size_t>(size));
  // settingsFor picks these up while their device name matches the chosen printer; choosing
  // another printer sets them aside.
  d.givenDevMode = std::move(out);
  if (d.setup) {
    const DEVMODEA* dm = asDevMode(d.givenDevMode);
    CheckRadioButton(dialog, rad1, rad2,
                     dm != nullptr && dm->dmOrientation == DMORIENT_LANDSCAPE ? rad2 : rad1);
    // The lists are not kept here, because what the user picked in the driver's sheet replaces the
    // earlier selection.
    showChoices(d, dialog, false);
  }
}

// Starts from the settings in effect, falls back to the spooler's record, and then writes the
// form's choices over them. applyChoices needs a record to write into, so the fallback has to come
// first.
void acceptSetup(PrintDialog& d, HWND dialog) {
  PRINTDLGA& pd = *d.pd;
  const Printer& p = d.printers[d.chosen];
  std::vector<BYTE> settings = settingsFor(d);
  if (settings.empty()) settings = printerRecord(p);
  applyChoices(dialog, settings);
  // With no settings from either source, the caller's hDevMode stays as it was.
  if (!settings.empty()) pd.hDevMode = intoBlock(pd.hDevMode, settings);
  pd.hDevNames = intoBlock(pd.hDevNames, devNames(p, d.chosen == defaultPrinter(d.printers)));
  // runPrintDialog reports success by this flag, so it must be set before the dialog ends.
  d.accepted = true;
  EndDialog(dialog, IDOK);
}

// Checks the input before writing to the structure: a wrong number returns with the dialog still
// open and the caller's fields unchanged.
void accept(PrintDialog& d, HWND dialog) {
  if (d.setup) {
    acceptSetup(d, dialog);
    return;
  }
  PRINTDLGA& pd = *d.pd;
  bool pages = IsDlgButtonChecked(dialog, rad3) == BST_CHECKED;
  // Start from the caller's values, which are replaced when Pages is checked.
  long from = pd.nFromPage, to = pd.nToPage;
  if (pages) {
    long low = pd.nMinPage, high = pd.nMaxPage;
    for (int id : {edt1, edt2}) {
      long v = 0;
      // With pages 1 to 10 allowed, "11", "0" and an empty edit are all refused. The edits are
      // checked in order, so the message concerns the first wrong one.
      if (!numberOf(dialog, id, &v) || v < low || v > high) {
        message(dialog, "This value is not within the page range.\nEnter a number between " +
                            std::to_string(low) + " and " + std::to_string(high) + ".");
        HWND edit = GetDlgItem(dialog, id);
        SetFocus(edit);
        // Selects the whole text, so the next typing replaces the wrong value.
        SendMessageA(edit, EM_SETSEL, 0, -1);
        return;
      }
      (id == edt1 ? from : to) = v;
    }
    // A reversed range is turned round instead of refused: 8 to 3 becomes 3 to 8.
    if (from > to) std::swap(from, to);
  }
  long copies = 1;
  // A template without the copies edit skips the check and prints one copy.
  if (GetDlgItem(dialog, edt3) != nullptr &&
      (!numberOf(dialog, edt3, &copies) || copies < 1 || copies > 9999)) {
    message(dialog, "Enter a number of copies between 1 and 9999.");
    SetFocus(GetDlgItem(dialog, edt3));
    return;
  }
  bool collate = IsDlgButtonChecked(dialog, chx2) == BST_CHECKED;
  std::vector<BYTE> settings = settingsFor(d);
  DEVMODEA* dm = asDevMode(settings);
  // These four flags report the user's choices, so the caller's initial values are cleared before
  // the current ones are set.
  pd.Flags &= ~(PD_PAGENUMS | PD_SELECTION | PD_COLLATE | PD_PRINTTOFILE);
  if (pages) pd.Flags |= PD_PAGENUMS;
  if (IsDlgButtonChecked(dialog, rad2) == BST_CHECKED) pd.Flags |= PD_SELECTION;
  if (IsDlgButtonChecked(dialog, chx1) == BST_CHECKED) pd.Flags |= PD_PRINTTOFILE;
  // The count is handed back in one place, so that it is not applied twice. For 3 copies this
  // gives dmCopies 3 with nCopies 1, and the other branch gives nCopies 3. Collation likewise goes
  // into dmCollate here and into PD_COLLATE there.
  if ((pd.Flags & PD_USEDEVMODECOPIES) && dm != nullptr) {
    dm->dmCopies = static_cast<SHORT>(copies);
    dm->dmCollate = collate ? 1 : 0;
    dm->dmFields |= DM_COPIES | DM_COLLATE;
    pd.nCopies = 1;
  } else {
    pd.nCopies = static_cast<WORD>(copies);
    if (collate) pd.Flags |= PD_COLLATE;
  }
  // For All or Selection the caller's page numbers stay as they were.
  if (pages) {
    pd.nFromPage = static_cast<WORD>(from);
    pd.nToPage = static_cast<WORD>(to);
  }
  const Printer& p = d.printers[d.chosen];
  if (!settings.empty()) pd.hDevMode = intoBlock(pd.hDevMode, settings);
  pd.hDevNames = intoBlock(pd.hDevNames, devNames(p, d.chosen == defaultPrinter(d.printers)));
  // Made from the same settings that go into hDevMode, so the context already has the chosen
  // copies and paper. PD_RETURNIC gets a device context too.
  if (pd.Flags & (PD_RETURNDC | PD_RETURNIC)) {
    pd.hDC = CreateDCA("WINSPOOL", p.name.c_str(), p.port.c_str(),
                       settings.empty() ? nullptr : settings.data());
    if (pd.hDC == nullptr) {
      setCommDlgError(PDERR_CREATEICFAILURE);
      // `accepted` stays false, so runPrintDialog returns FALSE with the error set just before.
      EndDialog(dialog, IDABORT);
      return;
    }
  }
  d.accepted = true;
  EndDialog(dialog, IDOK);
}

INT_PTR CALLBACK printDialogProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  INT_PTR result = FALSE;
  // Runs before the commands below and supplies the result for messages they do not handle.
  // Without a record, that result is returned as it stands.
  PrintDialog* state = dialogs.begin(dialog, msg, wParam, lParam, &result);
  if (state == nullptr || msg != WM_COMMAND) return result;
  PrintDialog& d = *state;
  int id = LOWORD(wParam);
  // The high word tells what happened. Lists, edits and Properties also send notifications that
  // are no choice by the user, so each case below checks its code.
  WORD code = HIWORD(wParam);
  switch (id) {
    case IDOK:
      accept(d, dialog);
      return TRUE;
    case IDCANCEL:
      EndDialog(dialog, IDCANCEL);
      return TRUE;
    case psh2:
      if (code == BN_CLICKED) properties(d, dialog);
      return TRUE;
    case cmb1:
    case cmb4:
      if (code == CBN_SELCHANGE) {
        // For a control's notification lParam is the control's handle, so the same code serves the
        // list of either form. The built-in list is unsorted, so its position indexes `printers`
        // directly.
        auto index = SendMessageA(reinterpret_cast<HWND>(lParam), CB_GETCURSEL, 0, 0);
        if (index >= 0 && static_cast<std::size_t>(index) < d.printers.size()) {
          d.chosen = static_cast<std::size_t>(index);
          showPrinter(d, dialog);
          // Runs after `chosen` has moved, because the lists are filled for the new printer; what
          // the user had picked is carried over.
          if (d.setup) showChoices(d, dialog, true);
        }
      }
      return TRUE;
    case edt1:
    case edt2:
      // Typing a page number chooses the page range.
      if (code == EN_CHANGE && d.ready) CheckRadioButton(dialog, rad1, rad3, rad3);
      return TRUE;
    default:
      return FALSE;
  }
}

// The printer's group of both forms: its list (cmb4 in the print form, cmb1 in the setup form),
// Properties and what the spooler tells of it.
void printerGroup(TemplateWriter& w, int list) {
  w.item(kButton, u"Printer", BS_GROUPBOX, 6, 4, 252, 62, grp4);
  // A label placed right before the list passes its mnemonic on: Alt+N moves the focus to the
  // list.
  w.item(kStatic, u"&Name:", SS_LEFT, 12, 18, 36, 9, -1);
  w.item(kComboBox, u"", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP | WS_GROUP, 50, 16, 140, 80,
         list);
  w.item(kButton, u"&Properties", BS_PUSHBUTTON | WS_TABSTOP, 196, 15, 56, 14, psh2);
  w.item(kStatic, u"Status:", SS_LEFT, 12, 32, 36, 9, -1);
  // The empty texts are filled by showPrinter. SS_NOPREFIX keeps an ampersand in a printer's name
  // or comment from turning into an underline.
  w.item(kStatic, u"", SS_LEFT | SS_NOPREFIX, 50, 32, 140, 9, stc12);
  w.item(kStatic, u"Type:", SS_LEFT, 12, 42, 36, 9, -1);
  w.item(kStatic, u"", SS_LEFT | SS_NOPREFIX, 50, 42, 140, 9, stc11);
  w.item(kStatic, u"Where:", SS_LEFT, 12, 52, 36, 9, -1);
  w.item(kStatic, u"", SS_LEFT | SS_NOPREFIX, 50, 52, 140, 9, stc14);
  w.item(kStatic, u"", SS_LEFT | SS_NOPREFIX, 196, 52, 56, 9, stc13);
}

// The order of the items is also the tab order, and WS_GROUP marks where a group of radio buttons
// starts and ends.
const DLGTEMPLATE* builtInTemplate(TemplateWriter& w) {
  printerGroup(w, cmb4);
  w.item(kButton, u"Print to fi&le", BS_AUTOCHECKBOX | WS_TABSTOP, 196, 34, 60, 12, chx1);
  w.item(kButton, u"Print range", BS_GROUPBOX, 6, 70, 130, 64, -1);
  w.item(kButton, u"&All", BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 12, 82, 60, 12, rad1);
  // Pages comes before Selection on screen although rad3 is the higher id. CheckRadioButton works
  // on the id range rad1 to rad3, so it does not depend on this order.
  w.item(kButton, u"Pa&ges", BS_AUTORADIOBUTTON, 12, 96, 36, 12, rad3);
  w.item(kButton, u"&Selection", BS_AUTORADIOBUTTON, 12, 116, 60, 12, rad2);
  w.item(kStatic, u"&from:", SS_RIGHT, 48, 98, 18, 9, -1);
  // WS_GROUP on this edit ends the radio group, so the arrow keys move among the three choices
  // without reaching the edits.
  w.item(kEdit, u"", ES_NUMBER | WS_BORDER | WS_TABSTOP | WS_GROUP, 68, 96, 24, 12, edt1);
  w.item(kStatic, u"&to:", SS_RIGHT, 94, 98, 12, 9, -1);
  w.item(kEdit, u"", ES_NUMBER | WS_BORDER | WS_TABSTOP, 108, 96, 24, 12, edt2);
  w.item(kButton, u"Copies", BS_GROUPBOX, 142, 70, 116, 64, -1);
  w.item(kStatic, u"Number of &copies:", SS_LEFT, 148, 84, 64, 9, -1);
  w.item(kEdit, u"", ES_NUMBER | WS_BORDER | WS_TABSTOP | WS_GROUP, 216, 82, 32, 12, edt3);
  w.item(kButton, u"C&ollate", BS_AUTOCHECKBOX | WS_TABSTOP, 148, 104, 60, 12, chx2);
  w.item(kButton, u"OK", BS_DEFPUSHBUTTON | WS_GROUP | WS_TABSTOP, 150, 140, 50, 14, IDOK);
  w.item(kButton, u"Cancel", BS_PUSHBUTTON | WS_TABSTOP, 206, 140, 50, 14, IDCANCEL);
  w.item(kButton, u"&Help", BS_PUSHBUTTON | WS_TABSTOP, 6, 140, 50, 14, pshHelp);
  return w.bytes();
}

// Has no page range, copies or print-to-file controls, which is why initialise and accept branch
// off for the setup form before touching those.
const DLGTEMPLATE* builtInSetupTemplate(TemplateWriter& w) {
  printerGroup(w, cmb1);
  w.item(kButton, u"Paper", BS_GROUPBOX, 6, 70, 158, 48, -1);
  w.item(kStatic, u"Si&ze:", SS_LEFT, 12, 84, 30, 9, -1);
  w.item(kComboBox, u"", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP | WS_GROUP, 44, 82, 114, 100,
         cmb2);
  w.item(kStatic, u"&Source:", SS_LEFT, 12, 100, 30, 9, -1);
  w.item(kComboBox, u"", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP | WS_GROUP, 44, 98, 114, 100,
         cmb3);
  w.item(kButton, u"Orientation", BS_GROUPBOX, 170, 70, 88, 48, -1);
  w.item(kButton, u"P&ortrait", BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 176, 82, 76, 12, rad1);
  w.item(kButton, u"L&andscape", BS_AUTORADIOBUTTON, 176, 98, 76, 12, rad2);
  w.item(kButton, u"OK", BS_DEFPUSHBUTTON | WS_GROUP | WS_TABSTOP, 150, 124, 50, 14, IDOK);
  w.item(kButton, u"Cancel", BS_PUSHBUTTON | WS_TABSTOP, 206, 124, 50, 14, IDCANCEL);
  return w.bytes();
}

BOOL runPrintDialog(PRINTDLGA* pd, void* hookParam) {
  // Clears the error of an earlier call, so a caller can tell Cancel (FALSE with error 0) from a
  // failure.
  setCommDlgError(0);
  // The null test comes first because the size is read through the pointer. Larger structures
  // pass, as the size is a lower bound.
  if (pd == nullptr || pd->lStructSize < offsetof(PRINTDLGA, hSetupTemplate)) {
    setCommDlgError(CDERR_STRUCTSIZE);
    return FALSE;
  }
  const bool setup = (pd->Flags & PD_PRINTSETUP) != 0;
  // Just the hook of the form being opened is checked; the other form's flag and pointer do not
  // matter.
  if (setup ? (pd->Flags & PD_ENABLESETUPHOOK) && pd->lpfnSetupHook == nullptr
            : (pd->Flags & PD_ENABLEPRINTHOOK) && pd->lpfnPrintHook == nullptr) {
    setCommDlgError(CDERR_NOHOOK);
    return FALSE;
  }
  PrintDialog d{pd, hookParam, spoolerPrinters()};
  d.setup = setup;
  if (d.printers.empty()) {
    setCommDlgError(PDERR_NODEVICES);
    return FALSE;
  }
  d.chosen = defaultPrinter(d.printers);
  d.givenDevMode = bytesOf(pd->hDevMode);
  std::string named = deviceNameOf(d.givenDevMode);
  if (pd->hDevNames != nullptr) {
    std::vector<BYTE> names = bytesOf(pd->hDevNames);
    if (names.size() > sizeof(DEVNAMES)) {
      DEVNAMES header{};
      std::memcpy(&header, names.data(), sizeof header);
      // The name in hDevNames overrides the one in hDevMode. The offset is compared with the
      // block's size before use, and one that lies outside leaves the earlier name in force.
      if (header.wDeviceOffset < names.size())
        named = reinterpret_cast<const char*>(names.data() + header.wDeviceOffset);
    }
  }
  if (!named.empty()) {
    auto it = std::find_if(d.printers.begin(), d.printers.end(),
                           [&](const Printer& p) { return p.name == named; });
    // A printer the caller named but the spooler does not list ends the call here; the default is
    // not put in its place.
    if (it == d.printers.end()) {
      setCommDlgError(PDERR_PRINTERNOTFOUND);
      return FALSE;
    }
    d.chosen = static_cast<std::size_t>(it - d.printers.begin());
  }
  if (pd->Flags & PD_RETURNDEFAULT) {
    // This mode shows no dialog and allocates new blocks, so both handles must come in null or the
    // caller's blocks would be overwritten.
    if (pd->hDevMode != nullptr || pd->hDevNames != nullptr) {
      setCommDlgError(PDERR_RETDEFFAILURE);
      return FALSE;
    }
    d.chosen = defaultPrinter(d.printers);
    const Printer& p = d.printers[d.chosen];
    // A printer without settings of its own gives a null hDevMode, while the names block is still
    // handed back.
    pd->hDevMode = p.devMode.empty() ? nullptr : intoBlock(nullptr, p.devMode);
    pd->hDevNames = intoBlock(nullptr, devNames(p, true));
    if (pd->Flags & (PD_RETURNDC | PD_RETURNIC))
      pd->hDC = CreateDCA("WINSPOOL", p.name.c_str(), p.port.c_str(),
                          p.devMode.empty() ? nullptr : p.devMode.data());
    return TRUE;
  }
  const DLGTEMPLATE* tmpl = nullptr;
  // Sized to leave 6 units round the content: 6 + 252 + 6 = 264 wide, and below the buttons 124 +
  // 14 + 6 = 144 or 140 + 14 + 6 = 160.
  TemplateWriter builtIn(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 264, setup ? 144 : 160,
                         setup ? u"Print Setup" : u"Print");
  // The caller's template (a handle or a module's resource) for the form shown, or the built-in.
  auto chooseTemplate = [&](DWORD byHandle, HGLOBAL handle, DWORD byName, LPCSTR name,
                            const DLGTEMPLATE* (*own)(TemplateWriter&)) -> const DLGTEMPLATE* {
    // A template handle takes precedence over a template name, and the built-in one is written
    // only when neither flag is set. A null result means the requested template was not found.
    if (pd->Flags & byHandle) {
      auto* t = static_cast<const DLGTEMPLATE*>(GlobalLock(handle));
      GlobalUnlock(handle);
      return t;
    }
    if (pd->Flags & byName) return name != nullptr ? moduleTemplate(pd->hInstance, name) : nullptr;
    return own(builtIn);
  };
  tmpl = setup
             ? chooseTemplate(PD_ENABLESETUPTEMPLATEHANDLE, pd->hSetupTemplate,
                              PD_ENABLESETUPTEMPLATE, pd->lpSetupTemplateName, builtInSetupTemplate)
             : chooseTemplate(PD_ENABLEPRINTTEMPLATEHANDLE, pd->hPrintTemplate,
                              PD_ENABLEPRINTTEMPLATE, pd->lpPrintTemplateName, builtInTemplate);
  if (tmpl == nullptr) {
    setCommDlgError(CDERR_FINDRESFAILURE);
    return FALSE;
  }
  // Passing the address of a local works because the call returns only after the dialog has
  // closed.
  INT_PTR result = DialogBoxIndirectParamA(pd->hInstance, tmpl, pd->hwndOwner, printDialogProc,
                                           reinterpret_cast<LPARAM>(&d));
  if (result == -1) {
    setCommDlgError(CDERR_DIALOGFAILURE);
    return FALSE;
  }
  // Goes by the flag and not by the dialog's result, so a dialog ended by a hook without going
  // through accept does not count as OK.
  return d.accepted ? TRUE : FALSE;
}

}  // namespace
}  // namespace pallux::ui::detail

BOOL WINAPI PrintDlgA(LPPRINTDLGA pd) {
  // Structure and hook parameter are the same here, so a hook sees the caller's own structure.
  return pallux::ui::detail::runPrintDialog(pd, pd);
}

// The wide form shares the layout but for its template name; the blocks it hands back hold the
// ANSI forms of the names and settings, as the device calls of this platform take them.
BOOL WINAPI PrintDlgW(LPPRINTDLGW pd) {
  // Checked here as well, because the copy below reads the structure before runPrintDialog can
  // test it.
  if (pd == nullptr) {
    pallux::ui::detail::setCommDlgError(CDERR_STRUCTSIZE);
    return FALSE;
  }
  PRINTDLGA a{};
  std::memcpy(&a, pd, sizeof a);
  std::string name;
  // A name whose upper bits are zero is a resource number, not a string: 100 >> 16 is 0, so it is
  // passed on unchanged. Converting it would read from address 100.
  if (pd->lpPrintTemplateName != nullptr &&
      (reinterpret_cast<std::uintptr_t>(pd->lpPrintTemplateName) >> 16) != 0) {
    name = pallux::base::wideToAnsi(pd->lpPrintTemplateName);
    // `name` is declared outside the branch so that its text lives until runPrintDialog has
    // returned.
    a.lpPrintTemplateName = name.c_str();
  } else {
    a.lpPrintTemplateName = reinterpret_cast<LPCSTR>(pd->lpPrintTemplateName);
  }
  std::string setupName;
  if (pd->lpSetupTemplateName != nullptr &&
      (reinterpret_cast<std::uintptr_t>(pd->lpSetupTemplateName) >> 16) != 0) {
    setupName = pallux::base::wideToAnsi(pd->lpSetupTemplateName);
    a.lpSetupTemplateName = setupName.c_str();
  } else {
    a.lpSetupTemplateName = reinterpret_cast<LPCSTR>(pd->lpSetupTemplateName);
  }
  BOOL ok = pallux::ui::detail::runPrintDialog(&a, pd);
  // Copied back after failures too, since accept may already have moved or replaced the blocks and
  // the old handles would be stale. The template names are left out because they may point to the
  // local strings.
  pd->hDevMode = a.hDevMode;
  pd->hDevNames = a.hDevNames;
  pd->hDC = a.hDC;
  pd->Flags = a.Flags;
  pd->nFromPage = a.nFromPage;
  pd->nToPage = a.nToPage;
  pd->nCopies = a.nCopies;
  return ok;
}
