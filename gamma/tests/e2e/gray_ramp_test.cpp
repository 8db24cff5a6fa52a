// End to end: a gray ramp printed through the real driver on a PostScript printer, before and
// after the user moves the editor's sliders and presses Apply, rendered by Ghostscript. The
// printed grays follow the table the editor wrote, read by the driver at the start of the next
// document.
#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "gamma/app/tonecurve_app.h"
#include "gamma/dialogs/tonecurve_dialog.h"
#include "gamma/res/resource.h"
#include "gamma/src/tone_curve.h"
#include "gamma/src/tone_values.h"
#include "platform/fs/path.h"
#include "tests/support/driver_printers.h"
#include "tests/support/ghostscript.h"
#include "tests/support/temp_root.h"

namespace pallux::gamma {
namespace {

namespace stdfs = std::filesystem;

constexpr const char* kPrinter = "Ramp PS";
const pallux::testing::DriverPrinter kPrinters[] = {{kPrinter, "PX-7600PS", 0}};
constexpr int kSteps = 16;
constexpr int kRenderDpi = 36;

CTonecurveApp theApp;

std::string readFile(const stdfs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The gray of step i of the ramp.
int stepGray(int i) {
  return i * 255 / (kSteps - 1);
}

class GrayRampE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    output_ = root_.path() / "FILE.prn";
    ASSERT_EQ(pallux::testing::setUpPrinters(kPrinters, PALLUX_E2E_DRIVER_DIR,
                                             PALLUX_E2E_MODELS_DIR, output_),
              "");
  }

  // The ramp as one-inch squares filled with gray brushes, four to a row, from one inch in;
  // the gray Ghostscript renders at the middle of each square.
  std::vector<int> printRamp() {
    auto settings = pallux::testing::printerSettings(kPrinter);
    EXPECT_NE(settings, nullptr);
    if (!settings) return {};
    // The printer's curve applies to PostScript jobs when their settings ask for it.
    settings->priv.GammaFromPrinterData = 1;
    int dpi = 0;
    const std::string failure =
        pallux::testing::printDocument(kPrinter, *settings, 1, [&](HDC dc, int) {
          dpi = GetDeviceCaps(dc, LOGPIXELSX);
          for (int i = 0; i < kSteps; ++i) {
            const int g = stepGray(i);
            HBRUSH brush = CreateSolidBrush(static_cast<COLORREF>(g | g << 8 | g << 16));
            const RECT r{dpi * (1 + i % 4), dpi * (1 + i / 4), dpi * (2 + i % 4),
                         dpi * (2 + i / 4)};
            const bool ok = FillRect(dc, &r, brush) != 0;
            DeleteObject(brush);
            if (!ok) return false;
          }
          return true;
        });
    EXPECT_EQ(failure, "");
    const std::string job = readFile(output_);
    const stdfs::path ps = root_.path() / "ramp.ps", pgm = root_.path() / "ramp.pgm";
    std::ofstream(ps, std::ios::binary) << pallux::testing::StripPjl(job);
    const std::string command = "gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pgmraw -r" +
                                std::to_string(kRenderDpi) + " -sOutputFile='" + pgm.string() +
                                "' '" + ps.string() + "' >'" + (root_.path() / "gs.log").string() +
                                "' 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << readFile(root_.path() / "gs.log");
    QImage page(QString::fromStdString(pgm.string()));
    EXPECT_FALSE(page.isNull());
    std::vector<int> grays;
    if (page.isNull() || dpi == 0) return grays;
    // The square's middle lies far enough from its edges that the printable area's offset on
    // the page does not matter. A page fed short edge first comes out turned a quarter.
    const bool turned = page.width() > page.height();
    for (int i = 0; i < kSteps; ++i) {
      const int x = kRenderDpi * (1 + i % 4) + kRenderDpi / 2;
      const int y = kRenderDpi * (1 + i / 4) + kRenderDpi / 2;
      grays.push_back(qGray(turned ? page.pixel(page.width() - 1 - y, x) : page.pixel(x, y)));
    }
    return grays;
  }

  pallux::testing::TempRoot root_;
  stdfs::path output_;
};

TEST_F(GrayRampE2E, PrintedGraysFollowTheCurveTheEditorWrote) {
  const std::vector<int> before = printRamp();
  ASSERT_EQ(before.size(), static_cast<std::size_t>(kSteps));

  // The user raises the gamma and lowers the brightness, then presses Apply and OK.
  GammaTable table{};
  CTonecurveDlg dialog(kPrinter, pallux::fs::toWindows(stdfs::path(PALLUX_E2E_DRIVER_DIR)) + "\\");
  QTimer::singleShot(0, [&] {
    QWidget* window = pallux::ui::widgetOf(dialog.m_hWnd);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_EQ(dialog.word(), "Postscript");
    auto press = [&](int id, Qt::Key key, int times) {
      SetFocus(GetDlgItem(dialog.m_hWnd, id));
      for (int i = 0; i < times; ++i)
        QTest::keyClick(pallux::ui::widgetOf(GetDlgItem(dialog.m_hWnd, id)), key);
    };
    press(IDC_GAMMA, Qt::Key_PageDown, 6);    // 0.88 + 0.90
    press(IDC_BRIGHTNESS, Qt::Key_Down, 15);  // -15
    QTest::mouseClick(pallux::ui::widgetOf(GetDlgItem(dialog.m_hWnd, IDC_APPLY)), Qt::LeftButton);
    table = dialog.CurrentTable();
    QTest::mouseClick(pallux::ui::widgetOf(GetDlgItem(dialog.m_hWnd, IDCANCEL)), Qt::LeftButton);
  });
  ASSERT_EQ(dialog.DoModal(), IDCANCEL);
  EXPECT_EQ(table, CurveTable({-15, 0, 17800.0, 0}));

  const std::vector<int> after = printRamp();
  ASSERT_EQ(after.size(), static_cast<std::size_t>(kSteps));
  int changed = 0;
  for (int i = 0; i < kSteps; ++i) {
    const int expected = table[static_cast<std::size_t>(stepGray(i))];
    EXPECT_NEAR(after[static_cast<std::size_t>(i)], expected, 2) << "step " << i;
    if (std::abs(after[static_cast<std::size_t>(i)] - before[static_cast<std::size_t>(i)]) > 4)
      ++changed;
  }
  EXPECT_GT(changed, kSteps / 2) << "the new curve changes the printed grays";
}

}  // namespace
}  // namespace pallux::gamma
