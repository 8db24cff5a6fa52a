/*
 * Turns a font metric record into one contiguous block: the engine's IFIMETRICS, the driver's
 * private area, the family names and the optional font simulations. DeviceFontMetricsLoad checks
 * the record, then IfiMetricsNew runs BuildIfiMetrics twice, first with a null block to learn the
 * size and then on zeroed memory to fill it. Both passes must derive the same size from the same
 * record, because the offsets stored in the block depend on it. Values the record leaves out or
 * gives out of range, such as the average width or the weight, are replaced on the way.
 */
#include "graphics/font/font_metrics.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string_view>

#include "platform/base/codepage.h"
#include "platform/base/muldiv.h"

namespace pallux::render {
namespace {

// The PostScript families a device face may belong to, each with the names applications know
// it by; the first name is the family name offered to the engine.
struct AliasFamily {
  // Matched exactly against the record's face. It need not equal names[0], which is the name that
  // ends up first in the block.
  const char* face;
  const char* const* names;
  std::size_t count;
};

constexpr const char* kTimes[] = {"Times",      "Tms Rmn",         "Times Roman",
                                  "TimesRoman", "TmsRmn",          "Varitimes",
                                  "Dutch",      "Times New Roman", "TimesNewRomanPS"};
constexpr const char* kHelvetica[] = {"Helvetica", "Helv", "Arial", "Swiss"};
constexpr const char* kCourier[] = {"Courier", "Courier New"};
constexpr const char* kHelveticaNarrow[] = {"Helvetica-Narrow", "Helvetica Narrow", "Arial-Narrow",
                                            "Arial Narrow"};
constexpr const char* kPalatino[] = {"Palatino", "Zapf Calligraphic", "Bookman Antiqua",
                                     "Book Antiqua", "ZapfCalligraphic"};
// Here the first name differs from the family's face: a record with the face "Bookman" is offered
// as "ITC Bookman", the name the built-in PostScript substitution list looks for.
constexpr const char* kBookman[] = {"ITC Bookman", "Bookman Old Style", "Bookman"};
constexpr const char* kNewCentury[] = {"NewCenturySchlbk",       "New Century Schoolbook",
                                       "Century Schoolbook",     "NewCenturySchoolBook",
                                       "New Century SchoolBook", "CenturySchoolBook"};
constexpr const char* kAvantGarde[] = {"AvantGarde", "ITC Avant Garde Gothic", "Century Gothic",
                                       "ITC Avant Garde"};
constexpr const char* kZapfChancery[] = {"ZapfChancery", "ITC Zapf Chancery", "Monotype Corsiva"};
constexpr const char* kZapfDingbats[] = {"ZapfDingbats", "ITC Zapf Dingbats", "Monotype Sorts",
                                         "Zapf Dingbats"};

// Takes the count from the array type, so adding an alias to a list needs no second edit.
template <std::size_t N>
constexpr AliasFamily family(const char* face, const char* const (&names)[N]) {
  return AliasFamily{face, names, N};
}

constexpr AliasFamily kAliasFamilies[] = {
    family("Times", kTimes),
    family("Helvetica", kHelvetica),
    family("Courier", kCourier),
    family("Helvetica-Narrow", kHelveticaNarrow),
    family("Palatino", kPalatino),
    family("Bookman", kBookman),
    family("NewCenturySchlbk", kNewCentury),
    family("AvantGarde", kAvantGarde),
    family("ZapfChancery", kZapfChancery),
    family("ZapfDingbats", kZapfDingbats),
};

// The comparison is case-sensitive and covers the whole face. Null means the face has no aliases
// and is offered under its own name.
const AliasFamily* aliasFamilyOf(const char* face) {
  for (const AliasFamily& f : kAliasFamilies)
    if (std::strcmp(f.face, face) == 0) return &f;
  return nullptr;
}

// One ANSI string as UTF-16 (without terminator) into out (when given); returns its length.
std::size_t toWide(const char* text, char16_t* out) {
  // Passing the length without the terminator keeps the closing zero out of the result, so "Helv"
  // counts as 4 and the caller writes the zero itself.
  const int length = static_cast<int>(std::strlen(text));
  if (length == 0) return 0;
  const int needed = MultiByteToWideChar(CP_ACP, 0, text, length, nullptr, 0);
  // Text that can't be converted counts as empty, in the measuring pass as well as in the writing
  // pass.
  if (needed <= 0) return 0;
  if (out != nullptr) MultiByteToWideChar(CP_ACP, 0, text, length, out, needed);
  return static_cast<std::size_t>(needed);
}

char16_t wideOfByte(BYTE byte) {
  const char c = static_cast<char>(byte);
  char16_t wide = 0;
  // A byte that doesn't form one character by itself, such as a lead byte of a double-byte code
  // page, yields 0.
  if (MultiByteToWideChar(CP_ACP, 0, &c, 1, &wide, 1) != 1) return 0;
  return wide;
}

// Narrows to 16 bits without clamping, so scaled lengths must already fit in -32768 to 32767.
FWORD fword(long value) {
  return static_cast<FWORD>(value);
}

// Sizes already divisible by four stay as they are: 42 becomes 44 and 44 stays 44.
DWORD roundUp4(DWORD size) {
  return (size + 3u) & ~3u;
}

}  // namespace

// The block is raw memory from ::operator new, so it has to go back through IfiMetricsFree and not
// through the default deleter.
void IfiBlockDeleter::operator()(IFIMETRICS* block) const {
  IfiMetricsFree(block);
}

// Any class without a meaning of its own falls through to ANSI_CHARSET.
BYTE CharSetOfClass(BYTE charSetClass) {
  if (charSetClass == kCharSetClassSymbol) return SYMBOL_CHARSET;
  if (charSetClass >= kCharSetClassShiftJisFirst && charSetClass <= kCharSetClassShiftJisLast)
    return SHIFTJIS_CHARSET;
  if (charSetClass == kCharSetClassGb2312) return GB2312_CHARSET;
  return ANSI_CHARSET;
}

// Covers more character sets than CharSetOfClass can return; of these, that function yields only
// Shift-JIS and GB2312.
bool IsEastAsianCharSet(BYTE charSet) {
  constexpr BYTE kJohabCharSet = 130;
  return charSet == SHIFTJIS_CHARSET || charSet == HANGEUL_CHARSET || charSet == kJohabCharSet ||
         charSet == GB2312_CHARSET || charSet == CHINESEBIG5_CHARSET;
}

// A weight of 400 is not bold but 401 is, and a slant of either sign counts as italic.
FSHORT FontSelectionFlags(const FontMetricFields& record) {
  FSHORT flags = 0;
  if (record.weight > 400) flags |= FM_SEL_BOLD;
  if (record.slant != 0) flags |= FM_SEL_ITALIC;
  return flags;
}

// Measures and writes with the same code, so both passes agree on the size. When a block is given,
// its dpwszFamilyName and flInfo must already be set, since the first is read and the second is
// only added to.
DWORD FontFamilyAliases(IFIMETRICS* block, const char* faceName) {
  const AliasFamily* aliases = aliasFamilyOf(faceName);
  char16_t* out = nullptr;
  if (block != nullptr) {
    out = reinterpret_cast<char16_t*>(reinterpret_cast<BYTE*>(block) + block->dpwszFamilyName);
    if (aliases != nullptr) block->flInfo |= FM_INFO_FAMILY_EQUIV;
  }
  std::size_t units = 0;
  // Appends one string and its terminator; without an output buffer it only counts. For Courier,
  // "Courier" takes 8 units and "Courier New" 12, and the list's closing zero makes 21 units, or
  // 42 bytes.
  auto add = [&](const char* text) {
    const std::size_t length = toWide(text, out != nullptr ? out + units : nullptr);
    units += length;
    if (out != nullptr) out[units] = 0;
    ++units;
  };
  if (aliases != nullptr) {
    for (std::size_t i = 0; i < aliases->count; ++i) add(aliases->names[i]);
  } else {
    add(faceName);
  }
  if (out != nullptr) out[units] = 0;  // the list's closing zero
  ++units;
  return static_cast<DWORD>(units * sizeof(char16_t));
}

// The limits start reversed, so the first character sets both. Byte 0 enters as U+0000 without a
// conversion, which means wcFirstChar always ends up 0. On code page 1252 the highest character is
// U+2122, from byte 0x99.
void CodePageCharRange(IFIMETRICS* block) {
  char16_t lowest = 0xFFFF;
  char16_t highest = 0;
  for (int byte = 0; byte < 256; ++byte) {
    const char c = static_cast<char>(byte);
    char16_t wide = 0;
    // Lead bytes of a double-byte code page convert to nothing on their own.
    if (byte != 0 && MultiByteToWideChar(CP_ACP, 0, &c, 1, &wide, 1) != 1) continue;
    lowest = std::min(lowest, wide);
    highest = std::max(highest, wide);
  }
  block->wcFirstChar = lowest;
  block->wcLastChar = highest;
}

// Everything before the null check is pure calculation and must stay free of writes to the block.
// The filling pass relies on zeroed memory, because it leaves some bytes alone, such as the
// private face of a font that isn't East Asian.
DWORD BuildIfiMetrics(IFIMETRICS* block, const BYTE* record, int resolution) {
  const FontMetricFields r = FmrDecode(record);
  const bool bitmap = !r.scalable();
  // Lengths of bitmap fonts are stored doubled, so an em of 12 becomes 24. A new length field has
  // to apply the same factor to stay in proportion to the em.
  const int x2 = bitmap ? 2 : 1;
  const BYTE charSet = CharSetOfClass(r.charSetClass);
  const bool eastAsian = charSet == SHIFTJIS_CHARSET || charSet == GB2312_CHARSET;
  const USHORT weight = (r.weight == 0 || r.weight > 1000) ? 400 : r.weight;

  // A simulation is offered only for a style the font lacks. An upright font of weight 400 gets
  // bold, italic and bold italic; an upright one of weight 700 gets italic alone; a slanted one of
  // weight 700 gets none. East Asian fonts get all three in any case.
  const bool simBold = eastAsian || r.weight <= 400;
  const bool simItalic = eastAsian || r.slant == 0;
  const bool simBoldItalic = simBold && simItalic;
  const DWORD simCount = (simBold ? 1 : 0) + (simItalic ? 1 : 0) + (simBoldItalic ? 1 : 0);

  const DWORD namesSize = FontFamilyAliases(nullptr, r.face);
  // The names may end on an odd multiple of two bytes, so the simulations start at the next
  // multiple of four: Courier's 42 bytes of names put them 44 bytes after kIfiNamesOffset.
  const DWORD simOffset = static_cast<DWORD>(kIfiNamesOffset) + roundUp4(namesSize);
  const DWORD size =
      simOffset +
      (simCount != 0 ? static_cast<DWORD>(sizeof(FONTSIM) + simCount * sizeof(FONTDIFF)) : 0);
  if (block == nullptr) return size;

  IFIMETRICS& m = *block;
  m.cjThis = size;
  m.cjIfiExtra = 0;
  m.dpwszFamilyName = static_cast<PTRDIFF>(kIfiNamesOffset);
  m.dpwszFaceName = m.dpwszFamilyName;
  // Style and unique names are the empty string the multi-string closes with.
  m.dpwszStyleName = static_cast<PTRDIFF>(kIfiNamesOffset + namesSize - sizeof(char16_t));
  m.dpwszUniqueName = m.dpwszStyleName;
  m.dpFontSim = simCount != 0 ? static_cast<PTRDIFF>(simOffset) : 0;
  m.lEmbedId = 0;
  m.lItalicAngle = r.slant;
  m.lCharBias = 0;
  m.dpCharSets = 0;

  ULONG info = bitmap ? (FM_INFO_TECH_BITMAP | FM_INFO_1BPP | FM_INFO_RIGHT_HANDED)
                      : (FM_INFO_TECH_OUTLINE_NOT_TRUETYPE | FM_INFO_ARB_XFORMS | FM_INFO_1BPP |
                         FM_INFO_NOT_CONTIGUOUS | FM_INFO_RIGHT_HANDED);
  if (r.fixedPitch()) info |= FM_INFO_CONSTANT_WIDTH | FM_INFO_OPTICALLY_FIXED_PITCH;
  if (eastAsian) {
    info &= ~FM_INFO_CONSTANT_WIDTH;
    info |= FM_INFO_DBCS_FIXED_PITCH | FM_INFO_OPTICALLY_FIXED_PITCH;
  }
  // Has to come before the call below, which ORs its flag into flInfo; storing info afterwards
  // would erase it.
  m.flInfo = info;
  FontFamilyAliases(block, r.face);  // adds FM_INFO_FAMILY_EQUIV for an aliased family

  m.jWinCharSet = charSet;
  // Keeps the family in the high four bits and rebuilds the pitch from the flags byte: 0x12 with
  // the fixed-pitch flag set becomes 0x11.
  m.jWinPitchAndFamily = static_cast<BYTE>((r.pitchAndFamily & 0xF0) + (r.fixedPitch() ? 1 : 2));
  m.usWinWeight = weight;
  m.fsSelection = FontSelectionFlags(r);
  m.fsType = 2;

  m.fwdUnitsPerEm = fword(r.em * x2);
  // The pixels of a one-point em, rounded to the nearest: 600 dpi gives 8 and 300 dpi gives 4.
  m.fwdLowestPPEm = fword(MulDiv(1, resolution, 72));
  m.fwdWinAscender = fword(r.ascent * x2);
  m.fwdWinDescender = fword(r.descent * x2);
  m.fwdMacAscender = m.fwdTypoAscender = fword(r.ascent * x2);
  // The Windows descender above is positive below the baseline, while these two are negative: a
  // descent of 200 is stored as 200 there and as -200 here.
  m.fwdMacDescender = m.fwdTypoDescender = fword(-(r.descent * x2));
  // Takes the part of ascent plus descent that exceeds the em off the base gap. With em 1000,
  // ascent 900, descent 200 and base 150, the gap is 150 - 100 = 50; a negative result becomes 0.
  const long lineGap = (static_cast<long>(r.lineGapBase) - (r.ascent + r.descent - r.em)) * x2;
  m.fwdMacLineGap = m.fwdTypoLineGap = fword(std::max(0L, lineGap));

  long average = r.averageWidth;
  if (average == 0) {
    const int count = r.lastChar - r.firstChar + 1;
    // A record whose last character lies before its first has no range to average.
    if (count > 0) {
      long sum = 0;
      for (int c = r.firstChar; c <= r.lastChar; ++c) sum += r.widths[c];
      // Adding half the count rounds to the nearest: three widths with the sum 851 give (851 + 1)
      // / 3 = 284, where plain division gives 283.
      average = (sum + count / 2) / count;
    }
  }
  m.fwdAveCharWidth = fword(average * x2);
  m.fwdMaxCharInc = fword(r.maximumWidth * x2);
  // Keeps the maximum from falling below the average. This has to precede the font box, which
  // takes its right edge from fwdMaxCharInc.
  if (m.fwdMaxCharInc < m.fwdAveCharWidth) m.fwdMaxCharInc = m.fwdAveCharWidth;
  m.fwdCapHeight = fword(r.capHeight * x2);
  m.fwdXHeight = fword(r.xHeight * x2);

  // Half of the em as stored in either case: a bitmap em of 12 is stored as 24, so the undoubled
  // 12 is already the half.
  const FWORD scriptSize = fword(bitmap ? r.em : r.em / 2);
  m.fwdSubscriptXSize = m.fwdSuperscriptXSize = 0;
  m.fwdSubscriptXOffset = m.fwdSuperscriptXOffset = 0;
  m.fwdSubscriptYSize = m.fwdSuperscriptYSize = scriptSize;
  m.fwdSubscriptYOffset = fword(r.lowerDescent * x2);
  m.fwdSuperscriptYOffset = fword(r.lowerAscent * x2);

  m.fwdUnderscoreSize = r.underlineThickness;
  m.fwdUnderscorePosition = bitmap ? FWORD{10} : r.underlinePosition;
  m.fwdStrikeoutSize = fword(r.underlineThickness * x2);
  m.fwdStrikeoutPosition = fword(bitmap ? -r.xHeight : -(r.xHeight / 2));

  m.chFirstChar = r.firstChar;
  m.chLastChar = r.lastChar;
  m.chDefaultChar = r.defaultChar;
  m.chBreakChar = r.breakChar;
  m.wcDefaultChar = wideOfByte(r.defaultChar);
  m.wcBreakChar = wideOfByte(r.breakChar);
  CodePageCharRange(block);

  m.ptlBaseline = POINTL{1, 0};
  m.ptlAspect = POINTL{resolution, resolution};
  m.ptlCaret = r.slant != 0 ? POINTL{1, 2} : POINTL{0, 1};
  m.rclFontBox = RECTL{0, m.fwdTypoAscender, m.fwdMaxCharInc, m.fwdTypoDescender};
  std::memcpy(m.achVendId, "PxC", 4);
  m.cKerningPairs = 0;
  m.ulPanoseCulture = 0;
  m.panose = PANOSE{};
  m.panose.bSerifStyle = (r.pitchAndFamily & 0xF0) == 0x20 ? PAN_SERIF_NORMAL_SANS : 0;
  // Maps the hundreds to PANOSE weights: 400 gives 5 and 700 gives 8, which is PAN_WEIGHT_BOLD.
  // The range check on the weight keeps the result at 11 or below.
  m.panose.bWeight = static_cast<BYTE>(weight / 100 + 1);
  m.panose.bProportion = r.fixedPitch() ? PAN_PROP_MONOSPACED : 0;
  // Keeps the raw flags with the block so that IfiRecordFlags can still tell bitmap from scalable
  // fonts once the record is gone.
  reinterpret_cast<BYTE*>(block)[kIfiRecordFlagsOffset] = r.flags;

  DeviceFontPrivate* p = IfiPrivate(block);
  for (int i = 0; i < 256; ++i) p->widths[i] = static_cast<std::int16_t>(r.widths[i] * x2);
  p->charSetClass = r.charSetClass;
  p->reserved = r.reserved;
  p->condensed = r.condensed;
  p->emSize = static_cast<std::int16_t>(r.em * x2);
  p->pointSize = static_cast<std::int16_t>(r.pointSize * x2);
  // Copies 64 bytes and drops the decoder's extra terminator. A name that fills its field has no
  // closing zero here, so readers must stop at the field's size.
  std::memcpy(p->name, r.name, sizeof p->name);
  if (eastAsian) std::memcpy(p->face, r.face, sizeof p->face);
  p->sent = 0;
  p->zero = 0;

  if (simCount != 0) {
    BYTE* base = reinterpret_cast<BYTE*>(block) + simOffset;
    FONTSIM sim{};
    // The font's own values, from which each simulation starts. They are taken from the finished
    // block, so changes to weight, widths or caret belong above this point.
    FONTDIFF own{};
    own.bWeight = m.panose.bWeight;
    own.usWinWeight = m.usWinWeight;
    own.fsSelection = m.fsSelection;
    own.fwdAveCharWidth = m.fwdAveCharWidth;
    own.fwdMaxCharInc = m.fwdMaxCharInc;
    own.ptlCaret = m.ptlCaret;
    auto makeBold = [](FONTDIFF& d) {
      d.bWeight = PAN_WEIGHT_BOLD;
      d.usWinWeight = 700;
      d.fsSelection |= FM_SEL_BOLD;
      d.fwdAveCharWidth = static_cast<FWORD>(d.fwdAveCharWidth + 1);
      d.fwdMaxCharInc = static_cast<FWORD>(d.fwdMaxCharInc + 1);
    };
    auto makeItalic = [](FONTDIFF& d) {
      d.fsSelection |= FM_SEL_ITALIC;
      d.ptlCaret = POINTL{1, 3};
    };
    // Offsets count from the start of FONTSIM, not from the block. The first difference follows
    // the header directly and each further one comes sizeof(FONTDIFF) later; put returns the
    // offset it wrote to. A simulation that isn't offered keeps the offset 0.
    PTRDIFF at = sizeof(FONTSIM);
    auto put = [&](const FONTDIFF& d) {
      std::memcpy(base + at, &d, sizeof d);
      at += sizeof(FONTDIFF);
      return at - static_cast<PTRDIFF>(sizeof(FONTDIFF));
    };
    if (simBold) {
      FONTDIFF d = own;
      makeBold(d);
      sim.dpBold = put(d);
    }
    if (simItalic) {
      FONTDIFF d = own;
      makeItalic(d);
      sim.dpItalic = put(d);
    }
    if (simBoldItalic) {
      FONTDIFF d = own;
      makeBold(d);
      makeItalic(d);
      sim.dpBoldItalic = put(d);
    }
    // Written last because its offsets are known only after the differences have been placed.
    std::memcpy(base, &sim, sizeof sim);
  }
  return size;
}

IFIMETRICS* IfiMetricsNew(const BYTE* record, int resolution) {
  const DWORD size = BuildIfiMetrics(nullptr, record, resolution);
  // The nothrow form turns a lack of memory into a null result for the caller instead of an
  // exception.
  void* memory = ::operator new(size, std::nothrow);
  if (memory == nullptr) return nullptr;
  std::memset(memory, 0, size);
  auto* block = static_cast<IFIMETRICS*>(memory);
  BuildIfiMetrics(block, record, resolution);
  return block;
}

IFIMETRICS* DeviceFontMetricsLoad(const BYTE* record, DWORD length, int resolution) {
  // The length test has to come first, since the tag, the version and the later decoding read at
  // fixed offsets up to byte 688.
  if (record == nullptr || length != kFontMetricRecordSize) return nullptr;
  if (std::memcmp(record + fmr::kTag, kFontMetricTag, sizeof kFontMetricTag) != 0) return nullptr;
  if (FmrInt16(record, fmr::kVersion) != kFontMetricVersion) return nullptr;
  return IfiMetricsNew(record, resolution);
}

void IfiMetricsFree(IFIMETRICS* block) {
  ::operator delete(static_cast<void*>(block));
}

}  // namespace pallux::render
