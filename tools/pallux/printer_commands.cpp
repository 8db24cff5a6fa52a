// pallux printer: registering printers of this driver with the spooler.
#include <algorithm>
#include <filesystem>
#include <iostream>
#include <system_error>
#include <vector>

#include "platform/base/lasterror.h"
#include "platform/base/strings.h"
#include "platform/fs/profile.h"
#include "platform/fs/root.h"
#include "platform/spooler/winspool.h"
#include "tools/pallux/cfgstore_api.h"
#include "tools/pallux/commands.h"
#include "tools/pallux/errors.h"
#include "tools/pallux/folder_registration.h"
#include "tools/pallux/printer_defaults.h"
#include "tools/pallux/printer_handle.h"
#include "tools/pallux/shell_extensions.h"
#include "tools/pallux/text.h"

namespace pallux::tool {
namespace {

namespace stdfs = std::filesystem;

// The port a printer gets when none is named; it writes under the root.
constexpr std::string_view kDefaultPort = "FILE:";
constexpr std::string_view kLocalPortMonitor = "Local Port";
// Printers of this driver carry printer data "$pDriver_Driver" = 1.
constexpr char kMarkerSection[] = "$pDriver";
constexpr char kMarkerKey[] = "Driver";

// A model name is a plain file stem: it must not lead out of the models folder.
bool isPlainModelName(std::string_view model) {
  // The empty test must come first, since front() on an empty string is undefined, and all_of
  // below would accept an empty name. The dot test refuses "." and "..".
  if (model.empty() || model.front() == '.') return false;
  // A slash is not among the accepted characters, so the name stays a single path component.
  // Letters outside ASCII are refused whatever the locale.
  return std::all_of(model.begin(), model.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.' || c == ' ' || c == '+';
  });
}

std::string knownModels(const stdfs::path& modelsDir) {
  std::vector<std::string> names;
  std::error_code ec;
  // With ec, a models folder that is missing or cannot be opened gives an empty range instead of
  // an exception, and the text becomes "none".
  for (const auto& entry : stdfs::directory_iterator(modelsDir, ec)) {
    if (entry.path().extension() == ".phd") names.push_back(entry.path().stem().string());
  }
  std::sort(names.begin(), names.end());
  std::string text;
  for (const auto& name : names) text += (text.empty() ? "" : ", ") + name;
  return text.empty() ? "none" : text;
}

// MODEL is a model name found as DIR/models/MODEL.phd, or a path to a .phd file.
Outcome resolveModel(const std::string& model, const stdfs::path& driverDir, stdfs::path& phd) {
  // A slash anywhere or the ending ".phd" makes it a path, so "X.phd" is looked up from the
  // current folder and not in DIR/models. The size test asks for something before the ending:
  // ".phd" alone goes on as a name and is refused for its leading dot.
  bool isPath = model.find('/') != std::string::npos ||
                (model.size() > 4 && model.compare(model.size() - 4, 4, ".phd") == 0);
  std::error_code ec;
  if (isPath) {
    // Made absolute because the path goes into the driver's record, where it must still hold when
    // the current folder is a different one.
    phd = stdfs::absolute(model, ec);
    if (ec || !stdfs::is_regular_file(phd, ec))
      return Outcome::failure("description file \"" + model + "\" not found");
    return Outcome::ok();
  }
  stdfs::path modelsDir = driverDir / "models";
  if (!isPlainModelName(model)) return Outcome::failure("invalid model name \"" + model + "\"");
  phd = modelsDir / (model + ".phd");
  if (!stdfs::is_regular_file(phd, ec))
    return Outcome::failure("unknown model \"" + model + "\" (no " + phd.string() +
                            "; known: " + knownModels(modelsDir) + ")");
  return Outcome::ok();
}

// [General] ModelName of the description file; empty when it has none.
std::string readModelName(const std::string& phdAnsi) {
  // The buffer takes 255 characters and the terminator, so a longer name is cut. A missing file,
  // section or key gives the empty default, which addPrinter takes to mean that this is not a
  // description file.
  char buffer[256] = {};
  GetPrivateProfileStringA("General", "ModelName", "", buffer, sizeof buffer, phdAnsi.c_str());
  return buffer;
}

// The default port writes to a file under the root; a FILE: port without a file of its own
// (as the spooler starts out) is given one.
Outcome ensureDefaultPort() {
  pallux::spooler::PortRecord port;
  if (pallux::spooler::findPort(std::string(kDefaultPort), port) == ERROR_SUCCESS &&
      !port.target.empty())
    return Outcome::ok();
  stdfs::path output = pallux::fs::root() / "output";
  std::error_code ec;
  // A folder that already exists is not an error here, so ec is set only when the folder cannot be
  // made.
  stdfs::create_directories(output, ec);
  if (ec) return Outcome::failure("cannot create " + output.string() + ": " + ec.message());
  DWORD error = pallux::spooler::addPort(std::string(kDefaultPort), std::string(kLocalPortMonitor),
                                         (output / "FILE.prn").string());
  if (error != ERROR_SUCCESS)
    return Outcome::failure("cannot add port " + std::string(kDefaultPort) + ": " +
                            errorText(error));
  return Outcome::ok();
}

// The first half checks and resolves the input, and the default port with its folder is the only
// thing it may set up. The second half registers the driver, then the printer that names it, then
// the marker and the default settings, which need the printer's handle. When the marker or the
// defaults fail, the new printer is deleted again.
Outcome addPrinter(const Invocation& call) {
  const std::string& shownName = call.argument(0);
  std::string name;
  if (Outcome bad = ansiArgument(shownName, "printer name", name); !bad.succeeded()) return bad;
  // The length is that of the ANSI form, which is what the spooler is given. A Windows printer
  // name may not contain a comma, nor a backslash, which sets off a server name.
  if (name.empty() || name.size() > MAX_PRINTER_NAME ||
      name.find_first_of("\\,") != std::string::npos)
    return Outcome::usage("printer add: invalid printer name \"" + shownName +
                          "\" (1 to 220 characters, no \\ or ,)");

  std::error_code ec;
  stdfs::path driverDir = call.context().programDir;
  if (auto dir = call.option("driver-dir")) driverDir = stdfs::absolute(*dir, ec);
  if (ec || !stdfs::is_directory(driverDir, ec))
    return Outcome::failure("driver folder \"" + driverDir.string() + "\" not found");

  stdfs::path phd;
  if (Outcome bad = resolveModel(*call.option("model"), driverDir, phd); !bad.succeeded())
    return bad;
  std::string phdAnsi, driverPathAnsi;
  if (Outcome bad = ansiArgument(phd.string(), "description file path", phdAnsi); !bad.succeeded())
    return bad;
  if (Outcome bad =
          ansiArgument((driverDir / "rendcore.so").string(), "driver path", driverPathAnsi);
      !bad.succeeded())
    return bad;
  std::string modelName = readModelName(phdAnsi);
  if (modelName.empty())
    return Outcome::failure(phd.string() +
                            " is not a printer description file ([General] ModelName missing)");

  std::string port = std::string(kDefaultPort);
  // Only a port named by the option has to be known already; the default one may still lack an
  // entry and is set up below.
  if (auto given = call.option("port")) {
    if (Outcome bad = ansiArgument(*given, "port name", port); !bad.succeeded()) return bad;
    pallux::spooler::PortRecord record;
    if (pallux::spooler::findPort(port, record) != ERROR_SUCCESS)
      return Outcome::failure("unknown port \"" + *given + "\" (add it with 'pallux port add')");
  }
  // FILE:, named or not, writes under the root unless it was given a file of its own.
  if (base::equalsNoCase(port, kDefaultPort)) {
    if (Outcome bad = ensureDefaultPort(); !bad.succeeded()) return bad;
  }

  // Bound before anything is registered, so a missing cfgstore leaves nothing half done.
  CfgStore cfg;
  std::string bindError;
  if (!cfg.bind(bindError)) return Outcome::failure(bindError);
  // Loaded this early because it can fail and nothing has been registered yet; it is put to use at
  // the very end, by registerFor.
  FolderExtension folderExtension;
  if (Outcome bad = folderExtension.load(driverDir); !bad.succeeded()) return bad;

  // One driver per model: printers of a model share its module and description file, and
  // adding a driver that exists replaces its files.
  std::string driverName = "Pallux " + modelName;
  std::string environment = "Linux";
  DRIVER_INFO_2A driver{};
  driver.cVersion = 3;
  // The structure holds bare pointers, so the strings have to be locals that outlive the
  // AddPrinterDriverA call. The same module serves as the driver and as its configuration file.
  driver.pName = driverName.data();
  driver.pEnvironment = environment.data();
  driver.pDriverPath = driverPathAnsi.data();
  driver.pDataFile = phdAnsi.data();
  driver.pConfigFile = driverPathAnsi.data();
  if (!AddPrinterDriverA(nullptr, 2, reinterpret_cast<LPBYTE>(&driver)))
    return Outcome::failure("cannot add driver \"" + fromAnsi(driverName) +
                            "\": " + errorText(GetLastError()));

  std::string processor = "WinPrint";
  std::string datatype = "RAW";
  PRINTER_INFO_2A info{};
  info.pPrinterName = name.data();
  info.pPortName = port.data();
  info.pDriverName = driverName.data();
  info.pPrintProcessor = processor.data();
  info.pDatatype = datatype.data();
  info.Attributes = PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_QUEUED;
  PrinterHandle printer;
  // The handle stays in use for the rest of the function: the marker, the defaults, the folder
  // extension and the removal after a failure all work through it.
  printer.reset(AddPrinterA(nullptr, 2, reinterpret_cast<LPBYTE>(&info)));
  if (printer.get() == nullptr) {
    DWORD error = GetLastError();
    if (error == ERROR_PRINTER_ALREADY_EXISTS)
      return Outcome::failure("printer \"" + shownName + "\" already exists");
    return Outcome::failure("cannot add printer \"" + shownName + "\": " + errorText(error));
  }

  if (DWORD error = cfg.SetDword(printer.get(), DB_STORE_PRINTER, kMarkerSection, kMarkerKey, 1);
      error != ERROR_SUCCESS) {
    // A printer without the marker is not one of ours: take it away again.
    DeletePrinter(printer.get());
    return Outcome::failure("cannot mark printer \"" + shownName +
                            "\" as a printer of this driver: " + errorText(error));
  }
  // A printer without its default settings is not kept either; the reason given by
  // storeDriverDefaults goes into the message.
  if (Outcome bad = storeDriverDefaults(printer.get(), name, driverDir); !bad.succeeded()) {
    DeletePrinter(printer.get());
    return Outcome::failure("cannot set up printer \"" + shownName + "\": " + bad.message);
  }
  // The suite's data folder tree and its shared files, as the driver's installer leaves them;
  // existing files keep their contents.
  cfg.SetupFolders();
  folderExtension.registerFor(cfg, printer.get(), port);
  std::cout << "added printer \"" << shownName << "\" (model " << fromAnsi(modelName) << ", port "
            << fromAnsi(port) << ")\n";
  return Outcome::ok();
}

// The level-2 records of the local printers, in the spooler's order.
Outcome enumPrinters(std::vector<BYTE>& buffer, DWORD& count) {
  // Asks for the size without a buffer and then fetches the records. Their strings are pointers
  // into buffer, so it must stay alive and unchanged for as long as the records are read. The
  // first call succeeds outright when there is nothing to list.
  DWORD needed = 0;
  count = 0;
  if (EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &count))
    return Outcome::ok();
  // The error read at the top belongs to the sizing call in the first round and to the failed
  // fetch in later ones. If the list grew in between, needed holds the new size and the buffer is
  // made again, for at most three rounds.
  for (int attempt = 0; attempt < 3; ++attempt) {
    DWORD error = GetLastError();
    if (error != ERROR_INSUFFICIENT_BUFFER)
      return Outcome::failure("cannot list printers: " + errorText(error));
    // No printers: nothing is needed, whatever the sizing call answered.
    if (needed == 0) return Outcome::ok();
    buffer.assign(needed, 0);
    if (EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, buffer.data(), needed, &needed, &count))
      return Outcome::ok();
  }
  return Outcome::failure("cannot list printers: the list keeps changing");
}

void printTable(const std::vector<std::vector<std::string>>& rows) {
  // The first pass finds the widest cell of each column and the second writes the lines. Rows may
  // differ in length, as widths grows to the longest.
  std::vector<std::size_t> widths;
  for (const auto& row : rows) {
    widths.resize(std::max(widths.size(), row.size()));
    for (std::size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], row[i].size());
  }
  for (const auto& row : rows) {
    std::string line;
    for (std::size_t i = 0; i < row.size(); ++i) {
      line += row[i];
      // Pads to two spaces beyond the widest cell: in a column 7 wide, "NAME" is followed by 7 - 4
      // + 2 = 5 spaces. The last cell gets none, so lines do not end in padding.
      if (i + 1 < row.size()) line += std::string(widths[i] - row[i].size() + 2, ' ');
    }
    std::cout << line << "\n";
  }
}

Outcome listPrinters(const Invocation&) {
  std::vector<BYTE> buffer;
  DWORD count = 0;
  if (Outcome bad = enumPrinters(buffer, count); !bad.succeeded()) return bad;
  if (count == 0) {
    std::cout << "no printers\n";
    return Outcome::ok();
  }
  // A null field becomes an empty cell, as a std::string must not be built from a null pointer.
  auto text = [](const char* s) { return s == nullptr ? std::string() : fromAnsi(s); };
  std::vector<std::vector<std::string>> rows{{"NAME", "DRIVER", "PORT"}};
  const auto* records = reinterpret_cast<const PRINTER_INFO_2A*>(buffer.data());
  for (DWORD i = 0; i < count; ++i)
    rows.push_back(
        {text(records[i].pPrinterName), text(records[i].pDriverName), text(records[i].pPortName)});
  printTable(rows);
  return Outcome::ok();
}

Outcome removePrinter(const Invocation& call) {
  PrinterHandle printer;
  // Opening comes first, so a printer that cannot be opened fails before the hooks are asked.
  if (Outcome bad = openPrinter(call.argument(0), PRINTER_ALL_ACCESS, printer); !bad.succeeded())
    return bad;
  // The printers folder's copy hooks are asked first; they finish their part once the printer
  // is gone (when the hooks are let go, at the end of this function).
  PrinterCopyHooks hooks;
  std::string name = toAnsi(call.argument(0)).value_or(std::string());
  if (Outcome refused = hooks.ask(PO_DELETE, name, {}); !refused.succeeded()) return refused;
  if (!DeletePrinter(printer.get()))
    return Outcome::failure("cannot remove printer \"" + call.argument(0) +
                            "\": " + errorText(GetLastError()));
  std::cout << "removed printer \"" << call.argument(0) << "\"\n";
  return Outcome::ok();
}

Outcome renamePrinter(const Invocation& call) {
  const std::string& oldShown = call.argument(0);
  const std::string& newShown = call.argument(1);
  std::string newName;
  if (Outcome bad = ansiArgument(newShown, "printer name", newName); !bad.succeeded()) return bad;
  if (newName.empty() || newName.size() > MAX_PRINTER_NAME ||
      newName.find_first_of("\\,") != std::string::npos)
    return Outcome::usage("printer rename: invalid printer name \"" + newShown +
                          "\" (1 to 220 characters, no \\ or ,)");
  PrinterHandle printer;
  if (Outcome bad = openPrinter(oldShown, PRINTER_ALL_ACCESS, printer); !bad.succeeded())
    return bad;
  PrinterCopyHooks hooks;
  std::string oldName = toAnsi(oldShown).value_or(std::string());
  // The new name goes first and the old one second; swapped, the hooks would be asked about the
  // opposite rename.
  if (Outcome refused = hooks.ask(PO_RENAME, newName, oldName); !refused.succeeded())
    return refused;

  std::vector<BYTE> buffer;
  DWORD needed = 0;
  bool read = false;
  // The first round passes no buffer and learns the size, the second normally reads the record,
  // and the third is there for a record that grew in between. An error other than a short buffer
  // ends the loop at once.
  for (int attempt = 0; attempt < 3 && !read; ++attempt) {
    read = GetPrinterA(printer.get(), 2, buffer.empty() ? nullptr : buffer.data(),
                       static_cast<DWORD>(buffer.size()), &needed);
    if (!read) {
      if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) break;
      buffer.assign(needed, 0);
    }
  }
  if (!read)
    return Outcome::failure("cannot read printer \"" + oldShown +
                            "\": " + errorText(GetLastError()));
  auto* info = reinterpret_cast<PRINTER_INFO_2A*>(buffer.data());
  // Only the name pointer is replaced; the rest of the record goes back as it was just read, so
  // the port and the driver stay the same. newName lies outside buffer and must live until
  // SetPrinterA returns.
  info->pPrinterName = newName.data();
  if (!SetPrinterA(printer.get(), 2, buffer.data(), 0)) {
    DWORD error = GetLastError();
    if (error == ERROR_PRINTER_ALREADY_EXISTS)
      return Outcome::failure("printer \"" + newShown + "\" already exists");
    return Outcome::failure("cannot rename printer \"" + oldShown + "\": " + errorText(error));
  }
  std::cout << "renamed printer \"" << oldShown << "\" to \"" << newShown << "\"\n";
  return Outcome::ok();
}

constexpr std::string_view kNameArg[] = {"NAME"};
// The order fixes the indexes used in renamePrinter: OLD is argument 0 and NEW is argument 1.
constexpr std::string_view kRenameArgs[] = {"OLD", "NEW"};

// The true makes --model required, which addPrinter relies on when it dereferences it without a
// test; the other two have defaults there.
constexpr Option kAddOptions[] = {
    {"model", "MODEL",
     "the printer model: a name whose description file is DIR/models/MODEL.phd, or the path of "
     "a .phd file",
     true},
    {"port", "PORT",
     "the port the printer prints to (default FILE:, which writes to ROOT/output/FILE.prn unless "
     "it has a file of its own)"},
    {"driver-dir", "DIR", "the driver folder (default: the folder of this program)"},
};

constexpr Command kPrinterCommands[] = {
    {.name = "add",
     .summary = "Register a printer of this driver with the spooler.",
     .arguments = kNameArg,
     .options = kAddOptions,
     .run = addPrinter,
     .details = "The printer's driver module is DIR/rendcore.so and its description file the "
                "model's .phd file;\nthe printer is marked as a printer of this driver "
                "(printer data $pDriver_Driver = 1), gets the\ndriver's default device "
                "settings, its language (LogicalPrinter_PDL) and the offset of the\nmargin "
                "type in the settings (_nMarginType), the suite's data folder is created\n"
                "where it is missing, and the printers folder's extension DIR/ctxmenu.so\n"
                "registers itself (and the print-file types where the printer offers the "
                "quick-print tool)."},
    {.name = "list", .summary = "List the printers.", .run = listPrinters},
    {.name = "remove",
     .summary = "Remove a printer with its printer data.",
     .arguments = kNameArg,
     .run = removePrinter},
    {.name = "rename",
     .summary = "Rename a printer; its data and settings stay with it.",
     .arguments = kRenameArgs,
     .run = renamePrinter},
};

}  // namespace

const Command& printerCommands() {
  // The group has children in place of a run function, so it does no work of its own and only
  // leads to the commands in the table.
  static const Command group{.name = "printer",
                             .summary = "Add, list, remove and rename printers.",
                             .children = kPrinterCommands};
  return group;
}

}  // namespace pallux::tool
