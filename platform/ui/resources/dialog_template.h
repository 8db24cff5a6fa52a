// Dialog templates as a module's resources hold them: the DIALOG form (DLGTEMPLATE and its
// DLGITEMTEMPLATE records) and the DIALOGEX form (DLGTEMPLATEEX), both read in one place.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/base/wintypes.h"

namespace pallux::ui {

// A field that is absent, a 16-bit ordinal, or a UTF-16 name.
struct NameOrOrdinal {
  bool present = false;
  bool isOrdinal = false;
  WORD ordinal = 0;
  std::u16string name;
};

struct DialogItemTemplate {
  DWORD helpId = 0;
  DWORD style = 0;
  DWORD exStyle = 0;
  short x = 0, y = 0, cx = 0, cy = 0;
  DWORD id = 0;
  NameOrOrdinal windowClass;  // ordinals 0x80 to 0x85 are the system classes
  NameOrOrdinal title;        // an ordinal names a resource (the icon of an icon static)
  std::vector<BYTE> creationData;
};

struct DialogTemplate {
  bool extended = false;
  DWORD helpId = 0;
  DWORD style = 0;
  DWORD exStyle = 0;
  short x = 0, y = 0, cx = 0, cy = 0;
  NameOrOrdinal menu;
  NameOrOrdinal windowClass;
  std::u16string title;
  bool hasFont = false;
  WORD pointSize = 0;
  WORD weight = 0;
  BYTE italic = 0;
  BYTE charSet = 0;
  std::u16string face;
  std::vector<DialogItemTemplate> items;
};

// Reads a template; nullopt with a reason when it is cut short or malformed.
PALLUX_API std::optional<DialogTemplate> parseDialogTemplate(std::span<const BYTE> bytes,
                                                             std::string* error);

// The system class an item ordinal stands for ("BUTTON" for 0x80 ...), empty when none.
PALLUX_API std::u16string systemClassOfOrdinal(WORD ordinal);

}  // namespace pallux::ui
