// The event log: one file per category (all three default to the same file), its path kept in
// the user's settings under "Statwatch" by the category's name. Each entry is the time of
// writing, the event's short description lines and an empty line, in the ANSI code page.
// Several monitors (one per printer, possibly of several users) append to the same file: each
// append holds a machine-wide lock named by the file, and a file past its size limit is moved to
// one backup beside it before the next entry, so that the history is not lost.
#pragma once

#include <string>
#include <vector>

#include "monitor/src/settings_library.h"
#include "platform/base/wintypes.h"
#include "platform/framework/cstring.h"

namespace pallux::monitor {

constexpr DWORD kLogSizeLimit = 10240;

// The category's log path from the user settings; when there is none, the default
// "<application data>\Orvane Imaging Group\$pDriver\SWG.LOG" is made (folder included) and
// stored. Empty when neither is known.
CString GetLogFilePath(const SWG_SettingsLibrary& settings, const CString& categoryName);
void SetLogFilePath(const SWG_SettingsLibrary& settings, const CString& categoryName,
                    const CString& path);

// The backup a full log is moved to: the path with ".bak" appended.
std::string LogBackupPath(const std::string& path);

// Appends one entry written at the moment `now` (seconds since 1970); false on any file error
// (the debug text "Exception in logging file" is written; the user is not told).
bool AppendLogEntry(const std::string& path, const std::vector<CString>& lines, LONGLONG now);

// Opens a file for writing: an existing file shared for reading and writing, else its folder is
// made with every missing parent and the file opened or created so that every user of the
// machine may read and write it. INVALID_HANDLE_VALUE on failure.
HANDLE OpenOrCreateShared(const std::string& path);

// Folder (before the last backslash) and name (after it); a path without a backslash has
// neither.
void SplitFolderAndName(const std::string& path, std::string* folder, std::string* name);
// Makes the folder with every missing parent.
bool CreateFolderTree(const std::string& folder);

}  // namespace pallux::monitor
