// The 44-byte data block of a job event: the spooler's job number (job-start events only), the
// printer's job id and the job name (at most 32 characters, zero-terminated), little-endian.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "snmp/snmpstat.h"

namespace pallux::monitor {

// Trap types of the printer's job traps, which are also the job events' codes.
constexpr std::int32_t kJobStartType = 1;
constexpr std::int32_t kJobEndType = 2;
constexpr std::int32_t kPrinterAlertType = 3;
constexpr std::int32_t kJobParsedType = 4;
constexpr std::int32_t kJobProgressType = 5;

constexpr std::size_t kJobEventDataSize = 44;
constexpr std::size_t kJobNameLength = 32;

struct SWG_JobEventData {
  std::int32_t spoolerJob = 0;
  std::int32_t printerJobId = 0;
  std::string name;  // at most 32 characters

  void SetName(const std::string& text) { name = text.substr(0, kJobNameLength); }
  std::vector<std::uint8_t> Encode() const;
  // Nothing from a block shorter than 44 bytes (a state file's block is outside input).
  static std::optional<SWG_JobEventData> Decode(const std::vector<std::uint8_t>& block);
};

// The spooler's job number of a job-start trap: the decimal number after the first "JOB#" of
// the job attribute text in any case; without "JOB#", the number from the text's fourth
// character on; 0 for a shorter text or one without digits there.
std::int32_t SpoolerJobNumber(const PxcTrapReport& report);

// A decimal number as the C library reads one (leading spaces, a sign, digits), held to the
// 32-bit range; 0 without digits.
std::int32_t ReadDecimal(const std::string& text);

}  // namespace pallux::monitor
