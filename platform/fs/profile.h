// INI files (private profiles and WIN.INI) with Windows semantics. A file name without a folder
// names the file in the Windows folder. Files are ANSI bytes kept as they are; writes are
// atomic and serialised across threads and processes, and keep the file's other lines.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/wintypes.h"

// A null section lists the section names, a null key the keys of the section: each
// zero-terminated, then one more zero. Returns the characters copied without the final zero;
// room - 2 when a list was cut, room - 1 when a value was cut.
PALLUX_EXPORT DWORD WINAPI GetPrivateProfileStringA(LPCSTR appName, LPCSTR keyName,
                                                    LPCSTR defaultString, LPSTR returnedString,
                                                    DWORD size, LPCSTR fileName);
PALLUX_EXPORT DWORD WINAPI GetPrivateProfileStringW(LPCWSTR appName, LPCWSTR keyName,
                                                    LPCWSTR defaultString, LPWSTR returnedString,
                                                    DWORD size, LPCWSTR fileName);
PALLUX_EXPORT UINT WINAPI GetPrivateProfileIntA(LPCSTR appName, LPCSTR keyName, INT defaultValue,
                                                LPCSTR fileName);
PALLUX_EXPORT UINT WINAPI GetPrivateProfileIntW(LPCWSTR appName, LPCWSTR keyName, INT defaultValue,
                                                LPCWSTR fileName);
// The section's "key=value" lines (and other non-comment lines), each zero-terminated, then
// one more zero.
PALLUX_EXPORT DWORD WINAPI GetPrivateProfileSectionA(LPCSTR appName, LPSTR returnedString,
                                                     DWORD size, LPCSTR fileName);
PALLUX_EXPORT DWORD WINAPI GetPrivateProfileSectionNamesA(LPSTR returnBuffer, DWORD size,
                                                          LPCSTR fileName);
// A null key deletes the section, a null value deletes the key.
PALLUX_EXPORT BOOL WINAPI WritePrivateProfileStringA(LPCSTR appName, LPCSTR keyName, LPCSTR string,
                                                     LPCSTR fileName);
PALLUX_EXPORT BOOL WINAPI WritePrivateProfileStringW(LPCWSTR appName, LPCWSTR keyName,
                                                     LPCWSTR string, LPCWSTR fileName);
// Replaces the section's lines with the zero-separated, double-zero-terminated list given (a
// null list deletes the section).
PALLUX_EXPORT BOOL WINAPI WritePrivateProfileSectionA(LPCSTR appName, LPCSTR string,
                                                      LPCSTR fileName);

// WIN.INI in the Windows folder.
PALLUX_EXPORT DWORD WINAPI GetProfileStringA(LPCSTR appName, LPCSTR keyName, LPCSTR defaultString,
                                             LPSTR returnedString, DWORD size);
PALLUX_EXPORT DWORD WINAPI GetProfileStringW(LPCWSTR appName, LPCWSTR keyName,
                                             LPCWSTR defaultString, LPWSTR returnedString,
                                             DWORD size);
PALLUX_EXPORT UINT WINAPI GetProfileIntA(LPCSTR appName, LPCSTR keyName, INT defaultValue);
PALLUX_EXPORT BOOL WINAPI WriteProfileStringA(LPCSTR appName, LPCSTR keyName, LPCSTR string);
PALLUX_EXPORT BOOL WINAPI WriteProfileStringW(LPCWSTR appName, LPCWSTR keyName, LPCWSTR string);

namespace pallux::fs {

class IniText;

// One profile file read once, for a reader of many of its keys: its lookups answer as the profile
// calls above would from the file as it was read, without looking at the file again.
class PALLUX_API ProfileFile {
 public:
  // An empty file.
  ProfileFile();
  // The file the profile calls read for this name (null: WIN.INI); a missing or unreadable file
  // reads as empty.
  static ProfileFile read(const char* fileName);

  bool hasSection(std::string_view section) const;
  // The key names of the section as the file spells them (duplicates included); empty when the
  // section is missing.
  std::vector<std::string> keyNames(std::string_view section) const;
  // GetPrivateProfileStringA's value: blanks trimmed, one pair of matching quotes removed; none
  // when the key is missing.
  std::optional<std::string> value(std::string_view section, std::string_view key) const;
  // GetPrivateProfileIntA's answer.
  UINT number(std::string_view section, std::string_view key, INT defaultValue) const;

 private:
  explicit ProfileFile(std::shared_ptr<const IniText> text);
  std::shared_ptr<const IniText> text_;
};

}  // namespace pallux::fs
