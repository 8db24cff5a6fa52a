// PCL XL images: the transparency modes once per page, the ROP only when it changes, the image
// operators and the rows, run-length coded one by one or all plain.
#include <gtest/gtest.h>

#include <vector>

#include "graphics/image/image_private.h"
#include "graphics/image/tests/image_test_support.h"
#include "graphics/pclxl/xl_codes.h"

namespace pallux::render {
namespace {

using testing::Bytes;
using testing::Hex;
using testing::ImagePdev;
using testing::kBlack;
using testing::kWhite;
using testing::ParseXl;
using testing::TestBitmap;
using testing::XlOperator;

std::vector<std::uint8_t> opsOf(const std::vector<XlOperator>& ops) {
  std::vector<std::uint8_t> codes;
  for (const XlOperator& op : ops) codes.push_back(op.op);
  return codes;
}

TEST(EmitImageXl, OneBitImageWithRunLengthRows) {
  ImagePdev pdev(kPdlWordPclXl);
  // White then black: inverted, since 0 is black in the gray space. Rows padded to 4 bytes.
  TestBitmap bitmap(1, {{0xFF, 0x80}, {0x00, 0x00}}, {kWhite, kBlack});
  ImageRect source{0, 0, 9, 2};
  ImageRect dest{10, 20, 18, 4};
  ASSERT_EQ(EmitImageXl(pdev.get(), &bitmap.desc, &source, &dest, kRopSrcCopy), 1);
  const Bytes stream = pdev.Take();
  const Bytes transparency = Hex("C0 00 F8 2D 7C C0 00 F8 2D 78");
  ASSERT_GE(stream.size(), transparency.size());
  EXPECT_EQ(Bytes(stream.begin(), stream.begin() + 10), transparency);
  const auto ops = ParseXl(stream);
  ASSERT_EQ(opsOf(ops), (std::vector<std::uint8_t>{0x7C, 0x78, xl::kSetRop, xl::kSetColorSpace,
                                                   xl::kSetCursor, xl::kBeginImage, xl::kReadImage,
                                                   xl::kReadImage, xl::kEndImage}));
  EXPECT_EQ(ops[2].attrs.at(xl::kRop3).Int(), 204);
  EXPECT_EQ(ops[3].attrs.at(xl::kColorSpace).Int(), 1);
  EXPECT_EQ(ops[4].attrs.at(xl::kPoint).Int(0), 10);
  EXPECT_EQ(ops[4].attrs.at(xl::kPoint).Int(1), 20);
  const XlOperator& begin = ops[5];
  EXPECT_EQ(begin.attrs.at(xl::kColorDepth).Int(), 0);
  EXPECT_EQ(begin.attrs.at(xl::kSourceWidth).Int(), 9);
  EXPECT_EQ(begin.attrs.at(xl::kSourceHeight).Int(), 2);
  EXPECT_EQ(begin.attrs.at(xl::kDestinationSize).Int(0), 18);
  EXPECT_EQ(begin.attrs.at(xl::kDestinationSize).Int(1), 4);
  struct Row {
    int line;
    Bytes data;
  };
  // 00 7F 00 00: a literal of four (two zeros are no repeat inside a literal); FF FF 00 00: two
  // repeats of two. The trailing zeros are coded too.
  const Row rows[] = {{0, Hex("03 00 7F 00 00")}, {1, Hex("FF FF FF 00")}};
  for (int i = 0; i < 2; ++i) {
    const XlOperator& read = ops[static_cast<std::size_t>(6 + i)];
    EXPECT_EQ(read.attrs.at(xl::kStartLine).Int(), rows[i].line);
    EXPECT_EQ(read.attrs.at(xl::kBlockHeight).Int(), 1);
    EXPECT_EQ(read.attrs.at(xl::kCompressMode).Int(), 1);
    EXPECT_EQ(testing::Compare(read.embedded, rows[i].data), "") << "row " << i;
  }
  EXPECT_EQ(pdev->xl.drawn.sourceTransparency, 1u);
  EXPECT_EQ(pdev->xl.drawn.patternTransparency, 1u);

  // The next image of the page: no transparency modes, the same ROP not sent again, a new one
  // sent; and sent again when forced.
  ASSERT_EQ(EmitImageXl(pdev.get(), &bitmap.desc, &source, &dest, kRopSrcCopy), 1);
  EXPECT_EQ(opsOf(ParseXl(pdev.Take()))[0], xl::kSetColorSpace);
  ASSERT_EQ(EmitImageXl(pdev.get(), &bitmap.desc, &source, &dest, kRopNotSrcCopy), 1);
  auto again = ParseXl(pdev.Take());
  ASSERT_EQ(again[0].op, xl::kSetRop);
  EXPECT_EQ(again[0].attrs.at(xl::kRop3).Int(), 0x33);
  pdev->xl.ropResend = 1;
  ASSERT_EQ(EmitImageXl(pdev.get(), &bitmap.desc, &source, &dest, kRopNotSrcCopy), 1);
  EXPECT_EQ(ParseXl(pdev.Take())[0].op, xl::kSetRop);
  EXPECT_EQ(pdev->xl.ropResend, 0u);
}

// Rows that repeat a row 16 above take its coding, under their own start line; rows of a
// narrow picture and of one whose coded rows are long.
TEST(EmitImageXl, RowsLikeTheOne16AboveKeepTheirOwnStartLine) {
  for (const int rowBytes : {8, 600}) {
    ImagePdev pdev(kPdlWordPclXl);
    std::vector<std::vector<BYTE>> rows;
    for (int r = 0; r < 40; ++r) {
      std::vector<BYTE> row(static_cast<std::size_t>(rowBytes));
      // Rows 16 and 17 repeat rows 0 and 1, row 33 repeats row 17; the rest are new.
      const int like = r == 16 || r == 17 ? r - 16 : r == 33 ? 17 : r;
      for (int i = 0; i < rowBytes; ++i)
        row[static_cast<std::size_t>(i)] = static_cast<BYTE>(like * 7 + i * 13);
      rows.push_back(row);
    }
    TestBitmap bitmap(1, rows, {kBlack, kWhite});
    ImageRect source{0, 0, rowBytes * 8, 40};
    ImageRect dest{0, 0, rowBytes * 8, 40};
    ASSERT_EQ(EmitImageXl(pdev.get(), &bitmap.desc, &source, &dest, kRopSrcCopy), 1);
    std::vector<XlOperator> reads;
    for (const XlOperator& op : ParseXl(pdev.Take()))
      if (op.op == xl::kReadImage) reads.push_back(op);
    ASSERT_EQ(reads.size(), 40u) << rowBytes;
    for (int r = 0; r < 40; ++r) {
      const XlOperator& read = reads[static_cast<std::size_t>(r)];
      EXPECT_EQ(read.attrs.at(xl::kStartLine).Int(), r) << rowBytes;
      std::vector<BYTE> coded(static_cast<std::size_t>(RasterCodedRoom(rowBytes)));
      coded.resize(static_cast<std::size_t>(
          PackBitsRow(rows[static_cast<std::size_t>(r)].data(), rowBytes, coded.data(), true)));
      EXPECT_EQ(testing::Compare(read.embedded, Bytes(coded.begin(), coded.end())), "")
          << rowBytes << " row " << r;
    }
  }
}

TEST(EmitImageXl, ImageModeThreeSendsAllRowsPlainInOneRead) {
  ImagePdev pdev(kPdlWordPclXl);
  pdev->settings.priv.ImageMode = 3;
  // One pixel wide: each row still takes 4 bytes. Black then white: as stored.
  TestBitmap bitmap(1, {{0x80}, {0x00}, {0xFF}}, {kBlack, kWhite});
  ImageRect source{0, 0, 1, 3};
  ImageRect dest{0, 0, 1, 3};
  ASSERT_EQ(EmitImageXl(pdev.get(), &bitmap.desc, &source, &dest, kRopSrcCopy), 1);
  const auto ops = ParseXl(pdev.Take());
  ASSERT_EQ(ops.size(), 8u);
  const XlOperator& read = ops[6];
  ASSERT_EQ(read.op, xl::kReadImage);
  EXPECT_EQ(read.attrs.at(xl::kStartLine).Int(), 0);
  EXPECT_EQ(read.attrs.at(xl::kBlockHeight).Int(), 3);
  EXPECT_EQ(read.attrs.at(xl::kCompressMode).Int(), 0);
  EXPECT_EQ(testing::Compare(read.embedded, Hex("80 00 00 00 00 00 00 00 FF 00 00 00")), "");
  EXPECT_EQ(ops[7].op, xl::kEndImage);
}

TEST(EmitImageXl, OnlyOneBitBitmapsAreTaken) {
  ImagePdev pdev(kPdlWordPclXl);
  TestBitmap bitmap(8, {{0}}, {kBlack});
  ImageRect rect{0, 0, 1, 1};
  EXPECT_EQ(EmitImageXl(pdev.get(), &bitmap.desc, &rect, &rect, kRopSrcCopy), 0);
  EXPECT_TRUE(pdev.Take().empty());
}

}  // namespace
}  // namespace pallux::render
