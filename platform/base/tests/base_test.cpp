/*
 * Runs the basic Windows-style calls on fixed inputs: multiply-divide with rounding, conversion
 * between code pages and UTF-16, the search for high surrogates, handles to kernel objects and the
 * last-error value. Several tests walk a table of inputs through one call and print the row that
 * fails. The ANSI code page outlives a single test, so the tests that convert text share a fixture
 * that puts 1252 back. Error codes are read straight after the call that failed, before another
 * call can replace them.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/base/kernel_object.h"
#include "platform/base/lasterror.h"
#include "platform/base/muldiv.h"
#include "platform/base/strings.h"
#include "tests/support/temp_root.h"

namespace {

// One row: a * b / c must give expected. A failure is also reported as -1, so the result alone
// cannot tell it from a true quotient of -1.
struct MulDivCase {
  const char* name;
  int a, b, c, expected;
};

TEST(MulDiv, RoundsHalfAwayFromZeroAndFailsOnZeroOrOverflow) {
  // The rounding follows the sign of the quotient: 1 * 3 / 2 is 1.5 and gives 2, while -1 * 3 / 2
  // is -1.5 and gives -2. The product needs more than 32 bits: 100000 * 100000 is 10000000000, yet
  // divided by 1000 it fits again. INT_MIN / -1 would be 2147483648, one more than INT_MAX, so it
  // counts as overflow.
  const MulDivCase cases[] = {
      {"exact", 10, 20, 5, 40},
      {"half up", 1, 3, 2, 2},
      {"below half", 1, 1, 3, 0},
      {"above half", 2, 1, 3, 1},
      {"negative half away", -1, 3, 2, -2},
      {"negative divisor half away", 1, 3, -2, -2},
      {"both negative", -3, 1, -2, 2},
      {"64-bit intermediate", 100000, 100000, 1000, 10000000},
      {"max times max over max", INT_MAX, INT_MAX, INT_MAX, INT_MAX},
      {"zero divisor", 5, 5, 0, -1},
      {"overflow", INT_MAX, 2, 1, -1},
      {"negative overflow", INT_MIN, 2, 1, -1},
      {"min over minus one", INT_MIN, 1, -1, -1},
      {"min fits", INT_MIN, 1, 1, INT_MIN},
      {"scale dpi", 72, 600, 300, 144},
  };
  for (const auto& c : cases) EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.expected) << c.name;
}

class CodePage : public ::testing::Test {
 protected:
  // Runs after a failed ASSERT too, so a test that stops while page 932 is set cannot change the
  // results of the next one.
  void TearDown() override { pallux::base::setAnsiCodePage(1252); }
};

TEST_F(CodePage, Cp1252SpecialsRoundTrip) {
  struct Case {
    unsigned char byte;
    char16_t wide;
  };
  // Byte 0x80 becomes 0x20AC, so widening the byte is not enough. 0x81 becomes the control
  // character of the same number, which lets it return to the same byte.
  const Case cases[] = {{0x80, 0x20AC}, {0x81, 0x0081}, {0x8A, 0x0160}, {0x92, 0x2019},
                        {0x99, 0x2122}, {0x9F, 0x0178}, {0xE9, 0x00E9}, {0x41, u'A'}};
  for (const auto& c : cases) {
    char in = static_cast<char>(c.byte);
    char16_t out = 0;
    ASSERT_EQ(MultiByteToWideChar(CP_ACP, 0, &in, 1, &out, 1), 1);
    EXPECT_EQ(out, c.wide) << std::hex << int(c.byte);
    char back = 0;
    // Starts as TRUE so that the check below passes only if the call itself clears it.
    BOOL used = TRUE;
    ASSERT_EQ(WideCharToMultiByte(1252, 0, &c.wide, 1, &back, 1, nullptr, &used), 1);
    // Where char is signed, byte 0x80 comes back as -128; the cast makes it 128 again before the
    // comparison.
    EXPECT_EQ(static_cast<unsigned char>(back), c.byte);
    EXPECT_FALSE(used);
  }
}

TEST_F(CodePage, SizeRules) {
  // -1 counts the terminator; a zero room asks for the size.
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", -1, nullptr, 0), 4);
  // An explicit count covers just the letters, so no terminator is added to the size.
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", 3, nullptr, 0), 3);
  char16_t wide[4];
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", -1, wide, 4), 4);
  EXPECT_EQ(std::u16string(wide), u"abc");

  SetLastError(0);
  // Three units would hold the letters but not the terminator, and the call fails as a whole.
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", -1, wide, 3), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);

  // The euro sign is one byte in 1252, so euro, x and terminator make 3.
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"\u20ACx", -1, nullptr, 0, nullptr, nullptr), 3);
  char narrow[2];
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"\u20ACx", -1, narrow, 2, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);

  SetLastError(0);
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, nullptr, 3, wide, 4), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(MultiByteToWideChar(12345, 0, "a", 1, wide, 4), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(CodePage, UnmappableUsesDefaultChar) {
  char out[4] = {};
  BOOL used = FALSE;
  EXPECT_EQ(WideCharToMultiByte(1252, 0, u"\u3042", 1, out, 4, nullptr, &used), 1);
  EXPECT_EQ(out[0], '?');
  EXPECT_TRUE(used);
  EXPECT_EQ(WideCharToMultiByte(1252, 0, u"\u3042", 1, out, 4, "#", &used), 1);
  EXPECT_EQ(out[0], '#');
  // Among characters the page has, in their places.
  char text[8] = {};
  EXPECT_EQ(WideCharToMultiByte(1252, 0, u"A\u3042\u20ACb\u00E9", 5, text, 8, nullptr, &used), 5);
  // The literal is broken after \x80 because the b that follows is a hex digit and would be read
  // as part of the escape.
  EXPECT_EQ(std::string(text, 5), "A?\x80" "b\xE9");
  EXPECT_TRUE(used);
  // used is still TRUE from the call above, so this also shows that a conversion without
  // substitution resets it.
  EXPECT_EQ(WideCharToMultiByte(1252, 0, u"Ab", 2, text, 8, nullptr, &used), 2);
  EXPECT_FALSE(used);
}

TEST_F(CodePage, DoubleBytePagesHaveLeadBytes) {
  for (UINT page : {932u, 936u, 949u, 950u}) EXPECT_TRUE(pallux::base::hasLeadBytes(page)) << page;
  for (UINT page : {1252u, UINT{CP_SYMBOL}, UINT{CP_UTF8}})
    EXPECT_FALSE(pallux::base::hasLeadBytes(page)) << page;
  // CP_ACP stands for whichever page is current, so the same question gets the opposite answer
  // once 932 is set.
  EXPECT_FALSE(pallux::base::hasLeadBytes(CP_ACP));
  ASSERT_TRUE(pallux::base::setAnsiCodePage(932));
  EXPECT_TRUE(pallux::base::hasLeadBytes(CP_ACP));
}

TEST_F(CodePage, ShiftJisMultiByte) {
  ASSERT_TRUE(pallux::base::setAnsiCodePage(932));
  EXPECT_EQ(GetACP(), 932u);
  // "あA" in Shift-JIS: 82 A0 41.
  const char sjis[] =
      "\x82\xA0"
      "A";
  // Two bytes for the kana, one for the letter and the terminator give 3 units; the way back needs
  // 4 bytes.
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, sjis, -1, nullptr, 0), 3);
  char16_t wide[3];
  ASSERT_EQ(MultiByteToWideChar(CP_ACP, 0, sjis, -1, wide, 3), 3);
  EXPECT_EQ(std::u16string(wide), u"\u3042A");
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"\u3042A", -1, nullptr, 0, nullptr, nullptr), 4);
  char back[4];
  ASSERT_EQ(WideCharToMultiByte(CP_ACP, 0, u"\u3042A", -1, back, 4, nullptr, nullptr), 4);
  EXPECT_STREQ(back, sjis);
  EXPECT_TRUE(IsDBCSLeadByte(0x82));
  EXPECT_FALSE(IsDBCSLeadByte('A'));
  // A lone lead byte is invalid: refused when asked, replaced otherwise.
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, "\x82", 1, wide, 3), 0);
  EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "\x82", 1, wide, 3), 1);
  // Too small a room never splits a double-byte character.
  char two[2] = {'x', 'x'};
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"A\u3042", 2, two, 2, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
}

TEST_F(CodePage, OtherEastAsianPagesAndRefusals) {
  struct Case {
    UINT page;
    const char* bytes;
    char16_t wide;
  };
  const Case cases[] = {
      {936, "\xC4\xE3", u'\u4F60'}, {949, "\xB0\xA1", u'\uAC00'}, {950, "\xA4\xA4", u'\u4E2D'}};
  for (const auto& c : cases) {
    // The two helpers below take no page argument and use the current ANSI page, so it must be set
    // first.
    ASSERT_TRUE(pallux::base::setAnsiCodePage(c.page)) << c.page;
    EXPECT_EQ(pallux::base::ansiToWide(c.bytes), std::u16string(1, c.wide)) << c.page;
    EXPECT_EQ(pallux::base::wideToAnsi(std::u16string(1, c.wide)), c.bytes) << c.page;
  }
  EXPECT_FALSE(pallux::base::setAnsiCodePage(12345));
  // The symbol page can be named in a conversion but is refused as the ANSI page.
  EXPECT_FALSE(pallux::base::setAnsiCodePage(CP_SYMBOL));
}

TEST_F(CodePage, SymbolPageKeepsGlyphsInThePrivateRow) {
  char16_t wide[4] = {};
  ASSERT_EQ(MultiByteToWideChar(CP_SYMBOL, MB_PRECOMPOSED,
                                "\x1F"
                                "A\xFF",
                                3, wide, 4),
            3);
  // Byte 0x41 moves to 0xF041 and 0xFF to 0xF0FF, an offset of 0xF000, while the control byte 0x1F
  // keeps its value.
  EXPECT_EQ(std::u16string(wide, 3), u"\x1F\uF041\uF0FF");
  char bytes[4] = {};
  BOOL used = FALSE;
  ASSERT_EQ(WideCharToMultiByte(CP_SYMBOL, WC_NO_BEST_FIT_CHARS, u"\uF041\uF0FF", 2, bytes, 4,
                                nullptr, &used),
            2);
  EXPECT_EQ(std::string(bytes, 2), "A\xFF");
  EXPECT_FALSE(used);
  // A plain letter is not in the symbol page.
  ASSERT_EQ(WideCharToMultiByte(CP_SYMBOL, WC_NO_BEST_FIT_CHARS, u"A", 1, bytes, 4, nullptr, &used),
            1);
  EXPECT_TRUE(used);
  EXPECT_EQ(bytes[0], '?');
}

TEST_F(CodePage, CharNextExAStepsOverWholeCharacters) {
  struct Case {
    WORD page;
    const char* text;
    std::size_t step;
  };
  // A lead byte right before the terminator steps by 1, not 2, and an empty text by 0; otherwise a
  // loop over the text would run past its end.
  const Case cases[] = {
      {932, "\x82\xA0x", 2},                                      // a double-byte character
      {932, "ab", 1},        {932, "\x82", 1},                    // a lead byte at the end
      {1252, "\x82\xA0", 1}, {950, "\xA4\xA4", 2}, {932, "", 0},  // the end stays
  };
  for (const auto& c : cases)
    EXPECT_EQ(CharNextExA(c.page, c.text, 0) - c.text, static_cast<std::ptrdiff_t>(c.step))
        << c.page << " " << c.text;
}

TEST(Utf16, AHighSurrogateIsFoundWhereverItStands) {
  // Units next to the high surrogates' range, and the range's ends, at every place of texts
  // shorter and longer than one step of the search.
  const struct {
    char16_t unit;
    bool high;
  } units[] = {{0xD7FF, false}, {0xD800, true},  {0xDBFF, true}, {0xDA12, true},
               {0xDC00, false}, {0xDFFF, false}, {0xFC00, false}};
  // 0xDC00 and 0xFC00 contain all the bits set in 0xD800, so a search that only tested for those
  // bits, without comparing the whole masked value, would report them wrongly.
  for (std::size_t length = 1; length <= 11; ++length)
    for (std::size_t at = 0; at < length; ++at)
      for (const auto& u : units) {
        std::u16string text(length, u'a');
        text[at] = u.unit;
        EXPECT_EQ(pallux::base::anyHighSurrogate(text), u.high)
            << length << " " << at << " " << std::hex << unsigned(u.unit);
      }
  EXPECT_FALSE(pallux::base::anyHighSurrogate(u""));
  EXPECT_FALSE(pallux::base::anyHighSurrogate(u"plain text of some length\u00e9\uFFFF"));
}

TEST(KernelObjects, CloseHandleRefusesUnknownAndStaleHandles) {
  struct Thing : pallux::base::KernelObject {};
  HANDLE h = pallux::base::addKernelObject(std::make_shared<Thing>());
  ASSERT_NE(h, nullptr);
  // Win32 calls use both values to mean that there is no handle, so neither may be given to a real
  // object.
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_NE(pallux::base::kernelObject<Thing>(h), nullptr);
  EXPECT_TRUE(CloseHandle(h));
  // The first close ended the handle's life; using it again must fail and not reach another
  // object.
  EXPECT_FALSE(CloseHandle(h));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(CloseHandle(nullptr));
  EXPECT_FALSE(CloseHandle(INVALID_HANDLE_VALUE));
}

TEST(LastError, IsPerThread) {
  SetLastError(5);
  // The new thread must start from 0 and not inherit the 5. The join makes sure that its 32 has
  // been stored before this thread reads its own value again.
  std::thread([] {
    EXPECT_EQ(GetLastError(), 0u);
    SetLastError(32);
  }).join();
  EXPECT_EQ(GetLastError(), 5u);
}

}  // namespace
