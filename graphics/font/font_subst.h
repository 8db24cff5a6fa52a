// The per-job table that replaces a TrueType face by a device font: a built-in list per
// language, or the user's own table kept in the printer data.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/base/wintypes.h"

namespace pallux::render {

struct DeviceFontList;

constexpr std::size_t kFontSubstFaceRoom = 200;  // 199 characters and the terminator
constexpr std::size_t kFontSubstUserLimit = 300;

struct FontSubstEntry {
  char face[kFontSubstFaceRoom] = {};  // TrueType face name, ANSI code page
  std::int32_t deviceFont = -1;        // index in the device font list, -1 none
};

struct FontSubstTable {
  char printerName[260] = {};
  WORD pdl = 0;
  std::unique_ptr<FontSubstEntry[]> entries;
  DWORD count = 0;
};

// Built-in list of a language (TrueType face, device family).
struct FontSubstPair {
  const char* trueTypeFace;
  const char* deviceFamily;
};
struct FontSubstBuiltIn {
  const FontSubstPair* pairs;
  std::size_t count;
};
FontSubstBuiltIn FontSubstBuiltInList(WORD pdl);

// The section of the user's table: "FontSubstitution" and "PS" or "PCL".
const char* FontSubstSection(WORD pdl);

// The built-in list (entries whose device font the list holds), or the user's table when its
// "Accessed" value reads "TRUE" and the built-in list is not forced. Null when memory runs out.
FontSubstTable* FontSubstBuildTable(HANDLE printer, const char* printerName, WORD pdl,
                                    const DeviceFontList* list, int forceBuiltIn);
void FontSubstFreeTable(FontSubstTable* table);

// The device font index of the face (exact comparison), -1 when the table has none.
std::int32_t FontSubstLookup(const char* face, const FontSubstTable* table);

// Adds the user's entries of the section to the table (which has room for kFontSubstUserLimit);
// returns the number added.
DWORD FontSubstLoadUserTable(HANDLE printer, const char* section, const DeviceFontList* list,
                             FontSubstTable* table);

// One user entry: the value name must begin with a digit and the text hold the TrueType face and
// the device family separated by a comma. 1 when the entry was filled.
int FontSubstParseEntry(const char* valueName, const char* text, const DeviceFontList* list,
                        FontSubstEntry* entry);

// The index of the first device font whose family name (in the ANSI code page) equals the name
// without regard to case, -1 when none.
std::int32_t DeviceFontFindByName(const char* name, const DeviceFontList* list);

// Text helpers shared by the font code.
// Compares two ANSI texts without regard to case; a double-byte character compares exactly.
int FontNameCompareNoCase(const char* a, const char* b);

}  // namespace pallux::render
