// t1fontd below the dialogs: Type 1 fonts from fonts-urw-base35 sent to the printer's disk as
// PostScript that Ghostscript runs, the deletion, and the Type 1 item values.
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

#include "installers/common/binding.h"
#include "installers/common/info_file.h"
#include "installers/common/item_values.h"
#include "installers/common/messages.h"
#include "installers/common/session.h"
#include "installers/common/text.h"
#include "installers/postscript/ps_fonts.h"
#include "installers/tests/dialog_template.h"
#include "installers/tests/installer_fixture.h"
#include "installers/tests/pfb_builder.h"
#include "platform/spooler/winspool.h"
#include "settings/cfgstore.h"

namespace pallux::installers::testing {
namespace {

// Checks how Type 1 fonts are converted, sent to a printer's disk, deleted and recorded. The
// PfbTest cases call the converter and the name check directly. The PsFontTest cases call the
// download, deletion and item-value routines against the fixture's host, then compare the captured
// job or read the stored values back. The expected jobs are assembled here with hexLines and
// writeProgram, and Ghostscript runs one of them to show that the font it leaves can draw. The
// last test reads the string and dialog resources.
const std::string kUel = "\x1b%-12345X";
constexpr char kNimbus[] = "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1";

// The clear segment passes unchanged, the binary one turns into hex, and the end segment becomes
// the closing \x04.
TEST(PfbTest, BinarySegmentsBecomeHexLines) {
  Bytes pfb;
  segment(pfb, 1, "%!clear\n");
  segment(pfb, 2, std::string(100, '\xAB'));
  pfb.push_back(0x80);
  pfb.push_back(3);
  std::string text;
  ASSERT_TRUE(PfbToPfa(pfb, text));
  auto digits = [](int bytes) {
    std::string s;
    for (int i = 0; i < bytes; ++i) s += "AB";
    return s;
  };
  // 51 bytes (102 digits) on the first line, 49 (98 digits) on the second.
  EXPECT_EQ(text, "%!clear\n" + digits(51) + "\n" + digits(49) + "\n\x04");
}

TEST(PfbTest, MalformedFilesAreRefused) {
  Bytes overlong;
  segment(overlong, 1, "abc");
  // Byte 2 is the low byte of the length, after 0x80 and the type, so the header now claims 200
  // bytes where 3 follow.
  overlong[2] = 200;  // the segment claims more than the file holds
  Bytes unterminated;
  // The data is whole, but no 0x80 3 follows to close the file.
  segment(unterminated, 2, "abc");
  Bytes cut = {0x80};
  std::string text;
  EXPECT_FALSE(PfbToPfa(overlong, text));
  EXPECT_FALSE(PfbToPfa(unterminated, text));
  EXPECT_FALSE(PfbToPfa(cut, text));
  EXPECT_FALSE(PfbToPfa({}, text));

  // Cuts and changed bytes of a valid PFB: a clean answer, never a read past the file.
  Bytes good;
  segment(good, 1, "%!PS-AdobeFont-1.0: X\n");
  segment(good, 2, std::string(300, '\x5A'));
  segment(good, 1, "cleartomark\n");
  good.push_back(0x80);
  good.push_back(3);
  // Each proper prefix must fail, even the one that lacks just the final 3 of the end segment.
  for (std::size_t n = 0; n < good.size(); ++n)
    EXPECT_FALSE(PfbToPfa(Bytes(good.begin(), good.begin() + static_cast<long>(n)), text)) << n;
  // The fixed seed gives the same changes in each run, so a failure can be repeated.
  std::mt19937 random(3);
  for (int round = 0; round < 3000; ++round) {
    Bytes changed = good;
    for (int k = 0; k < 3; ++k)
      changed[random() % changed.size()] = static_cast<std::uint8_t>(random());
    // The result is not compared, since a change inside the data can leave a valid PFB. The call
    // only has to return.
    PfbToPfa(changed, text);
  }
}

// The name is placed inside a PostScript string, (fonts/NAME), where a parenthesis or backslash
// would change how the string is read. A single slash is allowed, but ".." is not, as it would
// lead out of the folder.
TEST(PfbTest, PostScriptNames) {
  for (const char* bad : {"", "a)b", "a(b", "a\\b", "../x", "x/../y", "a\nb"})
    EXPECT_FALSE(IsSafePsFontName(bad)) << bad;
  for (const char* good : {"NimbusSans-Regular", "Times-Bold", "a/b"})
    EXPECT_TRUE(IsSafePsFontName(good)) << good;
}

class PsFontTest : public InstallerTest {};

TEST_F(PsFontTest, DownloadWritesTheFontToThePrinterDiskThroughGhostscript) {
  std::ifstream in(kNimbus, std::ios::binary);
  ASSERT_TRUE(in.good()) << "fonts-urw-base35 is needed";
  const std::string font((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const PfbParts parts = splitType1(font);
  const Bytes pfb = pfbOf(parts);
  writeFile(host_->root() / "drive" / "C" / "ps" / "NIMBUS.PFB",
            std::string(pfb.begin(), pfb.end()));

  // The arguments are the PostScript name, then the PFB's Windows path, which the host maps to the
  // file written under drive/C above.
  ASSERT_EQ(DownloadPsFont(nullptr, "NimbusSans-Regular", "C:\\ps\\NIMBUS.PFB", kPrinter, "", 2, 0),
            1);
  const std::string pfa = parts.clear + hexLines(parts.binary) + parts.trailer + "\x04";
  const std::string expected =
      kUel + "@PJL ENTER LANGUAGE = POSTSCRIPT\n" + writeProgram("NimbusSans-Regular") + pfa + kUel;
  const std::string job = output();
  // The size is asserted first, and the texts are compared inside EXPECT_TRUE so that a mismatch
  // does not print the whole font.
  ASSERT_EQ(job.size(), expected.size());
  EXPECT_TRUE(job == expected);

  // Ghostscript runs the program: it writes the font into fonts/, and the font it wrote
  // draws text.
  const std::filesystem::path work = host_->root() / "gs";
  std::filesystem::create_directories(work / "fonts");
  // The opening kUel and the PJL command share the first line, so cutting after the first newline
  // drops both. The closing kUel is cut off by length, which leaves plain PostScript.
  const std::size_t start = job.find('\n') + 1;
  writeFile(work / "job.ps", job.substr(start, job.size() - start - kUel.size()));
  // The program opens a relative path for writing: cd makes fonts/ land in the work folder, and
  // -dNOSAFER permits the file access.
  const std::string run =
      "cd '" + work.string() + "' && gs -q -dNOSAFER -dNODISPLAY -dBATCH job.ps >gs1.log 2>&1";
  ASSERT_EQ(std::system(run.c_str()), 0) << readFile(work / "gs1.log");
  // The program copies all that follows it in the job, so the written file still ends with the
  // \x04.
  EXPECT_TRUE(readFile(work / "fonts" / "NimbusSans-Regular") == pfa);
  // The \x04 is taken off so that run reads the font text alone.
  writeFile(work / "fonts" / "NimbusSans-Regular", pfa.substr(0, pfa.size() - 1));
  const std::string draw =
      "cd '" + work.string() +
      "' && gs -q -dNOSAFER -dBATCH -dNOPAUSE -sDEVICE=bbox -c \"(fonts/NimbusSans-Regular) run "
      "/NimbusSans-Regular findfont 40 scalefont setfont 72 300 moveto (Pallux) show showpage\" "
      ">gs2.log 2>&1";
  ASSERT_EQ(std::system(draw.c_str()), 0) << readFile(work / "gs2.log");
  const std::string log = readFile(work / "gs2.log");
  // The text starts at x = 72, so the left edge of the box is expected to begin with 7. The bbox
  // device reports on stderr, which the command sends to this log.
  EXPECT_NE(log.find("%%BoundingBox: 7"), std::string::npos) << log;
  EXPECT_EQ(log.find("Error"), std::string::npos) << log;
}

TEST_F(PsFontTest, DownloadRefusals) {
  Bytes pfb;
  segment(pfb, 1, "abc");
  writeFile(host_->root() / "drive" / "C" / "ps" / "A.PFB", std::string(pfb.begin(), pfb.end()));
  writeFile(host_->root() / "drive" / "C" / "ps" / "EMPTY.PFB", "");
  // Removes earlier output, so that the file's absence below proves nothing was sent.
  std::filesystem::remove(host_->output());
  // An unsafe name or a missing file sends nothing.
  EXPECT_EQ(DownloadPsFont(nullptr, "x) deletefile (y", "C:\\ps\\A.PFB", kPrinter, "", 2, 0), 0);
  EXPECT_EQ(DownloadPsFont(nullptr, "Fine", "C:\\ps\\NONE.PFB", kPrinter, "", 2, 0), 0);
  EXPECT_FALSE(std::filesystem::exists(host_->output()));
  // A PFB without an end segment is not sent as a font; an empty one says so.
  EXPECT_EQ(DownloadPsFont(nullptr, "Fine", "C:\\ps\\A.PFB", kPrinter, "", 2, 0), 0);
  // The refusals above may have shown messages of their own; only the one for the empty file is to
  // be counted.
  shownMessages().clear();
  EXPECT_EQ(DownloadPsFont(nullptr, "Fine", "C:\\ps\\EMPTY.PFB", kPrinter, "", 2, 0), 0);
  ASSERT_EQ(shownMessages().size(), 1u);
  EXPECT_EQ(shownMessages()[0].text, "Dossier non trouv\xe9 : C:\\ps\\EMPTY.PFB");
}

// With 0 as the fourth argument, or with a name the check refuses, the call returns 0.
TEST_F(PsFontTest, Deletion) {
  ASSERT_EQ(DeletePsFont("Times-Bold", 0, kPrinter, 1, 0), 1);
  EXPECT_EQ(output(),
            kUel + "@PJL ENTER LANGUAGE = POSTSCRIPT\n(fonts/Times-Bold) deletefile\n\x04" + kUel);
  EXPECT_EQ(DeletePsFont("Times-Bold", 0, kPrinter, 0, 0), 0);
  EXPECT_EQ(DeletePsFont("a)b", 0, kPrinter, 1, 0), 0);
}

TEST_F(PsFontTest, Type1ItemValues) {
  std::vector<std::uint8_t> record = writeMetricFile(DB_FOLDER_FONTS_PS, "TIMESBD_.pfm", "Times");
  // The PostScript name is put into the metric file only; font.psName stays empty, so the name
  // read back below has to come from here.
  std::memcpy(record.data() + 625, "Times-Bold", 10);
  writeFile(host_->dataFile(DB_FOLDER_FONTS_PS, "TIMESBD_.pfm"),
            std::string(record.begin(), record.end()));
  const std::string metricPath = host_->windowsDataFile(DB_FOLDER_FONTS_PS, "TIMESBD_.pfm");
  PsFontRecord font{};
  font.id = 1000;
  font.type = 1;
  CopyField(font.metricFile, "TIMESBD_.pfm");
  CopyField(font.file, metricPath);
  // 256 adds the entry: its id joins the list as "1000;" and the count becomes 1.
  ASSERT_EQ(UpdateInfoPsFont(kPrinter, "", &font, nullptr, 256), 1);
  EXPECT_EQ(hostText(DB_STORE_HOST_FONTS, "PSFont_List"), "1000;");
  EXPECT_EQ(hostDword(DB_STORE_HOST_FONTS, "PSFont_Number"), 1u);
  HANDLE p = nullptr;
  OpenPrinterA(const_cast<char*>(kPrinter), &p, nullptr);
  PsFontRecord read{};
  ASSERT_EQ(ReadFontInfo(p, kHostSection, "PSFont_", "1000", &read), 1);
  ClosePrinter(p);
  EXPECT_STREQ(read.psName, "Times-Bold");
  EXPECT_EQ(std::string(read.file), metricPath);
  // Change under a new id: the new entry first, then the old one goes; no markers in t1fontd.
  PsFontRecord moved = font;
  moved.id = 1001;
  // 1024 takes the old record and the new one, and leaves a single entry in the list.
  ASSERT_EQ(UpdateInfoPsFont(kPrinter, "", &font, &moved, 1024), 1);
  EXPECT_EQ(hostText(DB_STORE_HOST_FONTS, "PSFont_List"), "1001;");
  // A call with 4 is answered with 0 here.
  EXPECT_EQ(UpdateInfoPsFont(kPrinter, "", &font, nullptr, 4), 0);
  // 512 removes the entry, which brings the count back to 0.
  ASSERT_EQ(UpdateInfoPsFont(kPrinter, "", &moved, nullptr, 512), 1);
  EXPECT_EQ(hostDword(DB_STORE_HOST_FONTS, "PSFont_Number"), 0u);
  EXPECT_EQ(CurrentSession().changeFlags & 0x10, 0x10);
}

// The same ids carry other texts than in the PCL library: 702 names the PS program, and template 7
// allows a name of 64 characters instead of 16.
TEST(T1ResourcesTest, OwnTextsAndTemplates) {
  EXPECT_EQ(LoadText(702), "Programme d'installation PS");
  EXPECT_EQ(LoadText(38), "portrait,paysaye");
  EXPECT_EQ(LoadText(41), "Dossier non trouv\xe9 : %s");
  const Template list = readTemplate(106);
  EXPECT_TRUE(list.caption == u"Polices PS");
  EXPECT_TRUE(has(list, 1024, u"Installer polices"));
  const Template install = readTemplate(112);
  EXPECT_TRUE(install.caption == u"Installer des polices PS");
  // The PCL template with the same number has these four controls; this one must not.
  for (int absent : {1037, 1041, 1043, 1015}) EXPECT_EQ(install.controls.count(absent), 0u);
  const Template missing = readTemplate(7);
  EXPECT_TRUE(has(missing, -1,
                  u"Cette police n'a pas de nom. Introduisez un \nnom de police (maximum 64 "
                  u"caractères) et sélectionnez OK pour terminer l'installation.nstallation."));
}

}  // namespace
}  // namespace pallux::installers::testing
