// The PCL5 and HP-GL/2 writers where they do more than fill in a command: number forms, the
// bytes a printer would obey inside text and labels, binary blocks split at the language's limit,
// and long commands that outgrow one piece.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fake_device.h"
#include "graphics/output/encoders.h"
#include "graphics/output/format.h"
#include "graphics/pcl5/hpgl2.h"
#include "graphics/pcl5/pcl5.h"
#include "graphics/pcl5/pcl5_encoder.h"

namespace pallux::render {
namespace {

using testing::FakeDevice;

std::string Written(FakeDevice& dev) {
  // The writers' output may still be waiting in the spool buffer, so it is flushed before being
  // read. The swap empties dev.printer, and a second call returns only newer bytes.
  SpoolFlush(dev);
  std::string out;
  out.swap(dev.printer);
  return out;
}

std::string Be16(int v) {
  return {static_cast<char>((v >> 8) & 0xFF), static_cast<char>(v & 0xFF)};
}

// The mode switches go out only when the mode changes, and the state follows them.
TEST(Pcl5Modes, HpglIsEnteredAndLeftOnlyOnAChange) {
  FakeDevice dev;
  Pcl5State state;
  // The state starts in PCL, so this call sends nothing. Of the seven calls only the second, fifth
  // and seventh change the mode, which gives the three switches expected below.
  Pcl5UsePcl(&dev, state);
  Pcl5UseHpgl2(&dev, state);
  Pcl5UseHpgl2(&dev, state);
  Pcl5UseHpgl2AtCursor(&dev, state);
  Pcl5UsePcl(&dev, state);
  Pcl5UsePcl(&dev, state);
  Pcl5UseHpgl2AtCursor(&dev, state);
  EXPECT_EQ(Written(dev), "\x1B%0B\x1B%0A\x1B%1B");
  EXPECT_EQ(state.hpgl2Mode, 1u);
}

TEST(Pcl5Command, FloatIsTheFormattersFractionForm) {
  for (float v : {0.0f, 2.0f, 0.16f, 1.6934f, -3.25f, 1016.0f / 600.0f, 48.0f / 1200.0f}) {
    char expected[64];
    // The expected text comes from the same formatter, so this checks that Float passes the value
    // on and keeps the whole result, not which digits are right.
    FmtStringN(expected, sizeof expected, "%F", &v);
    pcl5::Command c;
    c.Float(v);
    EXPECT_EQ(c.View(), expected) << v;
  }
}

TEST(Pcl5Command, ThousandthsKeepThreeDecimals) {
  // The case -85 would lose its sign if that came from the integer part.
  const struct {
    std::int64_t value;
    const char* text;
  } cases[] = {
      {0, "0.000"},
      {85, "0.085"},
      {1050, "1.050"},
      {-85, "-0.085"},
      {-12345, "-12.345"},
      {100000, "100.000"},
      {INT64_MIN, "-9223372036854775.808"},
  };
  for (const auto& c : cases) {
    pcl5::Command command;
    command.Thousandths(c.value);
    EXPECT_EQ(command.View(), c.text) << c.value;
  }
}

TEST(Pcl5Text, ControlBytesGoAsTransparentPrintData) {
  // Strings with a zero byte are given a length, as a plain literal would end there. Literals are
  // split after \x0D because the letter b would be read as another hex digit.
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"Abc", "Abc"},
      {"", ""},
      {std::string("a\x0D"
                   "b",
                   3),
       "a\x1B&p1X\x0D"
       "b"},
      {std::string("\x1B\x7F", 2), "\x1B&p1X\x1B\x1B&p1X\x7F"},
      {std::string("\0x", 2), std::string("\x1B&p1X\0x", 7)},
      {"\xE9t\xE9", "\xE9t\xE9"},  // bytes above 0x7F print as they are
  };
  for (const auto& c : cases) {
    FakeDevice dev;
    Pcl5Text(&dev, c.in);
    EXPECT_EQ(Written(dev), c.out);
  }
}

TEST(HpglLabel, LeavesControlBytesOutAndEndsAtEtx) {
  FakeDevice dev;
  // The ETX inside the second piece would end the label after "Tes" and leave the rest to be read
  // as HP-GL/2 commands.
  const std::vector<std::string> pieces = {"Te", std::string("s\x03t\x0A", 4), "", "\x1B!"};
  HpglLabel(&dev, pieces);
  EXPECT_EQ(Written(dev), "LBTest!\x03");
}

TEST(HpglLabel, ALongLabelIsWhole) {
  FakeDevice dev;
  // The 1200 bytes are more than one Command holds, so a label built in a single one would come
  // out cut.
  const std::vector<std::string> pieces(600, "ab");
  HpglLabel(&dev, pieces);
  std::string expected = "LB";
  for (const std::string& piece : pieces) expected += piece;
  EXPECT_EQ(Written(dev), expected + "\x03");
}

TEST(Pcl5AlphanumericId, CountsTheOperationByteAndStopsAtAZero) {
  FakeDevice dev;
  // The view's length of 9 takes in the zero and "junk", so the cut has to be made by the
  // function.
  Pcl5AlphanumericId(&dev, '\x04', std::string_view("FORM\0junk", 9));
  Pcl5AlphanumericId(&dev, 'd', "");
  // "FORM" and the operation byte count 5; the empty text still counts 1 for its operation byte.
  EXPECT_EQ(Written(dev),
            "\x1B&n5W\x04"
            "FORM\x1B&n1Wd");
}

// One character of `height` rows of 3000 bytes: ten rows fill a block (32767 bytes with the
// 16-byte descriptor or the 2-byte continuation head), the rest follow in continuation blocks.
TEST(Pcl5BitmapCharacter, RowsSpreadOverContinuationBlocksOfWholeRows) {
  const int width = 3000 * 8;
  const int height = 23;
  std::vector<BYTE> rows(3000u * height);
  // Each row is filled with its own index, so a row that is lost, repeated or out of place shows
  // in the comparison.
  for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<BYTE>(i / 3000);
  FakeDevice dev;
  Pcl5BitmapCharacter(&dev, 65, -2, 30, width, height, 12, rows.data());

  std::string expected = "\x1B*c65E";
  const auto rowText = [&](int first, int count) {
    return std::string(reinterpret_cast<const char*>(rows.data()) + first * 3000,
                       static_cast<std::size_t>(count) * 3000);
  };
  // 16 descriptor bytes and ten rows make 30016; the next block has 2 + 30000 bytes and the last 2
  // + 3 * 3000 = 9002.
  expected += "\x1B(s30016W";
  // The last field is the advance of 12 dots in quarter dots, 48.
  expected += std::string("\x04\x00\x0E\x01\x00\x00", 6) + Be16(-2) + Be16(30) + Be16(width) +
              Be16(height) + Be16(48);
  expected += rowText(0, 10);
  expected += "\x1B(s30002W" + std::string("\x04\x01", 2) + rowText(10, 10);
  expected += "\x1B(s9002W" + std::string("\x04\x01", 2) + rowText(20, 3);
  EXPECT_EQ(Written(dev), expected);
}

TEST(Pcl5DefinePattern, ThePcl5eHeaderCarriesTheResolution) {
  const BYTE rows[2] = {0xF0, 0x0F};
  FakeDevice dev;
  Pcl5DefinePattern(&dev, 1, 8, 2, std::nullopt, rows, sizeof rows);
  Pcl5DefinePattern(&dev, 1, 8, 2, WORD{600}, rows, sizeof rows);
  // The second header differs in its first byte, 20 (0x14) instead of 0, and in the resolution
  // added twice at its end. That raises the count from 8 + 2 to 12 + 2.
  const std::string head = std::string("\x00\x00\x01\x00", 4) + Be16(2) + Be16(8);
  EXPECT_EQ(Written(dev), "\x1B*c1g10W" + head + "\xF0\x0F" + "\x1B*c1g14W" +
                              std::string("\x14", 1) + head.substr(1) + Be16(600) + Be16(600) +
                              "\xF0\x0F");
}

// Commands longer than the encoder's piece go out whole, in order.
TEST(HpglWriters, LongCommandsAreWhole) {
  std::vector<POINTL> points;
  std::string encoded = "PE";
  for (LONG i = 0; i < 400; ++i) {
    points.push_back({i * 1000, -i * 7});
    // The encoded polyline holds moves from point to point, each one 1000 across and -7 down the
    // list, so the first point adds nothing.
    if (i == 0) continue;
    char number[8];
    encoded.append(number, static_cast<std::size_t>(HpglEncodeNumber(1000, number)));
    encoded.append(number, static_cast<std::size_t>(HpglEncodeNumber(-7, number)));
  }
  encoded += ";";

  // Here the points are expected as given, the first one included, with no differences taken and
  // no closing semicolon.
  std::string beziers = "PDBR";
  for (std::size_t i = 0; i < points.size(); ++i)
    beziers +=
        (i == 0 ? "" : ",") + std::to_string(points[i].x) + "," + std::to_string(points[i].y);

  // The 1024 cells take two characters each, well beyond one Command. As 32 is not a multiple of
  // 3, neighbouring rows differ and a shifted row would show.
  std::vector<BYTE> cells(32 * 32);
  std::string fill = "RF2,32,32";
  for (std::size_t i = 0; i < cells.size(); ++i) {
    cells[i] = i % 3 == 0 ? 1 : 0;
    fill += cells[i] != 0 ? ",1" : ",0";
  }
  fill += ";";

  FakeDevice dev;
  // All three commands go to one device before it is read, so their order is checked as well.
  HpglEncodedPolyline(&dev, points);
  HpglBeziersRelative(&dev, points);
  HpglRasterFillDefinition(&dev, 2, 32, 32, cells.data());
  EXPECT_EQ(Written(dev), encoded + beziers + fill);
}

TEST(HpglDashedLine, SharesAndLengthInThousandths) {
  FakeDevice dev;
  // The values are in thousandths: the shares 75000 and 25000 are written as 75.000 and 25.000,
  // together 100 percent of the pattern.
  const std::int64_t shares[] = {75000, 25000};
  HpglDashedLine(&dev, shares, 2540);
  HpglPenWidth(&dev, 85);
  EXPECT_EQ(Written(dev), "UL8,75.000,25.000LT8,2.540,1PW0.085");
}

}  // namespace
}  // namespace pallux::render
