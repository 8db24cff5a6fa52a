// A device context whose back end keeps the calls it is handed, for the object-model tests.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/gdi/dc.h"

namespace pallux::testing {

struct PaintCall {
  RECTL rect;
  std::optional<QRegion> clip;
  engine::DeviceBrush brush;
  POINTL origin;
  ULONG rop3;
};

class RecordingDc final : public gdi::DeviceContext, public gdi::DcBackend {
 public:
  RecordingDc() : DeviceContext(static_cast<DcBackend&>(*this)) {}

  gdi::DeviceInfo deviceInfo() const override { return info; }
  BOOL draw(const engine::DrawCall& call) override {
    if (whileDrawing) whileDrawing();
    draws.push_back(call);
    return TRUE;
  }
  BOOL paint(const RECTL& rect, const std::optional<QRegion>& clip,
             const engine::DeviceBrush& brush, POINTL origin, ULONG rop3) override {
    paints.push_back({rect, clip, brush, origin, rop3});
    return TRUE;
  }

  BOOL blit(const engine::BlitCall& call) override {
    blits.push_back(call);
    return TRUE;
  }
  // Takes bitmaps like a memory device context when asked to.
  BOOL selectBitmap(const std::shared_ptr<gdi::Bitmap>& bitmap) override {
    if (!takesBitmaps) return DcBackend::selectBitmap(bitmap);
    return TRUE;
  }
  BOOL text(const engine::TextCall& call) override {
    texts.push_back(call);
    return TRUE;
  }
  std::vector<gdi::DeviceFontFace> deviceFonts() const override { return fonts; }

  // A letter page at 600 dots per inch.
  gdi::DeviceInfo info{5100, 6600, 600, 600};
  bool takesBitmaps = false;
  std::function<void()> whileDrawing;  // run inside each figure drawn, before it is kept
  std::vector<engine::DrawCall> draws;
  std::vector<PaintCall> paints;
  std::vector<engine::BlitCall> blits;
  std::vector<engine::TextCall> texts;
  std::vector<gdi::DeviceFontFace> fonts;  // what the device reports as its own fonts
};

// A recording device context behind a handle, removed again at the end of the test.
class RecordingHandle {
 public:
  RecordingHandle() : dc(std::make_shared<RecordingDc>()), handle(gdi::addDc(dc)) {}
  ~RecordingHandle() { gdi::removeDc(handle); }
  RecordingDc* operator->() const { return dc.get(); }
  operator HDC() const { return handle; }

  std::shared_ptr<RecordingDc> dc;
  HDC handle;
};

}  // namespace pallux::testing
