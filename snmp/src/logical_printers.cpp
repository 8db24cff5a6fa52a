// Logical printers: PxcMIBVPControl, the row lookup on the device and through VPT.INI, the
// switch and language words, the per-row table and the sending of deferred writes.
#include "snmp/src/logical_printers.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <functional>
#include <string>

#include "platform/base/strings.h"
#include "platform/fs/profile.h"
#include "platform/spooler/winspool.h"
#include "snmp/src/binding.h"
#include "snmp/src/module_state.h"
#include "snmp/src/replies.h"

namespace pallux::snmp {
namespace {

// Serves control codes for logical printers by turning them into SNMP requests, a row lookup or a
// settings access. PxcMIBVPControl enters control, which holds the BusyGuard, reads the printer's
// logical name and finds the code in kCodes; the entry's kind picks a generic request or a branch
// of its own. Requests on a table need the name's row first: lookUpRow takes it from VPT.INI when
// logicalPrinterCache lists the printer, else walkRows reads the device and rewrites the file. The
// file is relied on only after a complete walk, so the cache set and VPT.INI must stay in step.
constexpr DWORD kNoSuchName = PXC_ERROR_STATUS + 2;
// Bounds both the walk on the device and the search of VPT.INI; a lower bound in the search would
// hide rows the walk had stored.
constexpr int kLastRow = 64;
constexpr DWORD kNameRoom = 50;
// A stored name cut to 127 characters cannot equal one from logicalPrinterName, which holds at
// most 49.
constexpr DWORD kIniValueRoom = 128;

constexpr const char* kCountOid = "1.3.6.1.4.1.1205.3.2.0";
constexpr const char* kNameColumn = "1.3.6.1.4.1.1205.3.6.1.2.";
constexpr const char* kCreateOid = "1.3.6.1.4.1.1205.3.3.0";
constexpr const char* kDeleteOid = "1.3.6.1.4.1.1205.3.4.0";
constexpr const char* kRowColumns = "1.3.6.1.4.1.1205.3.6.1.";
constexpr const char* kModeColumn = "1.3.6.1.4.1.1205.3.9.1.2.";
constexpr const char* kRowTable = "1.3.6.1.4.1.1205.3.12.1.";
constexpr const char* kInterfaceDescr = "1.3.6.1.2.1.2.2.1.2.1";
constexpr const char* kSerialText = "1.3.6.1.4.1.1205.4.3.0";
constexpr const char* kLineText = "1.3.6.1.4.1.1205.3.6.2.";
constexpr const char* kSupplyThree = "1.3.6.1.4.1.1205.2.1.4.1.3.3";

// Special leads to control's second switch, by code. The other kinds are served from the table
// entry alone, plus the stored font index for the two font kinds.
enum class Kind { Integer, FontInteger, FontText, OnOff, Special };

struct ControlCode {
  UINT code;
  Kind kind;
  UINT minimumLength;
  const char* prefix;  // the row (or font index, ".", row) follows
};

// A prefix ends in a dot because the row is appended as it stands: code 22 on row 5 asks for
// 1.3.6.1.4.1.1205.3.6.1.13.5. The font kinds put the font index before the row: code 30 with
// index 2 on row 5 ends in 3.8.1.2.2.5. Codes must stay unique, since findCode takes the first
// match. Codes 11 and 18 share a column, handled as a number by one and as text by the other.
constexpr ControlCode kCodes[] = {
    {22, Kind::Integer, 4, "1.3.6.1.4.1.1205.3.6.1.13."},
    {26, Kind::Integer, 4, "1.3.6.1.4.1.1205.3.7.1.6."},
    {27, Kind::Integer, 4, "1.3.6.1.4.1.1205.3.7.1.5."},
    {28, Kind::Integer, 4, "1.3.6.1.4.1.1205.3.7.1.2."},
    {29, Kind::Integer, 4, "1.3.6.1.4.1.1205.3.7.1.3."},
    {38, Kind::Integer, 4, "1.3.6.1.4.1.1205.3.7.1.17."},
    {39, Kind::Integer, 4, "1.3.6.1.4.1.1205.3.7.1.8."},
    {40, Kind::Integer, 4, "1.3.6.1.4.1.1205.3.7.1.15."},
    {41, Kind::Integer, 4, "1.3.6.1.4.1.1205.3.7.1.16."},
    {43, Kind::Integer, 4, "1.3.6.1.4.1.1205.3.7.1.11."},
    {44, Kind::Integer, 4, "1.3.6.1.4.1.1205.3.7.1.13."},
    {45, Kind::Integer, 4, "1.3.6.1.4.1.1205.3.10.1.2."},
    {46, Kind::Integer, 4, "1.3.6.1.4.1.1205.3.10.1.1."},
    {47, Kind::Integer, 4, "1.3.6.1.4.1.1205.3.10.1.3."},
    {49, Kind::Integer, 4, "1.3.6.1.4.1.1205.3.7.1.9."},
    {50, Kind::Integer, 4, "1.3.6.1.4.1.1205.3.9.1.1."},
    {51, Kind::Integer, 4, "1.3.6.1.4.1.1205.3.9.1.2."},
    {52, Kind::Integer, 4, "1.3.6.1.4.1.1205.3.6.1.25."},
    {53, Kind::Integer, 4, "1.3.6.1.4.1.1205.3.6.1.17."},
    {57, Kind::Integer, 4, "1.3.6.1.4.1.1205.3.11.1.1."},
    {58, Kind::Integer, 4, "1.3.6.1.4.1.1205.3.11.1.2."},
    {59, Kind::Integer, 4, "1.3.6.1.4.1.1205.3.7.1.7."},
    {61, Kind::Integer, 4, "1.3.6.1.4.1.1205.3.6.1.20."},
    {62, Kind::Integer, 4, "1.3.6.1.4.1.1205.3.6.1.12."},
    {66, Kind::Integer, 4, "1.3.6.1.4.1.1205.3.6.1.15."},
    {67, Kind::Integer, 4, "1.3.6.1.4.1.1205.3.6.1.22."},
    {70, Kind::Integer, 4, "1.3.6.1.4.1.1205.3.6.1.31."},
    {71, Kind::Integer, 4, "1.3.6.1.4.1.1205.3.6.1.30."},
    {11, Kind::Integer, 4, "1.3.6.1.4.1.1205.3.6.1.21."},
    {17, Kind::Integer, 4, "1.3.6.1.4.1.1205.3.6.1.14."},
    {19, Kind::Integer, 4, "1.3.6.1.4.1.1205.3.6.1.16."},
    {30, Kind::FontInteger, 4, "1.3.6.1.4.1.1205.3.8.1.2."},
    {31, Kind::FontText, 1, "1.3.6.1.4.1.1205.3.8.1.3."},
    {32, Kind::FontInteger, 4, "1.3.6.1.4.1.1205.3.8.1.6."},
    {33, Kind::FontInteger, 4, "1.3.6.1.4.1.1205.3.8.1.5."},
    {34, Kind::FontInteger, 4, "1.3.6.1.4.1.1205.3.8.1.9."},
    {35, Kind::FontInteger, 4, "1.3.6.1.4.1.1205.3.8.1.7."},
    {36, Kind::FontInteger, 4, "1.3.6.1.4.1.1205.3.8.1.4."},
    {37, Kind::FontInteger, 4, "1.3.6.1.4.1.1205.3.8.1.8."},
    {12, Kind::OnOff, 4, "1.3.6.1.4.1.1205.3.6.1.29."},
    {13, Kind::OnOff, 4, "1.3.6.1.4.1.1205.3.6.1.27."},
    {14, Kind::OnOff, 4, "1.3.6.1.4.1.1205.3.6.1.24."},
    {15, Kind::OnOff, 4, "1.3.6.1.4.1.1205.3.6.1.23."},
    {20, Kind::OnOff, 4, "1.3.6.1.4.1.1205.3.6.1.19."},
    {21, Kind::OnOff, 4, "1.3.6.1.4.1.1205.3.6.1.28."},
    {2, Kind::Special, 1, nullptr},
    {3, Kind::Special, 1, nullptr},
    {4, Kind::Special, 1, nullptr},
    {6, Kind::Special, 8, nullptr},
    {7, Kind::Special, 198, nullptr},
    {8, Kind::Special, 8, nullptr},
    {16, Kind::Special, 4, nullptr},
    {18, Kind::Special, 1, "1.3.6.1.4.1.1205.3.6.1.21."},
    {23, Kind::Special, 1, nullptr},
    {24, Kind::Special, 1, nullptr},
    {25, Kind::Special, 1, nullptr},
    {42, Kind::Special, 4, nullptr},
    {48, Kind::Special, 1, "1.3.6.1.4.1.1205.3.10.1.4."},
    {54, Kind::Special, 1, nullptr},
    {55, Kind::Special, 1, nullptr},
    {56, Kind::Special, 1, nullptr},
    {60, Kind::Special, 1, nullptr},
    {68, Kind::Special, 4, nullptr},
    {69, Kind::Special, 100, nullptr},
};

const ControlCode* findCode(UINT code) {
  for (const ControlCode& c : kCodes)
    if (c.code == code) return &c;
  return nullptr;
}

// tolower needs a non-negative value, hence the unsigned char step for characters above 127.
// lookUpRow uses the result as its cache key, so spellings of a printer that differ only in case
// share one entry.
std::string lowerCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Empty when the folder cannot be read. The separator is added only when missing, so a folder with
// or without a trailing backslash gives the same path.
std::string vptIniPath() {
  char folder[MAX_PATH] = {};
  if (cfg().GetPath(DB_FOLDER_DBASE, folder, sizeof folder) != 0) return {};
  std::string path = folder;
  if (!path.empty() && path.back() != '\\') path += '\\';
  return path + "VPT.INI";
}

// A device name as VPT.INI can hold it: up to its first zero, without line breaks.
std::string storableName(const std::string& octets) {
  std::string name = octets.substr(0, octets.find('\0'));
  // A line break inside a value would end the INI entry early and start a stray line: "LP1\r\n" is
  // stored as LP1.
  std::erase_if(name, [](char c) { return c == '\r' || c == '\n'; });
  return name;
}

// The logical-printer name of a Windows printer ("LogicalPrinter" "VPTNAME"), empty when it
// cannot be read.
std::string logicalPrinterName(const char* printer) {
  OpenedPrinter opened(printer, false);
  if (opened.handle() == nullptr) return {};
  char name[kNameRoom] = {};
  DWORD size = sizeof name;
  if (cfg().GetString(opened.handle(), DB_STORE_PRINTER, "LogicalPrinter", "VPTNAME", name,
                      &size) != 0)
    return {};
  // Guarantees an end for the string conversion even when the stored value fills the whole buffer.
  name[sizeof name - 1] = '\0';
  return name;
}

// "PCL Font Index" of the printer, 1 when it cannot be read.
std::uint32_t fontIndex(const char* printer) {
  OpenedPrinter opened(printer, false);
  DWORD index = 1;
  if (opened.handle() == nullptr || cfg().GetDword(opened.handle(), DB_STORE_PRINTER,
                                                   "LogicalPrinter", "PCL Font Index", &index) != 0)
    return 1;
  return index;
}

// The looked-up rows as VPT.INI keeps them, under the printer's address.
DWORD cachedLookup(const std::string& address, const char* name, std::uint32_t* row) {
  const std::string file = vptIniPath();
  // Numbers without an entry read as empty and are passed over; gaps are normal, because walkRows
  // stores only rows that have a text name. The comparison ignores case, as the walk's does.
  for (int i = 1; i <= kLastRow; ++i) {
    char value[kIniValueRoom] = {};
    GetPrivateProfileStringA(address.c_str(), ("VP" + std::to_string(i)).c_str(), "", value,
                             sizeof value, file.c_str());
    if (value[0] != '\0' && base::equalsNoCase(value, name)) {
      *row = static_cast<std::uint32_t>(i);
      return PXC_SUCCESS;
    }
  }
  return PXC_NO_LOGICAL_PRINTER;
}

// Walks the table on the device, rewriting both VPT.INI sections of the printer. The walk
// stops at the first row of the name unless it must see the whole table (a forced refresh);
// complete is set when it saw every row it could reach.
DWORD walkRows(PxcMibReq& record, const char* printer, const std::string& address, const char* name,
               bool wholeTable, std::uint32_t* row, bool* complete) {
  // The count is asked for before the file is touched, so an agent that does not answer leaves the
  // old sections in place.
  Reply count = get(record, kCountOid);
  if (!count.ok()) return count.result;
  // A count that is not a number names no table to walk.
  if (!count.integer()) return PXC_NO_LOGICAL_PRINTER;
  const std::string file = vptIniPath();
  // The address gets a section of its own because cachedLookup searches by address. When the
  // printer was given by its address, one section serves for both.
  std::vector<std::string> sections{printer};
  if (!address.empty() && !base::equalsNoCase(address, printer)) sections.push_back(address);
  const std::string n = std::to_string(count.number);
  for (const std::string& section : sections) {
    // A null key deletes the whole section, so rows that are gone from the device do not linger in
    // the file.
    WritePrivateProfileStringA(section.c_str(), nullptr, nullptr, file.c_str());
    WritePrivateProfileStringA(section.c_str(), "VPTIndex", n.c_str(), file.c_str());
  }
  std::uint32_t match = 0;
  // Empty rows do not count: each one moves the end a row further.
  std::int64_t end = static_cast<std::int64_t>(count.number) + 4;
  for (int r = 1; r <= kLastRow && r <= end; ++r) {
    Reply entry = get(record, kNameColumn + std::to_string(r));
    if (entry.result == kNoSuchName || (entry.ok() && entry.syntax == SNMP_SYNTAX_NULL)) {
      ++end;
      continue;
    }
    // Any other error ends the walk with complete still false, so the half-written sections are
    // not taken for a cache.
    if (!entry.ok()) return entry.result;
    // A value that is not text is skipped but, unlike an empty row, does not move the end.
    if (!entry.text()) continue;
    const std::string found = storableName(entry.octets);
    const std::string key = "VP" + std::to_string(r);
    for (const std::string& section : sections)
      WritePrivateProfileStringA(section.c_str(), key.c_str(), found.c_str(), file.c_str());
    // The first match wins when a name occurs twice; a forced walk goes on only to store the
    // remaining rows.
    if (match == 0 && base::equalsNoCase(found, name)) {
      match = static_cast<std::uint32_t>(r);
      // Stopping here leaves the later rows out of the file, so complete stays false and the next
      // lookup walks again.
      if (!wholeTable) break;
    }
  }
  *complete = match == 0 || wholeTable;
  if (match == 0) return PXC_NO_LOGICAL_PRINTER;
  *row = match;
  return PXC_SUCCESS;
}

// The row lookup; run(body) runs body on the printer's agent.
DWORD lookUpRow(const char* printer, PxcMibReq& record, const char* name, std::uint32_t* row,
                const std::function<DWORD(const std::function<DWORD(PxcMibReq&)>&)>& run) {
  const std::string address = resolveAddress(printer);
  auto& cache = moduleState().logicalPrinterCache;
  const std::string key = lowerCase(printer);
  // Must be read before the walk, which overwrites *row with the matching row.
  const bool forced = *row == kForcedRefresh;
  // A forced refresh or a write forgets the printer first, so the row comes from the device and a
  // failed walk leaves no entry behind. A printer still listed is answered from VPT.INI alone,
  // even when the name is not found there.
  if (forced || record.writeFlag == 1)
    cache.erase(key);
  else if (cache.count(key) != 0)
    return cachedLookup(address, name, row);
  bool complete = false;
  DWORD result = run(
      [&](PxcMibReq& r) { return walkRows(r, printer, address, name, forced, row, &complete); });
  if (complete) cache.insert(key);
  return result;
}

// kForcedRefresh in row makes lookUpRow drop the cache entry and walk the whole table. Callers use
// the result only; the row found is discarded.
DWORD forcedRefresh(const char* printer, PxcMibReq* record, const std::string& name) {
  std::uint32_t row = kForcedRefresh;
  return findLogicalPrinterRow(printer, record, name.c_str(), &row);
}

// Goes through writeValue, so while writes are deferred a good result can mean queued rather than
// stored on the device.
DWORD sendInteger(PxcMibReq& record, const std::string& oid, std::int32_t number) {
  smiVALUE value{};
  value.syntax = SNMP_SYNTAX_INT;
  value.value.sNumber = number;
  return writeValue(record, oid.c_str(), value);
}

// A 32-bit slot read as an integer request reads it (-1 unless the reply is a number), or
// written from it.
DWORD integerSlot(PxcMibReq& record, const std::string& oid, void* buffer, std::size_t at) {
  if (record.writeFlag == 1) return sendInteger(record, oid, load32(buffer, at));
  // Set first so that a failed request and a reply of another type both leave -1 instead of the
  // caller's old content. The result is still the request's own, so a text reply can give -1
  // together with success.
  store32(buffer, at, -1);
  Reply r = get(record, oid);
  if (r.integer()) store32(buffer, at, r.number);
  return r.result;
}

// Code 8: columns 4, 6, 7, 8, 9, 10 as bits of the second word (3 set, 4 clear), column 5 in
// the first. A missing object counts as success.
DWORD switchWord(PxcMibReq& record, std::uint32_t row, void* buffer) {
  // A column's place in this list is its bit: columns 4 and 7 at 3 and the others at 4 read as 1 +
  // 4 = 5.
  constexpr int kColumns[] = {4, 6, 7, 8, 9, 10};
  auto oid = [row](int column) {
    return kRowColumns + std::to_string(column) + "." + std::to_string(row);
  };
  const bool writing = record.writeFlag == 1;
  std::int32_t bits = writing ? load32(buffer, 4) : 0;
  for (std::size_t k = 0; k < std::size(kColumns); ++k) {
    const std::int32_t bit = 1 << k;
    if (writing) {
      DWORD sent = sendInteger(record, oid(kColumns[k]), (bits & bit) != 0 ? 3 : 4);
      if (sent != PXC_SUCCESS && sent != kNoSuchName) return sent;
      continue;
    }
    Reply r = get(record, oid(kColumns[k]));
    if (!r.ok() && r.result != kNoSuchName) return r.result;
    if (r.integer() && r.number == 3) bits |= bit;
  }
  if (!writing) store32(buffer, 4, bits);
  // Column 5 comes last in both directions and is a plain number, not a bit. When a read finds it
  // missing, the first word is -1 and the result is still success.
  DWORD last = integerSlot(record, oid(5), buffer, 0);
  return last == kNoSuchName ? PXC_SUCCESS : last;
}

// Code 69: eight rows of group g of the per-row table, columns 1 to 3.
DWORD rowTable(PxcMibReq& record, std::uint32_t row, void* buffer) {
  // The group sits at byte 2, followed by eight words per column from bytes 4, 36 and 68. Row 8 of
  // column 3 starts at 4 + 64 + 28 = 96 and ends the 100 bytes that kCodes demands.
  const auto group = static_cast<std::uint16_t>(load16(buffer, 2));
  const bool writing = record.writeFlag == 1;
  for (int i = 1; i <= 8; ++i) {
    auto oid = [&](int column) {
      return kRowTable + std::to_string(column) + "." + std::to_string(group) + "." +
             std::to_string(i) + "." + std::to_string(row);
    };
    const std::size_t slot = 4 * static_cast<std::size_t>(i - 1);
    if (writing) {
      // A write sends column 3 alone. Results of 200 and above do not stop the loop; lower ones
      // other than success do.
      DWORD sent = sendInteger(record, oid(3), load32(buffer, 68 + slot));
      if (sent != PXC_SUCCESS && sent < 200) return sent;
      continue;
    }
    for (int column = 1; column <= 3; ++column) {
      DWORD result = integerSlot(record, oid(column), buffer, 4 + 32 * (column - 1) + slot);
      // A missing column 1 marks the end of the table: its own slot is already -1, and the slots
      // of later rows keep the caller's content.
      if (column == 1 && result == kNoSuchName) return PXC_SUCCESS;
      if (result != PXC_SUCCESS && result < 200) return result;
    }
  }
  return PXC_SUCCESS;
}

// Code 54: a line of text; the reply's octets replace the buffer from its start.
DWORD lineText(PxcMibReq& record, void* buffer, UINT length) {
  Reply r = get(record, kLineText + std::to_string(load32(buffer, 0)));
  if (r.text())
    std::memcpy(buffer, r.octets.data(), std::min<std::size_t>(r.octets.size(), length));
  return r.result;
}

// Code 56: "PCL Font Index" of the printer, stored from or read into the first word.
DWORD fontIndexValue(const char* printer, const PxcMibReq& record, void* buffer, UINT length) {
  const bool writing = record.writeFlag == 1;
  OpenedPrinter opened(printer, writing);
  if (opened.handle() == nullptr) return PXC_REFUSED;
  // Zero matters when the buffer is shorter than 4 bytes: only length bytes are copied in, and the
  // rest of the stored number must not be left undefined.
  std::int32_t value = 0;
  std::memcpy(&value, buffer, std::min<UINT>(length, 4));
  if (writing) {
    cfg().SetDword(opened.handle(), DB_STORE_PRINTER, "LogicalPrinter", "PCL Font Index",
                   static_cast<DWORD>(value));
    return PXC_SUCCESS;
  }
  DWORD index = 1;
  if (cfg().GetDword(opened.handle(), DB_STORE_PRINTER, "LogicalPrinter", "PCL Font Index",
                     &index) != 0)
    index = 1;
  std::memcpy(buffer, &index, std::min<UINT>(length, 4));
  return PXC_SUCCESS;
}

// A length above INT_MAX would turn negative in the int parameter of textRequest.
int textLength(UINT length) {
  return static_cast<int>(std::min<UINT>(length, INT_MAX));
}

// Runs body on the agent once the logical printer's row is known.
DWORD onRow(const char* printer, PxcMibReq* record, const std::string& name,
            const std::function<DWORD(PxcMibReq&, std::uint32_t)>& body) {
  // The lookup ends its own agent run before withAgent starts the one for body, so the two are not
  // nested and the record names one pending request at a time.
  std::uint32_t row = 0;
  DWORD found = findLogicalPrinterRow(printer, record, name.c_str(), &row);
  if (found != PXC_SUCCESS) return found;
  return withAgent(printer, record, [&](PxcMibReq& r) { return body(r, row); });
}

DWORD control(UINT code, LPCSTR printer, PxcMibReq* record, void* buffer, UINT length) {
  // Held until control returns, so a row lookup and the request after it count as one operation; a
  // call that finds the guard taken is refused.
  BusyGuard busy;
  if (!busy.owned()) return PXC_REFUSED;
  if (printer == nullptr || record == nullptr || buffer == nullptr) return PXC_REFUSED;
  // Clears a handle left by an earlier call; withAgent names the new request while it runs.
  record->pending = 0;
  const std::string name = logicalPrinterName(printer);
  // A readable name is demanded for every code, even where the request does not use it, as with
  // 55, 56 and 68.
  if (name.empty()) return PXC_REFUSED;
  const ControlCode* shape = findCode(code);
  if (shape == nullptr || length < shape->minimumLength) return PXC_REFUSED;
  char* out = static_cast<char*>(buffer);
  const char* vp = name.c_str();
  switch (shape->kind) {
    case Kind::Integer:
      return integerRequest(printer, vp, record, shape->prefix, buffer);
    case Kind::FontInteger:
    case Kind::FontText: {
      const std::string prefix = shape->prefix + std::to_string(fontIndex(printer)) + ".";
      if (shape->kind == Kind::FontText)
        return textRequest(printer, vp, record, prefix.c_str(), out, textLength(length));
      return integerRequest(printer, vp, record, prefix.c_str(), buffer);
    }
    case Kind::OnOff: {
      // Only 3 counts as on, so a caller's 1 is sent as 4. On a read the reply lands in number, is
      // reduced to 3 or 4 in the same way, and reaches the buffer only after success.
      std::int32_t number = load32(buffer, 0) == 3 ? 3 : 4;
      DWORD result = integerRequest(printer, vp, record, shape->prefix, &number);
      if (record->writeFlag != 1 && result == PXC_SUCCESS) store32(buffer, 0, number == 3 ? 3 : 4);
      return result;
    }
    case Kind::Special:
      break;
  }
  switch (code) {
    case 2:
      // A null prefix makes the request use the OID set here, so this call must come before it.
      setGlobalOid(kCountOid);
      return textRequest(printer, vp, record, nullptr, out, textLength(length));
    case 3:
    case 4: {
      // setExchange is called directly, so a create or delete is sent at once even while writes
      // are deferred. name outlives the exchange, which keeps the pointer placed in value usable.
      DWORD result = withAgent(printer, record, [&](PxcMibReq& r) {
        smiVALUE value{};
        value.syntax = SNMP_SYNTAX_OCTETS;
        value.value.string.len = static_cast<smiUINT32>(name.size());
        value.value.string.ptr = reinterpret_cast<smiLPBYTE>(const_cast<char*>(vp));
        smiOID replyName{};
        smiVALUE reply{};
        DWORD sent = setExchange(r, code == 3 ? kCreateOid : kDeleteOid, value, &replyName, &reply);
        if (sent == PXC_SUCCESS) freeVariable(&replyName, &reply);
        return sent;
      });
      record->pending = 0;
      // The rows may have changed, so VPT.INI is rebuilt, even after a failed SET. The refresh's
      // own result is dropped and the caller gets that of the SET.
      forcedRefresh(printer, record, name);
      return result;
    }
    case 6:
      return onRow(printer, record, name, [&](PxcMibReq& r, std::uint32_t row) {
        smiOID replyName{};
        smiVALUE value{};
        DWORD result =
            getExchange(r, (kModeColumn + std::to_string(row)).c_str(), &replyName, &value, 33);
        bool on = false;
        if (result == PXC_SUCCESS) {
          // The value is judged before its descriptors are freed. A failed request stores 0 like a
          // mode that is not 3; a failed row lookup leaves the buffer alone.
          on = isIntegerSyntax(value.syntax) && value.value.sNumber == 3;
          freeVariable(&replyName, &value);
        }
        store32(buffer, 0, on ? 1 : 0);
        return result;
      });
    case 7:
      return configurationSurvey(printer, record, name, out);
    case 8:
      return onRow(printer, record, name,
                   [&](PxcMibReq& r, std::uint32_t row) { return switchWord(r, row, buffer); });
    case 16:
      return onRow(printer, record, name, [&](PxcMibReq& r, std::uint32_t row) -> DWORD {
        // A write tries column 45 first and column 11 only when the agent lacks that object, the
        // same order readLanguageWord uses. The number goes out as given; the mapping to words
        // applies to reads only.
        if (r.writeFlag == 1) {
          const std::int32_t number = load32(buffer, 0);
          DWORD sent =
              sendInteger(r, kRowColumns + std::string("45.") + std::to_string(row), number);
          if (sent != kNoSuchName) return sent;
          return sendInteger(r, kRowColumns + std::string("11.") + std::to_string(row), number);
        }
        std::int32_t word = 0;
        DWORD result = readLanguageWord(r, row, &word);
        if (result == PXC_SUCCESS) store32(buffer, 0, word);
        return result;
      });
    case 18:
    case 48:
      return textRequest(printer, vp, record, shape->prefix, out, textLength(length));
    case 23:
      // Queued writes carry their full OIDs, so the row is not used, but the lookup must still
      // succeed before the queue is sent.
      return onRow(printer, record, name,
                   [](PxcMibReq& r, std::uint32_t) { return sendDeferredWrites(r); });
    case 24: {
      DWORD result = forcedRefresh(printer, record, name);
      // The rebuilt table is what this code asks for, so a name absent from it is not an error.
      return result == PXC_NO_LOGICAL_PRINTER ? PXC_SUCCESS : result;
    }
    case 25:
      setGlobalOid(kInterfaceDescr);
      return textRequest(printer, vp, record, nullptr, out, textLength(length));
    case 42:
      // No OID is set here: the request takes the one Oid_Global_String already points at, which
      // must have been set beforehand. Code 60 does the same for text.
      return integerRequest(printer, vp, record, nullptr, buffer);
    case 54:
      return withAgent(printer, record, [&](PxcMibReq& r) { return lineText(r, buffer, length); });
    case 55:
      setGlobalOid(kSerialText);
      return textRequest(printer, kNoLogicalPrinter, record, nullptr, out, textLength(length));
    case 56:
      return fontIndexValue(printer, *record, buffer, length);
    case 60:
      return textRequest(printer, vp, record, nullptr, out, textLength(length));
    case 68:
      setGlobalOid(kSupplyThree);
      return integerRequest(printer, kNoLogicalPrinter, record, nullptr, buffer);
    case 69:
      return onRow(printer, record, name,
                   [&](PxcMibReq& r, std::uint32_t row) { return rowTable(r, row, buffer); });
    // Reached only if an entry of kind Special is added to kCodes without a case in this switch.
    default:
      return PXC_REFUSED;
  }
}

}  // namespace

// row is read as well as written: kForcedRefresh in it asks for a full walk, so the caller must
// set it before the call. Without a match it is left as it was.
DWORD findLogicalPrinterRow(const char* printer, PxcMibReq* record, const char* logicalPrinter,
                            std::uint32_t* row) {
  if (printer == nullptr || record == nullptr || logicalPrinter == nullptr) return PXC_REFUSED;
  return lookUpRow(printer, *record, logicalPrinter, row,
                   [&](const auto& body) { return withAgent(printer, record, body); });
}

// For callers already inside withAgent: the walk runs on the record's current pending request
// instead of opening another. The pointers are used unchecked, so none may be null.
DWORD findLogicalPrinterRowInAgent(PxcMibReq& record, const char* printer,
                                   const char* logicalPrinter, std::uint32_t* row) {
  return lookUpRow(printer, record, logicalPrinter, row,
                   [&](const auto& body) { return body(record); });
}

// The two columns number languages differently, so each has its own mapping: 3 in column 45 and 0
// or 5 in column 11 all give 0x8C. Column 11 is asked only when column 45 does not exist. A reply
// that is not a number, or not a listed one, gives -32768 with success; on failure word is left
// untouched.
DWORD readLanguageWord(PxcMibReq& record, std::uint32_t row, std::int32_t* word) {
  const std::string r = std::to_string(row);
  Reply language = get(record, kRowColumns + std::string("45.") + r);
  if (language.ok()) {
    switch (language.integer() ? language.number : -1) {
      case 3:
        *word = 0x8C;
        break;
      case 6:
        *word = 0x103;
        break;
      case 47:
        *word = 0x4000;
        break;
      default:
        *word = -32768;
        break;
    }
    return PXC_SUCCESS;
  }
  if (language.result != kNoSuchName) return language.result;
  Reply older = get(record, kRowColumns + std::string("11.") + r);
  if (!older.ok()) return older.result;
  switch (older.integer() ? older.number : -1) {
    case 0:
    case 5:
      *word = 0x8C;
      break;
    case 1:
      *word = 0x103;
      break;
    case 4:
      *word = 16;
      break;
    case 8:
      *word = 32;
      break;
    default:
      *word = -32768;
      break;
  }
  return PXC_SUCCESS;
}

}  // namespace pallux::snmp

// No exception may cross this C-style boundary: whatever the cause, the caller gets PXC_NO_MEMORY,
// and unwinding destroys the BusyGuard on the way out.
DWORD WINAPI PxcMIBVPControl(UINT code, LPCSTR printer, PxcMibReq* record, void* buffer,
                             UINT length) {
  try {
    return pallux::snmp::control(code, printer, record, buffer, length);
  } catch (...) {
    return PXC_NO_MEMORY;
  }
}
