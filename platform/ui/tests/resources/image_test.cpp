// Icons, cursors and bitmaps loaded from another module's resources, from files and from the
// system's own set.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/base/lasterror.h"
#include "platform/gdi/bitmap.h"
#include "platform/loader/resource.h"
#include "platform/loader/tests/modules/loadertest_ids.h"
#include "platform/ui/resources/winimage.h"
#include "platform/ui/tests/resources/qt_support.h"
#include "tests/support/temp_root.h"

namespace {

using pallux::ui::IconPicture;

// Loads the French test module before each test and frees it afterwards, so the tests can pass
// module_ straight to the loading calls.
class ImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    module_ = pallux::testing::loadTestModule("loadertest_fr.so");
    ASSERT_NE(module_, nullptr);
  }
  void TearDown() override { FreeLibrary(module_); }

  // A function that returns a value can't use ASSERT, so a bad handle is recorded as a failure and
  // a default IconPicture comes back. The callers' size checks then fail as well.
  static IconPicture picture(HICON icon) {
    IconPicture p;
    EXPECT_TRUE(pallux::ui::iconPicture(icon, &p));
    return p;
  }

  // Returns a path by value. A c_str() taken from the result lasts only to the end of the full
  // expression, which is long enough for a call's argument.
  static std::filesystem::path fixture(const char* name) {
    return std::filesystem::path(PALLUX_SOURCE_DIR) / "platform/loader/tests/modules" / name;
  }

  HMODULE module_ = nullptr;
};

TEST_F(ImageTest, IconGroupGivesTheImageNearestTheSize) {
  // LoadIcon: the big size; the 32-bit image keeps its own transparency.
  HICON big = LoadIconA(module_, MAKEINTRESOURCE(IDI_APP));
  ASSERT_NE(big, nullptr);
  IconPicture p = picture(big);
  ASSERT_EQ(p.image.size(), QSize(32, 32));
  EXPECT_EQ(p.image.pixel(3, 3), qRgba(0, 0, 255, 0x80));
  EXPECT_EQ(LoadIconA(module_, MAKEINTRESOURCE(IDI_APP)), big) << "icons are shared";
  EXPECT_TRUE(DestroyIcon(big));
  // With a null picture the call only answers whether the handle still names an icon.
  EXPECT_TRUE(pallux::ui::iconPicture(big, nullptr)) << "a shared icon outlives DestroyIcon";

  // The 16-pixel image: four colours from its palette, the top row masked out.
  auto small = static_cast<HICON>(
      LoadImageA(module_, MAKEINTRESOURCE(IDI_APP), IMAGE_ICON, 16, 16, LR_DEFAULTCOLOR));
  // This one was loaded with LoadImage at an explicit size, so it belongs to the caller.
  // DestroyIcon really removes it, unlike the shared icon above.
  ASSERT_NE(small, nullptr);
  p = picture(small);
  ASSERT_EQ(p.image.size(), QSize(16, 16));
  EXPECT_EQ(p.image.pixel(0, 5), qRgb(255, 0, 0));
  EXPECT_EQ(p.image.pixel(15, 5), qRgb(0, 255, 0));
  EXPECT_EQ(qAlpha(p.image.pixel(4, 0)), 0);
  // Taken just before the destroy, so only the difference of one matters and icons left by other
  // code don't disturb the check.
  std::size_t owned = pallux::ui::ownedIconCount();
  EXPECT_TRUE(DestroyIcon(small));
  EXPECT_EQ(pallux::ui::ownedIconCount(), owned - 1);
  EXPECT_FALSE(DestroyIcon(small));

  // Between the two: the nearer (the deeper at a tie), scaled to the size asked for.
  auto mid =
      static_cast<HICON>(LoadImageA(module_, MAKEINTRESOURCE(IDI_APP), IMAGE_ICON, 24, 24, 0));
  // The size 24 is 8 away from both 16 and 32, so this is the tie. The 32-bit image wins and is
  // scaled down, which the full blue at the centre shows.
  ASSERT_NE(mid, nullptr);
  p = picture(mid);
  EXPECT_EQ(p.image.size(), QSize(24, 24));
  EXPECT_EQ(qBlue(p.image.pixel(12, 12)), 255);
  DestroyIcon(mid);

  // A named icon made from a PNG.
  HICON logo = LoadIconW(module_, u"logo");
  ASSERT_NE(logo, nullptr);
  // The same resource is asked for as "logo" above and "LOGO" here, so names must match whatever
  // their case. Zero for width and height keeps the picture's own size, here 2 by 2.
  auto natural = static_cast<HICON>(LoadImageA(module_, "LOGO", IMAGE_ICON, 0, 0, 0));
  ASSERT_NE(natural, nullptr);
  p = picture(natural);
  ASSERT_EQ(p.image.size(), QSize(2, 2));
  EXPECT_EQ(p.image.pixel(1, 0), qRgb(0, 255, 0));
  EXPECT_EQ(qAlpha(p.image.pixel(1, 1)), 0);
  DestroyIcon(natural);
}

TEST_F(ImageTest, CursorsKeepTheirHotSpot) {
  HCURSOR drag = LoadCursorA(module_, MAKEINTRESOURCE(IDC_DRAG));
  ASSERT_NE(drag, nullptr);
  IconPicture p = picture(drag);
  EXPECT_TRUE(p.cursor);
  EXPECT_EQ(p.image.size(), QSize(32, 32));
  EXPECT_EQ(p.hotX, 5);
  EXPECT_EQ(p.hotY, 7);
  EXPECT_EQ(p.image.pixel(0, 0), qRgb(255, 255, 255));

  auto file = static_cast<HCURSOR>(LoadImageA(nullptr, fixture("loadertest.cur").c_str(),
                                              IMAGE_CURSOR, 16, 16, LR_LOADFROMFILE));
  ASSERT_NE(file, nullptr);
  p = picture(file);
  EXPECT_EQ(p.image.size(), QSize(16, 16));
  // By the numbers of the resource cursor above, 5 in a 32-pixel picture becomes 5 * 16 / 32 =
  // 2.5, which is kept as 2.
  EXPECT_EQ(p.hotX, 2);  // scaled with the picture
  EXPECT_TRUE(DestroyCursor(file));
}

TEST_F(ImageTest, SystemIconsAndCursors) {
  // For cursors shape is the Qt cursor shape expected. Icons have none and expect -1.
  struct Case {
    LPCSTR id;
    bool cursor;
    int shape;
  };
  const Case cases[] = {
      {IDI_APPLICATION, false, -1},
      {IDI_HAND, false, -1},
      {IDI_QUESTION, false, -1},
      {IDI_EXCLAMATION, false, -1},
      {IDI_ASTERISK, false, -1},
      {IDC_ARROW, true, Qt::ArrowCursor},
      {IDC_WAIT, true, Qt::WaitCursor},
      {IDC_IBEAM, true, Qt::IBeamCursor},
      {IDC_SIZEWE, true, Qt::SizeHorCursor},
      {IDC_NO, true, Qt::ForbiddenCursor},
  };
  for (const auto& c : cases) {
    HICON icon = c.cursor ? LoadCursorA(nullptr, c.id) : LoadIconA(nullptr, c.id);
    // The ids are small integers dressed as string pointers. Streaming one as text would read
    // memory at that address, so it is printed as a number.
    ASSERT_NE(icon, nullptr) << reinterpret_cast<std::uintptr_t>(c.id);
    IconPicture p = picture(icon);
    EXPECT_EQ(p.image.size(), QSize(32, 32));
    EXPECT_EQ(p.cursorShape, c.shape);
    // Something is drawn, and not everywhere.
    int opaque = 0;
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) opaque += qAlpha(p.image.pixel(x, y)) != 0;
    // A blank picture would count 0 pixels and a solid block 32 * 32 = 1024. Any real drawing lies
    // between the two bounds.
    EXPECT_GT(opaque, 20) << reinterpret_cast<std::uintptr_t>(c.id);
    EXPECT_LT(opaque, 32 * 32) << reinterpret_cast<std::uintptr_t>(c.id);
  }
  // Distinct pictures for the kinds of message box.
  QImage hand = picture(LoadIconA(nullptr, IDI_HAND)).image;
  QImage question = picture(LoadIconA(nullptr, IDI_QUESTION)).image;
  EXPECT_NE(hand, question);
  EXPECT_GT(qRed(hand.pixel(4, 16)), 150);
}

TEST_F(ImageTest, BitmapsFromResourcesAndFiles) {
  HBITMAP palette = LoadBitmapA(module_, MAKEINTRESOURCE(IDB_PALETTE));
  ASSERT_NE(palette, nullptr);
  auto object = pallux::gdi::findBitmap(palette);
  ASSERT_NE(object, nullptr);
  const QImage image = pallux::gdi::bitmapImage(*object);
  ASSERT_EQ(image.size(), QSize(4, 3));
  EXPECT_EQ(image.pixel(0, 0), qRgb(255, 255, 255));
  EXPECT_EQ(image.pixel(1, 0), qRgb(0, 0, 0));
  EXPECT_EQ(image.pixel(0, 1), qRgb(0, 0, 0));
  EXPECT_EQ(image.pixel(3, 2), qRgb(0, 0, 255));
  EXPECT_TRUE(pallux::gdi::deleteBitmap(palette));
  EXPECT_FALSE(pallux::gdi::deleteBitmap(palette));

  // The PNG the compiler turned into a 32-bit bitmap keeps its transparent pixel.
  auto photo = static_cast<HBITMAP>(
      LoadImageW(module_, MAKEINTRESOURCEW(IDB_PHOTO), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
  ASSERT_NE(photo, nullptr);
  QImage pic;
  ASSERT_TRUE(pallux::ui::pictureOf(photo, IMAGE_BITMAP, &pic));
  EXPECT_EQ(pic.pixel(0, 0), qRgb(255, 0, 0));
  EXPECT_EQ(pic.pixel(0, 1), qRgb(0, 0, 255));
  EXPECT_EQ(qAlpha(pic.pixel(1, 1)), 0);
  pallux::gdi::deleteBitmap(photo);

  auto fromFile = static_cast<HBITMAP>(
      LoadImageA(nullptr, fixture("loadertest.bmp").c_str(), IMAGE_BITMAP, 8, 6, LR_LOADFROMFILE));
  ASSERT_NE(fromFile, nullptr);
  ASSERT_TRUE(pallux::ui::pictureOf(fromFile, IMAGE_BITMAP, &pic));
  EXPECT_EQ(pic.size(), QSize(8, 6));
  // The last pixel of the 8 by 6 result must come from the last pixel of the source, which is blue
  // at (3, 2) in the 4 by 3 resource as well.
  EXPECT_EQ(pic.pixel(7, 5), qRgb(0, 0, 255));
  pallux::gdi::deleteBitmap(fromFile);
}

TEST_F(ImageTest, FailuresSetTheLastError) {
  pallux::testing::TempRoot root;
  std::filesystem::path junk = root.path() / "junk.ico";
  // The temporary stream closes at the end of this statement, so the text is on disk before a case
  // opens the file.
  std::ofstream(junk) << "not an icon";
  struct Case {
    const char* what;
    std::function<HANDLE()> call;
    DWORD error;
  };
  // The lambdas capture by reference and run only in the loop below, so root and junk must outlive
  // it. IDI_APP is an icon in this module, so the cursor case shows that a cursor lookup does not
  // fall back to icons.
  const Case cases[] = {
      {"no such icon", [&] { return LoadIconA(module_, MAKEINTRESOURCE(999)); },
       ERROR_RESOURCE_NAME_NOT_FOUND},
      {"no such system icon", [] { return LoadIconA(nullptr, MAKEINTRESOURCE(5)); },
       ERROR_RESOURCE_NAME_NOT_FOUND},
      {"no such bitmap", [&] { return LoadBitmapA(module_, "NOPE"); },
       ERROR_RESOURCE_NAME_NOT_FOUND},
      {"a module without cursors", [&] { return LoadCursorA(module_, MAKEINTRESOURCE(IDI_APP)); },
       ERROR_RESOURCE_NAME_NOT_FOUND},
      {"no such file",
       [&] {
         return LoadImageA(nullptr, (root.path() / "none.ico").c_str(), IMAGE_ICON, 0, 0,
                           LR_LOADFROMFILE);
       },
       ERROR_FILE_NOT_FOUND},
      {"not an icon file",
       [&] { return LoadImageA(nullptr, junk.c_str(), IMAGE_ICON, 0, 0, LR_LOADFROMFILE); },
       ERROR_BAD_FORMAT},
      {"not a bitmap file",
       [&] { return LoadImageA(nullptr, junk.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE); },
       ERROR_BAD_FORMAT},
      {"unknown image type",
       [&] { return LoadImageA(module_, MAKEINTRESOURCE(IDI_APP), 7, 0, 0, 0); },
       ERROR_INVALID_PARAMETER},
  };
  for (const auto& c : cases) {
    // Cleared for each case, so a code left by the case before can't pass for this one's.
    SetLastError(0);
    EXPECT_EQ(c.call(), nullptr) << c.what;
    EXPECT_EQ(GetLastError(), c.error) << c.what;
  }
}

// Icon and cursor files cut anywhere are refused cleanly, never read past their end.
TEST_F(ImageTest, TruncatedIconFilesAreRefused) {
  pallux::testing::TempRoot root;
  for (const char* name : {"loadertest.ico", "loadertest.cur"}) {
    std::ifstream in(fixture(name), std::ios::binary);
    std::string whole((std::istreambuf_iterator<char>(in)), {});
    UINT type = std::string(name).ends_with(".cur") ? IMAGE_CURSOR : IMAGE_ICON;
    std::filesystem::path cut = root.path() / name;
    // Cuts at every length from 0 to 64, where the headers are, then every 53 bytes: 117, 170 and
    // so on. The loop stops short of the full size, so the complete file is not among the cuts.
    for (std::size_t n = 0; n < whole.size(); n += (n < 64 ? 1 : 53)) {
      // The stream is a temporary and closes here, so the shortened file is complete before
      // LoadImageA reads it.
      std::ofstream(cut, std::ios::binary | std::ios::trunc) << whole.substr(0, n);
      SetLastError(0);
      HANDLE h = LoadImageA(nullptr, cut.c_str(), type, 0, 0, LR_LOADFROMFILE);
      EXPECT_EQ(h, nullptr) << name << " cut at " << n;
      EXPECT_EQ(GetLastError(), ERROR_BAD_FORMAT) << name << " cut at " << n;
    }
  }
}

// Truncated and damaged device-independent bitmaps are refused, never read past their end.
TEST(DibTest, DamagedBitmapsAreRefused) {
  std::ifstream in(
      std::filesystem::path(PALLUX_SOURCE_DIR) / "platform/loader/tests/modules/loadertest.bmp",
      std::ios::binary);
  std::vector<std::uint8_t> file(std::istreambuf_iterator<char>(in), {});
  // A bitmap file starts with a 14-byte file header. decodeDib takes the data from the info header
  // onwards, so those bytes are dropped.
  std::vector<std::uint8_t> dib(file.begin() + 14, file.end());
  // The whole bitmap has to decode first, or the refusals below would prove nothing.
  ASSERT_TRUE(pallux::gdi::decodeDib(dib, false));
  for (std::size_t n = 0; n < dib.size(); ++n) {
    std::vector<std::uint8_t> cut(dib.begin(), dib.begin() + static_cast<std::ptrdiff_t>(n));
    EXPECT_FALSE(pallux::gdi::decodeDib(cut, false)) << n << " bytes";
  }
  struct Damage {
    const char* what;
    std::size_t at;
    std::uint8_t value;
  };
  // Offsets count from the start of the info header, with fields stored low byte first. The width
  // fills bytes 4 to 7, so 0x80 in byte 7 sets its sign bit and makes it negative. A bit count of
  // 3 is no bitmap format.
  const Damage damages[] = {
      {"header size", 0, 13},    {"bit count", 14, 3}, {"compression (RLE)", 16, 2},
      {"colour count", 32, 200}, {"width", 7, 0x80},
  };
  for (const auto& d : damages) {
    // Each damage goes into a fresh copy, so a refusal is due to that one byte.
    auto bad = dib;
    bad[d.at] = d.value;
    EXPECT_FALSE(pallux::gdi::decodeDib(bad, false)) << d.what;
  }
}

}  // namespace
