/*
 * Turns a PCL bitmap soft font into either a metric record or the big-endian printer-disk format
 * with an offset table and unpacked glyph rows. Both converters walk the bytes with a Scanner and
 * load the font header into a Descriptor, which supplies the resolution and code range for the
 * steps that follow. The scanner reports only an escape and its number, so its caller must check
 * the length of the data behind it and skip that data. The two file functions at the end read a
 * font, convert it in memory and write the result only if the conversion succeeded.
 */
#include "installers/pcl/soft_font.h"

#include <cstring>

#include "installers/common/messages.h"
#include "installers/common/text.h"
#include "installers/pcl/res/resource.h"
#include "installers/pcl/tfm.h"
#include "platform/base/bytes.h"
#include "platform/fs/file.h"

namespace pallux::installers {
namespace {

constexpr std::uint8_t kEsc = 0x1B;

// One escape sequence of a soft font.
enum class Escape { kNone, kFontHeader, kCharacter, kCharCode };

// Keeps a reference, so the font bytes must outlive the scanner. pos_ never passes the end, which
// keeps remaining() from wrapping below zero.
class Scanner {
 public:
  explicit Scanner(const std::vector<std::uint8_t>& data) : d_(data) {}

  bool done() const { return pos_ >= d_.size(); }
  std::size_t position() const { return pos_; }
  std::size_t remaining() const { return d_.size() - pos_; }
  const std::uint8_t* here() const { return d_.data() + pos_; }
  void skip(std::size_t n) { pos_ = n > remaining() ? d_.size() : pos_ + n; }

  // The next recognised escape, with its number; kNone at the end. requireStar: a character
  // code counts only as ESC * c n E.
  Escape next(long& number, bool requireStar = false) {
    while (pos_ < d_.size()) {
      if (d_[pos_++] != kEsc) continue;
      if (pos_ >= d_.size()) break;
      const std::uint8_t b1 = d_[pos_++];
      if (pos_ >= d_.size()) break;
      if ((b1 == ')' || b1 == '(') && d_[pos_] == 's') {
        ++pos_;
        // For both W sequences the number is the length of the data that starts at the position
        // left here; next() does not step over it.
        if (readNumber(number) == 'W') return b1 == ')' ? Escape::kFontHeader : Escape::kCharacter;
        continue;
      }
      if (d_[pos_] == 'c' && (!requireStar || b1 == '*')) {
        ++pos_;
        if (readNumber(number) == 'E') return Escape::kCharCode;
      }
    }
    return Escape::kNone;
  }

 private:
  // Decimal digits into a 16-bit value up to the first other byte, which is consumed and
  // returned; 0 when the value is 0 (the sequence is then not recognised).
  int readNumber(long& number) {
    std::uint16_t value = 0;
    int terminator = 0;
    while (pos_ < d_.size()) {
      const std::uint8_t c = d_[pos_++];
      if (c >= '0' && c <= '9') {
        // The cast keeps the low 16 bits, so 65601 reads as 65 and a long run of digits cannot
        // overflow.
        value = static_cast<std::uint16_t>(value * 10 + (c - '0'));
      } else {
        terminator = c;
        break;
      }
    }
    number = value;
    return value == 0 ? 0 : terminator;
  }

  const std::vector<std::uint8_t>& d_;
  std::size_t pos_ = 0;
};

// A font descriptor of 64 or more bytes, with the resolution its lengths are given in.
struct Descriptor {
  std::uint8_t b[68] = {};
  int res = 300;
  std::string name;

  bool read(Scanner& s, long n) {
    if (n < 64 || static_cast<std::size_t>(n) > s.remaining()) return false;
    // At most 68 bytes are kept, but the skip covers all n, so the scanner ends just behind the
    // header whatever its length.
    const std::size_t take = n < 68 ? static_cast<std::size_t>(n) : 68;
    std::memcpy(b, s.here(), take);
    s.skip(static_cast<std::size_t>(n));
    const int size = base::loadBe16(b);
    // Bytes 64 and 65 count as a resolution only if the size word is not 64 and all 68 bytes are
    // present; a stored 0 also means 300.
    if (size == 64 || take < 68) {
      res = 300;
    } else {
      res = base::loadBe16(b + 64) != 0 ? base::loadBe16(b + 64) : 300;
    }
    // Below 300 dpi the em divisor is 0; from 16384 on four times the resolution overflows.
    if (res < 300 || res >= 16384) return false;
    name.assign(reinterpret_cast<const char*>(b + 48), 16);
    name = name.substr(0, name.find('\0'));
    while (!name.empty() && name.back() == ' ') name.pop_back();
    return true;
  }
  int word(std::size_t at) const { return base::loadBe16(b + at); }
  int height() const { return word(18); }
  int strokeWeight() const { return static_cast<std::int8_t>(b[24]); }
  // The height is in quarter dots, and 2 * res does the rounding: height 200 at 300 dpi gives
  // (14400 + 600) / 1200 = 12.
  int pointSize() const { return (height() * 72 + 2 * res) / (4 * res); }
};

// Fills the font-wide fields, with baseline, cell and height values rescaled to 300 dpi. A second
// header in the same font overwrites these fields but not the character widths already stored.
void headerToMetrics(MetricRecord& r, const Descriptor& d) {
  const int res = d.res;
  std::memcpy(r.data(), "PalxPFM", 8);
  PutMetricWord(r, 8, 1);
  std::memset(r.data() + 10, 0, 32);
  std::memcpy(r.data() + 10, d.name.data(), d.name.size() < 16 ? d.name.size() : 16);
  r[74] = 0x40;
  PutMetricWord(r, 75, d.pointSize());
  // Height 400 at 600 dpi gives 100 / 2 = 50. The divisor stays above 0 only because
  // Descriptor::read refuses resolutions below 300.
  PutMetricWord(r, 77, (d.height() / 4) / (res / 300));
  const int baseline = d.word(6);
  PutMetricWord(r, 79, baseline * 300 / res);
  PutMetricWord(r, 81, (d.word(10) - baseline) * 300 / res);
  PutMetricWord(r, 83, d.height() * 300 / (4 * res) - baseline * 300 / res);
  PutMetricWord(r, 85, d.word(42));
  r[93] = 0;
  // Italic comes from the posture bits of the style only (width and structure bits set the
  // style's other bits).
  PutMetricWord(r, 94, d.b[23] & 0x03);
  PutMetricWord(r, 96, PclStrokeWeightToWeight(d.strokeWeight()));
  PutMetricWord(r, 98, d.b[30]);
  PutMetricWord(r, 100, d.b[31]);
  r[102] = static_cast<std::uint8_t>(PclTypefaceToFamily(d.b[25], nullptr));
  PutMetricWord(r, 103, d.word(34) * 300 / (4 * res));
  PutMetricWord(r, 105, d.word(8) * 300 / res);
  r[107] = static_cast<std::uint8_t>(d.word(36) & 0xFF);
  r[108] = static_cast<std::uint8_t>(d.word(38) & 0xFF);
  r[109] = 0x20;
  r[110] = 0x20;
  r[623] = static_cast<std::uint8_t>(SymbolSetClass(d.word(14)));
  r[624] = 0;
  std::memset(r.data() + 625, 0, 64);
  std::memcpy(r.data() + 625, d.name.data(), d.name.size() < 16 ? d.name.size() : 16);
}

// The caller must have checked that 16 bytes are readable at c and that code is at most 255, since
// the code selects one of the 256 width words from offset 111 on.
void characterToMetrics(MetricRecord& r, const std::uint8_t* c, long code, int res) {
  const int top = static_cast<std::int16_t>(base::loadBe16(c + 8));
  const int height = base::loadBe16(c + 12);
  // The width is in quarter dots: 120 at 300 dpi becomes 120 * 300 / 1200 = 30.
  PutMetricWord(r, 111 + 2 * static_cast<std::size_t>(code),
                static_cast<std::int16_t>(base::loadBe16(c + 14)) * 300 / (4 * res));
  // 120, 100 and 112 are the ASCII codes of x, d and p, whose extents above or below the baseline
  // stand for the whole font.
  if (code == 120) PutMetricWord(r, 87, top * 300 / res);
  if (code == 100) PutMetricWord(r, 89, top * 300 / res);
  if (code == 112) PutMetricWord(r, 91, (height - top) * 300 / res);
}

}  // namespace

// Covers stroke weights -7 to 7: 0 gives 400 and 3 gives 700. A value outside that range gives 0.
int PclStrokeWeightToWeight(int w) {
  static const int kWeights[] = {100, 100, 200, 200, 300, 300, 400, 400,
                                 500, 600, 700, 700, 800, 800, 900};
  if (w < -7 || w > 7) return 0;
  return kWeights[w + 7];
}

// The typeface's string holds the family in its first letter and the name from its third character
// on, so "R Book" would give 0x10 and Book. name may be null; otherwise it is cleared first and
// stays empty if the string has no more than two characters.
int PclTypefaceToFamily(int typeface, std::string* name) {
  if (name != nullptr) name->clear();
  const std::string text = LoadText(IDS_TYPEFACE + static_cast<UINT>(typeface & 0xFF));
  if (text.empty()) return 0;
  if (name != nullptr && text.size() > 2) *name = text.substr(2, 63);
  switch (text[0]) {
    case 'D':
    case 'd':
      return 0x50;
    case 'M':
    case 'm':
      return 0x30;
    case 'R':
    case 'r':
      return 0x10;
    case 'S':
    case 's':
      return 0x40;
    case 'W':
    case 'w':
      return 0x20;
    default:
      return 0;
  }
}

// Classes 4 and 2 are the ones SymbolSetName calls ROMAN8 and SYMBOL; every other symbol set falls
// into class 1.
int SymbolSetClass(int symbolSet) {
  if (symbolSet == 277) return 4;
  if (symbolSet == 621) return 2;
  return 1;
}

void SymbolSetName(int symbolSetClass, FontRecord* record) {
  if (record == nullptr) return;
  CopyField(record->symbolSet, symbolSetClass == 2   ? "SYMBOL"
                               : symbolSetClass == 4 ? "ROMAN8"
                                                     : "ROMAN");
}

// Works in one pass, carrying the last character code forward to the character data behind it.
// Each header is applied as soon as it is read, so a false return can leave out and record partly
// changed.
bool SoftFontToMetrics(const std::vector<std::uint8_t>& font, FontRecord& record,
                       MetricRecord& out) {
  out.assign(kFontMetricRecordSize, 0);
  Scanner s(font);
  Descriptor d;
  bool haveDescriptor = false;
  long code = 0;
  long n = 0;
  for (Escape e = s.next(n); e != Escape::kNone; e = s.next(n)) {
    if (e == Escape::kFontHeader) {
      if (!d.read(s, n)) return false;
      // The fallback to the record's present face must come before headerToMetrics, which copies
      // d.name into out.
      if (d.name.empty()) d.name = std::string(FieldText(record.face)).substr(0, 16);
      headerToMetrics(out, d);
      CopyField(record.face, 16, d.name);
      record.pointSize = d.pointSize();
      // Only positive stroke weights are bold; light weights are negative.
      record.bold = d.strokeWeight() > 0 ? 1 : 0;
      haveDescriptor = true;
    } else if (e == Escape::kCharacter) {
      if (n < 16 || static_cast<std::size_t>(n) > s.remaining()) return false;
      // Characters ahead of the first header have no resolution to scale by, so they are skipped
      // unmeasured.
      if (haveDescriptor) characterToMetrics(out, s.here(), code, d.res);
      s.skip(static_cast<std::size_t>(n));
    } else {
      code = n > 255 ? 0 : n;
    }
  }
  if (!haveDescriptor) return false;
  // The header's pitch, also in quarter dots, fills each width that is still 0, whether the font
  // lacks the code or gives it no width.
  const int pitch = d.word(16) * 300 / (4 * d.res);
  for (std::size_t i = 0; i < 256; ++i) {
    if (out[111 + 2 * i] == 0 && out[112 + 2 * i] == 0) PutMetricWord(out, 111 + 2 * i, pitch);
  }
  return true;
}

// Scans for the header, then if necessary for the code range, then for the glyphs. Glyphs are
// appended to out while their offsets are patched into the table near its start. After a false
// return out may be half built.
bool SoftFontToDiskFont(const std::vector<std::uint8_t>& font, FontRecord& record,
                        std::vector<std::uint8_t>& out) {
  constexpr int kMaxWidth = 2048;
  Scanner s(font);
  Descriptor d;
  long n = 0;
  Escape e = s.next(n);
  while (e != Escape::kNone && e != Escape::kFontHeader) e = s.next(n);
  if (e != Escape::kFontHeader || !d.read(s, n)) return false;
  const std::size_t afterHeader = s.position();
  CopyField(record.face, 16, d.name);

  int first = d.word(36);
  int last = d.word(38);
  if (last - first + 1 <= 1) {
    Scanner scan(font);
    int found = -1;
    int firstFound = -1;
    // This scan runs through header and raster bytes without skipping them, so it asks for the
    // stricter ESC * c form.
    for (Escape c = scan.next(n, true); c != Escape::kNone; c = scan.next(n, true)) {
      if (c != Escape::kCharCode || n > 255) continue;
      if (firstFound < 0) firstFound = static_cast<int>(n);
      found = static_cast<int>(n);
    }
    if (found < 0) return false;
    // last is the code that comes last in the file. With a header range of 0 to 0 and codes 33 to
    // 126 in order, the range becomes 32 to 126; a first code other than 0 is kept.
    last = found;
    if (first == 0) first = firstFound - 1 < 0 ? 0 : firstFound - 1;
  }
  if (first > last || last > 255) return false;
  const int count = last - first + 1;

  out.assign(74, 0);
  // h is valid only until out grows, so every field written through it must be set before the
  // resize below.
  std::uint8_t* h = out.data();
  base::storeBe32(h, 20);
  base::storeBe16(h + 8, 74);
  base::storeBe16(h + 12, 256);
  base::storeBe16(h + 14, first);
  base::storeBe16(h + 16, last);
  base::storeBe16(h + 18, d.word(8));
  base::storeBe16(h + 20, d.word(10));
  base::storeBe16(h + 22, d.word(6));
  base::storeBe16(h + 24, 9);
  base::storeBe16(h + 26, static_cast<std::uint16_t>(-7));
  base::storeBe16(h + 28, d.word(8));
  base::storeBe16(h + 30, d.word(10));
  h[32] = d.b[12];
  h[33] = d.b[13];
  base::storeBe16(h + 34, d.word(14));
  base::storeBe16(h + 36, d.word(16));
  base::storeBe16(h + 40, d.word(18));
  h[48] = d.b[24];
  h[49] = d.b[25];
  h[50] = d.b[26];
  h[51] = d.b[27];
  base::storeBe16(h + 52, d.word(34));
  base::storeBe16(h + 54, d.word(32));
  base::storeBe16(h + 58, 970);
  const bool short64 = d.word(0) == 64;
  base::storeBe16(h + 70, short64 ? 300 : (d.word(64) != 0 ? d.word(64) : 300));
  base::storeBe16(h + 72, short64 ? 300 : (d.word(66) != 0 ? d.word(66) : 300));
  // One four-byte offset per code follows the 74-byte header, and 0 marks a code without a glyph.
  // With first 32, code 65 has its entry at 74 + 4 * 33 = 206.
  const std::size_t table = out.size();
  out.resize(table + 4 * static_cast<std::size_t>(count), 0);
  out.push_back(0);
  out.push_back(16);
  std::uint8_t name[16] = {};
  std::memcpy(name, d.name.data(), d.name.size() < 16 ? d.name.size() : 16);
  out.insert(out.end(), name, name + 16);

  Scanner glyphs(font);
  glyphs.skip(afterHeader);
  long code = 0;
  for (Escape c = glyphs.next(n); c != Escape::kNone; c = glyphs.next(n)) {
    if (c == Escape::kCharCode) {
      code = n;
      continue;
    }
    if (c != Escape::kCharacter) continue;
    if (n < 16 || static_cast<std::size_t>(n) > glyphs.remaining()) return false;
    const std::uint8_t* cd = glyphs.here();
    const std::uint8_t* raster = cd + 16;
    const std::size_t rasterSize = static_cast<std::size_t>(n) - 16;
    // The skip comes before the range test so that ignored characters are passed too. cd and
    // raster stay valid as out grows because they point into font.
    glyphs.skip(static_cast<std::size_t>(n));
    // Only codes of the offset table get a glyph.
    if (code < first || code > last) continue;
    const int cls = cd[3];
    const int width = base::loadBe16(cd + 10);
    const int height = base::loadBe16(cd + 12);
    if (width > kMaxWidth || (cls != 1 && cls != 2)) return false;
    // Must precede the insert, while out.size() is still the glyph's start. If a code occurs
    // twice, the later offset replaces the earlier one.
    base::storeBe32(out.data() + table + 4 * static_cast<std::size_t>(code - first),
                    static_cast<std::uint32_t>(out.size()));
    const std::uint8_t header[12] = {cd[6],  cd[7],  cd[8],  cd[9],  12,     1,
                                     cd[12], cd[13], cd[10], cd[11], cd[14], cd[15]};
    out.insert(out.end(), header, header + 12);
    // Output rows are padded to 16 bits and source rows to 8: width 17 takes 4 bytes out and 3 in,
    // so a source row fits into row.
    const std::size_t outRow = 2 * static_cast<std::size_t>((width + 15) / 16);
    const std::size_t srcRow = static_cast<std::size_t>((width + 7) / 8);
    std::size_t at = 0;
    int rows = 0;
    std::vector<std::uint8_t> row(outRow);
    while (rows < height) {
      std::fill(row.begin(), row.end(), 0);
      int repeat = 0;
      if (cls == 1) {
        if (srcRow > rasterSize - at) return false;
        // A character of width 0 (a blank) has rows of no bytes.
        if (srcRow != 0) std::memcpy(row.data(), raster + at, srcRow);
        at += srcRow;
      } else {
        if (at >= rasterSize) return false;
        // A class 2 row is a repeat count and then run lengths, alternately white and black,
        // starting with white. For width 8 the bytes 1, 2, 3, 3 set bits 2 to 4, giving 0x38, and
        // the row is written twice. A run of 0 only switches the colour.
        repeat = raster[at++];
        int x = 0;
        bool black = false;
        while (x < width) {
          if (at >= rasterSize) return false;
          const int run = raster[at++];
          if (run > width - x) return false;  // runs must stay inside the width
          if (black)
            for (int i = x; i < x + run; ++i)
              row[static_cast<std::size_t>(i / 8)] |= 0x80 >> (i % 8);
          x += run;
          black = !black;
        }
      }
      for (int k = 0; k <= repeat && rows < height; ++k, ++rows)
        out.insert(out.end(), row.begin(), row.end());
    }
  }
  // The total is known only now, and out.data() is fetched again because h no longer points into
  // out.
  base::storeBe32(out.data() + 4, static_cast<std::uint32_t>(out.size()));
  return true;
}

// The font is read before the mode is examined, so an unreadable file gives 0 in every mode. In
// mode 0 the record's fields have already changed if the final write fails.
int PclFontToMetricFile(FontRecord* record, const char* metricPath, int mode) {
  if (record == nullptr || metricPath == nullptr) return 0;
  std::vector<std::uint8_t> font;
  if (!ReadWholeFile(std::string(FieldText(record->file)).c_str(), font)) return 0;
  if (mode == 1) return TfmFromCatalogEntry(record->catalogIndex, metricPath);
  if (mode != 0) return 1;
  MetricRecord metrics;
  if (!SoftFontToMetrics(font, *record, metrics)) return 0;
  return WriteWholeFile(metricPath, metrics) ? 1 : 0;
}

// The mode is settled before the pointers are checked, so modes 2 and up return 1 even with null
// arguments.
int PclFontToDiskFont(const char* outputPath, FontRecord* record, int mode) {
  if (mode == 1) return 0;
  if (mode >= 2) return 1;
  if (record == nullptr || outputPath == nullptr) return 0;
  std::vector<std::uint8_t> font;
  if (!ReadWholeFile(std::string(FieldText(record->file)).c_str(), font)) return 0;
  std::vector<std::uint8_t> disk;
  if (!SoftFontToDiskFont(font, *record, disk)) return 0;
  return WriteWholeFile(outputPath, disk) ? 1 : 0;
}

}  // namespace pallux::installers
