// A PCL bitmap soft font of any bytes, as the user picks it for installing: its metric record and
// its printer-disk form are made, or the font is refused.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "installers/pcl/soft_font.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pallux::installers;
  const std::vector<std::uint8_t> font(data, data + size);
  FontRecord record{};
  MetricRecord metrics;
  (void)SoftFontToMetrics(font, record, metrics);
  FontRecord diskRecord{};
  std::vector<std::uint8_t> disk;
  (void)SoftFontToDiskFont(font, diskRecord, disk);
  return 0;
}
