// A text file as printed pages: the text in one font and size, broken into lines that fit the
// printable area (at spaces where it can) and into pages of as many lines as fit.
#pragma once

#include <string>
#include <vector>

#include "platform/gdi/wingdi.h"

namespace pallux::tool {

struct TextJob {
  std::u16string font;  // face name
  int points = 10;      // size
  std::u16string text;  // the whole file
};

using TextPage = std::vector<std::u16string>;

// The pages of the text as the device context lays it out (at least one page). Empty with the
// last error set when the font cannot be made.
std::vector<TextPage> LayOutText(HDC dc, const TextJob& job);

// Draws one page laid out by LayOutText. False (with the last error) when a call fails.
bool DrawTextPage(HDC dc, const TextJob& job, const TextPage& page);

}  // namespace pallux::tool
