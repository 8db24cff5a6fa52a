// The blit entry points on a device context of a sample model whose surface is an engine device
// surface: what each language receives on the direct road, through the engine's halftoning and
// its DrvCopyBits call-back, for pattern fills and for the exclusive-or pair of complex clips.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "graphics/core/entry_points.h"
#include "graphics/draw/tests/draw_fixture.h"
#include "graphics/image/image.h"
#include "graphics/image/tests/image_test_support.h"
#include "platform/base/lasterror.h"
#include "platform/engine/ddi_blit.h"
#include "platform/engine/engine_internal.h"
#include "platform/engine/engine_objects.h"
#include "platform/spooler/winspool.h"

namespace pallux::render {
namespace {

namespace eng = pallux::engine;
using testing::TestBrush;

// Calls the driver's blit entry points on an engine device surface and compares the job bytes with
// what each page language should receive. The fixture ties an engine device to the job's pdev_,
// Source supplies bitmaps with their colour translation, and shown makes the bytes readable.
// Reading out() also starts a new stretch of output, so successive checks in one job see only what
// was written in between. State kept in the job carries over from one blit to the next, which is
// why some expected strings lack commands that an earlier blit has already sent.
constexpr ULONG kBlackWhite[2] = {0x000000, 0xFFFFFF};

// An engine bitmap with its translation to the device's colours.
struct Source {
  // The surface stays locked for the life of the object, so that so and its pixel memory can be
  // used directly.
  HSURF handle = nullptr;
  SURFOBJ* so = nullptr;
  XLATEOBJ* xlate = nullptr;
  // Top-down, so row(0) is the top row of the picture. With no bits passed in, the engine
  // allocates the pixel memory. The translation leads from the bitmap's own colours to PAL_RGB.
  Source(LONG width, LONG height, ULONG format) {
    handle = reinterpret_cast<HSURF>(
        EngCreateBitmap(SIZEL{width, height}, 0, format, BMF_TOPDOWN, nullptr));
    so = EngLockSurface(handle);
    xlate = eng::createXlate(eng::surfaceColors(so).palette(), {PAL_RGB, nullptr, 0});
  }
  // The lock is given back before the surface is deleted, since the engine does not delete a
  // surface that is still locked.
  ~Source() {
    eng::deleteXlate(xlate);
    EngUnlockSurface(so);
    EngDeleteSurface(handle);
  }
  // Steps by lDelta, not by the width in bytes, because engine rows are padded to a multiple of 4
  // bytes.
  BYTE* row(LONG y) const { return static_cast<BYTE*>(so->pvScan0) + y * so->lDelta; }
  // The value is in the bitmap's own format, a packed colour at 24 bits and an index at 1 bit; it
  // is not translated.
  void fill(ULONG value) {
    RECTL all{0, 0, so->sizlBitmap.cx, so->sizlBitmap.cy};
    EngEraseSurface(so, &all, value);
  }
};

// The tests call DrvBitBlt and DrvStretchBlt themselves, while DrvCopyBits is reached through the
// engine's driver table. open may be called again within a test, which the loops over languages
// do, and must come before clip, bitBlt and stretch, as these use so_.
class BlitEntryTest : public testing::DrawTest {
 protected:
  // A job in that language; the context's surface is a device surface of an engine device whose
  // driver is this one (DrvCopyBits hooked) and halftones to one bit per pixel (or to
  // `ditherFormat`).
  void open(WORD pdl, const std::function<void(DevmodeFull&)>& edit = nullptr,
            ULONG ditherFormat = BMF_1BPP) {
    // The engine objects of the job before are released first: the lines below overwrite their
    // handles, and the old device still points to the old pdev_.
    closeDevice();
    testing::DrawTest::open(pdl, edit);
    hdev_ = eng::createDevice();
    // The one entry the engine needs to hand back its halftoned result.
    const DRVFN table[] = {{INDEX_DrvCopyBits, reinterpret_cast<PFN>(&DrvCopyBits)}};
    DEVINFO info{};
    // This decides who dithers: with one bit per pixel the engine delivers finished dots, with 24
    // bits it delivers colours and the driver makes the dots.
    info.iDitherFormat = ditherFormat;
    // Has to outlive the device that takes it as its default palette, so closeDevice deletes it
    // last.
    palette_ = EngCreatePalette(PAL_RGB, 0, nullptr, 0, 0, 0);
    info.hpalDefault = palette_;
    GDIINFO gdi{};
    eng::setDeviceDriver(hdev_, table, 1, info, gdi);
    // The driver finds its job through this handle of the surface; without it a blit is refused,
    // as the test with a foreign surface shows.
    eng::setDevicePdev(hdev_, reinterpret_cast<DHPDEV>(pdev_));
    // At the 600 dots per inch named in the expected PCL, this is 8 by 11 inches, far larger than
    // the pictures drawn, so the surface's edge cuts none of them.
    surface_ = EngCreateDeviceSurface(nullptr, SIZEL{4800, 6600}, BMF_24BPP);
    ASSERT_TRUE(EngAssociateSurface(surface_, hdev_, HOOK_COPYBITS | HOOK_BITBLT));
    so_ = EngLockSurface(surface_);
  }
  void TearDown() override {
    // The device goes before the base fixture takes down the job it refers to.
    closeDevice();
    testing::DrawTest::TearDown();
  }
  // Releases in the reverse order of use: clip, lock, surface, device, palette. Each handle is
  // tested and then set to null, so the call does nothing before the first open or when it is
  // repeated.
  void closeDevice() {
    clip_.reset();
    if (so_ != nullptr) EngUnlockSurface(so_);
    if (surface_ != nullptr) EngDeleteSurface(surface_);
    if (hdev_ != nullptr) eng::deleteDevice(hdev_);
    if (palette_ != nullptr) EngDeletePalette(palette_);
    so_ = nullptr;
    surface_ = nullptr;
    hdev_ = nullptr;
    palette_ = nullptr;
  }

  // The fixture keeps the clip, so the pointer holds until the next call of clip or closeDevice.
  // The region is in surface coordinates and is bounded by the surface's size.
  CLIPOBJ* clip(const std::optional<QRegion>& region) {
    clip_.reset(eng::createClip(region, so_->sizlBitmap));
    return clip_.get();
  }

  // Stores a value with the printer, as a setup program would. The casts are there because the
  // ANSI call takes non-const pointers for data it only reads.
  void printerData(const char* name, const void* data, DWORD size, DWORD type = REG_BINARY) {
    ASSERT_EQ(SetPrinterDataA(printer_, const_cast<char*>(name), type,
                              static_cast<BYTE*>(const_cast<void*>(data)), size),
              0u);
  }

  // Copies from the source's top left corner without a mask. An ROP4 holds one ROP3 for each state
  // of the mask; with none, both bytes are the same, as in 0xCCCC for a plain copy.
  BOOL bitBlt(Source& src, RECTL dest, ROP4 rop4, CLIPOBJ* c = nullptr, BRUSHOBJ* brush = nullptr) {
    POINTL at{0, 0};
    return DrvBitBlt(so_, src.so, nullptr, c, src.xlate, &dest, &at, nullptr, brush, nullptr, rop4);
  }

  // Takes the whole source. The destination is passed on unordered, so a test can turn the picture
  // over by giving a top greater than the bottom.
  BOOL stretch(Source& src, RECTL dest, CLIPOBJ* c = nullptr, ULONG mode = COLORONCOLOR) {
    RECTL from{0, 0, src.so->sizlBitmap.cx, src.so->sizlBitmap.cy};
    return DrvStretchBlt(so_, src.so, nullptr, c, src.xlate, nullptr, nullptr, &dest, &from,
                         nullptr, mode);
  }

  // Null stands for not created, which closeDevice relies on.
  HDEV hdev_ = nullptr;
  HPALETTE palette_ = nullptr;
  HSURF surface_ = nullptr;
  SURFOBJ* so_ = nullptr;
  eng::Owned<CLIPOBJ> clip_;
};

// A 1-bit 8 x 2 source: a black left half on white.
void halfBlack(Source& s) {
  // Bit 7 is the leftmost pixel, so 0x0F has pixels 0 to 3 clear, black, and 4 to 7 set, white.
  // PCL, where a one bit is ink, receives the complement F0.
  s.row(0)[0] = 0x0F;
  s.row(1)[0] = 0x0F;
}

// The job's bytes since the last look, with every byte outside printable ASCII as <XX>.
std::string shown(const std::string& data) {
  std::string out;
  // Taken as unsigned char: a plain char may be signed, and F8 would then print as FFFFFFF8. A
  // data byte that happens to be printable stays as it is, so 3C appears as a bare < in the
  // expected strings.
  for (unsigned char ch : data) {
    if (ch >= 0x20 && ch < 0x7F) {
      out += static_cast<char>(ch);
    } else {
      char b[8];
      std::snprintf(b, sizeof b, "<%02X>", ch);
      out += b;
    }
  }
  return out;
}

// ---- The direct road in each language ----

TEST_F(BlitEntryTest, BlackAndWhiteBitmapsGoDirectlyInEachLanguage) {
  struct Case {
    WORD pdl;
    std::string bytes;
  };
  // PCL XL pads the one-byte row 0F to 4 bytes and codes it as 00 0F FE 00: one literal byte, then
  // three zeros as a run, 1 - 3 = FE. For the second PCL row n is 1, so a single match with the
  // seed beats n / 3 = 0; method 3 is chosen and its delta is empty, hence b3m0W.
  const Case cases[] = {
      // The sample PostScript model clips to the page with its comments (image mode 19).
      {testing::kPs,
       "<0A>%BB[CCCC]<0A>%1:8,2(0,0,8,2=10,20,18,22)<0A><0A>save true true [8 0 0 2 0 0][0 1] 1 "
       "8 2 8 2 10 20 ImGray<0A><0A>!\"T&?<0A>J,~><0A><0A>restore<0A>"},
      // Black first: the rows are inverted (1 is ink); the second row repeats the seed.
      {testing::kPcl5,
       "<1B>*v1N<1B>*v1O<1B>*l204O<1B>*t600R<1B>*r8s2T<1B>*p10x20Y<1B>*r1A<1B>*b0m1W<F0><1B>*"
       "b3m0W<1B>*l252O<1B>*v0N<1B>*rB"},
      {testing::kXl,
       "<C0><00><F8>-|<C0><00><F8>-x<C0><CC><F8>,{<C0><01><F8><03>j<D3><0A><00><14><00><F8>Lk<"
       "C0><00><F8>d<C0><00><F8>b<C1><08><00><F8>l<C1><02><00><F8>k<D1><08><00><02><00><F8>g<"
       "B0><C1><00><00><F8>m<C1><01><00><F8>c<C0><01><F8>e<B1><FA><04><00><00><00><00><0F><FE>"
       "<00><C1><01><00><F8>m<C1><01><00><F8>c<C0><01><F8>e<B1><FA><04><00><00><00><00><0F><FE>"
       "<00><B2>"},
  };
  for (const Case& c : cases) {
    open(c.pdl);
    Source src(8, 2, BMF_1BPP);
    halfBlack(src);
    ASSERT_TRUE(bitBlt(src, RECTL{10, 20, 18, 22}, 0xCCCC)) << c.pdl;
    EXPECT_EQ(shown(out()), c.bytes) << c.pdl;
    // GrayOf leaves out the tone curve while blitState is not 0, so a value left standing would
    // change the grays of the next blit.
    EXPECT_EQ(pdev_->blitState, 0);
    EXPECT_EQ(pdev_->pendingRop, 0u);
  }
}

// Ink dots of PCL rows sent without compression (image mode 3): the one bits of every row.
int inkDots(const std::string& job) {
  // Looks for row commands and adds up the bits of their data. The count is meaningful for
  // uncompressed rows only, since coded bytes are not dots.
  int dots = 0;
  for (std::size_t at = job.find("\x1B*b"); at != std::string::npos;
       at = job.find("\x1B*b", at + 1)) {
    std::size_t w = at + 3;
    int n = 0;
    while (w < job.size() && job[w] >= '0' && job[w] <= '9') n = n * 10 + (job[w++] - '0');
    // Skips a command whose number is not followed by W, such as one that names a method first,
    // b0m3W.
    if (w >= job.size() || job[w] != 'W') continue;
    // The cast keeps a negative char from being widened with ones: F0 would otherwise count 28
    // bits in place of 4.
    for (int i = 0; i < n; ++i)
      dots += __builtin_popcount(static_cast<unsigned char>(job[w + 1 + i]));
  }
  return dots;
}

// A flat mid gray (128) stretched over a 16 x 16 cell of the engine's halftone: white dots are
// the adjusted level, so the ink is 256 less that level.
TEST_F(BlitEntryTest, HalftonedWithThePrintersGammaContrastAndBrightness) {
  // The gamma is in ten-thousandths, so 8800 is 0.88. The white field is the level that 128 turns
  // into, and at the same time the number of white dots among the 256 of the cell.
  struct Case {
    const char* name;
    DWORD gamma;     // 0: no value
    SHORT contrast;  // with gamma only
    int white;
    bool contrastAsDword = false;  // 32 bits, as the gamma editor writes it
  };
  // Without contrast the level is 255 * (128 / 255) ^ (1 / gamma): 2.0 gives 180.7, so 181, and
  // 0.88 gives 116.5, so 117. For 70000 the engine's upper bound of 65000 gives 229, where 7.0
  // itself would give 231, so the last case does tell a held gamma from a free one.
  const Case cases[] = {
      {"defaults without printer data", 0, 0, 117},  // gamma 0.88
      {"gamma 2.0", 20000, 0, 181},
      {"gamma 1.0", 10000, 0, 128},
      {"gamma 0.88, contrast 50", 8800, 50, 111},
      {"gamma 0.88, contrast 50 in 32 bits", 8800, 50, 111, true},
      {"a gamma beyond the engine's range is held to it", 70000, 0, 229},
  };
  for (const Case& c : cases) {
    open(testing::kPcl5, [](DevmodeFull& d) {
      d.priv.GammaFromPrinterData = 1;
      d.priv.ImageMode = 3;
    });
    // Written when the job is already open, so the case depends on the values being read no
    // earlier than the blit. A gamma of 0 writes neither value and leaves the defaults in force.
    if (c.gamma != 0) {
      printerData("GammaCorrectionFactor_PCL", &c.gamma, sizeof c.gamma, REG_DWORD);
      // Widened through LONG so that the sign is kept: a contrast of -50 would stay -50 when read
      // back as 32 bits.
      const DWORD wide = static_cast<DWORD>(static_cast<LONG>(c.contrast));
      if (c.contrastAsDword)
        printerData("ContrastFactor_PCL", &wide, sizeof wide, REG_DWORD);
      else
        printerData("ContrastFactor_PCL", &c.contrast, sizeof c.contrast);
    }
    Source src(8, 8, BMF_24BPP);
    // All three channels are equal, so neither the byte order nor the gray weights affect the
    // level.
    src.fill(0x808080);
    // 16 x 16 covers the halftone cell exactly once, which is what makes the dot count equal to
    // the level without rounding.
    ASSERT_TRUE(stretch(src, RECTL{0, 0, 16, 16})) << c.name;
    const std::string job = out();
    EXPECT_NE(job.find("\x1B*r16s16T"), std::string::npos) << c.name;
    // For gamma 1.0 this is 256 - 128 = 128 dots of ink.
    EXPECT_EQ(inkDots(job), 256 - c.white) << c.name;
    EXPECT_EQ(pdev_->blitState, 0) << c.name;
  }
}

// Sent as they are: no printer-data halftoning, rows without compression.
void directUncompressed(DevmodeFull& d) {
  d.priv.GammaFromPrinterData = 0;
  // This mode clears runLength in EmitImagePs and takes the plain path in EmitImageXl, so the
  // pixel bytes can be read straight from the expected strings.
  d.priv.ImageMode = 3;
}

// Two different rows, so that their order shows.
void twoRows(Source& s) {
  // In PCL these rows come out inverted, as F0 and C3; in PCL XL they are padded to 4 bytes each.
  s.row(0)[0] = 0x0F;
  s.row(1)[0] = 0x3C;
}

// The parts neither touch nor line up, so no single rectangle can stand for the clip. Of the
// destination 10,20 to 18,22 used below, the first part leaves x 10 and 11 of row 20, the second x
// 14 to 17 of row 21.
const QRegion kTwoParts = QRegion(0, 0, 12, 21) + QRegion(14, 21, 10, 1);

TEST_F(BlitEntryTest, ComplexClipsGoAsAnExclusiveOrPair) {
  // The two passes of the pair write the same image, so it is spelled once. With page P and image
  // S, the outside of the path ends as P ^ S ^ S = P, untouched; inside, the black fill sets 0 and
  // the second pass leaves S.
  const std::string xlImage =
      "<C0><01><F8><03>j<D3><0A><00><14><00><F8>Lk<C0><00><F8>d<C0><00><F8>b<C1><08><00><F8>l<"
      "C1><02><00><F8>k<D1><08><00><02><00><F8>g<B0><C1><00><00><F8>m<C1><02><00><F8>c<C0><00><"
      "F8>e<B1><FA><08><00><00><00><0F><00><00><00><<00><00><00><B2>";
  // The first pass in PCL differs by one command after the opening *v1N, so the case below cuts
  // that prefix off and puts it back with the extra command behind it.
  const std::string pclImage =
      "<1B>*v1N<1B>*l102O<1B>*t600R<1B>*r8s2T<1B>*p10x20Y<1B>*r1A<1B>*b1W<F0><1B>*b1W<C3><1B>*"
      "l252O<1B>*v0N<1B>*rB";
  const std::string clipPath =
      "PAPU0,0PMPE<D7><BF><BF><E9><D8><BF>;PM1;PAPU14,21PE<D3><BF><BF><C1><D4><BF>;PM2FPIW;";
  struct Case {
    WORD pdl;
    std::string bytes;
  };
  // PostScript needs a single pass, because the path itself becomes the clip. The other two
  // languages fill the path between two passes of the image.
  const Case cases[] = {
      // PostScript clips to the path with the even-odd rule around the image.
      {testing::kPs,
       "<0A>%SB<0A>gs<0A> 0 0 m<0A> 12 0 L 0 21 L -12 0 L cp<0A><0A> 14 21 m<0A> 10 0 L 0 1 L -10 "
       "0 L cp<0A><0A> eoclip np<0A><0A>save false true [8 0 0 2 0 0][0 1] 1 8 2 8 2 10 20 "
       "ImGray<0A><0A><0A>%m0~><0A><0A>restore<0A>gr<0A>"},
      // Image xor page, the clip's path filled black inside the destination, image xor again.
      // The first image of the page also sets the pattern transparency.
      {testing::kPcl5, "<1B>*v1N<1B>*v1O" + pclImage.substr(std::string("<1B>*v1N").size()) +
                           "<1B>%0BFT;IW10,20,18,22" + clipPath + "<1B>%0A" + pclImage},
      {testing::kXl,
       "<C0><00><F8>-|<C0><00><F8>-x<C0>f<F8>,{" + xlImage +
           "<C0><F0><F8>,{<C0><01><F8><03>j<C0><00><F8><09>c<C0><00><F8>-x<C0><00><F8><05>ya<C0>"
           "<00><F8>S<E3><0A><00><14><00><12><00><16><00><F8>Bh<85><D3><00><00><00><00><F8>Lk<C1>"
           "<03><00><F8>M<C0><03><F8>P<9D><FA><0C><00><00><00><0C><00><00><00><00><00><15><00><F4>"
           "<FF><00><00><84><D3><0E><00><15><00><F8>Lk<C1><03><00><F8>M<C0><03><F8>P<9D><FA><0C>"
           "<00><00><00><0A><00><00><00><00><00><01><00><F6><FF><00><00><84><C0><01><F8>Fn<86>`"
           "<C0>f<F8>,{" +
           xlImage},
  };
  for (const Case& c : cases) {
    open(c.pdl, directUncompressed);
    Source src(8, 2, BMF_1BPP);
    twoRows(src);
    // Source and destination are both 8 x 2, so nothing is scaled and the rows reach the job bit
    // for bit.
    ASSERT_TRUE(stretch(src, RECTL{10, 20, 18, 22}, clip(kTwoParts))) << c.pdl;
    EXPECT_EQ(shown(out()), c.bytes) << c.pdl;
  }
}

TEST_F(BlitEntryTest, AnUpsideDownDestinationIsReadBottomRowFirst) {
  struct Case {
    WORD pdl;
    std::string bytes;
  };
  // The PCL rows arrive as C3, F0 where the upright picture gives F0, C3. Position and size are
  // the same as for the upright one: 10,20 and 8 x 2.
  const Case cases[] = {
      {testing::kPs,
       "<0A>%SB[t>b]<0A><0A>save false true [8 0 0 2 0 0][0 1] 1 8 2 8 2 10 20 "
       "ImGray<0A><0A><0A>4:_~><0A><0A>restore<0A>"},
      {testing::kPcl5,
       "<1B>*v1N<1B>*v1O<1B>*l204O<1B>*t600R<1B>*r8s2T<1B>*p10x20Y<1B>*r1A<1B>*b1W<C3><1B>*b1W<"
       "F0><1B>*l252O<1B>*v0N<1B>*rB"},
  };
  for (const Case& c : cases) {
    open(c.pdl, directUncompressed);
    Source src(8, 2, BMF_1BPP);
    twoRows(src);
    // The top, 22, is greater than the bottom, 20; this alone asks for the turned picture.
    ASSERT_TRUE(stretch(src, RECTL{10, 22, 18, 20})) << c.pdl;
    EXPECT_EQ(shown(out()), c.bytes) << c.pdl;
  }
}

TEST_F(BlitEntryTest, PatternFillsBecomeRectangleOrClipPathFills) {
  struct Case {
    WORD pdl;
    std::string rectangle;
    std::string clipPath;
  };
  // Both fills run in one job, so the second PCL string has no *v1O: the first fill has already
  // sent it.
  const Case cases[] = {
      {testing::kPs, " 10 20 8 2 0 g rf<0A>",
       " 0 g gs 10 20 8 2 rc<0A> 0 0 m<0A> 12 0 L 0 21 L -12 0 L cp<0A><0A> 14 21 m<0A> 10 0 L 0 "
       "1 L -10 0 L cp<0A> ef gr<0A>"},
      {testing::kPcl5, "<1B>*v1O<1B>*v0T<1B>*l240O<1B>*p10x20Y<1B>*c8a2b0P<1B>*l252O",
       "<1B>*v0T<1B>%0BFT;IW10,20,18,22PAPU0,0PMPE<D7><BF><BF><E9><D8><BF>;PM1;PAPU14,21PE<D3><"
       "BF><BF><C1><D4><BF>;PM2FPIW;"},
  };
  for (const Case& c : cases) {
    open(c.pdl);
    TestBrush black = TestBrush::Solid(0x000000);
    RECTL dest{10, 20, 18, 22};
    // The raster operation 0xF0 uses the pattern alone, so source, translation and source point
    // can all be null.
    ASSERT_TRUE(DrvBitBlt(so_, nullptr, nullptr, nullptr, nullptr, &dest, nullptr, nullptr,
                          black.get(), nullptr, 0xF0F0));
    EXPECT_EQ(shown(out()), c.rectangle) << c.pdl;
    // The same rectangle with a clip in two parts: the path describes the whole clip, and the
    // destination limits it, by rc in PostScript and by IW in HP-GL/2.
    ASSERT_TRUE(DrvBitBlt(so_, nullptr, nullptr, clip(kTwoParts), nullptr, &dest, nullptr, nullptr,
                          black.get(), nullptr, 0xF0F0));
    EXPECT_EQ(shown(out()), c.clipPath) << c.pdl;
  }
}

TEST_F(BlitEntryTest, CallsThatDrawNothingOrGoToTheEngine) {
  open(testing::kPcl5);
  Source src(8, 2, BMF_1BPP);
  RECTL dest{10, 20, 18, 22};
  // The destination unchanged.
  EXPECT_TRUE(bitBlt(src, dest, 0xAAAA));
  // The calls still return TRUE: there is nothing left to draw, so the engine must not take the
  // blit for a failed one.
  EXPECT_EQ(out(), "");
  // A banner sheet or the PostScript-ignore switch: nothing drawn.
  pdev_->pageFlags |= kPageBannerSheet;
  EXPECT_TRUE(bitBlt(src, dest, 0xCCCC));
  EXPECT_TRUE(stretch(src, dest));
  // Cleared before the next switch is set, so that each one is shown to stop the blit by itself.
  pdev_->pageFlags &= ~kPageBannerSheet;
  pdev_->psIgnore = 1;
  EXPECT_TRUE(bitBlt(src, dest, 0xCCCC));
  pdev_->psIgnore = 0;
  // Covers the three calls above at once, as output from any of them would have gathered here.
  EXPECT_EQ(out(), "");
  // A context that is not one of ours.
  SURFOBJ stranger{};
  POINTL at{0, 0};
  // Reset so that the code checked below can only come from this call.
  SetLastError(0);
  EXPECT_FALSE(DrvBitBlt(&stranger, src.so, nullptr, nullptr, nullptr, &dest, &at, nullptr, nullptr,
                         nullptr, 0xCCCC));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// PCL XL writes one bit per pixel only: a colour bitmap sent directly is halftoned by the engine
// first, so that the image is on the page and the call says so.
TEST_F(BlitEntryTest, BitmapsTheWriterCannotTakeAreHalftonedFirst) {
  // With halftoning from printer data switched off, the blit would go the direct road. EmitImageXl
  // returns 0 for depths other than 1, so the engine has to be brought in for this bitmap.
  open(testing::kXl, directUncompressed);
  Source src(4, 4, BMF_24BPP);
  src.fill(0x000000);
  ASSERT_TRUE(bitBlt(src, RECTL{0, 0, 4, 4}, 0xCCCC));
  const std::string job = shown(out());
  // One 1-bit image of 4 x 4 pixels.
  EXPECT_NE(job.find("<C1><04><00><F8>k"), std::string::npos) << job;
  // The detour through the engine must leave no trace, or later grays would miss the tone curve.
  EXPECT_EQ(pdev_->blitState, 0);
}

// A device that halftones to 24 bits a pixel: the driver dithers the engine's result. An enlarged
// picture repeats its rows; the dither goes on row after row through the repeats, and pictures
// fewer than 16 rows high carry its phase on to the next.
TEST_F(BlitEntryTest, EnlargedPicturesDitherEveryRepeatedRow) {
  struct Case {
    WORD pdl;
    LONG height;  // of each of the two pictures
    const char* bytes;
  };
  // 19 pixels take (19 + 7) / 8 = 3 bytes, sent as such in PCL and padded to 4 in PCL XL. Two
  // pictures of 5 rows differ in their dots, as the second starts in mid-phase; two of 20 rows
  // start alike. The height of 20 also goes beyond the 16 rows that EmitImageXl remembers, so its
  // rows 16 to 19 are compared with rows 0 to 3.
  const Case cases[] = {
      {testing::kXl, 5,
       "<C0><00><F8>-|<C0><00><F8>-x<C0><CC><F8>,{<C0><01><F8><03>j<D3><00><00><00><00><F8>L"
       "k<C0><00><F8>d<C0><00><F8>b<C1><13><00><F8>l<C1><05><00><F8>k<D1><13><00><05><00><F8"
       ">g<B0><C1><00><00><F8>m<C1><01><00><F8>c<C0><01><F8>e<B1><FA><05><00><00><00><03><00"
       ">?<FF><00><C1><01><00><F8>m<C1><01><00><F8>c<C0><01><F8>e<B1><FA><05><00><00><00><03"
       "><00>o<FF><00><C1><02><00><F8>m<C1><01><00><F8>c<C0><01><F8>e<B1><FA><05><00><00><00"
       "><03><C7><C0><1F><00><C1><03><00><F8>m<C1><01><00><F8>c<C0><01><F8>e<B1><FA><05><00>"
       "<00><00><03><83><C3><9F><00><C1><04><00><F8>m<C1><01><00><F8>c<C0><01><F8>e<B1><FA><"
       "05><00><00><00><03><83><C7><DF><00><B2><C0><01><F8><03>j<D3>(<00><00><00><F8>Lk<C0><"
       "00><F8>d<C0><00><F8>b<C1><13><00><F8>l<C1><05><00><F8>k<D1><13><00><05><00><F8>g<B0>"
       "<C1><00><00><F8>m<C1><01><00><F8>c<C0><01><F8>e<B1><FA><05><00><00><00><03><00><C7><"
       "FF><00><C1><01><00><F8>m<C1><01><00><F8>c<C0><01><F8>e<B1><FA><05><00><00><00><03><0"
       "0>o<FF><00><C1><02><00><F8>m<C1><01><00><F8>c<C0><01><F8>e<B1><FA><05><00><00><00><0"
       "3>8x?<00><C1><03><00><F8>m<C1><01><00><F8>c<C0><01><F8>e<B1><FA><05><00><00><00><03>"
       "8x?<00><C1><04><00><F8>m<C1><01><00><F8>c<C0><01><F8>e<B1><FA><05><00><00><00><03><0"
       "8>|<7F><00><B2>"},
      {testing::kXl, 20,
       "<C0><00><F8>-|<C0><00><F8>-x<C0><CC><F8>,{<C0><01><F8><03>j<D3><00><00><00><00><F8>L"
       "k<C0><00><F8>d<C0><00><F8>b<C1><13><00><F8>l<C1><14><00><F8>k<D1><13><00><14><00><F8"
       ">g<B0><C1><00><00><F8>m<C1><01><00><F8>c<C0><01><F8>e<B1><FA><05><00><00><00><03><00"
       ">?<FF><00><C1><01><00><F8>m<C1><01><00><F8>c<C0><01><F8>e<B1><FA><05><00><00><00><03"
       "><00>o<FF><00><C1><02><00><F8>m<C1><01><00><F8>c<C0><01><F8>e<B1><FA><05><00><00><00"
       "><03><00><C7><FF><00><C1><03><00><F8>m<C1><01><00><F8>c<C0><01><F8>e<B1><FA><05><00>"
       "<00><00><03><01><87><FF><00><C1><04><00><F8>m<C1><01><00><F8>c<C0><01><F8>e<B1><FA><"
       "05><00><00><00><03><01><87><FF><00><C1><05><00><F8>m<C1><01><00><F8>c<C0><01><F8>e<B"
       "1><FA><05><00><00><00><03><C7><E0><1F><00><C1><06><00><F8>m<C1><01><00><F8>c<C0><01>"
       "<F8>e<B1><FA><05><00><00><00><03>|x?<00><C1><07><00><F8>m<C1><01><00><F8>c<C0><01><F"
       "8>e<B1><FA><05><00><00><00><03>8x?<00><C1><08><00><F8>m<C1><01><00><F8>c<C0><01><F8>"
       "e<B1><FA><05><00><00><00><03>8x?<00><C1><09><00><F8>m<C1><01><00><F8>c<C0><01><F8>e<"
       "B1><FA><05><00><00><00><03>lx<1F><00><C1><0A><00><F8>m<C1><01><00><F8>c<C0><01><F8>e"
       "<B1><FA><05><00><00><00><03><C7><C0><1F><00><C1><0B><00><F8>m<C1><01><00><F8>c<C0><0"
       "1><F8>e<B1><FA><05><00><00><00><03><83><C3><9F><00><C1><0C><00><F8>m<C1><01><00><F8>"
       "c<C0><01><F8>e<B1><FA><05><00><00><00><03><83><C3><9F><00><C1><0D><00><F8>m<C1><01><"
       "00><F8>c<C0><01><F8>e<B1><FA><05><00><00><00><03><C7><C0><1F><00><C1><0E><00><F8>m<C"
       "1><01><00><F8>c<C0><01><F8>e<B1><FA><05><00><00><00><03>|x?<00><C1><0F><00><F8>m<C1>"
       "<01><00><F8>c<C0><01><F8>e<B1><FA><05><00><00><00><03>8x<7F><00><C1><10><00><F8>m<C1"
       "><01><00><F8>c<C0><01><F8>e<B1><FA><05><00><00><00><03>8|<7F><00><C1><11><00><F8>m<C"
       "1><01><00><F8>c<C0><01><F8>e<B1><FA><05><00><00><00><03><08>|<7F><00><C1><12><00><F8"
       ">m<C1><01><00><F8>c<C0><01><F8>e<B1><FA><05><00><00><00><03><03><CF><DF><00><C1><13>"
       "<00><F8>m<C1><01><00><F8>c<C0><01><F8>e<B1><FA><05><00><00><00><03><83><C7><DF><00><"
       "B2><C0><01><F8><03>j<D3>(<00><00><00><F8>Lk<C0><00><F8>d<C0><00><F8>b<C1><13><00><F8"
       ">l<C1><14><00><F8>k<D1><13><00><14><00><F8>g<B0><C1><00><00><F8>m<C1><01><00><F8>c<C"
       "0><01><F8>e<B1><FA><05><00><00><00><03><00>?<FF><00><C1><01><00><F8>m<C1><01><00><F8"
       ">c<C0><01><F8>e<B1><FA><05><00><00><00><03><00>o<FF><00><C1><02><00><F8>m<C1><01><00"
       "><F8>c<C0><01><F8>e<B1><FA><05><00><00><00><03><00><C7><FF><00><C1><03><00><F8>m<C1>"
       "<01><00><F8>c<C0><01><F8>e<B1><FA><05><00><00><00><03><01><87><FF><00><C1><04><00><F"
       "8>m<C1><01><00><F8>c<C0><01><F8>e<B1><FA><05><00><00><00><03><01><87><FF><00><C1><05"
       "><00><F8>m<C1><01><00><F8>c<C0><01><F8>e<B1><FA><05><00><00><00><03><C7><E0><1F><00>"
       "<C1><06><00><F8>m<C1><01><00><F8>c<C0><01><F8>e<B1><FA><05><00><00><00><03>|x?<00><C"
       "1><07><00><F8>m<C1><01><00><F8>c<C0><01><F8>e<B1><FA><05><00><00><00><03>8x?<00><C1>"
       "<08><00><F8>m<C1><01><00><F8>c<C0><01><F8>e<B1><FA><05><00><00><00><03>8x?<00><C1><0"
       "9><00><F8>m<C1><01><00><F8>c<C0><01><F8>e<B1><FA><05><00><00><00><03>lx<1F><00><C1><"
       "0A><00><F8>m<C1><01><00><F8>c<C0><01><F8>e<B1><FA><05><00><00><00><03><C7><C0><1F><0"
       "0><C1><0B><00><F8>m<C1><01><00><F8>c<C0><01><F8>e<B1><FA><05><00><00><00><03><83><C3"
       "><9F><00><C1><0C><00><F8>m<C1><01><00><F8>c<C0><01><F8>e<B1><FA><05><00><00><00><03>"
       "<83><C3><9F><00><C1><0D><00><F8>m<C1><01><00><F8>c<C0><01><F8>e<B1><FA><05><00><00><"
       "00><03><C7><C0><1F><00><C1><0E><00><F8>m<C1><01><00><F8>c<C0><01><F8>e<B1><FA><05><0"
       "0><00><00><03>|x?<00><C1><0F><00><F8>m<C1><01><00><F8>c<C0><01><F8>e<B1><FA><05><00>"
       "<00><00><03>8x<7F><00><C1><10><00><F8>m<C1><01><00><F8>c<C0><01><F8>e<B1><FA><05><00"
       "><00><00><03>8|<7F><00><C1><11><00><F8>m<C1><01><00><F8>c<C0><01><F8>e<B1><FA><05><0"
       "0><00><00><03><08>|<7F><00><C1><12><00><F8>m<C1><01><00><F8>c<C0><01><F8>e<B1><FA><0"
       "5><00><00><00><03><03><CF><DF><00><C1><13><00><F8>m<C1><01><00><F8>c<C0><01><F8>e<B1"
       "><FA><05><00><00><00><03><83><C7><DF><00><B2>"},
      {testing::kPcl5, 5,
       "<1B>*v1N<1B>*v1O<1B>*l204O<1B>*t600R<1B>*r19s5T<1B>*p0x0Y<1B>*r1A<1B>*b0m3W<FF><C0><"
       "00><1B>*b3m2W<01><90><1B>*b0m3W8?<E0><1B>*b3W|<`<1B>*b3W|8 <1B>*l252O<1B>*v0N<1B>*rB"
       "<1B>*v1N<1B>*l204O<1B>*t600R<1B>*r19s5T<1B>*p40x0Y<1B>*r1A<1B>*b3W<FF>8<00><1B>*b3m2"
       "W<01><90><1B>*b0m3W<C7><87><C0><1B>*b3m0W<1B>*b0m3W<F7><83><80><1B>*l252O<1B>*v0N<1B"
       ">*rB"},
      {testing::kPcl5, 20,
       "<1B>*v1N<1B>*v1O<1B>*l204O<1B>*t600R<1B>*r19s20T<1B>*p0x0Y<1B>*r1A<1B>*b0m3W<FF><C0>"
       "<00><1B>*b3m2W<01><90><1B>*b2W<01>8<1B>*b0m3W<FE>x<00><1B>*b3m0W<1B>*b0m3W8<1F><E0><"
       "1B>*b3W<83><87><C0><1B>*b3m2W<00><C7><1B>*b0W<1B>*b0m3W<93><87><E0><1B>*b3W8?<E0><1B"
       ">*b3W|<`<1B>*b3m0W<1B>*b0m3W8?<E0><1B>*b3W<83><87><C0><1B>*b3W<C7><87><80><1B>*b3m2W"
       "<01><83><1B>*b2W<00><F7><1B>*b0m3W<FC>0 <1B>*b3W|8 <1B>*l252O<1B>*v0N<1B>*rB<1B>*v1N"
       "<1B>*l204O<1B>*t600R<1B>*r19s20T<1B>*p40x0Y<1B>*r1A<1B>*b3W<FF><C0><00><1B>*b3m2W<01"
       "><90><1B>*b2W<01>8<1B>*b0m3W<FE>x<00><1B>*b3m0W<1B>*b0m3W8<1F><E0><1B>*b3W<83><87><C"
       "0><1B>*b3m2W<00><C7><1B>*b0W<1B>*b0m3W<93><87><E0><1B>*b3W8?<E0><1B>*b3W|<`<1B>*b3m0"
       "W<1B>*b0m3W8?<E0><1B>*b3W<83><87><C0><1B>*b3W<C7><87><80><1B>*b3m2W<01><83><1B>*b2W<"
       "00><F7><1B>*b0m3W<FC>0 <1B>*b3W|8 <1B>*l252O<1B>*v0N<1B>*rB"},
  };
  for (const Case& c : cases) {
    // The 24-bit dither format leaves the dots to the driver, whose own dither is what this test
    // follows.
    open(c.pdl, nullptr, BMF_24BPP);
    Source src(3, 4, BMF_24BPP);
    // Three pixels a row in blue, green, red order. Rows 1 and 2 are equal, so the enlarged
    // picture has a longer stretch of repeats in which a dither that stood still would show.
    const BYTE colours[4][9] = {{0, 0, 0, 40, 90, 200, 255, 255, 255},
                                {120, 130, 140, 10, 250, 60, 200, 20, 90},
                                {120, 130, 140, 10, 250, 60, 200, 20, 90},
                                {70, 70, 70, 180, 180, 180, 30, 160, 220}};
    // Row by row, because 9 bytes of pixels sit in a row of 12.
    for (LONG y = 0; y < 4; ++y) std::memcpy(src.row(y), colours[y], 9);
    // Drops what has been written so far, so that the comparison starts with the first picture.
    out();
    ASSERT_TRUE(stretch(src, RECTL{0, 0, 19, c.height}, nullptr, HALFTONE));
    // Nothing is read between the two pictures, so that both land in one string and the phase
    // carried from the first to the second is checked. This one is also 19 wide, from 40 to 59.
    ASSERT_TRUE(stretch(src, RECTL{40, 0, 59, c.height}, nullptr, HALFTONE));
    EXPECT_EQ(shown(out()), c.bytes) << c.pdl << " " << c.height;
  }
}

}  // namespace
}  // namespace pallux::render
