/*
 * Makes a folder path one level at a time, from the top down.
 */
#include "installers/common/folders.h"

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
  for (std::size_t pos = path.find_first_of("\\/", 3); pos != std::string::npos;
       pos = path.find_first_of("\\/", pos + 1)) {
    const std::string part = path.substr(0, pos);
    if (!isFolder(part)) CreateDirectoryA(part.c_str(), nullptr);
  }
  // The results of the create calls are not looked at; the last check decides, so a folder that
  // someone else made in the meantime counts as success.
  CreateDirectoryA(path.c_str(), nullptr);
  return isFolder(path);
}

}  // namespace pallux::installers
