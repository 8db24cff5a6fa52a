// The installer session and the small services of every dialog: entry, flags and result, help,
// path splitting and joining, list-box operations, the about box and the Configure dialog.
#include <filesystem>

#include "installers/common/dialogs.h"
#include "installers/common/font_dialogs.h"
#include "installers/common/item_values.h"
#include "installers/common/session.h"
#include "installers/common/text.h"
#include "installers/pcl/font_dialogs.h"
#include "installers/tests/dialog_driver.h"
#include "installers/tests/installer_fixture.h"
#include "platform/fs/path.h"
#include "platform/loader/module.h"
#include "platform/loader/resource.h"
#include "platform/shell/launcher.h"

namespace pallux::installers::testing {
namespace {

class SessionTest : public InstallerTest {
 protected:
  void SetUp() override {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    InstallerTest::SetUp();
    CurrentSession() = Session{};
  }
};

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
      EXPECT_TRUE(IsWindowEnabled(GetDlgItem(d, kIdInstall)));
      EXPECT_FALSE(IsWindowVisible(GetDlgItem(d, kIdConfigure))) << "not in shared mode";
      DialogUser::click(d, IDCANCEL);
    });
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
  CurrentSession().open = true;
  CopyField(CurrentSession().printer, "Other");
  EXPECT_EQ(EnterPclInstaller(nullptr, kPrinter, "", 16, 0x1E), 0);
  ASSERT_EQ(shownMessages().size(), 1u);
  EXPECT_EQ(shownMessages()[0].text, ansi("Le programme est déjà en cours d'exécution."));
  EXPECT_EQ(shownMessages()[0].caption, "Installateur PCL");
  EXPECT_TRUE(CurrentSession().open);
  EXPECT_STREQ(CurrentSession().printer, "Other") << "the open session is untouched";
}

TEST_F(SessionTest, HelpByFileKindAndTopic) {
  char self[MAX_PATH] = {};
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
  shell::setLauncher(nullptr);
  for (const char* name : {"pcl.hlp", "x.chm", "pxdt1p.chm"})
    std::filesystem::remove(native / name);
}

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
    char folder[64] = "x";
    char name[64] = "x";
    (s.ps ? SplitPathPs : SplitPathPcl)(folder, name, s.path);
    EXPECT_STREQ(folder, s.folder) << s.path << (s.ps ? " (t1fontd)" : "");
    EXPECT_STREQ(name, s.name) << s.path << (s.ps ? " (t1fontd)" : "");
  }
  char folder[8] = "kept";
  char name[8] = "kept";
  SplitPathPs(folder, name, nullptr);
  EXPECT_STREQ(folder, "kept");
  SplitPathPcl(folder, name, nullptr);
  EXPECT_STREQ(folder, "");
  EXPECT_STREQ(name, "");

  EXPECT_EQ(JoinPath("C:", "a.pfm"), "C:\\a.pfm");
  EXPECT_EQ(JoinPath("fonts", "a.pfm"), "a.pfm");
  EXPECT_EQ(JoinPathPs("fonts", "a.pfm"), "fonts\\a.pfm");
}

TEST_F(SessionTest, ListOperations) {
  pallux::ui::ensureQtApplication();
  HWND d = CreateDialogParamA(
      PALLUX_THIS_MODULE(), MAKEINTRESOURCEA(106), nullptr,
      [](HWND, UINT msg, WPARAM, LPARAM) -> INT_PTR { return msg == WM_INITDIALOG ? TRUE : FALSE; },
      0);
  ASSERT_NE(d, nullptr);
  char buffer[256] = {};
  const LPARAM out = reinterpret_cast<LPARAM>(buffer);
  EXPECT_EQ(GetSetListItem(d, kIdFontList, out, nullptr, kListGetSelected), -1);
  for (const char* text : {"Alpha", "Beta", "Gamma"})
    GetSetListItem(d, kIdFontList, 0, text, kListAdd);
  EXPECT_EQ(
      GetSetListItem(d, kIdFontList, reinterpret_cast<LPARAM>("Be"), nullptr, kListSelectPrefix),
      1);
  EXPECT_EQ(GetSetListItem(d, kIdFontList, out, nullptr, kListGetSelected), 1);
  EXPECT_STREQ(buffer, "Beta");
  EXPECT_EQ(GetSetListItem(d, kIdFontList, 0, "Delta", kListReplaceSelected), 2);
  EXPECT_EQ(DialogUser::texts(d, kIdFontList),
            (std::vector<std::string>{"Alpha", "Gamma", "Delta"}));
  GetSetListItem(d, kIdFontList, 0, "First", kListInsert);
  GetSetListItem(d, kIdFontList, 3, nullptr, kListDelete);
  EXPECT_EQ(DialogUser::texts(d, kIdFontList),
            (std::vector<std::string>{"First", "Alpha", "Gamma"}));
  EXPECT_EQ(
      GetSetListItem(d, kIdFontList, reinterpret_cast<LPARAM>("Zz"), nullptr, kListSelectPrefix),
      -1);
  GetSetListItem(d, kIdFontList, 0, nullptr, kListEmpty);
  EXPECT_TRUE(DialogUser::texts(d, kIdFontList).empty());
  EXPECT_EQ(GetSetListItem(d, kIdInstall, 0, "x", kListAdd), -1) << "a button is no list";
  EXPECT_EQ(GetSetListItem(d, kIdFontList, 0, reinterpret_cast<LPCSTR>(77), 9), 77);
  DestroyWindow(d);
}

TEST_F(SessionTest, ConfigureChoosesCreatesAndClearsTheInformationFile) {
  startSession(55, 0x5E);
  CurrentSession().kind = &kPclInstaller;
  const std::string shared = "C:\\SHARED\\office.pri";
  std::filesystem::create_directories(host_->root() / "drive" / "C" / "SHARED");
  DialogUser user;
  user.on("Configurer", [&](HWND d) {
    EXPECT_EQ(IsDlgButtonChecked(d, 1044), BST_CHECKED);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, 1050)));
    DialogUser::click(d, 1044);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(d, 1050)));
    DialogUser::type(d, 1050, shared);
    DialogUser::click(d, IDOK);
  });
  messageAnswers() = {kAnswerOk};
  INT_PTR result = 0;
  user.run([&] { result = ShowDialog(nullptr, 110, ConfigDlgProc, 0); });
  EXPECT_EQ(result, 1);
  ASSERT_EQ(shownMessages().size(), 1u);
  EXPECT_EQ(shownMessages()[0].text,
            ansi("‘" + shared + "’ n'existe pas.\nVoulez-vous procéder à sa création?"));
  EXPECT_TRUE(std::filesystem::exists(fs::toNative(shared)));
  EXPECT_EQ(ReadInfoFilePath(kPrinter, "Global"), shared);
  EXPECT_STREQ(CurrentSession().infoFile, shared.c_str());

  DialogUser none;
  none.on("Configurer", [&](HWND d) {
    EXPECT_EQ(DialogUser::text(d, 1050), shared);
    DialogUser::click(d, 1044);
    EXPECT_EQ(DialogUser::text(d, 1050), "");
    DialogUser::click(d, IDOK);
  });
  none.run([&] { result = ShowDialog(nullptr, 110, ConfigDlgProc, 0); });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(ReadInfoFilePath(kPrinter, "Global"), "");
  EXPECT_STREQ(CurrentSession().infoFile, "");
}

TEST_F(SessionTest, AboutBoxShowsTheProductVersion) {
  DialogUser user;
  user.on("A propos de", [](HWND d) {
    EXPECT_EQ(DialogUser::text(d, 27), "Version 1.0.0");
    DialogUser::click(d, IDOK);
  });
  user.run([] { ShowDialog(nullptr, 20, AboutInstDlgProc, 0); });
}

}  // namespace
}  // namespace pallux::installers::testing
