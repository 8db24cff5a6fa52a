// Printers: opening, information levels 2, 8 and 9, changes, adding, deleting, listing.
#include <unistd.h>

#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/spooler/spooler_internal.h"
#include "platform/spooler/winspool.h"

namespace {

using namespace pallux::spooler::detail;
using pallux::store::Session;

// One printer as read from the database, with the settings of the calling user joined in. Settings
// are kept as UTF-16 records; an empty optional means a NULL column, which is not the same as a
// record of no bytes.
struct PrinterRow {
  std::int64_t id = 0;
  std::string name, port, driver, comment, location;
  DWORD attributes = 0;
  std::optional<std::string> devmode;      // global
  std::optional<std::string> userDevmode;  // this user's own
};

// Reads columns by position, so the SELECT lists in loadPrinter and enumPrinters must both keep
// this order. A column added to one has to be added to the other and here.
PrinterRow readRow(pallux::store::Statement& st) {
  PrinterRow row;
  row.id = st.integer(0);
  row.name = st.text(1);
  row.port = st.text(2);
  row.driver = st.text(3);
  row.comment = st.text(4);
  row.location = st.text(5);
  row.attributes = static_cast<DWORD>(st.integer(6));
  if (!st.isNull(7)) row.devmode = st.blob(7);
  // NULL here also covers the case where the LEFT JOIN found no row for this user.
  if (!st.isNull(8)) row.userDevmode = st.blob(8);
  return row;
}

// The real user id of the process, used as the key that keeps one user's settings apart from
// another's in user_devmodes.
std::int64_t currentUser() {
  return static_cast<std::int64_t>(::getuid());
}

// Windows refuses these characters in printer names (they separate server, printer and
// options in its name syntax).
bool validPrinterName(const std::string& name) {
  // The limit is counted in UTF-16 units, not in UTF-8 bytes, so an accented letter of two bytes
  // counts once. A name of exactly MAX_PRINTER_NAME units passes.
  if (name.empty() || toWide(name).size() > MAX_PRINTER_NAME) return false;
  return name.find_first_of(",!\\") == std::string::npos;
}

// Turns requested rights into specific printer rights. openPrinter uses it for what a caller asks
// for and setPrinterAccess for what a printer grants, so the two masks can be compared bit by bit.
ACCESS_MASK mapPrinterAccess(ACCESS_MASK desired) {
  // Asking for nothing means plain use, which is what OpenPrinter without defaults ends up with.
  if (desired == 0) return PRINTER_ACCESS_USE;
  ACCESS_MASK access = desired;
  if (access & GENERIC_ALL) access |= PRINTER_ALL_ACCESS;
  if (access & (GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE)) access |= PRINTER_ACCESS_USE;
  // Generic bits must go once they are mapped: a printer's grant does not hold them, so one left
  // over would make openPrinter refuse the request. Other bits, such as DELETE, pass through.
  access &= ~(GENERIC_ALL | GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE);
  // Administering a printer includes using it.
  if (access & PRINTER_ACCESS_ADMINISTER) access |= PRINTER_ACCESS_USE;
  return access;
}

// Loads one printer with the current user's settings, or nothing if the id is gone. The uid test
// stands in the join condition; in the WHERE clause it would drop printers for which this user has
// no settings.
std::optional<PrinterRow> loadPrinter(Session& s, std::int64_t id) {
  auto st = s.prepare(
      "SELECT p.id, p.name, p.port, p.driver, p.comment, p.location, p.attributes, p.devmode, "
      "u.devmode FROM printers p LEFT JOIN user_devmodes u ON u.printer = p.id AND u.uid = ? "
      "WHERE p.id = ?");
  // The uid comes first because its placeholder stands in the join, ahead of the one for the id.
  st.bind(1, currentUser()).bind(2, id);
  if (!st.step()) return std::nullopt;
  return readRow(st);
}

// Finds the printer by its exact name, compares the wanted rights with the granted ones and hands
// out a handle. The output handle is nulled first, so it stays null on any later failure.
template <typename Form>
BOOL openPrinter(const typename Form::Char* name, HANDLE* printer, ACCESS_MASK desired) {
  if (printer == nullptr || name == nullptr) return fail(ERROR_INVALID_PARAMETER);
  *printer = nullptr;
  std::string wanted = Form::in(name);
  ACCESS_MASK access = mapPrinterAccess(desired);
  std::int64_t id = 0;
  DWORD rc = pallux::store::read([&](Session& s) -> DWORD {
    auto st = s.prepare("SELECT id, granted FROM printers WHERE name = ?");
    st.bind(1, wanted);
    if (!st.step()) return ERROR_INVALID_PRINTER_NAME;
    id = st.integer(0);
    auto granted = static_cast<ACCESS_MASK>(st.integer(1));
    // Each requested right must be granted. With only use (8) granted, a request for administer
    // (4) is mapped to 4 | 8 = 12, and 12 & ~8 leaves 4, so it is denied.
    return (access & ~granted) == 0 ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
  });
  // The handle carries the requested rights, not all the granted ones. One opened for use cannot
  // administer the printer even where the grant would allow it.
  if (rc != ERROR_SUCCESS) return fail(rc);
  *printer = addPrinterHandle(id, access);
  return TRUE;
}

// Builds one level 2 record for getPrinter and enumPrinters. Strings and settings go through the
// packer, which returns the pointers to put into info.
template <typename Form>
void fillInfo2(Packer& p, std::size_t index, const PrinterRow& row) {
  using Char = typename Form::Char;
  using Info = std::conditional_t<std::is_same_v<Char, char>, PRINTER_INFO_2A, PRINTER_INFO_2W>;
  using DevMode = std::conditional_t<std::is_same_v<Char, char>, DEVMODEA, DEVMODEW>;
  Info info{};
  // The user's own settings win over the global ones. Levels 8 and 9 in getPrinter do not mix them
  // this way.
  const std::optional<std::string>& settings = row.userDevmode ? row.userDevmode : row.devmode;
  if (settings) {
    std::string record = std::is_same_v<Char, char> ? devmodeToAnsi(*settings) : *settings;
    info.pDevMode = reinterpret_cast<DevMode*>(p.place(record.data(), record.size(), 8));
  }
  info.pPrinterName = p.text(Form::out(row.name));
  info.pShareName = p.text(Form::out(""));
  info.pPortName = p.text(Form::out(row.port));
  info.pDriverName = p.text(Form::out(row.driver));
  info.pComment = p.text(Form::out(row.comment));
  info.pLocation = p.text(Form::out(row.location));
  info.pSepFile = p.text(Form::out(""));
  // Print processor and data type are fixed for all printers; no column stands behind them.
  info.pPrintProcessor = p.text(Form::out("WinPrint"));
  info.pDatatype = p.text(Form::out("RAW"));
  info.pParameters = p.text(Form::out(""));
  info.Attributes = row.attributes;
  info.Priority = 1;
  // The record goes in last, when its pointers are known.
  p.record(index, info);
}

// Reads the row first and packs it after the read has ended, so packing works on a copy of the
// data. Any opened handle may ask; no particular right is tested.
template <typename Form>
BOOL getPrinter(HANDLE printer, DWORD level, LPBYTE buffer, DWORD cbBuf, LPDWORD needed) {
  using Char = typename Form::Char;
  constexpr bool ansi = std::is_same_v<Char, char>;
  auto open = lookupPrinter(printer);
  if (!open) return fail(ERROR_INVALID_HANDLE);
  if (needed == nullptr) return fail(ERROR_INVALID_PARAMETER);
  if (level != 2 && level != 8 && level != 9) return fail(ERROR_INVALID_LEVEL);
  std::optional<PrinterRow> row;
  DWORD rc = pallux::store::read([&](Session& s) -> DWORD {
    if (DWORD c = checkPrinter(s, *open); c != ERROR_SUCCESS) return c;
    // The row is loaded by id, so a handle keeps working after its printer is renamed.
    row = loadPrinter(s, open->id);
    return row ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
  });
  if (rc != ERROR_SUCCESS) return fail(rc);

  if (level == 2) {
    using Info = std::conditional_t<ansi, PRINTER_INFO_2A, PRINTER_INFO_2W>;
    // The fixed part is a single record, at index 0; its texts and settings are added by the
    // callback.
    return packInto(buffer, cbBuf, needed, sizeof(Info),
                    [&](Packer& p) { fillInfo2<Form>(p, 0, *row); });
  }
  // Levels 8 and 9 hold one pointer to the settings (8: global, 9: this user's).
  const std::optional<std::string>& settings = level == 8 ? row->devmode : row->userDevmode;
  using DevMode = std::conditional_t<ansi, DEVMODEA, DEVMODEW>;
  // Stands in for the A and W structures of both levels, which share this layout of one pointer.
  struct Info8 {
    DevMode* pDevMode;
  };
  return packInto(buffer, cbBuf, needed, sizeof(Info8), [&](Packer& p) {
    Info8 info{nullptr};
    // Without settings the pointer stays null and the call still goes on. At level 9 that tells
    // the caller that this user has none of their own.
    if (settings) {
      std::string record = ansi ? devmodeToAnsi(*settings) : *settings;
      info.pDevMode = reinterpret_cast<DevMode*>(p.place(record.data(), record.size(), 8));
    }
    p.record(0, info);
  });
}

// Turns a caller's settings record into the stored UTF-16 form. An empty result means that the
// record was null or its dmSize out of range, and callers report it as an invalid parameter.
template <typename Form>
std::optional<std::string> settingsFrom(const void* record) {
  const auto* bytes = static_cast<const BYTE*>(record);
  if constexpr (std::is_same_v<typename Form::Char, char>)
    return devmodeFromAnsi(bytes);
  else
    return devmodeFromWide(bytes);
}

// Checks the port and driver a printer names.
DWORD checkPortAndDriver(Session& s, const std::string& port, const std::string& driver) {
  // The port is checked first, so when both names are unknown the caller gets ERROR_UNKNOWN_PORT.
  auto ps = s.prepare("SELECT 1 FROM ports WHERE name = ?");
  ps.bind(1, port);
  if (!ps.step()) return ERROR_UNKNOWN_PORT;
  auto ds = s.prepare("SELECT 1 FROM drivers WHERE name = ?");
  ds.bind(1, driver);
  if (!ds.step()) return ERROR_UNKNOWN_PRINTER_DRIVER;
  return ERROR_SUCCESS;
}

// Level 2 change: name, port, driver, comment, location and attributes are all replaced together.
// To change one of them, a caller passes the current values of the others, for instance from
// getPrinter.
template <typename Form, typename Info>
BOOL setPrinter2(const OpenPrinter& open, const Info& info) {
  if (!(open.access & PRINTER_ACCESS_ADMINISTER)) return fail(ERROR_ACCESS_DENIED);
  if (info.pPrinterName == nullptr || info.pPortName == nullptr || info.pDriverName == nullptr)
    return fail(ERROR_INVALID_PARAMETER);
  std::string name = Form::in(info.pPrinterName);
  std::string port = Form::in(info.pPortName);
  std::string driver = Form::in(info.pDriverName);
  std::string comment = Form::in(info.pComment);
  std::string location = Form::in(info.pLocation);
  if (!validPrinterName(name)) return fail(ERROR_INVALID_PRINTER_NAME);
  std::optional<std::string> settings;
  if (info.pDevMode != nullptr) {
    // Checked before the write, so a malformed record changes nothing. A null pDevMode leaves
    // settings empty, and the stored global settings stay as they are.
    settings = settingsFrom<Form>(info.pDevMode);
    if (!settings) return fail(ERROR_INVALID_PARAMETER);
  }
  DWORD rc = pallux::store::write([&](Session& s) -> DWORD {
    if (DWORD c = checkPrinter(s, open); c != ERROR_SUCCESS) return c;
    auto same = s.prepare("SELECT id FROM printers WHERE name = ?");
    same.bind(1, name);
    // Finding the printer's own row is fine, as this happens whenever the name is kept. Only
    // another printer with that name is a conflict.
    if (same.step() && same.integer(0) != open.id) return ERROR_PRINTER_ALREADY_EXISTS;
    if (DWORD c = checkPortAndDriver(s, port, driver); c != ERROR_SUCCESS) return c;
    auto st = s.prepare(
        "UPDATE printers SET name = ?, port = ?, driver = ?, comment = ?, location = ?, "
        "attributes = ? WHERE id = ?");
    st.bind(1, name).bind(2, port).bind(3, driver).bind(4, comment).bind(5, location);
    // The local attribute is always set, even if the caller cleared it.
    st.bind(6, static_cast<std::int64_t>(info.Attributes | PRINTER_ATTRIBUTE_LOCAL));
    st.bind(7, open.id).run();
    if (settings) {
      auto ds = s.prepare("UPDATE printers SET devmode = ? WHERE id = ?");
      ds.bindBlob(1, settings->data(), settings->size()).bind(2, open.id).run();
    }
    return ERROR_SUCCESS;
  });
  return rc == ERROR_SUCCESS ? TRUE : fail(rc);
}

// Level 2 goes on to setPrinter2; levels 8 and 9 replace just the global or the user's settings.
// Checks that need no database come first, and checkPrinter runs within the write itself.
template <typename Form>
BOOL setPrinter(HANDLE printer, DWORD level, LPBYTE info, DWORD command) {
  using Char = typename Form::Char;
  constexpr bool ansi = std::is_same_v<Char, char>;
  auto open = lookupPrinter(printer);
  if (!open) return fail(ERROR_INVALID_HANDLE);
  // Only plain changes are supported; control commands are refused.
  if (command != 0) return fail(ERROR_INVALID_PARAMETER);
  if (info == nullptr) return fail(ERROR_INVALID_PARAMETER);
  if (level == 2) {
    using Info = std::conditional_t<ansi, PRINTER_INFO_2A, PRINTER_INFO_2W>;
    Info copy;
    // Copied because a byte buffer need not be aligned for the structure. The strings it points to
    // are still the caller's and are converted in setPrinter2.
    std::memcpy(&copy, info, sizeof(copy));
    return setPrinter2<Form>(*open, copy);
  }
  if (level != 8 && level != 9) return fail(ERROR_INVALID_LEVEL);
  // Global settings are the administrator's; a user's own need only use access.
  if (level == 8 && !(open->access & PRINTER_ACCESS_ADMINISTER)) return fail(ERROR_ACCESS_DENIED);
  if (level == 9 && !(open->access & (PRINTER_ACCESS_USE | PRINTER_ACCESS_ADMINISTER)))
    return fail(ERROR_ACCESS_DENIED);
  void* record = nullptr;
  // At levels 8 and 9 the buffer holds a pointer to the record, not the record itself, so just the
  // pointer is copied out.
  std::memcpy(&record, info, sizeof(record));
  std::optional<std::string> settings;
  // A null record has a meaning at level 9 only, where it removes the user's settings; global
  // settings cannot be removed this way.
  if (record != nullptr) {
    settings = settingsFrom<Form>(record);
    if (!settings) return fail(ERROR_INVALID_PARAMETER);
  } else if (level == 8) {
    return fail(ERROR_INVALID_PARAMETER);
  }
  DWORD rc = pallux::store::write([&](Session& s) -> DWORD {
    if (DWORD c = checkPrinter(s, *open); c != ERROR_SUCCESS) return c;
    // Settings are present here, since a null record at level 8 was refused above.
    if (level == 8) {
      auto st = s.prepare("UPDATE printers SET devmode = ? WHERE id = ?");
      st.bindBlob(1, settings->data(), settings->size()).bind(2, open->id).run();
    } else if (settings) {
      // Each printer and user pair has one row, so setting again replaces the record.
      auto st = s.prepare(
          "INSERT INTO user_devmodes(printer, uid, devmode) VALUES(?, ?, ?) "
          "ON CONFLICT(printer, uid) DO UPDATE SET devmode = excluded.devmode");
      st.bind(1, open->id).bind(2, currentUser());
      st.bindBlob(3, settings->data(), settings->size()).run();
    } else {
      // No record: the user goes back to the global settings.
      auto st = s.prepare("DELETE FROM user_devmodes WHERE printer = ? AND uid = ?");
      // Deleting when the user had no settings still succeeds.
      st.bind(1, open->id).bind(2, currentUser()).run();
    }
    return ERROR_SUCCESS;
  });
  return rc == ERROR_SUCCESS ? TRUE : fail(rc);
}

// Creates a printer from a level 2 record and returns an open handle to it. Failure is a null
// handle with the last error set, hence the paired statements where the BOOL functions use fail.
template <typename Form>
HANDLE addPrinter(DWORD level, LPBYTE buffer) {
  using Char = typename Form::Char;
  using Info = std::conditional_t<std::is_same_v<Char, char>, PRINTER_INFO_2A, PRINTER_INFO_2W>;
  if (level != 2) {
    SetLastError(ERROR_INVALID_LEVEL);
    return nullptr;
  }
  if (buffer == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Info info;
  std::memcpy(&info, buffer, sizeof(info));
  // Name, port and driver are required. They are tested before any conversion, and the name's
  // characters and length after it.
  if (info.pPrinterName == nullptr || info.pPortName == nullptr || info.pDriverName == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::string name = Form::in(info.pPrinterName);
  std::string port = Form::in(info.pPortName);
  std::string driver = Form::in(info.pDriverName);
  std::string comment = Form::in(info.pComment);
  std::string location = Form::in(info.pLocation);
  if (!validPrinterName(name)) {
    SetLastError(ERROR_INVALID_PRINTER_NAME);
    return nullptr;
  }
  std::optional<std::string> settings;
  if (info.pDevMode != nullptr) {
    settings = settingsFrom<Form>(info.pDevMode);
    if (!settings) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
  }
  std::int64_t id = 0;
  DWORD rc = pallux::store::write([&](Session& s) -> DWORD {
    // The name test and the insert belong to the same write, so they act on one state of the
    // table.
    auto same = s.prepare("SELECT 1 FROM printers WHERE name = ?");
    same.bind(1, name);
    if (same.step()) return ERROR_PRINTER_ALREADY_EXISTS;
    if (DWORD c = checkPortAndDriver(s, port, driver); c != ERROR_SUCCESS) return c;
    auto st = s.prepare(
        "INSERT INTO printers(name, port, driver, comment, location, attributes, granted, "
        "devmode) VALUES(?, ?, ?, ?, ?, ?, ?, ?)");
    st.bind(1, name).bind(2, port).bind(3, driver).bind(4, comment).bind(5, location);
    st.bind(6, static_cast<std::int64_t>(info.Attributes | PRINTER_ATTRIBUTE_LOCAL));
    // A new printer grants full access; setPrinterAccess can narrow that later.
    st.bind(7, static_cast<std::int64_t>(PRINTER_ALL_ACCESS));
    if (settings)
      st.bindBlob(8, settings->data(), settings->size());
    else
      st.bindNull(8);
    st.run();
    // The new id must be taken right after the insert, as another insert in this session would
    // replace it.
    id = s.lastInsertId();
    return ERROR_SUCCESS;
  });
  if (rc != ERROR_SUCCESS) {
    SetLastError(rc);
    return nullptr;
  }
  // Uses the full rights directly, matching the grant just stored, so no second lookup through
  // openPrinter is needed.
  return addPrinterHandle(id, PRINTER_ALL_ACCESS);
}

// Lists the printers in order of their ids. PRINTER_ENUM_LOCAL always lists them;
// PRINTER_ENUM_NAME does so only when the name was null or empty. In other cases rows stays empty
// and the database is not read.
template <typename Form>
BOOL enumPrinters(DWORD flags, DWORD level, LPBYTE buffer, DWORD cbBuf, LPDWORD needed,
                  LPDWORD returned, bool named) {
  using Char = typename Form::Char;
  using Info = std::conditional_t<std::is_same_v<Char, char>, PRINTER_INFO_2A, PRINTER_INFO_2W>;
  if (needed == nullptr || returned == nullptr) return fail(ERROR_INVALID_PARAMETER);
  if (level != 2) return fail(ERROR_INVALID_LEVEL);
  *returned = 0;
  // Only this machine's printers exist: a remote name or connections list nothing.
  bool local = (flags & PRINTER_ENUM_LOCAL) || ((flags & PRINTER_ENUM_NAME) && !named);
  std::vector<PrinterRow> rows;
  if (local) {
    DWORD rc = pallux::store::read([&](Session& s) -> DWORD {
      // Cleared inside the callback, so a repeated run does not list printers twice.
      rows.clear();
      auto st = s.prepare(
          "SELECT p.id, p.name, p.port, p.driver, p.comment, p.location, p.attributes, "
          "p.devmode, u.devmode FROM printers p LEFT JOIN user_devmodes u "
          "ON u.printer = p.id AND u.uid = ? ORDER BY p.id");
      st.bind(1, currentUser());
      while (st.step()) rows.push_back(readRow(st));
      return ERROR_SUCCESS;
    });
    if (rc != ERROR_SUCCESS) return fail(rc);
  }
  // The fixed records are reserved as one array: three printers take 3 * sizeof(Info) before any
  // text or settings.
  BOOL ok = packInto(buffer, cbBuf, needed, sizeof(Info) * rows.size(), [&](Packer& p) {
    for (std::size_t i = 0; i < rows.size(); ++i) fillInfo2<Form>(p, i, rows[i]);
  });
  // On failure, such as a short buffer, the count keeps the 0 set above.
  if (ok) *returned = static_cast<DWORD>(rows.size());
  return ok;
}

}  // namespace

// Of the defaults only DesiredAccess is used; without defaults the request is 0, which becomes use
// access.
BOOL WINAPI OpenPrinterA(LPSTR printerName, HANDLE* printer, PRINTER_DEFAULTSA* defaults) {
  return openPrinter<AnsiForm>(printerName, printer,
                               defaults == nullptr ? 0 : defaults->DesiredAccess);
}

BOOL WINAPI OpenPrinterW(LPWSTR printerName, HANDLE* printer, PRINTER_DEFAULTSW* defaults) {
  return openPrinter<WideForm>(printerName, printer,
                               defaults == nullptr ? 0 : defaults->DesiredAccess);
}

BOOL WINAPI ClosePrinter(HANDLE printer) {
  // Comes before the removal because it identifies the job by this handle, which stops resolving
  // once it leaves the table.
  abandonJob(printer);
  return removePrinterHandle(printer) ? TRUE : fail(ERROR_INVALID_HANDLE);
}

BOOL WINAPI GetPrinterA(HANDLE printer, DWORD level, LPBYTE buffer, DWORD cbBuf, LPDWORD needed) {
  return getPrinter<AnsiForm>(printer, level, buffer, cbBuf, needed);
}

BOOL WINAPI GetPrinterW(HANDLE printer, DWORD level, LPBYTE buffer, DWORD cbBuf, LPDWORD needed) {
  return getPrinter<WideForm>(printer, level, buffer, cbBuf, needed);
}

BOOL WINAPI SetPrinterA(HANDLE printer, DWORD level, LPBYTE info, DWORD command) {
  return setPrinter<AnsiForm>(printer, level, info, command);
}

BOOL WINAPI SetPrinterW(HANDLE printer, DWORD level, LPBYTE info, DWORD command) {
  return setPrinter<WideForm>(printer, level, info, command);
}

// The name is only tested for being empty; its text is not compared with anything.
BOOL WINAPI EnumPrintersA(DWORD flags, LPSTR name, DWORD level, LPBYTE buffer, DWORD cbBuf,
                          LPDWORD needed, LPDWORD returned) {
  return enumPrinters<AnsiForm>(flags, level, buffer, cbBuf, needed, returned,
                                name != nullptr && *name != 0);
}

BOOL WINAPI EnumPrintersW(DWORD flags, LPWSTR name, DWORD level, LPBYTE buffer, DWORD cbBuf,
                          LPDWORD needed, LPDWORD returned) {
  return enumPrinters<WideForm>(flags, level, buffer, cbBuf, needed, returned,
                                name != nullptr && *name != 0);
}

// The first parameter, the server name, is ignored.
HANDLE WINAPI AddPrinterA(LPSTR, DWORD level, LPBYTE info) {
  return addPrinter<AnsiForm>(level, info);
}

HANDLE WINAPI AddPrinterW(LPWSTR, DWORD level, LPBYTE info) {
  return addPrinter<WideForm>(level, info);
}

// Either administer or delete access is enough. The handle stays in the table and is still to be
// closed with ClosePrinter; until then, calls that go through checkPrinter report it as invalid.
BOOL WINAPI DeletePrinter(HANDLE printer) {
  auto open = lookupPrinter(printer);
  if (!open) return fail(ERROR_INVALID_HANDLE);
  if (!(open->access & (PRINTER_ACCESS_ADMINISTER | DELETE))) return fail(ERROR_ACCESS_DENIED);
  DWORD rc = pallux::store::write([&](Session& s) -> DWORD {
    if (DWORD c = checkPrinter(s, *open); c != ERROR_SUCCESS) return c;
    // Its data and device settings go with it (foreign keys cascade).
    auto st = s.prepare("DELETE FROM printers WHERE id = ?");
    st.bind(1, open->id).run();
    return ERROR_SUCCESS;
  });
  return rc == ERROR_SUCCESS ? TRUE : fail(rc);
}

namespace pallux::spooler {

// Sets what later opens of the printer may ask for; handles already open keep their rights. The
// mask is mapped as in openPrinter, so 0 grants use rather than nothing.
DWORD setPrinterAccess(const std::string& printerName, ACCESS_MASK granted) {
  return pallux::store::write([&](Session& s) -> DWORD {
    auto st = s.prepare("UPDATE printers SET granted = ? WHERE name = ?");
    st.bind(1, static_cast<std::int64_t>(mapPrinterAccess(granted)));
    // The name arrives in the ANSI code page and is compared as UTF-8, the form the table holds.
    st.bind(2, fromAnsi(printerName.c_str())).run();
    return s.changes() > 0 ? ERROR_SUCCESS : ERROR_INVALID_PRINTER_NAME;
  });
}

// The printer's current name in the ANSI code page. Empty if the handle is unknown, the printer is
// gone or the read fails; the cause is not reported.
std::string printerName(HANDLE printer) {
  auto open = lookupPrinter(printer);
  if (!open) return {};
  std::string name;
  pallux::store::read([&](Session& s) -> DWORD {
    if (DWORD c = checkPrinter(s, *open); c != ERROR_SUCCESS) return c;
    auto st = s.prepare("SELECT name FROM printers WHERE id = ?");
    st.bind(1, open->id);
    if (st.step()) name = toAnsi(st.text(0));
    return ERROR_SUCCESS;
  });
  return name;
}

}  // namespace pallux::spooler
