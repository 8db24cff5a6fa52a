// The tone curve of a job, gray levels through it, the ordered dither and the gray pattern cell.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "graphics/gray/gray.h"
#include "graphics/job/tests/job_context.h"
#include "platform/spooler/winspool.h"

namespace pallux::render {
namespace {

class GrayTest : public testing::JobContextTest {
 protected:
  void setTable(const char* name, BYTE fill, DWORD size = 256) {
    std::vector<BYTE> table(size, fill);
    ASSERT_EQ(SetPrinterDataA(printer_, const_cast<char*>(name), REG_BINARY, table.data(), size),
              0u);
  }
};

TEST_F(GrayTest, PowerCurveFollowsItsFormula) {
  const BYTE* power = GammaPowerCurve();
  const struct {
    int in, out;
  } cases[] = {{0, 0}, {1, 3}, {2, 5}, {64, 84}, {128, 146}, {200, 210}, {254, 254}, {255, 255}};
  for (const auto& c : cases) EXPECT_EQ(power[c.in], c.out) << c.in;
  for (int i = 0; i < 256; ++i) EXPECT_EQ(GammaIdentityCurve()[i], i);
}

TEST_F(GrayTest, TableComesFromThePrinterDataOfTheLanguage) {
  openContext("PX-5200", kPdlWordPcl);
  setTable("GammaCorrectionTable_PCL", 7);
  setTable("GammaCorrectionTable_PCL XL", 9);
  GammaTableLoad(pdev_, kPdlWordPcl);
  EXPECT_EQ(pdev_->gammaTable[0], 7);
  EXPECT_EQ(RgbToGray(pdev_, 255, 255, 255), 7);
  GammaTableLoad(pdev_, kPdlWordPclXl);
  EXPECT_EQ(pdev_->gammaTable[200], 9);
  // A table of another size is not a table: the built-in curve applies.
  setTable("GammaCorrectionTable_PCL", 7, 100);
  GammaTableLoad(pdev_, kPdlWordPcl);
  EXPECT_EQ(std::memcmp(pdev_->gammaTable, GammaPowerCurve(), 256), 0);
}

TEST_F(GrayTest, PostScriptUsesTheBuiltInCurveUnlessAskedForPrinterData) {
  openContext("PX-7600PS", kPdlWordPs);
  setTable("GammaCorrectionTable_Postscript", 5);
  auto model = std::make_shared<ModelDesc>(*pdev_->model);
  model->graphicsPrefs &= ~kPrefGrayScaleImage;
  pdev_->model = model;
  GammaTableLoad(pdev_, kPdlWordPs);
  EXPECT_EQ(std::memcmp(pdev_->gammaTable, GammaPowerCurve(), 256), 0);
  model->graphicsPrefs |= kPrefGrayScaleImage;
  GammaTableLoad(pdev_, kPdlWordPs);
  EXPECT_EQ(std::memcmp(pdev_->gammaTable, GammaIdentityCurve(), 256), 0);
  // Weights 30, 59 and 11 per cent, through the curve.
  EXPECT_EQ(RgbToGray(pdev_, 100, 50, 10), (30 * 100 + 59 * 50 + 11 * 10) / 100);
  pdev_->settings.priv.GammaFromPrinterData = 1;
  GammaTableLoad(pdev_, kPdlWordPs);
  EXPECT_EQ(pdev_->gammaTable[100], 5);
}

// Dithers rows of one ink level and gives back the first byte of each row.
std::vector<BYTE> ditherRows(PDEV* pdev, LONG width, LONG height, BYTE level) {
  const LONG stride = (width + 3) / 4 * 4;
  std::vector<BYTE> bits(static_cast<std::size_t>(stride * height), level);
  GrayBlock block{width, height, stride, bits.data(), 8};
  DitherTo1bpp(pdev, &block);
  EXPECT_EQ(block.bitsPerPixel, 1);
  std::vector<BYTE> firsts;
  for (LONG i = 0; i < height; ++i) firsts.push_back(bits[static_cast<std::size_t>(i * stride)]);
  return firsts;
}

TEST_F(GrayTest, DitherComparesWithTheMatrixAndCarriesItsPhase) {
  openContext("PX-5200", kPdlWordPcl);
  EXPECT_EQ(ditherRows(pdev_, 8, 2, 0), (std::vector<BYTE>{0, 0}));
  // Row 0 thresholds 25 105 233 214 243 115 43 11: level 100 is above 25, 43 and 11.
  pdev_->ditherPhase = 0;
  EXPECT_EQ(ditherRows(pdev_, 8, 1, 100), (std::vector<BYTE>{0x83}));
  // Full ink everywhere but where the threshold is 255 (row 3, column 14).
  pdev_->ditherPhase = 0;
  const LONG stride = 16;
  std::vector<BYTE> bits(static_cast<std::size_t>(stride * 4), 255);
  GrayBlock block{16, 4, stride, bits.data(), 8};
  DitherTo1bpp(pdev_, &block);
  EXPECT_EQ(bits[3 * stride], 0xFF);
  EXPECT_EQ(bits[3 * stride + 1], 0xFD);
  EXPECT_EQ(pdev_->ditherPhase, 4);
  // Two bands of 8 rows give what one block of 16 rows gives.
  pdev_->ditherPhase = 0;
  std::vector<BYTE> bands = ditherRows(pdev_, 8, 8, 120);
  const std::vector<BYTE> second = ditherRows(pdev_, 8, 8, 120);
  bands.insert(bands.end(), second.begin(), second.end());
  pdev_->ditherPhase = 5;  // a block of 16 rows or more starts the phase afresh
  EXPECT_EQ(ditherRows(pdev_, 8, 16, 120), bands);
  EXPECT_EQ(pdev_->ditherPhase, 0);
}

// Over random ink, widths, heights and starting phases, every dot is the matrix's comparison at
// its place, the bits after a row's last dot are 0 and the bytes after those are untouched.
TEST_F(GrayTest, DitherOfRandomBlocksComparesEveryDotWithItsThreshold) {
  static constexpr BYTE kMatrix[16][16] = {
      {25, 105, 233, 214, 243, 115, 43, 11, 27, 107, 235, 215, 241, 113, 41, 9},
      {73, 153, 182, 134, 198, 171, 91, 59, 75, 155, 183, 135, 199, 169, 89, 57},
      {185, 150, 70, 54, 86, 166, 203, 139, 187, 151, 71, 55, 87, 167, 201, 137},
      {230, 102, 22, 6, 38, 126, 254, 219, 231, 103, 23, 7, 39, 127, 255, 217},
      {246, 118, 46, 14, 30, 110, 238, 208, 247, 119, 47, 15, 31, 111, 239, 210},
      {194, 174, 94, 62, 78, 158, 176, 128, 192, 175, 95, 63, 79, 159, 178, 130},
      {82, 162, 206, 142, 190, 144, 64, 48, 80, 160, 207, 143, 191, 146, 66, 50},
      {34, 122, 250, 222, 224, 96, 16, 0, 32, 120, 248, 223, 226, 98, 18, 2},
      {26, 106, 234, 213, 240, 112, 40, 8, 24, 104, 232, 212, 242, 114, 42, 10},
      {74, 154, 181, 133, 197, 168, 88, 56, 72, 152, 180, 132, 196, 170, 90, 58},
      {186, 149, 69, 53, 85, 165, 200, 136, 184, 148, 68, 52, 84, 164, 202, 138},
      {229, 101, 21, 5, 37, 125, 253, 216, 228, 100, 20, 4, 36, 124, 252, 218},
      {245, 117, 45, 13, 29, 109, 237, 211, 244, 116, 44, 12, 28, 108, 236, 209},
      {193, 173, 93, 61, 77, 157, 179, 131, 195, 172, 92, 60, 76, 156, 177, 129},
      {81, 161, 205, 141, 189, 147, 67, 51, 83, 163, 204, 140, 188, 145, 65, 49},
      {33, 121, 249, 221, 227, 99, 19, 3, 35, 123, 251, 220, 225, 97, 17, 1},
  };
  openContext("PX-5200", kPdlWordPcl);
  std::mt19937 random(3);
  for (int round = 0; round < 3000; ++round) {
    const LONG width = std::uniform_int_distribution<LONG>(1, 90)(random);
    const LONG height = std::uniform_int_distribution<LONG>(1, 20)(random);
    const LONG stride = (width + 3) / 4 * 4 + 4;
    const auto phase = static_cast<WORD>(random() % 16);
    std::vector<BYTE> ink(static_cast<std::size_t>(stride * height));
    for (BYTE& b : ink) b = static_cast<BYTE>(random());
    std::vector<BYTE> bits = ink;
    pdev_->ditherPhase = phase;
    GrayBlock block{width, height, stride, bits.data(), 8};
    ASSERT_TRUE(DitherTo1bpp(pdev_, &block));
    const int start = height >= 16 ? 0 : phase;
    for (LONG i = 0; i < height; ++i) {
      const BYTE* in = ink.data() + i * stride;
      const BYTE* out = bits.data() + i * stride;
      for (LONG j = 0; j < (width + 7) / 8 * 8; ++j) {
        const bool black = j < width && in[j] > kMatrix[(i + start) % 16][j % 16];
        ASSERT_EQ(((out[j / 8] >> (7 - j % 8)) & 1) != 0, black)
            << "round " << round << ", row " << i << ", dot " << j;
      }
      for (LONG j = (width + 7) / 8; j < stride; ++j) ASSERT_EQ(out[j], in[j]) << "round " << round;
    }
    EXPECT_EQ(pdev_->ditherPhase, (start + height) % 16);
  }
}

TEST_F(GrayTest, GrayPatternCellFollowsTheLevel) {
  openContext("PX-5200", kPdlWordPcl);
  std::memcpy(pdev_->gammaTable, GammaIdentityCurve(), 256);
  BYTE cell[8][8];
  DWORD size = sizeof cell;
  SIZEL cellSize{};
  ASSERT_EQ(MakeGrayPattern8x8(pdev_, 0xFFFFFF, &cellSize, &cell[0][0], &size), 1);
  EXPECT_EQ(cellSize.cx, 8);
  EXPECT_EQ(cellSize.cy, 8);
  // level 64: no threshold reaches it
  for (auto& row : cell)
    for (BYTE b : row) EXPECT_EQ(b, 0);
  MakeGrayPattern8x8(pdev_, 0x000000, &cellSize, &cell[0][0], &size);  // level 0: all do
  for (auto& row : cell)
    for (BYTE b : row) EXPECT_EQ(b, 1);
  // Gray 128 is level 32: the cell is read down the table's columns.
  MakeGrayPattern8x8(pdev_, 0x808080, &cellSize, &cell[0][0], &size);
  EXPECT_EQ(cell[0][0], 0);  // threshold 26
  EXPECT_EQ(cell[0][4], 1);  // table row 4, column 0: 36
  EXPECT_EQ(cell[4][0], 1);  // table row 0, column 4: 37
  EXPECT_EQ(cell[1][2], 0);  // table row 2, column 1: 0
}

TEST_F(GrayTest, GrayPatternCellAsksForRoomFirst) {
  openContext("PX-5200", kPdlWordPcl);
  BYTE cell[64] = {};
  const struct {
    BYTE* buffer;
    DWORD size;
  } small[] = {{nullptr, 64}, {cell, 0}, {cell, 63}};
  for (const auto& c : small) {
    DWORD size = c.size;
    EXPECT_EQ(MakeGrayPattern8x8(pdev_, 0, nullptr, c.buffer, &size), 0);
    EXPECT_EQ(size, 64u);
    EXPECT_EQ(cell[0], 0);  // nothing written
  }
  EXPECT_EQ(MakeGrayPattern8x8(pdev_, 0, nullptr, cell, nullptr), 0);
  DWORD size = 64;
  EXPECT_EQ(MakeGrayPattern8x8(pdev_, 0, nullptr, cell, &size), 1);
  EXPECT_EQ(cell[0], 1);
}

// A staged ink row dithers like the same row through DitherTo1bpp at each phase, with white as
// 1: the bits after the last dot are 1, and no byte after the row's is written.
TEST_F(GrayTest, StagedRowDithersAsTheBlockDitherWhiteAsOne) {
  openContext("PX-5200", kPdlWordPcl);
  std::mt19937 random(5);
  for (int round = 0; round < 2000; ++round) {
    const LONG width = std::uniform_int_distribution<LONG>(1, 90)(random);
    const auto phase = static_cast<unsigned>(random() % 16);
    const LONG stride = (width + 3) / 4 * 4;
    std::vector<BYTE> ink(static_cast<std::size_t>(stride));
    // Levels at the ends of the range as well as between.
    for (BYTE& b : ink) b = round % 3 == 0 ? static_cast<BYTE>(random() % 2 * 255) : BYTE(random());
    std::vector<BYTE> levels(StagedInkBytes(width), 0);
    for (LONG x = 0; x < width; ++x) levels[x] = ink[x];
    std::vector<BYTE> staged(StagedInkBytes(width), 0x5A);
    StageInkRow(levels.data(), width, staged.data());
    std::vector<BYTE> block = ink;
    pdev_->ditherPhase = static_cast<WORD>(phase);
    GrayBlock one{width, 1, stride, block.data(), 8};
    ASSERT_TRUE(DitherTo1bpp(pdev_, &one));
    const LONG bytes = (width + 7) / 8;
    std::vector<BYTE> out(static_cast<std::size_t>(bytes) + 2, 0x5A);
    DitherStagedRow(staged.data(), width, phase, out.data());
    for (LONG i = 0; i < bytes; ++i) {
      BYTE expected = static_cast<BYTE>(~block[i]);
      ASSERT_EQ(out[i], expected) << "round " << round << ", byte " << i;
    }
    EXPECT_EQ(out[bytes], 0x5A) << "round " << round;
    EXPECT_EQ(out[bytes + 1], 0x5A) << "round " << round;
  }
}

TEST_F(GrayTest, DitherWithoutABlockFails) {
  openContext("PX-5200", kPdlWordPcl);
  EXPECT_FALSE(DitherTo1bpp(pdev_, nullptr));
}

}  // namespace
}  // namespace pallux::render
