// pallux folder: the printers folder's context menu of a printer, as the registered shell
// extensions build it, and running one of its items.
#include <iostream>
#include <string>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/fs/debug.h"
#include "platform/base/strings.h"
#include "platform/loader/module.h"
#include "platform/shell/shell_host.h"
#include "platform/ui/common_dialogs/msgbox.h"
#include "platform/ui/resources/winmenu.h"
#include "tools/pallux/commands.h"
#include "tools/pallux/shell_extensions.h"
#include "tools/pallux/text.h"

namespace pallux::tool {

// The object goes before its library: Release runs code inside the library, so freeing that first
// could leave the call nowhere to land. Either member may be null when creating the extension
// failed.
LoadedExtension::~LoadedExtension() {
  if (object != nullptr) object->Release();
  if (server != nullptr) FreeLibrary(server);
}

namespace {

// Ids start at 1 because findItem returns 0 for "no such item"; a command with id 0 could not be
// told from a miss.
constexpr UINT kFirstId = 1;
constexpr UINT kLastId = 0x7FFF;

// The text of the last message box an extension showed.
std::string gLastMessage;

// Display width of UTF-8 text: one column per character.
std::size_t columns(const std::string& text) {
  // UTF-8 continuation bytes have the form 10xxxxxx and are skipped. "é" is the bytes C3 A9: C3
  // counts, A9 does not, so the result is 1.
  std::size_t n = 0;
  for (unsigned char c : text) n += (c & 0xC0) != 0x80 ? 1 : 0;
  return n;
}

}  // namespace

// While a scope lives, an extension's message box opens no window: its text is kept in
// gLastMessage and the box is answered with OK. Each new box overwrites the text, so callers clear
// it before the call whose message they want.
ExtensionScope::ExtensionScope() {
  ui::setMessageBoxAnswerer([](const ui::MessageBoxRequest& box) {
    gLastMessage = base::utf16ToUtf8(box.text);
    return IDOK;
  });
  // The extensions' diagnostics are for a debugger, not for the user's terminal.
  fs::setDebugSink([](std::string_view) {});
}

// Installs empty handlers and does not put back earlier ones, so the end of an inner scope would
// also end the capture of an outer one.
ExtensionScope::~ExtensionScope() {
  ui::setMessageBoxAnswerer({});
  fs::setDebugSink({});
}

namespace {

// One extension and the range of command ids it took, from firstId up to but not including firstId
// + used. An entry with used = 0 matches no id.
struct MenuHandler {
  LoadedExtension extension;
  IContextMenu* menu = nullptr;  // held by extension.object's reference
  UINT firstId = 0;
  UINT used = 0;
};

// The printer's context menu as the registered handlers build it.
class PrinterMenu {
 public:
  // Each handler is created, told the printer, asked for its menu interface and then lets its
  // items be appended to the shared menu. A handler that fails at creation or has no IContextMenu
  // is skipped; its MenuHandler then releases whatever was already stored in it.
  explicit PrinterMenu(const std::string& printer) : menu_(CreatePopupMenu()) {
    IDataObject* data = shell::createFileDropData({printer});
    UINT nextId = kFirstId;
    for (const CLSID& clsid : shell::registeredHandlers("Printers", "ContextMenuHandlers")) {
      auto handler = std::make_unique<MenuHandler>();
      void* object = nullptr;
      if (FAILED(shell::createRegisteredObject(clsid, IID_IShellExtInit, &object,
                                               &handler->extension.server)))
        continue;
      auto* init = static_cast<IShellExtInit*>(object);
      handler->extension.object = init;
      // Initialize must come before QueryContextMenu, since this is how the extension learns which
      // printer the menu is for. Its result is not looked at.
      init->Initialize(nullptr, data, nullptr);
      void* menuObject = nullptr;
      if (FAILED(init->QueryInterface(IID_IContextMenu, &menuObject))) continue;
      handler->menu = static_cast<IContextMenu*>(menuObject);
      handler->menu->Release();  // the extension's own reference keeps it
      handler->firstId = nextId;
      // The new items go at the end of the menu, so handlers appear in the order in which
      // registeredHandlers gives them.
      HRESULT used = handler->menu->QueryContextMenu(
          menu_, static_cast<UINT>(GetMenuItemCount(menu_)), nextId, kLastId, CMF_NORMAL);
      // On success the low word of the result is the highest id offset used plus one, which is the
      // size of the id range. If the first handler gets nextId 1 and returns 3, it owns ids 1 to 3
      // and the next handler starts at 4.
      handler->used = SUCCEEDED(used) ? static_cast<UINT>(used & 0xFFFF) : 0;
      nextId += handler->used;
      handlers_.push_back(std::move(handler));
    }
    // Drops the constructor's own reference once all handlers are initialized; an extension that
    // needs the data later must hold a reference of its own.
    if (data != nullptr) data->Release();
  }
  ~PrinterMenu() {
    if (menu_ != nullptr) DestroyMenu(menu_);
  }
  PrinterMenu(const PrinterMenu&) = delete;
  PrinterMenu& operator=(const PrinterMenu&) = delete;

  HMENU menu() const { return menu_; }

  // The handler of a command id and the id's offset in it.
  MenuHandler* handlerOf(UINT id, UINT* offset) const {
    // The ranges do not overlap, as each starts where the one before ended. With ranges 1 to 3 and
    // 4 to 5, id 5 gives the second handler and offset 1. When nothing matches, *offset is left as
    // it was.
    for (const auto& h : handlers_)
      if (id >= h->firstId && id < h->firstId + h->used) {
        *offset = id - h->firstId;
        return h.get();
      }
    return nullptr;
  }

  std::string helpText(UINT id) const {
    UINT offset = 0;
    MenuHandler* h = handlerOf(id, &offset);
    if (h == nullptr) return {};
    char text[256] = {};
    // Extensions know their commands by offset from their first id, not by the menu's id, hence
    // the translation through handlerOf. An unowned id or a refused request gives an empty text,
    // which printMenu leaves out.
    if (FAILED(h->menu->GetCommandString(offset, GCS_HELPTEXTA, nullptr, text, sizeof text)))
      return {};
    return fromAnsi(text);
  }

 private:
  HMENU menu_;
  std::vector<std::unique_ptr<MenuHandler>> handlers_;
};

std::string itemText(HMENU menu, int position) {
  char text[256] = {};
  GetMenuStringA(menu, static_cast<UINT>(position), text, sizeof text, MF_BYPOSITION);
  return fromAnsi(text);
}

void printMenu(const PrinterMenu& all, HMENU menu, const std::string& indent) {
  const int count = GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    const UINT state = GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION);
    // The submenu test has to come first. For a submenu, GetMenuState puts the item count in the
    // high byte, so one with 8 items has bit 0x800 set, which is also MF_SEPARATOR.
    if ((state & MF_POPUP) != 0) {
      std::cout << indent << itemText(menu, i) << " >\n";
      printMenu(all, GetSubMenu(menu, i), indent + "    ");
    } else if ((state & MF_SEPARATOR) != 0) {
      std::cout << indent << "--------\n";
    } else {
      const UINT id = GetMenuItemID(menu, i);
      std::string title = itemText(menu, i);
      std::string help = all.helpText(id);
      std::cout << indent << title;
      if (!help.empty())
        std::cout << std::string(columns(title) < 24 ? 24 - columns(title) : 1, ' ') << help;
      std::cout << "\n";
    }
  }
}

// The command id of the item with this title (without regard to case), 0 when none.
UINT findItem(HMENU menu, const std::string& title) {
  const int count = GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    const UINT state = GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION);
    if ((state & MF_POPUP) != 0) {
      // Submenus are searched where they stand, so with duplicate titles the first one in printed
      // order wins. The submenu's own title is never matched, as it has no command to run.
      if (UINT id = findItem(GetSubMenu(menu, i), title); id != 0) return id;
    } else if ((state & MF_SEPARATOR) == 0 && base::equalsNoCase(itemText(menu, i), title)) {
      return GetMenuItemID(menu, i);
    }
  }
  return 0;
}

// Converts the name to the ANSI form the shell calls take. The printer is not looked up here: only
// a name that cannot be converted or is empty is refused.
Outcome printerArgument(const Invocation& call, std::string& printer) {
  std::optional<std::string> ansi = toAnsi(call.argument(0));
  if (!ansi || ansi->empty())
    return Outcome::usage("invalid printer name \"" + call.argument(0) + "\"");
  printer = *ansi;
  return Outcome::ok();
}

Outcome showMenu(const Invocation& call) {
  std::string printer;
  if (Outcome bad = printerArgument(call, printer); !bad.succeeded()) return bad;
  // The scope is declared before the menu so that it is destroyed after it; the extensions are
  // then still muted while they are released.
  ExtensionScope scope;
  PrinterMenu menu(printer);
  if (GetMenuItemCount(menu.menu()) == 0) {
    std::cout << "no menu items for printer \"" << call.argument(0) << "\"\n";
    return Outcome::ok();
  }
  printMenu(menu, menu.menu(), "");
  return Outcome::ok();
}

Outcome invokeItem(const Invocation& call) {
  std::string printer;
  if (Outcome bad = printerArgument(call, printer); !bad.succeeded()) return bad;
  ExtensionScope scope;
  PrinterMenu menu(printer);
  const UINT id = findItem(menu.menu(), call.argument(1));
  UINT offset = 0;
  MenuHandler* handler = id != 0 ? menu.handlerOf(id, &offset) : nullptr;
  if (handler == nullptr)
    return Outcome::failure("printer \"" + call.argument(0) + "\" has no menu item \"" +
                            call.argument(1) + "\" (see 'pallux folder menu')");
  CMINVOKECOMMANDINFO info{};
  info.cbSize = sizeof info;
  info.lpVerb = MAKEINTRESOURCEA(offset);
  info.nShow = 1;
  // Cleared after the menu is built, so that a message shown while the extensions were loading is
  // not printed as the result of this command.
  gLastMessage.clear();
  HRESULT hr = handler->menu->InvokeCommand(&info);
  // Printed before the result is tested, so the extension's own explanation also appears when the
  // command fails.
  if (!gLastMessage.empty()) std::cout << gLastMessage << "\n";
  if (FAILED(hr)) return Outcome::failure("menu item \"" + call.argument(1) + "\" failed");
  std::cout << "ran \"" << call.argument(1) << "\" for printer \"" << call.argument(0) << "\"\n";
  return Outcome::ok();
}

constexpr std::string_view kMenuArgs[] = {"PRINTER"};
constexpr std::string_view kInvokeArgs[] = {"PRINTER", "ITEM"};

constexpr Command kFolderCommands[] = {
    {.name = "menu",
     .summary = "Show the printer's context menu as the printers folder builds it.",
     .arguments = kMenuArgs,
     .run = showMenu,
     .details = "The shell extensions registered for printers add their items; each item is "
                "shown with its help text,\nthe items of a submenu indented under its title."},
    {.name = "invoke",
     .summary = "Run an item of the printer's context menu.",
     .arguments = kInvokeArgs,
     .run = invokeItem,
     .details = "ITEM is the item's title as 'pallux folder menu' shows it (letter case does not "
                "matter).\nTools the item starts that are not in the driver folder are simply not "
                "started."},
};

}  // namespace

// Loads the copy hooks once and keeps them for later calls of ask. A hook that cannot be created
// is left out and so has no say.
PrinterCopyHooks::PrinterCopyHooks() {
  for (const CLSID& clsid : shell::registeredHandlers("Printers", "CopyHookHandlers")) {
    auto hook = std::make_unique<LoadedExtension>();
    void* object = nullptr;
    if (FAILED(shell::createRegisteredObject(clsid, IID_ICopyHookA, &object, &hook->server)))
      continue;
    hook->object = static_cast<ICopyHookA*>(object);
    hooks_.push_back(std::move(hook));
  }
}

// Asks the hooks in turn and stops at the first answer other than IDYES, so later hooks are not
// asked after a refusal. With no hooks the operation is allowed. The refusal's wording is captured
// only while an ExtensionScope is alive.
Outcome PrinterCopyHooks::ask(UINT operation, const std::string& source,
                              const std::string& destination) {
  for (const auto& hook : hooks_) {
    gLastMessage.clear();
    // The cast back is valid because the constructor stored this pointer from an ICopyHookA.
    auto* copyHook = static_cast<ICopyHookA*>(hook->object);
    UINT answer = copyHook->CopyCallback(nullptr, operation, 0, source.c_str(), 0,
                                         destination.empty() ? nullptr : destination.c_str(), 0);
    if (answer != IDYES)
      return Outcome::failure(gLastMessage.empty() ? std::string("refused by a printer extension")
                                                   : gLastMessage);
  }
  return Outcome::ok();
}

const Command& folderCommands() {
  static const Command group{.name = "folder",
                             .summary = "The printers folder: a printer's context menu.",
                             .children = kFolderCommands};
  return group;
}

}  // namespace pallux::tool
