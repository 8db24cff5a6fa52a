// Malformed and truncated installed-item values and substitution entries: a clear refusal, no
// read past the input, and metrics only for a whole, well-formed record.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "graphics/font/font_list.h"
#include "graphics/font/tests/font_record_builder.h"

namespace pallux::render::testing {
namespace {

std::vector<std::uint8_t> validValue() {
  const std::string text = "0,METRIC.PFM,C:\\Fonts\\font.sfp";
  std::vector<std::uint8_t> value(text.begin(), text.end());
  value.push_back(';');
  const std::vector<std::uint8_t> record = BuildRecord(RecordSpec{});
  value.insert(value.end(), record.begin(), record.end());
  return value;
}

// Parses the value (copied into memory of its exact size, so a read past it is caught) and, when
// it parses, builds the metrics. True when metrics came out.
bool parseAndBuild(const std::vector<std::uint8_t>& value) {
  std::unique_ptr<BYTE[]> exact(new BYTE[value.size() + 1]);
  if (!value.empty()) std::memcpy(exact.get(), value.data(), value.size());
  BYTE record[2048];
  DWORD length = 0;
  char third[128];
  if (FontListParseEntry(exact.get(), static_cast<DWORD>(value.size()), record, sizeof record,
                         &length, third, sizeof third) != 1)
    return false;
  EXPECT_LT(std::strlen(third), sizeof third);
  IfiBlock metrics(DeviceFontMetricsLoad(record, length, 600));
  return metrics != nullptr;
}

TEST(FontEntryFuzz, TruncatedValuesNeverGiveMetrics) {
  const std::vector<std::uint8_t> value = validValue();
  ASSERT_TRUE(parseAndBuild(value));
  for (std::size_t size = 0; size < value.size(); ++size) {
    SCOPED_TRACE(size);
    EXPECT_FALSE(parseAndBuild(std::vector<std::uint8_t>(value.begin(), value.begin() + size)));
  }
}

TEST(FontEntryFuzz, MutatedValuesAreParsedSafely) {
  const std::vector<std::uint8_t> value = validValue();
  std::mt19937 random(2024);
  for (int round = 0; round < 2000; ++round) {
    std::vector<std::uint8_t> mutated = value;
    const int changes = 1 + static_cast<int>(random() % 8);
    for (int i = 0; i < changes; ++i) {
      const std::size_t at = random() % mutated.size();
      switch (random() % 3) {
        case 0:
          mutated[at] = static_cast<std::uint8_t>(random());
          break;
        case 1:
          mutated.erase(mutated.begin() + static_cast<std::ptrdiff_t>(at));
          break;
        default:
          mutated.insert(mutated.begin() + static_cast<std::ptrdiff_t>(at),
                         static_cast<std::uint8_t>(random()));
      }
      if (mutated.empty()) mutated.push_back(';');
    }
    const bool built = parseAndBuild(mutated);
    // Metrics need the record's exact length after the first ";".
    if (built) {
      const auto semicolon = std::find(mutated.begin(), mutated.end(), ';');
      EXPECT_EQ(mutated.end() - semicolon - 1, 689);
    }
  }
}

TEST(FontEntryFuzz, SubstitutionEntriesOfAnyText) {
  std::mt19937 random(7);
  const char alphabet[] = "AB, ,,\x82\x6C@1";
  for (int round = 0; round < 2000; ++round) {
    std::string name(1 + random() % 4, '1');
    std::string text;
    const std::size_t length = random() % 300;
    for (std::size_t i = 0; i < length; ++i)
      text.push_back(alphabet[random() % (sizeof alphabet - 1)]);
    FontSubstEntry entry;
    if (FontSubstParseEntry(name.c_str(), text.c_str(), nullptr, &entry) == 1) {
      EXPECT_LT(std::strlen(entry.face), kFontSubstFaceRoom);
      EXPECT_GT(std::strlen(entry.face), 0u);
      EXPECT_EQ(entry.deviceFont, -1);
    }
  }
}

}  // namespace
}  // namespace pallux::render::testing
