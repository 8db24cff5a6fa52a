// The PCL5 stream writers: one operation each, built by the encoder (pcl5_encoder.h) and handed
// to the output writer. They return the output writer's result of their last write (non-zero
// on success), cache nothing and do not check their arguments: the callers (job, page setup,
// page transforms, drawing, images, fonts and text) decide what to send and keep the drawing
// state. HP-GL/2 inside a PCL5 job is in hpgl2.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "graphics/output/output_state.h"
#include "graphics/pcl5/pcl5_state.h"

namespace pallux::render {

// Job: the printer reset; the start of a job without PJL (raster presentation, then the unit
// of measure in dots per inch); the unit of measure alone.
int Pcl5Reset(OutputDevice* dev);
int Pcl5JobStart(OutputDevice* dev, int resolution);
int Pcl5ResetAndLogicalRaster(OutputDevice* dev);
int Pcl5UnitOfMeasure(OutputDevice* dev, int resolution);

// Page setup: the maker's tray map, paper size, paper source, duplex, and the media type or
// colour by name (an alphanumeric id of operation 'd' or 'e').
int Pcl5TrayMapOn(OutputDevice* dev);
int Pcl5PaperSize(OutputDevice* dev, int size);
int Pcl5PaperSource(OutputDevice* dev, int source);
int Pcl5Duplex(OutputDevice* dev, int binding);
// ESC "&n" with the operation byte and the text as its data; the text ends at its first zero.
int Pcl5AlphanumericId(OutputDevice* dev, char operation, std::string_view text);

// Page: orientation (0 to 3), line spacing in rows per inch with the top margin in lines, the
// text length in lines, the registration shift in decipoints, the form feed (uncounted: one the
// printer's page counter skips).
int Pcl5Orientation(OutputDevice* dev, int orientation);
int Pcl5LineSpacingAndTopMargin(OutputDevice* dev, float verticalMotion, int topLines);
int Pcl5TextLength(OutputDevice* dev, int lines);
int Pcl5RegistrationShift(OutputDevice* dev, int left, int top);
int Pcl5FormFeed(OutputDevice* dev, bool uncounted);
// The HP-GL/2 picture frame over the page from the cursor's home: its height in decipoints,
// the input window in hundredths of it, the scaling at `unit` plotter units a dot with y
// growing down, pen 1, transparency off; it ends back in PCL at the pen's position.
int Pcl5PictureFrame(OutputDevice* dev, int heightDecipoints, float unit);
// The drawing modes a replayed page must not inherit: pattern and source transparency
// transparent, raster compression none.
int Pcl5DrawingModesReset(OutputDevice* dev);

// Macros (form overlays): the macro id, a macro control operation, the id by name.
int Pcl5MacroId(OutputDevice* dev, DWORD id);
int Pcl5MacroControl(OutputDevice* dev, DWORD operation);

// HP-GL/2 on and off: entered with its own pen position or at the PCL cursor. The Use forms
// switch only when the state says the stream is in the other mode, and keep the state (1 when
// nothing was to be sent).
int Pcl5EnterHpgl2(OutputDevice* dev);
int Pcl5LeaveHpgl2(OutputDevice* dev);
int Pcl5UseHpgl2(OutputDevice* dev, Pcl5State& state);
int Pcl5UseHpgl2AtCursor(OutputDevice* dev, Pcl5State& state);
int Pcl5UsePcl(OutputDevice* dev, Pcl5State& state);

// Cursor in dots: both coordinates, or one.
int Pcl5Cursor(OutputDevice* dev, int x, int y);
int Pcl5CursorX(OutputDevice* dev, int x);
int Pcl5CursorY(OutputDevice* dev, int y);
// The print direction in degrees (0, 90, 180, 270).
int Pcl5PrintDirection(OutputDevice* dev, unsigned degrees);

// Raster operation, transparency, pixel placement.
int Pcl5Rop(OutputDevice* dev, int rop3);
int Pcl5SourceTransparency(OutputDevice* dev, bool transparent);
int Pcl5PatternOpaque(OutputDevice* dev);
int Pcl5PixelPlacementGrid(OutputDevice* dev);

// Area fill: the rectangle of w by h dots at the cursor with the fill type (0 black, 1 white,
// 5 the current pattern); a pattern selected (kPatternSolidBlack, kPatternWhite,
// kPatternUser); the same made opaque first (pattern transparency 1).
int Pcl5RectangleFill(OutputDevice* dev, int width, int height, int fillType);
int Pcl5SelectPattern(OutputDevice* dev, int pattern);
int Pcl5SelectPatternOpaque(OutputDevice* dev, int pattern);
// A user pattern under `id`: its header (8 bytes, or 12 with the resolution for PCL5E and
// later: `resolution` is then given), then the rows of width bits, 1 black, whole bytes.
int Pcl5DefinePattern(OutputDevice* dev, int id, WORD width, WORD height,
                      std::optional<WORD> resolution, const BYTE* rows, std::size_t rowsSize);

// Raster graphics: the resolution, size and place of an image of width by height dots at x, y,
// started at the cursor; a row (method: the compression method to switch to first, or none);
// the end.
int Pcl5RasterBegin(OutputDevice* dev, int resolution, int width, int height, int x, int y);
int Pcl5RasterRow(OutputDevice* dev, std::optional<int> method, const BYTE* data, int count);
int Pcl5RasterEnd(OutputDevice* dev);

// Fonts: the text-parsing method, the font id for the commands after it, a soft font or disk
// font selected as primary by id, the text path, the built-in font and the deletion of the
// temporary soft fonts, the deletion of one soft font.
int Pcl5TextParsingMethod(OutputDevice* dev, unsigned method);
int Pcl5FontId(OutputDevice* dev, unsigned id);
int Pcl5SelectFontById(OutputDevice* dev, unsigned id);
int Pcl5TextPath(OutputDevice* dev, bool vertical);
int Pcl5DropSoftFonts(OutputDevice* dev);
int Pcl5DeleteSoftFont(OutputDevice* dev, unsigned id);

// A printer font selected by its characteristics: symbol set, spacing (0 fixed, 1
// proportional), the pitch (whole characters per inch or a fraction) and height in points
// (either may be left out), style, stroke weight and typeface.
struct Pcl5FontSpec {
  std::string_view symbolSet;
  int spacing = 1;
  std::optional<int> wholePitch;
  std::optional<float> pitch;
  std::optional<float> height;
  int style = 0;
  int strokeWeight = 0;
  std::string_view typeface;
};
int Pcl5SelectFont(OutputDevice* dev, const Pcl5FontSpec& font);

// Soft-font download: the font header (descriptor bytes as given), and one bitmap character
// (format 4, class 1) under `code`: its rows of (width + 7) / 8 bytes, top row first, spread
// over continuation blocks of whole rows. Offsets, sizes and the advance in dots.
int Pcl5FontHeader(OutputDevice* dev, std::string_view descriptor);
int Pcl5BitmapCharacter(OutputDevice* dev, unsigned code, int left, int top, int width, int height,
                        int advance, const BYTE* rows);

// Text bytes: a control byte (below 0x20, or 0x7F) goes as transparent print data, so that the
// printer prints it instead of obeying it.
int Pcl5Text(OutputDevice* dev, std::string_view bytes);

}  // namespace pallux::render
