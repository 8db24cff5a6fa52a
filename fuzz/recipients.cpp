// Recipient blocks of the broadcast port (private escape 67): parsed into the recipient table,
// and each recipient's header line made.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "fuzz/fuzz_device.h"
#include "graphics/output/broadcast.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pallux::render;
  auto block = std::make_unique<char[]>(size == 0 ? 1 : size);
  if (size != 0) std::memcpy(block.get(), data, size);
  pallux::fuzz::NullDevice device;
  if (SpoolParseRecipients(device, block.get(), static_cast<int>(size)) > 0) {
    OutputState& out = device.Output();
    for (DWORD i = 0; i < out.recipientCount; ++i) {
      (void)RecipientCopies(out, i, 3, true);
      (void)RecipientHeaderLine(out.recipients[i], 100);
    }
  }
  SpoolFreeRecipients(device.Output());
  return 0;
}
