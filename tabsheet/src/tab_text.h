// A tab's text as the preview and printing both draw it: the font it is written in, built in one
// place so that the screen and the paper cannot differ, and its characters one by one for the
// stacked direction.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/base/windef.h"
#include "tabsheet/src/tab_document.h"

namespace pallux::tabsheet {

// The logical font of a tab's text: the tab's face in the character set the font list recorded
// for it (`listedCharset`), weight, italic and underline from the tab, and the escapement of its
// direction (2700 a quarter turn, 900 three quarters, 0 stacked). Only the height differs between
// the preview and the paper, so the caller gives it. A face the list does not have
// (`listedCharset` empty) is replaced in the tab by the gothic default, in Shift-JIS.
LOGFONTA TabLogFont(CTabItem& tab, LONG height, std::optional<BYTE> listedCharset);

// The preview's height: the cell height, 0.6 of the point size for the A4 tab paper and 0.7 for
// any other paper, in pixels.
LONG PreviewFontHeight(const CTabItem& tab, int paper);

// The printed height in the page's hundredths of an inch (a character height, so negative) from
// the printer's vertical resolution in pixels per inch, its page height in pixels and in
// millimetres. A device that reports no height in millimetres has its pixels at its resolution.
LONG PrintFontHeight(const CTabItem& tab, int pixelsPerInch, int pageHeight, int pageHeightMm);

// Splits Shift-JIS text into its characters (a lead byte starts a two-byte character).
std::vector<std::string> splitCharacters(const std::string& text);

// Moves a rectangle.
void moveRect(RECT& r, int dx, int dy);

}  // namespace pallux::tabsheet
