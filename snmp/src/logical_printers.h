// Logical printers: the rows of the printer's logical-printer table, found by name on the
// device or in VPT.INI, and what the configuration survey shares with the control codes.
#pragma once

#include <cstdint>
#include <string>

#include "snmp/snmpstat.h"
#include "snmp/src/engine.h"

namespace pallux::snmp {

// The row index that asks for a forced refresh: the cache is dropped and the table walked.
constexpr std::uint32_t kForcedRefresh = 969;

// The row lookup inside a request that already runs on the printer's agent (record's pending
// request set). row is the index in (kForcedRefresh forces a walk) and the row out.
DWORD findLogicalPrinterRowInAgent(PxcMibReq& record, const char* printer,
                                   const char* logicalPrinter, std::uint32_t* row);

// The logical printer's language word (column 45, else column 11 of its row), translated.
DWORD readLanguageWord(PxcMibReq& record, std::uint32_t row, std::int32_t* word);

// Code 7: the configuration survey into out (at least 198 bytes).
DWORD configurationSurvey(const char* printer, PxcMibReq* record, const std::string& name,
                          char* out);

}  // namespace pallux::snmp
