// Printer data: typed values by name per printer. Text is kept as UTF-16 (as the W forms hand
// it over); the A forms convert it from and to the ANSI code page.
#include <algorithm>
#include <cstring>
#include <string>
#include <type_traits>

#include "platform/base/codepage.h"
#include "platform/spooler/spooler_internal.h"
#include "platform/spooler/winspool.h"
#include "platform/store/typed_value.h"

namespace {

using namespace pallux::spooler::detail;
using pallux::store::Session;

// Decided at compile time from the form's character type, so each A or W instantiation holds a
// fixed choice in outward and inward.
template <typename Form>
constexpr bool kAnsi = std::is_same_v<typename Form::Char, char>;

// The stored bytes (text as UTF-16) as the form's caller sees them.
template <typename Form>
std::string outward(DWORD type, std::string stored) {
  // The type goes along with the bytes because the conversion depends on it; the W form returns
  // the stored bytes unchanged.
  return kAnsi<Form> ? pallux::store::textToAnsi(type, stored) : stored;
}

// The caller's bytes as they are stored.
template <typename Form>
std::string inward(DWORD type, const BYTE* data, DWORD size) {
  // Size counts bytes, not characters, for text too.
  const std::string_view bytes = pallux::store::bytesOf(data, size);
  return kAnsi<Form> ? pallux::store::textToWide(type, bytes) : std::string(bytes);
}

// A value name as the form's caller sees it, with its terminator, in bytes.
template <typename Form>
std::string nameBytes(const std::string& utf8) {
  // The terminator is added before measuring, so the size covers it: "Tray" gives 5 bytes in the A
  // form and 5 * 2 = 10 in the W form.
  auto name = Form::out(utf8);
  name.push_back(0);
  return std::string(reinterpret_cast<const char*>(name.data()),
                     name.size() * sizeof(typename Form::Char));
}

// Returns the error code itself and leaves the last error alone, as do setData, deleteData and
// enumData. The handle gives the printer id, the query finds the value under its UTF-8 name, and
// the bytes are converted to the caller's form just before they are copied out.
template <typename Form>
DWORD getData(HANDLE printer, const typename Form::Char* valueName, LPDWORD type, LPBYTE data,
              DWORD nSize, LPDWORD needed) {
  auto open = lookupPrinter(printer);
  if (!open) return ERROR_INVALID_HANDLE;
  if (valueName == nullptr || needed == nullptr) return ERROR_INVALID_PARAMETER;
  std::string name = Form::in(valueName);
  pallux::store::TypedValue value;
  // The callback supplies the printer id as owner and lets checkPrinter turn down a handle whose
  // printer is gone.
  DWORD rc = pallux::store::readTypedValue(
      "SELECT type, data FROM printer_data WHERE printer = ? AND name = ?",
      [&](Session& s, std::int64_t& owner) {
        owner = open->id;
        return checkPrinter(s, *open);
      },
      name, value);
  if (rc != ERROR_SUCCESS) return rc;
  // Written before the copy, so a caller whose buffer is too small still learns the type.
  if (type != nullptr) *type = value.type;
  return pallux::store::copyToBuffer(outward<Form>(value.type, std::move(value.bytes)), data, nSize,
                                     *needed, pallux::store::NullBuffer::kNoRoom);
}

// Creates or replaces one value. Name and data are converted before the write begins, so the
// callback only checks the printer and stores finished bytes.
template <typename Form>
DWORD setData(HANDLE printer, const typename Form::Char* valueName, DWORD type, LPBYTE data,
              DWORD cbData) {
  auto open = lookupPrinter(printer);
  if (!open) return ERROR_INVALID_HANDLE;
  // The access is what the handle was opened with; a later change of the printer's grant does not
  // alter it.
  if (!(open->access & PRINTER_ACCESS_ADMINISTER)) return ERROR_ACCESS_DENIED;
  // Null data is accepted only with size 0, which stores an empty value.
  if (valueName == nullptr || (data == nullptr && cbData != 0)) return ERROR_INVALID_PARAMETER;
  std::string name = Form::in(valueName);
  std::string bytes = inward<Form>(type, data, cbData);
  return pallux::store::write([&](Session& s) -> DWORD {
    if (DWORD c = checkPrinter(s, *open); c != ERROR_SUCCESS) return c;
    // A value written again keeps its place in the enumeration order.
    auto st = s.prepare(
        "INSERT INTO printer_data(printer, name, type, data) VALUES(?, ?, ?, ?) "
        "ON CONFLICT(printer, name) DO UPDATE SET type = excluded.type, data = excluded.data");
    // Widening to 64 bits keeps a type above 0x7FFFFFFF from turning negative.
    st.bind(1, open->id).bind(2, name).bind(3, static_cast<std::int64_t>(type));
    st.bindBlob(4, bytes.data(), bytes.size()).run();
    return ERROR_SUCCESS;
  });
}

// Needs administer access like setData, since both change the printer for all of its users.
template <typename Form>
DWORD deleteData(HANDLE printer, const typename Form::Char* valueName) {
  auto open = lookupPrinter(printer);
  if (!open) return ERROR_INVALID_HANDLE;
  if (!(open->access & PRINTER_ACCESS_ADMINISTER)) return ERROR_ACCESS_DENIED;
  if (valueName == nullptr) return ERROR_INVALID_PARAMETER;
  std::string name = Form::in(valueName);
  return pallux::store::write([&](Session& s) -> DWORD {
    if (DWORD c = checkPrinter(s, *open); c != ERROR_SUCCESS) return c;
    auto st = s.prepare("DELETE FROM printer_data WHERE printer = ? AND name = ?");
    st.bind(1, open->id).bind(2, name).run();
    // No changed row means that the printer has no value of this name.
    return s.changes() > 0 ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
  });
}

// Works in two modes. With both buffer sizes 0 it reports the sizes that fit any value and returns
// ERROR_MORE_DATA; otherwise it fetches the value at position index. Callers count index up from 0
// until ERROR_NO_MORE_ITEMS.
template <typename Form>
DWORD enumData(HANDLE printer, DWORD index, typename Form::Char* valueName, DWORD cbValueName,
               LPDWORD pcbValueName, LPDWORD type, LPBYTE data, DWORD cbData, LPDWORD pcbData) {
  auto open = lookupPrinter(printer);
  if (!open) return ERROR_INVALID_HANDLE;
  if (pcbValueName == nullptr || pcbData == nullptr) return ERROR_INVALID_PARAMETER;

  // Both sizes must be 0. If just one is, the call is an ordinary fetch that reports the sizes of
  // the value at index.
  if (cbValueName == 0 && cbData == 0) {
    // The sizing call: the largest name and the largest data of all values.
    DWORD count = 0, longestName = 0, longestData = 0;
    DWORD rc = pallux::store::read([&](Session& s) -> DWORD {
      // Reset inside the callback, so the totals stay right even if it is run more than once.
      count = longestName = longestData = 0;
      if (DWORD c = checkPrinter(s, *open); c != ERROR_SUCCESS) return c;
      auto st = s.prepare("SELECT name, type, data FROM printer_data WHERE printer = ?");
      st.bind(1, open->id);
      while (st.step()) {
        ++count;
        // Sizes are taken after conversion, in the caller's form. The two maxima may come from
        // different values: name and data sizes of 10 and 4, then 6 and 20, report 10 and 20.
        longestName = std::max(longestName, static_cast<DWORD>(nameBytes<Form>(st.text(0)).size()));
        auto size = outward<Form>(static_cast<DWORD>(st.integer(1)), st.blob(2)).size();
        longestData = std::max(longestData, static_cast<DWORD>(size));
      }
      return ERROR_SUCCESS;
    });
    if (rc != ERROR_SUCCESS) return rc;
    // A printer without values ends the enumeration here and leaves both size outputs untouched.
    if (count == 0) return ERROR_NO_MORE_ITEMS;
    *pcbValueName = longestName;
    *pcbData = longestData;
    return ERROR_MORE_DATA;
  }

  std::string name, bytes;
  DWORD storedType = REG_NONE;
  DWORD rc = pallux::store::read([&](Session& s) -> DWORD {
    if (DWORD c = checkPrinter(s, *open); c != ERROR_SUCCESS) return c;
    // Values keep the order they were first written in; after a delete the later ones move up.
    auto st = s.prepare(
        "SELECT name, type, data FROM printer_data WHERE printer = ? ORDER BY id "
        "LIMIT 1 OFFSET ?");
    // The index is the number of rows skipped: 0 gives the first value, 2 the third. An index past
    // the end finds no row.
    st.bind(1, open->id).bind(2, static_cast<std::int64_t>(index));
    if (!st.step()) return ERROR_NO_MORE_ITEMS;
    name = st.text(0);
    storedType = static_cast<DWORD>(st.integer(1));
    bytes = st.blob(2);
    return ERROR_SUCCESS;
  });
  if (rc != ERROR_SUCCESS) return rc;
  std::string nameOut = nameBytes<Form>(name);
  bytes = outward<Form>(storedType, std::move(bytes));
  *pcbValueName = static_cast<DWORD>(nameOut.size());
  *pcbData = static_cast<DWORD>(bytes.size());
  if (type != nullptr) *type = storedType;
  // Both sizes and the type are already set here, so the caller can enlarge its buffers and retry
  // the same index. If either buffer is too small, neither is filled.
  if (cbValueName < nameOut.size() || cbData < bytes.size()) return ERROR_MORE_DATA;
  // The name has at least its terminator, so it needs a buffer; data may be null when the value is
  // empty.
  if (valueName == nullptr || (data == nullptr && !bytes.empty())) return ERROR_INVALID_PARAMETER;
  std::memcpy(valueName, nameOut.data(), nameOut.size());
  if (!bytes.empty()) std::memcpy(data, bytes.data(), bytes.size());
  return ERROR_SUCCESS;
}

}  // namespace

DWORD WINAPI GetPrinterDataA(HANDLE printer, LPSTR valueName, LPDWORD type, LPBYTE data,
                             DWORD nSize, LPDWORD needed) {
  // The A entry points differ from the W ones only in the form they pick: names and text data pass
  // through the ANSI code page, other steps are shared.
  return getData<AnsiForm>(printer, valueName, type, data, nSize, needed);
}

DWORD WINAPI GetPrinterDataW(HANDLE printer, LPWSTR valueName, LPDWORD type, LPBYTE data,
                             DWORD nSize, LPDWORD needed) {
  return getData<WideForm>(printer, valueName, type, data, nSize, needed);
}

DWORD WINAPI SetPrinterDataA(HANDLE printer, LPSTR valueName, DWORD type, LPBYTE data,
                             DWORD cbData) {
  return setData<AnsiForm>(printer, valueName, type, data, cbData);
}

DWORD WINAPI SetPrinterDataW(HANDLE printer, LPWSTR valueName, DWORD type, LPBYTE data,
                             DWORD cbData) {
  return setData<WideForm>(printer, valueName, type, data, cbData);
}

DWORD WINAPI DeletePrinterDataA(HANDLE printer, LPSTR valueName) {
  return deleteData<AnsiForm>(printer, valueName);
}

DWORD WINAPI DeletePrinterDataW(HANDLE printer, LPWSTR valueName) {
  return deleteData<WideForm>(printer, valueName);
}

// Both buffer sizes count bytes, in the W form as well.
DWORD WINAPI EnumPrinterDataA(HANDLE printer, DWORD index, LPSTR valueName, DWORD cbValueName,
                              LPDWORD pcbValueName, LPDWORD type, LPBYTE data, DWORD cbData,
                              LPDWORD pcbData) {
  return enumData<AnsiForm>(printer, index, valueName, cbValueName, pcbValueName, type, data,
                            cbData, pcbData);
}

DWORD WINAPI EnumPrinterDataW(HANDLE printer, DWORD index, LPWSTR valueName, DWORD cbValueName,
                              LPDWORD pcbValueName, LPDWORD type, LPBYTE data, DWORD cbData,
                              LPDWORD pcbData) {
  return enumData<WideForm>(printer, index, valueName, cbValueName, pcbValueName, type, data,
                            cbData, pcbData);
}
