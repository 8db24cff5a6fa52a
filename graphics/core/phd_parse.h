// The section parsers of the printer description file. Each takes (record, key, value text),
// fills the record and gives 1 for a good entry, 0 to skip it.
#pragma once

#include <string_view>

#include "graphics/core/phd_records.h"

namespace pallux::render {

// A "VariableSize" entry before it is copied into the paper record of the same code.
struct VariableSizeEntry {
  std::int16_t code = 0;
  UserSizeLimits limits;
};

// Supported-language bits.
constexpr std::uint16_t kPdlPs3 = 0x0103;
constexpr std::uint16_t kPdlPs = 0x0003;
constexpr std::uint16_t kPdlPs1 = 0x0001;
constexpr std::uint16_t kPdlPcl5si = 0x008C;
constexpr std::uint16_t kPdlPcl5e = 0x000C;
constexpr std::uint16_t kPdlPcl5 = 0x0004;
constexpr std::uint16_t kPdlPclXl = 0x4000;

int PhdParsePaper(PaperRecord& record, std::string_view key, std::string_view value);
int PhdParseVariableSize(VariableSizeEntry& record, std::string_view key, std::string_view value);
int PhdParsePaperSource(TrayRecord& record, std::string_view key, std::string_view value);
int PhdParsePaperDestination(BinRecord& record, std::string_view key, std::string_view value);
int PhdParseMediaType(MediaTypeRecord& record, std::string_view key, std::string_view value);
int PhdParseMediaColor(MediaColorRecord& record, std::string_view key, std::string_view value);
int PhdParseStapleLocation(StapleLocationRecord& record, std::string_view key,
                           std::string_view value);
int PhdParseFont(PhdFontRecord& record, std::string_view key, std::string_view value);
int PhdParseFontCartridge(CartridgeRecord& record, std::string_view key, std::string_view value);
int PhdParseInstallableOption(OptionRecord& record, std::string_view key, std::string_view value);
int PhdParseFold(FoldRecord& record, std::string_view key, std::string_view value);
int PhdParsePunch(PunchRecord& record, std::string_view key, std::string_view value);
int PhdParseTrim(TrimRecord& record, std::string_view key, std::string_view value);
int PhdParseStapler(StaplerRecord& record, std::string_view key, std::string_view value);
int PhdParseMemory(MemoryEntry& record, std::string_view key, std::string_view value);
int PhdParseConstraint(ConstraintRule& record, std::string_view key, std::string_view value);
int PhdParsePaperConstraint(RangeRule& record, std::string_view key, std::string_view value);
int PhdParseTabInfo(TabInfoRecord& record, std::string_view key, std::string_view value);
int PhdParseHiddenControl(HiddenControlRecord& record, std::string_view key,
                          std::string_view value);

// The language bits of one "PDL" value (0 for a name we do not know).
std::uint16_t PhdLanguageBits(std::string_view name);

// The identifier of the first control name that the text begins with, 0 when none.
std::int32_t ControlNameToId(std::string_view text);

}  // namespace pallux::render
