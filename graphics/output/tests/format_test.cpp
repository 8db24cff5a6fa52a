/*
 * Checks the formatter's text directive by directive, with its number padding, its handling of
 * fractions and its cut at the end of the buffer. The directive cases go through one helper, which
 * also compares the returned length with the text produced; the bounded cases call the formatter
 * directly to look at the buffer itself.
 */
#include <gtest/gtest.h>

#include <string>

#include "graphics/output/format.h"

namespace pallux::render {
namespace {

template <typename... Args>
std::string fmt(const char* format, Args... args) {
  char buffer[kFmtBufferSize];
  const int length = FmtString(buffer, format, args...);
  // The returned length leaves out the terminator.
  EXPECT_EQ(static_cast<std::size_t>(length), std::string(buffer).size());
  return buffer;
}

TEST(FmtString, IntegerDirectives) {
  EXPECT_EQ(fmt("%d", -42), "-42");
  // Written as a subtraction because 2147483648 does not fit in an int.
  EXPECT_EQ(fmt("%l", -2147483647 - 1), "-2147483648");
  EXPECT_EQ(fmt("%u", 4294967295u), "4294967295");
  // %x pads to two digits, %X to four and %o to three; longer numbers are not cut.
  EXPECT_EQ(fmt("%x", 5), "05");
  EXPECT_EQ(fmt("%x", 0), "00");
  EXPECT_EQ(fmt("%x", 0xABC), "ABC");
  EXPECT_EQ(fmt("%x", 0xFFFFFFFFu), "FFFFFFFF");
  EXPECT_EQ(fmt("%X", 31), "001F");
  EXPECT_EQ(fmt("%X", 65536), "10000");
  EXPECT_EQ(fmt("%o", 10), "012");
  EXPECT_EQ(fmt("%o", 0), "000");
  EXPECT_EQ(fmt("%o", 8), "010");
  EXPECT_EQ(fmt("%o", 511), "777");
  EXPECT_EQ(fmt("%o", 512), "1000");
}

TEST(FmtString, TextDirectives) {
  EXPECT_EQ(fmt("%c%c", 'A', 'z'), "Az");
  EXPECT_EQ(fmt("[%s]", "text"), "[text]");
  EXPECT_EQ(fmt("[%s]", static_cast<const char*>(nullptr)), "[]");
  EXPECT_EQ(fmt("%b %b %b", 0, 1, -7), "false true true");
  EXPECT_EQ(fmt("100%%"), "100%");
  // An unknown letter prints itself, and a lone % at the end is dropped.
  EXPECT_EQ(fmt("%q%"), "q");
  EXPECT_EQ(fmt("end%"), "end");
}

// The value is divided by 256, rounded to three decimals and stripped of trailing zeros: 16 / 256
// = 0.0625 gives 0.063.
TEST(FmtString, FixedPoint24_8) {
  struct Case {
    int value;
    const char* text;
  };
  const Case cases[] = {
      {384, "1.5"},
      {16, "0.063"},
      {-128, "-0.5"},
      {768, "3"},
      {0, "0"},
      {1, "0.004"},
      {255, "0.996"},
      {-256, "-1"},
      {-1, "-0.004"},
      {64, "0.25"},
      {0x7FFFFFFF, "8388607.996"},
      {-2147483647 - 1, "-8388608"},
  };
  for (const Case& c : cases) EXPECT_EQ(fmt("%f", c.value), c.text) << c.value;
}

// Takes a pointer to the float and cuts after four decimals without rounding: 12.3456789 gives
// 12.3456, not 12.3457.
TEST(FmtString, FloatPointer) {
  struct Case {
    float value;
    const char* text;
  };
  const Case cases[] = {
      {1.25f, "1.25"},     {2.00004f, "2"},          {-0.5f, "-0.5"}, {0.0f, "0"},    {3.0f, "3"},
      {0.0625f, "0.0625"}, {12.3456789f, "12.3456"}, {-7.5f, "-7.5"}, {0.0001f, "0"},
  };
  for (const Case& c : cases) EXPECT_EQ(fmt("%F", &c.value), c.text) << c.value;
}

TEST(FmtString, MixedAndBounded) {
  EXPECT_EQ(fmt("%d %s%c%x", 3, "ab", '=', 255), "3 ab=FF");
  // The formatting buffer is never overrun.
  const std::string big(3000, 'a');
  char buffer[kFmtBufferSize + 8];
  // A mark just past the stated size shows a write beyond it.
  buffer[kFmtBufferSize] = '#';
  EXPECT_EQ(FmtString(buffer, "%s", big.c_str()), kFmtBufferSize - 1);
  EXPECT_EQ(buffer[kFmtBufferSize], '#');
  char small[4];
  // Four bytes hold three digits and the terminator.
  EXPECT_EQ(FmtStringN(small, sizeof small, "%d", 123456), 3);
  EXPECT_STREQ(small, "123");
}

}  // namespace
}  // namespace pallux::render
