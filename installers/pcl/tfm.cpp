/*
 * Reads a TFM file, a chain of tag directories in either byte order, and builds the same kind of
 * metric record as the soft font converter. TfmToMetrics works in memory: it collects each tag's
 * bytes through Reader after bounds checks, then reads them through Tags, whose getters give 0 or
 * an empty result for a missing tag, so a sparse file still converts. It splits the font name into
 * face and style, chooses the symbol set class and family, and spreads the glyph widths over 256
 * codes through one of two tables. The functions at the end add file access and message boxes.
 */
#include "installers/pcl/tfm.h"

#include <cstring>
#include <map>
#include <set>

#include "installers/common/messages.h"
#include "installers/common/text.h"
#include "installers/pcl/font_sources.h"
#include "platform/base/bytes.h"

namespace pallux::installers {
namespace {

constexpr char kCaption[] = "Font Installer";
// A chain longer than this is taken as broken.
constexpr int kMaxDirectories = 256;

// One directory entry. Once loaded, data has at least four bytes, because a value of four bytes or
// less is kept as the entry's whole value field, whatever its count.
struct TagValue {
  std::uint32_t type = 0;
  std::uint32_t count = 0;
  std::vector<std::uint8_t> data;  // the value's bytes in file order
};

// Decodes numbers in the order given by little, which must be set from the file's first byte
// before anything is read. u16 and u32 do no bounds check, so has() must come first.
class Reader {
 public:
  explicit Reader(const std::vector<std::uint8_t>& d) : d_(d) {}
  bool little = true;

  // Comparing n with what is left after at avoids adding the two, so a huge offset or size cannot
  // wrap into range.
  bool has(std::uint64_t at, std::uint64_t n) const {
    return at <= d_.size() && n <= d_.size() - at;
  }
  std::uint32_t u16(std::size_t at) const { return word(d_.data() + at); }
  std::uint32_t u32(std::size_t at) const { return dword(d_.data() + at); }
  // The number at a place in the file's own byte order.
  std::uint32_t word(const std::uint8_t* p) const {
    return little ? base::loadLe16(p) : base::loadBe16(p);
  }
  std::uint32_t dword(const std::uint8_t* p) const {
    return little ? base::loadLe32(p) : base::loadBe32(p);
  }
  const std::vector<std::uint8_t>& bytes() const { return d_; }

 private:
  const std::vector<std::uint8_t>& d_;
};

// Bytes per element of a field type. An unknown type gives 0, which makes TfmToMetrics keep the
// entry's own four bytes and not follow them as an offset.
std::uint32_t typeSize(std::uint32_t type) {
  switch (type) {
    case 1:
    case 2:
    case 16:
      return 1;
    case 3:
    case 17:
      return 2;
    case 4:
    case 18:
      return 4;
    case 5:
      return 8;
    default:
      return 0;
  }
}

// Typed access to the collected tags. It refers to the Reader for byte order and for text
// elsewhere in the file, so the Reader and its bytes must outlive it.
class Tags {
 public:
  Tags(const Reader& r, std::map<std::uint32_t, TagValue> values) : r_(r), v_(std::move(values)) {}

  const TagValue* get(std::uint32_t tag) const {
    auto it = v_.find(tag);
    return it == v_.end() ? nullptr : &it->second;
  }
  // A 16-bit or byte value ("of 4": the first part of the value bytes), or a long.
  long number(std::uint32_t tag) const {
    const TagValue* t = get(tag);
    if (t == nullptr || t->data.empty()) return 0;
    const std::uint32_t size = typeSize(t->type);
    if (size == 1) return t->data[0];
    if (size >= 2 && t->data.size() >= 2 && size == 2) return word(t->data.data());
    if (t->data.size() >= 4) return static_cast<std::int32_t>(dword(t->data.data()));
    return 0;
  }
  // Takes the first two bytes as signed whatever the type: FE FF in a little-endian file gives -2.
  long first16(std::uint32_t tag) const {
    const TagValue* t = get(tag);
    if (t == nullptr || t->data.size() < 2) return 0;
    return static_cast<std::int16_t>(word(t->data.data()));
  }
  long first8(std::uint32_t tag) const {
    const TagValue* t = get(tag);
    return t == nullptr || t->data.empty() ? 0 : t->data[0];
  }
  // Numerator and denominator are signed, and the quotient is cut toward zero: 2501 / 10 gives
  // 250. Dividing in 64 bits avoids the overflow of the lowest 32-bit value by -1.
  long rational(std::uint32_t tag) const {
    const TagValue* t = get(tag);
    if (t == nullptr || t->data.size() < 8) return 0;
    const std::int32_t num = static_cast<std::int32_t>(dword(t->data.data()));
    const std::int32_t den = static_cast<std::int32_t>(dword(t->data.data() + 4));
    if (den == 0) return 0;
    return static_cast<long>(static_cast<long long>(num) / den);
  }
  std::string text(std::uint32_t tag, std::size_t max) const {
    const TagValue* t = get(tag);
    if (t == nullptr) return {};
    std::string s(t->data.begin(), t->data.end());
    s = s.substr(0, s.find('\0'));
    return s.substr(0, max);
  }
  // The number of words follows from the bytes held, not from the count, so a single 16-bit value
  // yields two words, the second from the rest of the value field.
  std::vector<long> words(std::uint32_t tag) const {
    std::vector<long> out;
    const TagValue* t = get(tag);
    if (t == nullptr) return out;
    for (std::size_t i = 0; i + 1 < t->data.size(); i += 2) out.push_back(word(t->data.data() + i));
    return out;
  }
  std::uint32_t word(const std::uint8_t* p) const { return r_.word(p); }
  std::uint32_t dword(const std::uint8_t* p) const { return r_.dword(p); }
  // A zero-terminated text at a file offset.
  std::string textAt(std::uint32_t offset, std::size_t max) const {
    const auto& d = r_.bytes();
    std::string s;
    // An offset beyond the file gives an empty string, and a text without a closing zero stops at
    // the end of the file.
    for (std::size_t i = offset; i < d.size() && d[i] != 0 && s.size() < max; ++i)
      s += static_cast<char>(d[i]);
    return s;
  }

 private:
  const Reader& r_;
  std::map<std::uint32_t, TagValue> v_;
};

// Words that move from the font name into the style. Whole words are compared, with case, so Bd
// matches and BD does not.
const std::set<std::string>& styleWords() {
  static const std::set<std::string> words = {
      "Bold",  "Bd",      "Bk",   "Book",    "Demi", "Db",     "Light",  "Lt",
      "Roman", "Medium",  "Md",   "Antiqua", "Hlb",  "Cmpct",  "Xb",     "Italic",
      "It",    "Oblique", "Ob",   "Krsv",    "BdIt", "BdCd",   "BdCdIt", "MdIt",
      "MdCd",  "MdCdIt",  "DbIt", "LtIt",    "BkIt", "KrsvHlb"};
  return words;
}

// Glyph numbers (kinds 0 and 1) to codes.
const std::map<long, int>& typefaceTable() {
  // Built on the first call and then kept. Two glyph numbers can share a code, as 14 and 183 do
  // for 45; the width listed later in the file then wins.
  static const std::map<long, int> table = [] {
    static const int kPairs[][2] = {
        {0, 32},     {1, 33},     {2, 34},     {3, 35},     {4, 36},     {5, 37},     {6, 38},
        {8, 146},    {9, 40},     {10, 41},    {11, 42},    {12, 43},    {13, 44},    {14, 45},
        {195, 173},  {15, 46},    {16, 47},    {17, 48},    {18, 49},    {19, 50},    {20, 51},
        {21, 52},    {22, 53},    {23, 54},    {24, 55},    {25, 56},    {26, 57},    {27, 58},
        {28, 59},    {29, 60},    {30, 61},    {31, 62},    {32, 63},    {33, 64},    {34, 65},
        {35, 66},    {36, 67},    {37, 68},    {38, 69},    {39, 70},    {40, 71},    {41, 72},
        {42, 73},    {43, 74},    {44, 75},    {45, 76},    {46, 77},    {47, 78},    {48, 79},
        {49, 80},    {50, 81},    {51, 82},    {52, 83},    {53, 84},    {54, 85},    {55, 86},
        {56, 87},    {57, 88},    {58, 89},    {59, 90},    {60, 91},    {61, 92},    {62, 93},
        {63, 94},    {64, 95},    {66, 145},   {67, 97},    {68, 98},    {69, 99},    {70, 100},
        {71, 101},   {72, 102},   {73, 103},   {74, 104},   {75, 105},   {76, 106},   {77, 107},
        {78, 108},   {79, 109},   {80, 110},   {81, 111},   {82, 112},   {83, 113},   {84, 114},
        {85, 115},   {86, 116},   {87, 117},   {88, 118},   {89, 119},   {90, 120},   {91, 121},
        {92, 122},   {93, 123},   {94, 124},   {95, 125},   {96, 126},   {121, 161},  {128, 162},
        {124, 163},  {184, 188},  {125, 165},  {127, 131},  {126, 167},  {123, 164},  {329, 39},
        {1017, 147}, {188, 171},  {1092, 139}, {1093, 155}, {326, 150},  {312, 134},  {327, 135},
        {302, 183},  {181, 182},  {331, 149},  {1067, 130}, {1019, 132}, {1018, 148}, {190, 187},
        {1028, 133}, {1068, 137}, {122, 191},  {107, 96},   {106, 180},  {108, 136},  {110, 152},
        {1084, 175}, {109, 168},  {316, 176},  {199, 184},  {325, 151},  {148, 198},  {186, 170},
        {147, 216},  {1091, 140}, {187, 186},  {152, 230},  {151, 248},  {1090, 156}, {159, 223},
        {161, 193},  {100, 194},  {153, 196},  {99, 192},   {145, 197},  {162, 195},  {117, 199},
        {157, 201},  {102, 202},  {103, 203},  {101, 200},  {166, 205},  {104, 206},  {105, 207},
        {167, 204},  {119, 209},  {168, 211},  {160, 212},  {155, 214},  {169, 210},  {170, 213},
        {172, 138},  {174, 218},  {112, 219},  {156, 220},  {111, 217},  {175, 159},  {133, 225},
        {129, 226},  {141, 228},  {137, 224},  {149, 229},  {163, 227},  {118, 231},  {193, 169},
        {134, 233},  {130, 234},  {142, 235},  {138, 232},  {150, 237},  {146, 238},  {158, 239},
        {154, 236},  {194, 172},  {183, 45},   {120, 241},  {135, 243},  {131, 244},  {143, 246},
        {139, 242},  {171, 245},  {196, 174},  {173, 154},  {313, 153},  {136, 250},  {132, 251},
        {144, 252},  {140, 249},  {176, 255},  {192, 166},  {116, 176},  {191, 177},  {197, 178},
        {198, 179},  {180, 181},  {200, 185},  {185, 189},  {182, 190},  {164, 208},  {201, 215},
        {114, 221},  {177, 222},  {165, 240},  {202, 247},  {115, 253},  {178, 254}};
    std::map<long, int> m;
    for (const auto& p : kPairs) m.emplace(p[0], p[1]);  // the first pair wins
    return m;
  }();
  return table;
}

// Unicode values (kind 2) to codes: code page 1252 with the listed differences.
const std::map<long, int>& unicodeTable() {
  static const std::map<long, int> table = [] {
    static const int kHigh[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                  0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
    std::map<long, int> m;
    // No Unicode value leads to these codes, so in TfmToMetrics they keep the default width.
    const std::set<int> skipped = {127, 128, 129, 141, 142, 143, 144, 157, 158, 160};
    const std::map<long, int> differences = {{0x2018, 146}, {0x2019, 145}, {0x02DC, 126},
                                             {0x2219, 183}, {0x02C9, 175}, {0x02DA, 176},
                                             {0x0110, 208}, {0x0111, 240}};
    // The differences go in before the loop because emplace keeps an existing key: 0x2018 stays at
    // 146 although the loop offers 145.
    for (const auto& [u, c] : differences) m.emplace(u, c);
    for (int code = 32; code <= 255; ++code) {
      if (skipped.count(code) != 0) continue;
      const long u = code >= 128 && code < 160 ? kHigh[code - 128] : code;
      if (u != 0) m.emplace(u, code);
    }
    return m;
  }();
  return table;
}

// Each limit belongs to the lighter weight: 136 gives 400 and 137 gives 500.
int weightOf(long w) {
  if (w <= 51) return 100;
  if (w <= 68) return 200;
  if (w <= 102) return 300;
  if (w <= 136) return 400;
  if (w <= 153) return 500;
  if (w <= 170) return 600;
  if (w <= 187) return 700;
  if (w <= 204) return 800;
  return 900;
}

}  // namespace

// Returns an empty string on success and otherwise the message to show. out is not touched until
// all directories have been read, so a failed call leaves it as it was.
std::string TfmToMetrics(const std::vector<std::uint8_t>& tfm, MetricRecord& out) {
  Reader r(tfm);
  if (tfm.size() < 8 || !((tfm[0] == 'I' && tfm[1] == 'I') || (tfm[0] == 'M' && tfm[1] == 'M')))
    return "\n Invalid TFM Header --  Unknown Byte Order \n";
  r.little = tfm[0] == 'I';
  std::map<std::uint32_t, TagValue> values;
  std::set<std::uint32_t> seen;
  const std::string broken = "\n Error reading TFM file \n";
  // The first directory's offset is at byte 4, and an offset of 0 ends the chain.
  for (std::uint32_t dir = r.u32(4); dir != 0;) {
    // The chain is bounded and may not come back to a directory it has read.
    if (!seen.insert(dir).second || seen.size() > kMaxDirectories) return broken;
    if (!r.has(dir, 2)) return broken;
    const std::uint32_t entries = r.u16(dir);
    // An entry takes 12 bytes; the extra 4 are the link to the next directory, read after the
    // loop.
    if (!r.has(dir + 2, 12ull * entries + 4)) return broken;
    for (std::uint32_t i = 0; i < entries; ++i) {
      const std::size_t e = dir + 2 + 12 * static_cast<std::size_t>(i);
      TagValue v;
      const std::uint32_t tag = r.u16(e);
      v.type = r.u16(e + 2);
      v.count = r.u32(e + 4);
      // Multiplied in 64 bits, since a large count times eight exceeds 32 bits and could otherwise
      // pass the bounds check as a small size.
      const std::uint64_t size = static_cast<std::uint64_t>(v.count) * typeSize(v.type);
      if (size > 4) {
        const std::uint32_t at = r.u32(e + 8);
        if (!r.has(at, size)) return broken;
        v.data.assign(tfm.begin() + at, tfm.begin() + at + static_cast<std::ptrdiff_t>(size));
      } else {
        v.data.assign(tfm.begin() + static_cast<std::ptrdiff_t>(e + 8),
                      tfm.begin() + static_cast<std::ptrdiff_t>(e + 12));
      }
      // If a tag occurs more than once, the last one read wins, even across directories.
      values[tag] = std::move(v);
    }
    dir = r.u32(dir + 2 + 12 * static_cast<std::size_t>(entries));
  }
  const Tags t(r, std::move(values));

  // Names.
  std::string faceText;
  std::string style;
  bool condensedStyle = false;
  {
    // The name is cut at spaces and each word goes to the style or the face. "Univers BdCd" gives
    // style BdCd, and the Cd inside that word then appends " Cd" to faceText, which the tests
    // below look for.
    const std::string full = t.text(417, 63);
    std::size_t pos = 0;
    bool firstWord = true;
    while (pos < full.size()) {
      const std::size_t end = full.find(' ', pos);
      const std::string word =
          full.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
      pos = end == std::string::npos ? full.size() : end + 1;
      if (word.empty()) continue;
      if (styleWords().count(word) != 0) {
        if (!style.empty()) style += ' ';
        style += word;
        if (word.find("Cd") != std::string::npos) condensedStyle = true;
      } else {
        if (!firstWord) faceText += ' ';
        faceText += word;
      }
      firstWord = false;
    }
    if (condensedStyle) faceText += " Cd";
  }
  // Only face loses the leading "M "; faceText keeps it because later tests compare with it. "M
  // Times New" ends up as face Times New with style New.
  std::string face = faceText.rfind("M ", 0) == 0 ? faceText.substr(2) : faceText;
  if (faceText.rfind("Univers Cd", 0) == 0) {
    face = faceText.substr(0, 7);
    if (style == "It") {
      style = "BdCd";
    } else if (style == "Md") {
      style = "MdCdIt";
    } else if (style == "Bd") {
      style = "BdCdIt";
    }
  } else if (style.empty()) {
    if (faceText.rfind("Clarendon Cd", 0) == 0) {
      face = faceText.substr(0, 9);
      style = "Cd";
    } else if (faceText.rfind("M Times New", 0) == 0) {
      style = "New";
    } else if (faceText.rfind("M Symbol", 0) == 0) {
      style = "Symbol";
    } else if (faceText.rfind("M Arial", 0) == 0) {
      style = "Arial";
    }
  }
  // 31 characters in fields of 32 bytes leave a closing zero, since out is zero-filled before the
  // copies.
  face = face.substr(0, 31);
  style = style.substr(0, 31);

  // Symbol sets offered.
  std::vector<std::string> sets;
  if (const TagValue* v = t.get(404)) {
    // Each record takes 14 bytes, and the four bytes at its offset 4 point to the set's name in
    // the file. An incomplete record at the end is ignored.
    for (std::size_t i = 0; i + 14 <= v->data.size(); i += 14)
      sets.push_back(t.textAt(t.dword(v->data.data() + i + 4), 15));
  }
  auto offers = [&](const char* id) {
    for (const auto& s : sets)
      if (s == id) return true;
    return false;
  };
  // The order is a preference: a font offering both 19U and 8U gets class 1. Class 2 remains when
  // none of the three is offered.
  const int cls = offers("19U") ? 1 : offers("0N") ? 3 : offers("8U") ? 4 : 2;

  out.assign(kFontMetricRecordSize, 0);
  std::memcpy(out.data(), "PalxPFM", 8);
  PutMetricWord(out, 8, 1);
  std::memcpy(out.data() + 10, face.data(), face.size());
  std::memcpy(out.data() + 42, style.data(), style.size());
  const long pointSize = t.rational(407);
  const long fixed = t.first16(412);
  // A font with point size 250 and a nonzero tag 412 stores 0x40 | 0x01 | 0x02 = 0x43.
  out[74] =
      static_cast<std::uint8_t>(0x40 | (pointSize == 250 ? 0x01 : 0) | (fixed != 0 ? 0x02 : 0));
  PutMetricWord(out, 75, pointSize);
  PutMetricWord(out, 77, t.rational(408));
  PutMetricWord(out, 79, t.first16(425));
  PutMetricWord(out, 81, t.first16(426));
  PutMetricWord(out, 83, t.first16(422) - t.first16(425) - t.first16(426));
  PutMetricWord(out, 85, t.first16(423));
  PutMetricWord(out, 87, t.first16(424));
  PutMetricWord(out, 89, t.first16(427));
  PutMetricWord(out, 91, t.first16(428));
  out[93] = t.first8(414) < 129 ? 1 : 0;
  PutMetricWord(out, 94, t.first16(413) / 10);
  PutMetricWord(out, 96, weightOf(t.first8(411)));
  PutMetricWord(out, 98, t.first16(429));
  PutMetricWord(out, 100, t.first16(430));
  int family;
  // The order of the tests matters: a nonzero tag 412 gives 0x30 even for a font that would also
  // pass the symbol test.
  if (fixed != 0) {
    family = 0x30;
  } else if (faceText.rfind("Symbol", 0) == 0 || faceText.find("Zapf") != std::string::npos ||
             cls == 2) {
    family = 0x50;
  } else {
    const long serif = t.first8(415);
    // The limits are inclusive: 36 gives 0x20, 37 to 131 give 0x10, 132 to 169 give 0 and larger
    // values 0x40.
    family = serif <= 36 ? 0x20 : serif <= 131 ? 0x10 : serif <= 169 ? 0x00 : 0x40;
  }
  out[102] = static_cast<std::uint8_t>(family);
  PutMetricWord(out, 103, t.rational(419));
  PutMetricWord(out, 105, t.first16(420));
  out[107] = 32;
  out[108] = 255;
  out[109] = 149;
  out[110] = 32;

  const long kind = t.number(400);
  // Any other kind has no table, and all 256 widths then stay 0.
  const std::map<long, int>* table = kind == 2                  ? &unicodeTable()
                                     : (kind == 0 || kind == 1) ? &typefaceTable()
                                                                : nullptr;
  const std::vector<long> glyphs = t.words(403);
  const std::vector<long> widths = t.words(433);
  if (table != nullptr) {
    // 8226 is 0x2022; it and glyph 331 both map to code 149 in their tables, the code stored at
    // offset 109. Its width serves the codes that no listed glyph reaches.
    const long defaultGlyph = kind == 2 ? 8226 : 331;
    long defaultWidth = 0;
    for (std::size_t i = 0; i < glyphs.size() && i < widths.size(); ++i)
      if (glyphs[i] == defaultGlyph) {
        defaultWidth = widths[i];
        break;
      }
    // The fill must come first, since the next loop overwrites the codes that have a glyph. It is
    // 0 if the default glyph is not listed.
    for (std::size_t c = 0; c < 256; ++c) PutMetricWord(out, 111 + 2 * c, defaultWidth);
    for (std::size_t i = 0; i < glyphs.size() && i < widths.size(); ++i) {
      // Glyphs and widths are paired by position up to the end of the shorter list, and a glyph
      // the table does not know is ignored.
      auto it = table->find(glyphs[i]);
      if (it != table->end())
        PutMetricWord(out, 111 + 2 * static_cast<std::size_t>(it->second), widths[i]);
    }
  }
  out[623] = static_cast<std::uint8_t>(cls);
  std::string name = t.text(442, 63);
  name += ",";
  // Class 2 uses the first set offered, or nothing after the comma. A font named Univers with
  // class 4 becomes "Univers,8U".
  name += cls == 1 ? "19U" : cls == 3 ? "0N" : cls == 4 ? "8U" : (sets.empty() ? "" : sets[0]);
  // At most 63 bytes are copied, so a long name loses its symbol set part first.
  std::memcpy(out.data() + 625, name.data(), name.size() < 63 ? name.size() : 63);
  return {};
}

// Converts in memory before it writes to the metric path, so a broken TFM file does not replace
// existing output. Each outcome shows a message box, success included, and 1 is returned only
// after the file has been written.
int TfmToMetricFile(const char* tfmPath, const char* metricPath) {
  std::vector<std::uint8_t> tfm;
  if (tfmPath == nullptr || !ReadWholeFile(tfmPath, tfm)) {
    ShowMessage(nullptr, "\n Error opening TFM file \n", kCaption, kBoxOk);
    return 0;
  }
  MetricRecord record;
  const std::string failure = TfmToMetrics(tfm, record);
  if (!failure.empty()) {
    ShowMessage(nullptr, failure, kCaption, kBoxOk);
    return 0;
  }
  if (metricPath == nullptr || !WriteWholeFile(metricPath, record)) {
    ShowMessage(nullptr,
                Format("Can't create: %s %d\n", metricPath != nullptr ? metricPath : "", -1),
                kCaption, kBoxOk);
    return 0;
  }
  ShowMessage(nullptr, "\nConverting TFM file to PFM file...\n\n", kCaption, kBoxOk);
  return 1;
}

// An index without a catalogue entry returns 0 with no message from here, while failures inside
// TfmToMetricFile are shown.
int TfmFromCatalogEntry(int index, const char* metricPath) {
  const GlueRecord* entry = SessionCatalogEntry(index);
  if (entry == nullptr) return 0;
  return TfmToMetricFile(entry->tfmFile, metricPath);
}

}  // namespace pallux::installers
