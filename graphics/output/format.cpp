/*
 * Turns a format string and its arguments into text in a bounded buffer. FmtStringNV walks the
 * format and hands each argument to a put function; these write characters into a Sink, which
 * stores what fits and drops the rest. The other entry points gather the arguments or choose the
 * buffer and then go through FmtStringNV, so they share its directives and its cutting.
 */
#include "graphics/output/format.h"

#include <cmath>
#include <cstdint>

namespace pallux::render {

namespace {

class Sink {
 public:
  Sink(char* buffer, std::size_t room) : buffer_(buffer), room_(room) {}
  void put(char c) {
    // One byte stays free for the terminator: with room 4, "abcdef" is stored as "abc", and
    // finish() then returns 3, the length after cutting.
    if (length_ + 1 < room_) buffer_[length_++] = c;
  }
  void put(const char* text) {
    while (*text != '\0') put(*text++);
  }
  int finish() {
    if (room_ > 0) buffer_[length_] = '\0';
    return static_cast<int>(length_);
  }

 private:
  char* buffer_;
  std::size_t room_;
  std::size_t length_ = 0;
};

// Digits of value in the base, at least minDigits of them (leading zeros).
void putUnsigned(Sink& sink, std::uint64_t value, unsigned base, int minDigits) {
  // A 64-bit value needs at most 22 digits (in octal), so 24 is enough for bases from 8 up. Digits
  // come out lowest first and are sent in reverse.
  char digits[24];
  int n = 0;
  do {
    digits[n++] = "0123456789ABCDEF"[value % base];
    value /= base;
  } while (value != 0);
  while (n < minDigits) digits[n++] = '0';
  while (n > 0) sink.put(digits[--n]);
}

void putSigned(Sink& sink, std::int64_t value) {
  if (value < 0) {
    sink.put('-');
    // The callers pass a 32-bit int widened to 64 bits, so negating even the smallest,
    // -2147483648, fits.
    putUnsigned(sink, static_cast<std::uint64_t>(-value), 10, 1);
  } else {
    putUnsigned(sink, static_cast<std::uint64_t>(value), 10, 1);
  }
}

// Decimals with their trailing zeros cut, after a ".".
void putFraction(Sink& sink, unsigned value, int digits) {
  if (value == 0) return;
  // The value must be below 10 to the power of digits, and digits at most 8. Leading zeros count:
  // 4 with 3 digits becomes "004" and prints ".004", while 500 prints ".5".
  char text[8];
  for (int i = digits - 1; i >= 0; --i) {
    text[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  int end = digits;
  while (end > 0 && text[end - 1] == '0') --end;
  sink.put('.');
  for (int i = 0; i < end; ++i) sink.put(text[i]);
}

void putFixed24_8(Sink& sink, std::int32_t value) {
  // Widened before negation, so the smallest 32-bit value has a magnitude too. Example: -384 gives
  // 384, integer part 1, low byte 128, fraction (128000 + 128) / 256 = 500, printed "-1.5".
  std::int64_t magnitude = value;
  if (magnitude < 0) {
    sink.put('-');
    magnitude = -magnitude;
  }
  putUnsigned(sink, static_cast<std::uint64_t>(magnitude >> 8), 10, 1);
  const unsigned low = static_cast<unsigned>(magnitude & 0xFF);
  // Rounded to three decimals; 255/256 rounds to .996, so the integer part never carries.
  if (low != 0) putFraction(sink, (low * 1000 + 128) / 256, 3);
}

void putFloat(Sink& sink, const float* value) {
  if (value == nullptr) return;
  double v = *value;
  if (std::isnan(v)) v = 0;
  if (v < 0) {
    sink.put('-');
    v = -v;
  }
  const double whole = std::trunc(v);
  // Converting a double beyond the 64-bit range is undefined, so large values are pinned to the
  // maximum.
  const std::uint64_t integer = whole >= 1.8e19 ? UINT64_MAX : static_cast<std::uint64_t>(whole);
  putUnsigned(sink, integer, 10, 1);
  putFraction(sink, static_cast<unsigned>((v - whole) * 10000), 4);
}

}  // namespace

// Consumes args: a caller that formats the same list twice needs va_copy.
int FmtStringNV(char* buffer, std::size_t room, const char* format, va_list args) {
  if (buffer == nullptr || room == 0) return 0;
  Sink sink(buffer, room);
  if (format == nullptr) return sink.finish();
  for (const char* p = format; *p != '\0'; ++p) {
    if (*p != '%') {
      sink.put(*p);
      continue;
    }
    const char directive = *++p;
    // Leaves the loop here, since its ++p would otherwise step past the terminator.
    if (directive == '\0') break;
    switch (directive) {
      case 'd':
      case 'l':
        putSigned(sink, va_arg(args, int));
        break;
      case 'u':
        putUnsigned(sink, va_arg(args, unsigned), 10, 1);
        break;
      case 'x':
        putUnsigned(sink, va_arg(args, unsigned), 16, 2);
        break;
      case 'X':
        putUnsigned(sink, va_arg(args, unsigned), 16, 4);
        break;
      case 'o':
        putUnsigned(sink, va_arg(args, unsigned), 8, 3);
        break;
      case 'c':
        sink.put(static_cast<char>(va_arg(args, int)));
        break;
      case 's': {
        const char* text = va_arg(args, const char*);
        if (text != nullptr) sink.put(text);
        break;
      }
      case 'b':
        sink.put(va_arg(args, int) != 0 ? "true" : "false");
        break;
      case 'f':
        putFixed24_8(sink, va_arg(args, int));
        break;
      case 'F':
        putFloat(sink, va_arg(args, const float*));
        break;
      default:
        // Takes no argument, so the directives after it still meet theirs.
        sink.put(directive);
        break;
    }
  }
  return sink.finish();
}

int FmtStringN(char* buffer, std::size_t room, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int length = FmtStringNV(buffer, room, format, args);
  va_end(args);
  return length;
}

std::string FmtToStringV(const char* format, va_list args) {
  char buffer[kFmtBufferSize];
  const int n = FmtStringNV(buffer, sizeof buffer, format, args);
  // The explicit length keeps a zero character written by %c inside the string.
  return std::string(buffer, static_cast<std::size_t>(n > 0 ? n : 0));
}

std::string FmtToString(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = FmtToStringV(format, args);
  va_end(args);
  return text;
}

int FmtStringV(char* buffer, const char* format, va_list args) {
  return FmtStringNV(buffer, kFmtBufferSize, format, args);
}

int FmtString(char* buffer, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int length = FmtStringNV(buffer, kFmtBufferSize, format, args);
  va_end(args);
  return length;
}

}  // namespace pallux::render
