// The installed-item values: what is installed for a printer, kept in the machine registry
// through cfgstore for host items (section "HostInfo\<model name>") and in the queue's printer
// data for printer-disk items. The graphics driver reads the same values.
//
// Every routine opens the printer itself (use access for host values, full access for printer
// data) and closes it again; results are 1 for success and 0 for failure, and no routine shows
// a message.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "installers/common/records.h"
#include "platform/base/wintypes.h"

namespace pallux::installers {

// What a stored id list may hold, in characters.
constexpr std::size_t kIdListRoom = 1024;
constexpr std::size_t kMetricRecordSize = 689;

// Value names and folders of one kind of font.
struct FontValueNames {
  const char* hostPrefix;  // "PCLFont" / "PSFont"
  const char* diskPrefix;  // "PCLFontDisk" / "PSFontDisk"
  DWORD hostFolder;        // DBFolder of host metric files
  DWORD diskFolder;        // DBFolder of printer-disk metric files
};
extern const FontValueNames kPclFontNames;
extern const FontValueNames kPsFontNames;

// What = 16 fonts, 32 macros.
constexpr int kWhatFonts = 16;
constexpr int kWhatMacros = 32;

// The host section of a printer ("HostInfo\" and its model name); false when unreadable.
bool ReadHostSection(HANDLE printer, std::string& section);

// Adds an item's value under its id to the list and the count; an existing value stays.
int StoreFontInfo(const char* printer, const char* idText, const char* valueText, int type,
                  const char* metricFile, const FontValueNames& names = kPclFontNames);
int DeleteFontInfo(const char* printer, const char* idText, int type,
                   const FontValueNames& names = kPclFontNames);
int StoreMacroInfo(const char* printer, const char* idText, const char* valueText, int type);
// As the Store functions, but a value already stored under the id is replaced by the new one:
// an item changed in place (its flags) keeps its id.
int ChangeFontInfo(const char* printer, const char* idText, const char* valueText, int type,
                   const char* metricFile, const FontValueNames& names = kPclFontNames);
int ChangeMacroInfo(const char* printer, const char* idText, const char* valueText, int type);
int DeleteMacroInfo(const char* printer, const char* idText, int type);

// The list without that id (every other non-empty piece, each followed by ";").
std::string RemoveIdFromList(std::string_view list, std::string_view idText);
// The ids of a list, each with its ";".
std::vector<std::string> IdsOfList(std::string_view list);

int ClearDiskLists(const char* printer, int what);

int SetResidentMarker(const char* printer, int what, const char* name, const char* text);
int HasResidentMarker(const char* printer, int what, const char* name);
int DeleteResidentMarker(const char* printer, int what, const char* name);

int SetInfoFilePath(const char* printer, const char* valueName, const char* path);
int ClearInfoFilePath(const char* printer, const char* valueName);
// The stored path ("Global" or "Local"); empty when none.
std::string ReadInfoFilePath(const char* printer, const char* valueName);

// The printer-data change counter of the shared list: its value, 0 when it was never written,
// -1 when the printer or the value cannot be read.
int GetDiskChangeCounter(const char* printer, int what);
int SetDiskChangeCounter(const char* printer, int what, int value);

// One stored font value into a record: from the host store when a section is given, else from
// the printer's data (printer handle). prefix "PCLFont_", "PCLFontDisk_", "PSFont_" or
// "PSFontDisk_".
int ReadFontInfo(HANDLE printer, const char* section, const char* prefix, const char* idText,
                 FontRecord* out);
int ReadFontInfo(HANDLE printer, const char* section, const char* prefix, const char* idText,
                 PsFontRecord* out);
int ReadMacroInfo(HANDLE printer, const char* section, const char* prefix, const char* idText,
                  MacroRecord* out);

// Writes the record's face and pitch and family into the stored metric record.
int RewriteStoredFace(const char* printer, const FontRecord& record,
                      const FontValueNames& names = kPclFontNames);
int RewriteStoredFace(const char* printer, const PsFontRecord& record,
                      const FontValueNames& names = kPsFontNames);
// Writes the record's name into the stored macro value.
int RewriteStoredMacroName(const char* printer, const MacroRecord& record);

// The marker name "PCLFontMem_<id>" (16) or "MacroMem_<id>" (32); false (out untouched) for
// any other kind.
bool MakeMarkerName(char* out, int id, int what);

}  // namespace pallux::installers
