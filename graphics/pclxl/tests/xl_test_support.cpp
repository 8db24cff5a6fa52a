/*
 * Turns annotated text into expected bytes, compares streams, reads PCL XL back into operators and
 * builds small TrueType inputs. ParseXl collects the operators in stream order and then runs the
 * character checks over that list. What goes wrong while parsing becomes a test failure, not an
 * exception, so the caller still gets the operators read so far. The PCL XL reader is
 * little-endian and the font builders write big-endian, so their helpers must not be mixed.
 */
#include "xl_test_support.h"

#include <cctype>
#include <cstdio>
#include <sstream>

namespace pallux::render::testing {

// Outside quotes a hex digit starts a two-character byte and other characters are skipped, so an
// unquoted word containing a letter from a to f adds bytes. The text C0 'Hi' gives C0 48 69.
Bytes Hex(const std::string& text) {
  Bytes out;
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c == '\'') {
      const std::size_t end = text.find('\'', i + 1);
      for (std::size_t k = i + 1; k < end; ++k) out.push_back(static_cast<std::uint8_t>(text[k]));
      i = end + 1;
    } else if (std::isxdigit(static_cast<unsigned char>(c))) {
      out.push_back(static_cast<std::uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
      i += 2;
    } else {
      ++i;
    }
  }
  return out;
}

std::string HexDump(const Bytes& bytes, std::size_t from, std::size_t count) {
  std::string out;
  char cell[4];
  for (std::size_t i = from; i < bytes.size() && i < from + count; ++i) {
    std::snprintf(cell, sizeof(cell), "%02X ", bytes[i]);
    out += cell;
  }
  return out;
}

std::string Compare(const Bytes& actual, const Bytes& expected) {
  std::size_t i = 0;
  while (i < actual.size() && i < expected.size() && actual[i] == expected[i]) ++i;
  if (i == actual.size() && i == expected.size()) return {};
  // Up to eight matching bytes lead the dump: a difference at offset 20 starts both at 12, one at
  // offset 5 starts them at 0, where the subtraction would wrap.
  const std::size_t from = i < 8 ? 0 : i - 8;
  std::ostringstream s;
  s << "first difference at offset " << i << " (sizes " << actual.size() << " and "
    << expected.size() << ")\n  actual   @" << from << ": " << HexDump(actual, from)
    << "\n  expected @" << from << ": " << HexDump(expected, from);
  return s.str();
}

// The index counts elements, not bytes, so in the 16-bit kinds element 1 is bytes 2 and 3. An
// index past the data throws from at().
long XlValue::Int(std::size_t index) const {
  switch (tag) {
    case 0xC0:
    case 0xC8:
      return raw.at(index);
    case 0xC1:
    case 0xC9:
    case 0xD1:
      return raw.at(2 * index) | (raw.at(2 * index + 1) << 8);
    case 0xC3:
    case 0xCB:
    case 0xD3:
    case 0xE3:
      // The cast to 16 bits brings back the sign: FF FF reads as -1 here and as 65535 in the
      // unsigned case above.
      return static_cast<std::int16_t>(raw.at(2 * index) | (raw.at(2 * index + 1) << 8));
    default:
      ADD_FAILURE() << "no integer value for tag " << int(tag);
      return 0;
  }
}

namespace {

constexpr std::uint8_t kBeginChar = 0x52, kReadChar = 0x53, kEndChar = 0x54;
constexpr std::uint8_t kCharCode = 0xA2, kCharDataSize = 0xA3;

int Be16At(const Bytes& b, std::size_t at) {
  return (b[at] << 8) | b[at + 1];
}

// Why a printer refuses a downloaded character's data (empty when it takes it): a class 0 bitmap
// (format 0) needs a width and a height from 1 to 16384, offsets within 16384 either way and
// exactly its rows; a TrueType character (format 1, classes 0 to 2) the length it states.
std::string CharacterFault(const Bytes& d) {
  if (d.size() < 2) return "no format and class";
  const int format = d[0], cls = d[1];
  if (format == 0) {
    if (cls != 0) return "bitmap class " + std::to_string(cls);
    if (d.size() < 10) return "bitmap header of " + std::to_string(d.size()) + " bytes";
    const int left = static_cast<std::int16_t>(Be16At(d, 2));
    const int top = static_cast<std::int16_t>(Be16At(d, 4));
    const int width = Be16At(d, 6), height = Be16At(d, 8);
    if (width < 1 || width > 16384 || height < 1 || height > 16384)
      return "bitmap of " + std::to_string(width) + " x " + std::to_string(height);
    if (left < -16384 || left > 16384 || top < -16384 || top > 16384)
      return "bitmap offsets " + std::to_string(left) + ", " + std::to_string(top);
    // Rows are padded to whole bytes: width 10 and height 3 take 2 bytes a row, so 10 + 2 * 3 = 16
    // bytes with the header.
    const std::size_t want = 10 + static_cast<std::size_t>((width + 7) / 8) * height;
    if (d.size() != want)
      return "bitmap of " + std::to_string(d.size()) + " bytes, not " + std::to_string(want);
    return {};
  }
  if (format == 1) {
    // Smallest sizes for classes 0, 1 and 2, format and class bytes included; the class is checked
    // before it serves as index.
    static const std::size_t kHead[] = {6, 10, 12};
    if (cls > 2) return "TrueType class " + std::to_string(cls);
    if (d.size() < kHead[cls]) return "TrueType header of " + std::to_string(d.size()) + " bytes";
    const std::size_t stated = static_cast<std::size_t>(Be16At(d, 2));
    // The stated length leaves out the format and class bytes, so 20 bytes of data must state 18.
    if (stated != d.size() - 2)
      return "TrueType length " + std::to_string(stated) + " for " + std::to_string(d.size()) +
             " bytes";
    return {};
  }
  return "character format " + std::to_string(format);
}

// Every character read as a printer reads it: inside BeginChar and EndChar, with its code, a
// data size equal to the data, and data a printer takes (IllegalCharacterData otherwise).
void CheckCharacters(const std::vector<XlOperator>& ops) {
  bool open = false;
  for (const XlOperator& op : ops) {
    if (op.op == kBeginChar) open = true;
    if (op.op == kEndChar) open = false;
    if (op.op != kReadChar) continue;
    const auto code = op.attrs.find(kCharCode);
    const auto size = op.attrs.find(kCharDataSize);
    const std::string which =
        code == op.attrs.end() ? std::string("?") : std::to_string(code->second.Int());
    if (!open)
      ADD_FAILURE() << "malformed PCL XL: ReadChar of code " << which << " outside a character";
    if (code == op.attrs.end() || size == op.attrs.end() || !op.hasEmbedded) {
      ADD_FAILURE() << "malformed PCL XL: ReadChar without its code, size or data";
      continue;
    }
    if (static_cast<std::size_t>(size->second.Int()) != op.embedded.size())
      ADD_FAILURE() << "malformed PCL XL: ReadChar of code " << which << " states "
                    << size->second.Int() << " bytes and carries " << op.embedded.size();
    const std::string fault = CharacterFault(op.embedded);
    if (!fault.empty())
      ADD_FAILURE() << "a printer refuses character " << which
                    << " (IllegalCharacterData): " << fault;
  }
}

}  // namespace

// A value waits until an attribute id claims it, and attributes gather in pending until an
// operator byte takes them all. An exception ends the reading, but the operators already stored
// are still checked and returned.
std::vector<XlOperator> ParseXl(const Bytes& s, std::size_t start) {
  std::vector<XlOperator> ops;
  XlOperator pending;
  std::optional<XlValue> value;
  std::size_t i = start;
  auto need = [&](std::size_t n) {
    if (i + n > s.size()) throw std::runtime_error("truncated at " + std::to_string(i));
  };
  auto le = [&](std::size_t n) {
    need(n);
    std::uint32_t v = 0;
    for (std::size_t k = 0; k < n; ++k) v |= std::uint32_t(s[i + k]) << (8 * k);
    i += n;
    return v;
  };
  try {
    while (i < s.size()) {
      const std::uint8_t b = s[i++];
      std::size_t scalar = 0;
      switch (b) {
        case 0xC0:
          scalar = 1;
          break;
        case 0xC1:
        case 0xC3:
          scalar = 2;
          break;
        case 0xC5:
        case 0xD1:
        case 0xD3:
          scalar = 4;
          break;
        case 0xD5:
        case 0xE3:
          scalar = 8;
          break;
        default:
          break;
      }
      if (scalar != 0) {
        need(scalar);
        value = XlValue{b, Bytes(s.begin() + i, s.begin() + i + scalar)};
        i += scalar;
      } else if (b == 0xC8 || b == 0xC9 || b == 0xCB) {
        need(1);
        if (s[i++] != 0xC1) throw std::runtime_error("array count not uint16");
        // The count is in elements: 3 means 3 bytes for the byte array and 6 for the two 16-bit
        // kinds.
        const std::size_t n = le(2) * (b == 0xC8 ? 1 : 2);
        need(n);
        value = XlValue{b, Bytes(s.begin() + i, s.begin() + i + n)};
        i += n;
      } else if (b == 0xF8) {
        need(1);
        if (!value) throw std::runtime_error("attribute without value");
        pending.attrs[s[i++]] = *value;
        value.reset();
      } else if (b == 0xFA) {
        if (ops.empty()) throw std::runtime_error("embedded data without operator");
        const std::size_t n = le(4);
        need(n);
        // Embedded data comes after its operator, so it goes to the last one stored; a second
        // block would replace the first.
        ops.back().embedded.assign(s.begin() + i, s.begin() + i + n);
        ops.back().hasEmbedded = true;
        i += n;
      } else {
        // Without this check an unclaimed value would pass over the operator and join the
        // attributes of the next one.
        if (value) throw std::runtime_error("value without attribute");
        pending.op = b;
        ops.push_back(std::move(pending));
        pending = {};
      }
    }
    if (value || !pending.attrs.empty()) throw std::runtime_error("attributes without operator");
  } catch (const std::exception& e) {
    ADD_FAILURE() << "malformed PCL XL: " << e.what();
  }
  CheckCharacters(ops);
  return ops;
}

namespace {

void Be16(Bytes& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v >> 8));
  b.push_back(static_cast<std::uint8_t>(v));
}
void Be32(Bytes& b, std::uint32_t v) {
  Be16(b, v >> 16);
  Be16(b, v & 0xFFFF);
}

}  // namespace

Bytes BuildSfnt(const std::vector<TtTable>& tables, std::size_t baseOffset) {
  Bytes out;
  const std::size_t n = tables.size();
  Be32(out, 0x00010000);
  Be16(out, static_cast<std::uint32_t>(n));
  Be16(out, 0);
  Be16(out, 0);
  Be16(out, 0);
  // Data starts after the 12-byte header and a 16-byte record per table. With two tables of 5 and
  // 8 bytes the first lies at 44 and the second at 52, because 5 is padded to 8.
  std::size_t offset = 12 + 16 * n;
  for (const TtTable& t : tables) {
    for (char c : t.tag) out.push_back(static_cast<std::uint8_t>(c));
    Be32(out, 0x11223344u + static_cast<std::uint32_t>(t.data.size()));  // checksum
    // Offsets count from the start of the file, so a font inside a collection has to add its own
    // position.
    Be32(out, static_cast<std::uint32_t>(baseOffset + offset));
    Be32(out, static_cast<std::uint32_t>(t.data.size()));
    offset += (t.data.size() + 3) & ~std::size_t{3};
  }
  for (const TtTable& t : tables) {
    // Padding the whole output agrees with the rounded offsets above because the directory's size
    // is itself a multiple of four.
    out.insert(out.end(), t.data.begin(), t.data.end());
    while (out.size() % 4 != 0) out.push_back(0);
  }
  return out;
}

Bytes BuildCollection(const std::vector<std::vector<TtTable>>& fonts) {
  Bytes out = Hex("'ttcf' 00 02 00 00");
  Be32(out, static_cast<std::uint32_t>(fonts.size()));
  std::size_t offset = 12 + 4 * fonts.size();
  std::vector<Bytes> built;
  for (const auto& f : fonts) {
    // A font's offset depends only on the fonts before it, so it is written first; the bodies wait
    // in built until the offset list is complete.
    Be32(out, static_cast<std::uint32_t>(offset));
    built.push_back(BuildSfnt(f, offset));
    offset += built.back().size();
  }
  for (const Bytes& b : built) out.insert(out.end(), b.begin(), b.end());
  return out;
}

Bytes NameTable(const std::u16string& fullName) {
  Bytes out;
  Be16(out, 0);
  Be16(out, 1);
  Be16(out, 6 + 12);
  for (std::uint32_t v : {3u, 1u, 0x409u, 4u}) Be16(out, v);
  Be16(out, static_cast<std::uint32_t>(2 * fullName.size()));
  Be16(out, 0);
  for (char16_t c : fullName) Be16(out, c);
  return out;
}

Bytes CmapTable(std::uint16_t platform, std::uint16_t encoding, std::uint16_t format) {
  Bytes out;
  Be16(out, 0);
  Be16(out, 1);
  Be16(out, platform);
  Be16(out, encoding);
  Be32(out, 12);
  Be16(out, format);
  // The subtable's length in bytes: format, this length and the five zero fields make 7 * 2 = 14.
  Be16(out, 14);
  for (int i = 0; i < 5; ++i) Be16(out, 0);
  return out;
}

Bytes Filled(std::size_t length, std::uint8_t seed) {
  Bytes out(length);
  // Steps of 7 modulo 256 repeat only after 256 bytes, so shifted data shows in a comparison. Seed
  // 0xFE gives FE 05 0C.
  for (std::size_t i = 0; i < length; ++i) out[i] = static_cast<std::uint8_t>(seed + i * 7);
  return out;
}

}  // namespace pallux::render::testing
