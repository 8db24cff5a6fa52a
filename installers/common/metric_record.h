// The FontMetricRecord both installers write behind each installed font: 689 bytes whose
// numbers are 16-bit little-endian fields at fixed offsets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/base/bytes.h"

namespace pallux::installers {

constexpr std::size_t kFontMetricRecordSize = 689;
using MetricRecord = std::vector<std::uint8_t>;  // kFontMetricRecordSize bytes

// Writes a number into the 16-bit field at `at`; the field keeps its low 16 bits.
inline void PutMetricWord(MetricRecord& record, std::size_t at, long value) {
  base::storeLe16(record.data() + at, static_cast<std::uint16_t>(value));
}

}  // namespace pallux::installers
