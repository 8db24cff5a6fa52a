// The suite's data folder "$pDriver" on the drive of the Windows folder: naming its folders
// and creating the tree with the shared files in DBase.
#include <cstdio>
#include <cstring>
#include <string_view>

#include "platform/fs/debug.h"
#include "platform/base/kernel_object.h"
#include "platform/base/lasterror.h"
#include "platform/base/security.h"
#include "platform/fs/attributes.h"
#include "platform/fs/directory.h"
#include "platform/fs/file.h"
#include "platform/fs/folders.h"
#include "settings/cfgstore.h"

namespace pallux::settings {
namespace {

constexpr const char* kRootFolder = "$pDriver";

const char* folderText(DWORD folder) {
  switch (folder) {
    case DB_FOLDER_DBASE:
      return "$pDriver\\DBase";
    case DB_FOLDER_FONTS_PCL:
      return "$pDriver\\Fonts\\PCL";
    case DB_FOLDER_FONTS_PCL_DISK:
      return "$pDriver\\Fonts\\PCL\\Disk";
    case DB_FOLDER_FONTS_PS:
      return "$pDriver\\Fonts\\PS";
    case DB_FOLDER_FONTS_PS_DISK:
      return "$pDriver\\Fonts\\PS\\Disk";
    case DB_FOLDER_MACROS_PCL:
      return "$pDriver\\Macros\\PCL";
    case DB_FOLDER_PAGES:
      return "$pDriver\\Pages";
    default:
      return kRootFolder;
  }
}

// The tree in creation order: parents before children.
constexpr const char* kTree[] = {
    "$pDriver",
    "$pDriver\\DBase",
    "$pDriver\\Fonts",
    "$pDriver\\Fonts\\PCL",
    "$pDriver\\Fonts\\PCL\\Disk",
    "$pDriver\\Fonts\\PS",
    "$pDriver\\Fonts\\PS\\Disk",
    "$pDriver\\Macros",
    "$pDriver\\Macros\\PCL",
    "$pDriver\\Pages",
};

constexpr const char* kSharedFiles[] = {"STWMNSET.INI", "VPT.INI", "EVTCFG.TMP", "STWMNSET.TMP",
                                        "NTF.TMP"};

// A path of at most 259 characters.
struct Path {
  char text[MAX_PATH] = {};
  std::size_t length = 0;

  // Appends a backslash (unless empty or already ending in one) and part; false when the
  // result would not fit, leaving the path as it was.
  bool join(std::string_view part) {
    const bool separator = length != 0 && text[length - 1] != '\\';
    const std::size_t grown = length + (separator ? 1 : 0) + part.size();
    if (grown >= MAX_PATH) return false;
    if (separator) text[length++] = '\\';
    std::memcpy(text + length, part.data(), part.size());
    length = grown;
    text[length] = '\0';
    return true;
  }
};

// The drive part of the Windows folder ("C:"), empty when it has none.
Path windowsDrive() {
  char windows[MAX_PATH] = {};
  const UINT length = GetWindowsDirectoryA(windows, MAX_PATH);
  Path drive;
  if (length >= 2 && length < MAX_PATH && windows[1] == ':')
    drive.join(std::string_view(windows, 2));
  return drive;
}

Path below(const Path& drive, const char* folder) {
  Path path = drive;
  path.join(folder);
  return path;
}

void createSharedFile(const Path& dbase, const char* name, SECURITY_ATTRIBUTES& security) {
  Path file = dbase;
  file.join(name);
  // OPEN_ALWAYS: a file that exists keeps its contents (other processes may be using it).
  HANDLE handle = CreateFileA(file.text, GENERIC_WRITE, FILE_SHARE_WRITE, &security, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    char message[MAX_PATH + 64];
    std::snprintf(message, sizeof(message), "DBSetupFolder, CreateFile %s\nReturned error: %d\n",
                  file.text, static_cast<int>(error));
    OutputDebugStringA(message);
    return;
  }
  CloseHandle(handle);
}

}  // namespace
}  // namespace pallux::settings

using namespace pallux::settings;

PALLUX_EXPORT DWORD WINAPI DBGetPath(DWORD folder, char* buffer, DWORD size) {
  const Path path = below(windowsDrive(), folderText(folder));
  if (size < path.length + 1) return ERROR_INSUFFICIENT_BUFFER;
  std::memcpy(buffer, path.text, path.length + 1);
  return ERROR_SUCCESS;
}

PALLUX_EXPORT DWORD WINAPI DBSetupFolders() {
  const Path drive = windowsDrive();
  for (const char* folder : kTree) {
    const Path path = below(drive, folder);
    // A folder that exists already is fine; one that cannot be made is not reported.
    CreateDirectoryA(path.text, nullptr);
    SetFileAttributesA(path.text, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY);
  }

  // Every user of the machine reads and writes these files.
  SECURITY_DESCRIPTOR descriptor{};
  if (!InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) ||
      !SetSecurityDescriptorDacl(&descriptor, TRUE, nullptr, FALSE))
    return ERROR_SUCCESS;
  SECURITY_ATTRIBUTES security{sizeof(SECURITY_ATTRIBUTES), &descriptor, TRUE};

  const Path dbase = below(drive, folderText(DB_FOLDER_DBASE));
  for (const char* name : kSharedFiles) createSharedFile(dbase, name, security);
  return ERROR_SUCCESS;
}
