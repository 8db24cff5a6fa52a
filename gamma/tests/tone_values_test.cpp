// The printer values: the language word the driver reads, reading with defaults, writing the
// four values byte for byte, refusals reported, and the slider's gamma steps.
#include "gamma/src/tone_values.h"

#include <cstring>

#include "gamma/src/lookups.h"
#include "gamma/tests/printer_fixture.h"

namespace pallux::gamma {
namespace {

using testing::PrinterFixture;

// The mask holds the languages selected, and offered those the description lists; a selected
// language counts only when it is offered too. With 0x008C | 0x0103 selected and both offered,
// PostScript wins over PCL; with 0x0103 selected and only PCL offered, the word is PCL.
TEST(PdlSuffix, TheWordOfTheLanguageTheDriverPrintsIn) {
  constexpr WORD kPs = 0x0103, kPcl = 0x000C, kXl = 0x4000;
  struct Case {
    const char* what;
    // No value and 0 are not the same: with both languages offered, an absent mask gives PCL and a
    // mask of 0 gives Postscript.
    std::optional<DWORD> mask;
    std::optional<WORD> offered;
    const char* word;
  };
  const Case cases[] = {
      {"PCL5 family", 0x008C, kPcl, "PCL"},
      {"PostScript", 0x0103, kPs, "Postscript"},
      {"PCL XL", 0x4000, kPcl | kXl, "PCL XL"},
      {"PCL5 and PostScript bits: the driver prints PostScript", 0x008C | 0x0103, kPs | kPcl,
       "Postscript"},
      {"PostScript selected, not offered", 0x0103, kPcl, "PCL"},
      {"PCL XL selected, not offered, PostScript offered", 0x4000, kPs, "Postscript"},
      {"mask 0 with PostScript offered", 0u, kPs | kPcl, "Postscript"},
      {"no mask: PCL when offered", std::nullopt, kPs | kPcl, "PCL"},
      {"no mask, PostScript only", std::nullopt, kPs, "Postscript"},
      {"no mask, PCL XL only", std::nullopt, kXl, "PCL XL"},
      {"no mask, no [PDL] section", std::nullopt, std::nullopt, "PCL"},
      {"only the low 16 bits of the mask count", 0x10000 | 0x4000, kXl, "PCL XL"},
  };
  for (const Case& c : cases) EXPECT_EQ(PdlSuffix(c.mask, c.offered), c.word) << c.what;
}

TEST(DescriptionLanguageBits, NamesWithoutRegardToCase) {
  EXPECT_EQ(DescriptionLanguageBits("ps3"), 0x0103);
  EXPECT_EQ(DescriptionLanguageBits("PCL5SI "), 0x008C);
  EXPECT_EQ(DescriptionLanguageBits("PCLXL"), 0x4000);
  EXPECT_EQ(DescriptionLanguageBits("PCL6"), 0);
}

// A position counts steps of 100 from 3000, cut down to a whole step: 8850 gives 5850 / 100 = 58,
// and 58 goes back to 3000 + 5800 = 8800. A gamma between steps thus does not survive the trip
// through the slider.
TEST(GammaSteps, PositionsAndLabels) {
  struct Case {
    // Unsigned, so 2999 - 3000 would wrap to a huge number; values below 3000 have to be caught
    // before the subtraction to land on position 0.
    DWORD gamma;
    int position;
    const char* label;
  };
  const Case cases[] = {
      {8800, 58, "0.88"},   {8850, 58, "0.88"}, {3000, 0, "0.30"},
      {30000, 270, "3.00"}, {2999, 0, "0.30"},  {0, 0, "0.30"},  // below the range
      {65000, 270, "3.00"},                                      // above it
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GammaPosition(c.gamma), c.position) << c.gamma;
    EXPECT_EQ(GammaLabel(GammaPosition(c.gamma)), c.label) << c.gamma;
  }
  EXPECT_EQ(GammaOfPosition(58), 8800u);
}

class ToneValues : public PrinterFixture {};

TEST_F(ToneValues, ReadTakesEachMissingValueByItself) {
  addPrinter("[General]\n");
  // Stays open while setDword writes through handles of its own; the later reads on it see the new
  // values.
  HANDLE h = open();
  StoredValues none = ReadStoredValues(h, "PCL");
  EXPECT_EQ(none.gamma, 8800u);
  EXPECT_EQ(none.contrast, 0);
  EXPECT_EQ(none.brightness, 0);

  setDword("GammaCorrectionFactor_PCL", 12300);
  // The low half 0xFFF6 is 65526, or 65526 - 65536 = -10 as a signed 16-bit number; the 1 above it
  // is ignored.
  setDword("ContrastFactor_PCL", 0x0001FFF6);  // low 16 bits: -10
  StoredValues some = ReadStoredValues(h, "PCL");
  EXPECT_EQ(some.gamma, 12300u);
  EXPECT_EQ(some.contrast, -10);
  EXPECT_EQ(some.brightness, 0);
  // Another word reads its own values.
  EXPECT_EQ(ReadStoredValues(h, "Postscript").gamma, 8800u);
  ClosePrinter(h);
}

TEST_F(ToneValues, WriteSetsTheFourValuesInOrder) {
  addPrinter("[General]\n");
  // A falling table has 256 different bytes and a zero at the end, so a reversed, shifted or
  // shortened copy would not compare equal.
  GammaTable table;
  for (int i = 0; i < 256; ++i) table[static_cast<std::size_t>(i)] = static_cast<BYTE>(255 - i);
  HANDLE h = open();
  const WriteResult r = WriteToneValues(h, "PCL XL", 12300, table, -25, 40);
  EXPECT_EQ(r.code, 0u);
  EXPECT_TRUE(r.failedValue.empty());

  DWORD type = 0;
  EXPECT_EQ(dword("GammaCorrectionFactor_PCL XL"), 12300u);
  EXPECT_EQ(data("GammaCorrectionTable_PCL XL", &type),
            std::string(reinterpret_cast<const char*>(table.data()), 256));
  EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
  data("BrightnessFactor_PCL XL", &type);
  EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
  EXPECT_EQ(dword("BrightnessFactor_PCL XL"), 0xFFFFFFE7u);  // -25, two's complement
  EXPECT_EQ(dword("ContrastFactor_PCL XL"), 40u);

  // The values enumerate in the order they were first written.
  const char* order[] = {"GammaCorrectionFactor_PCL XL", "GammaCorrectionTable_PCL XL",
                         "BrightnessFactor_PCL XL", "ContrastFactor_PCL XL"};
  // Index 0 has to be the first value written, so the test relies on a new printer having no data
  // of its own.
  for (DWORD i = 0; i < 4; ++i) {
    char name[128];
    BYTE bytes[512];
    DWORD nameSize = 0, dataSize = 0, t = 0;
    ASSERT_EQ(
        EnumPrinterDataA(h, i, name, sizeof name, &nameSize, &t, bytes, sizeof bytes, &dataSize),
        0u);
    EXPECT_STREQ(name, order[i]);
  }
  ClosePrinter(h);
}

TEST_F(ToneValues, AWriteRefusedIsReportedAndNothingFollows) {
  addPrinter("[General]\n");
  // This handle may print but not change printer data. The first of the four writes fails, its
  // name is reported, and the table is not written either.
  HANDLE user = open(PRINTER_ACCESS_USE);
  const WriteResult r = WriteToneValues(user, "PCL", 8800, GammaTable{}, 0, 0);
  EXPECT_EQ(r.code, static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(r.failedValue, "GammaCorrectionFactor_PCL");
  ClosePrinter(user);
  EXPECT_EQ(data("GammaCorrectionFactor_PCL"), "<none>");
  EXPECT_EQ(data("GammaCorrectionTable_PCL"), "<none>");
}

TEST_F(ToneValues, LookupsThroughTheSettingsDatabase) {
  addPrinter(
      "[General]\nGammaCorrectionHelp=gamma.chm\n\n[Gamma Correction]\nAlgorithm=1\n\n[PDL]\n"
      "1=PCL5E\n2=PS3\n");
  addPrinter("[General]\nGammaCorrectionHelp=..\\..\\secret.chm\n", "Other");
  HANDLE h = open();
  const std::string folder = driverFolder();
  DWORD mask = 0xFFFF;
  // No mask is stored yet, which is reported as false rather than as a mask of 0.
  EXPECT_FALSE(ReadPdlMask(folder, h, &mask));
  setDword("LogicalPrinter_PDL", 0x0103);
  EXPECT_TRUE(ReadPdlMask(folder, h, &mask));
  EXPECT_EQ(mask, 0x0103u);
  EXPECT_EQ(ReadGammaAlgorithm(folder, h), 1u);
  EXPECT_EQ(HelpFileName(folder, kPrinter), "gamma.chm");
  // A name that leads out of the program's folder, or a printer that cannot be opened: the
  // default name.
  EXPECT_EQ(HelpFileName(folder, "Other"), "pxdtnv.chm");
  EXPECT_EQ(HelpFileName(folder, "No such printer"), "pxdtnv.chm");
  // 0x010F is 0x0103 for PS3 joined with 0x000C for PCL5E. A file without a [PDL] section gives no
  // value at all rather than 0.
  EXPECT_EQ(OfferedLanguages((root_.path() / "Gamma Printer.phd").string()),
            std::optional<WORD>(0x010F));
  EXPECT_EQ(OfferedLanguages((root_.path() / "Other.phd").string()), std::nullopt);

  // Without cfgstore in the folder every lookup fails quietly.
  const std::string empty = pallux::fs::toWindows(root_.path()) + "\\";
  // The handle and the printer are the same as in the lookups that worked above; only the folder
  // differs.
  EXPECT_FALSE(ReadPdlMask(empty, h, &mask));
  EXPECT_EQ(ReadGammaAlgorithm(empty, h), 0u);
  EXPECT_EQ(HelpFileName(empty, kPrinter), "pxdtnv.chm");
  ClosePrinter(h);
}

}  // namespace
}  // namespace pallux::gamma
