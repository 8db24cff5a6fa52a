// A reference document printed through the device context's drawing calls (platform/gdi ->
// engine -> rendcore.so -> spooler -> FILE: port) in each language, beside Ghostscript rendering
// the same content, written as PostScript, to the matching output device: pxlmono for PCL XL,
// ljet4 for PCL5 and ps2write for PostScript, at the printer's resolution.
//
// Each page holds 50 random line segments (widths 0 to 8 hundredths of an inch, gray levels),
// 20 filled and outlined shapes (rectangles, rounded rectangles, ellipses, pentagons and pies)
// and a photo-like picture of 64 x 48 colour pixels stretched over about 2 by 1.5 inches
// (StretchDIBits; colorimage for Ghostscript), the same pages for both; our pages also carry a
// line of text in a TrueType face the printers lack, which the driver downloads once per job
// (font_headers counts the soft-font headers in the job: 1 means later pages sent no font
// again). Both carry 60 lines of 10-point body text: Arial, which each printer replaces by a
// resident font, for ours; Helvetica for Ghostscript. Reported per language: pages per second of
// our job, of Ghostscript's, and their ratio (the goal is 2 or more); and the resident memory
// before and at the peak of our run, for 100 and 300 pages: the peak must not grow with the page
// count. Ghostscript's time is its whole run, start-up included, the best of three per page count.
//
// Reported too: the job's bytes per page, and the same for the built-in test page printed alone
// (TestPage/<language>), whose clip path is the costly part.
//
// DOC_BENCH_LEAVE_OUT, when set, names parts of our pages to leave out, to see what each costs:
// "v" the lines and shapes, "p" the picture, "t" the body text (e.g. DOC_BENCH_LEAVE_OUT=pt).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_memory.h"
#include "graphics/core/model_desc.h"
#include "tests/support/driver_printers.h"
#include "tests/support/temp_root.h"
#include "tools/pallux/test_page.h"

namespace {

// The page, in hundredths of an inch.
constexpr int kPageWidth = 800;
constexpr int kPageHeight = 1050;

enum class ShapeKind { Rectangle, RoundRect, Ellipse, Pentagon, Pie };

struct Line {
  POINT from, to;
  int width;
  BYTE gray;
};

struct Shape {
  ShapeKind kind;
  RECT box;
  BYTE fill;
};

// A picture: top-down rows of blue, green, red bytes, each row padded to 32 bits.
constexpr int kPictureWidth = 64;
constexpr int kPictureHeight = 48;
constexpr int kPictureStride = (kPictureWidth * 3 + 3) / 4 * 4;

struct Picture {
  RECT box;  // hundredths of an inch
  std::vector<BYTE> bits;
};

// The body text: 60 lines of 10-point text in a face every printer has a device font for.
constexpr int kTextLines = 60;
constexpr int kTextTop = 40;
constexpr int kTextLeading = 16;  // hundredths of an inch
constexpr int kTextHeight = 14;   // 10 points, in hundredths of an inch

struct Page {
  std::vector<Line> lines;
  std::vector<Shape> shapes;
  Picture picture;
  std::vector<std::string> text;  // printable ASCII without parentheses or backslashes
};

// Page `n` of the reference document: the same for every language and for Ghostscript.
Page referencePage(int n) {
  std::mt19937 random(static_cast<unsigned>(1000 + n));
  auto between = [&](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  Page page;
  for (int i = 0; i < 50; ++i)
    page.lines.push_back({{between(0, kPageWidth), between(0, kPageHeight)},
                          {between(0, kPageWidth), between(0, kPageHeight)},
                          between(0, 8),
                          static_cast<BYTE>(between(0, 200))});
  for (int i = 0; i < 20; ++i) {
    const int x = between(0, kPageWidth - 150), y = between(0, kPageHeight - 150);
    page.shapes.push_back({static_cast<ShapeKind>(between(0, 4)),
                           {x, y, x + between(20, 150), y + between(20, 150)},
                           static_cast<BYTE>(between(0, 255))});
  }
  // Smooth colour gradients around a bright spot, as a photo has them.
  const int px = between(0, kPageWidth - 200), py = between(0, kPageHeight - 150);
  page.picture.box = {px, py, px + between(150, 200), py + between(110, 150)};
  page.picture.bits.assign(static_cast<std::size_t>(kPictureStride) * kPictureHeight, 0);
  const double cx = between(10, 54), cy = between(8, 40);
  for (int y = 0; y < kPictureHeight; ++y)
    for (int x = 0; x < kPictureWidth; ++x) {
      BYTE* p = page.picture.bits.data() + y * kPictureStride + 3 * x;
      const double spot = std::max(0.0, 1 - std::hypot(x - cx, y - cy) / 40);
      p[0] = static_cast<BYTE>(255 * y / kPictureHeight);
      p[1] = static_cast<BYTE>(200 * x / kPictureWidth);
      p[2] = static_cast<BYTE>(255 * spot);
    }
  static const char* const kWords[] = {
      "printer",  "paper",  "tray",    "toner",  "sheet", "job",    "duplex", "staple",
      "the",      "of",     "and",     "output", "bin",   "page",   "Letter", "A4",
      "settings", "driver", "network", "status", "font",  "office", "copies", "binding",
      "inserter", "cover",  "folder",  "punch",  "order", "queue",  "1234",   "report,"};
  for (int i = 0; i < kTextLines; ++i) {
    std::string line;
    while (line.size() < 80) {
      if (!line.empty()) line += ' ';
      line += kWords[between(0, static_cast<int>(std::size(kWords)) - 1)];
    }
    page.text.push_back(line);
  }
  return page;
}

POINT pentagonPoint(const RECT& b, int i) {
  const double a = -1.5707963 + i * 2 * 3.14159265 / 5;
  return POINT{static_cast<LONG>((b.left + b.right) / 2 + (b.right - b.left) / 2 * std::cos(a)),
               static_cast<LONG>((b.top + b.bottom) / 2 + (b.bottom - b.top) / 2 * std::sin(a))};
}

// Whether DOC_BENCH_LEAVE_OUT names `part`.
bool leftOut(char part) {
  static const std::string named = [] {
    const char* value = std::getenv("DOC_BENCH_LEAVE_OUT");
    return std::string(value != nullptr ? value : "");
  }();
  return named.find(part) != std::string::npos;
}

// Draws a page through the device context, in hundredths of an inch.
bool drawPage(HDC dc, const Page& page) {
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowExtEx(dc, 100, 100, nullptr);
  SetViewportExtEx(dc, GetDeviceCaps(dc, LOGPIXELSX), GetDeviceCaps(dc, LOGPIXELSY), nullptr);
  bool ok = true;
  const bool vectors = !leftOut('v');
  for (const Line& l : page.lines) {
    if (!vectors) break;
    HPEN pen = CreatePen(PS_SOLID, l.width, RGB(l.gray, l.gray, l.gray));
    HGDIOBJ old = SelectObject(dc, pen);
    ok = ok && MoveToEx(dc, l.from.x, l.from.y, nullptr) && LineTo(dc, l.to.x, l.to.y);
    SelectObject(dc, old);
    DeleteObject(pen);
  }
  for (const Shape& s : page.shapes) {
    if (!vectors) break;
    HBRUSH brush = CreateSolidBrush(RGB(s.fill, s.fill, s.fill));
    HGDIOBJ old = SelectObject(dc, brush);
    const RECT& b = s.box;
    switch (s.kind) {
      case ShapeKind::Rectangle:
        ok = ok && Rectangle(dc, b.left, b.top, b.right, b.bottom);
        break;
      case ShapeKind::RoundRect:
        ok = ok && RoundRect(dc, b.left, b.top, b.right, b.bottom, 30, 30);
        break;
      case ShapeKind::Ellipse:
        ok = ok && Ellipse(dc, b.left, b.top, b.right, b.bottom);
        break;
      case ShapeKind::Pentagon: {
        POINT points[5];
        for (int i = 0; i < 5; ++i) points[i] = pentagonPoint(b, i);
        ok = ok && Polygon(dc, points, 5);
        break;
      }
      case ShapeKind::Pie:
        ok = ok && Pie(dc, b.left, b.top, b.right, b.bottom, b.right, b.top, b.left, b.top);
        break;
    }
    SelectObject(dc, old);
    DeleteObject(brush);
  }
  const Picture& pic = page.picture;
  BITMAPINFOHEADER info{
      sizeof(BITMAPINFOHEADER), kPictureWidth, -kPictureHeight, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  SetStretchBltMode(dc, HALFTONE);
  ok = ok && (leftOut('p') ||
              StretchDIBits(dc, pic.box.left, pic.box.top, pic.box.right - pic.box.left,
                            pic.box.bottom - pic.box.top, 0, 0, kPictureWidth, kPictureHeight,
                            pic.bits.data(), reinterpret_cast<const BITMAPINFO*>(&info),
                            DIB_RGB_COLORS, SRCCOPY) > 0);
  // Text in a face no device font replaces: a downloaded soft font.
  LOGFONTW face{};
  face.lfHeight = -20;
  const std::u16string name = u"DejaVu Sans";
  std::copy(name.begin(), name.end(), face.lfFaceName);
  HFONT font = CreateFontIndirectW(&face);
  HGDIOBJ oldFont = SelectObject(dc, font);
  const std::u16string text = u"Downloaded soft-font text";
  ok = ok && TextOutW(dc, 50, 20, text.c_str(), static_cast<int>(text.size()));
  SelectObject(dc, oldFont);
  DeleteObject(font);
  // The body text, in a face the printers replace by a resident font.
  LOGFONTW body{};
  body.lfHeight = -kTextHeight;
  const std::u16string bodyName = u"Arial";
  std::copy(bodyName.begin(), bodyName.end(), body.lfFaceName);
  font = CreateFontIndirectW(&body);
  oldFont = SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  for (int i = 0; i < (leftOut('t') ? 0 : kTextLines); ++i) {
    const std::string& line = page.text[static_cast<std::size_t>(i)];
    const std::u16string wide(line.begin(), line.end());
    ok = ok &&
         TextOutW(dc, 30, kTextTop + i * kTextLeading, wide.c_str(), static_cast<int>(wide.size()));
  }
  SelectObject(dc, oldFont);
  DeleteObject(font);
  return ok;
}

// The soft-font headers in a job file: PostScript font definitions and PCL font descriptors
// (-1 for PCL XL, whose headers are binary).
int fontHeaders(const std::filesystem::path& job, const char* label) {
  std::ifstream in(job, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string label_(label);
  if (label_ == "PCLXL") return -1;
  const std::vector<std::string> marks = label_ == "PostScript"
                                             ? std::vector<std::string>{" CF\t"}
                                             : std::vector<std::string>{"\x1B)s64W", "\x1B)s68W"};
  int n = 0;
  for (const std::string& mark : marks)
    for (std::size_t at = bytes.find(mark); at != std::string::npos; at = bytes.find(mark, at + 1))
      ++n;
  return n;
}

// The same page as PostScript, in hundredths of an inch from the page's top left.
void writePostScriptPage(std::ostream& out, const Page& page, int number) {
  out << "%%Page: " << number << " " << number << "\n";
  out << "gsave 0 792 translate 0.72 -0.72 scale 1 setlinejoin 1 setlinecap\n";
  for (const Line& l : page.lines)
    out << l.gray / 255.0 << " setgray " << std::max(l.width, 1) * 0.1666 << " setlinewidth "
        << l.from.x << " " << l.from.y << " moveto " << l.to.x << " " << l.to.y
        << " lineto stroke\n";
  for (const Shape& s : page.shapes) {
    const RECT& b = s.box;
    const double cx = (b.left + b.right) / 2.0, cy = (b.top + b.bottom) / 2.0;
    const double rx = (b.right - b.left) / 2.0, ry = (b.bottom - b.top) / 2.0;
    out << "newpath ";
    switch (s.kind) {
      case ShapeKind::Rectangle:
        out << b.left << " " << b.top << " " << (b.right - b.left) << " " << (b.bottom - b.top)
            << " rectpath ";
        break;
      case ShapeKind::RoundRect:
        out << b.left << " " << b.top << " " << b.right << " " << b.bottom << " rrpath ";
        break;
      case ShapeKind::Ellipse:
        out << cx << " " << cy << " " << rx << " " << ry << " ellpath ";
        break;
      case ShapeKind::Pentagon:
        for (int i = 0; i < 5; ++i) {
          const POINT p = pentagonPoint(b, i);
          out << p.x << " " << p.y << (i == 0 ? " moveto " : " lineto ");
        }
        out << "closepath ";
        break;
      case ShapeKind::Pie:
        out << cx << " " << cy << " " << rx << " " << ry << " piepath ";
        break;
    }
    out << "gsave " << s.fill / 255.0 << " setgray fill grestore 0 setgray 0.1666 setlinewidth "
        << "stroke\n";
  }
  // The picture: red, green, blue samples, row 0 at the top of its box.
  const Picture& pic = page.picture;
  out << "gsave " << pic.box.left << " " << pic.box.top << " translate "
      << pic.box.right - pic.box.left << " " << pic.box.bottom - pic.box.top << " scale "
      << kPictureWidth << " " << kPictureHeight << " 8 [" << kPictureWidth << " 0 0 "
      << kPictureHeight << " 0 0] {<";
  static const char kHex[] = "0123456789ABCDEF";
  for (int y = 0; y < kPictureHeight; ++y) {
    for (int x = 0; x < kPictureWidth; ++x) {
      const BYTE* p = pic.bits.data() + y * kPictureStride + 3 * x;
      for (int c : {2, 1, 0}) out << kHex[p[c] >> 4] << kHex[p[c] & 15];
    }
    out << "\n";
  }
  out << ">} false 3 colorimage grestore\n";
  // Text: the font's y axis turned back up in the page's downward coordinates.
  out << "0 setgray /Helvetica findfont [" << kTextHeight << " 0 0 " << -kTextHeight
      << " 0 0] makefont setfont\n";
  for (int i = 0; i < kTextLines; ++i)
    out << "30 " << kTextTop + i * kTextLeading + kTextHeight << " moveto ("
        << page.text[static_cast<std::size_t>(i)] << ") show\n";
  out << "grestore showpage\n";
}

std::string postScriptDocument(int pages) {
  std::ostringstream out;
  out << "%!PS-Adobe-3.0\n%%Pages: " << pages << "\n%%EndComments\n"
      << "/rectpath {4 2 roll moveto 1 index 0 rlineto 0 exch rlineto neg 0 rlineto closepath} "
         "bind def\n"
      << "/ellpath {matrix currentmatrix 5 1 roll 4 2 roll translate scale 0 0 1 0 360 arc "
         "closepath setmatrix} bind def\n"
      << "/piepath {matrix currentmatrix 5 1 roll 4 2 roll translate scale 0 0 moveto 0 0 1 180 "
         "270 arc closepath setmatrix} bind def\n"
      << "/rrpath {/b exch def /r exch def /t exch def /l exch def l 15 add t moveto r t r b 15 "
         "arcto 4 {pop} repeat r b l b 15 arcto 4 {pop} repeat l b l t 15 arcto 4 {pop} repeat l "
         "t r t 15 arcto 4 {pop} repeat closepath} bind def\n";
  for (int n = 1; n <= pages; ++n) writePostScriptPage(out, referencePage(n), n);
  out << "%%EOF\n";
  return out.str();
}

struct Language {
  const char* label;
  const char* printer;
  const char* gsDevice;
};

const Language kLanguages[] = {
    {"PCL5", "Doc PCL5", "ljet4"},
    {"PCLXL", "Doc PCLXL", "pxlmono"},
    {"PostScript", "Doc PS", "ps2write"},
};

const pallux::testing::DriverPrinter kPrinters[] = {
    {"Doc PCL5", "PX-5200", 0x0C},
    {"Doc PCLXL", "PX-5200", 0x4000},
    {"Doc PS", "PX-7600PS", 0},
};

struct Fixture {
  pallux::testing::TempRoot root;
  std::filesystem::path output;
  std::map<int, std::vector<Page>> documents;
  std::map<std::pair<std::string, int>, double> gsPagesPerSecond;

  Fixture() {
    output = root.path() / "FILE.prn";
    const std::string failure = pallux::testing::setUpPrinters(kPrinters, PALLUX_BENCH_DRIVER_DIR,
                                                               PALLUX_BENCH_MODELS_DIR, output);
    if (!failure.empty()) fail(failure);
    // The driver, the model descriptions and the spooler are loaded once before the runs.
    for (const Language& l : kLanguages)
      if (!print(l, 1).empty()) fail(std::string("a warm-up job failed: ") + l.label);
  }
  ~Fixture() { pallux::render::ModelDescCacheClear(); }

  [[noreturn]] static void fail(const std::string& why) {
    std::fprintf(stderr, "doc_bench: %s\n", why.c_str());
    std::exit(1);
  }

  const std::vector<Page>& document(int pages) {
    auto& doc = documents[pages];
    if (doc.empty())
      for (int n = 1; n <= pages; ++n) doc.push_back(referencePage(n));
    return doc;
  }

  std::string print(const Language& l, int pages) {
    const std::vector<Page>& doc = document(pages);
    auto settings = pallux::testing::printerSettings(l.printer);
    if (!settings) return "no device settings";
    return pallux::testing::printDocument(l.printer, *settings, pages, [&](HDC dc, int page) {
      return drawPage(dc, doc[static_cast<std::size_t>(page - 1)]);
    });
  }

  // Ghostscript's pages per second on the same pages, once per device and page count.
  double ghostscript(const Language& l, int pages, int dpi) {
    auto key = std::make_pair(std::string(l.gsDevice), pages);
    if (auto it = gsPagesPerSecond.find(key); it != gsPagesPerSecond.end()) return it->second;
    const auto input = root.path() / ("doc-" + std::to_string(pages) + ".ps");
    if (!std::filesystem::exists(input))
      std::ofstream(input, std::ios::binary) << postScriptDocument(pages);
    const std::string command =
        "gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=" + std::string(l.gsDevice) + " -r" +
        std::to_string(dpi) + " -sOutputFile='" + (root.path() / "gs.out").string() + "' '" +
        input.string() + "' >/dev/null 2>&1";
    // The best of three runs, as the benchmark's own repetitions even out a busy machine.
    double best = 0;
    for (int run = 0; run < 3; ++run) {
      const auto start = std::chrono::steady_clock::now();
      const int status = std::system(command.c_str());
      const double seconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      if (status != 0 || seconds <= 0) return 0;
      best = std::max(best, pages / seconds);
    }
    const double rate = best;
    gsPagesPerSecond[key] = rate;
    return rate;
  }

  int resolution(const Language& l) {
    auto settings = pallux::testing::printerSettings(l.printer);
    const std::u16string wide = pallux::base::ansiToWide(l.printer);
    HDC dc = CreateDCW(u"WINSPOOL", wide.c_str(), nullptr, &settings->pub);
    const int dpi = dc != nullptr ? GetDeviceCaps(dc, LOGPIXELSX) : 600;
    if (dc != nullptr) DeleteDC(dc);
    return dpi;
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void PrintDocument(benchmark::State& state, const Language* language) {
  Fixture& f = fixture();
  const int pages = static_cast<int>(state.range(0));
  f.document(pages);  // made before the measured runs
  const bool reset = pallux::bench::resetPeak();
  const long rssBefore = pallux::bench::statusKb("VmRSS");
  for (auto _ : state) {
    const std::string failure = f.print(*language, pages);
    if (!failure.empty()) {
      state.SkipWithError(failure.c_str());
      return;
    }
  }
  const long hwmAfter = pallux::bench::statusKb("VmHWM");
  std::error_code ec;
  const auto jobBytes = std::filesystem::file_size(f.output, ec);
  const double gs = f.ghostscript(*language, pages, f.resolution(*language));
  state.counters["pages/s"] = benchmark::Counter(static_cast<double>(state.iterations() * pages),
                                                 benchmark::Counter::kIsRate);
  state.counters["gs_pages/s"] = gs;
  state.counters["rss_before_kB"] = static_cast<double>(rssBefore);
  state.counters["hwm_growth_kB"] = static_cast<double>(hwmAfter - rssBefore);
  state.counters["maxrss_kB"] = static_cast<double>(pallux::bench::maxRssKb());
  state.counters["hwm_reset"] = reset ? 1 : 0;
  state.counters["job_kB"] = ec ? -1.0 : static_cast<double>(jobBytes) / 1024.0;
  state.counters["bytes/page"] = ec ? -1.0 : static_cast<double>(jobBytes) / pages;
  state.counters["font_headers"] = fontHeaders(f.output, language->label);
  state.SetLabel(std::string("vs gs -sDEVICE=") + language->gsDevice);
}

// The built-in test page, one page a job: its size shows what its curved clip path costs.
void PrintTestPage(benchmark::State& state, const Language* language) {
  Fixture& f = fixture();
  auto settings = pallux::testing::printerSettings(language->printer);
  if (!settings) {
    state.SkipWithError("no device settings");
    return;
  }
  for (auto _ : state) {
    const std::string failure =
        pallux::testing::printDocument(language->printer, *settings, 1,
                                       [](HDC dc, int) { return pallux::tool::DrawTestPage(dc); });
    if (!failure.empty()) {
      state.SkipWithError(failure.c_str());
      return;
    }
  }
  std::error_code ec;
  const auto jobBytes = std::filesystem::file_size(f.output, ec);
  state.counters["pages/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["bytes/page"] = ec ? -1.0 : static_cast<double>(jobBytes);
}

}  // namespace

int main(int argc, char** argv) {
  for (const Language& l : kLanguages)
    benchmark::RegisterBenchmark((std::string("Doc/") + l.label).c_str(), PrintDocument, &l)
        ->Arg(100)
        ->Arg(300)
        ->MinTime(1.0)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  for (const Language& l : kLanguages)
    benchmark::RegisterBenchmark((std::string("TestPage/") + l.label).c_str(), PrintTestPage, &l)
        ->MinTime(1.0)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // The ratio to Ghostscript needs our rate, which the reporter computes: print both rates and
  // the ratio after the table.
  class RatioReporter : public benchmark::ConsoleReporter {
   public:
    void ReportRuns(const std::vector<Run>& runs) override {
      ConsoleReporter::ReportRuns(runs);
      for (const Run& run : runs) {
        auto ours = run.counters.find("pages/s");
        auto theirs = run.counters.find("gs_pages/s");
        if (ours == run.counters.end() || theirs == run.counters.end()) continue;
        const double rate = ours->second.value;  // already a rate when reported
        lines_.push_back(
            run.benchmark_name() + ": " + std::to_string(rate) + " pages/s, " + run.report_label +
            " " + std::to_string(theirs->second.value) + " pages/s, ratio " +
            std::to_string(theirs->second.value > 0 ? rate / theirs->second.value : 0));
      }
    }
    void Finalize() override {
      ConsoleReporter::Finalize();
      for (const auto& line : lines_) std::printf("%s\n", line.c_str());
    }

   private:
    std::vector<std::string> lines_;
  } reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
