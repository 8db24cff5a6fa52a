// The built-in test page printed through the real driver in each language and checked by an
// outside reader: Ghostscript renders the PostScript job without error and its picture matches
// the engine's own raster of the same drawing calls; the PCL XL job reads back with our stream
// reader and the PCL5 job with a reader of its escapes and HP-GL/2 commands (and with an outside
// PCL interpreter when the machine has one); raster (banding) mode prints the page Ghostscript
// renders like the vector one.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/pclxl/tests/xl_test_support.h"
#include "platform/base/muldiv.h"
#include "platform/engine/color_adjust.h"
#include "platform/engine/engine_draw.h"
#include "platform/gdi/dc.h"
#include "tests/support/driver_printers.h"
#include "tests/support/ghostscript.h"
#include "tests/support/pcl5_characters.h"
#include "tests/support/temp_root.h"
#include "tools/pallux/image_page.h"
#include "tools/pallux/test_page.h"

// After the driver's headers: Qt's keyword macros would rename their fields.
#include <QImage>
#include <QRect>

namespace {

namespace stdfs = std::filesystem;

// A program on the PATH, or empty.
std::string onPath(const std::string& program) {
  const std::string command = "command -v " + program + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0 ? program : std::string();
}

std::string readFile(const stdfs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

struct GrayImage {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> pixels;  // 0 black .. 255 white
  unsigned char at(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                  static_cast<std::size_t>(x)];
  }
};

// Keeps a picture the test compared, a sixth of its size, in $PALLUX_TEST_IMAGES (when set) for
// a person to look at.
void keepImage(const GrayImage& image, const std::string& name, int shrink = 6) {
  const char* folder = std::getenv("PALLUX_TEST_IMAGES");
  if (folder == nullptr) return;
  QImage out(image.width, image.height, QImage::Format_Grayscale8);
  for (int y = 0; y < image.height; ++y)
    std::memcpy(out.scanLine(y), image.pixels.data() + static_cast<std::size_t>(y) * image.width,
                static_cast<std::size_t>(image.width));
  out.scaled(image.width / shrink, image.height / shrink, Qt::IgnoreAspectRatio,
             Qt::SmoothTransformation)
      .save(QString::fromStdString((stdfs::path(folder) / (name + ".png")).string()));
}

// A binary PGM as Ghostscript's pgmraw device writes it.
std::optional<GrayImage> readPgm(const stdfs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  GrayImage image;
  int max = 0;
  in >> magic >> std::ws;
  while (in.peek() == '#') in.ignore(1 << 16, '\n');  // comment lines
  in >> image.width >> image.height >> max;
  in.get();
  if (magic != "P5" || max != 255 || image.width <= 0 || image.height <= 0) return {};
  image.pixels.resize(static_cast<std::size_t>(image.width) *
                      static_cast<std::size_t>(image.height));
  in.read(reinterpret_cast<char*>(image.pixels.data()),
          static_cast<std::streamsize>(image.pixels.size()));
  if (!in) return {};
  return image;
}

// The page Ghostscript renders from the job's PostScript at `dpi`, upright (a job that feeds the
// page short edge first comes out turned a quarter, and is turned back).
std::optional<GrayImage> renderPostScript(const stdfs::path& folder, const std::string& job,
                                          int dpi, std::string* log) {
  const stdfs::path input = folder / "render.ps";
  const stdfs::path output = folder / "render.pgm";
  std::ofstream(input, std::ios::binary) << pallux::testing::StripPjl(job);
  const std::string command = "gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pgmraw -r" +
                              std::to_string(dpi) + " -sOutputFile='" + output.string() + "' '" +
                              input.string() + "' >'" + (folder / "render.log").string() + "' 2>&1";
  const int status = std::system(command.c_str());
  *log = readFile(folder / "render.log");
  if (status != 0) return {};
  auto image = readPgm(output);
  if (!image || image->width <= image->height) return image;
  GrayImage upright;
  upright.width = image->height;
  upright.height = image->width;
  upright.pixels.resize(image->pixels.size());
  for (int y = 0; y < upright.height; ++y)
    for (int x = 0; x < upright.width; ++x)
      upright.pixels[static_cast<std::size_t>(y) * upright.width + x] =
          image->at(image->width - 1 - y, x);
  return upright;
}

// A device context drawing on an engine bitmap through the engine's own renderers: the same
// drawing calls as the printer's, without a driver.
class BitmapDc final : public pallux::gdi::DeviceContext, public pallux::gdi::DcBackend {
 public:
  explicit BitmapDc(pallux::gdi::DeviceInfo info)
      : DeviceContext(static_cast<DcBackend&>(*this)), info_(info) {
    bitmap_ = EngCreateBitmap(SIZEL{info.width, info.height}, 0, BMF_24BPP, BMF_TOPDOWN, nullptr);
    so_ = EngLockSurface(reinterpret_cast<HSURF>(bitmap_));
    RECTL all{0, 0, info.width, info.height};
    EngEraseSurface(so_, &all, 0xFFFFFF);
  }
  ~BitmapDc() override {
    EngUnlockSurface(so_);
    EngDeleteSurface(reinterpret_cast<HSURF>(bitmap_));
  }
  pallux::gdi::DeviceInfo deviceInfo() const override { return info_; }
  BOOL draw(const pallux::engine::DrawCall& call) override {
    return pallux::engine::drawOnSurface(so_, call);
  }
  BOOL paint(const RECTL& rect, const std::optional<QRegion>& clip,
             const pallux::engine::DeviceBrush& brush, POINTL origin, ULONG rop3) override {
    return pallux::engine::paintOnSurface(so_, rect, clip, brush, origin, rop3);
  }
  BOOL text(const pallux::engine::TextCall& call) override {
    return pallux::engine::textOnSurface(so_, call);
  }

  BOOL blit(const pallux::engine::BlitCall& call) override {
    return pallux::engine::blitOnSurface(so_, call);
  }

  GrayImage gray() const {
    GrayImage image;
    image.width = info_.width;
    image.height = info_.height;
    image.pixels.resize(static_cast<std::size_t>(image.width) * image.height);
    for (int y = 0; y < image.height; ++y) {
      const auto* row = static_cast<const unsigned char*>(so_->pvScan0) + y * so_->lDelta;
      for (int x = 0; x < image.width; ++x) {
        const unsigned char* p = row + 3 * x;  // blue, green, red
        image.pixels[static_cast<std::size_t>(y) * image.width + x] =
            static_cast<unsigned char>((p[2] * 30 + p[1] * 59 + p[0] * 11) / 100);
      }
    }
    return image;
  }

 private:
  pallux::gdi::DeviceInfo info_;
  HBITMAP bitmap_ = nullptr;
  SURFOBJ* so_ = nullptr;
};

// Calls `each`(block x, block y, gray sum of `printable`, gray sum of the part of `page` it covers
// at `offset`) for every block of `block` x `block` pixels.
template <typename Each>
void forEachBlock(const GrayImage& printable, const GrayImage& page, POINT offset, int block,
                  Each each) {
  for (int by = 0; by + block <= printable.height; by += block) {
    for (int bx = 0; bx + block <= printable.width; bx += block) {
      long a = 0, b = 0;
      for (int y = by; y < by + block; ++y)
        for (int x = bx; x < bx + block; ++x) {
          a += printable.at(x, y);
          const int px = x + offset.x, py = y + offset.y;
          b += px < page.width && py < page.height ? page.at(px, py) : 255;
        }
      each(bx, by, a, b);
    }
  }
}

// The share of blocks of `block` x `block` pixels whose mean gray differs by more than a
// quarter of the scale between `printable` and the part of `page` it covers at `offset`. Means
// over blocks let a halftoned gray match a flat one.
double differingBlocks(const GrayImage& printable, const GrayImage& page, POINT offset, int block,
                       const std::string& keepAs = {}) {
  long differing = 0, total = 0;
  GrayImage map;  // the blocks that differ in black, a pixel each
  map.width = printable.width / block;
  map.height = printable.height / block;
  map.pixels.assign(static_cast<std::size_t>(map.width) * map.height, 255);
  forEachBlock(printable, page, offset, block, [&](int bx, int by, long a, long b) {
    ++total;
    if (std::labs(a - b) > 64L * block * block) {
      ++differing;
      map.pixels[static_cast<std::size_t>(by / block) * map.width + bx / block] = 0;
    }
  });
  if (!keepAs.empty()) keepImage(map, keepAs, 1);
  return total == 0 ? 1.0 : static_cast<double>(differing) / static_cast<double>(total);
}

// The same share among the blocks with ink on either picture: for sparse drawings such as text,
// where a page's blank blocks would hide a wrong shape.
double differingInkBlocks(const GrayImage& printable, const GrayImage& page, POINT offset,
                          int block) {
  long differing = 0, inked = 0;
  const long white = 255L * block * block;
  forEachBlock(printable, page, offset, block, [&](int, int, long a, long b) {
    if (a == white && b == white) return;
    ++inked;
    if (std::labs(a - b) > 64L * block * block) ++differing;
  });
  return inked == 0 ? 1.0 : static_cast<double>(differing) / static_cast<double>(inked);
}

// Pages the same within this share of differing blocks, of a 25th of an inch: large enough that
// a hatch the driver enlarges matches the engine's finer one, small enough that a missing shape
// of the test page (a quarter of a percent of the blocks or more) shows.
constexpr double kTolerance = 0.005;

// The top-left corner of the ink (pixels darker than mid-gray) of an image.
POINT inkCorner(const GrayImage& image) {
  POINT corner{image.width, image.height};
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < std::min<int>(image.width, corner.x); ++x)
      if (image.at(x, y) < 128) {
        corner.x = std::min<LONG>(corner.x, x);
        corner.y = std::min<LONG>(corner.y, y);
      }
  return corner;
}

// Where `printable` lies on `page`: the offset that puts their ink's corners together.
POINT registration(const GrayImage& printable, const GrayImage& page) {
  const POINT a = inkCorner(printable), b = inkCorner(page);
  return POINT{b.x - a.x, b.y - a.y};
}

const pallux::testing::DriverPrinter kPrinters[] = {
    {"Page PS", "PX-7600PS", 0},
    {"Page PCL5", "PX-5200", 0x0C},
    {"Page PCLXL", "PX-5200", 0x4000},
};

class TestPageE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    output_ = root_.path() / "FILE.prn";
    ASSERT_EQ(pallux::testing::setUpPrinters(kPrinters, PALLUX_E2E_DRIVER_DIR,
                                             PALLUX_E2E_MODELS_DIR, output_),
              "");
  }

  // The test page printed on the printer; the job's bytes.
  std::string printTestPage(const std::string& printer, bool rasterMode = false) {
    return printPage(printer, rasterMode, [](HDC dc) { return pallux::tool::DrawTestPage(dc); });
  }

  // A page of `draw` printed on the printer; the job's bytes.
  template <typename Draw>
  std::string printPage(const std::string& printer, bool rasterMode, Draw draw) {
    auto settings = pallux::testing::printerSettings(printer);
    if (!settings) return {};
    if (rasterMode) settings->priv.RasterMode = 1;
    std::string failure = pallux::testing::printDocument(printer, *settings, 1,
                                                         [&](HDC dc, int) { return draw(dc); });
    EXPECT_EQ(failure, "") << printer;
    return readFile(output_);
  }

  // The device's printable area and where it lies on the page, from the printer's device
  // context.
  struct Geometry {
    pallux::gdi::DeviceInfo info;
    POINT offset{0, 0};
  };
  static int block(const Geometry& g) { return std::max<int>(g.info.dpiX / 25, 1); }
  Geometry geometry(const std::string& printer) {
    auto settings = pallux::testing::printerSettings(printer);
    const std::u16string wide = pallux::base::ansiToWide(printer);
    HDC dc = CreateDCW(u"WINSPOOL", wide.c_str(), nullptr, &settings->pub);
    Geometry g;
    g.info = {GetDeviceCaps(dc, HORZRES), GetDeviceCaps(dc, VERTRES), GetDeviceCaps(dc, LOGPIXELSX),
              GetDeviceCaps(dc, LOGPIXELSY)};
    g.offset = POINT{GetDeviceCaps(dc, PHYSICALOFFSETX), GetDeviceCaps(dc, PHYSICALOFFSETY)};
    DeleteDC(dc);
    return g;
  }

  // The engine's raster of the test page (or of `draw`) on a bitmap of the printer's printable
  // area.
  GrayImage engineRaster(const Geometry& g,
                         const std::function<bool(HDC)>& draw = &pallux::tool::DrawTestPage) {
    auto dc = std::make_shared<BitmapDc>(g.info);
    HDC handle = pallux::gdi::addDc(dc);
    EXPECT_TRUE(draw(handle));
    pallux::gdi::removeDc(handle);
    return dc->gray();
  }

  pallux::testing::TempRoot root_;
  stdfs::path output_;
};

TEST_F(TestPageE2E, PostScriptRendersInGhostscriptAndMatchesTheEnginesRaster) {
  const std::string job = printTestPage("Page PS");
  ASSERT_FALSE(job.empty());
  std::string log;
  EXPECT_EQ(pallux::testing::GsPageCount("gs", root_.path(), job, &log), 1) << log;

  const Geometry g = geometry("Page PS");
  ASSERT_GT(g.info.width, 0);
  auto page = renderPostScript(root_.path(), job, g.info.dpiX, &log);
  ASSERT_TRUE(page) << log;
  const GrayImage engine = engineRaster(g);
  keepImage(*page, "ps-vector");
  keepImage(engine, "engine");
  // The page's printable area lies at the device's offset, give or take the few dots by which
  // the job's own page placement may round differently: the ink's corner registers the two.
  const POINT offset = registration(engine, *page);
  EXPECT_LE(std::abs(offset.x - g.offset.x), 8) << offset.x << " against " << g.offset.x;
  EXPECT_LE(std::abs(offset.y - g.offset.y), 8) << offset.y << " against " << g.offset.y;
  const double share = differingBlocks(engine, *page, offset, block(g), "ps-vs-engine");
  EXPECT_LT(share, kTolerance) << "blocks that differ: " << share;

  // The comparison sees a missing shape: a page without the test page's last group differs.
  BitmapDc blank(g.info);
  EXPECT_GT(differingBlocks(blank.gray(), *page, offset, block(g)), 20 * kTolerance);
}

// Lines of text as an application writes them: a 24-point and a 10-point line in a face the
// printer has no device font for, a bold italic one, and a line turned up by 90 degrees.
bool DrawTextLines(HDC dc) {
  const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
  struct Line {
    int points;
    LONG weight;
    BYTE italic;
    LONG escapement;
    int x, y;
    const char16_t* text;
  };
  const Line lines[] = {
      {24, FW_NORMAL, 0, 0, dpi, dpi, u"Printed text, 24 points"},
      {10, FW_NORMAL, 0, 0, dpi, 2 * dpi,
       u"Ten points: the quick brown fox jumps over the lazy dog"},
      {18, FW_BOLD, 1, 0, dpi, 3 * dpi, u"Bold italic"},
      {18, FW_NORMAL, 0, 900, dpi, 7 * dpi, u"Turned up"},
  };
  SetTextColor(dc, RGB(0, 0, 0));
  SetBkMode(dc, TRANSPARENT);
  for (const Line& line : lines) {
    LOGFONTW log{};
    log.lfHeight = -MulDiv(line.points, dpi, 72);
    log.lfWeight = line.weight;
    log.lfItalic = line.italic;
    log.lfEscapement = line.escapement;
    log.lfOrientation = line.escapement;
    const std::u16string face = u"DejaVu Serif";
    std::copy(face.begin(), face.end(), log.lfFaceName);
    HFONT font = CreateFontIndirectW(&log);
    if (font == nullptr) return false;
    HGDIOBJ old = SelectObject(dc, font);
    const std::u16string text = line.text;
    const bool drawn = TextOutW(dc, line.x, line.y, text.c_str(), static_cast<int>(text.size()));
    SelectObject(dc, old);
    DeleteObject(font);
    if (!drawn) return false;
  }
  return true;
}

TEST_F(TestPageE2E, TextPrintsWhereTheEnginesRasterPutsIt) {
  auto settings = pallux::testing::printerSettings("Page PS");
  ASSERT_TRUE(settings);
  ASSERT_EQ(pallux::testing::printDocument("Page PS", *settings, 1,
                                           [](HDC dc, int) { return DrawTextLines(dc); }),
            "");
  const std::string job = readFile(output_);
  std::string log;
  EXPECT_EQ(pallux::testing::GsPageCount("gs", root_.path(), job, &log), 1) << log;
  const Geometry g = geometry("Page PS");
  auto page = renderPostScript(root_.path(), job, g.info.dpiX, &log);
  ASSERT_TRUE(page) << log;
  auto dc = std::make_shared<BitmapDc>(g.info);
  HDC handle = pallux::gdi::addDc(dc);
  EXPECT_TRUE(DrawTextLines(handle));
  pallux::gdi::removeDc(handle);
  const GrayImage engine = dc->gray();
  keepImage(*page, "text-ps");
  keepImage(engine, "text-engine");
  const POINT offset = registration(engine, *page);
  EXPECT_LE(std::abs(offset.x - g.offset.x), 8) << offset.x << " against " << g.offset.x;
  EXPECT_LE(std::abs(offset.y - g.offset.y), 8) << offset.y << " against " << g.offset.y;
  // Glyph by glyph: of the blocks of a fiftieth of an inch that hold ink, hardly any differ (a
  // glyph outline with its curves read as lines makes a sixth of them differ).
  const int fine = std::max<int>(g.info.dpiX / 50, 1);
  const double share = differingInkBlocks(engine, *page, offset, fine);
  EXPECT_LT(share, 0.02) << "inked blocks that differ: " << share;
  BitmapDc blank(g.info);
  EXPECT_GT(differingInkBlocks(blank.gray(), *page, offset, fine), 0.5);
}

TEST_F(TestPageE2E, RasterModePrintsThePageOfVectorMode) {
  const std::string vector = printTestPage("Page PS");
  const std::string raster = printTestPage("Page PS", true);
  ASSERT_FALSE(raster.empty());
  EXPECT_NE(raster, vector);
  std::string log;
  EXPECT_EQ(pallux::testing::GsPageCount("gs", root_.path(), raster, &log), 1) << log;
  const Geometry g = geometry("Page PS");
  auto vectorPage = renderPostScript(root_.path(), vector, g.info.dpiX, &log);
  ASSERT_TRUE(vectorPage) << log;
  auto rasterPage = renderPostScript(root_.path(), raster, g.info.dpiX, &log);
  ASSERT_TRUE(rasterPage) << log;
  keepImage(*rasterPage, "ps-raster");
  EXPECT_LT(differingBlocks(*rasterPage, *vectorPage, POINT{0, 0}, block(g), "raster-vs-vector"),
            kTolerance);
}

TEST_F(TestPageE2E, PclXlJobReadsBackAsOnePageOfPaths) {
  const std::string job = printTestPage("Page PCLXL");
  ASSERT_FALSE(job.empty());
  // The stream starts after the PJL's language switch line.
  const std::string enter = "@PJL ENTER LANGUAGE=PCLXL";
  const std::size_t at = job.find(enter);
  ASSERT_NE(at, std::string::npos);
  const std::size_t header = job.find(") HP-PCL XL", at);
  ASSERT_NE(header, std::string::npos);
  const std::size_t start = job.find('\n', header) + 1;
  const std::size_t end = job.rfind("\x1b%-12345X");
  ASSERT_NE(end, std::string::npos);
  pallux::render::testing::Bytes stream(job.begin() + static_cast<std::ptrdiff_t>(start),
                                        job.begin() + static_cast<std::ptrdiff_t>(end));
  const auto ops = pallux::render::testing::ParseXl(stream);
  ASSERT_FALSE(::testing::Test::HasFailure());
  std::map<std::uint8_t, int> counts;
  for (const auto& op : ops) ++counts[op.op];
  constexpr std::uint8_t kBeginPage = 0x43, kEndPage = 0x44, kPaintPath = 0x86,
                         kBezierRelPath = 0x95, kBeginRastPattern = 0xB3;
  EXPECT_EQ(counts[kBeginPage], 1);
  EXPECT_EQ(counts[kEndPage], 1);
  EXPECT_GT(counts[kPaintPath], 30);        // the lines, curves and shapes
  EXPECT_GT(counts[kBezierRelPath], 10);    // curves stay curves
  EXPECT_GE(counts[kBeginRastPattern], 7);  // six hatches and the pattern brush
}

// The escapes and HP-GL/2 commands of a PCL5 job: every escape well formed, binary data
// skipped by its count, every soft-font character one a printer takes, every HP-GL/2 mnemonic
// one the driver writes. Empty when the job reads
// through; `pages` counts the form feeds and page ejects.
std::string readPcl5(const std::string& job, int* pages) {
  static const std::set<std::string> kMnemonics = {
      "IN", "SP", "PA", "PR", "PU", "PD", "PE", "PM", "EP", "FP", "LT", "UL", "PW", "LA",
      "SV", "FT", "RF", "IW", "MC", "PP", "AC", "RR", "ER", "BR", "BZ", "CI", "AA", "AR",
      "RA", "RO", "IR", "IP", "SC", "WU", "NP", "CR", "TR", "DF", "RT", "EA", "SD", "SS",
      "SI", "DT", "LB", "CO", "SA", "TD", "SB", "CF", "LO", "DI", "FI"};
  *pages = 0;
  std::size_t i = 0;
  bool hpgl = false;
  pallux::testing::Pcl5CharacterReader characters;
  const std::size_t n = job.size();
  while (i < n) {
    const char c = job[i];
    if (c == '\x1b') {
      if (i + 1 >= n) return "an escape at the end of the job";
      const char group = job[i + 1];
      if (group == 'E') {
        i += 2;
        continue;
      }
      if (group == '%') {
        // ESC %-12345X, ESC %0B (into HP-GL/2), ESC %0A / %1A (back to PCL).
        std::size_t j = i + 2;
        while (j < n && (std::isdigit(static_cast<unsigned char>(job[j])) || job[j] == '-')) ++j;
        if (j >= n) return "an unfinished ESC %";
        if (job[j] == 'B') hpgl = true;
        if (job[j] == 'A') hpgl = false;
        if (job[j] == 'X') {
          // The PJL lines after a language switch run to the next escape.
          std::size_t next = job.find('\x1b', j + 1);
          i = next == std::string::npos ? n : next;
          continue;
        }
        i = j + 1;
        continue;
      }
      // Parameterized escapes: a group character (and the printer's own '|' group).
      if ((group < '!' || group > '/') && group != '|')
        return "an escape of unknown form at " + std::to_string(i);
      std::size_t j = i + 3;
      // Parameters: a value and a letter, lower case when another follows.
      while (true) {
        std::size_t v = j;
        while (v < n && (std::isdigit(static_cast<unsigned char>(job[v])) || job[v] == '.' ||
                         job[v] == '-' || job[v] == '+'))
          ++v;
        if (v >= n) return "an unfinished escape at " + std::to_string(i);
        const char letter = job[v];
        if (!std::isalpha(static_cast<unsigned char>(letter)))
          return "an escape parameter without its letter at " + std::to_string(v);
        if (letter == 'W' || letter == 'w') {
          const long count = std::strtol(job.c_str() + j, nullptr, 10);
          if (count < 0 || v + 1 + static_cast<std::size_t>(count) > n)
            return "binary data past the job's end at " + std::to_string(v);
          if (group == '(' && job[i + 2] == 's' && letter == 'W') {
            const std::string fault =
                characters.block(job.substr(v + 1, static_cast<std::size_t>(count)));
            if (!fault.empty()) return "a printer refuses " + fault + " at " + std::to_string(i);
          }
          j = v + 1 + static_cast<std::size_t>(count);
          if (letter == 'W') break;
          continue;
        }
        j = v + 1;
        if (std::isupper(static_cast<unsigned char>(letter))) break;
      }
      i = j;
      continue;
    }
    if (c == '\f') {
      ++*pages;
      ++i;
      continue;
    }
    if (!hpgl) {
      ++i;
      continue;
    }
    if (c == ';' || c == ' ' || c == '\n' || c == '\r' || c == ',') {
      ++i;
      continue;
    }
    if (i + 1 >= n || !std::isupper(static_cast<unsigned char>(c)) ||
        !std::isupper(static_cast<unsigned char>(job[i + 1])))
      return "HP-GL/2 text that is not a command at " + std::to_string(i) + ": " +
             job.substr(i, 20);
    const std::string mnemonic = job.substr(i, 2);
    if (kMnemonics.count(mnemonic) == 0) return "an unknown HP-GL/2 command " + mnemonic;
    i += 2;
    if (mnemonic == "LB") {
      // A label's text up to its terminator (ETX).
      const std::size_t end = job.find('\x03', i);
      if (end == std::string::npos) return "a label without its terminator at " + std::to_string(i);
      i = end + 1;
      continue;
    }
    if (mnemonic == "PE") {
      // Encoded numbers up to the terminator.
      while (i < n && job[i] != ';' && job[i] != '\x1b') ++i;
      continue;
    }
    while (i < n && (std::isdigit(static_cast<unsigned char>(job[i])) || job[i] == '.' ||
                     job[i] == '-' || job[i] == '+' || job[i] == ','))
      ++i;
  }
  const std::string fault = characters.finish();
  return fault.empty() ? std::string() : "a printer refuses " + fault;
}

TEST_F(TestPageE2E, Pcl5JobReadsThroughItsEscapesAndHpgl) {
  const std::string job = printTestPage("Page PCL5");
  ASSERT_FALSE(job.empty());
  int pages = 0;
  EXPECT_EQ(readPcl5(job, &pages), "");
  EXPECT_NE(job.find("\x1b%0B"), std::string::npos);  // the vectors go in HP-GL/2
  EXPECT_NE(job.find("BR"), std::string::npos);       // Béziers stay Béziers
  EXPECT_NE(job.find("RF"), std::string::npos);       // hatches and patterns as raster fills

  // An outside PCL interpreter, where the machine has one, renders the job without error.
  for (const char* name : {"gpcl6", "pcl6"}) {
    const std::string program = onPath(name);
    if (program.empty()) continue;
    const stdfs::path input = root_.path() / "job.pcl";
    std::ofstream(input, std::ios::binary) << job;
    const std::string command =
        program + " -dNOPAUSE -dBATCH -sDEVICE=nullpage '" + input.string() + "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << program;
  }
}

// ---- Pictures: StretchDIBits through the driver's blit entries ----

// A ramp of 16 gray steps, 16 x 16 pixels each, black to white.
QImage grayRamp() {
  QImage ramp(256, 16, QImage::Format_Grayscale8);
  for (int y = 0; y < ramp.height(); ++y)
    for (int x = 0; x < ramp.width(); ++x) ramp.scanLine(y)[x] = static_cast<uchar>(x / 16 * 17);
  return ramp;
}

// The bytes of a job's PCL XL stream, after the PJL's language switch.
pallux::render::testing::Bytes xlStream(const std::string& job) {
  const std::string stream = pallux::testing::XlStreamOf(job);
  return pallux::render::testing::Bytes(stream.begin(), stream.end());
}

// The same lines in PCL XL and PCL5: the soft fonts built from the face, blanks included, read
// back as a printer reads them, one character per code of the text and the text in them.
TEST_F(TestPageE2E, TextReadsBackInPclXlAndPcl5) {
  std::set<char> letters;
  for (const char* line :
       {"Printed text, 24 points", "Ten points: the quick brown fox jumps over the lazy dog",
        "Bold italic", "Turned up"})
    letters.insert(line, line + std::strlen(line));

  const std::string xl = printPage("Page PCLXL", false, DrawTextLines);
  const auto ops = pallux::render::testing::ParseXl(xlStream(xl));
  ASSERT_FALSE(::testing::Test::HasFailure());
  constexpr std::uint8_t kBeginPage = 0x43, kReadChar = 0x53, kText = 0xA8, kCharCode = 0xA2,
                         kTextData = 0xAB;
  std::set<char> sent, shown;
  int pages = 0;
  for (const auto& op : ops) {
    if (op.op == kBeginPage) ++pages;
    if (op.op == kReadChar) sent.insert(static_cast<char>(op.attrs.at(kCharCode).Int()));
    if (op.op == kText)
      for (std::uint8_t b : op.attrs.at(kTextData).raw) shown.insert(static_cast<char>(b));
  }
  EXPECT_EQ(pages, 1);
  EXPECT_TRUE(sent.count(' '));
  EXPECT_EQ(shown, letters);
  for (char c : letters) EXPECT_TRUE(sent.count(c)) << c;

  const std::string pcl = printPage("Page PCL5", false, DrawTextLines);
  EXPECT_EQ(readPcl5(pcl, &pages), "");
  EXPECT_EQ(pages, 1);
  for (char c : letters)
    EXPECT_NE(pcl.find("\x1b*c" + std::to_string(static_cast<unsigned char>(c)) + "E"),
              std::string::npos)
        << c;
}

// The 1-bit image of a PCL XL stream's first image (1 a white pixel), rows decoded from their
// run-length form; its width and height.
struct XlImage {
  long width = 0;
  long height = 0;
  long destWidth = 0;
  std::vector<std::vector<bool>> white;
};
std::optional<XlImage> firstXlImage(const std::vector<pallux::render::testing::XlOperator>& ops) {
  constexpr std::uint8_t kBeginImage = 0xB0, kReadImage = 0xB1, kEndImage = 0xB2;
  constexpr std::uint8_t kSourceWidth = 0x6C, kSourceHeight = 0x6B, kDestinationSize = 0x67;
  XlImage image;
  bool open = false;
  for (const auto& op : ops) {
    if (op.op == kBeginImage) {
      image.width = op.attrs.at(kSourceWidth).Int();
      image.height = op.attrs.at(kSourceHeight).Int();
      image.destWidth = op.attrs.at(kDestinationSize).Int(0);
      open = true;
    } else if (op.op == kReadImage && open) {
      // PackBits runs of one padded row.
      std::vector<std::uint8_t> row;
      const auto& d = op.embedded;
      for (std::size_t i = 0; i < d.size();) {
        const auto control = static_cast<std::int8_t>(d[i++]);
        if (control >= 0) {
          for (int k = 0; k <= control && i < d.size(); ++k) row.push_back(d[i++]);
        } else if (control != -128 && i < d.size()) {
          row.insert(row.end(), static_cast<std::size_t>(1 - control), d[i++]);
        }
      }
      std::vector<bool> bits(static_cast<std::size_t>(image.width));
      for (long x = 0; x < image.width; ++x)
        bits[static_cast<std::size_t>(x)] =
            static_cast<std::size_t>(x / 8) < row.size() && ((row[x / 8] >> (7 - x % 8)) & 1) != 0;
      image.white.push_back(std::move(bits));
    } else if (op.op == kEndImage && open) {
      return image;
    }
  }
  return std::nullopt;
}

class PictureE2E : public TestPageE2E {
 public:
  std::string job() { return readFile(output_); }

 protected:
  std::string printPicture(const std::string& printer, const QImage& picture,
                           bool gammaFromPrinterData = false) {
    auto settings = pallux::testing::printerSettings(printer);
    if (!settings) return {};
    if (gammaFromPrinterData) settings->priv.GammaFromPrinterData = 1;
    std::string failure = pallux::testing::printDocument(printer, *settings, 1, [&](HDC dc, int) {
      return pallux::tool::DrawPicture(dc, picture, pallux::tool::ImageFit::Page);
    });
    EXPECT_EQ(failure, "") << printer;
    return readFile(output_);
  }
};

TEST_F(PictureE2E, PostScriptGrayRampRendersItsLevelsInGhostscript) {
  const std::string job = printPicture("Page PS", grayRamp());
  ASSERT_FALSE(job.empty());
  std::string log;
  EXPECT_EQ(pallux::testing::GsPageCount("gs", root_.path(), job, &log), 1) << log;
  const Geometry g = geometry("Page PS");
  constexpr int kDpi = 50;
  auto page = renderPostScript(root_.path(), job, kDpi, &log);
  ASSERT_TRUE(page) << log;
  keepImage(*page, "ps-ramp", 1);
  // The ramp fills the printable width and is centred; steps are measured on their middle half.
  const double scale = static_cast<double>(kDpi) / g.info.dpiX;
  const double width = g.info.width, height = width / 16;
  const double top = (g.info.height - height) / 2;
  const int y0 = static_cast<int>((g.offset.y + top + height / 4) * scale);
  const int y1 = static_cast<int>((g.offset.y + top + 3 * height / 4) * scale);
  // This model prefers gray-scale images: its PostScript tone curve is the identity.
  for (int step = 0; step < 16; ++step) {
    const int x0 = static_cast<int>((g.offset.x + width * (step + 0.25) / 16) * scale);
    const int x1 = static_cast<int>((g.offset.x + width * (step + 0.75) / 16) * scale);
    long sum = 0, count = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x, ++count) sum += page->at(x, y);
    ASSERT_GT(count, 0);
    EXPECT_NEAR(static_cast<double>(sum) / count, step * 17, 3) << "step " << step;
  }
}

TEST_F(PictureE2E, PclXlGrayRampIsHalftonedWithThePrintersGamma) {
  const std::string job = printPicture("Page PCLXL", grayRamp());
  ASSERT_FALSE(job.empty());
  const auto ops = pallux::render::testing::ParseXl(xlStream(job));
  ASSERT_FALSE(::testing::Test::HasFailure());
  auto image = firstXlImage(ops);
  ASSERT_TRUE(image);
  const Geometry g = geometry("Page PCLXL");
  // Halftoned by the engine at the device's resolution, over the printable width.
  EXPECT_EQ(image->width, g.info.width);
  EXPECT_EQ(image->destWidth, g.info.width);
  ASSERT_EQ(static_cast<long>(image->white.size()), image->height);
  // Without printer data the gamma factor is 0.88, contrast and brightness 0.
  COLORADJUSTMENT ca = pallux::engine::defaultColorAdjustment();
  ca.caRedGamma = ca.caGreenGamma = ca.caBlueGamma = 8800;
  const pallux::engine::ColorAdjuster adjust(ca);
  for (int step = 0; step < 16; ++step) {
    const long x0 = image->width * (4 * step + 1) / 64, x1 = image->width * (4 * step + 3) / 64;
    long white = 0, count = 0;
    for (const auto& row : image->white)
      for (long x = x0; x < x1; ++x, ++count) white += row[static_cast<std::size_t>(x)] ? 1 : 0;
    const double expected = (adjust.adjust(RGB(step * 17, step * 17, step * 17)) & 0xFF) / 255.0;
    EXPECT_NEAR(static_cast<double>(white) / count, expected, 0.03) << "step " << step;
  }
}

TEST_F(PictureE2E, Pcl5PictureIsRasterGraphicsThatReadsThrough) {
  const std::string job = printPicture("Page PCL5", grayRamp());
  ASSERT_FALSE(job.empty());
  int pages = 0;
  EXPECT_EQ(readPcl5(job, &pages), "");
  EXPECT_EQ(pages, 1);
  const Geometry g = geometry("Page PCL5");
  // Raster graphics of the picture's size at the printable width, started and ended once.
  const std::string size = "\x1b*r" + std::to_string(g.info.width) + "s";
  EXPECT_NE(job.find(size), std::string::npos);
  EXPECT_NE(job.find("\x1b*r1A"), std::string::npos);
  EXPECT_NE(job.find("\x1b*rB"), std::string::npos);
  EXPECT_NE(job.find("\x1b*b"), std::string::npos);
}

// A 2 x 2 picture (black, white; mid-gray, red) stretched over 4 x 4 device pixels at the
// printable area's corner, halftoned by the engine with the printer's gamma; the job's bytes.
std::string printHalftonedTile(PictureE2E& test, const std::string& printer) {
  auto settings = pallux::testing::printerSettings(printer);
  if (!settings) return {};
  settings->priv.GammaFromPrinterData = 1;
  struct {
    BITMAPINFOHEADER h{sizeof(BITMAPINFOHEADER), 2, -2, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    BYTE rows[2][8] = {{0, 0, 0, 255, 255, 255}, {128, 128, 128, 0, 0, 255}};
  } dib;
  const std::string failure =
      pallux::testing::printDocument(printer, *settings, 1, [&](HDC dc, int) {
        return StretchDIBits(dc, 0, 0, 4, 4, 0, 0, 2, 2, dib.rows,
                             reinterpret_cast<const BITMAPINFO*>(&dib.h), DIB_RGB_COLORS,
                             SRCCOPY) == 2;
      });
  EXPECT_EQ(failure, "") << printer;
  return test.job();
}

// The part of a job from the first `from` to the end of the next `to`, or empty.
std::string span(const std::string& job, const std::string& from, const std::string& to) {
  const std::size_t start = job.find(from);
  const std::size_t end = start == std::string::npos ? start : job.find(to, start);
  return end == std::string::npos ? std::string() : job.substr(start, end + to.size() - start);
}

TEST_F(PictureE2E, HalftonedRoadGoldenBytes) {
  // PostScript: the engine's halftoned colours come back through DrvCopyBits and go as a gray
  // image (this model prints gray images), RunLength and ASCII85 encoded.
  EXPECT_EQ(span(printHalftonedTile(*this, "Page PS"), "\n%CB\n", "restore\n"),
            "\n%CB\n%5:4,4(0,0,4,4=0,0,4,4)\n\n"
            "save true true [4 0 0 4 0 0][0 1] 8 4 4 4 4 0 0 ImGray\n"
            "!rr?$\nrrW6$\ns8N1D\nF\\GI2F`gAO\nJ,~>\n\nrestore\n");
  // PCL XL: the engine's colours dithered by the driver to one bit, one run-length row at a time.
  const auto stream = xlStream(printHalftonedTile(*this, "Page PCLXL"));
  const std::string hex = [&] {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (std::uint8_t b : stream) {
      out += kHex[b >> 4];
      out += kHex[b & 15];
    }
    return out;
  }();
  // Source and destination 4 x 4, BeginImage; rows 0 and 1 black, black, white, white (1 is
  // white); rows 2 and 3 the dithered gray and red; EndImage.
  const std::string image =
      "C10400F86CC10400F86BD104000400F867B0"
      "C10000F86DC10100F863C001F865B1FA04000000003FFE00"
      "C10100F86DC10100F863C001F865B1FA04000000003FFE00"
      "C10200F86DC10100F863C001F865B1FA0400000000CFFE00"
      "C10300F86DC10100F863C001F865B1FA04000000008FFE00B2";
  EXPECT_NE(hex.find(image), std::string::npos) << hex;
  // PCL5: the same dots (1 is black here) as raster graphics row for row at the picture's size.
  // Row 1 repeats row 0 and goes as an empty delta row; the method is named only when it
  // changes.
  EXPECT_EQ(span(printHalftonedTile(*this, "Page PCL5"), "\x1b*v1N", "\x1b*rB"),
            "\x1b*v1N\x1b*v1O\x1b*l204O\x1b*t600R\x1b*r4s4T\x1b*p0x0Y\x1b*r1A"
            "\x1b*b0m1W\xC0"
            "\x1b*b3m0W"
            "\x1b*b0m1W\x30"
            "\x1b*b1W\x70"
            "\x1b*l252O\x1b*v0N\x1b*rB");
}

TEST_F(PictureE2E, AFileThatIsNoPictureIsRefused) {
  const stdfs::path junk = root_.path() / "junk.png";
  std::ofstream(junk) << "not a picture";
  std::string error;
  EXPECT_TRUE(pallux::tool::ReadPicture(junk.string(), error).isNull());
  EXPECT_NE(error.find("junk.png"), std::string::npos) << error;
  error.clear();
  EXPECT_TRUE(pallux::tool::ReadPicture((root_.path() / "missing.bmp").string(), error).isNull());
  EXPECT_FALSE(error.empty());
}

// Large lines of text as a program prints them.
struct TextLine {
  const char16_t* face;
  BYTE charSet;
  int escapement;
  int x, y;  // tenths of an inch
  const char16_t* text;
};

bool drawText(HDC dc, const TextLine* lines, std::size_t count) {
  SetBkMode(dc, TRANSPARENT);
  const int inch = GetDeviceCaps(dc, LOGPIXELSY);
  bool ok = true;
  for (std::size_t i = 0; i < count; ++i) {
    const TextLine& l = lines[i];
    HFONT font = CreateFontW(-inch / 2, 0, l.escapement, l.escapement, FW_NORMAL, 0, 0, 0,
                             l.charSet, 0, 0, 0, 0, l.face);
    HGDIOBJ old = SelectObject(dc, font);
    const std::u16string_view text(l.text);
    ok = TextOutW(dc, l.x * inch / 10, l.y * inch / 10, text.data(),
                  static_cast<int>(text.size())) &&
         ok;
    SelectObject(dc, old);
    DeleteObject(font);
  }
  return ok;
}

// Faces the printer lacks: their outlines go to the printer, the same the engine draws.
constexpr TextLine kOutlineLines[] = {
    {u"DejaVu Sans", ANSI_CHARSET, 0, 5, 25, u"DejaVu Sans"},
    {u"ＭＳ ゴシック", SHIFTJIS_CHARSET, 0, 5, 35, u"日本語テキスト"},
};
bool drawOutlineLines(HDC dc) {
  return drawText(dc, kOutlineLines, std::size(kOutlineLines));
}

// Faces the printer replaces by its own fonts (metric-compatible ones), one of them turned.
constexpr TextLine kDeviceLines[] = {
    {u"Courier New", ANSI_CHARSET, 0, 5, 5, u"Courier New"},
    {u"Arial", ANSI_CHARSET, 0, 5, 15, u"Arial Regular"},
    {u"Times New Roman", ANSI_CHARSET, 900, 70, 70, u"Upwards"},
};

// The bounding box of a picture's ink (pixels darker than mid-grey).
QRect inkBox(const GrayImage& image) {
  QRect box;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x)
      if (image.at(x, y) < 128) box |= QRect(x, y, 1, 1);
  return box;
}

TEST_F(TestPageE2E, TextPrintedInPostScriptLandsWhereTheEngineDrawsIt) {
  const std::string job = printPage("Page PS", false, &drawOutlineLines);
  ASSERT_FALSE(job.empty());
  const Geometry g = geometry("Page PS");
  std::string log;
  auto page = renderPostScript(root_.path(), job, g.info.dpiX, &log);
  ASSERT_TRUE(page) << log;
  const GrayImage engine = engineRaster(g, &drawOutlineLines);
  keepImage(*page, "ps-text", 3);
  keepImage(engine, "engine-text", 3);
  const POINT offset = registration(engine, *page);
  EXPECT_LE(std::abs(offset.x - g.offset.x), 8) << offset.x << " against " << g.offset.x;
  EXPECT_LE(std::abs(offset.y - g.offset.y), 8) << offset.y << " against " << g.offset.y;
  // The same faces drawn from the same outlines: in small blocks, a hundredth of an inch, the
  // two pages differ in a small part of what the text covers (a glyph drawn wrong shows).
  const int fine = std::max<int>(g.info.dpiX / 100, 2);
  BitmapDc blank(g.info);
  const double text = differingBlocks(blank.gray(), *page, offset, fine);
  EXPECT_GT(text, kTolerance);
  const double share = differingBlocks(engine, *page, offset, fine, "ps-vs-engine-text");
  EXPECT_LT(share, text / 10) << "blocks that differ: " << share << " of the text's " << text;
}

// Text in the printer's own fonts: their glyphs are not the engine's, but each line covers the
// page where the engine's line does, to a fiftieth of an inch (a run laid out with the wrong
// advances, or turned text drawn on one spot, shows at once).
TEST_F(TestPageE2E, DeviceFontTextCoversWhereTheEngineDrawsIt) {
  const Geometry g = geometry("Page PS");
  const int tolerance = g.info.dpiX / 50;
  for (const TextLine& line : kDeviceLines) {
    SCOPED_TRACE(pallux::base::wideToAnsi(line.text));
    const auto draw = [&](HDC dc) { return drawText(dc, &line, 1); };
    const std::string job = printPage("Page PS", false, draw);
    ASSERT_NE(job.find(" SDF\n"), std::string::npos) << "not printed in a device font";
    std::string log;
    auto page = renderPostScript(root_.path(), job, g.info.dpiX, &log);
    ASSERT_TRUE(page) << log;
    const QRect printed = inkBox(*page).translated(-g.offset.x, -g.offset.y);
    const QRect drawn = inkBox(engineRaster(g, draw));
    ASSERT_FALSE(drawn.isEmpty());
    // Along the baseline both ends, and the side below it (the glyphs' heights are their own).
    const bool upright = line.escapement == 0;
    const int edges[][2] = {
        {upright ? printed.left() : printed.bottom(), upright ? drawn.left() : drawn.bottom()},
        {upright ? printed.right() : printed.top(), upright ? drawn.right() : drawn.top()},
        {upright ? printed.bottom() : printed.right(), upright ? drawn.bottom() : drawn.right()},
    };
    for (const auto& e : edges) EXPECT_LE(std::abs(e[0] - e[1]), tolerance) << e[0] << " " << e[1];
  }
}

// The test page's clip path, an ellipse, holds lines and a line of text in a device font. The
// lines cut by the ellipse cost a few hundred bytes each (one call per scan line of the ellipse
// would cost megabytes), and the text reaches every language's job with a clip of its own.
TEST_F(TestPageE2E, TheClipPathsTextIsInEveryJobAndThePageStaysSmall) {
  for (const auto& printer : kPrinters) {
    SCOPED_TRACE(printer.name);
    const std::string job = printTestPage(printer.name);
    ASSERT_FALSE(job.empty());
    EXPECT_LT(job.size(), 1000u * 1000u);
    EXPECT_NE(job.find("Courier clipped by the ellipse"), std::string::npos);
  }
}

// A line of text in a device font across an ellipse that clips it, as in the test page but
// large: Ghostscript shows the text cut at the ellipse where the engine's raster cuts it.
bool drawClippedDeviceText(HDC dc) {
  const int inch = GetDeviceCaps(dc, LOGPIXELSY);
  const int saved = SaveDC(dc);
  bool ok = BeginPath(dc) && Ellipse(dc, 2 * inch, inch, 5 * inch, 4 * inch) && EndPath(dc) &&
            SelectClipPath(dc, RGN_AND);
  SetBkMode(dc, TRANSPARENT);
  HFONT font =
      CreateFontW(-inch / 2, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, u"Courier");
  HGDIOBJ old = SelectObject(dc, font);
  const std::u16string text = u"Courier clipped by the ellipse";
  ok = ok && TextOutW(dc, inch, 2 * inch, text.c_str(), static_cast<int>(text.size()));
  SelectObject(dc, old);
  DeleteObject(font);
  return RestoreDC(dc, saved) && ok;
}

TEST_F(TestPageE2E, DeviceFontTextUnderAClipPathIsCutByIt) {
  const std::string job = printPage("Page PS", false, &drawClippedDeviceText);
  ASSERT_NE(job.find(" SDF\n"), std::string::npos) << "not printed in a device font";
  EXPECT_NE(job.find(" eoclip np\n"), std::string::npos);
  const Geometry g = geometry("Page PS");
  std::string log;
  auto page = renderPostScript(root_.path(), job, g.info.dpiX, &log);
  ASSERT_TRUE(page) << log;
  const GrayImage engine = engineRaster(g, &drawClippedDeviceText);
  keepImage(*page, "ps-clipped-text", 3);
  keepImage(engine, "engine-clipped-text", 3);
  const QRect printed = inkBox(*page).translated(-g.offset.x, -g.offset.y);
  const QRect drawn = inkBox(engine);
  ASSERT_FALSE(drawn.isEmpty());
  // The text runs from left of the ellipse to far right of it: its ends are where the ellipse
  // cuts it, to a fiftieth of an inch. Its top and bottom are the glyphs' own, placed by the
  // printer font's ascent where the engine draws another face by that face's: within an eighth
  // of an inch.
  const int tolerance = g.info.dpiX / 50;
  EXPECT_LE(std::abs(printed.left() - drawn.left()), tolerance) << printed.left();
  EXPECT_LE(std::abs(printed.right() - drawn.right()), tolerance) << printed.right();
  EXPECT_LE(std::abs(printed.top() - drawn.top()), g.info.dpiY / 8) << printed.top();
  EXPECT_LE(std::abs(printed.bottom() - drawn.bottom()), g.info.dpiY / 8) << printed.bottom();
}

}  // namespace
