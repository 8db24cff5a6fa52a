// The fixed tables of the numbered status requests: each code's shape and OID, the supply
// codes, the paper table and the fixed media colours.
#pragma once

#include <cstdint>

#include "platform/base/wintypes.h"

namespace pallux::snmp {

// Describes the numbered requests as data: a code leads to a shape, whose kind says whether one
// OID answers it or more work is needed. Integer and Text shapes carry their OID, and Supply codes
// go on through findSupplyCode to a type number and one of two supply tables. The remaining
// constants are OIDs, paper sizes and colour names. Everything is constant, so it can be read in
// any order and from any thread.
enum class CodeKind { Integer, GlobalInteger, Text, Supply, Special };

// The rows are filled by position, so reordering these fields would silently change or break each
// table entry.
struct CodeShape {
  UINT code;
  CodeKind kind;
  int minimumLength;
  // Null for the GlobalInteger, Supply and Special kinds, so check the kind before using it as a
  // string.
  const char* oid;  // Integer and Text codes
};

// The shape of a code, null for codes that do not exist.
const CodeShape* findShape(UINT code);

struct SupplyTable {
  const char* typeColumn;   // walked for the type
  // A get-next walk returns only what sorts after this, so the standard start ending in 5.1 leads
  // first to 5.1.1, the type of supply 1.
  const char* start;        // the walk starts after this OID
  // Ends in a dot so that the index can be appended directly: standard supply 4 gives
  // 1.3.6.1.2.1.43.11.1.1.9.1.4.
  const char* levelColumn;  // + the index
  // The standard table holds 0 here, which names no row because Printer MIB supply indexes start
  // at 1; the private one holds 2.
  std::uint32_t fallbackIndex;
};
inline constexpr SupplyTable kStandardSupplies{
    "1.3.6.1.2.1.43.11.1.1.5", "1.3.6.1.2.1.43.11.1.1.5.1", "1.3.6.1.2.1.43.11.1.1.9.1.", 0};
inline constexpr SupplyTable kPrivateSupplies{
    "1.3.6.1.4.1.1205.2.1.4.1.2", "1.3.6.1.4.1.1205.2.1.4.1.2.2", "1.3.6.1.4.1.1205.2.1.4.1.3.", 2};

struct SupplyCode {
  UINT code;
  std::int32_t type;
  bool privateTable;
};
const SupplyCode* findSupplyCode(UINT code);

struct PaperRow {
  const char* name;
  std::int32_t paper;
  // 85000 is 8.5 inches. The smaller side is not always first: Envelop com10 is 95000 by 41250, so
  // don't rely on an order.
  std::int32_t first;  // ten-thousandths of an inch
  std::int32_t second;
};
// One side alone doesn't identify a paper: letter, legal, folio and gletter all start with 85000.
inline constexpr PaperRow kPaperTable[] = {
    {"letter", 1, 85000, 110000},
    {"legal", 5, 85000, 140000},
    {"folio", 14, 85000, 130000},
    {"statement", 6, 55000, 85000},
    {"executive", 7, 72500, 105000},
    {"ledger", 17, 110000, 170000},
    {"super b", 258, 120000, 180000},
    {"b4", 12, 101180, 143306},
    {"b5", 13, 71653, 101180},
    {"a3", 8, 116928, 165354},
    {"a4", 9, 82677, 116928},
    {"a5", 11, 58661, 82677},
    {"a6", 263, 41399, 58661},
    {"Envelop com10", 20, 95000, 41250},
    {"Envelop monarch", 37, 38750, 38750},
    {"Envelop dl", 27, 86614, 43307},
    {"Envelop c5", 28, 90157, 63780},
    {"9x12", 257, 90000, 120000},
    {"pa-kai", 269, 105120, 153150},
    {"gletter", 267, 85000, 105000},
    {"f4", 268, 82677, 129900},
    {"dai pa-kai", 270, 108270, 155510},
    {"juuroku-kai", 271, 77950, 108270},
    {"a4tab", 287, 88582, 116928},
    {"ltabstock", 286, 90000, 110000},
    {"hagakiCard", 264, 39370, 58268},
    {"oufukuCard", 265, 58268, 78740},
};
// No row of the table uses this number, so it can't be confused with a listed paper.
inline constexpr std::int32_t kUnknownPaper = 261;

inline constexpr const char* kFixedColours[] = {"white", "blue", "buff",  "goldenrod",
                                                "green", "pink", "yellow"};

inline constexpr const char* kConsoleLine1 = "1.3.6.1.2.1.43.16.5.1.2.1.1";
inline constexpr const char* kConsoleLine2 = "1.3.6.1.2.1.43.16.5.1.2.1.2";
inline constexpr const char* kDetectedErrorState = "1.3.6.1.2.1.25.3.5.1.2.1";
inline constexpr const char* kReachableOid = "1.3.6.1.4.1.1205.4.1.0";
inline constexpr const char* kInputColumn = "1.3.6.1.2.1.43.8.2.1.";  // + column ".1." input
inline constexpr const char* kInputStatus = "1.3.6.1.2.1.43.8.2.1.11.1.";
inline constexpr const char* kInputOption = "1.3.6.1.4.1.1205.2.3.1.1.1.";
inline constexpr const char* kInputOptionState = "1.3.6.1.4.1.1205.2.3.1.1.2.";
inline constexpr const char* kInputPrivateType = "1.3.6.1.4.1.1205.2.3.1.1.4.";
inline constexpr const char* kGroupColumn = "1.3.6.1.4.1.1205.2.1.9.1.2.";  // + group
inline constexpr const char* kPairColumn = "1.3.6.1.4.1.1205.2.1.5.1.2";
inline constexpr const char* kMediaPathColumn = "1.3.6.1.2.1.43.9.2.1.20.1.";
inline constexpr const char* kSubUnitStatus = "1.3.6.1.2.1.43.30.1.1.3.1.";
inline constexpr const char* kSubUnitType = "1.3.6.1.2.1.43.30.1.1.2.1.";
inline constexpr const char* kSubUnitFlag = "1.3.6.1.2.1.43.31.1.1.8.1.";
inline constexpr const char* kSubUnitPrivate = "1.3.6.1.4.1.1205.2.5.5.0";
inline constexpr const char* kAlertTable = "1.3.6.1.2.1.43.18";
inline constexpr const char* kAlertNextColumn = "1.3.6.1.2.1.43.18.1.1.3";
inline constexpr const char* kAlertPrivateEnd = "1.3.6.1.4.1.1205.2.1.1.0";
inline constexpr int kAlertRowSize = 60;

}  // namespace pallux::snmp
