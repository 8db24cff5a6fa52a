// Printer drivers: adding one, a printer's driver information, the driver folder.
#include <dlfcn.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/spooler/spooler_internal.h"
#include "platform/spooler/winspool.h"

namespace {

using namespace pallux::spooler::detail;
using pallux::store::Session;

// One driver as the store keeps it, in UTF-8. AddPrinterDriverA fills it from the caller's record
// and getDriver from the joined query.
struct DriverRow {
  DWORD version = 3;
  std::string name, environment, driverPath, dataFile, configFile, helpFile, monitor,
      defaultDatatype;
  std::string dependentFiles;  // names each with a zero, then one more zero
};

// A zero-separated list ending in an empty name, as DRIVER_INFO_3's dependent files.
std::string multiStringFromAnsi(const char* text) {
  // Null and an empty list both end as an empty string.
  if (text == nullptr) return {};
  std::string out;
  while (*text != 0) {
    out += fromAnsi(text);
    out.push_back('\0');
    // Steps over the name and its zero; landing on another zero means the empty name that ends the
    // list.
    text += std::strlen(text) + 1;
  }
  // The closing empty name is not kept: "a\0b\0\0" comes out as the four bytes "a\0b\0", and
  // multiStringToAnsi puts the last zero back.
  return out;
}

// The way back from multiStringFromAnsi: the list is cut at its zeros so that names are converted
// one by one. "a\0b\0" gives "a\0b\0\0", and an empty list gives a single zero.
std::string multiStringToAnsi(const std::string& utf8) {
  std::string out;
  std::size_t start = 0;
  while (start < utf8.size()) {
    std::size_t end = utf8.find('\0', start);
    // A last name without its zero is still taken; start then lands past the end and the loop
    // stops.
    if (end == std::string::npos) end = utf8.size();
    out += toAnsi(utf8.substr(start, end - start));
    out.push_back('\0');
    start = end + 1;
  }
  out.push_back('\0');
  return out;
}

// The driver row of a printer and its texts in one form, as a read transaction saw them.
template <typename Form>
struct DriverInForm {
  using Text = decltype(Form::out(std::string()));
  pallux::store::ReadMark mark;
  std::int64_t printer = 0;
  // Compared with the open handle's generation, so a handle of another generation does not get
  // this entry even when the printer id is the same.
  std::uint64_t generation = 0;
  DriverRow row;
  // Kept converted, so that a repeated question at level 1 or 2 costs no text conversion. The
  // texts that level 3 adds are converted at packing time.
  Text name, environment, driverPath, dataFile, configFile;
};

// The last row read, per form. A model load asks for its printer's description file hundreds
// of times in one read transaction, where the row cannot change but by this process's own
// writes, which move the mark. Used only inside transaction bodies, under the store's lock.
template <typename Form>
DriverInForm<Form>& lastDriver() {
  // One instance per Form, so ANSI and wide callers do not push out each other's entry.
  static DriverInForm<Form> last;
  return last;
}

// The driver information of `found` at `level`, packed into the caller's buffer.
template <typename Form>
BOOL packDriver(const DriverInForm<Form>& found, DWORD level, LPBYTE buffer, DWORD cbBuf,
                LPDWORD needed) {
  constexpr bool ansi = std::is_same_v<typename Form::Char, char>;
  const DriverRow& row = found.row;
  if (level == 1) {
    using Info = std::conditional_t<ansi, DRIVER_INFO_1A, DRIVER_INFO_1W>;
    return packInto(buffer, cbBuf, needed, sizeof(Info), [&](Packer& p) {
      Info info{};
      info.pName = p.text(found.name);
      p.record(0, info);
    });
  }
  // Generic over the record type, because the 2A, 2W and 3A records share these member names. The
  // texts are placed first, since the record written afterwards holds the pointers to them.
  auto fill2 = [&](Packer& p, auto& info) {
    info.cVersion = row.version;
    info.pName = p.text(found.name);
    info.pEnvironment = p.text(found.environment);
    info.pDriverPath = p.text(found.driverPath);
    info.pDataFile = p.text(found.dataFile);
    info.pConfigFile = p.text(found.configFile);
  };
  if (level == 2) {
    using Info = std::conditional_t<ansi, DRIVER_INFO_2A, DRIVER_INFO_2W>;
    return packInto(buffer, cbBuf, needed, sizeof(Info), [&](Packer& p) {
      Info info{};
      fill2(p, info);
      p.record(0, info);
    });
  }
  // Level 3 exists in the ANSI form only; in the wide form this block is discarded at compile
  // time.
  if constexpr (ansi) {
    return packInto(buffer, cbBuf, needed, sizeof(DRIVER_INFO_3A), [&](Packer& p) {
      DRIVER_INFO_3A info{};
      fill2(p, info);
      info.pHelpFile = p.text(toAnsi(row.helpFile));
      std::string files = multiStringToAnsi(row.dependentFiles);
      // Placed by its explicit size, because the list has zeros inside it.
      info.pDependentFiles = reinterpret_cast<LPSTR>(p.place(files.data(), files.size(), 1));
      info.pMonitorName = p.text(toAnsi(row.monitor));
      info.pDefaultDataType = p.text(toAnsi(row.defaultDatatype));
      p.record(0, info);
    });
  }
  // getDriver turns these levels away beforehand; a level added there needs its branch here too.
  return fail(ERROR_INVALID_LEVEL);
}

template <typename Form>
BOOL getDriver(HANDLE printer, DWORD level, LPBYTE buffer, DWORD cbBuf, LPDWORD needed) {
  constexpr bool ansi = std::is_same_v<typename Form::Char, char>;
  auto open = lookupPrinter(printer);
  if (!open) return fail(ERROR_INVALID_HANDLE);
  if (needed == nullptr) return fail(ERROR_INVALID_PARAMETER);
  if (level != 1 && level != 2 && !(ansi && level == 3)) return fail(ERROR_INVALID_LEVEL);
  // Kept apart from the transaction's code: a buffer that is too small still ends the body with
  // ERROR_SUCCESS, and the packer's own result goes back to the caller.
  BOOL packed = FALSE;
  DWORD rc = pallux::store::read([&](Session& s) -> DWORD {
    const pallux::store::ReadMark mark = s.readMark();
    DriverInForm<Form>& last = lastDriver<Form>();
    // A hit also skips checkPrinter. That holds because an entry is stored only after the check
    // passed for the same printer id and generation under the same mark.
    if (mark.valid() && last.mark == mark && last.printer == open->id &&
        last.generation == open->generation) {
      packed = packDriver(last, level, buffer, cbBuf, needed);
      return ERROR_SUCCESS;
    }
    if (DWORD c = checkPrinter(s, *open); c != ERROR_SUCCESS) return c;
    auto st = s.prepare(
        "SELECT d.version, d.name, d.environment, d.driver_path, d.data_file, d.config_file, "
        "d.help_file, d.dependent_files, d.monitor, d.default_datatype FROM printers p "
        "JOIN drivers d ON d.name = p.driver WHERE p.id = ?");
    st.bind(1, open->id);
    // No row means that the printer names no driver or one that is not in the drivers table; the
    // printer itself was checked above.
    if (!st.step()) return ERROR_UNKNOWN_PRINTER_DRIVER;
    DriverInForm<Form> found;
    DriverRow& row = found.row;
    row.version = static_cast<DWORD>(st.integer(0));
    row.name = st.text(1);
    row.environment = st.text(2);
    row.driverPath = st.text(3);
    row.dataFile = st.text(4);
    row.configFile = st.text(5);
    row.helpFile = st.text(6);
    row.dependentFiles = st.blob(7);
    row.monitor = st.text(8);
    row.defaultDatatype = st.text(9);
    found.name = Form::out(row.name);
    found.environment = Form::out(row.environment);
    found.driverPath = Form::out(row.driverPath);
    found.dataFile = Form::out(row.dataFile);
    found.configFile = Form::out(row.configFile);
    // Packed before the move below empties `found`. The entry is stored even if packing failed, so
    // a call that only asks for the size prepares the one that follows with a buffer.
    packed = packDriver(found, level, buffer, cbBuf, needed);
    if (mark.valid()) {
      found.mark = mark;
      found.printer = open->id;
      found.generation = open->generation;
      last = std::move(found);
    }
    return ERROR_SUCCESS;
  });
  return rc != ERROR_SUCCESS ? fail(rc) : packed;
}

}  // namespace

BOOL WINAPI GetPrinterDriverA(HANDLE printer, LPSTR, DWORD level, LPBYTE buffer, DWORD cbBuf,
                              LPDWORD needed) {
  return getDriver<AnsiForm>(printer, level, buffer, cbBuf, needed);
}

BOOL WINAPI GetPrinterDriverW(HANDLE printer, LPWSTR, DWORD level, LPBYTE buffer, DWORD cbBuf,
                              LPDWORD needed) {
  return getDriver<WideForm>(printer, level, buffer, cbBuf, needed);
}

BOOL WINAPI GetPrinterDriverDirectoryA(LPSTR, LPSTR, DWORD level, LPBYTE buffer, DWORD cbBuf,
                                       LPDWORD needed) {
  if (needed == nullptr) return fail(ERROR_INVALID_PARAMETER);
  if (level != 1) return fail(ERROR_INVALID_LEVEL);
  // Every deliverable is installed beside the platform library: that folder is the driver
  // folder.
  Dl_info info{};
  // Finds the library through the address of a function inside it, so no configured path is
  // needed.
  if (dladdr(reinterpret_cast<void*>(&GetPrinterDriverDirectoryA), &info) == 0 ||
      info.dli_fname == nullptr)
    return fail(ERROR_PATH_NOT_FOUND);
  std::error_code ec;
  std::filesystem::path library = std::filesystem::canonical(info.dli_fname, ec);
  // Links are resolved to reach the real folder; if that fails, the path reported by the loader is
  // used as it is.
  if (ec) library = info.dli_fname;
  std::string folder = library.parent_path().string();
  // Counts the closing zero: a folder of 8 characters needs 9 bytes, and a buffer of 8 is refused
  // with 9 in *needed.
  auto size = static_cast<DWORD>(folder.size() + 1);
  *needed = size;
  if (buffer == nullptr || cbBuf < size) return fail(ERROR_INSUFFICIENT_BUFFER);
  std::memcpy(buffer, folder.c_str(), size);
  return TRUE;
}

BOOL WINAPI AddPrinterDriverA(LPSTR, DWORD level, LPBYTE buffer) {
  if (level != 2 && level != 3) return fail(ERROR_INVALID_LEVEL);
  if (buffer == nullptr) return fail(ERROR_INVALID_PARAMETER);
  DRIVER_INFO_3A info{};
  // The level 2 record is the leading part of the level 3 one, so a level 2 caller's shorter
  // record is not read past its end and the remaining members stay null.
  std::memcpy(&info, buffer, level == 2 ? sizeof(DRIVER_INFO_2A) : sizeof(DRIVER_INFO_3A));
  if (info.pName == nullptr || *info.pName == 0) return fail(ERROR_INVALID_PARAMETER);
  DriverRow row;
  row.version = info.cVersion;
  row.name = fromAnsi(info.pName);
  row.environment = fromAnsi(info.pEnvironment);
  row.driverPath = fromAnsi(info.pDriverPath);
  row.dataFile = fromAnsi(info.pDataFile);
  row.configFile = fromAnsi(info.pConfigFile);
  row.helpFile = fromAnsi(info.pHelpFile);
  row.dependentFiles = multiStringFromAnsi(info.pDependentFiles);
  row.monitor = fromAnsi(info.pMonitorName);
  row.defaultDatatype = fromAnsi(info.pDefaultDataType);
  DWORD rc = pallux::store::write([&](Session& s) -> DWORD {
    // The name is the key: adding a known driver overwrites all its other columns. Adding it again
    // at level 2 therefore empties the dependent files that a level 3 call had stored.
    auto st = s.prepare(
        "INSERT INTO drivers(name, version, environment, driver_path, data_file, config_file, "
        "help_file, dependent_files, monitor, default_datatype) "
        "VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT(name) DO UPDATE SET "
        "version = excluded.version, environment = excluded.environment, "
        "driver_path = excluded.driver_path, data_file = excluded.data_file, "
        "config_file = excluded.config_file, help_file = excluded.help_file, "
        "dependent_files = excluded.dependent_files, monitor = excluded.monitor, "
        "default_datatype = excluded.default_datatype");
    st.bind(1, row.name).bind(2, static_cast<std::int64_t>(row.version));
    st.bind(3, row.environment).bind(4, row.driverPath).bind(5, row.dataFile);
    st.bind(6, row.configFile).bind(7, row.helpFile);
    // Bound as a blob with its length, as the zeros between the names must survive.
    st.bindBlob(8, row.dependentFiles.data(), row.dependentFiles.size());
    st.bind(9, row.monitor).bind(10, row.defaultDatatype).run();
    return ERROR_SUCCESS;
  });
  return rc == ERROR_SUCCESS ? TRUE : fail(rc);
}

std::vector<BYTE> pallux::spooler::detail::driverInfo2(HANDLE printer) {
  DWORD needed = 0;
  // Expected to fail: it is made for the size alone. If it stops before packing, `needed` stays 0
  // and the result is empty, with the last error left for the caller.
  GetPrinterDriverW(printer, nullptr, 2, nullptr, 0, &needed);
  if (needed < sizeof(DRIVER_INFO_2W)) return {};
  std::vector<BYTE> buffer(needed);
  // This is a second, separate read; if the driver's texts grew in between, the buffer no longer
  // fits and the result is empty.
  if (!GetPrinterDriverW(printer, nullptr, 2, buffer.data(), needed, &needed)) return {};
  // The record's string pointers lead into this buffer, so the caller must keep it alive while
  // using them, even after copying the record out.
  return buffer;
}
