// The raw write of the pass-through escapes and the end of a clip path built with the path
// escapes.
#include <climits>
#include <string>

#include "graphics/draw/draw.h"
#include "graphics/output/writer.h"
#include "graphics/passthrough/passthrough.h"
#include "graphics/pclxl/pclxl.h"

namespace pallux::render {

int PassthroughWrite(PDEV* pdev, const void* data, DWORD length) {
  if (pdev == nullptr || data == nullptr || length == 0) return 0;
  // The writer takes an int count: very long data goes in pieces.
  constexpr DWORD kPiece = 1u << 30;
  const auto* bytes = static_cast<const BYTE*>(data);
  for (DWORD done = 0; done < length;) {
    const DWORD piece = length - done < kPiece ? length - done : kPiece;
    if (OutWrite(*pdev, kOutBytes, static_cast<int>(piece), bytes + done) <= 0) return 0;
    done += piece;
  }
  return 1;
}

int EmitClipPathEnd(PDEV* pdev, const void* pen, DWORD brushColor, DWORD flags) {
  if (pdev == nullptr) return 0;
  const WORD pdl = pdev->settings.priv.PdlWord;
  if (IsPcl5Family(pdl)) return 0;

  if (IsPostScriptJob(pdl)) {
    std::string text;
    if ((flags & kClipPathClose) != 0) text += " cp";
    if ((flags & kClipPathWinding) != 0)
      text += " clip";
    else if ((flags & kClipPathEvenOdd) != 0)
      text += " eoclip";
    // A pen strokes the path too, with its width, dashes and the brush's colour.
    if (pen != nullptr) {
      OutWrite(*pdev, kOutText, 0, text.c_str());
      EmitPen(pdev, static_cast<const LINEATTRS*>(pen), 1, brushColor);
      text = " S";
    }
    text += (flags & kClipPathNew) != 0 ? " np\n" : "\n";
    OutWrite(*pdev, kOutText, 0, text.c_str());
    return 1;
  }

  if ((flags & kClipPathClose) != 0) XlCloseSubPath(pdev);
  if ((flags & kClipPathWinding) != 0) {
    XlSetClipMode(pdev, 0);
    XlSetClipIntersect(pdev, 0);
  } else if ((flags & kClipPathEvenOdd) != 0) {
    XlSetClipMode(pdev, 1);
    XlSetClipIntersect(pdev, 0);
  }
  if (pen != nullptr) {
    EmitPen(pdev, static_cast<const LINEATTRS*>(pen), 1, brushColor);
    XlPaintPath(pdev);
  }
  if ((flags & kClipPathNew) != 0) XlNewPath(pdev);
  return 1;
}

}  // namespace pallux::render
