// pallux data: a printer's settings read and written through cfgstore, as every component of
// the suite reads and writes them.
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/strings.h"
#include "platform/spooler/winspool.h"
#include "tools/pallux/cfgstore_api.h"
#include "tools/pallux/commands.h"
#include "tools/pallux/errors.h"
#include "tools/pallux/printer_defaults.h"
#include "tools/pallux/printer_handle.h"
#include "tools/pallux/text.h"

namespace pallux::tool {
namespace {

// The largest value the program reads; settings are small.
constexpr DWORD kMaxValueSize = 1u << 20;

// One word accepted by --store and the store number it stands for.
struct StoreName {
  std::string_view name;
  DWORD store;
};
constexpr StoreName kStoreNames[] = {
    {"printer", DB_STORE_PRINTER},
    {"user", DB_STORE_USER},
    {"machine", DB_STORE_MACHINE},
    {"phd", DB_STORE_PHD},
};

// A store by name or number; 4 and numbers above 8 name no store.
std::optional<DWORD> parseStore(std::string_view text) {
  for (const StoreName& row : kStoreNames)
    if (row.name == text) return row.store;
  // Digits only: a sign or a 0x prefix is refused here, before parseDword sees the text, so store
  // numbers are decimal.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos)
    return std::nullopt;
  auto number = parseDword(text);
  if (!number || *number == 4 || *number > 8) return std::nullopt;
  return number;
}

// Names a store for messages. Several stores share one label, and a store without a case of its
// own is called printer data.
std::string storeLabel(DWORD store) {
  switch (store) {
    case DB_STORE_USER:
      return "user registry";
    case DB_STORE_MACHINE:
    case DB_STORE_HOST_FONTS:
    case DB_STORE_HOST_MACROS:
      return "machine registry";
    case DB_STORE_PHD:
      return "description file";
    default:
      return "printer data";
  }
}

// One setting as readValue found it. kind tells which of text, number and bytes holds the value,
// and shown and typeName both go by it, so it must be set together with the matching field.
struct Value {
  enum class Kind { kString, kDword, kBinary } kind = Kind::kString;
  std::string text;  // ANSI
  DWORD number = 0;
  std::vector<BYTE> bytes;

  std::string shown() const {
    switch (kind) {
      case Kind::kDword:
        return dwordText(number);
      case Kind::kBinary:
        return hexBytes(bytes);
      default:
        return fromAnsi(text);
    }
  }
  std::string_view typeName() const {
    switch (kind) {
      case Kind::kDword:
        return "dword";
      case Kind::kBinary:
        return "binary";
      default:
        return "string";
    }
  }
};

// A text value; the room grows until the whole text fits.
DWORD readString(const CfgStore& cfg, HANDLE printer, DWORD store, const std::string& section,
                 const std::string& key, std::string& text) {
  DWORD room = 256;
  for (;;) {
    std::vector<char> buffer(room, '\0');
    // size carries the room in and the length out, so it is set again for each attempt.
    DWORD size = room;
    DWORD error = cfg.GetString(printer, store, section.c_str(), key.c_str(), buffer.data(), &size);
    // Printer data and the registry say when the room is too small; the description file only
    // fills it, so a full room may mean a cut text.
    bool cut = error == ERROR_MORE_DATA ||
               (error == ERROR_SUCCESS && store == DB_STORE_PHD && size + 1 >= room);
    if (cut && room < kMaxValueSize) {
      // Room at least doubles, and jumps straight to a larger reported size: from 256, a size of
      // 1000 gives 1002, while a description file text of 255 gives 512. A reported size above the
      // limit is ignored, which avoids a huge allocation and an overflow of size + 2. Doubling
      // alone reaches the limit after 12 rounds, and then the loop must end.
      room = std::max<DWORD>(room * 2, size > kMaxValueSize ? 0 : size + 2);
      continue;
    }
    // Once the room has reached the limit, ERROR_MORE_DATA is no longer retried and goes to the
    // caller like other errors.
    if (error != ERROR_SUCCESS) return error;
    // Guarantees a terminator inside the buffer, since the assignment below reads up to the first
    // NUL.
    buffer.back() = '\0';
    text = buffer.data();
    return ERROR_SUCCESS;
  }
}

// Fetches a value as raw bytes, asking again with exactly the size that cfgstore reports. An
// answer of 600 to the first try with 256 leads to a second try with 600.
DWORD readBytes(const CfgStore& cfg, HANDLE printer, DWORD store, const std::string& section,
                const std::string& key, std::vector<BYTE>& bytes) {
  DWORD room = 256;
  for (;;) {
    bytes.assign(room, 0);
    DWORD size = room;
    DWORD error = cfg.GetData(printer, store, section.c_str(), key.c_str(), bytes.data(), &size);
    // Asking again requires a size larger than the room, so each retry grows and the loop ends
    // even if the value keeps changing. A size over the limit is not retried, and the caller gets
    // ERROR_MORE_DATA.
    if (error == ERROR_MORE_DATA && size > room && size <= kMaxValueSize) {
      room = size;
      continue;
    }
    if (error != ERROR_SUCCESS) return error;
    // Trims the unused part of the buffer; the minimum keeps a larger reported size from adding
    // zero bytes that were not read.
    bytes.resize(std::min(size, room));
    return ERROR_SUCCESS;
  }
}

// cfgstore has no type query: a value is taken as a number when it reads as one, else as a
// text, else as bytes. The description file holds text only.
DWORD readValue(const CfgStore& cfg, HANDLE printer, DWORD store, const std::string& section,
                const std::string& key, Value& value) {
  // The number is tried first because its failure is informative: a wrong type or an overlong
  // value leads on to the text attempt, while another error, such as a missing value, ends the
  // read at once.
  if (store != DB_STORE_PHD) {
    DWORD number = 0;
    DWORD error = cfg.GetDword(printer, store, section.c_str(), key.c_str(), &number);
    if (error == ERROR_SUCCESS) {
      value.kind = Value::Kind::kDword;
      value.number = number;
      return error;
    }
    // 234: a printer-data value longer than 4 bytes is not a number either.
    if (error != ERROR_INVALID_DATATYPE && error != ERROR_MORE_DATA) return error;
  }
  DWORD error = readString(cfg, printer, store, section, key, value.text);
  // Only a type mismatch outside the description file leads on to bytes. Success and other errors
  // end here, with kind set to string in either case.
  if (error == ERROR_SUCCESS || store == DB_STORE_PHD || error != ERROR_INVALID_DATATYPE) {
    value.kind = Value::Kind::kString;
    return error;
  }
  value.kind = Value::Kind::kBinary;
  return readBytes(cfg, printer, store, section, key, value.bytes);
}

// The printer's language, "LogicalPrinter_PDL" in its printer data: the device settings stored
// for the printer follow it.
bool isPrinterLanguage(DWORD store, const std::string& section, const std::string& key) {
  // Both this test and the name comparison below have to hold. The names are compared without
  // regard to case, so "logicalprinter" and "pdl" count as well.
  const bool printerData =
      store == DB_STORE_PRINTER || store == DB_STORE_PRINTER_FONTS || store == 8;
  return printerData && base::equalsNoCase(section, "LogicalPrinter") &&
         base::equalsNoCase(key, "PDL");
}

// What every data command starts with: the store, cfgstore and the printer.
struct Target {
  DWORD store = DB_STORE_PRINTER;
  // Members are destroyed in reverse order, so printer goes before cfg frees the cfgstore module.
  // Keep cfg declared first.
  CfgStore cfg;
  PrinterHandle printer;
  std::string section;
};

// Fills target in place from the first two arguments and --store. The checks of the command line
// come before loading cfgstore and opening the printer, so a bad store or section is reported
// without touching either. On failure target may be partly filled, and callers return the outcome
// at once.
Outcome prepare(const Invocation& call, ACCESS_MASK access, Target& target) {
  if (auto given = call.option("store")) {
    auto store = parseStore(*given);
    if (!store)
      return Outcome::usage(call.path() + ": bad store \"" + *given +
                            "\" (printer, user, machine, phd, or a number 0-3, 5-8)");
    target.store = *store;
  }
  if (Outcome bad = ansiArgument(call.argument(1), "section", target.section); !bad.succeeded())
    return bad;
  std::string error;
  if (!target.cfg.bind(error)) return Outcome::failure(error);
  return openPrinter(call.argument(0), access, target.printer);
}

// Builds the place named in messages, such as [LogicalPrinter] PDL in the printer data of
// "Office". withKey must be false for list, which has only two arguments: argument(2) would throw
// there.
std::string address(const Invocation& call, DWORD store, bool withKey) {
  std::string text = "[" + call.argument(1) + "]";
  if (withKey) text += " " + call.argument(2);
  return text + " in the " + storeLabel(store) + " of \"" + call.argument(0) + "\"";
}

// Two codes count as a value that is not there and get a plain message; other codes are spelled
// out through errorText.
Outcome readFailure(const Invocation& call, DWORD store, DWORD error) {
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_NO_DATA)
    return Outcome::failure("no value " + address(call, store, true));
  return Outcome::failure("cannot read " + address(call, store, true) + ": " + errorText(error));
}

// Read access is enough here, unlike in setData. The value goes to standard output only after the
// read has succeeded, so a failed get prints nothing there.
Outcome getData(const Invocation& call) {
  Target target;
  if (Outcome bad = prepare(call, PRINTER_ACCESS_USE, target); !bad.succeeded()) return bad;
  std::string key;
  if (Outcome bad = ansiArgument(call.argument(2), "key", key); !bad.succeeded()) return bad;
  Value value;
  DWORD error =
      readValue(target.cfg, target.printer.get(), target.store, target.section, key, value);
  if (error != ERROR_SUCCESS) return readFailure(call, target.store, error);
  std::cout << value.shown() << "\n";
  return Outcome::ok();
}

Outcome setData(const Invocation& call) {
  std::string type = call.option("type").value_or("string");
  const std::string& given = call.argument(3);
  // The value is checked before anything is opened: a wrong command line is a usage error
  // whatever the state of the printer.
  std::optional<DWORD> number;
  // number and bytes double as the record of the chosen type: at most one of them is engaged, and
  // neither means string. The write below picks its setter by that, so an engaged but empty byte
  // list would still be written as binary.
  std::optional<std::vector<BYTE>> bytes;
  std::string text;
  if (type == "dword") {
    number = parseDword(given);
    if (!number) return Outcome::usage(call.path() + ": \"" + given + "\" is not a 32-bit number");
  } else if (type == "binary") {
    bytes = parseHex(given);
    if (!bytes) return Outcome::usage(call.path() + ": \"" + given + "\" is not hex bytes");
  } else if (type == "string") {
    if (Outcome bad = ansiArgument(given, "value", text); !bad.succeeded()) return bad;
  } else {
    return Outcome::usage(call.path() + ": bad type \"" + type + "\" (string, dword or binary)");
  }

  Target target;
  // The printer is opened with full access because this command writes, and followPrinterLanguage
  // below works on the same handle.
  if (Outcome bad = prepare(call, PRINTER_ALL_ACCESS, target); !bad.succeeded()) return bad;
  std::string key;
  if (Outcome bad = ansiArgument(call.argument(2), "key", key); !bad.succeeded()) return bad;

  HANDLE printer = target.printer.get();
  const char* section = target.section.c_str();
  DWORD error = ERROR_SUCCESS;
  if (number) {
    error = target.cfg.SetDword(printer, target.store, section, key.c_str(), *number);
  } else if (bytes) {
    error = target.cfg.SetData(printer, target.store, section, key.c_str(), bytes->data(),
                               static_cast<DWORD>(bytes->size()));
  } else {
    error = target.cfg.SetString(printer, target.store, section, key.c_str(), text.c_str());
  }
  // A refused write to the description file gets its own message, since that store cannot be
  // written whatever rights the user has.
  if (error == ERROR_ACCESS_DENIED && target.store == DB_STORE_PHD)
    return Outcome::failure("the description file is read-only (store phd)");
  if (error != ERROR_SUCCESS)
    return Outcome::failure("cannot write " + address(call, target.store, true) + ": " +
                            errorText(error));
  // This runs only after the write has succeeded. If following the language fails, the new PDL
  // value stays in place, and the message says that it was written so the user knows the state of
  // the printer.
  if (isPrinterLanguage(target.store, target.section, key)) {
    std::string name;
    if (Outcome bad = ansiArgument(call.argument(0), "printer name", name); !bad.succeeded())
      return bad;
    if (Outcome bad = followPrinterLanguage(printer, name); !bad.succeeded())
      return Outcome::failure("the language of \"" + call.argument(0) +
                              "\" was written, but: " + bad.message);
  }
  return Outcome::ok();
}

// Works in two passes: it collects the key names and closes the enumeration, then reads each value
// with readValue. Rows are printed last because the key column is as wide as the longest key.
Outcome listData(const Invocation& call) {
  Target target;
  if (Outcome bad = prepare(call, PRINTER_ACCESS_USE, target); !bad.succeeded()) return bad;
  HANDLE printer = target.printer.get();
  DBEnumHandle* names = nullptr;
  DWORD error = target.cfg.EnumOpen(printer, target.store, target.section.c_str(), &names);
  // Printer data answers 259 when the printer has no data at all: an empty section. For the
  // description file it means the section is not there.
  if (error == ERROR_NO_MORE_ITEMS && target.store != DB_STORE_PHD) return Outcome::ok();
  if (error == ERROR_NO_MORE_ITEMS)
    return Outcome::failure("no section [" + call.argument(1) + "] in the description file of \"" +
                            call.argument(0) + "\"");
  if (error != ERROR_SUCCESS)
    return Outcome::failure("cannot list " + address(call, target.store, false) + ": " +
                            errorText(error));

  std::vector<std::string> keys;
  std::vector<char> buffer(256);
  for (;;) {
    // size goes in as the capacity and comes back as the size needed, so it is reset for each
    // call.
    DWORD size = static_cast<DWORD>(buffer.size());
    error = target.cfg.EnumNext(names, buffer.data(), &size);
    // A name that does not fit enlarges the buffer, and the call is repeated. Requiring a larger
    // size keeps a reply that asks for no more room from looping forever; that case leaves through
    // the break below as an error.
    if (error == ERROR_INSUFFICIENT_BUFFER && size > buffer.size()) {
      buffer.resize(size);
      continue;
    }
    if (error != ERROR_SUCCESS) break;
    keys.emplace_back(buffer.data());
  }
  // Closed before the error is examined, so both the normal end and a failure release the
  // enumeration.
  target.cfg.EnumClose(names);
  // Running out of items is the normal end of the loop; another code means the list is incomplete,
  // so nothing is printed.
  if (error != ERROR_NO_MORE_ITEMS)
    return Outcome::failure("cannot list " + address(call, target.store, false) + ": " +
                            errorText(error));

  struct Row {
    std::string key, type, value;
  };
  std::vector<Row> rows;
  std::size_t keyWidth = 0;
  // A value that cannot be read does not stop the listing: its row carries the error text, and the
  // command still ends with success.
  for (const std::string& key : keys) {
    Value value;
    Row row{fromAnsi(key), "", ""};
    if (DWORD readError = readValue(target.cfg, printer, target.store, target.section, key, value);
        readError == ERROR_SUCCESS) {
      row.type = std::string(value.typeName());
      row.value = value.shown();
    } else {
      // Removed by someone else since the listing, or unreadable: say so in its row.
      row.type = "?";
      row.value = "(" + errorText(readError) + ")";
    }
    keyWidth = std::max(keyWidth, row.key.size());
    rows.push_back(std::move(row));
  }
  // Keys are padded to the longest one plus two spaces. The type column is 8 wide: "string" gets 2
  // spaces, "dword" 3 and "?" 7, and the cap at 7 keeps at least one space and the subtraction
  // from wrapping.
  for (const Row& row : rows)
    std::cout << row.key << std::string(keyWidth - row.key.size() + 2, ' ') << row.type
              << std::string(8 - std::min<std::size_t>(row.type.size(), 7), ' ') << row.value
              << "\n";
  return Outcome::ok();
}

// dispatch insists on exactly as many arguments as these tables list, which is why the functions
// above index argument() without checking the count. Changing a table's length or order means
// changing the indices too.
constexpr std::string_view kGetArgs[] = {"PRINTER", "SECTION", "KEY"};
constexpr std::string_view kSetArgs[] = {"PRINTER", "SECTION", "KEY", "VALUE"};
constexpr std::string_view kListArgs[] = {"PRINTER", "SECTION"};

// Shared by the option tables below, so the store is parsed and described alike for get, set and
// list. The range in the text has to match what parseStore accepts.
constexpr Option kStoreOption = {
    "store", "STORE",
    "printer (printer data, the default), user, machine, phd (the description file, "
    "read-only), or a store number 0-3, 5-8"};
constexpr Option kReadOptions[] = {kStoreOption};
constexpr Option kSetOptions[] = {
    kStoreOption,
    {"type", "TYPE", "string (the default), dword (decimal or 0x hex) or binary (hex bytes)"},
};

// Command holds views and spans, not copies, so the tables it refers to need static storage, as
// the constants above have.
constexpr Command kDataCommands[] = {
    {.name = "get",
     .summary = "Show one setting of a printer.",
     .arguments = kGetArgs,
     .options = kReadOptions,
     .run = getData,
     .details = "Numbers show in decimal and hex, texts as they are, other values as hex bytes."},
    {.name = "set",
     .summary = "Write one setting of a printer.",
     .arguments = kSetArgs,
     .options = kSetOptions,
     .run = setData},
    {.name = "list",
     .summary = "Show the settings of one section, one per line: key, type, value.",
     .arguments = kListArgs,
     .options = kReadOptions,
     .run = listData},
};

}  // namespace

// run is left null, which makes dispatch treat this as a group and look up the next word among the
// children. The static object lets callers keep the reference.
const Command& dataCommands() {
  static const Command group{
      .name = "data",
      .summary = "Read and write printer settings through the settings database (cfgstore).",
      .children = kDataCommands,
      .details =
          "Stores: printer data (values named SECTION_KEY), the user's and the machine's "
          "registry, and the\nprinter's description file (an INI file, read-only)."};
  return group;
}

}  // namespace pallux::tool
