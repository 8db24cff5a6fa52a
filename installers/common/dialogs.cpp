/*
 * Runs an installer session from entry to result and gives its dialogs shared window, help, list,
 * path and file services. EnterInstallerWith fills the current session with the caller's names,
 * the kind and what the printer's description file says, then runs the fonts or macros dialog
 * through ShowDialog and returns the change flag found in the session afterwards.
 * ShowInstallerHelp takes its owner window, kind and help file name from that same session, so
 * they have to be set before a dialog asks for help.
 */
#include "installers/common/dialogs.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "installers/common/binding.h"
#include "installers/common/info_file.h"
#include "installers/common/messages.h"
#include "installers/common/res/resource.h"
#include "installers/common/session.h"
#include "installers/common/text.h"
#include "platform/base/strings.h"
#include "platform/fs/path.h"
#include "platform/fs/profile.h"
#include "platform/loader/module.h"
#include "platform/loader/resource.h"
#include "platform/shell/launcher.h"
#include "platform/shell/shellapi.h"
#include "platform/spooler/winspool.h"
#include "platform/ui/common_dialogs/commdlg.h"
#include "platform/ui/common_dialogs/msgbox.h"
#include "platform/ui/resources/winimage.h"

namespace pallux::installers {

// The install templates place the open dialog's own controls at the ids it gives them.
static_assert(IDC_CURRENT_FOLDER == stc1 && IDC_FILE_TYPES_LABEL == stc2 &&
              IDC_FILE_NAME_LABEL == stc3 && IDC_DRIVES_LABEL == stc4 && IDC_FILE_LIST == lst1 &&
              IDC_FOLDERS == lst2 && IDC_FILE_TYPES == cmb1 && IDC_DRIVES == cmb2 &&
              IDC_FILE_NAME == edt1 && IDC_OPEN_NETWORK == psh14 && IDC_OPEN_HELP == pshHelp &&
              IDC_READ_ONLY == chx1);

namespace {

// ShowInstallerHelp only tests the result for null, which keeps a compiled help file from opening
// for that topic. WinHelp files get the topic number itself and do not pass through this table.
const char* pclTopic(int topic) {
  switch (topic) {
    case 2:
      return "%s::/dir/idh_pcl_fonts.htm";
    case 3:
      return "%s::/dir/idh_pcl_macros.htm";
    case 10:
      return "%s::/dir/idh_edit_installed_font.htm";
    case 17:
      return "%s::/dir/idh_edit_installed_macro.htm";
    case 23:
      return "%s::/dir/idh_install_pcl_fonts.htm";
    case 28:
      return "%s::/dir/idh_install_pcl_macros.htm";
    case 36:
      return "%s::/dir/idh_configure.htm";
    case 46:
      return "%s::/dir/idh_font_information.htm";
    case 47:
      return "%s::/dir/idh_macro_information.htm";
    default:
      return nullptr;
  }
}

// There are no macro pages here: topics 3, 17, 28 and 47, which pclTopic knows, give null.
const char* psTopic(int topic) {
  switch (topic) {
    case 2:
      return "%s::/dir/idh_ps_fonts.htm";
    case 10:
      return "%s::/dir/idh_edit_installed_font.htm";
    case 23:
      return "%s::/dir/idh_install_ps_fonts.htm";
    case 36:
      return "%s::/dir/idh_configure.htm";
    case 46:
      return "%s::/dir/idh_font_information.htm";
    default:
      return nullptr;
  }
}

// The folder of this library's file, with its trailing "\".
std::string libraryFolder() {
  char path[MAX_PATH] = {};
  const DWORD n = GetModuleFileNameA(PALLUX_THIS_MODULE(), path, sizeof path);
  if (n == 0 || n >= sizeof path) return {};
  return std::string(FolderOf(path));
}

// List boxes and combo boxes use different message numbers for the same operation, so
// GetSetListItem has to know the control's class before it sends anything.
bool isListBox(HWND control) {
  char name[32] = {};
  GetClassNameA(control, name, sizeof name);
  return base::equalsNoCase(name, "LISTBOX");
}

bool isComboBox(HWND control) {
  char name[32] = {};
  GetClassNameA(control, name, sizeof name);
  return base::equalsNoCase(name, "COMBOBOX");
}

// The session's model number and help file name from the printer's description file, read
// through the spooler's driver information as an INI file.
void readPrinterDescription(Session& session, const InstallerKind& kind) {
  // Cleared first, so that each early return below leaves model 0 and an empty help name, for
  // which ShowInstallerHelp falls back to the kind's default.
  session.model = 0;
  session.helpFile[0] = '\0';
  HANDLE printer = nullptr;
  PRINTER_DEFAULTSA use{nullptr, nullptr, PRINTER_ACCESS_USE};
  if (!OpenPrinterA(session.printer, &printer, &use)) return;
  DWORD needed = 0;
  // This call has no buffer and is expected to fail; it only reports the size needed.
  GetPrinterDriverA(printer, nullptr, 2, nullptr, 0, &needed);
  std::vector<BYTE> info;
  bool ok = false;
  // The driver can change between the size query and the read. A failed read updates the size, and
  // the next of at most three tries uses a buffer of that size.
  for (int tries = 0; tries < 3 && !ok && needed > 0; ++tries) {
    info.assign(needed, 0);
    ok = GetPrinterDriverA(printer, nullptr, 2, info.data(), needed, &needed) != FALSE;
  }
  ClosePrinter(printer);
  if (!ok) return;
  // The structure's string pointers point into the info buffer, so they stay valid after the
  // printer is closed but not beyond the life of that vector.
  const auto* driver = reinterpret_cast<const DRIVER_INFO_2A*>(info.data());
  if (driver->pDataFile == nullptr) return;
  char model[16] = {};
  GetPrivateProfileStringA("General", "ModelID", "", model, sizeof model, driver->pDataFile);
  session.model = ParseInt(model);
  GetPrivateProfileStringA("General", kind.helpKey, "", session.helpFile, sizeof session.helpFile,
                           driver->pDataFile);
}

}  // namespace

const InstallerKind kPclInstaller{"PCLFontInstallerHelp", nullptr, pclTopic, false};
const InstallerKind kPsInstaller{"PSFontInstallerHelp", "pxdt1p.chm", psTopic, true};

INT_PTR ShowDialog(HWND owner, int templateId, DLGPROC proc, LPARAM param) {
  const INT_PTR result =
      DialogBoxParamA(PALLUX_THIS_MODULE(), MAKEINTRESOURCEA(templateId), owner, proc, param);
  // DialogBoxParam returns -1 on failure, so a dialog procedure must not end its dialog with -1,
  // or this message would appear after a dialog that did run.
  if (result == -1)
    ShowMessage(owner, LoadText(IDS_NO_MEMORY), LoadText(IDS_INSTALLER_CAPTION),
                kBoxOk | kBoxSystemModal);
  return result;
}

void CenterDialog(HWND dialog) {
  HWND widest = nullptr;
  LONG widestWidth = -1;
  HWND up = GetParent(dialog);
  // Walks up at most 31 windows. The comparison is strict, so among equally wide windows the one
  // nearest to the dialog wins.
  for (int i = 0; i < 31 && up != nullptr; ++i, up = GetParent(up)) {
    RECT r{};
    GetWindowRect(up, &r);
    if (r.right - r.left > widestWidth) {
      widestWidth = r.right - r.left;
      widest = up;
    }
  }
  RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  if (widest != nullptr) {
    // The windows are compared by their outer width, but the dialog is centred in the client area,
    // converted here to screen coordinates. Without a parent, the whole screen is used.
    GetClientRect(widest, &area);
    POINT origin{area.left, area.top};
    ClientToScreen(widest, &origin);
    area = RECT{origin.x, origin.y, origin.x + area.right - area.left,
                origin.y + area.bottom - area.top};
  }
  RECT own{};
  GetWindowRect(dialog, &own);
  const LONG width = own.right - own.left;
  const LONG height = own.bottom - own.top;
  // In a 1920 by 1080 area, a 400 by 300 dialog gets x = 1520 / 2 = 760 and y = 780 * 2 / 5 = 312,
  // a little above the middle.
  LONG x = area.left + (area.right - area.left - width) / 2;
  LONG y = area.top + (area.bottom - area.top - height) * 2 / 5;
  const LONG screenWidth = GetSystemMetrics(SM_CXSCREEN);
  const LONG screenHeight = GetSystemMetrics(SM_CYSCREEN);
  // The lower limit is applied last, so a dialog larger than the screen starts at 0 and keeps its
  // title bar in reach.
  x = std::max<LONG>(0, std::min(x, screenWidth - width));
  y = std::max<LONG>(0, std::min(y, screenHeight - height));
  SetWindowPos(dialog, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void ShowInstallerHelp(int topic) {
  const Session& session = CurrentSession();
  const InstallerKind& kind = session.kind != nullptr ? *session.kind : kPclInstaller;
  std::string name = session.helpFile;
  // Five characters is the shortest name with a three-letter extension, such as "a.chm". The PCL
  // kind has no default, so without a usable name it shows no help.
  if (name.size() < 5) {
    if (kind.defaultHelp == nullptr) return;
    name = kind.defaultHelp;
  }
  const std::string path = libraryFolder() + name;
  const bool compiled = name.size() >= 3 && base::equalsNoCase(name.substr(name.size() - 3), "chm");
  if (!compiled) {
    // HELP_QUIT tells WinHelp that this owner needs it no longer; the dialogs send -1 when they
    // close.
    if (topic == -1)
      WinHelpA(session.owner, path.c_str(), HELP_QUIT, 0);
    else
      WinHelpA(session.owner, path.c_str(), HELP_CONTEXT, static_cast<ULONG_PTR>(topic));
    return;
  }
  // Topic -1 ends here for compiled help, as the opener runs as a program of its own and is not
  // closed from here.
  const char* topicPath = topic == -1 ? nullptr : kind.topicPath(topic);
  if (topicPath == nullptr) return;
  // The compiled help opens through the desktop's opener with the file as one argument; the
  // topic path cannot be passed to it.
  const auto native = fs::toNative(path);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(native, ec)) return;
  shell::LaunchRequest request;
  request.program = shell::kOpenerProgram;
  request.args = {native.string()};
  request.opener = true;
  shell::launcher().launch(request);
}

void SetWaitCursor(bool wait) {
  SetCursor(LoadCursorA(nullptr, wait ? IDC_WAIT : IDC_ARROW));
}

// The meaning of indexOrBuffer depends on the operation: an index for delete and insert, a text
// buffer for get-selected, and the prefix string for select-prefix. The result is -1 when the
// control is missing or is neither kind of list.
int GetSetListItem(HWND dialog, int control, LPARAM indexOrBuffer, LPCSTR text, int operation) {
  HWND item = GetDlgItem(dialog, control);
  if (item == nullptr) return -1;
  const bool list = isListBox(item);
  if (!list && !isComboBox(item)) return -1;
  const UINT getCurSel = list ? LB_GETCURSEL : CB_GETCURSEL;
  const UINT setCurSel = list ? LB_SETCURSEL : CB_SETCURSEL;
  const UINT deleteString = list ? LB_DELETESTRING : CB_DELETESTRING;
  const UINT addString = list ? LB_ADDSTRING : CB_ADDSTRING;
  const UINT insertString = list ? LB_INSERTSTRING : CB_INSERTSTRING;
  const UINT reset = list ? LB_RESETCONTENT : CB_RESETCONTENT;
  const UINT selectString = list ? LB_SELECTSTRING : CB_SELECTSTRING;
  switch (operation) {
    case kListGetSelected: {
      const int index = static_cast<int>(SendMessageA(item, getCurSel, 0, 0));
      if (index < 0) return -1;
      // The message carries no buffer size, so the caller's buffer must hold the longest item and
      // its terminator. Zero asks for the index alone.
      if (indexOrBuffer != 0)
        SendMessageA(item, list ? LB_GETTEXT : CB_GETLBTEXT, static_cast<WPARAM>(index),
                     indexOrBuffer);
      return index;
    }
    case kListReplaceSelected: {
      // With nothing selected, this just adds the text. In a sorted list the new item may land
      // elsewhere, so the selection goes to the index the add returned.
      const int index = static_cast<int>(SendMessageA(item, getCurSel, 0, 0));
      if (index >= 0) SendMessageA(item, deleteString, static_cast<WPARAM>(index), 0);
      const int added =
          static_cast<int>(SendMessageA(item, addString, 0, reinterpret_cast<LPARAM>(text)));
      SendMessageA(item, setCurSel, static_cast<WPARAM>(added), 0);
      return added;
    }
    case kListDelete:
      return static_cast<int>(
          SendMessageA(item, deleteString, static_cast<WPARAM>(indexOrBuffer), 0));
    case kListEmpty:
      SendMessageA(item, reset, 0, 0);
      return 0;
    case kListAdd:
      return static_cast<int>(SendMessageA(item, addString, 0, reinterpret_cast<LPARAM>(text)));
    case kListInsert:
      return static_cast<int>(SendMessageA(item, insertString, static_cast<WPARAM>(indexOrBuffer),
                                           reinterpret_cast<LPARAM>(text)));
    case kListSelectPrefix:
      // A start index of -1 searches the list from its first item.
      return static_cast<int>(
          SendMessageA(item, selectString, static_cast<WPARAM>(-1), indexOrBuffer));
    default:
      return static_cast<int>(reinterpret_cast<std::intptr_t>(text));
  }
}

std::string SelectedListText(HWND dialog, int control) {
  HWND item = GetDlgItem(dialog, control);
  const int index = static_cast<int>(SendMessageA(item, LB_GETCURSEL, 0, 0));
  if (index < 0) return {};
  const int length = static_cast<int>(SendMessageA(item, LB_GETTEXTLEN, index, 0));
  if (length < 0) return {};
  // LB_GETTEXTLEN leaves out the terminator, hence the extra byte, and may report more than the
  // real length, so the text is trimmed to its terminator afterwards.
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  SendMessageA(item, LB_GETTEXT, index, reinterpret_cast<LPARAM>(text.data()));
  text.resize(std::strlen(text.c_str()));
  return text;
}

std::string ItemText(HWND dialog, int control) {
  // Longer text is cut at 1023 characters.
  char text[1024] = {};
  GetDlgItemTextA(dialog, control, text, sizeof text);
  return text;
}

void EnableItem(HWND dialog, int control, bool on) {
  EnableWindow(GetDlgItem(dialog, control), on ? TRUE : FALSE);
}

void ShowItem(HWND dialog, int control, bool on) {
  ShowWindow(GetDlgItem(dialog, control), on ? SW_SHOW : SW_HIDE);
}

LPSTR SplitPathPcl(LPSTR folder, LPSTR name, LPCSTR path) {
  if (path == nullptr) {
    if (folder != nullptr) folder[0] = '\0';
    if (name != nullptr) name[0] = '\0';
    return name;
  }
  // Only a backslash splits here: "C:\fonts\a.sfp" gives "C:\fonts\" and "a.sfp", while "C:a.sfp"
  // stays whole as the name. A bare "C:" gives two empty parts.
  const char* cut = std::strrchr(path, '\\');
  std::string folderText, nameText;
  if (cut != nullptr) {
    folderText.assign(path, static_cast<std::size_t>(cut - path + 1));
    nameText = cut + 1;
  } else {
    const std::size_t n = std::strlen(path);
    nameText = n > 0 && path[n - 1] == ':' ? std::string() : std::string(path);
  }
  // Both parts were copied out of path first, so folder or name may be the same buffer as path. No
  // sizes are passed; each buffer must hold its part and the terminator.
  if (folder != nullptr) std::memcpy(folder, folderText.c_str(), folderText.size() + 1);
  if (name != nullptr) std::memcpy(name, nameText.c_str(), nameText.size() + 1);
  return name;
}

LPSTR SplitPathPs(LPSTR folder, LPSTR name, LPCSTR path) {
  // Unlike SplitPathPcl, a null path leaves both buffers untouched and returns null.
  if (path == nullptr) return nullptr;
  const std::string_view text(path);
  // A colon splits as well, so "C:a.sfp" gives "C:" and "a.sfp".
  const std::size_t cut = text.find_last_of("\\:");
  const std::string folderText =
      cut == std::string_view::npos ? std::string() : std::string(text.substr(0, cut + 1));
  const std::string nameText =
      cut == std::string_view::npos ? std::string(text) : std::string(text.substr(cut + 1));
  if (folder != nullptr) std::memcpy(folder, folderText.c_str(), folderText.size() + 1);
  if (name != nullptr) std::memcpy(name, nameText.c_str(), nameText.size() + 1);
  return name;
}

int RunHookedOpenDialog(HWND owner, LPSTR path, int room, int templateId, DLGPROC hook,
                        bool longNames) {
  // Starts empty, so the dialog opens with no file name; the caller's path is written only after a
  // choice.
  char file[MAX_PATH] = {};
  OPENFILENAMEA ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = owner;
  ofn.hInstance = PALLUX_THIS_MODULE();
  ofn.lpstrFile = file;
  ofn.nMaxFile = sizeof file;
  ofn.Flags = OFN_ENABLEHOOK | OFN_ENABLETEMPLATE | (longNames ? OFN_LONGNAMES : 0);
  ofn.lpfnHook = reinterpret_cast<LPOFNHOOKPROC>(hook);
  ofn.lpTemplateName = MAKEINTRESOURCEA(templateId);
  // Cancelling and failing both return 0, so the caller cannot tell them apart.
  if (!GetOpenFileNameA(&ofn)) {
    CommDlgExtendedError();
    return 0;
  }
  if (path != nullptr && room > 0) CopyField(path, static_cast<std::size_t>(room), file);
  return 1;
}

int GetFile(HWND owner, LPSTR path, int room, LPCSTR filter, LPCSTR title, DWORD flags) {
  if (path == nullptr || room <= 0 || filter == nullptr || filter[0] == '\0') return 0;
  // The filter's last character separates its parts.
  std::string parts(filter);
  // For "Fonts|*.sfp|" the separator is "|". Each one becomes a null, and the null added after the
  // loop makes the double null that ends a filter list.
  const char separator = parts.back();
  for (char& c : parts)
    if (c == separator) c = '\0';
  parts.push_back('\0');
  OPENFILENAMEA ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = owner;
  ofn.lpstrFilter = parts.c_str();
  ofn.nFilterIndex = 1;
  // The dialog reads this buffer too, as its initial file name, so path must hold a terminated
  // string on entry, if only an empty one.
  ofn.lpstrFile = path;
  ofn.nMaxFile = static_cast<DWORD>(room);
  ofn.lpstrTitle = title;
  ofn.Flags = flags;
  ofn.lpstrDefExt = "pri";
  return GetOpenFileNameA(&ofn) ? 1 : 0;
}

std::string OpenDialogFolder(HWND dialog) {
  std::string folder = ItemText(dialog, IDC_CURRENT_FOLDER);
  if (!folder.empty()) return folder;
  char current[MAX_PATH] = {};
  // When the buffer is too small, the size needed is returned instead, which the range check turns
  // into an empty result.
  const DWORD n = GetCurrentDirectoryA(sizeof current, current);
  return n > 0 && n < sizeof current ? std::string(current) : std::string();
}

UINT FolderChangedMessage() {
  // Registered once; the system gives the same number to whoever registers this string, which is
  // how the hook recognises the dialog's message.
  static const UINT message = RegisterWindowMessageA("commdlg_LBSelChangedNotify");
  return message;
}

int EnterInstallerWith(const InstallerKind& kind, HWND owner, LPCSTR printer, LPCSTR secondName,
                       int which, int flags, DLGPROC fontDialog, DLGPROC macroDialog) {
  Session& session = CurrentSession();
  session.owner = owner;
  // There is one current session, so a call that arrives while a dialog is still up is turned away
  // instead of overwriting its names and flags.
  if (session.open) {
    ShowMessage(owner, LoadText(IDS_ALREADY_RUNNING), LoadText(IDS_PROGRAM_CAPTION),
                kBoxOk | kBoxInformation);
    return 0;
  }
  session.open = true;
  session.kind = &kind;
  CopyField(session.printer, printer != nullptr ? std::string_view(printer) : std::string_view());
  std::string_view second = secondName != nullptr ? std::string_view(secondName) : "";
  // The cut to 63 characters comes before the search for a separator. A name that begins with "."
  // or ":" is kept whole, since cutting there would leave nothing.
  second = second.substr(0, std::min<std::size_t>(second.size(), 63));
  const std::size_t cut = second.find_first_of(".:");
  // "LPT1:" keeps its name, "abc.def" becomes "abc".
  if (cut != std::string_view::npos && cut > 0) second = second.substr(0, cut);
  CopyField(session.secondName, second);
  readPrinterDescription(session, kind);
  session.flags = flags;
  session.changeFlags = 0;
  // Emptied on each entry, so a path from an earlier session cannot carry over to a printer that
  // has none.
  session.infoFile[0] = '\0';
  if (!kind.postscript && session.shared()) {
    char path[512] = {};
    if (GetInfoFile(session.printer, path, sizeof path, 2)) CopyField(session.infoFile, path);
  }
  int result = 0;
  // The value is compared whole, not as bits: 48 runs neither dialog and returns 0.
  if (which == 16 && fontDialog != nullptr) {
    ShowDialog(owner, IDD_FONTS, fontDialog, 0);
    result = session.changeFlags & kChangedFonts;
  } else if (which == 32 && macroDialog != nullptr) {
    ShowDialog(owner, IDD_MACROS, macroDialog, 0);
    result = session.changeFlags & kChangedMacros;
  }
  // A return added above must clear this mark too, or later calls would be refused as already
  // running.
  session.open = false;
  return result;
}

}  // namespace pallux::installers
