#include "graphics/output/encoders.h"

#include <cstdint>

namespace pallux::render {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr int kLineLength = 100;

}  // namespace

int EncAsciiHex(const BYTE* bytes, int count, char* out, int room) {
  int written = 0;
  int column = 0;
  for (int i = 0; i < count; ++i) {
    const bool lineEnds = column + 2 >= kLineLength;
    if (written + 2 + (lineEnds ? 1 : 0) > room) break;
    out[written++] = kHexDigits[bytes[i] >> 4];
    out[written++] = kHexDigits[bytes[i] & 0x0F];
    column += 2;
    if (column >= kLineLength) {
      out[written++] = '\n';
      column = 0;
    }
  }
  return written;
}

int EncAscii85Group(const BYTE* bytes, int count, char* out) {
  if (count < 1 || count > 4) return 0;
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value = (value << 8) | (i < count ? bytes[i] : 0u);
  if (count == 4 && value == 0) {
    out[0] = 'z';
    return 1;
  }
  char digits[5];
  for (int i = 4; i >= 0; --i) {
    digits[i] = static_cast<char>(value % 85 + '!');
    value /= 85;
  }
  for (int i = 0; i <= count; ++i) out[i] = digits[i];
  return count + 1;
}

int EncAscii85(const BYTE* bytes, int count, char* out, int room) {
  int written = 0;
  int column = 0;
  int i = 0;
  // Five digits and the newline that may follow them.
  while (i < count && room - written >= 6) {
    const int group = count - i >= 4 ? 4 : count - i;
    const int n = EncAscii85Group(bytes + i, group, out + written);
    written += n;
    column += n;
    i += group;
    if (column >= kLineLength) {
      out[written++] = '\n';
      column = 0;
    }
  }
  return written;
}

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
    for (int k = 0; k < literalLength; ++k) out[written++] = bytes[literalStart + k];
    literalLength = 0;
  };
  int i = 0;
  while (i < count && !full) {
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
