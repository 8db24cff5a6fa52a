// The font records of the driver interface: the metrics a driver reports for a device font
// (IFIMETRICS with its PANOSE classification), the simulations the engine may apply to it
// (FONTSIM and FONTDIFF) and the FM_ flag values these records carry. They are laid out as
// the interface documents them, with 32-bit offsets (PTRDIFF) from the start of the record.
#pragma once

#include <cstddef>

#include "platform/base/gdidef.h"
#include "platform/base/windef.h"
#include "platform/base/wintypes.h"

using FWORD = SHORT;
using FSHORT = USHORT;
using PTRDIFF = LONG;

// IFIMETRICS.flInfo.
constexpr ULONG FM_INFO_TECH_TRUETYPE = 0x00000001;
constexpr ULONG FM_INFO_TECH_BITMAP = 0x00000002;
constexpr ULONG FM_INFO_TECH_STROKE = 0x00000004;
constexpr ULONG FM_INFO_TECH_OUTLINE_NOT_TRUETYPE = 0x00000008;
constexpr ULONG FM_INFO_ARB_XFORMS = 0x00000010;
constexpr ULONG FM_INFO_1BPP = 0x00000020;
constexpr ULONG FM_INFO_4BPP = 0x00000040;
constexpr ULONG FM_INFO_8BPP = 0x00000080;
constexpr ULONG FM_INFO_16BPP = 0x00000100;
constexpr ULONG FM_INFO_24BPP = 0x00000200;
constexpr ULONG FM_INFO_32BPP = 0x00000400;
constexpr ULONG FM_INFO_INTEGER_WIDTH = 0x00000800;
constexpr ULONG FM_INFO_CONSTANT_WIDTH = 0x00001000;
constexpr ULONG FM_INFO_NOT_CONTIGUOUS = 0x00002000;
constexpr ULONG FM_INFO_TECH_MM = 0x00004000;
constexpr ULONG FM_INFO_RETURNS_OUTLINES = 0x00008000;
constexpr ULONG FM_INFO_RETURNS_STROKES = 0x00010000;
constexpr ULONG FM_INFO_RETURNS_BITMAPS = 0x00020000;
constexpr ULONG FM_INFO_DSIG = 0x00040000;
constexpr ULONG FM_INFO_RIGHT_HANDED = 0x00080000;
constexpr ULONG FM_INFO_INTEGRAL_SCALING = 0x00100000;
constexpr ULONG FM_INFO_90DEGREE_ROTATIONS = 0x00200000;
constexpr ULONG FM_INFO_OPTICALLY_FIXED_PITCH = 0x00400000;
constexpr ULONG FM_INFO_DO_NOT_ENUMERATE = 0x00800000;
constexpr ULONG FM_INFO_ISOTROPIC_SCALING_ONLY = 0x01000000;
constexpr ULONG FM_INFO_ANISOTROPIC_SCALING_ONLY = 0x02000000;
constexpr ULONG FM_INFO_TECH_CFF = 0x04000000;
constexpr ULONG FM_INFO_FAMILY_EQUIV = 0x08000000;
constexpr ULONG FM_INFO_DBCS_FIXED_PITCH = 0x10000000;
constexpr ULONG FM_INFO_NONNEGATIVE_AC = 0x20000000;
constexpr ULONG FM_INFO_IGNORE_TC_RA_ABLE = 0x40000000;
constexpr ULONG FM_INFO_TECH_TYPE1 = 0x80000000;

// IFIMETRICS.fsSelection and FONTDIFF.fsSelection.
constexpr FSHORT FM_SEL_ITALIC = 0x0001;
constexpr FSHORT FM_SEL_UNDERSCORE = 0x0002;
constexpr FSHORT FM_SEL_NEGATIVE = 0x0004;
constexpr FSHORT FM_SEL_OUTLINED = 0x0008;
constexpr FSHORT FM_SEL_STRIKEOUT = 0x0010;
constexpr FSHORT FM_SEL_BOLD = 0x0020;
constexpr FSHORT FM_SEL_REGULAR = 0x0040;

// PANOSE bWeight values a driver uses for simulations.
constexpr BYTE PAN_WEIGHT_BOLD = 8;
// PANOSE bProportion of a fixed-pitch face, bSerifStyle of a sans-serif one.
constexpr BYTE PAN_PROP_MONOSPACED = 9;
constexpr BYTE PAN_SERIF_NORMAL_SANS = 11;

struct PANOSE {
  BYTE bFamilyType;
  BYTE bSerifStyle;
  BYTE bWeight;
  BYTE bProportion;
  BYTE bContrast;
  BYTE bStrokeVariation;
  BYTE bArmStyle;
  BYTE bLetterform;
  BYTE bMidline;
  BYTE bXHeight;
};
static_assert(sizeof(PANOSE) == 10);

struct IFIMETRICS {
  ULONG cjThis;
  ULONG cjIfiExtra;
  PTRDIFF dpwszFamilyName;
  PTRDIFF dpwszStyleName;
  PTRDIFF dpwszFaceName;
  PTRDIFF dpwszUniqueName;
  PTRDIFF dpFontSim;
  LONG lEmbedId;
  LONG lItalicAngle;
  LONG lCharBias;
  PTRDIFF dpCharSets;
  BYTE jWinCharSet;
  BYTE jWinPitchAndFamily;
  USHORT usWinWeight;
  ULONG flInfo;
  USHORT fsSelection;
  USHORT fsType;
  FWORD fwdUnitsPerEm;
  FWORD fwdLowestPPEm;
  FWORD fwdWinAscender;
  FWORD fwdWinDescender;
  FWORD fwdMacAscender;
  FWORD fwdMacDescender;
  FWORD fwdMacLineGap;
  FWORD fwdTypoAscender;
  FWORD fwdTypoDescender;
  FWORD fwdTypoLineGap;
  FWORD fwdAveCharWidth;
  FWORD fwdMaxCharInc;
  FWORD fwdCapHeight;
  FWORD fwdXHeight;
  FWORD fwdSubscriptXSize;
  FWORD fwdSubscriptYSize;
  FWORD fwdSubscriptXOffset;
  FWORD fwdSubscriptYOffset;
  FWORD fwdSuperscriptXSize;
  FWORD fwdSuperscriptYSize;
  FWORD fwdSuperscriptXOffset;
  FWORD fwdSuperscriptYOffset;
  FWORD fwdUnderscoreSize;
  FWORD fwdUnderscorePosition;
  FWORD fwdStrikeoutSize;
  FWORD fwdStrikeoutPosition;
  BYTE chFirstChar;
  BYTE chLastChar;
  BYTE chDefaultChar;
  BYTE chBreakChar;
  WCHAR wcFirstChar;
  WCHAR wcLastChar;
  WCHAR wcDefaultChar;
  WCHAR wcBreakChar;
  POINTL ptlBaseline;
  POINTL ptlAspect;
  POINTL ptlCaret;
  RECTL rclFontBox;
  BYTE achVendId[4];
  ULONG cKerningPairs;
  ULONG ulPanoseCulture;
  PANOSE panose;
  // Two bytes of padding follow the classification; drivers may keep a byte of their own there.
};
static_assert(sizeof(IFIMETRICS) == 184);
static_assert(offsetof(IFIMETRICS, jWinCharSet) == 44);
static_assert(offsetof(IFIMETRICS, flInfo) == 48);
static_assert(offsetof(IFIMETRICS, fwdUnitsPerEm) == 56);
static_assert(offsetof(IFIMETRICS, chFirstChar) == 108);
static_assert(offsetof(IFIMETRICS, ptlBaseline) == 120);
static_assert(offsetof(IFIMETRICS, rclFontBox) == 144);
static_assert(offsetof(IFIMETRICS, panose) == 172);

// Offsets from the start of the FONTSIM record to each simulation's FONTDIFF, 0 when absent.
struct FONTSIM {
  PTRDIFF dpBold;
  PTRDIFF dpItalic;
  PTRDIFF dpBoldItalic;
};
static_assert(sizeof(FONTSIM) == 12);

struct FONTDIFF {
  BYTE jReserved1;
  BYTE jReserved2;
  BYTE jReserved3;
  BYTE bWeight;
  USHORT usWinWeight;
  FSHORT fsSelection;
  FWORD fwdAveCharWidth;
  FWORD fwdMaxCharInc;
  POINTL ptlCaret;
};
static_assert(sizeof(FONTDIFF) == 20);
static_assert(offsetof(FONTDIFF, ptlCaret) == 12);
