// fontvault's font dialogs, driven as a user would under the offscreen platform: a generated PCL
// soft font installed on the host and on the printer's disk, edited, replaced and deleted, with
// the settings, the files and the download jobs checked after each step.
#include <cstdlib>
#include <filesystem>

#include "installers/common/binding.h"
#include "installers/common/dialogs.h"
#include "installers/common/directory.h"
#include "installers/common/font_dialogs.h"
#include "installers/common/info_file.h"
#include "installers/common/item_values.h"
#include "installers/common/session.h"
#include "installers/common/text.h"
#include "installers/pcl/dialogs/dialogs.h"
#include "installers/tests/dialog_driver.h"
#include "installers/tests/installer_fixture.h"
#include "installers/tests/soft_font_builder.h"
#include "platform/fs/path.h"
#include "platform/fs/profile.h"
#include "settings/cfgstore.h"

namespace pallux::installers::testing {
namespace {

// Plays a user's steps through the font dialogs and checks what they leave in the settings, the
// font folders, the print output and the shared information file. A test queues handlers by dialog
// caption, in the order the dialogs come to the front, and queues answers for the message boxes;
// run() then opens the first dialog and the handlers work through the chain until it closes. A
// caption is queued again when its dialog returns to the front after a child dialog. The session,
// the current directory, the shown messages and the queued answers are shared state, so tests set
// or clear them before the step that depends on them.
constexpr char kFontsCaption[] = "Polices PCL";
constexpr char kInstallCaption[] = "Installation de polices PCL";
constexpr char kEditCaption[] = "Modification des polices installées";
constexpr char kMissingCaption[] = "Informations de police manquantes";

// A 10-point soft font (300 dpi, height 40 quarter-dots... as the builder gives) with a few
// glyphs of DejaVu Sans.
std::string makeSoftFont(const std::string& name) {
  SoftFontHeader h;
  // This name becomes the face listed in the install dialog; an empty one gives the nameless font
  // that the missing-name test needs.
  h.name = name;
  RenderedFont font(kDejaVuSans, 42);
  std::vector<SoftGlyph> glyphs;
  // Gives a capital, a plain small letter, an ascender, a descender and the space.
  for (char c : std::string("Hxdp ")) glyphs.push_back(font.glyph(c));
  return softFont(h, glyphs);
}

class FontDialogs : public InstallerTest {
 protected:
  void SetUp() override {
    // Set before the base SetUp, since Qt reads the variable when its application object is
    // created and a later change would have no effect.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    InstallerTest::SetUp();
    // Belongs to the session, so it is set after the base SetUp and once more after each
    // startSession in these tests.
    CurrentSession().kind = &kPclInstaller;
    // Lies inside the emulated C drive, so the dialogs see it as C:\SOURCE.
    source_ = host_->root() / "drive" / "C" / "SOURCE";
    std::filesystem::create_directories(source_);
  }
  void TearDown() override {
    // The current directory is process-wide; going back to the root keeps a folder opened in this
    // test from becoming the starting point of the next one.
    SetCurrentDirectoryA("C:\\");
    InstallerTest::TearDown();
  }

  // The install dialog: the user opens the source folder (below C:\\), picks the font and
  // installs it.
  void installFrom(DialogUser& user, const std::string& folder, const std::string& face,
                   int destination = IDC_HOST_RADIO) {
    // Queues the steps without running them. The second handler captures its values by copy
    // because it runs later, inside run(), when the temporary strings behind these reference
    // parameters are gone.
    user.on(kFontsCaption,
            [](HWND d) {
              // The folder list is opened by a bare name such as "SOURCE", so the install dialog
              // has to start at the root, wherever an earlier install left the current directory.
              SetCurrentDirectoryA("C:\\");
              DialogUser::click(d, IDC_INSTALL);
            })
        .on(kInstallCaption, [folder, face, destination](HWND d) {
          EXPECT_EQ(IsDlgButtonChecked(d, IDC_HOST_RADIO), BST_CHECKED);
          // The user opens the folder in the open dialog's folder list.
          DialogUser::open(d, IDC_FOLDERS, folder);
          // Picked after the folder is opened, since the list shows the fonts of the current
          // folder.
          DialogUser::pick(d, IDC_FONT_LIST, face);
          // The host is preselected, as checked above, so a click is needed for the disk alone.
          if (destination == IDC_DISK_RADIO) DialogUser::click(d, IDC_DISK_RADIO);
          DialogUser::click(d, IDC_INSTALL_SOURCE);
          // The script closes the dialog itself, after a refused install just as after a finished
          // one.
          DialogUser::click(d, IDC_CLOSE);
        });
  }
  void closeFonts(DialogUser& user) {
    // Kept apart from installFrom so that a test can queue further dialogs first; this must be the
    // last handler queued, as it ends the run.
    user.on(kFontsCaption, [](HWND d) { DialogUser::click(d, IDCANCEL); });
  }
  void runFonts(DialogUser& user) {
    user.run([] { ShowDialog(nullptr, IDD_FONTS, FontDlgFn, 0); });
  }
  // Shared mode on model 40: the printer information file C:\SHARED\office.pri lists one
  // printer-disk font, whose metric file is here. Gives the file's path.
  std::string startSharedSession() {
    const std::string pri = "C:\\SHARED\\office.pri";
    // An entry reads flags, metric file, description. The counter starts at 5, so the first change
    // made in a test brings it to 6.
    writeFile(host_->root() / "drive" / "C" / "SHARED" / "office.pri",
              "[Fonts]\nChangeCounter=5\n3000=0,DISK.pfm,Brush 10pt\n[Macros]\nChangeCounter=0\n");
    writeMetricFile(DB_FOLDER_FONTS_PCL_DISK, "DISK.pfm", "Brush");
    // EXPECT and not ASSERT, because ASSERT returns without a value and this method gives a
    // string.
    EXPECT_EQ(SetInfoFilePath(kPrinter, "Global", pri.c_str()), 1);
    startSession(40, 0x5E);
    CurrentSession().kind = &kPclInstaller;
    // Filled in after startSession, which sets up the session anew.
    CopyField(CurrentSession().infoFile, pri);
    return pri;
  }
  // The user installs the "Brush" soft font (written as SOURCE\ARIAL10.SFP) on the host.
  std::string installBrushOnHost() {
    std::string font = makeSoftFont("Brush");
    writeFile(source_ / "ARIAL10.SFP", font);
    DialogUser install;
    installFrom(install, "SOURCE", "Brush");
    closeFonts(install);
    runFonts(install);
    // The bytes go back to the caller for comparison with the installed copy and with the download
    // job.
    return font;
  }
  std::string hostFontFile(const std::string& name) {
    return readFile(host_->dataFile(DB_FOLDER_FONTS_PCL, name));
  }
  bool hostFontExists(const std::string& name) {
    return std::filesystem::exists(host_->dataFile(DB_FOLDER_FONTS_PCL, name));
  }
  std::filesystem::path source_;
};

TEST_F(FontDialogs, HostFontInstalledEditedReplacedAndDeleted) {
  // Install: metric file and font copied into the host folder, stored under a new id.
  const std::string font = installBrushOnHost();
  // Host ids start at 1000, and the list ends each id with a semicolon.
  EXPECT_EQ(hostText(DB_STORE_HOST_FONTS, "PCLFont_List"), "1000;");
  // The metric file takes the stem of the font file, ARIAL10, and not the face name. The
  // replacement step below relies on this.
  EXPECT_TRUE(hostFontExists("ARIAL10.pfm"));
  EXPECT_EQ(hostFontFile("ARIAL10.SFP"), font);
  ASSERT_FALSE(shownMessages().empty());
  EXPECT_EQ(shownMessages().back().text, ansi("Installation terminée"));
  EXPECT_EQ(shownMessages().back().caption, "Installateur de polices PCL");
  // Masked, so other change bits may be set as well.
  EXPECT_EQ(CurrentSession().changeFlags & kChangedFonts, kChangedFonts);

  // The same file again: refused, nothing changes.
  shownMessages().clear();
  DialogUser again;
  installFrom(again, "SOURCE", "Brush");
  closeFonts(again);
  runFonts(again);
  // One box, the refusal: the "done" message must not follow it.
  ASSERT_EQ(shownMessages().size(), 1u);
  EXPECT_EQ(shownMessages()[0].text,
            ansi("Installation annulée. Cette police est déjà installée sur l'hôte."));
  EXPECT_EQ(hostText(DB_STORE_HOST_FONTS, "PCLFont_List"), "1000;");

  // Edit: a new name and id; the stored record's face follows.
  DialogUser edit;
  edit.on(kFontsCaption,
          [](HWND d) {
            DialogUser::pick(d, IDC_FONT_LIST, "Brush");
            // The closing bracket is left out of the search because more may follow the id in the
            // status text.
            EXPECT_NE(DialogUser::text(d, IDC_STATUS).find("[id=1000"), std::string::npos);
            DialogUser::click(d, IDC_EDIT_ITEM);
          })
      .on(kEditCaption,
          [](HWND d) {
            EXPECT_EQ(DialogUser::text(d, IDC_NAME), "Brush");
            DialogUser::type(d, IDC_NAME, "Pinceau");
            DialogUser::type(d, IDC_ITEM_ID, "1005");
            DialogUser::click(d, IDOK);
          })
      .on(kFontsCaption, [](HWND d) {
        ASSERT_FALSE(DialogUser::texts(d, IDC_FONT_LIST).empty());
        // rfind with position 0 tests for a prefix, as the list line may go on after the face.
        EXPECT_EQ(DialogUser::texts(d, IDC_FONT_LIST)[0].rfind("Pinceau", 0), 0u);
        DialogUser::click(d, IDCANCEL);
      });
  runFonts(edit);
  // The new id takes the place of 1000 instead of standing beside it, and the old value is gone
  // too, as checked below.
  EXPECT_EQ(hostText(DB_STORE_HOST_FONTS, "PCLFont_List"), "1005;");
  const std::vector<std::uint8_t> stored = hostBinary(DB_STORE_HOST_FONTS, "PCLFont_1005");
  const std::string storedText(stored.begin(), stored.end());
  EXPECT_NE(storedText.find("Pinceau"), std::string::npos);
  EXPECT_FALSE(hostValueExists(DB_STORE_HOST_FONTS, "PCLFont_1000"));

  // Replace: another file with the same stem in another folder; the old entry and font file go
  // only after the new entry is stored.
  std::filesystem::create_directories(host_->root() / "drive" / "C" / "NEW");
  // The face "Brush2" matches nothing installed; the clash comes from the stem, since ARIAL10.SFT
  // needs the same ARIAL10.pfm as the installed font.
  const std::string newer = makeSoftFont("Brush2");
  writeFile(host_->root() / "drive" / "C" / "NEW" / "ARIAL10.SFT", newer);
  shownMessages().clear();
  messageAnswers() = {kAnswerOk};
  DialogUser replace;
  installFrom(replace, "NEW", "Brush2");
  closeFonts(replace);
  runFonts(replace);
  ASSERT_FALSE(shownMessages().empty());
  EXPECT_EQ(shownMessages()[0].text,
            ansi("Ce nom de police existe déjà.\r\nVoulez-vous le remplacer ?"));
  EXPECT_EQ(shownMessages().size(), 1u) << "no 'done' box for a replacement";
  const std::string list = hostText(DB_STORE_HOST_FONTS, "PCLFont_List");
  EXPECT_EQ(list.find("1005;"), std::string::npos) << list;
  // The new id is left open: what counts is that one entry remains and that it is not 1005.
  EXPECT_EQ(IdsOfList(list).size(), 1u);
  EXPECT_EQ(hostFontFile("ARIAL10.SFT"), newer);
  // The extensions differ, so the new font does not overwrite the old file and it must be deleted
  // by itself. The metric file is shared by name and has to survive the removal of the old entry.
  EXPECT_FALSE(hostFontExists("ARIAL10.SFP"));
  EXPECT_TRUE(hostFontExists("ARIAL10.pfm"));

  // Delete with Yes: the entry, the metric file and the font file go.
  messageAnswers() = {kAnswerYes};
  DialogUser remove;
  remove.on(kFontsCaption, [](HWND d) {
    DialogUser::pick(d, IDC_FONT_LIST, "Brush2");
    DialogUser::click(d, IDC_DELETE);
    // Checked while the dialog is still open: the list and the buttons must follow the deletion at
    // once.
    EXPECT_TRUE(DialogUser::texts(d, IDC_FONT_LIST).empty());
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, IDC_DELETE)));
    DialogUser::click(d, IDCANCEL);
  });
  runFonts(remove);
  EXPECT_EQ(hostText(DB_STORE_HOST_FONTS, "PCLFont_List"), "");
  EXPECT_FALSE(hostFontExists("ARIAL10.pfm"));
  EXPECT_FALSE(hostFontExists("ARIAL10.SFT"));
}

TEST_F(FontDialogs, NamelessFontAsksForANameAndNoStops) {
  writeFile(source_ / "NONAME.SFP", makeSoftFont(""));
  struct Case {
    int answer;
    bool installed;
  };
  // No comes first because both rounds use the same settings: it must leave the list empty, and
  // the Yes round then gets the first id, 1000.
  for (const Case& c : {Case{kAnswerNo, false}, Case{kAnswerYes, true}}) {
    SCOPED_TRACE(c.answer);
    shownMessages().clear();
    messageAnswers() = {c.answer};
    DialogUser user;
    user.on(kFontsCaption,
            [](HWND d) {
              SetCurrentDirectoryA("C:\\");
              DialogUser::click(d, IDC_INSTALL);
            })
        .on(kInstallCaption, [c](HWND d) {
          DialogUser::open(d, IDC_FOLDERS, "SOURCE");
          // A font without a name is listed by its file name in parentheses.
          DialogUser::pick(d, IDC_FONT_LIST, "(NONAME.SFP)");
          DialogUser::click(d, IDC_INSTALL_SOURCE);
          DialogUser::click(d, IDC_CLOSE);
        });
    // The missing-information dialog follows Yes alone, so its handler is queued only for that
    // case, between the install dialog and the return to the fonts dialog.
    if (c.installed)
      user.on(kMissingCaption, [](HWND d) {
        DialogUser::type(d, IDC_NAME, "Sans nom");
        DialogUser::click(d, IDOK);
      });
    closeFonts(user);
    runFonts(user);
    ASSERT_FALSE(shownMessages().empty());
    EXPECT_EQ(shownMessages()[0].caption, "Installateur de polices PCL");
    // Just the start of the message is compared; the question after it is left open.
    EXPECT_EQ(shownMessages()[0].text.rfind(ansi("La police sélectionnée n'a pas de nom."), 0), 0u);
    EXPECT_EQ(hostText(DB_STORE_HOST_FONTS, "PCLFont_List"), c.installed ? "1000;" : "");
  }
}

TEST_F(FontDialogs, PrinterDiskInstallSendsTheFontAndDeleteRemovesItThere) {
  startSession(40);
  // startSession gave a new session, so the installer kind set in SetUp has to be set again.
  CurrentSession().kind = &kPclInstaller;
  writeFile(source_ / "ARIAL10.SFP", makeSoftFont("Brush"));
  DialogUser install;
  installFrom(install, "SOURCE", "Brush", IDC_DISK_RADIO);
  closeFonts(install);
  runFonts(install);
  // Disk fonts belong to the printer: the list is read from its own settings, not from the host
  // store, and its ids start at 3000.
  EXPECT_EQ(printerText("PCLFontDisk_List"), "3000;");
  EXPECT_TRUE(std::filesystem::exists(host_->dataFile(DB_FOLDER_FONTS_PCL_DISK, "ARIAL10.pfm")));
  const std::string job = output();
  EXPECT_NE(job.find("\x1b%-12345X"), std::string::npos);
  // The maker's escapes key the disk font by its description, the stored value's third field.
  const std::string name = "Brush 6pt  - ARIAL10.SFP";
  // The name has 24 characters, so the escape reads f24D. The head stops right before the font's
  // byte count, which depends on the rendered glyphs.
  const std::string head =
      "\x1b%-12345X@PJL ENTER LANGUAGE = PCL\n\x1b"
      "E\x1b|f" +
      std::to_string(name.size()) + "D" + name + "\x1b*c101F\x1b|f";
  EXPECT_EQ(job.substr(0, head.size()), head);
  const std::vector<std::uint8_t> stored = printerBinary("PCLFontDisk_3000");
  // The flags field before the metric file is not part of the search.
  EXPECT_NE(std::string(stored.begin(), stored.end()).find("ARIAL10.pfm," + name + ";"),
            std::string::npos);
  // No temporary disk font file is left behind in the host folder.
  for (const auto& entry :
       std::filesystem::directory_iterator(host_->dataFile(DB_FOLDER_FONTS_PCL, "x").parent_path()))
    EXPECT_FALSE(entry.is_regular_file()) << entry.path();

  messageAnswers() = {kAnswerYes};
  DialogUser remove;
  remove.on(kFontsCaption, [](HWND d) {
    DialogUser::pick(d, IDC_FONT_LIST, "Brush");
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, IDC_DOWNLOAD))) << "already on the disk";
    DialogUser::click(d, IDC_DELETE);
    DialogUser::click(d, IDCANCEL);
  });
  runFonts(remove);
  EXPECT_EQ(printerText("PCLFontDisk_List"), "");
  EXPECT_FALSE(std::filesystem::exists(host_->dataFile(DB_FOLDER_FONTS_PCL_DISK, "ARIAL10.pfm")));
}

TEST_F(FontDialogs, DownloadKeepsAHostFontInPrinterMemoryAfterTheUserAgrees) {
  const std::string font = installBrushOnHost();
  ASSERT_EQ(hostText(DB_STORE_HOST_FONTS, "PCLFont_List"), "1000;");
  // From here on the output file exists only if a download writes it, which is what the cancel
  // check inside the handler tests.
  std::filesystem::remove(host_->output());

  // Cancel sends nothing; OK sends the font for good (model 55) and marks it resident.
  shownMessages().clear();
  // Answers are used up in order: the first click on download gets Cancel, the second OK.
  messageAnswers() = {kAnswerCancel, kAnswerOk};
  DialogUser user;
  user.on(kFontsCaption, [&](HWND d) {
    DialogUser::pick(d, IDC_FONT_LIST, "Brush");
    DialogUser::click(d, IDC_DOWNLOAD);
    EXPECT_FALSE(std::filesystem::exists(host_->output())) << "cancelled";
    DialogUser::click(d, IDC_DOWNLOAD);
    // An ends-with test: the position found must be the length of the status text minus that of
    // the ending.
    EXPECT_EQ(DialogUser::text(d, IDC_STATUS).find(ansi(" téléchargé.")),
              DialogUser::text(d, IDC_STATUS).size() - ansi(" téléchargé.").size())
        << DialogUser::text(d, IDC_STATUS);
    DialogUser::click(d, IDCANCEL);
  });
  runFonts(user);
  ASSERT_EQ(shownMessages().size(), 2u);
  EXPECT_EQ(shownMessages()[1].caption, ansi("Télécharger police"));
  EXPECT_EQ(shownMessages()[1].text.rfind(ansi("Cette police sera conservée"), 0), 0u);
  const std::string uel = "\x1b%-12345X";
  // Compared inside EXPECT_TRUE so that a failure prints the job's size and not the binary font
  // data.
  EXPECT_TRUE(output() == uel +
                              "@PJL ENTER LANGUAGE = PCL\n\x1b"
                              "E\x1b*c1000D" +
                              font + "\x1b*c5F" + uel)
      << "job of " << output().size() << " bytes";
  EXPECT_EQ(HasResidentMarker(kPrinter, kWhatFonts, "PCLFontMem_1000"), 1);
  // The directory is built anew from the stored settings, so the flag found below was really saved
  // and is not left over in memory.
  FontDirectory::create();
  FontDirectory::load(kPrinter);
  // Serves as search key and as result: type and id go in, and find fills in the stored flags.
  FontRecord stored = makeFontRecord(1000, kTypeHost, "", "");
  ASSERT_EQ(FontDirectory::find(&stored, kFindId), 1);
  EXPECT_NE(stored.flags & kFlagResident, 0);
}

TEST_F(FontDialogs, UpdateTakesWhatAnotherComputerPutOnTheSharedDisk) {
  const std::string pri = startSharedSession();
  const auto shared = host_->root() / "drive" / "C" / "SHARED";
  DialogUser user;
  // Capturing by reference is fine here, because run() ends before these locals go out of scope.
  user.on(kFontsCaption, [&](HWND d) {
    ASSERT_EQ(DialogUser::texts(d, IDC_FONT_LIST).size(), 1u);
    // Another computer puts a second font on the disk: its metric file lies beside the file.
    std::filesystem::copy_file(host_->dataFile(DB_FOLDER_FONTS_PCL_DISK, "DISK.pfm"),
                               shared / "DISK2.pfm");
    WritePrivateProfileStringA("Fonts", "3001", "0,DISK2.pfm,Brush 12pt", pri.c_str());
    // The raised counter, 5 to 6, is the sign that the disk contents changed; the new entry is
    // written before it.
    WritePrivateProfileStringA("Fonts", "ChangeCounter", "6", pri.c_str());
    DialogUser::click(d, IDC_UPDATE);
    EXPECT_EQ(DialogUser::texts(d, IDC_FONT_LIST).size(), 2u);
    // The refreshed list has no font picked yet, so there is nothing to delete.
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, IDC_DELETE)));
    DialogUser::click(d, IDCANCEL);
  });
  runFonts(user);
  ASSERT_EQ(shownMessages().size(), 1u);
  EXPECT_EQ(shownMessages()[0].text, ansi("Mise à jour terminée"));
  EXPECT_EQ(shownMessages()[0].caption, ansi("Mise à jour"));
  EXPECT_EQ(printerText("PCLFontDisk_List"), "3000;3001;");
  // The update also brought the metric file over from the folder of the information file.
  EXPECT_TRUE(std::filesystem::exists(host_->dataFile(DB_FOLDER_FONTS_PCL_DISK, "DISK2.pfm")));
  // The printer's own counter now equals the file's, so a later change from this computer is not
  // refused as outdated.
  EXPECT_EQ(GetDiskChangeCounter(kPrinter, kWhatFonts), 6);
}

TEST_F(FontDialogs, DeleteKeepsFilesThatAnotherEntryOrModelStillNames) {
  installBrushOnHost();
  // Another model's section names the same font file (the host folders are shared).
  const std::string path = JoinPath(DataFolder(DB_FOLDER_FONTS_PCL), "ARIAL10.SFP");
  // The other model uses the same id, 1000, in its own section, so the match has to be made on the
  // file names and not on the id.
  ASSERT_EQ(
      Cfg().SetString(nullptr, DB_STORE_HOST_FONTS, "HostInfo\\PX-OTHER", "PCLFont_List", "1000;"),
      0u);
  const std::string value = "0,ARIAL10.pfm," + path + ";";
  // The size leaves out the terminating zero; the value ends with its semicolon.
  ASSERT_EQ(Cfg().SetData(nullptr, DB_STORE_HOST_FONTS, "HostInfo\\PX-OTHER", "PCLFont_1000",
                          value.data(), static_cast<DWORD>(value.size())),
            0u);
  messageAnswers() = {kAnswerYes};
  DialogUser remove;
  remove.on(kFontsCaption, [](HWND d) {
    DialogUser::pick(d, IDC_FONT_LIST, "Brush");
    DialogUser::click(d, IDC_DELETE);
    DialogUser::click(d, IDCANCEL);
  });
  runFonts(remove);
  // This model's entry goes even though both files stay.
  EXPECT_EQ(hostText(DB_STORE_HOST_FONTS, "PCLFont_List"), "");
  EXPECT_TRUE(hostFontExists("ARIAL10.SFP"));
  EXPECT_TRUE(hostFontExists("ARIAL10.pfm"));
}

TEST_F(FontDialogs, SharedModeRefusesAChangeWhileThisComputerIsBehind) {
  const std::string pri = startSharedSession();
  DialogUser user;
  user.on(kFontsCaption, [&](HWND d) {
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(d, IDC_UPDATE)));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(d, IDC_CONFIGURE)));
    ASSERT_EQ(DialogUser::texts(d, IDC_FONT_LIST).size(), 1u) << "taken from the file on opening";
    // Another computer changes the disk meanwhile.
    WritePrivateProfileStringA("Fonts", "ChangeCounter", "6", pri.c_str());
    DialogUser::pick(d, IDC_FONT_LIST, "Brush");
    // No answer is queued, since the refusal comes before the question whether to delete.
    DialogUser::click(d, IDC_DELETE);
    EXPECT_EQ(DialogUser::texts(d, IDC_FONT_LIST).size(), 1u) << "nothing deleted";
    DialogUser::click(d, IDCANCEL);
  });
  runFonts(user);
  ASSERT_EQ(shownMessages().size(), 1u);
  EXPECT_EQ(shownMessages()[0].text.rfind(ansi("Demande de suppression refusée."), 0), 0u);
  EXPECT_EQ(shownMessages()[0].caption, "Polices PCL");
  EXPECT_EQ(printerText("PCLFontDisk_List"), "3000;");
  // The refused attempt also takes over the file's counter, 6, so this computer is no longer
  // behind.
  EXPECT_EQ(GetDiskChangeCounter(kPrinter, kWhatFonts), 6) << "caught up with the file";
}

TEST_F(FontDialogs, EditResidentAndStartupBoxes) {
  // A printer-disk font loaded at start-up, with the start-up option shown.
  startSession(55, 0x1F);
  CurrentSession().kind = &kPclInstaller;
  FontDirectory::create();
  // Starts out resident, so that clearing the box at the end has a flag to take away.
  FontRecord r = makeFontRecord(3000, kTypeDisk, "DISK.pfm", "Brush 10pt", kFlagResident);
  CopyField(r.face, "Brush");
  FontDirectory::put(r);
  DialogUser user;
  user.on(kEditCaption, [](HWND d) {
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(d, IDC_STARTUP)));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, IDC_NAME))) << "names of disk fonts stay";
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(d, IDC_RESIDENT)));
    // Loading at start-up implies resident: the box is checked and locked for as long as start-up
    // is on, and unlocked again when it goes off.
    DialogUser::click(d, IDC_STARTUP);
    EXPECT_EQ(IsDlgButtonChecked(d, IDC_RESIDENT), BST_CHECKED);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, IDC_RESIDENT)));
    DialogUser::click(d, IDC_STARTUP);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(d, IDC_RESIDENT)));
    // Clearing the resident box takes the resident mark away.
    DialogUser::click(d, IDC_RESIDENT);
    DialogUser::click(d, IDOK);
  });
  user.run([&] {
    // The dialog works on the caller's record through the LPARAM, so the edits are read from r
    // afterwards.
    EXPECT_EQ(ShowDialog(nullptr, IDD_EDIT_FONT, EditFontDlgProc, reinterpret_cast<LPARAM>(&r)),
              IDOK);
  });
  // Start-up was switched on and off again and resident cleared, so no bit may remain.
  EXPECT_EQ(r.flags, 0);
}

// The user opens the edit dialog of the printer-disk font "Brush" from the fonts dialog, finds
// the start-up box as expected, clicks it and confirms.
void clickStartupOfBrush(bool checkedBefore) {
  DialogUser user;
  // The fonts dialog is queued twice, as it comes back to the front once the edit dialog is
  // confirmed.
  user.on(kFontsCaption,
          [](HWND d) {
            DialogUser::pick(d, IDC_FONT_LIST, "Brush");
            DialogUser::click(d, IDC_EDIT_ITEM);
          })
      .on(kEditCaption,
          [checkedBefore](HWND d) {
            // Shows that the box reflects the stored flag before the click turns it over.
            EXPECT_EQ(IsDlgButtonChecked(d, IDC_STARTUP),
                      checkedBefore ? BST_CHECKED : BST_UNCHECKED);
            DialogUser::click(d, IDC_STARTUP);
            DialogUser::click(d, IDOK);
          })
      .on(kFontsCaption, [](HWND d) { DialogUser::click(d, IDCANCEL); });
  user.run([] { ShowDialog(nullptr, IDD_FONTS, FontDlgFn, 0); });
}

std::string storedText(const std::vector<std::uint8_t>& value) {
  const std::string text(value.begin(), value.end());
  // Cuts the value at its first semicolon. Without one, find gives npos and substr returns the
  // whole text.
  return text.substr(0, text.find(';'));
}

TEST_F(FontDialogs, StartupFlagOfADiskFontStaysAndKeepsTheResidentMark) {
  startSession(40, 0x1F);
  CurrentSession().kind = &kPclInstaller;
  writeMetricFile(DB_FOLDER_FONTS_PCL_DISK, "DISK.pfm", "Brush");
  // The resident state is kept in two places, flag 4 in the stored value and a separate marker, so
  // both are set up here.
  ASSERT_EQ(StoreFontInfo(kPrinter, "3000", "4,DISK.pfm,Brush 10pt", kTypeDisk, "DISK.pfm"), 1);
  ASSERT_EQ(SetResidentMarker(kPrinter, kWhatFonts, "PCLFontMem_3000", "4,DISK.pfm,Brush 10pt"), 1);

  clickStartupOfBrush(false);
  // 4 + 8192 = 8196: the start-up bit is added and the resident bit stays. Clearing it below gives
  // 4 again.
  EXPECT_EQ(storedText(printerBinary("PCLFontDisk_3000")), "8196,DISK.pfm,Brush 10pt");
  EXPECT_EQ(printerText("PCLFontDisk_List"), "3000;");
  EXPECT_EQ(HasResidentMarker(kPrinter, kWhatFonts, "PCLFontMem_3000"), 1)
      << "still resident: only the start-up flag changed";

  // Shown again when the dialog is opened anew, and cleared the same way.
  clickStartupOfBrush(true);
  EXPECT_EQ(storedText(printerBinary("PCLFontDisk_3000")), "4,DISK.pfm,Brush 10pt");
  EXPECT_EQ(HasResidentMarker(kPrinter, kWhatFonts, "PCLFontMem_3000"), 1);
}

TEST_F(FontDialogs, StartupFlagOfADiskFontGoesIntoTheSharedFile) {
  const std::string pri = startSharedSession();
  // Added to the flags startSharedSession gave, so that the edit dialog offers the start-up box.
  CurrentSession().flags |= kSessionStartupOption;
  auto shared = [&] {
    char value[256] = {};
    // Read from the file at each call, since the value changes between the two edits; a missing
    // key gives an empty string.
    GetPrivateProfileStringA("Fonts", "3000", "", value, sizeof value, pri.c_str());
    return std::string(value);
  };

  clickStartupOfBrush(false);
  // The font was not resident, so the start-up bit stands alone: 0 + 8192. The file and the
  // printer's own settings must agree.
  EXPECT_EQ(shared(), "8192,DISK.pfm,Brush 10pt");
  EXPECT_EQ(storedText(printerBinary("PCLFontDisk_3000")), "8192,DISK.pfm,Brush 10pt");
  EXPECT_EQ(GetPrivateProfileIntA("Fonts", "ChangeCounter", -1, pri.c_str()), 6u);
  // The change raises both counters together, 5 to 6. Were the printer's left behind, the second
  // edit would be refused.
  EXPECT_EQ(GetDiskChangeCounter(kPrinter, kWhatFonts), 6);

  clickStartupOfBrush(true);
  EXPECT_EQ(shared(), "0,DISK.pfm,Brush 10pt");
  EXPECT_EQ(storedText(printerBinary("PCLFontDisk_3000")), "0,DISK.pfm,Brush 10pt");
  EXPECT_EQ(GetDiskChangeCounter(kPrinter, kWhatFonts), 7);
  // No box at all, so neither edit was refused as outdated.
  EXPECT_TRUE(shownMessages().empty());
}

TEST_F(FontDialogs, EditRefusesAnEmptyNameAndAnIdUsedWithinTheType) {
  FontDirectory::create();
  FontRecord a = makeFontRecord(1000, kTypeHost, "A.pfm", "C:\\F\\A.SFP");
  CopyField(a.face, "Alpha");
  FontRecord b = makeFontRecord(1001, kTypeHost, "B.pfm", "C:\\F\\B.SFP");
  FontRecord disk = makeFontRecord(3000, kTypeDisk, "D.pfm", "Disk");
  // The braced list holds copies, so the directory is filled independently of the a that the
  // dialog edits below.
  for (const FontRecord& r : {a, b, disk}) FontDirectory::put(r);
  DialogUser user;
  user.on(kEditCaption, [](HWND d) {
    DialogUser::type(d, IDC_NAME, "");
    DialogUser::click(d, IDOK);
    EXPECT_EQ(DialogUser::text(d, IDC_NAME), "Alpha") << "the old name again";
    // 1001 belongs to the other host font b, so the id is refused and the old one put back; the
    // dialog stays open for the next try.
    DialogUser::type(d, IDC_ITEM_ID, "1001");
    DialogUser::click(d, IDOK);
    EXPECT_EQ(DialogUser::text(d, IDC_ITEM_ID), "1000");
    // The id of a printer-disk font is free for a host font.
    DialogUser::type(d, IDC_ITEM_ID, "3000");
    DialogUser::click(d, IDOK);
  });
  user.run(
      [&] { ShowDialog(nullptr, IDD_EDIT_FONT, EditFontDlgProc, reinterpret_cast<LPARAM>(&a)); });
  // Three clicks on OK but two boxes: the third is accepted without a message.
  ASSERT_EQ(shownMessages().size(), 2u);
  EXPECT_EQ(shownMessages()[0].text, "Vous devez introduire un nom pour cette police.");
  EXPECT_EQ(shownMessages()[0].caption, "Modifier police");
  EXPECT_EQ(shownMessages()[1].text, ansi("Cet ID est déjà utilisé. Sélectionnez-en un autre."));
  EXPECT_EQ(shownMessages()[1].caption, "ID en double");
  // The same number as the disk font's id, which shows that ids need to differ only within a type.
  EXPECT_EQ(a.id, 3000);
}

}  // namespace
}  // namespace pallux::installers::testing
