// The fixed commands of the PCL5 stream the driver sends, as they go to the printer. The
// commands with values are built by the writers (pcl5.h, hpgl2.h).
#pragma once

#include <string_view>

namespace pallux::render::pcl5 {

using namespace std::string_view_literals;

// Job control.
constexpr auto kReset =
    "\x1B"
    "E"sv;
constexpr auto kRasterPresentationLogical = "\x1B*r0F"sv;
// The maker's tray map switch, sent before the first page's setup.
constexpr auto kTrayMapOn = "\x1B|x200J"sv;

// Pages: a form feed, and one the printer's page counter skips (PKaz models).
constexpr auto kFormFeed = "\x0C"sv;
constexpr auto kUncountedFormFeed = "\x1B|x901J\x0C\x1B|x900J"sv;

// HP-GL/2 on and off: entered with its own pen position (0) or with the PCL cursor (1); left
// with the PCL cursor where it was (0) or moved to the pen (1).
constexpr auto kEnterHpgl2 = "\x1B%0B"sv;
constexpr auto kEnterHpgl2AtCursor = "\x1B%1B"sv;
constexpr auto kLeaveHpgl2 = "\x1B%0A"sv;
constexpr auto kLeaveHpgl2AtPen = "\x1B%1A"sv;

// Transparency, pixel placement, raster graphics (the reset: both transparencies transparent,
// raster data uncompressed).
constexpr auto kSourceTransparent = "\x1B*v0N"sv;
constexpr auto kSourceOpaque = "\x1B*v1N"sv;
constexpr auto kPatternOpaque = "\x1B*v1O"sv;
constexpr auto kPixelPlacementGrid = "\x1B*lR"sv;
constexpr auto kDrawingModesReset = "\x1B*v0o0N\x1B*b0M"sv;
constexpr auto kRasterStartAtCursor = "\x1B*r1A"sv;
constexpr auto kRasterEnd = "\x1B*rB"sv;

// Fonts: the built-in font a page returns to before its soft fonts are deleted.
constexpr auto kDefaultFont = "\x1B(19U\x1B(s1p4101T"sv;
constexpr auto kDeleteTemporaryFonts = "\x1B*c1F"sv;
constexpr auto kTransparentPrintOne = "\x1B&p1X"sv;
constexpr auto kTextPathVertical = "\x1B&c-1T"sv;
constexpr auto kTextPathHorizontal = "\x1B&c0T"sv;

// HP-GL/2 labels end at ETX.
constexpr char kLabelTerminator = '\x03';

// Pattern selection values of ESC "*v#T".
constexpr int kPatternSolidBlack = 0;
constexpr int kPatternWhite = 1;
constexpr int kPatternUser = 4;

// The block limit of PCL binary data (characters, headers).
constexpr int kBlockLimit = 32767;

}  // namespace pallux::render::pcl5
