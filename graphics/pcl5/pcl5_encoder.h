// The tiny encoder of the PCL5 and HP-GL/2 streams: one command (or a short run of them) built
// in a stack buffer from fixed text, decimal numbers and the two fractional forms the printer
// reads, then handed to the output writer in one write. The writers (pcl5.h, hpgl2.h) only
// call this.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "graphics/output/output_state.h"

namespace pallux::render::pcl5 {

class Command {
 public:
  // As much as the driver's formatter holds: a longer command is cut, as it always was.
  static constexpr std::size_t kCapacity = 1023;

  Command& Text(std::string_view text);
  Command& Char(char c);
  // ESC and the rest of the command's head, e.g. Esc("*p").
  Command& Esc(std::string_view head) { return Char('\x1B').Text(head); }
  // Signed and unsigned decimal.
  Command& Int(std::int64_t value);
  Command& Uint(std::uint64_t value);
  // The integer part and up to four decimals, truncated, trailing zeros cut ("1.6934", "2").
  Command& Float(float value);
  // Thousandths with all three decimals: 1050 is "1.050", -85 is "-0.085".
  Command& Thousandths(std::int64_t thousandths);
  // Bytes as they are.
  Command& Bytes(const void* data, std::size_t size);

  std::string_view View() const { return {bytes_, size_}; }
  std::size_t Size() const { return size_; }
  // One write of the command; the writer's result (1 for an empty command).
  int Send(OutputDevice& dev) const;

 private:
  char bytes_[kCapacity];
  std::size_t size_ = 0;
};

// Bytes as they are, in one write; 1 when there are none.
int SendBytes(OutputDevice& dev, const void* data, std::size_t size);
inline int SendText(OutputDevice& dev, std::string_view text) {
  return SendBytes(dev, text.data(), text.size());
}

}  // namespace pallux::render::pcl5
