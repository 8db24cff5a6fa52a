// TrueType files as the graphics engine hands them over: the font (or a collection's font by
// its face name) found, its tables looked up and written as a PCL XL font header segment.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "fuzz/fuzz_device.h"
#include "graphics/pclxl/pclxl.h"
#include "graphics/font/truetype.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pallux::render;
  auto file = std::make_unique<std::uint8_t[]>(size == 0 ? 1 : size);
  if (size != 0) std::memcpy(file.get(), data, size);
  TtFontObject font{file.get(), size, u"Fuzz Sans"};
  if (auto found = tt::FindFont(font, true)) {
    for (std::size_t i = 0; i < found->tableCount; ++i) {
      auto record = tt::Record(font, *found, i);
      if (record) (void)tt::DataInside(font, *record);
    }
    if (auto cmap = tt::FindTable(font, *found, tt::Tag("cmap")))
      (void)tt::HasUnicodeCmap(font, *cmap);
  }
  (void)TtCheckTablesForXl(font, 1);
  pallux::fuzz::NullDevice device;
  XlWriteGtSegment(&device, font, true);
  return 0;
}
