// A whole PCL XL session written with the writers, read back operator by operator: every value
// sits under the attribute it belongs to and every announced length matches its data.
#include <string>

#include "graphics/output/writer.h"
#include "graphics/pclxl/pclxl.h"
#include "xl_test_support.h"

namespace pallux::render::testing {
namespace {

constexpr char kStreamHeader[] = "@PJL ENTER LANGUAGE=PCLXL\n) HP-PCL XL;1;1;Comment\n";

TEST(SessionTest, WholeSessionReadsBack) {
  TestPdev dev;
  auto model = std::make_shared<ModelDesc>();
  model->mediaTypes.count = 1;
  dev->model = model;
  OutputDevice* out = dev.get();

  ASSERT_GT(OutWrite(*out, kOutText, 0, kStreamHeader), 0);
  EXPECT_GT(XlBeginSession(out, 0, 600, 600, 3), 0);
  EXPECT_GT(XlSetMediaSize(out, 0, 2), 0);
  EXPECT_GT(XlBeginPage(dev.get(), TRUE, 1, 1, TRUE, "Plain", FALSE, nullptr), 0);
  EXPECT_GT(XlSetPageDefaultCtm(out), 0);
  EXPECT_GT(XlSetPageOrigin(dev.get(), 150, 150), 0);
  EXPECT_GT(XlSetPageRotation(out, 0), 0);
  EXPECT_GT(XlSetPageScale(out, 1.0f), 0);

  // A triangle as a path of relative lines (point type 3: two sint16 each).
  EXPECT_GT(XlNewPath(out), 0);
  EXPECT_GT(XlMoveTo(out, 100, 100), 0);
  EXPECT_GT(XlLineRelPath(out, 2, 3), 0);
  const BYTE points[] = {0x64, 0, 0, 0, 0, 0, 0x64, 0};
  ASSERT_GT(OutWrite(*out, kOutBytes, sizeof(points), points), 0);
  EXPECT_GT(XlCloseSubPath(out), 0);
  EXPECT_GT(XlSetFillMode(out, 1), 0);
  EXPECT_GT(XlPaintPath(out), 0);

  // A downloaded bitmap font with one character, then 300 characters of text.
  EXPECT_GT(XlBeginFontHeader(out, "F0001"), 0);
  EXPECT_GT(XlFontHeaderData(out, 0xFE), 0);
  EXPECT_GT(XlFontSegmentBR(out, 600), 0);
  EXPECT_GT(XlFontSegmentNull(out), 0);
  EXPECT_GT(XlEndFontHeader(out), 0);
  EXPECT_GT(XlBeginChar(out, "F0001"), 0);
  EXPECT_GT(XlCharBitmap(out, 0x41, 0, 8, 9, 2), 0);
  const BYTE rows[] = {0xFF, 0x80, 0x80, 0x80};
  ASSERT_GT(OutWrite(*out, kOutBytes, sizeof(rows), rows), 0);
  EXPECT_GT(XlEndChar(out), 0);
  EXPECT_GT(XlSetFont(out, "F0001", 50, 629), 0);
  EXPECT_GT(XlSetCursor(out, 300, 400), 0);
  std::vector<BYTE> text(300, 0x41);
  std::vector<SHORT> dx(300, 25);
  EXPECT_GT(XlText(out, text.data(), dx.data(), nullptr, 300), 0);

  // A one-row image.
  EXPECT_GT(XlSetColorSpace(out, 1), 0);
  EXPECT_GT(XlBeginImage(out, 32, 1, 32, 1), 0);
  EXPECT_GT(XlReadImage(out, 0, 1, 0, 4), 0);
  const BYTE image[] = {1, 2, 3, 4};
  ASSERT_GT(OutWrite(*out, kOutBytes, sizeof(image), image), 0);
  EXPECT_GT(XlEndImage(out), 0);

  EXPECT_GT(XlRemoveFont(out, "F0001"), 0);
  EXPECT_GT(XlEndPage(out), 0);
  EXPECT_GT(XlEndSession(out), 0);

  const Bytes stream = dev.Take();
  const std::string header(kStreamHeader);
  ASSERT_GE(stream.size(), header.size());
  ASSERT_EQ(std::string(stream.begin(), stream.begin() + header.size()), header);
  const auto ops = ParseXl(stream, header.size());

  std::vector<int> codes;
  for (const XlOperator& op : ops) codes.push_back(op.op);
  const std::vector<int> expected = {
      0x41, 0x48,                                // session, data source
      0x43, 0x74, 0x75, 0x76, 0x77,              // page and its transform
      0x85, 0x6B, 0x9D, 0x84, 0x6E, 0x86,        // path
      0x4F, 0x50, 0x50, 0x50, 0x51,              // font header: data, BR, null
      0x52, 0x53, 0x54, 0x6F, 0x6B, 0xA8, 0xA8,  // character, font, text
      0x6A, 0xB0, 0xB1, 0xB2, 0x55, 0x44, 0x49, 0x42};
  EXPECT_EQ(codes, expected);
  if (codes != expected) return;

  EXPECT_EQ(ops[0].attrs.at(0x89).Int(0), 600);
  EXPECT_EQ(ops[0].attrs.at(0x89).Int(1), 600);
  EXPECT_EQ(ops[1].attrs.at(0x82).Int(), 1);  // binary, low byte first
  // The media size stands before BeginPage and belongs to it.
  EXPECT_EQ(ops[2].attrs.at(0x25).Int(), 2);
  EXPECT_EQ(ops[2].attrs.at(0x26).Int(), 1);
  EXPECT_EQ(ops[2].attrs.at(0x35).Int(), 0);
  EXPECT_EQ(std::string(ops[2].attrs.at(0x27).raw.begin(), ops[2].attrs.at(0x27).raw.end()),
            "Plain");
  EXPECT_EQ(ops[4].attrs.at(0x2A).Int(0), 150);
  EXPECT_EQ(ops[15].embedded, Hex("'BR' 00 00 00 04 02 58 02 58"));
  EXPECT_EQ(ops[9].attrs.at(0x4D).Int(), 2);
  EXPECT_EQ(ops[9].embedded, Bytes(points, points + sizeof(points)));
  EXPECT_EQ(ops[19].attrs.at(0xA2).Int(), 0x41);
  EXPECT_EQ(ops[19].embedded.size(), 14u);  // 10-byte head and 2 rows of 2 bytes
  EXPECT_EQ(ops[23].attrs.at(0xAB).raw.size(), 255u);
  EXPECT_EQ(ops[24].attrs.at(0xAB).raw.size(), 45u);
  EXPECT_EQ(ops[24].attrs.at(0xAF).Int(44), 25);
  EXPECT_EQ(ops[27].embedded, Bytes(image, image + sizeof(image)));
}

}  // namespace
}  // namespace pallux::render::testing
