// Golden bytes of every PCL XL writer, the Text chunking and the page writers that read the
// device context.
#include <functional>
#include <string>

#include "graphics/pclxl/pclxl.h"
#include "xl_test_support.h"

namespace pallux::render::testing {
namespace {

// A writer call, the name of its test and the bytes it must write. name becomes part of a gtest
// name, so it has to be unique in the table and made of letters, digits and underscores. In
// expected, spaces only group the bytes and quoted text stands for its characters.
struct GoldenCase {
  const char* name;
  std::function<int(OutputDevice*)> write;
  const char* expected;
};

// Attribute numbers stand low byte first: 270 is 0x010E and appears as 0E 01. Announced lengths
// are derived: 10 path points of 4 bytes give 40, written 28 00 00 00, and 0x4000 points give
// 0x10000, which needs more than 16 bits. A 10 x 3 character bitmap takes 2 bytes a row, so 6 and
// a 10-byte head make 16. For the TrueType character, the argument 100 and a 10-byte head make 110
// (6E), while the length inside the head is 2 less, 108 (6C), high byte first.
const GoldenCase kGolden[] = {
    {"BeginSessionOpensLowFirstSource",
     [](OutputDevice* d) { return XlBeginSession(d, 0, 600, 600, 3); },
     "D1 58 02 58 02 F8 89  C0 00 F8 86  C0 03 F8 8F  41  C0 00 F8 88  C0 01 F8 82  48"},
    {"EndSessionClosesSource", [](OutputDevice* d) { return XlEndSession(d); }, "49 42"},
    {"OpenDataSource", [](OutputDevice* d) { return XlOpenDataSource(d, 1); },
     "C0 00 F8 88  C0 01 F8 82  48"},
    {"CloseDataSource", [](OutputDevice* d) { return XlCloseDataSource(d); }, "49"},
    {"SetMediaSizeHasNoOperator", [](OutputDevice* d) { return XlSetMediaSize(d, 0, 2); },
     "C0 00 F8 28  C0 02 F8 25"},
    {"CustomMediaLeadingEdge1KeepsOrder",
     [](OutputDevice* d) { return XlSetCustomMedia(d, 0, 2100, 2970, 2, 1); },
     "C0 00 F8 28  D1 34 08 9A 0B F8 2F  C0 02 F8 30"},
    {"CustomMediaLeadingEdge3KeepsOrder",
     [](OutputDevice* d) { return XlSetCustomMedia(d, 1, 2100, 2970, 2, 3); },
     "C0 01 F8 28  D1 34 08 9A 0B F8 2F  C0 02 F8 30"},
    {"CustomMediaLeadingEdge0Swaps",
     [](OutputDevice* d) { return XlSetCustomMedia(d, 0, 2100, 2970, 2, 0); },
     "C0 00 F8 28  D1 9A 0B 34 08 F8 2F  C0 02 F8 30"},
    {"CustomMediaLeadingEdge2Swaps",
     [](OutputDevice* d) { return XlSetCustomMedia(d, 0, 2100, 2970, 2, 2); },
     "C0 00 F8 28  D1 9A 0B 34 08 F8 2F  C0 02 F8 30"},
    {"EndPage", [](OutputDevice* d) { return XlEndPage(d); }, "44"},
    {"SetPageDefaultCtm", [](OutputDevice* d) { return XlSetPageDefaultCtm(d); }, "74"},
    {"SetPageOrigin", [](OutputDevice* d) { return XlSetPageOrigin(d, 100, -200); },
     "D3 64 00 38 FF F8 2A 75"},
    {"SetPageRotation", [](OutputDevice* d) { return XlSetPageRotation(d, 270); },
     "C1 0E 01 F8 29 76"},
    {"SetPageScaleTwice", [](OutputDevice* d) { return XlSetPageScale(d, 0.5f); },
     "D5 00 00 00 3F 00 00 00 3F F8 2B 77"},
    {"PushGs", [](OutputDevice* d) { return XlPushGs(d); }, "61"},
    {"PopGs", [](OutputDevice* d) { return XlPopGs(d); }, "60"},
    {"SetRop", [](OutputDevice* d) { return XlSetRop(d, 0xFC); }, "C0 FC F8 2C 7B"},
    {"SetColorSpace", [](OutputDevice* d) { return XlSetColorSpace(d, 1); }, "C0 01 F8 03 6A"},
    {"SetPenGray", [](OutputDevice* d) { return XlSetPenGray(d, 0x80); }, "C0 80 F8 09 79"},
    {"SetBrushGray", [](OutputDevice* d) { return XlSetBrushGray(d, 0xFF); }, "C0 FF F8 09 63"},
    {"SetNullBrush", [](OutputDevice* d) { return XlSetNullBrush(d); }, "C0 00 F8 04 63"},
    {"SetBrushPattern", [](OutputDevice* d) { return XlSetBrushPattern(d, 100, 0, 0); },
     "C3 64 00 F8 08  D3 00 00 00 00 F8 0C  63"},
    {"SetPenPatternSignedOrigin", [](OutputDevice* d) { return XlSetPenPattern(d, -2, -1, 2); },
     "C3 FE FF F8 08  D3 FF FF 02 00 F8 0C  79"},
    {"SetPaintTxMode", [](OutputDevice* d) { return XlSetPaintTxMode(d, 0); }, "C0 00 F8 2D 78"},
    {"SetFillMode", [](OutputDevice* d) { return XlSetFillMode(d, 1); }, "C0 01 F8 46 6E"},
    {"SetClipMode", [](OutputDevice* d) { return XlSetClipMode(d, 1); }, "C0 01 F8 54 7F"},
    {"SetClipIntersect", [](OutputDevice* d) { return XlSetClipIntersect(d, 0); },
     "C0 00 F8 53 67"},
    {"SetClipRectangle", [](OutputDevice* d) { return XlSetClipRectangle(d, 10, 20, 300, -5); },
     "C0 00 F8 53  E3 0A 00 14 00 2C 01 FB FF F8 42  68"},
    {"Rectangle", [](OutputDevice* d) { return XlRectangle(d, 1, 2, 0x1234, 4); },
     "E3 01 00 02 00 34 12 04 00 F8 42  A0"},
    {"NewPath", [](OutputDevice* d) { return XlNewPath(d); }, "85"},
    {"MoveToSetsCursor", [](OutputDevice* d) { return XlMoveTo(d, -2, 0x1234); },
     "D3 FE FF 34 12 F8 4C 6B"},
    {"LineRelTo", [](OutputDevice* d) { return XlLineRelTo(d, 5, -5); }, "D3 05 00 FB FF F8 45 9D"},
    {"LineRelPathType3Announces4BytesPerPoint",
     [](OutputDevice* d) { return XlLineRelPath(d, 10, 3); },
     "C1 0A 00 F8 4D  C0 03 F8 50  9D  FA 28 00 00 00"},
    {"LineRelPathType0Announces2BytesPerPoint",
     [](OutputDevice* d) { return XlLineRelPath(d, 10, 0); },
     "C1 0A 00 F8 4D  C0 00 F8 50  9D  FA 14 00 00 00"},
    {"LineRelPathType1", [](OutputDevice* d) { return XlLineRelPath(d, 1, 1); },
     "C1 01 00 F8 4D  C0 01 F8 50  9D  FA 02 00 00 00"},
    {"BezierRelPathType2", [](OutputDevice* d) { return XlBezierRelPath(d, 3, 2); },
     "C1 03 00 F8 4D  C0 02 F8 50  95  FA 0C 00 00 00"},
    {"BezierRelPathLargeCount", [](OutputDevice* d) { return XlBezierRelPath(d, 0x4000, 3); },
     "C1 00 40 F8 4D  C0 03 F8 50  95  FA 00 00 01 00"},
    {"CloseSubPath", [](OutputDevice* d) { return XlCloseSubPath(d); }, "84"},
    {"PaintPath", [](OutputDevice* d) { return XlPaintPath(d); }, "86"},
    {"SetCursor", [](OutputDevice* d) { return XlSetCursor(d, 100, 200); },
     "D3 64 00 C8 00 F8 4C 6B"},
    {"SetFont", [](OutputDevice* d) { return XlSetFont(d, "Courier", 12, 629); },
     "C8 C1 07 00 'Courier' F8 A8  C1 0C 00 F8 A6  C1 75 02 F8 AA  6F"},
    {"SetCharAngle", [](OutputDevice* d) { return XlSetCharAngle(d, 90.0f); },
     "C5 00 00 B4 42 F8 A1 64"},
    {"SetCharScale", [](OutputDevice* d) { return XlSetCharScale(d, 0.5f, 1.0f); },
     "D5 00 00 00 3F 00 00 80 3F F8 A4 65"},
    {"BeginImageDirectOneBit", [](OutputDevice* d) { return XlBeginImage(d, 8, 2, 16, 4); },
     "C0 00 F8 64  C0 00 F8 62  C1 08 00 F8 6C  C1 02 00 F8 6B  D1 10 00 04 00 F8 67  B0"},
    {"ReadImage", [](OutputDevice* d) { return XlReadImage(d, 3, 1, 1, 0x12345); },
     "C1 03 00 F8 6D  C1 01 00 F8 63  C0 01 F8 65  B1  FA 45 23 01 00"},
    {"ReadImageWithItsData",
     [](OutputDevice* d) {
       // The length comes from sizeof row: 2 becomes 02 00 00 00 after FA, and the two bytes
       // follow directly.
       const BYTE row[] = {0xAA, 0x55};
       return XlReadImageData(d, 3, 1, 1, row, sizeof row);
     },
     "C1 03 00 F8 6D  C1 01 00 F8 63  C0 01 F8 65  B1  FA 02 00 00 00  AA 55"},
    {"EndImage", [](OutputDevice* d) { return XlEndImage(d); }, "B2"},
    {"BeginRastPattern",
     [](OutputDevice* d) { return XlBeginRastPattern(d, 0, 0, 32, 24, 64, 48, 100, 2); },
     "C0 00 F8 64  C0 00 F8 62  C1 20 00 F8 6C  C1 18 00 F8 6B  D1 40 00 30 00 F8 67"
     "  C3 64 00 F8 69  C0 02 F8 68  B3"},
    {"ReadRastPattern", [](OutputDevice* d) { return XlReadRastPattern(d, 0, 24, 0, 96); },
     "C1 00 00 F8 6D  C1 18 00 F8 63  C0 00 F8 65  B4  FA 60 00 00 00"},
    {"EndRastPattern", [](OutputDevice* d) { return XlEndRastPattern(d); }, "B5"},
    {"BeginFontHeader", [](OutputDevice* d) { return XlBeginFontHeader(d, "F1"); },
     "C8 C1 02 00 'F1' F8 A8  C0 00 F8 A9  4F"},
    {"ReadFontHeader", [](OutputDevice* d) { return XlReadFontHeader(d, 300); },
     "C1 2C 01 F8 A7  50  FA 2C 01 00 00"},
    {"FontHeaderDataBigEndian", [](OutputDevice* d) { return XlFontHeaderData(d, 0xFE); },
     "C1 08 00 F8 A7 50 FA 08 00 00 00  00 00 02 75 FE 00 01 00"},
    {"FontSegmentBR", [](OutputDevice* d) { return XlFontSegmentBR(d, 600); },
     "C1 0A 00 F8 A7 50 FA 0A 00 00 00  'BR' 00 00 00 04 02 58 02 58"},
    {"FontSegmentNull", [](OutputDevice* d) { return XlFontSegmentNull(d); },
     "C1 06 00 F8 A7 50 FA 06 00 00 00  FF FF 00 00 00 00"},
    {"EndFontHeader", [](OutputDevice* d) { return XlEndFontHeader(d); }, "51"},
    {"RemoveFont", [](OutputDevice* d) { return XlRemoveFont(d, "F1"); },
     "C8 C1 02 00 'F1' F8 A8  55"},
    {"BeginChar", [](OutputDevice* d) { return XlBeginChar(d, "F1"); },
     "C8 C1 02 00 'F1' F8 A8  52"},
    {"ReadChar", [](OutputDevice* d) { return XlReadChar(d, 0x41, 20); },
     "C1 41 00 F8 A2  C1 14 00 F8 A3  53  FA 14 00 00 00"},
    {"CharTrueTypeHeadBigEndian",
     [](OutputDevice* d) { return XlCharTrueType(d, 1, 0x41, 36, 100, -3, 1200); },
     "C1 41 00 F8 A2  C1 6E 00 F8 A3  53  FA 6E 00 00 00  01 01 00 6C FF FD 04 B0 00 24"},
    {"CharBitmapRowsRoundedToBytes",
     [](OutputDevice* d) { return XlCharBitmap(d, 0x41, -1, 20, 10, 3); },
     "C1 41 00 F8 A2  C1 10 00 F8 A3  53  FA 10 00 00 00  00 00 FF FF 00 14 00 0A 00 03"},
    {"EndChar", [](OutputDevice* d) { return XlEndChar(d); }, "54"},
    {"TextWithXSpacing",
     [](OutputDevice* d) {
       const BYTE chars[] = {'A', 'B'};
       // Spacings are signed 16-bit values, low byte first: 10 becomes 0A 00 and -1 becomes FF FF.
       // The 02 00 before them counts values, not bytes.
       const SHORT dx[] = {10, -1};
       return XlText(d, chars, dx, nullptr, 2);
     },
     "C8 C1 02 00 'AB' F8 AB  CB C1 02 00 0A 00 FF FF F8 AF  A8"},
    {"TextWithYSpacingOnly",
     [](OutputDevice* d) {
       const BYTE chars[] = {'x'};
       const SHORT dy[] = {-300};
       // A null dx leaves out the AF array altogether; -300 is 0xFED4 and so appears as D4 FE.
       return XlText(d, chars, nullptr, dy, 1);
     },
     "C8 C1 01 00 'x' F8 AB  CB C1 01 00 D4 FE F8 B0  A8"},
    {"TextWithBothSpacings",
     [](OutputDevice* d) {
       const BYTE chars[] = {1, 2};
       const SHORT dx[] = {1, 2};
       const SHORT dy[] = {3, 4};
       // With both arrays given, the x spacings come out first under AF and the y spacings after
       // them under B0, each with its own count.
       return XlText(d, chars, dx, dy, 2);
     },
     "C8 C1 02 00 01 02 F8 AB  CB C1 02 00 01 00 02 00 F8 AF  CB C1 02 00 03 00 04 00 F8 B0  A8"},
};

// Has no state of its own; each case makes a fresh CaptureDevice in the test body, so no row
// depends on bytes from another.
class GoldenTest : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenTest, WritesExactBytes) {
  CaptureDevice dev;
  const int result = GetParam().write(&dev);
  EXPECT_GT(result, 0);
  const std::string diff = Compare(dev.Take(), Hex(GetParam().expected));
  EXPECT_TRUE(diff.empty()) << diff;
}

INSTANTIATE_TEST_SUITE_P(Writers, GoldenTest, ::testing::ValuesIn(kGolden),
                         [](const auto& info) { return std::string(info.param.name); });

// ReadImage with data too long for one write: the same bytes as the operator and the data
// written apart.
TEST(ReadImageDataTest, LongDataFollowsTheOperator) {
  // With length 0 the expected stream is the bare operator, and the OutWrite below is skipped. The
  // two longer lengths must come out as one unbroken run after the operator, however the writer
  // splits them.
  for (const DWORD length : {0u, 400u, 2000u}) {
    Bytes data(length);
    // Steps of 7 wrap at 256 and pass through all byte values before repeating, so a lost or
    // shifted byte shows up in the comparison.
    for (DWORD i = 0; i < length; ++i) data[i] = static_cast<BYTE>(i * 7);
    CaptureDevice together;
    EXPECT_GT(XlReadImageData(&together, 9, 1, 1, data.data(), length), 0);
    CaptureDevice apart;
    XlReadImage(&apart, 9, 1, 1, length);
    if (length != 0) OutWrite(apart, kOutBytes, static_cast<int>(length), data.data());
    const std::string diff = Compare(together.Take(), apart.Take());
    EXPECT_TRUE(diff.empty()) << length << " bytes: " << diff;
  }
}

// ---- Text chunking.

struct ChunkCase {
  int count;
  // Text lengths of the expected operators, in order; they must add up to count, which the last
  // check of the test confirms.
  std::vector<int> chunks;
};

class TextChunkTest : public ::testing::TestWithParam<ChunkCase> {};

TEST_P(TextChunkTest, SplitsAt255WithSpacingInStep) {
  const int count = GetParam().count;
  std::vector<BYTE> chars(count);
  std::vector<SHORT> dx(count);
  std::vector<SHORT> dy(count);
  for (int i = 0; i < count; ++i) {
    // The remainder of 251 does not fall in step with chunks of 255: character 255, the first of
    // the second chunk, is 4 and not 0, so a chunk that started again from the beginning would
    // differ. dx and dy hold the index itself and its negative, which ties every spacing to its
    // character.
    chars[i] = static_cast<BYTE>(i % 251);
    dx[i] = static_cast<SHORT>(i);
    dy[i] = static_cast<SHORT>(-i);
  }
  CaptureDevice dev;
  EXPECT_GT(XlText(&dev, chars.data(), dx.data(), dy.data(), count), 0);
  const auto ops = ParseXl(dev.Take());
  // An assertion, because the loop indexes chunks by operator and would run past it if more
  // operators came back than expected.
  ASSERT_EQ(ops.size(), GetParam().chunks.size());
  // Characters consumed by the earlier chunks. In a text of 511 it is 0, 255 and 510 for the three
  // chunks, and it shifts the index into all three input arrays alike.
  int done = 0;
  for (std::size_t c = 0; c < ops.size(); ++c) {
    SCOPED_TRACE("chunk " + std::to_string(c));
    const int n = GetParam().chunks[c];
    EXPECT_EQ(ops[c].op, 0xA8);
    const XlValue& text = ops[c].attrs.at(0xAB);
    const XlValue& xs = ops[c].attrs.at(0xAF);
    const XlValue& ys = ops[c].attrs.at(0xB0);
    // The sizes are asserted before the values are read, so Int(i) stays within each array.
    // Spacings take two bytes each, hence 2u * n.
    ASSERT_EQ(text.raw.size(), static_cast<std::size_t>(n));
    ASSERT_EQ(xs.raw.size(), 2u * n);
    ASSERT_EQ(ys.raw.size(), 2u * n);
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(text.Int(i), chars[done + i]);
      EXPECT_EQ(xs.Int(i), dx[done + i]);
      EXPECT_EQ(ys.Int(i), dy[done + i]);
    }
    done += n;
  }
  EXPECT_EQ(done, count);
}

// The counts sit at and just past a full chunk: 255 must not be followed by an empty operator, 256
// and 511 leave one character over, and 600 splits into 255, 255 and 90.
INSTANTIATE_TEST_SUITE_P(Boundaries, TextChunkTest,
                         ::testing::Values(ChunkCase{1, {1}}, ChunkCase{255, {255}},
                                           ChunkCase{256, {255, 1}}, ChunkCase{510, {255, 255}},
                                           ChunkCase{511, {255, 255, 1}},
                                           ChunkCase{600, {255, 255, 90}}));

TEST(TextTest, NothingForAnEmptyText) {
  CaptureDevice dev;
  // Here 0 is the expected result, unlike the positive one for a text that was written. The null
  // pointers are allowed because count is 0, and no Text operator with an empty array may appear.
  EXPECT_EQ(XlText(&dev, nullptr, nullptr, nullptr, 0), 0);
  EXPECT_TRUE(dev.Take().empty());
}

// ---- Writers on the device context.

std::shared_ptr<ModelDesc> ModelWithMediaLists(bool colors, bool types) {
  // Sets just the counts and adds no entries to the lists, so in the page tests a count above zero
  // is all the model offers to let colour and type names through.
  auto model = std::make_shared<ModelDesc>();
  model->mediaColors.count = colors ? 1 : 0;
  model->mediaTypes.count = types ? 1 : 0;
  return model;
}

// The arguments of one XlBeginPage call together with the two list counts of the model. A name is
// expected in the output only if its flag is set and the model has the matching list.
struct BeginPageCase {
  const char* name;
  bool modelColors;
  bool modelTypes;
  BOOL sourceFlag;
  BYTE source;
  // 0 gives the simplex attribute 34; 1 and 2 give the duplex attribute 35 with the value one
  // lower, 0 for the long edge and 1 for the short.
  DWORD duplex;
  BOOL typeFlag;
  const char* typeName;
  BOOL colorFlag;
  const char* colorName;
  const char* expected;
};

// Std, with 3 characters, gives way to Plain, while Bond with 4 is kept. Long names are cut, a
// type to 16 characters and a colour to 14: HeavyweightGlossyCard ends as HeavyweightGloss. When
// both are written, the colour comes before the type, and the operator byte 43 closes each row,
// after all its attributes.
const BeginPageCase kBeginPage[] = {
    {"SimplexOnly", true, true, FALSE, 0, 0, FALSE, nullptr, FALSE, nullptr, "C0 00 F8 34  43"},
    {"SourceAndLongEdgeDuplex", false, false, TRUE, 4, 1, FALSE, nullptr, FALSE, nullptr,
     "C0 04 F8 26  C0 00 F8 35  43"},
    {"ShortEdgeDuplexIsBinding1", false, false, FALSE, 0, 2, FALSE, nullptr, FALSE, nullptr,
     "C0 01 F8 35  43"},
    {"ColourBeforeMediaType", true, true, FALSE, 0, 0, TRUE, "Recycled", TRUE, "Blue",
     "C0 00 F8 34  C8 C1 04 00 'Blue' F8 37  C8 C1 08 00 'Recycled' F8 27  43"},
    {"ShortMediaTypeBecomesPlain", true, true, FALSE, 0, 0, TRUE, "Std", FALSE, nullptr,
     "C0 00 F8 34  C8 C1 05 00 'Plain' F8 27  43"},
    {"FourCharacterMediaTypeKept", true, true, FALSE, 0, 0, TRUE, "Bond", FALSE, nullptr,
     "C0 00 F8 34  C8 C1 04 00 'Bond' F8 27  43"},
    {"LongMediaTypeCutTo16", true, true, FALSE, 0, 0, TRUE, "HeavyweightGlossyCard", FALSE, nullptr,
     "C0 00 F8 34  C8 C1 10 00 'HeavyweightGloss' F8 27  43"},
    {"LongColourCutTo14", true, true, FALSE, 0, 0, FALSE, nullptr, TRUE, "LightGoldenrodYellow",
     "C0 00 F8 34  C8 C1 0E 00 'LightGoldenrod' F8 37  43"},
    {"NoListsInModelNoNames", false, false, FALSE, 0, 0, TRUE, "Recycled", TRUE, "Blue",
     "C0 00 F8 34  43"},
    {"FlagsClearNoNames", true, true, FALSE, 0, 0, FALSE, "Recycled", FALSE, "Blue",
     "C0 00 F8 34  43"},
};

class BeginPageTest : public ::testing::TestWithParam<BeginPageCase> {};

TEST_P(BeginPageTest, WritesExactBytes) {
  const BeginPageCase& c = GetParam();
  TestPdev dev;
  dev->model = ModelWithMediaLists(c.modelColors, c.modelTypes);
  EXPECT_GT(XlBeginPage(dev.get(), c.sourceFlag, c.source, c.duplex, c.typeFlag, c.typeName,
                        c.colorFlag, c.colorName),
            0);
  const std::string diff = Compare(dev.Take(), Hex(c.expected));
  EXPECT_TRUE(diff.empty()) << diff;
}

INSTANTIATE_TEST_SUITE_P(Pages, BeginPageTest, ::testing::ValuesIn(kBeginPage),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BeginPageCacheTest, InvalidatesTheDrawingState) {
  TestPdev dev;
  // Each field first gets a value other than the one checked below, so the test passes only if
  // XlBeginPage itself changes all five.
  dev->xl.drawn.brushInvalid = 0;
  dev->xl.drawn.fillInvalid = 0;
  dev->xl.drawn.penInvalid = 0;
  dev->xl.patternsDefined = 3;
  dev->xl.fontSelected = 1;
  // The plainest call, with all flags clear and no names, must already reset this state; a choice
  // of source, duplex or media is not needed for it.
  XlBeginPage(dev.get(), FALSE, 0, 0, FALSE, nullptr, FALSE, nullptr);
  EXPECT_EQ(dev->xl.drawn.brushInvalid, 1u);
  EXPECT_EQ(dev->xl.drawn.fillInvalid, 1u);
  EXPECT_EQ(dev->xl.drawn.penInvalid, 1u);
  EXPECT_EQ(dev->xl.patternsDefined, 0u);
  EXPECT_EQ(dev->xl.fontSelected, 0u);
}

}  // namespace
}  // namespace pallux::render::testing
