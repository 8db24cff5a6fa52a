// ctxmenu loaded in this process as the shell loads it: the server's objects and interfaces,
// self-registration machine-wide and per user, the menu's command strings and commands (starts
// seen through a recording launcher), and the copy hook's edge cases.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/fs/debug.h"
#include "platform/fs/path.h"
#include "platform/fs/profile.h"
#include "platform/loader/module.h"
#include "platform/shell/com.h"
#include "platform/shell/launcher.h"
#include "platform/shell/shell_host.h"
#include "platform/spooler/winspool.h"
#include "platform/store/registry.h"
#include "platform/ui/common_dialogs/msgbox.h"
#include "platform/ui/resources/winmenu.h"
#include "settings/cfgstore.h"
#include "tests/support/temp_root.h"

namespace {

namespace stdfs = std::filesystem;

// The model file behind the shared "Menu Model" driver. The tests expect three commands from it
// for an administrator and two for a plain user, so a change to its features changes those counts.
const char* const kModel = R"([General]
ModelName=Menu Model
ModelID=40

[Features]
TabText=1
GammaCorrection=1
)";

std::string defaultValue(HKEY root, const std::string& path, const char* name = nullptr) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return "<none>";
  char text[512] = {};
  DWORD size = sizeof text;
  LSTATUS rc = RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size);
  RegCloseKey(key);
  return rc == ERROR_SUCCESS ? std::string(text) : "<none>";
}

// Base fixture: it loads the server into the test process, finds its three entry points by export
// name and gathers all debug output in debug_. The hooks it and its derived fixtures install are
// process-wide, so TearDown must put each of them back before the next test.
class Ctxmenu : public ::testing::Test {
 protected:
  void SetUp() override {
    // Installed before the library loads, so that text written during loading is gathered as well.
    pallux::fs::setDebugSink([this](std::string_view t) { debug_ += t; });
    module_ = LoadLibraryA((pallux::testing::driverDir() / "ctxmenu.so").c_str());
    ASSERT_NE(module_, nullptr);
    getClassObject_ =
        reinterpret_cast<PFN_DllGetClassObject>(GetProcAddress(module_, "DllGetClassObject"));
    canUnloadNow_ =
        reinterpret_cast<PFN_DllCanUnloadNow>(GetProcAddress(module_, "DllCanUnloadNow"));
    register_ = reinterpret_cast<void (*)()>(GetProcAddress(module_, "RegisterShellExtension"));
    ASSERT_NE(getClassObject_, nullptr);
    ASSERT_NE(canUnloadNow_, nullptr);
    ASSERT_NE(register_, nullptr);
  }
  void TearDown() override {
    // Restored here rather than only in the test that closes the classes root, because a failed
    // ASSERT there would leave the test before its own reset.
    pallux::store::setClassesRootWritable(true);
    // The launcher set by the derived fixture is one of its members. TearDown runs before members
    // are destroyed, so the global pointer is dropped while its target still exists.
    pallux::shell::setLauncher(nullptr);
    pallux::ui::setMessageBoxAnswerer({});
    FreeLibrary(module_);
    // The sink captures this fixture, so it must go before debug_ does. Removing it after
    // FreeLibrary still catches text written while the library unloads.
    pallux::fs::setDebugSink({});
  }

  // Gets the class id by registering the extension and parsing the handler's value, so no id is
  // fixed in the tests. Every call registers again, which writes to the registry and adds to
  // debug_; a test that needs an untouched registry or exact debug text must allow for that.
  CLSID classId() {
    register_();
    CLSID clsid{};
    EXPECT_TRUE(pallux::shell::parseGuid(
        defaultValue(HKEY_CLASSES_ROOT,
                     "Printers\\shellex\\ContextMenuHandlers\\$pDriverD3ContextMenu"),
        &clsid));
    return clsid;
  }

  // A new extension object, asked for riid.
  template <typename Interface>
  Interface* create(REFIID riid) {
    // Takes the same route as a COM client: class factory first, then CreateInstance. The caller
    // owns the one reference returned and must release it.
    IClassFactory* factory = nullptr;
    EXPECT_EQ(getClassObject_(classId(), IID_IClassFactory, reinterpret_cast<void**>(&factory)),
              S_OK);
    if (factory == nullptr) return nullptr;
    void* object = nullptr;
    EXPECT_EQ(factory->CreateInstance(nullptr, riid, &object), S_OK);
    factory->Release();
    // The cast from void* adjusts nothing, so Interface must be the very type that riid names.
    // With a class of several interface bases, a mismatch would call through the wrong table.
    return static_cast<Interface*>(object);
  }

  pallux::testing::TempRoot root_;
  HMODULE module_ = nullptr;
  PFN_DllGetClassObject getClassObject_ = nullptr;
  PFN_DllCanUnloadNow canUnloadNow_ = nullptr;
  void (*register_)() = nullptr;
  // Grows through the whole test, registration text included; tests clear it just before the step
  // whose output they check.
  std::string debug_;
};

// Follows the module's live count from factory to object: DllCanUnloadNow must say S_FALSE while
// either exists and S_OK after the last release. A reference left over anywhere in the test would
// therefore show up in the final checks.
TEST_F(Ctxmenu, ServerObjectsAndInterfaces) {
  const CLSID clsid = classId();
  // Starts as a non-null marker that is never dereferenced, so the null check below proves that
  // the failing call cleared it.
  void* out = reinterpret_cast<void*>(1);
  // An interface id passed as the class id serves as a class this server does not have.
  EXPECT_EQ(getClassObject_(IID_IUnknown, IID_IClassFactory, &out), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(out, nullptr);
  IClassFactory* factory = nullptr;
  ASSERT_EQ(getClassObject_(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
  EXPECT_EQ(canUnloadNow_(), S_FALSE);
  EXPECT_EQ(factory->QueryInterface(IID_IDataObject, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(factory->LockServer(TRUE), S_OK);
  // A non-null outer object asks for aggregation. The factory is passed only because it is an
  // IUnknown at hand.
  EXPECT_EQ(factory->CreateInstance(static_cast<IUnknown*>(factory), IID_IUnknown, &out),
            CLASS_E_NOAGGREGATION);
  // A refused interface must not leave an object behind, or the module would still count it at the
  // end and the last DllCanUnloadNow would not be S_OK.
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_IDataObject, &out), E_NOINTERFACE);

  void* init = nullptr;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IShellExtInit, &init), S_OK);
  factory->Release();
  // init arrives as void* holding an IShellExtInit pointer, so it has to be cast to that type
  // first; only from there can the compiler find the right IUnknown base.
  auto* unknown = static_cast<IUnknown*>(static_cast<IShellExtInit*>(init));
  struct Case {
    const IID* iid;
    HRESULT result;
    const char* debug;
  };
  // IUnknown is expected to log the same text as IShellExtInit, since the object answers it with
  // that interface. An unknown interface is logged too, and its out pointer is cleared.
  const Case cases[] = {
      {&IID_IUnknown, S_OK, "==>IID_IShellExtInit"},
      {&IID_IShellExtInit, S_OK, "==>IID_IShellExtInit"},
      {&IID_IContextMenu, S_OK, "==>IID_IContextMenu"},
      {&IID_ICopyHookA, S_OK, "==>ICopyHook"},
      {&IID_IDataObject, E_NOINTERFACE, "==>Unknown Interface!"},
  };
  for (const Case& c : cases) {
    debug_.clear();
    void* asked = reinterpret_cast<void*>(1);
    EXPECT_EQ(unknown->QueryInterface(*c.iid, &asked), c.result) << c.debug;
    EXPECT_NE(debug_.find(std::string("CShellExt::QueryInterface()") + c.debug + "\r\n"),
              std::string::npos)
        << debug_;
    // Each successful query added a reference. It is given back here so that the last Release of
    // the test can reach 0.
    if (c.result == S_OK)
      static_cast<IUnknown*>(static_cast<IShellExtInit*>(asked))->Release();
    else
      EXPECT_EQ(asked, nullptr);
  }
  void* same = nullptr;
  unknown->QueryInterface(IID_IUnknown, &same);
  // COM identifies an object by its IUnknown pointer, which must be the same at each query; here
  // it equals the IShellExtInit pointer the object was created with.
  EXPECT_EQ(same, init);
  static_cast<IShellExtInit*>(same)->Release();
  EXPECT_EQ(canUnloadNow_(), S_FALSE);
  EXPECT_EQ(unknown->Release(), 0u);
  EXPECT_EQ(canUnloadNow_(), S_OK);
}

TEST_F(Ctxmenu, RegistersMachineWideAndTheSameAgain) {
  const std::string clsid = pallux::shell::guidText(classId());
  // rfind with position 0 matches only at the very start, so this is a prefix test: nothing may be
  // logged before the first registration's line.
  EXPECT_EQ(debug_.rfind("Register 2\n", 0), 0u) << debug_;
  // Reads the registry afresh at each call, which lets the same six values be compared before and
  // after the second registration.
  auto contents = [&] {
    return std::vector<std::string>{
        defaultValue(HKEY_CLASSES_ROOT, "CLSID\\" + clsid),
        defaultValue(HKEY_CLASSES_ROOT, "CLSID\\" + clsid + "\\InProcServer32"),
        defaultValue(HKEY_CLASSES_ROOT, "CLSID\\" + clsid + "\\InProcServer32", "ThreadingModel"),
        defaultValue(HKEY_CLASSES_ROOT, "Printers\\shellex\\ContextMenuHandlers"),
        defaultValue(HKEY_CLASSES_ROOT, "Printers\\shellex\\CopyHookHandlers"),
        defaultValue(HKEY_CLASSES_ROOT,
                     "Printers\\shellex\\CopyHookHandlers\\$pDriverD3ContextMenu"),
    };
  };
  const std::vector<std::string> first = contents();
  // The server path is registered in its Windows form, so the native path is converted before
  // comparing.
  const std::string server = pallux::fs::toWindows(pallux::testing::driverDir() / "ctxmenu.so");
  EXPECT_EQ(first, (std::vector<std::string>{"$pDriverD3 Shell Extension", server, "Apartment",
                                             "\\$pDriverD3ContextMenu", "\\$pDriverD3ContextMenu",
                                             clsid}));
  register_();
  EXPECT_EQ(contents(), first);
  EXPECT_EQ(defaultValue(HKEY_CURRENT_USER, "Software\\Classes\\CLSID\\" + clsid), "<none>");
}

// With the machine-wide classes closed, registration must fall back to the current user's
// Software\Classes with the same layout below it.
TEST_F(Ctxmenu, RegistersPerUserWhenTheMachineClassesAreClosed) {
  pallux::store::setClassesRootWritable(false);
  debug_.clear();
  register_();
  EXPECT_EQ(debug_.rfind("Register(HKEY_CURRENT_USER) 1\n", 0), 0u) << debug_;
  pallux::store::setClassesRootWritable(true);
  const std::string user = "Software\\Classes\\";
  // Read straight from the user's keys instead of through classId(), which would register again,
  // and machine-wide now that the classes root is writable.
  const std::string handler = defaultValue(
      HKEY_CURRENT_USER, user + "Printers\\shellex\\ContextMenuHandlers\\$pDriverD3ContextMenu");
  CLSID clsid{};
  ASSERT_TRUE(pallux::shell::parseGuid(handler, &clsid)) << handler;
  EXPECT_EQ(defaultValue(HKEY_CURRENT_USER, user + "CLSID\\" + handler),
            "$pDriverD3 Shell Extension");
  EXPECT_EQ(defaultValue(HKEY_CURRENT_USER,
                         user + "Printers\\shellex\\CopyHookHandlers\\$pDriverD3ContextMenu"),
            handler);
  // Confirms that the fallback left nothing machine-wide; the per-user entries do not show through
  // HKEY_CLASSES_ROOT here.
  EXPECT_EQ(defaultValue(HKEY_CLASSES_ROOT, "CLSID\\" + handler), "<none>");
  // The host finds the class there and gets an object of it.
  void* object = nullptr;
  HMODULE server = nullptr;
  ASSERT_EQ(pallux::shell::createRegisteredObject(clsid, IID_ICopyHookA, &object, &server), S_OK);
  // The object goes before the library handle, because its Release runs code inside that library.
  static_cast<ICopyHookA*>(object)->Release();
  FreeLibrary(server);
}

// A printer of this driver whose driver folder is the test's own.
class CtxmenuPrinter : public Ctxmenu {
 protected:
  void SetUp() override {
    Ctxmenu::SetUp();
    drivers_ = root_.path() / "drivers";
    stdfs::create_directories(drivers_);
    // The temporary stream closes at the end of the statement, so the model is fully on disk
    // before a printer is added with it.
    std::ofstream(drivers_ / "Menu.phd") << kModel;
    // addPrinter loads cfgstore from the driver folder, so the folder needs the link before the
    // first printer is added.
    stdfs::create_symlink(pallux::testing::driverDir() / "cfgstore.so", drivers_ / "cfgstore.so");
    addPrinter("Office");
    pallux::shell::setLauncher(&launcher_);
  }
  // A printer with a driver of its own when a model text is given, else of the menu model.
  void addPrinter(const std::string& name, const char* model = nullptr,
                  const char* optionValue = nullptr) {
    // With a model, "Removed" gets the driver "Driver Removed" and the file Removed.phd, so cases
    // cannot disturb each other. Without one, the printer shares "Menu Model" and Menu.phd, and
    // adding that driver again must succeed.
    std::string driver = model != nullptr ? "Driver " + name : "Menu Model";
    stdfs::path phd = drivers_ / (model != nullptr ? name + ".phd" : "Menu.phd");
    if (model != nullptr) std::ofstream(phd) << model;
    // The spooler structures take writable char pointers, so each text is a named local that
    // outlives the call using it.
    std::string environment = "Linux", path = (drivers_ / "rendcore.so").string(),
                data = phd.string();
    DRIVER_INFO_2A d{3, driver.data(), environment.data(), path.data(), data.data(), path.data()};
    ASSERT_TRUE(AddPrinterDriverA(nullptr, 2, reinterpret_cast<BYTE*>(&d)));
    std::string printer = name, port = "FILE:", processor = "WinPrint", datatype = "RAW";
    PRINTER_INFO_2A info{};
    info.pPrinterName = printer.data();
    info.pPortName = port.data();
    info.pDriverName = driver.data();
    info.pPrintProcessor = processor.data();
    info.pDatatype = datatype.data();
    HANDLE handle = AddPrinterA(nullptr, 2, reinterpret_cast<BYTE*>(&info));
    ASSERT_NE(handle, nullptr);
    HMODULE cfg = LoadLibraryA((drivers_ / "cfgstore.so").c_str());
    auto setDword = reinterpret_cast<PFN_DBSetDword>(GetProcAddress(cfg, "DBSetDword"));
    EXPECT_EQ(setDword(handle, DB_STORE_PRINTER, "$pDriver", "Driver", 1), 0u);
    // Gives the printer its own value for installable option 1, which may contradict the model
    // file; the fax test relies on that.
    if (optionValue != nullptr) {
      auto setString = reinterpret_cast<PFN_DBSetString>(GetProcAddress(cfg, "DBSetString"));
      EXPECT_EQ(setString(handle, DB_STORE_PRINTER, "InstallableOptions", "1", optionValue), 0u);
    }
    // The function pointers taken from cfgstore are invalid from here on, so all settings must be
    // written above.
    FreeLibrary(cfg);
    ClosePrinter(handle);
  }

  // A context menu of the object for the selection; the number of command ids used.
  HRESULT build(IContextMenu* menu, HMENU into, const std::vector<std::string>& selection,
                UINT flags = CMF_NORMAL) {
    // The selection goes in through IShellExtInit and the menu comes out through IContextMenu, so
    // both must be interfaces of one object. Initialize has to come before QueryContextMenu, as
    // the shell does it.
    IShellExtInit* init = nullptr;
    menu->QueryInterface(IID_IShellExtInit, reinterpret_cast<void**>(&init));
    IDataObject* data = pallux::shell::createFileDropData(selection);
    EXPECT_EQ(init->Initialize(nullptr, data, nullptr), S_OK);
    data->Release();
    init->Release();
    // Ids start at 100, so the command at offset 0 has menu id 100. The result is the number of
    // ids used, not S_OK.
    return menu->QueryContextMenu(into, 0, 100, 200, flags);
  }

  stdfs::path drivers_;
  pallux::shell::RecordingLauncher launcher_;
};

TEST_F(CtxmenuPrinter, MenuCommandsAndTheirHelpTexts) {
  IContextMenu* menu = create<IContextMenu>(IID_IContextMenu);
  ASSERT_NE(menu, nullptr);
  HMENU popup = CreatePopupMenu();
  // Flags that ask for verbs only in other views add nothing; several printers neither.
  EXPECT_EQ(menu->QueryContextMenu(popup, 0, 100, 200, CMF_DEFAULTONLY), 0);
  EXPECT_EQ(build(menu, popup, {"Office", "Other"}), 0);
  EXPECT_EQ(GetMenuItemCount(popup), 0);
  ASSERT_EQ(build(menu, popup, {"Office"}), 3);  // Imgrelay, Kindelo, Gamma Correction
  HMENU tools = GetSubMenu(popup, 1);
  ASSERT_NE(tools, nullptr);
  // The first entry of the submenu carries the first id offered, which ties it to offset 0 in the
  // help text and command calls below.
  EXPECT_EQ(GetMenuItemID(tools, 0), 100u);

  char ansi[64] = {};
  EXPECT_EQ(menu->GetCommandString(0, GCS_HELPTEXTA, nullptr, ansi, sizeof ansi), S_OK);
  EXPECT_STREQ(ansi, "Lancer l'application Kindelo.");
  char16_t wide[64] = {};
  // For the wide form the room counts characters, not bytes: 64 here, although the array takes 128
  // bytes.
  EXPECT_EQ(menu->GetCommandString(1, GCS_HELPTEXTW, nullptr, reinterpret_cast<LPSTR>(wide), 64),
            S_OK);
  EXPECT_EQ(std::u16string(wide), u"Scanner sur le réseau depuis cette imprimante.");
  // The caller's room holds the terminator.
  char small[8];
  std::memset(small, 'Z', sizeof small);
  // A room of 6 takes the five letters of "Lance" and the terminator in small[5], so small[6] must
  // keep its 'Z'.
  EXPECT_EQ(menu->GetCommandString(2, GCS_HELPTEXTA, nullptr, small, 6), S_OK);
  EXPECT_STREQ(small, "Lance");
  EXPECT_EQ(small[6], 'Z');
  // Three commands have offsets 0 to 2, so 3 is the first one out of range.
  EXPECT_EQ(menu->GetCommandString(3, GCS_HELPTEXTA, nullptr, ansi, sizeof ansi), E_INVALIDARG);

  CMINVOKECOMMANDINFO info{};
  info.cbSize = sizeof info;
  // A real string is a verb name, which the extension refuses; MAKEINTRESOURCEA below packs a
  // command offset into the same field.
  info.lpVerb = "open";
  EXPECT_EQ(menu->InvokeCommand(&info), E_INVALIDARG);
  // Unlike GetCommandString, InvokeCommand answers S_OK for an offset without a command, so the
  // empty request list is what proves that nothing ran.
  info.lpVerb = MAKEINTRESOURCEA(7);
  EXPECT_EQ(menu->InvokeCommand(&info), S_OK);
  EXPECT_TRUE(launcher_.requests.empty());
  info.lpVerb = MAKEINTRESOURCEA(0);
  // The tool is not in the driver folder: nothing starts.
  EXPECT_EQ(menu->InvokeCommand(&info), S_OK);
  EXPECT_TRUE(launcher_.requests.empty());
  // The tool appears only after the menu was built, and the next call starts it: its presence is
  // checked at each command, not when the menu is made.
  std::ofstream(drivers_ / "divmaker") << "#!/bin/sh\n";
  stdfs::permissions(drivers_ / "divmaker", stdfs::perms::owner_all);
  EXPECT_EQ(menu->InvokeCommand(&info), S_OK);
  ASSERT_EQ(launcher_.requests.size(), 1u);
  EXPECT_EQ(launcher_.requests[0].program, (drivers_ / "divmaker").string());
  EXPECT_EQ(launcher_.requests[0].args, std::vector<std::string>{"Office"});
  EXPECT_EQ(launcher_.requests[0].commandLine, (drivers_ / "divmaker").string() + " Office");
  // Appending an empty name leaves a trailing separator, which the expected working folder has as
  // well.
  EXPECT_EQ(launcher_.requests[0].workingFolder, drivers_ / "");

  // A second build numbers its items from the first entry again.
  HMENU again = CreatePopupMenu();
  ASSERT_EQ(build(menu, again, {"Office"}), 3);
  EXPECT_EQ(menu->GetCommandString(0, GCS_HELPTEXTA, nullptr, ansi, sizeof ansi), S_OK);
  EXPECT_STREQ(ansi, "Lancer l'application Kindelo.");
  DestroyMenu(again);
  DestroyMenu(popup);
  menu->Release();
}

// The titles of a menu and its submenus, in order.
std::vector<std::string> titles(HMENU menu) {
  std::vector<std::string> out;
  for (int i = 0; i < GetMenuItemCount(menu); ++i) {
    // A submenu is replaced by its own entries, found by recursion; its own title is not listed.
    if (HMENU sub = GetSubMenu(menu, i)) {
      for (const std::string& t : titles(sub)) out.push_back(t);
      continue;
    }
    char text[100] = {};
    // Entries without text, such as separators, give length 0 and are left out.
    if (GetMenuStringA(menu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION) > 0)
      out.emplace_back(text);
  }
  return out;
}

TEST_F(CtxmenuPrinter, FaxItemsFollowTheInstalledFaxUnit) {
  struct Case {
    const char* name;
    const char* model;
    const char* printerOption;  // the printer's own "InstallableOptions" entry 1
    bool fax;
  };
  // Fax=1 shows the items unconditionally, while Fax=2 depends on option 1 ending in 1. The
  // printer's own entry wins over the model: "Removed" has 1 in the model but 0 on the printer, so
  // no items, and "Added" is the reverse. A key that is not a number, or an entry with only two
  // fields, does not count as an installed unit.
  const Case cases[] = {
      {"Described", "[InstallableOptions]\n1=7,unit,1\n[Features]\nFax=2\n", nullptr, true},
      {"Removed", "[InstallableOptions]\n1=7,unit,1\n[Features]\nFax=2\n", "7,unit,0", false},
      {"Added", "[InstallableOptions]\n1=7,unit,0\n[Features]\nFax=2\n", "7,unit,1", true},
      {"Always", "[Features]\nFax=1\n", nullptr, true},
      {"NotAnOption", "[InstallableOptions]\nA=7,unit,1\n[Features]\nFax=2\n", nullptr, false},
      {"Short", "[InstallableOptions]\n1=7,1\n[Features]\nFax=2\n", nullptr, false},
      {"NoFax", "[InstallableOptions]\n1=7,unit,1\n", nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string model = std::string("[General]\nModelName=") + c.name + "\n" + c.model;
    addPrinter(c.name, model.c_str(), c.printerOption);
    IContextMenu* menu = create<IContextMenu>(IID_IContextMenu);
    HMENU popup = CreatePopupMenu();
    build(menu, popup, {c.name});
    // The menu text is single-byte, with E9 for é. The c after it is written \x63 because a hex
    // escape takes every hex digit that follows, and a plain c would be read as part of it.
    const std::vector<std::string> expected =
        c.fax ? std::vector<std::string>{"Annuaire", "Configurer la t\xE9l\xE9\x63opie"}
              : std::vector<std::string>{};
    EXPECT_EQ(titles(popup), expected);
    DestroyMenu(popup);
    menu->Release();
  }
}

TEST_F(CtxmenuPrinter, ItemsForAdministratorsAreHiddenFromUsers) {
  ASSERT_EQ(pallux::spooler::setPrinterAccess("Office", PRINTER_ACCESS_USE), 0u);
  IContextMenu* menu = create<IContextMenu>(IID_IContextMenu);
  HMENU popup = CreatePopupMenu();
  // The same model gives three commands with full access; with use access only, Gamma Correction
  // drops out.
  EXPECT_EQ(build(menu, popup, {"Office"}), 2);
  EXPECT_EQ(titles(popup), (std::vector<std::string>{"Kindelo", "Imgrelay"}));
  DestroyMenu(popup);
  menu->Release();
}

class CopyHookInProcess : public CtxmenuPrinter {
 protected:
  void SetUp() override {
    CtxmenuPrinter::SetUp();
    stdfs::create_directories(pallux::fs::toNative("C:\\$pDriver\\DBase"));
  }
  static std::string file(const char* name) { return std::string("C:\\$pDriver\\DBase\\") + name; }
  // For a rename the source is the new name and the destination the current one: call(PO_RENAME,
  // "Elsewhere", "Office") announces that Office becomes Elsewhere.
  UINT call(UINT operation, const char* source, const char* destination) {
    ICopyHookA* hook = create<ICopyHookA>(IID_ICopyHookA);
    UINT answer = hook->CopyCallback(nullptr, operation, 0, source, 0, destination, 0);
    // The object is kept because releasing it makes it settle its pending changes. The test can
    // thus let the spooler act first and choose that moment with releaseHooks.
    hooks_.push_back(hook);
    return answer;
  }
  void releaseHooks() {
    for (ICopyHookA* hook : hooks_) hook->Release();
    hooks_.clear();
  }
  // Does the spooler's part of a rename, which the hook only announces. It returns false when the
  // printer cannot be opened or changed.
  bool rename(const std::string& from, std::string to) {
    HANDLE printer = nullptr;
    std::string name = from;
    PRINTER_DEFAULTSA full{nullptr, nullptr, PRINTER_ALL_ACCESS};
    if (!OpenPrinterA(name.data(), &printer, &full)) return false;
    DWORD needed = 0;
    // The first call has no buffer and only reports the size needed; the second fills a buffer of
    // that size.
    GetPrinterA(printer, 2, nullptr, 0, &needed);
    std::vector<BYTE> buffer(needed);
    GetPrinterA(printer, 2, buffer.data(), needed, &needed);
    // Only the name is redirected, to the local copy. The other pointers still lead into buffer,
    // so it must stay alive until SetPrinterA returns.
    reinterpret_cast<PRINTER_INFO_2A*>(buffer.data())->pPrinterName = to.data();
    BOOL ok = SetPrinterA(printer, 2, buffer.data(), 0);
    ClosePrinter(printer);
    return ok != FALSE;
  }
  std::vector<ICopyHookA*> hooks_;
};

// Neither a port change nor a rename without a source may be recorded as pending, so releasing the
// hooks must leave the Office section in place.
TEST_F(CopyHookInProcess, OtherOperationsAndNoSourcePassUntouched) {
  WritePrivateProfileStringA("Office", "Key", "value", file("HOSTINFO.INI").c_str());
  EXPECT_EQ(call(PO_PORTCHANGE, "Office", "Office"), static_cast<UINT>(IDYES));
  EXPECT_EQ(call(PO_RENAME, nullptr, "Office"), static_cast<UINT>(IDYES));
  releaseHooks();
  char value[16] = {};
  GetPrivateProfileStringA("Office", "Key", "", value, sizeof value, file("HOSTINFO.INI").c_str());
  EXPECT_STREQ(value, "value");
}

TEST_F(CopyHookInProcess, RefusalShowsTheMessageOnTheWindow) {
  addPrinter("Taken");
  pallux::ui::MessageBoxRequest shown;
  pallux::ui::setMessageBoxAnswerer([&](const pallux::ui::MessageBoxRequest& box) {
    shown = box;
    return IDOK;
  });
  // Office would become Taken, a name another printer already has, so the hook refuses instead of
  // recording the change.
  EXPECT_EQ(call(PO_RENAME, "Taken", "Office"), static_cast<UINT>(IDNO));
  EXPECT_EQ(shown.text,
            u"Une imprimante porte déjà le nom spécifié. Choisissez un autre nom d'imprimante.");
  EXPECT_EQ(shown.type, MB_ICONERROR);
  releaseHooks();
}

TEST_F(CopyHookInProcess, LongSectionsMoveWholeAndOnlyAfterTheRename) {
  const std::string ini = file("STWMNSET.INI");
  for (int i = 0; i < 200; ++i)
    WritePrivateProfileStringA("Office", ("Key" + std::to_string(i)).c_str(), "some value",
                               ini.c_str());
  char all[8192] = {};
  const DWORD before = GetPrivateProfileSectionA("Office", all, sizeof all, ini.c_str());
  // The 200 entries come to about 3490 characters, counting a zero after each: over the 1028 this
  // test needs, and within the 8192 of the buffer, so the length is not cut.
  ASSERT_GT(before, 1028u);

  // Let through, but the spooler never renames: nothing moves.
  EXPECT_EQ(call(PO_RENAME, "Elsewhere", "Office"), static_cast<UINT>(IDYES));
  releaseHooks();
  EXPECT_EQ(GetPrivateProfileSectionA("Office", all, sizeof all, ini.c_str()), before);

  EXPECT_EQ(call(PO_RENAME, "Elsewhere", "Office"), static_cast<UINT>(IDYES));
  // The rename must fall between the hook's answer and the release: the object checks the spooler
  // as it goes, and moves the section only if the rename has happened.
  ASSERT_TRUE(rename("Office", "Elsewhere"));
  releaseHooks();
  // Section names are not part of the returned text, so an intact move gives exactly the same
  // length.
  EXPECT_EQ(GetPrivateProfileSectionA("Elsewhere", all, sizeof all, ini.c_str()), before);
  char value[16] = {};
  // Key199 was written last, so finding its value shows that the end of the long section was moved
  // too.
  GetPrivateProfileStringA("Elsewhere", "Key199", "", value, sizeof value, ini.c_str());
  EXPECT_STREQ(value, "some value");
  EXPECT_EQ(GetPrivateProfileSectionA("Office", all, sizeof all, ini.c_str()), 0u);
}

}  // namespace
