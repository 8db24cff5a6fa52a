// The installer session and the small services of every dialog: entry, flags and result, help,
// path splitting and joining, list-box operations, the about box and the Configure dialog.
#include <filesystem>

#include "installers/common/dialogs.h"
#include "installers/common/font_dialogs.h"
#include "installers/common/item_values.h"
#include "installers/common/session.h"
#include "installers/common/text.h"
#include "installers/pcl/dialogs/dialogs.h"
#include "installers/tests/dialog_driver.h"
#include "installers/tests/installer_fixture.h"
#include "platform/fs/path.h"
#include "platform/loader/module.h"
#include "platform/loader/resource.h"
#include "platform/shell/launcher.h"
#include "platform/ui/common_dialogs/commdlg.h"

namespace pallux::installers::testing {
namespace {

// Exercises the session that the installer dialogs share, and the helpers they call. SetUp gives
// each test a fresh session, which is global state that would otherwise carry over. Dialog tests
// register handlers by caption on a DialogUser and then start the modal call inside run, so the
// handlers must be in place first. Message boxes are answered from a queue and recorded in
// shownMessages, and help requests go to a recording launcher. The helper tests compare returned
// values, buffers and window positions directly.
class SessionTest : public InstallerTest {
 protected:
  void SetUp() override {
    // Set before anything can create the Qt application, because Qt reads the variable at that
    // point. The tests then need no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    InstallerTest::SetUp();
    CurrentSession() = Session{};
  }
};

// The second name is kept without its ending: "LPT1:" becomes "LPT1" and "abc.def" becomes "abc".
// Kind 16 opens the fonts dialog.
TEST_F(SessionTest, EnterRunsTheFontsDialogAndReportsChanges) {
  struct Case {
    const char* second;
    const char* kept;
  };
  for (const Case& c : {Case{"LPT1:", "LPT1"}, Case{"abc.def", "abc"}, Case{"", ""}}) {
    SCOPED_TRACE(c.second);
    DialogUser user;
    user.on("Polices PCL", [](HWND d) {
      EXPECT_EQ(CurrentSession().owner, d);
      EXPECT_TRUE(IsWindowEnabled(GetDlgItem(d, IDC_INSTALL)));
      EXPECT_FALSE(IsWindowVisible(GetDlgItem(d, IDC_CONFIGURE))) << "not in shared mode";
      // Closing the dialog lets the modal call return; without it run would have nothing to end
      // it.
      DialogUser::click(d, IDCANCEL);
    });
    // Starts at -1 so that the expected 0 can only come from the call.
    int result = -1;
    user.run([&] { result = EnterPclInstaller(nullptr, kPrinter, c.second, 16, 0x1E); });
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(CurrentSession().open);
    EXPECT_STREQ(CurrentSession().secondName, c.kept);
    EXPECT_EQ(CurrentSession().model, 55) << "[General] ModelID of the description";
  }
  // Any other kind opens nothing.
  EXPECT_EQ(EnterPclInstaller(nullptr, kPrinter, "", 99, 0x1E), 0);
}

TEST_F(SessionTest, ASecondEntryWhileOpenIsRefused) {
  // Marks a session as open without showing a dialog, which is all the entry check needs.
  CurrentSession().open = true;
  CopyField(CurrentSession().printer, "Other");
  EXPECT_EQ(EnterPclInstaller(nullptr, kPrinter, "", 16, 0x1E), 0);
  ASSERT_EQ(shownMessages().size(), 1u);
  EXPECT_EQ(shownMessages()[0].text, ansi("Le programme est déjà en cours d'exécution."));
  EXPECT_EQ(shownMessages()[0].caption, "Installateur PCL");
  EXPECT_TRUE(CurrentSession().open);
  EXPECT_STREQ(CurrentSession().printer, "Other") << "the open session is untouched";
}

// The PCL installer opens the file named in the session if it is a .hlp or .chm and the topic is
// known; -1 starts nothing. The PS installer opens pxdt1p.chm for the name a.hl and starts nothing
// for x.chm.
TEST_F(SessionTest, HelpByFileKindAndTopic) {
  char self[MAX_PATH] = {};
  // The help files are expected beside the module that holds this code, so the test creates them
  // there and removes them at the end.
  GetModuleFileNameA(PALLUX_THIS_MODULE(), self, sizeof self);
  const std::string folder(FolderOf(self));
  const std::filesystem::path native = fs::toNative(folder);
  for (const char* name : {"pcl.hlp", "x.chm", "pxdt1p.chm"}) writeFile(native / name, "help");
  struct Case {
    const InstallerKind* kind;
    const char* file;
    int topic;
    const char* opened;  // null: nothing started
  };
  const Case cases[] = {
      {&kPclInstaller, "pcl.hlp", 2, "pcl.hlp"}, {&kPclInstaller, "pcl.hlp", -1, nullptr},
      {&kPclInstaller, "x.chm", 3, "x.chm"},     {&kPclInstaller, "x.chm", -1, nullptr},
      {&kPclInstaller, "x.chm", 99, nullptr},    {&kPclInstaller, "a.hl", 2, nullptr},
      {&kPsInstaller, "a.hl", 2, "pxdt1p.chm"},  {&kPsInstaller, "x.chm", 3, nullptr},
  };
  shell::RecordingLauncher launcher;
  shell::setLauncher(&launcher);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + std::to_string(c.topic));
    // The launcher is shared by all rows, so requests of the row before must go.
    launcher.requests.clear();
    CurrentSession().kind = c.kind;
    CopyField(CurrentSession().helpFile, c.file);
    ShowInstallerHelp(c.topic);
    if (c.opened == nullptr) {
      EXPECT_TRUE(launcher.requests.empty());
      continue;
    }
    ASSERT_EQ(launcher.requests.size(), 1u);
    ASSERT_EQ(launcher.requests[0].args.size(), 1u);
    EXPECT_EQ(std::filesystem::path(launcher.requests[0].args[0]), native / c.opened);
  }
  // The launcher is a local object, so the global pointer to it has to be reset before the test
  // returns.
  shell::setLauncher(nullptr);
  for (const char* name : {"pcl.hlp", "x.chm", "pxdt1p.chm"})
    std::filesystem::remove(native / name);
}

// The two libraries differ at a bare drive: for "C:foo" the PCL version takes the whole text as
// the name, while the PS version splits after the colon into "C:" and "foo".
TEST_F(SessionTest, SplittingAndJoiningPaths) {
  struct Split {
    const char* path;
    bool ps;
    const char* folder;
    const char* name;
  };
  const Split splits[] = {
      {"C:\\fonts\\a.pfm", false, "C:\\fonts\\", "a.pfm"},
      {"C:foo", false, "", "C:foo"},
      {"C:", false, "", ""},
      {"plain", false, "", "plain"},
      {"C:\\fonts\\a.pfm", true, "C:\\fonts\\", "a.pfm"},
      {"C:foo", true, "C:", "foo"},
      {"plain", true, "", "plain"},
  };
  for (const Split& s : splits) {
    // Filled beforehand, so that an expected empty string shows the function really wrote one.
    char folder[64] = "x";
    char name[64] = "x";
    (s.ps ? SplitPathPs : SplitPathPcl)(folder, name, s.path);
    EXPECT_STREQ(folder, s.folder) << s.path << (s.ps ? " (t1fontd)" : "");
    EXPECT_STREQ(name, s.name) << s.path << (s.ps ? " (t1fontd)" : "");
  }
  char folder[8] = "kept";
  char name[8] = "kept";
  // A null path leaves the folder as it was in the PS version, but empties both buffers in the PCL
  // version.
  SplitPathPs(folder, name, nullptr);
  EXPECT_STREQ(folder, "kept");
  SplitPathPcl(folder, name, nullptr);
  EXPECT_STREQ(folder, "");
  EXPECT_STREQ(name, "");

  EXPECT_EQ(JoinPath("C:", "a.pfm"), "C:\\a.pfm");
  // Without a drive the PCL version drops the folder, whereas the PS version below keeps it.
  EXPECT_EQ(JoinPath("fonts", "a.pfm"), "a.pfm");
  EXPECT_EQ(JoinPathPs("fonts", "a.pfm"), "fonts\\a.pfm");
}

// GetSetListItem does every list operation; its last argument chooses which. The steps build on
// each other, so a new one in the middle shifts the indexes that follow.
TEST_F(SessionTest, ListOperations) {
  // The dialog is created directly and not through DialogUser, so the Qt application has to be
  // started here.
  pallux::ui::ensureQtApplication();
  HWND d = CreateDialogParamA(
      PALLUX_THIS_MODULE(), MAKEINTRESOURCEA(106), nullptr,
      [](HWND, UINT msg, WPARAM, LPARAM) -> INT_PTR { return msg == WM_INITDIALOG ? TRUE : FALSE; },
      0);
  ASSERT_NE(d, nullptr);
  char buffer[256] = {};
  const LPARAM out = reinterpret_cast<LPARAM>(buffer);
  // Nothing is selected yet, hence -1.
  EXPECT_EQ(GetSetListItem(d, IDC_FONT_LIST, out, nullptr, kListGetSelected), -1);
  for (const char* text : {"Alpha", "Beta", "Gamma"})
    GetSetListItem(d, IDC_FONT_LIST, 0, text, kListAdd);
  EXPECT_EQ(
      GetSetListItem(d, IDC_FONT_LIST, reinterpret_cast<LPARAM>("Be"), nullptr, kListSelectPrefix),
      1);
  EXPECT_EQ(GetSetListItem(d, IDC_FONT_LIST, out, nullptr, kListGetSelected), 1);
  EXPECT_STREQ(buffer, "Beta");
  // Replacing removes "Beta" and puts "Delta" at the end, so the answer is 2 and not the old index
  // 1.
  EXPECT_EQ(GetSetListItem(d, IDC_FONT_LIST, 0, "Delta", kListReplaceSelected), 2);
  EXPECT_EQ(DialogUser::texts(d, IDC_FONT_LIST),
            (std::vector<std::string>{"Alpha", "Gamma", "Delta"}));
  GetSetListItem(d, IDC_FONT_LIST, 0, "First", kListInsert);
  // After the insert the list is First, Alpha, Gamma, Delta, so index 3 removes "Delta".
  GetSetListItem(d, IDC_FONT_LIST, 3, nullptr, kListDelete);
  EXPECT_EQ(DialogUser::texts(d, IDC_FONT_LIST),
            (std::vector<std::string>{"First", "Alpha", "Gamma"}));
  EXPECT_EQ(
      GetSetListItem(d, IDC_FONT_LIST, reinterpret_cast<LPARAM>("Zz"), nullptr, kListSelectPrefix),
      -1);
  GetSetListItem(d, IDC_FONT_LIST, 0, nullptr, kListEmpty);
  EXPECT_TRUE(DialogUser::texts(d, IDC_FONT_LIST).empty());
  EXPECT_EQ(GetSetListItem(d, IDC_INSTALL, 0, "x", kListAdd), -1) << "a button is no list";
  // 9 is none of the operations; the text argument comes back unchanged as the result, here the
  // number 77.
  EXPECT_EQ(GetSetListItem(d, IDC_FONT_LIST, 0, reinterpret_cast<LPCSTR>(77), 9), 77);
  DestroyWindow(d);
}

TEST_F(SessionTest, ConfigureChoosesCreatesAndClearsTheInformationFile) {
  startSession(55, 0x5E);
  CurrentSession().kind = &kPclInstaller;
  const std::string shared = "C:\\SHARED\\office.pri";
  // Only the folder is made. The file must be missing for the dialog to ask whether to create it.
  std::filesystem::create_directories(host_->root() / "drive" / "C" / "SHARED");
  DialogUser user;
  user.on("Configurer", [&](HWND d) {
    EXPECT_EQ(IsDlgButtonChecked(d, IDC_INFO_NONE), BST_CHECKED);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, IDC_INFO_PATH)));
    // The box starts checked with the path field disabled; this click clears it and makes the
    // field usable.
    DialogUser::click(d, IDC_INFO_NONE);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(d, IDC_INFO_PATH)));
    DialogUser::type(d, IDC_INFO_PATH, shared);
    DialogUser::click(d, IDOK);
  });
  // Queued before the dialog runs, since the question appears while the OK click is still being
  // handled.
  messageAnswers() = {kAnswerOk};
  INT_PTR result = 0;
  user.run([&] { result = ShowDialog(nullptr, IDD_CONFIGURE, ConfigDlgProc, 0); });
  EXPECT_EQ(result, 1);
  ASSERT_EQ(shownMessages().size(), 1u);
  EXPECT_EQ(shownMessages()[0].text,
            ansi("‘" + shared + "’ n'existe pas.\nVoulez-vous procéder à sa création?"));
  EXPECT_TRUE(std::filesystem::exists(fs::toNative(shared)));
  EXPECT_EQ(ReadInfoFilePath(kPrinter, "Global"), shared);
  EXPECT_STREQ(CurrentSession().infoFile, shared.c_str());

  // The second run starts from the stored path. Checking the box empties the field, and OK then
  // clears both the stored path and the session's copy.
  DialogUser none;
  none.on("Configurer", [&](HWND d) {
    EXPECT_EQ(DialogUser::text(d, IDC_INFO_PATH), shared);
    DialogUser::click(d, IDC_INFO_NONE);
    EXPECT_EQ(DialogUser::text(d, IDC_INFO_PATH), "");
    DialogUser::click(d, IDOK);
  });
  none.run([&] { result = ShowDialog(nullptr, IDD_CONFIGURE, ConfigDlgProc, 0); });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(ReadInfoFilePath(kPrinter, "Global"), "");
  EXPECT_STREQ(CurrentSession().infoFile, "");
}

TEST_F(SessionTest, ConfigureBrowsesForTheInformationFileInTheOpenDialog) {
  startSession(55, 0x5E);
  CurrentSession().kind = &kPclInstaller;
  writeFile(host_->root() / "drive" / "C" / "SHARED" / "office.pri", "[Fonts]\nChangeCounter=0\n");
  // Lies beside the .pri file to show that the browse dialog filters it out.
  writeFile(host_->root() / "drive" / "C" / "SHARED" / "notes.txt", "not a printer file");
  // Makes the drive's root the current folder, from which the browse dialog can open SHARED.
  SetCurrentDirectoryA("C:\\");
  DialogUser user;
  // "Configurer" is registered twice: the first handler ends by opening the browse dialog, and the
  // last one continues in the same dialog once the file has been picked.
  user.on("Configurer",
          [](HWND d) {
            DialogUser::click(d, IDC_INFO_NONE);
            DialogUser::click(d, IDC_INFO_BROWSE);
          })
      .on("Sélectionnez un fichier d'informations d'imprimante",
          [](HWND d) {
            DialogUser::open(d, lst2, "SHARED");
            // Only the printer information files are offered.
            EXPECT_EQ(DialogUser::texts(d, lst1), std::vector<std::string>{"office.pri"});
            DialogUser::pick(d, lst1, "office.pri");
            DialogUser::click(d, IDOK);
          })
      .on("Configurer", [](HWND d) {
        EXPECT_EQ(DialogUser::text(d, IDC_INFO_PATH), "C:\\SHARED\\office.pri");
        DialogUser::click(d, IDOK);
      });
  INT_PTR result = 0;
  user.run([&] { result = ShowDialog(nullptr, IDD_CONFIGURE, ConfigDlgProc, 0); });
  EXPECT_EQ(result, 1);
  EXPECT_TRUE(shownMessages().empty()) << "the file exists: no creation box";
  EXPECT_EQ(ReadInfoFilePath(kPrinter, "Global"), "C:\\SHARED\\office.pri");
}

// CenterDialog places a dialog in the widest window up its owner chain (or the screen), at two
// fifths of the free height, and keeps it on the screen.
TEST_F(SessionTest, CenterDialogPlacesTheDialogInItsWidestOwner) {
  pallux::ui::ensureQtApplication();
  const LONG screenW = GetSystemMetrics(SM_CXSCREEN);
  const LONG screenH = GetSystemMetrics(SM_CYSCREEN);
  struct Window {
    LONG x, y, w, h;
  };
  struct Case {
    const char* what;
    std::vector<Window> owners;  // nearest first
    POINT expected;
  };
  // For the first row, the dialog of 100 by 50 goes to x = 100 + (400 - 100) / 2 = 250 and y = 50
  // + (300 - 50) * 2 / 5 = 150. In the second the outer window is wider, so x = 20 + 500 / 2 = 270
  // and y = 30 + 350 * 2 / 5 = 170. The last two rows would land off the screen and are pulled
  // back to its edge.
  const Case cases[] = {
      {"in its owner", {{100, 50, 400, 300}}, {250, 150}},
      {"in the wider owner's owner", {{0, 0, 200, 100}, {20, 30, 600, 400}}, {270, 170}},
      {"on the screen without an owner", {}, {(screenW - 100) / 2, (screenH - 50) * 2 / 5}},
      {"kept inside the right and bottom edges",
       {{screenW - 150, screenH - 60, 400, 300}},
       {screenW - 100, screenH - 50}},
      {"kept off negative coordinates", {{-500, -400, 400, 300}}, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<HWND> made;
    HWND owner = nullptr;
    // The owners are listed nearest first but must be created outermost first, because each window
    // needs its owner's handle. After the loop, owner is the nearest one, or null for an empty
    // list.
    for (auto it = c.owners.rbegin(); it != c.owners.rend(); ++it) {
      owner = CreateWindowExA(0, "STATIC", "", WS_POPUP, it->x, it->y, it->w, it->h, owner, nullptr,
                              nullptr, nullptr);
      ASSERT_NE(owner, nullptr);
      made.push_back(owner);
    }
    HWND dialog =
        CreateWindowExA(0, "STATIC", "", WS_POPUP, 7, 7, 100, 50, owner, nullptr, nullptr, nullptr);
    ASSERT_NE(dialog, nullptr);
    CenterDialog(dialog);
    RECT r{};
    GetWindowRect(dialog, &r);
    EXPECT_EQ(r.left, c.expected.x);
    EXPECT_EQ(r.top, c.expected.y);
    EXPECT_EQ(r.right - r.left, 100) << "the size stays";
    DestroyWindow(dialog);
    // Goes from the nearest owner outwards. Destroying an owner also destroys the windows it owns,
    // so the other order would leave dead handles to destroy.
    for (auto it = made.rbegin(); it != made.rend(); ++it) DestroyWindow(*it);
  }
}

// The version text is filled in when the dialog opens, since the template holds control 27 with an
// empty text.
TEST_F(SessionTest, AboutBoxShowsTheProductVersion) {
  DialogUser user;
  user.on("A propos de", [](HWND d) {
    EXPECT_EQ(DialogUser::text(d, IDC_ABOUT_VERSION), "Version 1.0.0");
    DialogUser::click(d, IDOK);
  });
  user.run([] { ShowDialog(nullptr, IDD_ABOUT, AboutInstDlgProc, 0); });
}

}  // namespace
}  // namespace pallux::installers::testing
