// fontvault's macro dialogs driven as a user would: a macro file installed on the host and on the
// printer's disk, renamed, deleted with and without its file, and the names the dialogs refuse.
#include <filesystem>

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
#include "platform/fs/path.h"
#include "platform/fs/profile.h"
#include "settings/cfgstore.h"

namespace pallux::installers::testing {
namespace {

// Plays a user working through the macro dialogs and then checks the settings, the files and the
// print job. A test queues handlers on a DialogUser, keyed by dialog caption and in the order the
// dialogs come up; runMacros then opens the main dialog and plays them. Message boxes take their
// answers from messageAnswers in order and leave their texts in shownMessages, so both are set or
// cleared before the run they belong to. install and close queue the steps that the tests share.
constexpr char kMacrosCaption[] = "Macros PCL";
constexpr char kInstallCaption[] = "Sélectionnez la macro à installer";
constexpr char kInfoCaption[] = "Informations de la macro";
constexpr char kEditCaption[] = "Modification des macros installées";
constexpr int kMacroList = 1039;
// A small PCL macro: it moves the cursor to 300,400 and draws a filled rectangle 100 by 50.
constexpr char kMacro[] = "\x1b*p300x400Y\x1b*c100a50b0P";

class MacroDialogs : public InstallerTest {
 protected:
  void SetUp() override {
    // Qt reads this when its application object is created, so it has to be set before any dialog
    // code runs; no display is needed then.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    InstallerTest::SetUp();
    begin(55);
    writeFile(host_->root() / "drive" / "C" / "FORMS" / "MYFORM.PCL", kMacro);
  }
  void TearDown() override {
    // The current directory belongs to the process, so a folder entered here would otherwise be
    // where the next test starts.
    SetCurrentDirectoryA("C:\\");
    InstallerTest::TearDown();
  }
  void begin(int model, int flags = 0x1E) {
    startSession(model, flags);
    // The kind goes into the session that startSession has just begun, so it is set again at every
    // begin.
    CurrentSession().kind = &kPclInstaller;
  }
  // The user installs MYFORM.PCL (named in the information dialog) to the destination.
  void install(DialogUser& user, const std::string& name, int radio = IDC_HOST_RADIO) {
    // This only queues the steps. The handlers run later, from runMacros, so radio and name are
    // captured by value.
    user.on(kMacrosCaption,
            [](HWND d) {
              SetCurrentDirectoryA("C:\\");
              DialogUser::click(d, IDC_INSTALL);
            })
        .on(kInstallCaption,
            [radio](HWND d) {
              DialogUser::open(d, IDC_FOLDERS, "FORMS");
              DialogUser::pick(d, kMacroList, "MYFORM.PCL");
              if (radio == IDC_DISK_RADIO) DialogUser::click(d, IDC_DISK_RADIO);
              DialogUser::click(d, IDC_INSTALL_SOURCE);
              DialogUser::click(d, IDC_CLOSE);
            })
        .on(kInfoCaption, [name](HWND d) {
          DialogUser::type(d, IDC_NAME, name);
          DialogUser::click(d, IDOK);
        });
  }
  void close(DialogUser& user) {
    user.on(kMacrosCaption, [](HWND d) { DialogUser::click(d, IDCANCEL); });
  }
  void runMacros(DialogUser& user) {
    user.run([] { ShowDialog(nullptr, IDD_MACROS, MacroDlgFn, 0); });
  }
  std::filesystem::path hostMacro() { return host_->dataFile(DB_FOLDER_MACROS_PCL, "MYFORM.PCL"); }
};

TEST_F(MacroDialogs, HostMacroInstalledRenamedAndDeleted) {
  // The host macro folder does not exist yet: the user lets it be created.
  messageAnswers() = {kAnswerYes};
  DialogUser user;
  install(user, "LOGO");
  close(user);
  runMacros(user);
  EXPECT_EQ(hostText(DB_STORE_HOST_MACROS, "Macro_List"), "1000;");
  const std::string stored = hostText(DB_STORE_HOST_MACROS, "Macro_1000");
  // rfind from position 0 can match at the start only, which makes this a prefix test; the value
  // may go on after the path.
  EXPECT_EQ(stored.rfind("0,LOGO," + host_->windowsDataFile(DB_FOLDER_MACROS_PCL, "MYFORM.PCL"), 0),
            0u)
      << stored;
  EXPECT_EQ(readFile(hostMacro()), kMacro);
  // These are the folder question and the closing box. Only the first had a queued answer; the
  // second got the default OK.
  ASSERT_EQ(shownMessages().size(), 2u);
  EXPECT_EQ(shownMessages()[0].text, ansi("Ce répertoire n'existe pas.  Souhaitez-vous le créer?"));
  EXPECT_EQ(shownMessages()[0].caption, "C:\\$pDriver\\Macros\\PCL");
  EXPECT_EQ(shownMessages().back().text, ansi("Installation terminée"));
  EXPECT_EQ(shownMessages().back().caption, "Installateur de macros PCL");

  // Renaming: a blank is refused with the text listing the reserved characters.
  shownMessages().clear();
  DialogUser rename;
  rename
      .on(kMacrosCaption,
          [](HWND d) {
            DialogUser::pick(d, kMacroList, "LOGO");
            DialogUser::click(d, IDC_EDIT_ITEM);
          })
      .on(kEditCaption,
          [](HWND d) {
            DialogUser::type(d, IDC_NAME, "LOGO 1");
            // This name is refused and the dialog stays open, so the next name is typed into the
            // same dialog.
            DialogUser::click(d, IDOK);
            DialogUser::type(d, IDC_NAME, "ENTETE");
            DialogUser::click(d, IDOK);
          })
      .on(kMacrosCaption, [](HWND d) {
        ASSERT_FALSE(DialogUser::texts(d, kMacroList).empty());
        EXPECT_EQ(DialogUser::texts(d, kMacroList)[0].rfind("ENTETE", 0), 0u);
        DialogUser::click(d, IDCANCEL);
      });
  runMacros(rename);
  ASSERT_EQ(shownMessages().size(), 1u);
  EXPECT_EQ(shownMessages()[0].text,
            "A macro name cannot contain a space or any of the following characters: \n\t "
            "\\ / : * ? < > | \"");
  EXPECT_EQ(hostText(DB_STORE_HOST_MACROS, "Macro_1000").rfind("0,ENTETE,", 0), 0u);

  // Delete with No keeps the file; the entry goes.
  messageAnswers() = {kAnswerNo};
  DialogUser remove;
  remove.on(kMacrosCaption, [](HWND d) {
    DialogUser::pick(d, kMacroList, "ENTETE");
    DialogUser::click(d, IDC_DELETE);
    DialogUser::click(d, IDCANCEL);
  });
  runMacros(remove);
  EXPECT_EQ(hostText(DB_STORE_HOST_MACROS, "Macro_List"), "");
  EXPECT_TRUE(std::filesystem::exists(hostMacro()));

  // Installed again and deleted with Yes: the file goes too.
  DialogUser again;
  install(again, "LOGO");
  again.on(kMacrosCaption, [](HWND d) {
    DialogUser::pick(d, kMacroList, "LOGO");
    DialogUser::click(d, IDC_DELETE);
    DialogUser::click(d, IDCANCEL);
  });
  // One box comes before the delete question, so Yes has to be second. The folder exists by now
  // and is not asked about again.
  messageAnswers() = {kAnswerOk, kAnswerYes};
  runMacros(again);
  EXPECT_EQ(hostText(DB_STORE_HOST_MACROS, "Macro_List"), "");
  EXPECT_FALSE(std::filesystem::exists(hostMacro()));
}

TEST_F(MacroDialogs, DownloadKeepsAHostMacroInPrinterMemoryAfterTheUserAgrees) {
  messageAnswers() = {kAnswerYes};  // the host macro folder is created
  DialogUser user;
  install(user, "Logo");
  close(user);
  runMacros(user);
  ASSERT_EQ(hostText(DB_STORE_HOST_MACROS, "Macro_List"), "1000;");
  // Clears what an earlier job may have left, so that the check after the cancelled download sees
  // that click alone.
  std::filesystem::remove(host_->output());
  shownMessages().clear();
  messageAnswers() = {kAnswerCancel, kAnswerOk};
  DialogUser download;
  download.on(kMacrosCaption, [&](HWND d) {
    DialogUser::pick(d, kMacroList, "Logo");
    DialogUser::click(d, IDC_DOWNLOAD);
    EXPECT_FALSE(std::filesystem::exists(host_->output())) << "cancelled";
    DialogUser::click(d, IDC_DOWNLOAD);
    DialogUser::click(d, IDCANCEL);
  });
  runMacros(download);
  ASSERT_EQ(shownMessages().size(), 2u);
  EXPECT_EQ(shownMessages()[1].caption, ansi("Télécharger macro"));
  EXPECT_EQ(shownMessages()[1].text.rfind(ansi("Cette macro restera dans la mémoire"), 0), 0u);
  const std::string uel = "\x1b%-12345X";
  // The job resets the printer (ESC E), names macro 1000 (&f1000Y), starts its definition (&f0X),
  // sends the file unchanged, ends the definition (&f1X) and makes the macro permanent (&f10X).
  // The literal is split before "E" because E is a hex digit and would be read into \x1b.
  EXPECT_EQ(output(), uel + "@PJL ENTER LANGUAGE = PCL\n\x1b" + "E\x1b&f1000Y\x1b&f0X" + kMacro +
                          "\x1b&f1X\x1b&f10X" + uel);
  EXPECT_EQ(HasResidentMarker(kPrinter, kWhatMacros, "MacroMem_1000"), 1);
}

TEST_F(MacroDialogs, PrinterDiskMacroGoesToTheDiskUnderItsName) {
  struct Case {
    int model;
    std::string expected;  // a piece of the job
  };
  for (const Case& c : {Case{32, "pcl/macros/LOGO"}, Case{40, "\x1b|m4YLOGO\x1b&f102X"}}) {
    SCOPED_TRACE(c.model);
    begin(c.model);
    // The directory is not part of the session, so it is dropped here to keep the first model's
    // entries out of the second pass.
    MacroDirectory::free();
    DialogUser user;
    install(user, "LOGO", IDC_DISK_RADIO);
    close(user);
    runMacros(user);
    EXPECT_NE(output().find(c.expected), std::string::npos);
    EXPECT_NE(output().find(kMacro), std::string::npos);
    EXPECT_EQ(printerText("MacroDisk_List"), "3000;");
    // Empties the list so that the second model starts at id 3000 again; a leftover entry would
    // break the expected "3000;".
    ClearDiskLists(kPrinter, kWhatMacros);
  }
}

TEST_F(MacroDialogs, NoDoneBoxWhenTheSettingsRefuseTheMacro) {
  // A description without a model name: the host values have no section to go to.
  writeFile(host_->root() / "model.phd", "[General]\nModelID=55\n");
  messageAnswers() = {kAnswerYes};
  DialogUser user;
  install(user, "LOGO");
  close(user);
  runMacros(user);
  // The folder question may still be among the boxes, so the loop looks for the closing text
  // instead of counting them.
  for (const ShownMessage& m : shownMessages()) EXPECT_NE(m.text, ansi("Installation terminée"));
  EXPECT_EQ(hostText(DB_STORE_HOST_MACROS, "Macro_List"), "");
}

TEST_F(MacroDialogs, ModelTwentyFourOffersNoDestination) {
  begin(24);
  DialogUser user;
  user.on(kMacrosCaption, [](HWND d) { DialogUser::click(d, IDC_INSTALL); })
      .on(kInstallCaption, [](HWND d) {
        // Checked while the dialog is on screen, because IsWindowVisible is false for any child of
        // a hidden window.
        EXPECT_FALSE(IsWindowVisible(GetDlgItem(d, IDC_DISK_RADIO)));
        EXPECT_FALSE(IsWindowVisible(GetDlgItem(d, IDC_HOST_RADIO)));
        DialogUser::click(d, IDC_CLOSE);
      });
  close(user);
  runMacros(user);
}

TEST_F(MacroDialogs, StartupFlagOfADiskMacroStaysInThePrinterDataAndTheSharedFile) {
  const std::string pri = "C:\\SHARED\\office.pri";
  writeFile(host_->root() / "drive" / "C" / "SHARED" / "office.pri",
            "[Fonts]\nChangeCounter=0\n[Macros]\nChangeCounter=2\n3000=0,LOGO,LOGO\n");
  ASSERT_EQ(SetInfoFilePath(kPrinter, "Global", pri.c_str()), 1);
  begin(40, 0x5F);
  CopyField(CurrentSession().infoFile, pri);
  // Checked, then cleared again: each time the next opening shows what was stored.
  for (const bool checkedBefore : {false, true}) {
    SCOPED_TRACE(checkedBefore);
    DialogUser user;
    user.on(kMacrosCaption,
            [](HWND d) {
              DialogUser::pick(d, kMacroList, "LOGO");
              DialogUser::click(d, IDC_EDIT_ITEM);
            })
        .on(kEditCaption, [checkedBefore](HWND d) {
          EXPECT_EQ(IsDlgButtonChecked(d, IDC_STARTUP),
                    checkedBefore ? BST_CHECKED : BST_UNCHECKED);
          DialogUser::click(d, IDC_STARTUP);
          DialogUser::click(d, IDOK);
        });
    close(user);
    runMacros(user);
    // 8192 is the startup flag in the value's first field. The first pass finds 0 and stores 8192,
    // the second finds 8192 and stores 0, so the click has to flip what was stored.
    const std::string expected = checkedBefore ? "0,LOGO,LOGO" : "8192,LOGO,LOGO";
    char shared[256] = {};
    GetPrivateProfileStringA("Macros", "3000", "", shared, sizeof shared, pri.c_str());
    EXPECT_EQ(shared, expected);
    EXPECT_EQ(printerText("MacroDisk_3000"), expected);
    EXPECT_EQ(printerText("MacroDisk_List"), "3000;");
  }
  // The shared file began at 2 and each of the two edits adds one: 2 + 1 + 1 = 4.
  EXPECT_EQ(GetDiskChangeCounter(kPrinter, kWhatMacros), 4);
  EXPECT_TRUE(shownMessages().empty());
}

TEST_F(MacroDialogs, NameRules) {
  struct Case {
    const char* name;
    int plain;  // MacroNameIsPlain: 0 plain
    int clean;  // MacroNameHasNoReserved: 1 clean
  };
  // The two results run in opposite senses. A space or a slash is plain (0) but reserved (0); tab
  // and DEL are control characters, so not plain (1), yet not reserved (1). The byte \xe9 passes
  // both: where char is signed it is -23, and a bare comparison with the space would take it for a
  // control character.
  const Case cases[] = {
      {"LOGO", 0, 1}, {"LOGO 1", 0, 0},    {"a/b", 0, 0},     {"a\"b", 0, 0},
      {"a|b", 0, 0},  {"tab\there", 1, 1}, {"del\x7f", 1, 1}, {"caf\xe9", 0, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MacroNameIsPlain(c.name), c.plain) << c.name;
    EXPECT_EQ(MacroNameHasNoReserved(c.name), c.clean) << c.name;
  }
}

}  // namespace
}  // namespace pallux::installers::testing
