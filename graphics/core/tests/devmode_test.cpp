// Device settings: the private layout, defaults, the stored record that applies, the checking
// merge, staple replacement and the taking of settings for a device context.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "graphics/core/constraints.h"
#include "graphics/core/devmode.h"
#include "graphics/core/tests/core_fixture.h"
#include "platform/loader/module.h"
#include "platform/spooler/winspool.h"

namespace pallux::render {
namespace {

const WCHAR kName[] = u"Office";

class DevmodeTest : public testing::CoreTest {
 protected:
  // The handle is also kept in printer_, so a test can store printer data or default records after
  // the context is built. The country is picked up even then.
  DevmodeContext office(const char* model = "PX-5200") {
    HANDLE printer = addModelPrinter("Office", model);
    printer_ = printer;
    return context(printer, "Office");
  }
  // The record is always named "Office", even when the context belongs to "Prod" or "Desk".
  std::unique_ptr<DevmodeFull> defaults(const DevmodeContext& ctx) {
    auto d = std::make_unique<DevmodeFull>();
    EXPECT_EQ(DevmodeFillDefaults(ctx, kName, d.get()), 1);
    return d;
  }
  // Merges an application record made from the defaults by `change`.
  template <typename Change>
  std::unique_ptr<DevmodeFull> merged(const DevmodeContext& ctx, Change change) {
    // Base and application record start out equal, so a difference in the result comes from
    // `change` and from the checks of the merge.
    auto d = defaults(ctx);
    auto app = defaults(ctx);
    change(*app);
    // The first record is both the base and the place the result is written to.
    EXPECT_EQ(DevmodeMerge(ctx, d.get(), app.get(), sizeof(DevmodeFull)), 1);
    return d;
  }
  HANDLE printer_ = nullptr;
};

TEST(DevmodeLayout, FieldsLandAtTheirAbsoluteOffsets) {
  auto dm = std::make_unique<DevmodeFull>();
  std::memset(static_cast<void*>(dm.get()), 0, sizeof(DevmodeFull));
  // Four different bytes make the byte order visible: the lowest byte, 0x44, has to come first.
  dm->priv.PrivVersion = 0x11223344;
  dm->priv.PdlWord = 0x4000;
  dm->priv.UserPaperIndex = -2;
  dm->priv.PaperRanges[1].staple = 0x0102;
  dm->priv.MediaColorNames[99][0] = 'Z';
  const auto* bytes = reinterpret_cast<const unsigned char*>(dm.get());
  // The private part starts right behind the 220 bytes of the public one, so each offset below is
  // 220 plus the offset within the private part.
  EXPECT_EQ(bytes[220 + 0], 0x44);
  EXPECT_EQ(bytes[220 + 3], 0x11);
  EXPECT_EQ(bytes[220 + 15122], 0x00);
  EXPECT_EQ(bytes[220 + 15123], 0x40);
  // -2 is stored as FE FF FF FF, so the first and last byte show a four-byte signed field at 52 to
  // 55.
  EXPECT_EQ(bytes[220 + 52], 0xFE);
  EXPECT_EQ(bytes[220 + 55], 0xFF);
  // The ranges start at 72 and take 36 bytes each, with the staple 16 bytes in: entry 1 has it at
  // 72 + 36 + 16 = 124. The low byte of 0x0102 is 0x02.
  EXPECT_EQ(bytes[220 + 72 + 36 + 16], 0x02);
  // The last name starts at 16190 + 1584 = 17774 and takes 16 bytes, so it ends at 17790, two
  // bytes before the end of the private part.
  EXPECT_EQ(bytes[220 + 16190 + 16 * 99], 'Z');
  EXPECT_EQ(sizeof(DevmodeFull), 18012u);
}

TEST(DevmodeVersion, ProductVersionOfTheOwnModule) {
  char text[16];
  ASSERT_EQ(GetOwnProductVersion(nullptr, text, sizeof text), 1);  // this program's resource
  EXPECT_STREQ(text, "4.7.2");
  char small[3];
  ASSERT_EQ(GetOwnProductVersion(nullptr, small, sizeof small), 1);
  // A short buffer is no failure: the text is cut to two characters plus the terminator.
  EXPECT_STREQ(small, "4.");
  EXPECT_EQ(GetOwnProductVersion(nullptr, nullptr, 4), 0);
  // The major number goes into the high byte and the minor into the low one, so 4.7.2 gives 0x0407
  // and the 2 is dropped.
  EXPECT_EQ(DriverVersionOf(nullptr), 0x0407);
  HMODULE cfgstore = LoadLibraryA((pallux::testing::driverDir() / "cfgstore.so").c_str());
  ASSERT_NE(cfgstore, nullptr);
  EXPECT_EQ(GetOwnProductVersion(cfgstore, text, sizeof text), 0);  // no version resource
  EXPECT_EQ(DriverVersionOf(cfgstore), 0);
  FreeLibrary(cfgstore);
}

TEST_F(DevmodeTest, DefaultsOfAPclModel) {
  DevmodeContext ctx = office();
  auto d = defaults(ctx);
  const DEVMODEW& pub = d->pub;
  const DevmodePrivate& p = d->priv;
  EXPECT_EQ(pub.dmSpecVersion, 0x0400);
  EXPECT_EQ(pub.dmDriverVersion, 0x0407);
  EXPECT_EQ(pub.dmSize, 220);
  // 17792 is the whole record, 18012 bytes, less the public 220. DevmodeIsValid refuses a record
  // with another value here.
  EXPECT_EQ(pub.dmDriverExtra, 17792);
  EXPECT_EQ(pub.dmPaperSize, 1);  // no "INTL"/"iCountry": Letter
  // Public sizes are in tenths of a millimetre: 215.9 by 279.4 mm is Letter.
  EXPECT_EQ(pub.dmPaperWidth, 2159);
  EXPECT_EQ(pub.dmPaperLength, 2794);
  EXPECT_EQ(pub.dmPrintQuality, 600);
  EXPECT_EQ(pub.dmCollate, 1);
  EXPECT_EQ(pub.dmMediaType, 256u);
  EXPECT_EQ(pub.dmFormName[0], u'L');
  EXPECT_EQ(p.PrivVersion, 3u);
  EXPECT_EQ(p.PrivStamp, 12345);
  EXPECT_EQ(p.MediaColorCode, 1);
  EXPECT_EQ(p.PaperVariant, 0xFFFFu);
  EXPECT_EQ(p.PaperFeedEdge, 2u);
  EXPECT_EQ(p.NupCount, 1);
  EXPECT_EQ(p.reserved28, 1u);
  EXPECT_EQ(p.CollateFlag, 1u);
  // The custom size starts at the lower limits of the model's custom paper, 3937 by 5827.
  // MergeCustomPaper relies on the same index and limits.
  EXPECT_EQ(p.UserPaperIndex, 9);
  EXPECT_EQ(p.UserPaperUnit, 1u);
  EXPECT_EQ(p.UserPaperWidth, 3937);
  EXPECT_EQ(p.UserPaperHeight, 5827);
  EXPECT_EQ(p.UserPaperPortrait, 1u);
  EXPECT_EQ(p.PaperRanges[0].firstPage, 1);
  // One range spans every page number a WORD can hold, and the next one starts at page 0.
  EXPECT_EQ(p.PaperRanges[0].lastPage, 0xFFFF);
  EXPECT_EQ(p.PaperRanges[0].tray, 15);
  EXPECT_EQ(p.PaperRanges[0].value1, -1);
  EXPECT_EQ(p.PaperRanges[1].firstPage, 0);
  EXPECT_EQ(p.reserved14520, 15);
  EXPECT_EQ(p.MeasureUnit, 1);
  EXPECT_EQ(p.JobIdMode, 0u);
  EXPECT_EQ(p.OutputMode, 1);
  EXPECT_EQ(p.PjlLastPage, 0xFFFF);
  EXPECT_EQ(p.ExtraSheets[4].tray, 15);
  EXPECT_EQ(p.TrueTypeOption, 3);
  EXPECT_EQ(p.PrinterScreen, 1u);
  EXPECT_EQ(p.GammaFromPrinterData, 1u);
  EXPECT_EQ(p.PdlWord, 0x8C);
  EXPECT_EQ(p.JobFlags, 12u);
  EXPECT_EQ(p.ImageMode, 5);
  // 4194304 bytes are 4 MiB.
  EXPECT_EQ(p.DownloadLimit, 4194304u);  // memory size 2 for PCL
  EXPECT_EQ(p.WaitTimeout, 40);
  EXPECT_EQ(p.CopiesCopy, 1);
  EXPECT_EQ(p.PrinterName[0], u'O');
  // "Office" has six letters, so index 6 holds the terminator.
  EXPECT_EQ(p.PrinterName[6], 0);
}

TEST_F(DevmodeTest, DefaultsOfAPostScriptModelAndALetterlessCountry) {
  HANDLE printer = addModelPrinter("Office", "PX-7600PS");
  // Country 49 turns the default paper from Letter (1) to A4 (9) and both measuring units from 1
  // to 2.
  setDword(printer, "INTL", "iCountry", 49);
  setDword(printer, "LogicalPrinter", "SNMP", 1);
  DevmodeContext ctx = context(printer, "Office");
  auto d = defaults(ctx);
  EXPECT_EQ(d->pub.dmPaperSize, 9);
  EXPECT_EQ(d->priv.MeasureUnit, 2);
  EXPECT_EQ(d->priv.UserPaperUnit, 2u);
  EXPECT_EQ(d->priv.GammaFromPrinterData, 0u);
  EXPECT_EQ(d->priv.PdlWord, 0x103);
  EXPECT_EQ(d->priv.ImageMode, 21);  // the model prefers gray-scale images
  // The limit is 16385 times 1024, so clearing the low ten bits leaves it unchanged.
  EXPECT_EQ(d->priv.DownloadLimit, 16778240u & ~1023u);
  EXPECT_EQ(d->priv.JobIdMode, 2u);
  HANDLE desk = addModelPrinter("Desk", "PX-1000");  // sub-number "B"
  auto small = defaults(context(desk, "Desk"));
  EXPECT_EQ(small->priv.JobFlags, 0u);
  // -1 stands for no custom paper. On this model the merge also brings any other index back to it.
  EXPECT_EQ(small->priv.UserPaperIndex, -1);
}

TEST_F(DevmodeTest, LocaleUsesLetter) {
  HANDLE printer = addModelPrinter("Office", "PX-1000");
  // With no country stored the answer is Letter.
  EXPECT_EQ(LocaleUsesLetter(printer), 1);
  struct Case {
    DWORD country;
    // A stored 0 is an answer of its own and means no Letter, unlike a value that is absent.
    int letter;
  } cases[] = {{1, 1}, {2, 1}, {49, 0}, {0, 0}, {3, 0}};
  for (const Case& c : cases) {
    setDword(printer, "INTL", "iCountry", c.country);
    EXPECT_EQ(LocaleUsesLetter(printer), c.letter) << c.country;
  }
  // The number before this was 3, which gave 0. The string takes its place under the same name,
  // and the answer returns to that of a missing value.
  setString(printer, "INTL", "iCountry", "1");  // not a number value: cannot be read
  EXPECT_EQ(LocaleUsesLetter(printer), 1);
}

TEST_F(DevmodeTest, IsValid) {
  DevmodeContext ctx = office();
  auto d = defaults(ctx);
  EXPECT_EQ(DevmodeIsValid(d.get(), sizeof(DevmodeFull), 0x8C), 1);
  // The language of the record has to be the one asked for, even when the rest of the record fits.
  EXPECT_EQ(DevmodeIsValid(d.get(), sizeof(DevmodeFull), 0x103), 0);
  EXPECT_EQ(DevmodeIsValid(d.get(), sizeof(DevmodeFull) - 1, 0x8C), 0);
  EXPECT_EQ(DevmodeIsValid(nullptr, sizeof(DevmodeFull), 0x8C), 0);
  d->priv.PrivVersion = 2;
  EXPECT_EQ(DevmodeIsValid(d.get(), sizeof(DevmodeFull), 0x8C), 0);
  // The version is put back first, so the next refusal has the extra size as its only cause.
  d->priv.PrivVersion = 3;
  d->pub.dmDriverExtra = 100;
  EXPECT_EQ(DevmodeIsValid(d.get(), sizeof(DevmodeFull), 0x8C), 0);
}

TEST_F(DevmodeTest, PrinterDefaultPrefersTheUsersThenThePrintersRecord) {
  DevmodeContext ctx = office();
  auto stored = defaults(ctx);
  // The number of copies tells where a result came from: 8 is the printer's record, 9 the user's
  // and 1 the built-in defaults.
  stored->pub.dmCopies = 8;
  stored->priv.PrinterName[0] = u'X';
  // The structure points at the public part only. The private part is found because it follows
  // directly in the same DevmodeFull and dmDriverExtra gives its size.
  PRINTER_INFO_8W global{&stored->pub};
  ASSERT_TRUE(SetPrinterW(printer_, 8, reinterpret_cast<BYTE*>(&global), 0));
  auto user = defaults(ctx);
  user->pub.dmCopies = 9;
  user->priv.PdlWord = 0x103;  // not the model's language: ignored
  PRINTER_INFO_9W mine{&user->pub};
  // Level 8 holds the default for all users of the printer, level 9 the one of the current user.
  ASSERT_TRUE(SetPrinterW(printer_, 9, reinterpret_cast<BYTE*>(&mine), 0));

  DevmodeFull out;
  ASSERT_EQ(DevmodeGetPrinterDefault(ctx, kName, &out), 1);
  EXPECT_EQ(out.pub.dmCopies, 8);
  EXPECT_EQ(out.priv.PrinterName[0], u'O');  // the name is set in every case

  user->priv.PdlWord = 0x8C;
  // `mine` still points at the same record, so storing it again is enough to pass on the new
  // language.
  ASSERT_TRUE(SetPrinterW(printer_, 9, reinterpret_cast<BYTE*>(&mine), 0));
  ASSERT_EQ(DevmodeGetPrinterDefault(ctx, kName, &out), 1);
  EXPECT_EQ(out.pub.dmCopies, 9);

  // Without a name or without a model nothing can be filled in, and the call reports 0.
  EXPECT_EQ(DevmodeGetPrinterDefault(ctx, nullptr, &out), 0);
  DevmodeContext noModel;
  EXPECT_EQ(DevmodeGetPrinterDefault(noModel, kName, &out), 0);
}

TEST_F(DevmodeTest, PrinterDefaultFallsBackToTheDefaults) {
  DevmodeContext ctx = office();
  DevmodeFull out;
  ASSERT_EQ(DevmodeGetPrinterDefault(ctx, kName, &out), 1);
  EXPECT_EQ(out.pub.dmCopies, 1);
  EXPECT_EQ(out.priv.PrivStamp, 12345);
}

// Each case changes one public field and looks at what the merge leaves. A value the model accepts
// stays, another one goes back to a usable value, and copies, duplex, TrueType option and media
// type are also carried over into their private counterparts. Sources above 256 are trays here:
// 259 is tray 3 and stays, 265 is tray 9 and becomes 15.
TEST_F(DevmodeTest, MergeReplacesPublicValuesOutsideTheirSets) {
  DevmodeContext ctx = office();
  struct Case {
    const char* what;
    void (*change)(DevmodeFull&);
    bool (*check)(const DevmodeFull&);
  } cases[] = {
      {"scale 5", [](DevmodeFull& a) { a.pub.dmScale = 5; },
       [](const DevmodeFull& r) { return r.pub.dmScale == 100; }},
      {"scale 400", [](DevmodeFull& a) { a.pub.dmScale = 400; },
       [](const DevmodeFull& r) { return r.pub.dmScale == 400; }},
      {"copies 0", [](DevmodeFull& a) { a.pub.dmCopies = 0; },
       [](const DevmodeFull& r) { return r.pub.dmCopies == 1 && r.priv.CopiesCopy == 1; }},
      {"orientation 7", [](DevmodeFull& a) { a.pub.dmOrientation = 7; },
       [](const DevmodeFull& r) { return r.pub.dmOrientation == 1; }},
      {"tray 3", [](DevmodeFull& a) { a.pub.dmDefaultSource = 259; },
       [](const DevmodeFull& r) { return r.pub.dmDefaultSource == 259; }},
      {"tray 9", [](DevmodeFull& a) { a.pub.dmDefaultSource = 265; },
       [](const DevmodeFull& r) { return r.pub.dmDefaultSource == 15; }},
      {"ranges", [](DevmodeFull& a) { a.pub.dmDefaultSource = 500; },
       [](const DevmodeFull& r) { return r.pub.dmDefaultSource == 500; }},
      {"quality 300", [](DevmodeFull& a) { a.pub.dmPrintQuality = 300; },
       [](const DevmodeFull& r) {
         // Refusing the quality resets both resolutions and clears the flag, so the record no
         // longer claims a vertical resolution of its own.
         return r.pub.dmPrintQuality == 600 && r.pub.dmYResolution == 600 &&
                !(r.pub.dmFields & DM_YRESOLUTION);
       }},
      {"quality 1200", [](DevmodeFull& a) { a.pub.dmPrintQuality = 1200; },
       [](const DevmodeFull& r) { return r.pub.dmPrintQuality == 1200; }},
      {"duplex 3", [](DevmodeFull& a) { a.pub.dmDuplex = 3; },
       [](const DevmodeFull& r) { return r.pub.dmDuplex == 3 && r.priv.DuplexBinding == 2; }},
      {"duplex 9", [](DevmodeFull& a) { a.pub.dmDuplex = 9; },
       [](const DevmodeFull& r) { return r.pub.dmDuplex == 1; }},
      {"tt 1", [](DevmodeFull& a) { a.pub.dmTTOption = 1; },
       [](const DevmodeFull& r) { return r.pub.dmTTOption == 2 && r.priv.TrueTypeOption == 2; }},
      {"media 4", [](DevmodeFull& a) { a.pub.dmMediaType = 4; },
       [](const DevmodeFull& r) { return r.pub.dmMediaType == 4 && r.priv.MediaTypeCopy == 4; }},
      {"media 77", [](DevmodeFull& a) { a.pub.dmMediaType = 77; },
       [](const DevmodeFull& r) { return r.pub.dmMediaType == 256; }},
      {"nup", [](DevmodeFull& a) { a.pub.dmNup = 4; },
       [](const DevmodeFull& r) { return r.pub.dmNup == 1 && !(r.pub.dmFields & DM_NUP); }},
      {"paper 70", [](DevmodeFull& a) { a.pub.dmPaperSize = 70; },
       [](const DevmodeFull& r) {
         // The form name flag is cleared with the paper, as the name would belong to the refused
         // size.
         return r.pub.dmPaperSize == 1 && !(r.pub.dmFields & DM_FORMNAME);
       }},
  };
  for (const Case& c : cases) {
    // Every case gets fresh records, so no change leaks into the next one.
    auto r = merged(ctx, c.change);
    EXPECT_TRUE(c.check(*r)) << c.what;
  }
}

TEST_F(DevmodeTest, MergeUnknownPaperFallsBackByCountry) {
  DevmodeContext ctx = office();
  // The country is stored after the context was built and still counts, since it is read from the
  // printer while the records are made and merged.
  setDword(printer_, "INTL", "iCountry", 1);
  EXPECT_EQ(merged(ctx, [](DevmodeFull& a) { a.pub.dmPaperSize = 70; })->pub.dmPaperSize, 1);
  setDword(printer_, "INTL", "iCountry", 49);
  EXPECT_EQ(merged(ctx, [](DevmodeFull& a) { a.pub.dmPaperSize = 70; })->pub.dmPaperSize, 9);
}

TEST_F(DevmodeTest, MergeByLanguage) {
  // PostScript: N-up 3 becomes 1, 4 stays; booklet kept
  HANDLE ps = addModelPrinter("Prod", "PX-7600PS");
  DevmodeContext psCtx = context(ps, "Prod");
  auto r = merged(psCtx, [](DevmodeFull& a) {
    a.priv.NupCount = 3;
    a.priv.BookletMode = 1;
    // Long-edge duplex is asked for on purpose, to show that the booklet overrides it.
    a.pub.dmDuplex = 2;
  });
  EXPECT_EQ(r->priv.NupCount, 1);
  EXPECT_EQ(r->priv.BookletMode, 1);
  EXPECT_EQ(r->pub.dmDuplex, 3);  // booklets print short-edge
  EXPECT_EQ(r->priv.DuplexBinding, 2);
  EXPECT_EQ(merged(psCtx, [](DevmodeFull& a) { a.priv.NupCount = 4; })->priv.NupCount, 4);
  // An unknown booklet mode is switched off, not brought to the nearest known one.
  EXPECT_EQ(merged(psCtx, [](DevmodeFull& a) { a.priv.BookletMode = 5; })->priv.BookletMode, 0);

  // PCL5: booklet, staple, fold and duplex go
  DevmodeContext pcl = office();
  // Several finishing wishes are set together, and duplex 2 ends as 1 along with them. Duplex 3 on
  // its own passes the merge on the same model, so duplex as such is not refused.
  r = merged(pcl, [](DevmodeFull& a) {
    a.priv.BookletMode = 1;
    a.priv.StaplePosition = 2;
    a.pub.dmDuplex = 2;
    a.priv.NupCount = 4;
    a.priv.TrueTypeOutline = 1;
  });
  EXPECT_EQ(r->priv.PdlWord, 0x8C);
  EXPECT_EQ(r->priv.BookletMode, 0);
  EXPECT_EQ(r->priv.StaplePosition, 0);
  EXPECT_EQ(r->pub.dmDuplex, 1);
  EXPECT_EQ(r->priv.NupCount, 1);
  EXPECT_EQ(r->priv.TrueTypeOutline, 0);
}

// The selected language wins when the description lists it. Otherwise the merge picks another one,
// and not always a listed one: with PCLXL alone and 0x103 selected the result is 0x8C.
TEST_F(DevmodeTest, MergedLanguageWord) {
  struct Case {
    const char* pdl;
    DWORD selected;
    WORD result;
  } cases[] = {
      {"1=PS3\n2=PCL5E\n", 0x103, 0x103},
      {"1=PS3\n2=PCL5E\n", 0x8C, 0x8C},
      {"1=PCLXL\n2=PCL5E\n", 0x4000, 0x4000},
      {"1=PS3\n", 0x4000, 0x103},
      {"1=PCL5E\n", 0x4000, 0x8C},
      {"1=PS3\n", 0x8C, 0x103},
      {"1=PCLXL\n", 0x103, 0x8C},
  };
  int n = 0;
  for (const Case& c : cases) {
    // The names L1, L2 and so on give each case its own printer, driver and description.
    std::string name = "L" + std::to_string(++n);
    HANDLE printer = addPrinterWithText(name, std::string("[PDL]\n") + c.pdl);
    setDword(printer, "LogicalPrinter", "PDL", c.selected);
    DevmodeContext ctx = context(printer, name);
    // The change is empty, so the resulting word depends only on the description and on the stored
    // selection.
    EXPECT_EQ(merged(ctx, [](DevmodeFull&) {})->priv.PdlWord, c.result)
        << c.pdl << " " << c.selected;
  }
}

TEST_F(DevmodeTest, MergePageOrderAndFinishing) {
  DevmodeContext pcl = office();  // PJL reverse order, punch bins, no fold, no trim
  EXPECT_EQ(merged(pcl, [](DevmodeFull& a) { a.priv.PageOrder = 1; })->priv.PageOrder, 0u);
  // Order 3 needs the reverse order in PJL, which this model has. The same value falls to 0 on
  // PX-1000 below.
  EXPECT_EQ(merged(pcl, [](DevmodeFull& a) { a.priv.PageOrder = 3; })->priv.PageOrder, 3u);
  EXPECT_EQ(merged(pcl, [](DevmodeFull& a) { a.priv.PunchCode = 4; })->priv.PunchCode, 4);
  // Punch codes are checked one by one: 4 belongs to this model, 3 does not.
  EXPECT_EQ(merged(pcl, [](DevmodeFull& a) { a.priv.PunchCode = 3; })->priv.PunchCode, 0);
  EXPECT_EQ(merged(pcl, [](DevmodeFull& a) { a.priv.FoldCode = 1; })->priv.FoldCode, 0);
  EXPECT_EQ(merged(pcl, [](DevmodeFull& a) { a.priv.TrimOn = 1; })->priv.TrimOn, 0);

  HANDLE desk = addModelPrinter("Desk", "PX-1000");  // no PJL reverse order
  DevmodeContext small = context(desk, "Desk");
  EXPECT_EQ(merged(small, [](DevmodeFull& a) { a.priv.PageOrder = 3; })->priv.PageOrder, 0u);

  HANDLE ps = addModelPrinter("Prod", "PX-7600PS");
  DevmodeContext prod = context(ps, "Prod");
  EXPECT_EQ(merged(prod, [](DevmodeFull& a) { a.priv.FoldCode = 2; })->priv.FoldCode, 2);
  // The model folds, but each code still has to be one it offers: 2 stays and 3 is dropped.
  EXPECT_EQ(merged(prod, [](DevmodeFull& a) { a.priv.FoldCode = 3; })->priv.FoldCode, 0);
  // trimming is forbidden outside booklets
  EXPECT_EQ(merged(prod, [](DevmodeFull& a) { a.priv.TrimOn = 1; })->priv.TrimOn, 0);
  // The booklet is what lets the trim through, as the same value alone has just come back as 0.
  auto r = merged(prod, [](DevmodeFull& a) {
    a.priv.TrimOn = 1;
    a.priv.BookletMode = 1;
    a.priv.PageOrder = 1;
  });
  EXPECT_EQ(r->priv.TrimOn, 1);
  EXPECT_EQ(r->priv.PageOrder, 0u);
}

// NupFrames serves as the marker for the private part: it is 0 in the defaults, so a 1 in the
// result means the application's private fields were taken.
TEST_F(DevmodeTest, MergeBoundRecordOfAnotherPrinterKeepsOnlyItsPublicFields) {
  DevmodeContext ctx = office();
  auto mk = [](const char16_t* owner) {
    return [owner](DevmodeFull& a) {
      a.pub.dmCopies = 5;
      a.priv.NupFrames = 1;
      a.priv.BindFlags = kBindToPrinter;
      // The record already carries "Office", and the loop below copies no terminator. Clearing the
      // whole field first ends the new name properly.
      std::memset(a.priv.PrinterName, 0, sizeof a.priv.PrinterName);
      for (int i = 0; owner[i] != 0; ++i) a.priv.PrinterName[i] = owner[i];
    };
  };
  auto other = merged(ctx, mk(u"Elsewhere"));
  EXPECT_EQ(other->pub.dmCopies, 5);
  EXPECT_EQ(other->priv.NupFrames, 0u);
  // Even the binding flag is gone, since it is itself a private field.
  EXPECT_EQ(other->priv.BindFlags, 0);
  auto same = merged(ctx, mk(u"OFFICE"));  // compared without regard to case
  EXPECT_EQ(same->priv.NupFrames, 1u);
  // A different stamp or driver version also keeps the private part out; a driver version of
  // 0 counts as the driver's own.
  struct Case {
    WORD version;
    std::uint16_t stamp;
    std::uint32_t frames;
  } cases[] = {{0x0407, 12345, 1}, {0, 12345, 1}, {0x0406, 12345, 0}, {0x0407, 1, 0}};
  for (const Case& c : cases) {
    // The binding flag stays unset here, so only version and stamp decide.
    auto r = merged(ctx, [&c](DevmodeFull& a) {
      a.priv.NupFrames = 1;
      a.pub.dmDriverVersion = c.version;
      a.priv.PrivStamp = c.stamp;
    });
    EXPECT_EQ(r->priv.NupFrames, c.frames) << c.version << "/" << c.stamp;
  }
}

TEST_F(DevmodeTest, MergeCustomPaper) {
  DevmodeContext ctx = office();  // custom paper 256 at index 9: width 3937-8500, height 5827-14000
  auto r = merged(ctx, [](DevmodeFull& a) {
    a.priv.UserPaperIndex = 9;
    a.priv.UserPaperUnit = 5;
    a.priv.UserPaperWidth = 20000;
    a.priv.UserPaperHeight = 100;
    a.priv.UserPaperPortrait = 1;
  });
  // Unit 5 is unknown and becomes 1. Width 20000 is cut to its upper limit 8500, and height 100 is
  // raised to its lower limit 5827.
  EXPECT_EQ(r->priv.UserPaperUnit, 1u);
  EXPECT_EQ(r->priv.UserPaperWidth, 8500);
  EXPECT_EQ(r->priv.UserPaperHeight, 5827);
  r = merged(ctx, [](DevmodeFull& a) {
    a.priv.UserPaperIndex = 9;
    a.priv.UserPaperWidth = 20000;
    a.priv.UserPaperHeight = 100;
    a.priv.UserPaperPortrait = 0;  // the height is held to the width limits and so on
  });
  // With the portrait flag off the limits change places: height 100 is held to 3937-8500 and width
  // 20000 to 5827-14000.
  EXPECT_EQ(r->priv.UserPaperHeight, 3937);
  EXPECT_EQ(r->priv.UserPaperWidth, 14000);
  r = merged(ctx, [](DevmodeFull& a) {
    a.priv.UserPaperIndex = 9;
    a.priv.UserPaperWidth = 5827;  // not the smallest pair: held to the limits as portrait
    a.priv.UserPaperHeight = 3937;
  });
  // The portrait flag is still 1 from the defaults, so width 5827 lies within 3937-8500 and stays,
  // while height 3937 is raised to 5827.
  EXPECT_EQ(r->priv.UserPaperWidth, 5827);
  EXPECT_EQ(r->priv.UserPaperHeight, 5827);
  // An index that is not the custom paper voids the whole group: the size of 1 by 2 is not clamped
  // but replaced by the defaults, together with the portrait flag.
  for (std::int32_t index : {3, -1, 28, 100000}) {
    r = merged(ctx, [index](DevmodeFull& a) {
      a.priv.UserPaperIndex = index;
      a.priv.UserPaperWidth = 1;
      a.priv.UserPaperHeight = 2;
    });
    EXPECT_EQ(r->priv.UserPaperIndex, 9) << index;
    EXPECT_EQ(r->priv.UserPaperWidth, 3937) << index;
    EXPECT_EQ(r->priv.UserPaperHeight, 5827) << index;
    EXPECT_EQ(r->priv.UserPaperPortrait, 1u) << index;
  }
  HANDLE desk = addModelPrinter("Desk", "PX-1000");
  DevmodeContext small = context(desk, "Desk");
  r = merged(small, [](DevmodeFull& a) {
    a.priv.UserPaperIndex = 2;
    a.priv.UserPaperWidth = 5000;
  });
  EXPECT_EQ(r->priv.UserPaperIndex, -1);
  EXPECT_EQ(r->priv.UserPaperWidth, 0);
}

TEST_F(DevmodeTest, MergePaperVariant) {
  DevmodeContext ctx = office();
  // Size, variant and feed edge together pick one paper record, because several records can share
  // the public size 9.
  auto r = merged(ctx, [](DevmodeFull& a) {
    a.pub.dmPaperSize = 9;
    a.priv.PaperVariant = 9;
    a.priv.PaperFeedEdge = 1;  // A4 fed by its short edge: the record 309
  });
  EXPECT_EQ(r->priv.PaperVariant, 9u);
  EXPECT_EQ(r->priv.PaperFeedEdge, 1u);
  std::int32_t position = 0;
  ASSERT_EQ(FeatureGetValue(*ctx.model, *r, kKindPaper, &position), 1);
  // The position shows that the paper feature resolves to the record of the variant.
  EXPECT_EQ(position, 5);
  r = merged(ctx, [](DevmodeFull& a) {
    a.pub.dmPaperSize = 9;
    a.priv.PaperFeedEdge = 7;  // no variant: the edge comes from the record
  });
  EXPECT_EQ(r->priv.PaperFeedEdge, 2u);
  r = merged(ctx, [](DevmodeFull& a) {
    a.pub.dmPaperSize = 9;
    a.priv.PaperVariant = 4242;
    a.priv.PaperFeedEdge = 9;
  });
  // An unknown variant is reset to 0xFFFF, the value for none, and the feed edge then comes from
  // the record as in the case before.
  EXPECT_EQ(r->priv.PaperVariant, 0xFFFFu);
  EXPECT_EQ(r->priv.PaperFeedEdge, 2u);
}

// The two records are built by hand here, because the document name has to be set in the base as
// well, which merged() does not allow.
TEST_F(DevmodeTest, MergeRangesScreenImageJobIdAndTexts) {
  DevmodeContext ctx = office();
  auto d = defaults(ctx);
  std::strcpy(d->priv.DocumentName, "from defaults");
  auto app = defaults(ctx);
  app->pub.dmDefaultSource = 500;
  // A range starting at page 0 is not usable. The entry is reset as a whole, so the shift of 77 is
  // lost with it.
  app->priv.PaperRanges[0].firstPage = 0;
  app->priv.PaperRanges[0].shift[2] = 77;
  app->priv.PrinterScreen = 0;
  app->priv.GammaFromPrinterData = 0;
  app->priv.ImageMode = 19;
  app->priv.RasterMode = 1;
  app->priv.JobIdMode = 2;
  std::strcpy(app->priv.DocumentName, "from application");
  std::memset(app->priv.AttrUserName, 'u', sizeof app->priv.AttrUserName);  // no terminator
  ASSERT_EQ(DevmodeMerge(ctx, d.get(), app.get(), sizeof(DevmodeFull)), 1);
  EXPECT_EQ(d->priv.PaperRanges[0].firstPage, 1);
  EXPECT_EQ(d->priv.PaperRanges[0].tray, 15);
  EXPECT_EQ(d->priv.PaperRanges[0].shift[2], 0);
  EXPECT_EQ(d->priv.PrinterScreen, 1u);
  EXPECT_EQ(d->priv.GammaFromPrinterData, 1u);
  EXPECT_EQ(d->priv.ImageMode, 5);
  EXPECT_EQ(d->priv.RasterMode, 0);
  EXPECT_EQ(d->priv.JobIdMode, 0u);  // not watched over SNMP
  // The document name of the application is not taken over, whatever it holds.
  EXPECT_STREQ(d->priv.DocumentName, "from defaults");
  // The user name is taken, but index 31 is forced to 0, so a field filled to the end still ends
  // as a string.
  EXPECT_EQ(d->priv.AttrUserName[31], 0);
  EXPECT_EQ(DevmodeMerge(ctx, nullptr, app.get(), sizeof(DevmodeFull)), 0);
  EXPECT_EQ(DevmodeMerge(ctx, d.get(), nullptr, 0), 0);
}

TEST_F(DevmodeTest, MergeStapleOnTheChosenPaperAndCellOrientation) {
  HANDLE ps = addModelPrinter("Prod", "PX-7600PS");
  DevmodeContext ctx = context(ps, "Prod");
  // Makes a change that differs only in staple and pages per sheet, so the two merges below show
  // the effect of the cell orientation alone.
  auto shortEdgeA4 = [](std::uint16_t staple, std::uint16_t nup) {
    return [staple, nup](DevmodeFull& a) {
      a.pub.dmPaperSize = 9;
      a.priv.PaperVariant = 9;
      a.priv.PaperFeedEdge = 1;  // the A4 record that allows staples 16 and 32 only
      a.priv.StaplePosition = staple;
      a.priv.NupCount = nup;
    };
  };
  // one page per sheet: 2 is usable on the other side (32)
  EXPECT_EQ(merged(ctx, shortEdgeA4(2, 1))->priv.StaplePosition, 2);
  // two pages per sheet: the cells lie wide, 2 is turned to 8 and 4 to 16: 4 replaces it
  EXPECT_EQ(merged(ctx, shortEdgeA4(2, 2))->priv.StaplePosition, 4);
  // without a variant the position is left for the page set-up to drop
  auto r = merged(ctx, [](DevmodeFull& a) {
    a.pub.dmPaperSize = 11;  // A5 allows no staple
    a.priv.StaplePosition = 2;
  });
  EXPECT_EQ(r->priv.StaplePosition, 2);
}

// Staple codes are single bits and the allowed positions a mask of them: 62 is 2+4+8+16+32, 48 is
// 16+32 and 0x13E is 62 plus 256. A code fits when it, or its mirror image, is in the mask after
// turning. If not, the call offers a replacement, or 0 when it has none. A code such as 3, which
// is no single position, gets none either.
TEST_F(DevmodeTest, FixFeature) {
  HANDLE ps = addModelPrinter("Prod", "PX-7600PS");
  DevmodeContext ctx = context(ps, "Prod");
  auto s = defaults(ctx);
  struct Case {
    int code;
    int allowed;
    int orient;
    int usable;
    int replacement;
  } cases[] = {
      {0, 0, 1, 1, 0},    {2, 62, 1, 1, 0},      {2, 62, 2, 1, 0},  // 2 turns to 8
      {32, 8, 2, 1, 0},                                             // 32 turns to 128, mirrored 8
      {2, 48, 1, 1, 0},                                             // mirrored 32
      {4, 48, 1, 0, 16},  {4, 0, 1, 0, 0},       {3, 62, 1, 0, 0},
      {256, 62, 1, 0, 0}, {256, 0x13E, 1, 1, 0}, {8, 4, 1, 0, 4},
  };
  for (const Case& c : cases) {
    // Starting at -1 shows that the call writes the replacement in every case, also when the code
    // is usable and the answer is 0.
    int replacement = -1;
    EXPECT_EQ(DevmodeFixFeature(*ctx.model, *s, c.code, c.allowed, c.orient, &replacement),
              c.usable)
        << c.code << "/" << c.allowed << "/" << c.orient;
    EXPECT_EQ(replacement, c.replacement) << c.code << "/" << c.allowed << "/" << c.orient;
  }
  // saddle stitching of a custom size: the range rule decides
  s->pub.dmPaperSize = 261;
  // The mask holds 256 in both calls, so only the size makes the difference: 8500 by 11000 is
  // refused, 9000 by 12000 accepted. Passing no place for the replacement is allowed.
  s->priv.UserPaperWidth = 8500;
  s->priv.UserPaperHeight = 11000;
  EXPECT_EQ(DevmodeFixFeature(*ctx.model, *s, 256, 0x13E, 1, nullptr), 0);
  s->priv.UserPaperWidth = 9000;
  s->priv.UserPaperHeight = 12000;
  EXPECT_EQ(DevmodeFixFeature(*ctx.model, *s, 256, 0x13E, 1, nullptr), 1);
}

TEST_F(DevmodeTest, FixFeatureAsksTheRules) {
  DevmodeContext ctx = office();  // transparencies (5) collated: no staple 4
  auto s = defaults(ctx);
  // The media is set in the private copy alone, and that is enough for the rule to apply.
  s->priv.MediaTypeCopy = 5;
  s->pub.dmCollate = 1;
  int replacement = 0;
  EXPECT_EQ(DevmodeFixFeature(*ctx.model, *s, 4, 62, 1, &replacement), 0);
  // The mask would allow 4, so the refusal comes from the rule, and 16 is offered instead.
  EXPECT_EQ(replacement, 16);
  s->pub.dmCollate = 0;
  // Lifting one half of the combination is enough: the same code and mask now pass.
  EXPECT_EQ(DevmodeFixFeature(*ctx.model, *s, 4, 62, 1, &replacement), 1);
}

// Taking settings checks less than merging does. Some private fields are repaired, 0 pages per
// sheet to 1 and paper index 500 to 9, and the flag passed in decides about the output mode and
// one job bit.
TEST_F(DevmodeTest, TakeForContext) {
  DevmodeContext ctx = office();
  auto app = defaults(ctx);
  app->pub.dmCopies = 4;
  app->priv.OutputMode = 6;
  app->priv.JobFlags = 0x10C;
  app->priv.NupCount = 0;
  app->priv.UserPaperIndex = 500;
  DevmodeFull out;
  ASSERT_EQ(DevmodeTakeForContext(ctx, app.get(), sizeof(DevmodeFull), false, kName, &out), 1);
  EXPECT_EQ(out.pub.dmCopies, 4);  // taken as it is
  // With the flag off, output mode 6 falls back to 1 while the job flags stay whole.
  EXPECT_EQ(out.priv.OutputMode, 1);
  EXPECT_EQ(out.priv.JobFlags, 0x10Cu);
  EXPECT_EQ(out.priv.NupCount, 1);
  EXPECT_EQ(out.priv.UserPaperIndex, 9);
  ASSERT_EQ(DevmodeTakeForContext(ctx, app.get(), sizeof(DevmodeFull), true, kName, &out), 1);
  EXPECT_EQ(out.priv.OutputMode, 6);
  // With the flag on it is the other way round: the output mode stays and bit 0x100 is cleared, so
  // 0x10C becomes 0x0C.
  EXPECT_EQ(out.priv.JobFlags, 0x0Cu);
  // a record of another layout: the printer's defaults
  app->priv.PrivVersion = 2;
  ASSERT_EQ(DevmodeTakeForContext(ctx, app.get(), sizeof(DevmodeFull), false, kName, &out), 1);
  // One copy instead of 4 shows that nothing of the refused record was used. No record is stored
  // for this printer, so the built-in defaults apply.
  EXPECT_EQ(out.pub.dmCopies, 1);
  // Passing no record at all is not an error and takes the same way to the defaults.
  ASSERT_EQ(DevmodeTakeForContext(ctx, nullptr, 0, false, kName, &out), 1);
  EXPECT_EQ(out.priv.PrivVersion, 3u);
}

}  // namespace
}  // namespace pallux::render
