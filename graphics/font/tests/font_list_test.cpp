// The device font list: resident fonts from the model resource library, host and disk fonts
// from the installed-item values, and the process-wide cache.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "graphics/font/font_list.h"
#include "graphics/font/tests/font_fixture.h"

namespace pallux::render::testing {
namespace {

// Loads device font lists through the process-wide cache and checks which fonts get in, in what
// order and with what attributes. Each test adds a printer with a model text, stores
// installed-item values in the host store or the printer data, then loads by printer name and page
// language. Resident fonts come first, then the installed ones. The cache owns the lists, so a
// pointer must not be used after DeviceFontListFree, and a value stored after a load stays unseen
// until the list is freed and built again.
constexpr WORD kPs = kPdlWordPs;
constexpr WORD kPcl = kPdlWordPcl;
constexpr WORD kXl = kPdlWordPclXl;

class DeviceFontListTest : public FontTest {
 protected:
  // The model passed on is the one of the printer added last, so addFontPrinter must run before
  // this. The default flags of zero put no limit on PCL host fonts.
  DeviceFontList* loadList(HANDLE printer, const std::string& name, WORD pdl, short quality = 600,
                           DWORD jobFlags = 0, BYTE bindFlags = 0) {
    DevmodeFull settings = settingsFor(pdl, quality);
    settings.priv.JobFlags = jobFlags;
    settings.priv.BindFlags = bindFlags;
    return DeviceFontListLoad(printer, name.c_str(), model(), &settings);
  }

  // The names keep the list's order, so comparing the result checks the sorting as well as the
  // contents. The list must not be null.
  static std::vector<std::string> families(const DeviceFontList* list) {
    std::vector<std::string> out;
    for (DWORD i = 0; i < list->count; ++i) out.push_back(familyOf(list->fonts[i]));
    return out;
  }
};

// Sorting ignores case: courier stands between Broken and Helvetica. The family shown comes from
// the record and its aliases, not from the model text, so courier appears as Courier and Bookman
// as ITC Bookman.
TEST_F(DeviceFontListTest, ResidentFontsInNameOrderFromTheResourceLibrary) {
  HANDLE printer = addFontPrinter("Office");
  DeviceFontList* list = loadList(printer, "Office", kPs);
  ASSERT_NE(list, nullptr);
  // Bookman, Broken (resource too short), courier, Helvetica, Missing (no resource), Times.
  EXPECT_EQ(families(list),
            (std::vector<std::string>{"ITC Bookman", "Courier", "Helvetica", "Times"}));
  for (DWORD i = 0; i < list->count; ++i) {
    const DeviceFont& font = list->fonts[i];
    EXPECT_EQ(font.kind, kDeviceFontModel);
    EXPECT_EQ(font.residency, kResidencyNotResident);
    EXPECT_EQ(font.id, 0);
    EXPECT_STREQ(font.text, "");
    EXPECT_EQ(font.metrics->ptlAspect.x, 600);  // resident fonts are built for 600 dpi
  }
  EXPECT_STREQ(list->printerName, "Office");
  EXPECT_EQ(list->pdl, kPs);
}

TEST_F(DeviceFontListTest, PclXlTakesOnlyResidentFontsAndNeedsNoModelName) {
  // Of the three entries, 310 drops out because the library has no resource for it and 301 because
  // it is a PostScript font, which leaves 311.
  HANDLE printer = addFontPrinter("Xl",
                                  "[General]\nModelDLL=PXTFONT.DLL\n[Fonts]\n"
                                  "310=CG Times,Regular,0,CGT,2\n311=Courier,Regular,0,COURP,2\n"
                                  "301=Times,Roman,0,TIMESR,1\n");
  // Installed PCL fonts are not offered to PCL XL jobs.
  setPrinterBlob(printer, "PCLFontDisk", "1",
                 fontValue("0,A.PFM,Disk font", BuildRecord(RecordSpec{})));
  setString(printer, "PCLFontDisk", "List", "1;");
  // The count for the disk fonts is stored under PCLFont, while their list and values are under
  // PCLFontDisk.
  setDword(printer, "PCLFont", "Number", 1);
  DeviceFontList* list = loadList(printer, "Xl", kXl);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(families(list), std::vector<std::string>{"Courier"});
  // PostScript and PCL need the model name for the host section.
  EXPECT_EQ(loadList(printer, "Xl", kPs), nullptr);
  EXPECT_EQ(loadList(printer, "Xl", kPcl), nullptr);
}

// The model text names a font but no ModelDLL, so there is no library to take the record from.
// Null is returned for the load that fails; the entry it leaves behind is what later loads get,
// with a count of zero.
TEST_F(DeviceFontListTest, FailedBuildLeavesAnEmptyEntry) {
  HANDLE printer = addFontPrinter("NoLib",
                                  "[General]\nModelName=PX-T1\n[Fonts]\n"
                                  "301=Times,Roman,0,TIMESR,1\n");
  EXPECT_EQ(loadList(printer, "NoLib", kPs), nullptr);
  int found = 0;
  // Find makes an entry when there is none, so a non-null pointer proves nothing by itself. Only
  // found tells that the failed load left this one.
  DeviceFontList* entry = DeviceFontListFind("NoLib", kPs, &found);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(found, 1);
  EXPECT_EQ(entry->count, 0u);
  // Until the entry is freed, later loads get it unchanged.
  EXPECT_EQ(loadList(printer, "NoLib", kPs), entry);
}

TEST_F(DeviceFontListTest, NoFontsGiveAnEmptyList) {
  // With no font entries there is nothing to look up, so the absent ModelDLL is no failure here,
  // unlike in the test before.
  HANDLE printer = addFontPrinter("Bare", "[General]\nModelName=PX-T1\n");
  DeviceFontList* list = loadList(printer, "Bare", kPcl);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->count, 0u);
}

TEST_F(DeviceFontListTest, AnIdCountsOnlyWithItsSemicolon) {
  HANDLE printer = addFontPrinter("Host");
  RecordSpec garamond;
  garamond.face = "Garamond";
  RecordSpec optima;
  optima.face = "Optima";
  addHostFont(printer, "PSFont", "1001", garamond, "C:\\$pDriver\\Fonts\\PS\\GARA.PFM");
  addHostFont(printer, "PSFont", "1002", optima, "C:\\$pDriver\\Fonts\\PS\\OPTI.PFM");
  // The count is 2 for both loads, so it has room for both fonts; only the missing semicolon after
  // 1002 keeps Optima out of the first list.
  setHostDword(printer, "PSFont_Number", 2);

  setHostString(printer, "PSFont_List", "1001;1002");
  DeviceFontList* list = loadList(printer, "Host", kPs, 300);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->count, 5u);  // four resident fonts, then the host font
  const DeviceFont& host = list->fonts[4];
  EXPECT_EQ(familyOf(host), "Garamond");
  EXPECT_EQ(host.kind, kDeviceFontHost);
  EXPECT_EQ(host.residency, kResidencyNotResident);
  EXPECT_EQ(host.id, 1001);
  EXPECT_STREQ(host.text, "C:\\$pDriver\\Fonts\\PS\\GARA.PFM");
  EXPECT_EQ(host.metrics->ptlAspect.x, 300);  // the settings' print quality

  // Without this the next load would return the cached list and never read the new List value.
  DeviceFontListFree("Host", kPs);
  setHostString(printer, "PSFont_List", "1001;1002;");
  list = loadList(printer, "Host", kPs);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->count, 6u);
  EXPECT_EQ(familyOf(list->fonts[5]), "Optima");
  EXPECT_EQ(list->fonts[5].id, 1002);
}

TEST_F(DeviceFontListTest, HostPclFontResidency) {
  struct Row {
    const char* name;
    bool marker;
    DWORD jobFlags;
    BYTE bindFlags;
    bool kept;
    WORD residency;
  };
  // A font is dropped only when the marker is missing, 0x100 is set in the job flags and 0x40 is
  // clear in the bind flags. The last row sets the other bits: 0xFF lacks 0x100 and 0xBF lacks
  // 0x40, so it acts like plain settings.
  const Row rows[] = {
      {"marker, plain settings", true, 0, 0, true, kResidencyResident},
      {"marker, resident-only job", true, 0x100, 0, true, kResidencyResident},
      {"marker, both bits", true, 0x100, 0x40, true, kResidencyResident},
      {"no marker, plain settings", false, 0, 0, true, kResidencyNotResident},
      {"no marker, resident-only job", false, 0x100, 0, false, 0},
      {"no marker, resident-only job with host fonts", false, 0x100, 0x40, true,
       kResidencyNotResident},
      {"no marker, other bits", false, 0xFF, 0xBF, true, kResidencyNotResident},
  };
  HANDLE printer = addFontPrinter("Pcl");
  RecordSpec univers;
  univers.face = "Univers";
  univers.flags = 0x40;
  addHostFont(printer, "PCLFont", "1003", univers, "C:\\$pDriver\\Fonts\\PCL\\UNIV.SFP");
  setHostDword(printer, "PCLFont_Number", 1);
  setHostString(printer, "PCLFont_List", "1003;");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The flags are not part of the cache key, so without this each row would get the list built
    // for the first one.
    DeviceFontListFree(nullptr, 0);
    // The marker holds text without a record: its presence is what counts, and the metrics come
    // from the PCLFont value.
    if (row.marker) setHostString(printer, "PCLFontMem_1003", "0,FONT1003.PFM,C:\\x");
    DeviceFontList* list = loadList(printer, "Pcl", kPcl, 600, row.jobFlags, row.bindFlags);
    ASSERT_NE(list, nullptr);
    // The PCL resident font (311) comes first.
    ASSERT_EQ(list->count, row.kept ? 2u : 1u);
    if (row.kept) {
      EXPECT_EQ(familyOf(list->fonts[1]), "Univers");
      EXPECT_EQ(list->fonts[1].residency, row.residency);
    }
    // The marker outlives the list in the store, so it has to go before a row that expects none.
    if (row.marker) {
      auto del =
          reinterpret_cast<PFN_DBDeleteData>(GetProcAddress(CfgStore()->module, "DBDeleteData"));
      ASSERT_EQ(del(printer, DB_STORE_HOST_FONTS, kHostSection, "PCLFontMem_1003"), 0u);
    }
  }
}

TEST_F(DeviceFontListTest, DiskFontsFromThePrinterData) {
  HANDLE printer = addFontPrinter("Disk");
  RecordSpec antique;
  antique.face = "Antique Olive";
  // The blob ends up under the name PCLFontDisk_2001. Its third field is kept with its spaces and
  // hyphen, because only a comma ends it.
  setPrinterBlob(printer, "PCLFontDisk", "2001",
                 fontValue("0,ANTI.PFM,Antique Olive 12 Bold - anti.sfp", BuildRecord(antique)));
  setString(printer, "PCLFontDisk", "List", "2001;");
  setDword(printer, "PCLFont", "Number", 1);
  DeviceFontList* list = loadList(printer, "Disk", kPcl);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->count, 2u);
  const DeviceFont& disk = list->fonts[1];
  EXPECT_EQ(familyOf(disk), "Antique Olive");
  EXPECT_EQ(disk.kind, kDeviceFontDisk);
  EXPECT_EQ(disk.residency, kResidencyNotResident);
  EXPECT_EQ(disk.id, 2001);
  EXPECT_STREQ(disk.text, "Antique Olive 12 Bold - anti.sfp");
}

TEST_F(DeviceFontListTest, UnreadableEntriesAreLeftOut) {
  HANDLE printer = addFontPrinter("Bad");
  RecordSpec v2;
  v2.version = 2;
  setHostData(printer, "PSFont_1", fontValue("0,A.PFM,C:\\a.pfm", BuildRecord(v2)));
  std::vector<std::uint8_t> noSemicolon = {'0', ',', 'A'};
  setHostData(printer, "PSFont_2", noSemicolon);
  setHostData(printer, "PSFont_3", fontValue("0,A.PFM", BuildRecord(RecordSpec{})));
  std::vector<std::uint8_t> shortRecord = fontValue("0,A.PFM,C:\\a.pfm", BuildRecord(RecordSpec{}));
  // One byte less than the 689 a record must have.
  shortRecord.pop_back();
  setHostData(printer, "PSFont_4", shortRecord);
  RecordSpec good;
  good.face = "Good";
  addHostFont(printer, "PSFont", "5", good, "C:\\good.pfm");
  setHostDword(printer, "PSFont_Number", 6);
  // The good font stands last, so it shows up only if a bad entry is skipped instead of ending the
  // walk. The count of 6 covers all the ids, so none is lost for want of room.
  setHostString(printer, "PSFont_List", "1;2;3;4;6;5;");  // 6 has no value
  DeviceFontList* list = loadList(printer, "Bad", kPs);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->count, 5u);
  EXPECT_EQ(familyOf(list->fonts[4]), "Good");
}

// Both sources share the room: one host font and one disk font counted make two places. The host
// ids 1 and 2 take both, so host id 3 and the readable disk font 7 find none left.
TEST_F(DeviceFontListTest, IdsBeyondTheStoredCountsAreLeftOut) {
  // The counts size the list: a list holding more ids than counted fills what was made.
  HANDLE printer = addFontPrinter("Over", "[General]\nModelName=PX-T1\nModelDLL=PXTFONT.DLL\n");
  for (const char* id : {"1", "2", "3"}) {
    RecordSpec spec;
    spec.face = std::string("Font") + id;
    addHostFont(printer, "PCLFont", id, spec, "C:\\f.sfp");
  }
  setHostDword(printer, "PCLFont_Number", 1);
  setHostString(printer, "PCLFont_List", "1;2;3;");
  setString(printer, "PCLFontDisk", "List", "7;8;");
  setPrinterBlob(printer, "PCLFontDisk", "7",
                 fontValue("0,B.PFM,Disk 7", BuildRecord(RecordSpec{})));
  setDword(printer, "PCLFont", "Number", 1);
  DeviceFontList* list = loadList(printer, "Over", kPcl);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->count, 2u);
  EXPECT_EQ(familyOf(list->fonts[0]), "Font1");
  EXPECT_EQ(familyOf(list->fonts[1]), "Font2");
}

TEST_F(DeviceFontListTest, CacheKeepsOneListPerNameAndLanguage) {
  HANDLE printer = addFontPrinter("Cache");
  DeviceFontList* ps = loadList(printer, "Cache", kPs);
  ASSERT_NE(ps, nullptr);
  // Copied because ps is freed further down, while the count is still needed for the comparison
  // with the new list.
  const DWORD before = ps->count;
  // A font installed meanwhile shows only after the list is freed and loaded again.
  RecordSpec late;
  late.face = "Late";
  addHostFont(printer, "PSFont", "9", late, "C:\\late.pfm");
  setHostDword(printer, "PSFont_Number", 1);
  setHostString(printer, "PSFont_List", "9;");
  EXPECT_EQ(loadList(printer, "Cache", kPs), ps);
  EXPECT_EQ(ps->count, before);

  DeviceFontList* pcl = loadList(printer, "Cache", kPcl);
  ASSERT_NE(pcl, nullptr);
  EXPECT_NE(pcl, ps);
  int found = 0;
  EXPECT_EQ(DeviceFontListFind("Cache", kPs, &found), ps);
  EXPECT_EQ(found, 1);
  EXPECT_EQ(DeviceFontListFind("cache", kPs, &found), DeviceFontListFind("cache", kPs, nullptr));
  EXPECT_EQ(found, 1);  // the first call made it; names compare exactly

  // Frees the PostScript list alone; the PCL list under the same name must keep its address.
  DeviceFontListFree("Cache", kPs);
  EXPECT_EQ(DeviceFontListFind("Cache", kPcl, &found), pcl);
  EXPECT_EQ(found, 1);
  DeviceFontList* again = loadList(printer, "Cache", kPs);
  ASSERT_NE(again, nullptr);
  // The host font is appended after the resident ones, so the old count is also its index.
  EXPECT_EQ(again->count, before + 1);
  EXPECT_EQ(familyOf(again->fonts[before]), "Late");

  // A null name drops the lists of all printers and languages.
  DeviceFontListFree(nullptr, 0);
  // Each probe works once, since Find makes the missing entry; a second call with the same key
  // would report it as found.
  DeviceFontListFind("Cache", kPcl, &found);
  EXPECT_EQ(found, 0);
  DeviceFontListFind("Cache", kPs, &found);
  EXPECT_EQ(found, 0);
}

TEST_F(DeviceFontListTest, ConcurrentLoadsShareOneWholeList) {
  // The second context of a printer waits for the first one's build instead of reading a list
  // that is still being filled.
  HANDLE printer = addFontPrinter("Shared");
  constexpr int kThreads = 4;
  DeviceFontList* seen[kThreads] = {};
  DWORD counts[kThreads] = {};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      seen[i] = loadList(printer, "Shared", kPs);
      // Read in the thread, right after its own load. Reading after the join would hide a list
      // that was handed out half filled, as it would be complete by then.
      counts[i] = seen[i] != nullptr ? seen[i]->count : 0;
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int i = 0; i < kThreads; ++i) {
    EXPECT_NE(seen[i], nullptr);
    EXPECT_EQ(seen[i], seen[0]);
    EXPECT_EQ(counts[i], 4u);
  }
}

TEST_F(DeviceFontListTest, ReadEntryKeepsTheRecordAndSplitsTheText) {
  HANDLE printer = addFontPrinter("Read");
  RecordSpec semi;
  // With these values the record contains many bytes equal to the separator. The split must
  // therefore happen at the first semicolon of the value, and the record's length must not be
  // found by searching.
  semi.pointSize = ';';  // the record holds the separator byte
  semi.width = 0x3B3B;
  const std::vector<std::uint8_t> record = BuildRecord(semi);
  // The space ends the first field, 16, but not the third, so the path keeps its space. The text
  // after the third field is ignored.
  setHostData(printer, "PCLFont_42",
              fontValue("16 METRIC.PFM,C:\\Fonts\\My Font.sfp,extra", record));

  BYTE out[2048];
  DWORD length = 0;
  char third[64];
  ASSERT_EQ(FontListReadEntry(printer, kHostSection, "PCLFont", "42", out, sizeof out, &length,
                              third, sizeof third),
            1);
  ASSERT_EQ(length, 689u);
  EXPECT_EQ(std::memcmp(out, record.data(), 689), 0);
  EXPECT_STREQ(third, "C:\\Fonts\\My Font.sfp");

  // Room for seven characters and the closing zero: a longer field is cut to fit and the call
  // still succeeds.
  char small[8];
  ASSERT_EQ(FontListReadEntry(printer, kHostSection, "PCLFont", "42", out, sizeof out, &length,
                              small, sizeof small),
            1);
  EXPECT_STREQ(small, "C:\\Font");

  // Without a host section: printer data, section = prefix, key = id.
  setPrinterBlob(printer, "PCLFontDisk", "7", fontValue("0,B.PFM,Disk seven", record));
  ASSERT_EQ(FontListReadEntry(printer, nullptr, "PCLFontDisk", "7", out, sizeof out, &length, third,
                              sizeof third),
            1);
  EXPECT_STREQ(third, "Disk seven");
  EXPECT_EQ(FontListReadEntry(printer, nullptr, "PCLFontDisk", "8", out, sizeof out, &length, third,
                              sizeof third),
            0);

  // Fields missing before the ";".
  for (const char* text : {"", "0", "0,A.PFM", "0,A.PFM,", ",,,"}) {
    SCOPED_TRACE(text);
    // A whole record follows each text, so the refusal can come only from the fields. Delimiters
    // in a row are skipped as one, so the text of commas alone holds no field at all.
    setHostData(printer, "PCLFont_43", fontValue(text, record));
    EXPECT_EQ(FontListReadEntry(printer, kHostSection, "PCLFont", "43", out, sizeof out, &length,
                                third, sizeof third),
              0);
  }
}

}  // namespace
}  // namespace pallux::render::testing
