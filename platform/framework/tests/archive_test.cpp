// The binary archive against byte-exact fixtures of the framework's encodings (counts, texts,
// numbers, objects and their references, the big-index forms, times), and damaged archives
// failing with the framework's exceptions.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/framework/archive.h"
#include "platform/framework/collections.h"
#include "platform/framework/datetime.h"
#include "platform/framework/tests/test_objects.h"
#include "tests/support/temp_root.h"

namespace {

using Bytes = std::vector<BYTE>;

// Takes ints so that fixtures can mix hex literals and characters such as 'a' without casts. The
// values are narrowed to one byte, so an entry above 0xFF would silently lose its high bits.
Bytes bytes(std::initializer_list<int> values) {
  Bytes out;
  for (int v : values) out.push_back(static_cast<BYTE>(v));
  return out;
}

// The left operand is taken by value, so it can be extended and returned while the caller's vector
// stays as it was. This lets fixtures be joined from named pieces.
Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Gives the bare characters with no length prefix and no terminating zero. Callers write the
// prefix themselves, since its form is part of what is tested.
Bytes text(const std::string& s) {
  return Bytes(s.begin(), s.end());
}

// Writes through a storing archive and returns the bytes.
template <typename F>
Bytes store(F write) {
  CMemFile file;
  {
    // The inner scope ends the archive before the file's data is taken. Bytes still waiting in the
    // archive's buffer reach the file only when it closes, so without the scope the result could
    // be short.
    CArchive ar(&file, CArchive::store);
    write(ar);
  }
  return file.Data();
}

// The cause of the archive exception that reading the bytes throws (-1: none).
template <typename F>
int loadFailure(const Bytes& data, F read) {
  // The memory file is built over the caller's bytes, so the data must outlive the read. An
  // exception of another type is not caught here and fails the calling test.
  CMemFile file(data.data(), static_cast<UINT>(data.size()));
  CArchive ar(&file, CArchive::load);
  try {
    read(ar);
  } catch (CArchiveException* e) {
    // The cause is copied out first because Delete may free the exception object.
    int cause = e->m_cause;
    e->Delete();
    return cause;
  }
  return -1;
}

// A count takes two bytes up to 0xFFFE. 0xFFFF is the escape to a four-byte count, and four bytes
// of 0xFF escape once more to eight bytes. So 0x12345 becomes FF FF and then 45 23 01 00, while a
// count equal to an escape value has to move up to the next wider form.
TEST(ArchiveEncoding, Counts) {
  struct Case {
    DWORD_PTR count;
    Bytes expected;
  };
  const Case cases[] = {
      {0, bytes({0x00, 0x00})},
      {0xFFFE, bytes({0xFE, 0xFF})},
      {0xFFFF, bytes({0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00})},
      {0x12345, bytes({0xFF, 0xFF, 0x45, 0x23, 0x01, 0x00})},
      {0xFFFFFFFFull,
       bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0})},
  };
  for (const auto& c : cases) {
    Bytes got = store([&](CArchive& ar) { ar.WriteCount(c.count); });
    EXPECT_EQ(got, c.expected) << c.count;
    // Reading the same bytes back proves that the reader takes the same escapes as the writer.
    CMemFile file(got.data(), static_cast<UINT>(got.size()));
    CArchive ar(&file, CArchive::load);
    EXPECT_EQ(ar.ReadCount(), c.count);
  }
}

// One byte holds lengths up to 254, and 0xFF escapes to two bytes. The two-byte form stops at
// 0xFFFD because FF FE FF opens a 16-bit text, so a length of 0xFFFE must use the four-byte form
// after FF FF FF. For example 70000 is 0x11170, written 70 11 01 00.
TEST(ArchiveEncoding, TextLengthPrefixes) {
  struct Case {
    std::size_t length;
    Bytes prefix;
  };
  const Case cases[] = {
      {0, bytes({0x00})},
      {254, bytes({0xFE})},
      {255, bytes({0xFF, 0xFF, 0x00})},
      {300, bytes({0xFF, 0x2C, 0x01})},  // a text of 300 characters
      {0xFFFD, bytes({0xFF, 0xFD, 0xFF})},
      {0xFFFE, bytes({0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00})},
      {70000, bytes({0xFF, 0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00})},
  };
  for (const auto& c : cases) {
    std::string s(c.length, 'x');
    Bytes got = store([&](CArchive& ar) { ar << CString(s); });
    EXPECT_EQ(got, c.prefix + text(s)) << c.length;
    CMemFile file(got.data(), static_cast<UINT>(got.size()));
    CArchive ar(&file, CArchive::load);
    CString back;
    ar >> back;
    EXPECT_EQ(back.str(), s) << c.length;
  }
}

TEST(ArchiveEncoding, TextsHoldingAZeroByteCompareWhole) {
  // Four length-prefixed texts: "ab\0c" twice, then "ab\0d", then plain "ab". They are read from
  // an archive because the prefix carries the zero byte into the string, where a C literal would
  // end at it.
  const Bytes data =
      bytes({4, 'a', 'b', 0, 'c', 4, 'a', 'b', 0, 'c', 4, 'a', 'b', 0, 'd', 2, 'a', 'b'});
  CMemFile file(data.data(), static_cast<UINT>(data.size()));
  CArchive ar(&file, CArchive::load);
  CString a, same, other, prefix;
  ar >> a >> same >> other >> prefix;
  // Checked first, since the comparisons below mean nothing if reading stopped at the zero byte.
  ASSERT_EQ(a.GetLength(), 4);
  EXPECT_TRUE(a == same);
  EXPECT_FALSE(a != same);
  EXPECT_EQ(a.Compare(same), 0);
  // Bytes after the zero count.
  EXPECT_FALSE(a == other);
  EXPECT_TRUE(a != other);
  // The first difference lies after the zero byte, 'c' against 'd', and it decides the order.
  EXPECT_TRUE(a < other);
  // So does the length: "ab" is not "ab\0c".
  EXPECT_FALSE(a == prefix);
  EXPECT_TRUE(prefix < a);
}

// FF FE FF marks a 16-bit text. The length after it counts characters, not bytes, and the units
// are little-endian. In the short case 'a', 0x00E9 and 0x20AC become the bytes 61 E9 80, which
// holds for code page 1252, so the test needs that page to be active.
TEST(ArchiveEncoding, SixteenBitTextsAreReadIntoTheAnsiCodePage) {
  struct Case {
    const char* what;
    Bytes data;
    std::string expected;
  };
  // 300 does not fit the one-byte length, so after the marker the usual escape follows: FF and
  // then 2C 01. The 300 characters then take 600 bytes.
  Bytes wide300 = bytes({0xFF, 0xFE, 0xFF, 0xFF, 0x2C, 0x01});
  for (int i = 0; i < 300; ++i) wide300 = wide300 + bytes({'w', 0});
  const Case cases[] = {
      {"short", bytes({0xFF, 0xFE, 0xFF, 0x03, 'a', 0, 0xE9, 0, 0xAC, 0x20}), "a\xE9\x80"},
      {"empty", bytes({0xFF, 0xFE, 0xFF, 0x00}), ""},
      {"long prefix", wide300, std::string(300, 'w')},
  };
  for (const auto& c : cases) {
    CMemFile file(c.data.data(), static_cast<UINT>(c.data.size()));
    CArchive ar(&file, CArchive::load);
    CString back;
    ar >> back;
    EXPECT_EQ(back.str(), c.expected) << c.what;
  }
}

TEST(ArchiveEncoding, NumbersAreLittleEndian) {
  // The braced types choose the overload and with it the width written. 1.5 goes out as an
  // eight-byte double, whose two highest bytes, F8 3F, come last.
  Bytes got = store([](CArchive& ar) {
    ar << BYTE{0x12} << WORD{0x3456} << DWORD{0x789ABCDE} << LONG{-2} << LONGLONG{-3} << 1.5
       << SHORT{-1};
  });
  Bytes expected = bytes({0x12, 0x56, 0x34, 0xDE, 0xBC, 0x9A, 0x78, 0xFE, 0xFF, 0xFF, 0xFF}) +
                   bytes({0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}) +
                   bytes({0, 0, 0, 0, 0, 0, 0xF8, 0x3F}) + bytes({0xFF, 0xFF});
  EXPECT_EQ(got, expected);
}

// A time is written as the marker 0x8000000A followed by eight bytes, a span as four bytes without
// a marker. When the first four bytes are not the marker, they are themselves the time.
TEST(ArchiveEncoding, TimesAndSpans) {
  Bytes got = store([](CArchive& ar) { ar << CTime(0x12345678) << CTimeSpan(90); });
  EXPECT_EQ(got, bytes({0x0A, 0x00, 0x00, 0x80, 0x78, 0x56, 0x34, 0x12, 0, 0, 0, 0}) +
                     bytes({0x5A, 0, 0, 0}));
  struct Case {
    Bytes data;
    LONGLONG expected;
  };
  // F6 FF FF FF must be sign-extended to -10, not read as a large positive time. The last case
  // puts a 1 in the upper half of the eight bytes, which a reader dropping that half would return
  // as 0.
  const Case cases[] = {
      {got, 0x12345678},
      {bytes({0x78, 0x56, 0x34, 0x12}), 0x12345678},  // the older 32-bit form
      {bytes({0xF6, 0xFF, 0xFF, 0xFF}), -10},
      {bytes({0x0A, 0, 0, 0x80, 0, 0, 0, 0, 1, 0, 0, 0}), 1LL << 32},
  };
  for (const auto& c : cases) {
    CMemFile file(c.data.data(), static_cast<UINT>(c.data.size()));
    CArchive ar(&file, CArchive::load);
    CTime t;
    ar >> t;
    EXPECT_EQ(t.GetTime(), c.expected);
  }
  // The first case above left the span unread. Reading both here shows that the time consumes
  // exactly its twelve bytes, since otherwise the span would start in the wrong place.
  CMemFile file(got.data(), static_cast<UINT>(got.size()));
  CArchive ar(&file, CArchive::load);
  CTime t;
  CTimeSpan span;
  ar >> t >> span;
  EXPECT_EQ(span.GetTotalSeconds(), 90);
}

// Classes and objects share one index sequence that starts at 1, and 0 stands for null. FF FF
// introduces a new class with its schema, name length and name. A known class is its index with
// the high bit set, so class 1 is 0x8001, written 01 80. An object already written is just its
// index.
TEST(ArchiveObjects, NewClassClassReferenceObjectReferenceAndNull) {
  CDot a(1, 2), b(-1, 3);
  Bytes got = store([&](CArchive& ar) { ar << &a << &b << &a << static_cast<CObject*>(nullptr); });
  Bytes expected = bytes({0xFF, 0xFF, 0x01, 0x00, 0x04, 0x00}) + text("CDot") +         // class 1
                   bytes({1, 0, 0, 0, 2, 0, 0, 0}) +                                    // object 2
                   bytes({0x01, 0x80}) + bytes({0xFF, 0xFF, 0xFF, 0xFF, 3, 0, 0, 0}) +  // object 3
                   bytes({0x02, 0x00}) +  // object 2 again
                   bytes({0x00, 0x00});
  EXPECT_EQ(got, expected);

  CMemFile file(got.data(), static_cast<UINT>(got.size()));
  CArchive ar(&file, CArchive::load);
  CDot *ra = nullptr, *rb = nullptr, *rc = nullptr;
  // Starts out non-null so that the final check proves the null reference was stored into it.
  CObject* rn = &a;
  ar >> ra >> rb >> rc >> rn;
  // Only two owners for three pointers: rc is the same object as ra, and a third owner would
  // delete it twice.
  std::unique_ptr<CDot> ownA(ra), ownB(rb);
  ASSERT_NE(ra, nullptr);
  EXPECT_EQ(ra->x, 1);
  EXPECT_EQ(rb->y, 3);
  EXPECT_EQ(rc, ra);  // the same object, not a copy
  EXPECT_EQ(rn, nullptr);
}

TEST(ArchiveObjects, VersionableSchemaReadsOlderObjects) {
  // Schema 1 of CNamed: only the reference, no text.
  Bytes old = bytes({0xFF, 0xFF, 0x01, 0x00, 0x06, 0x00}) + text("CNamed") + bytes({0x00, 0x00});
  CMemFile file(old.data(), static_cast<UINT>(old.size()));
  CArchive ar(&file, CArchive::load);
  std::unique_ptr<CObject> object(ar.ReadObject(RUNTIME_CLASS(CNamed)));
  auto* named = dynamic_cast<CNamed*>(object.get());
  ASSERT_NE(named, nullptr);
  EXPECT_EQ(named->readSchema, 1u);
  EXPECT_TRUE(named->name.IsEmpty());
}

TEST(ArchiveObjects, BigIndexForms) {
  // 0x7FFF objects push the index count past the short forms.
  CObArray dots;
  // Keeps the dots alive until the test ends, because the array holds plain pointers to them.
  std::vector<std::unique_ptr<CDot>> own;
  for (int i = 0; i < 0x7FFF; ++i) {
    own.push_back(std::make_unique<CDot>(i, 0));
    dots.Add(own.back().get());
  }
  CNamed first, second;
  first.name = "n";
  second.other = &first;  // an object with an index past 0x7FFF
  // Storing the array first uses up the low indexes: class 1 plus 0x7FFF dots ends at 0x8000. The
  // next class and objects therefore fall beyond what a two-byte tag can name. The big form is FF
  // 7F followed by four bytes, with the top bit set for a class: class 0x8001 gives 0x80008001,
  // object 0x8002 gives 0x00008002.
  Bytes got = store([&](CArchive& ar) {
    dots.Serialize(ar);
    ar << &first << &second;
  });
  // Indexes: CDot's class 1, dots 2 .. 0x8000, CNamed's class 0x8001, first 0x8002.
  Bytes tail = bytes({0xFF, 0xFF, 0x02, 0x00, 0x06, 0x00}) + text("CNamed") +
               bytes({1, 'n', 0, 0}) +
               bytes({0xFF, 0x7F, 0x01, 0x80, 0x00, 0x80}) +  // class 0x8001, big form
               bytes({0x00}) +                                // empty name
               bytes({0xFF, 0x7F, 0x02, 0x80, 0x00, 0x00});   // object 0x8002, big form
  ASSERT_GT(got.size(), tail.size());
  // Only the end is compared, as the dots before it use the short forms covered above.
  EXPECT_EQ(Bytes(got.end() - static_cast<std::ptrdiff_t>(tail.size()), got.end()), tail);

  CMemFile file(got.data(), static_cast<UINT>(got.size()));
  CArchive ar(&file, CArchive::load);
  CObArray back;
  back.Serialize(ar);
  CNamed *r1 = nullptr, *r2 = nullptr;
  ar >> r1 >> r2;
  // Must hold before the last element, 0x7FFE, is used.
  ASSERT_EQ(back.GetSize(), 0x7FFF);
  EXPECT_EQ(static_cast<CDot*>(back[0x7FFE])->x, 0x7FFE);
  ASSERT_NE(r2, nullptr);
  EXPECT_EQ(r2->other, r1);
  EXPECT_EQ(r1->name, "n");
  // Objects read from an archive belong to the reader, and the array does not delete its elements.
  // r1 is also reachable through r2->other but is deleted once, here.
  for (INT_PTR i = 0; i < back.GetSize(); ++i) delete back[i];
  delete r1;
  delete r2;
}

TEST(ArchiveObjects, DamagedArchivesFailWithTheFrameworkCause) {
  struct Case {
    const char* what;
    Bytes data;
    int cause;
  };
  Bytes dotClass = bytes({0xFF, 0xFF, 0x01, 0x00, 0x04, 0x00}) + text("CDot");
  // Each case breaks one point of the encoding. A class name that ends early counts as badClass,
  // while an object's data that ends early counts as endOfFile. Index 5 was never handed out in
  // these archives. In "class index naming an object", 0x8002 asks for class 2, but index 2
  // belongs to the dot just read.
  const Case cases[] = {
      {"empty", {}, CArchiveException::endOfFile},
      {"unknown class", bytes({0xFF, 0xFF, 0x01, 0x00, 0x08, 0x00}) + text("CUnknown"),
       CArchiveException::badClass},
      {"other schema", bytes({0xFF, 0xFF, 0x02, 0x00, 0x04, 0x00}) + text("CDot"),
       CArchiveException::badSchema},
      {"class name cut short", bytes({0xFF, 0xFF, 0x01, 0x00, 0x04, 0x00}) + text("CDo"),
       CArchiveException::badClass},
      {"class name of 64 bytes", bytes({0xFF, 0xFF, 0x01, 0x00, 0x40, 0x00}) + Bytes(64, 'A'),
       CArchiveException::badClass},
      {"a class that cannot be read",
       bytes({0xFF, 0xFF, 0xFF, 0xFF, 0x0B, 0x00}) + text("CMadeByName"),
       CArchiveException::badClass},
      {"object never read", bytes({0x05, 0x00}), CArchiveException::badIndex},
      {"class never read", bytes({0x05, 0x80}), CArchiveException::badIndex},
      {"big class index never read", bytes({0xFF, 0x7F, 0x05, 0, 0, 0x80}),
       CArchiveException::badIndex},
      {"class index naming an object",
       dotClass + bytes({1, 0, 0, 0, 2, 0, 0, 0}) + bytes({0x02, 0x80}),
       CArchiveException::badIndex},
      {"object cut short", dotClass + bytes({1, 0, 0, 0}), CArchiveException::endOfFile},
      {"another class than asked",
       bytes({0xFF, 0xFF, 0x02, 0x00, 0x06, 0x00}) + text("CNamed") + bytes({0, 0, 0}),
       CArchiveException::badClass},
  };
  for (const auto& c : cases) {
    int cause = loadFailure(c.data, [](CArchive& ar) {
      CDot* dot = nullptr;
      ar >> dot;
      // Frees the first object before the second read, which may throw and leave the lambda.
      delete dot;
      ar >> dot;  // a second object, for the cases that refer back
      delete dot;
    });
    EXPECT_EQ(cause, c.cause) << c.what;
  }
}

TEST(ArchiveObjects, DamagedTextsAndCountsFailAtTheEnd) {
  struct Case {
    const char* what;
    Bytes data;
  };
  // The huge lengths decode to 0xFFFFFFF0 with one byte or none behind them. They must end as
  // endOfFile and not as a failed allocation. In the last case FF announces a two-byte length, of
  // which one byte exists.
  const Case cases[] = {
      {"huge text length", bytes({0xFF, 0xFF, 0xFF, 0xF0, 0xFF, 0xFF, 0xFF, 'a'})},
      {"huge wide text length",
       bytes({0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xF0, 0xFF, 0xFF, 0xFF})},
      {"text cut short", bytes({0x05, 'a', 'b'})},
      {"prefix cut short", bytes({0xFF, 0x01})},
  };
  for (const auto& c : cases)
    EXPECT_EQ(loadFailure(c.data,
                          [](CArchive& ar) {
                            CString s;
                            ar >> s;
                          }),
              CArchiveException::endOfFile)
        << c.what;
  // The count decodes to 0x0FFFFFF0, but a single element, "a", follows. The failure has to come
  // from reading the second element.
  EXPECT_EQ(loadFailure(bytes({0xFF, 0xFF, 0xF0, 0xFF, 0xFF, 0x0F, 0x01, 'a'}),
                        [](CArchive& ar) {
                          CStringArray a;
                          a.Serialize(ar);
                        }),
            CArchiveException::endOfFile);
  EXPECT_EQ(loadFailure(bytes({0xFF, 0xFF, 0xF0, 0xFF, 0xFF, 0x0F, 0x00, 0x00}),
                        [](CArchive& ar) {
                          CObArray a;
                          // Frees whatever was loaded before the failure and rethrows, so that
                          // loadFailure still sees the cause. The one element present is null, and
                          // deleting null does nothing.
                          try {
                            a.Serialize(ar);
                          } catch (...) {
                            for (INT_PTR i = 0; i < a.GetSize(); ++i) delete a[i];
                            throw;
                          }
                        }),
            CArchiveException::endOfFile);
}

TEST(ArchiveModes, WrongDirectionAndRawReads) {
  CMemFile file;
  CArchive storing(&file, CArchive::store);
  // loadFailure serves only as the catcher here: its own loading archive is ignored and the outer
  // storing one is read.
  EXPECT_EQ(loadFailure({},
                        [&](CArchive&) {
                          BYTE b;
                          storing >> b;
                        }),
            CArchiveException::writeOnly);
  // Ends the storing archive without flushing it, as nothing was written.
  storing.Abort();
  Bytes data = bytes({1, 2, 3});
  EXPECT_EQ(loadFailure(data, [](CArchive& ar) { ar << BYTE{1}; }), CArchiveException::readOnly);
  CMemFile in(data.data(), 3);
  CArchive loading(&in, CArchive::load);
  BYTE buf[8] = {};
  // The extraction operators throw endOfFile when bytes are missing, whereas Read returns the
  // number it got, here 3 of 8. Callers have to check that number themselves.
  EXPECT_EQ(loading.Read(buf, 8), 3u);  // raw reads come up short without throwing
}

TEST(ArchiveCollections, ElementsFollowTheCount) {
  CStringArray strings;
  strings.Add("a");
  strings.Add("");
  CDWordArray dwords;
  dwords.Add(1);
  dwords.Add(0x01020304);
  CWordArray words;
  words.Add(0xBEEF);
  CByteArray byteArray;
  byteArray.Add(7);
  CStringList list;
  list.AddTail("x");
  // One pair is enough, and it keeps the expected bytes independent of the order in which the map
  // walks its entries.
  CMapStringToString map;
  map.SetAt("k", "v");
  Bytes got = store([&](CArchive& ar) {
    strings.Serialize(ar);
    dwords.Serialize(ar);
    words.Serialize(ar);
    byteArray.Serialize(ar);
    list.Serialize(ar);
    map.Serialize(ar);
  });
  // A two-byte count comes first, then the elements in their own encoding: {2, 0, 1, 'a', 0} is
  // two texts, "a" and the empty one. The map writes its key before its value.
  Bytes expected = bytes({2, 0, 1, 'a', 0}) + bytes({2, 0, 1, 0, 0, 0, 4, 3, 2, 1}) +
                   bytes({1, 0, 0xEF, 0xBE}) + bytes({1, 0, 7}) + bytes({1, 0, 1, 'x'}) +
                   bytes({1, 0, 1, 'k', 1, 'v'});
  EXPECT_EQ(got, expected);

  CMemFile file(got.data(), static_cast<UINT>(got.size()));
  CArchive ar(&file, CArchive::load);
  CStringArray s2;
  CDWordArray d2;
  CWordArray w2;
  CByteArray b2;
  CStringList l2;
  CMapStringToString m2;
  // The stream holds no type information, so the collections must be read in the order they were
  // written.
  s2.Serialize(ar);
  d2.Serialize(ar);
  w2.Serialize(ar);
  b2.Serialize(ar);
  l2.Serialize(ar);
  m2.Serialize(ar);
  EXPECT_EQ(s2[0], "a");
  EXPECT_EQ(d2[1], 0x01020304u);
  EXPECT_EQ(w2[0], 0xBEEF);
  EXPECT_EQ(b2[0], 7);
  EXPECT_EQ(l2.GetHead(), "x");
  CString v;
  EXPECT_TRUE(m2.Lookup("k", v));
  EXPECT_EQ(v, "v");
}

TEST(ArchiveFiles, ThroughARealFileWithItsBuffer) {
  // Declared first so that it is destroyed last, after the files and archives of this test are
  // gone.
  pallux::testing::TempRoot root;
  CString path = "C:\\state.dat";
  std::string big(5000, 'z');  // more than the 4096-byte buffer
  {
    CFile f(path, CFile::modeCreate | CFile::modeWrite);
    CArchive ar(&f, CArchive::store, 4096);
    ar << DWORD{1} << CString(big) << DWORD{2};
    // The archive must close before the file is written directly. Otherwise "tail" could land
    // ahead of bytes still in the archive's buffer.
    ar.Close();
    f.Write("tail", 4);  // the file continues where the archive ended
  }
  CFile f(path, CFile::modeRead);
  // DWORD, text prefix, text, DWORD and "tail". 5000 is above 254, so the prefix takes three
  // bytes.
  EXPECT_EQ(f.GetLength(), 4u + 3u + 5000u + 4u + 4u);
  CArchive ar(&f, CArchive::load, 4096);
  DWORD one = 0, two = 0;
  CString back;
  ar >> one >> back >> two;
  // The archive reads ahead in blocks, so the file's own position may be past what was extracted.
  // Close moves it back to 4 + 3 + 5000 + 4 = 5011, which is why the next read gets "tail".
  ar.Close();
  EXPECT_EQ(one, 1u);
  EXPECT_EQ(back.GetLength(), 5000);
  EXPECT_EQ(two, 2u);
  EXPECT_EQ(f.GetPosition(), 5011u);  // unread bytes went back to the file
  char tail[5] = {};
  EXPECT_EQ(f.Read(tail, 4), 4u);
  EXPECT_STREQ(tail, "tail");
}

TEST(RuntimeClasses, KindsNamesAndCreation) {
  CDot dot;
  EXPECT_TRUE(dot.IsKindOf(RUNTIME_CLASS(CObject)));
  EXPECT_TRUE(dot.IsKindOf(RUNTIME_CLASS(CDot)));
  EXPECT_FALSE(dot.IsKindOf(RUNTIME_CLASS(CNamed)));
  EXPECT_TRUE(dot.IsSerializable());
  CDynamicOnly dyn;
  EXPECT_FALSE(dyn.IsSerializable());
  EXPECT_STREQ(dyn.GetRuntimeClass()->m_lpszClassName, "CDynamicOnly");

  EXPECT_EQ(CRuntimeClass::FromName("CDot"), RUNTIME_CLASS(CDot));
  // The framework's own classes are found by name like those of the tests.
  EXPECT_EQ(CRuntimeClass::FromName("CStringArray"), RUNTIME_CLASS(CStringArray));
  std::unique_ptr<CObject> made(CRuntimeClass::CreateObject("CMadeByName"));
  ASSERT_NE(made, nullptr);
  EXPECT_TRUE(made->IsKindOf(RUNTIME_CLASS(CMadeByName)));
  // A known class that cannot be created by name and an unknown name both give null, not an
  // exception.
  EXPECT_EQ(CRuntimeClass::CreateObject("CDynamicOnly"), nullptr);
  EXPECT_EQ(CRuntimeClass::CreateObject("NoSuchClass"), nullptr);

  // A class that cannot be read back cannot be written either.
  EXPECT_EQ(loadFailure({},
                        [&](CArchive&) {
                          CMemFile f;
                          CArchive ar(&f, CArchive::store);
                          ar << static_cast<CObject*>(&dyn);
                        }),
            CArchiveException::badClass);
}

}  // namespace
