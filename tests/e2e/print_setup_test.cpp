// The print-setup form on the sample printers through the real driver: the paper sizes and
// sources the driver offers for each model, the settings' own paper and source chosen when the
// form opens, the lists following the printer chosen in the form, and the user's choices coming
// back in the device settings the form hands back.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QTest>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/core/devmode_private.h"
#include "platform/framework/common_dialogs.h"
#include "platform/fs/profile.h"
#include "platform/spooler/winspool.h"
#include "platform/ui/tests/widgets/ui_fixture.h"
#include "tests/support/driver_printers.h"
#include "tests/support/temp_root.h"

namespace pallux::ui::testing {
namespace {

constexpr const char* kPs = "Office PS";
constexpr const char* kPcl = "Office 5200";
const pallux::testing::DriverPrinter kPrinters[] = {{kPs, "PX-7600PS", 0}, {kPcl, "PX-5200", 0}};

// Paper codes and sources of the device settings.
constexpr SHORT kLetter = 1, kTabloid = 3, kLegal = 5, kA3 = 8, kA4 = 9, kA5 = 11, kB5 = 13;
constexpr SHORT kAutomatic = 15, kTray1 = 257, kTray2 = 258;

std::vector<std::string> entries(HWND dialog, int id) {
  std::vector<std::string> out;
  HWND list = GetDlgItem(dialog, id);
  const LRESULT n = SendMessageA(list, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i) {
    char text[128] = "";
    SendMessageA(list, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
    out.push_back(text);
  }
  return out;
}

// The selected entry's text, empty when none is selected.
std::string selected(HWND dialog, int id) {
  HWND list = GetDlgItem(dialog, id);
  const LRESULT i = SendMessageA(list, CB_GETCURSEL, 0, 0);
  if (i < 0) return {};
  char text[128] = "";
  SendMessageA(list, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
  return text;
}

// A choice in a list as the form's program sees it (the notification included).
void choose(HWND dialog, int id, const std::string& text) {
  HWND list = GetDlgItem(dialog, id);
  const LRESULT i = SendMessageA(list, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                 reinterpret_cast<LPARAM>(text.c_str()));
  ASSERT_GE(i, 0) << text;
  SendMessageA(list, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
  SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
}

std::string deviceOf(HGLOBAL names) {
  auto* n = static_cast<const DEVNAMES*>(GlobalLock(names));
  std::string device = reinterpret_cast<const char*>(n) + n->wDeviceOffset;
  GlobalUnlock(names);
  return device;
}

// The device settings a dialog handed back.
struct Returned {
  std::string device;
  SHORT paper = 0, source = 0, orientation = 0;
  DWORD fields = 0;
};
Returned returnedOf(HGLOBAL settings) {
  Returned r;
  const auto* dm = static_cast<const DEVMODEA*>(GlobalLock(settings));
  r.device = reinterpret_cast<const char*>(dm->dmDeviceName);
  r.paper = dm->dmPaperSize;
  r.source = dm->dmDefaultSource;
  r.orientation = dm->dmOrientation;
  r.fields = dm->dmFields;
  GlobalUnlock(settings);
  return r;
}

class PrintSetup : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    ASSERT_EQ(pallux::testing::setUpPrinters(kPrinters, PALLUX_E2E_DRIVER_DIR,
                                             PALLUX_E2E_MODELS_DIR, root_.path() / "FILE.prn"),
              "");
    WriteProfileStringA("windows", "device", "Office PS,Pallux PX-7600PS,FILE:");
    // The printers' own settings: the driver's defaults with a paper and source of each.
    ownSettings(kPs, kA3, kTray2);
    ownSettings(kPcl, kA5, kAutomatic);
  }
  static void ownSettings(const char* printer, SHORT paper, SHORT source) {
    auto settings = pallux::testing::printerSettings(printer);
    ASSERT_NE(settings, nullptr) << printer;
    settings->pub.dmPaperSize = paper;
    settings->pub.dmDefaultSource = source;
    settings->pub.dmFields |= DM_PAPERSIZE | DM_DEFAULTSOURCE;
    std::string name = printer;
    HANDLE h = nullptr;
    ASSERT_TRUE(OpenPrinterA(name.data(), &h, nullptr));
    PRINTER_INFO_9W info{&settings->pub};
    EXPECT_TRUE(SetPrinterW(h, 9, reinterpret_cast<BYTE*>(&info), 0));
    ClosePrinter(h);
  }
  pallux::testing::TempRoot root_;
};

const std::vector<std::string> kPsPapers = {"Letter", "Legal",           "Tabloid", "A3",
                                            "A4",     "A4 (short edge)", "A5",      "User defined",
                                            "A4 tab", "Envelope C5"};
const std::vector<std::string> kPclPapers = {
    "Letter", "Legal",    "Executive",    "A4",          "A4 (short edge)",
    "A5",     "B5 (JIS)", "Envelope #10", "Envelope DL", "Custom size"};
// The high-capacity tray of the PX-7600PS needs an option the sample printer has not installed.
const std::vector<std::string> kPsSources = {"Automatic", "Tray 1", "Tray 2", "Bypass tray"};
const std::vector<std::string> kPclSources = {"Automatic", "Tray 1",      "Tray 2",        "Tray 3",
                                              "Tray 4",    "Bypass tray", "Cover inserter"};

// What the driver answers for each model, codes with their names; and what it refuses.
TEST_F(PrintSetup, TheDriverNamesEachModelsPapersAndSources) {
  struct Case {
    const char* printer;
    WORD capability;
    std::vector<std::string> names;  // empty for the code questions
    std::vector<SHORT> someCodes;    // codes the answer holds at the start
  };
  const Case cases[] = {
      {kPs, DC_PAPERNAMES, kPsPapers, {}},
      {kPs, DC_PAPERS, {}, {kLetter, kLegal, kTabloid, kA3, kA4}},
      {kPs, DC_BINNAMES, kPsSources, {}},
      {kPs, DC_BINS, {}, {kAutomatic, kTray1, kTray2, 260}},
      {kPcl, DC_PAPERNAMES, kPclPapers, {}},
      {kPcl, DC_BINNAMES, kPclSources, {}},
      {kPcl, DC_BINS, {}, {kAutomatic, 257, 258, 259, 260, 261, 262}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.printer) + " question " + std::to_string(c.capability));
    const int count = DeviceCapabilitiesA(c.printer, "FILE:", c.capability, nullptr, nullptr);
    if (!c.names.empty()) {
      const std::size_t room = c.capability == DC_PAPERNAMES ? CCHPAPERNAME : CCHBINNAME;
      ASSERT_EQ(count, static_cast<int>(c.names.size()));
      std::vector<char> out(c.names.size() * room, 'x');
      ASSERT_EQ(DeviceCapabilitiesA(c.printer, "FILE:", c.capability, out.data(), nullptr), count);
      std::vector<std::string> got;
      for (int i = 0; i < count; ++i) got.emplace_back(out.data() + i * room);
      EXPECT_EQ(got, c.names);
    } else {
      ASSERT_GE(count, static_cast<int>(c.someCodes.size()));
      std::vector<SHORT> out(static_cast<std::size_t>(count));
      ASSERT_EQ(DeviceCapabilitiesA(c.printer, "FILE:", c.capability,
                                    reinterpret_cast<LPSTR>(out.data()), nullptr),
                count);
      out.resize(c.someCodes.size());
      EXPECT_EQ(out, c.someCodes);
    }
  }
  SetLastError(0);
  EXPECT_EQ(DeviceCapabilitiesA("No such printer", "FILE:", DC_PAPERS, nullptr, nullptr), -1);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PRINTER_NAME);
  SetLastError(0);
  EXPECT_EQ(DeviceCapabilitiesA(kPs, "FILE:", 1 /* field mask */, nullptr, nullptr), -1);
  EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
}

// The form opens on the printer's own paper and source; choosing the other printer refills the
// lists, keeping the source the user had where the printer offers it and showing the printer's
// own paper where it does not offer the one shown; the choices then come back in its settings.
TEST_F(PrintSetup, TheListsFollowThePrinterAndTheChoicesComeBack) {
  PRINTDLGA pd{};
  pd.lStructSize = sizeof pd;
  pd.Flags = PD_PRINTSETUP;
  std::vector<std::string> psPapers, psSources, pclPapers, pclSources;
  std::string psPaper, psSource, pclPaper, pclSource;
  BOOL ok = runModal([&] { return PrintDlgA(&pd); }, {[&](HWND d) {
                                                        psPapers = entries(d, cmb2);
                                                        psSources = entries(d, cmb3);
                                                        psPaper = selected(d, cmb2);
                                                        psSource = selected(d, cmb3);
                                                        choose(d, cmb1, kPcl);
                                                      },
                                                      [&](HWND d) {
                                                        pclPapers = entries(d, cmb2);
                                                        pclSources = entries(d, cmb3);
                                                        pclPaper = selected(d, cmb2);
                                                        pclSource = selected(d, cmb3);
                                                        choose(d, cmb2, "B5 (JIS)");
                                                        SendMessageA(d, WM_COMMAND, IDOK, 0);
                                                      }});
  EXPECT_EQ(psPapers, kPsPapers);
  EXPECT_EQ(psSources, kPsSources);
  EXPECT_EQ(psPaper, "A3");
  EXPECT_EQ(psSource, "Tray 2");
  EXPECT_EQ(pclPapers, kPclPapers);
  EXPECT_EQ(pclSources, kPclSources);
  EXPECT_EQ(pclPaper, "A5") << "A3 is not offered: the printer's own paper";
  EXPECT_EQ(pclSource, "Tray 2") << "the source chosen stays";
  ASSERT_TRUE(ok);
  EXPECT_EQ(deviceOf(pd.hDevNames), kPcl);
  ASSERT_NE(pd.hDevMode, nullptr);
  const Returned r = returnedOf(pd.hDevMode);
  EXPECT_EQ(r.device, kPcl);
  EXPECT_EQ(r.paper, kB5);
  EXPECT_EQ(r.source, kTray2);
  EXPECT_EQ(r.fields & (DM_PAPERSIZE | DM_DEFAULTSOURCE), DM_PAPERSIZE | DM_DEFAULTSOURCE);
  GlobalFree(pd.hDevMode);
  GlobalFree(pd.hDevNames);
}

// A user's clicks and keys on the form of the class framework: the paper and source lists and
// the orientation; the program's settings given back to the form show those choices again.
TEST_F(PrintSetup, AUsersChoicesComeBackAndShowAgain) {
  CPrintDialog setup(TRUE);
  INT_PTR result = runModal([&] { return setup.DoModal(); }, {[&](HWND d) {
                              screenshot(d, "pallux-print-setup-papers.png");
                              for (int id : {cmb2, cmb3}) {
                                auto* combo = qobject_cast<QComboBox*>(widgetOf(GetDlgItem(d, id)));
                                ASSERT_NE(combo, nullptr);
                                QTest::mouseClick(combo, Qt::LeftButton);  // opens its list
                                ASSERT_NE(QApplication::activePopupWidget(), nullptr);
                                // A3 to A4; Tray 2 to Tray 1.
                                QWidget* view = combo->view();
                                QTest::keyClick(view, id == cmb2 ? Qt::Key_Down : Qt::Key_Up);
                                QTest::keyClick(view, Qt::Key_Return);
                              }
                              QTest::mouseClick(widgetOf(GetDlgItem(d, rad2)), Qt::LeftButton);
                              QTest::mouseClick(widgetOf(GetDlgItem(d, IDOK)), Qt::LeftButton);
                            }});
  ASSERT_EQ(result, IDOK);
  ASSERT_NE(setup.m_pd.hDevMode, nullptr);
  const Returned r = returnedOf(setup.m_pd.hDevMode);
  EXPECT_EQ(r.device, kPs);
  EXPECT_EQ(r.paper, kA4);
  EXPECT_EQ(r.source, kTray1);
  EXPECT_EQ(r.orientation, DMORIENT_LANDSCAPE);

  std::string paper, source;
  result = runModal([&] { return setup.DoModal(); }, {[&](HWND d) {
                      paper = selected(d, cmb2);
                      source = selected(d, cmb3);
                      SendMessageA(d, WM_COMMAND, IDCANCEL, 0);
                    }});
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_EQ(paper, "A4");
  EXPECT_EQ(source, "Tray 1");
  GlobalFree(setup.m_pd.hDevMode);
  GlobalFree(setup.m_pd.hDevNames);
}

}  // namespace
}  // namespace pallux::ui::testing
