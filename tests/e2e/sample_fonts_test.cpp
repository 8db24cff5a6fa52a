// The sample printers' own fonts, from the model resource libraries built beside the driver: a
// printer device context lists them, text in a face the driver substitutes goes out as a
// selection of the printer's font in each language, Japanese text reaches a model with a Japanese
// face as Shift-JIS bytes, and Ghostscript renders the PostScript job with them.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/pclxl/tests/xl_test_support.h"
#include "graphics/pclxl/xl_codes.h"
#include "platform/base/codepage.h"
#include "platform/gdi/dc.h"
#include "platform/loader/module.h"
#include "platform/loader/resource.h"
#include "tests/support/driver_printers.h"
#include "tests/support/ghostscript.h"
#include "tests/support/temp_root.h"

namespace {

namespace stdfs = std::filesystem;

const pallux::testing::DriverPrinter kPrinters[] = {
    {"Fonts PS", "PX-7600PS", 0},
    {"Fonts PCL5", "PX-5200", 0x0C},
    {"Fonts PCLXL", "PX-5200", 0x4000},
    // A printer's font list is built once per process: this one is first used under the Japanese
    // code page.
    {"Fonts Japan", "PX-5200", 0x0C},
    {"Fonts PS Japan", "PX-7600PS", 0},
};

std::string readFile(const stdfs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class SampleFontsE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    output_ = root_.path() / "FILE.prn";
    ASSERT_EQ(pallux::testing::setUpPrinters(kPrinters, PALLUX_E2E_DRIVER_DIR,
                                             PALLUX_E2E_MODELS_DIR, output_),
              "");
  }
  void TearDown() override { pallux::base::setAnsiCodePage(1252); }

  // One line of text at (600, 600) in a face 100 device pixels high (12 points at 600 dpi), along
  // the escapement; the job's bytes.
  std::string printLine(const std::string& printer, const char16_t* face, BYTE charSet,
                        std::u16string text, LONG escapement = 0) {
    auto settings = pallux::testing::printerSettings(printer);
    if (!settings) return {};
    const std::string failure =
        pallux::testing::printDocument(printer, *settings, 1, [&](HDC dc, int) {
          HFONT font =
              CreateFontW(-100, 0, escapement, 0, FW_NORMAL, 0, 0, 0, charSet, 0, 0, 0, 0, face);
          HGDIOBJ old = SelectObject(dc, font);
          const bool ok =
              TextOutW(dc, 600, 600, text.c_str(), static_cast<int>(text.size())) != FALSE;
          SelectObject(dc, old);
          DeleteObject(font);
          return ok;
        });
    EXPECT_EQ(failure, "") << printer;
    return readFile(output_);
  }

  pallux::testing::TempRoot root_;
  stdfs::path output_;
};

// The device fonts a printer device context enumerates.
std::set<std::u16string> deviceFaces(const std::string& printer) {
  const std::u16string wide = pallux::base::ansiToWide(printer);
  HDC dc = CreateDCW(u"WINSPOOL", wide.c_str(), nullptr, nullptr);
  EXPECT_NE(dc, nullptr) << printer;
  std::set<std::u16string> faces;
  if (dc == nullptr) return faces;
  LOGFONTW all{};
  all.lfCharSet = DEFAULT_CHARSET;
  EnumFontFamiliesExW(
      dc, &all,
      [](const LOGFONTW* font, const TEXTMETRICW* tm, DWORD type, LPARAM param) -> int {
        if (type == DEVICE_FONTTYPE && (tm->tmPitchAndFamily & TMPF_DEVICE) != 0)
          reinterpret_cast<std::set<std::u16string>*>(param)->insert(font->lfFaceName);
        return 1;
      },
      reinterpret_cast<LPARAM>(&faces), 0);
  DeleteDC(dc);
  return faces;
}

TEST_F(SampleFontsE2E, PrinterContextsListTheModelsResidentFonts) {
  const struct {
    const char* printer;
    std::set<std::u16string> faces;
  } cases[] = {
      {"Fonts PS", {u"Courier", u"Helvetica", u"Symbol", u"Times"}},
      {"Fonts PCL5", {u"CG Times", u"Courier", u"Letter Gothic", u"Line Printer", u"Univers"}},
      {"Fonts PCLXL", {u"CG Times", u"Courier", u"Letter Gothic", u"Line Printer", u"Univers"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.printer);
    const std::set<std::u16string> faces = deviceFaces(c.printer);
    for (const std::u16string& face : c.faces) EXPECT_EQ(faces.count(face), 1u);
  }
}

TEST_F(SampleFontsE2E, SubstitutedFacesPrintAsTheModelsFonts) {
  const struct {
    const char* printer;
    const char16_t* face;
    std::string selection;  // the font selection and the text, byte for byte
  } cases[] = {
      {"Fonts PS", u"Arial", "/Helvetica 100 SDF\n"},
      {"Fonts PS", u"Courier New", "/Courier 100 SDF\n"},
      {"Fonts PS", u"Times New Roman", "/Times-Roman 100 SDF\n"},
      {"Fonts PCL5", u"Arial",
       "\x1B&t1P\x1B&c0T\x1B(19U\x1B(s1p12v0s0b16602T\x1B*v1O\x1B*v0T\x1B*p600x691YHello"},
      {"Fonts PCL5", u"Courier New",
       "\x1B&t1P\x1B&c0T\x1B(19U\x1B(s0p10h0s0b4099T\x1B*v1O\x1B*v0T\x1B*p600x683YHello"},
      {"Fonts PCL5", u"Times New Roman",
       "\x1B&t1P\x1B&c0T\x1B(19U\x1B(s1p12v0s0b16901T\x1B*v1O\x1B*v0T\x1B*p600x689YHello"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.printer) + " " + pallux::base::wideToAnsi(c.face));
    const std::string job = printLine(c.printer, c.face, ANSI_CHARSET, u"Hello");
    EXPECT_NE(job.find(c.selection), std::string::npos)
        << ::testing::PrintToString(job.substr(job.size() > 400 ? job.size() - 400 : 0));
  }
}

// The PCL XL stream of a job (after its header line, before the closing PJL).
pallux::render::testing::Bytes xlStream(const std::string& job) {
  const std::string stream = pallux::testing::XlStreamOf(job);
  return pallux::render::testing::Bytes(stream.begin(), stream.end());
}

TEST_F(SampleFontsE2E, PclXlSelectsTheSubstitutedFontByItsName) {
  namespace xl = pallux::render::xl;
  const struct {
    const char16_t* face;
    std::string name;
  } cases[] = {
      {u"Arial", "Arial"}, {u"Courier New", "Courier"}, {u"Times New Roman", "TimesNewRmn"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(pallux::base::wideToAnsi(c.face));
    const auto ops = pallux::render::testing::ParseXl(
        xlStream(printLine("Fonts PCLXL", c.face, ANSI_CHARSET, u"Hello")));
    std::vector<const pallux::render::testing::XlOperator*> fonts, texts;
    for (const auto& op : ops) {
      if (op.op == xl::kSetFont && op.attrs.count(xl::kFontName) != 0) fonts.push_back(&op);
      if (op.op == xl::kText) texts.push_back(&op);
    }
    ASSERT_EQ(fonts.size(), 1u);
    ASSERT_EQ(texts.size(), 1u);
    const auto& raw = fonts[0]->attrs.at(xl::kFontName).raw;
    EXPECT_EQ(std::string(raw.begin(), raw.end()), c.name);
    EXPECT_EQ(fonts[0]->attrs.at(xl::kSymbolSet).Int(), 629);  // 19U
    EXPECT_EQ(fonts[0]->attrs.at(xl::kCharSize).Int(), 100);
    const auto& text = texts[0]->attrs.at(xl::kTextData).raw;
    EXPECT_EQ(std::string(text.begin(), text.end()), "Hello");
  }
}

// Under the Japanese code page the Japanese face goes to the model's Japanese font: Shift-JIS
// parsing, the font's symbol set and typeface, and the text's Shift-JIS bytes.
TEST_F(SampleFontsE2E, JapaneseTextPrintsInTheModelsJapaneseFont) {
  ASSERT_TRUE(pallux::base::setAnsiCodePage(932));
  const std::string job = printLine("Fonts Japan", u"\uFF2D\uFF33 \u30B4\u30B7\u30C3\u30AF",
                                    SHIFTJIS_CHARSET, u"\u65E5\u672C\u8A9E");
  EXPECT_NE(job.find("\x1B&t31P\x1B&c0T\x1B(19K\x1B(s1p12v0s0b28752T"), std::string::npos)
      << ::testing::PrintToString(job.substr(job.size() > 400 ? job.size() - 400 : 0));
  EXPECT_NE(job.find("\x93\xFA\x96\x7B\x8C\xEA"), std::string::npos);
}

// The vertical form of the Japanese face ("@" and its name) goes to the model's vertical Japanese
// font, which the printer is told to write vertically; the same text down the page (escapement
// 2700) places every later character by its vertical position in the printer's rotated frame.
TEST_F(SampleFontsE2E, VerticalJapaneseTextPrintsInTheModelsVerticalFont) {
  ASSERT_TRUE(pallux::base::setAnsiCodePage(932));
  const std::u16string face = u"@\uFF2D\uFF33 \u30B4\u30B7\u30C3\u30AF";
  const std::string selection = "\x1B&t31P\x1B&c-1T\x1B(19K\x1B(s1p12v0s0b28752T";
  const std::string line =
      printLine("Fonts Japan", face.c_str(), SHIFTJIS_CHARSET, u"\u65E5\u672C\u8A9E");
  EXPECT_NE(line.find(selection), std::string::npos)
      << ::testing::PrintToString(line.substr(line.size() > 400 ? line.size() - 400 : 0));
  EXPECT_NE(line.find("\x93\xFA\x96\x7B\x8C\xEA"), std::string::npos);

  const std::string down =
      printLine("Fonts Japan", face.c_str(), SHIFTJIS_CHARSET, u"\u65E5\u672C\u8A9E", 2700);
  const std::size_t selected = down.find(selection);
  ASSERT_NE(selected, std::string::npos)
      << ::testing::PrintToString(down.substr(down.size() > 400 ? down.size() - 400 : 0));
  // The first character at the start of the baseline (the cell's top, facing +x, at the reference
  // point), the printer's frame turned; each later one at its own vertical position (x stays).
  const std::string text = down.substr(selected);
  EXPECT_NE(text.find("\x1B*p512x600Y\x1B&a270P\x93\xFA"), std::string::npos)
      << ::testing::PrintToString(text);
  EXPECT_NE(text.find("\x1B&a0P\x1B*p700Y\x1B&a270P\x96\x7B"), std::string::npos)
      << ::testing::PrintToString(text);
  EXPECT_NE(text.find("\x1B&a0P\x1B*p800Y\x1B&a270P\x8C\xEA\x1B&a0P"), std::string::npos)
      << ::testing::PrintToString(text);
}

// In PostScript the Japanese face and its vertical form go to the model's composite fonts, the
// vertical one over the vertical Shift-JIS CMap, which Ghostscript draws one character below the
// other (its stand-in font measures glyphs in ems, not thousandths). A vertical face the printer
// lacks is downloaded with its glyphs turned: down the page (escapement 2700) Ghostscript draws
// the characters one below the other.
TEST_F(SampleFontsE2E, PostScriptJapaneseFacesBecomeCompositeFontsOrTurnedGlyphs) {
  ASSERT_TRUE(pallux::base::setAnsiCodePage(932));
  enum class Ink { AlongTheLine, DownThePage };
  const struct {
    const char16_t* face;
    LONG escapement;
    std::string composite;  // the composite font's definition; empty: downloaded
    Ink ink;
  } cases[] = {
      {u"\uFF2D\uFF33 \u30B4\u30B7\u30C3\u30AF", 0,
       "/JF0n 0 /GothicBBB-Medium-90ms-RKSJ-H /GothicBBB-Medium /90ms-RKSJ-H mF_FE\n",
       Ink::AlongTheLine},
      {u"@\uFF2D\uFF33 \u30B4\u30B7\u30C3\u30AF", 0,
       "/JF0n 0 /GothicBBB-Medium-90ms-RKSJ-V /GothicBBB-Medium /90ms-RKSJ-V mF_V_FE\n",
       Ink::DownThePage},
      {u"@IPAGothic", 2700, "", Ink::DownThePage},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(pallux::base::wideToAnsi(c.face));
    const std::string job =
        printLine("Fonts PS Japan", c.face, SHIFTJIS_CHARSET, u"\u65E5\u672C\u8A9E", c.escapement);
    const std::string tail =
        ::testing::PrintToString(job.substr(job.size() > 600 ? job.size() - 600 : 0));
    if (!c.composite.empty()) {
      EXPECT_NE(job.find(c.composite), std::string::npos) << tail;
      EXPECT_NE(job.find("/JF0n100 JF0n 100 xF\n JF0n100 setfont\n"), std::string::npos) << tail;
      EXPECT_NE(job.find("<93FA967B8CEA>"), std::string::npos) << tail;
    } else {
      EXPECT_EQ(job.find("JF0n"), std::string::npos) << tail;
    }
    std::string log;
    ASSERT_EQ(pallux::testing::GsPageCount("gs", root_.path(), job, &log), 1) << log;
    // The three characters' ink (an error page would be far larger).
    double left = 0, bottom = 0, right = 0, top = 0;
    const std::size_t box = log.find("%%HiResBoundingBox:");
    ASSERT_NE(box, std::string::npos) << log;
    ASSERT_EQ(std::sscanf(log.c_str() + box, "%%%%HiResBoundingBox: %lf %lf %lf %lf", &left,
                          &bottom, &right, &top),
              4)
        << log;
    const double along = c.ink == Ink::AlongTheLine ? right - left : top - bottom;
    const double across = c.ink == Ink::AlongTheLine ? top - bottom : right - left;
    // 12 points a character.
    EXPECT_NEAR(along, 36, 6) << log;
    EXPECT_NEAR(across, 12, 3) << log;
  }
}

// The glyph sets the model libraries carry (resource type 260, #1 Shift-JIS, #2 GB2312): every
// character maps to the code that stands for it in its code page, single bytes included.
TEST_F(SampleFontsE2E, GlyphSetsMapEachCharacterToItsCode) {
  const struct {
    int number;
    UINT codePage;
    char16_t character;  // a character and its code
    std::uint32_t code;
  } cases[] = {
      {1, 932, u'\u65E5', 0x93FA}, {1, 932, u'\uFF71', 0xB1}, {1, 932, u'A', 0x41},
      {2, 936, u'\u4E2D', 0xD6D0}, {2, 936, u'A', 0x41},
  };
  for (const char* library : {"PX5200R.so", "PX7600R.so"}) {
    const std::string path = pallux::testing::driverFolder(PALLUX_E2E_DRIVER_DIR) + "/" + library;
    HMODULE module = LoadLibraryA(path.c_str());
    ASSERT_NE(module, nullptr) << path;
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(library) + " #" + std::to_string(c.number));
      HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(c.number), MAKEINTRESOURCEA(260));
      ASSERT_NE(found, nullptr);
      const auto* data = static_cast<const BYTE*>(LockResource(LoadResource(module, found)));
      const DWORD size = SizeofResource(module, found);
      ASSERT_GE(size, 16u);
      auto word = [&](std::size_t at) {
        return std::uint32_t{data[at]} | std::uint32_t{data[at + 1]} << 8 |
               std::uint32_t{data[at + 2]} << 16 | std::uint32_t{data[at + 3]} << 24;
      };
      auto half = [&](std::size_t at) {
        return std::uint32_t{data[at]} | std::uint32_t{data[at + 1]} << 8;
      };
      ASSERT_EQ(word(0), size);
      const std::uint32_t runs = word(12);
      std::size_t handles = 16 + 8 * std::size_t{runs};
      std::uint32_t glyphs = 0, wrong = 0;
      bool seen = false;
      for (std::uint32_t r = 0; r < runs; ++r) {
        const char16_t first = static_cast<char16_t>(half(16 + 8 * r));
        const std::uint32_t count = half(16 + 8 * r + 2);
        for (std::uint32_t g = 0; g < count; ++g, handles += 4) {
          ASSERT_LE(handles + 4, size);
          const std::uint32_t code = word(handles);
          const char16_t character = static_cast<char16_t>(first + g);
          const char bytes[2] = {static_cast<char>(code > 0xFF ? code >> 8 : code),
                                 static_cast<char>(code & 0xFF)};
          char16_t back = 0;
          if (MultiByteToWideChar(c.codePage, 0, bytes, code > 0xFF ? 2 : 1, &back, 1) != 1 ||
              back != character)
            ++wrong;
          if (character == c.character) {
            seen = true;
            EXPECT_EQ(code, c.code);
          }
          ++glyphs;
        }
      }
      EXPECT_TRUE(seen);
      EXPECT_EQ(wrong, 0u);
      EXPECT_EQ(word(8), glyphs);
      EXPECT_GT(glyphs, 7000u);
    }
    FreeLibrary(module);
  }
}

// ---- Measuring in the printers' own fonts ----

// A printer device context with a font selected: em height 100 device pixels unless asked.
class MeasuringDc {
 public:
  MeasuringDc(const std::string& printer, const char16_t* face, BYTE charSet,
              LONG weight = FW_NORMAL, LONG height = -100) {
    const std::u16string wide = pallux::base::ansiToWide(printer);
    dc_ = CreateDCW(u"WINSPOOL", wide.c_str(), nullptr, nullptr);
    EXPECT_NE(dc_, nullptr) << printer;
    font_ = CreateFontW(height, 0, 0, 0, weight, 0, 0, 0, charSet, 0, 0, 0, 0, face);
    if (dc_ != nullptr) old_ = SelectObject(dc_, font_);
  }
  ~MeasuringDc() {
    if (dc_ != nullptr) {
      SelectObject(dc_, old_);
      DeleteDC(dc_);
    }
    DeleteObject(font_);
  }
  MeasuringDc(const MeasuringDc&) = delete;
  MeasuringDc& operator=(const MeasuringDc&) = delete;
  HDC dc() const { return dc_; }

 private:
  HDC dc_ = nullptr;
  HFONT font_ = nullptr;
  HGDIOBJ old_ = nullptr;
};

// A device font's advance at an em of 100 pixels as the driver gives it: the stored width (in
// thousandths of the em) scaled to the em and rounded to a whole pixel.
int deviceAdvance(int thousandths) {
  return (thousandths + 5) / 10;
}

struct DeviceMeasureCase {
  const char* printer;
  const char16_t* face;
  BYTE charSet;
  LONG weight;
  std::u16string text;
  std::vector<int> widths;  // each character's stored width, thousandths of the em
};

// Widths as the model resource libraries' font records give them.
const std::vector<DeviceMeasureCase>& deviceMeasureCases() {
  static const std::vector<DeviceMeasureCase> cases = {
      // Times-Roman: I l l u m i n a t i o n
      {"Fonts PS",
       u"Times",
       ANSI_CHARSET,
       FW_NORMAL,
       u"Illumination",
       {333, 278, 278, 500, 778, 278, 500, 444, 278, 278, 500, 500}},
      // Times-Bold, chosen by the weight asked for: B o l d l y
      {"Fonts PS", u"Times", ANSI_CHARSET, FW_BOLD, u"Boldly", {667, 500, 278, 556, 278, 500}},
      // Helvetica: l i t t l e , space f i l l
      {"Fonts PS",
       u"helvetica",
       DEFAULT_CHARSET,
       FW_NORMAL,
       u"little, fill",
       {222, 222, 278, 278, 222, 556, 278, 278, 278, 222, 222, 222}},
      {"Fonts PS", u"Courier", ANSI_CHARSET, FW_NORMAL, u"Wide iii", std::vector<int>(8, 600)},
      {"Fonts PCL5", u"Letter Gothic", ANSI_CHARSET, FW_NORMAL, u"Wide iii",
       std::vector<int>(8, 500)},
      // CG Times: l i t t l e
      {"Fonts PCL5",
       u"CG Times",
       ANSI_CHARSET,
       FW_NORMAL,
       u"little",
       {278, 278, 278, 278, 278, 444}},
      {"Fonts PCLXL",
       u"Univers",
       ANSI_CHARSET,
       FW_NORMAL,
       u"little",
       {222, 222, 278, 278, 222, 556}},
      // The Japanese font: double-byte characters take the full em, single bytes (half-width
      // katakana, Latin) their stored half.
      {"Fonts Japan",
       u"\u30B4\u30B7\u30C3\u30AF",
       SHIFTJIS_CHARSET,
       FW_NORMAL,
       u"\u65E5\u672C\u8A9E\uFF71A",
       {1000, 1000, 1000, 500, 500}},
  };
  return cases;
}

class DeviceFontMetricsE2E : public SampleFontsE2E {
 protected:
  void SetUp() override {
    SampleFontsE2E::SetUp();
    ASSERT_TRUE(pallux::base::setAnsiCodePage(932));
    // The Japanese printer's font list is built under the Japanese code page; the others' under
    // the Western one.
    { MeasuringDc japan("Fonts Japan", u"\u30B4\u30B7\u30C3\u30AF", SHIFTJIS_CHARSET); }
    ASSERT_TRUE(pallux::base::setAnsiCodePage(1252));
  }

  void useCodePageOf(const DeviceMeasureCase& c) {
    ASSERT_TRUE(pallux::base::setAnsiCodePage(c.charSet == SHIFTJIS_CHARSET ? 932 : 1252));
  }
};

TEST_F(DeviceFontMetricsE2E, TextInADeviceFontMeasuresByTheDriversAdvanceWidths) {
  for (const DeviceMeasureCase& c : deviceMeasureCases()) {
    SCOPED_TRACE(std::string(c.printer) + " " + pallux::base::wideToAnsi(c.text));
    useCodePageOf(c);
    MeasuringDc m(c.printer, c.face, c.charSet, c.weight);
    ASSERT_NE(m.dc(), nullptr);
    ASSERT_EQ(c.text.size(), c.widths.size());
    int sum = 0;
    for (std::size_t i = 0; i < c.text.size(); ++i) {
      INT width = -1;
      ASSERT_TRUE(GetCharWidth32W(m.dc(), c.text[i], c.text[i], &width));
      EXPECT_EQ(width, deviceAdvance(c.widths[i])) << "character " << i;
      sum += deviceAdvance(c.widths[i]);
    }
    const int count = static_cast<int>(c.text.size());
    SIZE size{};
    ASSERT_TRUE(GetTextExtentPoint32W(m.dc(), c.text.c_str(), count, &size));
    EXPECT_EQ(size.cx, sum);
    // The same through the ANSI call, a double-byte character as its two bytes.
    const std::string ansi = pallux::base::wideToAnsi(c.text);
    ASSERT_TRUE(GetTextExtentPoint32A(m.dc(), ansi.c_str(), static_cast<int>(ansi.size()), &size));
    EXPECT_EQ(size.cx, sum);
    // DrawText measures its lines by them too.
    RECT box{0, 0, 10000, 0};
    EXPECT_GT(DrawTextW(m.dc(), c.text.c_str(), count, &box, DT_CALCRECT | DT_SINGLELINE), 0);
    EXPECT_EQ(box.right, sum);
  }
}

TEST_F(DeviceFontMetricsE2E, TextMetricsComeFromTheDeviceFontsRecord) {
  const struct {
    const char* printer;
    const char16_t* face;
    BYTE charSet;
    LONG ascent, descent, externalLeading, aveWidth, maxWidth, weight;
    BYTE pitchAndFamily, reportedCharSet;
  } cases[] = {
      // Helvetica: ascent 905, descent 212, line gap 150 less the cell's 117 over the em,
      // average 537, maximum 1015; swiss, variable pitch, scalable.
      {"Fonts PS", u"Helvetica", ANSI_CHARSET, 91, 21, 3, 54, 102, 400,
       0x20 | TMPF_DEVICE | TMPF_FIXED_PITCH | TMPF_VECTOR, ANSI_CHARSET},
      // Courier of the PCL printer: 833, 300, line gap 133 less 133; fixed pitch, modern.
      {"Fonts PCL5", u"Courier", DEFAULT_CHARSET, 83, 30, 0, 60, 60, 400,
       0x30 | TMPF_DEVICE | TMPF_VECTOR, ANSI_CHARSET},
      // Courier Bold by the weight asked for.
      {"Fonts PCL5", u"Courier", DEFAULT_CHARSET, 83, 30, 0, 60, 60, 700,
       0x30 | TMPF_DEVICE | TMPF_VECTOR, ANSI_CHARSET},
      // The Japanese font: 880, 120, average 500, maximum 1000.
      {"Fonts Japan", u"\u30B4\u30B7\u30C3\u30AF", SHIFTJIS_CHARSET, 88, 12, 0, 50, 100, 400,
       0x30 | TMPF_DEVICE | TMPF_VECTOR, SHIFTJIS_CHARSET},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.printer) + " weight " + std::to_string(c.weight));
    ASSERT_TRUE(pallux::base::setAnsiCodePage(c.charSet == SHIFTJIS_CHARSET ? 932 : 1252));
    MeasuringDc m(c.printer, c.face, c.charSet, c.weight);
    ASSERT_NE(m.dc(), nullptr);
    TEXTMETRICW tm{};
    ASSERT_TRUE(GetTextMetricsW(m.dc(), &tm));
    EXPECT_EQ(tm.tmAscent, c.ascent);
    EXPECT_EQ(tm.tmDescent, c.descent);
    EXPECT_EQ(tm.tmHeight, c.ascent + c.descent);
    EXPECT_EQ(tm.tmInternalLeading, c.ascent + c.descent - 100);
    EXPECT_EQ(tm.tmExternalLeading, c.externalLeading);
    EXPECT_EQ(tm.tmAveCharWidth, c.aveWidth);
    EXPECT_EQ(tm.tmMaxCharWidth, c.maxWidth);
    EXPECT_EQ(tm.tmWeight, c.weight);
    EXPECT_EQ(tm.tmPitchAndFamily, c.pitchAndFamily);
    EXPECT_EQ(tm.tmCharSet, c.reportedCharSet);
    WCHAR face[LF_FACESIZE] = {};
    ASSERT_GT(GetTextFaceW(m.dc(), LF_FACESIZE, face), 0);
    EXPECT_EQ(std::u16string(face), std::u16string(c.face));
  }
}

// A face the printer has no font of that name for is measured from the installed face, as on
// any other device context: the same advances as on a memory context at the same em height.
TEST_F(DeviceFontMetricsE2E, AFaceWithoutADeviceFontMeasuresFromTheInstalledFace) {
  const struct {
    const char* printer;
    const char16_t* face;
    BYTE charSet;
  } cases[] = {
      {"Fonts PS", u"Arial", ANSI_CHARSET},  // printed as Helvetica, measured as Arial
      {"Fonts PS", u"Times New Roman", ANSI_CHARSET},
      {"Fonts PCL5", u"Times", ANSI_CHARSET},        // a PostScript printer's face, not this one's
      {"Fonts PCL5", u"Courier", SHIFTJIS_CHARSET},  // the name, but not the character set
  };
  const std::u16string text = u"Illumination, little fill";
  const int count = static_cast<int>(text.size());
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.printer) + " " + pallux::base::wideToAnsi(c.face));
    MeasuringDc m(c.printer, c.face, c.charSet);
    ASSERT_NE(m.dc(), nullptr);
    HDC memory = CreateCompatibleDC(nullptr);
    ASSERT_NE(memory, nullptr);
    HFONT font = CreateFontW(-100, 0, 0, 0, FW_NORMAL, 0, 0, 0, c.charSet, 0, 0, 0, 0, c.face);
    HGDIOBJ old = SelectObject(memory, font);
    SIZE printer{}, screen{};
    ASSERT_TRUE(GetTextExtentPoint32W(m.dc(), text.c_str(), count, &printer));
    ASSERT_TRUE(GetTextExtentPoint32W(memory, text.c_str(), count, &screen));
    EXPECT_EQ(printer.cx, screen.cx);
    TEXTMETRICW tm{};
    ASSERT_TRUE(GetTextMetricsW(m.dc(), &tm));
    EXPECT_NE(tm.tmPitchAndFamily & TMPF_TRUETYPE, 0);
    EXPECT_EQ(tm.tmPitchAndFamily & TMPF_DEVICE, 0);
    SelectObject(memory, old);
    DeleteObject(font);
    DeleteDC(memory);
  }
}

// The printed line's glyphs sit where the measured advances put them: PCL XL sends each glyph's
// advance with the text, and a PostScript line placed glyph by glyph from GetCharWidth moves by
// the same amounts.
TEST_F(DeviceFontMetricsE2E, PrintedGlyphsAdvanceAsTheyMeasure) {
  namespace xl = pallux::render::xl;
  const std::u16string text = u"Illumination";
  const int count = static_cast<int>(text.size());
  std::vector<INT> widths(text.size());
  {
    MeasuringDc m("Fonts PCLXL", u"CG Times", ANSI_CHARSET);
    ASSERT_NE(m.dc(), nullptr);
    for (std::size_t i = 0; i < text.size(); ++i)
      ASSERT_TRUE(GetCharWidth32W(m.dc(), text[i], text[i], &widths[i]));
  }
  const auto ops = pallux::render::testing::ParseXl(
      xlStream(printLine("Fonts PCLXL", u"CG Times", ANSI_CHARSET, text)));
  std::vector<const pallux::render::testing::XlOperator*> texts;
  for (const auto& op : ops)
    if (op.op == xl::kText) texts.push_back(&op);
  ASSERT_EQ(texts.size(), 1u);
  ASSERT_EQ(texts[0]->attrs.count(xl::kXSpacingData), 1u);
  const auto& spacing = texts[0]->attrs.at(xl::kXSpacingData);
  for (std::size_t i = 0; i + 1 < text.size(); ++i)
    EXPECT_EQ(spacing.Int(i), widths[i]) << "glyph " << i;

  // PostScript, the line placed by the measured widths: the moves between glyphs are those.
  std::string moves = "[";
  for (std::size_t i = 0; i + 1 < text.size(); ++i) moves += std::to_string(widths[i]) + " 0 ";
  moves += "0 0]XYS";
  auto settings = pallux::testing::printerSettings("Fonts PS");
  ASSERT_NE(settings, nullptr);
  const std::string failure =
      pallux::testing::printDocument("Fonts PS", *settings, 1, [&](HDC dc, int) {
        HFONT font =
            CreateFontW(-100, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, u"Times");
        HGDIOBJ old = SelectObject(dc, font);
        std::vector<INT> measured(text.size());
        for (std::size_t i = 0; i < text.size(); ++i)
          GetCharWidth32W(dc, text[i], text[i], &measured[i]);
        const bool ok = ExtTextOutW(dc, 600, 600, 0, nullptr, text.c_str(),
                                    static_cast<UINT>(count), measured.data()) != FALSE;
        SelectObject(dc, old);
        DeleteObject(font);
        return ok;
      });
  ASSERT_EQ(failure, "");
  const std::string job = readFile(output_);
  EXPECT_NE(job.find("/Times-Roman 100 SDF"), std::string::npos);
  EXPECT_NE(job.find(moves), std::string::npos)
      << moves << "\n"
      << ::testing::PrintToString(job.substr(job.size() > 400 ? job.size() - 400 : 0));
}

}  // namespace
