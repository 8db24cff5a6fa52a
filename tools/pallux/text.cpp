/*
 * Converts text between UTF-8 and the ANSI code page, always by way of UTF-16, and turns typed
 * numbers and byte blobs into values and back. Each conversion step calls the platform twice,
 * first for the length and then to fill a buffer of that size. The two directions treat failure
 * differently: toAnsi gives nothing rather than altered text, while fromAnsi falls back to the
 * bytes it was given. The parsers accept the whole text or nothing. The functions share no state.
 */
#include "tools/pallux/text.h"

#include <charconv>
#include <cstdio>

#include "platform/base/codepage.h"

namespace pallux::tool {

std::optional<std::string> toAnsi(std::string_view utf8) {
  // The conversion call reports a zero length as an error, so empty text has to be answered here
  // or it would count as invalid.
  if (utf8.empty()) return std::string();
  int length = static_cast<int>(utf8.size());
  int wideLength =
      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), length, nullptr, 0);
  if (wideLength <= 0) return std::nullopt;
  std::u16string wide(static_cast<std::size_t>(wideLength), u'\0');
  if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), length, wide.data(),
                          wideLength) != wideLength)
    return std::nullopt;
  BOOL usedDefault = FALSE;
  int ansiLength =
      WideCharToMultiByte(CP_ACP, 0, wide.data(), wideLength, nullptr, 0, nullptr, &usedDefault);
  if (ansiLength <= 0) return std::nullopt;
  std::string ansi(static_cast<std::size_t>(ansiLength), '\0');
  usedDefault = FALSE;
  // The length can match even when a character was replaced by the default one; usedDefault
  // reveals that and the result is refused.
  if (WideCharToMultiByte(CP_ACP, 0, wide.data(), wideLength, ansi.data(), ansiLength, nullptr,
                          &usedDefault) != ansiLength ||
      usedDefault)
    return std::nullopt;
  return ansi;
}

std::string fromAnsi(std::string_view ansi) {
  if (ansi.empty()) return {};
  int length = static_cast<int>(ansi.size());
  int wideLength = MultiByteToWideChar(CP_ACP, 0, ansi.data(), length, nullptr, 0);
  if (wideLength <= 0) return std::string(ansi);
  std::u16string wide(static_cast<std::size_t>(wideLength), u'\0');
  MultiByteToWideChar(CP_ACP, 0, ansi.data(), length, wide.data(), wideLength);
  int utf8Length =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideLength, nullptr, 0, nullptr, nullptr);
  if (utf8Length <= 0) return std::string(ansi);
  std::string utf8(static_cast<std::size_t>(utf8Length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideLength, utf8.data(), utf8Length, nullptr,
                      nullptr);
  return utf8;
}

std::optional<DWORD> parseDword(std::string_view text) {
  bool negative = false;
  int base = 10;
  // Hex is tried only without a minus, so "-0x10" fails at the 'x'. A bare "0x" is too short for
  // the prefix and fails the same way.
  if (!text.empty() && text[0] == '-') {
    negative = true;
    text.remove_prefix(1);
  } else if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  if (text.empty()) return std::nullopt;
  unsigned long long value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (negative) {
    // The magnitude may reach 2^31: "-2147483648" gives 0x80000000 and "-1" gives 0xFFFFFFFF.
    if (value > 0x80000000ull) return std::nullopt;
    return static_cast<DWORD>(0u - static_cast<DWORD>(value));
  }
  if (value > 0xFFFFFFFFull) return std::nullopt;
  return static_cast<DWORD>(value);
}

std::optional<std::vector<BYTE>> parseHex(std::string_view text) {
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
    text.remove_prefix(2);
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::vector<BYTE> bytes;
  // The first digit of a pair waits here, -1 meaning none: in "1f", 1 waits and f completes 1 * 16
  // + 15 = 31.
  int high = -1;
  for (char c : text) {
    if (c == ' ' || c == ':' || c == '\t') {
      if (high >= 0) return std::nullopt;  // a separator splits a byte
      continue;
    }
    int value = digit(c);
    if (value < 0) return std::nullopt;
    if (high < 0) {
      high = value;
    } else {
      bytes.push_back(static_cast<BYTE>(high * 16 + value));
      high = -1;
    }
  }
  // An odd number of digits leaves one waiting. Empty text passes and gives an empty vector.
  if (high >= 0) return std::nullopt;
  return bytes;
}

std::string hexBytes(std::span<const BYTE> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (BYTE b : bytes) {
    // High half first, so 0x3C becomes "3c" and parseHex can read it back.
    text += kDigits[b >> 4];
    text += kDigits[b & 0xF];
  }
  return text;
}

std::string dwordText(DWORD value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%u (0x%08X)", value, value);
  return buffer;
}

}  // namespace pallux::tool
