// The codes of the numbered status requests.
#include "snmp/src/status_tables.h"

namespace pallux::snmp {
namespace {

// Answers lookups by request code from two constant tables: the first gives each code's kind,
// length and, where one object is enough, its OID; the second gives the type number behind each
// supply code. A caller goes to findShape first, and when the kind is Supply, findSupplyCode
// supplies the rest. Both tables are private to this file and never change, so lookups share no
// mutable state. Rows are grouped by kind, not sorted, so the kind field decides, not the group:
// 49 and 62 sit among the numbers but are Special. Each code appears once; 0 and 48 have no row.
constexpr CodeShape kShapes[] = {
    // Single objects read as numbers.
    {2, CodeKind::Integer, 4, "1.3.6.1.4.1.1205.4.10.0"},
    {3, CodeKind::Integer, 4, "1.3.6.1.4.1.1205.4.1.0"},
    {5, CodeKind::Integer, 4, "1.3.6.1.2.1.1.3.0"},
    {8, CodeKind::Integer, 4, "1.3.6.1.4.1.1205.6.6.0"},
    {16, CodeKind::Integer, 4, "1.3.6.1.2.1.43.5.1.1.10.1"},
    {17, CodeKind::Integer, 4, "1.3.6.1.2.1.25.3.5.1.1.1"},
    {27, CodeKind::Integer, 4, "1.3.6.1.4.1.1205.6.24.0"},
    {29, CodeKind::Integer, 4, "1.3.6.1.2.1.43.11.1.1.8.1.6"},
    {30, CodeKind::Integer, 4, "1.3.6.1.2.1.43.11.1.1.8.1.2"},
    {31, CodeKind::Integer, 4, "1.3.6.1.2.1.43.11.1.1.8.1.3"},
    {32, CodeKind::Integer, 4, "1.3.6.1.2.1.43.11.1.1.8.1.4"},
    {33, CodeKind::Integer, 4, "1.3.6.1.2.1.43.11.1.1.8.1.5"},
    {34, CodeKind::Integer, 4, "1.3.6.1.2.1.43.11.1.1.8.1.1"},
    {36, CodeKind::Integer, 4, "1.3.6.1.4.1.1205.4.2.0"},
    {37, CodeKind::Integer, 4, "1.3.6.1.4.1.1205.4.9.0"},
    {40, CodeKind::Integer, 4, "1.3.6.1.4.1.1205.2.1.3.1.4.1"},
    {41, CodeKind::Integer, 4, "1.3.6.1.4.1.1205.6.12.1.3.4"},
    {42, CodeKind::GlobalInteger, 4, nullptr},
    {44, CodeKind::Integer, 4, "1.3.6.1.4.1.1205.6.12.1.3.4"},
    {45, CodeKind::Integer, 4, "1.3.6.1.4.1.1205.6.11.0"},
    {46, CodeKind::Integer, 4, "1.3.6.1.2.1.43.5.1.1.3.1"},
    {47, CodeKind::Integer, 4, "1.3.6.1.4.1.1205.6.3.0"},
    {49, CodeKind::Special, 4, nullptr},
    {51, CodeKind::Integer, 4, "1.3.6.1.4.1.1205.6.9.0"},
    {52, CodeKind::Integer, 4, "1.3.6.1.4.1.1205.6.12.1.3.2"},
    {53, CodeKind::Integer, 4, "1.3.6.1.4.1.1205.6.12.1.3.3"},
    {55, CodeKind::Integer, 4, "1.3.6.1.2.1.43.5.1.1.6.1"},
    {56, CodeKind::Integer, 4, "1.3.6.1.2.1.43.5.1.1.7.1"},
    {57, CodeKind::Integer, 4, "1.3.6.1.2.1.43.5.1.1.9.1"},
    {60, CodeKind::Integer, 4, "1.3.6.1.4.1.1205.2.1.4.1.3.9"},
    {62, CodeKind::Special, 4, nullptr},
    {67, CodeKind::Integer, 4, "1.3.6.1.4.1.1205.2.7.5.0"},
    {68, CodeKind::Integer, 4, "1.3.6.1.4.1.1205.2.7.6.0"},
    {69, CodeKind::Integer, 4, "1.3.6.1.4.1.1205.2.7.7.0"},
    {70, CodeKind::Integer, 4, "1.3.6.1.4.1.1205.2.5.2.0"},
    {73, CodeKind::Integer, 4, "1.3.6.1.4.1.1205.2.5.3.0"},
    {74, CodeKind::Integer, 4, "1.3.6.1.4.1.1205.2.5.4.0"},
    {75, CodeKind::Integer, 4, "1.3.6.1.4.1.1205.2.5.5.0"},
    {78, CodeKind::Integer, 4, "1.3.6.1.2.1.25.3.2.1.5.1"},
    {80, CodeKind::Integer, 4, "1.3.6.1.2.1.43.5.1.1.2.1"},
    // Single objects read as text.
    {6, CodeKind::Text, 1, "1.3.6.1.4.1.1205.6.1.0"},
    {7, CodeKind::Text, 1, "1.3.6.1.4.1.1205.6.2.0"},
    {9, CodeKind::Text, 1, "1.3.6.1.4.1.1205.2.4.1.0"},
    {10, CodeKind::Text, 1, "1.3.6.1.4.1.1205.2.4.2.0"},
    {11, CodeKind::Text, 1, "1.3.6.1.4.1.1205.2.4.5.0"},
    {12, CodeKind::Text, 1, "1.3.6.1.4.1.1205.2.4.4.0"},
    {13, CodeKind::Text, 1, "1.3.6.1.4.1.1205.6.8.0"},
    {28, CodeKind::Text, 1, "1.3.6.1.4.1.1205.6.23.0"},
    {35, CodeKind::Text, 1, "1.3.6.1.2.1.1.1.0"},
    {38, CodeKind::Text, 1, "1.3.6.1.4.1.1205.6.18.0"},
    {39, CodeKind::Text, 1, "1.3.6.1.4.1.1205.6.10.0"},
    {50, CodeKind::Text, 1, "1.3.6.1.4.1.1205.6.22.0"},
    {54, CodeKind::Text, 1, "1.3.6.1.4.1.1205.6.7.0"},
    {63, CodeKind::Text, 1, "1.3.6.1.4.1.1205.2.7.1.0"},
    {64, CodeKind::Text, 1, "1.3.6.1.4.1.1205.2.7.2.0"},
    {65, CodeKind::Text, 1, "1.3.6.1.4.1.1205.2.7.3.0"},
    {66, CodeKind::Text, 1, "1.3.6.1.4.1.1205.2.7.4.0"},
    {72, CodeKind::Text, 1, "1.3.6.1.4.1.1205.6.25.0"},
    // Supply levels found by the supply's type.
    {1, CodeKind::Supply, 4, nullptr},
    {14, CodeKind::Supply, 4, nullptr},
    {15, CodeKind::Supply, 4, nullptr},
    {19, CodeKind::Supply, 4, nullptr},
    {20, CodeKind::Supply, 4, nullptr},
    {21, CodeKind::Supply, 4, nullptr},
    {22, CodeKind::Supply, 4, nullptr},
    {23, CodeKind::Supply, 4, nullptr},
    {24, CodeKind::Supply, 4, nullptr},
    {25, CodeKind::Supply, 4, nullptr},
    {26, CodeKind::Supply, 4, nullptr},
    {43, CodeKind::Supply, 4, nullptr},
    {76, CodeKind::Supply, 4, nullptr},
    {77, CodeKind::Supply, 4, nullptr},
    // Several objects or table walks in one request.
    {4, CodeKind::Special, 64, nullptr},
    {18, CodeKind::Special, 4, nullptr},
    {58, CodeKind::Special, 4, nullptr},
    {59, CodeKind::Special, 100, nullptr},
    {61, CodeKind::Special, 64, nullptr},
    {71, CodeKind::Special, 16, nullptr},
    {79, CodeKind::Special, 198, nullptr},
    {81, CodeKind::Special, 60, nullptr},
    {82, CodeKind::Special, 4, nullptr},
    {83, CodeKind::Special, 6, nullptr},
    {84, CodeKind::Special, 16, nullptr},
};

// Each code marked Supply in kShapes has exactly one row here, and the two lists must grow
// together: a supply code added only above would pass findShape and then get null from
// findSupplyCode. The second value is the type number, the third picks the private table. Code 14,
// for instance, yields type 6 with the private flag set, while code 1 yields type 3 in the
// standard table.
constexpr SupplyCode kSupplyCodes[] = {
    {1, 3, false},   {22, 10, false}, {23, 20, false}, {24, 18, false}, {25, 9, false},
    {26, 15, false}, {14, 6, true},   {15, 7, true},   {19, 14, true},  {20, 12, true},
    {21, 16, true},  {43, 8, true},   {76, 11, true},  {77, 17, true},
};

}  // namespace

const CodeShape* findShape(UINT code) {
  // A linear scan, because the rows are not in code order and a binary search would miss some. The
  // first match wins, so a duplicate row added further down would never be found. Code 6 is passed
  // over by all the number rows before it matches among the texts.
  for (const CodeShape& s : kShapes)
    if (s.code == code) return &s;
  // Reached for any number without a row, such as 0, 48 or 85, so callers must test the result
  // before reading the kind or OID.
  return nullptr;
}

const SupplyCode* findSupplyCode(UINT code) {
  // The pointer returned refers to a constant with static lifetime: it stays valid for the whole
  // run and must not be freed.
  for (const SupplyCode& s : kSupplyCodes)
    if (s.code == code) return &s;
  // Null here does not mean the code is unknown, only that it is not a supply code: 2 has a shape
  // but ends up here.
  return nullptr;
}

}  // namespace pallux::snmp
