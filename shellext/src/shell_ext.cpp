// The context menu: which of the suite's tools a printer offers, the menu entries (alone or
// under "Outils"), their help texts, and starting the tool chosen.
#include "shellext/src/shell_ext.h"

#include <cstring>
#include <string>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/fs/debug.h"
#include "platform/base/strings.h"
#include "platform/fs/path.h"
#include "platform/loader/module.h"
#include "platform/shell/launcher.h"
#include "platform/shell/shellapi.h"
#include "platform/spooler/winspool.h"
#include "platform/ui/core/winuser.h"
#include "platform/ui/resources/winmenu.h"

namespace pallux::shellext {
namespace {

// Decides which tools a printer offers, shows them in the menu and starts the one picked.
// QueryContextMenu binds the configuration library, fills items_ with tool codes in menu order and
// leaves the library bound. GetCommandString and InvokeCommand receive an offset from the shell
// and turn it back into a code through itemAt, so they depend on the last query made on the same
// object. invoke then opens the printer afresh and either starts a program from the driver folder
// or calls into one of its libraries.
constexpr DWORD kPlatformNt = 2;
constexpr int kTextRoom = 100;
constexpr int kSwShowNormal = 1;

// The order of the items under "Outils".
constexpr std::uint32_t kSubmenuOrder[] = {kReadme,     kJobdrop,        kKindelo,  kStatwatch,
                                           kImgrelay,   kPhoneBook,      kFaxSetup, kAddressBook,
                                           kAutoDetect, kGammaCorrection};

// A tool's code is also the string id of its label, and the help text lies 100 or 99 above it. The
// first range wins if both would hold a code; 0 means no help text, which GetCommandString answers
// with E_INVALIDARG.
UINT helpTextOf(std::uint32_t code) {
  if (code >= kStatwatch && code <= kPhoneBook) return 100 + code;
  if (code >= kJobdrop && code <= kGammaCorrection) return 99 + code;
  return 0;
}

// A printer opened for the menu or an action, closed with the object.
class OpenPrinterHandle {
 public:
  // An access of 0 passes no defaults and so asks for no particular rights. A failed open leaves a
  // null handle, which callers test through get.
  OpenPrinterHandle(const char* name, ACCESS_MASK access) {
    std::string wanted = name;
    PRINTER_DEFAULTSA defaults{nullptr, nullptr, access};
    if (!OpenPrinterA(wanted.data(), &handle_, access != 0 ? &defaults : nullptr))
      handle_ = nullptr;
  }
  ~OpenPrinterHandle() { close(); }
  OpenPrinterHandle(const OpenPrinterHandle&) = delete;
  OpenPrinterHandle& operator=(const OpenPrinterHandle&) = delete;
  HANDLE get() const { return handle_; }
  // Can be called early and again by the destructor, as the handle is cleared after the first
  // time.
  void close() {
    if (handle_ != nullptr) ClosePrinter(handle_);
    handle_ = nullptr;
  }

 private:
  HANDLE handle_ = nullptr;
};

// An unreadable value counts as 0, so a feature that is not described is off.
DWORD readDword(const CfgStoreBinding& cfg, HANDLE printer, DWORD store, const char* section,
                const char* key) {
  DWORD value = 0;
  return cfg.GetDword(printer, store, section, key, &value) == 0 ? value : 0;
}

// room counts the terminator. An empty result can mean an empty value or a failed read; pass read
// where the difference matters.
std::string readText(const CfgStoreBinding& cfg, HANDLE printer, DWORD store, const char* section,
                     const char* key, DWORD room, bool* read = nullptr) {
  std::vector<char> text(room, '\0');
  DWORD size = room;
  bool ok = cfg.GetString(printer, store, section, key, text.data(), &size) == 0;
  if (read != nullptr) *read = ok;
  if (!ok) return {};
  text.back() = '\0';
  return text.data();
}

// Starts a tool of the suite from the driver folder (by its full path, never through a search
// path), with the folder as its working folder. A tool that is not there is simply not started.
void startTool(const std::string& folder, const char* program, const std::string& parameters) {
  // Without a folder the path would be a bare program name and go through the search path.
  if (folder.empty()) return;
  const std::string path = folder + program;
  HINSTANCE started = ShellExecuteA(nullptr, "open", path.c_str(),
                                    parameters.empty() ? nullptr : parameters.c_str(),
                                    folder.c_str(), kSwShowNormal);
  if (reinterpret_cast<std::intptr_t>(started) <= 32)
    OutputDebugStringA(("Could not start " + path + "\n").c_str());
}

// A library of the driver folder and one of its entry points, freed with the object.
class DriverLibrary {
 public:
  // An empty folder loads nothing, since a bare library name would be looked up along the search
  // path.
  DriverLibrary(const std::string& folder, const char* name)
      : module_(folder.empty() ? nullptr : LoadLibraryA((folder + name).c_str())) {}
  ~DriverLibrary() {
    if (module_ != nullptr) FreeLibrary(module_);
  }
  DriverLibrary(const DriverLibrary&) = delete;
  DriverLibrary& operator=(const DriverLibrary&) = delete;
  // Null when the library or the export is missing, so callers test the result before calling. Fn
  // has to match the export's signature.
  template <typename Fn>
  Fn entry(const char* name) const {
    return module_ != nullptr ? reinterpret_cast<Fn>(GetProcAddress(module_, name)) : nullptr;
  }
  bool loaded() const { return module_ != nullptr; }

 private:
  HMODULE module_;
};

using SetPrinterHandleFn = void(WINAPI*)(HANDLE);
using ConfigurePrinterFn = BOOL(WINAPI*)(HWND, DWORD);
using ConfigurePhoneBookFn = BOOL(WINAPI*)(HWND);
using StartAddressBookFn = DWORD(WINAPI*)(HWND, DWORD, DWORD*, char*, DWORD);
using GetDwordFn = PFN_DBGetDword;
using SetDwordFn = PFN_DBSetDword;

}  // namespace

// 0 stands for no item, as for an offset past the last query's entries.
std::uint32_t CShellExt::itemAt(UINT_PTR offset) const {
  return offset < itemCount_ ? items_[offset] : 0;
}

HRESULT CShellExt::QueryContextMenu(HMENU menu, UINT position, UINT firstId, UINT, UINT flags) {
  OutputDebugStringA("CShellExt::QueryContextMenu()\r\n");
  // With flags 0 the menu is extended; with 1 alone it is not, while 5 passes because it contains
  // CMF_EXPLORE.
  if (((flags & 0xF) != 0 && (flags & (CMF_VERBSONLY | CMF_EXPLORE)) == 0) ||
      (flags & 0x10000) != 0)
    return 0;
  if (printerName_[0] == '\0') return 0;
  OpenPrinterHandle printer(printerName_, 0);
  if (printer.get() == nullptr) return 0;
  const std::string folder = driverFolder(printer.get());
  if (folder.empty()) return 0;
  if (!cfg_.bind(folder)) return 0;
  HANDLE h = printer.get();
  // The binding is dropped for a foreign printer, so InvokeCommand finds nothing bound. For our
  // own it stays bound after this method returns.
  if (!isOwnPrinter(cfg_, h)) {
    cfg_.unbind();
    return 0;
  }

  // A driver interface of another version re-registers the extension; one whose version
  // cannot be read leaves the registry alone.
  const std::string uiVersion = driverUiVersion(folder);
  if (!uiVersion.empty()) {
    bool read = false;
    std::string recorded =
        readText(cfg_, h, DB_STORE_MACHINE, "General", "DriverVersion", 16, &read);
    // A recorded version that cannot be read also leads to registration, not just a different one.
    if (!read || !base::equalsNoCase(recorded, uiVersion)) RegisterShellExtension();
  }

  InsertMenuA(menu, position, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);

  const bool broadcast = isBroadcastPort(h);
  const bool nt = platformId() == kPlatformNt;
  const bool fullAccess = hasFullAccess(printerName_);
  const bool fax = isFaxInstalled(cfg_, h);
  auto feature = [&](const char* key) {
    return readDword(cfg_, h, DB_STORE_PHD, "Features", key) != 0;
  };
  const std::string model = readText(cfg_, h, DB_STORE_PHD, "General", "ModelID", 100);
  // Indexed by tool code, so a new code must be below 12 or this array must grow.
  bool offered[12] = {};
  offered[kStatwatch] =
      readDword(cfg_, h, DB_STORE_PRINTER, "LogicalPrinter", "SNMP") != 0 && !broadcast;
  offered[kReadme] = !readText(cfg_, h, DB_STORE_PHD, "General", "Readme", 64).empty();
  offered[kImgrelay] = model == "32" || model == "40";
  // Fax setup needs full access because invoke opens the printer with PRINTER_ALL_ACCESS for it.
  offered[kFaxSetup] = fullAccess && fax;
  offered[kPhoneBook] = fax;
  offered[kJobdrop] = feature("Jobdrop") && !broadcast;
  offered[kKindelo] = feature("TabText") && !broadcast;
  // The address book is offered on the broadcast port, whereas the status, Jobdrop and TabText
  // entries are offered away from it.
  offered[kAddressBook] = feature("AddressBook") && broadcast;
  offered[kAutoDetect] = feature("AutoDetect") && fullAccess;
  offered[kGammaCorrection] = feature("GammaCorrection") && nt && fullAccess;

  // Cleared first, so that a repeated query does not leave codes of an earlier menu behind the new
  // offsets.
  itemCount_ = 0;
  items_.fill(0);
  std::vector<std::uint32_t> chosen;
  for (std::uint32_t code : kSubmenuOrder)
    if (offered[code]) chosen.push_back(code);

  HRESULT used = 0;
  if (chosen.empty()) {
    InsertMenuA(menu, position + 2, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);
  } else if (chosen.size() == 1) {
    // A single tool goes straight into the menu, without a submenu, and takes offset 0.
    items_[itemCount_++] = chosen[0];
    InsertMenuA(menu, position + 1, MF_BYPOSITION | MF_STRING, firstId,
                loadText(chosen[0], kTextRoom).c_str());
    InsertMenuA(menu, position + 2, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);
    used = 1;
  } else {
    HMENU submenu = CreatePopupMenu();
    for (std::uint32_t code : chosen) {
      // AddSubmenuItem: the item goes in at the position of its table entry.
      InsertMenuA(submenu, itemCount_, MF_BYPOSITION | MF_STRING, firstId + itemCount_,
                  loadText(code, kTextRoom).c_str());
      // itemCount_ serves as submenu position, id offset and table index at once, so it may
      // advance only after the insert. The third tool gets position 2, id firstId + 2 and
      // items_[2].
      items_[itemCount_++] = code;
    }
    // The submenu now belongs to the menu and is destroyed with it, so it is not destroyed here.
    InsertMenuA(menu, position + 1, MF_BYPOSITION | MF_POPUP, reinterpret_cast<UINT_PTR>(submenu),
                loadText(kSubmenuTitle, kTextRoom).c_str());
    InsertMenuA(menu, position + 2, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);
    // Tells the shell how many ids were taken: three tools use firstId to firstId + 2 and return
    // 3. Separators take none.
    used = static_cast<HRESULT>(itemCount_);
  }
  return used;
}

HRESULT CShellExt::GetCommandString(UINT_PTR offset, UINT flags, UINT*, LPSTR text, UINT room) {
  OutputDebugStringA("CShellExt::GetCommandString()\r\n");
  const UINT help = helpTextOf(itemAt(offset));
  if (help == 0) return E_INVALIDARG;
  // Without a buffer the call still confirms that the offset has a help text.
  if (text == nullptr || room == 0) return S_OK;
  const std::string ansi = loadText(help, kTextRoom);
  if ((flags & GCS_UNICODE) != 0) {
    const std::u16string wide = base::ansiToWide(ansi);
    // room counts characters, not bytes, and one is kept for the terminator: a room of 40 takes at
    // most 39 characters.
    const std::size_t n = std::min<std::size_t>(wide.size(), room - 1);
    auto* out = reinterpret_cast<char16_t*>(text);
    std::memcpy(out, wide.data(), n * sizeof(char16_t));
    out[n] = u'\0';
  } else {
    const std::size_t n = std::min<std::size_t>(ansi.size(), room - 1);
    std::memcpy(text, ansi.data(), n);
    text[n] = '\0';
  }
  return S_OK;
}

HRESULT CShellExt::InvokeCommand(CMINVOKECOMMANDINFO* info) {
  OutputDebugStringA("CShellExt::InvokeCommand()\r\n");
  if (info == nullptr) return E_INVALIDARG;
  const auto verb = reinterpret_cast<std::uintptr_t>(info->lpVerb);
  // A nonzero high part means lpVerb points to a verb's name; only menu offsets are accepted.
  if ((verb >> 16) != 0) return E_INVALIDARG;
  const std::uint32_t code = itemAt(verb & 0xFFFF);
  // An unknown offset or an unbound library does nothing, and S_OK is still returned.
  if (code != 0 && cfg_.bound()) invoke(code);
  return S_OK;
}

void CShellExt::invoke(std::uint32_t code) {
  if (code == kPhoneBook) {
    OpenPrinterHandle printer(printerName_, PRINTER_ACCESS_USE);
    // A printer that could not be opened gives an empty folder, hence no library and no calls
    // below. The library is declared after the handle, so it is freed before the handle closes.
    DriverLibrary fax(printer.get() != nullptr ? driverFolder(printer.get()) : std::string(),
                      "faxbridge.DLL");
    // The handle must be set first, because ConfigurePhoneBook receives just a window.
    if (auto set = fax.entry<SetPrinterHandleFn>("SetPrinterHandle")) set(printer.get());
    if (auto phoneBook = fax.entry<ConfigurePhoneBookFn>("ConfigurePhoneBook")) phoneBook(nullptr);
    return;
  }
  OpenPrinterHandle printer(printerName_, PRINTER_ACCESS_USE);
  if (printer.get() == nullptr) return;
  const std::string folder = driverFolder(printer.get());
  std::string name = printerName_;
  if (std::vector<BYTE> info = queryPrinterInfo2(printer.get()); !info.empty()) {
    const char* spooled = reinterpret_cast<const PRINTER_INFO_2A*>(info.data())->pPrinterName;
    // Prefers the spooler's own name to the one from the shell. It is copied because info ends
    // with this block.
    if (spooled != nullptr) name = spooled;
  }
  // The tools read the name as the whole of their command line, blanks and all.
  const std::string& nameArgument = name;
  switch (code) {
    case kStatwatch:
      printer.close();
      // A printer called "Office 1" is passed as _{Office 1}_ NORMAL.
      startTool(folder, "statwatch.exe", "_{" + name + "}_ NORMAL");
      break;
    case kReadme: {
      bool read = false;
      // Read before the printer is closed, as the lookup needs the handle.
      std::string readme =
          readText(cfg_, printer.get(), DB_STORE_PHD, "General", "Readme", MAX_PATH, &read);
      printer.close();
      if (!read || readme.empty()) break;
      // Opened as a document, never run, even when it names a program.
      const bool absolute =
          readme[0] == '/' || readme[0] == '\\' || (readme.size() > 1 && readme[1] == ':');
      // "C:\docs\a.pdf" is used as it stands, while "docs\a.pdf" is taken from the driver folder.
      std::filesystem::path file = fs::toNative(absolute ? readme : folder + readme);
      shell::openWithDesktop(nullptr, file.string(), fs::toNative(folder));
      break;
    }
    case kImgrelay:
      printer.close();
      startTool(folder, "imgrelay.exe", "");
      break;
    case kFaxSetup: {
      // Opened separately, since the handle above carries only the right to use the printer.
      OpenPrinterHandle full(printerName_, PRINTER_ALL_ACCESS);
      DriverLibrary fax(folder, "faxbridge.DLL");
      if (auto set = fax.entry<SetPrinterHandleFn>("SetPrinterHandle")) set(full.get());
      if (auto configure = fax.entry<ConfigurePrinterFn>("ConfigurePrinter")) configure(nullptr, 0);
      break;
    }
    case kJobdrop: {
      // Loaded again here because DBSetDword is not among the functions that CfgStoreBinding
      // binds.
      DriverLibrary store(folder, "cfgstore.dll");
      auto getDword = store.entry<GetDwordFn>("DBGetDword");
      auto setDword = store.entry<SetDwordFn>("DBSetDword");
      if (getDword != nullptr && setDword != nullptr) {
        DWORD wanted = 0, done = 0;
        const bool wantedRead =
            getDword(printer.get(), DB_STORE_PHD, "Features", "RegisterFileType", &wanted) == 0;
        const bool doneRead =
            getDword(printer.get(), DB_STORE_MACHINE, "General", "RegisterFileType", &done) == 0;
        // Registers unless the description says 0 or the mark is already set. With both values
        // unreadable it registers; with the mark at 1 it does not.
        if ((!wantedRead || wanted != 0) && (!doneRead || done == 0)) {
          // The mark is stored in the machine's section, so later starts find it and leave the
          // file types alone.
          setDword(printer.get(), DB_STORE_MACHINE, "General", "RegisterFileType", 1);
          registerPrintFileTypes();
        }
      }
      printer.close();
      startTool(folder, "jobdrop.exe", nameArgument);
      break;
    }
    case kKindelo:
      printer.close();
      startTool(folder, "divmaker.exe", nameArgument);
      break;
    case kAddressBook: {
      DriverLibrary book(folder, "addrbook.dll");
      if (auto start = book.entry<StartAddressBookFn>("StartAddressBook")) {
        DWORD size = 0;
        // The first call asks for the size, and the second runs only if that call returned nonzero
        // and gave a size above 0.
        if (start(nullptr, 0, &size, nullptr, 0) != 0 && size != 0) {
          std::vector<char> buffer(size);
          start(nullptr, 0, &size, buffer.data(), 0);
        }
      }
      break;
    }
    case kAutoDetect:
      printer.close();
      // The quotes separate the fields: a printer called Office gives "Office"cfgstore.dll"1.
      startTool(folder, "optprobe.exe", "\"" + name + "\"cfgstore.dll\"1");
      break;
    case kGammaCorrection:
      printer.close();
      startTool(folder, "tonecurve.exe", nameArgument);
      break;
    // A code without a case above starts nothing.
    default:
      break;
  }
}

}  // namespace pallux::shellext
