// A device context from a sample model with its job header written, for the vector emitters:
// what they write after the header, the engine records they read, and a fresh drawing state.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "graphics/draw/draw.h"
#include "graphics/gray/gray.h"
#include "graphics/job/job_flow.h"
#include "graphics/job/tests/job_context.h"

namespace pallux::render::testing {

constexpr WORD kPs = kPdlWordPs;
constexpr WORD kXl = kPdlWordPclXl;
constexpr WORD kPcl5 = 0x0004;    // plain PCL5
constexpr WORD kPcl5e = 0x000C;   // 12-byte pattern headers, PCL rectangle fills
constexpr WORD kPcl5si = 0x008C;  // and the pixel-placement commands

constexpr DWORD kSrcCopyRop = 0xCC0020;
constexpr DWORD kPatCopyRop = 0xF00021;

// A realized brush with its rows behind the head.
struct TestBrush {
  std::vector<BYTE> storage;
  BRUSHOBJ obj{};

  static TestBrush Solid(DWORD color) {
    TestBrush b;
    b.obj.iSolidColor = color;
    return b;
  }
  static TestBrush Hatch(DWORD hatch, DWORD first = 0x000000, DWORD second = 0xFFFFFF) {
    TestBrush b = Pattern(32, 8, std::vector<BYTE>(kHatchBytes, 0), first, second);
    b.head()->kind = kBrushHatch;
    b.head()->hatch = hatch;
    return b;
  }
  static TestBrush Pattern(LONG width, LONG height, const std::vector<BYTE>& rows, DWORD first,
                           DWORD second) {
    TestBrush b;
    b.storage.assign(sizeof(RealizedBrush) + RealizedBrushBitsSize(width, height) + 2, 0);
    RealizedBrush* h = b.head();
    h->kind = kBrushPattern;
    h->firstColor = first;
    h->secondColor = second;
    h->width = width;
    h->height = height;
    std::memcpy(RealizedBrushBits(h), rows.data(), rows.size());
    b.obj.iSolidColor = kBrushNotSolid;
    return b;
  }
  RealizedBrush* head() { return reinterpret_cast<RealizedBrush*>(storage.data()); }
  BRUSHOBJ* get() {
    if (!storage.empty()) obj.pvRbrush = head();
    return &obj;
  }
};

// Line attributes with their own style array.
struct TestPen {
  LINEATTRS attrs{};
  std::vector<FLOAT_LONG> style;

  static TestPen Cosmetic(LONG width = 1, std::vector<LONG> dashes = {}) {
    TestPen p;
    p.attrs.elWidth.l = width;
    for (LONG d : dashes) p.style.push_back(FLOAT_LONG{.l = d});
    return p;
  }
  static TestPen Geometric(float width, std::vector<float> dashes = {}) {
    TestPen p;
    p.attrs.fl = LA_GEOMETRIC;
    p.attrs.elWidth.e = width;
    for (float d : dashes) p.style.push_back(FLOAT_LONG{.e = d});
    return p;
  }
  TestPen& cap(ULONG c) {
    attrs.iEndCap = c;
    return *this;
  }
  TestPen& join(ULONG j) {
    attrs.iJoin = j;
    return *this;
  }
  const LINEATTRS* get() {
    attrs.cstyle = static_cast<ULONG>(style.size());
    attrs.pstyle = style.empty() ? nullptr : style.data();
    return &attrs;
  }
};

inline POINTFIX Fix(LONG x, LONG y) {
  return {x * 16, y * 16};
}
inline RECTL FixRect(LONG l, LONG t, LONG r, LONG b) {
  return {l * 16, t * 16, r * 16, b * 16};
}

class DrawTest : public JobContextTest {
 protected:
  // A job in that language on its sample model, the header written, grays through the identity
  // curve and every cache entry waiting to be sent, as at a page start.
  void open(WORD pdl, const std::function<void(DevmodeFull&)>& edit = nullptr) {
    openContext(pdl == kPs ? "PX-7600PS" : "PX-5200", pdl, edit);
    if (pdev_ == nullptr) return;
    ASSERT_EQ(JobStart(pdev_, u"drawing"), 1);
    std::memcpy(pdev_->gammaTable, GammaIdentityCurve(), 256);
    for (DrawnState* drawn : {&pdev_->pcl5.drawn, &pdev_->xl.drawn, &pdev_->ps.drawn})
      drawn->ForgetColors();
    pdev_->pcl5.hpgl2Mode = 0;
    headerSize_ = JobContextTest::jobBytes().size();
  }

  // What the job received since the header or the last call.
  std::string out() {
    const std::string all = JobContextTest::jobBytes();
    std::string fresh = all.substr(headerSize_);
    headerSize_ = all.size();
    return fresh;
  }
  std::vector<std::uint8_t> outBytes() {
    const std::string s = out();
    return {s.begin(), s.end()};
  }

  std::size_t headerSize_ = 0;
};

}  // namespace pallux::render::testing
