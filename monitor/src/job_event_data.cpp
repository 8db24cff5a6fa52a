/*
 * Packs a job event's two numbers and its name into a fixed 44-byte block, unpacks such a block
 * again, and finds the spooler's job number in a trap's text. Encoding and decoding share one
 * layout: the numbers at offsets 0 and 4, the name from offset 8. The text search leaves reading
 * the digits to ReadDecimal.
 */
#include "monitor/src/job_event_data.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>

namespace pallux::monitor {
namespace {

// Shifting an unsigned copy makes the byte order independent of the machine and keeps negative
// values exact: -2 is stored as FE FF FF FF.
void put32(std::vector<std::uint8_t>& b, std::size_t at, std::int32_t v) {
  auto u = static_cast<std::uint32_t>(v);
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(u >> (8 * i));
}
std::int32_t get32(const std::vector<std::uint8_t>& b, std::size_t at) {
  std::uint32_t u = 0;
  for (int i = 0; i < 4; ++i) u |= static_cast<std::uint32_t>(b[at + i]) << (8 * i);
  return static_cast<std::int32_t>(u);
}

}  // namespace

std::vector<std::uint8_t> SWG_JobEventData::Encode() const {
  std::vector<std::uint8_t> b(kJobEventDataSize, 0);
  put32(b, 0, spoolerJob);
  put32(b, 4, printerJobId);
  // A longer name is cut at 32 bytes; these end at offset 40, so at least four zero bytes always
  // follow the name.
  std::memcpy(b.data() + 8, name.data(), std::min(name.size(), kJobNameLength));
  return b;
}

std::optional<SWG_JobEventData> SWG_JobEventData::Decode(const std::vector<std::uint8_t>& block) {
  if (block.size() < kJobEventDataSize) return std::nullopt;
  SWG_JobEventData d;
  d.spoolerJob = get32(block, 0);
  d.printerJobId = get32(block, 4);
  const char* name = reinterpret_cast<const char*>(block.data() + 8);
  d.name.assign(name, strnlen(name, kJobNameLength));
  return d;
}

std::int32_t ReadDecimal(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long v = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    v = v * 10 + (text[i] - '0');
    // Holding v at 2147483648 keeps long digit runs from overflowing, yet lets "-2147483648" come
    // out exactly; a positive value is lowered to 2147483647 below.
    if (v > static_cast<long long>(INT_MAX) + 1) v = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) v = -v;
  if (v > INT_MAX) v = INT_MAX;
  return static_cast<std::int32_t>(v);
}

std::int32_t SpoolerJobNumber(const PxcTrapReport& report) {
  std::string text(report.jobAttributeText,
                   strnlen(report.jobAttributeText, sizeof report.jobAttributeText));
  std::string upper = text;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The search runs on the upper-case copy, whose positions match the original text: "Job#27"
  // gives 27.
  if (auto at = upper.find("JOB#"); at != std::string::npos)
    return ReadDecimal(text.substr(at + 4));
  return text.size() >= 4 ? ReadDecimal(text.substr(3)) : 0;
}

}  // namespace pallux::monitor
