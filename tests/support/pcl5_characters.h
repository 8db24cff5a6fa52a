// Soft-font characters of a PCL5 job as a printer reads them: the data blocks of each character
// (ESC ( s <n> W), checked as format 4 bitmap characters. The readers of PCL5 jobs in the tests
// hand every block to one of these, so that no test passes a character a printer refuses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace pallux::testing {

class Pcl5CharacterReader {
 public:
  // One block's data: empty when the printer takes it, else what it refuses.
  std::string block(const std::string& data) {
    if (data.size() > kBlockLimit)
      return "a character block of " + std::to_string(data.size()) + " bytes";
    if (data.size() < 2) return "a character block without its format";
    const int format = byte(data, 0), continuation = byte(data, 1);
    if (format != 4) return "character format " + std::to_string(format);
    if (continuation == 1) {
      if (!open_) return "a continuation block without its character";
      if (compressed_) return {};
      const std::size_t rows = data.size() - 2;
      if (rows > remaining_) return "a continuation block past its character's rows";
      remaining_ -= rows;
      open_ = remaining_ != 0;
      return {};
    }
    if (continuation != 0) return "continuation flag " + std::to_string(continuation);
    if (open_ && !compressed_) {
      open_ = false;
      return "a character cut " + std::to_string(remaining_) + " bytes short";
    }
    open_ = false;
    if (data.size() < 16)
      return "a character descriptor of " + std::to_string(data.size()) + " bytes";
    const int descriptor = byte(data, 2), cls = byte(data, 3);
    const int left = signed16(data, 6), top = signed16(data, 8);
    const int width = unsigned16(data, 10), height = unsigned16(data, 12);
    if (descriptor < 14) return "a descriptor size of " + std::to_string(descriptor);
    if (cls != 1 && cls != 2) return "character class " + std::to_string(cls);
    if (width < 1 || width > kSideLimit || height < 1 || height > kSideLimit)
      return "a character of " + std::to_string(width) + " x " + std::to_string(height);
    if (left < -kSideLimit || left > kSideLimit || top < -kSideLimit || top > kSideLimit)
      return "character offsets " + std::to_string(left) + ", " + std::to_string(top);
    const std::size_t header = 2 + static_cast<std::size_t>(descriptor);
    if (data.size() < header) return "a descriptor longer than its block";
    compressed_ = cls == 2;
    open_ = true;
    if (compressed_) return {};
    // Class 1: exactly (width + 7) / 8 bytes a row, the rows spread over the blocks.
    const std::size_t total = static_cast<std::size_t>((width + 7) / 8) * height;
    const std::size_t here = data.size() - header;
    if (here > total) return "a character with more than its rows";
    remaining_ = total - here;
    open_ = remaining_ != 0;
    return {};
  }

  // At the job's end: empty unless the last character's rows are missing.
  std::string finish() const {
    return open_ && !compressed_ ? "a character cut " + std::to_string(remaining_) + " bytes short"
                                 : std::string();
  }

 private:
  static constexpr std::size_t kBlockLimit = 32767;
  static constexpr int kSideLimit = 16384;
  static int byte(const std::string& s, std::size_t at) {
    return static_cast<unsigned char>(s[at]);
  }
  static int unsigned16(const std::string& s, std::size_t at) {
    return (byte(s, at) << 8) | byte(s, at + 1);
  }
  static int signed16(const std::string& s, std::size_t at) {
    return static_cast<std::int16_t>(unsigned16(s, at));
  }

  bool open_ = false;
  bool compressed_ = false;
  std::size_t remaining_ = 0;
};

}  // namespace pallux::testing
