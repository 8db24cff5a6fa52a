/*
 * Builds the list of device fonts for a printer and language and keeps it in a linked,
 * process-wide cache. PdevLoadDeviceFonts asks DeviceFontListLoad, which looks up or creates the
 * entry and, for a new one, runs ListBuilder on it. The builder counts the candidates, allocates
 * once, fills the array from the model library and the installed-item values, and hands it over at
 * the end. Cache access goes through lockCache. Callers receive plain pointers to entries the
 * cache owns, so none may be used after DeviceFontListFree deletes its entry.
 */
#include "graphics/font/font_list.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "graphics/core/cfgstore_api.h"
#include "graphics/core/driver_state.h"
#include "graphics/core/pdev.h"
#include "graphics/core/phd_load.h"
#include "graphics/font/font_text.h"
#include "platform/loader/module.h"
#include "platform/loader/resource.h"

namespace pallux::render {
namespace {

// Shared by the raw value, its record and its third field, so whatever is cut out of a value that
// was read also fits its own buffer.
constexpr DWORD kEntryRoom = 2048;
constexpr DWORD kIdListRoom = 1024;
constexpr DWORD kModelNameRoom = 256;
constexpr DWORD kMarkerRoom = 256;
// Model metrics are made at this fixed resolution, whereas installed fonts take the job's print
// quality.
constexpr int kModelFontResolution = 600;

// The process-wide cache, newest first. Guarded by DeviceFontListLock.
DeviceFontList* cacheHead = nullptr;

// Before the driver is enabled there are no locks and no other device context to race with.
std::unique_lock<std::mutex> lockCache() {
  DriverLocks* locks = Locks();
  // An empty lock owns no mutex and releases nothing, so callers need no separate path.
  if (locks == nullptr) return {};
  return std::unique_lock<std::mutex>(locks->DeviceFontListLock);
}

// The name as the cache keeps it (at most 259 characters).
std::string cacheName(const char* printerName) {
  std::string name(printerName);
  // Storing and looking up cut the name alike; otherwise a longer name would never match its own
  // entry and each call would add another.
  if (name.size() > sizeof(DeviceFontList::printerName) - 1)
    name.resize(sizeof(DeviceFontList::printerName) - 1);
  return name;
}

// The caller must already hold the cache lock. A miss adds an empty entry, so a null result means
// a null name or no memory, not an unknown printer.
DeviceFontList* findLocked(const char* printerName, WORD pdl, int* found) {
  if (found != nullptr) *found = 0;
  if (printerName == nullptr) return nullptr;
  const std::string name = cacheName(printerName);
  for (DeviceFontList* list = cacheHead; list != nullptr; list = list->next) {
    // The comparison is exact, case included, and one printer has a separate entry for each
    // language word.
    if (list->pdl == pdl && name == list->printerName) {
      if (found != nullptr) *found = 1;
      return list;
    }
  }
  auto* list = new (std::nothrow) DeviceFontList;
  if (list == nullptr) return nullptr;
  std::memcpy(list->printerName, name.c_str(), name.size() + 1);
  list->pdl = pdl;
  list->next = cacheHead;
  cacheHead = list;
  return list;
}

void copyText(char* to, std::size_t room, std::string_view text) {
  // The room must be at least 1, since room - 1 would wrap around at 0.
  const std::size_t length = std::min(text.size(), room - 1);
  std::memcpy(to, text.data(), length);
  to[length] = '\0';
}

// The ids of an id list: each one counts only with the ";" that follows it.
std::vector<std::string> idsOf(const char* text) {
  std::vector<std::string> ids;
  std::string_view rest(text);
  for (std::size_t end = rest.find(';'); end != std::string_view::npos; end = rest.find(';')) {
    // Empty pieces are dropped: "3;;7;9" yields 3 and 7, the 9 having no semicolon after it.
    if (end != 0) ids.emplace_back(rest.substr(0, end));
    rest.remove_prefix(end + 1);
  }
  return ids;
}

bool readText(const CfgStoreApi& db, HANDLE printer, DWORD store, const char* section,
              const char* key, char* buffer, DWORD room) {
  // Clearing first and ending the last byte with zero leaves a terminated string whatever the
  // store wrote.
  std::memset(buffer, 0, room);
  DWORD size = room;
  if (db.GetString(printer, store, section, key, buffer, &size) != ERROR_SUCCESS) return false;
  buffer[room - 1] = '\0';
  return true;
}

DWORD readCount(const CfgStoreApi& db, HANDLE printer, DWORD store, const char* section,
                const char* key) {
  DWORD value = 0;
  // A missing number counts as no fonts, not as a failure of the build.
  if (db.GetDword(printer, store, section, key, &value) != ERROR_SUCCESS) return 0;
  return value;
}

struct LanguageNames {
  const char* hostPrefix;  // "PCLFont" / "PSFont"
  const char* diskPrefix;  // "PCLFontDisk" / "PSFontDisk"
};

// Fills one list and is used for a single build, because capacity_ and filled_ are never reset.
// The array stays private until everything is in place, so a failed build leaves the list's count
// at 0 and its fonts null.
class ListBuilder {
 public:
  ListBuilder(DeviceFontList& list, HANDLE printer, const ModelDesc& model,
              const DevmodeFull& settings)
      : list_(list), printer_(printer), model_(model), settings_(settings) {}

  bool build() {
    const CfgStoreApi* db = CfgStore();
    if (db == nullptr) return false;
    const WORD pdl = list_.pdl;
    std::vector<const PhdFontRecord*> resident;
    for (std::size_t i = 0; i < model_.fonts.count && i < kModelFontLimit; ++i) {
      const PhdFontRecord& font = model_.fonts[i];
      // An empty face name ends the table, even when the count goes further.
      if (font.face[0] == '\0') break;
      if ((font.languages & pdl) != 0) resident.push_back(&font);
    }
    // The stored counts are added in 64 bits, so that the sum cannot wrap before the range check
    // below.
    std::uint64_t total = resident.size();

    const bool pcl = IsPcl5Family(pdl);
    // Other languages get resident fonts only and never need the model name.
    const bool installed = pcl || IsPostScriptJob(pdl);
    const LanguageNames names =
        pcl ? LanguageNames{"PCLFont", "PCLFontDisk"} : LanguageNames{"PSFont", "PSFontDisk"};
    std::string hostSection;
    if (installed) {
      char modelName[kModelNameRoom];
      // The model name forms the host section, so the build fails without it, before anything is
      // allocated.
      if (!readText(*db, printer_, DB_STORE_PHD, "General", "ModelName", modelName,
                    sizeof modelName))
        return false;
      hostSection = std::string("HostInfo\\") + modelName;
      total += readCount(*db, printer_, DB_STORE_HOST_FONTS, hostSection.c_str(),
                         (std::string(names.hostPrefix) + "_Number").c_str());
      total += readCount(*db, printer_, DB_STORE_PRINTER_FONTS, names.hostPrefix, "Number");
    }
    // No fonts at all is a success: the list stays at count 0 with a null array.
    if (total == 0) return true;
    if (total > 0xFFFFFFFFu) return false;

    // An upper bound, not the final count: entries that cannot be read or have no metrics are
    // skipped later.
    capacity_ = static_cast<DWORD>(total);
    fonts_.reset(new (std::nothrow) DeviceFont[capacity_]);
    if (fonts_ == nullptr) return false;

    if (!addModelFonts(resident)) {
      fonts_.reset();
      return false;
    }
    if (installed) {
      // One buffer serves both lists because idsOf copies the ids out. An unreadable list only
      // leaves its fonts out, unlike a missing model name.
      char idList[kIdListRoom];
      if (readText(*db, printer_, DB_STORE_HOST_FONTS, hostSection.c_str(),
                   (std::string(names.hostPrefix) + "_List").c_str(), idList, sizeof idList))
        addInstalled(idsOf(idList), hostSection.c_str(), names.hostPrefix, pcl, *db);
      if (readText(*db, printer_, DB_STORE_PRINTER_FONTS, names.diskPrefix, "List", idList,
                   sizeof idList))
        addInstalled(idsOf(idList), nullptr, names.diskPrefix, false, *db);
    }
    list_.fonts = std::move(fonts_);
    // Readers must go by count, since the array may have unused slots behind it.
    list_.count = filled_;
    return true;
  }

 private:
  bool addModelFonts(std::vector<const PhdFontRecord*>& resident) {
    // Sorting pointers leaves the model's own table untouched, and the stable sort keeps table
    // order among faces that compare equal.
    std::stable_sort(resident.begin(), resident.end(),
                     [](const PhdFontRecord* a, const PhdFontRecord* b) {
                       return FontNameCompareNoCase(a->face, b->face) < 0;
                     });
    HMODULE library = ModelDllLoad(printer_);
    // This fails the whole build, even when the only fonts counted are installed ones.
    if (library == nullptr) return false;
    for (const PhdFontRecord* font : resident) {
      if (filled_ == capacity_) break;
      HRSRC found = FindResourceA(library, MAKEINTRESOURCEA(font->id),
                                  MAKEINTRESOURCEA(kFontMetricResourceType));
      if (found == nullptr) continue;
      HGLOBAL loaded = LoadResource(library, found);
      // The pointer leads into the loaded library and is valid only until FreeLibrary below.
      const auto* record = static_cast<const BYTE*>(LockResource(loaded));
      // The record is taken without checks, but never read past the resource.
      if (record == nullptr || SizeofResource(library, found) < kFontMetricRecordSize) continue;
      IFIMETRICS* metrics = IfiMetricsNew(record, kModelFontResolution);
      if (metrics == nullptr) continue;
      // A slot is taken only once its metrics exist, so every font below filled_ has a metric
      // block.
      DeviceFont& font0 = fonts_[filled_++];
      font0.kind = kDeviceFontModel;
      font0.residency = kResidencyNotResident;
      font0.metrics.reset(metrics);
    }
    // The loop leaves only by break or by running out, so each successful load is matched by this
    // release.
    FreeLibrary(library);
    return true;
  }

  void addInstalled(const std::vector<std::string>& ids, const char* hostSection,
                    const char* prefix, bool pclHost, const CfgStoreApi& db) {
    // The host section does double duty: it selects the store FontListReadEntry reads, and null
    // marks the fonts as disk fonts.
    const WORD kind = hostSection != nullptr ? kDeviceFontHost : kDeviceFontDisk;
    for (const std::string& id : ids) {
      // The stored counts size the list; ids beyond them are left out.
      if (filled_ == capacity_) return;
      BYTE record[kEntryRoom];
      DWORD length = 0;
      char third[kEntryRoom];
      // An unreadable or malformed entry costs only that font; the rest are still tried.
      if (FontListReadEntry(printer_, hostSection, prefix, id.c_str(), record, sizeof record,
                            &length, third, sizeof third) != 1)
        continue;
      WORD residency = kResidencyNotResident;
      // A font with a marker is kept as resident. One without is dropped when the job flag is set
      // and the bind flag is clear; in the other combinations it stays, marked not resident.
      if (pclHost) {
        if (hasMarker(db, hostSection, id)) {
          residency = kResidencyResident;
        } else if ((settings_.priv.JobFlags & kJobFlagResidentOnly) != 0 &&
                   (settings_.priv.BindFlags & kBindFlagHostFonts) == 0) {
          continue;
        }
      }
      IFIMETRICS* metrics = DeviceFontMetricsLoad(record, length, settings_.pub.dmPrintQuality);
      if (metrics == nullptr) continue;
      DeviceFont& font = fonts_[filled_++];
      font.kind = kind;
      font.residency = residency;
      // The id text is converted to its number, so "12" is stored as 12.
      font.id = static_cast<WORD>(std::atoi(id.c_str()));
      copyText(font.text, sizeof font.text, third);
      font.metrics.reset(metrics);
    }
  }

  bool hasMarker(const CfgStoreApi& db, const char* hostSection, const std::string& id) {
    char marker[kMarkerRoom];
    DWORD size = sizeof marker;
    // Only the existence of the value matters, for example "PCLFontMem_12" for id 12; its text is
    // ignored.
    const std::string name = "PCLFontMem_" + id;
    const DWORD read =
        db.GetString(printer_, DB_STORE_HOST_FONTS, hostSection, name.c_str(), marker, &size);
    // A marker longer than the room still exists.
    return read == ERROR_SUCCESS || read == ERROR_MORE_DATA;
  }

  DeviceFontList& list_;
  HANDLE printer_;
  const ModelDesc& model_;
  const DevmodeFull& settings_;
  std::unique_ptr<DeviceFont[]> fonts_;
  DWORD capacity_ = 0;
  DWORD filled_ = 0;
};

}  // namespace

// Splits a value at its first semicolon into a text header and a binary record. All checks come
// before the first write, so a result of 0 leaves the outputs untouched.
int FontListParseEntry(const BYTE* value, DWORD size, BYTE* record, DWORD recordRoom,
                       DWORD* recordLength, char* third, DWORD thirdSize) {
  if (value == nullptr || record == nullptr || recordLength == nullptr || third == nullptr ||
      thirdSize == 0)
    return 0;
  // The search is bounded by size and needs no terminator. Later semicolons belong to the record,
  // whose bytes are arbitrary.
  const BYTE* semicolon = static_cast<const BYTE*>(std::memchr(value, ';', size));
  if (semicolon == nullptr) return 0;
  const DWORD position = static_cast<DWORD>(semicolon - value);
  // For the 14 bytes "1, abc, def;XY" the semicolon is at 11, leaving a record of 2 bytes. A
  // record of length 0 is accepted.
  const DWORD length = size - position - 1;
  if (length > recordRoom) return 0;

  FieldReader fields(std::string_view(reinterpret_cast<const char*>(value), position));
  const std::string_view flags = fields.next(", ");
  const std::string_view metricFile = fields.next(", ");
  const std::string_view thirdField = fields.next(",");
  // The first two fields must be present but are not passed on.
  if (flags.empty() || metricFile.empty() || thirdField.empty()) return 0;

  std::memcpy(record, semicolon + 1, length);
  *recordLength = length;
  copyText(third, thirdSize, thirdField);
  return 1;
}

int FontListReadEntry(HANDLE printer, const char* hostSection, const char* prefix, const char* id,
                      BYTE* record, DWORD recordRoom, DWORD* recordLength, char* third,
                      DWORD thirdSize) {
  const CfgStoreApi* db = CfgStore();
  if (db == nullptr || prefix == nullptr || id == nullptr) return 0;
  BYTE value[kEntryRoom];
  DWORD size = sizeof value;
  DWORD result;
  if (hostSection != nullptr) {
    // Host values carry prefix and id in one name, such as "PCLFont_12"; printer data uses the
    // prefix as section and the id as key.
    const std::string name = std::string(prefix) + "_" + id;
    result = db->GetData(printer, DB_STORE_HOST_FONTS, hostSection, name.c_str(), value, &size);
  } else {
    result = db->GetData(printer, DB_STORE_PRINTER_FONTS, prefix, id, value, &size);
  }
  if (result != ERROR_SUCCESS || size > sizeof value) return 0;
  return FontListParseEntry(value, size, record, recordRoom, recordLength, third, thirdSize);
}

// The lock covers only the lookup, not later use of the entry. An entry created here counts as
// found in DeviceFontListLoad, which then returns it without building.
DeviceFontList* DeviceFontListFind(const char* printerName, WORD pdl, int* found) {
  auto lock = lockCache();
  return findLocked(printerName, pdl, found);
}

void DeviceFontListFree(const char* printerName, WORD pdl) {
  auto lock = lockCache();
  const std::string name = printerName != nullptr ? cacheName(printerName) : std::string();
  // Walking by the address of the link lets the head and inner entries be removed the same way.
  DeviceFontList** link = &cacheHead;
  while (*link != nullptr) {
    DeviceFontList* list = *link;
    if (printerName == nullptr || (list->pdl == pdl && name == list->printerName)) {
      *link = list->next;
      delete list;  // the fonts and their metric blocks with it
      // Entries are added only after a failed lookup, so a name and word occur at most once and
      // the walk can stop.
      if (printerName != nullptr) return;
    } else {
      link = &list->next;
    }
  }
}

DeviceFontList* DeviceFontListLoad(HANDLE printer, const char* printerName, const ModelDesc* model,
                                   const DevmodeFull* settings) {
  if (printerName == nullptr || model == nullptr || settings == nullptr) return nullptr;
  // The build runs under the cache lock, so that a second context of the same printer never
  // reads a list that is still being filled.
  auto lock = lockCache();
  int found = 0;
  // Calls findLocked, not DeviceFontListFind, because the mutex is already held and std::mutex
  // cannot be locked twice by one thread.
  DeviceFontList* list = findLocked(printerName, settings->priv.PdlWord, &found);
  // A found entry is returned as it is, including the empty one left by a failed build, which is
  // not tried again until it is freed.
  if (list == nullptr || found != 0) return list;
  ListBuilder builder(*list, printer, *model, *settings);
  return builder.build() ? list : nullptr;
}

int PdevLoadDeviceFonts(PDEV* pdev) {
  if (pdev == nullptr) return 0;
  DeviceFontList* list =
      DeviceFontListLoad(pdev->printer, pdev->printerName, pdev->model.get(), &pdev->settings);
  // The context borrows the list from the cache. Both fields are set on failure too, so no earlier
  // list or count lingers.
  pdev->deviceFontList = list;
  pdev->fonts.deviceFontCount = list != nullptr ? list->count : 0;
  return list != nullptr ? 1 : 0;
}

}  // namespace pallux::render
