// The PCL raster row coders: the method chosen for a row, PackBits and delta row.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "graphics/image/image.h"
#include "graphics/image/image_private.h"
#include "graphics/pclxl/tests/xl_test_support.h"

namespace pallux::render {
namespace {

using testing::Bytes;

Bytes repeat(std::size_t n, BYTE b) {
  return Bytes(n, b);
}

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The expected numbers are PCL raster compression methods: 0 sends the row plain, 2 is PackBits
// and 3 is delta row, coded against the seed row.
TEST(RasterChooseCompression, WeighsRepeatsAgainstTheSeedRow) {
  struct Case {
    const char* name;
    Bytes row;
    Bytes seed;
    int seedLength;
    int method;
  };
  // In the tie, three bytes equal their left neighbour and three equal the seed, and method 3
  // wins. Two seed matches in six bytes are exactly a third, which is not enough. With a seed
  // length of 1, {4, 4, 4} has one seed match against two repeats, so method 2 wins.
  const Case cases[] = {
      {"runs beat an empty seed", {1, 1, 1, 1, 1, 1}, Bytes(6, 0), 6, 2},
      {"row equal to the seed", {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}, 6, 3},
      {"nothing repeats", {1, 2, 3, 4, 5, 6}, Bytes(6, 0), 6, 0},
      {"a tie goes to the seed", {1, 1, 2, 2, 3, 3}, {1, 0, 2, 0, 3, 0}, 6, 3},
      {"runs below a third stay plain", {1, 1, 2, 3, 4, 5, 6, 7, 8}, Bytes(9, 0), 9, 0},
      {"seed bytes beyond its length do not count", {4, 4, 4}, {4, 4, 4}, 1, 2},
      {"seed matches at exactly a third stay plain", {9, 1, 2, 3, 4, 5}, {9, 1, 0, 0, 0, 0}, 6, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RasterChooseCompression(c.row.data(), static_cast<int>(c.row.size()), c.seed.data(),
                                      c.seedLength),
              c.method)
        << c.name;
}

TEST(RasterCompressPackBits, CodesRunsAndLiteralsInTiffForm) {
  // Values 1 to 130: no neighbours are equal and the last byte is not zero, so only the 128-byte
  // limit splits the literal, into 128 and 2 bytes.
  Bytes distinct(130);
  for (std::size_t i = 0; i < distinct.size(); ++i) distinct[i] = static_cast<BYTE>(i + 1);
  struct Case {
    const char* name;
    Bytes row;
    Bytes coded;
  };
  // A repeat opens with 1 minus its length, wrapped to a byte, and a literal with its length minus
  // 1. So 200 equal bytes become runs of 128 and 72: 1 - 128 gives 129, 1 - 72 gives 185.
  const Case cases[] = {
      {"200 equal bytes", repeat(200, 0x55), {129, 0x55, 185, 0x55}},
      {"a row of zeros codes to nothing", repeat(10, 0), {}},
      {"literal", {1, 2, 3}, {2, 1, 2, 3}},
      {"two equal bytes open a segment as a repeat", {7, 7, 1}, {0xFF, 7, 0, 1}},
      {"two equal bytes inside a literal stay literal", {1, 2, 2, 3}, {3, 1, 2, 2, 3}},
      {"three equal bytes end a literal", {1, 2, 2, 2, 3}, {0, 1, 0xFE, 2, 0, 3}},
      {"trailing zeros are dropped", {5, 0, 0, 0}, {0, 5}},
      {"leading zeros are kept", {0, 0, 0, 9}, {0xFE, 0, 0, 9}},
      {"literals hold at most 128 bytes", distinct,
       concat({{127}, Bytes(distinct.begin(), distinct.begin() + 128), {1, 129, 130}})},
  };
  for (const Case& c : cases) {
    // With the 0xEE filling, a byte that the coder counts but does not write shows up in the
    // comparison.
    Bytes out(RasterCodedRoom(static_cast<int>(c.row.size())), 0xEE);
    const int n = RasterCompressPackBits(static_cast<int>(c.row.size()), c.row.data(), out.data());
    out.resize(static_cast<std::size_t>(n));
    EXPECT_EQ(testing::Compare(out, c.coded), "") << c.name;
  }
}

// The coder byte by byte as it is defined: a run of up to 128 equal bytes where two start, else
// up to 128 bytes as they are, ending before three equal bytes.
Bytes packBitsByDefinition(const Bytes& row, bool keepTrailingZeros) {
  int end = static_cast<int>(row.size());
  // A row of nothing but zeros leaves end at 0, so the loop below emits nothing.
  if (!keepTrailingZeros)
    while (end > 0 && row[static_cast<std::size_t>(end - 1)] == 0) --end;
  const auto at = [&](int k) { return row[static_cast<std::size_t>(k)]; };
  Bytes out;
  int i = 0;
  while (i < end) {
    if (i + 1 < end && at(i) == at(i + 1)) {
      int run = 2;
      while (i + run < end && run < 128 && at(i + run) == at(i)) ++run;
      out.push_back(static_cast<BYTE>(1 - run));
      out.push_back(at(i));
      i += run;
      continue;
    }
    // Byte i is the last one or differs from its successor, so it belongs to the literal in any
    // case and the outer loop always advances.
    int length = 1;
    while (i + length < end && length < 128) {
      const int k = i + length;
      // A pair alone does not end the literal. In {1, 2, 2, 2, 3} the test holds at k = 1, so the
      // literal is just the 1. The bound k + 2 < end keeps trimmed zeros out of the comparison.
      if (k + 2 < end && at(k) == at(k + 1) && at(k) == at(k + 2)) break;
      ++length;
    }
    out.push_back(static_cast<BYTE>(length - 1));
    out.insert(out.end(), row.begin() + i, row.begin() + i + length);
    i += length;
  }
  return out;
}

// Rows of every kind of structure and length, the coded bytes those of the definition: runs
// and literals crossing the 128-byte limits and the ends of the row, runs of two and three,
// dithered-looking rows and noise.
TEST(PackBitsRow, CodesAsTheDefinitionOnStructuredAndRandomRows) {
  std::mt19937 random(11);
  const auto make = [&](int kind, int n) {
    Bytes row(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k) {
      const auto r = static_cast<unsigned>(random());
      BYTE& b = row[static_cast<std::size_t>(k)];
      switch (kind) {
        case 0: b = static_cast<BYTE>(r); break;                                // noise
        case 1: b = static_cast<BYTE>(r % 2); break;                            // two values
        case 2: b = k > 0 && r % 4 != 0 ? row[static_cast<std::size_t>(k - 1)]  // long runs
                                        : static_cast<BYTE>(r % 3);
          break;
        case 3: b = static_cast<BYTE>(k / (1 + r % 3) % 2 ? 0xAA : 0x55); break;  // short runs
        // The 150 zeros need runs of 128 and 22; the 150 bytes after them differ from neighbour to
        // neighbour and pass the literal limit in the same way.
        case 4: b = k % 300 < 150 ? 0 : static_cast<BYTE>(k); break;  // runs and literals over 128
        default: b = static_cast<BYTE>(k % 16 < 14 ? 0xFF : r); break;  // white with some dots
      }
    }
    // About a quarter of the rows end in zeros, so that keeping and dropping them give different
    // codings. A row of 20 bytes or fewer becomes all zeros.
    if (random() % 4 == 0)
      for (int k = std::max(0, n - 20); k < n; ++k) row[static_cast<std::size_t>(k)] = 0;
    return row;
  };
  for (int round = 0; round < 6000; ++round) {
    const int kind = round % 6;
    // Every seventh round takes a short row of 1 to 40 bytes. As 6 and 7 share no factor, each
    // kind gets short rows too.
    const int n = round % 7 == 0 ? 1 + round % 40 : std::uniform_int_distribution<int>(1, 700)(random);
    const Bytes row = make(kind, n);
    for (const bool keep : {true, false}) {
      Bytes out(static_cast<std::size_t>(RasterCodedRoom(n)), 0xEE);
      const int written = PackBitsRow(row.data(), n, out.data(), keep);
      out.resize(static_cast<std::size_t>(written));
      ASSERT_EQ(testing::Compare(out, packBitsByDefinition(row, keep)), "")
          << "round " << round << ", kind " << kind << ", length " << n;
    }
  }
}

TEST(RasterCompressDeltaRow, ReplacesChangedBytesAndUpdatesTheSeed) {
  auto withByte = [](std::size_t n, std::size_t at, BYTE b) {
    Bytes row(n, 0);
    row[at] = b;
    return row;
  };
  struct Case {
    const char* name;
    Bytes row;
    Bytes seed;
    Bytes coded;
  };
  // The top three bits of a command hold the number of replaced bytes minus 1, the low five the
  // offset. 0xE0 is thus eight bytes at offset 0, and 0x20 two bytes. An offset field of 31 means
  // more offset bytes follow, up to one below 255: 300 = 31 + 255 + 14.
  const Case cases[] = {
      {"row equal to the seed", {1, 2, 3}, {1, 2, 3}, {}},
      {"one byte after an offset", {0, 5, 0, 0}, Bytes(4, 0), {0x01, 5}},
      {"at most eight bytes per command", repeat(10, 1), Bytes(10, 0),
       concat({{0xE0}, repeat(8, 1), {0x20, 1, 1}})},
      {"offset counts from the end of the last replacement",
       {1, 0, 0, 2},
       Bytes(4, 0),
       {0x00, 1, 0x02, 2}},
      {"offset 31 takes a further byte", withByte(40, 31, 9), Bytes(40, 0), {0x1F, 0, 9}},
      {"long offsets continue in bytes of 255",
       withByte(302, 300, 9),
       Bytes(302, 0),
       {0x1F, 255, 14, 9}},
  };
  for (const Case& c : cases) {
    // The coder writes into the seed, so each case works on a copy.
    Bytes seed = c.seed;
    Bytes out(RasterCodedRoom(static_cast<int>(c.row.size())), 0xEE);
    const int n = RasterCompressDeltaRow(static_cast<int>(c.row.size()), c.row.data(), seed.data(),
                                         out.data());
    out.resize(static_cast<std::size_t>(n));
    EXPECT_EQ(testing::Compare(out, c.coded), "") << c.name;
    // The seed must end up equal to the row just coded, since the next row is coded against it.
    EXPECT_EQ(seed, c.row) << c.name;
  }
}

TEST(RasterCompressDeltaRow, AWhollyChangedRowFitsTheCodedRoom) {
  // One command byte per eight replaced bytes: more than the plain row plus one byte per 128.
  const int n = 1000;
  Bytes row(n, 1);
  Bytes seed(n, 0);
  Bytes out(static_cast<std::size_t>(RasterCodedRoom(n)), 0);
  const int coded = RasterCompressDeltaRow(n, row.data(), seed.data(), out.data());
  // 1000 bytes need 125 commands of 1 + 8 bytes, 1125 in all, where PackBits literals would need
  // only 1008.
  EXPECT_EQ(coded, n / 8 * 9);
  EXPECT_LE(coded, RasterCodedRoom(n));
}

}  // namespace
}  // namespace pallux::render
