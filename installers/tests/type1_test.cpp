// t1fontd's Type 1 installer: PFM files (written from the distribution's AFM files) read and
// converted, their PFB files (made from the distribution's fonts) found, the font
// installed on the host through the dialogs, and the installed font printed by Ghostscript.
#include <cstdlib>
#include <filesystem>

#include "installers/common/dialogs.h"
#include "installers/common/directory.h"
#include "installers/common/font_dialogs.h"
#include "installers/common/item_values.h"
#include "installers/common/session.h"
#include "installers/common/text.h"
#include "installers/postscript/dialogs/dialogs.h"
#include "installers/postscript/pfm.h"
#include "installers/postscript/ps_fonts.h"
#include "installers/tests/dialog_driver.h"
#include "installers/tests/installer_fixture.h"
#include "installers/tests/pfb_builder.h"
#include "installers/tests/pfm_builder.h"
#include "platform/fs/path.h"
#include "platform/fs/profile.h"
#include "platform/store/registry.h"
#include "settings/cfgstore.h"

namespace pallux::installers::testing {
namespace {

// Exercises a Type 1 font installer from conversion to print, with input made at run time from the
// URW fonts in this folder. The fixture's helper writes a PFM and PFB pair into TYPE1 on the test
// host's drive C. The first tests hand such data straight to the conversion, listing and import
// functions. The others queue one step per expected dialog title in a DialogUser, let run() show
// the font dialog, then compare the files, stored values and printer output left behind. The last
// test has Ghostscript run the download job and compares rendered pages.
constexpr char kUrw[] = "/usr/share/fonts/type1/urw-base35/";

// Shared ground for the tests: source_ is the native path of the folder the installer sees as
// C:\TYPE1. SetUp only makes the folder; a test that needs fonts in it calls writeNimbus itself.
class Type1Test : public InstallerTest {
 protected:
  void SetUp() override {
    // Qt reads this variable when its application object is created, so it is set before the base
    // set-up runs.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    InstallerTest::SetUp();
    CurrentSession().kind = &kPsInstaller;
    // host_ comes from the base fixture, so the path is formed after its SetUp.
    source_ = host_->root() / "drive" / "C" / "TYPE1";
    std::filesystem::create_directories(source_);
  }
  void TearDown() override {
    // The dialog steps change the current directory, so it is put back at the root before the base
    // class clears up.
    SetCurrentDirectoryA("C:\\");
    InstallerTest::TearDown();
  }
  // NIMBUSRO.PFM from the AFM and NIMBUSRO.PFB from the font, in the source folder.
  void writeNimbus(const std::string& stem = "NIMBUSRO", bool pfb = true) {
    const Afm afm = readAfm(std::string(kUrw) + "NimbusRoman-Regular.afm");
    // An ASSERT here leaves only this helper; the calling test goes on with whatever was written
    // so far.
    ASSERT_EQ(afm.fontName, "NimbusRoman-Regular");
    const std::vector<std::uint8_t> pfm = pfmFromAfm(afm);
    writeFile(source_ / (stem + ".PFM"), std::string(pfm.begin(), pfm.end()));
    // With pfb false the PFM stands alone, which gives the listing test a font whose outlines
    // cannot be found.
    if (!pfb) return;
    const std::string font = readFile(std::string(kUrw) + "NimbusRoman-Regular.t1");
    ASSERT_FALSE(font.empty()) << "fonts-urw-base35 is needed";
    // The .t1 file is split into clear text, binary part and trailer, then wrapped again as a PFB,
    // so no ready-made PFB is needed.
    const Bytes bytes = pfbOf(splitType1(font));
    writeFile(source_ / (stem + ".PFB"), std::string(bytes.begin(), bytes.end()));
  }
  // The user opens the install dialog, goes to the source folder and installs the font.
  static void installNimbus(DialogUser& user) {
    // Queues the first two steps only. The font dialog comes back once the install dialog closes,
    // so the caller must add another "Polices PS" step, which has to close it, before calling
    // run().
    user.on("Polices PS",
            [](HWND d) {
              SetCurrentDirectoryA("C:\\");
              DialogUser::click(d, IDC_INSTALL);
            })
        .on("Installer des polices PS", [](HWND d) {
          // TYPE1 lies directly under C:\, which the step before made the current directory; the
          // folder has to be opened before its font can be picked.
          DialogUser::open(d, IDC_FOLDERS, "TYPE1");
          DialogUser::pick(d, IDC_FONT_LIST, "Nimbus Roman");
          DialogUser::click(d, IDC_INSTALL_SOURCE);
          DialogUser::click(d, IDC_CLOSE);
        });
  }
  std::filesystem::path source_;
};

TEST_F(Type1Test, PfmConvertsToTheMetricRecord) {
  const Afm afm = readAfm(std::string(kUrw) + "NimbusRoman-Regular.afm");
  std::vector<std::uint8_t> record;
  // The 700 is passed in so that it can be recognised again at offset 96 of the record.
  ASSERT_TRUE(PfmBytesToMetrics(pfmFromAfm(afm, 700), record));
  ASSERT_EQ(record.size(), 689u);
  // Reads a signed 16-bit value, low byte first, at any offset; several fields lie at odd offsets,
  // so the bytes are joined by hand.
  auto s16 = [&](std::size_t at) {
    return static_cast<std::int16_t>(record[at] | (record[at + 1] << 8));
  };
  // The text fields end in a zero byte, so building a string from the pointer stops at the end of
  // the text and not at the end of the field.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.data())), "PalxPFM");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.data() + 10)), afm.familyName);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.data() + 42)), "Regular");
  EXPECT_EQ(record[74], 0x21);
  EXPECT_EQ(s16(75), 0) << "vector font";
  EXPECT_EQ(s16(77), 1000);
  EXPECT_EQ(s16(79), afm.ascender);
  // An AFM gives the descender as a negative height below the baseline; the record keeps the depth
  // as a positive number.
  EXPECT_EQ(s16(81), -afm.descender);
  EXPECT_EQ(s16(83), 196);
  EXPECT_EQ(s16(85), afm.capHeight);
  EXPECT_EQ(s16(96), 700);
  EXPECT_EQ(record[102], 0x11);
  EXPECT_EQ(record[623], 1);
  // Widths: 500 below the blank, the AFM's advance widths from the width table.
  EXPECT_EQ(s16(111 + 2 * 10), 500);
  // The widths are 256 two-byte values from offset 111, so 'A' (65) is read at 111 + 130 = 241 and
  // the table ends at 111 + 512 = 623.
  EXPECT_EQ(s16(111 + 2 * 'A'), afm.widths.at('A'));
  EXPECT_EQ(s16(111 + 2 * 'i'), afm.widths.at('i'));
  // Guards the two checks above: if both letters had the same width, a table filled with one value
  // would pass them.
  EXPECT_NE(afm.widths.at('A'), afm.widths.at('i'));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.data() + 625)), "NimbusRoman-Regular");

  // Style from every "-" of the PostScript name; a fixed-pitch font.
  Afm other = afm;
  other.fontName = "Times-Roman-SC";
  other.fixedPitch = true;
  ASSERT_TRUE(PfmBytesToMetrics(pfmFromAfm(other), record));
  // The text after each "-" is appended in turn: the first gives "Roman-SC", the second adds "SC",
  // which makes "Roman-SCSC".
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.data() + 42)), "Roman-SCSC");
  // Compared with 0x21 for the proportional font above, only bit 0x02 is added by the fixed pitch.
  EXPECT_EQ(record[74], 0x23);

  // Cut files and a width table outside the file are refused.
  const std::vector<std::uint8_t> good = pfmFromAfm(afm);
  // The lengths run from an empty file through cuts inside the leading structures to a file that
  // has lost only its last 300 bytes.
  for (std::size_t n : {std::size_t{0}, std::size_t{100}, std::size_t{146}, good.size() - 300})
    EXPECT_FALSE(PfmBytesToMetrics({good.begin(), good.begin() + static_cast<long>(n)}, record))
        << n;
  std::vector<std::uint8_t> bad = good;
  // Bytes 123 and 124 are the low half of the width table's little-endian offset, so both at 0xFF
  // put the table at 65535 or beyond.
  bad[123] = 0xFF;
  bad[124] = 0xFF;
  EXPECT_FALSE(PfmBytesToMetrics(bad, record));
}

TEST_F(Type1Test, PfmFilesAreListedByTheirNameSizeAndPfb) {
  writeNimbus("NIMBUSRO");         // 12 characters, PFB beside it
  writeNimbus("TIMES");            // 9 characters
  writeNimbus("NOPFBXXX", false);  // no PFB anywhere
  const std::vector<std::uint8_t> pfm =
      pfmFromAfm(readAfm(std::string(kUrw) + "NimbusRoman-Regular.afm"));
  std::string wrongSize(pfm.begin(), pfm.end());
  wrongSize += "extra";
  writeFile(source_ / "WRONGSIZ.PFM", wrongSize);
  std::vector<PsFontRecord> records;
  std::vector<std::string> texts;
  // Of the four PFM files only NIMBUSRO.PFM is listed. TIMES.PFM also has its PFB beside it, so
  // the 9-character name is what keeps it out.
  ASSERT_EQ(ListPsFontSources("C:\\TYPE1", records, texts), 1);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_STREQ(records[0].file, "NIMBUSRO.PFM");
  EXPECT_STREQ(records[0].psName, "NimbusRoman-Regular");
  // The record keeps the PFB's path in typeface. The expected text ends in lower-case "pfb"
  // although the file was written as NIMBUSRO.PFB, and this comparison minds the case.
  EXPECT_STREQ(records[0].typeface, "C:\\TYPE1\\NIMBUSRO.pfb");
  EXPECT_EQ(records[0].pointSize, 0);
  EXPECT_EQ(ListPsFontSources(nullptr, records, texts), 0);

  // A PFB that is only in the font manager's PFB folder is found there.
  std::filesystem::create_directories(host_->root() / "drive" / "C" / "PSFONTS");
  // Moving the file, not copying it, leaves the PFM without a neighbour, so the next calls can
  // find the PFB only through the registry.
  std::filesystem::rename(source_ / "NIMBUSRO.PFB",
                          host_->root() / "drive" / "C" / "PSFONTS" / "NIMBUSRO.PFB");
  char path[MAX_PATH] = "C:\\TYPE1\\NIMBUSRO.PFM";
  PsFontRecord r{};
  EXPECT_EQ(ReadPsFontList(path, &r), 0) << "no PFB beside it, no manager";
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Adobe\\Adobe Type Manager\\Setup", 0,
                            nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const char folder[] = "C:\\PSFONTS";
  // sizeof counts the closing zero byte, which the data of a REG_SZ value should include.
  RegSetValueExA(key, "PFB_DIR", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder), sizeof folder);
  RegCloseKey(key);
  // ReadPsFontList writes into the path it is given, so the full path is put back before the
  // second call.
  CopyField(path, "C:\\TYPE1\\NIMBUSRO.PFM");
  EXPECT_EQ(ReadPsFontList(path, &r), 1);
  EXPECT_STREQ(path, "NIMBUSRO.PFM") << "reduced to the file name";
  EXPECT_STREQ(r.typeface, "C:\\PSFONTS\\NIMBUSRO.pfb");
}

TEST_F(Type1Test, AtmIniEntriesAndTheType1Registry) {
  struct Case {
    const char* value;
    int result;
  };
  // The cases differ only in the second path: upper-case ".PFB" gives 1, while lower-case ".pfb"
  // or no second path gives 0.
  for (const Case& c : {Case{"C:\\a\\X.PFM,C:\\a\\X.PFB", 1}, Case{"C:\\a\\X.PFM,C:\\a\\X.pfb", 0},
                        Case{"C:\\a\\X.PFM", 0}}) {
    PsFontRecord r{};
    EXPECT_EQ(ParseAtmIniEntry("Times", c.value, 1, &r), c.result) << c.value;
    // The metric file and the face are filled in even when the result is 0, so the result alone
    // does not tell whether the record was touched.
    EXPECT_STREQ(r.metricFile, "C:\\a\\X.PFM");
    EXPECT_STREQ(r.face, "Times");
  }
  PsFontRecord r{};
  EXPECT_EQ(ParseAtmIniEntry("Times", "nothing", 2, &r), 1) << "other kinds are not parsed";

  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(
                HKEY_LOCAL_MACHINE,
                "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Type 1 Installer\\Type 1 Fonts",
                0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // A REG_MULTI_SZ value is a run of zero-ended strings closed by an empty one. Here they are "T",
  // the PFM path and the PFB path, and the literal's own final zero, counted by sizeof, closes the
  // list.
  const char data[] = "T\0C:\\psfonts\\pfm\\TIR.PFM\0C:\\psfonts\\TIR.PFB\0";
  RegSetValueExA(key, "Times Roman", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(data),
                 sizeof data);
  RegCloseKey(key);
  EXPECT_EQ(ImportType1Registry(), 1);
  char value[256] = {};
  GetPrivateProfileStringA("Fonts", "Times Roman", "", value, sizeof value, "C:\\Windows\\ATM.INI");
  // The leading "T" is dropped and the two paths are joined by a comma, the same form
  // ParseAtmIniEntry takes.
  EXPECT_STREQ(value, "C:\\psfonts\\pfm\\TIR.PFM,C:\\psfonts\\TIR.PFB");
}

TEST_F(Type1Test, InstalledOnTheHostThenDeleted) {
  writeNimbus();
  DialogUser user;
  installNimbus(user);
  // This step answers the font dialog when it returns after the installation, and by then its list
  // must hold the new font.
  user.on("Polices PS", [](HWND d) {
    ASSERT_EQ(DialogUser::texts(d, IDC_FONT_LIST).size(), 1u);
    DialogUser::click(d, IDCANCEL);
  });
  user.run([] { ShowDialog(nullptr, IDD_FONTS, PsFontDlgFn, 0); });
  ASSERT_FALSE(shownMessages().empty());
  EXPECT_EQ(shownMessages().back().text, ansi("Installation terminée"));
  // The metric file and the PFB side by side; the stored value names the metric file.
  const auto metric = host_->dataFile(DB_FOLDER_FONTS_PS, "NIMBUSRO.pfm");
  const auto pfb = host_->dataFile(DB_FOLDER_FONTS_PS, "NIMBUSRO.pfb");
  // 689 bytes is the size of the converted record, so the stored .pfm is that record and not a
  // copy of the source PFM.
  EXPECT_EQ(std::filesystem::file_size(metric), 689u);
  EXPECT_EQ(readFile(pfb), readFile(source_ / "NIMBUSRO.PFB"));
  // The list holds font numbers, each followed by ";", and the number also ends the name of the
  // font's value, PSFont_1000.
  EXPECT_EQ(hostText(DB_STORE_HOST_FONTS, "PSFont_List"), "1000;");
  const std::vector<std::uint8_t> value = hostBinary(DB_STORE_HOST_FONTS, "PSFont_1000");
  const std::string stored(value.begin(), value.end());
  // rfind with position 0 can match only at the start, so this checks the beginning of the value
  // and leaves the fields after the path open.
  EXPECT_EQ(stored.rfind(
                "0,NIMBUSRO.pfm," + host_->windowsDataFile(DB_FOLDER_FONTS_PS, "NIMBUSRO.pfm"), 0),
            0u)
      << stored;

  // The answer to the confirmation must be waiting before run(), since the question comes up while
  // the dialog step is still running.
  messageAnswers() = {kAnswerYes};
  DialogUser remove;
  remove.on("Polices PS", [](HWND d) {
    DialogUser::pick(d, IDC_FONT_LIST, "Nimbus Roman");
    DialogUser::click(d, IDC_DELETE);
    DialogUser::click(d, IDCANCEL);
  });
  remove.run([] { ShowDialog(nullptr, IDD_FONTS, PsFontDlgFn, 0); });
  EXPECT_EQ(hostText(DB_STORE_HOST_FONTS, "PSFont_List"), "");
  EXPECT_FALSE(std::filesystem::exists(metric));
  EXPECT_FALSE(std::filesystem::exists(pfb));
}

TEST_F(Type1Test, InstalledOnThePrinterDiskRenamedThereAndDeleted) {
  writeNimbus();
  DialogUser user;
  user.on("Polices PS",
          [](HWND d) {
            SetCurrentDirectoryA("C:\\");
            DialogUser::click(d, IDC_INSTALL);
          })
      .on("Installer des polices PS",
          [](HWND d) {
            DialogUser::open(d, IDC_FOLDERS, "TYPE1");
            DialogUser::pick(d, IDC_FONT_LIST, "Nimbus Roman");
            // The target has to be chosen before the install button is clicked, as that click
            // starts the job.
            DialogUser::click(d, IDC_DISK_RADIO);
            DialogUser::click(d, IDC_INSTALL_SOURCE);
            DialogUser::click(d, IDC_CLOSE);
          })
      .on("Polices PS", [](HWND d) { DialogUser::click(d, IDCANCEL); });
  user.run([] { ShowDialog(nullptr, IDD_FONTS, PsFontDlgFn, 0); });
  ASSERT_FALSE(shownMessages().empty());
  EXPECT_EQ(shownMessages().back().text, ansi("Installation terminée"));
  // The job writes the PFB's font to the printer's disk under its PostScript name.
  const PfbParts parts = splitType1(readFile(std::string(kUrw) + "NimbusRoman-Regular.t1"));
  const std::string uel = "\x1b%-12345X";
  // The binary part of the font travels as hexadecimal text, which keeps control bytes such as the
  // closing 0x04 out of the font data.
  const std::string expected = uel + "@PJL ENTER LANGUAGE = POSTSCRIPT\n" +
                               writeProgram("NimbusRoman-Regular") + parts.clear +
                               hexLines(parts.binary) + parts.trailer + "\x04" + uel;
  const std::string job = output();
  EXPECT_EQ(job.size(), expected.size());
  // EXPECT_TRUE does not print its operands, so a mismatch does not dump two whole jobs; the size
  // check above gives the first hint.
  EXPECT_TRUE(job == expected);
  // Only the metric file stays on this computer, in the printer-disk folder.
  EXPECT_EQ(std::filesystem::file_size(host_->dataFile(DB_FOLDER_FONTS_PS_DISK, "NIMBUSRO.pfm")),
            689u);
  EXPECT_FALSE(std::filesystem::exists(host_->dataFile(DB_FOLDER_FONTS_PS, "NIMBUSRO.pfb")));
  const std::string list = printerText("PSFontDisk_List");
  ASSERT_EQ(IdsOfList(list).size(), 1u) << list;
  // Cuts the ";" after the only number: a list "1000;" would give the value name
  // "PSFontDisk_1000".
  const std::string valueName = "PSFontDisk_" + list.substr(0, list.size() - 1);

  // The edit dialog renames it; the stored value follows.
  DialogUser edit;
  edit.on("Polices PS",
          [](HWND d) {
            DialogUser::pick(d, IDC_FONT_LIST, "Nimbus Roman");
            DialogUser::click(d, IDC_EDIT_ITEM);
          })
      .on("Modification des polices installées",
          [](HWND d) {
            EXPECT_TRUE(IsWindowEnabled(GetDlgItem(d, IDC_NAME))) << "Type 1 names can change";
            DialogUser::type(d, IDC_NAME, "Romaine");
            DialogUser::click(d, IDOK);
          })
      .on("Polices PS", [](HWND d) {
        ASSERT_EQ(DialogUser::texts(d, IDC_FONT_LIST).size(), 1u);
        EXPECT_EQ(DialogUser::texts(d, IDC_FONT_LIST)[0].rfind("Romaine", 0), 0u);
        DialogUser::click(d, IDCANCEL);
      });
  edit.run([] { ShowDialog(nullptr, IDD_FONTS, PsFontDlgFn, 0); });
  // The value is read under the name found before the edit, so renaming must keep the font's
  // number.
  const std::vector<std::uint8_t> value = printerBinary(valueName);
  EXPECT_NE(std::string(value.begin(), value.end()).find("Romaine"), std::string::npos);

  // Delete with Yes: the font is deleted from the disk by name, the metric file here goes.
  messageAnswers() = {kAnswerYes};
  DialogUser remove;
  remove.on("Polices PS", [](HWND d) {
    // The list now shows the new name, so the font has to be picked by it.
    DialogUser::pick(d, IDC_FONT_LIST, "Romaine");
    DialogUser::click(d, IDC_DELETE);
    DialogUser::click(d, IDCANCEL);
  });
  remove.run([] { ShowDialog(nullptr, IDD_FONTS, PsFontDlgFn, 0); });
  EXPECT_EQ(printerText("PSFontDisk_List"), "");
  EXPECT_FALSE(std::filesystem::exists(host_->dataFile(DB_FOLDER_FONTS_PS_DISK, "NIMBUSRO.pfm")));
  // The disk file is named after the PostScript name, so the job still deletes
  // fonts/NimbusRoman-Regular although the list showed "Romaine".
  EXPECT_EQ(output(), uel +
                          "@PJL ENTER LANGUAGE = POSTSCRIPT\n(fonts/NimbusRoman-Regular) "
                          "deletefile\n\x04" +
                          uel);
}

// A gray map rendered by Ghostscript from a page program run in the folder.
std::string renderGray(const std::filesystem::path& folder, const std::string& program) {
  // The temporary stream is closed at the end of this statement, so the program is fully on disk
  // before Ghostscript starts.
  std::ofstream(folder / "page.ps") << program;
  // At 72 dots per inch one pixel is one point, so the 300x100 page takes PostScript coordinates
  // directly. The change of folder makes relative names such as fonts/NimbusRoman-Regular resolve.
  const std::string command = "cd '" + folder.string() +
                              "' && gs -q -dNOSAFER -dBATCH -dNOPAUSE -sDEVICE=pgmraw -r72 "
                              "-g300x100 -sOutputFile=page.pgm page.ps >gs.log 2>&1";
  // An empty result stands for failure; the details are then in gs.log, which each call
  // overwrites.
  if (std::system(command.c_str()) != 0) return {};
  std::ifstream in(folder / "page.pgm", std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST_F(Type1Test, AnInstalledFontPrintsWithItsGlyphsInGhostscript) {
  writeNimbus();
  DialogUser user;
  installNimbus(user);
  user.on("Polices PS", [](HWND d) { DialogUser::click(d, IDCANCEL); });
  user.run([] { ShowDialog(nullptr, IDD_FONTS, PsFontDlgFn, 0); });
  const std::string installedPfb = host_->windowsDataFile(DB_FOLDER_FONTS_PS, "NIMBUSRO.pfb");
  ASSERT_TRUE(std::filesystem::exists(fs::toNative(installedPfb)));

  // The installer's own download job carries the installed font; Ghostscript runs it (writing
  // the font into its fonts/ folder) and then a page that sets text in it.
  ASSERT_EQ(
      DownloadPsFont(nullptr, "NimbusRoman-Regular", installedPfb.c_str(), kPrinter, "", 2, 0), 1);
  std::string job = output();
  const std::string uel = "\x1b%-12345X";
  // The first line holds the UEL and the PJL command, which are not PostScript and would stop
  // Ghostscript.
  job = job.substr(job.find('\n') + 1);
  // Takes 10 bytes off the end: 9 for the UEL and one for the end-of-file byte.
  job = job.substr(0, job.size() - uel.size() - 1);  // without the end of file and the UEL
  const std::filesystem::path work = host_->root() / "gs";
  // PostScript's file operator creates a file but not its folder, so fonts must exist before the
  // job runs.
  std::filesystem::create_directories(work / "fonts");
  writeFile(work / "job.ps", job);
  const std::string run =
      "cd '" + work.string() + "' && gs -q -dNOSAFER -dNODISPLAY -dBATCH job.ps >gs1.log 2>&1";
  ASSERT_EQ(std::system(run.c_str()), 0) << readFile(work / "gs1.log");

  const std::string text = " 40 scalefont setfont 10 30 moveto (Hamburg) show showpage\n";
  const std::string page =
      renderGray(work,
                 "(fonts/NimbusRoman-Regular) run\n"
                 "FontDirectory /NimbusRoman-Regular known not { (not loaded) = quit } if\n"
                 "/NimbusRoman-Regular findfont" +
                     text);
  ASSERT_FALSE(page.empty()) << readFile(work / "gs.log");
  // This must be read before the next renderGray call replaces the log.
  EXPECT_EQ(readFile(work / "gs.log").find("not loaded"), std::string::npos);
  const std::string reference = renderGray(work, "/NimbusRoman-Regular findfont" + text);
  // Courier is the counter-check: it shows that the comparison can tell one font from another.
  const std::string courier = renderGray(work, "/Courier findfont" + text);
  EXPECT_TRUE(page == reference) << "the glyphs of the installed font";
  EXPECT_FALSE(page == courier);
  // In this format 0 is black, and the header is plain text without a zero byte, so a zero found
  // here is a fully black pixel.
  EXPECT_NE(page.find('\0', 20), std::string::npos) << "ink on the page";
}

}  // namespace
}  // namespace pallux::installers::testing
