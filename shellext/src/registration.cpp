// Self-registration: the COM class and its handler keys for printer objects, and the print-file
// types that the quick-print tool opens. Machine-wide under HKEY_CLASSES_ROOT, else, when the
// user may not write there, under HKEY_CURRENT_USER "Software\Classes".
#include <string>

#include "platform/fs/debug.h"
#include "platform/loader/module.h"
#include "platform/store/registry.h"
#include "shellext/src/ctxmenu.h"

namespace pallux::shellext {
namespace {

constexpr const char* kDisplayName = "$pDriverD3 Shell Extension";
constexpr const char* kHandlerName = "$pDriverD3ContextMenu";
constexpr const char* kContextMenuHandlers = "Printers\\shellex\\ContextMenuHandlers";
constexpr const char* kCopyHookHandlers = "Printers\\shellex\\CopyHookHandlers";
constexpr const char* kPrintCommand = "\\shell\\printto\\command";
constexpr const char* kPerUser = "Software\\Classes\\";

// Where the registration goes: the machine's classes, or the user's.
struct Target {
  HKEY root;
  const char* prefix;  // in front of every path
  bool perUser;
};

LSTATUS createKey(const Target& target, const std::string& path, HKEY* key) {
  return RegCreateKeyExA(target.root, (target.prefix + path).c_str(), 0, nullptr,
                         REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, key, nullptr);
}

void setText(HKEY key, const char* name, const std::string& text) {
  RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                 static_cast<DWORD>(text.size() + 1));
}

// Creates the key and sets one text value; false when the key could not be created (the
// value is then skipped).
bool writeKey(const Target& target, const std::string& path, const char* name,
              const std::string& text) {
  HKEY key = nullptr;
  if (createKey(target, path, &key) != ERROR_SUCCESS) return false;
  setText(key, name, text);
  RegCloseKey(key);
  return true;
}

// This module's own file: the server path and the folder of the quick-print tool.
std::string modulePath() {
  char path[MAX_PATH] = {};
  DWORD n = GetModuleFileNameA(moduleInstance(), path, sizeof path);
  return std::string(path, n < sizeof path ? n : 0);
}

std::string folderOf(const std::string& path) {
  std::size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

void registerClass(const Target& target, const std::string& classKey) {
  auto step = [&](int n) {
    OutputDebugStringA(target.perUser
                           ? ("Register(HKEY_CURRENT_USER) " + std::to_string(n) + "\n").c_str()
                           : ("Register " + std::to_string(n) + "\n").c_str());
  };
  const std::string clsid = shell::guidText(kClassId);
  int n = target.perUser ? 1 : 2;
  step(n++);
  writeKey(target, classKey, nullptr, kDisplayName);
  // The server is this module where it lies: the driver's files are not copied elsewhere.
  step(n++);
  HKEY server = nullptr;
  if (createKey(target, classKey + "\\InProcServer32", &server) == ERROR_SUCCESS) {
    step(n++);
    setText(server, nullptr, modulePath());
    step(n++);
    setText(server, "ThreadingModel", "Apartment");
    RegCloseKey(server);
  }
  for (const char* handlers : {kContextMenuHandlers, kCopyHookHandlers}) {
    step(n++);
    writeKey(target, handlers, nullptr, std::string("\\") + kHandlerName);
    step(n++);
    if (!writeKey(target, std::string(handlers) + "\\" + kHandlerName, nullptr, clsid) &&
        handlers == kCopyHookHandlers)
      return;
  }
}

struct FileType {
  const char* extension;  // null: the class alone
  const char* className;
  const char* debugText;
};
constexpr FileType kFileTypes[] = {
    {".pjl", "pjlfile", "Register PJL file"}, {".ps", "psfile", "Register PS file"},
    {".pcl", "pclfile", "Register PCL file"}, {".xl", "xlfile", "Register PCL XL file"},
    {".eps", "epsfile", "Register EPS file"}, {".prn", "prn_auto_file", "Register Printer file"},
    {nullptr, "tif", "Register Tif file"},    {nullptr, "tiff", "Register Tiff file"},
};

void registerFileTypes(const Target& target) {
  // The command path is quoted: the driver folder may hold spaces.
  const std::string command = "\"" + folderOf(modulePath()) + "jobdrop.exe\" %1 ? %2";
  for (const FileType& type : kFileTypes) {
    OutputDebugStringA(
        (std::string(type.debugText) + (target.perUser ? " (HKEY_CURRENT_USER)\n" : "\n")).c_str());
    if (type.extension != nullptr) writeKey(target, type.extension, nullptr, type.className);
    if (!writeKey(target, std::string(type.className) + kPrintCommand, nullptr, command) &&
        std::string(type.className) == "tiff")
      return;
  }
}

// Creates the class key machine-wide; the per-user target when access is denied, none when
// another error stops the registration.
bool chooseTarget(Target* target) {
  const std::string classKey = "CLSID\\" + shell::guidText(kClassId);
  HKEY key = nullptr;
  LSTATUS rc = RegCreateKeyExA(HKEY_CLASSES_ROOT, classKey.c_str(), 0, nullptr,
                               REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr);
  if (rc == ERROR_SUCCESS) {
    RegCloseKey(key);
    *target = Target{HKEY_CLASSES_ROOT, "", false};
    return true;
  }
  if (rc == ERROR_ACCESS_DENIED) {
    *target = Target{HKEY_CURRENT_USER, kPerUser, true};
    return true;
  }
  OutputDebugStringA("Can not register Shell Extension\n");
  return false;
}

}  // namespace

void registerPrintFileTypes() {
  Target target{};
  if (!chooseTarget(&target)) return;
  writeKey(target, "CLSID\\" + shell::guidText(kClassId), nullptr, kDisplayName);
  registerFileTypes(target);
}

}  // namespace pallux::shellext

void WINAPI RegisterShellExtension() {
  using namespace pallux::shellext;
  try {
    Target target{};
    if (!chooseTarget(&target)) return;
    registerClass(target, "CLSID\\" + pallux::shell::guidText(kClassId));
  } catch (...) {
    OutputDebugStringA("Can not register Shell Extension\n");
  }
}

void WINAPI RegisterPrintFileTypes() {
  try {
    pallux::shellext::registerPrintFileTypes();
  } catch (...) {
    OutputDebugStringA("Can not register Shell Extension\n");
  }
}
