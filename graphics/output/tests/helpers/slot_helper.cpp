// Starts a job on a device context at the given address, writes the text to the pages slot and
// prints the slot file's path; the file is left for the test to read.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fake_device.h"
#include "graphics/output/slots.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  pallux::render::testing::FakeDevice dev;
  dev.address = std::strtoll(argv[1], nullptr, 10);
  pallux::render::SpoolStartJob(dev);
  DWORD written = 0;
  if (!pallux::render::SpoolSlotWrite(dev, pallux::render::kSlotPages, argv[2],
                                      static_cast<DWORD>(std::strlen(argv[2])), &written))
    return 1;
  pallux::render::SpoolSlotClose(dev, pallux::render::kSlotPages);
  std::printf("%s\n", dev.Output().slots[pallux::render::kSlotPages].path);
  return 0;
}
