/*
 * Keeps the installed fonts and macros of one printer in memory, in one list per record type, and
 * answers lookups, id requests and changes from it. A null list means there is no directory: find,
 * put, load and update then return 0 and newId returns -1, so create has to come first. load adds
 * to the list what it reads from the host settings and from the printer's own data, and free drops
 * the list. Changes made here stay in memory; the font install at the end also hands the record to
 * a caller's update function.
 */
#include "installers/common/directory.h"

#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

#include "installers/common/binding.h"
#include "installers/common/messages.h"
#include "installers/common/printer_handle.h"
#include "installers/common/text.h"
#include "platform/fs/fileops.h"

namespace pallux::installers {
namespace {

// Each Record type gets its own static pointer, null until create. It is returned by reference so
// that create and free can replace the list itself.
template <typename Record>
std::unique_ptr<std::vector<Record>>& fontDir() {
  static std::unique_ptr<std::vector<Record>> dir;
  return dir;
}

std::unique_ptr<std::vector<MacroRecord>>& macroDir() {
  static std::unique_ptr<std::vector<MacroRecord>> dir;
  return dir;
}

// Takes both array sizes as parameters, so fields of different lengths can be compared.
template <std::size_t A, std::size_t B>
bool sameText(const char (&a)[A], const char (&b)[B]) {
  return FieldText(a) == FieldText(b);
}

// Tests a listed font r against the query q; an unknown mode matches nothing.
template <typename Record>
bool matches(const Record& r, const Record& q, int mode) {
  switch (mode) {
    case kFindId:
      // The types are not compared: a query of any nonzero type finds the id in records of every
      // type.
      return q.type != 0 && r.id == q.id;
    case kFindTypeAndMetric:
      return r.type == q.type && sameText(r.metricFile, q.metricFile);
    case kFindTypeAndFace:
      return r.type == q.type && sameText(r.face, q.face);
    case kFindHostId:
      return q.type == kTypeHost && r.id == q.id;
    case kFindTypeAndFileName:
      // Folders are left out, so the same file name in two folders counts as a match.
      return r.type == q.type && FileNameOf(FieldText(r.file)) == FileNameOf(FieldText(q.file));
    case kFindExact:
      return r.id == q.id && r.flags == q.flags && r.type == q.type &&
             sameText(r.metricFile, q.metricFile) && sameText(r.file, q.file);
    default:
      return false;
  }
}

// The macro counterpart of matches, with two modes that look at the name instead of the face.
bool macroMatches(const MacroRecord& r, const MacroRecord& q, int mode) {
  switch (mode) {
    case kFindId:
      return q.type != 0 && r.id == q.id;
    case kFindTypeAndMetric:
      // For macros the metric mode compares the file field.
      return r.type == q.type && sameText(r.file, q.file);
    case kFindMacroTypeAndName:
      return r.type == q.type && sameText(r.name, q.name);
    case kFindMacroName:
      // Looks at the name alone, so a host macro can be found by a query for a disk macro.
      return sameText(r.name, q.name);
    case kFindHostId:
      return q.type == kTypeHost && r.id == q.id;
    case kFindTypeAndFileName:
      return r.type == q.type && FileNameOf(FieldText(r.file)) == FileNameOf(FieldText(q.file));
    case kFindExact:
      return r.id == q.id && r.flags == q.flags && r.type == q.type && sameText(r.name, q.name) &&
             sameText(r.file, q.file);
    default:
      return false;
  }
}

// Candidates grow past every id in use until a whole pass changes nothing.
template <typename Record>
int lowestFreeId(const std::vector<Record>& records, int type, bool skipCartridges) {
  int candidate;
  if (type == kTypeHost) {
    candidate = kHostIdFirst;
  } else if (type == kTypeDisk) {
    candidate = kDiskIdFirst;
  } else {
    return -1;
  }
  // The range is half open: end itself is never handed out.
  const int end = candidate + kIdRange;
  bool changed = true;
  while (changed && candidate < end) {
    changed = false;
    // The list is not sorted, so one pass can miss an id. With first id F and records F+1, F in
    // that order, pass one moves the candidate to F+1, pass two to F+2, and pass three changes
    // nothing, so F+2 is returned. Records marked deleted still hold their ids here.
    for (const Record& r : records) {
      if (skipCartridges && r.type == kTypeCartridge) continue;
      if (r.id == candidate) {
        ++candidate;
        changed = true;
      }
    }
  }
  // One pass can step over several ids and go beyond end, hence the test for greater or equal.
  return candidate >= end ? -1 : candidate;
}

// Type and file identify a record: a second one with the same pair overwrites the first, id
// included, and others are appended. The result is 1 both ways, so the counts load returns include
// replacements: two ids naming one file count as 2 but leave one record.
template <typename Record>
int putInto(std::vector<Record>& records, const Record& record) {
  for (Record& r : records) {
    if (r.type != 0 && r.type == record.type && sameText(r.file, record.file)) {
      r = record;
      return 1;
    }
  }
  records.push_back(record);
  return 1;
}

// Directory operations on any record kind: 512 marks every record with the given record's
// delete key deleted; 1024 changes the record with the given id (what: 1 id, 2 the kind's second
// field, 3 flags, 8 id and flags, 16 the whole given record).
template <typename Record, typename SameKey, typename TakeSecond>
int updateIn(std::vector<Record>& records, const Record& record, const Record& newRecord,
             int operation, int what, SameKey sameKey, TakeSecond takeSecond) {
  if (operation == kOpDelete) {
    int marked = 0;
    for (Record& r : records) {
      if (r.type != 0 && r.type == record.type && sameKey(r, record)) {
        // Marked in place, and the loop goes on because several records can share the key. The
        // result only says whether there was one.
        r.type = kTypeDeleted;
        marked = 1;
      }
    }
    return marked;
  }
  if (operation != kOpChange) return 0;
  for (Record& r : records) {
    // Only the id is compared, and the first record that has it is the one changed.
    if (r.type == 0 || r.id != record.id) continue;
    switch (what) {
      case 1:
        r.id = newRecord.id;
        break;
      case 2:
        takeSecond(r, newRecord);
        break;
      case 3:
        r.flags = newRecord.flags;
        break;
      case 8:
        r.id = newRecord.id;
        r.flags = newRecord.flags;
        break;
      case 16:
        // Taken from record, which also served as the search key; newRecord is not read.
        r = record;
        break;
      default:
        break;
    }
    return 1;
  }
  return 0;
}

template <typename Record>
constexpr bool kPs = std::is_same_v<Record, PsFontRecord>;

}  // namespace

template <typename Record>
bool FontDirectoryApi<Record>::exists() {
  return fontDir<Record>() != nullptr;
}

// Replaces an existing list with an empty one, so create followed by load reads everything afresh.
template <typename Record>
bool FontDirectoryApi<Record>::create() {
  fontDir<Record>() = std::make_unique<std::vector<Record>>();
  return true;
}

template <typename Record>
void FontDirectoryApi<Record>::free() {
  fontDir<Record>().reset();
}

template <typename Record>
int FontDirectoryApi<Record>::put(const Record& record) {
  if (!exists()) return 0;
  return putInto(*fontDir<Record>(), record);
}

// Returns how many records were put. 0 can mean an empty printer as well as no directory, unbound
// settings or a printer that can't be opened. The list is not cleared first.
template <typename Record>
int FontDirectoryApi<Record>::load(const char* printer) {
  if (!exists() || !CfgBound()) return 0;
  PrinterHandle handle;
  if (!handle.open(printer, PRINTER_ACCESS_USE)) return 0;
  const FontValueNames& names = kPs<Record> ? kPsFontNames : kPclFontNames;
  int count = 0;
  std::string section;
  if (ReadHostSection(handle.get(), section)) {
    char list[kIdListRoom] = {};
    DWORD size = sizeof list;
    const std::string listName = std::string(names.hostPrefix) + "_List";
    if (Cfg().GetString(handle.get(), DB_STORE_HOST_FONTS, section.c_str(), listName.c_str(), list,
                        &size) == ERROR_SUCCESS) {
      // Ends the text even when the value filled the whole buffer.
      list[sizeof list - 1] = '\0';
      const std::string prefix = std::string(names.hostPrefix) + "_";
      for (const std::string& id : IdsOfList(list)) {
        Record record{};
        // An entry that can't be read is skipped, and the rest still load.
        if (!ReadFontInfo(handle.get(), section.c_str(), prefix.c_str(), id.c_str(), &record))
          continue;
        record.type = kTypeHost;
        // Host flags don't come from the entry: they start at 0, and the resident flag is set only
        // if a marker for this printer exists. PostScript fonts have no such check.
        record.flags = 0;
        if constexpr (!kPs<Record>) {
          char marker[32];
          MakeMarkerName(marker, record.id, kWhatFonts);
          if (HasResidentMarker(printer, kWhatFonts, marker)) record.flags = kFlagResident;
        }
        count += put(record);
      }
    }
  }
  char list[kIdListRoom] = {};
  DWORD type = 0;
  DWORD needed = 0;
  std::string listName = std::string(names.diskPrefix) + "_List";
  // One byte less than the buffer is offered, so the zeroed last byte always ends the text. Any
  // result but success, a list too long for the buffer included, adds no disk fonts.
  if (GetPrinterDataA(handle.get(), listName.data(), &type, reinterpret_cast<BYTE*>(list),
                      sizeof list - 1, &needed) == ERROR_SUCCESS) {
    const std::string prefix = std::string(names.diskPrefix) + "_";
    for (const std::string& id : IdsOfList(list)) {
      Record record{};
      if (!ReadFontInfo(handle.get(), nullptr, prefix.c_str(), id.c_str(), &record)) continue;
      // Unlike host fonts, disk fonts keep the flags that were read. As put compares types, a host
      // and a disk font with the same file stay two records.
      record.type = kTypeDisk;
      count += put(record);
    }
  }
  return count;
}

// The query is both input and output: the first match overwrites it whole, and without a match it
// is left as it was. Callers that still need the query must keep a copy.
template <typename Record>
int FontDirectoryApi<Record>::find(Record* query, int mode) {
  if (!exists() || query == nullptr) return 0;
  for (const Record& r : *fontDir<Record>()) {
    if (r.type == 0) continue;
    if (matches(r, *query, mode)) {
      *query = r;
      return 1;
    }
  }
  return 0;
}

template <typename Record>
int FontDirectoryApi<Record>::update(const Record& record, const Record& newRecord, int operation,
                                     int what) {
  if (!exists()) return 0;
  // Fonts are deleted by metric file, so one delete marks every font of that type that shares it.
  // The second field is the face.
  return updateIn(
      *fontDir<Record>(), record, newRecord, operation, what,
      [](const Record& a, const Record& b) { return sameText(a.metricFile, b.metricFile); },
      [](Record& r, const Record& n) { CopyField(r.face, FieldText(n.face)); });
}

// Answers yes or no, not the number. The record itself is normally in the list and counts once:
// alone it gives n = 1 and 0, with one sharer n = 2 and 1. Ask before the delete, which marks all
// the sharers.
template <typename Record>
int FontDirectoryApi<Record>::countSharedMetric(const Record& record) {
  if (!exists()) return 0;
  int n = 0;
  for (const Record& r : *fontDir<Record>())
    if (r.type != 0 && r.type == record.type && sameText(r.metricFile, record.metricFile)) ++n;
  return n > 1 ? 1 : 0;
}

template <typename Record>
int FontDirectoryApi<Record>::newId(int type) {
  if (!exists()) return -1;
  // Cartridge fonts don't block an id.
  return lowestFreeId(*fontDir<Record>(), type, true);
}

// Returns copies, so changes to them don't reach the directory.
template <typename Record>
std::vector<Record> FontDirectoryApi<Record>::records() {
  std::vector<Record> out;
  if (!exists()) return out;
  for (const Record& r : *fontDir<Record>())
    if (r.type != 0) out.push_back(r);
  return out;
}

// Gives the font an id, brings its metric file next to the font file, lists the record and passes
// it to update. Returns 0 when the record is null, no id is free or the copy fails, otherwise the
// result of update.
template <typename Record>
int installFontRecord(const char* printer, const char* secondName, Record* record,
                      ItemUpdate<Record> update, const FontValueNames& names) {
  using Directory = FontDirectoryApi<Record>;
  if (record == nullptr) return 0;
  // A directory that already exists is used as it stands, without another load.
  if (!Directory::exists()) {
    Directory::create();
    Directory::load(printer);
  }
  const int id = Directory::newId(record->type);
  int result = 0;
  if (id >= 0) {
    record->id = id;
    const std::string metric(FieldText(record->metricFile));
    std::string target(FolderOf(FieldText(record->file)));
    if (target.empty())
      target = DataFolder(record->type == kTypeHost ? names.hostFolder : names.diskFolder) + "\\";
    bool copied = true;
    if (!FolderOf(metric).empty() && FolderOf(metric) != target)
      copied =
          CopyFileA(metric.c_str(), (target + std::string(FileNameOf(metric))).c_str(), FALSE) != 0;
    CopyField(record->metricFile, FileNameOf(metric));
    if (copied) {
      Directory::put(*record);
      result = update(printer, secondName, record, nullptr, 256);
    }
  }
  // Dropped on success and failure alike, so a caller that goes on using the directory must create
  // and load it again.
  Directory::free();
  return result;
}

// The member bodies are in this source file, so other files can link only to the record types
// instantiated here.
template struct FontDirectoryApi<FontRecord>;
template struct FontDirectoryApi<PsFontRecord>;

int InstallFontRecord(const char* printer, const char* secondName, FontRecord* record,
                      ItemUpdate<FontRecord> update) {
  return installFontRecord(printer, secondName, record, update, kPclFontNames);
}

int InstallFontRecord(const char* printer, const char* secondName, PsFontRecord* record,
                      ItemUpdate<PsFontRecord> update) {
  return installFontRecord(printer, secondName, record, update, kPsFontNames);
}

bool MacroDirectory::exists() {
  return macroDir() != nullptr;
}

bool MacroDirectory::create() {
  macroDir() = std::make_unique<std::vector<MacroRecord>>();
  return true;
}

void MacroDirectory::free() {
  macroDir().reset();
}

int MacroDirectory::put(const MacroRecord& record) {
  if (!exists()) return 0;
  return putInto(*macroDir(), record);
}

// Follows the font load with fixed value names; here every host macro is checked for a resident
// marker.
int MacroDirectory::load(const char* printer) {
  if (!exists() || !CfgBound()) return 0;
  PrinterHandle handle;
  if (!handle.open(printer, PRINTER_ACCESS_USE)) return 0;
  int count = 0;
  std::string section;
  if (ReadHostSection(handle.get(), section)) {
    char list[kIdListRoom] = {};
    DWORD size = sizeof list;
    if (Cfg().GetString(handle.get(), DB_STORE_HOST_MACROS, section.c_str(), "Macro_List", list,
                        &size) == ERROR_SUCCESS) {
      list[sizeof list - 1] = '\0';
      for (const std::string& id : IdsOfList(list)) {
        MacroRecord record{};
        if (!ReadMacroInfo(handle.get(), section.c_str(), "Macro_", id.c_str(), &record)) continue;
        record.type = kTypeHost;
        record.flags = 0;
        char marker[32];
        MakeMarkerName(marker, record.id, kWhatMacros);
        if (HasResidentMarker(printer, kWhatMacros, marker)) record.flags = kFlagResident;
        count += put(record);
      }
    }
  }
  char list[kIdListRoom] = {};
  DWORD type = 0;
  DWORD needed = 0;
  // A writable array, because GetPrinterDataA takes the value name as a non-const pointer.
  char listName[] = "MacroDisk_List";
  if (GetPrinterDataA(handle.get(), listName, &type, reinterpret_cast<BYTE*>(list), sizeof list - 1,
                      &needed) == ERROR_SUCCESS) {
    for (const std::string& id : IdsOfList(list)) {
      MacroRecord record{};
      if (!ReadMacroInfo(handle.get(), nullptr, "MacroDisk_", id.c_str(), &record)) continue;
      record.type = kTypeDisk;
      count += put(record);
    }
  }
  return count;
}

int MacroDirectory::find(MacroRecord* query, int mode) {
  if (!exists() || query == nullptr) return 0;
  for (const MacroRecord& r : *macroDir()) {
    if (r.type == 0) continue;
    if (macroMatches(r, *query, mode)) {
      *query = r;
      return 1;
    }
  }
  return 0;
}

int MacroDirectory::update(const MacroRecord& record, const MacroRecord& newRecord, int operation,
                           int what) {
  if (!exists()) return 0;
  // The file is both the delete key and the second field, so changing that field also changes what
  // a later delete matches.
  return updateIn(
      *macroDir(), record, newRecord, operation, what,
      [](const MacroRecord& a, const MacroRecord& b) { return sameText(a.file, b.file); },
      [](MacroRecord& r, const MacroRecord& n) { CopyField(r.file, FieldText(n.file)); });
}

int MacroDirectory::newId(int type) {
  if (!exists()) return -1;
  // Records of every type block an id here, cartridges included.
  return lowestFreeId(*macroDir(), type, false);
}

std::vector<MacroRecord> MacroDirectory::records() {
  std::vector<MacroRecord> out;
  if (!exists()) return out;
  for (const MacroRecord& r : *macroDir())
    if (r.type != 0) out.push_back(r);
  return out;
}

}  // namespace pallux::installers
