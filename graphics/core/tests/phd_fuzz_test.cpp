// Malformed description files and device settings records of any size and content: nothing
// crashes, what is valid is loaded, what comes out keeps its invariants.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/core/constraints.h"
#include "graphics/core/devmode.h"
#include "graphics/core/phd_parse.h"
#include "graphics/core/tests/core_fixture.h"

namespace pallux::render {
namespace {

// Feeds damaged input to the description loader, the single-line parsers and the device settings
// functions, and checks the results against fixed rules. Description text is read in binary, so
// odd bytes and line ends survive, then goes through a new printer and ModelDescGet to
// expectSound. The parser test calls the PhdParse functions directly with random keys and values.
// The settings test takes a model's defaults as a valid base, merges a damaged record over them
// and then passes the outcome on to the functions that read settings. The generators have fixed
// seeds, so a failing round can be repeated.
std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Taking the array by reference gives its size N, which bounds the search; strlen would run on
// past a field without a terminator. A 32-byte field passes with at most 31 characters.
template <std::size_t N>
bool terminated(const char (&text)[N]) {
  return std::memchr(text, 0, N) != nullptr;
}

// What every loaded description keeps, whatever the file held.
void expectSound(const ModelDesc& m, const std::string& what) {
  // The label is attached to failures reported in this function and disappears on return.
  SCOPED_TRACE(what);
  EXPECT_EQ(m.layoutVersion, 6);
  EXPECT_LE(m.papers.count, 28u);
  EXPECT_GE(m.papers.count, 1u);  // defaults at least
  EXPECT_GE(m.resolutions.count, 1u);
  for (const PaperRecord& p : m.papers) {
    EXPECT_NE(p.code, 0);
    EXPECT_TRUE(terminated(p.name) && terminated(p.text15));
  }
  for (const TrayRecord& t : m.trays)
    EXPECT_TRUE(t.number != 0 && terminated(t.name) && terminated(t.text));
  for (const BinRecord& b : m.bins)
    EXPECT_TRUE(b.number != 0 && terminated(b.name) && terminated(b.text));
  for (const MediaTypeRecord& t : m.mediaTypes)
    EXPECT_TRUE(t.code != 0 && terminated(t.name) && terminated(t.name2));
  for (const MediaColorRecord& c : m.mediaColors) EXPECT_TRUE(c.code != 0 && terminated(c.text));
  // A resolution of zero or less must not get through: the "2=0" kind of entry is dropped at
  // loading, and a list left empty receives the default.
  for (const ResolutionEntry& r : m.resolutions) EXPECT_TRUE(r.number != 0 && r.xdpi > 0);
  for (const PhdFontRecord& f : m.fonts)
    EXPECT_TRUE(f.id != 0 && terminated(f.face) && terminated(f.file));
  // Both ends matter, since the count bounds the walk over the option's fixed array of values.
  for (const OptionRecord& o : m.options) {
    EXPECT_GE(o.valueCount, 0);
    EXPECT_LE(o.valueCount, 10);
  }
  for (const ConstraintRule& r : m.constraints) EXPECT_NE(r.kindA, 0);
  for (const RangeRule& r : m.ranges) EXPECT_NE(r.kindA, 0);
  for (const HiddenControlRecord& h : m.hiddenControls)
    EXPECT_TRUE(h.control1 != 0 && h.control2 != 0);
  EXPECT_TRUE(terminated(m.cartridgeListFile));
  // A rotation below 1 in the file is replaced by 90, so zero and negative values cannot appear
  // here.
  EXPECT_GE(m.envelopeRotation, 1);
}

class PhdFuzzTest : public testing::CoreTest {
 protected:
  // The running number gives every text its own printer name, so the cache, which goes by name,
  // cannot answer with the description of an earlier text. A null result is reported here but does
  // not stop the test; callers assert it before they use the pointer.
  std::shared_ptr<const ModelDesc> loadText(const std::string& text) {
    std::string name = "F" + std::to_string(++count_);
    HANDLE printer = addPrinterWithText(name, text);
    auto m = ModelDescGet(printer, name.c_str(), false);
    EXPECT_TRUE(m);
    return m;
  }
  int count_ = 0;
};

TEST_F(PhdFuzzTest, MalformedFilesLoadWhatIsValid) {
  const std::filesystem::path dir = std::filesystem::path(PALLUX_CORE_TEST_DATA) / "malformed";
  // The checks are lambdas without captures, which is what lets them convert to the plain function
  // pointer in the table.
  struct Case {
    const char* file;
    void (*check)(const ModelDesc&);
  } cases[] = {
      {"truncated.phd",
       [](const ModelDesc& m) {
         EXPECT_EQ(m.papers.count, 10u);
         EXPECT_EQ(m.trays.count, 1u);  // the line cut short still names a tray
         EXPECT_EQ(m.bins.count, 0u);
       }},
      {"truncated-header.phd", [](const ModelDesc& m) { EXPECT_EQ(m.mediaTypes.count, 0u); }},
      {"long-lines.phd",
       [](const ModelDesc& m) {
         // The over-long key is passed over, a long name is cut to its field, a value is cut
         // to 255 characters (a name that fills them leaves no size: skipped).
         ASSERT_EQ(m.papers.count, 4u);
         // 31 characters remain because the last byte of the field is kept for the terminator.
         EXPECT_EQ(std::string(m.papers[1].name), std::string(31, 'X'));
         EXPECT_EQ(m.papers[2].code, 13);
         EXPECT_EQ(m.papers[2].ps.left, 1);
         EXPECT_EQ(m.papers[3].code, 11);
         EXPECT_EQ(m.fonts.count, 0u);  // its five parts do not fit the value's 256 bytes
       }},
      {"unknown-duplicate.phd",
       [](const ModelDesc& m) {
         EXPECT_EQ(m.modelNumber, 12);
         ASSERT_GE(m.papers.count, 1u);
         EXPECT_STREQ(m.papers[0].name, "Letter");
         EXPECT_EQ(m.supportedPdl, 0x000C);
         EXPECT_EQ(m.resolutions.count, 1u);
         EXPECT_FALSE(m.has(kFeatDuplex));
       }},
      {"numbers.phd",
       [](const ModelDesc& m) {
         EXPECT_EQ(m.installedMemory, 0x800000u);  // negative: the default
         EXPECT_EQ(m.envelopeRotation, 90);
         EXPECT_EQ(m.options.count, 1u);
       }},
      {"over-capacity.phd",
       [](const ModelDesc& m) {
         // These counts are the limits at which the lists stop: the 28 papers equal the upper
         // bound in expectSound, and the 10 values of the first option equal its bound there. A
         // change to a capacity has to be made here as well.
         EXPECT_EQ(m.papers.count, 28u);
         EXPECT_EQ(m.trays.count, 8u);
         EXPECT_EQ(m.bins.count, 16u);
         EXPECT_EQ(m.mediaTypes.count, 16u);
         EXPECT_EQ(m.mediaColors.count, 107u);
         EXPECT_EQ(m.resolutions.count, 4u);
         EXPECT_EQ(m.folds.count, 2u);
         EXPECT_EQ(m.punches.count, 3u);
         EXPECT_EQ(m.trims.count, 4u);
         EXPECT_EQ(m.staplers.count, 3u);
         EXPECT_EQ(m.stapleLocations.count, 8u);
         EXPECT_EQ(m.fonts.count, 250u);
         EXPECT_EQ(m.cartridges.count, 16u);
         EXPECT_EQ(m.options.count, 8u);
         EXPECT_EQ(m.options[0].valueCount, 10);
         EXPECT_EQ(m.constraints.count, 120u);
         EXPECT_EQ(m.ranges.count, 30u);
         EXPECT_EQ(m.tabs.count, 8u);
         EXPECT_EQ(m.hiddenControls.count, 128u);
       }},
      {"empty.phd", [](const ModelDesc& m) { EXPECT_EQ(m.papers.count, 2u); }},
  };
  for (const Case& c : cases) {
    auto m = loadText(readFile(dir / c.file));
    ASSERT_TRUE(m) << c.file;
    expectSound(*m, c.file);
    // The trace inside expectSound has ended by now, so the file's own check needs its own.
    SCOPED_TRACE(c.file);
    c.check(*m);
  }
}

TEST_F(PhdFuzzTest, MutatedSampleModelsNeverBreakTheLoader) {
  // The standard fixes the output of mt19937, and the code reduces it with % instead of a
  // distribution, whose results may differ between libraries.
  std::mt19937 rng(20261217);
  // Mostly characters with a meaning in the format: separators, brackets, line ends and digits.
  // Inserting them shifts fields and sections instead of only spoiling names.
  const std::string alphabet = ";,=-[]\n\r 0123456789x";
  const char* models[] = {"PX-5200", "PX-7600PS", "PX-1000"};
  for (int round = 0; round < 30; ++round) {
    std::string text = readFile(testing::modelPath(models[round % 3]));
    int edits = 1 + static_cast<int>(rng() % 40);
    // The test for empty text guards the % below: a cut at position 0 leaves nothing, and taking
    // the remainder by a size of 0 is undefined.
    for (int e = 0; e < edits && !text.empty(); ++e) {
      std::size_t at = rng() % text.size();
      switch (rng() % 5) {
        case 0:
          text.erase(at, 1 + rng() % 8);
          break;
        case 1:
          text.insert(at, 1, alphabet[rng() % alphabet.size()]);
          break;
        case 2:
          text[at] = static_cast<char>(rng() % 256);
          break;
        case 3:
          // Inserts numbers far beyond 32 bits, up to about 4.3e14, or -7 when the draw is 0. The
          // cast makes the product signed, so the subtraction cannot wrap.
          text.insert(at, std::to_string(static_cast<std::int64_t>(rng()) * 99991 - 7));
          break;
        default:
          text.resize(at);
          break;
      }
    }
    auto m = loadText(text);
    ASSERT_TRUE(m);
    expectSound(*m, "round " + std::to_string(round));
  }
  // Random bytes.
  std::string noise(4000, '\0');
  // Zero bytes are among the draws. Even if no line makes sense, expectSound still wants one paper
  // and one resolution, which the defaults must supply.
  for (char& ch : noise) ch = static_cast<char>(rng() % 256);
  auto m = loadText(noise);
  ASSERT_TRUE(m);
  expectSound(*m, "noise");
}

TEST(PhdParserFuzz, RandomValuesNeverOverrunARecord) {
  std::mt19937 rng(4242);
  const std::string alphabet = ";;,,,--0123456789abcXYZ \t!";
  for (int i = 0; i < 20000; ++i) {
    // One key in four is no number, the rest run from -10 to 289. The cast comes before the
    // subtraction because an unsigned 3 - 10 would wrap instead of giving -7.
    std::string key = rng() % 4 == 0 ? "x" : std::to_string(static_cast<int>(rng() % 300) - 10);
    // Lengths reach 299, past the 255 characters to which the loader cuts a value, so the parsers
    // have to bound their copies themselves.
    std::string value(rng() % 300, '\0');
    for (char& ch : value) ch = alphabet[rng() % alphabet.size()];
    // The records are new in each round, so a check cannot pass on what an earlier value left
    // behind.
    PaperRecord paper;
    VariableSizeEntry size;
    TrayRecord tray;
    BinRecord bin;
    MediaTypeRecord type;
    MediaColorRecord color;
    StapleLocationRecord location;
    PhdFontRecord font;
    CartridgeRecord cartridge;
    OptionRecord option;
    FoldRecord fold;
    PunchRecord punch;
    TrimRecord trim;
    StaplerRecord stapler;
    MemoryEntry memory;
    ConstraintRule rule;
    RangeRule range;
    TabInfoRecord tab;
    HiddenControlRecord hidden;
    // The fields are looked at only after success; a rejected line promises nothing about the
    // record.
    if (PhdParsePaper(paper, key, value)) {
      ASSERT_TRUE(terminated(paper.name) && paper.code != 0);
    }
    // Here and in the other calls whose result is dropped, the point is that the call returns at
    // all, whatever the value holds.
    PhdParseVariableSize(size, key, value);
    if (PhdParsePaperSource(tray, key, value)) {
      ASSERT_TRUE(terminated(tray.name));
    }
    PhdParsePaperDestination(bin, key, value);
    if (PhdParseMediaType(type, key, value)) {
      ASSERT_TRUE(terminated(type.text));
    }
    PhdParseMediaColor(color, key, value);
    PhdParseStapleLocation(location, key, value);
    if (PhdParseFont(font, key, value)) {
      ASSERT_TRUE(terminated(font.face));
    }
    PhdParseFontCartridge(cartridge, key, value);
    PhdParseInstallableOption(option, key, value);
    PhdParseFold(fold, key, value);
    PhdParsePunch(punch, key, value);
    PhdParseTrim(trim, key, value);
    PhdParseStapler(stapler, key, value);
    PhdParseMemory(memory, key, value);
    if (PhdParseConstraint(rule, key, value)) {
      ASSERT_NE(rule.kindA, 0);
    }
    if (PhdParsePaperConstraint(range, key, value)) {
      ASSERT_NE(range.kindA, 0);
    }
    PhdParseTabInfo(tab, key, value);
    PhdParseHiddenControl(hidden, key, value);
  }
}

class DevmodeFuzzTest : public testing::CoreTest {};

// The pages-per-sheet counts that may come out of a merge; 0, 3 or 5 in a record must not survive.
bool validNup(unsigned n) {
  return n == 1 || n == 2 || n == 4 || n == 6 || n == 8 || n == 9 || n == 12 || n == 16;
}

TEST_F(DevmodeFuzzTest, RecordsOfAnySizeAndContentAreCheckedNeverTrusted) {
  const char* models[] = {"PX-5200", "PX-7600PS", "PX-1000"};
  std::mt19937 rng(99);
  for (int mi = 0; mi < 3; ++mi) {
    std::string name = "D" + std::to_string(mi);
    HANDLE printer = addModelPrinter(name, models[mi]);
    DevmodeContext ctx = context(printer, name);
    ASSERT_TRUE(ctx.model);
    auto base = std::make_unique<DevmodeFull>();
    // One valid record per model serves all rounds, both as the target to merge into and as the
    // source of the mutated copies.
    ASSERT_EQ(DevmodeFillDefaults(ctx, u"D", base.get()), 1);
    const std::size_t full = sizeof(DevmodeFull);
    for (int round = 0; round < 300; ++round) {
      // Sizes around the interesting ones, contents random or a mutated valid record.
      const std::size_t sizes[] = {0,   1,   60,   68,       70,   219,
                                   220, 221, 5000, full - 1, full, full + 100};
      // Every third round takes a free size up to 199 bytes past the full record, the others one
      // from the list, where 0, the edges around 220 and the full size are certain to come up
      // often.
      std::size_t size = round % 3 == 0 ? rng() % (full + 200) : sizes[rng() % std::size(sizes)];
      std::vector<unsigned char> record(size);
      if (rng() % 2 == 0) {
        for (auto& b : record) b = static_cast<unsigned char>(rng());
      } else {
        // The smaller of the two sizes keeps the copy inside base when the record is longer; the
        // surplus bytes stay zero. An empty record is left out because its data pointer may be
        // null.
        if (size > 0) std::memcpy(record.data(), base.get(), std::min(size, full));
        for (int e = 0; e < 64 && size > 0; ++e)
          record[rng() % size] = static_cast<unsigned char>(rng());
      }
      // A DEVMODEW holds its public size at byte 68 and the size of the private part at byte 70,
      // two bytes each with the low one first. The test for 72 ensures that all four bytes exist.
      if (size >= 72 && rng() % 2 == 0) {
        // Keep the sizes right so the private part is looked at.
        record[68] = 220;
        record[69] = 0;
        // 17792 is 0x4580, so 0x80 goes into byte 70 and 0x45 into byte 71.
        record[70] = static_cast<unsigned char>(17792 & 0xFF);
        record[71] = static_cast<unsigned char>(17792 >> 8);
      }
      // Starting from a fresh copy of the defaults ties a failure to this round's record alone.
      auto result = std::make_unique<DevmodeFull>(*base);
      // A null record gives 0 and leaves valid defaults behind, so the checks below hold for it
      // too. Any other record gives 1, even one of a single byte.
      ASSERT_EQ(DevmodeMerge(ctx, result.get(), record.empty() ? nullptr : record.data(), size),
                record.empty() ? 0 : 1);
      const DevmodePrivate& p = result->priv;
      ASSERT_TRUE(validNup(p.NupCount)) << round;
      // The three language words known from the loader tests: PostScript 0x103, PCL 0x8C and PCL
      // XL 0x4000.
      ASSERT_TRUE(p.PdlWord == 0x103 || p.PdlWord == 0x8C || p.PdlWord == 0x4000);
      // -1 stands for no user paper. Any other index must lie in the model's list and point at a
      // paper of custom size, because it is used to address that list.
      ASSERT_TRUE(p.UserPaperIndex == -1 ||
                  (p.UserPaperIndex >= 0 &&
                   static_cast<std::size_t>(p.UserPaperIndex) < ctx.model->papers.count &&
                   ctx.model->papers[static_cast<std::size_t>(p.UserPaperIndex)].customSize != 0));
      // Random bytes may fill a text field completely, so its last element must have been set to
      // zero.
      ASSERT_EQ(p.AttrUserName[31], 0);
      ASSERT_EQ(p.AppPath[259], 0);
      ASSERT_TRUE(result->pub.dmScale >= 10 && result->pub.dmScale <= 400);
      ASSERT_GE(result->pub.dmCopies, 1);

      DevmodeFull taken;
      // Unlike the merge, this call returns 1 for an empty record as well and must then deliver
      // usable settings.
      ASSERT_EQ(DevmodeTakeForContext(ctx, record.data(), size, round % 2 == 0, u"D", &taken), 1);
      ASSERT_TRUE(validNup(taken.priv.NupCount));
      // A negative index other than -1 turns into a huge unsigned number in the cast and fails the
      // comparison.
      ASSERT_TRUE(taken.priv.UserPaperIndex == -1 ||
                  static_cast<std::size_t>(taken.priv.UserPaperIndex) < ctx.model->papers.count);
      std::int32_t value = 0;
      // The values are not compared; these calls show that the functions reading the settings cope
      // with whatever the merge let through. Kinds 65 and 70 are installable options 1 and 6,
      // counted from 64.
      for (int kind : {kKindPaper, kKindTray, kKindBin, kKindStaple, kKindMediaType, 65, 70})
        FeatureGetValue(*ctx.model, taken, kind, &value);
      ConstraintCheck(*ctx.model, taken, kKindTray, 3);
      PaperRecord custom;
      PaperFixUserSize(taken, *ctx.model, &custom);
    }
  }
}

}  // namespace
}  // namespace pallux::render
