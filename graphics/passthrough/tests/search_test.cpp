// The byte searches of the pass-through filter: pattern search on both sides of the size where
// the skip-table method takes over, line lengths and the marker matcher's states.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "graphics/passthrough/passthrough.h"

namespace pallux::render {
namespace {

LONG search(const std::string& pattern, const std::string& data) {
  return MemSearch(pattern.data(), static_cast<DWORD>(pattern.size()), data.data(),
                   static_cast<DWORD>(data.size()));
}

TEST(MemSearch, FindsTheFirstPositionOnBothSidesOf1024Bytes) {
  struct Case {
    const char* name;
    std::string pattern;
    std::string data;
    LONG expected;
  };
  const std::string filler1023(1023, 'a');
  const std::string filler1024(1024, 'a');
  const std::string filler4000(4000, 'x');
  const Case cases[] = {
      {"short, at the start", "save", "save me", 0},
      {"short, at the end", "save", "please save", 7},
      {"short, first of two", "ab", "xxabyyab", 2},
      {"short, absent", "save", "sav sa ve", -1},
      {"short, pattern longer than the data", "saved", "save", -1},
      {"short, whole data", "save", "save", 0},
      {"1023 bytes, at the end", "save", filler1023.substr(0, 1019) + "save", 1019},
      {"1024 bytes, at the end", "save", filler1024.substr(0, 1020) + "save", 1020},
      {"1024 bytes, at the start", "save", "save" + filler1024.substr(4), 0},
      {"1024 bytes, absent", "save", filler1024, -1},
      {"long, first of two", "%%Page:", filler4000 + "%%Page: 1" + filler4000 + "%%Page: 2", 4000},
      // Shifts on a repeated last character must not jump past an overlapping match.
      {"long, overlapping prefix", "aab", std::string(2000, 'a') + "b", 1998},
      {"long, last byte repeated in the pattern", "abcb", filler4000 + "abcabcb", 4003},
      {"long, near miss then match", "PDFVars begin", filler4000 + "PDFVars begi" + "PDFVars begin",
       4012},
      {"long, one-byte pattern", "z", filler4000 + "z", 4000},
      {"long, bytes above 0x7F", "\xff\xfe", filler4000 + "\xfe\xff\xfe", 4001},
  };
  for (const Case& c : cases) EXPECT_EQ(search(c.pattern, c.data), c.expected) << c.name;
}

TEST(MemSearch, MissingOrEmptyArgumentsFindNothing) {
  const char data[] = "abc";
  EXPECT_EQ(MemSearch(nullptr, 1, data, 3), -1);
  EXPECT_EQ(MemSearch("a", 1, nullptr, 3), -1);
  EXPECT_EQ(MemSearch("a", 0, data, 3), -1);
  EXPECT_EQ(MemSearch("a", 1, data, 0), -1);
}

TEST(LineLength, StopsAtTheFirstLineBreakOrTheEnd) {
  struct Case {
    std::string text;
    DWORD limit;
    DWORD expected;
  };
  const Case cases[] = {
      {"%%Page: 1 1\n%%X", 15, 11},
      {"%%Trailer\r\n", 11, 9},
      {"abc\rdef", 7, 3},
      {"no break", 8, 8},
      {"no break", 3, 3},
      {"\nfirst", 6, 0},
      {"", 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LineLength(c.text.data(), c.text.data() + c.limit), c.expected) << c.text;
  }
}

// ---- Matcher.

int feed(const std::string& data, const char* marker, PatternMatcher& m) {
  return PatternMatcherFeed(reinterpret_cast<const BYTE*>(data.data()),
                            static_cast<DWORD>(data.size()), marker, m);
}

TEST(PatternMatcher, FindsAWholeMarkerOrAPartialOneRunningToTheEnd) {
  const char* marker = "PDF begin";
  PatternMatcher m;
  EXPECT_EQ(feed("xx PDF begin yy", marker, m), kMatchWhole);
  EXPECT_EQ(m.position, 3u);

  m = {};
  EXPECT_EQ(feed("nothing here", marker, m), kMatchNone);

  m = {};
  EXPECT_EQ(feed("abc PDF be", marker, m), kMatchPartial);
  EXPECT_EQ(m.position, 4u);
  EXPECT_EQ(m.matched, 6u);

  // A near miss earlier in the data does not hide a partial match at its end.
  m = {};
  EXPECT_EQ(feed("PDF bx PD", marker, m), kMatchPartial);
  EXPECT_EQ(m.position, 7u);
  EXPECT_EQ(m.matched, 2u);
}

TEST(PatternMatcher, ContinuesAPartialMatchIntoTheNextData) {
  const char* marker = "PDF begin";
  PatternMatcher m;
  ASSERT_EQ(feed("..PDF", marker, m), kMatchPartial);
  // Completed: the number of characters of this data it used.
  EXPECT_EQ(feed(" begin and more", marker, m), kMatchCompleted);
  EXPECT_EQ(m.position, 6u);

  // Data shorter than the marker's rest keeps it running.
  m = {};
  ASSERT_EQ(feed("P", marker, m), kMatchPartial);
  EXPECT_EQ(feed("DF b", marker, m), kMatchPartial);
  EXPECT_EQ(m.matched, 5u);
  EXPECT_EQ(feed("egin", marker, m), kMatchCompleted);
  EXPECT_EQ(m.position, 4u);

  // A difference breaks it; the held-back count is still known.
  m = {};
  ASSERT_EQ(feed("PDF b", marker, m), kMatchPartial);
  EXPECT_EQ(feed("etter", marker, m), kMatchBroken);
  EXPECT_EQ(m.matched, 5u);

  // After a whole match the next data is searched afresh.
  m = {};
  ASSERT_EQ(feed("PDF begin", marker, m), kMatchWhole);
  EXPECT_EQ(feed("egin", marker, m), kMatchNone);
}

}  // namespace
}  // namespace pallux::render
