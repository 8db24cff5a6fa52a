// Brush colours and patterns. The printers have one ink: a colour becomes a gray level, and
// grays other than black and white, hatches and pattern brushes become one-bit patterns that
// the printer tiles. What was last sent is remembered so that it is not sent again.
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "graphics/draw/draw.h"
#include "graphics/draw/draw_internal.h"
#include "graphics/gray/gray.h"
#include "graphics/output/writer.h"
#include "graphics/pcl5/hpgl2.h"
#include "graphics/pcl5/pcl5.h"
#include "graphics/pcl5/pcl5_codes.h"
#include "graphics/pclxl/pclxl.h"
#include "graphics/postscript/ps_writer.h"

namespace pallux::render {
namespace {


using draw::kBlack;
using draw::kWhite;
// The cache value of a pattern: its first colour with the top byte set, never a plain colour.
constexpr DWORD kPatternTag = 0xFF000000;
// Gray cells and brush patterns are both defined under this id, so each definition takes the place
// of the one before.
constexpr int kPclPatternId = 1;
// Pen and brush patterns are both sent under this id.
constexpr SHORT kXlPatternId = 100;
constexpr BYTE kXlColorSpaceGray = 1;
constexpr BYTE kXlPersistencePage = 2;

// Each row is one byte repeated four times; 0 bits are the hatch lines.
constexpr BYTE kHatchRowBytes[6][8] = {
    {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0xFF, 0xFF, 0xFF},  // horizontal
    {0xF7, 0xF7, 0xF7, 0xF7, 0xF7, 0xF7, 0xF7, 0xF7},  // vertical
    {0x7F, 0xBF, 0xDF, 0xEF, 0xF7, 0xFB, 0xFD, 0xFE},  // forward diagonal
    {0xFE, 0xFD, 0xFB, 0xF7, 0xEF, 0xDF, 0xBF, 0x7F},  // backward diagonal
    {0xF7, 0xF7, 0xF7, 0xF7, 0x00, 0xF7, 0xF7, 0xF7},  // cross
    {0x7F, 0xBE, 0xDD, 0xEB, 0xF7, 0xEB, 0xDD, 0xBE},  // diagonal cross
};

// Spreads the hatch bytes to full rows: bytes 0 to 3 of a row set come from entry 0, bytes 4 to 7
// from entry 1. The index i / 4 stays inside the eight entries only while kHatchBytes is at most
// 32.
struct HatchTable {
  BYTE rows[6][kHatchBytes];
  HatchTable() : rows{} {
    for (int h = 0; h < 6; ++h)
      for (int i = 0; i < kHatchBytes; ++i) rows[h][i] = kHatchRowBytes[h][i / 4];
  }
};

enum class Target { PostScript, Pcl5, Hpgl2, PclXl };

Target targetOf(WORD mode) {
  // The order decides when several bits are set: PCL XL goes before PostScript, and PostScript
  // before HP-GL/2. With none of them the target is plain PCL, where the same word also serves as
  // the language bits for patternResolution.
  if ((mode & kModePclXl) != 0) return Target::PclXl;
  if ((mode & kModePostScript) != 0) return Target::PostScript;
  if ((mode & kModeHpgl2) != 0) return Target::Hpgl2;
  return Target::Pcl5;
}

// The lowest byte is passed first, as red in a Windows colour value. The top byte is dropped, so a
// tag there doesn't change the gray.
BYTE grayOf(const PDEV* pdev, DWORD color) {
  return RgbToGray(pdev, static_cast<BYTE>(color), static_cast<BYTE>(color >> 8),
                   static_cast<BYTE>(color >> 16));
}

bool isBlackOrWhite(DWORD color) {
  return color == kBlack || color == kWhite;
}

// ---- What the stream was last sent: the brush entry for PostScript and PCL, the pen and fill
// entries for HP-GL/2 and PCL XL, in the language's own state.

DrawnState& drawnOf(PDEV* pdev, Target target) {
  // PCL and HP-GL/2 share one state but use different entries in it, brush for the first, pen and
  // fill for the second. A colour stored for one leaves the other's entry alone.
  switch (target) {
    case Target::PostScript:
      return pdev->ps.drawn;
    case Target::PclXl:
      return pdev->xl.drawn;
    case Target::Pcl5:
    case Target::Hpgl2:
      break;
  }
  return pdev->pcl5.drawn;
}

// An entry counts only while its invalid flag is 0. A set flag forces the next request out even
// when the value is equal.
bool cacheHolds(const DrawnState& drawn, Target target, int isPen, DWORD value) {
  switch (target) {
    case Target::PostScript:
    case Target::Pcl5:
      return drawn.brushInvalid == 0 && drawn.brush == value;
    case Target::Hpgl2:
      if (isPen) return drawn.penInvalid == 0 && drawn.pen == value;
      return drawn.fillInvalid == 0 && drawn.fill == value;
    case Target::PclXl:
      if (isPen) return drawn.penInvalid == 0 && drawn.pen == value;
      // A PCL XL fill depends on two flags, and cacheStore clears both. Clearing just fillInvalid
      // would leave the entry unusable as long as brushInvalid is set.
      return drawn.fillInvalid == 0 && drawn.brushInvalid == 0 && drawn.fill == value;
  }
  return false;
}

void cacheStore(DrawnState& drawn, Target target, int isPen, DWORD value) {
  switch (target) {
    case Target::PostScript:
    case Target::Pcl5:
      drawn.brush = value;
      drawn.brushInvalid = 0;
      break;
    case Target::Hpgl2:
    case Target::PclXl:
      if (isPen) {
        drawn.pen = value;
        drawn.penInvalid = 0;
      } else {
        drawn.fill = value;
        drawn.fillInvalid = 0;
        if (target == Target::PclXl) drawn.brushInvalid = 0;
      }
      break;
  }
}

// The cached value of a pattern carries only its first colour, so patterns that share it are told
// apart by their bytes here. The size is compared first, which keeps memcmp inside the stored
// copy.
bool patternCached(const DrawnState& drawn, const BYTE* bits, DWORD size) {
  return drawn.pattern != nullptr && drawn.patternSize == size &&
         std::memcmp(drawn.pattern.get(), bits, size) == 0;
}

void rememberPattern(DrawnState& drawn, const BYTE* bits, DWORD size) {
  // An empty pattern still gets one byte, because patternCached takes a null pointer as nothing
  // remembered.
  std::unique_ptr<BYTE[]> copy(new (std::nothrow) BYTE[size > 0 ? size : 1]);
  if (copy == nullptr) {
    // Without the copy nothing can be matched later.
    drawn.pattern.reset();
    drawn.patternSize = 0;
    return;
  }
  if (size > 0) std::memcpy(copy.get(), bits, size);
  drawn.pattern = std::move(copy);
  drawn.patternSize = size;
}

// ---- Pattern buffers.

struct PatternBuffer {
  // Header and bits lie in one block, the layout RealizedBrushBits works on. Pointers from head()
  // and bits() go stale once makeBuffer assigns the storage again.
  std::vector<BYTE> storage;
  RealizedBrush* head() { return reinterpret_cast<RealizedBrush*>(storage.data()); }
  BYTE* bits() { return RealizedBrushBits(head()); }
};

// Turns a failed allocation into false so that the callers can return 0. The block starts zeroed,
// header included, so width and height are 0 until a brush header is copied in.
bool makeBuffer(PatternBuffer& buffer, LONG width, LONG height) {
  const DWORD size = RealizedBrushBitsSize(width, height);
  try {
    buffer.storage.assign(sizeof(RealizedBrush) + size, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// Rounds up to whole bytes: 8 pixels take 1 byte, 9 take 2. Rows are not padded any further, while
// RealizedBrushBitsSize may add one byte to the total.
int rowBytes(LONG width) {
  return static_cast<int>((width + 7) / 8);
}

// The brush's pixels with 1 for white: black and white brushes as their colours say, every
// other brush dithered from the grays of its two colours.
bool lightMask(PDEV* pdev, const RealizedBrush* brush, PatternBuffer& out) {
  if (!makeBuffer(out, brush->width, brush->height)) return false;
  // One colour other than black or white is enough to need the dither; the branch below can work
  // on whole bytes.
  if (!isBlackOrWhite(brush->firstColor) || !isBlackOrWhite(brush->secondColor))
    return PatternDither8bpp(pdev, brush, out.head()) != 0;
  *out.head() = *brush;
  // Each mask says what the 0 bits or the 1 bits turn into. With white first and black second,
  // zeroBits is 0xFF and oneBits 0x00, so 0xF7 becomes 0x08; with black first and white second the
  // byte stays 0xF7.
  const BYTE zeroBits = brush->firstColor == kWhite ? 0xFF : 0x00;
  const BYTE oneBits = brush->secondColor == kWhite ? 0xFF : 0x00;
  const BYTE* in = RealizedBrushBits(brush);
  const DWORD size = RealizedBrushBitsSize(brush->width, brush->height);
  for (DWORD i = 0; i < size; ++i)
    out.bits()[i] = static_cast<BYTE>((in[i] & oneBits) | (~in[i] & zeroBits));
  return true;
}

// PCL5E and later give a pattern its resolution: the job's.
std::optional<WORD> patternResolution(const PDEV* pdev, WORD pdl) {
  if ((pdl & draw::kPdlBitPcl5e) == 0) return std::nullopt;
  return static_cast<WORD>(draw::PrintQuality(pdev));
}

void pclSetTransparency(PDEV* pdev) {
  // A nonzero patternTransparency means that the opaque setting has already been sent, so the
  // command goes out once until the flag is cleared.
  if (pdev->pcl5.drawn.patternTransparency != 0) return;
  Pcl5PatternOpaque(pdev);
  pdev->pcl5.drawn.patternTransparency = 1;
}

// ---- Colours per language.

// The pen or the fills take the raster fill just defined.
void useRasterFill(PDEV* pdev, int index, int isPen) {
  if (isPen)
    HpglPenRasterFill(pdev, index);
  else
    HpglFillRasterFill(pdev, index);
}

// Switches to HP-GL/2 before any command. Gray 255 and 0 have commands of their own; each level
// between them is defined as an 8 by 8 raster fill and then selected for the pen or the fills.
void hpglColor(PDEV* pdev, DWORD color, BYTE gray, int isPen) {
  Pcl5UseHpgl2(pdev, pdev->pcl5);
  if (gray == 255) {
    if (isPen)
      HpglPenWhite(pdev);
    else
      HpglFillWhite(pdev);
    return;
  }
  if (gray == 0) {
    if (isPen)
      HpglPenSolid(pdev);
    else
      HpglFillSolid(pdev);
    return;
  }
  // Pen and fill have separate raster fill numbers, so defining one doesn't change the other.
  // hpglPattern uses the same pair.
  const int index = isPen ? 2 : 1;
  BYTE cell[8][8];
  DWORD cellSize = sizeof cell;
  MakeGrayPattern8x8(pdev, color, nullptr, &cell[0][0], &cellSize);
  HpglRasterFillDefinition(pdev, index, 8, 8, &cell[0][0]);
  useRasterFill(pdev, index, isPen);
}

void xlColor(PDEV* pdev, BYTE gray, int isPen) {
  XlSetColorSpace(pdev, kXlColorSpaceGray);
  // A colour replaces a pattern in the printer: the entry no longer names the pattern sent.
  DrawnState& drawn = pdev->xl.drawn;
  // The flag matters most when EmitBrushColor is called with remember 0: the entry then keeps its
  // pattern value, and without the flag the next request for that pattern would be taken as
  // already sent.
  if (isPen) {
    XlSetPenGray(pdev, gray);
    if ((drawn.pen & kPatternTag) == kPatternTag) drawn.penInvalid = 1;
  } else {
    XlSetBrushGray(pdev, gray);
    if ((drawn.fill & kPatternTag) == kPatternTag) drawn.fillInvalid = 1;
    // A real brush is set again, so the next null brush request has to be sent.
    pdev->xl.nullBrush = 0;
  }
  XlSetPaintTxMode(pdev, 0);
  drawn.patternTransparency = 1;
}

void pclColor(PDEV* pdev, DWORD color, BYTE gray, WORD pdl) {
  Pcl5UsePcl(pdev, pdev->pcl5);
  pclSetTransparency(pdev);
  // Black and white use the printer's built-in patterns, so nothing is defined and the user
  // pattern stays as it was.
  if (gray == 0 || gray == 255) {
    Pcl5SelectPattern(pdev, gray == 0 ? pcl5::kPatternSolidBlack : pcl5::kPatternWhite);
    return;
  }
  BYTE cell[8][8];
  DWORD cellSize = sizeof cell;
  MakeGrayPattern8x8(pdev, color, nullptr, &cell[0][0], &cellSize);
  // Packs the 64 cells into eight bytes with the leftmost cell in the highest bit: cells set at x
  // 0 and 3 give 0x80 | 0x10, or 0x90.
  BYTE rows[8];
  for (int y = 0; y < 8; ++y) {
    BYTE row = 0;
    for (int x = 0; x < 8; ++x)
      if (cell[y][x] != 0) row |= static_cast<BYTE>(0x80 >> x);
    rows[y] = row;
  }
  Pcl5DefinePattern(pdev, kPclPatternId, 8, 8, patternResolution(pdev, pdl), rows, sizeof rows);
  Pcl5SelectPattern(pdev, pcl5::kPatternUser);
}

// ---- Patterns per language.

int pclPattern(PDEV* pdev, const RealizedBrush* brush, WORD pdl) {
  Pcl5UsePcl(pdev, pdev->pcl5);
  PatternBuffer large;
  PatternBuffer mask;
  // The order of the tests is needed: the upscale writes into the large buffer, and the mask is
  // made from its result. An 8 by 8 brush becomes 32 by 32 and is dithered at that size. A failure
  // returns before the pattern is defined.
  if (!makeBuffer(large, brush->width * 4, brush->height * 4) ||
      PatternUpscale1bpp(pdev, brush, large.head()) == 0 || !lightMask(pdev, large.head(), mask))
    return 0;
  const LONG width = mask.head()->width;
  const LONG height = mask.head()->height;
  // The bytes of the declared rows only; the printer takes 1 as black.
  const auto size = static_cast<std::size_t>(rowBytes(width)) * static_cast<std::size_t>(height);
  std::vector<BYTE> rows(size);
  for (std::size_t i = 0; i < size; ++i) rows[i] = static_cast<BYTE>(~mask.bits()[i]);
  Pcl5DefinePattern(pdev, kPclPatternId, static_cast<WORD>(width), static_cast<WORD>(height),
                    patternResolution(pdev, pdl), rows.data(), size);
  // The first pattern after the flag was cleared is selected together with the opaque setting;
  // later ones need the selection alone.
  if (pdev->pcl5.drawn.patternTransparency == 0) {
    Pcl5SelectPatternOpaque(pdev, pcl5::kPatternUser);
    pdev->pcl5.drawn.patternTransparency = 1;
  } else {
    Pcl5SelectPattern(pdev, pcl5::kPatternUser);
  }
  return 1;
}

int hpglPattern(PDEV* pdev, const RealizedBrush* brush, int isPen) {
  Pcl5UseHpgl2(pdev, pdev->pcl5);
  const int index = isPen ? 2 : 1;
  const LONG width = brush->width;
  const LONG height = brush->height;
  const int stride = rowBytes(width);
  std::vector<BYTE> cells;
  // This pairing needs no dither, and its 1 bits are already the black cells. The definition takes
  // one byte per cell, so the packed bits are spread out: pixel 10 is bit 0x20 of byte 1.
  if (brush->firstColor == kWhite && brush->secondColor == kBlack) {
    // 1 bits are black: the pattern at its own size.
    const BYTE* bits = RealizedBrushBits(brush);
    cells.reserve(static_cast<std::size_t>(width * height));
    for (LONG y = 0; y < height; ++y)
      for (LONG x = 0; x < width; ++x)
        cells.push_back((bits[y * stride + x / 8] & (0x80 >> (x % 8))) != 0 ? 1 : 0);
    HpglRasterFillDefinition(pdev, index, width, height, cells.data());
  } else {
    // 0 bits of the light mask are black, each pixel four by four cells.
    PatternBuffer mask;
    // The mask is made at the brush's own size and enlarged afterwards, the reverse of pclPattern,
    // so each dithered dot becomes a block of four by four cells.
    if (!lightMask(pdev, brush, mask)) return 0;
    const BYTE* bits = mask.bits();
    cells.reserve(static_cast<std::size_t>(width * height * 16));
    std::vector<BYTE> row;
    for (LONG y = 0; y < height; ++y) {
      // A row is widened once and then appended four times. An 8 by 8 brush gives 32 cells per row
      // and 32 rows, 1024 cells, which is what reserve asks for.
      row.clear();
      for (LONG x = 0; x < width; ++x)
        row.insert(row.end(), 4, (bits[y * stride + x / 8] & (0x80 >> (x % 8))) == 0 ? 1 : 0);
      for (int copy = 0; copy < 4; ++copy) cells.insert(cells.end(), row.begin(), row.end());
    }
    HpglRasterFillDefinition(pdev, index, width * 4, height * 4, cells.data());
  }
  useRasterFill(pdev, index, isPen);
  return 1;
}

int xlPattern(PDEV* pdev, const RealizedBrush* brush, int isPen) {
  if (pdev->xl.drawn.patternTransparency == 0) {
    XlSetPaintTxMode(pdev, 0);
    pdev->xl.drawn.patternTransparency = 1;
  }
  PatternBuffer large;
  PatternBuffer mask;
  if (!makeBuffer(large, brush->width * 4, brush->height * 4) ||
      PatternUpscale1bpp(pdev, brush, large.head()) == 0 || !lightMask(pdev, large.head(), mask))
    return 0;
  const auto width = static_cast<WORD>(mask.head()->width);
  const auto height = static_cast<WORD>(mask.head()->height);
  const int stride = rowBytes(width);
  // Each row is sent at a multiple of 4 bytes: a brush 10 pixels wide becomes 40 pixels, 5 bytes,
  // padded to 8.
  const int padded = (stride + 3) / 4 * 4;
  XlSetColorSpace(pdev, kXlColorSpaceGray);
  XlBeginRastPattern(pdev, 0, 0, width, height, width, height, kXlPatternId, kXlPersistencePage);
  // The announced length must equal what the loop writes, height rows of padded bytes. For a 10 by
  // 8 brush that is 32 rows of 8, or 256 bytes.
  XlReadRastPattern(pdev, 0, height, 0, static_cast<DWORD>(height) * static_cast<DWORD>(padded));
  // The copies fill only the first stride bytes, so the padding keeps the zeros set here. The mask
  // goes out with 1 for white, where pclPattern inverts it.
  std::vector<BYTE> row(static_cast<std::size_t>(padded), 0);
  for (WORD y = 0; y < height; ++y) {
    std::memcpy(row.data(), mask.bits() + static_cast<std::size_t>(y) * stride,
                static_cast<std::size_t>(stride));
    XlWriteData(pdev, row.data(), row.size());
  }
  XlEndRastPattern(pdev);
  // The pattern can be selected only after its definition has ended, since the selection refers to
  // it by id.
  if (isPen) {
    XlSetPenPattern(pdev, kXlPatternId, 0, 0);
  } else {
    XlSetBrushPattern(pdev, kXlPatternId, 0, 0);
    pdev->xl.nullBrush = 0;
  }
  return 1;
}

// PostScript gets the two gray levels and the original bits, so no dither or enlargement takes
// place here.
int psPattern(PDEV* pdev, const RealizedBrush* brush, const BYTE* bits, DWORD size) {
  const int g0 = grayOf(pdev, brush->firstColor);
  const int g1 = grayOf(pdev, brush->secondColor);
  PsSetTilePattern(pdev, brush->width, brush->height, g0, g1, bits, size);
  return 1;
}

}  // namespace

DWORD RealizedBrushBitsSize(LONG width, LONG height) {
  if (width <= 0 || height <= 0) return 0;
  // The total is rounded up to an even number of bytes: 8 by 3 pixels need 3 bytes and give 4, 10
  // by 3 need 6 and stay at 6. Callers that step through rows must still use the unpadded row
  // width.
  const auto size = static_cast<DWORD>((width + 7) / 8) * static_cast<DWORD>(height);
  return (size + 1) & ~1u;
}

const BYTE* HatchRows(DWORD hatch) {
  // Built on the first call and kept for the life of the program, so the returned pointer stays
  // valid. Hatch 2 and any unknown number share the default branch.
  static const HatchTable table;
  switch (hatch) {
    case 0:
    case 1:
    case 3:
    case 4:
    case 5:
      return table.rows[hatch];
    default:
      return table.rows[2];
  }
}

int EmitBrushColor(PDEV* pdev, DWORD color, int remember, WORD mode, int isPen) {
  if (pdev == nullptr) return 0;
  const Target target = targetOf(mode);
  DrawnState& drawn = drawnOf(pdev, target);
  // The lookup uses the colour as the caller gave it, and the same value is stored at the end.
  // Storing the replaced white instead would keep a repeated request for 1 from matching.
  if (cacheHolds(drawn, target, isPen, color)) return 1;
  DWORD shown = color;
  // The banding renderer hands white over as 1.
  if (target != Target::PostScript && pdev->settings.priv.RasterMode == 1 && shown == 1)
    shown = kWhite;
  const BYTE gray = grayOf(pdev, shown);
  switch (target) {
    case Target::PostScript:
      PsSetGray(pdev, gray);
      break;
    case Target::Hpgl2:
      hpglColor(pdev, shown, gray, isPen);
      break;
    case Target::PclXl:
      xlColor(pdev, gray, isPen);
      break;
    case Target::Pcl5:
      pclColor(pdev, shown, gray, mode);
      break;
  }
  // With remember 0 the colour is sent but not stored.
  if (remember != 0) cacheStore(drawn, target, isPen, color);
  return 1;
}

// Settles the simple cases first: no brush, a solid colour, or a realized brush that turns out
// solid, the last two through EmitBrushColor. Hatches and patterns go on to the cache test, the
// sender for the language and, when that succeeds, the cache update. Without a brush only PCL XL
// has something to send; the other languages return 0.
int EmitBrushPattern(PDEV* pdev, BRUSHOBJ* brush, int remember, WORD mode, int isPen) {
  if (pdev == nullptr) return 0;
  const Target target = targetOf(mode);
  if (brush == nullptr) {
    if (target != Target::PclXl) return 0;
    DrawnState& drawn = pdev->xl.drawn;
    if (pdev->xl.nullBrush == 0 || drawn.fillInvalid != 0) {
      XlSetNullBrush(pdev);
      // The null brush replaces the fill in the printer, so the old entry must not match any more.
      // Without this, asking for the former colour would send nothing and the fill would stay
      // empty.
      drawn.fillInvalid = 1;
      pdev->xl.nullBrush = 1;
    }
    return 1;
  }
  // The mask clears the top byte, so a solid colour can't be mistaken for a tagged pattern value.
  if (brush->iSolidColor != kBrushNotSolid)
    return EmitBrushColor(pdev, brush->iSolidColor & 0xFFFFFF, remember, mode, isPen);
  // Realized on first use, as the engine does it for the driver.
  auto* realized = static_cast<RealizedBrush*>(BRUSHOBJ_pvGetRbrush(brush));
  if (realized == nullptr) return 0;
  switch (realized->kind) {
    case kBrushSolid:
      return EmitBrushColor(pdev, realized->firstColor & 0xFFFFFF, remember, mode, isPen);
    case 1:
      return 1;
    case kBrushHatch:
      // The rows are written into the realized brush on each use, so that the code after the
      // switch finds bits for both kinds. The realized brush must have room for kHatchBytes behind
      // its header.
      std::memcpy(RealizedBrushBits(realized), HatchRows(realized->hatch), kHatchBytes);
      break;
    case kBrushPattern:
      break;
    default:
      return 0;
  }
  const BYTE* bits = RealizedBrushBits(realized);
  const DWORD size = realized->kind == kBrushHatch
                         ? static_cast<DWORD>(kHatchBytes)
                         : RealizedBrushBitsSize(realized->width, realized->height);
  // A first colour of 0x0000FF becomes 0xFF0000FF, which no colour masked to 24 bits can equal.
  const DWORD value = (realized->firstColor & 0xFFFFFF) | kPatternTag;
  DrawnState& drawn = drawnOf(pdev, target);
  if (cacheHolds(drawn, target, isPen, value) && patternCached(drawn, bits, size)) return 1;

  int result = 1;
  switch (target) {
    case Target::Pcl5:
      result = pclPattern(pdev, realized, mode);
      break;
    case Target::Hpgl2:
      result = hpglPattern(pdev, realized, isPen);
      break;
    case Target::PclXl:
      result = xlPattern(pdev, realized, isPen);
      break;
    case Target::PostScript:
      result = psPattern(pdev, realized, bits, size);
      break;
  }
  // A pattern that failed to go out must not be stored, or the next request would be skipped as
  // already sent.
  if (result != 0 && remember != 0) {
    cacheStore(drawn, target, isPen, value);
    rememberPattern(drawn, bits, size);
  }
  return result != 0 ? 1 : 0;
}

int PatternUpscale1bpp(PDEV* pdev, const RealizedBrush* brush, RealizedBrush* out) {
  if (pdev == nullptr || brush == nullptr || out == nullptr) return 0;
  *out = *brush;
  // The copied header keeps the colours and only the size changes. The caller must provide room
  // for sixteen times the pixels, in a buffer apart from the source, because the source's width
  // and bits are still read after this.
  out->width = brush->width * 4;
  out->height = brush->height * 4;
  const int inStride = rowBytes(brush->width);
  const int outStride = rowBytes(out->width);
  const BYTE* in = RealizedBrushBits(brush);
  BYTE* bits = RealizedBrushBits(out);
  // The loop only sets bits, so whatever the buffer held before has to be cleared first.
  std::memset(bits, 0, RealizedBrushBitsSize(out->width, out->height));
  for (LONG y = 0; y < brush->height; ++y)
    for (LONG x = 0; x < brush->width; ++x) {
      if ((in[y * inStride + x / 8] & (0x80 >> (x % 8))) == 0) continue;
      // Pixel x becomes the high or low nibble of byte x / 2 in four rows.
      const BYTE nibble = (x % 2) == 0 ? 0xF0 : 0x0F;
      // Pixel x 3 in row 1, for example, sets 0x0F in byte 1 of rows 4 to 7.
      for (int r = 0; r < 4; ++r) bits[(y * 4 + r) * outStride + x / 2] |= nibble;
    }
  return 1;
}

void DitherGrayRows(PDEV* pdev, BYTE* grays, LONG width, LONG height, LONG grayStride, BYTE* out) {
  // Dithered straight from the gray levels, a set bit is a light dot: the result reads like a
  // black-on-white brush (0 bits black, 1 bits white).
  GrayBlock block;
  block.width = width;
  block.height = height;
  block.stride = grayStride;
  block.bits = grays;
  block.bitsPerPixel = 8;
  // Overwrites the caller's gray levels with the one-bit result, so they can't be used again
  // afterwards.
  DitherTo1bpp(pdev, &block);
  const LONG rowBytes = (width + 7) / 8;
  // The results still start grayStride bytes apart, while out takes its rows without gaps. At 10
  // pixels wide the stride from PatternDither8bpp is 12, and 2 bytes of each row are copied.
  for (LONG y = 0; y < height; ++y)
    std::memcpy(out + static_cast<std::size_t>(y) * static_cast<std::size_t>(rowBytes),
                grays + static_cast<std::size_t>(y) * static_cast<std::size_t>(grayStride),
                static_cast<std::size_t>(rowBytes));
}

// Spreads the one-bit brush to one gray byte per pixel, the second colour's gray for 1 bits and
// the first's for 0 bits, and lets DitherGrayRows turn that into dots. The caller provides out
// with room for a brush of the same size.
int PatternDither8bpp(PDEV* pdev, const RealizedBrush* brush, RealizedBrush* out) {
  if (pdev == nullptr || brush == nullptr || out == nullptr) return 0;
  const LONG width = brush->width;
  const LONG height = brush->height;
  const BYTE gray0 = grayOf(pdev, brush->firstColor & 0xFFFFFF);
  const BYTE gray1 = grayOf(pdev, brush->secondColor & 0xFFFFFF);
  const int inStride = rowBytes(width);
  // Gray rows are a multiple of 4 bytes wide; the dither converts them in place.
  const LONG grayStride = (width + 3) / 4 * 4;
  std::vector<BYTE> grays;
  try {
    grays.assign(static_cast<std::size_t>(grayStride) * static_cast<std::size_t>(height), 0);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  const BYTE* in = RealizedBrushBits(brush);
  for (LONG y = 0; y < height; ++y)
    for (LONG x = 0; x < width; ++x) {
      const bool one = (in[y * inStride + x / 8] & (0x80 >> (x % 8))) != 0;
      grays[static_cast<std::size_t>(y * grayStride + x)] = one ? gray1 : gray0;
    }
  *out = *brush;
  BYTE* bits = RealizedBrushBits(out);
  // Clears the rounding byte as well, which the row copies don't reach when the total was rounded
  // up to an even size.
  std::memset(bits, 0, RealizedBrushBitsSize(width, height));
  DitherGrayRows(pdev, grays.data(), width, height, grayStride, bits);
  return 1;
}

}  // namespace pallux::render
