// What the graphics engine and printer drivers share with GDI beyond the plain records of
// windef.h: the GDI objects' handles, character sets, weights and pitch and family, the stretch
// modes, colour adjustment for halftoning and the font types. Values and records only: no calls.
#pragma once

#include "platform/base/wintypes.h"

// Handles of the GDI objects.
struct HDC__;
using HDC = HDC__*;
struct HPALETTE__;
using HPALETTE = HPALETTE__*;
struct HBITMAP__;
using HBITMAP = HBITMAP__*;
struct HBRUSH__;
using HBRUSH = HBRUSH__*;
struct HFONT__;
using HFONT = HFONT__*;
using HGDIOBJ = void*;

// Character sets.
constexpr BYTE ANSI_CHARSET = 0;
constexpr BYTE DEFAULT_CHARSET = 1;
constexpr BYTE SYMBOL_CHARSET = 2;
constexpr BYTE SHIFTJIS_CHARSET = 128;
constexpr BYTE HANGEUL_CHARSET = 129;
constexpr BYTE GB2312_CHARSET = 134;
constexpr BYTE CHINESEBIG5_CHARSET = 136;
constexpr BYTE OEM_CHARSET = 255;

constexpr LONG FW_NORMAL = 400;
constexpr LONG FW_BOLD = 700;

// Pitch and family.
constexpr BYTE FIXED_PITCH = 0x01;
constexpr BYTE VARIABLE_PITCH = 0x02;
constexpr BYTE FF_ROMAN = 0x10;
constexpr BYTE FF_SWISS = 0x20;
constexpr BYTE FF_MODERN = 0x30;

// How a source is fitted to a destination of another size (the stretch modes).
constexpr ULONG BLACKONWHITE = 1;  // shrinking keeps black: the pixels dropped are and-ed in
constexpr ULONG WHITEONBLACK = 2;  // shrinking keeps white: the pixels dropped are or-ed in
constexpr ULONG COLORONCOLOR = 3;  // the pixels dropped are left out
constexpr ULONG HALFTONE = 4;      // averaged, adjusted and halftoned to the device's format

// Colour adjustment for halftoning. Gammas are in ten-thousandths (10000 = 1.0), reference black
// and white in ten-thousandths of full scale; the others from -100 to 100.
struct COLORADJUSTMENT {
  WORD caSize;
  WORD caFlags;
  WORD caIlluminantIndex;
  WORD caRedGamma;
  WORD caGreenGamma;
  WORD caBlueGamma;
  WORD caReferenceBlack;
  WORD caReferenceWhite;
  SHORT caContrast;
  SHORT caBrightness;
  SHORT caColorfulness;
  SHORT caRedGreenTint;
};
static_assert(sizeof(COLORADJUSTMENT) == 24);

// COLORADJUSTMENT.caFlags.
constexpr WORD CA_NEGATIVE = 0x0001;    // the picture is a negative: levels are inverted
constexpr WORD CA_LOG_FILTER = 0x0002;  // a logarithmic curve lightens the dark levels

// COLORADJUSTMENT.caIlluminantIndex: the light the picture is to be seen under.
constexpr WORD ILLUMINANT_DEVICE_DEFAULT = 0;
constexpr WORD ILLUMINANT_A = 1;    // tungsten lamp
constexpr WORD ILLUMINANT_B = 2;    // noon sunlight
constexpr WORD ILLUMINANT_C = 3;    // average daylight
constexpr WORD ILLUMINANT_D50 = 4;  // 5000 K
constexpr WORD ILLUMINANT_D55 = 5;
constexpr WORD ILLUMINANT_D65 = 6;  // standard daylight, the device default
constexpr WORD ILLUMINANT_D75 = 7;
constexpr WORD ILLUMINANT_F2 = 8;  // cool white fluorescent
constexpr WORD ILLUMINANT_MAX_INDEX = ILLUMINANT_F2;

// The ranges the engine accepts.
constexpr WORD RGB_GAMMA_MIN = 2500;
constexpr WORD RGB_GAMMA_MAX = 65000;
constexpr WORD REFERENCE_BLACK_MIN = 0;
constexpr WORD REFERENCE_BLACK_MAX = 4000;
constexpr WORD REFERENCE_WHITE_MIN = 6000;
constexpr WORD REFERENCE_WHITE_MAX = 10000;
constexpr SHORT COLOR_ADJ_MIN = -100;
constexpr SHORT COLOR_ADJ_MAX = 100;

// Font types EnumFontFamiliesEx reports.
constexpr DWORD RASTER_FONTTYPE = 0x0001;
constexpr DWORD DEVICE_FONTTYPE = 0x0002;
constexpr DWORD TRUETYPE_FONTTYPE = 0x0004;
