// The preview's picture: the sample picture (IDB_SAMPLE) and the gray ramp under it (IDB_RAMP),
// each adjusted by the preview's colour adjustment through the graphics engine's own model, so
// the screen shows what the engine's halftoning makes of them.
#pragma once

#include <QImage>

#include "gamma/src/tone_curve.h"

namespace pallux::gamma {

inline constexpr int kPreviewWidth = 512;
inline constexpr int kPictureHeight = 141;
inline constexpr int kRampTop = 141 + 6;

// A bitmap resource of this program as a picture; null when it is missing or unreadable.
QImage LoadBitmapResource(int id);

// The preview of a client area of `width` x `height` on `background`: picture and ramp
// centred across at x = (width - 512) / 2, the picture at the top, the ramp 6 pixels under it.
QImage RenderPreview(const CurveSettings& settings, int width, int height, QRgb background);

}  // namespace pallux::gamma
