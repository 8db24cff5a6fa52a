// Printer description files: the INI text, then every section's entries through the record
// parsers that read them into the model description.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "graphics/core/phd_parse.h"
#include "platform/fs/ini_text.h"

namespace {

using namespace pallux::render;

template <typename Record, typename Parse>
void each(const std::string& entry, Parse parse) {
  // Only the first equals sign splits the entry: "A=b=c" gives the key "A" and the value "b=c".
  // Without one the whole entry is the key and the value is empty. Both views point into entry, so
  // a parser can use them only while that string lives.
  const std::size_t eq = entry.find('=');
  const std::string_view key(entry.data(), eq == std::string::npos ? entry.size() : eq);
  const std::string_view value =
      eq == std::string::npos ? std::string_view() : std::string_view(entry).substr(eq + 1);
  // Value-initialised anew for every call, so nothing one parser leaves behind reaches the next.
  Record record{};
  parse(record, key, value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  pallux::fs::IniText text(std::string_view(reinterpret_cast<const char*>(data), size));
  for (const auto& section : text.sectionNames()) {
    // An entry goes to every parser, whichever section it stands in, so each parser also meets
    // keys and values written for the others.
    for (const auto& entry : text.sectionLines(section)) {
      each<PaperRecord>(entry, PhdParsePaper);
      each<VariableSizeEntry>(entry, PhdParseVariableSize);
      each<TrayRecord>(entry, PhdParsePaperSource);
      each<BinRecord>(entry, PhdParsePaperDestination);
      each<MediaTypeRecord>(entry, PhdParseMediaType);
      each<MediaColorRecord>(entry, PhdParseMediaColor);
      each<StapleLocationRecord>(entry, PhdParseStapleLocation);
      each<PhdFontRecord>(entry, PhdParseFont);
      each<CartridgeRecord>(entry, PhdParseFontCartridge);
      each<OptionRecord>(entry, PhdParseInstallableOption);
      each<FoldRecord>(entry, PhdParseFold);
      each<PunchRecord>(entry, PhdParsePunch);
      each<TrimRecord>(entry, PhdParseTrim);
      each<StaplerRecord>(entry, PhdParseStapler);
      each<MemoryEntry>(entry, PhdParseMemory);
      each<ConstraintRule>(entry, PhdParseConstraint);
      each<RangeRule>(entry, PhdParsePaperConstraint);
      each<TabInfoRecord>(entry, PhdParseTabInfo);
      each<HiddenControlRecord>(entry, PhdParseHiddenControl);
    }
  }
  return 0;
}
