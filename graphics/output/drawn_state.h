// What a page language's stream was last sent of the drawing state, so that the drawing code
// sends a colour, a pattern, a transparency mode or a font selection only when it changes. Each
// language's state holds its own (PDEV::pcl5, PDEV::xl, PDEV::ps); what an entry stands for is
// the language's:
//   PCL5        `brush` the PCL fill (its pattern or shade), `pen` and `fill` the HP-GL/2 pen
//               and fill;
//   PCL XL      `pen` and `fill` the pen and the brush; `brushInvalid` marks the brush as lost to
//               a popped graphics state (a fill is sent again while either mark is set);
//   PostScript  `brush` the current colour.
// A colour entry holds 0x00BBGGRR; a pattern's entry holds its first colour with the top byte
// 0xFF, and `pattern` the bits of the last pattern remembered.
#pragma once

#include <memory>

#include "platform/base/wintypes.h"

namespace pallux::render {

// A font selection last sent (the selected font's whole name is kept in the job's text state).
struct FontSent {
  DWORD valid = 0;
  DWORD size = 0;
  DWORD weight = 0;
  DWORD style = 0;
};

struct DrawnState {
  DWORD pen = 0;
  DWORD penInvalid = 0;  // the pen must be sent again
  DWORD fill = 0;
  DWORD fillInvalid = 0;  // the fill must be sent again
  DWORD brush = 0;
  DWORD brushInvalid = 0;  // the brush colour must be sent again
  std::unique_ptr<BYTE[]> pattern;
  DWORD patternSize = 0;
  // PCL: pattern transparency sent as opaque; PCL XL: the paint transparency mode sent.
  DWORD patternTransparency = 0;
  // PCL: source transparency sent as opaque; PCL XL: the source transparency mode sent.
  DWORD sourceTransparency = 0;
  // A clip was pushed around the output being drawn, to be popped when it is done.
  DWORD clipPushed = 0;
  // The text and the label font last selected.
  FontSent fonts[2];

  // A restore or a reset took the pen, fill and brush the stream was sent.
  void ForgetColors() {
    penInvalid = 1;
    fillInvalid = 1;
    brushInvalid = 1;
  }
  // The printer no longer has the fonts the selections name.
  void ForgetFonts() {
    fonts[0] = FontSent{};
    fonts[1] = FontSent{};
  }
};

}  // namespace pallux::render
