// PhdLoad on the sample models and on description files written by the tests, through the real
// cfgstore and spooler.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "graphics/core/cfgstore_api.h"
#include "graphics/core/phd_load.h"
#include "graphics/core/tests/core_fixture.h"
#include "platform/loader/module.h"

namespace pallux::render {
namespace {

using testing::CoreTest;

// Loads descriptions for printers set up by the fixture and compares the resulting records field
// by field. The sample models cover whole tables, while short texts written in the tests isolate
// one rule at a time, such as language choice, option repair or filtering. Printer data is written
// before the load, because it takes part in the outcome. Most tests go through the fixture's load;
// those that need masks, the filter switch or a prepared record call PhdLoad directly. The last
// ones cover the cartridge list, paper source commands and the model's library.
class PhdLoadTest : public CoreTest {};

TEST_F(PhdLoadTest, Px5200ReadsEveryTable) {
  HANDLE printer = addModelPrinter("Office", "PX-5200");
  auto m = load(printer, "Office");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->layoutVersion, 6);
  EXPECT_EQ(m->formatMajor, 2);
  EXPECT_EQ(m->formatMinor, 1);
  EXPECT_EQ(m->modelNumber, 92);
  EXPECT_EQ(m->modelSubNumber, 'A');
  EXPECT_EQ(m->papers.count, 10u);
  EXPECT_EQ(m->trays.count, 6u);
  EXPECT_EQ(m->bins.count, 4u);
  EXPECT_EQ(m->mediaTypes.count, 6u);
  EXPECT_EQ(m->mediaColors.count, 5u);
  EXPECT_EQ(m->resolutions.count, 2u);
  EXPECT_EQ(m->staplers.count, 2u);
  EXPECT_EQ(m->stapleLocations.count, 5u);
  EXPECT_EQ(m->punches.count, 2u);
  EXPECT_EQ(m->folds.count, 0u);
  EXPECT_EQ(m->fonts.count, 11u);
  EXPECT_EQ(m->cartridges.count, 2u);
  EXPECT_STREQ(m->cartridgeListFile, "PXCART.DLL");
  EXPECT_EQ(m->options.count, 5u);
  EXPECT_EQ(m->constraints.count, 12u);
  EXPECT_EQ(m->ranges.count, 2u);
  EXPECT_EQ(m->tabs.count, 1u);
  EXPECT_EQ(m->hiddenControls.count, 2u);
  EXPECT_EQ(m->userSizeDialogType, 2);
  EXPECT_EQ(m->envelopeRotation, 270);
  // The supported languages are combined bit by bit: 0x000C for PCL and 0x4000 for PCL XL.
  EXPECT_EQ(m->supportedPdl, 0x400C);
  EXPECT_EQ(m->selectedPdl, 0x8C);  // no "LogicalPrinter"/"PDL": PCL wins when supported
  // 128 MB installed: the second memory entry, rounded down to whole kilobytes
  EXPECT_EQ(m->installedMemory, 128u << 20);
  // 8389632 is 8193 times 1024, already a whole number of kilobytes.
  EXPECT_EQ(m->memorySize1, 8389632u);
  EXPECT_EQ(m->memorySize2, 4194304u);

  const DWORD expectedParts =
      kPartPunch | kPartTabInfo | kPartHiddenControls | kPartMediaType | kPartMediaColor |
      kPartStapler | kPartFontCartridges | kPartPaper | kPartPaperSource | kPartPaperDestination |
      kPartResolution | kPartMemory | kPartMemorySize1 | kPartMemorySize2 | kPartLogicalPrinter |
      kPartPdl | kPartStapleLocation | kPartFonts | kPartInstallableOptions | kPartIdentity;
  // Compared for equality, so a part that is reported without having been read fails too: this
  // model has no folds or trims, and their bits must be missing.
  EXPECT_EQ(m->loadedParts, expectedParts);
  EXPECT_TRUE(m->has(kFeatDuplex));
  EXPECT_TRUE(m->has(kFeatMop));
  EXPECT_TRUE(m->has(0x2 | 0x4 | 0x10 | 0x20 | kFeatPunch));
  EXPECT_FALSE(m->has(kFeatFold));
  EXPECT_FALSE(m->has(kFeatTrim));
  EXPECT_FALSE(m->has(kFeatEdgeToEdge));
  EXPECT_FALSE(m->has(kFeatNote));
  // This switch follows "SNMP" in the printer's data, which is not written here;
  // Px7600PsFinishingAndSwitches sets it and expects the bit.
  EXPECT_FALSE(m->has(kFeatSnmp));
  EXPECT_FALSE(m->has(kFeatCartridges));  // PXCART.DLL is not in the driver folder
  EXPECT_TRUE(m->has(kFeatPjlReverseOrder | kFeatPjlAccountingSlip | kFeatTabText | kFeatGamma));
  EXPECT_EQ(m->graphicsPrefs, kPrefPaperSource | kPrefSoftFontDownload);
}

TEST_F(PhdLoadTest, Px5200RecordContents) {
  HANDLE printer = addModelPrinter("Office", "PX-5200");
  auto m = load(printer, "Office");
  ASSERT_TRUE(m);
  // The lookup goes by paper code and not by position, and gives null for an unknown code, hence
  // the assertion before use.
  const PaperRecord* a4r = m->findPaper(309);
  ASSERT_NE(a4r, nullptr);
  EXPECT_EQ(a4r->secondaryCode, 9);
  EXPECT_EQ(a4r->feedEdge, 1);
  const PaperRecord* custom = m->findPaper(256);
  ASSERT_NE(custom, nullptr);
  EXPECT_EQ(custom->customSize, 1);
  // The size limits mean something only when this flag is set, so the test stops here if it is
  // not.
  ASSERT_TRUE(custom->userSize.present);
  EXPECT_EQ(custom->userSize.minWidth, 3937);
  EXPECT_EQ(custom->userSize.maxHeight, 14000);
  EXPECT_EQ(custom->userSize.wide.stapleMask, 6);
  // -1 and 255 in the size entry take the paper's own group-6 values
  EXPECT_EQ(custom->userSize.narrow.stapleMask, 62);
  EXPECT_EQ(custom->userSize.narrow.punchMask, 10);
  const PaperRecord* executive = m->findPaper(7);
  ASSERT_NE(executive, nullptr);
  EXPECT_EQ(executive->pclxl.left, 167);  // empty PCL XL group: the PostScript margins
  EXPECT_EQ(executive->pcl5.left, 250);
  // The same 21 is expected as text for source 6 in PaperSourceCommand.
  EXPECT_EQ(m->trays[5].selection[1], 21);
  EXPECT_EQ(m->bins[1].caps, 0x2u | 0x4u | 0x10u | 0x4000u);
  EXPECT_EQ(m->hiddenControls[0].control1, 1321);
  EXPECT_EQ(m->options[1].valueCount, 3);
  EXPECT_EQ(m->options[1].values[2], 2);
  EXPECT_EQ(m->resolutions[1].xdpi, 1200);
  EXPECT_EQ(m->resolutions[1].ydpi, 1200);
}

TEST_F(PhdLoadTest, Px7600PsFinishingAndSwitches) {
  HANDLE printer = addModelPrinter("Production", "PX-7600PS");
  // Has to come before the load, which takes the value over into the feature bits.
  setDword(printer, "LogicalPrinter", "SNMP", 1);
  auto m = load(printer, "Production");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->supportedPdl, 0x0103);
  // With no PCL among the supported languages the PostScript word is selected.
  EXPECT_EQ(m->selectedPdl, 0x0103);
  EXPECT_EQ(m->folds.count, 2u);
  EXPECT_EQ(m->trims.count, 1u);
  EXPECT_TRUE(m->loadedParts & kPartFold);
  EXPECT_TRUE(m->loadedParts & kPartTrim);
  EXPECT_TRUE(m->has(kFeatTrim | kFeatFold | kFeatEdgeToEdge | kFeatSnmp | kFeatNote));
  EXPECT_FALSE(m->has(kFeatPunch));
  EXPECT_EQ(m->envelopeRotation, 90);
  EXPECT_EQ(m->graphicsPrefs, kPrefGrayScaleImage | kPrefTrueTypeClass0 | kPrefPKaz);
  // The high capacity tray's option is not fitted: the tray is dropped while loading.
  EXPECT_EQ(m->trays.count, 3u);
  EXPECT_FALSE(m->hasTray(3));
  EXPECT_EQ(m->fonts[0].languages, 0x0103);
}

TEST_F(PhdLoadTest, Px1000HasNoOptions) {
  HANDLE printer = addModelPrinter("Desk", "PX-1000");
  auto m = load(printer, "Desk");
  ASSERT_TRUE(m);
  // The description lists no rules either, so nothing can be filtered or repaired for this model.
  EXPECT_EQ(m->options.count, 0u);
  EXPECT_EQ(m->constraints.count, 0u);
  EXPECT_FALSE(m->has(kFeatDuplex));
  EXPECT_EQ(m->envelopeRotation, 90);  // 0 in the file: below 1
  EXPECT_EQ(m->modelSubNumber, 'B');
  EXPECT_EQ(m->installedMemory, 16u << 20);
  EXPECT_EQ(m->memorySize1, 1048576u);
}

// The printer's own "PDL" value goes first, even when the file does not list that language.
// Otherwise the supported word decides: PCL5E with PS3 gives 0x8C, PS3 alone 0x0103, PCLXL alone
// 0x4000, and no [PDL] section 0x8C.
TEST_F(PhdLoadTest, SelectedLanguageFromPrinterDataOrSupportedWord) {
  struct Case {
    const char* pdl;
    int printerData;  // -1: not written
    WORD selected;
  } cases[] = {
      {"1=PCLXL\n", -1, 0x4000},     {"1=PS3\n", -1, 0x0103}, {"1=PCL5E\n2=PS3\n", -1, 0x008C},
      {"1=PCLXL\n", 0x0103, 0x0103}, {"", -1, 0x008C},
  };
  int n = 0;
  for (const Case& c : cases) {
    std::string name = "P" + std::to_string(++n);
    std::string text = "[General]\nModelID=1\n";
    // For the empty case the section is left out as a whole, which is not the same as a section
    // without entries.
    if (c.pdl[0] != '\0') text += std::string("[PDL]\n") + c.pdl;
    HANDLE printer = addPrinterWithText(name, text);
    if (c.printerData >= 0)
      setDword(printer, "LogicalPrinter", "PDL", static_cast<DWORD>(c.printerData));
    auto m = load(printer, name);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->selectedPdl, c.selected) << c.pdl;
    // The part counts as loaded only when the file has the section; the fallback language does not
    // set the bit.
    EXPECT_EQ((m->loadedParts & kPartPdl) != 0, c.pdl[0] != '\0') << c.pdl;
  }
}

TEST_F(PhdLoadTest, PrinterDataOptionsHideTheFilesList) {
  HANDLE printer = addModelPrinter("Office", "PX-5200");
  // The last field is the current value, so the duplex unit is listed as not fitted. This single
  // entry replaces all five options from the file.
  setString(printer, "InstallableOptions", "4", "1,Duplex unit,0");
  auto m = load(printer, "Office");
  ASSERT_TRUE(m);
  ASSERT_EQ(m->options.count, 1u);
  EXPECT_EQ(m->options[0].id, 4);
  EXPECT_EQ(m->options[0].current, 0);
  // option 4 = 0 forbids duplex (kind 128): the [Features] "Duplex" of 2 is not enough
  EXPECT_FALSE(m->has(kFeatDuplex));
  // featuresRead tells that the switch was asked for, features what came of it after the rules;
  // here the two differ.
  EXPECT_TRUE(m->featuresRead & kFeatDuplex);
  // Without the lower tray unit and the inserter among the options, their rules cannot be
  // read: the trays stay.
  EXPECT_TRUE(m->hasTray(3));
}

TEST_F(PhdLoadTest, ForbiddenCurrentOptionValueIsRepaired) {
  // In the rules an installable option has the kind 64 plus its id, so 65 is option 1 and 66 is
  // option 2. Both rules apply as long as option 1 is 1, and the finisher starts on the forbidden
  // value 2.
  HANDLE printer = addPrinterWithText("Repair",
                                      "[InstallableOptions]\n1=1,Unit,1\n2=2,Finisher,2\n"
                                      "[InstallableOptions/2]\n0=None\n1=Stapler\n2=Punch\n"
                                      "[Constraints]\n1=65,1;66,2;4,0,0,0,0,0,0\n2=65,1;66,0;4\n");
  auto m = load(printer, "Repair");
  ASSERT_TRUE(m);
  const OptionRecord* finisher = m->findOption(2);
  ASSERT_NE(finisher, nullptr);
  // 2 is forbidden while option 1 is 1, and so is 0: the first allowed value is 1.
  EXPECT_EQ(finisher->current, 1);
}

// Option ids outside the option kinds (beyond 32 bits too) stay in the list but take no part in
// the rules; a rule on the kind just past them must not reach them.
TEST_F(PhdLoadTest, OptionIdsOutsideTheOptionKindsAreLeftAlone) {
  // Adding 64 to the id 2147483647 does not fit in 32 bits, so the id has to be checked before a
  // kind is made from it. Option 35 gives kind 99, the last one; 36 would give 100, which the
  // second rule names and which must have no effect.
  HANDLE printer = addPrinterWithText(
      "Ids",
      "[InstallableOptions]\n9999999999=1,Huge,3,4\n2147483647=1,Max,3\n36=1,Past,3\n"
      "35=1,Last,3\n0=1,Zero,1\n"
      "[InstallableOptions/35]\n3=Three\n5=Five\n"
      "[Constraints]\n1=64,1;99,3;4\n2=64,1;100,3;4\n");
  auto m = load(printer, "Ids");
  ASSERT_TRUE(m);
  struct Case {
    std::int32_t id;
    std::int32_t current;
  };
  // While option 0 is 1, kind 99 (option 35) may not be 3: it becomes 5. The others keep 3.
  for (const Case& c : {Case{2147483647, 3}, Case{36, 3}, Case{35, 5}}) {
    // The search goes by id, so this also shows that the odd entries are still in the list.
    const OptionRecord* option = m->findOption(c.id);
    ASSERT_NE(option, nullptr) << c.id;
    EXPECT_EQ(option->current, c.current) << c.id;
  }
}

TEST_F(PhdLoadTest, FilterModeDropsForbiddenTraysBinsAndMedia) {
  // Option 1 is 0, so all three rules apply: kind 2 is trays, kind 4 output bins and kind 512
  // media types. They forbid tray 2, bin 2 and media type 3, one entry of each pair.
  const char* text =
      "[InstallableOptions]\n1=1,Unit,0\n"
      "[Constraints]\n1=65,0;2,2;4\n2=65,0;4,2;4\n3=65,0;512,3;4\n"
      "[PaperSource]\n1=T1;1,1\n2=T2;2,2\n"
      "[PaperDestination]\n1=B1;0;0,0,0;1\n2=B2;0;0,0,0;2\n"
      "[MediaType]\n1=Plain\n3=Heavy\n";
  HANDLE printer = addPrinterWithText("Filter", text);
  ModelDesc unfiltered;
  // The last argument turns the filter off here and on in the second load. The unfiltered counts
  // prove that the entries were read and later dropped, not rejected by the parser.
  ASSERT_EQ(PhdLoad(printer, &unfiltered, kAllParts, kAllFeatures, 0), 1);
  EXPECT_EQ(unfiltered.trays.count, 2u);
  EXPECT_EQ(unfiltered.bins.count, 2u);
  EXPECT_EQ(unfiltered.mediaTypes.count, 2u);
  ModelDesc filtered;
  ASSERT_EQ(PhdLoad(printer, &filtered, kAllParts, kAllFeatures, 1), 1);
  EXPECT_EQ(filtered.trays.count, 1u);
  EXPECT_EQ(filtered.bins.count, 1u);
  EXPECT_EQ(filtered.mediaTypes.count, 1u);
  EXPECT_EQ(filtered.mediaTypes[0].code, 1);
}

TEST_F(PhdLoadTest, MasksLimitWhatIsRead) {
  HANDLE printer = addModelPrinter("Office", "PX-5200");
  ModelDesc m;
  // With the paper bit alone, the trays stay empty although the file has six, and no feature
  // switch is read.
  ASSERT_EQ(PhdLoad(printer, &m, kPartPaper, 0, 1), 1);
  EXPECT_EQ(m.papers.count, 10u);
  EXPECT_EQ(m.trays.count, 0u);
  EXPECT_EQ(m.loadedParts, kPartPaper);
  EXPECT_EQ(m.featuresRead, 0u);
  EXPECT_EQ(m.constraints.count, 12u);  // rules are always read
  // The same record is used again; featuresRead describes the latest call only.
  ASSERT_EQ(PhdLoad(printer, &m, kPartPaperDestination, kFeatMop | kFeatFold, 1), 1);
  EXPECT_EQ(m.featuresRead, kFeatMop | kFeatFold);
  EXPECT_TRUE(m.has(kFeatMop));
  EXPECT_FALSE(m.has(kFeatDuplex));
}

TEST_F(PhdLoadTest, UnreadableSwitchLeavesTheBitAsItWas) {
  HANDLE printer = addPrinterWithText("Switches", "[Features]\nMop=0\n");
  ModelDesc m;
  // The bits are set before the load to show that PhdLoad works on what the caller's record
  // already holds and does not clear the features first.
  m.features = kFeatMop | kFeatNote;
  ASSERT_EQ(PhdLoad(printer, &m, 0, kFeatMop | kFeatNote, 1), 1);
  EXPECT_FALSE(m.has(kFeatMop));  // read as 0: cleared
  EXPECT_TRUE(m.has(kFeatNote));  // missing: left
  // Both switches count as read, the missing one included: the bit says that the switch was asked
  // for, not that a value was found.
  EXPECT_EQ(m.featuresRead, kFeatMop | kFeatNote);
}

// Without a printer or without a record to fill, the result is 0, where a completed load gives 1.
TEST_F(PhdLoadTest, MissingArgumentsGiveZero) {
  ModelDesc m;
  EXPECT_EQ(PhdLoad(nullptr, &m, kAllParts, kAllFeatures, 1), 0);
  HANDLE printer = addModelPrinter("Office", "PX-1000");
  EXPECT_EQ(PhdLoad(printer, nullptr, kAllParts, kAllFeatures, 1), 0);
}

TEST_F(PhdLoadTest, MemoryWithBit800IsNotCountedAsLoaded) {
  // 2048 is 0x800, so the installed size itself carries the bit in question.
  HANDLE printer = addPrinterWithText("Mem", "[Memory]\nInstalled=2048\n1=2048,5000,3000\n");
  ModelDesc m;
  ASSERT_EQ(PhdLoad(printer, &m, kAllParts, kAllFeatures, 1), 1);
  EXPECT_FALSE(m.loadedParts & kPartMemory);
  // The size is stored all the same. 2048 << 20 is 0x80000000, which only an unsigned 32-bit
  // number can hold.
  EXPECT_EQ(m.installedMemory, 2048u << 20);
  // 5000 holds four whole kilobytes, 4096 bytes; 3000 holds two, 2048 bytes.
  EXPECT_EQ(m.memorySize1, 4096u);  // rounded down to whole kilobytes
  EXPECT_EQ(m.memorySize2, 2048u);
}

TEST_F(PhdLoadTest, CartridgeListIsLookedUpInTheDriverFolderOnly) {
  // The cases that name a path also have the file in the driver folder, so it is the path that
  // makes them unusable and not a missing file.
  struct Case {
    const char* listFile;
    bool createInDriverFolder;
    bool usable;
  } cases[] = {
      {"PXCART.DLL", true, true},       {"PXCART.DLL", false, false},
      {"../PXCART.DLL", true, false},   {"C:\\PXCART.DLL", true, false},
      {"/tmp/PXCART.DLL", true, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    std::string name = "Cart" + std::to_string(++n);
    HANDLE printer = addPrinterWithText(
        name, std::string("[Font Cartridges]\n1=Bar codes;1\nListFile=") + c.listFile + "\n");
    // The list is named with .DLL in the description, but the file looked for has the ending .so.
    std::filesystem::path lib = std::filesystem::path(driverFolder()) / "PXCART.so";
    // The file holds plain text and still counts, so the check is for its presence and does not
    // load it. The other branch has to remove it, because the case before has left it in the
    // folder.
    if (c.createInDriverFolder)
      std::ofstream(lib) << "not a library";
    else
      std::filesystem::remove(lib);
    auto m = load(printer, name);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->has(kFeatCartridges), c.usable) << c.listFile;
    // The cartridges come from the description itself and stay listed whether or not the list file
    // is usable.
    EXPECT_EQ(m->cartridges.count, 1u);
  }
}

TEST_F(PhdLoadTest, PaperSourceCommand) {
  HANDLE printer = addModelPrinter("Office", "PX-5200");
  char buffer[16];
  // The result is the number of characters written, without the terminator. The language word
  // selects the command: 21 for PCL, 20 for PCL XL below.
  EXPECT_EQ(
      PhdGetPaperSourceCommand(printer, kPhdCommandPaperSource, 6, 0x8C, buffer, sizeof buffer), 2);
  EXPECT_STREQ(buffer, "21");
  EXPECT_EQ(
      PhdGetPaperSourceCommand(printer, kPhdCommandPaperSource, 6, 0x4000, buffer, sizeof buffer),
      2);
  EXPECT_STREQ(buffer, "20");
  // missing key: no command (not the marker)
  std::memset(buffer, 'x', sizeof buffer);
  // The buffer was filled with 'x' beforehand, so nothing left from the previous call can pass for
  // a command. Source 1 has no entry in the file.
  EXPECT_EQ(
      PhdGetPaperSourceCommand(printer, kPhdCommandPaperSource, 1, 0x8C, buffer, sizeof buffer), 0);
  // This and the next calls vary one argument each: another command number, a language word
  // without commands, no buffer and a negative size. They give 0 like a missing key, so a caller
  // cannot tell these cases apart.
  EXPECT_EQ(PhdGetPaperSourceCommand(printer, 0x2000, 6, 0x8C, buffer, sizeof buffer), 0);
  EXPECT_EQ(
      PhdGetPaperSourceCommand(printer, kPhdCommandPaperSource, 6, 0x0030, buffer, sizeof buffer),
      0);
  EXPECT_EQ(PhdGetPaperSourceCommand(printer, kPhdCommandPaperSource, 6, 0x8C, nullptr, 4), 0);
  EXPECT_EQ(PhdGetPaperSourceCommand(printer, kPhdCommandPaperSource, 6, 0x8C, buffer, -1), 0);
  // a small buffer is not overrun
  char two[2] = {'x', 'x'};
  // Two bytes leave room for one character and the terminator, so "21" becomes "2" and the result
  // is 1, the length written and not the length available.
  EXPECT_EQ(PhdGetPaperSourceCommand(printer, kPhdCommandPaperSource, 6, 0x8C, two, 2), 1);
  EXPECT_STREQ(two, "2");
  // at most three characters are read
  HANDLE longer = addPrinterWithText("Long", "[PDLCommands/PS]\nPaperSource/2=ABCDEFG\n");
  // The command is found under the language's section, [PDLCommands/PS] for 0x103, with the source
  // number at the end of the key.
  EXPECT_EQ(
      PhdGetPaperSourceCommand(longer, kPhdCommandPaperSource, 2, 0x103, buffer, sizeof buffer), 3);
  EXPECT_STREQ(buffer, "ABC");
}

TEST_F(PhdLoadTest, ModelDllOnlyByBareNameFromTheDriverFolder) {
  // A bare name is one that cannot lead out of the folder it is joined to. "C:PX5200R.DLL" has no
  // slash, so the colon must be refused by itself, and ".." and the empty name do not name a file
  // at all.
  EXPECT_TRUE(IsBareFileName("PX5200R.DLL"));
  EXPECT_FALSE(IsBareFileName("..\\PX5200R.DLL"));
  EXPECT_FALSE(IsBareFileName("sub/PX5200R.DLL"));
  EXPECT_FALSE(IsBareFileName("C:PX5200R.DLL"));
  EXPECT_FALSE(IsBareFileName(".."));
  EXPECT_FALSE(IsBareFileName(""));
  // Copy a real library into the driver folder under the model's name.
  std::filesystem::copy_file(pallux::testing::driverDir() / "cfgstore.so",
                             std::filesystem::path(driverFolder()) / "PX5200R.so");
  HANDLE printer = addModelPrinter("Office", "PX-5200");
  // The description names a .DLL and the library is found as the .so copied above. It has to be a
  // real library, because unlike the cartridge list it is actually loaded.
  HMODULE module = ModelDllLoad(printer);
  EXPECT_NE(module, nullptr);
  // The caller owns the module and has to release it.
  if (module != nullptr) FreeLibrary(module);
  HANDLE none = addModelPrinter("Desk", "PX-1000");  // no ModelDLL key
  EXPECT_EQ(ModelDllLoad(none), nullptr);
  // The base name matches the library that is now in the driver folder, so the null result comes
  // from the path in the name.
  HANDLE outside = addPrinterWithText("Outside", "[General]\nModelDLL=../driver/PX5200R.DLL\n");
  EXPECT_EQ(ModelDllLoad(outside), nullptr);
}

}  // namespace
}  // namespace pallux::render
