/*
 * Appends timestamped entries to a text log that several processes may share, and looks up or
 * stores that log's path in the user settings. AppendLogEntry works in a fixed order: take the
 * machine-wide lock, open the file, move or empty it when it is over the limit, seek to the end,
 * write, close. Once taken, the lock outlives the file handle on every way out, so a process
 * waiting for it starts only after the file is closed.
 */
#include "monitor/src/event_log.h"

#include <cctype>
#include <cstdint>
#include <cstdio>

#include "monitor/src/strings.h"
#include "platform/fs/debug.h"
#include "platform/base/security.h"
#include "platform/framework/datetime.h"
#include "platform/fs/attributes.h"
#include "platform/fs/directory.h"
#include "platform/fs/file.h"
#include "platform/fs/fileops.h"
#include "platform/fs/folders.h"
#include "platform/ui/system/synch.h"

namespace pallux::monitor {
namespace {

constexpr const char* kSettingsSection = "Statwatch";

// Holds the machine-wide lock of one log file while it lives. The lock is named by a hash of
// the upper-cased path (paths compare without regard to case; a path of 259 characters would
// make too long a name).
class LogLock {
 public:
  // Hashing also keeps backslashes out of the name, since Windows reserves them in object names.
  // "c:\a.log" and "C:\A.LOG" give the same lock. The cast to unsigned char is needed because
  // toupper is undefined for negative values.
  explicit LogLock(const std::string& path) {
    std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (char c : path) {
      hash ^= static_cast<unsigned char>(std::toupper(static_cast<unsigned char>(c)));
      hash *= 1099511628211ull;
    }
    char name[40];
    std::snprintf(name, sizeof name, "SWG_LOG %016llx", static_cast<unsigned long long>(hash));
    mutex_ = CreateMutexA(nullptr, FALSE, name);
    // A mutex left behind by a process that died also ends this wait, so a crashed monitor does
    // not block the others.
    if (mutex_ != nullptr) WaitForSingleObject(mutex_, INFINITE);
  }
  // A mutex belongs to the thread that waited for it, so the lock must be destroyed on the thread
  // that made it.
  ~LogLock() {
    if (mutex_ == nullptr) return;
    ReleaseMutex(mutex_);
    CloseHandle(mutex_);
  }
  // A copy would release and close the same handle a second time.
  LogLock(const LogLock&) = delete;
  LogLock& operator=(const LogLock&) = delete;

 private:
  HANDLE mutex_ = nullptr;
};

// A short write counts as a failure, even when WriteFile itself reports success.
bool writeAll(HANDLE file, const std::string& bytes) {
  DWORD written = 0;
  return WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
         written == bytes.size();
}

}  // namespace

void SplitFolderAndName(const std::string& path, std::string* folder, std::string* name) {
  auto slash = path.rfind('\\');
  if (folder != nullptr)
    *folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
  if (name != nullptr) *name = slash == std::string::npos ? std::string() : path.substr(slash + 1);
}

// Makes each prefix that ends before a backslash, then the whole path: "C:\A\B" tries "C:\A" and
// then "C:\A\B". Single CreateDirectoryA results are ignored; only the final check decides, so a
// folder that another process made meanwhile counts as success.
bool CreateFolderTree(const std::string& folder) {
  if (folder.empty()) return false;
  std::string part;
  for (std::size_t i = 0; i <= folder.size(); ++i) {
    if (i == folder.size() || folder[i] == '\\') {
      // "C:" and the empty text before a leading backslash are not folders to make.
      if (!part.empty() && part.back() != ':' &&
          GetFileAttributesA(part.c_str()) == INVALID_FILE_ATTRIBUTES)
        CreateDirectoryA(part.c_str(), nullptr);
    }
    if (i < folder.size()) part += folder[i];
  }
  DWORD attributes = GetFileAttributesA(folder.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

CString GetLogFilePath(const SWG_SettingsLibrary& settings, const CString& categoryName) {
  char path[260] = {};
  DWORD size = sizeof path;
  if (settings.GetString(nullptr, DB_STORE_USER, kSettingsSection, categoryName, path, &size) ==
      0) {
    path[sizeof path - 1] = '\0';
    return CString(path);
  }
  char appData[MAX_PATH] = {};
  if (SHGetFolderPathA(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, appData) != 0 ||
      appData[0] == '\0')
    return CString();
  std::string folder = std::string(appData) + "\\Orvane Imaging Group\\$pDriver";
  CreateFolderTree(folder);
  std::string file = folder + "\\" + std::string(SWG_LoadString(IDS_LOG_FILE_NAME));
  // 259 characters and the terminator fill the 260-byte buffer that the path is read back into
  // above.
  if (file.size() > 259) return CString();
  SetLogFilePath(settings, categoryName, file.c_str());
  return CString(file.c_str());
}

void SetLogFilePath(const SWG_SettingsLibrary& settings, const CString& categoryName,
                    const CString& path) {
  settings.SetString(nullptr, DB_STORE_USER, kSettingsSection, categoryName, path);
}

std::string LogBackupPath(const std::string& path) {
  return path + ".bak";
}

HANDLE OpenOrCreateShared(const std::string& path) {
  // OPEN_EXISTING comes first so that the folder and security work is done only when this open
  // fails.
  HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h != INVALID_HANDLE_VALUE) return h;
  std::string folder;
  SplitFolderAndName(path, &folder, nullptr);
  if (!folder.empty()) CreateFolderTree(folder);
  SECURITY_DESCRIPTOR descriptor{};
  InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
  // A DACL that is present but null grants everyone full access; it takes effect only if the call
  // below creates the file.
  SetSecurityDescriptorDacl(&descriptor, TRUE, nullptr, FALSE);
  SECURITY_ATTRIBUTES everyone{sizeof everyone, &descriptor, TRUE};
  // OPEN_ALWAYS rather than CREATE_NEW: if another process has made the file since the first
  // attempt, it is simply opened.
  return CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &everyone,
                     OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool AppendLogEntry(const std::string& path, const std::vector<CString>& lines, LONGLONG now) {
  std::string entry = std::string(CTime(now).Format("%H:%M:%S -- %d.%m.%Y")) + "\r\n";
  for (const auto& line : lines) entry += std::string(line) + "\r\n";
  entry += "\r\n\r\n";

  auto fail = [](HANDLE h) {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    OutputDebugStringA("Exception in logging file");
    return false;
  };
  if (path.empty()) return fail(INVALID_HANDLE_VALUE);
  LogLock lock(path);
  HANDLE h = OpenOrCreateShared(path);
  if (h == INVALID_HANDLE_VALUE) return fail(h);
  DWORD size = GetFileSize(h, nullptr);
  if (size == INVALID_FILE_SIZE) return fail(h);
  // The size is tested before writing, so a log of exactly 10240 bytes still takes one more entry
  // and may end above the limit.
  if (size > kLogSizeLimit) {
    // The full log becomes the one backup; the entry starts a new file.
    CloseHandle(h);
    // The handle had to be closed first: it was opened without delete sharing, which would make
    // the move fail.
    if (MoveFileExA(path.c_str(), LogBackupPath(path).c_str(), MOVEFILE_REPLACE_EXISTING)) {
      h = OpenOrCreateShared(path);
      if (h == INVALID_HANDLE_VALUE) return fail(h);
    } else {
      // No backup can be made: the log is emptied rather than left to grow.
      h = OpenOrCreateShared(path);
      // SetFilePointer returns the new position, so anything but 0 is a failure here.
      if (h == INVALID_HANDLE_VALUE || SetFilePointer(h, 0, nullptr, FILE_BEGIN) != 0 ||
          !SetEndOfFile(h))
        return fail(h);
    }
  }
  if (SetFilePointer(h, 0, nullptr, FILE_END) == INVALID_SET_FILE_POINTER) return fail(h);
  if (!writeAll(h, entry)) return fail(h);
  CloseHandle(h);
  return true;
}

}  // namespace pallux::monitor
