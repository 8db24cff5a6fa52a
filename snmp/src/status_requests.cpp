// Numbered status requests: fixed-OID integer and text requests, supply levels found by their
// type, and the codes that read a few objects or walk a table in one request.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/fs/debug.h"
#include "platform/fs/profile.h"
#include "snmp/snmpstat.h"
#include "snmp/src/binding.h"
#include "snmp/src/engine.h"
#include "snmp/src/module_state.h"
#include "snmp/src/replies.h"
#include "snmp/src/status_tables.h"

namespace pallux::snmp {
namespace {

// Answers numbered status requests by reading or setting objects on a printer's agent.
// PxcMIBRequest enters run, which takes the busy flag, checks the buffer against the code's shape
// and then either issues one integer or text request or hands a special code to its own function
// inside withAgent. The caller's buffer often serves both ways: it brings row numbers, flags or
// values to write and takes the results back. Tables are read through Walk, one GETNEXT at a time.
// surveyInputs and surveyFinisher fill the same entry list, with InputSurvey carrying the count
// from one to the other.
constexpr UINT kHighestCode = 84;
constexpr UINT kUnusedCode = 48;

// An integer read into a 32-bit slot (-1 unless the reply is a number), or a SET from it.
DWORD integerAt(PxcMibReq& record, const std::string& oid, void* buffer, std::size_t at) {
  // On a write the slot is the source and is left unchanged; the agent's echoed value is dropped.
  if (record.writeFlag == 1) return setInteger(record, oid, load32(buffer, at)).result;
  // Stored before the exchange, so a time-out, an error or a value that is no number leaves -1 and
  // not the caller's old content.
  store32(buffer, at, -1);
  Reply r = get(record, oid);
  if (r.integer()) store32(buffer, at, r.number);
  return r.result;
}

std::string oidText(const std::vector<smiUINT32>& oid) {
  std::string s;
  for (std::size_t i = 0; i < oid.size(); ++i) {
    if (i > 0) s += '.';
    s += std::to_string(oid[i]);
  }
  return s;
}

std::vector<smiUINT32> parseOid(const std::string& text) {
  std::vector<smiUINT32> oid;
  std::size_t at = 0;
  // A trailing dot adds nothing: "1.3." gives {1, 3}, because the loop ends once the position
  // reaches the text's end. An empty part in the middle makes stoul throw, which PxcMIBRequest
  // catches.
  while (at < text.size()) {
    std::size_t dot = text.find('.', at);
    if (dot == std::string::npos) dot = text.size();
    oid.push_back(static_cast<smiUINT32>(std::stoul(text.substr(at, dot - at))));
    at = dot + 1;
  }
  return oid;
}

// Whole numbers are compared, so 1.3.61 does not count as lying under 1.3.6, as it would in a
// comparison of text.
bool startsWith(const std::vector<smiUINT32>& oid, const std::vector<smiUINT32>& prefix) {
  return oid.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), oid.begin());
}

// A GETNEXT walk of one subtree. A step that leaves the subtree, or fails, ends it.
class Walk {
 public:
  Walk(PxcMibReq& record, const std::string& subtree, const std::string& start)
      : record_(record), api_(winsnmp()) {
    // A constructor has no result to return, so a failed conversion is kept in failed_ and
    // reported by the first call of next.
    if (api_.StrToOid(subtree.c_str(), &subtree_) == 0 ||
        api_.StrToOid(start.c_str(), &current_) == 0)
      failed_ = api_.GetLastError(record.session);
  }
  ~Walk() {
    // Either conversion may have failed, so each descriptor is freed only if it was filled.
    if (subtree_.ptr != nullptr)
      api_.FreeDescriptor(SNMP_SYNTAX_OID, reinterpret_cast<smiLPOPAQUE>(&subtree_));
    if (current_.ptr != nullptr)
      api_.FreeDescriptor(SNMP_SYNTAX_OID, reinterpret_cast<smiLPOPAQUE>(&current_));
  }
  // A copy would free the same two descriptors a second time.
  Walk(const Walk&) = delete;
  Walk& operator=(const Walk&) = delete;

  // The next object inside the subtree, or nullopt when the walk has ended.
  std::optional<Reply> next() {
    if (ended_) return std::nullopt;
    if (failed_ != 0) {
      ended_ = true;
      last_ = failed_;
      return std::nullopt;
    }
    smiVALUE value{};
    // current_ goes in as the position reached so far and comes back naming the object found, from
    // which the next step continues.
    last_ = getNextExchange(record_, &subtree_, &current_, &value);
    // The subtree flag is masked out here, because a step that merely left the subtree still
    // returned a value that has to be released below.
    if ((last_ & ~PXC_OUT_OF_SUBTREE) != PXC_SUCCESS) {
      ended_ = true;
      return std::nullopt;
    }
    Reply reply;
    reply.result = PXC_SUCCESS;
    reply.oid.assign(current_.ptr, current_.ptr + current_.len);
    // take gets no name, since it would free current_, which the next step still needs. That is
    // why the OID is copied by hand above.
    take(reply, nullptr, &value);
    // Tested only after take has released the value; the object outside the subtree is then
    // dropped.
    if ((last_ & PXC_OUT_OF_SUBTREE) != 0) {
      ended_ = true;
      return std::nullopt;
    }
    return reply;
  }
  // The last exchange's result, with the subtree flag.
  DWORD last() const { return last_; }

 private:
  PxcMibReq& record_;
  const WinSnmpApi& api_;
  smiOID subtree_{};
  smiOID current_{};
  DWORD failed_ = 0;
  DWORD last_ = PXC_SUCCESS;
  bool ended_ = false;
};

// Index of the first supply whose type is given; fallback when the walk finds none.
DWORD findSupply(PxcMibReq& record, const SupplyCode& code, std::uint32_t* index) {
  const SupplyTable& table = code.privateTable ? kPrivateSupplies : kStandardSupplies;
  *index = table.fallbackIndex;
  Walk walk(record, table.typeColumn, table.start);
  while (auto r = walk.next()) {
    // The index is the last number of the object's OID: a matching type found at an OID ending in
    // 1.3 gives index 3. The first match wins.
    if (r->syntax == SNMP_SYNTAX_INT && r->number == code.type && !r->oid.empty()) {
      *index = r->oid.back();
      break;
    }
  }
  // A walk that fails is not reported, so the level request goes on with the fallback index.
  return PXC_SUCCESS;
}

// Code 4: the two console display lines.
DWORD consoleLines(PxcMibReq& record, char* out) {
  Reply line1 = get(record, kConsoleLine1);
  // The two lines take 32 bytes each. At most 31 characters are copied into either half, so the
  // cleared last byte ends the text.
  std::memset(out, 0, 64);
  if (!line1.ok()) return winsnmp().GetLastError(record.session);
  // With no text in the first line the second is not asked for, and both halves stay empty.
  if (!line1.text() || line1.octets.empty() || line1.octets[0] == '\0') return line1.result;
  std::strncpy(out, line1.octets.c_str(), 31);
  // If the second line cannot be read, its half stays empty and the request still succeeds.
  Reply line2 = get(record, kConsoleLine2);
  if (line2.text()) std::strncpy(out + 32, line2.octets.c_str(), 31);
  return PXC_SUCCESS;
}

// Code 58: which of the counted inputs have the option installed, and whether it is on.
DWORD inputTrays(PxcMibReq& record, void* buffer) {
  auto installed = static_cast<std::uint16_t>(load16(buffer, 0));
  auto enabled = static_cast<std::uint16_t>(load16(buffer, 2));
  // The caller's choice is kept apart, because enabled is rewritten as the loop goes on.
  const std::uint16_t wanted = enabled;
  DWORD last = PXC_SUCCESS;
  int counted = 0;
  for (int i = 1; i <= 8; ++i) {
    Reply status = get(record, std::string(kInputStatus) + std::to_string(i));
    last = status.result;
    if (!status.ok()) {
      // An error status from the agent skips this input only. Any lower failure code ends the
      // request before the buffer is written.
      if (status.result < PXC_ERROR_STATUS) return status.result;
      continue;
    }
    if (status.syntax != SNMP_SYNTAX_INT || status.number >= 8) continue;
    // Bits number the inputs that count, not the table's rows: if inputs 1 and 3 qualify and 2
    // does not, they get bits 0 and 1.
    const int k = counted++;
    const auto bit = static_cast<std::uint16_t>(1u << k);
    Reply option = get(record, std::string(kInputOption) + std::to_string(i));
    last = option.result;
    if (option.ok() && option.syntax == SNMP_SYNTAX_INT && option.number == 3) {
      installed |= bit;
      const std::string state = std::string(kInputOptionState) + std::to_string(i);
      if (record.writeFlag == 1) {
        // For the state object 3 means on and 4 off, matching the test for 3 on the reading side.
        last = setInteger(record, state, (wanted & bit) != 0 ? 3 : 4).result;
      } else {
        Reply r = get(record, state);
        last = r.result;
        if (r.ok() && r.syntax == SNMP_SYNTAX_INT && r.number == 3)
          enabled |= bit;
        else
          enabled &= static_cast<std::uint16_t>(~bit);
      }
    } else {
      // An input without the option loses both bits. Bits beyond the counted inputs keep what the
      // caller passed in.
      installed &= static_cast<std::uint16_t>(~bit);
      enabled &= static_cast<std::uint16_t>(~bit);
    }
  }
  store16(buffer, 0, installed);
  store16(buffer, 2, enabled);
  // last holds the final exchange only. A missing object there is normal for a printer with fewer
  // inputs, so it is not passed on as a failure.
  return last == PXC_ERROR_STATUS + 2 ? PXC_SUCCESS : last;
}

// The same row of another column: the walked OID with its column sub-identifier replaced.
std::string sameRow(std::vector<smiUINT32> oid, std::size_t columnAt, smiUINT32 column) {
  // The OID arrives by value, so the change does not reach the caller's reply; the row numbers
  // behind the column are kept.
  oid[columnAt] = column;
  return oidText(oid);
}

// Code 59: one group of a private table; walked column, then columns 4 and 5 of each row.
DWORD groupTable(PxcMibReq& record, void* buffer) {
  // The caller names the group in the 16-bit field at byte 2, and that number narrows the walk to
  // one part of the column.
  const std::string subtree = std::string(kGroupColumn) + std::to_string(load16(buffer, 2));
  const std::size_t columnAt = parseOid(kGroupColumn).size() - 1;
  Walk walk(record, subtree, subtree);
  int rows = 0;
  while (rows < 8) {
    auto r = walk.next();
    if (!r) break;
    // Three arrays of eight numbers start at bytes 4, 36 and 68, so the third row uses bytes 12,
    // 44 and 76. A walked value that is not an INTEGER leaves its slot alone.
    if (r->syntax == SNMP_SYNTAX_INT) store32(buffer, 4 + 4 * rows, r->number);
    // With the write flag set, columns 4 and 5 are sent from the buffer, while the walked column
    // is still read. A failure here does not end the walk.
    integerAt(record, sameRow(r->oid, columnAt, 4), buffer, 36 + 4 * rows);
    integerAt(record, sameRow(r->oid, columnAt, 5), buffer, 68 + 4 * rows);
    ++rows;
  }
  // The count goes in last, over bytes 0 and 1; the group number at byte 2 is kept.
  store16(buffer, 0, rows);
  return walk.last() & ~PXC_OUT_OF_SUBTREE;
}

// Code 61: a private table, walked column in slots 0 to 7, column 4 in slots 8 to 15.
DWORD pairTable(PxcMibReq& record, void* buffer) {
  // On a write, slots 8 to 15 carry the values to send, so the buffer may be cleared only for a
  // read. Rows the printer does not have then read as zero.
  if (record.writeFlag != 1) std::memset(buffer, 0, 64);
  const std::size_t columnAt = parseOid(kPairColumn).size() - 1;
  Walk walk(record, kPairColumn, kPairColumn);
  for (int k = 0; k < 8; ++k) {
    auto r = walk.next();
    if (!r) break;
    if (r->syntax == SNMP_SYNTAX_INT) store32(buffer, 4 * k, r->number);
    integerAt(record, sameRow(r->oid, columnAt, 4), buffer, 4 * (8 + k));
  }
  return walk.last() & ~PXC_OUT_OF_SUBTREE;
}

// The colour list of code 79: the fixed names, then the printer's own from CustomColors.ini.
std::vector<std::string> mediaColours(const char* printer) {
  std::vector<std::string> colours(std::begin(kFixedColours), std::end(kFixedColours));
  char folder[MAX_PATH] = {};
  // Without the folder the fixed names alone are used; the survey does not fail over it.
  if (cfg().GetPath(7, folder, sizeof folder) != 0) return colours;
  std::string file = folder;
  if (!file.empty() && file.back() != '\\') file += '\\';
  file += "CustomColors.ini";
  // Up to 100 own names are read. The first empty key ends the list, so names stored after a gap
  // are not seen.
  for (int key = 8; key <= 107; ++key) {
    char value[256] = {};
    GetPrivateProfileStringA(printer, std::to_string(key).c_str(), "", value, sizeof value,
                             file.c_str());
    std::string colour = value;
    // The name is what stands before the first semicolon, cut to 19 characters: "Sky Blue;1;2"
    // gives "Sky Blue".
    colour = colour.substr(0, colour.find(';')).substr(0, 19);
    if (colour.empty()) break;
    colours.push_back(colour);
  }
  return colours;
}

bool equalsNoCase(const std::string& a, const std::string& b) {
  // The sizes must be compared first, because std::equal takes the second range's length on trust.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // The cast keeps characters above 127 from reaching tolower as negative numbers, for
           // which its behaviour is undefined.
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// Paper number of the declared dimensions (261 when no row matches), and the feed flag.
void matchPaper(std::int32_t feed, std::int32_t crossFeed, std::int32_t* paper,
                std::int32_t* feedFlag) {
  auto find = [](std::int32_t cross, std::int32_t along) -> const PaperRow* {
    for (const PaperRow& row : kPaperTable)
      if (std::abs(row.first - cross) <= 400 && std::abs(row.second - along) <= 10) return &row;
    // The first row within tolerance wins: 400 on its first side, 10 on its second. A first side
    // of 110000 accepts 110300, but a second side that is 11 off is refused.
    return nullptr;
  };
  const PaperRow* row = find(crossFeed, feed);
  // The table lists each sheet one way round, so the sides are swapped before the paper is given
  // up as unknown.
  if (row == nullptr) row = find(feed, crossFeed);
  *paper = row != nullptr ? row->paper : kUnknownPaper;
  *feedFlag = 0;
  // For these four papers the flag is 0 only if the cross-feed side equals the listed length
  // exactly. Paper 1 with 110000 gives 0 and with 85000 gives 1. Other papers, the unknown one
  // included, keep 0.
  struct LongEdge {
    std::int32_t paper, crossFeed;
  };
  for (LongEdge e :
       {LongEdge{1, 110000}, LongEdge{9, 116928}, LongEdge{5, 140000}, LongEdge{14, 130000}})
    if (*paper == e.paper) *feedFlag = crossFeed == e.crossFeed ? 0 : 1;
}

}  // namespace

DWORD surveyInputs(PxcMibReq& record, const char* printer, char* out, bool details,
                   InputSurvey& found) {
  std::vector<std::string> colours;
  // The colour list costs file reads and is needed only to turn a colour name into its index.
  if (details) colours = mediaColours(printer);
  // Builds the OID of one cell: column "11" and input 2 give the prefix followed by "11.1.2".
  auto input = [](const char* column, int i) {
    return std::string(kInputColumn) + column + ".1." + std::to_string(i);
  };
  for (int i = 1; i <= 8; ++i) {
    Reply status = get(record, input("11", i));
    found.last = status.result;
    if (!status.ok()) {
      // A missing object means only that this input does not exist, so higher numbers are still
      // tried. Another failure ends the survey, with the entries found so far left in place.
      if (status.result == PXC_ERROR_STATUS + 2) continue;
      return status.result;
    }
    if (status.syntax != SNMP_SYNTAX_INT) continue;
    found.answered = true;
    // Entries are packed without gaps: the third input that answers goes to 16 + 12 * 2 = 40,
    // whatever its own number. Eight entries end at byte 112, which the buffer must reach.
    const std::size_t at = 16 + 12 * static_cast<std::size_t>(found.entries++);
    store16(out, at, i);
    std::int32_t paper = kUnknownPaper, feedFlag = 0;
    Reply unit = get(record, input("3", i));
    // The paper table can be compared only with sizes in unit 3; with another unit, or none, the
    // paper stays unknown. A side that cannot be read is passed on as -1.
    if (unit.integer() && unit.number == 3) {
      Reply feed = get(record, input("4", i));
      Reply cross = get(record, input("5", i));
      matchPaper(feed.integer() ? feed.number : -1, cross.integer() ? cross.number : -1, &paper,
                 &feedFlag);
    }
    store16(out, at + 2, paper);
    store16(out, at + 10, feedFlag);
    found.last = PXC_SUCCESS;
    if (!details) continue;
    Reply type = get(record, input("21", i));
    std::int32_t typeCode = 0;
    if (type.text()) {
      // The type code is the sum of the name's characters: "AB" gives 65 + 66 = 131. They are
      // added as signed values, so a character above 127 lowers the sum.
      for (char c : type.octets) typeCode += static_cast<signed char>(c);
    } else if (type.result == PXC_ERROR_STATUS + 2) {
      Reply privateType = get(record, std::string(kInputPrivateType) + std::to_string(i));
      if (privateType.integer()) typeCode = privateType.number;
    }
    store16(out, at + 4, typeCode);
    Reply colour = get(record, input("22", i));
    std::int32_t colourIndex = 0;
    if (colour.text()) {
      // Some agents' text may carry a terminator, so the name is cut at the first zero byte before
      // it is compared.
      std::string name = colour.octets.substr(0, colour.octets.find('\0'));
      for (std::size_t c = 0; c < colours.size(); ++c)
        if (equalsNoCase(colours[c], name)) {
          // Indexes count from 1, so that 0 can mean an unknown or unreadable colour.
          colourIndex = static_cast<std::int32_t>(c + 1);
          break;
        }
    }
    store16(out, at + 6, colourIndex);
    Reply level = get(record, input("10", i));
    store16(out, at + 8, level.integer() ? level.number : 0);
  }
  return PXC_SUCCESS;
}

DWORD surveyFinisher(PxcMibReq& record, char* out, InputSurvey& found) {
  bool folder = false;
  for (int j = 3; j <= 8; ++j) {
    Reply present = get(record, std::string(kSubUnitStatus) + std::to_string(j));
    found.last = present.result;
    if (!present.ok()) {
      // A sub-unit that does not exist is passed over, but any other failure returns at once,
      // before the folder flag is written.
      if (present.result == PXC_ERROR_STATUS + 2) continue;
      return present.result;
    }
    if (present.syntax != SNMP_SYNTAX_INT || present.number != 3) continue;
    Reply type = get(record, std::string(kSubUnitType) + std::to_string(j));
    found.last = type.result;
    if (!type.ok()) {
      if (type.result == PXC_ERROR_STATUS + 2) continue;
      return type.result;
    }
    if (!type.integer()) continue;
    // Inserters take the next free entry; one that finds none is still reported.
    const bool room = found.entries < 8;
    // Continues the list surveyInputs left behind, so that one has to run first. With eight
    // entries this points past the list, and so it is used only behind room.
    const std::size_t at = 16 + 12 * static_cast<std::size_t>(found.entries);
    if (j == 3 && type.number == 4) {
      folder = true;
    } else if (j == 4 && type.number == 18) {
      if (room) store16(out, at, 20);
      OutputDebugStringA("----found inserter 20\n");
    } else if ((j == 7 || j == 8) && type.number == 18) {
      if (room) {
        store16(out, at, j == 7 ? 10 : 11);
        // The entry is counted only if it was written, which keeps the count from passing eight.
        ++found.entries;
      }
      OutputDebugStringA(j == 7 ? "----found inserter 10\n" : "----found inserter 11\n");
    }
  }
  store16(out, 180, folder ? 1 : 0);
  return PXC_SUCCESS;
}

namespace {

// Code 79: the inputs with their paper, media and level, then the finisher's sub-units.
DWORD survey(PxcMibReq& record, const char* printer, void* buffer) {
  char* out = static_cast<char*>(buffer);
  store16(out, 0, 10);
  // Clears the eight 12-byte entries, so the ones not filled read as zero.
  std::memset(out + 16, 0, 96);
  std::int32_t flags = load32(out, 2);
  InputSurvey found;
  if (DWORD failed = surveyInputs(record, printer, out, true, found); failed != PXC_SUCCESS)
    return failed;
  // The flags fill bytes 2 to 5 in little-endian order, so 0x20000 adds 2 to the 16-bit half at
  // byte 4. They are stored only after the inputs were read without failure.
  if (found.answered) flags += 0x20000;
  store32(out, 2, flags);
  if (DWORD failed = surveyFinisher(record, out, found); failed != PXC_SUCCESS) return failed;
  return found.last == PXC_ERROR_STATUS + 2 ? PXC_SUCCESS : found.last;
}

// Where the alert table's row count ends: the next column, or the private object after it.
bool endsAlertCount(const Reply& r) {
  // Both boundaries are parsed once, on the first call, and then reused for every object walked.
  static const std::vector<smiUINT32> nextColumn = parseOid(kAlertNextColumn);
  static const std::vector<smiUINT32> privateEnd = parseOid(kAlertPrivateEnd);
  return startsWith(r.oid, nextColumn) || startsWith(r.oid, privateEnd);
}

// Code 82 (and the row count of code 81): the rows of the alert table's first column.
DWORD countAlerts(PxcMibReq& record, std::int32_t* rows) {
  *rows = 0;
  Walk walk(record, kAlertTable, kAlertTable);
  // GETNEXT goes down one column before it enters the next, so the objects met before the boundary
  // are the first column's. With three alerts the fourth object ends the count.
  while (auto r = walk.next()) {
    if (endsAlertCount(*r)) break;
    ++*rows;
  }
  return (walk.last() & ~PXC_OUT_OF_SUBTREE) == PXC_SUCCESS ? PXC_SUCCESS : walk.last();
}

// Code 81: the alert table, row by row, 60 bytes a row.
DWORD alertRows(PxcMibReq& record, void* buffer, int length) {
  std::int32_t rows = 0;
  if (countAlerts(record, &rows) != PXC_SUCCESS) return PXC_REFUSED;
  char* out = static_cast<char*>(buffer);
  // Only whole rows are filled: at 60 bytes a row, 200 bytes hold 3 of 5 alerts.
  const std::int32_t fit = std::min<std::int32_t>(rows, length / kAlertRowSize);
  std::memset(out, 0, static_cast<std::size_t>(fit) * kAlertRowSize);
  static const std::vector<smiUINT32> privateEnd = parseOid(kAlertPrivateEnd);
  Walk walk(record, kAlertTable, kAlertTable);
  // The table arrives column by column, so the row count found beforehand tells where each column
  // ends, and the values are spread over the rows from there.
  for (int column = 0; column < 8 && rows > 0; ++column) {
    for (int row = 0; row < rows; ++row) {
      auto r = walk.next();
      if (!r) return (walk.last() & ~PXC_OUT_OF_SUBTREE) == PXC_SUCCESS ? PXC_SUCCESS : PXC_REFUSED;
      if (startsWith(r->oid, privateEnd)) return PXC_SUCCESS;
      // A row without room is still walked over; otherwise the next column would start at the
      // wrong object.
      if (row >= fit) continue;
      char* at = out + static_cast<std::size_t>(row) * kAlertRowSize;
      if (isIntegerSyntax(r->syntax)) {
        // Columns 0 to 5 fill bytes 0 to 23 of a row, text takes bytes 24 to 55 and column 7 byte
        // 56. Column 3 of the second row thus lands at 60 + 12 = 72.
        if (column <= 5) store32(at, 4 * static_cast<std::size_t>(column), r->number);
        if (column == 7) store32(at, 56, r->number);
      } else if (r->syntax == SNMP_SYNTAX_OCTETS) {
        std::memset(at + 24, 0, 32);
        // At most 31 characters are copied, so the cleared 32nd byte ends the text.
        std::memcpy(at + 24, r->octets.data(), std::min<std::size_t>(r->octets.size(), 31));
      }
    }
  }
  return PXC_SUCCESS;
}

// Code 83: the sub-units' entries, or the private one.
DWORD subUnits(PxcMibReq& record, void* buffer, int length) {
  char* out = static_cast<char*>(buffer);
  const int room = length / 6;
  // The caller can ask for the private object directly by putting -2 in the 16-bit field at byte
  // 2.
  bool privatePath = load16(out, 2) == -2;
  if (!privatePath) {
    int entry = 0;
    for (int c = 1; c <= 3; ++c) {
      Reply r = get(record, std::string(kSubUnitFlag) + std::to_string(c));
      if (r.integer()) {
        if (entry < room) {
          store16(out, 6 * entry + 2, c);
          // Entries are 6 bytes apart with their fields at offsets 2 and 4, so the second one uses
          // bytes 8 and 10. A flag of -3 is reported as 2, other numbers as 0.
          store16(out, 6 * entry + 4, r.number == -3 ? 2 : 0);
        }
        ++entry;
      } else if (!r.ok()) {
        // Only a missing first object leads to the private one. A later failure is recorded as an
        // entry with sub-unit 0.
        if (c == 1 && r.result == PXC_ERROR_STATUS + 2) {
          privatePath = true;
          break;
        }
        if (entry < room) store16(out, 6 * entry + 2, 0);
        ++entry;
      }
    }
    if (!privatePath) return PXC_SUCCESS;
  }
  Reply r = get(record, kSubUnitPrivate);
  if (r.ok()) {
    // The private object fills the first entry only, as sub-unit 1, with -1 for a value that is no
    // number.
    store16(out, 2, 1);
    store16(out, 4, r.integer() ? r.number : -1);
  }
  return r.result;
}

DWORD fixedInteger(LPCSTR printer, PxcMibReq* record, std::string_view oid, void* number) {
  // integerRequest is handed no OID and works from the global one, which therefore has to be set
  // immediately before the call.
  setGlobalOid(oid);
  return integerRequest(printer, kNoLogicalPrinter, record, nullptr, number);
}

DWORD inAgent(LPCSTR printer, PxcMibReq* record, const std::function<DWORD(PxcMibReq&)>& body) {
  return withAgent(printer, record, body);
}

// Module storage of the codes that read without giving the caller the value.
std::int32_t gReachable = 0;
char gErrorState[16] = {};

DWORD run(UINT code, LPCSTR printer, PxcMibReq* record, void* buffer, int length) {
  BusyGuard busy;
  if (!busy.owned()) return PXC_REFUSED;
  if (buffer == nullptr || length <= 0 || code == 0 || code == kUnusedCode || code > kHighestCode)
    return PXC_REFUSED;
  const CodeShape* shape = findShape(code);
  // The minimum length covers the fixed offsets the handlers use without further checks; codes 81
  // and 83 also get the length itself, to limit their rows.
  if (shape == nullptr || length < shape->minimumLength || record == nullptr) return PXC_REFUSED;
  record->pending = 0;
  char* out = static_cast<char*>(buffer);
  switch (shape->kind) {
    case CodeKind::Integer:
      return fixedInteger(printer, record, shape->oid, buffer);
    case CodeKind::GlobalInteger:
      // Uses the global OID as it stands, so it depends on what was set before this request.
      return integerRequest(printer, kNoLogicalPrinter, record, nullptr, buffer);
    case CodeKind::Text:
      setGlobalOid(shape->oid);
      return textRequest(printer, kNoLogicalPrinter, record, nullptr, out, length);
    case CodeKind::Supply: {
      const SupplyCode* supply = findSupplyCode(code);
      std::uint32_t index = 0;
      DWORD found =
          inAgent(printer, record, [&](PxcMibReq& r) { return findSupply(r, *supply, &index); });
      if (found != PXC_SUCCESS) return found;
      // The walk for the index and the read of the level are two separate requests, so the second
      // must not start with the first one's handle.
      record->pending = 0;
      const SupplyTable& table = supply->privateTable ? kPrivateSupplies : kStandardSupplies;
      return fixedInteger(printer, record, table.levelColumn + std::to_string(index), buffer);
    }
    case CodeKind::Special:
      break;
  }
  switch (code) {
    case 4:
      return inAgent(printer, record, [&](PxcMibReq& r) { return consoleLines(r, out); });
    case 18:
      setGlobalOid(kDetectedErrorState);
      return inAgent(printer, record, [&](PxcMibReq& r) {
        Reply state = get(r, kDetectedErrorState);
        if (!state.ok()) return state.result;
        // Shorter values leave zeros behind them.
        std::memset(gErrorState, 0, sizeof gErrorState);
        if (state.text())
          std::memcpy(gErrorState, state.octets.data(),
                      std::min(state.octets.size(), sizeof gErrorState));
        // The caller gets the first 4 bytes; the rest, up to 16, stays in module storage. A failed
        // read returns earlier and changes neither.
        std::memcpy(out, gErrorState, 4);
        return state.result;
      });
    case 49:
      // Only whether the agent answers matters; the value stays in module storage.
      setGlobalOid(kReachableOid);
      return inAgent(printer, record, [&](PxcMibReq& r) {
        Reply reachable = get(r, kReachableOid);
        gReachable = reachable.integer() ? reachable.number : -1;
        return reachable.result;
      });
    case 58:
      return inAgent(printer, record, [&](PxcMibReq& r) { return inputTrays(r, buffer); });
    case 59:
      return inAgent(printer, record, [&](PxcMibReq& r) { return groupTable(r, buffer); });
    case 61:
      return inAgent(printer, record, [&](PxcMibReq& r) { return pairTable(r, buffer); });
    case 62: {
      const std::int32_t value = load32(out, 0);
      // The upper half picks the row and the lower half is the value: 0x00020005 means row 2, with
      // 5 left in the buffer. The row has to be taken out before the next line overwrites it.
      const auto high = static_cast<std::int16_t>(static_cast<std::uint32_t>(value) >> 16);
      store32(out, 0, value & 0xFFFF);
      return fixedInteger(printer, record, kMediaPathColumn + std::to_string(high), buffer);
    }
    case 71:
      // The input number comes in at byte 0, and the value has its own place at byte 8.
      return fixedInteger(printer, record, kInputPrivateType + std::to_string(load32(out, 0)),
                          out + 8);
    case 79:
      return inAgent(printer, record, [&](PxcMibReq& r) { return survey(r, printer, buffer); });
    case 81:
      return inAgent(printer, record, [&](PxcMibReq& r) { return alertRows(r, buffer, length); });
    case 82:
      return inAgent(printer, record, [&](PxcMibReq& r) {
        std::int32_t rows = 0;
        DWORD result = countAlerts(r, &rows);
        // The count is stored even after a failed walk and then holds the rows met up to that
        // point.
        store32(out, 0, rows);
        return result;
      });
    case 83:
      return inAgent(printer, record, [&](PxcMibReq& r) { return subUnits(r, buffer, length); });
    case 84: {
      const std::string oid = std::string(kInputColumn) + "22.1." + std::to_string(load32(out, 0));
      if (record->writeFlag == 1) return fixedInteger(printer, record, oid, out + 12);
      // On a read the number goes to a local, so the buffer stays as it was and the caller learns
      // only the result.
      std::int32_t ignored = 0;
      return fixedInteger(printer, record, oid, &ignored);
    }
    default:
      return PXC_REFUSED;
  }
}

}  // namespace
}  // namespace pallux::snmp

DWORD WINAPI PxcMIBRequest(UINT code, LPCSTR printer, PxcMibReq* record, void* buffer, int length) {
  try {
    return pallux::snmp::run(code, printer, record, buffer, length);
  } catch (...) {
    // Unwinding has already released the busy flag and any walk's descriptors by the time this is
    // reached, so the next request can run.
    return PXC_NO_MEMORY;
  }
}
