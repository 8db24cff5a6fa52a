// An application's own PostScript through the pass-through escape, in pieces whose sizes the
// input chooses: the filter that cuts it at its page boundaries sees any text.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_context.h"
#include "graphics/core/entry_points.h"
#include "graphics/escape/driver_escapes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pallux::render;
  if (size < 1) return 0;
  pallux::fuzz::FuzzContext context(kPdlWordPs, true);
  if (!context.ready()) return 0;
  const unsigned escapes[] = {kEscPassThrough, kEscPostScriptPassThrough, kEscPostScriptData};
  const unsigned escape = escapes[data[0] % 3];
  const std::size_t piece = 1 + data[0] / 3 * 8;
  for (std::size_t at = 1; at < size; at += piece) {
    const std::size_t n = std::min(piece, size - at);
    std::vector<std::uint8_t> block(2 + n);
    block[0] = static_cast<std::uint8_t>(n & 0xFF);
    block[1] = static_cast<std::uint8_t>(n >> 8);
    std::memcpy(block.data() + 2, data + at, n);
    DrvEscape(context.surface(), escape, static_cast<ULONG>(block.size()), block.data(), 0,
              nullptr);
  }
  return 0;
}
