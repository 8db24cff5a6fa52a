#include "graphics/output/encoders.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "platform/base/bytes.h"

namespace pallux::render {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr int kLineLength = 100;

}  // namespace

int EncAsciiHex(const BYTE* bytes, int count, char* out, int room) {
  // Two digits a byte from one table, a line's bytes at a time.
  static const auto kPairs = [] {
    std::array<std::array<char, 2>, 256> pairs{};
    for (int b = 0; b < 256; ++b)
      pairs[static_cast<std::size_t>(b)] = {kHexDigits[b >> 4], kHexDigits[b & 0x0F]};
    return pairs;
  }();
  constexpr int kBytesPerLine = kLineLength / 2;
  int written = 0;
  int i = 0;
  while (i < count) {
    const int n = std::min(kBytesPerLine, count - i);
    const bool lineEnds = n == kBytesPerLine;
    if (room - written < 2 * n + (lineEnds ? 1 : 0)) {
      // The last bytes that fit, one by one.
      const int fit = (room - written) / 2 - ((room - written) / 2 >= kBytesPerLine ? 1 : 0);
      for (int k = 0; k < std::min(fit, n); ++k) {
        std::memcpy(out + written, kPairs[bytes[i + k]].data(), 2);
        written += 2;
      }
      break;
    }
    for (int k = 0; k < n; ++k) std::memcpy(out + written + 2 * k, kPairs[bytes[i + k]].data(), 2);
    written += 2 * n;
    i += n;
    if (lineEnds) out[written++] = '\n';
  }
  return written;
}

namespace {

// Two base-85 digits of each value below 85^2, built once at compile time.
constexpr std::uint32_t kPair85 = 85 * 85;
constexpr auto kBase85Pairs = [] {
  std::array<std::array<char, 2>, kPair85> pairs{};
  for (std::uint32_t v = 0; v < kPair85; ++v)
    pairs[v] = {static_cast<char>(v / 85 + '!'), static_cast<char>(v % 85 + '!')};
  return pairs;
}();

// Five base-85 digits of a 32-bit group, most significant first: the group split at 85^2 twice,
// each remainder below 85^2 written as two digits from the table.
inline void base85(std::uint32_t value, char* out) {
  const std::uint32_t high = value / kPair85;
  const std::uint32_t low = value - high * kPair85;
  const std::uint32_t first = high / kPair85;
  const std::uint32_t middle = high - first * kPair85;
  out[0] = static_cast<char>(first + '!');
  std::memcpy(out + 1, kBase85Pairs[middle].data(), 2);
  std::memcpy(out + 3, kBase85Pairs[low].data(), 2);
}

}  // namespace

int EncAscii85Group(const BYTE* bytes, int count, char* out) {
  if (count < 1 || count > 4) return 0;
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value = (value << 8) | (i < count ? bytes[i] : 0u);
  if (count == 4 && value == 0) {
    out[0] = 'z';
    return 1;
  }
  char digits[5];
  base85(value, digits);
  for (int i = 0; i <= count; ++i) out[i] = digits[i];
  return count + 1;
}

int EncAscii85(const BYTE* bytes, int count, char* out, int room) {
  int written = 0;
  int column = 0;
  int i = 0;
  // Whole groups while five digits and a newline surely fit.
  while (count - i >= 4 && room - written >= 6) {
    const std::uint32_t value = base::loadBe32(bytes + i);
    i += 4;
    int n = 5;
    if (value == 0) {
      out[written] = 'z';
      n = 1;
    } else {
      base85(value, out + written);
    }
    written += n;
    column += n;
    if (column >= kLineLength) {
      out[written++] = '\n';
      column = 0;
    }
  }
  if (i < count && room - written >= 6) {
    const int n = EncAscii85Group(bytes + i, count - i, out + written);
    written += n;
    column += n;
    if (column >= kLineLength) out[written++] = '\n';
  }
  return written;
}

namespace {

// The first of `count` bytes from `p` that equals the byte after it; `count` - 1 when none does.
inline int firstRepeat(const BYTE* p, int count) {
  int j = 0;
  // Eight neighbours at a time: a zero byte in a XOR b marks an equal pair.
  while (j + 9 <= count) {
    std::uint64_t a, b;
    std::memcpy(&a, p + j, 8);
    std::memcpy(&b, p + j + 1, 8);
    const std::uint64_t x = a ^ b;
    if (((x - 0x0101010101010101ull) & ~x & 0x8080808080808080ull) != 0) break;
    j += 8;
  }
  while (j + 1 < count && p[j] != p[j + 1]) ++j;
  return j;
}

}  // namespace

int EncRunLength(const BYTE* bytes, int count, BYTE* out, int room, bool endMarker) {
  int written = 0;
  int literalStart = 0;
  int literalLength = 0;
  bool full = false;
  auto flushLiteral = [&]() {
    if (literalLength == 0) return;
    if (written + 1 + literalLength > room) {
      full = true;
      return;
    }
    out[written++] = static_cast<BYTE>(literalLength - 1);
    std::memcpy(out + written, bytes + literalStart, static_cast<std::size_t>(literalLength));
    written += literalLength;
    literalLength = 0;
  };
  int i = 0;
  while (i < count && !full) {
    // Bytes that differ from the next one join the literal in one step each; a literal is
    // written out when it reaches 127 bytes.
    int singles = firstRepeat(bytes + i, count - i);
    while (singles > 0 && !full) {
      const int take = std::min(singles, 127 - literalLength);
      if (literalLength == 0) literalStart = i;
      literalLength += take;
      i += take;
      singles -= take;
      if (literalLength >= 127) flushLiteral();
    }
    if (full || i >= count) break;
    int run = 1;
    while (i + run < count && run < 128 && bytes[i + run] == bytes[i]) ++run;
    if (run >= 3) {
      flushLiteral();
      if (full) break;
      if (written + 2 > room) {
        full = true;
        break;
      }
      out[written++] = static_cast<BYTE>(257 - run);
      out[written++] = bytes[i];
    } else {
      if (literalLength == 0) literalStart = i;
      literalLength += run;
      if (literalLength >= 127) flushLiteral();
    }
    i += run;
  }
  if (!full) flushLiteral();
  if (!full && endMarker && written < room) out[written++] = 128;
  return written;
}

int HpglEncodeNumber(LONG value, char* out) {
  std::uint64_t v = value >= 0
                        ? 2 * static_cast<std::uint64_t>(value)
                        : 2 * static_cast<std::uint64_t>(-static_cast<std::int64_t>(value)) + 1;
  int written = 0;
  while (v >= 64) {
    out[written++] = static_cast<char>((v & 63) + 63);
    v >>= 6;
  }
  out[written++] = static_cast<char>(v + 191);
  out[written] = '\0';
  return written;
}

int PjlEscapeAttr(const char* text, int length, char* out, int room) {
  int written = 0;
  for (int i = 0; i < length; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == '"' || c == '=') {
      if (room - written < 3) break;
      out[written++] = '=';
      out[written++] = kHexDigits[c >> 4];
      out[written++] = kHexDigits[c & 0x0F];
    } else {
      if (room - written < 1) break;
      out[written++] = static_cast<char>(c);
    }
  }
  return written;
}

}  // namespace pallux::render
