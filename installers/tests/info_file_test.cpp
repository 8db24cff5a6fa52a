// The printer information file of shared mode: two computers (two roots) share one file and
// stay in step; a computer whose copy is out of date refuses to change the printer's disk.
#include <cstring>

#include "installers/common/binding.h"
#include "installers/common/info_file.h"
#include "installers/common/item_values.h"
#include "installers/common/session.h"
#include "installers/tests/installer_fixture.h"
#include "platform/fs/path.h"
#include "platform/fs/profile.h"
#include "settings/cfgstore.h"

namespace pallux::installers::testing {
namespace {

// The tests also use the two halves apart. With 0x40 | 0x10 alone a synchronisation returns 0;
// with 0x0E alone it returns 1 but stores nothing.
constexpr int kShared = 0x40 | 0x10 | 0x0E;

// The shared file lies in a folder of the first host's root, and pri_ is the Windows path under
// which it is handed to the installers. Tests change computers by calling joinShare again, since
// the current root and the current session are global to the process.
class InfoFileTest : public InstallerTest {
 protected:
  void SetUp() override {
    // The base set-up has to run first: it creates host_, whose root holds the share, and binds
    // the settings store that joinShare relies on.
    InstallerTest::SetUp();
    share_ = host_->root() / "share";
    std::filesystem::create_directories(share_);
    priNative_ = share_ / "PX.PRI";
    writeFile(priNative_, "[Fonts]\nChangeCounter=0\n[Macros]\nChangeCounter=0\n");
    pri_ = pallux::fs::toWindows(priNative_);
    joinShare(*host_);
  }

  // Points a host at the shared file and opens a shared session there.
  void joinShare(const Host& host) {
    // The root must be switched before anything else, because each host has a printer of the same
    // name and the calls below act on the one in the current root. The new session at the end also
    // drops the change flags left by the computer worked on before.
    host.enter();
    ASSERT_EQ(SetInfoFilePath(kPrinter, "Global", pri_.c_str()), 1);
    startSession(55, kShared);
  }

  // A printer-disk font whose metric file this host wrote into its own disk folder and into the
  // shared folder, as the install does.
  FontRecord diskFont(const Host& host, int id, const std::string& metric) {
    host.enter();
    writeMetricFile(DB_FOLDER_FONTS_PCL_DISK, metric, "Brush");
    // Overwriting lets a test make the same metric file more than once.
    std::filesystem::copy_file(host.dataFile(DB_FOLDER_FONTS_PCL_DISK, metric), share_ / metric,
                               std::filesystem::copy_options::overwrite_existing);
    return makeFontRecord(id, 2, metric, "Brush 10pt - brush.sfp");
  }

  std::string ini(const char* section, const char* key) {
    char text[512] = {};
    // A missing key and an empty value both read as "", so a check for "" shows that no entry text
    // is left, not that the key is gone.
    GetPrivateProfileStringA(section, key, "", text, sizeof text, pri_.c_str());
    return text;
  }

  std::filesystem::path share_;
  std::filesystem::path priNative_;
  std::string pri_;
};

TEST_F(InfoFileTest, AddingADiskFontWritesTheFileAndLeavesTheCountersEqual) {
  FontRecord font = diskFont(*host_, 3000, "FONT.PFM");
  // Action 256 adds the record. The entry is written as flags, metric file and description under
  // the id, and the counter goes from 0 to 1 both in the file and on the printer.
  ASSERT_EQ(UpdateInfoFont(kPrinter, "", &font, nullptr, 256), 1);
  EXPECT_EQ(ini("Fonts", "3000"), "0,FONT.PFM,Brush 10pt - brush.sfp");
  EXPECT_EQ(ini("Fonts", "ChangeCounter"), "1");
  EXPECT_EQ(printerDword("PCLFontDisk_ChangeCounter"), 1u);
  EXPECT_EQ(printerText("PCLFontDisk_List"), "3000;");
  EXPECT_EQ(CurrentSession().changeFlags & 0x10, 0x10);
  // The value 16 picks the PCL fonts, as 32 picks the macros further down. The result is 1 when
  // the printer's counter equals the one in the file.
  EXPECT_EQ(CheckCounters(nullptr, 16, 689), 1);
}

TEST_F(InfoFileTest, TwoHostsStayInStepAndAStaleHostRefuses) {
  Host other(55);
  joinShare(other);
  // Nothing has been changed yet, so the second computer starts in step.
  EXPECT_EQ(CheckCounters(nullptr, 16, 688), 1);

  // Computer A adds a font and a macro.
  joinShare(*host_);
  FontRecord font = diskFont(*host_, 3000, "FONT.PFM");
  ASSERT_EQ(UpdateInfoFont(kPrinter, "", &font, nullptr, 256), 1);
  MacroRecord macro = makeMacroRecord(3000, 2, "LOGO", "LOGO");
  ASSERT_EQ(UpdateInfoMacro(kPrinter, "", &macro, nullptr, 256), 1);

  // Computer B is out of date: it refuses, says why and catches up.
  joinShare(other);
  // Messages pile up during a test; clearing them here makes the count below cover the refusal
  // alone.
  shownMessages().clear();
  // The call returns 0 although it also brings this computer up to date: the change asked for was
  // based on an old list. Asking again, as done below, succeeds.
  EXPECT_EQ(CheckCounters(nullptr, 16, 689), 0);
  ASSERT_EQ(shownMessages().size(), 1u);
  EXPECT_EQ(shownMessages()[0].caption, "Polices PCL");
  // The literal is split after \xe9 because a hex escape takes in every hex digit that follows,
  // and the next letter is an e. Searching backwards from position 0 makes this a test of the
  // beginning of the text.
  EXPECT_EQ(shownMessages()[0].text.rfind("Demande de modification refus\xe9"
                                          "e.",
                                          0),
            0u);
  EXPECT_EQ(printerText("PCLFontDisk_List"), "3000;");
  EXPECT_EQ(printerDword("PCLFontDisk_ChangeCounter"), 1u);
  EXPECT_TRUE(std::filesystem::exists(other.dataFile(DB_FOLDER_FONTS_PCL_DISK, "FONT.PFM")));
  const auto value = printerBinary("PCLFontDisk_3000");
  // The 34 characters are 2 for the flags, 9 for the metric name with its comma, 22 for the
  // description and 1 for the semicolon. The value is read as binary and only this leading text is
  // compared.
  EXPECT_EQ(std::string(value.begin(), value.begin() + 34), "0,FONT.PFM,Brush 10pt - brush.sfp;");
  EXPECT_EQ(CheckCounters(nullptr, 16, 689), 1);
  // The synchronisation took the whole file, macros too.
  EXPECT_EQ(printerText("MacroDisk_3000"), "0,LOGO,LOGO");
  EXPECT_EQ(CheckCounters(nullptr, 32, 696), 1);

  // B deletes the font; A, now stale, refuses and loses the font from its list.
  ASSERT_EQ(UpdateInfoFont(kPrinter, "", &font, nullptr, 512), 1);
  EXPECT_EQ(ini("Fonts", "3000"), "");
  EXPECT_EQ(ini("Fonts", "ChangeCounter"), "2");
  joinShare(*host_);
  EXPECT_EQ(CheckCounters(nullptr, 16, 690), 0);
  EXPECT_FALSE(printerValueExists("PCLFontDisk_3000"));
  EXPECT_EQ(printerText("PCLFontDisk_List"), "");
  EXPECT_EQ(printerDword("PCLFont_Number"), 0u);
  EXPECT_EQ(CheckCounters(nullptr, 16, 690), 1);
}

TEST_F(InfoFileTest, CounterWrapsAt32767) {
  WritePrivateProfileStringA("Fonts", "ChangeCounter", "32766", pri_.c_str());
  // The printer's counter is set to the same value as the file's, so that the two are in step
  // before the font is added. The next step would be 32767, which becomes 0 in both places.
  ASSERT_EQ(SetDiskChangeCounter(kPrinter, 16, 32766), 1);
  FontRecord font = diskFont(*host_, 3001, "F1.PFM");
  ASSERT_EQ(UpdateInfoFont(kPrinter, "", &font, nullptr, 256), 1);
  EXPECT_EQ(ini("Fonts", "ChangeCounter"), "0");
  EXPECT_EQ(printerDword("PCLFontDisk_ChangeCounter"), 0u);
}

TEST_F(InfoFileTest, FailedStoreLeavesTheFileAlone) {
  // No metric file: the store fails, the shared list and counters stay.
  FontRecord font = makeFontRecord(3000, 2, "NONE.PFM", "Desc");
  // The entry has to be stored on the printer before the file is touched. In the other order, a
  // failure would announce to the other computers a font that this one could not store.
  EXPECT_EQ(UpdateInfoFont(kPrinter, "", &font, nullptr, 256), 0);
  EXPECT_EQ(ini("Fonts", "3000"), "");
  EXPECT_EQ(ini("Fonts", "ChangeCounter"), "0");
}

TEST_F(InfoFileTest, ChangeKeepsTheOldEntryUntilTheNewOneIsStored) {
  FontRecord font = diskFont(*host_, 3000, "FONT.PFM");
  ASSERT_EQ(UpdateInfoFont(kPrinter, "", &font, nullptr, 256), 1);
  // No metric file GONE.PFM exists, so storing the new entry fails after the change has been asked
  // for. The old id must then still stand both on the printer and in the file.
  FontRecord moved = makeFontRecord(3005, 2, "GONE.PFM", "Brush 10pt - brush.sfp");
  EXPECT_EQ(UpdateInfoFont(kPrinter, "", &font, &moved, 1024), 0);
  EXPECT_EQ(printerText("PCLFontDisk_List"), "3000;");
  EXPECT_EQ(ini("Fonts", "3000"), "0,FONT.PFM,Brush 10pt - brush.sfp");
  // The new entry uses the metric file of the old one, so that file must still be there when the
  // new entry is stored; a font without its metric file is not accepted.
  moved = makeFontRecord(3005, 2, "FONT.PFM", "Brush 10pt - brush.sfp");
  ASSERT_EQ(UpdateInfoFont(kPrinter, "", &font, &moved, 1024), 1);
  EXPECT_EQ(printerText("PCLFontDisk_List"), "3005;");
  EXPECT_EQ(ini("Fonts", "3000"), "");
  EXPECT_EQ(ini("Fonts", "3005"), "0,FONT.PFM,Brush 10pt - brush.sfp");
}

TEST_F(InfoFileTest, EntriesThatCouldEscapeOrOverflowAreNotTaken) {
  writeMetricFile(DB_FOLDER_FONTS_PCL_DISK, "OK.PFM", "Ok");
  // Ids 1000 and 9999 name a metric file that does exist, so it is their ids that keep them out.
  // Entry 3001 is dropped for the folder steps in its metric name, and the second macro for the
  // quotation mark in its name.
  writeFile(priNative_,
            "[Fonts]\nChangeCounter=4\n3000=0,OK.PFM,Fine\n3001=0,..\\..\\OK.PFM,Climbs\n"
            "1000=0,OK.PFM,Host id\n9999=0,OK.PFM,Too far\n[Macros]\nChangeCounter=2\n"
            "3000=0,LOGO,LOGO\n3001=0,A\"B,x\n");
  ASSERT_EQ(SyncFromInfoFile(kPrinter), 1);
  EXPECT_EQ(printerText("PCLFontDisk_List"), "3000;");
  EXPECT_EQ(printerText("MacroDisk_List"), "3000;");
  // The counters are taken over even though entries were dropped. This computer therefore counts
  // as up to date and does not refuse the next change because of them.
  EXPECT_EQ(printerDword("PCLFontDisk_ChangeCounter"), 4u);
  EXPECT_EQ(printerDword("MacroDisk_ChangeCounter"), 2u);
}

TEST_F(InfoFileTest, WithoutRightsOrFileNothingIsSynchronised) {
  writeMetricFile(DB_FOLDER_FONTS_PCL_DISK, "OK.PFM", "Ok");
  writeFile(priNative_, "[Fonts]\nChangeCounter=1\n3000=0,OK.PFM,Fine\n");
  startSession(55, 0x40 | 0x10);
  EXPECT_EQ(SyncFromInfoFile(kPrinter), 0);
  EXPECT_FALSE(printerValueExists("PCLFontDisk_List"));
  startSession(55, 0x0E);
  // Outside shared mode there is nothing to do, which counts as success; the missing list shows
  // that the file was not taken over.
  EXPECT_EQ(SyncFromInfoFile(kPrinter), 1);
  EXPECT_FALSE(printerValueExists("PCLFontDisk_List"));

  // A missing file: a warning, and every shared operation fails.
  startSession(55, kShared);
  std::filesystem::remove(priNative_);
  shownMessages().clear();
  FontRecord font = makeFontRecord(3000, 2, "OK.PFM", "Fine");
  // The metric file is present and the rights are there, so the missing information file is the
  // one cause of the failure.
  EXPECT_EQ(UpdateInfoFont(kPrinter, "", &font, nullptr, 256), 0);
  ASSERT_FALSE(shownMessages().empty());
  EXPECT_EQ(shownMessages()[0].text, "Cannot open file: " + pri_);
  EXPECT_EQ(shownMessages()[0].caption, "Printer Information File");
  EXPECT_FALSE(printerValueExists("PCLFontDisk_List"));
}

TEST_F(InfoFileTest, HostItemsAndMarkersNeverTouchTheFile) {
  writeMetricFile(DB_FOLDER_FONTS_PCL, "H.PFM", "Host");
  // A font of type 1 belongs to this computer, not to the printer's disk. Its value is kept in the
  // host store, and the shared counter must still be 0 after the add, the marking and the delete
  // below.
  FontRecord font = makeFontRecord(1000, 1, "H.PFM", "C:\\f\\h.sfp");
  ASSERT_EQ(UpdateInfoFont(kPrinter, "", &font, nullptr, 256), 1);
  FontRecord resident = font;
  resident.flags = 4;
  // Action 4 rewrites the entry with the flags of the second record, so the stored text begins
  // with 4 instead of 0.
  ASSERT_EQ(UpdateInfoFont(kPrinter, "", &font, &resident, 4), 1);
  EXPECT_EQ(hostText(DB_STORE_HOST_FONTS, "PCLFontMem_1000"), "4,H.PFM,C:\\f\\h.sfp");
  // The record passed still has flags 0 while the stored entry has 4; the delete finds it all the
  // same.
  ASSERT_EQ(UpdateInfoFont(kPrinter, "", &font, nullptr, 2048), 1);
  EXPECT_FALSE(hostValueExists(DB_STORE_HOST_FONTS, "PCLFontMem_1000"));
  EXPECT_EQ(ini("Fonts", "ChangeCounter"), "0");
  // An unknown action code is refused with 0.
  EXPECT_EQ(UpdateInfoFont(kPrinter, "", &font, nullptr, 77), 0);
}

TEST_F(InfoFileTest, ConfigureChoosesTheFile) {
  // Another computer's entries in the file; this computer has an entry the file lost.
  writeMetricFile(DB_FOLDER_FONTS_PCL_DISK, "OLD.PFM", "Old");
  // Storing directly bypasses the file, which leaves id 3009 on this printer alone. Choosing the
  // file must remove it, because the printer's list is replaced and not merged.
  ASSERT_EQ(StoreFontInfo(kPrinter, "3009", "0,OLD.PFM,Old", 2, "OLD.PFM"), 1);
  // The new metric file is placed in the share only, so the copy expected in the data folder must
  // have been fetched from there.
  writeFile(share_ / "NEW.PFM", readFile(host_->dataFile(DB_FOLDER_FONTS_PCL_DISK, "OLD.PFM")));
  writeFile(priNative_, "[Fonts]\nChangeCounter=5\n3000=0,NEW.PFM,New\n");
  ASSERT_EQ(ApplyInfoFileChoice(nullptr, kPrinter, pri_.c_str()), 1);
  EXPECT_EQ(printerText("PCLFontDisk_List"), "3000;");
  EXPECT_EQ(printerDword("PCLFontDisk_ChangeCounter"), 5u);
  EXPECT_TRUE(std::filesystem::exists(host_->dataFile(DB_FOLDER_FONTS_PCL_DISK, "NEW.PFM")));
  // The chosen path is remembered in the macro store under the same "Global" name that joinShare
  // passes.
  EXPECT_EQ(hostText(DB_STORE_HOST_MACROS, "Global"), pri_);

  // A file that does not exist yet: asked first; Cancel keeps the dialog and changes nothing.
  const std::string fresh = pallux::fs::toWindows(share_ / "FRESH.PRI");
  // One Cancel (2) is queued and used up by the first call. The second call finds the queue empty
  // and gets the default answer 1, OK, so the file is created.
  messageAnswers() = {2};
  shownMessages().clear();
  EXPECT_EQ(ApplyInfoFileChoice(nullptr, kPrinter, fresh.c_str()), 0);
  ASSERT_EQ(shownMessages().size(), 1u);
  EXPECT_EQ(shownMessages()[0].text, "\x91" + fresh +
                                         "\x92 n'existe pas.\nVoulez-vous proc\xe9"
                                         "der \xe0 sa cr\xe9"
                                         "ation?");
  EXPECT_EQ(shownMessages()[0].caption, "Fichier d'informations d'imprimante");
  EXPECT_FALSE(std::filesystem::exists(share_ / "FRESH.PRI"));
  EXPECT_EQ(hostText(DB_STORE_HOST_MACROS, "Global"), pri_);
  ASSERT_EQ(ApplyInfoFileChoice(nullptr, kPrinter, fresh.c_str()), 1);
  EXPECT_TRUE(std::filesystem::exists(share_ / "FRESH.PRI"));
  EXPECT_EQ(hostText(DB_STORE_HOST_MACROS, "Global"), fresh);
  // The file just created lists no fonts, and taking it over empties the printer's list as well.
  EXPECT_EQ(printerText("PCLFontDisk_List"), "");

  // Without change rights a new file cannot be made.
  startSession(55, 0x40 | 0x10);
  shownMessages().clear();
  // The added letter gives a path that does not exist. Instead of the offer to create it, a
  // session without the 0x0E rights gets a request to pick another file.
  EXPECT_EQ(ApplyInfoFileChoice(nullptr, kPrinter, (pri_ + "X").c_str()), 0);
  ASSERT_EQ(shownMessages().size(), 1u);
  EXPECT_EQ(shownMessages()[0].text.rfind("S\xe9lectionnez un fichier", 0), 0u);

  // "Aucun": no file, no printer-disk lists.
  startSession(55, kShared);
  ASSERT_EQ(ApplyInfoFileChoice(nullptr, kPrinter, nullptr), 1);
  EXPECT_FALSE(hostValueExists(DB_STORE_HOST_MACROS, "Global"));
  EXPECT_FALSE(printerValueExists("PCLFontDisk_List"));
}

TEST_F(InfoFileTest, UpdateActionSynchronisesAndSaysSo) {
  writeMetricFile(DB_FOLDER_FONTS_PCL_DISK, "X.PFM", "X");
  // The local X.PFM serves as a source of valid metric bytes; under its new name the file exists
  // in the share alone.
  writeFile(share_ / "NEW.PFM", readFile(host_->dataFile(DB_FOLDER_FONTS_PCL_DISK, "X.PFM")));
  writeFile(priNative_, "[Fonts]\nChangeCounter=2\n3001=0,NEW.PFM,New\n");
  shownMessages().clear();
  ASSERT_EQ(UpdateFromInfoFile(nullptr, kPrinter, 16), 1);
  EXPECT_EQ(printerText("PCLFontDisk_List"), "3001;");
  ASSERT_EQ(shownMessages().size(), 1u);
  EXPECT_EQ(shownMessages()[0].text,
            "Mise \xe0 jour termin\xe9"
            "e");
  EXPECT_EQ(shownMessages()[0].caption, "Mise \xe0 jour");
}

TEST_F(InfoFileTest, SynchronisationFetchesMissingMetricFiles) {
  writeMetricFile(DB_FOLDER_FONTS_PCL_DISK, "TMP.PFM", "Shared");
  // Moving the file away, rather than copying it, leaves this computer without the metric file
  // that the entry names.
  std::filesystem::rename(host_->dataFile(DB_FOLDER_FONTS_PCL_DISK, "TMP.PFM"), share_ / "S.PFM");
  writeFile(priNative_, "[Fonts]\nChangeCounter=1\n3000=0,S.PFM,Shared\n");
  ASSERT_EQ(SyncFromInfoFile(kPrinter), 1);
  EXPECT_EQ(printerText("PCLFontDisk_List"), "3000;");
  EXPECT_TRUE(std::filesystem::exists(host_->dataFile(DB_FOLDER_FONTS_PCL_DISK, "S.PFM")));
}

TEST_F(InfoFileTest, IniEnumeration) {
  writeFile(priNative_, "[Fonts]\nChangeCounter=3\n3000=0,A.PFM,One\nEmpty=\n[None]\n");
  HANDLE e = InitEnumIniEntries(pri_.c_str(), "Fonts");
  ASSERT_NE(e, nullptr);
  char key[64];
  char value[256];
  std::vector<std::pair<std::string, std::string>> seen;
  while (EnumIniEntries(e, key, sizeof key, value, sizeof value)) seen.emplace_back(key, value);
  EndEnumIniEntries(e);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"ChangeCounter", "3"}, {"3000", "0,A.PFM,One"}, {"", ""}};
  // The line with an empty value comes back as a pair of empty strings and does not end the
  // enumeration. A caller must go by the return value, not by an empty key.
  EXPECT_EQ(seen, expected);
  e = InitEnumIniEntries(pri_.c_str(), "None");
  // A section that exists but has no entries still gives a handle, which has to be closed like any
  // other.
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(EnumIniEntries(e, key, sizeof key, value, sizeof value), 0);
  EndEnumIniEntries(e);
  EXPECT_EQ(EnumIniEntries(nullptr, key, sizeof key, value, sizeof value), 0);
  EXPECT_STREQ(key, "");
}

TEST_F(InfoFileTest, EntryParsers) {
  // In rows with ok 0 the remaining columns are not compared. The good rows show the tolerance of
  // the parser: "12x" gives 12, a known prefix before the digits is skipped, a space may follow
  // the flags instead of a comma, and a metric path is cut to its file name.
  struct Case {
    const char* key;
    const char* value;
    int ok, id, flags;
    const char* metric;
    const char* file;
  } fonts[] = {
      {"3000", "4,A.PFM,Desc text", 1, 3000, 4, "A.PFM", "Desc text"},
      {"12x", "0 B.PFM,C:\\x.sfp", 1, 12, 0, "B.PFM", "C:\\x.sfp"},
      {"x12", "0,B.PFM,C:\\x.sfp", 0, 0, 0, "", ""},
      {"PCLFontMem1002", "4,C:\\m\\C.PFM,F", 1, 1002, 4, "C.PFM", "F"},
      {"ChangeCounter", "7", 0, 0, 0, "", ""},
      {"3000", "4,A.PFM", 0, 0, 0, "", ""},
  };
  for (const Case& c : fonts) {
    FontRecord r{};
    // The parser takes a writable buffer, so it works on a copy and the table stays as it is.
    std::string value = c.value;
    ASSERT_EQ(ParseFontIniEntry(c.key, value.data(), &r), c.ok) << c.key;
    if (!c.ok) continue;
    EXPECT_EQ(r.id, c.id) << c.key;
    EXPECT_EQ(r.flags, c.flags) << c.key;
    EXPECT_STREQ(r.metricFile, c.metric) << c.key;
    EXPECT_STREQ(r.file, c.file) << c.key;
  }
  MacroRecord m{};
  std::string value = "4,A LONG MACRO NAME OVER,C:\\m\\f.pcl";
  ASSERT_EQ(ParseMacroIniEntry("MacroMem1001", value.data(), &m), 1);
  EXPECT_EQ(m.id, 1001);
  // The name is cut to 16 characters, and the file after the next comma is still read in full.
  EXPECT_STREQ(m.name, "A LONG MACRO NAM");
  EXPECT_STREQ(m.file, "C:\\m\\f.pcl");
  value = "3";
  EXPECT_EQ(ParseMacroIniEntry("ChangeCounter", value.data(), &m), 0);
  FontRecord cart{};
  ASSERT_EQ(ParseCartIniEntry("cartridge7", "C:\\carts\\TMS.CRT", &cart), 1);
  EXPECT_EQ(cart.id, 7);
  EXPECT_STREQ(cart.file, "C:\\carts\\TMS.CRT");
  // The metric field receives the bare file name, while the file field keeps the whole path.
  EXPECT_STREQ(cart.metricFile, "TMS.CRT");
  EXPECT_EQ(ParseCartIniEntry("Cart7", "x", &cart), 0);
}

}  // namespace
}  // namespace pallux::installers::testing
