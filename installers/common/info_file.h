// The printer information file (".pri") of shared mode: the list of printer-disk fonts and
// macros kept in a folder every computer reaches, beside the metric files of those fonts, with
// a change counter per list. Each computer mirrors it into its queue's printer data and refuses
// to change the printer's disk while its copy is out of date. Also the INI enumeration and the
// entry parsers that the library exports.
#pragma once

#include <string>

#include "installers/common/records.h"
#include "platform/base/wintypes.h"

namespace pallux::installers {

// Item operations.
constexpr int kUpdateResident = 4;
constexpr int kUpdateAdd = 256;
constexpr int kUpdateDelete = 512;
constexpr int kUpdateChange = 1024;
constexpr int kUpdateClearMarker = 2048;

// Counters wrap at this value.
constexpr int kCounterModulo = 32767;

// The "Local" (which 1) or "Global" (else) path of the printer's information file, only when the
// file exists; a missing file shows a warning. 1 when a path was found.
int GetInfoFile(const char* printer, char* out, int room, int which);

int UpdateInfoFont(const char* printer, const char* secondName, const FontRecord* item,
                   const FontRecord* newRecord, int operation);
int UpdateInfoMacro(const char* printer, const char* secondName, const MacroRecord* item,
                    const MacroRecord* newRecord, int operation);

// Copies the file's lists into the printer data (replacing the printer-disk lists) and takes
// over its counters.
int SyncFromInfoFile(const char* printer);

// Copies every metric file that the file's [Fonts] names from the file's folder into the
// printer-disk font folder (the Configure and Update actions do this before synchronising).
int CopyInfoFileMetrics(const char* infoFile);

// What OK of the Configure dialog does with the chosen file (null or empty: "Aucun"): 1 when
// the dialog may end, 0 when it stays open (the reason was shown). The lists of printer-disk
// items are cleared and filled again from the chosen file.
int ApplyInfoFileChoice(HWND owner, const char* printer, const char* path);

// The Update action of the fonts and macros dialogs: the metric files (fonts) copied from the
// file's folder, then the synchronisation, and its box.
int UpdateFromInfoFile(HWND owner, const char* printer, int what);

// The test before downloading, changing or deleting a printer-disk item in shared mode: 1 go
// on, 0 refused (with its message, after a synchronisation when the counters differ).
int CheckCounters(HWND owner, int what, UINT refusalMessage);

// The exported INI functions.
HANDLE InitEnumIniEntries(const char* file, const char* section);
int EnumIniEntries(HANDLE handle, char* key, int keyRoom, char* value, int valueRoom);
void EndEnumIniEntries(HANDLE handle);
int ParseFontIniEntry(const char* key, char* value, FontRecord* out);
int ParseMacroIniEntry(const char* key, char* value, MacroRecord* out);
int ParseCartIniEntry(const char* key, const char* value, FontRecord* out);

}  // namespace pallux::installers
