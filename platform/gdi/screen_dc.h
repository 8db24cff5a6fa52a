// Screen and memory device contexts: the drawing state of every device context over a painter
// back end.
#pragma once

#include <QImage>

#include "platform/gdi/bitmap.h"
#include "platform/gdi/painter_backend.h"

namespace pallux::gdi {

class PALLUX_API PainterDc final : public DeviceContext, public PainterBackend {
 public:
  // Screen: a window's painter, an image of the caller's, or nowhere; memory: the bitmap
  // selected into it.
  enum class Kind { Screen, Memory };
  explicit PainterDc(Kind kind);

  Kind kind() const { return kind_; }

  // Memory contexts draw on the bitmap selected into them.
  BOOL selectBitmap(const std::shared_ptr<Bitmap>& bitmap) override;

 protected:
  QImage* beginImage() override;
  void endImage() override;

 private:
  Kind kind_;
  std::shared_ptr<Bitmap> bitmap_;  // the selected bitmap (memory contexts)
  QImage view_;                     // the bitmap as a picture while a call draws on it
  bool viewShared_ = false;         // the picture wraps the bitmap's bits
};

// A device context drawing on an image the caller keeps alive until DeleteDC (no bitmap can be
// selected into it).
PALLUX_API HDC createImageDc(QImage* image);

// The solid brush of a system colour's brush handle (GetSysColorBrush, or COLOR_* + 1), which
// the rectangle fills take as any other brush; null for other handles.
std::shared_ptr<const Brush> systemColorBrush(HBRUSH handle);

}  // namespace pallux::gdi
