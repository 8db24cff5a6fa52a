// Item directories, the id rule, list texts and InstallFont.
#include "installers/common/directory.h"
#include "installers/common/binding.h"
#include "installers/common/item_values.h"
#include "installers/common/text.h"
#include "installers/pcl/fontvault_install.h"
#include "installers/tests/installer_fixture.h"
#include "settings/cfgstore.h"

namespace pallux::installers::testing {
namespace {

class DirectoryTest : public InstallerTest {};

// Leading blanks and tabs are skipped and reading stops at the first character that is no digit.
// Larger numbers wrap at 16 bits: 70000 - 65536 is 4464, and 40000 - 65536 is -25536.
TEST_F(DirectoryTest, ParseIntReadsAsA16BitValue) {
  struct Case {
    const char* text;
    int value;
  } cases[] = {{"8196", 8196}, {" -12a", -12},  {"\t+7", 7},      {"abc", 0},
               {"", 0},        {"70000", 4464}, {"40000", -25536}};
  for (const Case& c : cases) EXPECT_EQ(ParseInt(c.text), c.value) << c.text;
  EXPECT_EQ(ParseInt(nullptr), 0);
}

TEST_F(DirectoryTest, IdRule) {
  EXPECT_EQ(FontDirectory::newId(1), -1);  // no directory
  EXPECT_EQ(MacroDirectory::newId(1), -1);
  FontDirectory::create();
  for (int id : {1000, 1001, 1003})
    FontDirectory::put(makeFontRecord(id, 1, "M.PFM", "C:\\f" + std::to_string(id)));
  // A cartridge does not hold a host id.
  FontDirectory::put(makeFontRecord(1002, 2048, "", "C:\\cart"));
  // The lowest free id is taken, not the one after the highest: 1000, 1001 and 1003 are held, and
  // the cartridge's 1002 does not count.
  EXPECT_EQ(FontDirectory::newId(1), 1002);
  // Disk fonts count from 3000, and cartridges get no id at all.
  EXPECT_EQ(FontDirectory::newId(2), 3000);
  EXPECT_EQ(FontDirectory::newId(2048), -1);
  // With every id from 1000 to 1999 held, the answer is -1 rather than 2000.
  for (int id = 1000; id < 2000; ++id)
    FontDirectory::put(makeFontRecord(id, 1, "M.PFM", "C:\\g" + std::to_string(id)));
  EXPECT_EQ(FontDirectory::newId(1), -1);
}

TEST_F(DirectoryTest, PutReplacesLookupsAndUpdates) {
  FontDirectory::create();
  FontRecord a = makeFontRecord(1000, 1, "A.PFM", "C:\\f\\a.sfp");
  CopyField(a.face, "Alpha");
  FontRecord b = makeFontRecord(3000, 2, "B.PFM", "Beta 10pt - b.sfp");
  CopyField(b.face, "Beta");
  FontDirectory::put(a);
  FontDirectory::put(b);
  FontRecord again = a;
  again.flags = 4;
  FontDirectory::put(again);
  // The second put of record 1000, with other flags, replaced the first instead of adding a third
  // record.
  EXPECT_EQ(FontDirectory::records().size(), 2u);

  // The mode selects which fields of the query must match. On success find fills the query from
  // the record found, which is why the id can be checked afterwards.
  struct Case {
    int mode;
    FontRecord query;
    int found;
    int id;
  } cases[] = {
      {1, makeFontRecord(3000, 2, "", ""), 1, 3000},
      {2, makeFontRecord(0, 2, "B.PFM", ""), 1, 3000},
      {7, makeFontRecord(3000, 2, "", ""), 0, 0},
      {7, makeFontRecord(1000, 1, "", ""), 1, 1000},
      {9, makeFontRecord(0, 1, "", "D:\\other\\a.sfp"), 1, 1000},
      {16, makeFontRecord(1000, 1, "A.PFM", "C:\\f\\a.sfp", 4), 1, 1000},
      {16, makeFontRecord(1000, 1, "A.PFM", "C:\\f\\a.sfp", 0), 0, 0},
  };
  // Taken by reference and not const, since find writes into the query.
  for (Case& c : cases) {
    EXPECT_EQ(FontDirectory::find(&c.query, c.mode), c.found) << c.mode;
    if (c.found) {
      EXPECT_EQ(c.query.id, c.id) << c.mode;
    }
  }
  // Mode 4 goes by face name, so the query needs no id or file.
  FontRecord face = makeFontRecord(0, 2, "", "");
  CopyField(face.face, "Beta");
  EXPECT_EQ(FontDirectory::find(&face, 4), 1);

  FontRecord renumbered = a;
  renumbered.id = 1500;
  // After this update record a answers to id 1500.
  EXPECT_EQ(FontDirectory::update(a, renumbered, 1024, 1), 1);
  FontRecord byId = makeFontRecord(1500, 1, "", "");
  EXPECT_EQ(FontDirectory::find(&byId, 1), 1);
  // After the update with 512, record 3000 can no longer be found by its id.
  EXPECT_EQ(FontDirectory::update(b, b, 512, 0), 1);
  FontRecord gone = makeFontRecord(3000, 2, "", "");
  EXPECT_EQ(FontDirectory::find(&gone, 1), 0);
  // A deleted record still holds its id until the directory is rebuilt.
  EXPECT_EQ(FontDirectory::newId(2), 3001);
}

TEST_F(DirectoryTest, ListTexts) {
  FontRecord brush = makeFontRecord(1000, 1, "BRUSH.pfm", "C:\\fonts\\brush.sfp", 4);
  CopyField(brush.face, "Brush");
  brush.pointSize = 10;
  brush.bold = 1;
  brush.italic = 1;
  // "Hôte/mémoire" in the string table's code page.
  const std::string host = "H\xf4te/m\xe9moire";
  // Seven tabs part the visible text from the metric file name and the type, which
  // ParseFontDescription reads back from format 5 further down.
  EXPECT_EQ(MakeFontDescription(brush, 5),
            "Brush 10pt  gras  italique   <" + host + ">\t\t\t\t\t\t\tBRUSH.pfm\t1");
  EXPECT_EQ(MakeFontDescription(brush, 1), "Brush 10pt  gras  italique");
  EXPECT_EQ(MakeFontDescription(brush, 6), "Brush 10pt  gras  italique - brush.sfp");
  EXPECT_EQ(
      MakeFontDescription(brush, 3),
      "Brush 10pt  gras  italique [id=1000, portrait,paysage, " + host + ", C:\\fonts\\brush.sfp]");
  // Without a face the file name in parentheses takes its place, and the text shows no point size.
  FontRecord nameless = makeFontRecord(3000, 2, "X.PFM", "C:\\src\\x.sfp", 0x2000);
  nameless.orientation = 2;
  EXPECT_EQ(MakeFontDescription(nameless, 2), "(x.sfp) vectoriel  [paysage, C:\\src\\x.sfp]");
  // For a cartridge, format 4 ends in the file name and the type 2048, while format 2 shows
  // neither the orientation nor the path.
  FontRecord cart = makeFontRecord(7, 2048, "", "C:\\carts\\tms.crt");
  CopyField(cart.face, "Times");
  EXPECT_EQ(MakeFontDescription(cart, 4), "Times \t\t\t\t\t\t\ttms.crt\t2048");
  EXPECT_EQ(MakeFontDescription(cart, 2), "Times [cartridge]");

  // Format 4 carries the whole record back.
  brush.pitchAndFamily = 0x21;
  CopyField(brush.typeface, "C:\\tfm\\b.tfm");
  brush.catalogIndex = 3;
  brush.orientation = 1;
  // Starts zeroed, so the values checked below can come only from the parsed text.
  FontRecord back{};
  ASSERT_EQ(ParseFontDescription(4, &back, MakeFontDescription(brush, 4).c_str()), 1);
  EXPECT_STREQ(back.face, "Brush");
  EXPECT_EQ(back.pointSize, 10);
  EXPECT_STREQ(back.file, "C:\\fonts\\brush.sfp");
  EXPECT_EQ(back.type, 1);
  EXPECT_EQ(back.bold, 1);
  EXPECT_EQ(back.italic, 1);
  EXPECT_EQ(back.orientation, 1);
  EXPECT_EQ(back.pitchAndFamily, 0x21u);
  EXPECT_STREQ(back.metricFile, "BRUSH.pfm");
  EXPECT_STREQ(back.typeface, "C:\\tfm\\b.tfm");
  EXPECT_EQ(back.catalogIndex, 3);
  // Format 5 is checked just for metric file and type, the two fields that follow its tabs.
  FontRecord fromList{};
  ASSERT_EQ(ParseFontDescription(5, &fromList, MakeFontDescription(brush, 5).c_str()), 1);
  EXPECT_STREQ(fromList.metricFile, "BRUSH.pfm");
  EXPECT_EQ(fromList.type, 1);

  MacroRecord macro = makeMacroRecord(1000, 1, "A MACRO NAME ONE", "C:\\m\\form.pcl");
  EXPECT_EQ(MakeMacroDescription(macro, 2), "A MACRO NAME ONE [C:\\m\\form.pcl]");
  EXPECT_EQ(MakeMacroDescription(macro, 4), "A MACRO NAME ONE\t\t\t\t\t\t\tform.pcl");
  // The visible part is padded with 40 blanks. Parsing must drop the padding and the "<...>" mark
  // to get the bare name back.
  const std::string five = MakeMacroDescription(macro, 5);
  EXPECT_EQ(five, "A MACRO NAME ONE   <H\xf4te>" + std::string(40, ' ') +
                      "\t\t\t\t\t\t\tC:\\m\\form.pcl\t1");
  MacroRecord parsed{};
  ASSERT_EQ(ParseMacroDescription(five.c_str(), &parsed, 5), 1);
  EXPECT_STREQ(parsed.name, "A MACRO NAME ONE");
  EXPECT_STREQ(parsed.file, "C:\\m\\form.pcl");
  EXPECT_EQ(parsed.type, 1);
}

TEST_F(DirectoryTest, LoadFromTheSettingsAndInstallFont) {
  // The weight of 700 is what makes the loaded record bold further down.
  writeMetricFile(DB_FOLDER_FONTS_PCL, "A.PFM", "Alpha", 700);
  writeMetricFile(DB_FOLDER_FONTS_PCL_DISK, "D.PFM", "Disk");
  // The stored value reads "flags,metric file,file". The flags here, 8192, differ from the
  // marker's 4 on purpose, so the check on records[0] shows which of the two was used.
  ASSERT_EQ(StoreFontInfo(kPrinter, "1000", "8192,A.PFM,C:\\a.sfp", 1, "A.PFM"), 1);
  ASSERT_EQ(SetResidentMarker(kPrinter, 16, "PCLFontMem_1000", "4,A.PFM,C:\\a.sfp"), 1);
  ASSERT_EQ(StoreFontInfo(kPrinter, "3000", "8192,D.PFM,Disk", 2, "D.PFM"), 1);
  FontDirectory::create();
  ASSERT_EQ(FontDirectory::load(kPrinter), 2);
  const auto records = FontDirectory::records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].type, 1);
  EXPECT_EQ(records[0].flags, 4);  // host fonts: the marker, never the stored flags
  EXPECT_STREQ(records[0].face, "Alpha");
  EXPECT_EQ(records[0].bold, 1);
  EXPECT_EQ(records[1].type, 2);
  EXPECT_EQ(records[1].flags, 8192);
  // Freed before the install, so the later exists() check tells whether InstallPclFont leaves a
  // directory behind.
  FontDirectory::free();

  // InstallFont takes the next id, copies the metric file beside the font and stores it.
  const std::filesystem::path temp = host_->root() / "drive" / "C" / "TEMP" / "NEW.PFM";
  // A valid PFM outside the data folder, made from A.PFM, so the install has a file to copy.
  writeFile(temp, readFile(host_->dataFile(DB_FOLDER_FONTS_PCL, "A.PFM")));
  const std::string fontFile = host_->windowsDataFile(DB_FOLDER_FONTS_PCL, "new.sfp");
  // The metric file is given as a full path; the install must shorten it to the bare name in the
  // record.
  FontRecord record = makeFontRecord(0, 1, "C:\\TEMP\\NEW.PFM", fontFile);
  ASSERT_EQ(InstallPclFont(kPrinter, "", &record), 1);
  // The stored list already holds 1000, so the next host id is 1001.
  EXPECT_EQ(record.id, 1001);
  EXPECT_STREQ(record.metricFile, "NEW.PFM");
  EXPECT_TRUE(std::filesystem::exists(host_->dataFile(DB_FOLDER_FONTS_PCL, "NEW.PFM")));
  EXPECT_EQ(hostText(DB_STORE_HOST_FONTS, "PCLFont_List"), "1000;1001;");
  EXPECT_FALSE(FontDirectory::exists());
  // A metric file that cannot be found is a failure, not an installed font.
  FontRecord missing = makeFontRecord(0, 1, "C:\\TEMP\\NONE.PFM", fontFile);
  EXPECT_EQ(InstallPclFont(kPrinter, "", &missing), 0);
  // The unchanged list shows that the failed install stored no id.
  EXPECT_EQ(hostText(DB_STORE_HOST_FONTS, "PCLFont_List"), "1000;1001;");
}

TEST_F(DirectoryTest, MacroDirectory) {
  // Macro values read "flags,name,file". The host macro is stored with flags 0 and its marker has
  // 4, so the 4 expected below can come only from the marker.
  ASSERT_EQ(StoreMacroInfo(kPrinter, "1000", "0,LOGO,C:\\m\\logo.pcl", 1), 1);
  ASSERT_EQ(StoreMacroInfo(kPrinter, "3000", "4,FORM,FORM", 2), 1);
  ASSERT_EQ(SetResidentMarker(kPrinter, 32, "MacroMem_1000", "4,LOGO,C:\\m\\logo.pcl"), 1);
  MacroDirectory::create();
  ASSERT_EQ(MacroDirectory::load(kPrinter), 2);
  MacroRecord byName = makeMacroRecord(0, 0, "FORM", "");
  // Mode 6 goes by name: the query has id and type 0 and still finds the disk macro.
  ASSERT_EQ(MacroDirectory::find(&byName, 6), 1);
  EXPECT_EQ(byName.id, 3000);
  EXPECT_EQ(byName.flags, 4);
  MacroRecord host = makeMacroRecord(1000, 1, "", "");
  ASSERT_EQ(MacroDirectory::find(&host, 7), 1);
  EXPECT_EQ(host.flags, 4);
  EXPECT_STREQ(host.file, "C:\\m\\logo.pcl");
  // Macros use the same id ranges as fonts, and one id is held in each.
  EXPECT_EQ(MacroDirectory::newId(1), 1001);
  EXPECT_EQ(MacroDirectory::newId(2), 3001);
}

}  // namespace
}  // namespace pallux::installers::testing
