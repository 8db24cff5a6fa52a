// The installed items of one installer session, held in memory: one font directory (on
// fontvault's FontRecord or t1fontd's PsFontRecord) and one macro directory per library. Records
// are never removed while the directory lives: deleting marks a record's type 0 and every
// reader skips such records. Used only by the session's thread.
#pragma once

#include <string>

#include "installers/common/item_values.h"
#include "installers/common/records.h"

namespace pallux::installers {

// Lookup modes.
constexpr int kFindId = 1;
constexpr int kFindTypeAndMetric = 2;  // macros: type and file
constexpr int kFindTypeAndFace = 4;
constexpr int kFindMacroTypeAndName = 5;
constexpr int kFindMacroName = 6;
constexpr int kFindHostId = 7;
constexpr int kFindTypeAndFileName = 9;
constexpr int kFindExact = 16;

// Directory operations.
constexpr int kOpDelete = 512;
constexpr int kOpChange = 1024;

template <typename Record>
struct FontDirectoryApi {
  static bool exists();
  // Frees the old directory and creates an empty one.
  static bool create();
  static void free();
  // Replaces the record with the same type and file field, else appends.
  static int put(const Record& record);
  // Fills the directory from the printer's settings; the number of records put.
  static int load(const char* printer);
  // Copies the first matching record over the query; 1 found.
  static int find(Record* query, int mode);
  static int update(const Record& record, const Record& newRecord, int operation, int what);
  // 1 when more than one live record has the record's metric file name and type.
  static int countSharedMetric(const Record& record);
  // The lowest free id of the type's range; -1 when the range is full, the type has no range
  // or there is no directory.
  static int newId(int type);
  // Live records in directory order.
  static std::vector<Record> records();
};

using FontDirectory = FontDirectoryApi<FontRecord>;
using PsFontDirectory = FontDirectoryApi<PsFontRecord>;

struct MacroDirectory {
  static bool exists();
  static bool create();
  static void free();
  static int put(const MacroRecord& record);
  static int load(const char* printer);
  static int find(MacroRecord* query, int mode);
  static int update(const MacroRecord& record, const MacroRecord& newRecord, int operation,
                    int what);
  static int newId(int type);
  static std::vector<MacroRecord> records();
};

// InstallFont: a prepared record gets the next id of its type, its metric file goes beside the
// font file (or into the type's metric folder when the file field names no folder), and it is
// put into the directory and stored with the library's item update (operation 256). The
// directory is loaded first when there is none and freed afterwards. 1 when stored.
template <typename Record>
using ItemUpdate = int (*)(const char* printer, const char* secondName, const Record* item,
                           const Record* newRecord, int operation);
int InstallFontRecord(const char* printer, const char* secondName, FontRecord* record,
                      ItemUpdate<FontRecord> update);
int InstallFontRecord(const char* printer, const char* secondName, PsFontRecord* record,
                      ItemUpdate<PsFontRecord> update);

// List and status texts of a record (formats 1 to 6), and the record read back from a list
// text (formats 4 and 5).
std::string MakeFontDescription(const FontRecord& record, int format);
std::string MakeFontDescription(const PsFontRecord& record, int format);
int ParseFontDescription(int format, FontRecord* out, const char* text);
int ParseFontDescription(int format, PsFontRecord* out, const char* text);
std::string MakeMacroDescription(const MacroRecord& record, int format);
int ParseMacroDescription(const char* text, MacroRecord* out, int format);

}  // namespace pallux::installers
