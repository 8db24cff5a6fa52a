// The font mapper: picks an installed TrueType/OpenType face for a logical font (face name,
// weight, italic, character set, pitch and family) through fontconfig. Faces the programs name
// that Linux does not ship resolve through fontconfig's metric-compatible aliases ("Arial" to a
// face with Arial's metrics) and through our aliases of the Japanese faces, and keep the name
// the program asked for; anything else falls back to fontconfig's best face under its own name.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/base/wintypes.h"

namespace pallux::fonts {

struct FontRequest {
  std::u16string faceName;  // empty: the pitch and family choose a generic face
  LONG weight = 0;          // 0: normal (400)
  bool italic = false;
  BYTE charSet = 1;         // DEFAULT_CHARSET
  BYTE pitchAndFamily = 0;  // FIXED_PITCH / VARIABLE_PITCH | FF_ROMAN, FF_SWISS, FF_MODERN ...
};

struct MappedFace {
  std::string file;          // the font file
  int index = 0;             // the face's index in the file (collections)
  std::u16string faceName;   // the name asked for when the face stands in for it, else its own
  std::u16string ownFamily;  // the face's own family name
  bool standsIn = false;     // the face is an alias of the name asked for
  LONG weight = 400;         // the face's own weight (100 to 900)
  bool italic = false;       // the face is italic or oblique
  bool fixedPitch = false;
  bool simulateBold = false;    // bold asked for, the face is not
  bool simulateItalic = false;  // italic asked for, the face is not
  bool vertical = false;        // asked for with a leading "@": its vertical-writing form
};

// The face for the request; none only when fontconfig has no scalable face at all. A leading
// "@" (vertical writing) is not part of the face looked up; the name kept is the one asked for,
// and a face standing for another name is named "@" and its own family.
PALLUX_API std::optional<MappedFace> MapFont(const FontRequest& request);

// An installed font family as the font enumeration reports it: its pitch and the scripts it has.
struct FontFamily {
  std::u16string name;
  bool fixedPitch = false;
  bool latin = false;
  bool japanese = false;
  bool simplifiedChinese = false;
  bool traditionalChinese = false;
  bool korean = false;
};

// Every scalable family once, sorted by name. The names programs commonly ask for that stand
// in for an installed face (such as "Arial" or "ＭＳ ゴシック") are listed under those names too,
// with the scripts of the face behind them.
PALLUX_API std::vector<FontFamily> ListFamilies();

}  // namespace pallux::fonts
