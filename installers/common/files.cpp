/*
 * Creates folder chains and moves whole files between disk and memory through the Win32 file
 * calls. The functions share no state, and each reports plain success or failure.
 */
#include "installers/common/files.h"

#include "platform/fs/attributes.h"
#include "platform/fs/directory.h"
#include "platform/fs/file.h"

namespace pallux::installers {

bool EnsureFolder(const std::string& path) {
  auto isFolder = [](const std::string& p) {
    const DWORD a = GetFileAttributesA(p.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
  };
  if (path.empty()) return false;
  if (isFolder(path)) return true;
  // Starting at index 3 skips the root of a drive path: for C:\a\b the loop creates C:\a, and the
  // call after it creates C:\a\b.
  for (std::size_t pos = path.find_first_of("\\/", 3); pos != std::string::npos;
       pos = path.find_first_of("\\/", pos + 1)) {
    const std::string part = path.substr(0, pos);
    if (!isFolder(part)) CreateDirectoryA(part.c_str(), nullptr);
  }
  CreateDirectoryA(path.c_str(), nullptr);
  return isFolder(path);
}

bool ReadWholeFile(const char* path, std::vector<std::uint8_t>& out, std::size_t limit) {
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const DWORD size = GetFileSize(file, nullptr);
  // The size is checked before the buffer grows, so an oversized file costs no memory.
  bool ok = size != INVALID_FILE_SIZE && size <= limit;
  if (ok) {
    out.resize(size);
    DWORD read = 0;
    // An empty file succeeds without a read; a short read fails, though out has already been
    // resized.
    ok = size == 0 || (ReadFile(file, out.data(), size, &read, nullptr) && read == size);
  }
  CloseHandle(file);
  return ok;
}

bool WriteWholeFile(const char* path, const std::vector<std::uint8_t>& data) {
  // Share mode 0 keeps others from opening the file while it is half written.
  HANDLE file =
      CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok = data.empty() || (WriteFile(file, data.data(), static_cast<DWORD>(data.size()),
                                             &written, nullptr) &&
                                   written == data.size());
  CloseHandle(file);
  return ok;
}

}  // namespace pallux::installers
