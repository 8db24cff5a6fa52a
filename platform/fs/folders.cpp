/*
 * Reports the Windows, system, temp and app-data folders as paths on drive C: and tries to create
 * the native folder behind a path before returning it. The directory getters share one pattern:
 * ensureFolder, then copyOut for the size rules. GetTempFileNameA either just forms a name or
 * reserves one by creating an empty file, drawing numbers from a counter shared by the whole
 * process. SHGetFolderPathA builds the per-user paths from userName().
 */
#include "platform/fs/folders.h"

#include <pwd.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

#include "platform/base/codepage.h"
#include "platform/base/lasterror.h"
#include "platform/fs/path.h"

namespace {

// Copies with the Windows size rules: length without terminator when it fits, else the room
// needed with it.
template <typename Char>
UINT copyOut(const std::basic_string<Char>& text, Char* buffer, UINT size) {
  // "C:\WINDOWS" has 10 characters: with size 11 it is copied and 10 returned; with size 10 or a
  // null buffer nothing is written and 11 returned. Sizes count characters, not bytes, for the
  // wide versions too.
  if (buffer == nullptr || text.size() + 1 > size) return static_cast<UINT>(text.size() + 1);
  std::memcpy(buffer, text.c_str(), (text.size() + 1) * sizeof(Char));
  return static_cast<UINT>(text.size());
}

// Creates the folder behind a Windows path (the drive mapping) on demand.
void ensureFolder(const char* windowsPath) {
  std::error_code ec;
  // The error is dropped on purpose of the signature: callers return the path even when the folder
  // could not be created.
  std::filesystem::create_directories(pallux::fs::toNative(windowsPath), ec);
}

// The account name as one path component: separators and ".." cannot lead elsewhere.
std::string userName() {
  std::string name;
  // The account database comes first; USER is consulted when it has no name for this user id.
  if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_name != nullptr)
    name = pw->pw_name;
  else if (const char* user = std::getenv("USER"); user != nullptr)
    name = user;
  // Without the cast, bytes from 0x80 up would be negative where char is signed and would be
  // replaced as control characters.
  for (char& c : name)
    if (c == '\\' || c == '/' || c == ':' || static_cast<unsigned char>(c) < 0x20) c = '_';
  if (name.empty() || name == "." || name == "..") name = "User";
  return name;
}

// The wide getters repeat these paths as u"" literals, so a change here must be made there as
// well.
constexpr const char* kWindows = "C:\\WINDOWS";
constexpr const char* kSystem = "C:\\WINDOWS\\system32";
constexpr const char* kTemp = "C:\\WINDOWS\\Temp\\";

}  // namespace

UINT WINAPI GetWindowsDirectoryA(LPSTR buffer, UINT size) {
  ensureFolder(kWindows);
  return copyOut(std::string(kWindows), buffer, size);
}

UINT WINAPI GetWindowsDirectoryW(LPWSTR buffer, UINT size) {
  ensureFolder(kWindows);
  return copyOut(std::u16string(u"C:\\WINDOWS"), buffer, size);
}

UINT WINAPI GetSystemDirectoryA(LPSTR buffer, UINT size) {
  ensureFolder(kSystem);
  return copyOut(std::string(kSystem), buffer, size);
}

UINT WINAPI GetSystemDirectoryW(LPWSTR buffer, UINT size) {
  ensureFolder(kSystem);
  return copyOut(std::u16string(u"C:\\WINDOWS\\system32"), buffer, size);
}

DWORD WINAPI GetTempPathA(DWORD bufferLength, LPSTR buffer) {
  ensureFolder(kTemp);
  return copyOut(std::string(kTemp), buffer, bufferLength);
}

DWORD WINAPI GetTempPathW(DWORD bufferLength, LPWSTR buffer) {
  ensureFolder(kTemp);
  return copyOut(std::u16string(u"C:\\WINDOWS\\Temp\\"), buffer, bufferLength);
}

UINT WINAPI GetTempFileNameA(LPCSTR pathName, LPCSTR prefixString, UINT unique,
                             LPSTR tempFileName) {
  if (pathName == nullptr || tempFileName == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string folder = pathName;
  // An empty folder stays empty, so the name is then formed without any folder part.
  if (!folder.empty() && folder.back() != '\\' && folder.back() != '/') folder += '\\';
  std::string prefix = prefixString != nullptr ? std::string(prefixString).substr(0, 3) : "";
  auto nameFor = [&](UINT number) {
    char hex[16];
    // The low 16 bits make the name: prefix "abcd" and number 0x12345 give "abc2345.TMP".
    std::snprintf(hex, sizeof hex, "%X", number & 0xFFFFu);
    return folder + prefix + hex + ".TMP";
  };
  // A number chosen by the caller is only formatted; neither the folder nor an existing file of
  // that name is checked.
  if (unique != 0) {
    std::string name = nameFor(unique);
    // The caller's buffer is expected to hold MAX_PATH characters, so a longer name is refused
    // before the copy.
    if (name.size() + 1 > MAX_PATH) {
      SetLastError(ERROR_BUFFER_OVERFLOW);
      return 0;
    }
    std::memcpy(tempFileName, name.c_str(), name.size() + 1);
    return unique & 0xFFFFu;
  }
  auto folderNative = pallux::fs::toNative(pathName);
  std::error_code ec;
  if (!std::filesystem::is_directory(folderNative, ec)) {
    SetLastError(ERROR_DIRECTORY);
    return 0;
  }
  // Start from a value that differs between processes, then take the first free name; the
  // exclusive create makes the choice safe against other creators.
  static std::atomic<UINT> counter{static_cast<UINT>(::getpid())};
  // 0x10000 draws cover the 16-bit range once if no other thread is drawing from the counter;
  // after that the search gives up.
  for (int attempt = 0; attempt < 0x10000; ++attempt) {
    UINT number = (counter.fetch_add(1) & 0xFFFFu);
    // 0 is the failure result, so it can never be handed out as a number.
    if (number == 0) continue;
    std::string name = nameFor(number);
    if (name.size() + 1 > MAX_PATH) {
      SetLastError(ERROR_BUFFER_OVERFLOW);
      return 0;
    }
    auto native = pallux::fs::toNative(name);
    FILE* f = std::fopen(native.c_str(), "wx");
    if (f != nullptr) {
      std::fclose(f);
      std::memcpy(tempFileName, name.c_str(), name.size() + 1);
      return number;
    }
    // Only a taken name is worth another number; other errors would most likely recur, so they end
    // the search.
    if (errno != EEXIST) {
      SetLastError(errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_PATH_NOT_FOUND);
      return 0;
    }
  }
  SetLastError(ERROR_FILE_EXISTS);
  return 0;
}

HRESULT WINAPI SHGetFolderPathA(HWND owner, int folder, HANDLE token, DWORD flags, LPSTR path) {
  if (path == nullptr) return E_INVALIDARG;
  std::string text;
  // The create flag is masked off because the folder is created with or without it.
  switch (folder & ~CSIDL_FLAG_CREATE) {
    case CSIDL_APPDATA:
      text = "C:\\Users\\" + userName() + "\\AppData\\Roaming";
      break;
    case CSIDL_LOCAL_APPDATA:
      text = "C:\\Users\\" + userName() + "\\AppData\\Local";
      break;
    case CSIDL_WINDOWS:
      text = kWindows;
      break;
    case CSIDL_SYSTEM:
      text = kSystem;
      break;
    default:
      return E_INVALIDARG;
  }
  // Checked before anything is created or written, so this failure leaves no trace.
  if (text.size() + 1 > MAX_PATH) return E_FAIL;
  // The folders exist on a real system; create them so callers can write below them.
  ensureFolder(text.c_str());
  std::memcpy(path, text.c_str(), text.size() + 1);
  return S_OK;
}
