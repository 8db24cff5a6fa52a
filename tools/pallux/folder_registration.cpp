// What the driver's installation does for the printers folder when `pallux printer add` adds a
// printer: the folder's extension in the driver folder registers itself, and the print-file
// types go to the quick-print tool where the printer's menu would offer it.
#include "tools/pallux/folder_registration.h"

#include "platform/base/lasterror.h"
#include "platform/loader/module.h"
#include "platform/spooler/winspool.h"
#include "tools/pallux/shell_extensions.h"

namespace pallux::tool {
namespace {

constexpr char kExtensionFile[] = "ctxmenu.so";
constexpr char kBroadcastPort[] = "P Driver Broadcast Port:";
constexpr char kBroadcastMonitor[] = "P Driver Broadcast Port";

using RegisterFn = void(WINAPI*)();

bool isBroadcastPort(const std::string& port) {
  pallux::spooler::PortRecord record;
  return port == kBroadcastPort && pallux::spooler::findPort(port, record) == ERROR_SUCCESS &&
         record.monitor == kBroadcastMonitor;
}

// As the quick-print item has it: offered for the printer, wanted by its description (or not
// said), and not yet done on this machine.
bool wantsPrintFileTypes(CfgStore& cfg, HANDLE printer, const std::string& port) {
  DWORD quickPrint = 0, wanted = 0, done = 0;
  if (cfg.GetDword(printer, DB_STORE_PHD, "Features", "Jobdrop", &quickPrint) != ERROR_SUCCESS ||
      quickPrint == 0 || isBroadcastPort(port))
    return false;
  const bool wantedRead =
      cfg.GetDword(printer, DB_STORE_PHD, "Features", "RegisterFileType", &wanted) == ERROR_SUCCESS;
  const bool doneRead = cfg.GetDword(printer, DB_STORE_MACHINE, "General", "RegisterFileType",
                                     &done) == ERROR_SUCCESS;
  return (!wantedRead || wanted != 0) && (!doneRead || done == 0);
}

}  // namespace

FolderExtension::~FolderExtension() {
  if (module_ != nullptr) FreeLibrary(module_);
}

Outcome FolderExtension::load(const std::filesystem::path& driverDir) {
  const std::filesystem::path file = driverDir / kExtensionFile;
  module_ = LoadLibraryA(file.c_str());
  if (module_ == nullptr)
    return Outcome::failure("cannot load " + file.string() +
                            ", the printers folder's extension (error " +
                            std::to_string(GetLastError()) + ")");
  registerClass_ = GetProcAddress(module_, "RegisterShellExtension");
  registerFileTypes_ = GetProcAddress(module_, "RegisterPrintFileTypes");
  if (registerClass_ == nullptr || registerFileTypes_ == nullptr)
    return Outcome::failure(
        file.string() + " has no entry point " +
        (registerClass_ == nullptr ? "RegisterShellExtension" : "RegisterPrintFileTypes"));
  return Outcome::ok();
}

void FolderExtension::registerFor(CfgStore& cfg, HANDLE printer, const std::string& port) {
  // The extension's diagnostics are for a debugger, not for the user's terminal.
  ExtensionScope scope;
  reinterpret_cast<RegisterFn>(registerClass_)();
  if (wantsPrintFileTypes(cfg, printer, port)) {
    cfg.SetDword(printer, DB_STORE_MACHINE, "General", "RegisterFileType", 1);
    reinterpret_cast<RegisterFn>(registerFileTypes_)();
  }
}

}  // namespace pallux::tool
