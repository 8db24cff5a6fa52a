// The stream reader of the tests refuses the downloaded characters a printer refuses, so that
// no test passes a job that would lose its page.
#include <gtest/gtest-spi.h>

#include <string>

#include "graphics/pclxl/pclxl.h"
#include "xl_test_support.h"

namespace pallux::render::testing {
namespace {

// One character read with `data` (its size as stated), between BeginChar and EndChar.
Bytes CharacterStream(const Bytes& data, int statedSize = -1) {
  CaptureDevice dev;
  XlBeginChar(&dev, "F1");
  // A negative statedSize announces the true length of data. Stating 12 for 11 bytes of data makes
  // the announced run take in the closing 0x54 as its twelfth byte.
  XlReadChar(&dev, 'A', static_cast<WORD>(statedSize >= 0 ? statedSize : data.size()));
  Bytes out = dev.Take();
  out.insert(out.end(), data.begin(), data.end());
  const Bytes end = Hex("54");
  out.insert(out.end(), end.begin(), end.end());
  return out;
}

TEST(CharacterCheck, ReaderRefusesWhatAPrinterRefuses) {
  // Bitmap data is a 10-byte head and then rows rounded up to whole bytes: 10 x 3 pixels take 2
  // bytes times 3, and 10 x 2 with only 3 bytes of rows comes to 13 instead of 14. The TrueType
  // length counts all but the first two bytes, so 12 bytes must state 10. The width and offset
  // cases use 16385 and -16385, one past 16384 either way.
  const struct {
    const char* what;
    Bytes data;
    int statedSize;
    const char* fault;  // empty: the printer takes it
  } cases[] = {
      {"one blank pixel", Hex("00 00  00 00 00 00  00 01 00 01  00"), -1, ""},
      {"10 x 3 bitmap", Hex("00 00  FF FF 00 14  00 0A 00 03  11 22 33 44 55 66"), -1, ""},
      {"no width or height", Hex("00 00  00 00 00 00  00 00 00 00"), -1, "bitmap of 0 x 0"},
      {"wider than a printer takes", Hex("00 00  00 00 00 00  40 01 00 01"), -1,
       "bitmap of 16385 x 1"},
      {"offset too far left", Hex("00 00  BF FF 00 00  00 01 00 01  00"), -1, "offsets -16385"},
      {"a row short", Hex("00 00  00 00 00 00  00 0A 00 02  11 22 33"), -1,
       "bitmap of 13 bytes, not 14"},
      {"bitmap class 1", Hex("00 01  00 00 00 00  00 01 00 01  00"), -1, "bitmap class 1"},
      {"TrueType class 1 of its stated length", Hex("01 01 00 0A  00 00 04 B0 00 24  AA BB"), -1,
       ""},
      {"TrueType length one off", Hex("01 01 00 0B  00 00 04 B0 00 24  AA BB"), -1,
       "TrueType length 11 for 12 bytes"},
      {"TrueType class 3", Hex("01 03 00 02"), -1, "TrueType class 3"},
      {"format 2", Hex("02 00 00 00"), -1, "character format 2"},
      {"stated size past the data", Hex("00 00  00 00 00 00  00 01 00 01  00"), 12,
       "12 bytes, not 11"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes stream = CharacterStream(c.data, c.statedSize);
    if (*c.fault == '\0') {
      ParseXl(stream);
    } else {
      // Passes only when the reader records exactly one non-fatal failure and its text contains
      // c.fault, so a second complaint about the same stream fails the case too.
      EXPECT_NONFATAL_FAILURE(ParseXl(stream), c.fault);
    }
  }
}

TEST(CharacterCheck, ReadCharOutsideACharacterIsRefused) {
  CaptureDevice dev;
  // The stated 11 is the true size of the data below, which leaves the absent BeginChar as the one
  // thing to refuse.
  XlReadChar(&dev, 'A', 11);
  Bytes stream = dev.Take();
  const Bytes data = Hex("00 00  00 00 00 00  00 01 00 01  00");
  stream.insert(stream.end(), data.begin(), data.end());
  EXPECT_NONFATAL_FAILURE(ParseXl(stream), "outside a character");
}

}  // namespace
}  // namespace pallux::render::testing
