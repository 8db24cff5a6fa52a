// The sample tab sheet printed from the editor through the real driver in PostScript, on a
// printer added by `pallux printer add` in the test's own root, and rendered by Ghostscript:
// each sheet carries ink only inside its tab's position on the strip, and that ink is the tab's
// Japanese label (its amount and extent match the same text drawn in the Japanese gothic font).
#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/ui/tests/widgets/ui_fixture.h"
#include "tabsheet/dialogs/divmaker_dialog.h"
#include "tabsheet/res/resource.h"
#include "tabsheet/src/tab_layout.h"
#include "tests/e2e/run_program.h"
#include "tests/support/ghostscript.h"
#include "tests/support/temp_root.h"

namespace pallux::tabsheet {
namespace {

namespace stdfs = std::filesystem;

constexpr int kDpi = 150;
const char kPrinter[] = "Tab sheets";

std::string readFile(const stdfs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// One rendered page, 0 black .. 255 white.
struct Page {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> pixels;
  bool ink(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                  static_cast<std::size_t>(x)] < 128;
  }
};

// The page upright: Ghostscript hands a sheet fed short edge first out turned a quarter.
Page upright(const Page& page) {
  if (page.width <= page.height) return page;
  Page turned;
  turned.width = page.height;
  turned.height = page.width;
  turned.pixels.resize(page.pixels.size());
  for (int y = 0; y < turned.height; ++y)
    for (int x = 0; x < turned.width; ++x)
      turned.pixels[static_cast<std::size_t>(y) * turned.width + x] =
          page.pixels[static_cast<std::size_t>(x) * page.width + (page.width - 1 - y)];
  return turned;
}

// Every page of a multi-page binary PGM file, as Ghostscript's pgmraw device writes them.
std::vector<Page> readPgmPages(const stdfs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<Page> pages;
  for (;;) {
    std::string magic;
    Page page;
    int max = 0;
    in >> magic;
    if (!in || magic != "P5") break;
    in >> std::ws;
    while (in.peek() == '#') in.ignore(1 << 16, '\n');
    in >> page.width >> page.height >> max;
    in.get();
    if (max != 255 || page.width <= 0 || page.height <= 0) break;
    page.pixels.resize(static_cast<std::size_t>(page.width) * page.height);
    in.read(reinterpret_cast<char*>(page.pixels.data()),
            static_cast<std::streamsize>(page.pixels.size()));
    if (!in) break;
    pages.push_back(upright(page));
  }
  return pages;
}

// Where a page shows: $PALLUX_TEST_IMAGES when set, else beside the job.
// The whole page and, at full size, the strip around the tab.
void keepPage(const Page& page, const QRect& tab, const stdfs::path& folder,
              const std::string& name) {
  const char* wanted = std::getenv("PALLUX_TEST_IMAGES");
  const stdfs::path base = (wanted != nullptr ? stdfs::path(wanted) : folder) / name;
  QImage out(page.pixels.data(), page.width, page.height, page.width, QImage::Format_Grayscale8);
  out.save(QString::fromStdString(base.string() + ".png"));
  out.copy(tab.adjusted(-60, -60, 60, 60)).save(QString::fromStdString(base.string() + "-tab.png"));
  std::printf("page picture: %s.png\n", base.string().c_str());
}

struct InkBox {
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;  // inclusive pixels
  long count = 0;
  bool empty() const { return count == 0; }
  int width() const { return right - left + 1; }
  int height() const { return bottom - top + 1; }
};

InkBox inkOf(const Page& page) {
  InkBox box;
  for (int y = 0; y < page.height; ++y)
    for (int x = 0; x < page.width; ++x)
      if (page.ink(x, y)) {
        box.left = std::min(box.left, x);
        box.right = std::max(box.right, x);
        box.top = std::min(box.top, y);
        box.bottom = std::max(box.bottom, y);
        ++box.count;
      }
  return box;
}

// The label drawn upright in the gothic font at the printed em height, for comparison.
InkBox referenceInk(const QString& text, double emInches, bool bold) {
  QFont font("IPAGothic");
  font.setBold(bold);
  font.setPixelSize(static_cast<int>(emInches * kDpi + 0.5));
  QFontMetrics metrics(font);
  QImage image(metrics.horizontalAdvance(text) + 20, metrics.height() + 20,
               QImage::Format_Grayscale8);
  image.fill(255);
  {
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(10, 10 + metrics.ascent(), text);
  }
  Page page;
  page.width = image.width();
  page.height = image.height();
  for (int y = 0; y < page.height; ++y)
    page.pixels.insert(page.pixels.end(), image.constScanLine(y),
                       image.constScanLine(y) + page.width);
  return inkOf(page);
}

class DivmakerPostScript : public pallux::ui::testing::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    if (std::system("command -v gs >/dev/null 2>&1") != 0) GTEST_SKIP() << "no Ghostscript";
    if (const char* all = std::getenv("LC_ALL")) savedAll_ = all, hadAll_ = true;
    unsetenv("LC_ALL");
    setenv("LC_MEASUREMENT", "ja_JP.UTF-8", 1);
    pallux::base::setAnsiCodePage(932);
    pallux::ui::setMessageBoxAnswerer([this](const pallux::ui::MessageBoxRequest& r) {
      boxes.push_back(QString::fromStdU16String(r.text).toStdString());
      return IDOK;
    });
    // The printer as a user adds it: its installation leaves the driver's default settings
    // and the margin type's place in them, which divmaker needs to print edge to edge.
    const pallux::testing::ProgramResult added =
        pallux::testing::runProgram(pallux::testing::driverDir() / "pallux",
                                    {"printer", "add", kPrinter, "--model", "PX-7600PS"});
    ASSERT_EQ(added.exitCode, 0) << added.err;
    output_ = root_.path() / "output" / "FILE.prn";
    dlg = std::make_unique<CDivmakerDlg>(kPrinter);
    ASSERT_TRUE(dlg->Create(IDD_DIVMAKER));
  }
  void TearDown() override {
    if (dlg && dlg->GetSafeHwnd()) dlg->DestroyWindow();
    dlg.reset();
    pallux::ui::setMessageBoxAnswerer({});
    pallux::base::setAnsiCodePage(1252);
    unsetenv("LC_MEASUREMENT");
    if (hadAll_) setenv("LC_ALL", savedAll_.c_str(), 1);
    UiTest::TearDown();
  }

  // The sample document opened in the editor.
  void openSample() {
    const std::string path = std::string(PALLUX_EXAMPLES_DIR) + "/divider-tabs.wjq";
    TabDocument read;
    ASSERT_TRUE(static_cast<bool>(ReadTabSheetFile(path, read))) << path;
    dlg->document() = std::move(read);
    dlg->SelectTab(0, true);
  }

  // Print, all tabs, OK in the print dialog.
  void printAll() {
    QTimer::singleShot(0, [] {
      HWND focus = GetFocus();
      while (focus != nullptr && (GetWindowLongPtrA(focus, GWL_STYLE) & WS_CHILD))
        focus = GetParent(focus);
      SendMessageA(focus != nullptr ? focus : GetActiveWindow(), WM_COMMAND, IDOK, 0);
    });
    dlg->SendMessage(WM_COMMAND, ID_FILE_PRINT);
  }

  // The job rendered by Ghostscript, one picture per sheet.
  std::vector<Page> render(std::string* log) {
    const stdfs::path ps = root_.path() / "tabs.ps";
    const stdfs::path pgm = root_.path() / "tabs.pgm";
    std::ofstream(ps, std::ios::binary) << pallux::testing::StripPjl(readFile(output_));
    if (const char* keep = std::getenv("PALLUX_TEST_IMAGES"))
      stdfs::copy_file(ps, stdfs::path(keep) / "divmaker-tabs.ps",
                       stdfs::copy_options::overwrite_existing);
    const std::string command = "gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pgmraw -r" +
                                std::to_string(kDpi) + " -sOutputFile='" + pgm.string() + "' '" +
                                ps.string() + "' >'" + (root_.path() / "gs.log").string() +
                                "' 2>&1";
    const int status = std::system(command.c_str());
    *log = readFile(root_.path() / "gs.log");
    if (status != 0) return {};
    return readPgmPages(pgm);
  }

  pallux::testing::TempRoot root_;
  stdfs::path output_;
  std::unique_ptr<CDivmakerDlg> dlg;
  std::vector<std::string> boxes;
  std::string savedAll_;
  bool hadAll_ = false;
};

// The font list holds the printer's own fonts beside the screen's: each device font of the
// printer's device context, listed as a printer font unless a screen font has its name.
TEST_F(DivmakerPostScript, TheFontListHoldsThePrintersFonts) {
  std::string name = kPrinter;
  HDC printerDc = CreateDCA(nullptr, name.c_str(), nullptr, nullptr);
  ASSERT_NE(printerDc, nullptr) << "the printer with stored settings makes a device context";
  std::vector<std::string> deviceFonts;
  LOGFONTA all{};
  all.lfCharSet = DEFAULT_CHARSET;
  EnumFontFamiliesExA(
      printerDc, &all,
      [](const LOGFONTA* font, const TEXTMETRICA*, DWORD type, LPARAM found) {
        if ((type & DEVICE_FONTTYPE) && !(type & TRUETYPE_FONTTYPE))
          reinterpret_cast<std::vector<std::string>*>(found)->push_back(font->lfFaceName);
        return 1;
      },
      reinterpret_cast<LPARAM>(&deviceFonts), 0);
  DeleteDC(printerDc);
  ASSERT_FALSE(deviceFonts.empty()) << "the model has device fonts";
  CFontNameCombo& fonts = dlg->fontCombo();
  int printerEntries = 0;
  for (const std::string& face : deviceFonts) {
    const CFontNameCombo::FontRecord* record = fonts.find(face);
    ASSERT_NE(record, nullptr) << face << " is not listed";
    EXPECT_GE(fonts.FindStringExact(-1, face.c_str()), 0) << face;
    if (record->kind == 2) ++printerEntries;
  }
  EXPECT_GT(printerEntries, 0) << "no face is listed as a printer font";
}

TEST_F(DivmakerPostScript, EachSheetHasItsLabelInsideItsTabPosition) {
  openSample();
  const TabDocument& doc = dlg->document();
  ASSERT_EQ(doc.tabs.size(), 3u);
  printAll();
  EXPECT_TRUE(boxes.empty()) << boxes.front();

  const std::string job = readFile(output_);
  ASSERT_FALSE(job.empty()) << "nothing was printed";
  // The driver got the tab paper: 8.74 x 11.693 inches.
  EXPECT_NE(job.find("/PageSize           [629 842] put"), std::string::npos);

  std::string log;
  const std::vector<Page> pages = render(&log);
  ASSERT_EQ(pages.size(), doc.tabs.size()) << log;

  // The labels as the sample holds them (Shift-JIS on file), their point sizes and the em the
  // printed font gets: the size in hundredths of an inch, truncated.
  const char* labels[] = {"第1章 概要", "第2章 設置", "付録"};
  for (std::size_t i = 0; i < pages.size(); ++i) {
    SCOPED_TRACE("sheet " + std::to_string(i + 1));
    const Page& page = pages[i];
    ASSERT_EQ(page.width, 629 * kDpi / 72);  // the tab paper, in whole points
    const CTabItem& tab = *doc.tabs[i];
    const PrintRect r = tabRectangle(doc.paper, doc.topMargin, doc.bottomMargin, doc.gap,
                                     doc.tabsPerSet, doc.offset, static_cast<int>(i));
    // The tab's position on the page (hundredths of an inch, y up from the page's bottom edge:
    // the sheet is printed edge to edge).
    const int left = r.left * kDpi / 100, right = r.right * kDpi / 100;
    const int top = page.height - r.top * kDpi / 100, bottom = page.height - r.bottom * kDpi / 100;
    keepPage(page, QRect(QPoint(left, top), QPoint(right, bottom)), root_.path(),
             "divmaker-tab-" + std::to_string(i + 1));
    const InkBox ink = inkOf(page);
    ASSERT_FALSE(ink.empty()) << "a blank sheet";
    const int slack = 2;
    EXPECT_GE(ink.left, left - slack);
    EXPECT_LE(ink.right, right + slack);
    EXPECT_GE(ink.top, top - slack);
    EXPECT_LE(ink.bottom, bottom + slack);

    // The label's own ink: about as much as the text drawn in the gothic face (Ghostscript's
    // unsmoothed glyphs come out a little heavier), along the strip when the tab turns it.
    const double em = std::trunc(100.0 * std::stoi(tab.size) / 72) / 100;
    const InkBox reference = referenceInk(QString::fromUtf8(labels[i]), em, tab.bold != 0);
    const double amount = static_cast<double>(ink.count) / static_cast<double>(reference.count);
    EXPECT_GT(amount, 0.6) << ink.count << " dark pixels, the face draws " << reference.count;
    EXPECT_LT(amount, 1.8) << ink.count << " dark pixels, the face draws " << reference.count;
    if (tab.direction == kDirectionQuarterTurn || tab.direction == kDirectionThreeQuarterTurn) {
      EXPECT_NEAR(ink.height(), reference.width(), reference.width() * 0.1 + 3);
      EXPECT_NEAR(ink.width(), reference.height(), reference.height() * 0.15 + 3);
    } else {
      // Stacked: one character above the other, each upright.
      EXPECT_GT(ink.height(), ink.width());
    }
  }
}

}  // namespace
}  // namespace pallux::tabsheet
