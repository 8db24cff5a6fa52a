/*
 * Stores fonts, macros, resident markers, the information file's path and the change counters of a
 * printer. Values go through ValueStore, which after a successful open sends them either to the
 * configuration store, in the section of the printer's model, or to the printer's own data. An
 * item consists of its value, its id in a list text and a count; addItem and removeItem change
 * these together, and ClearDiskLists empties them for the printer's disk. A font value is a text
 * ended by ";" with the bytes of its metric file behind it, which readFontInfo takes apart and
 * rewriteStoredFace edits in place.
 */
#include "installers/common/item_values.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

#include "installers/common/binding.h"
#include "installers/common/files.h"
#include "installers/common/printer_handle.h"
#include "installers/common/text.h"
#include "platform/base/bytes.h"
#include "platform/fs/file.h"
#include "platform/spooler/winspool.h"

namespace pallux::installers {

// Prefixes and folders for one kind of font: the first prefix and folder serve host items, the
// second pair the printer's disk. The functions below take such a table, so that PCL and
// PostScript fonts share their code.
const FontValueNames kPclFontNames{"PCLFont", "PCLFontDisk", DB_FOLDER_FONTS_PCL,
                                   DB_FOLDER_FONTS_PCL_DISK};
const FontValueNames kPsFontNames{"PSFont", "PSFontDisk", DB_FOLDER_FONTS_PS,
                                  DB_FOLDER_FONTS_PS_DISK};

namespace {

// Metric files are small; anything bigger is not one.
constexpr DWORD kMetricFileLimit = 64 * 1024;

// One place for the values of one kind: host values through cfgstore in the host section,
// printer-disk values in the printer's data.
class ValueStore {
 public:
  // host: the store (5 or 6) in the host section; else the printer's data.
  bool open(const char* printer, bool host, DWORD store) {
    // Must succeed before any other member is used. Printer data is written through a handle with
    // full access, while host values need just the right to use the printer. The store number has
    // no meaning for printer data, and callers pass 0 there.
    host_ = host;
    store_ = store;
    if (!CfgBound() || !handle_.open(printer, host ? PRINTER_ACCESS_USE : PRINTER_ALL_ACCESS))
      return false;
    // Host values also need the model's section; without a model name the store counts as not
    // opened.
    return !host || ReadHostSection(handle_.get(), section_);
  }

  bool exists(const std::string& name) {
    // Four bytes are enough to learn whether the value is there: a larger one answers
    // ERROR_MORE_DATA, which also proves that it exists.
    BYTE probe[4];
    DWORD size = sizeof probe;
    DWORD result;
    if (host_) {
      result = Cfg().GetData(handle_.get(), store_, section_.c_str(), name.c_str(), probe, &size);
    } else {
      DWORD type = 0;
      result = GetPrinterDataA(handle_.get(), const_cast<char*>(name.c_str()), &type, probe,
                               sizeof probe, &size);
    }
    return result == ERROR_SUCCESS || result == ERROR_MORE_DATA;
  }

  // Starts with 2048 bytes and grows to the size reported. Up to three rounds are made because the
  // value may grow between two calls. On success the vector has the length of the data; on failure
  // its content means nothing.
  DWORD readBytes(const std::string& name, std::vector<BYTE>& out) {
    out.assign(2048, 0);
    for (int round = 0; round < 3; ++round) {
      DWORD size = static_cast<DWORD>(out.size());
      DWORD result;
      if (host_) {
        result =
            Cfg().GetData(handle_.get(), store_, section_.c_str(), name.c_str(), out.data(), &size);
      } else {
        DWORD type = 0;
        DWORD needed = 0;
        result = GetPrinterDataA(handle_.get(), const_cast<char*>(name.c_str()), &type, out.data(),
                                 static_cast<DWORD>(out.size()), &needed);
        size = needed;
      }
      if (result == ERROR_SUCCESS) {
        out.resize(size < out.size() ? size : out.size());
        return ERROR_SUCCESS;
      }
      // A report of more data that names no larger size would repeat the same call, so it ends the
      // loop.
      if (result != ERROR_MORE_DATA || size <= out.size()) return result;
      out.assign(size, 0);
    }
    return ERROR_MORE_DATA;
  }

  // Text of at most room - 1 characters; ERROR_MORE_DATA when it does not fit.
  DWORD readText(const std::string& name, std::size_t room, std::string& out) {
    std::vector<char> buffer(room, '\0');
    DWORD size = static_cast<DWORD>(room);
    DWORD result;
    if (host_) {
      result = Cfg().GetString(handle_.get(), store_, section_.c_str(), name.c_str(), buffer.data(),
                               &size);
    } else {
      DWORD type = 0;
      DWORD needed = 0;
      result = GetPrinterDataA(handle_.get(), const_cast<char*>(name.c_str()), &type,
                               reinterpret_cast<BYTE*>(buffer.data()), size, &needed);
      // The terminator must fit as well.
      if (result == ERROR_SUCCESS && needed >= room && buffer[room - 1] != '\0')
        result = ERROR_MORE_DATA;
    }
    if (result != ERROR_SUCCESS) return result;
    // Ends the text whatever the store returned. room must be at least 1 for this line.
    buffer[room - 1] = '\0';
    out.assign(buffer.data());
    return ERROR_SUCCESS;
  }

  DWORD readDword(const std::string& name, DWORD& value) {
    if (host_) return Cfg().GetDword(handle_.get(), store_, section_.c_str(), name.c_str(), &value);
    DWORD type = 0;
    DWORD needed = 0;
    DWORD result = GetPrinterDataA(handle_.get(), const_cast<char*>(name.c_str()), &type,
                                   reinterpret_cast<BYTE*>(&value), sizeof value, &needed);
    // A shorter value would fill just a part of the number, so any size other than four bytes
    // counts as invalid.
    if (result == ERROR_SUCCESS && needed != sizeof value) return ERROR_INVALID_DATA;
    return result;
  }

  // The printer calls take non-const pointers, hence the casts here and in the members below.
  DWORD writeBytes(const std::string& name, const std::vector<BYTE>& data) {
    if (host_)
      return Cfg().SetData(handle_.get(), store_, section_.c_str(), name.c_str(), data.data(),
                           static_cast<DWORD>(data.size()));
    return SetPrinterDataA(handle_.get(), const_cast<char*>(name.c_str()), REG_BINARY,
                           const_cast<BYTE*>(data.data()), static_cast<DWORD>(data.size()));
  }

  DWORD writeText(const std::string& name, const std::string& text) {
    if (host_)
      return Cfg().SetString(handle_.get(), store_, section_.c_str(), name.c_str(), text.c_str());
    // The size includes the terminating zero, which belongs to a REG_SZ value.
    return SetPrinterDataA(handle_.get(), const_cast<char*>(name.c_str()), REG_SZ,
                           reinterpret_cast<BYTE*>(const_cast<char*>(text.c_str())),
                           static_cast<DWORD>(text.size() + 1));
  }

  DWORD writeDword(const std::string& name, DWORD value) {
    if (host_) return Cfg().SetDword(handle_.get(), store_, section_.c_str(), name.c_str(), value);
    return SetPrinterDataA(handle_.get(), const_cast<char*>(name.c_str()), REG_DWORD,
                           reinterpret_cast<BYTE*>(&value), sizeof value);
  }

  DWORD remove(const std::string& name) {
    if (host_) return Cfg().DeleteData(handle_.get(), store_, section_.c_str(), name.c_str());
    return DeletePrinterDataA(handle_.get(), const_cast<char*>(name.c_str()));
  }

  HANDLE handle() const { return handle_.get(); }
  const std::string& section() const { return section_; }

 private:
  PrinterHandle handle_;
  bool host_ = true;
  DWORD store_ = 0;
  std::string section_;
};

// Names of one kind of item in one place.
struct ItemNames {
  std::string value;  // value-name prefix with "_" ("PCLFont_", "MacroDisk_", ...)
  std::string list;
  std::string count;
};

// For PCL fonts the host names are "PCLFont_", "PCLFont_List" and "PCLFont_Number", and the disk
// names "PCLFontDisk_", "PCLFontDisk_List" and again "PCLFont_Number". The count keeps the host
// prefix in both cases; the two do not collide because they lie in different stores.
ItemNames fontNames(const FontValueNames& names, bool host) {
  const std::string base = names.hostPrefix;
  if (host) return {base + "_", base + "_List", base + "_Number"};
  return {std::string(names.diskPrefix) + "_", std::string(names.diskPrefix) + "_List",
          base + "_Number"};
}

// Follows the pattern of the fonts, including the shared name of the count.
ItemNames macroNames(bool host) {
  if (host) return {"Macro_", "Macro_List", "Macro_Number"};
  return {"MacroDisk_", "MacroDisk_List", "Macro_Number"};
}

// Adds one value with its id to the list and the count. The list is checked first, so that a
// full or unreadable list is never rewritten; the value goes again when the list cannot be
// written. An existing value stays as it is, unless `replace` asks for the new one in its
// place (list and count are then unchanged).
int addItem(ValueStore& values, const ItemNames& names, const char* idText,
            const std::vector<BYTE>* binary, const std::string* text, bool replace = false) {
  const std::string name = names.value + idText;
  if (values.exists(name)) {
    if (!replace) return 0;
    const DWORD written =
        binary != nullptr ? values.writeBytes(name, *binary) : values.writeText(name, *text);
    return written == ERROR_SUCCESS ? 1 : 0;
  }
  std::string list;
  const DWORD read = values.readText(names.list, kIdListRoom, list);
  if (read != ERROR_SUCCESS) {
    // A list too long for the room refuses the item, since writing back a part of it would lose
    // ids. Another result, such as a list that does not exist yet, starts an empty one.
    if (read == ERROR_MORE_DATA) return 0;
    list.clear();
  }
  // Each id carries its own ";": adding 12 to "3;7;" gives "3;7;12;".
  const std::string newList = list + idText + ";";
  // One character stays free for the terminating zero, so that readText can read the new list back
  // with the same room.
  if (newList.size() > kIdListRoom - 1) return 0;
  const DWORD written =
      binary != nullptr ? values.writeBytes(name, *binary) : values.writeText(name, *text);
  if (written != ERROR_SUCCESS) return 0;
  if (values.writeText(names.list, newList) != ERROR_SUCCESS) {
    // A value without a list entry would be invisible to list readers, yet would make a later
    // attempt to add the same id fail.
    values.remove(name);
    return 0;
  }
  // The count is taken from the list and not raised by one, so an earlier wrong count is put right
  // here. "3;7;12;" gives 3.
  values.writeDword(names.count, static_cast<DWORD>(IdsOfList(newList).size()));
  return 1;
}

// The result tells whether the list was written. A value that is already gone does not stop the
// call, so a leftover list entry can still be removed.
int removeItem(ValueStore& values, const ItemNames& names, const char* idText) {
  values.remove(names.value + idText);
  std::string list;
  if (values.readText(names.list, kIdListRoom, list) != ERROR_SUCCESS) list.clear();
  const std::string newList = RemoveIdFromList(list, idText);
  const DWORD written = values.writeText(names.list, newList);
  // The count follows the list the driver sizes its font list from.
  values.writeDword(names.count, static_cast<DWORD>(IdsOfList(newList).size()));
  return written == ERROR_SUCCESS ? 1 : 0;
}

// Null for anything but fonts and macros, which MakeMarkerName reports as failure.
const char* markerStoreName(int what) {
  return what == kWhatFonts ? "PCLFontMem" : what == kWhatMacros ? "MacroMem" : nullptr;
}

// Markers, like host items, are kept apart by kind; whatever is not fonts goes to the macro store.
DWORD markerStore(int what) {
  return what == kWhatFonts ? DB_STORE_HOST_FONTS : DB_STORE_HOST_MACROS;
}

const char* counterName(int what) {
  return what == kWhatFonts ? "PCLFontDisk_ChangeCounter" : "MacroDisk_ChangeCounter";
}

// Splits "flags,name,third" (flags and name end at "," or blank, the third field at ",").
bool splitValueText(std::string_view text, std::string& flags, std::string& second,
                    std::string& third, bool secondStopsAtBlank) {
  std::size_t pos = 0;
  // Each call takes the text from pos up to the next separator and moves pos behind it. Without a
  // separator pos goes to the end, so the following fields come out empty and the split fails.
  auto field = [&](const char* stops) {
    const std::size_t end = text.find_first_of(stops, pos);
    const std::string_view piece =
        text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
    pos = end == std::string_view::npos ? text.size() : end + 1;
    return std::string(piece);
  };
  flags = field(", ");
  // Metric file names stop at a blank too, macro names do not: "1,My Macro,x.mac" keeps "My
  // Macro". Commas cannot be escaped, and text behind a third comma is dropped.
  second = field(secondStopsAtBlank ? ", " : ",");
  third = field(",");
  return !flags.empty() && !second.empty() && !third.empty();
}

// Reads one stored font into a record. A section selects the host store, a null section the
// printer's data. The value name is the prefix directly followed by the id, so the prefix must
// bring its own "_", as in "PCLFont_" and "7".
template <typename Record>
int readFontInfo(HANDLE printer, const char* section, const char* prefix, const char* idText,
                 Record* out, bool ps) {
  if (out == nullptr || prefix == nullptr || !CfgBound()) return 0;
  const int id = ParseIdText(idText);
  if (id < 0) return 0;
  const std::string name = std::string(prefix) + idText;
  std::vector<BYTE> value(2048);
  if (section != nullptr) {
    DWORD size = static_cast<DWORD>(value.size());
    if (Cfg().GetData(printer, DB_STORE_HOST_FONTS, section, name.c_str(), value.data(), &size) !=
        ERROR_SUCCESS)
      return 0;
    value.resize(size < value.size() ? size : value.size());
  } else {
    DWORD type = 0;
    DWORD needed = 0;
    DWORD result = GetPrinterDataA(printer, const_cast<char*>(name.c_str()), &type, value.data(),
                                   static_cast<DWORD>(value.size()), &needed);
    // The printer reports the size it needs, and the second call uses exactly that.
    if (result == ERROR_MORE_DATA && needed > value.size()) {
      value.assign(needed, 0);
      result = GetPrinterDataA(printer, const_cast<char*>(name.c_str()), &type, value.data(),
                               needed, &needed);
    }
    if (result != ERROR_SUCCESS) return 0;
    value.resize(needed < value.size() ? needed : value.size());
  }
  // The first ";" divides text and record. This works because storeFontInfo refuses a text with a
  // ";" before its end; bytes of the record may have that value, as the search stops earlier.
  const auto semicolon = std::find(value.begin(), value.end(), ';');
  if (semicolon == value.end()) return 0;
  const std::size_t textLength = static_cast<std::size_t>(semicolon - value.begin());
  // The reads below use fixed offsets into the record, so this test has to come before them. The
  // subtraction cannot go below zero, because the ";" lies inside the value.
  if (value.size() - textLength - 1 < kMetricRecordSize) return 0;
  const BYTE* record = value.data() + textLength + 1;
  std::string flags, metric, third;
  if (!splitValueText(std::string_view(reinterpret_cast<const char*>(value.data()), textLength),
                      flags, metric, third, true))
    return 0;

  // Clearing starts after the last check, so a failed read leaves the caller's record as it was.
  // Fields not set below stay zero, among them type, which the caller has to fill in.
  std::memset(out, 0, sizeof *out);
  out->id = id;
  out->flags = ParseInt(flags.c_str());
  CopyField(out->metricFile, FileNameOf(metric));
  CopyField(out->file, third);
  // The face takes at most 32 bytes and may fill them without a terminating zero, hence strnlen.
  CopyField(out->face, std::string_view(reinterpret_cast<const char*>(record) + 10,
                                        strnlen(reinterpret_cast<const char*>(record) + 10, 32)));
  out->pointSize = base::loadLe16(record + 75);
  out->orientation = 0;
  const int weight = base::loadLe16(record + 96);
  // The value is signed: the bytes F4 FF load as 65524 and become -12 through the cast.
  const int slant = static_cast<std::int16_t>(base::loadLe16(record + 94));
  // A weight of 400 is not bold, 401 and above is.
  out->bold = weight > 400 ? 1 : 0;
  // For PostScript fonts any slant other than zero is italic, for PCL fonts just a positive one. A
  // slant of -12 is thus italic in the first case and upright in the second.
  out->italic = ps ? (slant != 0 ? 1 : 0) : (slant > 0 ? 1 : 0);
  out->pitchAndFamily = record[102];
  out->catalogIndex = -1;
  // Decided at compile time, so a record type without a psName field can use the same template.
  if constexpr (std::is_same_v<Record, PsFontRecord>) {
    CopyField(out->psName,
              std::string_view(reinterpret_cast<const char*>(record) + 625,
                               strnlen(reinterpret_cast<const char*>(record) + 625, 64)));
  }
  return 1;
}

// Changes the face and the pitch-and-family byte inside the stored metric record, at the offsets
// readFontInfo reads them from; a change of layout must be made in both. The text before the ";"
// and the length of the value stay the same, so list and count need no update.
template <typename Record>
int rewriteStoredFace(const char* printer, const Record& record, const FontValueNames& names) {
  const bool host = record.type == kTypeHost;
  ValueStore values;
  if (!values.open(printer, host, DB_STORE_HOST_FONTS)) return 0;
  const std::string name = fontNames(names, host).value + std::to_string(record.id);
  std::vector<BYTE> value;
  if (values.readBytes(name, value) != ERROR_SUCCESS) return 0;
  const auto semicolon = std::find(value.begin(), value.end(), ';');
  if (semicolon == value.end()) return 0;
  const std::size_t start = static_cast<std::size_t>(semicolon - value.begin()) + 1;
  if (value.size() - start < kMetricRecordSize) return 0;
  BYTE* stored = value.data() + start;
  // All 32 bytes are cleared first and at most 31 are copied, which removes the rest of a longer
  // old name and leaves a zero at the end. A face of 40 characters keeps its first 31.
  std::memset(stored + 10, 0, 32);
  const std::string_view face = FieldText(record.face);
  std::memcpy(stored + 10, face.data(), face.size() < 31 ? face.size() : 31);
  stored[102] = static_cast<BYTE>(record.pitchAndFamily & 0xFF);
  return values.writeBytes(name, value) == ERROR_SUCCESS ? 1 : 0;
}

}  // namespace

// Host items are stored per model, not per queue: a printer whose ModelName is X uses the section
// "HostInfo\X".
bool ReadHostSection(HANDLE printer, std::string& section) {
  if (!CfgBound()) return false;
  char model[256] = {};
  DWORD size = sizeof model;
  if (Cfg().GetString(printer, DB_STORE_PHD, "General", "ModelName", model, &size) != ERROR_SUCCESS)
    return false;
  model[sizeof model - 1] = '\0';
  // An empty name would give the bare section "HostInfo\", which would belong to no model.
  if (model[0] == '\0') return false;
  section = std::string("HostInfo\\") + model;
  return true;
}

namespace {

// Builds the value "text;" plus metric bytes and adds it. The metric file is read in full before
// the store is opened, so a missing or oversized file leaves value, list and count unchanged.
int storeFontInfo(const char* printer, const char* idText, const char* valueText, int type,
                  const char* metricFile, const FontValueNames& names, bool replace) {
  if (idText == nullptr || valueText == nullptr || metricFile == nullptr) return 0;
  std::string text = valueText;
  // A text may come with or without its final ";": "1,a.tfm,F" and "1,a.tfm,F;" give the same
  // value.
  if (text.empty() || text.back() != ';') text += ';';
  // A ";" inside the text would move the start of the record.
  if (text.find(';') != text.size() - 1) return 0;
  const bool host = type == kTypeHost;
  // The folder follows the type: host fonts read their metric file from the host folder, other
  // types from the printer-disk folder, where it must already be.
  const std::string path =
      JoinPath(DataFolder(host ? names.hostFolder : names.diskFolder), metricFile);
  std::vector<BYTE> record;
  if (path.empty() || !ReadWholeFile(path.c_str(), record, kMetricFileLimit)) return 0;
  ValueStore values;
  if (!values.open(printer, host, DB_STORE_HOST_FONTS)) return 0;
  std::vector<BYTE> value(text.begin(), text.end());
  value.insert(value.end(), record.begin(), record.end());
  return addItem(values, fontNames(names, host), idText, &value, nullptr, replace);
}

// A macro has no binary part, so its text is stored as given, without a ";" at the end.
int storeMacroInfo(const char* printer, const char* idText, const char* valueText, int type,
                   bool replace) {
  if (idText == nullptr || valueText == nullptr) return 0;
  const bool host = type == kTypeHost;
  ValueStore values;
  if (!values.open(printer, host, DB_STORE_HOST_MACROS)) return 0;
  const std::string text = valueText;
  return addItem(values, macroNames(host), idText, nullptr, &text, replace);
}

}  // namespace

// For new items: an id that already has a value gives 0 and is left alone. ChangeFontInfo is the
// variant that replaces.
int StoreFontInfo(const char* printer, const char* idText, const char* valueText, int type,
                  const char* metricFile, const FontValueNames& names) {
  return storeFontInfo(printer, idText, valueText, type, metricFile, names, false);
}

// Also adds the item when the id has no value yet, since the replacement in addItem applies to
// existing values alone.
int ChangeFontInfo(const char* printer, const char* idText, const char* valueText, int type,
                   const char* metricFile, const FontValueNames& names) {
  return storeFontInfo(printer, idText, valueText, type, metricFile, names, true);
}

// The type picks the store and the names, so it must be the type the font was stored with.
int DeleteFontInfo(const char* printer, const char* idText, int type, const FontValueNames& names) {
  if (idText == nullptr) return 0;
  const bool host = type == kTypeHost;
  ValueStore values;
  if (!values.open(printer, host, DB_STORE_HOST_FONTS)) return 0;
  return removeItem(values, fontNames(names, host), idText);
}

int StoreMacroInfo(const char* printer, const char* idText, const char* valueText, int type) {
  return storeMacroInfo(printer, idText, valueText, type, false);
}

int ChangeMacroInfo(const char* printer, const char* idText, const char* valueText, int type) {
  return storeMacroInfo(printer, idText, valueText, type, true);
}

int DeleteMacroInfo(const char* printer, const char* idText, int type) {
  if (idText == nullptr) return 0;
  const bool host = type == kTypeHost;
  ValueStore values;
  if (!values.open(printer, host, DB_STORE_HOST_MACROS)) return 0;
  return removeItem(values, macroNames(host), idText);
}

// "3;7;" gives 3 and 7, and "3;;7;" gives the same, as empty pieces are skipped. In "3;7" the 7
// does not count.
std::vector<std::string> IdsOfList(std::string_view list) {
  std::vector<std::string> ids;
  std::size_t start = 0;
  while (start < list.size()) {
    const std::size_t end = list.find(';', start);
    if (end == std::string_view::npos) break;  // an id counts only with its ";"
    if (end > start) ids.emplace_back(list.substr(start, end - start));
    start = end + 1;
  }
  return ids;
}

// Whole ids are compared, so removing 1 leaves 12 alone, and each occurrence of the id goes.
// Unlike IdsOfList, this keeps a last id without ";" and completes it: "3;7;12" without 7 becomes
// "3;12;".
std::string RemoveIdFromList(std::string_view list, std::string_view idText) {
  std::string out;
  std::size_t start = 0;
  while (start < list.size()) {
    std::size_t end = list.find(';', start);
    if (end == std::string_view::npos) end = list.size();
    const std::string_view piece = list.substr(start, end - start);
    if (!piece.empty() && piece != idText) {
      out.append(piece);
      out += ';';
    }
    start = end + 1;
  }
  return out;
}

// Empties the printer-disk lists alone; host items and the change counter are not touched. For
// fonts it works on the PCL names.
int ClearDiskLists(const char* printer, int what) {
  if (what != kWhatFonts && what != kWhatMacros) return 0;
  ValueStore values;
  if (!values.open(printer, false, 0)) return 0;
  const ItemNames names = what == kWhatFonts ? fontNames(kPclFontNames, false) : macroNames(false);
  std::string list;
  if (values.readText(names.list, kIdListRoom, list) == ERROR_SUCCESS) {
    // The list is the only index of the values, so it is removed after them.
    for (const std::string& id : IdsOfList(list)) values.remove(names.value + id);
    values.remove(names.list);
  }
  return values.writeDword(names.count, 0) == ERROR_SUCCESS ? 1 : 0;
}

// Markers are kept in the host section even for items on the printer's disk, so the store is
// opened as host here and in the two functions below.
int SetResidentMarker(const char* printer, int what, const char* name, const char* text) {
  ValueStore values;
  if (name == nullptr || text == nullptr || !values.open(printer, true, markerStore(what)))
    return 0;
  return values.writeText(name, text) == ERROR_SUCCESS ? 1 : 0;
}

int HasResidentMarker(const char* printer, int what, const char* name) {
  ValueStore values;
  if (name == nullptr || !values.open(printer, true, markerStore(what))) return 0;
  std::string text;
  const DWORD read = values.readText(name, 256, text);
  // A marker text longer than 255 characters does not fit the buffer, but its presence is all that
  // is asked.
  return read == ERROR_SUCCESS || read == ERROR_MORE_DATA ? 1 : 0;
}

int DeleteResidentMarker(const char* printer, int what, const char* name) {
  ValueStore values;
  if (name == nullptr || !values.open(printer, true, markerStore(what))) return 0;
  return values.remove(name) == ERROR_SUCCESS ? 1 : 0;
}

// The path lies in the host store of the macros, though it serves fonts as well. Setting, clearing
// and reading must use the same store.
int SetInfoFilePath(const char* printer, const char* valueName, const char* path) {
  ValueStore values;
  if (valueName == nullptr || path == nullptr || !values.open(printer, true, DB_STORE_HOST_MACROS))
    return 0;
  return values.writeText(valueName, path) == ERROR_SUCCESS ? 1 : 0;
}

int ClearInfoFilePath(const char* printer, const char* valueName) {
  ValueStore values;
  if (valueName == nullptr || !values.open(printer, true, DB_STORE_HOST_MACROS)) return 0;
  return values.remove(valueName) == ERROR_SUCCESS ? 1 : 0;
}

// Reads up to 255 characters. An empty result stands for no path as well as for a failed read, and
// GetInfoFile treats both as nothing configured.
std::string ReadInfoFilePath(const char* printer, const char* valueName) {
  ValueStore values;
  std::string path;
  if (valueName == nullptr || !values.open(printer, true, DB_STORE_HOST_MACROS)) return path;
  if (values.readText(valueName, 256, path) != ERROR_SUCCESS) path.clear();
  return path;
}

int GetDiskChangeCounter(const char* printer, int what) {
  ValueStore values;
  if (!values.open(printer, false, 0)) return -1;
  DWORD value = 0;
  const DWORD read = values.readDword(counterName(what), value);
  // A queue that never had a counter starts at 0. Other failures give -1, so that CheckCounters
  // can tell an unreadable counter from a fresh one.
  if (read == ERROR_FILE_NOT_FOUND) return 0;
  // 0x7FFF is 32767; a larger number cannot come from the counting, which wraps at that value.
  if (read != ERROR_SUCCESS || value > 0x7FFF) return -1;
  return static_cast<int>(value);
}

// The number is stored without a check. Callers turn a missing counter, -1, into 0 beforehand,
// because the cast would make it a huge value that GetDiskChangeCounter refuses.
int SetDiskChangeCounter(const char* printer, int what, int value) {
  ValueStore values;
  if (!values.open(printer, false, 0)) return 0;
  return values.writeDword(counterName(what), static_cast<DWORD>(value)) == ERROR_SUCCESS ? 1 : 0;
}

// The two overloads differ in the record type and in the last argument, which selects the italic
// rule.
int ReadFontInfo(HANDLE printer, const char* section, const char* prefix, const char* idText,
                 FontRecord* out) {
  return readFontInfo(printer, section, prefix, idText, out, false);
}

int ReadFontInfo(HANDLE printer, const char* section, const char* prefix, const char* idText,
                 PsFontRecord* out) {
  return readFontInfo(printer, section, prefix, idText, out, true);
}

// The macro counterpart of readFontInfo: the same choice between section and printer data, but the
// value is text alone. The record is cleared after the split has succeeded, so a failure leaves it
// unchanged.
int ReadMacroInfo(HANDLE printer, const char* section, const char* prefix, const char* idText,
                  MacroRecord* out) {
  if (out == nullptr || prefix == nullptr || !CfgBound()) return 0;
  const int id = ParseIdText(idText);
  if (id < 0) return 0;
  const std::string name = std::string(prefix) + idText;
  char text[1024] = {};
  if (section != nullptr) {
    DWORD size = sizeof text;
    if (Cfg().GetString(printer, DB_STORE_HOST_MACROS, section, name.c_str(), text, &size) !=
        ERROR_SUCCESS)
      return 0;
  } else {
    DWORD type = 0;
    DWORD needed = 0;
    if (GetPrinterDataA(printer, const_cast<char*>(name.c_str()), &type,
                        reinterpret_cast<BYTE*>(text), sizeof text, &needed) != ERROR_SUCCESS)
      return 0;
  }
  // Printer data need not end with a zero, and the split takes the array as a string.
  text[sizeof text - 1] = '\0';
  std::string flags, macroName, file;
  if (!splitValueText(text, flags, macroName, file, false)) return 0;
  std::memset(out, 0, sizeof *out);
  out->id = id;
  out->flags = ParseInt(flags.c_str());
  CopyField(out->name, macroName);
  CopyField(out->file, file);
  return 1;
}

int RewriteStoredFace(const char* printer, const FontRecord& record, const FontValueNames& names) {
  return rewriteStoredFace(printer, record, names);
}

int RewriteStoredFace(const char* printer, const PsFontRecord& record,
                      const FontValueNames& names) {
  return rewriteStoredFace(printer, record, names);
}

// Exchanges the name within the stored text and keeps flags and file: "1,Old,x.mac" with the name
// New becomes "1,New,x.mac". The id stays the same, so list and count are not touched.
int RewriteStoredMacroName(const char* printer, const MacroRecord& record) {
  const bool host = record.type == kTypeHost;
  ValueStore values;
  if (!values.open(printer, host, DB_STORE_HOST_MACROS)) return 0;
  const std::string name = macroNames(host).value + std::to_string(record.id);
  std::string text;
  if (values.readText(name, 512, text) != ERROR_SUCCESS) return 0;
  std::string flags, oldName, file;
  if (!splitValueText(text, flags, oldName, file, false)) return 0;
  const std::string rebuilt = flags + "," + std::string(FieldText(record.name)) + "," + file;
  return values.writeText(name, rebuilt) == ERROR_SUCCESS ? 1 : 0;
}

// Fonts with id 7 give "PCLFontMem_7". The buffer must hold 32 characters; the longest result, 11
// characters of prefix and 11 of number with the terminating zero, takes 23. On failure nothing is
// written.
bool MakeMarkerName(char* out, int id, int what) {
  const char* base = markerStoreName(what);
  if (out == nullptr || base == nullptr) return false;
  std::snprintf(out, 32, "%s_%d", base, id);
  return true;
}

}  // namespace pallux::installers
