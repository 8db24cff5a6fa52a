// The services every installer dialog uses: the dialog runner, centring, help, the hourglass,
// list-box and combo-box operations, path splitting and the file dialogs. Each library names
// its help key, default help file and topic table in the session's kind.
#pragma once

#include <string>

#include "platform/base/wintypes.h"
#include "platform/ui/core/winuser.h"

namespace pallux::installers {

// What tells the two installer libraries apart where they share code.
struct InstallerKind {
  const char* helpKey;      // [General] key of the help file name in the printer description
  const char* defaultHelp;  // used when that name is shorter than five characters; null: none
  // Compiled help topic paths ("%s::/dir/...") by topic number; null where there is none.
  const char* (*topicPath)(int topic);
  bool postscript;  // t1fontd
};
extern const InstallerKind kPclInstaller;
extern const InstallerKind kPsInstaller;

// Runs a modal dialog from the library's templates; when the dialog cannot be created, shows
// string 1 with caption 687, system-modal, and returns -1.
INT_PTR ShowDialog(HWND owner, int templateId, DLGPROC proc, LPARAM param);

// Centres the dialog in the widest window of its owner chain, at two fifths of the free height,
// kept on the screen.
void CenterDialog(HWND dialog);

// Opens help at a topic for the session's kind; -1 closes it.
void ShowInstallerHelp(int topic);

// The hourglass while work runs; the normal cursor again when it ends.
void SetWaitCursor(bool wait);

// List-box and combo-box operations (getSetListItem).
int GetSetListItem(HWND dialog, int control, LPARAM indexOrBuffer, LPCSTR text, int operation);
constexpr int kListGetSelected = 1;
constexpr int kListReplaceSelected = 2;
constexpr int kListDelete = 3;
constexpr int kListEmpty = 4;
constexpr int kListAdd = 5;
constexpr int kListInsert = 6;
constexpr int kListSelectPrefix = 7;

// The selected item's text of a list box; empty when none is selected.
std::string SelectedListText(HWND dialog, int control);
std::string ItemText(HWND dialog, int control);
void EnableItem(HWND dialog, int control, bool on);
void ShowItem(HWND dialog, int control, bool on);

// fontvault's and t1fontd's path splitting (_splitPath@12): the name returned, folder and name
// written where given.
LPSTR SplitPathPcl(LPSTR folder, LPSTR name, LPCSTR path);
LPSTR SplitPathPs(LPSTR folder, LPSTR name, LPCSTR path);

// The system's open-file dialog over a filter whose last character is its separator
// (_getFile@24); 1 when a file was chosen.
int GetFile(HWND owner, LPSTR path, int room, LPCSTR filter, LPCSTR title, DWORD flags);
// The open-file dialog with one of the library's templates and a hook; 1 when it ended with a
// file chosen.
int RunHookedOpenDialog(HWND owner, LPSTR path, int room, int templateId, DLGPROC hook,
                        bool longNames);

// The folder an open dialog shows (its current-folder text), else the process's current folder.
std::string OpenDialogFolder(HWND dialog);

// The registered message the folder and drive lists send the hook when the folder changed.
UINT FolderChangedMessage();

// The about box (IDD_ABOUT), in dialogs/about_dialog.cpp.
INT_PTR CALLBACK AboutInstDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);

// EnterInstaller for the library of that kind: which 16 runs the fonts dialog, which 32 (when
// macroDialog is given) the macros dialog; the change flag of that kind is the result.
int EnterInstallerWith(const InstallerKind& kind, HWND owner, LPCSTR printer, LPCSTR secondName,
                       int which, int flags, DLGPROC fontDialog, DLGPROC macroDialog);

}  // namespace pallux::installers
