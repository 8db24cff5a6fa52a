// A device context of a sample model with device fonts of the test's choosing (metric records
// built as the font installers write them), the engine's font and string objects for them and
// for installed TrueType faces, and Ghostscript's view of a PostScript job's ink.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/draw/tests/draw_fixture.h"
#include "graphics/font/font_list.h"
#include "graphics/font/font_metrics.h"
#include "graphics/font/tests/font_record_builder.h"
#include "graphics/text/text.h"
#include "platform/engine/font_objects.h"
#include "tests/support/ghostscript.h"

namespace pallux::render::testing {

// Device fonts of the tests, in list order (face index = position + 1).
inline RecordSpec PclCourier() {
  RecordSpec s = ModelCourier();
  s.name = "4099,8U,Courier";
  return s;
}
inline RecordSpec PclTimes() {
  RecordSpec s = ModelTimes();
  s.face = "CG Times";
  s.name = "4101,8U,CGTimes";
  return s;
}
inline RecordSpec PsCourier() {
  return ModelCourier();
}
inline RecordSpec PsTimes() {
  RecordSpec s = ModelTimes();
  s.name = "Times-Roman";
  return s;
}
inline RecordSpec PsHelvetica() {
  return ModelHelvetica();
}

struct FontSpec {
  RecordSpec record;
  WORD kind = kDeviceFontModel;
  WORD residency = kResidencyNotResident;
  WORD id = 0;
};

// One ink box of a page as Ghostscript's bounding-box device reports it: in points from the
// bottom left, or turned into device pixels (left, top, right, bottom).
struct InkBox {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

class TextTest : public DrawTest {
 protected:
  void TearDown() override {
    for (FONTOBJ* f : fonts_) engine::deleteFontObject(f);
    for (STROBJ* s : strings_) engine::deleteStringObject(s);
    fonts_.clear();
    strings_.clear();
    DrawTest::TearDown();
  }

  // The context in that language with these device fonts.
  void openWithFonts(WORD pdl, const std::vector<FontSpec>& specs,
                     const std::function<void(DevmodeFull&)>& edit = nullptr) {
    open(pdl, edit);
    ASSERT_NE(pdev_, nullptr);
    list_ = std::make_unique<DeviceFontList>();
    list_->count = static_cast<DWORD>(specs.size());
    list_->pdl = pdl;
    list_->fonts = std::make_unique<DeviceFont[]>(specs.size());
    for (std::size_t i = 0; i < specs.size(); ++i) {
      const auto record = BuildRecord(specs[i].record);
      DeviceFont& font = list_->fonts[i];
      font.kind = specs[i].kind;
      font.residency = specs[i].residency;
      font.id = specs[i].id;
      font.metrics.reset(
          DeviceFontMetricsLoad(record.data(), static_cast<DWORD>(record.size()), 600));
      ASSERT_NE(font.metrics, nullptr);
    }
    pdev_->deviceFontList = list_.get();
    pdev_->fonts.deviceFontCount = list_->count;
    surface_ = SURFOBJ{};
    surface_.dhpdev = reinterpret_cast<DHPDEV>(pdev_);
    surface_.sizlBitmap = {4800, 6400};
  }

  const IFIMETRICS* metrics(ULONG face) const { return list_->fonts[face - 1].metrics.get(); }

  // A device font object of the list at an em height in pixels, rotated (counter-clockwise, on
  // the page) by a multiple of 90 degrees.
  FONTOBJ* deviceFont(ULONG face, LONG emPixels, int degrees = 0, FLONG sims = 0) {
    const IFIMETRICS* m = metrics(face);
    const float k = float(emPixels) / m->fwdUnitsPerEm;
    engine::DeviceFontRealization r;
    r.metrics = const_cast<IFIMETRICS*>(m);
    r.face = face;
    const float c = std::round(std::cos(degrees * 3.14159265 / 180));
    const float s = std::round(std::sin(degrees * 3.14159265 / 180));
    // Notional x along the baseline, y downwards; on the page y grows downwards.
    r.matrix[0] = c * k;
    r.matrix[1] = -s * k;
    r.matrix[2] = s * k;
    r.matrix[3] = c * k;
    r.simulateBold = (sims & FO_SIM_BOLD) != 0;
    r.simulateItalic = (sims & FO_SIM_ITALIC) != 0;
    r.resolution = 600;
    FONTOBJ* f = engine::createDeviceFontObject(r);
    EXPECT_NE(f, nullptr);
    fonts_.push_back(f);
    return f;
  }

  // An installed face through the font mapper's file, at an em height in pixels.
  FONTOBJ* trueTypeFont(const std::string& file, LONG emPixels,
                        const std::u16string& faceName = u"") {
    engine::FontRealization r;
    r.file = file;
    r.emPixels = emPixels;
    r.faceName = faceName;
    r.vertical = !faceName.empty() && faceName.front() == u'@';
    r.resolution = 600;
    FONTOBJ* f = engine::createFontObject(r);
    EXPECT_NE(f, nullptr);
    fonts_.push_back(f);
    return f;
  }

  // A device-font string: one glyph per character (its code), each origin the previous one
  // moved by the font's stored width (scaled to the em) along the baseline, or by `step`.
  STROBJ* deviceString(ULONG face, LONG emPixels, const std::u16string& text, POINTL origin,
                       bool individual = false, POINTL step = {0, 0}) {
    const IFIMETRICS* m = metrics(face);
    std::vector<GLYPHPOS> pos;
    LONG x = origin.x, y = origin.y;
    for (char16_t c : text) {
      pos.push_back(GLYPHPOS{static_cast<HGLYPH>(c & 0xFF), nullptr, POINTL{x, y}});
      if (step.x != 0 || step.y != 0) {
        x += step.x;
        y += step.y;
      } else {
        x += IfiPrivate(m)->widths[c & 0xFF] * emPixels / m->fwdUnitsPerEm;
      }
    }
    STROBJ* s = engine::createGlyphString(pos.data(), static_cast<ULONG>(pos.size()), text.c_str(),
                                          individual ? 0 : SO_FLAG_DEFAULT_PLACEMENT);
    EXPECT_NE(s, nullptr);
    strings_.push_back(s);
    return s;
  }

  STROBJ* trueTypeString(FONTOBJ* font, const std::u16string& text, POINTL origin,
                         const std::vector<LONG>& dx = {}) {
    STROBJ* s = engine::createStringObject(font, text, origin, dx.empty() ? nullptr : dx.data());
    EXPECT_NE(s, nullptr);
    strings_.push_back(s);
    return s;
  }

  BOOL textOut(STROBJ* str, FONTOBJ* font, BRUSHOBJ* fore, CLIPOBJ* clip = nullptr,
               RECTL* opaque = nullptr, BRUSHOBJ* back = nullptr, MIX mix = 0x0D0D) {
    return DrvTextOut(&surface_, str, font, clip, nullptr, opaque, fore, back, nullptr, mix);
  }

  // A PostScript document whose first page holds only a black square (1000, 1000) to
  // (1100, 1100), which ties device pixels to Ghostscript's points; the next page is started.
  void startMeasuredDocument() {
    char16_t name[] = u"Measured";
    ASSERT_TRUE(DrvStartDoc(&surface_, name, 1));
    ASSERT_TRUE(DrvStartPage(&surface_));
    ASSERT_GE(PageEnsureStarted(pdev_, 0), 1);
    TestBrush black = TestBrush::Solid(0x000000);
    ASSERT_EQ(EmitRectangle(pdev_, FixRect(1000, 1000, 1100, 1100), nullptr, black.get(), 0,
                            kPatCopyRop, nullptr),
              1);
    nextPage();
  }
  void nextPage() {
    ASSERT_TRUE(DrvSendPage(&surface_));
    ASSERT_TRUE(DrvStartPage(&surface_));
    ASSERT_GE(PageEnsureStarted(pdev_, 0), 1);
  }

  // The ink box of every page after the square's, in device pixels (left, top, right, bottom);
  // empty when Ghostscript failed or is missing.
  std::vector<InkBox> endMeasuredDocument(std::string* log) {
    EXPECT_TRUE(DrvSendPage(&surface_));
    EXPECT_EQ(JobEnd(pdev_), 1);
    std::vector<InkBox> boxes = GsInkBoxes(jobBytes(), log);
    if (boxes.size() < 2) return {};
    const double k = 72.0 / 600;
    const double x0 = boxes[0].x0 - 1000 * k, top = boxes[0].y1 + 1000 * k;
    std::vector<InkBox> pixels;
    for (std::size_t i = 1; i < boxes.size(); ++i)
      pixels.push_back(InkBox{(boxes[i].x0 - x0) / k, (top - boxes[i].y1) / k,
                              (boxes[i].x1 - x0) / k, (top - boxes[i].y0) / k});
    return pixels;
  }

  // The ink box of each page of a PostScript job, empty when Ghostscript failed.
  static std::vector<InkBox> GsInkBoxes(const std::string& job, std::string* log) {
    std::vector<InkBox> boxes;
#ifdef PALLUX_GS
    const char* root = std::getenv("PALLUX_ROOT");
    const std::filesystem::path folder =
        root != nullptr ? std::filesystem::path(root) : std::filesystem::temp_directory_path();
    const auto input = folder / "text-job.ps";
    const auto output = folder / "text-job.log";
    std::ofstream(input, std::ios::binary) << pallux::testing::StripPjl(job);
    const std::string command = std::string(PALLUX_GS) +
                                " -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=bbox '" + input.string() +
                                "' >'" + output.string() + "' 2>&1";
    const int status = std::system(command.c_str());
    std::ifstream in(output);
    std::ostringstream text;
    text << in.rdbuf();
    *log = text.str();
    if (status != 0 || log->find("Error") != std::string::npos) return {};
    std::istringstream lines(*log);
    std::string line;
    while (std::getline(lines, line)) {
      InkBox b;
      if (std::sscanf(line.c_str(), "%%%%HiResBoundingBox: %lf %lf %lf %lf", &b.x0, &b.y0, &b.x1,
                      &b.y1) == 4)
        boxes.push_back(b);
    }
#else
    (void)job;
    (void)log;
#endif
    return boxes;
  }

  std::unique_ptr<DeviceFontList> list_;
  SURFOBJ surface_{};
  std::vector<FONTOBJ*> fonts_;
  std::vector<STROBJ*> strings_;
};

}  // namespace pallux::render::testing
