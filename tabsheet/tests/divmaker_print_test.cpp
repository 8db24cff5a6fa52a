// Printing tabs from the editor through the print dialog to the recording test driver: the
// device settings the job gets (the tab paper), one page per tab of the chosen range, the
// printer checked first, and the default-printer entry put back as it was.
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/base/devmode.h"
#include "platform/fs/profile.h"
#include "platform/loader/module.h"
#include "platform/spooler/devmode_a.h"
#include "platform/spooler/winspool.h"
#include "platform/ui/common_dialogs/commdlg.h"
#include "platform/ui/tests/widgets/ui_fixture.h"
#include "tabsheet/dialogs/divmaker_dialog.h"
#include "tabsheet/res/resource.h"
#include "tests/support/temp_root.h"

namespace pallux::tabsheet {
namespace {

// The spooler structures take non-const char pointers. The result shares the caller's storage,
// literals included, so nothing may write through it.
char* s(const char* text) {
  return const_cast<char*>(text);
}

// Climbs from the focused control past each WS_CHILD window to the first window that is not a
// child. With no focus at all it falls back to the active window.
HWND activeDialog() {
  HWND focus = GetFocus();
  while (focus != nullptr && (GetWindowLongPtrA(focus, GWL_STYLE) & WS_CHILD))
    focus = GetParent(focus);
  return focus != nullptr ? focus : GetActiveWindow();
}

class DivmakerPrinting : public pallux::ui::testing::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // A metric user: new documents are on the A4 tab paper.
    if (const char* all = std::getenv("LC_ALL")) savedAll_ = all, hadAll_ = true;
    // LC_ALL overrides every other locale category, so LC_MEASUREMENT would have no effect while
    // it is set.
    unsetenv("LC_ALL");
    setenv("LC_MEASUREMENT", "ja_JP.UTF-8", 1);
    pallux::base::setAnsiCodePage(932);
    // Answers each message box with OK, so no test waits for a user, and records it as
    // "caption|text", the form the refusal test compares.
    pallux::ui::setMessageBoxAnswerer([this](const pallux::ui::MessageBoxRequest& r) {
      boxes.push_back(QString::fromStdU16String(r.caption + u"|" + r.text).toStdString());
      return IDOK;
    });
    const std::string driver = (pallux::testing::testBinDir() / "gditestdrv.so").string();
    module_ = LoadLibraryA(driver.c_str());
    ASSERT_NE(module_, nullptr);
    log_ = reinterpret_cast<const char* (*)()>(GetProcAddress(module_, "TestDriverLog"));
    reset_ = reinterpret_cast<void (*)()>(GetProcAddress(module_, "TestDriverReset"));
    reset_();
    DRIVER_INFO_2A info{
        3, s("Test Driver"), s("Linux x86-64"), s(driver.c_str()), s("C:\\test.phd"), s("")};
    ASSERT_TRUE(AddPrinterDriverA(nullptr, 2, reinterpret_cast<BYTE*>(&info)));
    // The printer below names both this port and the driver, so the two are registered before it.
    ASSERT_EQ(pallux::spooler::addPort("FILE:", "Local Port", (root_.path() / "out.prn").string()),
              ERROR_SUCCESS);
    // Device settings with a private part of 16 bytes.
    std::vector<BYTE> settings(sizeof(DEVMODEA) + 16, 0);
    // The private bytes follow the public structure directly; dmDriverExtra must equal the 16
    // bytes allocated for them.
    auto* dm = reinterpret_cast<DEVMODEA*>(settings.data());
    std::strcpy(reinterpret_cast<char*>(dm->dmDeviceName), "Tab printer");
    dm->dmSize = sizeof(DEVMODEA);
    dm->dmDriverExtra = 16;
    dm->dmFields = DM_ORIENTATION;
    dm->dmPaperSize = 9;
    dm->dmCopies = 1;
    PRINTER_INFO_2A p{};
    p.pPrinterName = s("Tab printer");
    p.pPortName = s("FILE:");
    p.pDriverName = s("Test Driver");
    p.pDevMode = dm;
    printer_ = AddPrinterA(nullptr, 2, reinterpret_cast<BYTE*>(&p));
    ASSERT_NE(printer_, nullptr);
    dlg = std::make_unique<CDivmakerDlg>("Tab printer");
    ASSERT_TRUE(dlg->Create(IDD_DIVMAKER));
    // The range test prints tabs 2 to 3, so the document needs these extra tabs.
    for (int i = 0; i < 2; ++i) dlg->SendMessage(WM_COMMAND, ID_TAB_INSERT);
    // Drops whatever the setup made the driver log, so calls() reports only what the test itself
    // prints.
    reset_();
  }
  // Runs even when an ASSERT in SetUp stopped it halfway, hence the null checks. The window and
  // printer handle go before the driver module is released, and reset_ points into that module, so
  // it is called first.
  void TearDown() override {
    if (dlg && dlg->GetSafeHwnd()) dlg->DestroyWindow();
    dlg.reset();
    if (printer_ != nullptr) ClosePrinter(printer_);
    if (reset_) reset_();
    if (module_ != nullptr) FreeLibrary(module_);
    // The installed answerer captures this fixture and must not outlive it.
    pallux::ui::setMessageBoxAnswerer({});
    pallux::base::setAnsiCodePage(1252);
    unsetenv("LC_MEASUREMENT");
    if (hadAll_) setenv("LC_ALL", savedAll_.c_str(), 1);
    UiTest::TearDown();
  }
  std::string savedAll_;
  bool hadAll_ = false;
  void setMarginOffset(DWORD offset) {
    ASSERT_EQ(SetPrinterDataA(printer_, s("_nMarginType"), REG_DWORD,
                              reinterpret_cast<BYTE*>(&offset), sizeof offset),
              ERROR_SUCCESS);
  }
  // Keeps the log's order but only lines starting with one of four names; rfind(x, 0) == 0 is a
  // prefix test.
  std::vector<std::string> calls() {
    std::vector<std::string> out;
    std::istringstream in(log_());
    for (std::string line; std::getline(in, line);)
      if (line.rfind("EnablePDEV", 0) == 0 || line.rfind("StartDoc", 0) == 0 ||
          line.rfind("StartPage", 0) == 0 || line.rfind("EndDoc", 0) == 0)
        out.push_back(line);
    return out;
  }
  // Prints, driving the print dialog: pages "from-to", or all when from is empty; Cancel when
  // cancel is set.
  void print(const char* from, const char* to, bool cancel = false) {
    // Queued before the command is sent, because SendMessage returns only once the print dialog
    // has closed; the timer fires inside that dialog's event loop. The lambda copies the pointers,
    // not the text, so callers pass literals.
    QTimer::singleShot(0, [=] {
      HWND d = activeDialog();
      if (cancel) {
        SendMessageA(d, WM_COMMAND, IDCANCEL, 0);
        return;
      }
      if (*from != '\0') {
        CheckRadioButton(d, IDC_PRINT_ALL, IDC_PRINT_PAGES, IDC_PRINT_PAGES);
        SetDlgItemTextA(d, IDC_PRINT_FROM, from);
        SetDlgItemTextA(d, IDC_PRINT_TO, to);
      }
      SendMessageA(d, WM_COMMAND, IDOK, 0);
    });
    dlg->SendMessage(WM_COMMAND, ID_FILE_PRINT);
  }
  // Returns "(none)" when the entry does not exist, which tells a removed entry from a restored
  // one.
  std::string defaultPrinter() {
    char value[256] = "";
    GetProfileStringA("Windows", "Device", "(none)", value, sizeof value);
    return value;
  }

  pallux::testing::TempRoot root_;
  HMODULE module_ = nullptr;
  const char* (*log_)() = nullptr;
  void (*reset_)() = nullptr;
  HANDLE printer_ = nullptr;
  std::unique_ptr<CDivmakerDlg> dlg;
  std::vector<std::string> boxes;
};

TEST_F(DivmakerPrinting, ARangePrintsOneTabPerSheetOnTheTabPaper) {
  setMarginOffset(4);
  print("2", "3");
  EXPECT_TRUE(boxes.empty()) << boxes.front();
  const auto got = calls();
  // Guards the indexing below: EnablePDEV, StartDoc, two StartPage lines and EndDoc make at least
  // four.
  ASSERT_GE(got.size(), 4u);
  EXPECT_EQ(got[0], "EnablePDEV Tab printer paper=287");
  EXPECT_EQ(got[1], "StartDoc " + QString::fromUtf8("キンデロ").toStdString() + " job");
  EXPECT_EQ(std::count(got.begin(), got.end(), std::string("StartPage")), 2);
  EXPECT_EQ(got.back(), "EndDoc");
  EXPECT_EQ(defaultPrinter(), "(none)") << "the entry that was not there is removed again";
}

TEST_F(DivmakerPrinting, CancelPrintsNothingAndRestoresTheDefaultPrinter) {
  setMarginOffset(4);
  // Names a different printer from the one being printed to, so an entry left behind by the job
  // would show.
  WriteProfileStringA("Windows", "Device", "Other,Test Driver,FILE:");
  print("", "", true);
  EXPECT_TRUE(calls().empty());
  EXPECT_EQ(defaultPrinter(), "Other,Test Driver,FILE:");
}

// The row order matters: "missing" must run before any offset is stored on the printer. The
// private part holds offsets 0 to 15, so 16 is the first one beyond it, while the 4 used by the
// other tests lies inside.
TEST_F(DivmakerPrinting, APrinterWithoutTheMarginTypeIsRefused) {
  struct Row {
    const char* name;
    bool set;
    DWORD offset;
  } rows[] = {{"missing", false, 0}, {"beyond the private part", true, 16}};
  for (const Row& r : rows) {
    if (r.set) setMarginOffset(r.offset);
    boxes.clear();
    // Sent directly rather than through print(), whose queued OK would find no print dialog to
    // answer when the job is refused beforehand.
    dlg->SendMessage(WM_COMMAND, ID_FILE_PRINT);
    ASSERT_EQ(boxes.size(), 1u) << r.name;
    EXPECT_EQ(boxes[0],
              QString::fromUtf8("プリンタ情報異常|印刷処理を中断します。\nプリンタドライバを再"
                                "インストールしてください。")
                  .toStdString())
        << r.name;
    EXPECT_TRUE(calls().empty()) << r.name;
    EXPECT_EQ(defaultPrinter(), "(none)") << r.name;
  }
}

}  // namespace
}  // namespace pallux::tabsheet
