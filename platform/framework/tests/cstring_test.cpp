// CString: ranges brought into range, searches and edits, and the multibyte rules in code
// page 932 (a trail byte is never a character of its own); the multibyte comparison; texts from
// a module's string table.
#include <gtest/gtest.h>

#include <string>

#include "platform/base/codepage.h"
#include "platform/base/mbstring.h"
#include "platform/framework/collections.h"
#include "platform/framework/cstring.h"
#include "platform/framework/winapp.h"
#include "platform/loader/module.h"
#include "platform/loader/resource.h"
#include "platform/loader/tests/modules/loadertest_ids.h"
#include "tests/support/temp_root.h"

namespace {

TEST(CStringRanges, MidLeftRightClampLikeTheFramework) {
  const CString s("abcdef");
  struct Case {
    CString got;
    const char* expected;
  };
  // Out-of-range arguments are brought into range instead of failing. Mid(-1, 2) gives "ab": the
  // start rises to 0 and the count stays 2. Mid(4, 10) gives the two characters that are left, and
  // negative counts count as 0. SpanExcluding("dx") stops at 'd', the first character found in the
  // set.
  const Case cases[] = {
      {s.Mid(2), "cdef"},
      {s.Mid(2, 2), "cd"},
      {s.Mid(-1, 2), "ab"},
      {s.Mid(4, 10), "ef"},
      {s.Mid(6), ""},
      {s.Mid(9, 1), ""},
      {s.Mid(1, -3), ""},
      {s.Left(3), "abc"},
      {s.Left(-1), ""},
      {s.Left(99), "abcdef"},
      {s.Right(2), "ef"},
      {s.Right(99), "abcdef"},
      {s.Right(-2), ""},
      {s.SpanIncluding("cba"), "abc"},
      {s.SpanExcluding("dx"), "abc"},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(cases[i].got, cases[i].expected) << i;
}

TEST(CStringEdits, SearchReplaceTrimFormat) {
  // Positions below count from the two leading spaces: 'a' is at 2, the commas at 3, 5 and 6, and
  // 'c' at 7.
  CString s("  a,b,,c  ");
  EXPECT_EQ(s.Find(','), 3);
  // The result counts from the start of the text, not from the search start.
  EXPECT_EQ(s.Find(',', 4), 5);
  EXPECT_EQ(s.Find(",,"), 5);
  EXPECT_EQ(s.Find("x"), -1);
  EXPECT_EQ(s.Find("a", 99), -1);
  EXPECT_EQ(s.ReverseFind(','), 6);
  // The earliest match in the text wins, not the first character of the set: 'b' at 4 comes before
  // 'c' at 7.
  EXPECT_EQ(s.FindOneOf("cb"), 4);
  s.TrimLeft();
  s.TrimRight();
  EXPECT_EQ(s, "a,b,,c");
  EXPECT_EQ(s.Replace(",,", ";"), 1);
  EXPECT_EQ(s, "a,b;c");
  EXPECT_EQ(s.Replace(',', '-'), 1);
  EXPECT_EQ(s.Remove('-'), 1);
  EXPECT_EQ(s, "ab;c");
  s.Insert(0, '[');
  // A position past the end appends.
  s.Insert(99, "]");
  EXPECT_EQ(s, "[ab;c]");
  s.Delete(1, 2);
  EXPECT_EQ(s, "[;c]");
  s.TrimLeft("[;");
  s.TrimRight(']');
  EXPECT_EQ(s, "c");
  // The argument points into the very string being formatted, so the result has to be built before
  // the old text is given up.
  s.Format("%s%d: %s", "Tab", 1, static_cast<LPCSTR>(s));
  EXPECT_EQ(s, "Tab1: c");
  s.MakeReverse();
  EXPECT_EQ(s, "c :1baT");
  EXPECT_EQ(CString('x', 3) + "y" + CString("z"), "xxxyz");
}

TEST(CStringEdits, BufferAccess) {
  CString s("abc");
  char* p = s.GetBuffer(20);
  std::strcpy(p, "longer text");
  // Without an argument the length is found by counting up to the first zero byte. That is also
  // how the zero written at p[2] below cuts the text to "lo".
  s.ReleaseBuffer();
  EXPECT_EQ(s, "longer text");
  p = s.GetBuffer(0);
  p[2] = '\0';
  s.ReleaseBuffer();
  EXPECT_EQ(s, "lo");
  s.GetBufferSetLength(4)[3] = 'x';
  // The length is passed because byte 2 was given no value here. Counting to a zero byte could
  // stop there and lose the 'x'.
  s.ReleaseBuffer(4);
  EXPECT_EQ(s.GetLength(), 4);
  EXPECT_EQ(s[3], 'x');
  // The framework throws a pointer that must be released with Delete. The inner handler does that
  // and throws an int for EXPECT_THROW to see. Index 4 is one past the last character.
  EXPECT_THROW(
      {
        try {
          (void)s.GetAt(4);
        } catch (CInvalidArgException* e) {
          e->Delete();
          throw 1;
        }
      },
      int);
}

// The code page is state shared by the whole process, so TearDown puts 1252 back. Tests outside
// this fixture would otherwise cut texts by the double-byte rules.
class ShiftJis : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(pallux::base::setAnsiCodePage(932)); }
  void TearDown() override { pallux::base::setAnsiCodePage(1252); }
};

// "表" is 0x95 0x5C: its trail byte is the backslash. "ア" is 0x83 0x41: its trail byte is 'A'.
TEST_F(ShiftJis, TrailBytesAreNeverCharactersOfTheirOwn) {
  // Positions are in bytes: the two-byte character fills 3 and 4, and the real separator is at 5.
  // A plain byte search from 3 would stop at 4.
  const CString path("C:\\\x95\x5C\\x");
  EXPECT_EQ(path.Find('\\', 3), 5);
  EXPECT_EQ(path.ReverseFind('\\'), 5);
  EXPECT_EQ(path.FindOneOf("\\"), 2);
  EXPECT_EQ(CString("\x95\x5C").Find('\\'), -1);
  EXPECT_EQ(CString("a\x95\x5C").Find("\\"), -1);

  // The literal is split because a hex escape takes in the hex digits after it, and 'B' is one.
  // Lowering the trail byte 0x41 to 0x61 would turn ア into ャ.
  CString kana(
      "\x83\x41"
      "B\x82\x60");  // ア, B, full-width Ａ
  kana.MakeLower();
  EXPECT_EQ(kana,
            "\x83\x41"
            "b\x82\x81");
  kana.MakeUpper();
  EXPECT_EQ(kana,
            "\x83\x41"
            "B\x82\x60");

  CString trail("\x95\x5C");
  trail.TrimRight('\\');
  EXPECT_EQ(trail, "\x95\x5C");
  EXPECT_EQ(trail.Replace('\\', '/'), 0);
  EXPECT_EQ(trail.Remove('\\'), 0);
  CString both(
      "\x83\x41"
      "A");
  // Only the final one-byte 'A' goes. The 0x41 before it belongs to ア.
  both.TrimRight("A");
  EXPECT_EQ(both, "\x83\x41");
  CString rev("a\x83\x41");
  rev.MakeReverse();
  EXPECT_EQ(rev,
            "\x83\x41"
            "a");
}

TEST_F(ShiftJis, MultibyteComparisonFoldsCaseByCharacter) {
  struct Case {
    const char* a;
    const char* b;
    int sign;
  };
  // '_' (0x5F) lies between 'A' and 'a', so folding to capitals would reverse that case. 0xB1
  // sorts before 0x8341 because characters compare by their whole value, although the lead byte
  // 0x83 is smaller than 0xB1.
  const Case cases[] = {
      {"abc", "ABC", 0},
      {"\x82\x60", "\x82\x81", 0},   // full-width Ａ and ａ
      {"\x83\x41", "\x83\x61", -1},  // ア against ャ: trail bytes are not letters
      {"_", "a", -1},                // folded to small letters first
      {"\xB1", "\x83\x41", -1},      // half-width ｱ (one byte) before ア
      {"abc", "ab", 1},
  };
  for (const auto& c : cases) {
    int r = _mbsicmp(reinterpret_cast<const unsigned char*>(c.a),
                     reinterpret_cast<const unsigned char*>(c.b));
    // Reduces the result to -1, 0 or 1, as only its sign has a meaning.
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " / " << c.b;
    EXPECT_EQ((CString(c.a).CompareNoCase(c.b) > 0) - (CString(c.a).CompareNoCase(c.b) < 0),
              c.sign);
  }
  EXPECT_LT(_mbscmp(reinterpret_cast<const unsigned char*>("A"),
                    reinterpret_cast<const unsigned char*>("a")),
            0);
}

TEST(CStringResources, LoadStringFromTheResourceModule) {
  HMODULE fr =
      LoadLibraryA((pallux::testing::testBinDir() / "loader-modules" / "loadertest_fr.so").c_str());
  ASSERT_NE(fr, nullptr);
  // None chosen: the program's own module, never null (null names the system's icons).
  HINSTANCE previous = AfxGetResourceHandle();
  EXPECT_EQ(previous, AfxGetInstanceHandle());
  EXPECT_NE(previous, nullptr);
  AfxSetResourceHandle(fr);
  CString s;
  EXPECT_TRUE(s.LoadString(IDS_GREETING));
  EXPECT_EQ(s, "Bonjour");
  // The constructor accepts a resource number in place of a pointer and loads that string.
  CString byId(MAKEINTRESOURCE(2));
  EXPECT_EQ(byId, "Dossier non trouv\xE9 : %s");
  // A failed load clears the string, so the earlier "Bonjour" is gone.
  EXPECT_FALSE(s.LoadString(IDS_EMPTY_SLOT));
  EXPECT_TRUE(s.IsEmpty());
  // Goes back to the default before the library is freed, so the resource handle does not name an
  // unloaded module.
  AfxSetResourceHandle(nullptr);
  EXPECT_EQ(AfxGetResourceHandle(), previous);
  FreeLibrary(fr);
}

TEST(Collections, ArraysListsAndMaps) {
  CStringArray a;
  a.Add("b");
  a.InsertAt(0, "a");
  // Growing from two elements to four leaves index 2 as an empty text.
  a.SetAtGrow(3, "d");
  EXPECT_EQ(a.GetSize(), 4);
  EXPECT_TRUE(a[2].IsEmpty());
  a.RemoveAt(1, 2);
  EXPECT_EQ(a[1], "d");
  EXPECT_THROW(
      {
        try {
          // Two elements are left, so removing five from index 1 is refused.
          a.RemoveAt(1, 5);
        } catch (CInvalidArgException* e) {
          e->Delete();
          throw 1;
        }
      },
      int);

  CPtrList list;
  int x = 1, y = 2, z = 3;
  POSITION px = list.AddTail(&x);
  list.AddTail(&z);
  // With the later AddHead the list reads z, x, y, z. z is in it twice on purpose, for the
  // searches below.
  list.InsertAfter(px, &y);
  list.AddHead(&z);
  std::vector<int> seen;
  for (POSITION p = list.GetHeadPosition(); p != nullptr;)
    seen.push_back(*static_cast<int*>(list.GetNext(p)));
  EXPECT_EQ(seen, (std::vector<int>{3, 1, 2, 3}));
  EXPECT_EQ(list.Find(&z), list.GetHeadPosition());
  // The search begins after the given position, so it skips the head and finds the second z.
  EXPECT_EQ(list.Find(&z, list.GetHeadPosition()), list.GetTailPosition());
  // Index 1 is x, which leaves z, y, z. Removing the head then leaves y, z.
  list.RemoveAt(list.FindIndex(1));
  EXPECT_EQ(*static_cast<int*>(list.RemoveHead()), 3);
  EXPECT_EQ(*static_cast<int*>(list.GetHead()), 2);
  EXPECT_EQ(list.GetCount(), 2);

  CTypedPtrMap<CMapStringToPtr, CString, int*> map;
  map["one"] = &x;
  map.SetAt("two", &y);
  // Assigning to an existing key replaces its value, so the map still has two entries.
  map["one"] = &z;
  int* found = nullptr;
  EXPECT_TRUE(map.Lookup("one", found));
  EXPECT_EQ(found, &z);
  EXPECT_FALSE(map.Lookup("ONE", found));  // keys compare exactly
  std::vector<std::string> keys;
  for (POSITION p = map.GetStartPosition(); p != nullptr;) {
    CString k;
    int* v = nullptr;
    map.GetNextAssoc(p, k, v);
    keys.push_back(k.str());
  }
  // The keys are not sorted first, so this relies on the order in which the map walks its entries.
  EXPECT_EQ(keys, (std::vector<std::string>{"one", "two"}));
  EXPECT_TRUE(map.RemoveKey("one"));
  EXPECT_EQ(map.GetCount(), 1);
}

}  // namespace
