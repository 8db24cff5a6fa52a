// What a PCL5 job last told the printer of its modes and drawing state, kept by the device
// context (PDEV::pcl5) so that each is sent only when it changes. The page begin and replay reset
// it where the printer's own state is reset.
#pragma once

#include "graphics/output/drawn_state.h"
#include "platform/base/wintypes.h"

namespace pallux::render {

struct Pcl5State {
  DWORD hpgl2Mode = 0;           // the stream is in HP-GL/2
  DWORD captureHpgl2Mode = 0;    // the mode an overlay capture interrupted, back at its end
  DWORD pixelPlacement = 0;      // PCL5SI: grid-centred pixel placement is in force
  DWORD lastRasterMethod = 255;  // the raster compression method last sent (255: none this page)
  DrawnState drawn;              // the PCL and HP-GL/2 colours, patterns and fonts
};

}  // namespace pallux::render
