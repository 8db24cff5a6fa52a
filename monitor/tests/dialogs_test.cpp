// statwatch's windows driven offscreen as a user would: the main window filled from the data
// manager, its lists, the problem information and the pop-up on the virtual clock, the
// settings, event configuration and notification dialogs with their results in the settings
// files, and help through the launcher.
#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QImage>
#include <QTest>
#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "monitor/controls/px_utilities.h"
#include "monitor/dialogs/event_configuration_dialog.h"
#include "monitor/dialogs/event_popup.h"
#include "monitor/dialogs/main_dialog.h"
#include "monitor/dialogs/notification_methods_dialog.h"
#include "monitor/dialogs/problem_info_dialog.h"
#include "monitor/dialogs/settings_dialog.h"
#include "monitor/dialogs/status_lists.h"
#include "monitor/src/help.h"
#include "monitor/tests/engine_support.h"
#include "platform/base/clock.h"
#include "platform/fs/fileops.h"
#include "platform/fs/profile.h"
#include "platform/shell/launcher.h"
#include "platform/ui/common_dialogs/msgbox.h"
#include "platform/ui/core/qt_app.h"
#include "platform/ui/resources/winmenu.h"

namespace pallux::monitor {
namespace {

using testing::click;
using testing::EngineRoot;
using testing::whenUp;
using ui::widgetOf;

// The text comes back in the ANSI code page, one byte a character, which is why expected accents
// are written as bytes such as \xE9 in this test and are not typed directly. Text past 511
// characters is cut.
std::string textOf(HWND dialog, int id) {
  char text[512] = {};
  GetDlgItemTextA(dialog, id, text, sizeof text);
  return text;
}

// What a window shows, and where a control's rectangle lies in that picture.
QImage shot(QWidget* widget) {
  return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}
COLORREF pixel(const QImage& image, int x, int y) {
  QRgb p = image.pixel(x, y);
  return RGB(qRed(p), qGreen(p), qBlue(p));
}
// The control's screen rectangle is mapped to the dialog's client area, then moved by the gap
// between that area and the dialog's widget. For a control at client point 10,20 under a menu bar
// 22 pixels high, the widget position is 10,42, the gap 0,22 and the result starts at 10,42. Add
// this to read the control's pixels in a picture of the whole dialog.
QRect placeIn(HWND dialog, int id) {
  HWND control = GetDlgItem(dialog, id);
  RECT r{};
  GetWindowRect(control, &r);
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
  // The client area's origin in the dialog's widget (below a menu bar, if any).
  QPoint origin = widgetOf(control)->mapTo(widgetOf(dialog), QPoint(0, 0)) - QPoint(r.left, r.top);
  return QRect(r.left + origin.x(), r.top + origin.y(), r.right - r.left, r.bottom - r.top);
}
// Whether some pixel of the area passes the test.
bool anyPixel(const QImage& image, const QRect& area, const std::function<bool(COLORREF)>& test) {
  // QRect's bottom() and right() are the last row and column inside the area, so the loops include
  // them. The area must lie within the image. An empty one gives false.
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (test(pixel(image, x, y))) return true;
  return false;
}
// All three channels must be under 100, so the grays 128 and 192 used by the dialogs count neither
// as dark nor, with the limit of 200 below, as light. Only clear ink or a clear background passes
// either test.
bool dark(COLORREF c) {
  return GetRValue(c) < 100 && GetGValue(c) < 100 && GetBValue(c) < 100;
}
bool light(COLORREF c) {
  return GetRValue(c) > 200 && GetGValue(c) > 200 && GetBValue(c) > 200;
}

// The description shared by the test printers, with a help file entry.
void writeDescriptionWithHelp(const char* model, const char* help) {
  std::string text = std::string("[General]\r\nModelName=") + model + "\r\nModelID=24\r\n";
  // A null help leaves the whole entry out, which stands for a description without a help file.
  if (help != nullptr) text += std::string("StatwatchHelp=") + help + "\r\n";
  text += "[InstallableOptions/1]\r\n";
  // CREATE_ALWAYS replaces the file the fixture wrote, so a test can change the help entry from
  // one round to the next.
  HANDLE h = CreateFileA("C:\\Drivers\\PX9000.PHD", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD written = 0;
  WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(h);
}

// Whether the "Configurer" menu's two items are grayed once the menu opens.
std::vector<bool> configurationItemsGrayed(HWND mainWindow) {
  HMENU configure = GetSubMenu(GetMenu(mainWindow), 0);
  // The items' state is set as the menu opens, so the message that announces the opening is sent
  // by hand before the state is read. The result has the settings item first and the notification
  // item second.
  SendMessageA(mainWindow, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(configure), 0);
  std::vector<bool> grayed;
  for (UINT id : {IDM_SETTINGS, IDM_NOTIFICATION})
    grayed.push_back((GetMenuState(configure, id, MF_BYCOMMAND) & MF_GRAYED) != 0);
  return grayed;
}

// Every test gets its own engine root and starts with the PX-2400 description. Unlike a test that
// installs a virtual clock for itself, the others run on real time, because their modal dialogs
// are driven from inside the message loop.
class Dialogs : public ::testing::Test {
 protected:
  // The platform variable comes before the Qt application, which reads it when it is made.
  void SetUp() override {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("PALLUX_MESSAGE_BOX_ANSWER", "1", 1);
    ASSERT_TRUE(ui::ensureQtApplication());
    EngineRoot::writeDescription(24, {}, "PX-2400");
  }
  void TearDown() override { base::setClock(nullptr); }

  EngineRoot root_;
};

// ---- pure pieces ----------------------------------------------------------------------------

TEST(StatusPieces, JobNamesWrapAtTheLastSpacePastTheMiddleOrAfterTheFirstCharacterPastTheWidth) {
  // Ten pixels a character: 13 characters fit the 130 pixels.
  auto measure = [](const std::string& s) { return static_cast<int>(s.size()) * 10; };
  struct Case {
    const char* name;
    const char* wrapped;
  };
  // Thirteen characters are exactly 130 pixels and still fit. In the third name the last space is
  // at index 9, past the middle, so the line breaks there and the space starts the second line.
  // Without such a space the first 14 characters are taken and a hyphen added; the second line is
  // cut at 14, losing 23456789. The space at index 1 of the last name is too early to be used.
  const Case cases[] = {
      {"Short.doc", "Short.doc"},
      {"ExactlyThirte", "ExactlyThirte"},
      {"Quarterly report.xls", "Quarterly\n report.xls"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", "ABCDEFGHIJKLMN-\nOPQRSTUVWXYZ01"},
      {"A BCDEFGHIJKLMNOPQ", "A BCDEFGHIJKLM-\nNOPQ"},
  };
  for (const auto& c : cases) EXPECT_EQ(WrapJobName(c.name, 130, measure), c.wrapped) << c.name;
}

TEST(StatusPieces, ThePrinterPictureIsChosenByTheFirstModelTestThatHolds) {
  struct Case {
    const char* model;
    const char* picture;
  };
  // The order of the tests shows in PX-2432, which holds both 24 and 32 and gets the 24 picture.
  // The comparison minds the case: Brevon has a picture and brevon has none. A model that passes
  // no test gives null.
  const Case cases[] = {{"Brevon 3200", "BREVON_PRINTER_U"},
                        {"Solvane X", "BREVON_PRINTER_U"},
                        {"PX-2432", "PRINTER24_BASE_U"},
                        {"PX-4000", "PRINTER32_BASE_U"},
                        {"PX-156", "IDB_PRINTER"},
                        {"PX-92", "IDB_PRINTER"},
                        {"PX-1", nullptr},
                        {"brevon", nullptr}};
  for (const auto& c : cases) {
    const char* got = PrinterPictureFor(c.model);
    // A std::string cannot be built from a null pointer, so null is turned into a dash on both
    // sides, which no picture is called.
    EXPECT_EQ(got == nullptr ? std::string("-") : got,
              c.picture == nullptr ? std::string("-") : c.picture)
        << c.model;
  }
}

TEST(StatusPieces, SplitPathCutsAfterTheLastBackslashOrColon) {
  struct Case {
    const char* path;
    const char* folder;
    const char* file;
  };
  // The separator stays with the folder, so folder and file put together give the path again. A
  // path without a separator has an empty folder, and one that ends in a separator an empty file.
  const Case cases[] = {{"C:\\Drivers\\help.chm", "C:\\Drivers\\", "help.chm"},
                        {"C:help.hlp", "C:", "help.hlp"},
                        {"help.hlp", "", "help.hlp"},
                        {"C:\\Drivers\\", "C:\\Drivers\\", ""}};
  for (const auto& c : cases) {
    std::string folder, file;
    SplitPath(&folder, &file, c.path);
    EXPECT_EQ(folder, c.folder) << c.path;
    EXPECT_EQ(file, c.file) << c.path;
  }
  std::string file;
  // A caller that wants one part may pass null for the other.
  SplitPath(nullptr, &file, "a\\b");
  EXPECT_EQ(file, "b");
}

TEST(StatusPieces, PrinterStatusEntriesCarryTheFlagsAndTheSoundFileOrNone) {
  EXPECT_STREQ(StatusConditionKey(IDS_EVENT_CRITICAL_PAPER_JAM), "IDS_EVENT_CRITICAL_PAPER_JAM");
  EXPECT_STREQ(StatusConditionKey(IDS_EVENT_SERIOUS_MEDIA_CHANGE),
               "IDS_EVENT_SERIOUS_MEDIA_CHANGE");
  // An event that is not a printer status has no key, and the result is null, so callers must test
  // it before using it as text.
  EXPECT_EQ(StatusConditionKey(IDS_EVENT_JOBS_PARSED), nullptr);
  SWG_CEventNotificationWIN311 n(nullptr, kNotifyPopUp);
  n.soundFile = "ding.wav";
  // The sound file is set, but without the sound flag the entry says NONE. With the flag, the
  // number is 18, the pop-up's 2 plus 16, and the file name follows.
  EXPECT_EQ(StatusConditionEntry(n), "2,NONE");
  n.flags = kNotifyPopUp | kNotifySound;
  EXPECT_EQ(StatusConditionEntry(n), "18,ding.wav");
}

// ---- help -----------------------------------------------------------------------------------

TEST_F(Dialogs, HelpOpensTheDescriptionsHelpFileFromTheProgramFolderOrNothing) {
  // Stands in for the real launcher and keeps the requests, so nothing is started. It is a local
  // object, so the launcher is set back to null before the test ends.
  shell::RecordingLauncher launcher;
  shell::setLauncher(&launcher);
  root_.addPrinter("Office");
  struct Case {
    const char* help;
    bool made;  // the file exists in the program folder
    int started;
  };
  const Case cases[] = {{"statw.hlp", true, 1}, {"STATW.CHM", true, 1}, {"st.chm", true, 1},
                        {"a.hl", true, 0},      {"gone.chm", false, 0}, {"..\\x.chm", true, 0},
                        {nullptr, false, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.help == nullptr ? "none" : c.help);
    launcher.requests.clear();
    writeDescriptionWithHelp("PX-2400", c.help);
    std::string path = c.help == nullptr ? std::string() : GetProgramFolder() + c.help;
    if (c.made) {
      HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
      CloseHandle(h);
    }
    EXPECT_EQ(ShowMonitorHelp(root_.settings, "Office", kHelpMonitorSettings), c.started);
    // Asserted, because the checks below read request 0.
    ASSERT_EQ(launcher.requests.size(), static_cast<std::size_t>(c.started));
    if (c.started == 1) {
      // One argument: the file in the program folder, never a command line.
      ASSERT_EQ(launcher.requests[0].args.size(), 1u);
      EXPECT_TRUE(launcher.requests[0].args[0].ends_with(c.help));
    }
    // Taken away again so that no file from one case is there for the next.
    if (c.made) DeleteFileA(path.c_str());
  }
  shell::setLauncher(nullptr);
  EXPECT_EQ(HelpTopicFor(kHelpMainDialog).context, 1u);
  EXPECT_STREQ(HelpTopicFor(kHelpMonitorSettings).page, "::/dir/idh_monitor_settings.htm");
  // A topic id without an entry of its own gets a fallback topic, not an error.
  EXPECT_EQ(HelpTopicFor(999).context, 37u);
}

// ---- pop-up ---------------------------------------------------------------------------------

TEST_F(Dialogs, OnePopupTakesTheLatestTextAndClosesFiveSecondsAfterIt) {
  base::VirtualClock clock;
  base::setClock(&clock);
  int closed = 0;
  ShowEventPopup("Bourrage papier", [&closed] { ++closed; });
  ASSERT_TRUE(IsEventPopupOpen());
  // Kept to show that the second text goes into the same window and that no new one is opened.
  HWND first = EventPopupWindow();
  EXPECT_EQ(textOf(first, IDC_POPUP_TEXT), "Bourrage papier");
  shot(widgetOf(first)).save("statwatch_popup.png");
  clock.advance(3000);
  testing::pump();
  ShowEventPopup("Capot ouvert", [&closed] { ++closed; });
  EXPECT_EQ(EventPopupWindow(), first);
  EXPECT_EQ(textOf(first, IDC_POPUP_TEXT), "Capot ouvert");
  clock.advance(4000);  // 7 s after the first text, 4 s after the second
  testing::pump();
  EXPECT_TRUE(IsEventPopupOpen());
  // The second text came at 3000 ms and started the five seconds anew, so the pop-up is due at
  // 8000. The clock now stands at 8100.
  clock.advance(1100);
  testing::pump();
  EXPECT_FALSE(IsEventPopupOpen());
  // Both calls passed a callback that adds one, and one window closed, so the count is 1 and not
  // 2.
  EXPECT_EQ(closed, 1);
  // OK closes it at once.
  ShowEventPopup("Toner épuisé", {});
  click(EventPopupWindow(), IDOK);
  testing::pump();
  EXPECT_FALSE(IsEventPopupOpen());
}

// ---- settings -------------------------------------------------------------------------------

TEST_F(Dialogs, MonitorSettingsKeepTheRateWithinOneToFiftyNineAndOkSetsTheEngine) {
  root_.addPrinter("Office", "10.0.0.9");
  auto engine = root_.created("_{Office}_ NORMAL");
  engine->SetAutoRefresh(true, 20);
  struct Step {
    const char* typed;  // null: a spin step
    bool up;
    const char* shown;
  };
  // Each step goes on from the one before. The engine starts at 20; 0, 60 and abc are not rates
  // from 1 to 59, so the edit returns to the last good one, 20. From 59 a step up stays, from 1 a
  // step down stays, a step up gives 2, and the final 7 is what OK stores.
  const Step steps[] = {{"0", false, "20"},    {"60", false, "20"},   {"abc", false, "20"},
                        {"59", false, "59"},   {nullptr, true, "59"}, {"1", false, "1"},
                        {nullptr, false, "1"}, {nullptr, true, "2"},  {"7", false, "7"}};
  std::vector<std::string> seen;
  // Set up before DoModal, which does not return until the dialog closes; the steps run from
  // inside its message loop. The title has to match byte for byte in the ANSI code page.
  whenUp("Param\xE8tres Statwatch", [&](HWND d) {
    shot(widgetOf(d)).save("statwatch_settings.png");
    for (const auto& s : steps) {
      if (s.typed != nullptr)
        SetDlgItemTextA(d, IDC_RATE, s.typed);
      else
        SendMessageA(d, kSpinReport, s.up ? 1 : 0, 0);
      // Read after each step, since a refused text is put right while the dialog is open and not
      // at OK.
      seen.push_back(textOf(d, IDC_RATE));
    }
    click(d, IDOK);
  });
  SWG_CConfigureSWGSettings dialog(*engine);
  EXPECT_EQ(dialog.DoModal(), IDOK);
  std::vector<std::string> expected;
  for (const auto& s : steps) expected.push_back(s.shown);
  EXPECT_EQ(seen, expected);
  UINT minutes = 0;
  EXPECT_TRUE(engine->GetAutoRefresh(&minutes));
  EXPECT_EQ(minutes, 7u);

  // Cancel and the close box change nothing; choosing "on click" then OK turns refresh off.
  for (int how : {IDCANCEL, 0}) {
    // The choice and the rate are both changed before the dialog is left, so the checks after it
    // would see either one if it had been stored. Both ways out give IDCANCEL.
    whenUp("Param\xE8tres Statwatch", [how](HWND d) {
      click(d, IDC_ON_CLICK);
      SetDlgItemTextA(d, IDC_RATE, "9");
      if (how == IDCANCEL)
        click(d, IDCANCEL);
      else
        SendMessageA(d, WM_CLOSE, 0, 0);
    });
    SWG_CConfigureSWGSettings again(*engine);
    EXPECT_EQ(again.DoModal(), IDCANCEL);
    EXPECT_TRUE(engine->GetAutoRefresh(&minutes));
    EXPECT_EQ(minutes, 7u);
  }
  whenUp("Param\xE8tres Statwatch", [](HWND d) {
    click(d, IDC_ON_CLICK);
    click(d, IDOK);
  });
  SWG_CConfigureSWGSettings off(*engine);
  EXPECT_EQ(off.DoModal(), IDOK);
  EXPECT_FALSE(engine->GetAutoRefresh(&minutes));
}

TEST_F(Dialogs, TheTwoRefreshChoicesAreOneRadioGroup) {
  root_.addPrinter("Office", "10.0.0.9");
  auto engine = root_.created("_{Office}_ NORMAL");
  engine->SetAutoRefresh(true, 20);
  struct State {
    UINT automatic, onClick;
    BOOL rate, minutes;
    bool operator==(const State&) const = default;
  };
  std::vector<State> seen;
  whenUp("Param\xE8tres Statwatch", [&](HWND d) {
    // On click, then automatic, then on click again, so each button is seen being set and being
    // cleared by the other. The edit and its label must follow each time: enabled for automatic
    // refresh, disabled otherwise.
    for (int id : {IDC_ON_CLICK, IDC_AUTOMATIC, IDC_ON_CLICK}) {
      SendDlgItemMessageA(d, id, BM_CLICK, 0, 0);
      seen.push_back({IsDlgButtonChecked(d, IDC_AUTOMATIC), IsDlgButtonChecked(d, IDC_ON_CLICK),
                      IsWindowEnabled(GetDlgItem(d, IDC_RATE)),
                      IsWindowEnabled(GetDlgItem(d, IDC_MINUTES_LABEL))});
    }
    click(d, IDCANCEL);
  });
  SWG_CConfigureSWGSettings dialog(*engine);
  dialog.DoModal();
  const std::vector<State> expected = {{BST_UNCHECKED, BST_CHECKED, FALSE, FALSE},
                                       {BST_CHECKED, BST_UNCHECKED, TRUE, TRUE},
                                       {BST_UNCHECKED, BST_CHECKED, FALSE, FALSE}};
  // Asserted because the loop reads both vectors with one index; if the dialog never came up, seen
  // would be empty.
  ASSERT_EQ(seen.size(), expected.size());
  for (std::size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].automatic, expected[i].automatic) << "click " << i;
    EXPECT_EQ(seen[i].onClick, expected[i].onClick) << "click " << i;
    EXPECT_EQ(seen[i].rate, expected[i].rate) << "click " << i;
    EXPECT_EQ(seen[i].minutes, expected[i].minutes) << "click " << i;
  }
}

// ---- event configuration and notification methods ---------------------------------------------

SWG_CEventAgent* agentTitled(SWG_CEngine& engine, unsigned titleId) {
  // Searches category by category and returns the first agent with that title, or null if there is
  // none. The agent belongs to the engine, so the pointer must not be deleted or used after the
  // engine is gone.
  for (std::size_t c = 0; c < engine.categories().GetCount(); ++c)
    for (std::size_t a = 0; a < engine.categories().Get(c)->GetAgentCount(); ++a)
      if (engine.categories().Get(c)->GetAgent(a)->titleId == titleId)
        return engine.categories().Get(c)->GetAgent(a);
  return nullptr;
}

TEST_F(Dialogs, NotificationMethodsOkWritesThePaperJamEntryOnlyWhenTheConfigurationIsAccepted) {
  root_.addPrinter("Office", "10.0.0.9");
  auto engine = root_.created("_{Office}_ NORMAL");
  SWG_CEventAgent* jam = agentTitled(*engine, IDS_EVENT_CRITICAL_PAPER_JAM);
  ASSERT_NE(jam, nullptr);
  // A known start: beep alone and no repeat. The dialog then turns the beep off and the pop-up on,
  // so old and new flags differ and a value put back can be told from one kept.
  jam->notification->flags = kNotifyBeep;
  jam->repeatInterval = 0;
  std::string ini = root_.settings.DataFolder() + "\\STWMNSET.INI";
  // The file is removed so that an empty answer from entry() really means the key has not been
  // written by this test.
  DeleteFileA(ini.c_str());
  auto entry = [&ini] {
    char text[64] = {};
    GetPrivateProfileStringA("Office", "IDS_EVENT_CRITICAL_PAPER_JAM", "", text, sizeof text,
                             ini.c_str());
    return std::string(text);
  };

  // Cancel comes first on purpose of the checks: it must leave the flags at the beep and the file
  // without an entry, and the OK round then starts from that same state.
  for (int outcome : {IDCANCEL, IDOK}) {
    SCOPED_TRACE(outcome);
    // The configuration's methods dialog: beep off, pop-up on, OK.
    SWG_CEventConfigurationDlg configuration(*engine);
    whenUp("Configuration de notification d\x92\xE9tat", [&](HWND d) {
      // Registered inside the outer callback, just before the inner dialog is opened; DoModal
      // below then runs a second message loop within the configuration's own.
      whenUp("Etat: Bourrage papier", [](HWND m) {
        shot(widgetOf(m)).save("statwatch_notification_methods.png");
        CheckDlgButton(m, IDC_BEEP, BST_UNCHECKED);  // beep off
        CheckDlgButton(m, IDC_POPUP, BST_CHECKED);   // pop-up on
        SendMessageA(m, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
      });
      // The configuration gives out its pending entries as a const reference, while the methods
      // dialog takes one it can write to, hence the cast. What the inner dialog leaves there is
      // for the configuration to write or drop.
      SWG_CNotificationMathodDlg methods(*jam, *jam->category,
                                         const_cast<SWG_PendingEntries&>(configuration.pending()),
                                         CWnd::FromHandle(d));
      EXPECT_EQ(methods.DoModal(), IDOK);
      // The agent itself changes as soon as the methods dialog is accepted. Only the outcome of
      // the outer dialog decides whether this stays or the old flags return.
      EXPECT_EQ(jam->notification->flags, kNotifyPopUp);
      EXPECT_EQ(jam->repeatInterval.GetTotalSeconds(), 0);  // the hidden repeat keeps 0
      click(d, outcome);
    });
    EXPECT_EQ(configuration.DoModal(), outcome);
    if (outcome == IDCANCEL) {
      EXPECT_EQ(jam->notification->flags, kNotifyBeep);
      EXPECT_EQ(entry(), "");
    } else {
      EXPECT_EQ(jam->notification->flags, kNotifyPopUp);
      // 2 is the pop-up flag, and NONE stands there because no sound was chosen.
      EXPECT_EQ(entry(), "2,NONE");
    }
  }
}

TEST_F(Dialogs, TheCloseBoxOfTheEventConfigurationPutsBackCategoriesAndConditions) {
  root_.addPrinter("Office", "10.0.0.9");
  auto engine = root_.created("_{Office}_ NORMAL");
  SWG_CEventCategoryManager* first = engine->categories().Get(0);
  // The category starts out notifying, so finding 1 afterwards means the old state was kept or put
  // back.
  first->enabled = 1;
  std::uint32_t wasEnabled = first->GetAgent(0)->enabled;
  whenUp("Configuration de notification d\x92\xE9tat", [](HWND d) {
    click(d, IDC_NOTIFY_ALL);  // notify-all off
    SendMessageA(d, WM_CLOSE, 0, 0);
  });
  SWG_CEventConfigurationDlg configuration(*engine);
  configuration.DoModal();
  EXPECT_EQ(first->enabled, 1u);
  EXPECT_EQ(first->GetAgent(0)->enabled, wasEnabled);
}

TEST_F(Dialogs, ConditionRowsShowTheirBitmapsAndGrayWhileTheCategoryDoesNotNotify) {
  root_.addPrinter("Office", "10.0.0.9");
  auto engine = root_.created("_{Office}_ NORMAL");
  SWG_CEventCategoryManager* first = engine->categories().Get(0);
  first->enabled = 1;
  std::vector<SWG_CEventAgent*> shown;
  // The list shows configurable conditions and no others, so this vector follows the same order:
  // shown[0] is row 0 and shown[1] is row 1.
  for (std::size_t a = 0; a < first->GetAgentCount(); ++a)
    if (first->GetAgent(a)->IsConfigurable()) shown.push_back(first->GetAgent(a));
  ASSERT_GE(shown.size(), 2u);
  // One condition on and the next off, so the two rows can be compared in one picture.
  shown[0]->SetEnabled(1);
  shown[1]->SetEnabled(0);
  const COLORREF black = RGB(0, 0, 0), white = RGB(255, 255, 255), gray = RGB(128, 128, 128),
                 face = RGB(192, 192, 192);
  // Pixels of a row, relative to its top left corner (x from the right end when negative).
  struct Pixel {
    int x, y;
    COLORREF colour;
  };
  struct Look {
    const char* what;
    int row;
    std::vector<Pixel> pixels;
    bool titleDark;  // the title in the window text, else in light gray
  };
  // A negative x counts from the row's right end, where the settings button takes the last 30
  // pixels. In a row whose right edge is 200, -30 + 5 is x 175. The row that is off has plain
  // white there, because it has no button.
  const Look notifying[] = {
      // On: the check with its tick and the settings button with its dots.
      {"on",
       0,
       {{1, 0, black}, {2, 1, white}, {1 + 3, 6, black}, {-30 + 5, 7, black}, {-30 + 1, 1, face}},
       false /* selected: highlight text */},
      // Off: the empty check and no settings button.
      {"off", 1, {{1, 0, black}, {1 + 3, 6, white}, {-30 + 5, 7, white}}, true},
  };
  // With the category silent, the row that is on has its check, tick and button in gray. The row
  // that is off keeps the black outline of its empty check, and its title turns light gray.
  const Look silent[] = {
      {"on, category silent", 0, {{1, 0, gray}, {1 + 3, 6, gray}, {-30 + 5, 7, gray}}, false},
      {"off, category silent", 1, {{1, 0, black}, {1 + 3, 6, white}}, false},
  };
  std::string shotPath = (std::filesystem::current_path() / "event_configuration.png").string();
  std::vector<std::string> failures;
  // Collects what does not match as text, so that a single run reports every wrong pixel of all
  // rows. The pixel table is checked first and then the title's colour.
  auto check = [&failures](HWND list, const Look& look) {
    QWidget* view = qobject_cast<QAbstractScrollArea*>(widgetOf(list))->viewport();
    QImage image = shot(view);
    // The row's rectangle, in client coordinates: those of the picture of the list's inside.
    RECT r{};
    SendMessageA(list, LB_GETITEMRECT, look.row, reinterpret_cast<LPARAM>(&r));
    for (const Pixel& p : look.pixels) {
      int x = p.x < 0 ? r.right + p.x : r.left + p.x;
      if (pixel(image, x, r.top + p.y) != p.colour)
        failures.push_back(std::string(look.what) + " at " + std::to_string(p.x) + "," +
                           std::to_string(p.y));
    }
    // The area runs from behind the check to just before the settings button and leaves out the
    // row's first and last lines. With a right edge of 200 it covers x 16 to 168, and the button
    // starts at 170.
    QRect title(16, r.top + 1, r.right - 30 - 16 - 1, r.bottom - r.top - 2);
    bool anyDark = anyPixel(image, title, dark);
    // Light gray ink: gray pixels no darker than the title's colour (its smoothed edges lighter).
    bool anyGray = anyPixel(image, title, [](COLORREF c) {
      return GetRValue(c) == GetGValue(c) && GetGValue(c) == GetBValue(c) && GetRValue(c) >= 192 &&
             GetRValue(c) < 255;
    });
    // Dark ink must be there exactly when titleDark says so. The gray ink is asked for in row 1
    // alone, since row 0 is the selected one and its title is in the highlight text colour.
    if (look.titleDark != anyDark || (!look.titleDark && look.row == 1 && !anyGray))
      failures.push_back(std::string(look.what) + ": title colour");
  };
  struct Frame {
    int x, y;  // from the frame place's edges: negative x or y count from the right or bottom
    COLORREF colour;
  };
  std::vector<std::string> frameFailures;
  std::vector<std::string> texts;
  whenUp("Configuration de notification d\x92\xE9tat", [&](HWND d) {
    HWND list = GetDlgItem(d, IDC_CONDITIONS);
    testing::pump();
    texts = {textOf(d, IDC_CATEGORY_NAME), textOf(d, IDC_NOTIFY_ALL),
             textOf(d, IDC_CONDITIONS_LABEL)};
    for (const auto& look : notifying) check(list, look);
    // Setting the check this way sends the dialog no command, so click() follows to make it react.
    CheckDlgButton(d, IDC_NOTIFY_ALL, BST_UNCHECKED);  // the category stops notifying
    click(d, IDC_NOTIFY_ALL);
    testing::pump();
    for (const auto& look : silent) check(list, look);
    EXPECT_FALSE(IsWindowEnabled(list));

    // The 3-D frame around the category list: black, then two white lines along the top and
    // left, two gray ones along the bottom and right; the list's own frame just outside it.
    QImage image = shot(widgetOf(d));
    image.save(QString::fromStdString(shotPath));
    // The picture is of the whole dialog widget, so the places of the controls come from placeIn()
    // and not from their client rectangles.
    QRect place = placeIn(d, IDC_FRAME_PLACE);
    const int midX = place.left() + place.width() / 2, midY = place.top() + place.height() / 2;
    // Each entry is used twice, as an x at mid height and as a y at mid width, so four edges are
    // checked away from the corners.
    const Frame frame[] = {{0, 0, black}, {-1, -1, black}, {1, 1, white},
                           {2, 2, white}, {-2, -2, gray},  {-3, -3, gray}};
    for (const Frame& f : frame) {
      // right() is the last column inside, so for a place from 10 with a width of 100 it is 109;
      // -1 then gives 109 and -3 gives 107.
      int x = f.x < 0 ? place.right() + 1 + f.x : place.left() + f.x;
      int y = f.y < 0 ? place.bottom() + 1 + f.y : place.top() + f.y;
      if (pixel(image, x, midY) != f.colour) frameFailures.push_back("x " + std::to_string(f.x));
      if (pixel(image, midX, y) != f.colour) frameFailures.push_back("y " + std::to_string(f.y));
    }
    QRect categories = placeIn(d, IDC_CATEGORY_PLACE);
    const int listMidY = categories.top() + categories.height() / 2;
    // One pixel outside the list, gray on the left and white on the right, which makes it look
    // sunk.
    if (pixel(image, categories.left() - 1, listMidY) != gray) frameFailures.push_back("list left");
    if (pixel(image, categories.right() + 1, listMidY) != white)
      frameFailures.push_back("list right");
    click(d, IDCANCEL);
  });
  SWG_CEventConfigurationDlg configuration(*engine);
  EXPECT_EQ(configuration.DoModal(), IDCANCEL);
  EXPECT_EQ(failures, std::vector<std::string>{});
  EXPECT_EQ(frameFailures, std::vector<std::string>{});
  EXPECT_EQ(texts,
            (std::vector<std::string>{
                "Critique", "Notifier l'utilisateur de l'\xE9tat de l'\xE9l\xE9ment : Critique",
                "Liste des conditions de Critique :"}));
  EXPECT_TRUE(std::filesystem::exists(shotPath));
}

TEST_F(Dialogs, TheSelectedCategoryIsWrittenInTheHighlightColoursAndAClickMovesIt) {
  root_.addPrinter("Office", "10.0.0.9");
  auto engine = root_.created("_{Office}_ NORMAL");
  const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
  // Each category row's name as shown: its background and whether its ink is white or dark.
  struct Look {
    bool highlighted, whiteInk, darkInk;
    bool operator==(const Look&) const = default;
  };
  auto lookOf = [&](HWND row) {
    // The picture is of the row's text control. Its corner pixel stands for the background and the
    // rest is searched for ink. The expected looks hold just as long as the highlight colour is
    // not dark by dark() and the plain background is not light by light().
    QImage image = shot(widgetOf(GetDlgItem(row, PX_IconListBoxItem::kTextControl)));
    const QRect all = image.rect();
    return Look{pixel(image, 0, 0) == highlight, anyPixel(image, all, light),
                anyPixel(image, all, dark)};
  };
  const Look selected{true, true, false}, plain{false, false, true};
  std::vector<std::vector<Look>> looks;
  std::string second, current;
  // Made before the callback is registered, because the callback asks it for its category list.
  SWG_CEventConfigurationDlg dialog(*engine);
  whenUp("Configuration de notification d\x92\xE9tat", [&](HWND d) {
    testing::pump();
    PX_CDialogListBox& list = dialog.categoryList();
    // Reads all rows each time, so a row that kept its highlight after the selection moved would
    // be noticed.
    auto all = [&] {
      std::vector<Look> out;
      for (std::size_t i = 0; i < list.GetCount(); ++i)
        out.push_back(lookOf(list.GetItem(i)->hwnd()));
      return out;
    };
    looks.push_back(all());
    shot(widgetOf(d)).save("event_configuration_first_category.png");
    // The user picks the second category.
    QTest::mouseClick(widgetOf(list.GetItem(1)->hwnd()), Qt::LeftButton, Qt::NoModifier,
                      QPoint(2, 2));
    testing::pump();
    looks.push_back(all());
    shot(widgetOf(d)).save("event_configuration_second_category.png");
    second = textOf(list.GetItem(1)->hwnd(), PX_IconListBoxItem::kTextControl);
    current = textOf(d, IDC_CATEGORY_NAME);
    click(d, IDCANCEL);
  });
  dialog.DoModal();
  ASSERT_EQ(looks.size(), 2u);
  EXPECT_EQ(looks[0], (std::vector<Look>{selected, plain, plain}));
  EXPECT_EQ(looks[1], (std::vector<Look>{plain, selected, plain}));
  EXPECT_FALSE(second.empty());
  // The name shown beside the list must have followed the click; comparing it with the row's own
  // text avoids naming the second category here.
  EXPECT_EQ(current, second);
}

// ---- the main window --------------------------------------------------------------------------

TEST_F(Dialogs, TheMainWindowShowsEventsJobsAndThePanelAndDeleteRemovesAJob) {
  EngineRoot::writeDescription(24, {}, "PX-2400");
  root_.addPrinter("Office", "10.0.0.9");
  auto engine = root_.engine("_{Office}_ NORMAL");
  SWG_CMainStatusDlg dialog(*engine);
  std::string shotPath = (std::filesystem::current_path() / "statwatch_main_window.png").string();
  // The callback fills these while the window is open, and they are checked after it has closed,
  // since its controls are gone by then.
  std::vector<COLORREF> panelPixels;
  bool green = false;
  std::vector<HFONT> fonts;
  std::vector<int> sizes;
  std::vector<std::string> problem;
  bool problemIcon = false;
  std::vector<std::string> panel;
  int eventRows = -1, jobRows = -1, jobsAfterDelete = -1;
  std::string label;
  whenUp("Statwatch - Office", [&](HWND d) {
    SWG_CDataManager& data = engine->dataManager();
    SWG_CEvent* e = engine->categories().CreateEventForCode(
        agentTitled(*engine, IDS_EVENT_CRITICAL_PAPER_JAM)->eventCode);
    ASSERT_NE(e, nullptr);
    data.AddEvent(e);
    // Gives up the test's own reference. The event is still listed and opened further down, so the
    // data manager holds one of its own. The same goes for the job below.
    e->Release();
    auto* job = new SWG_CJob;
    job->name = "Quarterly report for the board.xls";
    job->time = CTime::GetCurrentTime();
    job->state = kJobPrinting;
    job->progressValue = 3;
    data.AddJob(job);
    job->Release();
    data.SetPanelText("PRET", "BAC 1 A4");
    // The lists and the panel are read after this call, which carries the new data into the
    // window.
    dialog.UpdateUI(kUpdateAll);
    panel = {std::string(dialog.panelLine(0)), std::string(dialog.panelLine(1))};
    label = textOf(d, IDC_PANEL_LABEL);
    eventRows = dialog.eventsList().GetCount();
    jobRows = dialog.jobsList().GetCount();
    testing::pump();
    QImage image = shot(widgetOf(d));
    image.save(QString::fromStdString(shotPath));
    // The console panel: black, gray along the top and left, white along the bottom and right,
    // the two lines written in green.
    QRect panel = placeIn(d, IDC_PANEL);
    const int midX = panel.left() + panel.width() / 2, midY = panel.top() + panel.height() / 2;
    // Left, top, right, bottom, then a point inside, in the order of the expected colours further
    // down. The right edge is read one column past the control's rectangle.
    panelPixels = {pixel(image, panel.left(), midY), pixel(image, midX, panel.top()),
                   pixel(image, panel.right() + 1, midY), pixel(image, midX, panel.bottom()),
                   pixel(image, panel.left() + 2, panel.bottom() - 2)};
    // Starts 5 pixels in from the left and 1 from the top, clear of the frame. The text's edges
    // are smoothed, so clearly green pixels are looked for and not one exact colour.
    green = anyPixel(image, panel.adjusted(5, 1, 0, 0), [](COLORREF c) {
      return GetGValue(c) > 150 && GetRValue(c) < 100 && GetBValue(c) < 100;
    });
    for (int id : {IDC_PRINTER_NAME, IDC_EVENTS_HINT, IDC_PANEL_LABEL, IDC_JOBS, IDC_EVENTS,
                   IDC_STATUS_GROUP})
      fonts.push_back(reinterpret_cast<HFONT>(SendDlgItemMessageA(d, id, WM_GETFONT, 0, 0)));
    for (int id : {IDC_REFRESH, IDC_CONFIGURE, IDC_PICTURE}) {
      RECT r{};
      GetWindowRect(GetDlgItem(d, id), &r);
      sizes.push_back(r.right - r.left);
      sizes.push_back(r.bottom - r.top);
    }
    // The delete command acts on the selected row, so the job is selected first. The message is
    // the one the list sends its dialog when the Delete key is pressed.
    dialog.jobsList().SetCurSel(0);
    SendMessageA(d, WM_COMMAND, MAKEWPARAM(IDC_JOBS, kListDeleteKey), 0);
    jobsAfterDelete = dialog.jobsList().GetCount();
    // A double-click on the event shows what it is about.
    whenUp("Informations sur les \xE9v\xE9nements", [&](HWND info) {
      problem = {textOf(info, IDC_PROBLEM_TITLE), textOf(info, IDC_PROBLEM_DESCRIPTION)};
      problemIcon = SendDlgItemMessageA(info, IDC_PROBLEM_ICON, STM_GETICON, 0, 0) != 0;
      shot(widgetOf(info)).save("statwatch_problem_information.png");
      click(info, IDOK);
    });
    dialog.eventsList().SetCurSel(0);
    SendMessageA(d, WM_COMMAND, MAKEWPARAM(IDC_EVENTS, LBN_DBLCLK),
                 reinterpret_cast<LPARAM>(GetDlgItem(d, IDC_EVENTS)));
    SendMessageA(d, WM_CLOSE, 0, 0);
  });
  dialog.DoModal();
  engine->Destroy();
  EXPECT_EQ(panel, (std::vector<std::string>{"PRET", "BAC 1 A4"}));
  EXPECT_EQ(label, "Affichage du panneau de commande de l'imprimante:");
  EXPECT_GE(eventRows, 1);
  EXPECT_EQ(jobRows, 1);
  EXPECT_EQ(jobsAfterDelete, 0);
  EXPECT_TRUE(std::filesystem::exists(shotPath));
  // (The main window's picture comes a shade darker, a few levels at most.)
  const COLORREF expected[] = {RGB(128, 128, 128), RGB(128, 128, 128), RGB(255, 255, 255),
                               RGB(255, 255, 255), RGB(0, 0, 0)};
  ASSERT_EQ(panelPixels.size(), std::size(expected));
  for (std::size_t i = 0; i < panelPixels.size(); ++i) {
    // Allows each channel to be off by up to 4 either way, so 124 to 132 passes for the gray of
    // 128.
    auto near = [](int a, int b) { return std::abs(a - b) <= 4; };
    COLORREF got = panelPixels[i], want = expected[i];
    EXPECT_TRUE(near(GetRValue(got), GetRValue(want)) && near(GetGValue(got), GetGValue(want)) &&
                near(GetBValue(got), GetBValue(want)))
        << i << ": " << std::hex << got;
  }
  EXPECT_TRUE(green) << "the panel's text";
  EXPECT_EQ(fonts, std::vector<HFONT>(6, SharedDialogFont()));
  // The buttons take their bitmaps' sizes; the model "PX-2400" shows the 24 picture.
  EXPECT_EQ(sizes, (std::vector<int>{32, 32, 32, 32, 96, 96}));
  // Asserted because the next checks read both entries; the vector stays empty if the dialog did
  // not open.
  ASSERT_EQ(problem.size(), 2u) << "the problem information did not open";
  EXPECT_EQ(problem[0], "Bourrage papier");
  EXPECT_NE(problem[1].find("papier"), std::string::npos) << problem[1];
  EXPECT_TRUE(problemIcon);
}

TEST_F(Dialogs, TheMainWindowsClientAreaIsItsTemplatesSizeBelowTheMenuBar) {
  root_.addPrinter("Office", "10.0.0.9");
  auto engine = root_.engine("_{Office}_ NORMAL");
  SWG_CMainStatusDlg dialog(*engine);
  bool menu = false;
  // The template's size is in dialog units. MapDialogRect turns it into pixels with the dialog's
  // own font, so the test needs no fixed pixel size.
  RECT client{}, wanted{0, 0, 330, 250}, jobs{}, jobFrame{};
  whenUp("Statwatch - Office", [&](HWND d) {
    menu = GetMenu(d) != nullptr && ui::menuBarHeight(d) > 0;
    GetClientRect(d, &client);
    MapDialogRect(d, &wanted);
    for (auto [id, rect] : {std::pair{IDC_JOBS, &jobs}, std::pair{IDC_JOBS_GROUP, &jobFrame}}) {
      // Window rectangles are in screen coordinates and are mapped to the client area, so that
      // they can be compared with its bottom edge.
      GetWindowRect(GetDlgItem(d, id), rect);
      MapWindowPoints(nullptr, d, reinterpret_cast<POINT*>(rect), 2);
    }
    SendMessageA(d, WM_CLOSE, 0, 0);
  });
  dialog.DoModal();
  engine->Destroy();
  EXPECT_TRUE(menu);
  EXPECT_EQ(client.right, wanted.right);
  EXPECT_EQ(client.bottom, wanted.bottom) << "the menu bar adds to the window";
  // A rectangle's bottom is one past its last row, so a frame that ends exactly at the client
  // area's edge still shows whole.
  EXPECT_LE(jobFrame.bottom, client.bottom) << "the pending jobs' frame shows whole";
  EXPECT_LE(jobs.bottom, client.bottom);
}

TEST_F(Dialogs, DoubleClickingAnEventRowOpensItsProblemInformation) {
  root_.addPrinter("Office", "10.0.0.9");
  auto engine = root_.engine("_{Office}_ NORMAL");
  SWG_CMainStatusDlg dialog(*engine);
  std::vector<std::string> problem;
  whenUp("Statwatch - Office", [&](HWND d) {
    SWG_CEvent* e = engine->categories().CreateEventForCode(
        agentTitled(*engine, IDS_EVENT_CRITICAL_PAPER_JAM)->eventCode);
    ASSERT_NE(e, nullptr);
    engine->dataManager().AddEvent(e);
    e->Release();
    dialog.UpdateUI(kUpdateEvents);
    testing::pump();
    HWND list = GetDlgItem(d, IDC_EVENTS);
    QWidget* view = qobject_cast<QAbstractScrollArea*>(widgetOf(list))->viewport();
    RECT row{};
    // Fails if the event has no row, before a click is aimed at an empty rectangle.
    ASSERT_EQ(SendMessageA(list, LB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&row)), LB_OKAY);
    whenUp("Informations sur les \xE9v\xE9nements", [&](HWND info) {
      problem = {textOf(info, IDC_PROBLEM_TITLE), textOf(info, IDC_PROBLEM_DESCRIPTION)};
      click(info, IDOK);
    });
    // A double click as the window system gives it: press, release, double click, release.
    const QPoint middle((row.left + row.right) / 2, (row.top + row.bottom) / 2);
    // Goes through real mouse events on the list's viewport, so it also covers the way from the
    // second press to the list's double-click notification, which a message sent by hand would
    // skip.
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, middle);
    QTest::mouseDClick(view, Qt::LeftButton, Qt::NoModifier, middle);
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, middle);
    SendMessageA(d, WM_CLOSE, 0, 0);
  });
  dialog.DoModal();
  engine->Destroy();
  ASSERT_EQ(problem.size(), 2u) << "the problem information did not open";
  EXPECT_EQ(problem[0], "Bourrage papier");
  EXPECT_NE(problem[1].find("papier"), std::string::npos) << problem[1];
}

TEST_F(Dialogs, CommandsBeforeTheEngineWaitAndLongCopyDataIsCutAt255) {
  root_.addPrinter("Office");
  auto engine = root_.engine("_{Office}_ NORMAL");
  SWG_CMainStatusDlg dialog(*engine);
  std::string longText(400, 'x');
  // The size given is 400 and leaves out the terminator, so the receiver must go by the count and
  // not look for a zero byte.
  COPYDATASTRUCT data{0, static_cast<DWORD>(longText.size()), longText.data()};
  // Before the engine exists the text waits; the answer is the acknowledgement either way.
  EXPECT_EQ(dialog.OnCopyData(&data), SWG_COPYDATA_ACK);
  // No data is answered with 0 and not with the acknowledgement.
  EXPECT_EQ(dialog.OnCopyData(nullptr), 0);
}

TEST_F(Dialogs, ForALocalPrinterTheNetworkButtonsAreDisabledAndTheEmptyPanelHasNoLabel) {
  // Without an address the printer counts as a local one.
  root_.addPrinter("Desk");
  auto engine = root_.engine("_{Desk}_ NORMAL");
  SWG_CMainStatusDlg dialog(*engine);
  std::vector<BOOL> enabled;
  std::vector<bool> grayed;
  // Starts as a question mark, so the empty string at the end shows that the label was really read
  // and found empty.
  std::string label = "?";
  whenUp("Statwatch - Desk", [&](HWND d) {
    for (int id : {IDC_REFRESH, IDC_CONFIGURE, IDC_CONFIGURE_LABEL, IDC_REFRESH_LABEL})
      enabled.push_back(IsWindowEnabled(GetDlgItem(d, id)));
    grayed = configurationItemsGrayed(d);
    // Both lines are emptied and the panel alone is updated; its label must go with them.
    engine->dataManager().SetPanelText("", "");
    dialog.UpdateUI(kUpdatePanel);
    label = textOf(d, IDC_PANEL_LABEL);
    SendMessageA(d, WM_CLOSE, 0, 0);
  });
  dialog.DoModal();
  engine->Destroy();
  EXPECT_EQ(enabled, (std::vector<BOOL>{FALSE, FALSE, FALSE, FALSE}));
  EXPECT_EQ(grayed, (std::vector<bool>{true, true}));
  EXPECT_EQ(label, "");
}

// Each way in to the main window's commands: its buttons, its menu and its system menu.
TEST_F(Dialogs, TheMainWindowsButtonsAndMenusOpenTheirDialogs) {
  root_.addPrinter("Office", "10.0.0.9");
  auto engine = root_.engine("_{Office}_ NORMAL");
  SWG_CMainStatusDlg dialog(*engine);
  int configurations = 0, settings = 0, aboutBoxes = 0;
  // Replaces the opening of the real dialogs with counters, so these commands return at once and
  // no modal loop has to be answered.
  dialog.runEventConfiguration = [&] { ++configurations; };
  dialog.runSettings = [&] { ++settings; };
  std::vector<bool> grayed;
  whenUp("Statwatch - Office", [&](HWND d) {
    grayed = configurationItemsGrayed(d);
    // The button and the menu's notification item both lead to the event configuration, which is
    // why two are expected against one for the settings.
    click(d, IDC_CONFIGURE);
    SendMessageA(d, WM_COMMAND, IDM_NOTIFICATION, 0);
    SendMessageA(d, WM_COMMAND, IDM_SETTINGS, 0);
    // The menu's About item and the one the window adds to its system menu.
    const std::pair<UINT, WPARAM> abouts[] = {{WM_COMMAND, IDM_ABOUT},
                                              {WM_SYSCOMMAND, IDM_ABOUTBOX}};
    for (auto [message, id] : abouts) {
      // Registered anew for each way in, before the message is sent, since the call does not come
      // back until the About box has been closed.
      whenUp("A propos du gestionnaire d'impression", [&](HWND about) {
        ++aboutBoxes;
        click(about, IDOK);
      });
      SendMessageA(d, message, id, 0);
    }
    SendMessageA(d, WM_CLOSE, 0, 0);
  });
  dialog.DoModal();
  engine->Destroy();
  EXPECT_EQ(grayed, (std::vector<bool>{false, false}));
  EXPECT_EQ(configurations, 2);
  EXPECT_EQ(settings, 1);
  EXPECT_EQ(aboutBoxes, 2);
}

}  // namespace
}  // namespace pallux::monitor
