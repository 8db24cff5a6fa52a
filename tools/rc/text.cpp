/*
 * Converts UTF-32 strings to UTF-16, UTF-8 and numbered code pages. The two Unicode forms are
 * built by hand, while code pages go through iconv with UTF-8 as the step between: toCodePage
 * feeds toUtf8's bytes to a descriptor held by Converter for the length of the call. codePageKnown
 * just tries to open such a descriptor.
 */
#include "tools/rc/text.h"

#include <iconv.h>

#include <cerrno>

namespace pallux::rc {
namespace {

std::string iconvName(unsigned codePage) {
  return codePage == 65001 ? "UTF-8" : "CP" + std::to_string(codePage);
}

class Converter {
 public:
  explicit Converter(unsigned codePage) : cd_(::iconv_open(iconvName(codePage).c_str(), "UTF-8")) {}
  ~Converter() {
    if (ok()) ::iconv_close(cd_);
  }
  // A copy would make two destructors close the same descriptor.
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t get() const { return cd_; }

 private:
  iconv_t cd_;
};

}  // namespace

std::u16string toUtf16(const std::u32string& text) {
  std::u16string out;
  for (char32_t c : text) {
    if (c >= 0x10000) {
      // Surrogate pair: U+1F600 leaves 0xF600, whose top bits 0x3D give 0xD83D and low ten bits
      // 0x200 give 0xDE00.
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return out;
}

std::string toUtf8(const std::u32string& text) {
  std::string out;
  for (char32_t c : text) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

bool codePageKnown(unsigned codePage) {
  return Converter(codePage).ok();
}

bool toCodePage(const std::u32string& text, unsigned codePage, std::string* out) {
  Converter converter(codePage);
  if (!converter.ok()) return false;
  // Control characters and NULs pass through: iconv handles them like any other character.
  std::string input = toUtf8(text);
  // Room for the whole result in one iconv call: a three-byte UTF-8 character gets six bytes here
  // and takes two in code page 932. The unused tail is cut off after the call.
  out->assign(input.size() * 2 + 8, '\0');
  char* in = input.data();
  std::size_t inLeft = input.size();
  char* dst = out->data();
  std::size_t outLeft = out->size();
  if (::iconv(converter.get(), &in, &inLeft, &dst, &outLeft) == static_cast<std::size_t>(-1))
    return false;
  out->resize(out->size() - outLeft);
  return true;
}

}  // namespace pallux::rc
