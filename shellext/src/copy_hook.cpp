// The copy hook: a printer is not renamed onto another printer's name, and the suite's
// per-printer INI sections follow a rename or a delete once the spooler has carried it out.
#include <string>
#include <vector>

#include "platform/fs/debug.h"
#include "platform/base/strings.h"
#include "platform/fs/folders.h"
#include "platform/fs/profile.h"
#include "platform/spooler/winspool.h"
#include "platform/ui/common_dialogs/msgbox.h"
#include "shellext/src/shell_ext.h"

namespace pallux::shellext {
namespace {

constexpr const char* kSuiteFiles[] = {"logprtr.ini", "HOSTINFO.INI", "STWMNSET.INI", "VPT.INI"};

// The DBase folder on the Windows folder's drive, built here (not asked of cfgstore).
std::string dbaseFolder() {
  char windows[256] = {};
  GetWindowsDirectoryA(windows, sizeof windows);
  std::string drive = windows;
  drive = drive.substr(0, drive.find('\\'));
  return drive + "\\$pDriver\\DBase\\";
}

// A section's lines as the profile functions give them (each ended by a zero), read whole.
std::string readSection(const std::string& file, const std::string& section) {
  std::vector<char> buffer(1028);
  for (;;) {
    DWORD n = GetPrivateProfileSectionA(section.c_str(), buffer.data(),
                                        static_cast<DWORD>(buffer.size()), file.c_str());
    if (n + 2 < buffer.size()) return std::string(buffer.data(), n);
    buffer.resize(buffer.size() * 2);
  }
}

// The printer's current name, empty when it cannot be opened.
std::string currentName(const std::string& name) {
  std::string wanted = name;
  HANDLE printer = nullptr;
  if (!OpenPrinterA(wanted.data(), &printer, nullptr)) return {};
  std::vector<BYTE> info = queryPrinterInfo2(printer);
  ClosePrinter(printer);
  if (info.empty()) return {};
  const char* current = reinterpret_cast<const PRINTER_INFO_2A*>(info.data())->pPrinterName;
  return current != nullptr ? current : "";
}

void moveSections(const std::string& oldName, const std::string& newName) {
  const std::string folder = dbaseFolder();
  const bool sameSection = base::equalsNoCase(oldName, newName);
  for (const char* name : kSuiteFiles) {
    const std::string file = folder + name;
    std::string lines = readSection(file, oldName);
    if (lines.empty()) continue;
    lines.push_back('\0');
    if (sameSection) {
      // Only the letter case changes: the section is one and the same, so it is written anew.
      WritePrivateProfileSectionA(oldName.c_str(), nullptr, file.c_str());
      WritePrivateProfileSectionA(newName.c_str(), lines.c_str(), file.c_str());
    } else {
      WritePrivateProfileSectionA(newName.c_str(), lines.c_str(), file.c_str());
      WritePrivateProfileSectionA(oldName.c_str(), "\0", file.c_str());
    }
  }
}

void emptySections(const std::string& printer) {
  const std::string folder = dbaseFolder();
  for (const char* name : kSuiteFiles) {
    const std::string file = folder + name;
    if (!readSection(file, printer).empty())
      WritePrivateProfileSectionA(printer.c_str(), "\0", file.c_str());
  }
}

}  // namespace

UINT CShellExt::CopyCallback(HWND window, UINT operation, UINT, LPCSTR source, DWORD,
                             LPCSTR destination, DWORD) {
  OutputDebugStringA("CShellExt::CopyCallback()\r\n");
  settlePendingChanges();
  if (source == nullptr) return IDYES;
  if (operation == PO_DELETE) {
    pending_.push_back({false, source, {}});
    return IDYES;
  }
  if (operation != PO_RENAME || destination == nullptr) return IDYES;
  const std::string newName = source, oldName = destination;
  std::string wanted = newName;
  HANDLE printer = nullptr;
  if (OpenPrinterA(wanted.data(), &printer, nullptr)) {
    ClosePrinter(printer);
    // The name belongs to another printer; a change of letter case only is this printer's.
    if (!base::equalsNoCase(newName, oldName)) {
      MessageBoxA(window, loadText(kRenameTakenText, 256).c_str(), nullptr, MB_ICONERROR);
      return IDNO;
    }
  }
  if (newName == oldName) return IDYES;
  pending_.push_back({true, oldName, newName});
  return IDYES;
}

void CShellExt::settlePendingChanges() {
  std::vector<PendingChange> changes;
  changes.swap(pending_);
  for (const PendingChange& change : changes) {
    if (change.rename) {
      if (currentName(change.newName) == change.newName)
        moveSections(change.oldName, change.newName);
    } else if (currentName(change.oldName).empty()) {
      emptySections(change.oldName);
    }
  }
}

}  // namespace pallux::shellext
