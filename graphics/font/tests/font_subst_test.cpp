// The job's font substitution table: the built-in lists, the user's table in the printer data,
// malformed user entries, and the device context's table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/core/pdev.h"
#include "graphics/font/font_list.h"
#include "graphics/font/tests/font_fixture.h"
#include "platform/base/codepage.h"

namespace pallux::render::testing {
namespace {

// Checks how face names are mapped to positions in a printer's device font list. The fixture adds
// a printer called Office, loads the font list for a language word and builds a substitution table
// from it. The tests then compare the table's entries or look up single faces, where -1 means that
// no device font was found. Printer data must be set before build is called, since it decides
// which table comes out.
struct TableDeleter {
  void operator()(FontSubstTable* table) const { FontSubstFreeTable(table); }
};
using Table = std::unique_ptr<FontSubstTable, TableDeleter>;

struct Entry {
  std::string face;
  std::int32_t deviceFont;
  bool operator==(const Entry&) const = default;
};
// GoogleTest finds this by its name and argument type, so a failed comparison of vectors shows
// faces and numbers instead of raw bytes.
void PrintTo(const Entry& e, std::ostream* os) {
  *os << "{" << e.face << ", " << e.deviceFont << "}";
}

// Keeps the table's order, so a test that compares the result directly checks the order too.
std::vector<Entry> entriesOf(const FontSubstTable* table) {
  std::vector<Entry> out;
  for (DWORD i = 0; i < table->count; ++i)
    out.push_back({table->entries[i].face, table->entries[i].deviceFont});
  return out;
}

class FontSubstTest : public FontTest {
 protected:
  void SetUp() override {
    FontTest::SetUp();
    printer_ = addFontPrinter("Office");
  }
  DeviceFontList* listFor(WORD pdl) {
    DevmodeFull settings = settingsFor(pdl);
    return DeviceFontListLoad(printer_, "Office", model(), &settings);
  }
  // Loads the font list and builds the table again on each call, so a test can change the printer
  // data between two calls and see the effect.
  Table build(WORD pdl, int force = 0) {
    return Table(FontSubstBuildTable(printer_, "Office", pdl, listFor(pdl), force));
  }
  HANDLE printer_ = nullptr;
};

// The PostScript list of the test model: ITC Bookman, Courier, Helvetica, Times.
TEST_F(FontSubstTest, PostScriptBuiltInListKeepsTheFacesTheListHolds) {
  Table table = build(kPdlWordPs);
  ASSERT_NE(table, nullptr);
  // The numbers are positions in the model's list, counted from 0: Helvetica is third, so Arial
  // gets 2. Built-in pairs whose family the model lacks leave no entry at all, unlike user
  // entries, which are kept with -1.
  EXPECT_EQ(entriesOf(table.get()),
            (std::vector<Entry>{{"Arial", 2},
                                {"Bookman Old Style", 0},  // through the Bookman family name
                                {"Courier New", 1},
                                {"Times New Roman", 3}}));
  EXPECT_STREQ(table->printerName, "Office");
  EXPECT_EQ(table->pdl, kPdlWordPs);
  EXPECT_EQ(FontSubstLookup("Courier New", table.get()), 1);
  EXPECT_EQ(FontSubstLookup("courier new", table.get()), -1);  // exact comparison
  EXPECT_EQ(FontSubstLookup("Garamond", table.get()), -1);
}

TEST_F(FontSubstTest, PclBuiltInListDependsOnTheLanguageWord) {
  struct Row {
    const char* name;
    WORD pdl;
    std::vector<Entry> entries;
  };
  // 0x008C is 0x0084 with bit 0x0008 added, so the first and last rows differ in that bit alone.
  const Row rows[] = {
      {"PCL5 with scalable fonts", 0x008C, {{"Courier New", 0}}},
      {"PCL XL", 0x4000, {{"Courier New", 0}}},
      {"PCL5 without bit 0x0008", 0x0084, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Table table = build(row.pdl);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(entriesOf(table.get()), row.entries);
  }
  // The list for 0x0084 isn't empty: it holds one pair whose family matches no font of the model.
  // That is why the last row above gives a table with no entries and not a null table.
  EXPECT_EQ(FontSubstBuiltInList(0x0084).count, 1u);
  EXPECT_STREQ(FontSubstBuiltInList(0x0084).pairs[0].deviceFamily, "bogus");
  EXPECT_EQ(FontSubstBuiltInList(kPdlWordPs).count, 14u);
  EXPECT_EQ(FontSubstBuiltInList(0x008C).count, 9u);
}

TEST_F(FontSubstTest, UserTableFromThePrinterData) {
  setString(printer_, "FontSubstitutionPS", "Accessed", "TRUE");
  setString(printer_, "FontSubstitutionPS", "1", "Arial,Helvetica");
  // An unknown device family doesn't drop the entry: Wingdings stays in the table with -1.
  setString(printer_, "FontSubstitutionPS", "2", "Wingdings,Nowhere");
  // Value names needn't be consecutive, the family is matched without regard to case, and text
  // after a second comma is ignored, so Georgia gets Times at 3.
  setString(printer_, "FontSubstitutionPS", "30", "Georgia,times,extra");
  // Malformed entries are left out.
  setString(printer_, "FontSubstitutionPS", "x4", "Verdana,Helvetica");
  setString(printer_, "FontSubstitutionPS", "5", "Tahoma");
  setString(printer_, "FontSubstitutionPS", "6", "Accessed,Times");
  setString(printer_, "FontSubstitutionPS", "7", "");
  setDword(printer_, "FontSubstitutionPS", "8", 12);  // not text
  // Another language's section is not read.
  setString(printer_, "FontSubstitutionPCL", "1", "Arial,Courier");

  Table table = build(kPdlWordPs);
  ASSERT_NE(table, nullptr);
  std::vector<Entry> entries = entriesOf(table.get());
  // Sorted by face so that the test doesn't depend on the order in which the printer data is
  // enumerated.
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.face < b.face; });
  EXPECT_EQ(entries, (std::vector<Entry>{{"Arial", 2}, {"Georgia", 3}, {"Wingdings", -1}}));
  EXPECT_EQ(FontSubstLookup("Arial", table.get()), 2);
  EXPECT_EQ(FontSubstLookup("Courier New", table.get()), -1);  // the built-in list is not used

  // Forced, the built-in list is taken whatever the printer data says.
  Table forced = build(kPdlWordPs, 1);
  ASSERT_NE(forced, nullptr);
  EXPECT_EQ(FontSubstLookup("Courier New", forced.get()), 1);
}

TEST_F(FontSubstTest, AccessedMustReadTrue) {
  setString(printer_, "FontSubstitutionPS", "1", "Arial,Times");
  // Only the exact text TRUE switches to the user's table; lower case, a trailing space and empty
  // text don't. The user's entry would give Times at 3, so a 2 below proves that the built-in list
  // was used.
  for (const char* accessed : {"true", "TRUE ", "FALSE", ""}) {
    SCOPED_TRACE(accessed);
    setString(printer_, "FontSubstitutionPS", "Accessed", accessed);
    Table table = build(kPdlWordPs);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(FontSubstLookup("Arial", table.get()), 2);  // built-in Helvetica
  }
  setString(printer_, "FontSubstitutionPS", "Accessed", "TRUE");
  Table table = build(kPdlWordPs);
  EXPECT_EQ(FontSubstLookup("Arial", table.get()), 3);

  // A user table with no entries replaces the built-in list all the same.
  setString(printer_, "FontSubstitutionPCL", "Accessed", "TRUE");
  // The PCL section holds nothing but Accessed. Falling back to the built-in list would have given
  // Courier New, so a count of 0 tells the two apart.
  Table empty = build(kPdlWordPcl);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->count, 0u);
}

TEST_F(FontSubstTest, ParseEntry) {
  DeviceFontList* list = listFor(kPdlWordPs);
  struct Row {
    const char* valueName;
    const char* text;
    int result;
    std::string face;
    std::int32_t deviceFont;
  };
  // The face is cut to 199 characters, yet the family after the comma is still found, so the cut
  // doesn't shift the parsing. The string must outlive the rows, which keep just a pointer to its
  // text.
  const std::string longText = std::string(250, 'F') + ",Courier";
  // The value name is judged by its first character: "9x" passes, while "A1" and an empty name are
  // refused. The text needs a comma and a face that is neither empty nor "Accessed".
  const Row rows[] = {
      {"1", "Arial,Helvetica", 1, "Arial", 2},
      {"9x", "Times New Roman,TIMES", 1, "Times New Roman", 3},
      {"2", "Symbol,Nowhere", 1, "Symbol", -1},
      {"3", longText.c_str(), 1, std::string(199, 'F'), 1},
      {"A1", "Arial,Helvetica", 0, "", -1},
      {"", "Arial,Helvetica", 0, "", -1},
      {"4", "Arial", 0, "", -1},
      {"5", "Accessed,Helvetica", 0, "", -1},
      {"6", ",,,", 0, "", -1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.valueName) + " = " + row.text);
    FontSubstEntry entry;
    EXPECT_EQ(FontSubstParseEntry(row.valueName, row.text, list, &entry), row.result);
    // For a refused entry only the return value is checked; the face and number in those rows are
    // fillers.
    if (row.result == 1) {
      EXPECT_EQ(std::string(entry.face), row.face);
      EXPECT_EQ(entry.deviceFont, row.deviceFont);
    }
  }
}

TEST_F(FontSubstTest, FindByFamilyNameIgnoresCase) {
  DeviceFontList* list = listFor(kPdlWordPs);
  EXPECT_EQ(DeviceFontFindByName("helvetica", list), 2);
  // 0 is a valid position, so callers have to compare with -1 and not test for zero.
  EXPECT_EQ(DeviceFontFindByName("ITC BOOKMAN", list), 0);
  EXPECT_EQ(DeviceFontFindByName("Helv", list), -1);  // an alias, not the family name
  EXPECT_EQ(DeviceFontFindByName("Helvetica", nullptr), -1);
  EXPECT_EQ(DeviceFontFindByName(nullptr, list), -1);
}

TEST_F(FontSubstTest, JapaneseFacesInCodePage932) {
  // The ANSI code page outlives the test, and a failed ASSERT returns early. The destructor sets
  // 1252 again on either path, so later tests don't run in 932.
  struct RestoreCodePage {
    ~RestoreCodePage() { base::setAnsiCodePage(1252); }
  } restore;
  ASSERT_TRUE(base::setAnsiCodePage(932));
  RecordSpec gothic;
  gothic.face = "\x83\x53\x83\x56\x83\x62\x83\x4E";  // ゴシック
  gothic.charSetClass = 5;
  addHostFont(printer_, "PCLFont", "1200", gothic, "C:\\gothic.sfp");
  setHostDword(printer_, "PCLFont_Number", 1);
  setHostString(printer_, "PCLFont_List", "1200;");
  Table table = build(kPdlWordPcl);
  ASSERT_NE(table, nullptr);
  // The added font follows the model's own Courier, which keeps position 0, so the Gothic face
  // gets 1. With a leading "@" the name is a different one to the exact comparison and isn't
  // found.
  EXPECT_EQ(FontSubstLookup("\x82\x6C\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4E", table.get()),
            1);  // ＭＳ ゴシック
  EXPECT_EQ(FontSubstLookup("@\x82\x6C\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4E", table.get()),
            -1);
  EXPECT_EQ(FontSubstLookup("Courier New", table.get()), 0);
}

TEST_F(FontSubstTest, DeviceContextTable) {
  PDEV* pdev = PdevAlloc();
  ASSERT_NE(pdev, nullptr);
  // The device context is filled by hand here. Printer, name, model and settings must be in place
  // before the fonts are loaded, and the fonts before the table is built.
  pdev->printer = printer_;
  std::snprintf(pdev->printerName, sizeof pdev->printerName, "%s", "Office");
  pdev->model = models_.back();
  pdev->settings.priv.PdlWord = kPdlWordPs;
  pdev->settings.pub.dmPrintQuality = 600;
  ASSERT_EQ(PdevLoadDeviceFonts(pdev), 1);
  ASSERT_NE(pdev->deviceFontList, nullptr);
  EXPECT_EQ(pdev->fonts.deviceFontCount, 4u);
  // Loading the fonts doesn't create the table; that takes the separate call below.
  EXPECT_EQ(PdevFontSubstTable(pdev), nullptr);
  ASSERT_EQ(FontSubstBuildTable(pdev), 1);
  ASSERT_NE(PdevFontSubstTable(pdev), nullptr);
  EXPECT_EQ(FontSubstLookup("Times New Roman", PdevFontSubstTable(pdev)), 3);
  // This overload also clears the device context's pointer, so the table reads as null afterwards.
  FontSubstFreeTable(pdev);
  EXPECT_EQ(PdevFontSubstTable(pdev), nullptr);
  PdevFree(pdev);
}

}  // namespace
}  // namespace pallux::render::testing
