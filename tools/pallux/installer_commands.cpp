// pallux fonts / pallux macros: the font and macro installer sessions of a printer, opened as
// the driver's user interface opens them, with what the session returned.
#include <iostream>
#include <string>

#include "platform/loader/module.h"
#include "platform/spooler/winspool.h"
#include "platform/ui/qt_app.h"
#include "tools/pallux/commands.h"

namespace pallux::tool {
namespace {

// The caller's flags the driver's user interface passes: the user may change installed items
// (0x0E) and write the printer information file (0x10).
constexpr int kDefaultFlags = 0x1E;

using EnterInstallerFn = int(WINAPI*)(HWND, LPCSTR, LPCSTR, int, int);

Outcome runSession(const Invocation& call, const char* library, int which) {
  const std::string printer = call.argument(0);
  HANDLE handle = nullptr;
  PRINTER_DEFAULTSA use{nullptr, nullptr, PRINTER_ACCESS_USE};
  if (!OpenPrinterA(const_cast<char*>(printer.c_str()), &handle, &use))
    return Outcome::failure("no printer named '" + printer + "' (see 'pallux printer list')");
  ClosePrinter(handle);
  int flags = kDefaultFlags;
  if (auto text = call.option("flags")) {
    try {
      std::size_t used = 0;
      flags = std::stoi(*text, &used, 0);
      if (used != text->size() || flags < 0 || flags > 0xFF) throw std::invalid_argument(*text);
    } catch (const std::exception&) {
      return Outcome::usage("option --flags needs a number from 0 to 255, e.g. 0x5E");
    }
  }
  const std::string path = (call.context().programDir / library).string();
  HMODULE module = LoadLibraryA(path.c_str());
  if (module == nullptr)
    return Outcome::failure(std::string("cannot load ") + library +
                            " (it needs cfgstore.so in the same folder)");
  auto enter = reinterpret_cast<EnterInstallerFn>(GetProcAddress(module, "EnterInstaller"));
  if (enter == nullptr) {
    FreeLibrary(module);
    return Outcome::failure(std::string(library) + " has no EnterInstaller");
  }
  if (!ui::ensureQtApplication()) {
    FreeLibrary(module);
    return Outcome::failure("cannot open windows in this process");
  }
  const int result = enter(nullptr, printer.c_str(), "", which, flags);
  FreeLibrary(module);
  const char* what = which == 16 ? "fonts" : "macros";
  std::cout << "session returned " << result << " ("
            << (result != 0 ? std::string(what) + " changed" : std::string("nothing changed"))
            << ")\n";
  return Outcome::ok();
}

Outcome fonts(const Invocation& call) {
  return runSession(call, call.option("type1") ? "t1fontd.so" : "fontvault.so", 16);
}

Outcome macros(const Invocation& call) {
  return runSession(call, "fontvault.so", 32);
}

constexpr std::string_view kPrinterArgument[] = {"PRINTER"};
constexpr Option kFontOptions[] = {
    {"type1", "", "the Type 1 (PostScript) font installer instead of the PCL one"},
    {"flags", "N",
     "the caller's flags: 0x01 start-up option, 0x0E change rights, 0x10 write the printer "
     "information file, 0x40 shared mode (default 0x1E)"},
};
constexpr Option kMacroOptions[] = {
    {"flags", "N",
     "the caller's flags: 0x01 start-up option, 0x0E change rights, 0x10 write the printer "
     "information file, 0x40 shared mode (default 0x1E)"},
};

}  // namespace

const Command& fontsCommand() {
  static const Command command{
      .name = "fonts",
      .summary = "Open the installed-fonts dialog of a printer (PCL soft fonts or Type 1).",
      .arguments = kPrinterArgument,
      .options = kFontOptions,
      .run = fonts,
      .details = "Prints what the session returned: 16 when installed fonts changed, else 0."};
  return command;
}

const Command& macrosCommand() {
  static const Command command{
      .name = "macros",
      .summary = "Open the installed-macros dialog of a printer.",
      .arguments = kPrinterArgument,
      .options = kMacroOptions,
      .run = macros,
      .details = "Prints what the session returned: 32 when installed macros changed, else 0."};
  return command;
}

}  // namespace pallux::tool
