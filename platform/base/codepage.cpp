/*
 * Converts text between UTF-16 and the ANSI, UTF-8, symbol and double-byte code pages behind the
 * Windows conversion calls. The two exported conversions turn CP_ACP into the process-wide ANSI
 * page, check their arguments and hand the text to decode or encode, which build the whole result
 * in memory before anything reaches the caller's buffer. Page 1252 and the symbol page are
 * computed here, UTF-8 goes to the string helpers, and the other pages go through iconv
 * descriptors cached per thread. A size query therefore costs a full conversion.
 */
#include "platform/base/codepage.h"

#include <iconv.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/lasterror.h"
#include "platform/base/strings.h"

namespace {

std::atomic<UINT> ansiCodePage{1252};

// Windows-1252 bytes 0x80-0x9F; the five holes map to the C1 control of the same value, as on
// Windows. 0xA0-0xFF are Latin-1.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Outside 0x80-0x9F the byte equals the character; the rest is found by searching the table, so
// U+20AC at index 0 gives 0x80. An empty result means the page lacks the character.
std::optional<unsigned char> cp1252FromWide(char16_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<unsigned char>(c);
  for (int i = 0; i < 32; ++i)
    if (kCp1252High[i] == c) return static_cast<unsigned char>(0x80 + i);
  return std::nullopt;
}

const char* iconvName(UINT codePage) {
  switch (codePage) {
    case 932:
      return "CP932";
    case 936:
      return "GBK";
    case 949:
      return "CP949";
    case 950:
      return "CP950";
    default:
      return nullptr;
  }
}

// One converter per thread and direction (iconv descriptors keep state); closed with the thread.
class ConverterCache {
 public:
  ~ConverterCache() {
    for (auto& [key, cd] : converters_)
      if (cd != kInvalid) iconv_close(cd);
  }
  iconv_t get(UINT codePage, bool toWide) {
    auto key = std::make_pair(codePage, toWide);
    if (auto it = converters_.find(key); it != converters_.end()) return it->second;
    // A page without an iconv name, or one that fails to open, is cached as kInvalid too, so it is
    // not tried again on this thread.
    const char* name = iconvName(codePage);
    iconv_t cd = kInvalid;
    // Naming the byte order keeps iconv from writing a byte-order mark and matches the
    // low-byte-first packing in decode and encode.
    if (name != nullptr) cd = toWide ? iconv_open("UTF-16LE", name) : iconv_open(name, "UTF-16LE");
    converters_.emplace(key, cd);
    return cd;
  }
  static inline const iconv_t kInvalid = reinterpret_cast<iconv_t>(-1);

 private:
  std::map<std::pair<UINT, bool>, iconv_t> converters_;
};

iconv_t converter(UINT codePage, bool toWide) {
  // Being thread-local, the cache needs no lock, and two threads cannot disturb each other's
  // conversion state.
  thread_local ConverterCache cache;
  return cache.get(codePage, toWide);
}

// Must have accepted a page before decode or encode gets it, because they use the iconv descriptor
// without checking it.
bool supported(UINT codePage) {
  if (codePage == 1252 || codePage == CP_UTF8 || codePage == CP_SYMBOL) return true;
  return converter(codePage, true) != reinterpret_cast<iconv_t>(-1);
}

UINT resolve(UINT codePage) {
  return codePage == CP_ACP ? ansiCodePage.load() : codePage;
}

// The lead bytes of the double-byte code pages (the code pages pallux::base::hasLeadBytes names).
bool isLeadByte(UINT codePage, unsigned char c) {
  switch (codePage) {
    case 932:
      return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
    case 936:
    case 949:
    case 950:
      return c >= 0x81 && c <= 0xFE;
    default:
      return false;
  }
}

// Multi-byte to UTF-16. Invalid input becomes '?' unless `strict`, where it fails.
bool decode(UINT codePage, std::string_view in, bool strict, std::u16string& out) {
  out.clear();
  if (codePage == 1252) {
    for (char ch : in) {
      auto c = static_cast<unsigned char>(ch);
      out.push_back(c >= 0x80 && c < 0xA0 ? kCp1252High[c - 0x80] : static_cast<char16_t>(c));
    }
    return true;
  }
  if (codePage == CP_SYMBOL) {
    // Symbol fonts keep their glyphs in the private-use row U+F0xx; control codes stay.
    for (char ch : in) {
      auto c = static_cast<unsigned char>(ch);
      out.push_back(c < 0x20 ? static_cast<char16_t>(c) : static_cast<char16_t>(0xF000 + c));
    }
    return true;
  }
  if (codePage == CP_UTF8) {
    out = pallux::base::utf8ToUtf16(in);
    // U+FFFD in the result may come from a bad byte or may stand in the input itself. Only the
    // first case fails: a genuine one converts back to the same bytes.
    if (strict && out.find(u'\xFFFD') != std::u16string::npos &&
        pallux::base::utf16ToUtf8(out) != in)
      return false;
    return true;
  }
  iconv_t cd = converter(codePage, true);
  // Passing nulls puts the descriptor back into its initial state, since earlier calls on this
  // thread used the same one.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  std::size_t pos = 0;
  while (pos < in.size()) {
    // One character at a time, so a bad byte costs only itself.
    std::size_t len = isLeadByte(codePage, static_cast<unsigned char>(in[pos])) ? 2 : 1;
    // A lead byte at the very end has no partner, so it is passed alone; iconv reports it as
    // incomplete and it is handled as bad input.
    if (pos + len > in.size()) len = in.size() - pos;
    char buffer[8];
    char* inPtr = const_cast<char*>(in.data() + pos);
    std::size_t inLeft = len;
    char* outPtr = buffer;
    std::size_t outLeft = sizeof buffer;
    std::size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    if (rc == static_cast<std::size_t>(-1) || inLeft != 0) {
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      if (strict) return false;
      out.push_back(u'?');
      // A second byte from 0x40 up is dropped together with its lead byte; a lower one is kept and
      // decoded by itself. In page 932 the bytes 0x81 0x20 thus give '?' and a blank, so a stray
      // lead byte does not swallow a blank or a control code.
      pos += len == 2 && static_cast<unsigned char>(in[pos + 1]) >= 0x40 ? 2 : 1;
      continue;
    }
    for (char* p = buffer; p + 1 < outPtr; p += 2)
      out.push_back(static_cast<char16_t>(static_cast<unsigned char>(p[0]) |
                                          (static_cast<unsigned char>(p[1]) << 8)));
    pos += len;
  }
  return true;
}

// UTF-16 to multi-byte; unmappable characters become `fallback` and set `usedDefault`.
// Returns the byte offsets where each character starts (for cutting without splitting one).
void encode(UINT codePage, std::u16string_view in, std::string_view fallback, std::string& out,
            bool& usedDefault, std::vector<std::size_t>* starts) {
  out.clear();
  out.reserve(in.size());
  usedDefault = false;
  if (codePage == CP_UTF8) {
    for (std::size_t i = 0; i < in.size(); ++i) {
      if (starts) starts->push_back(out.size());
      std::size_t n = 1;
      // A valid surrogate pair is converted as one character and gets one entry in `starts`, so a
      // cut cannot fall inside its UTF-8 sequence.
      if (in[i] >= 0xD800 && in[i] <= 0xDBFF && i + 1 < in.size() && in[i + 1] >= 0xDC00 &&
          in[i + 1] <= 0xDFFF)
        n = 2;
      out += pallux::base::utf16ToUtf8(in.substr(i, n));
      i += n - 1;
    }
    return;
  }
  if (codePage == 1252) {
    // Filled in place: room for every character as the fallback, cut to what was written.
    out.resize(in.size() * std::max<std::size_t>(1, fallback.size()));
    char* to = out.data();
    std::size_t n = 0;
    for (const char16_t c : in) {
      if (starts) starts->push_back(n);
      // Each UTF-16 unit is looked up alone, so a surrogate pair yields the fallback twice here,
      // but only once in the iconv pages below.
      if (auto b = cp1252FromWide(c)) {
        to[n++] = static_cast<char>(*b);
      } else {
        fallback.copy(to + n, fallback.size());
        n += fallback.size();
        usedDefault = true;
      }
    }
    out.resize(n);
    return;
  }
  iconv_t cd = codePage == CP_SYMBOL ? nullptr : converter(codePage, false);
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (starts) starts->push_back(out.size());
    if (codePage == CP_SYMBOL) {
      const char16_t c = in[i];
      if (c < 0x20) {
        out.push_back(static_cast<char>(c));
      } else if (c >= 0xF020 && c <= 0xF0FF) {
        // U+F041 becomes byte 0x41. A plain U+0041 is outside the private-use row and takes the
        // fallback.
        out.push_back(static_cast<char>(c - 0xF000));
      } else {
        out += fallback;
        usedDefault = true;
      }
      continue;
    }
    std::size_t n = 1;
    if (in[i] >= 0xD800 && in[i] <= 0xDBFF && i + 1 < in.size() && in[i + 1] >= 0xDC00 &&
        in[i + 1] <= 0xDFFF)
      n = 2;
    char source[4];
    for (std::size_t k = 0; k < n; ++k) {
      source[2 * k] = static_cast<char>(in[i + k] & 0xFF);
      source[2 * k + 1] = static_cast<char>(in[i + k] >> 8);
    }
    char buffer[8];
    char* inPtr = source;
    std::size_t inLeft = 2 * n;
    char* outPtr = buffer;
    std::size_t outLeft = sizeof buffer;
    // Starting each character from the initial state keeps a failed one from affecting the next.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    std::size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    if (rc == static_cast<std::size_t>(-1) || inLeft != 0) {
      out += fallback;
      usedDefault = true;
    } else {
      out.append(buffer, outPtr);
    }
    i += n - 1;
  }
}

}  // namespace

UINT WINAPI GetACP() {
  return ansiCodePage.load();
}

BOOL WINAPI IsDBCSLeadByteEx(UINT codePage, BYTE c) {
  return isLeadByte(resolve(codePage), c) ? TRUE : FALSE;
}

BOOL WINAPI IsDBCSLeadByte(BYTE c) {
  return IsDBCSLeadByteEx(CP_ACP, c);
}

int WINAPI MultiByteToWideChar(UINT codePage, DWORD flags, const char* mb, int cbMultiByte,
                               char16_t* wide, int cchWideChar) {
  codePage = resolve(codePage);
  if (mb == nullptr || cbMultiByte == 0 || cbMultiByte < -1 || cchWideChar < 0 ||
      (wide == nullptr && cchWideChar != 0) || !supported(codePage)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // With -1 the terminator is part of the input and of the count: "ab" in page 1252 returns 3.
  // With an explicit length no terminator is added.
  std::size_t length =
      cbMultiByte == -1 ? std::strlen(mb) + 1 : static_cast<std::size_t>(cbMultiByte);
  std::u16string out;
  if (!decode(codePage, {mb, length}, (flags & MB_ERR_INVALID_CHARS) != 0, out)) {
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return 0;
  }
  if (cchWideChar == 0) return static_cast<int>(out.size());
  if (out.size() > static_cast<std::size_t>(cchWideChar)) {
    // The units that fit are still written, without a terminator, although the call returns 0.
    std::memcpy(wide, out.data(), static_cast<std::size_t>(cchWideChar) * sizeof(char16_t));
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(wide, out.data(), out.size() * sizeof(char16_t));
  return static_cast<int>(out.size());
}

int WINAPI WideCharToMultiByte(UINT codePage, DWORD flags, const char16_t* wide, int cchWideChar,
                               char* mb, int cbMultiByte, const char* defaultChar,
                               BOOL* usedDefaultChar) {
  codePage = resolve(codePage);
  if (wide == nullptr || cchWideChar == 0 || cchWideChar < -1 || cbMultiByte < 0 ||
      (mb == nullptr && cbMultiByte != 0) || !supported(codePage) ||
      (codePage == CP_UTF8 && (defaultChar != nullptr || usedDefaultChar != nullptr))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::size_t length = cchWideChar == -1 ? pallux::base::wideLength(wide) + 1
                                         : static_cast<std::size_t>(cchWideChar);
  std::string fallback = "?";
  if (defaultChar != nullptr && *defaultChar != '\0') {
    fallback.assign(defaultChar, 1);
    // The default character is one byte, or two when the first is a lead byte of the target page.
    // A null or empty one leaves '?'.
    if (isLeadByte(codePage, static_cast<unsigned char>(defaultChar[0])) && defaultChar[1] != '\0')
      fallback.push_back(defaultChar[1]);
  }
  std::string out;
  bool used = false;
  encode(codePage, {wide, length}, fallback, out, used, nullptr);
  // Set before the size check, so a size query and a too-small buffer report it as well.
  if (usedDefaultChar != nullptr) *usedDefaultChar = used ? TRUE : FALSE;
  if (cbMultiByte == 0) return static_cast<int>(out.size());
  if (out.size() > static_cast<std::size_t>(cbMultiByte)) {
    // Copy whole characters only: never half of a double-byte one. Where each character starts
    // is needed only here.
    std::vector<std::size_t> starts;
    encode(codePage, {wide, length}, fallback, out, used, &starts);
    std::size_t cut = 0;
    for (std::size_t s : starts) {
      if (s > static_cast<std::size_t>(cbMultiByte)) break;
      // Ends as the last character start within the buffer. Three double-byte characters start at
      // 0, 2 and 4; with room for 5 bytes the cut is 4, so two whole characters are copied.
      cut = s;
    }
    std::memcpy(mb, out.data(), cut);
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(mb, out.data(), out.size());
  return static_cast<int>(out.size());
}

char* WINAPI CharNextExA(WORD codePage, const char* current, DWORD) {
  if (current == nullptr || *current == '\0') return const_cast<char*>(current);
  const UINT cp = resolve(codePage);
  // A lead byte directly before the terminator counts as one byte; stepping over two would pass
  // the end of the text.
  if (isLeadByte(cp, static_cast<unsigned char>(current[0])) && current[1] != '\0')
    return const_cast<char*>(current + 2);
  return const_cast<char*>(current + 1);
}

namespace pallux::base {

bool setAnsiCodePage(UINT codePage) {
  // The page is checked before it is stored because ansiToWide and wideToAnsi use the stored value
  // unchecked. UTF-8 and the symbol page are refused although they can be converted.
  if (codePage == CP_ACP || codePage == CP_UTF8 || codePage == CP_SYMBOL || !supported(codePage))
    return false;
  ansiCodePage.store(codePage);
  return true;
}

bool hasLeadBytes(UINT codePage) {
  switch (resolve(codePage)) {
    case 932:
    case 936:
    case 949:
    case 950:
      return true;
    default:
      return false;
  }
}

std::u16string ansiToWide(std::string_view text) {
  std::u16string out;
  // The result can be ignored: decode fails only in strict mode.
  decode(ansiCodePage.load(), text, false, out);
  return out;
}

std::string wideToAnsi(std::u16string_view text) {
  std::string out;
  bool used = false;
  encode(ansiCodePage.load(), text, "?", out, used, nullptr);
  return out;
}

std::size_t wideLength(const char16_t* text) {
  std::size_t n = 0;
  // A null text counts as empty.
  if (text != nullptr)
    while (text[n] != 0) ++n;
  return n;
}

}  // namespace pallux::base
