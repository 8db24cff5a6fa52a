// Writes the data a model resource library carries, for the resource compiler to build in:
//   make_model_resources fonts FILE.fonts FOLDER   one FontMetricRecord per font, "font<N>.bin"
//   make_model_resources glyphsets FOLDER          the East Asian glyph sets "sjis_set.bin" and
//                                                  "gb2312_set.bin", from the code-page tables
// Fails (exit 1, a message naming the file and line) on anything it cannot read.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/font/font_metric_record.h"
#include "platform/base/bytes.h"
#include "platform/base/codepage.h"
#include "platform/base/strings.h"

namespace {

using pallux::render::FmrPutInt16;
namespace fmr = pallux::render::fmr;

// Builds binary resource files in one of two ways, chosen by the first argument. For fonts, a
// line-based text file is read key by key into one fixed-size record, which is opened by "font",
// filled by the keys after it and written out by "end". For glyph sets, each code of a code page
// is turned into its character, the sorted characters are grouped into runs and the runs are laid
// out as a resource. The first error ends the work with a message, and files written before it
// stay on disk.
bool writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// The record's 16-bit fields by their key in the .fonts file.
struct Int16Field {
  const char* key;
  std::size_t offset;
};
// Adding a 16-bit key takes just a row here, since take() searches this table after the keys it
// handles by name.
constexpr Int16Field kInt16Fields[] = {
    {"point-size", fmr::kPointSize},
    {"em", fmr::kEm},
    {"ascent", fmr::kAscent},
    {"descent", fmr::kDescent},
    {"line-gap-base", fmr::kLineGapBase},
    {"cap-height", fmr::kCapHeight},
    {"x-height", fmr::kXHeight},
    {"lower-ascent", fmr::kLowerAscent},
    {"lower-descent", fmr::kLowerDescent},
    {"slant", fmr::kSlant},
    {"weight", fmr::kWeight},
    {"underline-position", fmr::kUnderlinePosition},
    {"underline-thickness", fmr::kUnderlineThickness},
    {"average-width", fmr::kAverageWidth},
    {"maximum-width", fmr::kMaximumWidth},
};
// These fields are one byte wide, so take() limits their values to 0 through 255.
constexpr struct {
  const char* key;
  std::size_t offset;
} kByteFields[] = {
    {"flags", fmr::kFlags},
    {"condensed", fmr::kCondensed},
    {"pitch-and-family", fmr::kPitchAndFamily},
    {"char-set-class", fmr::kCharSetClass},
};

// The code page a face name is kept in, by the record's character-set class.
UINT faceCodePage(int charSetClass) {
  if (charSetClass >= pallux::render::kCharSetClassShiftJisFirst &&
      charSetClass <= pallux::render::kCharSetClassShiftJisLast)
    return 932;
  // Any class outside the Shift-JIS range and GB2312 falls through to the Western code page 1252.
  if (charSetClass == pallux::render::kCharSetClassGb2312) return 936;
  return 1252;
}

class FontsReader {
 public:
  FontsReader(std::string file, std::string folder)
      : file_(std::move(file)), folder_(std::move(folder)) {}

  bool run() {
    std::ifstream in(file_);
    if (!in) return fail("cannot be read");
    std::string line;
    while (std::getline(in, line)) {
      // Counted before blank lines and comments are skipped, so that messages give the true line
      // of the file.
      ++lineNumber_;
      if (line.empty() || line[0] == '#') continue;
      const std::size_t space = line.find(' ');
      const std::string key = line.substr(0, space);
      // Only the first space separates, so "face Times New Roman" keeps the whole name as its
      // value, and a line without a space, such as "end", is all key.
      const std::string value = space == std::string::npos ? "" : line.substr(space + 1);
      if (!take(key, value)) return false;
    }
    // A record is written only at "end", so a font still open here would otherwise be lost without
    // a word.
    if (open_) return fail("the last font has no \"end\"");
    if (written_ == 0) return fail("holds no font");
    return true;
  }

 private:
  // Returns false in all cases, so that a caller can report and give up in one statement.
  bool fail(const std::string& what) {
    std::fprintf(stderr, "%s:%d: %s\n", file_.c_str(), lineNumber_, what.c_str());
    return false;
  }

  static bool number(const std::string& text, long& out) {
    // strtol would take an empty text as 0 and stop at its end, which looks like success, so it is
    // refused first.
    if (text.empty()) return false;
    char* end = nullptr;
    // Base 0 accepts "32", "0x20" and "040" for the same number. A number too large for long is
    // clamped to the limit, which the callers' range checks then refuse.
    out = std::strtol(text.c_str(), &end, 0);
    return *end == '\0';
  }

  bool int16(const std::string& text, long& out) {
    // The range joins both readings of a 16-bit field, signed down to -32768 and unsigned up to
    // 65535.
    return number(text, out) && out >= -32768 && out <= 65535;
  }

  bool take(const std::string& key, const std::string& value) {
    if (key == "font") {
      if (open_) return fail("\"font\" inside a font");
      long id = 0;
      if (!number(value, id) || id <= 0 || id > 0x7FFF) return fail("bad font number");
      id_ = id;
      open_ = true;
      face_.clear();
      // Starts each font from zeros, so a key that is not given leaves 0 and nothing carries over
      // from the font before.
      record_.assign(pallux::render::kFontMetricRecordSize, 0);
      std::memcpy(record_.data() + fmr::kTag, pallux::render::kFontMetricTag,
                  sizeof pallux::render::kFontMetricTag);
      FmrPutInt16(record_.data(), fmr::kVersion, pallux::render::kFontMetricVersion);
      return true;
    }
    if (!open_) return fail("\"" + key + "\" outside a font");
    if (key == "end") return finish();
    if (key == "face") {
      // Only kept for now: its code page depends on the character-set class, which may come on a
      // later line.
      face_ = value;
      return true;
    }
    if (key == "style") return text(fmr::kStyle, 31, value);
    if (key == "name") return text(fmr::kName, 63, value);
    if (key == "chars") return chars(value);
    if (key == "widths") return widths(value);
    for (const Int16Field& f : kInt16Fields) {
      if (key != f.key) continue;
      long v = 0;
      if (!int16(value, v)) return fail("bad value for " + key);
      FmrPutInt16(record_.data(), f.offset, static_cast<int>(v));
      return true;
    }
    for (const auto& f : kByteFields) {
      if (key != f.key) continue;
      long v = 0;
      if (!number(value, v) || v < 0 || v > 255) return fail("bad value for " + key);
      record_[f.offset] = static_cast<std::uint8_t>(v);
      return true;
    }
    return fail("unknown key \"" + key + "\"");
  }

  bool text(std::size_t offset, std::size_t room, const std::string& value) {
    if (value.size() > room) return fail("text longer than " + std::to_string(room) + " bytes");
    // No closing zero is copied; the text ends because the record was filled with zeros. That is
    // why the rooms passed in are odd sizes like 31 and 63, which leave a byte over.
    std::memcpy(record_.data() + offset, value.data(), value.size());
    return true;
  }

  // "chars FIRST LAST DEFAULT BREAK".
  bool chars(const std::string& value) {
    std::istringstream in(value);
    // The order of the offsets is the order of the words on the line.
    const std::size_t offsets[] = {fmr::kFirstChar, fmr::kLastChar, fmr::kDefaultChar,
                                   fmr::kBreakChar};
    for (std::size_t offset : offsets) {
      std::string word;
      long v = 0;
      if (!(in >> word) || !number(word, v) || v < 0 || v > 255) return fail("bad chars");
      record_[offset] = static_cast<std::uint8_t>(v);
    }
    return true;
  }

  // "widths CODE w1 w2 ...": the widths of CODE, CODE+1, ...; a last "*" repeats the width
  // before it up to code 255.
  bool widths(const std::string& value) {
    std::istringstream in(value);
    std::string word;
    long code = 0;
    if (!(in >> word) || !number(word, code) || code < 0 || code > 255)
      return fail("bad first code");
    // Marks that no width has been read yet, so a "*" straight after the code is refused.
    long last = -1;
    while (in >> word) {
      if (word == "*") {
        if (last < 0) return fail("\"*\" without a width before it");
        // With "widths 32 250 300 *", code 32 gets 250, code 33 gets 300 and this loop gives 300
        // to codes 34 through 255.
        for (; code <= 255; ++code)
          FmrPutInt16(record_.data(), fmr::kWidths + 2 * code, static_cast<int>(last));
        return true;
      }
      // Code 255 is the last slot: "widths 255 500 600" stores 500 and fails at 600, before
      // anything is written past the table.
      if (code > 255) return fail("widths beyond code 255");
      if (!int16(word, last)) return fail("bad width \"" + word + "\"");
      FmrPutInt16(record_.data(), fmr::kWidths + 2 * code++, static_cast<int>(last));
    }
    return true;
  }

  // The face is written in the file as UTF-8 and kept in the code page of its character set.
  bool finish() {
    open_ = false;
    if (face_.empty()) return fail("the font has no face");
    const std::u16string wide = pallux::base::utf8ToUtf16(face_);
    // Read only now, when all keys of the font are in, so "char-set-class" may stand before or
    // after "face".
    const UINT cp = faceCodePage(record_[fmr::kCharSetClass]);
    char bytes[64] = {};
    BOOL lossy = FALSE;
    const int n =
        WideCharToMultiByte(cp, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()),
                            bytes, sizeof bytes - 1, nullptr, &lossy);
    if (n <= 0 || lossy) return fail("the face has no form in code page " + std::to_string(cp));
    // The limit of 31 counts converted bytes, so a face in two-byte characters can have 15 of them
    // (30 bytes).
    if (!text(fmr::kFace, 31, std::string(bytes, static_cast<std::size_t>(n)))) return false;
    if (!writeFile(folder_ + "/font" + std::to_string(id_) + ".bin", record_))
      return fail("cannot write the record");
    ++written_;
    return true;
  }

  std::string file_;
  std::string folder_;
  int lineNumber_ = 0;
  bool open_ = false;
  long id_ = 0;
  std::string face_;
  std::vector<std::uint8_t> record_;
  int written_ = 0;
};

// Every character a code page's single bytes (from 0x20) and double bytes give, with the code as
// the glyph handle; a character given by several codes keeps the lowest code.
std::map<char16_t, std::uint32_t> codePageGlyphs(UINT cp) {
  // The map keeps the characters in ascending order, which glyphSetResource needs to find its
  // runs.
  std::map<char16_t, std::uint32_t> glyphs;
  auto add = [&](const char* bytes, int length, std::uint32_t code) {
    char16_t wide[2] = {};
    // Exactly one UTF-16 unit is accepted: an invalid code gives 0 and a surrogate pair gives 2.
    // emplace leaves an existing entry alone, so with codes tried in ascending order the lowest
    // one stays.
    if (MultiByteToWideChar(cp, MB_ERR_INVALID_CHARS, bytes, length, wide, 2) == 1)
      glyphs.emplace(wide[0], code);
  };
  for (unsigned lead = 0x20; lead <= 0xFF; ++lead) {
    const char one = static_cast<char>(lead);
    if (!IsDBCSLeadByteEx(cp, static_cast<BYTE>(lead))) {
      // 0x7F is the DEL control character and has no glyph.
      if (lead != 0x7F) add(&one, 1, lead);
      continue;
    }
    // The range is wider than the valid trail bytes; pairs the code page does not define are
    // turned down in add.
    for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
      const char two[2] = {static_cast<char>(lead), static_cast<char>(trail)};
      // The first byte goes in the high half: 0x82 followed by 0xA0 gives the code 0x82A0.
      add(two, 2, (lead << 8) | trail);
    }
  }
  return glyphs;
}

// The resource form the driver reads: four 32-bit words (size, flags, glyph count, run count),
// the runs (first character, glyph count, 32-bit reference left 0), then each run's 32-bit
// glyph handles in run order. A run covers consecutive characters, at most 0xFFFF of them.
std::vector<std::uint8_t> glyphSetResource(const std::map<char16_t, std::uint32_t>& glyphs) {
  std::vector<std::pair<char16_t, std::vector<std::uint32_t>>> runs;
  for (const auto& [c, code] : glyphs) {
    // A gap or a full run starts a new one: the characters 0x41, 0x42 and 0x44 give a run of two
    // from 0x41 and a run of one from 0x44. The cap is needed because the count is stored in 16
    // bits.
    if (runs.empty() || runs.back().first + runs.back().second.size() != c ||
        runs.back().second.size() == 0xFFFF)
      runs.push_back({c, {}});
    runs.back().second.push_back(code);
  }
  std::vector<std::uint8_t> out;
  auto put32 = [&](std::uint32_t v) { pallux::base::appendLe32(out, v); };
  auto put16 = [&](std::uint32_t v) {
    pallux::base::appendLe16(out, static_cast<std::uint16_t>(v));
  };
  constexpr std::uint32_t k16BitHandles = 4;
  // Header, 8 bytes per run and 4 per glyph: two runs with three glyphs make 16 + 16 + 12 = 44
  // bytes. It must match what is written below.
  put32(static_cast<std::uint32_t>(16 + 8 * runs.size() + 4 * glyphs.size()));
  put32(k16BitHandles);
  put32(static_cast<std::uint32_t>(glyphs.size()));
  put32(static_cast<std::uint32_t>(runs.size()));
  for (const auto& r : runs) {
    put16(r.first);
    put16(static_cast<std::uint32_t>(r.second.size()));
    put32(0);
  }
  // A second pass, because all the handles come after the last run entry.
  for (const auto& r : runs)
    for (std::uint32_t code : r.second) put32(code);
  return out;
}

int usage(const char* self) {
  std::fprintf(stderr, "usage: %s fonts FILE.fonts FOLDER | glyphsets FOLDER\n", self);
  // Exit code 2 sets a wrong command line apart from the 1 of a failed build.
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "fonts")
    return FontsReader(argv[2], argv[3]).run() ? 0 : 1;
  if (argc == 3 && std::string(argv[1]) == "glyphsets") {
    const std::string folder = argv[2];
    for (const auto& [cp, name] : {std::pair{932u, "sjis_set.bin"}, {936u, "gb2312_set.bin"}}) {
      const auto glyphs = codePageGlyphs(cp);
      // A set of fewer than 7000 characters counts as a failure, so incomplete code-page tables
      // stop the build instead of giving a resource with missing glyphs.
      if (glyphs.size() < 7000 || !writeFile(folder + "/" + name, glyphSetResource(glyphs))) {
        std::fprintf(stderr, "%s: cannot build the glyph set of code page %u\n", argv[0], cp);
        return 1;
      }
    }
    return 0;
  }
  return usage(argv[0]);
}
