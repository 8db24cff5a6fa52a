/*
 * Checks the output writer, from the encoding of each data type to the buffer, the flush and the
 * choice of channel. Writes are encoded into the device's buffer and reach the printer or a slot
 * only when the buffer is full, is flushed or the channel changes. The tests therefore compare
 * return values right after a write and the collected text after a flush. Tests that switch to a
 * slot channel start a job first, as the slot paths come from there.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fake_device.h"
#include "graphics/output/encoders.h"
#include "graphics/output/slots.h"
#include "graphics/output/writer.h"
#include "platform/fs/path.h"
#include "tests/support/temp_root.h"

namespace pallux::render {
namespace {

using testing::FakeDevice;

std::string readNative(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

int write(FakeDevice& dev, int type, const std::string& data) {
  // The length comes from the string, so zero bytes inside it are written too.
  return OutWrite(dev, type, static_cast<int>(data.size()), data.data());
}

// Gives all output since the device was made; nothing is cleared between calls.
std::string flushed(FakeDevice& dev) {
  EXPECT_EQ(SpoolFlush(dev), 1);
  return dev.printer;
}

TEST(OutWrite, BytesTextAndEndMarkers) {
  FakeDevice dev;
  EXPECT_EQ(write(dev, kOutBytes, std::string("a\0b", 3)), 3);
  // Text is measured up to its terminator, so the length of 99 is ignored.
  EXPECT_EQ(OutWrite(dev, kOutText, 99, "text"), 4);
  EXPECT_EQ(OutWrite(dev, kOutAsciiHexEnd, 0, nullptr), 2);
  EXPECT_EQ(dev.printer, "");  // nothing leaves before a flush
  EXPECT_EQ(flushed(dev), std::string("a\0btext>\n", 9));
}

TEST(OutWrite, NothingForMissingDataOrLength) {
  FakeDevice dev;
  EXPECT_EQ(OutWrite(dev, kOutBytes, 4, nullptr), 0);
  EXPECT_EQ(OutWrite(dev, kOutBytes, 0, "abcd"), 0);
  EXPECT_EQ(OutWrite(dev, kOutBytes, -1, "abcd"), 0);
  EXPECT_EQ(OutWrite(dev, kOutAsciiHex, 0, "abcd"), 0);
  EXPECT_EQ(OutWrite(dev, kOutAscii85, -3, "abcd"), 0);
  EXPECT_EQ(OutWrite(dev, kOutText, 3, nullptr), 0);
  // Type 3 is not a known one and writes nothing.
  EXPECT_EQ(OutWrite(dev, 3, 3, "abc"), 0);
  EXPECT_EQ(flushed(dev), "");
}

TEST(OutWrite, AsciiHexCountsLinesPerPiece) {
  FakeDevice dev;
  std::vector<BYTE> data(1500);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<BYTE>(i * 7);
  const int n = OutWrite(dev, kOutAsciiHex, 1500, data.data());
  char a[2200];
  char b[2200];
  // Input is encoded in pieces of 1024 bytes, each with its own line breaks, so 1500 bytes must
  // equal the pieces of 1024 and 476 joined together.
  const int na = EncAsciiHex(data.data(), 1024, a, sizeof a);
  const int nb = EncAsciiHex(data.data() + 1024, 476, b, sizeof b);
  EXPECT_EQ(n, na + nb);
  EXPECT_EQ(flushed(dev), std::string(a, static_cast<std::size_t>(na)) +
                              std::string(b, static_cast<std::size_t>(nb)));
}

TEST(OutWrite, Ascii85CarriesBetweenWrites) {
  struct Case {
    const char* name;
    std::vector<std::string> writes;
    std::string output;
  };
  // Four bytes become five characters, and a tail of n bytes becomes n + 1. "Ma" and "n Man M"
  // join to "Man ", "Man " and "M", giving 9jqo^ twice and then 9`. Four zero bytes shorten to z,
  // but a shorter tail of zeros does not: two of them give "!!!".
  const Case cases[] = {
      {"four zero bytes", {std::string(4, '\0')}, "z~>\n"},
      {"two zero bytes at the end", {std::string(2, '\0')}, "!!!~>\n"},
      {"zero group split over writes", {std::string(3, '\0'), std::string(1, '\0')}, "z~>\n"},
      {"carry completed, then whole groups and a tail", {"Ma", "n Man M"}, "9jqo^9jqo^9`~>\n"},
      {"one byte at a time", {"M", "a", "n", " "}, "9jqo^~>\n"},
      {"nothing", {}, "~>\n"},
  };
  for (const Case& c : cases) {
    FakeDevice dev;
    for (const std::string& w : c.writes) write(dev, kOutAscii85, w);
    EXPECT_GT(OutWrite(dev, kOutAscii85End, 0, nullptr), 0) << c.name;
    EXPECT_EQ(flushed(dev), c.output) << c.name;
    // The end marker empties the carry, so the next stream does not begin with old bytes.
    EXPECT_EQ(dev.Output().a85CarryCount, 0u) << c.name;
  }
}

TEST(OutWrite, PostScriptStringLiteral) {
  FakeDevice dev;
  EXPECT_EQ(OutWrite(dev, kOutPsString, 0, "\n"), 6);
  EXPECT_EQ(OutWrite(dev, kOutPsString, 0, "a(b)c\\"), 11);
  // An explicit length takes the bytes as they are, a zero byte included.
  EXPECT_EQ(OutWrite(dev, kOutPsString, 3, std::string("x\0\x1f", 3).c_str()), 11);
  EXPECT_EQ(flushed(dev), "(\\012)(a\\(b\\)c\\\\)(x\\000\\037)");
}

TEST(OutWrite, LongPostScriptStringGoesOutWhole) {
  FakeDevice dev;
  const std::string text(5000, '\t');
  // Each tab takes four bytes, so 20002 bytes go out in one literal.
  EXPECT_EQ(OutWrite(dev, kOutPsString, 5000, text.c_str()), 2 + 5000 * 4);
  std::string expected = "(";
  for (int i = 0; i < 5000; ++i) expected += "\\011";
  EXPECT_EQ(flushed(dev), expected + ")");
}

TEST(OutWrite, FileContentsThroughMapping) {
  pallux::testing::TempRoot root;
  std::filesystem::create_directories(root.path() / "drive" / "C" / "data");
  std::string contents;
  // As 13 is odd, the values run through all 256 bytes, zero included, so a copy that stopped at a
  // terminator would show.
  for (int i = 0; i < 10000; ++i) contents += static_cast<char>(i * 13);
  std::ofstream(root.path() / "drive" / "C" / "data" / "macro.bin", std::ios::binary) << contents;
  FakeDevice dev;
  // For this type the data is a path, and the result is the size of the file.
  EXPECT_EQ(OutWrite(dev, kOutFile, 0, "C:\\data\\macro.bin"), 10000);
  EXPECT_EQ(flushed(dev), contents);
}

TEST(OutWrite, FileThatCannotBeMappedIsAFailure) {
  pallux::testing::TempRoot root;
  std::filesystem::create_directories(root.path() / "drive" / "C" / "data");
  // Creates the file with no contents; an empty file cannot be mapped and counts as a failure,
  // just like a missing one.
  std::ofstream(root.path() / "drive" / "C" / "data" / "empty.bin");
  FakeDevice dev;
  EXPECT_EQ(OutWrite(dev, kOutFile, 0, "C:\\data\\empty.bin"), 0);
  EXPECT_EQ(OutWrite(dev, kOutFile, 0, "C:\\data\\missing.bin"), 0);
  EXPECT_EQ(OutWrite(dev, kOutFile, 0, "C:\\nofolder\\missing.bin"), 0);
  EXPECT_EQ(flushed(dev), "");
}

TEST(SpoolAppend, FlushesWhenFullAndReportsFailedFlushes) {
  FakeDevice dev;
  const std::string big(kOutputCapacity + 10, 'x');
  EXPECT_EQ(SpoolAppend(dev, big.data(), static_cast<int>(big.size())),
            static_cast<int>(big.size()));
  // The full buffer has gone out once, and the 10 bytes beyond it wait for the next flush.
  EXPECT_EQ(dev.printer.size(), kOutputCapacity);
  EXPECT_EQ(dev.Output().fill, 10u);
  EXPECT_EQ(SpoolAppend(dev, "y", 0), 0);

  dev.failPrinter = true;
  EXPECT_EQ(SpoolFlush(dev), 0);
  EXPECT_EQ(dev.Output().fill, 0u);  // dropped, not retried
  // The append fills the buffer, and the failure of the flush this causes makes the whole append
  // return 0.
  EXPECT_EQ(SpoolAppend(dev, big.data(), static_cast<int>(big.size())), 0);
  EXPECT_EQ(OutWrite(dev, kOutBytes, static_cast<int>(big.size()), big.data()), 0);
  dev.failPrinter = false;
  EXPECT_EQ(SpoolFlush(dev), 1);
  // Still the size of the first flush, so nothing from the failed writes was left in the buffer.
  EXPECT_EQ(dev.printer.size(), kOutputCapacity);
}

TEST(SpoolSelectChannel, FlushesAndSwitchesSlot) {
  pallux::testing::TempRoot root;
  FakeDevice dev;
  SpoolStartJob(dev);
  OutWrite(dev, kOutText, 0, "to printer ");
  ASSERT_EQ(SpoolSelectChannel(dev, kChannelPages), 1);
  // The switch flushes first, so text written before it goes to the old channel.
  EXPECT_EQ(dev.printer, "to printer ");
  OutWrite(dev, kOutText, 0, "spooled page");
  ASSERT_EQ(SpoolSelectChannel(dev, kChannelPrinter), 1);
  EXPECT_EQ(dev.Output().slots[kSlotPages].written, 12u);
  SpoolSlotClose(dev, kSlotPages);
  EXPECT_EQ(readNative(fs::toNative(dev.Output().slots[kSlotPages].path)), "spooled page");
  // Channels run from 1 to 8; the numbers on either side are refused.
  EXPECT_EQ(SpoolSelectChannel(dev, 0), 0);
  EXPECT_EQ(SpoolSelectChannel(dev, 9), 0);

  // A channel whose flush fails stays as it was.
  dev.failPrinter = true;
  // Puts something in the buffer, so that the switch has to flush and meets the failure.
  OutWrite(dev, kOutText, 0, "lost");
  EXPECT_EQ(SpoolSelectChannel(dev, kChannelPages), 0);
  EXPECT_EQ(dev.Output().channel, static_cast<DWORD>(kChannelPrinter));
  SpoolCloseJob(dev);
}

TEST(SpoolDropTrailingCtrlD, OnlyOnTheSavedChannel) {
  pallux::testing::TempRoot root;
  FakeDevice dev;
  SpoolStartJob(dev);
  OutWrite(dev, kOutText, 0, "end\x04");
  // Works on the buffer, so it has to come before the flush; a byte already sent cannot be taken
  // back.
  SpoolDropTrailingCtrlD(dev);
  SpoolDropTrailingCtrlD(dev);  // only the one Ctrl-D
  EXPECT_EQ(flushed(dev), "end");
  SpoolSelectChannel(dev, kChannelPages);
  OutWrite(dev, kOutText, 0, "page\x04");
  SpoolDropTrailingCtrlD(dev);
  // All five bytes of "page" and its Ctrl-D are still there, because the pages channel is not the
  // saved one.
  EXPECT_EQ(dev.Output().fill, 5u);
  SpoolCloseJob(dev);
}

}  // namespace
}  // namespace pallux::render
