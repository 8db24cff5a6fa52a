// Device settings records from applications, of any size and content: checked against the
// printer's defaults and model, and taken for a device context.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "fuzz/fuzz_context.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pallux::render;
  pallux::fuzz::UseFuzzRoot();
  DevmodeContext ctx{nullptr, pallux::fuzz::DefaultModel(), nullptr};
  // The record in memory of exactly its size.
  auto record = std::make_unique<std::uint8_t[]>(size == 0 ? 1 : size);
  if (size != 0) std::memcpy(record.get(), data, size);
  auto defaults = std::make_unique<DevmodeFull>();
  if (DevmodeFillDefaults(ctx, u"Fuzz", defaults.get()) != 1) return 0;
  for (WORD pdl : {kPdlWordPs, kPdlWordPcl, kPdlWordPclXl})
    (void)DevmodeIsValid(record.get(), size, pdl);
  auto merged = std::make_unique<DevmodeFull>(*defaults);
  PaperRecord custom{};
  DevmodeMerge(ctx, merged.get(), record.get(), size, &custom);
  auto taken = std::make_unique<DevmodeFull>();
  DevmodeTakeForContext(ctx, record.get(), size, false, u"Fuzz", taken.get());
  return 0;
}
