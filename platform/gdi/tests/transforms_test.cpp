// Mapping modes, window and viewport, world transforms and the saved states of a device context,
// on a recording device context of 600 dots per inch.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/base/lasterror.h"
#include "platform/gdi/tests/recording_dc.h"
#include "platform/gdi/wingdi.h"

namespace {

using pallux::testing::RecordingHandle;

// Each test drives the public GDI calls and checks what they return, what the getters read back,
// and where LPtoDP and DPtoLP move a point. The tests that need a real context make their own
// RecordingHandle, so modes, origins and saved states do not pass from one test to the next. Calls
// that should be refused are checked for their failure value, in places also for the last error or
// for state left unchanged. The clip is read straight from the context's state.
struct MapCase {
  const char* name;
  int mode;
  POINT logical;
  POINT device;
};

// One inch right and one inch down the page in each fixed mode (y grows upwards in all but
// MM_TEXT).
TEST(MappingModes, FixedModesMapAnInchToTheDeviceResolutionAndBack) {
  // Each logical point is one inch in that mode's unit: 254 tenths of a millimetre are 25.4 mm,
  // 1440 twips are 1440/1440 inch. At 600 dots per inch all land on pixel 600; in MM_TEXT a unit
  // is a pixel already.
  const MapCase cases[] = {
      {"text", MM_TEXT, {600, 600}, {600, 600}},
      {"lometric", MM_LOMETRIC, {254, -254}, {600, 600}},
      {"himetric", MM_HIMETRIC, {2540, -2540}, {600, 600}},
      {"loenglish", MM_LOENGLISH, {100, -100}, {600, 600}},
      {"hienglish", MM_HIENGLISH, {1000, -1000}, {600, 600}},
      {"twips", MM_TWIPS, {1440, -1440}, {600, 600}},
  };
  for (const MapCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new context for each case, as the next call expects MM_TEXT to be the mode replaced.
    RecordingHandle dc;
    EXPECT_EQ(SetMapMode(dc, c.mode), MM_TEXT);
    EXPECT_EQ(GetMapMode(dc), c.mode);
    POINT p = c.logical;
    ASSERT_TRUE(LPtoDP(dc, &p, 1));
    EXPECT_EQ(p.x, c.device.x);
    EXPECT_EQ(p.y, c.device.y);
    // Starts from the device point LPtoDP left in `p`, so this is a round trip.
    ASSERT_TRUE(DPtoLP(dc, &p, 1));
    EXPECT_EQ(p.x, c.logical.x);
    EXPECT_EQ(p.y, c.logical.y);
  }
}

TEST(MappingModes, ExtentsChangeOnlyInTheFreeModesAndIsotropicKeepsUnitsSquare) {
  RecordingHandle dc;
  SIZE extent{};
  // Fixed modes keep their extents and still succeed.
  ASSERT_TRUE(SetWindowExtEx(dc, 10, 10, nullptr));
  ASSERT_TRUE(GetWindowExtEx(dc, &extent));
  EXPECT_EQ(extent.cx, 1);

  SetMapMode(dc, MM_ANISOTROPIC);
  ASSERT_TRUE(SetWindowExtEx(dc, 1000, 1000, nullptr));
  ASSERT_TRUE(SetViewportExtEx(dc, 600, -300, nullptr));
  ASSERT_TRUE(GetViewportExtEx(dc, &extent));
  EXPECT_EQ(extent.cx, 600);
  EXPECT_EQ(extent.cy, -300);

  SetMapMode(dc, MM_ISOTROPIC);
  // The window extents go first: the viewport call fits its own extents to their ratio. Here
  // 600/1000 and 300/1000 pixels per unit differ, so x drops to 300 while y keeps its sign.
  ASSERT_TRUE(SetWindowExtEx(dc, 1000, 1000, nullptr));
  ASSERT_TRUE(SetViewportExtEx(dc, 600, -300, nullptr));
  ASSERT_TRUE(GetViewportExtEx(dc, &extent));
  EXPECT_EQ(extent.cx, 300);  // the longer axis shrinks to the shorter one
  EXPECT_EQ(extent.cy, -300);

  // Cleared so that the code read below can only come from the refused call.
  SetLastError(0);
  EXPECT_FALSE(SetWindowExtEx(dc, 0, 10, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // A zero divisor for x is refused.
  EXPECT_FALSE(ScaleViewportExtEx(dc, 1, 0, 1, 1, nullptr));
  // `extent` receives the extents from before the scaling. The 1000 also shows that the refused
  // zero extent changed nothing; 1000 * 1 / 2 then gives 500.
  ASSERT_TRUE(ScaleWindowExtEx(dc, 1, 2, 1, 2, &extent));
  EXPECT_EQ(extent.cx, 1000);
  ASSERT_TRUE(GetWindowExtEx(dc, &extent));
  EXPECT_EQ(extent.cx, 500);
  EXPECT_EQ(SetMapMode(dc, 9), 0);
  EXPECT_EQ(GetMapMode(dc), MM_ISOTROPIC);
}

TEST(MappingModes, OriginsAndTheirOffsetsMoveThePage) {
  RecordingHandle dc;
  POINT old{};
  ASSERT_TRUE(SetWindowOrgEx(dc, 100, 100, &old));
  ASSERT_TRUE(SetViewportOrgEx(dc, 50, 60, nullptr));
  ASSERT_TRUE(OffsetWindowOrgEx(dc, 10, 0, &old));
  EXPECT_EQ(old.x, 100);
  ASSERT_TRUE(OffsetViewportOrgEx(dc, 0, 5, nullptr));
  // The window origin is now (110, 100) and the viewport origin (50, 65), so x is 110 - 110 + 50 =
  // 50 and y is 100 - 100 + 65 = 65.
  POINT p{110, 100};
  ASSERT_TRUE(LPtoDP(dc, &p, 1));
  EXPECT_EQ(p.x, 50);
  EXPECT_EQ(p.y, 65);
}

// With x' = x * eM11 + y * eM21 and y' = x * eM12 + y * eM22, 90 degrees takes (10, 0) to (0, 10).
XFORM rotation(double degrees) {
  const double r = degrees * 3.14159265358979323846 / 180;
  return XFORM{static_cast<FLOAT>(std::cos(r)),
               static_cast<FLOAT>(std::sin(r)),
               static_cast<FLOAT>(-std::sin(r)),
               static_cast<FLOAT>(std::cos(r)),
               0,
               0};
}

TEST(WorldTransform, NeedsTheAdvancedModeAndAnInvertibleMatrix) {
  RecordingHandle dc;
  const XFORM turn = rotation(90);
  SetLastError(0);
  EXPECT_FALSE(SetWorldTransform(dc, &turn));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(SetGraphicsMode(dc, GM_ADVANCED), GM_COMPATIBLE);
  ASSERT_TRUE(SetWorldTransform(dc, &turn));
  // The determinant is 1 * 4 - 2 * 2 = 0, so no inverse exists for DPtoLP to use.
  const XFORM singular{1, 2, 2, 4, 0, 0};
  EXPECT_FALSE(SetWorldTransform(dc, &singular));
  // Back to the compatible mode only with the identity.
  EXPECT_EQ(SetGraphicsMode(dc, GM_COMPATIBLE), 0);
  ASSERT_TRUE(ModifyWorldTransform(dc, nullptr, MWT_IDENTITY));
  EXPECT_EQ(SetGraphicsMode(dc, GM_COMPATIBLE), GM_ADVANCED);
}

TEST(WorldTransform, ComposesBeforeThePageTransformAndInTheOrderAsked) {
  RecordingHandle dc;
  SetGraphicsMode(dc, GM_ADVANCED);
  const XFORM turn = rotation(90);
  const XFORM shift{1, 0, 0, 1, 100, 0};
  struct Case {
    const char* name;
    DWORD mode;
    POINT expected;  // of the logical point (10, 0)
  } cases[] = {
      // The shift applies first, then the turn: (110, 0) turned is (0, 110).
      {"left", MWT_LEFTMULTIPLY, {0, 110}},
      // The turn first, then the shift: (0, 10) shifted is (100, 10).
      {"right", MWT_RIGHTMULTIPLY, {100, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Replaces the whole matrix, so the second case does not build on the first one's product.
    ASSERT_TRUE(SetWorldTransform(dc, &turn));
    ASSERT_TRUE(ModifyWorldTransform(dc, &shift, c.mode));
    POINT p{10, 0};
    ASSERT_TRUE(LPtoDP(dc, &p, 1));
    EXPECT_EQ(p.x, c.expected.x);
    EXPECT_EQ(p.y, c.expected.y);
    ASSERT_TRUE(DPtoLP(dc, &p, 1));
    EXPECT_EQ(p.x, 10);
    EXPECT_EQ(p.y, 0);
  }
  EXPECT_FALSE(ModifyWorldTransform(dc, &shift, 7));
  // The page transform follows the world transform.
  ASSERT_TRUE(ModifyWorldTransform(dc, nullptr, MWT_IDENTITY));
  // (50, -50) doubles to (100, -100), one inch in hundredths, hence 600 pixels each way.
  const XFORM twice{2, 0, 0, 2, 0, 0};
  ASSERT_TRUE(SetWorldTransform(dc, &twice));
  SetMapMode(dc, MM_LOENGLISH);
  POINT p{50, -50};
  ASSERT_TRUE(LPtoDP(dc, &p, 1));
  EXPECT_EQ(p.x, 600);
  EXPECT_EQ(p.y, 600);
  XFORM read{};
  ASSERT_TRUE(GetWorldTransform(dc, &read));
  EXPECT_EQ(read.eM11, 2);
}

TEST(SavedStates, RestoreByLevelOrCountingBack) {
  RecordingHandle dc;
  HPEN red = CreatePen(PS_SOLID, 3, RGB(255, 0, 0));
  const int first = SaveDC(dc);
  EXPECT_EQ(first, 1);
  SelectObject(dc, red);
  SetMapMode(dc, MM_LOMETRIC);
  // The bottom is -100 because y grows upwards in MM_LOMETRIC, set just before.
  IntersectClipRect(dc, 0, 0, 100, -100);
  const int second = SaveDC(dc);
  EXPECT_EQ(second, 2);
  SetROP2(dc, R2_XORPEN);
  SetBkColor(dc, RGB(1, 2, 3));

  // -1 names the newest save, level 2: the drawing mode and background colour go back, while the
  // pen, mapping mode and clip set before that save stay.
  ASSERT_TRUE(RestoreDC(dc, -1));
  EXPECT_EQ(GetROP2(dc), R2_COPYPEN);
  EXPECT_EQ(GetBkColor(dc), RGB(255, 255, 255));
  EXPECT_EQ(GetMapMode(dc), MM_LOMETRIC);
  EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), red);
  EXPECT_TRUE(dc->state.clip.has_value());

  // Level 1 was saved before any change, so the defaults return. It was the last save left, which
  // is why 1 and -1 both fail below.
  ASSERT_TRUE(RestoreDC(dc, first));
  EXPECT_EQ(GetMapMode(dc), MM_TEXT);
  EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), GetStockObject(BLACK_PEN));
  EXPECT_FALSE(dc->state.clip.has_value());

  // Nothing is left to restore; level 0 names nothing.
  for (int level : {1, -1, 0, 5}) {
    SetLastError(0);
    EXPECT_FALSE(RestoreDC(dc, level)) << level;
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  }
  // Deleted only now that the restore has put the black pen back in the context.
  DeleteObject(red);
}

TEST(DeviceContextHandles, CallsOnAHandleThatNamesNoDeviceContextFail) {
  HDC bogus = reinterpret_cast<HDC>(static_cast<std::uintptr_t>(0x12345));
  SetLastError(0);
  EXPECT_EQ(SaveDC(bogus), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(SetMapMode(bogus, MM_TEXT), 0);
  EXPECT_FALSE(LineTo(bogus, 1, 1));
  // The failure value is CLR_INVALID because 0 is a colour, black.
  EXPECT_EQ(SetBkColor(bogus, 0), CLR_INVALID);
  EXPECT_EQ(SelectObject(bogus, GetStockObject(BLACK_PEN)), nullptr);
  EXPECT_EQ(IntersectClipRect(bogus, 0, 0, 1, 1), ERROR);
}

}  // namespace
