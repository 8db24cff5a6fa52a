/*
 * Implements the Windows registry calls on the reg_keys and reg_values tables. The A and W
 * functions at the end turn names and text data to and from the stored ANSI form and share the
 * operations above them. An operation resolves the HKEY with lookupHandle and then, inside a store
 * transaction, calls checkKey, which confirms the key and fills in its row id; the id must not be
 * used before that. Access rights are those the handle was opened with and are kept in a
 * process-wide handle table. A path cache lets RegCreateKeyEx return a handle without looking the
 * path up, and checkKey settles such a handle at its first use.
 */
#include "platform/store/registry.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/base/handle_table.h"
#include "platform/store/database.h"
#include "platform/store/typed_value.h"

namespace {

using pallux::store::Session;

// Returned by splitPath for a path with an empty level.
constexpr LSTATUS kErrorBadPathname = 161;
// The predefined handles stand for the hive rows in order: 0x80000002 - 0x80000000 + 1 is 3, the
// row of HKEY_LOCAL_MACHINE.
constexpr std::uint32_t kPredefinedFirst = 0x80000000u;
constexpr std::uint32_t kPredefinedLast = 0x80000002u;

// A key opened from the path cache names the row it named when the path was last resolved;
// the first transaction that uses it resolves the path again (`pending`), so a key deleted or
// re-created since, by any process, is seen. Its id is read and written under the store's lock.
struct KeyObject {
  // For a handle from the cache this is only the last known row until `pending` is empty.
  std::int64_t id;
  // Already normalized to plain key rights, and fixed for the life of the handle.
  REGSAM access;
  // The store generation when the handle was made. Row ids mean nothing in another database, so
  // checkKey refuses a handle whose number differs.
  std::uint64_t generation;
  // The levels still to be confirmed. Empty means that `id` is the row to use.
  std::vector<std::string> pending;
  // The hive row, 1 to 3, that `pending` starts from.
  std::int64_t pendingFrom = 0;
  // The path cache entry to refresh when the path is resolved again.
  std::string cacheKey;
  pallux::store::ChangeStamp verifiedAt;  // when the cache entry was last checked
};

// Registry handles come from a range of their own, below the predefined keys.
pallux::base::HandleTable<KeyObject>& keyTable() {
  static pallux::base::HandleTable<KeyObject> table(0x00000100u);
  return table;
}

std::atomic<bool> gClassesRootWritable{true};

// A resolved key handle: the row it names and the rights it was opened with.
struct OpenKey {
  // For an ordinary handle this stays 0 until checkKey fills it in; no key has row 0, which is
  // only the parent of the hive roots.
  std::int64_t id = 0;
  REGSAM access = 0;
  bool predefined = false;
  std::uint64_t generation = 0;
  // Null for a predefined key.
  std::shared_ptr<KeyObject> object;
};

// Needs no database access, so it can run before a transaction. It finds out what the handle is,
// not whether its key still exists.
std::optional<OpenKey> lookupHandle(HKEY key) {
  auto value = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(key));
  // The cast above keeps only the low 32 bits, so a larger value has to be refused here or it
  // could match another handle.
  if (reinterpret_cast<std::uintptr_t>(key) > 0xFFFFFFFFu) return std::nullopt;
  if (value >= kPredefinedFirst && value <= kPredefinedLast)
    return OpenKey{static_cast<std::int64_t>(value - kPredefinedFirst + 1), KEY_ALL_ACCESS, true, 0,
                   nullptr};
  auto object = keyTable().get(value);
  if (!object) return std::nullopt;
  // The shared pointer keeps the object alive for this operation even if another thread closes the
  // handle meanwhile.
  return OpenKey{0, object->access, false, object->generation, object};
}

std::optional<std::int64_t> findPath(Session& s, std::int64_t from,
                                     const std::vector<std::string>& parts);

// Paths below the hive roots resolved before, by database generation, hive and path (ASCII
// case folded, as the store compares names), with the database's change stamp when each was
// last resolved. An entry only spares the lookup at open time: the handle's first transaction
// resolves the path again unless nothing was committed since.
class PathCache {
 public:
  struct Entry {
    std::int64_t id = 0;
    pallux::store::ChangeStamp verifiedAt;
  };
  // With generation 2, hive row 3 and the levels Software and ABC the key is "2|3\software\abc". A
  // level cannot contain a backslash, so different paths cannot give the same key, and the
  // generation keeps entries of an earlier database from matching.
  static std::string keyOf(std::int64_t from, const std::vector<std::string>& parts) {
    std::string key = std::to_string(pallux::store::generation()) + "|" + std::to_string(from);
    for (const auto& part : parts) {
      key += '\\';
      for (char c : part) key += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return key;
  }
  std::optional<Entry> find(const std::string& key) {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(key);
    if (it == entries_.end()) return std::nullopt;
    return it->second;
  }
  void keep(const std::string& key, Entry entry) {
    std::lock_guard lock(mutex_);
    // When full, the cache is emptied as a whole. That costs only new lookups, as an entry is
    // never the sole record of a key.
    if (entries_.size() >= 1024) entries_.clear();
    entries_[key] = entry;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
  }

 private:
  std::mutex mutex_;
  std::unordered_map<std::string, Entry> entries_;
};

PathCache& pathCache() {
  // Never deleted, so a registry call made while static objects are being destroyed at exit still
  // finds it.
  static PathCache* cache = new PathCache;  // used until the process ends
  return *cache;
}

// Checks, inside a transaction, that the handle still names a key of this database.
LSTATUS checkKey(Session& s, OpenKey& key) {
  // The hive rows are made with the schema and lookupHandle has set the id, so there is nothing to
  // look up.
  if (key.predefined) return ERROR_SUCCESS;
  // Inside a transaction generation() only returns the number and cannot reopen the database.
  if (key.generation != pallux::store::generation()) return ERROR_INVALID_HANDLE;
  KeyObject& object = *key.object;
  // First use of a handle from the cache.
  if (!object.pending.empty()) {
    const pallux::store::ChangeStamp now = s.changeStamp();
    // A negative data version means the entry has no usable stamp, as after the create that made
    // the key. If the stamps are equal, nothing was committed since the path was resolved, and the
    // cached id still holds.
    if (now.dataVersion < 0 || !(now == object.verifiedAt)) {
      auto found = findPath(s, object.pendingFrom, object.pending);
      // `pending` is left as it is, so a later call looks again and finds the key if it has been
      // created anew.
      if (!found) return ERROR_KEY_DELETED;
      // A key deleted and created again has a new row, so the id may differ from the cached one.
      // Keeping it with the present stamp spares the next open of this path the same work.
      object.id = *found;
      pathCache().keep(object.cacheKey, {object.id, now});
    }
    // From here on the handle follows the row id and no longer the path.
    object.pending.clear();
    key.id = object.id;
    return ERROR_SUCCESS;
  }
  key.id = object.id;
  // The row can have gone since the last call, deleted through another handle or by another
  // process.
  auto st = s.prepare("SELECT 1 FROM reg_keys WHERE id = ?");
  st.bind(1, key.id);
  return st.step() ? ERROR_SUCCESS : ERROR_KEY_DELETED;
}

// The generic rights are widened to key rights and the last mask drops whatever is not a key
// right: GENERIC_READ | KEY_SET_VALUE becomes KEY_READ | KEY_SET_VALUE. The two WOW64 flags are
// dropped, as there is one view of the registry.
REGSAM normalizeAccess(REGSAM desired) {
  REGSAM access = desired & ~(KEY_WOW64_32KEY | KEY_WOW64_64KEY);
  if (access & (GENERIC_ALL | MAXIMUM_ALLOWED)) access |= KEY_ALL_ACCESS;
  if (access & GENERIC_READ) access |= KEY_READ;
  if (access & GENERIC_WRITE) access |= KEY_WRITE;
  if (access & GENERIC_EXECUTE) access |= KEY_EXECUTE;
  return access & KEY_ALL_ACCESS;
}

// Splits "a\b\c" into its levels. One trailing backslash is allowed (base keys are written
// with one); a leading one or an empty level is a bad path.
LSTATUS splitPath(std::string_view path, std::vector<std::string>& parts) {
  parts.clear();
  // No levels means the key itself, which callers rely on.
  if (path.empty()) return ERROR_SUCCESS;
  // Only one backslash is removed: "a\b\" gives a and b, while "a\\" still ends in an empty level
  // and is refused in the loop.
  if (path.back() == '\\') path.remove_suffix(1);
  // Catches a lone backslash, now empty, as well as a leading one.
  if (path.empty() || path.front() == '\\') return kErrorBadPathname;
  std::size_t start = 0;
  while (true) {
    std::size_t end = path.find('\\', start);
    std::string_view part = path.substr(start, end == std::string_view::npos ? end : end - start);
    if (part.empty()) return kErrorBadPathname;
    parts.emplace_back(part);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return ERROR_SUCCESS;
}

// The name column ignores ASCII case and is unique below its parent, so at most one row matches.
// The statement ends on return, which lets findPath run the same SQL for the next level.
std::optional<std::int64_t> findChild(Session& s, std::int64_t parent, const std::string& name) {
  auto st = s.prepare("SELECT id FROM reg_keys WHERE parent = ? AND name = ?");
  st.bind(1, parent).bind(2, name);
  if (!st.step()) return std::nullopt;
  return st.integer(0);
}

// Follows the levels from a key; the id of the last one, or nullopt when one is missing.
std::optional<std::int64_t> findPath(Session& s, std::int64_t from,
                                     const std::vector<std::string>& parts) {
  // With no levels the result is `from` itself, without a query, so the caller must have checked
  // that key.
  std::int64_t id = from;
  for (const auto& part : parts) {
    auto child = findChild(s, id, part);
    if (!child) return std::nullopt;
    id = *child;
  }
  return id;
}

// For an id just found in a transaction: nothing is pending, and a deletion since then is caught
// by checkKey's row test.
HKEY addHandle(std::int64_t id, REGSAM access) {
  auto value = keyTable().add(std::make_shared<KeyObject>(
      KeyObject{id, access, pallux::store::generation(), {}, 0, {}, {}}));
  return reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(value));
}

// A key below a hive root whose path resolved before: a handle checked at first use. Only
// RegCreateKeyEx opens keys this way (the settings store opens every key so): a key another
// process deleted since shows as deleted at first use, as if deleted just after the create.
// RegOpenKeyEx always looks, as it must say at once when a key is missing.
HKEY openCached(const OpenKey& parent, const std::vector<std::string>& parts, REGSAM access,
                std::string* cacheKey) {
  // Only a hive root has a fixed place, so only paths below one are cached. `cacheKey` then stays
  // empty, which tells createKey not to keep the result either.
  if (!parent.predefined || parts.empty()) return nullptr;
  *cacheKey = PathCache::keyOf(parent.id, parts);
  auto entry = pathCache().find(*cacheKey);
  // `cacheKey` is filled by now, so createKey can store the path once it has resolved it.
  if (!entry) return nullptr;
  auto value = keyTable().add(
      std::make_shared<KeyObject>(KeyObject{entry->id, access, pallux::store::generation(), parts,
                                            parent.id, *cacheKey, entry->verifiedAt}));
  return reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(value));
}

// Null becomes the empty name, which is the key's default value. Callers for which null is an
// error must test for it first.
std::string nameFromWide(LPCWSTR name) {
  if (name == nullptr) return {};
  return pallux::base::wideToAnsi(std::u16string_view(name, pallux::base::wideLength(name)));
}

// ---- the operations, on ANSI names; `wide` selects the W view of text data ----

LSTATUS createKey(HKEY key, const char* subKey, REGSAM desired, PHKEY result, LPDWORD disposition) {
  if (result == nullptr || subKey == nullptr) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  auto parent = lookupHandle(key);
  if (!parent) return ERROR_INVALID_HANDLE;
  // Tested before the cache, so while the flag is off this call refuses even existing keys through
  // HKEY_CLASSES_ROOT; openKey is not affected.
  if (key == HKEY_CLASSES_ROOT && !gClassesRootWritable.load()) return ERROR_ACCESS_DENIED;
  std::vector<std::string> parts;
  if (LSTATUS rc = splitPath(subKey, parts); rc != ERROR_SUCCESS) return rc;
  REGSAM access = normalizeAccess(desired);
  std::string cacheKey;
  if (HKEY cached = openCached(*parent, parts, access, &cacheKey)) {
    *result = cached;
    // The path existed when it was last resolved, so the key counts as opened and not as created.
    if (disposition != nullptr) *disposition = REG_OPENED_EXISTING_KEY;
    return ERROR_SUCCESS;
  }

  // Most calls open a key that exists: try that without taking the write lock.
  std::optional<std::int64_t> found;
  pallux::store::ChangeStamp stamp;
  LSTATUS rc = pallux::store::read([&](Session& s) -> DWORD {
    if (LSTATUS c = checkKey(s, *parent); c != ERROR_SUCCESS) return c;
    found = findPath(s, parent->id, parts);
    // Taken in the transaction that resolved the path, so the stamp and the id describe the same
    // snapshot.
    if (!cacheKey.empty()) stamp = s.changeStamp();
    return ERROR_SUCCESS;
  });
  if (rc != ERROR_SUCCESS) return rc;
  bool created = false;
  // Another process can create or delete keys between the two transactions, so the write checks
  // the handle and looks for each level again.
  if (!found) {
    rc = pallux::store::write([&](Session& s) -> DWORD {
      // The body may have run before and been rolled back, so the flag must start afresh.
      created = false;
      if (LSTATUS c = checkKey(s, *parent); c != ERROR_SUCCESS) return c;
      std::int64_t id = parent->id;
      for (const auto& part : parts) {
        if (auto child = findChild(s, id, part)) {
          id = *child;
          continue;
        }
        // Only the first missing level needs the right. For "a\b\c" with a present, creating b
        // tests it, and c goes below a key this call has just made.
        if (!created && !(parent->access & KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
        auto st = s.prepare("INSERT INTO reg_keys(parent, name) VALUES(?, ?)");
        st.bind(1, id).bind(2, part).run();
        // The new row becomes the parent of the next level.
        id = s.lastInsertId();
        created = true;
      }
      found = id;
      stamp = {};  // unknown after this write's own commit: checked at first use
      return ERROR_SUCCESS;
    });
    if (rc != ERROR_SUCCESS) return rc;
  }
  // Kept only after the transaction has succeeded, so a rolled back row never gets into the cache.
  if (!cacheKey.empty()) pathCache().keep(cacheKey, {*found, stamp});
  *result = addHandle(*found, access);
  // `created` is also false when another process made the whole path between the read and the
  // write.
  if (disposition != nullptr)
    *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  return ERROR_SUCCESS;
}

// A null or empty subKey gives a second handle to the same key, with rights of its own.
LSTATUS openKey(HKEY key, const char* subKey, REGSAM desired, PHKEY result) {
  if (result == nullptr) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  auto parent = lookupHandle(key);
  if (!parent) return ERROR_INVALID_HANDLE;
  std::vector<std::string> parts;
  if (LSTATUS rc = splitPath(subKey == nullptr ? "" : subKey, parts); rc != ERROR_SUCCESS)
    return rc;
  std::optional<std::int64_t> found;
  LSTATUS rc = pallux::store::read([&](Session& s) -> DWORD {
    if (LSTATUS c = checkKey(s, *parent); c != ERROR_SUCCESS) return c;
    found = findPath(s, parent->id, parts);
    // A missing level gives ERROR_FILE_NOT_FOUND, while a handle whose own key is gone gives
    // checkKey's ERROR_KEY_DELETED.
    return found ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
  });
  if (rc != ERROR_SUCCESS) return rc;
  *result = addHandle(*found, normalizeAccess(desired));
  return ERROR_SUCCESS;
}

// Copies data into a caller's buffer with the registry's size rules: a null buffer asks for the
// size; *dataSize is the room in, the data's size out.
LSTATUS copyData(const std::string& bytes, LPBYTE data, LPDWORD dataSize) {
  // Without a size there is no telling how much room the buffer has.
  if (data != nullptr && dataSize == nullptr) return ERROR_INVALID_PARAMETER;
  DWORD needed = 0;
  const LSTATUS rc = pallux::store::copyToBuffer(bytes, data, dataSize != nullptr ? *dataSize : 0,
                                                 needed, pallux::store::NullBuffer::kSizeQuery);
  // Written whatever the result, so a caller whose buffer was too small learns how much to
  // allocate.
  if (dataSize != nullptr) *dataSize = needed;
  return rc;
}

LSTATUS queryValue(HKEY key, const std::string& name, LPDWORD type, LPBYTE data, LPDWORD size,
                   bool wide) {
  // copyData tests this as well; here it spares the lookup.
  if (data != nullptr && size == nullptr) return ERROR_INVALID_PARAMETER;
  auto open = lookupHandle(key);
  if (!open) return ERROR_INVALID_HANDLE;
  if (!(open->access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
  pallux::store::TypedValue value;
  LSTATUS rc = pallux::store::readTypedValue(
      "SELECT type, data FROM reg_values WHERE key = ? AND name = ?",
      [&](Session& s, std::int64_t& owner) -> DWORD {
        LSTATUS c = checkKey(s, *open);
        // Must follow checkKey, which sets the id for an ordinary handle.
        owner = open->id;
        return c;
      },
      name, value);
  if (rc != ERROR_SUCCESS) return rc;
  // Converted before copyData, so that the size reported and compared is that of the W form.
  if (wide) value.bytes = pallux::store::textToWide(value.type, value.bytes);
  // Set before the copy, so the caller gets the type even when only asking for the size or when
  // the buffer is too small.
  if (type != nullptr) *type = value.type;
  return copyData(value.bytes, data, size);
}

LSTATUS setValue(HKEY key, const std::string& name, DWORD type, const std::string& bytes) {
  auto open = lookupHandle(key);
  if (!open) return ERROR_INVALID_HANDLE;
  if (!(open->access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  return pallux::store::write([&](Session& s) -> DWORD {
    if (LSTATUS c = checkKey(s, *open); c != ERROR_SUCCESS) return c;
    // An existing value keeps its place in the enumeration order.
    auto st = s.prepare(
        "INSERT INTO reg_values(key, name, type, data) VALUES(?, ?, ?, ?) "
        "ON CONFLICT(key, name) DO UPDATE SET type = excluded.type, data = excluded.data");
    // The conflict test ignores ASCII case and the update leaves the name alone: writing "PATH"
    // over "Path" changes the type and data but keeps the spelling "Path".
    st.bind(1, open->id).bind(2, name).bind(3, static_cast<std::int64_t>(type));
    // Bound by length, so zero bytes inside the data are kept and an empty value is stored as an
    // empty blob.
    st.bindBlob(4, bytes.data(), bytes.size()).run();
    return ERROR_SUCCESS;
  });
}

LSTATUS deleteValue(HKEY key, const std::string& name) {
  auto open = lookupHandle(key);
  if (!open) return ERROR_INVALID_HANDLE;
  if (!(open->access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  return pallux::store::write([&](Session& s) -> DWORD {
    if (LSTATUS c = checkKey(s, *open); c != ERROR_SUCCESS) return c;
    auto st = s.prepare("DELETE FROM reg_values WHERE key = ? AND name = ?");
    st.bind(1, open->id).bind(2, name).run();
    // No row deleted means there was no such value. The error also makes the store roll back,
    // though nothing was changed.
    return s.changes() > 0 ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
  });
}

LSTATUS deleteKey(HKEY key, const char* subKey) {
  if (subKey == nullptr) return ERROR_INVALID_PARAMETER;
  auto open = lookupHandle(key);
  if (!open) return ERROR_INVALID_HANDLE;
  std::vector<std::string> parts;
  if (LSTATUS rc = splitPath(subKey, parts); rc != ERROR_SUCCESS) return rc;
  // An empty path names the handle's own key, and the hive roots must stay.
  if (parts.empty() && open->predefined) return ERROR_ACCESS_DENIED;
  return pallux::store::write([&](Session& s) -> DWORD {
    if (LSTATUS c = checkKey(s, *open); c != ERROR_SUCCESS) return c;
    // With no levels this is the key of the handle itself.
    auto target = findPath(s, open->id, parts);
    if (!target) return ERROR_FILE_NOT_FOUND;
    // Like Windows, a key with subkeys is not deleted.
    auto children = s.prepare("SELECT 1 FROM reg_keys WHERE parent = ? LIMIT 1");
    children.bind(1, *target);
    if (children.step()) return ERROR_ACCESS_DENIED;
    auto del = s.prepare("DELETE FROM reg_keys WHERE id = ?");
    // The values go with the key through the cascade on reg_values.
    del.bind(1, *target).run();
    // Without this, a later RegCreateKeyEx for the same path would find the entry and return a
    // handle to a key that is gone, instead of creating it again.
    pathCache().clear();
    return ERROR_SUCCESS;
  });
}

// One value as stored, with its name and text data in ANSI; the W caller converts it.
struct ValueRow {
  std::string name;
  DWORD type = REG_NONE;
  std::string data;
};

// Each index is a query of its own, counted in first-write order. Deleting a value moves the later
// ones down: after index 0 is deleted, the former index 1 is found at 0.
LSTATUS valueAt(HKEY key, DWORD index, ValueRow& row) {
  auto open = lookupHandle(key);
  if (!open) return ERROR_INVALID_HANDLE;
  if (!(open->access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
  return pallux::store::read([&](Session& s) -> DWORD {
    if (LSTATUS c = checkKey(s, *open); c != ERROR_SUCCESS) return c;
    auto st = s.prepare(
        "SELECT name, type, data FROM reg_values WHERE key = ? ORDER BY id LIMIT 1 OFFSET ?");
    st.bind(1, open->id).bind(2, static_cast<std::int64_t>(index));
    // An index past the last value ends the caller's enumeration.
    if (!st.step()) return ERROR_NO_MORE_ITEMS;
    row.name = st.text(0);
    row.type = static_cast<DWORD>(st.integer(1));
    row.data = st.blob(2);
    return ERROR_SUCCESS;
  });
}

// Counts in name order without regard to ASCII case: of "b" and "A", index 0 is "A". A key created
// or deleted between two calls can therefore shift the ones after it.
LSTATUS subKeyAt(HKEY key, DWORD index, std::string& name) {
  auto open = lookupHandle(key);
  if (!open) return ERROR_INVALID_HANDLE;
  if (!(open->access & KEY_ENUMERATE_SUB_KEYS)) return ERROR_ACCESS_DENIED;
  return pallux::store::read([&](Session& s) -> DWORD {
    if (LSTATUS c = checkKey(s, *open); c != ERROR_SUCCESS) return c;
    auto st = s.prepare(
        "SELECT name FROM reg_keys WHERE parent = ? ORDER BY name COLLATE NOCASE, id "
        "LIMIT 1 OFFSET ?");
    st.bind(1, open->id).bind(2, static_cast<std::int64_t>(index));
    if (!st.step()) return ERROR_NO_MORE_ITEMS;
    name = st.text(0);
    return ERROR_SUCCESS;
  });
}

// Copies a name of `length` characters with its terminator; *size in characters.
template <typename Char>
LSTATUS copyName(const std::basic_string<Char>& name, Char* out, LPDWORD size) {
  if (out == nullptr || size == nullptr) return ERROR_INVALID_PARAMETER;
  // The terminator needs room too: a name of 5 characters needs a size of 6, and a size of 5 gives
  // ERROR_MORE_DATA with both buffer and size left as they were. On success the size becomes 5.
  if (*size <= name.size()) return ERROR_MORE_DATA;
  std::memcpy(out, name.data(), name.size() * sizeof(Char));
  out[name.size()] = 0;
  *size = static_cast<DWORD>(name.size());
  return ERROR_SUCCESS;
}

// Measures all subkeys and values in one read transaction, so the counts and the maximum lengths
// belong to the same state.
LSTATUS queryInfo(HKEY key, bool wide, LPDWORD classSize, LPDWORD subKeys, LPDWORD maxSubKeyLen,
                  LPDWORD maxClassLen, LPDWORD values, LPDWORD maxValueNameLen, LPDWORD maxValueLen,
                  LPDWORD securityDescriptor, FILETIME* lastWriteTime) {
  auto open = lookupHandle(key);
  if (!open) return ERROR_INVALID_HANDLE;
  if (!(open->access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
  DWORD nKeys = 0, nValues = 0, longestKey = 0, longestName = 0, longestData = 0;
  // Name lengths are in characters of the caller's form, as a name can have a different number of
  // ANSI bytes and UTF-16 units.
  auto length = [wide](const std::string& ansi) {
    return static_cast<DWORD>(wide ? pallux::base::ansiToWide(ansi).size() : ansi.size());
  };
  LSTATUS rc = pallux::store::read([&](Session& s) -> DWORD {
    // Cleared at the start of the body, as a second attempt would otherwise add to the counts of
    // the first.
    nKeys = nValues = longestKey = longestName = longestData = 0;
    if (LSTATUS c = checkKey(s, *open); c != ERROR_SUCCESS) return c;
    auto ks = s.prepare("SELECT name FROM reg_keys WHERE parent = ?");
    ks.bind(1, open->id);
    while (ks.step()) {
      ++nKeys;
      longestKey = std::max(longestKey, length(ks.text(0)));
    }
    // A different SQL text from `ks`, which is still alive here, so the two do not share a
    // statement.
    auto vs = s.prepare("SELECT name, type, data FROM reg_values WHERE key = ?");
    vs.bind(1, open->id);
    while (vs.step()) {
      ++nValues;
      longestName = std::max(longestName, length(vs.text(0)));
      auto type = static_cast<DWORD>(vs.integer(1));
      // The data is read in full because its W size is known only after converting it.
      std::string data = vs.blob(2);
      auto size =
          static_cast<DWORD>(wide ? pallux::store::textToWide(type, data).size() : data.size());
      longestData = std::max(longestData, size);
    }
    return ERROR_SUCCESS;
  });
  // The caller's variables are written only on success.
  if (rc != ERROR_SUCCESS) return rc;
  // Classes, security descriptors and write times are not stored, so they are reported as zero.
  // The maximum name lengths leave out the terminator: a longest name of 3 needs a buffer of 4 in
  // copyName.
  if (classSize != nullptr) *classSize = 0;
  if (subKeys != nullptr) *subKeys = nKeys;
  if (maxSubKeyLen != nullptr) *maxSubKeyLen = longestKey;
  if (maxClassLen != nullptr) *maxClassLen = 0;
  if (values != nullptr) *values = nValues;
  if (maxValueNameLen != nullptr) *maxValueNameLen = longestName;
  if (maxValueLen != nullptr) *maxValueLen = longestData;
  if (securityDescriptor != nullptr) *securityDescriptor = 0;
  if (lastWriteTime != nullptr) *lastWriteTime = FILETIME{0, 0};
  return ERROR_SUCCESS;
}

}  // namespace

// The unnamed parameters, among them the class, the options and the security attributes, have no
// effect.
LSTATUS WINAPI RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD, LPSTR, DWORD, REGSAM desired,
                               const SECURITY_ATTRIBUTES*, PHKEY result, LPDWORD disposition) {
  return createKey(key, subKey, desired, result, disposition);
}

LSTATUS WINAPI RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD, LPWSTR, DWORD, REGSAM desired,
                               const SECURITY_ATTRIBUTES*, PHKEY result, LPDWORD disposition) {
  // Null has to reach createKey as null to be refused; nameFromWide would turn it into the empty
  // path, which names the key itself.
  if (subKey == nullptr) return createKey(key, nullptr, desired, result, disposition);
  std::string name = nameFromWide(subKey);
  return createKey(key, name.c_str(), desired, result, disposition);
}

LSTATUS WINAPI RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD, REGSAM desired, PHKEY result) {
  return openKey(key, subKey, desired, result);
}

LSTATUS WINAPI RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD, REGSAM desired, PHKEY result) {
  // Here a null subKey may become the empty path, as openKey treats the two alike.
  std::string name = nameFromWide(subKey);
  return openKey(key, name.c_str(), desired, result);
}

LSTATUS WINAPI RegCloseKey(HKEY key) {
  auto value = reinterpret_cast<std::uintptr_t>(key);
  // Predefined keys are not in the handle table, so closing one succeeds and it stays usable.
  if (value >= kPredefinedFirst && value <= kPredefinedLast) return ERROR_SUCCESS;
  // Tested before the cast below, which would cut the value down to 32 bits.
  if (value > 0xFFFFFFFFu) return ERROR_INVALID_HANDLE;
  return keyTable().remove(static_cast<std::uint32_t>(value)) ? ERROR_SUCCESS
                                                              : ERROR_INVALID_HANDLE;
}

LSTATUS WINAPI RegFlushKey(HKEY key) {
  auto open = lookupHandle(key);
  if (!open) return ERROR_INVALID_HANDLE;
  // This layer holds no data back between calls, so all that is left to do is check that the
  // handle still names a key.
  return pallux::store::read([&](Session& s) -> DWORD { return checkKey(s, *open); });
}

LSTATUS WINAPI RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD, LPDWORD type, LPBYTE data,
                                LPDWORD size) {
  // A null name means the default value, stored under the empty name.
  return queryValue(key, valueName == nullptr ? "" : valueName, type, data, size, false);
}

LSTATUS WINAPI RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD, LPDWORD type, LPBYTE data,
                                LPDWORD size) {
  return queryValue(key, nameFromWide(valueName), type, data, size, true);
}

LSTATUS WINAPI RegSetValueExA(HKEY key, LPCSTR valueName, DWORD, DWORD type, const BYTE* data,
                              DWORD size) {
  // Null data with a size of 0 is allowed and stores an empty value.
  if (data == nullptr && size != 0) return ERROR_INVALID_PARAMETER;
  return setValue(key, valueName == nullptr ? "" : valueName, type,
                  std::string(pallux::store::bytesOf(data, size)));
}

LSTATUS WINAPI RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD, DWORD type, const BYTE* data,
                              DWORD size) {
  if (data == nullptr && size != 0) return ERROR_INVALID_PARAMETER;
  // Given the type so that text is stored in ANSI form, which lets a value set through W be read
  // through A.
  return setValue(key, nameFromWide(valueName), type,
                  pallux::store::textToAnsi(type, pallux::store::bytesOf(data, size)));
}

LSTATUS WINAPI RegDeleteValueA(HKEY key, LPCSTR valueName) {
  return deleteValue(key, valueName == nullptr ? "" : valueName);
}

LSTATUS WINAPI RegDeleteValueW(HKEY key, LPCWSTR valueName) {
  return deleteValue(key, nameFromWide(valueName));
}

LSTATUS WINAPI RegDeleteKeyA(HKEY key, LPCSTR subKey) {
  return deleteKey(key, subKey);
}

LSTATUS WINAPI RegDeleteKeyW(HKEY key, LPCWSTR subKey) {
  // Tested before the conversion: null would become the empty path, and deleteKey would then
  // delete the key of the handle itself.
  if (subKey == nullptr) return ERROR_INVALID_PARAMETER;
  std::string name = nameFromWide(subKey);
  return deleteKey(key, name.c_str());
}

LSTATUS WINAPI RegEnumValueA(HKEY key, DWORD index, LPSTR name, LPDWORD nameSize, LPDWORD,
                             LPDWORD type, LPBYTE data, LPDWORD dataSize) {
  if (name == nullptr || nameSize == nullptr) return ERROR_INVALID_PARAMETER;
  ValueRow row;
  if (LSTATUS rc = valueAt(key, index, row); rc != ERROR_SUCCESS) return rc;
  // Set before the copies, so it is filled in even when a buffer turns out to be too small.
  if (type != nullptr) *type = row.type;
  if (LSTATUS rc = copyName(row.name, name, nameSize); rc != ERROR_SUCCESS) return rc;
  // The name has been copied by now and stays in its buffer even if the data does not fit.
  return copyData(row.data, data, dataSize);
}

LSTATUS WINAPI RegEnumValueW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameSize, LPDWORD,
                             LPDWORD type, LPBYTE data, LPDWORD dataSize) {
  if (name == nullptr || nameSize == nullptr) return ERROR_INVALID_PARAMETER;
  ValueRow row;
  if (LSTATUS rc = valueAt(key, index, row); rc != ERROR_SUCCESS) return rc;
  if (type != nullptr) *type = row.type;
  // Converted first, so the size is compared and returned in UTF-16 units.
  if (LSTATUS rc = copyName(pallux::base::ansiToWide(row.name), name, nameSize);
      rc != ERROR_SUCCESS)
    return rc;
  return copyData(pallux::store::textToWide(row.type, row.data), data, dataSize);
}

LSTATUS WINAPI RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD nameSize, LPDWORD,
                             LPSTR keyClass, LPDWORD classSize, FILETIME* lastWriteTime) {
  if (name == nullptr || nameSize == nullptr) return ERROR_INVALID_PARAMETER;
  std::string found;
  if (LSTATUS rc = subKeyAt(key, index, found); rc != ERROR_SUCCESS) return rc;
  if (LSTATUS rc = copyName(found, name, nameSize); rc != ERROR_SUCCESS) return rc;
  // The class is reported as empty; its terminator is written only if the buffer has room for it.
  if (keyClass != nullptr && classSize != nullptr && *classSize > 0) keyClass[0] = 0;
  if (classSize != nullptr) *classSize = 0;
  if (lastWriteTime != nullptr) *lastWriteTime = FILETIME{0, 0};
  return ERROR_SUCCESS;
}

LSTATUS WINAPI RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameSize, LPDWORD,
                             LPWSTR keyClass, LPDWORD classSize, FILETIME* lastWriteTime) {
  if (name == nullptr || nameSize == nullptr) return ERROR_INVALID_PARAMETER;
  std::string found;
  if (LSTATUS rc = subKeyAt(key, index, found); rc != ERROR_SUCCESS) return rc;
  if (LSTATUS rc = copyName(pallux::base::ansiToWide(found), name, nameSize); rc != ERROR_SUCCESS)
    return rc;
  if (keyClass != nullptr && classSize != nullptr && *classSize > 0) keyClass[0] = 0;
  if (classSize != nullptr) *classSize = 0;
  if (lastWriteTime != nullptr) *lastWriteTime = FILETIME{0, 0};
  return ERROR_SUCCESS;
}

LSTATUS WINAPI RegQueryInfoKeyA(HKEY key, LPSTR keyClass, LPDWORD classSize, LPDWORD,
                                LPDWORD subKeys, LPDWORD maxSubKeyLen, LPDWORD maxClassLen,
                                LPDWORD values, LPDWORD maxValueNameLen, LPDWORD maxValueLen,
                                LPDWORD securityDescriptor, FILETIME* lastWriteTime) {
  // Must come before queryInfo, which sets *classSize to 0 and so loses the room the caller gave.
  if (keyClass != nullptr && classSize != nullptr && *classSize > 0) keyClass[0] = 0;
  return queryInfo(key, false, classSize, subKeys, maxSubKeyLen, maxClassLen, values,
                   maxValueNameLen, maxValueLen, securityDescriptor, lastWriteTime);
}

LSTATUS WINAPI RegQueryInfoKeyW(HKEY key, LPWSTR keyClass, LPDWORD classSize, LPDWORD,
                                LPDWORD subKeys, LPDWORD maxSubKeyLen, LPDWORD maxClassLen,
                                LPDWORD values, LPDWORD maxValueNameLen, LPDWORD maxValueLen,
                                LPDWORD securityDescriptor, FILETIME* lastWriteTime) {
  // As in the A form, the caller's class size is needed here before queryInfo overwrites it.
  if (keyClass != nullptr && classSize != nullptr && *classSize > 0) keyClass[0] = 0;
  return queryInfo(key, true, classSize, subKeys, maxSubKeyLen, maxClassLen, values,
                   maxValueNameLen, maxValueLen, securityDescriptor, lastWriteTime);
}

void pallux::store::setClassesRootWritable(bool writable) {
  // Takes effect for later create calls; handles that are already open keep their rights.
  gClassesRootWritable = writable;
}
