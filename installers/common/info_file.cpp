/*
 * Keeps the printer-disk font and macro lists of a shared INI file in step with this computer's
 * copy in the printer data. Adding, changing or deleting an item goes to the local store first and
 * then to the shared file; after that both change counters go up and SyncFromInfoFile builds the
 * local lists again from the file. CheckCounters compares the two counters before an operation,
 * and a difference refuses the operation and synchronises instead. CurrentSession decides whether
 * shared handling applies and collects the change flags. The rest is a handle-based walk through
 * the keys of an INI section, and the parsers that turn one key and value into a record.
 */
#include "installers/common/info_file.h"

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "installers/common/binding.h"
#include "installers/common/directory.h"
#include "installers/common/files.h"
#include "installers/common/item_values.h"
#include "installers/common/messages.h"
#include "installers/common/res/resource.h"
#include "installers/common/session.h"
#include "installers/common/text.h"
#include "platform/base/lasterror.h"
#include "platform/fs/attributes.h"
#include "platform/fs/file.h"
#include "platform/fs/fileops.h"
#include "platform/fs/path.h"
#include "platform/fs/profile.h"

namespace pallux::installers {
namespace {

constexpr char kFonts[] = "Fonts";
constexpr char kMacros[] = "Macros";
constexpr char kCounter[] = "ChangeCounter";

// The counters of a shared file are read and raised by several computers: a lock file beside
// the information file, held open without sharing, serialises them. A lock that cannot be had
// within a few seconds does not stop the operation.
class InfoFileLock {
 public:
  // The open handle is the lock, not the file's existence: the ".lck" file stays on disk after the
  // handle closes, and OPEN_ALWAYS accepts one that is already there. 500 attempts with 10 ms
  // between them give a wait of about 5 seconds.
  explicit InfoFileLock(const std::string& infoFile) {
    const std::string path = infoFile + ".lck";
    for (int attempt = 0; attempt < 500; ++attempt) {
      handle_ = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
      // A sharing violation means that another holder has the file open, so waiting can help. Any
      // other error, such as a folder without write rights, would not go away, and the constructor
      // returns at once without a lock.
      if (handle_ != INVALID_HANDLE_VALUE || GetLastError() != ERROR_SHARING_VIOLATION) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ~InfoFileLock() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  // A copy would close the same handle a second time, so copying is ruled out.
  InfoFileLock(const InfoFileLock&) = delete;
  InfoFileLock& operator=(const InfoFileLock&) = delete;

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

// A missing key and an empty value both come back as an empty string. Values are cut at 4095
// characters.
std::string readIni(const std::string& file, const char* section, const char* key) {
  std::vector<char> buffer(4096, '\0');
  GetPrivateProfileStringA(section, key, "", buffer.data(), static_cast<DWORD>(buffer.size()),
                           file.c_str());
  return std::string(buffer.data());
}

// The counter of a section: -1 when it is missing or not a number in range.
int readCounter(const std::string& file, const char* section) {
  const std::string text = readIni(file, section, kCounter);
  if (text.empty()) return -1;
  // The accepted range is 0 to 32766, the numbers that the modulo in raiseCounters can produce.
  const int value = ParseInt(text.c_str());
  return value >= 0 && value < kCounterModulo ? value : -1;
}

// Call this after the list itself has been written, so that a computer which sees the new number
// also finds the new list. The lock covers both the reading and the writing of the counter;
// otherwise two computers could read the same number and one raise would be lost.
void raiseCounters(const std::string& file, const char* section, const char* printer, int what) {
  InfoFileLock lock(file);
  const int counter = readCounter(file, section);
  // A missing counter starts from 0 and becomes 1. The last value wraps: 32766 + 1 = 32767, and
  // 32767 % 32767 = 0.
  const int next = ((counter < 0 ? 0 : counter) + 1) % kCounterModulo;
  WritePrivateProfileStringA(section, kCounter, std::to_string(next).c_str(), file.c_str());
  const int disk = GetDiskChangeCounter(printer, what);
  // The local counter is raised from its own value, not copied from the file. A local copy that
  // was behind before this change therefore still differs until SyncFromInfoFile takes over the
  // file's number.
  SetDiskChangeCounter(printer, what, ((disk < 0 ? 0 : disk) + 1) % kCounterModulo);
}

// The key names of a section, in file order.
std::vector<std::string> sectionKeys(const std::string& file, const char* section) {
  // With a null key name the call returns all key names, each ended by a zero: the keys 3 and 12
  // arrive as "3\0" "12\0". The loop steps over each name and its zero, and an empty name ends it.
  std::vector<char> buffer(64 * 1024, '\0');
  const DWORD n = GetPrivateProfileStringA(section, nullptr, "", buffer.data(),
                                           static_cast<DWORD>(buffer.size()), file.c_str());
  std::vector<std::string> keys;
  for (DWORD pos = 0; pos < n && buffer[pos] != '\0';) {
    keys.emplace_back(buffer.data() + pos);
    pos += static_cast<DWORD>(keys.back().size()) + 1;
  }
  return keys;
}

// The shared file of the session's printer when shared handling applies.
bool sharedFile(const char* printer, std::string& file) {
  // Any selector other than 1 means the "Global" path. A path that is stored but whose file is
  // missing makes GetInfoFile show its warning, so callers can leave quietly.
  char path[512] = {};
  if (!GetInfoFile(printer, path, sizeof path, 2)) return false;
  file = path;
  return true;
}

// A folder of that name does not count as a file.
bool fileExists(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// Splits at the first of stops, writing a zero there (as the exported parsers alter the text).
char* cutAt(char*& cursor, const char* stops) {
  // Null means that the text is used up, which is how the parsers notice a missing field. Two
  // separators in a row give an empty field instead, because the cursor still stands on a
  // character.
  if (cursor == nullptr || *cursor == '\0') return nullptr;
  char* start = cursor;
  char* end = start + std::strcspn(start, stops);
  if (*end != '\0') {
    *end = '\0';
    cursor = end + 1;
  } else {
    // The last field leaves the cursor on the terminating zero, so the next call returns null.
    cursor = end;
  }
  return start;
}

// Accepts both the plain id of a list entry and the name of a resident marker: "7" passes
// unchanged, while "PCLFontMem_7" is passed on as "_7". A null key gives -1, which the parsers
// treat as no entry.
int idOfKey(const char* key, const char* markerPrefix) {
  if (key == nullptr) return -1;
  const std::size_t skip = std::strlen(markerPrefix);
  if (std::strstr(key, markerPrefix) != nullptr && std::strlen(key) >= skip) key += skip;
  return ParseIdText(key);
}

// The range is half open: kDiskIdFirst belongs to it, kDiskIdFirst + kIdRange does not.
bool isDiskId(int id) {
  return id >= kDiskIdFirst && id < kDiskIdFirst + kIdRange;
}

// Text of a value with no characters a PJL or escape command could be turned by.
bool isPlainCommandText(std::string_view text) {
  // Without the cast, accented letters could be negative where char is signed and would be refused
  // as control characters. Empty text passes.
  for (char c : text)
    if (static_cast<unsigned char>(c) < 32 || c == '"' || c == ';') return false;
  return true;
}

// After a change: a moved item loses its resident marker; one changed in place keeps it, with
// the new flags in its text, while it is still marked resident.
void keepOrDropMarker(const char* printer, int what, const char* marker, bool sameId, int flags,
                      const std::string& valueText) {
  // This never creates a marker: an item that was not marked resident stays unmarked, whatever its
  // new flags say.
  if (!HasResidentMarker(printer, what, marker)) return;
  if (sameId && (flags & kFlagResident) != 0)
    SetResidentMarker(printer, what, marker, valueText.c_str());
  else
    DeleteResidentMarker(printer, what, marker);
}

}  // namespace

// Returns 0 silently when no path is stored, but with a warning box when a path is stored and its
// file is missing. The output is emptied first, so it is a valid string after either result.
int GetInfoFile(const char* printer, char* out, int room, int which) {
  if (out == nullptr || room <= 0) return 0;
  out[0] = '\0';
  const std::string path = ReadInfoFilePath(printer, which == 1 ? "Local" : "Global");
  if (path.empty()) return 0;
  if (fileExists(path)) {
    CopyField(out, static_cast<std::size_t>(room), path);
  } else {
    ShowMessage(CurrentSession().owner, "Cannot open file: " + path, "Printer Information File",
                kBoxOk | kBoxWarning);
  }
  return out[0] != '\0' ? 1 : 0;
}

// Shared handling applies to printer-disk items of a shared session; other items touch the local
// store alone. In shared mode the final result is that of SyncFromInfoFile, not that of the single
// store operation.
int UpdateInfoFont(const char* printer, const char* secondName, const FontRecord* item,
                   const FontRecord* newRecord, int operation) {
  if (item == nullptr) return 0;
  Session& session = CurrentSession();
  const bool shared = item->type == kTypeDisk && session.shared();
  std::string file;
  if (shared && !sharedFile(printer, file)) return 0;
  auto keyOf = [](const FontRecord& r) {
    return r.type == kTypeCartridge ? "Cartridge" + std::to_string(r.id) : std::to_string(r.id);
  };
  // Builds the text that ParseFontIniEntry reads back: flags 1, metric file a.tfm and font file
  // A.sfp give "1,a.tfm,A.sfp". A cartridge has just its file as value, the form ParseCartIniEntry
  // reads.
  auto valueOf = [](const FontRecord& r) {
    if (r.type == kTypeCartridge) return std::string(FieldText(r.file));
    return Format("%d,%s,%s", r.flags, std::string(FieldText(r.metricFile)).c_str(),
                  std::string(FieldText(r.file)).c_str());
  };
  char marker[32];
  // The marker is named after the old id, so a change that moves the item still finds the marker
  // it had before.
  MakeMarkerName(marker, item->id, kWhatFonts);
  int result = 0;
  switch (operation) {
    case kUpdateResident:
      // Resident state is kept in the host section and not in the shared list, so this operation
      // returns without raising the counters or setting a change flag.
      if (newRecord != nullptr && (newRecord->flags & kFlagResident) != 0)
        return SetResidentMarker(printer, kWhatFonts, marker, valueOf(*newRecord).c_str());
      return DeleteResidentMarker(printer, kWhatFonts, marker);
    case kUpdateAdd: {
      const std::string key = keyOf(*item);
      // StoreFontInfo refuses an id that already has a value. Adding a used id therefore gives 0,
      // and in shared mode leaves the file as it was.
      result =
          StoreFontInfo(printer, key.c_str(), valueOf(*item).c_str(), item->type, item->metricFile);
      if (item->type != kTypeDisk) {
        session.changeFlags |= kChangedFonts;
        return result;
      }
      // The shared list names only what this computer could store.
      if (shared && result != 1) return 0;
      if (shared)
        WritePrivateProfileStringA(kFonts, key.c_str(), valueOf(*item).c_str(), file.c_str());
      break;
    }
    case kUpdateDelete: {
      const std::string key = keyOf(*item);
      result = DeleteFontInfo(printer, key.c_str(), item->type);
      // A null value deletes the key. In shared mode this happens whatever the local deletion
      // returned, so an item missing locally can still be taken off the shared list.
      if (shared) WritePrivateProfileStringA(kFonts, key.c_str(), nullptr, file.c_str());
      if (item->type != kTypeCartridge) DeleteResidentMarker(printer, kWhatFonts, marker);
      break;
    }
    case kUpdateChange: {
      if (newRecord == nullptr) return 0;
      const std::string key = keyOf(*newRecord);
      // Under the same id the new value (its flags) takes the stored one's place.
      const bool sameId = newRecord->id == item->id;
      // A new id goes through StoreFontInfo, which will not overwrite another item that holds it;
      // the same id needs ChangeFontInfo, which replaces the value. The table of names is written
      // out because default arguments do not apply to a call through a function pointer.
      result = (sameId ? ChangeFontInfo : StoreFontInfo)(
          printer, key.c_str(), valueOf(*newRecord).c_str(), newRecord->type, newRecord->metricFile,
          kPclFontNames);
      // The old entry stays until the new one is stored.
      if (shared && result != 1) return 0;
      if (shared)
        WritePrivateProfileStringA(kFonts, key.c_str(), valueOf(*newRecord).c_str(), file.c_str());
      // The old id goes last. A stop between the steps leaves the item under two ids, not under
      // none.
      if (newRecord->id != item->id && result == 1) {
        const std::string oldKey = keyOf(*item);
        DeleteFontInfo(printer, oldKey.c_str(), item->type);
        if (shared) WritePrivateProfileStringA(kFonts, oldKey.c_str(), nullptr, file.c_str());
      }
      keepOrDropMarker(printer, kWhatFonts, marker, sameId, newRecord->flags, valueOf(*newRecord));
      break;
    }
    case kUpdateClearMarker:
      result = DeleteResidentMarker(printer, kWhatFonts, marker);
      break;
    default:
      return 0;
  }
  // List first, counter second, synchronisation last: the synchronisation reads both from the file
  // and makes the local counter equal to the file's.
  if (shared) raiseCounters(file, kFonts, printer, kWhatFonts);
  session.changeFlags |= kChangedFonts;
  return shared ? SyncFromInfoFile(printer) : result;
}

// The same steps as for fonts, with two differences: a macro has no metric file, so its value
// carries the name as second field, and there are no cartridge keys.
int UpdateInfoMacro(const char* printer, const char* secondName, const MacroRecord* item,
                    const MacroRecord* newRecord, int operation) {
  if (item == nullptr) return 0;
  Session& session = CurrentSession();
  const bool shared = item->type == kTypeDisk && session.shared();
  std::string file;
  if (shared && !sharedFile(printer, file)) return 0;
  auto valueOf = [](const MacroRecord& r) {
    return Format("%d,%s,%s", r.flags, std::string(FieldText(r.name)).c_str(),
                  std::string(FieldText(r.file)).c_str());
  };
  char marker[32];
  MakeMarkerName(marker, item->id, kWhatMacros);
  int result = 0;
  switch (operation) {
    case kUpdateResident:
      if (newRecord != nullptr && (newRecord->flags & kFlagResident) != 0)
        return SetResidentMarker(printer, kWhatMacros, marker, valueOf(*newRecord).c_str());
      return DeleteResidentMarker(printer, kWhatMacros, marker);
    case kUpdateAdd: {
      const std::string key = std::to_string(item->id);
      result = StoreMacroInfo(printer, key.c_str(), valueOf(*item).c_str(), item->type);
      if (item->type != kTypeDisk) {
        session.changeFlags |= kChangedMacros;
        return result;
      }
      if (shared && result != 1) return 0;
      if (shared)
        WritePrivateProfileStringA(kMacros, key.c_str(), valueOf(*item).c_str(), file.c_str());
      break;
    }
    case kUpdateDelete: {
      const std::string key = std::to_string(item->id);
      result = DeleteMacroInfo(printer, key.c_str(), item->type);
      if (shared) WritePrivateProfileStringA(kMacros, key.c_str(), nullptr, file.c_str());
      DeleteResidentMarker(printer, kWhatMacros, marker);
      break;
    }
    case kUpdateChange: {
      if (newRecord == nullptr) return 0;
      const std::string key = std::to_string(newRecord->id);
      const bool sameId = newRecord->id == item->id;
      // As with fonts, a move to another id must not overwrite the macro that may hold it, while
      // an unchanged id must replace its own value.
      result = (sameId ? ChangeMacroInfo : StoreMacroInfo)(
          printer, key.c_str(), valueOf(*newRecord).c_str(), newRecord->type);
      if (shared && result != 1) return 0;
      if (shared)
        WritePrivateProfileStringA(kMacros, key.c_str(), valueOf(*newRecord).c_str(), file.c_str());
      if (newRecord->id != item->id && result == 1) {
        const std::string oldKey = std::to_string(item->id);
        DeleteMacroInfo(printer, oldKey.c_str(), item->type);
        if (shared) WritePrivateProfileStringA(kMacros, oldKey.c_str(), nullptr, file.c_str());
      }
      keepOrDropMarker(printer, kWhatMacros, marker, sameId, newRecord->flags, valueOf(*newRecord));
      break;
    }
    case kUpdateClearMarker:
      result = DeleteResidentMarker(printer, kWhatMacros, marker);
      break;
    default:
      return 0;
  }
  if (shared) raiseCounters(file, kMacros, printer, kWhatMacros);
  session.changeFlags |= kChangedMacros;
  return shared ? SyncFromInfoFile(printer) : result;
}

// Returns 1 when there is nothing to mirror and 0 when the session lacks the rights. These tests
// come before the first ClearDiskLists, so an early return leaves the local lists untouched.
int SyncFromInfoFile(const char* printer) {
  const Session& session = CurrentSession();
  if (!session.shared() || !session.writable()) return 1;
  std::string file;
  if (!sharedFile(printer, file)) return 1;
  if (!session.changeRights()) return 0;

  // The lists are replaced, so that items deleted on another computer go here too.
  const std::string diskFolder = DataFolder(DB_FOLDER_FONTS_PCL_DISK);
  EnsureFolder(diskFolder);
  ClearDiskLists(printer, kWhatFonts);
  for (const std::string& key : sectionKeys(file, kFonts)) {
    std::string value = readIni(file, kFonts, key.c_str());
    if (value.empty()) continue;
    FontRecord record{};
    // The parser writes zeros into the text it reads, and the whole value is still needed for
    // storing, so it gets a copy.
    std::string copy = value;
    if (!ParseFontIniEntry(key.c_str(), copy.data(), &record) || !isDiskId(record.id)) continue;
    // The value's metric file name becomes a path on this computer.
    const std::size_t cut = value.find_first_of(", ");
    const std::string rest = cut == std::string::npos ? std::string() : value.substr(cut + 1);
    const std::string metric = rest.substr(0, rest.find_first_of(", "));
    if (!IsBareFileName(metric) || !isPlainCommandText(FieldText(record.file))) continue;
    // A metric file this computer has not copied yet comes from beside the shared file, so that
    // an entry is never dropped for want of it.
    const std::string local = JoinPath(diskFolder, metric);
    // StoreFontInfo reads the metric file from the local folder, so the file must be there first.
    // TRUE refuses to overwrite a file that appeared in the meantime. Joining without a separator
    // relies on FolderOf keeping the trailing one.
    if (GetFileAttributesA(local.c_str()) == INVALID_FILE_ATTRIBUTES)
      CopyFileA((std::string(FolderOf(file)) + metric).c_str(), local.c_str(), TRUE);
    // The key is written anew from the parsed id, so different spellings of one id meet in the
    // same value. Of such duplicates the first is kept, as StoreFontInfo does not replace.
    StoreFontInfo(printer, std::to_string(record.id).c_str(), value.c_str(), kTypeDisk,
                  metric.c_str());
  }
  const int fonts = readCounter(file, kFonts);
  // The counter is taken over after its list, so a mirror that stops halfway does not yet carry
  // the file's new number. A missing counter is stored as 0.
  SetDiskChangeCounter(printer, kWhatFonts, fonts < 0 ? 0 : fonts);

  ClearDiskLists(printer, kWhatMacros);
  for (const std::string& key : sectionKeys(file, kMacros)) {
    std::string value = readIni(file, kMacros, key.c_str());
    if (value.empty()) continue;
    MacroRecord record{};
    std::string copy = value;
    if (!ParseMacroIniEntry(key.c_str(), copy.data(), &record) || !isDiskId(record.id)) continue;
    if (!isPlainCommandText(FieldText(record.name)) || !isPlainCommandText(FieldText(record.file)))
      continue;
    StoreMacroInfo(printer, std::to_string(record.id).c_str(), value.c_str(), kTypeDisk);
  }
  const int macros = readCounter(file, kMacros);
  SetDiskChangeCounter(printer, kWhatMacros, macros < 0 ? 0 : macros);
  return 1;
}

// Unlike the synchronisation, which fetches missing files, this overwrites the local ones and so
// brings in changed metrics. One failed copy makes the result 0, but the remaining files are still
// copied.
int CopyInfoFileMetrics(const char* infoFile) {
  if (infoFile == nullptr) return 0;
  const std::string file = infoFile;
  const std::string from(FolderOf(file));
  const std::string to = DataFolder(DB_FOLDER_FONTS_PCL_DISK);
  if (to.empty() || !EnsureFolder(to)) return 0;
  int ok = 1;
  for (const std::string& key : sectionKeys(file, kFonts)) {
    std::string value = readIni(file, kFonts, key.c_str());
    FontRecord record{};
    if (value.empty() || !ParseFontIniEntry(key.c_str(), value.data(), &record)) continue;
    const std::string metric(FieldText(record.metricFile));
    if (!IsBareFileName(metric)) continue;
    if (!CopyFileA((from + metric).c_str(), JoinPath(to, metric).c_str(), FALSE)) ok = 0;
  }
  return ok;
}

namespace {

// The session's directories, read again after the lists changed.
void reloadDirectories(const char* printer) {
  // A directory the session has not created stays that way; an existing one is created anew and
  // loaded, so that it shows the lists just written.
  if (FontDirectory::exists()) {
    FontDirectory::create();
    FontDirectory::load(printer);
  }
  if (MacroDirectory::exists()) {
    MacroDirectory::create();
    MacroDirectory::load(printer);
  }
}

}  // namespace

int ApplyInfoFileChoice(HWND owner, const char* printer, const char* path) {
  Session& session = CurrentSession();
  const std::string caption = LoadText(IDS_INFO_FILE_CAPTION);
  if (path == nullptr || path[0] == '\0') {
    // With the path cleared, the SyncFromInfoFile call at the end finds no file and returns early,
    // so the lists stay empty.
    ClearInfoFilePath(printer, "Global");
    ClearDiskLists(printer, kWhatFonts);
    ClearDiskLists(printer, kWhatMacros);
    session.infoFile[0] = '\0';
  } else {
    const std::string chosen = std::string(path).substr(0, 255);
    if (fileExists(chosen)) {
      // Opened just to test for read and write access, and closed without a change. The sharing
      // flags let other computers keep the file open meanwhile.
      HANDLE h = CreateFileA(chosen.c_str(), GENERIC_READ | GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
      if (h == INVALID_HANDLE_VALUE) {
        ShowMessage(owner, LoadText(IDS_NO_DISK_RIGHTS), caption, kBoxOk | kBoxWarning);
        return 0;
      }
      CloseHandle(h);
    } else {
      if (!session.changeRights()) {
        ShowMessage(owner, LoadText(IDS_CHOOSE_INFO_FILE), caption, kBoxOk | kBoxWarning);
        return 0;
      }
      if (ShowMessage(owner, Format(LoadText(IDS_CREATE_INFO_FILE).c_str(), chosen.c_str()),
                      caption, kBoxOkCancel | kBoxWarning) != kAnswerOk)
        return 0;
      // CREATE_NEW fails if someone else created the file while the question was on screen, so a
      // list written there is not emptied.
      HANDLE h = CreateFileA(chosen.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
      if (h == INVALID_HANDLE_VALUE) {
        ShowMessage(owner, Format(LoadText(IDS_INFO_FILE_FAILED).c_str(), chosen.c_str()), caption,
                    kBoxOk | kBoxWarning);
        return 0;
      }
      CloseHandle(h);
    }
    char full[MAX_PATH] = {};
    const DWORD n = GetFullPathNameA(chosen.c_str(), sizeof full, full, nullptr);
    // The full path is stored because a relative one would depend on the current folder of a later
    // process. When the buffer is too small the call returns the size it needs, hence the test
    // against sizeof; the path as chosen then serves.
    const std::string stored = n > 0 && n < sizeof full ? std::string(full) : chosen;
    CopyInfoFileMetrics(stored.c_str());
    // Cleared here as well as in the synchronisation, which may return early: items of the
    // previous file must not stay under the new path.
    ClearDiskLists(printer, kWhatFonts);
    ClearDiskLists(printer, kWhatMacros);
    // The path must be stored before the synchronisation, which finds the file through it.
    SetInfoFilePath(printer, "Global", stored.c_str());
    CopyField(session.infoFile, stored);
  }
  SyncFromInfoFile(printer);
  reloadDirectories(printer);
  return 1;
}

int UpdateFromInfoFile(HWND owner, const char* printer, int what) {
  std::string file;
  if (!sharedFile(printer, file)) return 0;
  // The synchronisation copies missing metric files and keeps existing ones, so changed metrics
  // have to be fetched before it.
  if (what == kWhatFonts) CopyInfoFileMetrics(file.c_str());
  const int result = SyncFromInfoFile(printer);
  reloadDirectories(printer);
  ShowMessage(owner, LoadText(IDS_UPDATE_DONE), LoadText(IDS_UPDATE_CAPTION),
              kBoxOk | kBoxInformation);
  return result;
}

int CheckCounters(HWND owner, int what, UINT refusalMessage) {
  Session& session = CurrentSession();
  if (!session.shared()) return 1;
  const char* section = what == kWhatFonts ? kFonts : kMacros;
  const std::string caption = LoadText(what == kWhatFonts ? IDS_PCL_FONTS : IDS_PCL_MACROS);
  std::string file;
  if (!sharedFile(session.printer, file)) return 0;
  const int fileCounter = readCounter(file, section);
  if (fileCounter < 0) {
    ShowMessage(owner, Format(LoadText(IDS_READ_ERROR).c_str(), file.c_str()), caption,
                kBoxWarning);
    return 0;
  }
  const int diskCounter = GetDiskChangeCounter(session.printer, what);
  if (diskCounter < 0) {
    ShowMessage(owner, Format(LoadText(IDS_READ_ERROR).c_str(), kCounter), caption, kBoxWarning);
    return 0;
  }
  // Counters are tested for difference and not for order, since they wrap: after 32766 comes 0.
  // With 12 in the file and 11 here the operation is refused, the local copy is refreshed, and the
  // user can repeat it against the current list.
  if (fileCounter != diskCounter) {
    ShowMessage(owner, LoadText(refusalMessage), caption, kBoxWarning);
    if (what == kWhatFonts) CopyInfoFileMetrics(file.c_str());
    SyncFromInfoFile(session.printer);
    reloadDirectories(session.printer);
    return 0;
  }
  const bool changes =
      refusalMessage == IDS_FONT_CHANGE_REFUSED || refusalMessage == IDS_FONT_DELETE_REFUSED ||
      refusalMessage == IDS_MACRO_DELETE_REFUSED || refusalMessage == IDS_MACRO_CHANGE_REFUSED;
  // For these operations the file must also accept writing. The test opens it and closes it again
  // without touching its content; other refusal messages skip it.
  if (changes) {
    HANDLE h = CreateFileA(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      ShowMessage(owner, LoadText(IDS_NO_INFO_FILE_RIGHTS), caption, kBoxError);
      return 0;
    }
    CloseHandle(h);
  }
  return 1;
}

namespace {

// The state behind the enumeration handle. keys holds zero-ended key names one after the other,
// next is the offset of the following name and room the size of keys. An empty file name selects
// the profile calls that take no file.
struct IniEnumeration {
  char file[256];
  char section[64];
  DWORD next;
  DWORD room;
  std::vector<char> keys;
};

constexpr DWORD kEnumBlock = 2048;
constexpr DWORD kEnumHeader = 256 + 64 + 4 + 4;
constexpr DWORD kEnumSpare = 34;

}  // namespace

// The key names are read once here, while values are read during the walk. The handle belongs to
// the caller, who must give it to EndEnumIniEntries; null means failure.
HANDLE InitEnumIniEntries(const char* file, const char* section) {
  if (section == nullptr) return nullptr;
  auto e = std::make_unique<IniEnumeration>();
  CopyField(e->file, file != nullptr ? std::string_view(file) : std::string_view());
  CopyField(e->section, section);
  // Three null arguments flush the cached copy of the file, so that the reads below see its
  // present content.
  if (file != nullptr) WritePrivateProfileStringA(nullptr, nullptr, nullptr, file);
  DWORD block = kEnumBlock;
  // The first room is 2048 - 328 = 1720 characters, the sixteenth and last 17408 - 328 = 17080.
  for (int grow = 0; grow <= 15; ++grow, block += 1024) {
    e->room = block - kEnumHeader;
    e->keys.assign(e->room, '\0');
    const DWORD n =
        file != nullptr
            ? GetPrivateProfileStringA(section, nullptr, "", e->keys.data(), e->room, file)
            : GetProfileStringA(section, nullptr, "", e->keys.data(), e->room);
    // A cut list returns room - 2, for example 1718 of 1720, and 1718 + 34 exceeds 1720, so the
    // next larger block is tried. In the first round a list of up to 1686 characters is accepted.
    if (n + kEnumSpare <= e->room) {
      e->next = 0;
      return reinterpret_cast<HANDLE>(e.release());
    }
  }
  return nullptr;
}

// Returns 0 at the end of the list or for unusable arguments. The walk has no way back: next moves
// on with each entry delivered.
int EnumIniEntries(HANDLE handle, char* key, int keyRoom, char* value, int valueRoom) {
  if (key != nullptr && keyRoom > 0) key[0] = '\0';
  if (value != nullptr && valueRoom > 0) value[0] = '\0';
  auto* e = reinterpret_cast<IniEnumeration*>(handle);
  if (e == nullptr || key == nullptr || value == nullptr || keyRoom <= 0 || valueRoom <= 0)
    return 0;
  if (e->next >= e->room || e->keys[e->next] == '\0') return 0;
  const char* name = e->keys.data() + e->next;
  const std::size_t length = strnlen(name, e->room - e->next);
  if (e->file[0] != '\0') {
    GetPrivateProfileStringA(e->section, name, "", value, static_cast<DWORD>(valueRoom), e->file);
  } else {
    GetProfileStringA(e->section, name, "", value, static_cast<DWORD>(valueRoom));
  }
  // A key with an empty value still returns 1, but with an empty key text. Callers must go on to
  // the next entry then and not take it for the end.
  if (value[0] != '\0') CopyField(key, static_cast<std::size_t>(keyRoom), name);
  e->next += static_cast<DWORD>(length) + 1;
  return 1;
}

void EndEnumIniEntries(HANDLE handle) {
  delete reinterpret_cast<IniEnumeration*>(handle);
}

// Alters value by writing zeros over its separators. The record is touched after all three fields
// are found, and then id, flags, metricFile and file alone are set, so callers clear the record
// first.
int ParseFontIniEntry(const char* key, char* value, FontRecord* out) {
  if (out == nullptr || value == nullptr) return 0;
  const int id = idOfKey(key, "PCLFontMem");
  if (id < 0) return 0;
  char* cursor = value;
  char* flags = cutAt(cursor, ", ");
  char* metric = cutAt(cursor, ", ");
  // The third field ends at a comma and not at a blank: "5,a.tfm,My Font" gives the file "My
  // Font".
  char* third = cutAt(cursor, ",");
  if (flags == nullptr || metric == nullptr || third == nullptr) return 0;
  out->id = id;
  out->flags = ParseInt(flags);
  CopyField(out->metricFile, FileNameOf(metric));
  CopyField(out->file, third);
  return 1;
}

int ParseMacroIniEntry(const char* key, char* value, MacroRecord* out) {
  if (out == nullptr || value == nullptr) return 0;
  const int id = idOfKey(key, "MacroMem");
  if (id < 0) return 0;
  char* cursor = value;
  char* flags = cutAt(cursor, ", ");
  // A macro name may contain blanks, so it ends at the comma alone, unlike the metric file name of
  // a font.
  char* name = cutAt(cursor, ",");
  char* file = cutAt(cursor, ",");
  if (flags == nullptr || name == nullptr || file == nullptr) return 0;
  out->id = id;
  out->flags = ParseInt(flags);
  CopyField(out->name, name);
  CopyField(out->file, file);
  return 1;
}

// "Cartridge3" gives id 3, with the prefix compared without regard to case. The whole value is the
// file, and its name without folder also serves as the metric file. The value text is not altered.
int ParseCartIniEntry(const char* key, const char* value, FontRecord* out) {
  if (key == nullptr || value == nullptr || out == nullptr) return 0;
  if (strncasecmp(key, "Cartridge", 9) != 0) return 0;
  out->id = ParseInt(key + 9);
  CopyField(out->file, value);
  CopyField(out->metricFile, FileNameOf(FieldText(out->file)));
  return 1;
}

}  // namespace pallux::installers
