// Writes PCL bitmap soft fonts for the tests: a font descriptor and character definitions
// (plain or run-length rows), with glyphs that FreeType renders from a real font.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <string>
#include <vector>

namespace pallux::installers::testing {

// Builds PCL soft fonts as byte strings for the tests. softFont puts the descriptor first and
// then, for each glyph in the order given, an escape with its code and one with its definition.
// Glyph bitmaps are either a test's own bytes or drawn by FreeType through RenderedFont; both use
// the packed rows of SoftGlyph, from which the plain and the run-length form are written. The
// writers do not check their values, so a test can also describe a font that breaks the format.
struct SoftGlyph {
  int code = 0;
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  int deltaX = 0;  // quarter-dots
  // Rows of ceil(width / 8) bytes, most significant bit first.
  std::vector<std::uint8_t> rows;
};

// The defaults give the 64-byte form, which has no resolution fields and which the tests take as
// 300 dpi.
struct SoftFontHeader {
  int size = 64;   // 64, or 68 with resolutions
  int format = 0;  // 0 or 20
  int baseline = 20;
  int cellWidth = 30;
  int cellHeight = 28;
  int orientation = 0;
  int spacing = 1;
  // The number times 32 plus the letter's place in the alphabet: 8U is 8 * 32 + 21 = 277.
  int symbolSet = 277;
  int pitch = 48;   // quarter-dots
  int height = 96;  // quarter-dots
  int style = 0;
  int strokeWeight = 0;  // signed
  int typeface = 4;
  int typefaceHigh = 0;
  int serif = 0;
  int underlinePosition = 3;
  int underlineThickness = 2;
  int textHeight = 100;
  int textWidth = 40;
  int first = 32;
  int last = 126;
  int capHeight = 18;
  std::string name = "DejaVu Test";
  int xres = 0;
  int yres = 0;
};

// Negative values keep their two's complement, so -1 becomes FF FF. The string does not grow: at +
// 1 must already lie inside it.
inline void putBe16(std::string& s, std::size_t at, int v) {
  s[at] = static_cast<char>((v >> 8) & 0xFF);
  s[at + 1] = static_cast<char>(v & 0xFF);
}

// The fixed offsets need h.size to be at least 64. Bytes not assigned below stay zero.
inline std::string descriptorBytes(const SoftFontHeader& h) {
  std::string d(static_cast<std::size_t>(h.size), '\0');
  putBe16(d, 0, h.size);
  d[2] = static_cast<char>(h.format);
  putBe16(d, 6, h.baseline);
  putBe16(d, 8, h.cellWidth);
  putBe16(d, 10, h.cellHeight);
  d[12] = static_cast<char>(h.orientation);
  d[13] = static_cast<char>(h.spacing);
  putBe16(d, 14, h.symbolSet);
  putBe16(d, 16, h.pitch);
  putBe16(d, 18, h.height);
  d[23] = static_cast<char>(h.style);
  d[24] = static_cast<char>(h.strokeWeight & 0xFF);
  d[25] = static_cast<char>(h.typeface);
  d[26] = static_cast<char>(h.typefaceHigh);
  d[27] = static_cast<char>(h.serif);
  d[30] = static_cast<char>(h.underlinePosition);
  d[31] = static_cast<char>(h.underlineThickness);
  putBe16(d, 32, h.textHeight);
  putBe16(d, 34, h.textWidth);
  putBe16(d, 36, h.first);
  putBe16(d, 38, h.last);
  putBe16(d, 42, h.capHeight);
  std::string name = h.name;
  // The field is exactly 16 bytes, so a longer name is cut and a shorter one padded.
  name.resize(16, ' ');
  d.replace(48, 16, name);
  if (h.size >= 68) {
    putBe16(d, 64, h.xres);
    putBe16(d, 66, h.yres);
  }
  return d;
}

inline std::string fontHeader(const SoftFontHeader& h) {
  const std::string d = descriptorBytes(h);
  return "\x1b)s" + std::to_string(d.size()) + "W" + d;
}

// Run-length rows: repeat byte 0, then white and black runs starting with white.
inline std::string runLengthRows(const SoftGlyph& g) {
  std::string out;
  const std::size_t stride = static_cast<std::size_t>((g.width + 7) / 8);
  for (int y = 0; y < g.height; ++y) {
    out += '\0';
    bool black = false;
    int x = 0;
    // A row that starts black opens with a white run of 0: 0xF0 at width 8 gives 0, 4, 4 after the
    // repeat byte.
    while (x < g.width) {
      int run = 0;
      // A run byte holds at most 255, so 300 white pixels become 255, a black run of 0, then 45.
      while (x + run < g.width && run < 255) {
        const std::uint8_t byte =
            g.rows[static_cast<std::size_t>(y) * stride + static_cast<std::size_t>((x + run) / 8)];
        const bool on = (byte & (0x80 >> ((x + run) % 8))) != 0;
        if (on != black) break;
        ++run;
      }
      out += static_cast<char>(run);
      x += run;
      black = !black;
    }
  }
  return out;
}

inline std::string glyphBytes(const SoftGlyph& g, int cls = 1) {
  std::string raster = cls == 2 ? runLengthRows(g) : std::string(g.rows.begin(), g.rows.end());
  std::string c(16, '\0');
  c[0] = 4;
  c[2] = 14;
  c[3] = static_cast<char>(cls);
  putBe16(c, 6, g.left);
  putBe16(c, 8, g.top);
  putBe16(c, 10, g.width);
  putBe16(c, 12, g.height);
  putBe16(c, 14, g.deltaX);
  // The byte count covers the 16 header bytes and the raster, but not the escape with the code.
  return "\x1b*c" + std::to_string(g.code) + "E\x1b(s" + std::to_string(16 + raster.size()) + "W" +
         c + raster;
}

inline std::string softFont(const SoftFontHeader& h, const std::vector<SoftGlyph>& glyphs,
                            int cls = 1) {
  std::string out = fontHeader(h);
  for (const SoftGlyph& g : glyphs) out += glyphBytes(g, cls);
  return out;
}

// Glyphs of a real font rendered by FreeType at a pixel size, one bit per pixel.
class RenderedFont {
 public:
  explicit RenderedFont(const char* path, int pixels) {
    FT_Init_FreeType(&library_);
    // A failed open leaves face_ null, which ok() reports. Width 0 means the same size as the
    // height.
    if (FT_New_Face(library_, path, 0, &face_) == 0) FT_Set_Pixel_Sizes(face_, 0, pixels);
  }
  ~RenderedFont() {
    if (face_ != nullptr) FT_Done_Face(face_);
    FT_Done_FreeType(library_);
  }
  bool ok() const { return face_ != nullptr; }

  SoftGlyph glyph(char c) const {
    SoftGlyph g;
    g.code = static_cast<unsigned char>(c);
    // On failure only the code is set; the metrics stay 0 and the rows empty.
    if (FT_Load_Char(face_, static_cast<FT_ULong>(static_cast<unsigned char>(c)),
                     FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0)
      return g;
    const FT_GlyphSlot slot = face_->glyph;
    const FT_Bitmap& b = slot->bitmap;
    g.left = slot->bitmap_left;
    g.top = slot->bitmap_top;
    g.width = static_cast<int>(b.width);
    g.height = static_cast<int>(b.rows);
    // The advance is in 1/64 pixel: 1024 >> 6 is 16 pixels, or 64 quarter-dots.
    g.deltaX = static_cast<int>(slot->advance.x >> 6) * 4;
    const std::size_t stride = static_cast<std::size_t>((g.width + 7) / 8);
    // FreeType may pad a row up to its pitch, so only the first stride bytes are taken. They are
    // copied because the next load reuses the slot.
    for (unsigned y = 0; y < b.rows; ++y)
      for (std::size_t x = 0; x < stride; ++x) g.rows.push_back(b.buffer[y * b.pitch + x]);
    return g;
  }

 private:
  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
};

constexpr char kDejaVuSans[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

}  // namespace pallux::installers::testing
