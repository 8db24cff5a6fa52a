// Screen and memory device contexts: the drawing state of every device context over a painter
// back end.
#pragma once

#include <QImage>

#include "platform/gdi/painter_backend.h"

namespace pallux::gdi {

class PALLUX_API PainterDc final : public DeviceContext, public PainterBackend {
 public:
  // Screen: a window's painter (or nowhere); memory: a bitmap of its own.
  enum class Kind { Screen, Memory };
  explicit PainterDc(Kind kind);

  Kind kind() const { return kind_; }

 private:
  Kind kind_;
  QImage bitmap_;  // a memory context's default bitmap
};

// A memory device context drawing on an image the caller keeps alive until DeleteDC.
PALLUX_API HDC createImageDc(QImage* image);

// The solid brush of a system colour's brush handle (GetSysColorBrush, or COLOR_* + 1), which
// the rectangle fills take as any other brush; null for other handles.
std::shared_ptr<const Brush> systemColorBrush(HBRUSH handle);

}  // namespace pallux::gdi
