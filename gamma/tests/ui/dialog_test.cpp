// The editor's dialog on real widgets (offscreen Qt), driven as a user drives it: sliders moved
// with the keyboard, buttons clicked, names typed, profiles picked in the list; the printer
// data and the registry checked after each step.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QTest>
#include <QTimer>
#include <functional>

#include "gamma/app/tonecurve_app.h"
#include "gamma/dialogs/tonecurve_dialog.h"
#include "gamma/res/resource.h"
#include "gamma/tests/printer_fixture.h"
#include "platform/base/codepage.h"
#include "platform/base/strings.h"
#include "platform/shell/launcher.h"
#include "platform/store/registry.h"
#include "platform/ui/common_dialogs/msgbox.h"
#include "platform/ui/tests/resources/qt_support.h"

namespace pallux::gamma {
namespace {

// The offscreen Qt application comes with the window layer's test support.
using testing::PrinterFixture;

// The tests set this object's folder, printer name and command line directly. It is shared by the
// whole program, so what a test leaves in it stays for the next one.
CTonecurveApp theApp;

// The built-in names in the ANSI code page.
const std::string kMedium =
    "Moyen [par d\xE9"
    "faut]";
const std::string kLight =
    "Clair [par d\xE9"
    "faut]";
const std::string kDark =
    "Fonc\xE9 [valeur par d\xE9"
    "faut]";

// A PCL printer whose description offers the three default profiles and a factory default.
std::string pclDescription() {
  // The tests count on these numbers: Clair, the factory default, is 7000, -10, 20. The text has
  // no [Gamma Correction] section, so the measured table is used unless a test appends one.
  return "[General]\nModelName=Gamma Model\n\n[PDL]\n1=PCL5E\n2=PS3\n\n"
         "[Gamma Correction Profiles]\nPCL=" +
         kMedium + ",8800,0,0;" + kLight + ",7000,-10,20;" + kDark +
         ",12000,15,-25\nPostscript=Mine,15000,0,0;" + kMedium + ",8800,0,0\nDefault=" + kLight +
         "\n";
}

// A test runs the real dialog through run() and works on it from inside the callback. The helpers
// reach the controls through dialog_, so item(), widget() and those built on them are valid only
// there; dword(), table() and profile() read the stored results and also work after the dialog has
// closed.
class DialogTest : public PrinterFixture {
 protected:
  void SetUp() override {
    // Answers each message box at once, where a real one would hold up the test. answer_ is read
    // when the box comes up, so a test can change it between clicks; boxes_ is not cleared between
    // steps, so the counts in a test add up.
    pallux::ui::setMessageBoxAnswerer([this](const pallux::ui::MessageBoxRequest& r) {
      boxes_.push_back(base::wideToAnsi(r.text));
      return answer_;
    });
  }
  void TearDown() override {
    // The answerer holds this fixture's pointer and must go before the fixture does.
    pallux::ui::setMessageBoxAnswerer({});
    pallux::shell::setLauncher(nullptr);
  }

  // Runs the dialog modally; `act` runs once it shows, as the user, and should end it (the
  // dialog is cancelled after it otherwise). The dialog's result.
  INT_PTR run(const std::function<void(CTonecurveDlg&)>& act, const char* printer = kPrinter) {
    CTonecurveDlg dialog(printer, driverFolder());
    dialog_ = &dialog;
    // The timer is set before DoModal, which blocks; its callback runs from the modal loop once
    // that has started, and waits there until the window is exposed.
    QTimer::singleShot(0, [&] {
      EXPECT_TRUE(QTest::qWaitForWindowExposed(pallux::ui::widgetOf(dialog.m_hWnd)));
      act(dialog);
      // A dialog that the callback has already closed keeps its own result. One left open, for
      // example after a failed ASSERT in the callback, is ended with -2, which is neither IDOK nor
      // IDCANCEL, so DoModal returns and the test does not hang there.
      if (IsWindow(dialog.m_hWnd) && IsWindowVisible(dialog.m_hWnd)) dialog.EndDialog(-2);
    });
    const INT_PTR result = dialog.DoModal();
    dialog_ = nullptr;
    return result;
  }

  HWND item(int id) { return GetDlgItem(dialog_->m_hWnd, id); }
  QWidget* widget(int id) { return pallux::ui::widgetOf(item(id)); }
  bool enabled(int id) { return IsWindowEnabled(item(id)) != FALSE; }
  std::string text(int id) {
    char t[256] = {};
    GetWindowTextA(item(id), t, sizeof t);
    return t;
  }
  // The raw position, not the number shown. The contrast and brightness sliders have + at the top,
  // where the lowest position is, so a position is the value negated: contrast -30 is at 30 and
  // brightness 20 at -20.
  int sliderPos(int id) { return static_cast<int>(SendMessageA(item(id), TBM_GETPOS, 0, 0)); }
  void click(int id) { QTest::mouseClick(widget(id), Qt::LeftButton); }
  void key(int id, Qt::Key k, int times = 1) {
    SetFocus(item(id));
    for (int i = 0; i < times; ++i) QTest::keyClick(widget(id), k);
  }
  void type(const std::string& ansi) {
    SetFocus(item(IDC_PROFILE_NAME));
    // Key events with their text, as a keyboard sends them (accented letters included).
    for (QChar c : QString::fromStdU16String(base::ansiToWide(ansi))) {
      // Key code 0 with the character as text: the edit control inserts the text, so no key has to
      // be known for an accented letter.
      QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
      QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
      QApplication::sendEvent(widget(IDC_PROFILE_NAME), &press);
      QApplication::sendEvent(widget(IDC_PROFILE_NAME), &release);
    }
  }
  void clearName() {
    SetFocus(item(IDC_PROFILE_NAME));
    auto* w = widget(IDC_PROFILE_NAME);
    QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(w, Qt::Key_Delete);
  }
  QListWidget* list() { return qobject_cast<QListWidget*>(widget(IDC_PROFILES)); }
  // LB_GETTEXT is given no buffer size, so a name has to fit in 256 bytes with its end zero; the
  // longest used here has 60 characters.
  std::vector<std::string> listed() {
    std::vector<std::string> names;
    const int n = static_cast<int>(SendMessageA(item(IDC_PROFILES), LB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
      char t[256] = {};
      SendMessageA(item(IDC_PROFILES), LB_GETTEXT, static_cast<WPARAM>(i),
                   reinterpret_cast<LPARAM>(t));
      names.emplace_back(t);
    }
    return names;
  }
  int selected() { return static_cast<int>(SendMessageA(item(IDC_PROFILES), LB_GETCURSEL, 0, 0)); }
  // visualItemRect is measured in the viewport, so the row is scrolled into view first; otherwise
  // the click could land outside it. The x of 4 keeps the click near the left edge, whatever the
  // width of the name.
  void pick(int index) {
    QListWidget* l = list();
    ASSERT_NE(l, nullptr);
    l->scrollToItem(l->item(index));
    QTest::mouseClick(l->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(4, l->visualItemRect(l->item(index)).center().y()));
  }
  std::string focused() {
    HWND f = GetFocus();
    return f == nullptr ? "none" : std::to_string(GetDlgCtrlID(f));
  }

  // The registry key of a profile: "gamma,contrast,brightness" or "<none>".
  static std::string profile(const std::string& word, const char* group, const std::string& name) {
    HKEY k = nullptr;
    const std::string path = "Printers\\Settings\\$pDriverD3\\GammaCorrectionProfiles\\" + word +
                             "\\" + group + "\\" + name;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS)
      return "<none>";
    std::string out;
    for (const char* v : {"GammaFactor", "Contrast", "Brightness"}) {
      DWORD value = 0, size = 4;
      RegQueryValueExA(k, v, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size);
      out += (out.empty() ? "" : ",") + std::to_string(static_cast<LONG>(value));
    }
    RegCloseKey(k);
    return out;
  }

  std::string table(const std::string& word) { return data("GammaCorrectionTable_" + word); }
  static std::string bytes(const GammaTable& t) {
    return std::string(reinterpret_cast<const char*>(t.data()), t.size());
  }

  CTonecurveDlg* dialog_ = nullptr;
  std::vector<std::string> boxes_;
  int answer_ = IDOK;
};

// The mask has the bits of both languages, and PostScript wins, so the values come from the names
// ending in Postscript. Mine is listed twice at this first start: once among the names the import
// returns and once as the custom profile it was stored as.
TEST_F(DialogTest, StartsFromThePrintersValuesUnderItsLanguageWord) {
  addPrinter(pclDescription());
  setDword("LogicalPrinter_PDL", 0x008C | 0x0103);  // the driver prints PostScript
  setDword("GammaCorrectionFactor_Postscript", 12345);
  setDword("ContrastFactor_Postscript", static_cast<DWORD>(-30));
  const INT_PTR result = run([&](CTonecurveDlg& d) {
    EXPECT_EQ(d.word(), "Postscript");
    char title[256] = {};
    GetWindowTextA(d.m_hWnd, title, sizeof title);
    EXPECT_STREQ(title, "Gamma Printer (Postscript) - Gamma Correction");
    EXPECT_EQ(sliderPos(IDC_GAMMA), 93);  // (12345 - 3000) / 100
    // The label follows the slider's step, 3000 + 93 * 100 = 12300, and not the stored 12345,
    // which Cancel leaves as it is.
    EXPECT_EQ(text(IDC_GAMMA_LABEL), "1.23");
    EXPECT_EQ(sliderPos(IDC_CONTRAST), 30) << "the slider's top end is +100";
    EXPECT_EQ(text(IDC_CONTRAST_LABEL), "-30");
    EXPECT_EQ(sliderPos(IDC_BRIGHTNESS), 0);
    EXPECT_EQ(text(IDC_BRIGHTNESS_LABEL), "0");
    for (int id : {IDC_APPLY, IDC_LOAD, IDC_SAVE, IDC_DELETE}) EXPECT_FALSE(enabled(id)) << id;
    // The first start imports the word's defaults; a name that is not built in is custom.
    EXPECT_EQ(listed(), (std::vector<std::string>{"Mine", kMedium, "Mine"}));
    click(IDCANCEL);
  });
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_EQ(dword("GammaCorrectionFactor_Postscript"), 12345u) << "Cancel writes nothing";
  EXPECT_EQ(table("Postscript"), "<none>");
}

// No mask is stored here, so the languages offered decide, and PCL comes first. The registry lasts
// from one run to the next within the test: the first imports and lists in the description's
// order, and the second finds the names there.
TEST_F(DialogTest, NoValuesGiveTheDefaultsAndAnEmptyMaskGivesThePrintersFirstLanguage) {
  addPrinter(pclDescription());
  run([&](CTonecurveDlg& d) {
    EXPECT_EQ(d.word(), "PCL");
    EXPECT_EQ(sliderPos(IDC_GAMMA), 58);
    EXPECT_EQ(text(IDC_GAMMA_LABEL), "0.88");
    EXPECT_EQ(text(IDC_CONTRAST_LABEL), "0");
    EXPECT_EQ(listed(), (std::vector<std::string>{kMedium, kLight, kDark}));
    click(IDCANCEL);
  });
  // The next start lists the defaults sorted.
  run([&](CTonecurveDlg&) {
    EXPECT_EQ(listed(), (std::vector<std::string>{kLight, kDark, kMedium}));
    click(IDCANCEL);
  });
}

TEST_F(DialogTest, SlidersApplyAndOkWriteTheFourValues) {
  addPrinter(pclDescription());
  const INT_PTR result = run([&](CTonecurveDlg& d) {
    key(IDC_GAMMA, Qt::Key_PageDown);  // 58 + 15
    EXPECT_EQ(sliderPos(IDC_GAMMA), 73);
    EXPECT_EQ(text(IDC_GAMMA_LABEL), "1.03");
    EXPECT_TRUE(enabled(IDC_APPLY));
    EXPECT_FALSE(enabled(IDC_SAVE)) << "no profile name";
    key(IDC_BRIGHTNESS, Qt::Key_Up, 3);  // towards the top: brighter
    EXPECT_EQ(text(IDC_BRIGHTNESS_LABEL), "3");
    // The preview follows the sliders at once; the printer's data changes only with Apply or OK.
    EXPECT_EQ(d.preview().settings.gamma, 10300.0);
    EXPECT_EQ(d.preview().settings.brightness, 3);

    // Apply disables itself once it has written, so the focus moves on to another button; a
    // disabled control cannot take keys.
    click(IDC_APPLY);
    EXPECT_FALSE(enabled(IDC_APPLY));
    EXPECT_EQ(focused(), std::to_string(ID_HELP));
    EXPECT_EQ(dword("GammaCorrectionFactor_PCL"), 10300u);
    EXPECT_EQ(dword("BrightnessFactor_PCL"), 3u);
    EXPECT_EQ(dword("ContrastFactor_PCL"), 0u);
    // The measured algorithm (the description names none): the engine's halftone curve.
    EXPECT_EQ(table("PCL"), bytes(MeasuredTable(PreviewAdjustment({3, 0, 10300.0, 0}))));
    EXPECT_EQ(d.preview().table, MeasuredTable(PreviewAdjustment({3, 0, 10300.0, 0})));

    key(IDC_CONTRAST, Qt::Key_Down, 20);  // towards the bottom: less contrast
    EXPECT_EQ(text(IDC_CONTRAST_LABEL), "-20");
    // OK writes the pending contrast with the values already applied, and the table is computed
    // anew from all of them.
    click(IDOK);
  });
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(dword("ContrastFactor_PCL"), static_cast<DWORD>(-20));
  EXPECT_EQ(table("PCL"), bytes(MeasuredTable(PreviewAdjustment({3, -20, 10300.0, 0}))));
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(DialogTest, TheFormulaAlgorithmWritesTheFormulasTable) {
  // The section is added to the end of the description; Algorithm=1 selects the formula, while the
  // gamma stays at the default 8800 as none is stored.
  addPrinter(pclDescription() + "\n[Gamma Correction]\nAlgorithm=1\n");
  run([&](CTonecurveDlg&) {
    click(IDOK);  // OK writes even without a change
  });
  EXPECT_EQ(dword("GammaCorrectionFactor_PCL"), 8800u);
  EXPECT_EQ(table("PCL"), bytes(FormulaTable(8800, 0, 0)));
}

TEST_F(DialogTest, WithoutFullAccessNothingIsWrittenAndTheUserIsTold) {
  addPrinter(pclDescription());
  // With only this right the dialog finds no language and its word stays empty, which is why the
  // title has empty brackets and why the names checked at the end stop at the underscore.
  ASSERT_EQ(pallux::spooler::setPrinterAccess(kPrinter, PRINTER_ACCESS_USE), 0u);
  const INT_PTR result = run([&](CTonecurveDlg& d) {
    EXPECT_EQ(d.word(), "");
    char title[256] = {};
    GetWindowTextA(d.m_hWnd, title, sizeof title);
    EXPECT_STREQ(title, "Gamma Printer () - Gamma Correction");
    key(IDC_GAMMA, Qt::Key_Down);
    click(IDC_APPLY);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_NE(boxes_[0].find("\xAB Gamma Printer \xBB"), std::string::npos) << boxes_[0];
    EXPECT_TRUE(enabled(IDC_APPLY)) << "Apply stays for another try";
    click(IDOK);
    EXPECT_EQ(boxes_.size(), 2u);
    EXPECT_TRUE(IsWindowVisible(d.m_hWnd)) << "OK keeps the dialog and what was set";
    click(IDCANCEL);
  });
  EXPECT_EQ(result, IDCANCEL);
  // Needed before the checks below: data() opens the printer with full access and would fail
  // otherwise.
  ASSERT_EQ(pallux::spooler::setPrinterAccess(kPrinter, PRINTER_ALL_ACCESS), 0u);
  EXPECT_EQ(data("GammaCorrectionFactor_"), "<none>");
  EXPECT_EQ(data("GammaCorrectionTable_"), "<none>");
}

TEST_F(DialogTest, ProfilesSavedReadAndDeleted) {
  addPrinter(pclDescription());
  run([&](CTonecurveDlg& d) {
    // A new name: Save enabled once the sliders moved.
    type("Photos");
    EXPECT_TRUE(enabled(IDC_SAVE));
    EXPECT_FALSE(enabled(IDC_DELETE));
    key(IDC_GAMMA, Qt::Key_PageUp);  // 58 - 15
    click(IDC_SAVE);
    EXPECT_EQ(profile("PCL", "custom", "Photos"), "7300,0,0");
    EXPECT_EQ(listed(), (std::vector<std::string>{kMedium, kLight, kDark, "Photos"}));
    EXPECT_EQ(selected(), 3);
    EXPECT_FALSE(enabled(IDC_SAVE));
    EXPECT_EQ(focused(), std::to_string(IDOK));

    // Sorted in among the custom names, below the defaults.
    clearName();
    type("Artistique");
    click(IDC_SAVE);
    clearName();
    type("Zinc");
    click(IDC_SAVE);
    EXPECT_EQ(listed(),
              (std::vector<std::string>{kMedium, kLight, kDark, "Artistique", "Photos", "Zinc"}));
    EXPECT_EQ(selected(), 5);

    // The list scrolls across to its widest name.
    const auto extent = [&] {
      return SendMessageA(item(IDC_PROFILES), LB_GETHORIZONTALEXTENT, 0, 0);
    };
    const LRESULT before = extent();
    EXPECT_GT(before, 0);
    clearName();
    // Sixty wide letters make this the widest name in the list. It sorts between Photos at 4 and
    // Zinc, so it is row 5 and Zinc moves to 6.
    type(std::string(60, 'W'));
    click(IDC_SAVE);
    EXPECT_GT(extent(), before);
    // Saved and selected, it is deleted once picked again in the list.
    pick(4);
    pick(5);  // sorted in before "Zinc"
    // Deleting narrows the list back to the widest name left, and asks nothing: the box counted in
    // the next step is the first.
    click(IDC_DELETE);
    EXPECT_EQ(extent(), before);

    // A name with a backslash is refused.
    clearName();
    type("a\\b");
    click(IDC_SAVE);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_NE(boxes_[0].find("le caract\xE8re"), std::string::npos);
    EXPECT_EQ(listed().size(), 6u);

    // Saving over an existing name asks first; No keeps the old values.
    clearName();
    type("photos");
    EXPECT_EQ(selected(), 4) << "typing a listed name selects it";
    EXPECT_TRUE(enabled(IDC_DELETE));
    // The slider is still at 43 from the first save: 43 + 30 = 73, and the Down key below makes it
    // 74, hence 10400.
    key(IDC_GAMMA, Qt::Key_PageDown, 2);
    answer_ = IDNO;
    click(IDC_SAVE);
    EXPECT_EQ(profile("PCL", "custom", "Photos"), "7300,0,0");
    answer_ = IDYES;
    key(IDC_GAMMA, Qt::Key_Down);  // Save was disabled after the last press
    click(IDC_SAVE);
    EXPECT_EQ(profile("PCL", "custom", "Photos"), "10400,0,0");
    EXPECT_EQ(boxes_.size(), 3u);

    // Picking a profile moves nothing until Load.
    pick(1);  // Clair: 7000, -10, 20
    EXPECT_EQ(text(IDC_PROFILE_NAME), kLight);
    EXPECT_TRUE(enabled(IDC_LOAD));
    EXPECT_FALSE(enabled(IDC_DELETE));
    EXPECT_FALSE(enabled(IDC_SAVE));
    EXPECT_EQ(sliderPos(IDC_GAMMA), 74);
    // Load moves the sliders to the profile's values: (7000 - 3000) / 100 = 40, and brightness 20
    // at position -20. Apply is enabled, as these values have not been written to the printer.
    click(IDC_LOAD);
    EXPECT_EQ(sliderPos(IDC_GAMMA), 40);
    EXPECT_EQ(text(IDC_GAMMA_LABEL), "0.70");
    EXPECT_EQ(text(IDC_CONTRAST_LABEL), "-10");
    EXPECT_EQ(text(IDC_BRIGHTNESS_LABEL), "20");
    EXPECT_EQ(sliderPos(IDC_BRIGHTNESS), -20);
    EXPECT_EQ(d.preview().settings.gamma, 7000.0);
    EXPECT_TRUE(enabled(IDC_APPLY));
    EXPECT_FALSE(enabled(IDC_LOAD));

    // A built-in name typed in capitals is found; it can be neither saved nor deleted.
    clearName();
    type(
        "FONC\xE9 [VALEUR PAR D\xE9"
        "FAUT]");
    EXPECT_EQ(selected(), 2);
    EXPECT_FALSE(enabled(IDC_SAVE));
    EXPECT_FALSE(enabled(IDC_DELETE));
    // The buttons are disabled, so a click would not arrive. The command is sent to the dialog
    // directly to show that its handlers refuse a built-in name by themselves, with a box each.
    SendMessageA(d.m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_SAVE, BN_CLICKED),
                 reinterpret_cast<LPARAM>(item(IDC_SAVE)));
    SendMessageA(d.m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_DELETE, BN_CLICKED),
                 reinterpret_cast<LPARAM>(item(IDC_DELETE)));
    ASSERT_EQ(boxes_.size(), 5u);
    EXPECT_NE(boxes_[3].find("remplacer les profils"), std::string::npos);
    EXPECT_NE(boxes_[4].find("supprimer les profils"), std::string::npos);
    EXPECT_NE(profile("PCL", "defaults", kDark), "<none>");

    // Deleting custom profiles.
    pick(3);
    // Row 3 is Artistique, the first name after the defaults. With it goes the text in the name
    // box, and without a name Load, Save and Delete have nothing to act on.
    click(IDC_DELETE);
    EXPECT_EQ(profile("PCL", "custom", "Artistique"), "<none>");
    EXPECT_EQ(listed(), (std::vector<std::string>{kMedium, kLight, kDark, "Photos", "Zinc"}));
    EXPECT_EQ(text(IDC_PROFILE_NAME), "");
    for (int id : {IDC_LOAD, IDC_SAVE, IDC_DELETE}) EXPECT_FALSE(enabled(id)) << id;
    click(IDCANCEL);
  });
  // Profiles stay saved after Cancel; the printer data is untouched.
  EXPECT_EQ(profile("PCL", "custom", "Photos"), "10400,0,0");
  EXPECT_EQ(data("GammaCorrectionFactor_PCL"), "<none>");
  run([&](CTonecurveDlg&) {
    EXPECT_EQ(listed(), (std::vector<std::string>{kLight, kDark, kMedium, "Photos", "Zinc"}));
    click(IDCANCEL);
  });
}

TEST_F(DialogTest, SavingWithFewerThanThreeDefaultsInsertsBelowThem) {
  addPrinter(pclDescription());
  setDword("LogicalPrinter_PDL", 0x0103);
  run([&](CTonecurveDlg&) { click(IDCANCEL); });  // imports Mine (custom) and Moyen
  run([&](CTonecurveDlg&) {
    EXPECT_EQ(listed(), (std::vector<std::string>{kMedium, "Mine"}));
    // Aa goes to row 1, directly below the single default. The place is counted from the defaults
    // really listed; a fixed start at row 3 would be past the end of this list.
    type("Aa");
    click(IDC_SAVE);
    EXPECT_EQ(listed(), (std::vector<std::string>{kMedium, "Aa", "Mine"}));
    EXPECT_EQ(selected(), 1);
    clearName();
    type("Mine");
    EXPECT_TRUE(enabled(IDC_DELETE));
    click(IDC_DELETE);
    EXPECT_EQ(listed(), (std::vector<std::string>{kMedium, "Aa"}));
    click(IDCANCEL);
  });
  EXPECT_EQ(profile("Postscript", "custom", "Aa"), "8800,0,0");
  EXPECT_EQ(profile("Postscript", "custom", "Mine"), "<none>");
}

TEST_F(DialogTest, FactoryDefaultLoadsTheDescriptionsDefaultProfile) {
  addPrinter(pclDescription());
  run([&](CTonecurveDlg&) {
    click(IDC_FACTORY_DEFAULT);  // Clair: 7000, -10, 20
    EXPECT_EQ(sliderPos(IDC_GAMMA), 40);
    EXPECT_EQ(text(IDC_CONTRAST_LABEL), "-10");
    EXPECT_EQ(text(IDC_BRIGHTNESS_LABEL), "20");
    EXPECT_TRUE(enabled(IDC_APPLY));
    EXPECT_EQ(selected(), -1) << "the list selection is not changed";
    click(IDOK);
  });
  EXPECT_EQ(dword("GammaCorrectionFactor_PCL"), 7000u);
  EXPECT_EQ(dword("ContrastFactor_PCL"), static_cast<DWORD>(-10));
  EXPECT_EQ(dword("BrightnessFactor_PCL"), 20u);
}

TEST_F(DialogTest, TheSystemMenuShowsTheAboutBox) {
  addPrinter(pclDescription());
  std::string aboutTitle, aboutText;
  run([&](CTonecurveDlg& d) {
    HMENU system = GetSystemMenu(d.m_hWnd, FALSE);
    const int count = GetMenuItemCount(system);
    ASSERT_GE(count, 2);
    EXPECT_EQ(GetMenuItemID(system, count - 1), static_cast<UINT>(IDM_ABOUTBOX));
    char item[128] = {};
    GetMenuStringA(system, IDM_ABOUTBOX, item, sizeof item, MF_BYCOMMAND);
    EXPECT_STREQ(item, "A propos de Gamma Correction...");
    // Set up before the command is sent, because the About box is modal and SendMessageA does not
    // return until it is closed. The first function finds the box by its title; the second reads
    // it and clicks its OK button, which lets the command return.
    pallux::testing::whenShown(
        [] {
          for (QWidget* w : QApplication::topLevelWidgets())
            if (w->windowTitle() == "A propos de Gamma Correction") return w;
          return static_cast<QWidget*>(nullptr);
        },
        [&](QWidget* about) {
          aboutTitle = about->windowTitle().toStdString();
          HWND window = pallux::ui::windowOfWidget(about);
          for (QLabel* label : about->findChildren<QLabel*>())
            if (label->text().startsWith("Gamma")) aboutText = label->text().toStdString();
          QTest::mouseClick(pallux::ui::widgetOf(GetDlgItem(window, IDOK)), Qt::LeftButton);
        });
    SendMessageA(d.m_hWnd, WM_SYSCOMMAND, IDM_ABOUTBOX, 0);
    click(IDCANCEL);
  });
  EXPECT_EQ(aboutTitle, "A propos de Gamma Correction");
  EXPECT_EQ(aboutText, "Gamma Correction Version 1.0");
}

TEST_F(DialogTest, HelpOpensTheHelpFile) {
  addPrinter(pclDescription());
  pallux::shell::RecordingLauncher launcher;
  pallux::shell::setLauncher(&launcher);
  // Help takes the folder and the printer from the application object: run() gives the dialog the
  // driver folder, but the file is found in root_. There is no cfgstore there, so the default file
  // name is used.
  theApp.folder = pallux::fs::toWindows(root_.path()) + "\\";
  theApp.printerName = kPrinter;
  std::ofstream(root_.path() / "pxdtnv.chm") << "help";
  run([&](CTonecurveDlg&) {
    click(ID_HELP);
    click(IDCANCEL);
  });
  ASSERT_EQ(launcher.requests.size(), 1u);
  EXPECT_EQ(launcher.requests[0].args,
            (std::vector<std::string>{(root_.path() / "pxdtnv.chm").string()}));
}

TEST_F(DialogTest, WithoutItsPrinterTheProgramEndsAndSaysWhyForANamedOne) {
  std::vector<std::string> boxes;
  // Replaces the fixture's answerer for this test, to record the caption too and to keep the text
  // in UTF-8 like the expected one.
  pallux::ui::setMessageBoxAnswerer([&](const pallux::ui::MessageBoxRequest& box) {
    boxes.push_back(pallux::base::utf16ToUtf8(box.caption) + ": " +
                    pallux::base::utf16ToUtf8(box.text));
    return IDOK;
  });
  struct Case {
    const char* line;
    std::vector<std::string> boxes;
  };
  // An empty command line names no printer and ends the program without a box; a name that cannot
  // be opened gives one.
  const Case cases[] = {
      {"", {}},
      {"No such printer",
       {"Gamma Correction: Impossible d'ouvrir l'imprimante \u00AB No such printer \u00BB : Le nom "
        "de l'imprimante n'est pas valide."}},
  };
  for (const Case& c : cases) {
    boxes.clear();
    // m_lpCmdLine points to writable characters, and it keeps pointing at this copy, which ends
    // with the loop's step; hence the reset to null at the end.
    std::string copy = c.line;
    theApp.m_lpCmdLine = copy.data();
    EXPECT_FALSE(theApp.InitInstance()) << c.line;
    EXPECT_EQ(theApp.m_pMainWnd, nullptr);
    EXPECT_EQ(boxes, c.boxes);
  }
  pallux::ui::setMessageBoxAnswerer({});
  theApp.m_lpCmdLine = nullptr;
}

TEST_F(DialogTest, Screenshot) {
  addPrinter(pclDescription());
  setDword("GammaCorrectionFactor_PCL", 15000);
  run([&](CTonecurveDlg& d) {
    type("Photos");
    QApplication::processEvents();
    const QImage shot = pallux::ui::widgetOf(d.m_hWnd)->grab().toImage();
    EXPECT_FALSE(shot.isNull());
    shot.save(QString::fromStdString((root_.path() / "tonecurve.png").string()));
    // Writes a second copy outside the test's root when the variable names a folder, which has to
    // exist already.
    if (const char* keep = std::getenv("PALLUX_SCREENSHOT_DIR"))
      shot.save(QString::fromStdString(std::string(keep) + "/tonecurve.png"));
    click(IDCANCEL);
  });
}

}  // namespace
}  // namespace pallux::gamma
