// Text in a device font under a clip region of many rectangles. The engine clips other text by
// filling its glyphs' outlines; a device font has none there, so the driver clips such text
// itself: with the part of the region around the text as a clip path in PostScript and PCL XL,
// and with that part's bounds in PCL5, whose only clip is a rectangle.
#pragma once

#include "platform/engine/winddi.h"

namespace pallux::render {

struct PDEV;

class TextRegionClip {
 public:
  // Sets up the clip for the string: nothing when the region covers the text's box, nothing
  // either while an escape records a clip path or a banner sheet is under way (the text then
  // goes unclipped, as with a rectangular clip). PostScript and PCL XL push their clip here.
  TextRegionClip(PDEV* pdev, STROBJ* str, FONTOBJ* font, CLIPOBJ* clip);
  // Pops a pushed clip; the restore brings back the colours and font in force before it, so the
  // caches of both are cleared.
  ~TextRegionClip();
  TextRegionClip(const TextRegionClip&) = delete;
  TextRegionClip& operator=(const TextRegionClip&) = delete;

  // No part of the region comes near the text: nothing of it shows.
  bool hidden() const { return hidden_; }
  // The rectangular clip the text's runs take (PCL5), or none.
  CLIPOBJ* runClip() const { return rect_; }

 private:
  PDEV* pdev_;
  bool hidden_ = false;
  bool pushed_ = false;
  CLIPOBJ* rect_ = nullptr;
};

}  // namespace pallux::render
