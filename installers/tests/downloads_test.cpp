// Download jobs written to a FILE: port and checked byte for byte, for each model family.
#include <functional>

#include "installers/common/downloads.h"
#include "installers/common/messages.h"
#include "installers/common/session.h"
#include "installers/tests/installer_fixture.h"
#include "platform/base/lasterror.h"
#include "platform/spooler/winspool.h"

namespace pallux::installers::testing {
namespace {

// Runs the download, delete, rename and start-up functions against a printer whose output goes to
// a file, then compares that file with the exact bytes expected. In the table-driven job tests a
// session is started for the row's model first, since the model decides whether the job uses PJL
// file commands or PCL escapes; then the function runs and output() is read. The last two tests go
// lower, to the job functions themselves and to the message boxes shown when the spooler reports
// an error.
const std::string kUel = "\x1b%-12345X";
const std::string kPcl = "@PJL ENTER LANGUAGE = PCL\n";
// Split into two literals because E is a hex digit: "\x1bE" would be read as one escape of value
// 0x1BE, not as ESC followed by E.
const std::string kReset =
    "\x1b"
    "E";

class DownloadsTest : public InstallerTest {
 protected:
  void SetUp() override {
    InstallerTest::SetUp();
    fontBytes_ = std::string(3000, '\0');
    // 7 is odd, so a run of 256 bytes holds every byte value once, zero and ESC included. Code
    // that handles the font as text or stops at a zero byte fails the comparison.
    for (std::size_t i = 0; i < fontBytes_.size(); ++i) fontBytes_[i] = static_cast<char>(i * 7);
    writeFile(host_->root() / "drive" / "C" / "src" / "font.sfp", fontBytes_);
    writeFile(host_->root() / "drive" / "C" / "src" / "form.pcl", "\x1b&a0R FORM");
  }
  std::string fontBytes_;
};

TEST_F(DownloadsTest, FontDownloadsPerModelFamily) {
  const std::string mkdir = "@PJL FSMKDIR NAME =\"0:/fonts\"\n";
  struct Case {
    const char* what;
    int model;
    int id;
    int type;
    // In these rows 2 stores the font on the disk and 4 adds the closing "\x1b*c5F" that makes it
    // permanent; with 0 the font bytes are followed directly by kUel.
    int flags;
    // Counts inside the jobs must match the data: 19D is the length of "Brush 10pt  - b.sfp",
    // double space included, and 3000W the size of fontBytes_.
    std::string expected;
  } cases[] = {
      {"host font into memory for good, model 55", 55, 1001, 1, 4,
       kUel + kPcl + kReset + "\x1b*c1001D" + fontBytes_ + "\x1b*c5F" + kUel},
      {"onto the disk of model 32", 32, 3001, 2, 2,
       kUel + "@PJL FSDOWNLOAD FORMAT:BINARY NAME =\"pcl/fonts/3001\"SIZE=3000\n" + fontBytes_ +
           kUel},
      {"onto the disk of model 50", 50, 3001, 2, 2,
       kUel + mkdir + "@PJL FSDOWNLOAD FORMAT:BINARY NAME =\"0:/fonts/3001\" SIZE=3000\n" +
           fontBytes_ + kUel},
      {"onto the disk of model 40", 40, 3001, 2, 2,
       kUel + kPcl + kReset + "\x1b|f19DBrush 10pt  - b.sfp\x1b*c101F\x1b|f3000W" + fontBytes_ +
           kUel},
      {"a disk font into memory", 45, 3001, 2, 0,
       kUel + kPcl + kReset + "\x1b*c3001D\x1b|f19DBrush 10pt  - b.sfp" + fontBytes_ + kUel},
  };
  for (const Case& c : cases) {
    startSession(c.model);
    FontRecord font = makeFontRecord(c.id, c.type, "B.PFM", "Brush 10pt  - b.sfp");
    // The path passed here supplies the bytes, while the record's own file field supplies the name
    // used in the escapes.
    ASSERT_EQ(DownloadPclFont(kPrinter, &font, "C:\\src\\font.sfp", c.flags), 1) << c.what;
    EXPECT_EQ(output(), c.expected) << c.what;
  }
  // A file that is missing or empty sends no job.
  FontRecord font = makeFontRecord(1001, 1, "B.PFM", "C:\\src\\none.sfp");
  // The last row left its job here; without this removal the existence check below would find that
  // one.
  std::filesystem::remove(host_->output());
  // With a null path the font is looked for under the record's own file.
  EXPECT_EQ(DownloadPclFont(kPrinter, &font, nullptr, 0), 0);
  EXPECT_FALSE(std::filesystem::exists(host_->output()));
}

TEST_F(DownloadsTest, MacroDownloadsPerModelFamily) {
  const std::string file = "\x1b&a0R FORM";
  struct Case {
    const char* what;
    int model;
    int type;
    // 4 makes the macro permanent with "\x1b&f10X", and 0x1000 adds "\x1b&f4X" for the overlay; 2
    // stores it on the disk.
    int flags;
    // SIZE=10 counts the bytes of form.pcl, with ESC as one. Where folders are made, the parent
    // comes first.
    std::string expected;
  } cases[] = {
      {"host macro into memory, permanent overlay", 55, 1, 4 | 0x1000,
       kUel + kPcl + kReset + "\x1b&f1000Y\x1b&f0X" + file + "\x1b&f1X\x1b&f10X\x1b&f4X" + kUel},
      {"onto the disk of model 32", 32, 1, 2,
       kUel + "@PJL FSDOWNLOAD FORMAT:BINARY NAME =\"pcl/macros/LOGO\"SIZE=10\n" + file + kUel},
      {"onto the disk of model 24", 24, 1, 2,
       kUel + "@PJL FSMKDIR NAME =\"0:/pcl\"\n@PJL FSMKDIR NAME =\"0:/pcl/macros\"\n" +
           "@PJL FSDOWNLOAD FORMAT:BINARY NAME =\"0:/pcl/macros/LOGO\" SIZE=10\n" + file + kUel},
      {"onto the disk of model 60", 60, 1, 2,
       kUel + kPcl + kReset + "\x1b|m4YLOGO\x1b&f102X\x1b&f100X" + file + kUel},
  };
  for (const Case& c : cases) {
    startSession(c.model);
    MacroRecord macro = makeMacroRecord(1000, c.type, "LOGO", "C:\\src\\form.pcl");
    ASSERT_EQ(DownloadPclMacro(kPrinter, &macro, "LOGO", c.flags), 1) << c.what;
    EXPECT_EQ(output(), c.expected) << c.what;
  }
  // A disk macro called into memory: the maker's escapes name it; other models send only the id.
  MacroRecord disk = makeMacroRecord(3000, 2, "LOGO", "LOGO");
  startSession(65);
  // No name is passed, so the LOGO in the expected job comes from the record.
  ASSERT_EQ(DownloadPclMacro(kPrinter, &disk, nullptr, 0), 1);
  EXPECT_EQ(output(), kUel + kPcl + kReset + "\x1b&f3000Y\x1b|m4YLOGO\x1b&f104X" + kUel);
  startSession(55);
  ASSERT_EQ(DownloadPclMacro(kPrinter, &disk, nullptr, 4), 1);
  EXPECT_EQ(output(), kUel + kPcl + kReset + "\x1b&f3000Y\x1b&f10X" + kUel);
  // A name that would end the PJL name early is refused before any job.
  MacroRecord quoted = makeMacroRecord(1000, 1, "A\"B", "C:\\src\\form.pcl");
  EXPECT_EQ(DownloadPclMacro(kPrinter, &quoted, nullptr, 2), 0);
}

TEST_F(DownloadsTest, DeletionsRenamesAndStartup) {
  FontRecord font = makeFontRecord(3001, 2, "B.PFM", "Brush 10pt  - b.sfp");
  MacroRecord macro = makeMacroRecord(3000, 2, "LOGO", "LOGO");
  struct Case {
    const char* what;
    int model;
    // Deferred in a lambda because the call must come after startSession has set the row's model.
    std::function<int()> run;
    // On model 50 the passed "x" does not appear: the disk file is named by the font's id. A
    // rename first deletes what is stored under the new name, with the same escapes as a deletion,
    // then names the old one and renames it.
    std::string expected;
  } cases[] = {
      {"macro LOGO from model 40", 40,
       [&] { return DeletePclFile("LOGO", 32, kPrinter, nullptr, &macro); },
       kUel + "\x1b|m4YLOGO\x1b&f102X" + kUel},
      {"macro from model 32", 32,
       [&] { return DeletePclFile("LOGO", 32, kPrinter, nullptr, &macro); },
       kUel + "@PJL FSDELETE NAME =\"pcl/macros/LOGO\"\n" + kUel},
      {"font from model 50", 50, [&] { return DeletePclFile("x", 16, kPrinter, &font, nullptr); },
       kUel + "@PJL FSDELETE NAME =\"0:/fonts/3001\"\n" + kUel},
      {"font from model 30: the name it was stored under", 30,
       [&] { return DeletePclFile(font.file, 16, kPrinter, &font, nullptr); },
       kUel + "\x1b|f19DBrush 10pt  - b.sfp\x1b*c101F" + kUel},
      {"start-up list with no name", 55,
       [&] { return DeletePclFile("", 64, kPrinter, nullptr, nullptr); }, kUel + "\x1b|s2X" + kUel},
      {"rename a font", 55, [&] { return RenamePclFile("OLD", "NEWER", 16, kPrinter); },
       kUel + kPcl + "\x1b|f5DNEWER\x1b*c101F\x1b|f3DOLD\x1b|f5RNEWER" + kUel},
      {"rename a macro", 55, [&] { return RenamePclFile("OLD", "NEW", 32, kPrinter); },
       kUel + kPcl + "\x1b|m3YNEW\x1b&f102X\x1b|m3YOLD\x1b|m3RNEW" + kUel},
      {"start-up on", 55, [&] { return EnableStartup(kPrinter, 1); },
       kUel + kPcl + "\x1b|s3X" + kUel},
      {"start-up off", 55, [&] { return EnableStartup(kPrinter, 0); },
       kUel + kPcl + "\x1b|s4X" + kUel},
      {"execute start-up", 55, [&] { return ExecuteStartup(kPrinter); }, "\x1b|s5X"},
  };
  for (const Case& c : cases) {
    startSession(c.model);
    ASSERT_EQ(c.run(), 1) << c.what;
    EXPECT_EQ(output(), c.expected) << c.what;
  }
  // An empty name is accepted for the start-up list (64) above, but not for a font (16).
  EXPECT_EQ(DeletePclFile("", 16, kPrinter, &font, nullptr), 0);
  EXPECT_EQ(RenamePclFile("", "NEW", 16, kPrinter), 0);
}

TEST_F(DownloadsTest, JobFunctionsAndSpoolerFailures) {
  HANDLE job = StartPrintJob(kPrinter, 0, 0);
  ASSERT_NE(job, nullptr);
  // The result is the number of bytes sent, and the output shows that the job functions add no
  // framing of their own.
  EXPECT_EQ(SendString(job, "abc", 3), 3);
  EXPECT_EQ(EndPrintJob(job, 0), 1);
  EXPECT_EQ(output(), "abc");

  shownMessages().clear();
  EXPECT_EQ(StartPrintJob("No such printer", 0, 0), nullptr);
  ASSERT_EQ(shownMessages().size(), 1u);
  EXPECT_EQ(shownMessages()[0].caption, "GetLastError");
  EXPECT_EQ(shownMessages()[0].text, "Le nom de l'imprimante n'est pas valide.\r\n");
  EXPECT_EQ(shownMessages()[0].type, kBoxOk | kBoxInformation);
  FontRecord font = makeFontRecord(1001, 1, "B.PFM", "C:\\src\\font.sfp");
  // SetUp wrote this font file, so the 0 comes from the printer name and not from a missing file.
  EXPECT_EQ(DownloadPclFont("No such printer", &font, nullptr, 0), 0);
}

TEST_F(DownloadsTest, LastErrorBoxShowsTheSystemTextOrTheCode) {
  const struct {
    DWORD code;
    // Single-byte text: \xE9 is e acute. The plain e after it is written \x65, since a bare e
    // would be taken as one more hex digit. A code without system text, such as 4242, falls back
    // to its decimal number.
    const char* text;
  } cases[] = {
      {ERROR_ACCESS_DENIED, "Acc\xE8s refus\xE9.\r\n"},
      {ERROR_INVALID_DATATYPE, "Le type de donn\xE9\x65s indiqu\xE9 n'est pas valide.\r\n"},
      {4242, "Error 4242"},
  };
  for (const auto& c : cases) {
    shownMessages().clear();
    // Set right before the call, because other calls in between could change the thread's last
    // error.
    SetLastError(c.code);
    ShowLastError(nullptr, "GetLastError -> OpenPrinter");
    ASSERT_EQ(shownMessages().size(), 1u) << c.code;
    EXPECT_EQ(shownMessages()[0].text, c.text);
    EXPECT_EQ(shownMessages()[0].caption, "GetLastError -> OpenPrinter");
  }
}

}  // namespace
}  // namespace pallux::installers::testing
