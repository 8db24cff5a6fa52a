// Escapes as applications send them: a run of (escape number, input block) pairs on a job of
// each language; every block is handed over in memory of exactly its size, so that a read past
// it shows.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "fuzz/fuzz_context.h"
#include "graphics/core/entry_points.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pallux::render;
  if (size < 1) return 0;
  const WORD languages[] = {kPdlWordPs, kPdlWordPcl, kPdlWordPclXl};
  pallux::fuzz::FuzzContext context(languages[data[0] % 3], (data[0] & 4) != 0);
  if (!context.ready()) return 0;
  std::size_t at = 1;
  // Each escape: number (2 bytes), block length (1 byte), the block.
  while (at + 3 <= size) {
    const unsigned number = static_cast<unsigned>(data[at] | (data[at + 1] << 8));
    const std::size_t length = std::min<std::size_t>(data[at + 2], size - at - 3);
    at += 3;
    auto block = std::make_unique<std::uint8_t[]>(length == 0 ? 1 : length);
    if (length != 0) std::memcpy(block.get(), data + at, length);
    at += length;
    std::uint8_t out[64] = {};
    DrvEscape(context.surface(), number, static_cast<ULONG>(length),
              length == 0 ? nullptr : block.get(), sizeof out, out);
  }
  return 0;
}
