// The open and save file dialogs: a dialog with the standard controls (the built-in template,
// or a module's own with OFN_ENABLETEMPLATE) showing the current folder's files that match the
// chosen type, its folders and the drives; the user types or picks a name and presses OK. A hook
// procedure sees every message first, the list selection changes and the name before it is
// accepted.
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>

#include "platform/base/bytes.h"
#include "platform/base/codepage.h"
#include "platform/base/lasterror.h"
#include "platform/fs/attributes.h"
#include "platform/fs/file.h"
#include "platform/fs/find.h"
#include "platform/fs/path.h"
#include "platform/loader/resource.h"
#include "platform/ui/common_dialogs/commdlg_internal.h"
#include "platform/ui/common_dialogs/msgbox.h"
#include "platform/ui/common_dialogs/standard_texts.h"

namespace pallux::ui::detail {
namespace {

// Runs the file dialogs from one ANSI core: runFileDialog checks the caller's structure, prepares
// a FileDialog record and a template, and blocks in a modal dialog. The wide entry points convert
// their texts, call the same core and convert the results back. Inside the dialog, fileDialogProc
// turns control messages into changes of the record's folder and pattern, after which fillLists
// redraws the lists. Pressing OK leads through accept, which checks the name and fills the
// structure by writeResult before the dialog may end. The last failure code and the table of open
// dialogs are kept per thread, and each run resets the code first.
thread_local DWORD lastError = 0;

}  // namespace

// Writes the fixed header in the order the dialog manager reads it. DS_SETFONT is forced because a
// point size and a face name follow the title, and they are read only when that style is set.
TemplateWriter::TemplateWriter(DWORD style, short cx, short cy, const std::u16string& title) {
  dword(style | DS_SETFONT);
  dword(0);
  word(0);  // the item count, filled in at the end
  word(0);
  word(0);
  word(static_cast<WORD>(cx));
  word(static_cast<WORD>(cy));
  word(0);  // no menu
  word(0);  // the dialog class
  text(title);
  word(8);
  text(u"MS Sans Serif");
}

void TemplateWriter::item(WORD classOrdinal, const std::u16string& label, DWORD style, short x,
                          short y, short cx, short cy, int id) {
  // Each item must start on a four-byte boundary, counted here from the start of the template;
  // without the padding the reader would take the wrong bytes for the style.
  align();
  dword(style | WS_CHILD | WS_VISIBLE);
  dword(0);
  for (short v : {x, y, cx, cy}) word(static_cast<WORD>(v));
  word(static_cast<WORD>(id));
  // 0xFFFF announces that the class is given as a number and not as a name.
  word(0xFFFF);
  word(classOrdinal);
  text(label);
  word(0);  // no creation data
  ++count_;
}

// The count sits at offset 8, behind the two four-byte styles. The pointer leads into the writer's
// own vector, so it holds as long as the writer lives and no further item is added.
const DLGTEMPLATE* TemplateWriter::bytes() {
  base::storeLe16(bytes_.data() + 8, static_cast<std::uint16_t>(count_));
  return reinterpret_cast<const DLGTEMPLATE*>(bytes_.data());
}

void TemplateWriter::word(WORD w) {
  base::appendLe16(bytes_, w);
}

void TemplateWriter::dword(DWORD d) {
  base::appendLe32(bytes_, d);
}

void TemplateWriter::text(const std::u16string& s) {
  for (char16_t c : s) word(static_cast<WORD>(c));
  word(0);
}

void TemplateWriter::align() {
  while (bytes_.size() % 4 != 0) bytes_.push_back(0);
}

void setCommDlgError(DWORD error) {
  lastError = error;
}

// The returned bytes belong to the loaded module, so the caller must not free them and the module
// must stay loaded while they are used.
const DLGTEMPLATE* moduleTemplate(HINSTANCE module, LPCSTR name) {
  HRSRC resource = FindResourceA(module, name, RT_DIALOG);
  if (resource == nullptr) return nullptr;
  return static_cast<const DLGTEMPLATE*>(LockResource(LoadResource(module, resource)));
}

namespace {

constexpr WORD kButton = 0x80, kEdit = 0x81, kStatic = 0x82, kListBox = 0x83, kComboBox = 0x85;

// One entry of the file type list; its position matches the entry's position in the combo box.
struct Filter {
  std::string description;
  std::string patterns;  // separated by ';'
};

// The state of one open dialog. It lives on the stack of runFileDialog, which fills the first six
// members by position, so their order must stay in step with that initialiser.
struct FileDialog {
  OPENFILENAMEA* ofn;
  void* hookParam;  // what the hook gets with WM_INITDIALOG (the caller's structure)
  bool save;
  std::vector<Filter> filters;
  // The trailing backslash is relied upon: names are appended directly, and a length of 3, as in
  // "c:\", marks a root.
  std::string folder;   // with a trailing backslash
  std::string pattern;  // the pattern in force
  // The three message numbers come from registering the well-known strings, so a hook that
  // registers the same string gets the same number.
  UINT selChanged = 0;
  UINT fileOk = 0;
  UINT help = 0;
  // Set at the very end of accept, so cancelling and an aborted dialog both count as not accepted.
  bool accepted = false;

  void initialise(HWND dialog);
  // A procedure left in lpfnHook is ignored unless the flag asks for it.
  LPOFNHOOKPROC hook() const { return (ofn->Flags & OFN_ENABLEHOOK) ? ofn->lpfnHook : nullptr; }
};

// Maps each dialog window to its record. A thread handles the messages of its own windows, so a
// table per thread needs no lock.
thread_local DialogRecords<FileDialog> dialogs;

std::string withSlash(std::string folder) {
  if (!folder.empty() && folder.back() != '\\') folder += '\\';
  return folder;
}

bool isFolder(const std::string& path) {
  DWORD a = GetFileAttributesA(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool exists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A name against a wildcard pattern ('*' any run, '?' one character), ignoring case. "*.*"
// takes names without a dot too.
bool matches(const char* pattern, const char* name) {
  // The test runs again at each step of the recursion, so a tail of "*.*" counts too: "a*.*" takes
  // "abc", because after the "a" the rest of the pattern is "*.*".
  if (std::strcmp(pattern, "*.*") == 0) return true;
  if (*pattern == '\0') return *name == '\0';
  // A star first stands for nothing, then takes one more character and tries again. For "*.log"
  // and "a.log" the empty run fails at "a", the star takes it, and ".log" matches the rest.
  if (*pattern == '*')
    return matches(pattern + 1, name) || (*name != '\0' && matches(pattern, name + 1));
  if (*name == '\0') return false;
  if (*pattern != '?' && std::tolower(static_cast<unsigned char>(*pattern)) !=
                             std::tolower(static_cast<unsigned char>(*name)))
    return false;
  return matches(pattern + 1, name + 1);
}

// Tries the patterns of a list in turn until one matches. An empty part, as left by a final ';',
// is skipped.
bool matchesAny(const std::string& patterns, const char* name) {
  std::size_t start = 0;
  while (start <= patterns.size()) {
    std::size_t end = patterns.find(';', start);
    if (end == std::string::npos) end = patterns.size();
    std::string one = patterns.substr(start, end - start);
    // Blanks around a pattern are no part of it ("*.LOG | *.LOG").
    one.erase(0, one.find_first_not_of(' '));
    // For an empty string the search gives npos, and npos + 1 wraps to 0, so the erase is still
    // valid.
    one.erase(one.find_last_not_of(' ') + 1);
    if (!one.empty() && matches(one.c_str(), name)) return true;
    start = end + 1;
  }
  return false;
}

bool hasWildcard(const std::string& text) {
  return text.find_first_of("*?") != std::string::npos;
}

// Joins a typed name to the current folder unless it is a full path already.
std::string resolve(const std::string& folder, const std::string& typed) {
  // A colon in second place is enough for the name to be left as it is.
  if (typed.size() >= 2 && typed[1] == ':') return typed;
  // A name from the root keeps the current drive: "\dos" with the folder "c:\win\" gives "c:\dos".
  if (!typed.empty() && typed[0] == '\\') return folder.substr(0, 2) + typed;
  return folder + typed;
}

// "a\b\..\c" becomes "a\c"; "." parts go.
std::string tidy(const std::string& path) {
  // The path is cut at its backslashes and joined again. Empty parts after the first are dropped,
  // so doubled and trailing backslashes vanish: "c:\a\" gives "c:\a".
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('\\', start);
    if (end == std::string::npos) end = path.size();
    std::string part = path.substr(start, end - start);
    if (part == "..") {
      // The first part, normally the drive, is kept, so ".." at a root stays at the root.
      if (parts.size() > 1) parts.pop_back();
    } else if (part != "." && !(part.empty() && !parts.empty())) {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? "\\" : "") + parts[i];
  // A bare drive gets its backslash back, so "c:\a\.." ends as "c:\" and not as "c:", which would
  // mean the drive's current folder.
  if (out.size() == 2 && out[1] == ':') out += '\\';
  return out;
}

HWND item(HWND dialog, int id) {
  return GetDlgItem(dialog, id);
}

// A module's template may leave out a control; the text is then dropped quietly.
void setText(HWND dialog, int id, const std::string& text) {
  if (HWND c = item(dialog, id)) SetWindowTextA(c, text.c_str());
}

std::string textOf(HWND dialog, int id) {
  HWND c = item(dialog, id);
  if (c == nullptr) return {};
  int n = GetWindowTextLengthA(c);
  std::string s(static_cast<std::size_t>(n) + 1, '\0');
  GetWindowTextA(c, s.data(), n + 1);
  // Cuts the string at the terminator, since the copied text can be shorter than the announced
  // length.
  s.resize(std::strlen(s.c_str()));
  return s;
}

// A path or name and the standard text that follows it, in the dialog's language.
int message(HWND dialog, const std::string& subject, StandardText what, UINT type) {
  char16_t title[256] = u"";
  GetWindowTextW(dialog, title, 256);
  const std::u16string text = base::ansiToWide(subject) + standardText(uiLanguageFor(dialog), what);
  return MessageBoxW(dialog, text.c_str(), title, type);
}

// Without a hook the answer is 0, the same as a hook that lets the dialog go on.
UINT_PTR callHook(FileDialog& d, HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  LPOFNHOOKPROC hook = d.hook();
  return hook != nullptr ? hook(dialog, msg, wParam, lParam) : 0;
}

// The lists of the current folder: its files that match, its folders, the drives.
void fillLists(FileDialog& d, HWND dialog) {
  // The backslash is taken off for display except at a root: "C:\DOS\" is shown as "c:\dos", "C:\"
  // as "c:\". The folder used for searching keeps its form.
  std::string shown = d.folder.size() > 3 ? d.folder.substr(0, d.folder.size() - 1) : d.folder;
  std::transform(shown.begin(), shown.end(), shown.begin(), [](char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  });
  setText(dialog, stc1, shown);
  HWND files = item(dialog, lst1);
  HWND folders = item(dialog, lst2);
  if (files != nullptr) SendMessageA(files, LB_RESETCONTENT, 0, 0);
  if (folders != nullptr) {
    SendMessageA(folders, LB_RESETCONTENT, 0, 0);
    // The way up is offered below a root; changeFolder resolves it through tidy.
    if (d.folder.size() > 3) SendMessageA(folders, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(".."));
  }
  WIN32_FIND_DATAA found{};
  // The search asks for everything and the pattern is applied below, because it may list several
  // wildcards and must not hide folders.
  HANDLE find = FindFirstFileA((d.folder + "*").c_str(), &found);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const char* name = found.cFileName;
      if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        if (folders != nullptr)
          SendMessageA(folders, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
      } else if (files != nullptr && matchesAny(d.pattern, name)) {
        SendMessageA(files, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
      }
    } while (FindNextFileA(find, &found));
    FindClose(find);
  }
  if (HWND drives = item(dialog, cmb2)) {
    SendMessageA(drives, CB_RESETCONTENT, 0, 0);
    for (char letter = 'a'; letter <= 'z'; ++letter) {
      std::string root = std::string(1, letter) + ":\\";
      if (!isFolder(root)) continue;
      std::string entry = std::string(1, letter) + ":";
      // The returned position is used for the selection, so the right drive is marked even in a
      // sorted list.
      auto at = SendMessageA(drives, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.c_str()));
      if (std::tolower(static_cast<unsigned char>(d.folder[0])) == letter)
        SendMessageA(drives, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
    }
  }
}

// The single way to change the folder after the start: tidy takes the trailing backslash off and
// withSlash restores it, which keeps the rule the other functions count on. The pattern must be
// set beforehand, since the lists are refilled here.
void changeFolder(FileDialog& d, HWND dialog, const std::string& folder) {
  d.folder = withSlash(tidy(folder));
  fillLists(d, dialog);
}

// Tells the hook about the selection in a list or combo box. With nothing selected the index is
// -1, so the low word becomes 0xFFFF and the code says there are no items. The hook's answer is
// ignored.
void notifySelection(FileDialog& d, HWND dialog, int id, HWND list, bool combo) {
  auto index = SendMessageA(list, combo ? CB_GETCURSEL : LB_GETCURSEL, 0, 0);
  WORD code = index < 0 ? CD_LBSELNOITEMS : CD_LBSELCHANGE;
  callHook(d, dialog, d.selChanged, static_cast<WPARAM>(id),
           MAKELPARAM(static_cast<WORD>(index), code));
}

// Writes the chosen path into the caller's structure; false when its buffer is too small.
bool writeResult(FileDialog& d, HWND dialog, const std::string& path) {
  OPENFILENAMEA& o = *d.ofn;
  if (o.lpstrFile == nullptr || path.size() + 1 > o.nMaxFile) {
    // The room needed goes into the buffer's first two bytes.
    if (o.lpstrFile != nullptr && o.nMaxFile >= 2) {
      // The size includes the terminator and is capped because two bytes can hold no more than
      // 0xFFFF.
      auto need = static_cast<WORD>(std::min<std::size_t>(path.size() + 1, 0xFFFF));
      std::memcpy(o.lpstrFile, &need, sizeof need);
    }
    setCommDlgError(FNERR_BUFFERTOOSMALL);
    return false;
  }
  std::memcpy(o.lpstrFile, path.c_str(), path.size() + 1);
  std::size_t slash = path.rfind('\\');
  std::size_t nameAt = slash == std::string::npos ? 0 : slash + 1;
  std::size_t dot = path.rfind('.');
  // For "c:\dos\a.txt" the last backslash is at 6 and the dot at 8, so the name starts at 7 and
  // the extension at 9. Without a dot in the name, as in "c:\a.b\file", the extension offset is
  // the path's length and points at the terminator.
  o.nFileOffset = static_cast<WORD>(nameAt);
  o.nFileExtension =
      static_cast<WORD>(dot == std::string::npos || dot < nameAt ? path.size() : dot + 1);
  if (o.lpstrFileTitle != nullptr && o.nMaxFileTitle > 0) {
    std::string name = path.substr(nameAt);
    // A title that does not fit is cut short and still terminated; unlike the path, this is no
    // failure.
    std::size_t n = std::min<std::size_t>(name.size(), o.nMaxFileTitle - 1);
    std::memcpy(o.lpstrFileTitle, name.c_str(), n);
    o.lpstrFileTitle[n] = '\0';
  }
  if (HWND types = item(dialog, cmb1)) {
    auto sel = SendMessageA(types, CB_GETCURSEL, 0, 0);
    // The combo box counts from 0, the structure from 1. With no selection the caller's index
    // stays.
    if (sel >= 0) o.nFilterIndex = static_cast<DWORD>(sel + 1);
  }
  // Both flags are answers as well as inputs, so the old values are cleared before the new ones
  // are set.
  o.Flags &= ~(OFN_READONLY | OFN_EXTENSIONDIFFERENT);
  // A hidden check box does not count, so with OFN_HIDEREADONLY the flag comes back cleared even
  // if the caller had set it.
  if (HWND readOnly = item(dialog, chx1); readOnly != nullptr && IsWindowVisible(readOnly) &&
                                          SendMessageA(readOnly, BM_GETCHECK, 0, 0) == BST_CHECKED)
    o.Flags |= OFN_READONLY;
  if (o.lpstrDefExt != nullptr && strcasecmp(path.c_str() + o.nFileExtension, o.lpstrDefExt) != 0)
    o.Flags |= OFN_EXTENSIONDIFFERENT;
  return true;
}

// OK: a pattern filters the list, a folder is entered, a file name is checked and taken.
void accept(FileDialog& d, HWND dialog) {
  std::string typed = textOf(dialog, edt1);
  typed.erase(0, typed.find_first_not_of(' '));
  typed.erase(typed.find_last_not_of(' ') + 1);
  // Nothing typed, or blanks alone: the dialog stays open without a message.
  if (typed.empty()) return;
  // The full path is split at its last backslash: "..\b.txt" typed in "c:\a\" gives "c:\b.txt",
  // hence the folder "c:\" and the name "b.txt".
  std::string full = tidy(resolve(d.folder, typed));
  std::size_t slash = full.rfind('\\');
  std::string folder = full.substr(0, slash + 1);
  std::string name = full.substr(slash + 1);
  if (hasWildcard(name)) {
    if (!isFolder(folder)) {
      message(dialog, full, StandardText::kPathMissing, MB_OK | MB_ICONEXCLAMATION);
      return;
    }
    // The pattern goes in before changeFolder, whose refill of the file list uses it. It also
    // replaces the one chosen in the type list.
    d.pattern = name;
    setText(dialog, edt1, name);
    changeFolder(d, dialog, folder);
    return;
  }
  if (name.empty() || isFolder(full)) {
    if (isFolder(full)) {
      changeFolder(d, dialog, full);
      setText(dialog, edt1, d.pattern);
    }
    return;
  }
  // This comes after the folder test, so typing the name of an existing folder enters it instead
  // of naming a file with the default extension. The later checks for an existing file see the
  // completed path.
  if (name.find('.') == std::string::npos && d.ofn->lpstrDefExt != nullptr &&
      *d.ofn->lpstrDefExt != '\0')
    full += std::string(".") + d.ofn->lpstrDefExt;
  if (name.find_first_of("<>|\"") != std::string::npos) {
    message(dialog, name, StandardText::kNameNotValid, MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  DWORD flags = d.ofn->Flags;
  if (!isFolder(folder)) {
    message(dialog, full, StandardText::kPathMissing, MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  bool there = exists(full);
  if (!d.save && (flags & OFN_FILEMUSTEXIST) && !there) {
    message(dialog, full, StandardText::kFileNotFound, MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  // Answering anything but yes returns to the dialog. This question is reached for a missing file
  // only when OFN_FILEMUSTEXIST has not already refused it.
  if (!d.save && (flags & OFN_CREATEPROMPT) && !there &&
      message(dialog, full, StandardText::kCreatePrompt, MB_YESNO | MB_ICONQUESTION) != IDYES)
    return;
  if (d.save && (flags & OFN_OVERWRITEPROMPT) && there &&
      message(dialog, full, StandardText::kReplacePrompt, MB_YESNO | MB_ICONEXCLAMATION) != IDYES)
    return;
  // The structure is filled before the hook is asked, so an ANSI caller's hook can read the
  // proposed path there. If the buffer is too small the dialog ends with accepted still false, and
  // the code set by writeResult remains for the caller.
  if (!writeResult(d, dialog, full)) {
    EndDialog(dialog, IDABORT);
    return;
  }
  // The hook may still refuse the name.
  if (callHook(d, dialog, d.fileOk, 0, reinterpret_cast<LPARAM>(d.hookParam)) != 0) return;
  // The program's current folder follows the choice unless the caller forbids it, and it moves
  // only once the hook has agreed.
  if (!(flags & OFN_NOCHANGEDIR)) SetCurrentDirectoryA(folder.c_str());
  d.accepted = true;
  EndDialog(dialog, IDOK);
}

// Prepares the controls and the starting folder and name. It runs before the hook gets
// WM_INITDIALOG, so the hook finds a filled dialog and can change it.
void FileDialog::initialise(HWND dialog) {
  FileDialog& d = *this;
  OPENFILENAMEA& o = *d.ofn;
  if (o.lpstrTitle != nullptr) SetWindowTextA(dialog, o.lpstrTitle);
  if (HWND types = item(dialog, cmb1)) {
    for (const Filter& f : d.filters)
      SendMessageA(types, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(f.description.c_str()));
    // The caller's index counts from 1; 0 selects the first entry.
    SendMessageA(types, CB_SETCURSEL, o.nFilterIndex == 0 ? 0 : o.nFilterIndex - 1, 0);
  }
  if (HWND readOnly = item(dialog, chx1)) {
    if (o.Flags & OFN_HIDEREADONLY) ShowWindow(readOnly, SW_HIDE);
    SendMessageA(readOnly, BM_SETCHECK, (o.Flags & OFN_READONLY) ? BST_CHECKED : BST_UNCHECKED, 0);
  }
  if (HWND help = item(dialog, pshHelp); help != nullptr && !(o.Flags & OFN_SHOWHELP))
    ShowWindow(help, SW_HIDE);
  if (HWND network = item(dialog, psh14)) ShowWindow(network, SW_HIDE);
  // The starting name: its folder part becomes the folder, a pattern becomes the filter.
  std::string initial = o.lpstrFile != nullptr ? o.lpstrFile : "";
  std::string start;
  // The folder part of the starting name is taken relative to this folder and wins if it exists:
  // "c:\docs" with "old\a.txt" starts in "c:\docs\old" and shows "a.txt".
  if (o.lpstrInitialDir != nullptr && *o.lpstrInitialDir != '\0') start = o.lpstrInitialDir;
  if (std::size_t slash = initial.rfind('\\'); slash != std::string::npos) {
    std::string folder =
        tidy(resolve(withSlash(start.empty() ? d.folder : start), initial.substr(0, slash + 1)));
    if (isFolder(folder)) start = folder;
    initial = initial.substr(slash + 1);
  }
  // If the wanted folder does not exist, the current directory set by runFileDialog stays.
  if (!start.empty() && isFolder(tidy(resolve(d.folder, start))))
    d.folder = withSlash(tidy(resolve(d.folder, start)));
  // A starting name such as "*.txt" takes the place of the chosen type's patterns.
  if (hasWildcard(initial)) d.pattern = initial;
  setText(dialog, edt1, initial.empty() ? d.pattern : initial);
  fillLists(d, dialog);
}

// Lets DialogRecords deal with the start, the end and the hook first, then acts on the commands
// that are left. A null state means the result is already decided.
INT_PTR CALLBACK fileDialogProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  INT_PTR result = FALSE;
  FileDialog* state = dialogs.begin(dialog, msg, wParam, lParam, &result);
  if (state == nullptr || msg != WM_COMMAND) return result;
  FileDialog& d = *state;
  int id = LOWORD(wParam);
  WORD code = HIWORD(wParam);
  auto control = reinterpret_cast<HWND>(lParam);
  switch (id) {
    case IDOK:
      accept(d, dialog);
      return TRUE;
    case IDCANCEL:
      EndDialog(dialog, IDCANCEL);
      return TRUE;
    case pshHelp:
      // Help is left to the owner window, which gets the registered message with the dialog and
      // the caller's structure; without an owner the button does nothing.
      if (d.ofn->hwndOwner != nullptr)
        SendMessageA(d.ofn->hwndOwner, d.help, reinterpret_cast<WPARAM>(dialog),
                     reinterpret_cast<LPARAM>(d.hookParam));
      return TRUE;
    case lst1:
      // A click copies the name to the edit field and a double click also accepts it. The copy
      // must come first because accept reads the name from that field.
      if (code == LBN_SELCHANGE || code == LBN_DBLCLK) {
        auto index = SendMessageA(control, LB_GETCURSEL, 0, 0);
        if (index >= 0) {
          char name[MAX_PATH] = "";
          // LB_GETTEXT takes no buffer size, so the length is asked first, and a name that would
          // not fit with its terminator is not fetched.
          if (SendMessageA(control, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0) < MAX_PATH)
            SendMessageA(control, LB_GETTEXT, static_cast<WPARAM>(index),
                         reinterpret_cast<LPARAM>(name));
          setText(dialog, edt1, name);
        }
        notifySelection(d, dialog, lst1, control, false);
        if (code == LBN_DBLCLK) accept(d, dialog);
      }
      return TRUE;
    case lst2:
      // A single click on a folder just selects it; a double click enters it.
      if (code == LBN_DBLCLK) {
        auto index = SendMessageA(control, LB_GETCURSEL, 0, 0);
        char name[MAX_PATH] = "";
        if (index >= 0 &&
            SendMessageA(control, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0) < MAX_PATH) {
          SendMessageA(control, LB_GETTEXT, static_cast<WPARAM>(index),
                       reinterpret_cast<LPARAM>(name));
          // The entry ".." needs no special case: "c:\a\b\" with ".." appended is tidied to
          // "c:\a".
          changeFolder(d, dialog, d.folder + name);
        }
        notifySelection(d, dialog, lst2, control, false);
      }
      return TRUE;
    case cmb1:
      if (code == CBN_SELCHANGE) {
        auto index = SendMessageA(control, CB_GETCURSEL, 0, 0);
        // The position in the combo box is used directly as an index into the filters, so the list
        // must keep the order in which it was filled; a template with a sorting combo box would
        // break this.
        if (index >= 0 && static_cast<std::size_t>(index) < d.filters.size()) {
          d.pattern = d.filters[static_cast<std::size_t>(index)].patterns;
          setText(dialog, edt1, d.pattern);
          fillLists(d, dialog);
        }
        notifySelection(d, dialog, cmb1, control, true);
      }
      return TRUE;
    case cmb2:
      if (code == CBN_SELCHANGE) {
        auto index = SendMessageA(control, CB_GETCURSEL, 0, 0);
        char drive[8] = "";
        if (index >= 0 && SendMessageA(control, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0) < 8)
          SendMessageA(control, CB_GETLBTEXT, static_cast<WPARAM>(index),
                       reinterpret_cast<LPARAM>(drive));
        // An entry such as "c:" is completed to the root "c:\", so changing the drive starts at
        // its top folder.
        if (drive[0] != '\0') changeFolder(d, dialog, std::string(drive) + "\\");
        notifySelection(d, dialog, cmb2, control, true);
      }
      return TRUE;
    default:
      return FALSE;
  }
}

// Adds the standard controls to the caller's writer; the order of the items is also the tab order.
// The returned bytes belong to that writer, which must outlive the dialog's creation. Labels that
// the code does not address get the id -1.
const DLGTEMPLATE* builtInTemplate(bool save, UiLanguage language, TemplateWriter& w) {
  auto text = [language](StandardText t) { return standardText(language, t); };
  w.item(kStatic, text(StandardText::kFileName), SS_LEFT, 6, 6, 90, 9, stc3);
  w.item(kEdit, u"", ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 6, 16, 90, 12, edt1);
  w.item(kListBox, u"", LBS_SORT | LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP, 6, 32, 90, 68,
         lst1);
  w.item(kStatic, text(StandardText::kFolders), SS_LEFT, 110, 6, 92, 9, -1);
  w.item(kStatic, u"", SS_LEFT | SS_NOPREFIX, 110, 16, 92, 9, stc1);
  w.item(kListBox, u"", LBS_SORT | LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP, 110, 32, 92,
         68, lst2);
  w.item(kStatic, text(save ? StandardText::kSaveFileAsType : StandardText::kListFilesOfType),
         SS_LEFT, 6, 104, 90, 9, stc2);
  w.item(kComboBox, u"", CBS_DROPDOWNLIST | WS_VSCROLL | WS_BORDER | WS_TABSTOP, 6, 114, 90, 36,
         cmb1);
  w.item(kStatic, text(StandardText::kDrives), SS_LEFT, 110, 104, 92, 9, stc4);
  w.item(kComboBox, u"", CBS_DROPDOWNLIST | WS_VSCROLL | WS_BORDER | WS_TABSTOP, 110, 114, 92, 68,
         cmb2);
  w.item(kButton, text(StandardText::kOk), BS_DEFPUSHBUTTON | WS_GROUP | WS_TABSTOP, 208, 6, 50, 14,
         IDOK);
  w.item(kButton, text(StandardText::kCancel), BS_PUSHBUTTON | WS_TABSTOP, 208, 24, 50, 14,
         IDCANCEL);
  w.item(kButton, text(StandardText::kHelp), BS_PUSHBUTTON | WS_TABSTOP, 208, 46, 50, 14, pshHelp);
  w.item(kButton, text(StandardText::kReadOnly), BS_AUTOCHECKBOX | WS_TABSTOP, 208, 68, 50, 12,
         chx1);
  return w.bytes();
}

// Reads pairs of null-terminated strings up to an empty one: "Text\0*.txt\0All\0*.*\0\0" gives two
// filters. A null list gives none.
std::vector<Filter> parseFilters(LPCSTR filter) {
  std::vector<Filter> out;
  if (filter == nullptr) return out;
  while (*filter != '\0') {
    Filter f;
    f.description = filter;
    filter += std::strlen(filter) + 1;
    f.patterns = filter;
    out.push_back(f);
    // A last description without patterns leaves the pointer on the list's final null; stepping
    // over it would read past the end.
    if (*filter == '\0') break;
    filter += std::strlen(filter) + 1;
  }
  return out;
}

// Runs one dialog from start to end; TRUE means that a name was accepted. The code is cleared
// first, so a plain cancel leaves 0 and can be told from a failure.
BOOL runFileDialog(OPENFILENAMEA* ofn, void* hookParam, bool save) {
  setCommDlgError(0);
  if (ofn == nullptr || ofn->lStructSize < sizeof(OPENFILENAMEA) - 3 * sizeof(void*)) {
    setCommDlgError(CDERR_STRUCTSIZE);
    return FALSE;
  }
  if ((ofn->Flags & OFN_ENABLEHOOK) && ofn->lpfnHook == nullptr) {
    setCommDlgError(CDERR_NOHOOK);
    return FALSE;
  }
  // With no filters in the structure the pattern "*.*" stays in force and every file is listed.
  FileDialog d{ofn, hookParam, save, parseFilters(ofn->lpstrFilter), {}, "*.*"};
  char current[MAX_PATH] = "";
  GetCurrentDirectoryA(sizeof current, current);
  d.folder = withSlash(current);
  if (!d.filters.empty()) {
    DWORD index = ofn->nFilterIndex == 0 ? 1 : ofn->nFilterIndex;
    // An index beyond the list falls back to the first entry: 7 with three filters becomes 1. The
    // corrected value is written back because initialise selects the combo box entry from it.
    if (index > d.filters.size()) index = 1;
    ofn->nFilterIndex = index;
    d.pattern = d.filters[index - 1].patterns;
  }
  d.selChanged = RegisterWindowMessageA(LBSELCHSTRINGA);
  d.fileOk = RegisterWindowMessageA(FILEOKSTRINGA);
  d.help = RegisterWindowMessageA(HELPMSGSTRINGA);
  const DLGTEMPLATE* tmpl = nullptr;
  // The built-in dialog speaks the language of the program that opens it.
  const UiLanguage language =
      uiLanguageFor(ofn->hwndOwner, (ofn->Flags & OFN_ENABLETEMPLATE) ? ofn->hInstance : nullptr);
  // The writer is made here and not in the branch that uses it, so its bytes are still there when
  // the dialog is created.
  TemplateWriter builtIn(
      WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 264, 134,
      standardText(language, save ? StandardText::kSaveAsTitle : StandardText::kOpenTitle));
  if (ofn->Flags & OFN_ENABLETEMPLATEHANDLE) {
    // With this flag hInstance is read as a pointer to the template's bytes, so no resource is
    // looked up.
    tmpl = reinterpret_cast<const DLGTEMPLATE*>(ofn->hInstance);
  } else if (ofn->Flags & OFN_ENABLETEMPLATE) {
    if (ofn->lpTemplateName == nullptr) {
      setCommDlgError(CDERR_NOTEMPLATE);
      return FALSE;
    }
    tmpl = moduleTemplate(ofn->hInstance, ofn->lpTemplateName);
    if (tmpl == nullptr) {
      setCommDlgError(CDERR_FINDRESFAILURE);
      return FALSE;
    }
  } else {
    tmpl = builtInTemplate(save, language, builtIn);
  }
  // With a template handle, hInstance is the template, no module.
  HINSTANCE module = (ofn->Flags & OFN_ENABLETEMPLATEHANDLE) ? nullptr : ofn->hInstance;
  // The call returns when the dialog has ended, so the pointer to the local record stays valid for
  // the dialog's whole life.
  INT_PTR result = DialogBoxIndirectParamA(module, tmpl, ofn->hwndOwner, fileDialogProc,
                                           reinterpret_cast<LPARAM>(&d));
  // The result -1 means that the dialog could not be run. An IDABORT from accept passes by, so its
  // more exact code is not overwritten.
  if (result == -1) {
    setCommDlgError(CDERR_DIALOGFAILURE);
    return FALSE;
  }
  return d.accepted ? TRUE : FALSE;
}

// The wide form runs the ANSI one on converted copies of its texts.
std::string narrow(LPCWSTR text) {
  return text == nullptr ? std::string() : base::wideToAnsi(text);
}

// Converts string by string, because a plain conversion would stop at the first null. Each
// terminator and the final empty string are put back for parseFilters.
std::string narrowList(LPCWSTR list) {
  std::string out;
  if (list == nullptr) return out;
  while (*list != u'\0') {
    std::u16string one(list);
    out += base::wideToAnsi(one);
    out += '\0';
    list += one.size() + 1;
  }
  out += '\0';
  return out;
}

// Copies as much as fits and terminates it; a missing or zero-sized buffer is left alone.
void widenInto(const char* text, LPWSTR out, DWORD room) {
  if (out == nullptr || room == 0) return;
  std::u16string wide = base::ansiToWide(text);
  std::size_t n = std::min<std::size_t>(wide.size(), room - 1);
  std::copy_n(wide.data(), n, out);
  out[n] = u'\0';
}

// Builds an ANSI structure on local buffers, runs the shared dialog and copies the results back on
// success. After a failure the caller's structure keeps its old values.
BOOL runWide(OPENFILENAMEW* w, bool save) {
  if (w == nullptr) {
    setCommDlgError(CDERR_STRUCTSIZE);
    return FALSE;
  }
  std::string filter = narrowList(w->lpstrFilter), initialDir = narrow(w->lpstrInitialDir),
              title = narrow(w->lpstrTitle), defExt = narrow(w->lpstrDefExt);
  std::string file = narrow(w->lpstrFile);
  // Room for a name in the process's code page (up to two bytes a character).
  std::string fileBuffer(std::max<std::size_t>(w->nMaxFile * 2, file.size() + 1), '\0');
  // The starting name goes into the buffer, since lpstrFile is both input and output. The buffer
  // is at least long enough for it, even when nMaxFile is smaller.
  std::copy(file.begin(), file.end(), fileBuffer.begin());
  std::string titleBuffer(w->nMaxFileTitle * 2 + 1, '\0');
  // A name whose value fits in 16 bits is a resource number and not a pointer; it must be passed
  // on unread.
  std::string templateName = (reinterpret_cast<std::uintptr_t>(w->lpTemplateName) >> 16) != 0
                                 ? narrow(w->lpTemplateName)
                                 : std::string();
  OPENFILENAMEA a{};
  a.lStructSize = sizeof a;
  a.hwndOwner = w->hwndOwner;
  a.hInstance = w->hInstance;
  // Null pointers stay null, because the dialog treats a missing text differently from an empty
  // one.
  a.lpstrFilter = w->lpstrFilter != nullptr ? filter.c_str() : nullptr;
  a.nFilterIndex = w->nFilterIndex;
  a.lpstrFile = w->lpstrFile != nullptr ? fileBuffer.data() : nullptr;
  a.nMaxFile = static_cast<DWORD>(fileBuffer.size());
  a.lpstrFileTitle = w->lpstrFileTitle != nullptr ? titleBuffer.data() : nullptr;
  a.nMaxFileTitle = static_cast<DWORD>(titleBuffer.size());
  a.lpstrInitialDir = w->lpstrInitialDir != nullptr ? initialDir.c_str() : nullptr;
  a.lpstrTitle = w->lpstrTitle != nullptr ? title.c_str() : nullptr;
  a.Flags = w->Flags;
  a.lpstrDefExt = w->lpstrDefExt != nullptr ? defExt.c_str() : nullptr;
  a.lCustData = w->lCustData;
  a.lpfnHook = w->lpfnHook;
  a.lpTemplateName =
      templateName.empty() ? reinterpret_cast<LPCSTR>(w->lpTemplateName) : templateName.c_str();
  // The wide structure goes along as the hook's parameter, so the hook gets the structure its own
  // program passed and not this temporary copy.
  BOOL ok = runFileDialog(&a, w, save);
  if (!ok) return FALSE;
  std::u16string path = base::ansiToWide(a.lpstrFile);
  // The ANSI buffer is twice as large, so the length is checked again in wide characters: with
  // nMaxFile 10, a path of 12 plain letters fits the 20 bytes but needs 13 characters here.
  if (path.size() + 1 > w->nMaxFile) {
    setCommDlgError(FNERR_BUFFERTOOSMALL);
    return FALSE;
  }
  widenInto(a.lpstrFile, w->lpstrFile, w->nMaxFile);
  widenInto(titleBuffer.c_str(), w->lpstrFileTitle, w->nMaxFileTitle);
  w->nFilterIndex = a.nFilterIndex;
  w->Flags = a.Flags;
  // The offsets were counted in bytes, so the text before each is widened and measured. With a
  // two-byte character as the folder name in "c:\?\a.txt", the file name starts at byte 6 but at
  // character 5.
  w->nFileOffset =
      static_cast<WORD>(base::ansiToWide(std::string(a.lpstrFile, a.nFileOffset)).size());
  w->nFileExtension =
      static_cast<WORD>(base::ansiToWide(std::string(a.lpstrFile, a.nFileExtension)).size());
  return TRUE;
}

}  // namespace
}  // namespace pallux::ui::detail

using namespace pallux::ui::detail;

// The caller's structure serves both as the dialog's data and as the hook's parameter.
BOOL WINAPI GetOpenFileNameA(LPOPENFILENAMEA ofn) {
  return runFileDialog(ofn, ofn, false);
}

BOOL WINAPI GetSaveFileNameA(LPOPENFILENAMEA ofn) {
  return runFileDialog(ofn, ofn, true);
}

BOOL WINAPI GetOpenFileNameW(LPOPENFILENAMEW ofn) {
  return runWide(ofn, false);
}

BOOL WINAPI GetSaveFileNameW(LPOPENFILENAMEW ofn) {
  return runWide(ofn, true);
}

// Gives the code of the calling thread's last dialog; reading it does not clear it.
DWORD WINAPI CommDlgExtendedError() {
  return lastError;
}
