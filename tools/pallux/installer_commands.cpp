// pallux fonts / pallux macros: the font and macro installer sessions of a printer, opened as
// the driver's user interface opens them, with what the session returned.
#include <iostream>
#include <string>
#include <utility>

#include "graphics/core/cfgstore_api.h"
#include "graphics/core/model_desc.h"
#include "platform/loader/module.h"
#include "platform/spooler/winspool.h"
#include "platform/ui/core/qt_app.h"
#include "tools/pallux/commands.h"

namespace pallux::tool {
namespace {

// The caller's flags the driver's user interface passes: the user may change installed items
// (0x0E) and write the printer information file (0x10).
constexpr int kDefaultFlags = 0x1E;

using EnterInstallerFn = int(WINAPI*)(HWND, LPCSTR, LPCSTR, int, int);

// The languages of a model's supported-language word, in words: "PostScript and PCL XL".
std::string languagesOf(WORD supported) {
  // Names are joined in the table's order: a word with the PCL and PostScript bits gives "PCL and
  // PostScript".
  std::string text;
  const std::pair<WORD, const char*> names[] = {{render::kPdlWordPcl, "PCL"},
                                                {render::kPdlWordPclXl, "PCL XL"},
                                                {render::kPdlWordPs, "PostScript"}};
  for (const auto& [bits, name] : names)
    if ((supported & bits) != 0) text += (text.empty() ? "" : " and ") + std::string(name);
  return text.empty() ? "no language" : text;
}

// An installer serves printers of its languages only: PCL fonts need PCL or PCL XL, PCL macros
// PCL, Type 1 fonts PostScript. What the printer's model prints comes from its description.
Outcome checkLanguage(HANDLE printer, const std::string& name, const char* items, WORD wanted) {
  // The settings library of the printer's own driver folder is bound before the model description
  // is asked for. Both steps must succeed; a printer whose languages are unknown is refused rather
  // than let through.
  const std::string folder = render::PrinterDriverFolder(printer);
  if (folder.empty() || !render::CfgStoreBind(folder))
    return Outcome::failure("cannot load the settings library of printer '" + name + "'");
  const auto model = render::ModelDescGet(printer, name.c_str(), false);
  if (!model)
    return Outcome::failure("cannot read the model description of printer '" + name + "'");
  // One language in common is enough: PCL fonts pass wanted as PCL or PCL XL, so a model with just
  // one of them is accepted.
  if ((model->supportedPdl & wanted) != 0) return Outcome::ok();
  return Outcome::failure("printer '" + name + "' takes no " + items + ": its model prints " +
                          languagesOf(model->supportedPdl) + " only");
}

// Checks everything that can fail before the session opens, in the order printer, language, flags,
// library, entry point and Qt, so a refused call shows no dialog. Once the library is loaded, each
// way out frees it.
Outcome runSession(const Invocation& call, const char* library, int which, const char* items,
                   WORD languages) {
  const std::string printer = call.argument(0);
  HANDLE handle = nullptr;
  PRINTER_DEFAULTSA use{nullptr, nullptr, PRINTER_ACCESS_USE};
  if (!OpenPrinterA(const_cast<char*>(printer.c_str()), &handle, &use))
    return Outcome::failure("no printer named '" + printer + "' (see 'pallux printer list')");
  const Outcome language = checkLanguage(handle, printer, items, languages);
  // The handle serves the language check alone and is closed before its result is used, so no
  // later return has to care for it. The session gets the printer by name.
  ClosePrinter(handle);
  if (!language.succeeded()) return language;
  int flags = kDefaultFlags;
  if (auto text = call.option("flags")) {
    try {
      std::size_t used = 0;
      // Base 0 takes the base from the prefix, so "0x5E" and "94" both give 94, and a leading 0
      // means octal.
      flags = std::stoi(*text, &used, 0);
      // stoi stops at the first character it cannot use, so "12abc" would pass as 12 without the
      // length test. Throwing here sends bad ranges and trailing text to the same message as text
      // that is no number or overflows int.
      if (used != text->size() || flags < 0 || flags > 0xFF) throw std::invalid_argument(*text);
    } catch (const std::exception&) {
      return Outcome::usage("option --flags needs a number from 0 to 255, e.g. 0x5E");
    }
  }
  // The library is loaded by its full path next to the program, not by a search for its bare name.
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
  // The session opens Qt windows, so the application object has to exist before it is entered.
  if (!ui::ensureQtApplication()) {
    FreeLibrary(module);
    return Outcome::failure("cannot open windows in this process");
  }
  const int result = enter(nullptr, printer.c_str(), "", which, flags);
  // The library can go now, since all that is kept from the session is a plain number.
  FreeLibrary(module);
  // which chooses the kind of session, 16 for fonts and 32 for macros, and here also the word for
  // the report.
  const char* what = which == 16 ? "fonts" : "macros";
  std::cout << "session returned " << result << " ("
            << (result != 0 ? std::string(what) + " changed" : std::string("nothing changed"))
            << ")\n";
  // A session that changed nothing is still a success; the difference shows in the printed line,
  // not in the exit code.
  return Outcome::ok();
}

// Both variants open a fonts session with which = 16; the option changes the library and the
// language the printer must have.
Outcome fonts(const Invocation& call) {
  if (call.option("type1"))
    return runSession(call, "t1fontd.so", 16, "Type 1 fonts", render::kPdlWordPs);
  return runSession(call, "fontvault.so", 16, "PCL fonts",
                    render::kPdlWordPcl | render::kPdlWordPclXl);
}

Outcome macros(const Invocation& call) {
  // Macros use the same library as PCL fonts, told apart by which = 32. PCL XL is not enough here,
  // so a model without plain PCL is refused.
  return runSession(call, "fontvault.so", 32, "PCL macros", render::kPdlWordPcl);
}

constexpr std::string_view kPrinterArgument[] = {"PRINTER"};
constexpr Option kFontOptions[] = {
    {"type1", "", "the Type 1 (PostScript) font installer instead of the PCL one"},
    {"flags", "N",
     "the caller's flags: 0x01 start-up option, 0x0E change rights, 0x10 write the printer "
     "information file, 0x40 shared mode (default 0x1E)"},
};
// A separate list from the fonts' one, because --type1 has no meaning for macros.
constexpr Option kMacroOptions[] = {
    {"flags", "N",
     "the caller's flags: 0x01 start-up option, 0x0E change rights, 0x10 write the printer "
     "information file, 0x40 shared mode (default 0x1E)"},
};

}  // namespace

const Command& fontsCommand() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid.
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
