// Reads the classic dialog templates of the test program's resources: caption and controls.
#pragma once

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>

#include "platform/loader/module.h"
#include "platform/loader/resource.h"

namespace pallux::installers::testing {

// The controls of a classic dialog template: id and text (empty for none or an ordinal).
struct Template {
  std::u16string caption;
  // A multimap, because several controls may carry the same id, as static texts often do with -1.
  std::multimap<int, std::u16string> controls;
};

// A cursor over the template's bytes. Every read goes through u16, which throws at the end of the
// data; align4 and skip move unchecked, and the next read finds out.
class Reader {
 public:
  Reader(const std::uint8_t* p, std::size_t n) : p_(p), n_(n) {}
  std::uint16_t u16() {
    if (at_ + 2 > n_) throw std::out_of_range("template");
    // Low byte first: 34 12 reads as 0x1234.
    const std::uint16_t v = static_cast<std::uint16_t>(p_[at_] | (p_[at_ + 1] << 8));
    at_ += 2;
    return v;
  }
  std::uint32_t u32() {
    // Read in a statement of its own, since the order in which the operands of | are evaluated is
    // not fixed.
    const std::uint32_t lo = u16();
    return lo | (static_cast<std::uint32_t>(u16()) << 16);
  }
  std::u16string text() {
    std::u16string s;
    for (std::uint16_t c = u16(); c != 0; c = u16()) s += static_cast<char16_t>(c);
    return s;
  }
  // A text, or an ordinal (0xFFFF and a number), which reads as empty.
  std::u16string textOrOrdinal() {
    const std::uint16_t first = u16();
    if (first == 0xFFFF) {
      u16();
      return {};
    }
    std::u16string s;
    for (std::uint16_t c = first; c != 0; c = u16()) s += static_cast<char16_t>(c);
    return s;
  }
  // Rounds the offset up to a multiple of 4: 18 becomes 20, and 20 stays.
  void align4() { at_ = (at_ + 3) & ~static_cast<std::size_t>(3); }
  void skip(std::size_t n) { at_ += n; }

 private:
  const std::uint8_t* p_;
  std::size_t n_;
  std::size_t at_ = 0;
};

inline Template readTemplate(int id) {
  HRSRC found = FindResourceA(nullptr, MAKEINTRESOURCEA(id), RT_DIALOG);
  if (found == nullptr) throw std::runtime_error("no template " + std::to_string(id));
  const auto* data = static_cast<const std::uint8_t*>(LockResource(LoadResource(nullptr, found)));
  Reader r(data, SizeofResource(nullptr, found));
  Template t;
  const std::uint32_t style = r.u32();
  r.u32();
  const int count = r.u16();
  // Position and size of the dialog, four 16-bit values.
  r.skip(8);
  r.textOrOrdinal();  // menu
  r.textOrOrdinal();  // class
  t.caption = r.text();
  // With DS_SETFONT a point size and a face name follow; unread, they would be taken for the first
  // control.
  if ((style & 0x40) != 0) {
    r.u16();
    r.text();
  }
  for (int i = 0; i < count; ++i) {
    // Each control starts on a 4-byte boundary, whatever length the text before it had.
    r.align4();
    r.u32();
    r.u32();
    r.skip(8);
    // The signed cast makes an id of 0xFFFF read as -1.
    const int cid = static_cast<std::int16_t>(r.u16());
    r.textOrOrdinal();
    const std::u16string text = r.textOrOrdinal();
    r.skip(r.u16());
    t.controls.emplace(cid, text);
  }
  return t;
}

// True when one of the controls sharing the id has exactly this text.
inline bool has(const Template& t, int id, const std::u16string& text) {
  auto [a, b] = t.controls.equal_range(id);
  for (auto it = a; it != b; ++it)
    if (it->second == text) return true;
  return false;
}

}  // namespace pallux::installers::testing
