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

constexpr ULONG kBlackWhite[2] = {0x000000, 0xFFFFFF};

// An engine bitmap with its translation to the device's colours.
struct Source {
  HSURF handle = nullptr;
  SURFOBJ* so = nullptr;
  XLATEOBJ* xlate = nullptr;
  Source(LONG width, LONG height, ULONG format) {
    handle = reinterpret_cast<HSURF>(
        EngCreateBitmap(SIZEL{width, height}, 0, format, BMF_TOPDOWN, nullptr));
    so = EngLockSurface(handle);
    xlate = eng::createXlate(eng::surfaceColors(so).palette(), {PAL_RGB, nullptr, 0});
  }
  ~Source() {
    eng::deleteXlate(xlate);
    EngUnlockSurface(so);
    EngDeleteSurface(handle);
  }
  BYTE* row(LONG y) const { return static_cast<BYTE*>(so->pvScan0) + y * so->lDelta; }
  void fill(ULONG value) {
    RECTL all{0, 0, so->sizlBitmap.cx, so->sizlBitmap.cy};
    EngEraseSurface(so, &all, value);
  }
};

class BlitEntryTest : public testing::DrawTest {
 protected:
  // A job in that language; the context's surface is a device surface of an engine device whose
  // driver is this one (DrvCopyBits hooked) and halftones to one bit per pixel.
  void open(WORD pdl, const std::function<void(DevmodeFull&)>& edit = nullptr) {
    closeDevice();
    testing::DrawTest::open(pdl, edit);
    hdev_ = eng::createDevice();
    const DRVFN table[] = {{INDEX_DrvCopyBits, reinterpret_cast<PFN>(&DrvCopyBits)}};
    DEVINFO info{};
    info.iDitherFormat = BMF_1BPP;
    palette_ = EngCreatePalette(PAL_RGB, 0, nullptr, 0, 0, 0);
    info.hpalDefault = palette_;
    GDIINFO gdi{};
    eng::setDeviceDriver(hdev_, table, 1, info, gdi);
    eng::setDevicePdev(hdev_, reinterpret_cast<DHPDEV>(pdev_));
    surface_ = EngCreateDeviceSurface(nullptr, SIZEL{4800, 6600}, BMF_24BPP);
    ASSERT_TRUE(EngAssociateSurface(surface_, hdev_, HOOK_COPYBITS | HOOK_BITBLT));
    so_ = EngLockSurface(surface_);
  }
  void TearDown() override {
    closeDevice();
    testing::DrawTest::TearDown();
  }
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

  CLIPOBJ* clip(const std::optional<QRegion>& region) {
    clip_.reset(eng::createClip(region, so_->sizlBitmap));
    return clip_.get();
  }

  void printerData(const char* name, const void* data, DWORD size, DWORD type = REG_BINARY) {
    ASSERT_EQ(SetPrinterDataA(printer_, const_cast<char*>(name), type,
                              static_cast<BYTE*>(const_cast<void*>(data)), size),
              0u);
  }

  BOOL bitBlt(Source& src, RECTL dest, ROP4 rop4, CLIPOBJ* c = nullptr, BRUSHOBJ* brush = nullptr) {
    POINTL at{0, 0};
    return DrvBitBlt(so_, src.so, nullptr, c, src.xlate, &dest, &at, nullptr, brush, nullptr, rop4);
  }

  BOOL stretch(Source& src, RECTL dest, CLIPOBJ* c = nullptr, ULONG mode = COLORONCOLOR) {
    RECTL from{0, 0, src.so->sizlBitmap.cx, src.so->sizlBitmap.cy};
    return DrvStretchBlt(so_, src.so, nullptr, c, src.xlate, nullptr, nullptr, &dest, &from,
                         nullptr, mode);
  }

  HDEV hdev_ = nullptr;
  HPALETTE palette_ = nullptr;
  HSURF surface_ = nullptr;
  SURFOBJ* so_ = nullptr;
  eng::Owned<CLIPOBJ> clip_;
};

// A 1-bit 8 x 2 source: a black left half on white.
void halfBlack(Source& s) {
  s.row(0)[0] = 0x0F;
  s.row(1)[0] = 0x0F;
}

// The job's bytes since the last look, with every byte outside printable ASCII as <XX>.
std::string shown(const std::string& data) {
  std::string out;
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
    EXPECT_EQ(pdev_->blitState, 0);
    EXPECT_EQ(pdev_->pendingRop, 0u);
  }
}

}  // namespace
}  // namespace pallux::render
