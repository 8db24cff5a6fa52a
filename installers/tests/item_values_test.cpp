// The installed-item values: the stores, lists, counts, markers and counters the driver reads.
#include <cstring>

#include "installers/common/binding.h"
#include "installers/common/item_values.h"
#include "installers/common/text.h"
#include "installers/tests/installer_fixture.h"
#include "platform/spooler/winspool.h"
#include "settings/cfgstore.h"

namespace pallux::installers::testing {
namespace {

// Stores, reads back, rewrites and deletes installed fonts and macros, and compares the raw values
// behind them. Destination 1 goes to the host stores under the model's section, destination 2 to
// the printer's own data. In both, an item is a value named by prefix and id, next to a list of
// ids and a count, and the three have to stay in step. A font's metric file must lie in the folder
// of its destination before StoreFontInfo runs; a macro needs no such file.
class ItemValuesTest : public InstallerTest {};

TEST_F(ItemValuesTest, HostFontValueIsTheTextAndTheWholeMetricRecord) {
  const auto record = writeMetricFile(DB_FOLDER_FONTS_PCL, "BRUSH.PFM", "Brush");
  ASSERT_EQ(StoreFontInfo(kPrinter, "1003", "0,BRUSH.PFM,C:\\f\\brush.sfp", 1, "BRUSH.PFM"), 1);
  std::vector<std::uint8_t> expected;
  // The caller passes the text without its closing ";", which the store adds before the record: 27
  // characters here, then 689 bytes, 716 in all. Comparing whole vectors also catches a stray
  // terminator.
  const std::string text = "0,BRUSH.PFM,C:\\f\\brush.sfp;";
  expected.assign(text.begin(), text.end());
  expected.insert(expected.end(), record.begin(), record.end());
  EXPECT_EQ(hostBinary(DB_STORE_HOST_FONTS, "PCLFont_1003"), expected);
  EXPECT_EQ(hostText(DB_STORE_HOST_FONTS, "PCLFont_List"), "1003;");
  EXPECT_EQ(hostDword(DB_STORE_HOST_FONTS, "PCLFont_Number"), 1u);
  // The metric file stays in its folder.
  EXPECT_TRUE(std::filesystem::exists(host_->dataFile(DB_FOLDER_FONTS_PCL, "BRUSH.PFM")));
}

TEST_F(ItemValuesTest, ListsAndCountsFollowAddsAndDeletes) {
  writeMetricFile(DB_FOLDER_FONTS_PCL, "A.PFM", "A");
  // D.PFM exists in the disk folder alone, so the store with destination 2 further down succeeds
  // only if it looks there and not in the host folder.
  writeMetricFile(DB_FOLDER_FONTS_PCL_DISK, "D.PFM", "D");
  ASSERT_EQ(StoreFontInfo(kPrinter, "1000", "0,A.PFM,C:\\a", 1, "A.PFM"), 1);
  ASSERT_EQ(StoreFontInfo(kPrinter, "1003", "0,A.PFM,C:\\b", 1, "A.PFM"), 1);
  EXPECT_EQ(hostText(DB_STORE_HOST_FONTS, "PCLFont_List"), "1000;1003;");
  EXPECT_EQ(hostDword(DB_STORE_HOST_FONTS, "PCLFont_Number"), 2u);

  // The same id again: the first value and the count stay, the store says no.
  EXPECT_EQ(StoreFontInfo(kPrinter, "1003", "4,A.PFM,C:\\c", 1, "A.PFM"), 0);
  EXPECT_EQ(hostDword(DB_STORE_HOST_FONTS, "PCLFont_Number"), 2u);
  const auto kept = hostBinary(DB_STORE_HOST_FONTS, "PCLFont_1003");
  EXPECT_EQ(std::string(kept.begin(), kept.begin() + 12), "0,A.PFM,C:\\b");

  ASSERT_EQ(StoreFontInfo(kPrinter, "3000", "0,D.PFM,Desc - d.sfp", 2, "D.PFM"), 1);
  EXPECT_EQ(printerText("PCLFontDisk_List"), "3000;");
  // The count has the same name for both destinations but is read from the printer data here: 1
  // disk font, while the host's count is still 2.
  EXPECT_EQ(printerDword("PCLFont_Number"), 1u);

  ASSERT_EQ(DeleteFontInfo(kPrinter, "1000", 1), 1);
  EXPECT_EQ(hostText(DB_STORE_HOST_FONTS, "PCLFont_List"), "1003;");
  EXPECT_EQ(hostDword(DB_STORE_HOST_FONTS, "PCLFont_Number"), 1u);
  EXPECT_FALSE(hostValueExists(DB_STORE_HOST_FONTS, "PCLFont_1000"));
  // Deleting what is not there leaves the count as the list has it.
  ASSERT_EQ(DeleteFontInfo(kPrinter, "1999", 1), 1);
  EXPECT_EQ(hostDword(DB_STORE_HOST_FONTS, "PCLFont_Number"), 1u);
  ASSERT_EQ(DeleteFontInfo(kPrinter, "1003", 1), 1);
  // A repeated delete still returns 1 and must not take the count below zero, where a DWORD would
  // wrap to 0xFFFFFFFF.
  ASSERT_EQ(DeleteFontInfo(kPrinter, "1003", 1), 1);
  EXPECT_EQ(hostDword(DB_STORE_HOST_FONTS, "PCLFont_Number"), 0u);

  ASSERT_EQ(DeleteFontInfo(kPrinter, "3000", 2), 1);
  EXPECT_EQ(printerText("PCLFontDisk_List"), "");
  // A missing value would read as 0xFFFFFFFF, so 0 shows that the count is written, not removed,
  // when the last font goes.
  EXPECT_EQ(printerDword("PCLFont_Number"), 0u);
}

TEST_F(ItemValuesTest, MissingMetricFileStoresNothing) {
  EXPECT_EQ(StoreFontInfo(kPrinter, "1000", "0,NONE.PFM,C:\\a", 1, "NONE.PFM"), 0);
  EXPECT_FALSE(hostValueExists(DB_STORE_HOST_FONTS, "PCLFont_1000"));
  EXPECT_FALSE(hostValueExists(DB_STORE_HOST_FONTS, "PCLFont_List"));
}

TEST_F(ItemValuesTest, AFullListIsKeptAndTheItemRefused) {
  writeMetricFile(DB_FOLDER_FONTS_PCL, "A.PFM", "A");
  // Fills the list with 204 entries of five characters, 1020 in all. One more, "1001;", would make
  // 1025 and pass the 1023 the loop stops at. As 1001 is not listed yet, the refusal cannot come
  // from a duplicate id.
  std::string list;
  while (list.size() + 5 <= 1023) list += "1500;";
  HANDLE p = nullptr;
  OpenPrinterA(const_cast<char*>(kPrinter), &p, nullptr);
  ASSERT_EQ(Cfg().SetString(p, DB_STORE_HOST_FONTS, kHostSection, "PCLFont_List", list.c_str()),
            0u);
  ClosePrinter(p);
  EXPECT_EQ(StoreFontInfo(kPrinter, "1001", "0,A.PFM,C:\\a", 1, "A.PFM"), 0);
  EXPECT_EQ(hostText(DB_STORE_HOST_FONTS, "PCLFont_List"), list);
  EXPECT_FALSE(hostValueExists(DB_STORE_HOST_FONTS, "PCLFont_1001"));
}

TEST_F(ItemValuesTest, DiskStoresNeedFullAccessToThePrinter) {
  writeMetricFile(DB_FOLDER_FONTS_PCL_DISK, "D.PFM", "D");
  ASSERT_EQ(pallux::spooler::setPrinterAccess(kPrinter, PRINTER_ACCESS_USE), 0u);
  EXPECT_EQ(StoreFontInfo(kPrinter, "3000", "0,D.PFM,Desc", 2, "D.PFM"), 0);
  EXPECT_EQ(StoreMacroInfo(kPrinter, "3000", "0,LOGO,LOGO", 2), 0);
  ASSERT_EQ(pallux::spooler::setPrinterAccess(kPrinter, PRINTER_ALL_ACCESS), 0u);
  EXPECT_FALSE(printerValueExists("PCLFontDisk_3000"));
  EXPECT_FALSE(printerValueExists("PCLFontDisk_List"));
  EXPECT_FALSE(printerValueExists("MacroDisk_List"));
}

TEST_F(ItemValuesTest, MacroValuesAreText) {
  ASSERT_EQ(StoreMacroInfo(kPrinter, "1000", "0,LOGO,C:\\m\\logo.pcl", 1), 1);
  ASSERT_EQ(StoreMacroInfo(kPrinter, "3000", "0,FORM,FORM", 2), 1);
  // Unlike a font, a macro value has no closing ";" and no record behind it.
  EXPECT_EQ(hostText(DB_STORE_HOST_MACROS, "Macro_1000"), "0,LOGO,C:\\m\\logo.pcl");
  EXPECT_EQ(hostText(DB_STORE_HOST_MACROS, "Macro_List"), "1000;");
  EXPECT_EQ(hostDword(DB_STORE_HOST_MACROS, "Macro_Number"), 1u);
  EXPECT_EQ(printerText("MacroDisk_3000"), "0,FORM,FORM");
  EXPECT_EQ(printerText("MacroDisk_List"), "3000;");
  EXPECT_EQ(printerDword("Macro_Number"), 1u);

  // The record carries no file, yet the stored path survives: the rewrite replaces the name field
  // alone.
  MacroRecord edited = makeMacroRecord(1000, 1, "LOGO2", "");
  ASSERT_EQ(RewriteStoredMacroName(kPrinter, edited), 1);
  EXPECT_EQ(hostText(DB_STORE_HOST_MACROS, "Macro_1000"), "0,LOGO2,C:\\m\\logo.pcl");

  HANDLE p = nullptr;
  OpenPrinterA(const_cast<char*>(kPrinter), &p, nullptr);
  MacroRecord read{};
  ASSERT_EQ(ReadMacroInfo(p, kHostSection, "Macro_", "1000", &read), 1);
  EXPECT_EQ(read.id, 1000);
  EXPECT_STREQ(read.name, "LOGO2");
  EXPECT_STREQ(read.file, "C:\\m\\logo.pcl");
  // A null section reads from the printer data, where the disk items are; with a section the host
  // store is read.
  ASSERT_EQ(ReadMacroInfo(p, nullptr, "MacroDisk_", "3000", &read), 1);
  EXPECT_STREQ(read.name, "FORM");
  ClosePrinter(p);

  ASSERT_EQ(DeleteMacroInfo(kPrinter, "3000", 2), 1);
  EXPECT_EQ(printerDword("Macro_Number"), 0u);
}

TEST_F(ItemValuesTest, RemoveIdFromList) {
  // Entries are matched whole, so removing 100 leaves 1000 alone. Empty entries vanish even when
  // the id is not found ("1000;;1001;" without 5 gives "1000;1001;"), and a last entry without ";"
  // still counts.
  struct Case {
    const char* list;
    const char* id;
    const char* expected;
  } cases[] = {{"1000;100;1001;", "100", "1000;1001;"},
               {"1000;", "1000", ""},
               {"", "1000", ""},
               {"1000;;1001;", "5", "1000;1001;"},
               {"1000;1001", "1001", "1000;"}};
  for (const Case& c : cases) EXPECT_EQ(RemoveIdFromList(c.list, c.id), c.expected) << c.list;
}

TEST_F(ItemValuesTest, ReadFontInfoTakesTheRecordUnchanged) {
  // A point size of 59 puts a ";" into the record.
  auto record = writeMetricFile(DB_FOLDER_FONTS_PCL, "S.PFM", "Semi", 700);
  record[75] = ';';
  // Written again because writeMetricFile saved the file before byte 75 was changed. That ";" sits
  // inside the binary record, so a reader that split the value at its last ";" would cut the
  // record.
  writeFile(host_->dataFile(DB_FOLDER_FONTS_PCL, "S.PFM"),
            std::string(record.begin(), record.end()));
  // Set after the host copy is on disk, so the two folders hold different records under one file
  // name; italic then tells which folder a font took its record from.
  record[94] = 1;  // italic in a second copy
  writeFile(host_->dataFile(DB_FOLDER_FONTS_PCL_DISK, "S.PFM"),
            std::string(record.begin(), record.end()));
  ASSERT_EQ(StoreFontInfo(kPrinter, "1002", "4,S.PFM,C:\\s.sfp", 1, "S.PFM"), 1);
  ASSERT_EQ(StoreFontInfo(kPrinter, "3002", "8192,S.PFM,Semi - s.sfp", 2, "S.PFM"), 1);
  HANDLE p = nullptr;
  OpenPrinterA(const_cast<char*>(kPrinter), &p, nullptr);
  FontRecord host{};
  ASSERT_EQ(ReadFontInfo(p, kHostSection, "PCLFont_", "1002", &host), 1);
  EXPECT_EQ(host.id, 1002);
  EXPECT_EQ(host.flags, 4);
  EXPECT_STREQ(host.metricFile, "S.PFM");
  EXPECT_STREQ(host.file, "C:\\s.sfp");
  EXPECT_STREQ(host.face, "Semi");
  EXPECT_EQ(host.pointSize, 59);
  EXPECT_EQ(host.bold, 1);
  EXPECT_EQ(host.italic, 0);
  FontRecord disk{};
  ASSERT_EQ(ReadFontInfo(p, nullptr, "PCLFontDisk_", "3002", &disk), 1);
  EXPECT_EQ(disk.flags, 8192);
  EXPECT_EQ(disk.italic, 1);
  EXPECT_STREQ(disk.file, "Semi - s.sfp");
  // The id rule: "12x" reads 12 (no such value), "x12" is refused outright.
  EXPECT_EQ(ReadFontInfo(p, kHostSection, "PCLFont_", "x12", &host), 0);
  EXPECT_EQ(ReadFontInfo(p, kHostSection, "PCLFont_", "-1", &host), 0);
  ClosePrinter(p);

  // The refused reads just above must have left host alone: the rewrite finds its value by the id
  // 1002 still held there.
  FontRecord renamed = host;
  CopyField(renamed.face, "Renamed");
  renamed.pitchAndFamily = 0x1234;
  renamed.type = 1;
  ASSERT_EQ(RewriteStoredFace(kPrinter, renamed), 1);
  const auto value = hostBinary(DB_STORE_HOST_FONTS, "PCLFont_1002");
  // The text is 17 characters long, so the record starts at offset 17 and the value stays 17 + 689
  // = 706 bytes. Within the record the face begins at byte 10, and byte 102 takes 0x34, the low
  // byte of 0x1234.
  const std::size_t start = std::string("4,S.PFM,C:\\s.sfp;").size();
  ASSERT_EQ(value.size(), start + 689);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(value.data() + start + 10)), "Renamed");
  EXPECT_EQ(value[start + 102], 0x34);
}

TEST_F(ItemValuesTest, MarkersCountersAndInfoPath) {
  char name[32] = "untouched";
  EXPECT_TRUE(MakeMarkerName(name, 1002, 16));
  EXPECT_STREQ(name, "PCLFontMem_1002");
  EXPECT_TRUE(MakeMarkerName(name, 1002, 32));
  EXPECT_STREQ(name, "MacroMem_1002");
  std::strcpy(name, "untouched");
  // 16 stands for fonts and 32 for macros; 64 is neither, so the call fails and the buffer keeps
  // what it held.
  EXPECT_FALSE(MakeMarkerName(name, 1002, 64));
  EXPECT_STREQ(name, "untouched");

  ASSERT_EQ(SetResidentMarker(kPrinter, 16, "PCLFontMem_1002", "4,A.PFM,C:\\a"), 1);
  EXPECT_EQ(HasResidentMarker(kPrinter, 16, "PCLFontMem_1002"), 1);
  ASSERT_EQ(DeleteResidentMarker(kPrinter, 16, "PCLFontMem_1002"), 1);
  EXPECT_EQ(HasResidentMarker(kPrinter, 16, "PCLFontMem_1002"), 0);

  EXPECT_EQ(GetDiskChangeCounter(kPrinter, 16), 0);  // never written
  ASSERT_EQ(SetDiskChangeCounter(kPrinter, 16, 41), 1);
  EXPECT_EQ(GetDiskChangeCounter(kPrinter, 16), 41);
  EXPECT_EQ(printerDword("PCLFontDisk_ChangeCounter"), 41u);
  // A printer that cannot be opened gives -1, which keeps it apart from the 0 of a counter not
  // written yet.
  EXPECT_EQ(GetDiskChangeCounter("No such printer", 16), -1);

  ASSERT_EQ(SetInfoFilePath(kPrinter, "Global", "Z:\\share\\PX.PRI"), 1);
  EXPECT_EQ(hostText(DB_STORE_HOST_MACROS, "Global"), "Z:\\share\\PX.PRI");
  ASSERT_EQ(ClearInfoFilePath(kPrinter, "Global"), 1);
  EXPECT_FALSE(hostValueExists(DB_STORE_HOST_MACROS, "Global"));
}

TEST_F(ItemValuesTest, ClearDiskListsDeletesEveryEntry) {
  writeMetricFile(DB_FOLDER_FONTS_PCL_DISK, "D.PFM", "D");
  ASSERT_EQ(StoreFontInfo(kPrinter, "3000", "0,D.PFM,One", 2, "D.PFM"), 1);
  ASSERT_EQ(StoreFontInfo(kPrinter, "3001", "0,D.PFM,Two", 2, "D.PFM"), 1);
  ASSERT_EQ(ClearDiskLists(kPrinter, 16), 1);
  EXPECT_FALSE(printerValueExists("PCLFontDisk_3000"));
  EXPECT_FALSE(printerValueExists("PCLFontDisk_3001"));
  EXPECT_FALSE(printerValueExists("PCLFontDisk_List"));
  EXPECT_EQ(printerDword("PCLFont_Number"), 0u);
}

TEST_F(ItemValuesTest, NoModelNameNoHostValues) {
  writeMetricFile(DB_FOLDER_FONTS_PCL, "A.PFM", "A");
  EXPECT_EQ(StoreFontInfo("No such printer", "1000", "0,A.PFM,C:\\a", 1, "A.PFM"), 0);
  // This description has a number but no model name, so the host section cannot be formed. The
  // metric file is in place and is not the cause of the refusal.
  writeFile(host_->root() / "model.phd", "[General]\nModelID=55\n");
  EXPECT_EQ(StoreFontInfo(kPrinter, "1000", "0,A.PFM,C:\\a", 1, "A.PFM"), 0);
}

}  // namespace
}  // namespace pallux::installers::testing
