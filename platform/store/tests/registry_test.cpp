/*
 * Exercises the Win32 registry calls against a store in a temporary root: paths, handles, value
 * sizes, text conversion, access rights, enumeration and deletion. Most tests share a fixture that
 * owns the root and closes the handles its create() helper recorded. Two tests go beneath the API:
 * one changes the key tables through a second SQLite connection, the other writes inside an open
 * read transaction, and both check that later lookups by path see the new state. The last test
 * stands outside the fixture because it replaces one root by another while a handle is still open.
 */
#include "platform/store/registry.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/store/database.h"
#include "tests/support/temp_root.h"

namespace {

class RegistryTest : public ::testing::Test {
 protected:
  // Runs before the members are destroyed, so the handles are closed while their root is still in
  // place; a handle that outlives its root is no longer valid.
  void TearDown() override {
    for (HKEY key : opened_) RegCloseKey(key);
  }

  // Creates or opens a key and records the handle for TearDown, so tests must not close it
  // themselves. It uses EXPECT because a fatal assertion needs a function returning void; after a
  // failure the test goes on with whatever the call left in `key`.
  HKEY create(HKEY parent, const char* path, REGSAM access = KEY_ALL_ACCESS,
              DWORD* disposition = nullptr) {
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExA(parent, path, 0, nullptr, 0, access, nullptr, &key, disposition),
              ERROR_SUCCESS)
        << path;
    opened_.push_back(key);
    return key;
  }

  // The size counts the terminator, so "abcd" is stored as 5 bytes. A failed ASSERT leaves only
  // this helper, not the test that called it.
  void setString(HKEY key, const char* name, const std::string& text) {
    ASSERT_EQ(RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                             static_cast<DWORD>(text.size() + 1)),
              ERROR_SUCCESS);
  }

  // Collects the names by rising index until ERROR_NO_MORE_ITEMS. Any other error is reported and
  // also ends the loop, which would otherwise have no end.
  std::vector<std::string> valueNames(HKEY key) {
    std::vector<std::string> names;
    for (DWORD i = 0;; ++i) {
      char name[256];
      // Goes in as the room and comes back as the length without the terminator, so it must be set
      // again for each index.
      DWORD size = sizeof(name);
      LSTATUS rc = RegEnumValueA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr);
      if (rc == ERROR_NO_MORE_ITEMS) break;
      EXPECT_EQ(rc, ERROR_SUCCESS);
      if (rc != ERROR_SUCCESS) break;
      EXPECT_EQ(size, std::strlen(name));
      names.emplace_back(name);
    }
    return names;
  }

  pallux::testing::TempRoot root_;
  std::vector<HKEY> opened_;
};

TEST_F(RegistryTest, CreateNestedKeysReportsDispositionAndOpensThemAgain) {
  DWORD disposition = 0;
  // All four levels are missing here and one call makes them; the disposition speaks of the last.
  create(HKEY_CURRENT_USER, "Printers\\Settings\\$pDriverD3\\PX", KEY_READ, &disposition);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  // The same path in other letter case must find the existing key, not make a second one.
  create(HKEY_CURRENT_USER, "printers\\SETTINGS\\$pdriverd3\\px", KEY_READ, &disposition);
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
  // A trailing backslash, as the base keys are written, names the same key.
  create(HKEY_CURRENT_USER, "Printers\\Settings\\$pDriverD3\\", KEY_READ, &disposition);
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);

  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Printers\\Settings", 0, KEY_READ, &key),
            ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Printers\\Nothing", 0, KEY_READ, &key),
            ERROR_FILE_NOT_FOUND);
  // `key` still held the value of the handle closed above, so null here shows that a failed open
  // clears it.
  EXPECT_EQ(key, nullptr);
  // The hives are separate.
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Printers", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
}

// An empty component at the start or in the middle of a path is refused, unlike the single
// trailing backslash that the test before this one accepts.
TEST_F(RegistryTest, BadPathsAndHandles) {
  HKEY key = nullptr;
  EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "\\Lead", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &key, nullptr),
            161);
  EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "a\\\\b", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &key, nullptr),
            161);
  EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "a", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, nullptr,
                            nullptr),
            ERROR_INVALID_PARAMETER);
  HKEY bogus = reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x1234567));
  EXPECT_EQ(RegOpenKeyExA(bogus, "a", 0, KEY_READ, &key), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegCloseKey(bogus), ERROR_INVALID_HANDLE);
}

TEST_F(RegistryTest, HandleValuesAreNeverReused) {
  HKEY first = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\X", 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &first, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegCloseKey(first), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(first), ERROR_INVALID_HANDLE);
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueExA(first, "v", nullptr, nullptr, nullptr, &size), ERROR_INVALID_HANDLE);
  HKEY second = create(HKEY_LOCAL_MACHINE, "Software\\X");
  // If the value were handed out again, code still holding the closed handle would silently work
  // on the newly opened key.
  EXPECT_NE(first, second);
}

// One call and its outcome: `room` goes in as the size and `sizeOut` must come back. With room 4
// for the 5 stored bytes, the call fails with ERROR_MORE_DATA and the size changes from 4 to 5.
struct QueryCase {
  const char* name;
  DWORD room;  // ~0u: null data pointer (a size query)
  LSTATUS result;
  DWORD sizeOut;
};

TEST_F(RegistryTest, QueryValueSizes) {
  HKEY key = create(HKEY_CURRENT_USER, "Sizes");
  setString(key, "Text", "abcd");  // 5 bytes with the terminator
  const QueryCase cases[] = {
      {"size query", ~0u, ERROR_SUCCESS, 5}, {"room 0", 0, ERROR_MORE_DATA, 5},
      {"room 4", 4, ERROR_MORE_DATA, 5},     {"room 5", 5, ERROR_SUCCESS, 5},
      {"room 100", 100, ERROR_SUCCESS, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    char buffer[100];
    // The fill makes an untouched buffer recognisable after a failed read.
    std::memset(buffer, '#', sizeof(buffer));
    DWORD type = 0;
    DWORD size = c.room == ~0u ? 0 : c.room;
    // The value was written as "Text" and is read as "text", so this also checks that value names
    // ignore case. The type is expected even when the data does not fit.
    LSTATUS rc = RegQueryValueExA(key, "text", nullptr, &type,
                                  c.room == ~0u ? nullptr : reinterpret_cast<BYTE*>(buffer), &size);
    EXPECT_EQ(rc, c.result);
    EXPECT_EQ(size, c.sizeOut);
    EXPECT_EQ(type, REG_SZ);
    if (rc == ERROR_SUCCESS && c.room != ~0u) {
      EXPECT_STREQ(buffer, "abcd");
    }
    if (rc != ERROR_SUCCESS) {
      EXPECT_EQ(buffer[0], '#') << "nothing copied on failure";
    }
  }
  DWORD size = 4;
  DWORD value = 0;
  EXPECT_EQ(
      RegQueryValueExA(key, "Missing", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size),
      ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, ValueTypesRoundTripThroughBothForms) {
  HKEY key = create(HKEY_LOCAL_MACHINE, "Software\\Types");
  DWORD number = 0x12345678;
  ASSERT_EQ(RegSetValueExA(key, "Number", 0, REG_DWORD, reinterpret_cast<BYTE*>(&number), 4),
            ERROR_SUCCESS);
  const BYTE blob[] = {0, 1, 2, 0xFF, 0};
  ASSERT_EQ(RegSetValueExA(key, "Blob", 0, REG_BINARY, blob, sizeof(blob)), ERROR_SUCCESS);
  const char multi[] = "one\0two\0";  // with the final extra zero: 9 bytes
  ASSERT_EQ(RegSetValueExA(key, "Multi", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(multi),
                           sizeof(multi)),
            ERROR_SUCCESS);
  // "é" in the ANSI code page 1252.
  setString(key, "Accent", "caf\xE9");

  // The lengths are given explicitly so that zeros are kept. "caf" with its accented letter has 4
  // characters, and the length 5 takes in the literal's own terminator: 5 bytes in the ANSI form,
  // 5 units or 10 bytes in the wide one.
  struct Case {
    const char* name;
    DWORD type;
    std::string ansi;
    std::u16string wide;  // the W form's view of text; empty: same bytes as ANSI
  } cases[] = {
      {"Number", REG_DWORD, std::string(reinterpret_cast<char*>(&number), 4), {}},
      {"Blob", REG_BINARY, std::string(reinterpret_cast<const char*>(blob), sizeof(blob)), {}},
      {"Multi", REG_MULTI_SZ, std::string(multi, sizeof(multi)),
       std::u16string(u"one\0two\0\0", 9)},
      {"Accent", REG_SZ, std::string("caf\xE9", 5), std::u16string(u"caf\u00E9", 5)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BYTE buffer[64];
    DWORD size = sizeof(buffer), type = 0;
    ASSERT_EQ(RegQueryValueExA(key, c.name, nullptr, &type, buffer, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), size), c.ansi);

    // Widening char by char is enough because the names in the table are plain ASCII.
    std::u16string wideName(c.name, c.name + std::strlen(c.name));
    size = sizeof(buffer);
    ASSERT_EQ(RegQueryValueExW(key, wideName.c_str(), nullptr, &type, buffer, &size),
              ERROR_SUCCESS);
    std::string expected =
        c.wide.empty()
            ? c.ansi
            : std::string(reinterpret_cast<const char*>(c.wide.data()), c.wide.size() * 2);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), size), expected);
  }

  // A W write of text is stored in the ANSI code page.
  const char16_t text[] = u"\u00C9t\u00E9";
  // The size is in bytes: three letters and the terminator are 4 units, so 8 bytes go in and 4
  // ANSI bytes are read back below.
  ASSERT_EQ(
      RegSetValueExW(key, u"Wide", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof(text)),
      ERROR_SUCCESS);
  char buffer[16];
  DWORD size = sizeof(buffer);
  ASSERT_EQ(RegQueryValueExA(key, "wide", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(std::string(buffer, size), std::string("\xC9t\xE9", 4));
}

TEST_F(RegistryTest, AccessRightsOfTheHandleAreChecked) {
  // Makes "Software\\Acl" as well, together with the subkey that the read-only handle opens
  // further down.
  create(HKEY_LOCAL_MACHINE, "Software\\Acl\\Existing");
  // Both handles name the same key, so the differing results below come from the rights each was
  // opened with, not from the key.
  HKEY readOnly = create(HKEY_LOCAL_MACHINE, "Software\\Acl", KEY_READ);
  HKEY writeOnly = create(HKEY_LOCAL_MACHINE, "Software\\Acl", KEY_WRITE);
  DWORD one = 1;
  const auto* data = reinterpret_cast<const BYTE*>(&one);

  EXPECT_EQ(RegSetValueExA(readOnly, "v", 0, REG_DWORD, data, 4), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegSetValueExA(writeOnly, "v", 0, REG_DWORD, data, 4), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValueA(readOnly, "v"), ERROR_ACCESS_DENIED);
  DWORD size = 4, value = 0;
  EXPECT_EQ(
      RegQueryValueExA(writeOnly, "v", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size),
      ERROR_ACCESS_DENIED);
  // The value written through the other handle is read here, and the refused delete has not
  // removed it.
  EXPECT_EQ(
      RegQueryValueExA(readOnly, "v", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size),
      ERROR_SUCCESS);
  EXPECT_EQ(value, 1u);
  char name[16];
  DWORD nameSize = sizeof(name);
  EXPECT_EQ(RegEnumKeyExA(writeOnly, 0, name, &nameSize, nullptr, nullptr, nullptr, nullptr),
            ERROR_ACCESS_DENIED);

  // Creating below a read-only handle: an existing key opens, a new one is refused.
  HKEY key = nullptr;
  EXPECT_EQ(RegCreateKeyExA(readOnly, "Existing", 0, nullptr, 0, KEY_READ, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(RegCreateKeyExA(readOnly, "New", 0, nullptr, 0, KEY_READ, nullptr, &key, nullptr),
            ERROR_ACCESS_DENIED);
  // The refused creation must not leave a key behind.
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Acl\\New", 0, KEY_READ, &key),
            ERROR_FILE_NOT_FOUND);
  // Generic rights map onto the key rights.
  HKEY generic = create(HKEY_LOCAL_MACHINE, "Software\\Acl", GENERIC_READ);
  EXPECT_EQ(RegSetValueExA(generic, "v", 0, REG_DWORD, data, 4), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegQueryValueExA(generic, "v", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
}

TEST_F(RegistryTest, ValuesEnumerateInFirstWriteOrder) {
  HKEY key = create(HKEY_CURRENT_USER, "Order");
  // The names are neither in ascending nor in descending order, so an enumeration sorted by name
  // would not pass.
  for (const char* name : {"zeta", "alpha", "Mid", "beta"}) setString(key, name, name);
  EXPECT_EQ(valueNames(key), (std::vector<std::string>{"zeta", "alpha", "Mid", "beta"}));
  // Rewriting keeps the place (the name's case as first written); a delete moves later ones up.
  setString(key, "ALPHA", "again");
  ASSERT_EQ(RegDeleteValueA(key, "zeta"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValueA(key, "zeta"), ERROR_FILE_NOT_FOUND);
  // "alpha" now stands first in its old spelling, although it was rewritten as "ALPHA" after the
  // other names were stored.
  EXPECT_EQ(valueNames(key), (std::vector<std::string>{"alpha", "Mid", "beta"}));

  // Name room in characters: the terminator must fit; data room in bytes.
  char name[8];
  DWORD nameSize = 5;  // "alpha" needs 6
  EXPECT_EQ(RegEnumValueA(key, 0, name, &nameSize, nullptr, nullptr, nullptr, nullptr),
            ERROR_MORE_DATA);
  // The name fits now, but 3 bytes are too few for the 6 of "again", so the data size alone causes
  // the failure.
  nameSize = 6;
  char data[8];
  DWORD dataSize = 3, type = 0;
  EXPECT_EQ(RegEnumValueA(key, 0, name, &nameSize, nullptr, &type, reinterpret_cast<BYTE*>(data),
                          &dataSize),
            ERROR_MORE_DATA);
  EXPECT_EQ(dataSize, 6u);  // "again" and its terminator
  // The size is both input and output, so it is set again before the retry.
  nameSize = 6;
  EXPECT_EQ(RegEnumValueA(key, 0, name, &nameSize, nullptr, &type, reinterpret_cast<BYTE*>(data),
                          &dataSize),
            ERROR_SUCCESS);
  // The room had to include the terminator, the returned length does not: 6 goes in, 5 comes out.
  EXPECT_EQ(nameSize, 5u);
  EXPECT_STREQ(data, "again");
  EXPECT_EQ(type, REG_SZ);
  nameSize = sizeof(name);
  // Three values are left, so index 3 is the first one past the end.
  EXPECT_EQ(RegEnumValueA(key, 3, name, &nameSize, nullptr, nullptr, nullptr, nullptr),
            ERROR_NO_MORE_ITEMS);

  char16_t wide[8];
  // The wide form counts the name's room in characters too: 8 is the number of array elements, not
  // their 16 bytes.
  DWORD wideSize = 8;
  ASSERT_EQ(RegEnumValueW(key, 1, wide, &wideSize, nullptr, nullptr, nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(wide), u"Mid");
  EXPECT_EQ(wideSize, 3u);
}

// The keys are created as b, C, a and must come back as a, b, C. That order ignores case; a
// comparison by byte value would put "C" first.
TEST_F(RegistryTest, SubkeysEnumerateByNameAndEndWith259) {
  HKEY key = create(HKEY_LOCAL_MACHINE, "Software\\Tree");
  for (const char* name : {"b", "C", "a"}) create(key, name);
  std::vector<std::string> names;
  for (DWORD i = 0;; ++i) {
    char name[16];
    DWORD size = sizeof(name);
    LSTATUS rc = RegEnumKeyExA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    ASSERT_EQ(rc, ERROR_SUCCESS);
    names.emplace_back(name);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "C"}));
}

// The longest sizes leave out the terminator for names but include it for data: "LongerName"
// counts 10 and "Seven" counts 5. The longest data depends on the form asked: in ANSI the 7-byte
// blob beats the 5-byte text, in the wide form the text's 10 bytes beat the blob.
TEST_F(RegistryTest, QueryInfoKeyReportsCountsAndLongestSizes) {
  HKEY key = create(HKEY_LOCAL_MACHINE, "Software\\Info");
  create(key, "Short");
  create(key, "LongerName");
  setString(key, "n", "caf\xE9");  // 5 bytes ANSI, 10 bytes as UTF-16
  BYTE blob[7] = {};
  ASSERT_EQ(RegSetValueExA(key, "Seven", 0, REG_BINARY, blob, sizeof(blob)), ERROR_SUCCESS);

  DWORD subKeys = 0, maxSubKey = 0, values = 0, maxName = 0, maxData = 0;
  ASSERT_EQ(RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subKeys, &maxSubKey, nullptr, &values,
                             &maxName, &maxData, nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(subKeys, 2u);
  EXPECT_EQ(maxSubKey, 10u);
  EXPECT_EQ(values, 2u);
  EXPECT_EQ(maxName, 5u);
  EXPECT_EQ(maxData, 7u);
  ASSERT_EQ(RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr, &maxData, nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(maxData, 10u);

  HKEY empty = create(HKEY_LOCAL_MACHINE, "Software\\Empty", KEY_READ);
  ASSERT_EQ(RegQueryInfoKeyA(empty, nullptr, nullptr, nullptr, &subKeys, &maxSubKey, nullptr,
                             &values, &maxName, &maxData, nullptr, nullptr),
            ERROR_SUCCESS);
  // The variables still hold the results for the other key, so zeros show that they are written
  // for an empty key too.
  EXPECT_EQ(subKeys + maxSubKey + values + maxName + maxData, 0u);
}

TEST_F(RegistryTest, DeleteKeyRefusesKeysWithSubkeys) {
  // Opened for writing only, which is enough to delete below it.
  HKEY base = create(HKEY_CURRENT_USER, "Printers\\Settings\\$pDriverD3\\", KEY_WRITE);
  HKEY section = create(HKEY_CURRENT_USER, "Printers\\Settings\\$pDriverD3\\Sec\\Inner");
  setString(section, "k", "v");
  EXPECT_EQ(RegDeleteKeyA(base, "Sec"), ERROR_ACCESS_DENIED);
  // A tree has to be removed from the bottom up: once "Inner" is gone, "Sec" has no subkeys and
  // can go too.
  EXPECT_EQ(RegDeleteKeyA(base, "Sec\\Inner"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyA(base, "sec"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyA(base, "Sec"), ERROR_FILE_NOT_FOUND);
  // A handle to a deleted key says so; its values went with it.
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueExA(section, "k", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
  // The path is the same but the key is a new one, so the old value "k" must not reappear in it.
  HKEY again = create(HKEY_CURRENT_USER, "Printers\\Settings\\$pDriverD3\\Sec\\Inner");
  EXPECT_EQ(RegQueryValueExA(again, "k", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
  // An empty path names the key behind the handle, here the hive itself, which cannot be deleted.
  EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, ""), ERROR_ACCESS_DENIED);
}

// Keys opened again by path may be found without a lookup, but what another process (here
// another connection) did to the key in between is seen: a re-created key and its new values,
// a deleted one, a renamed parent.
TEST_F(RegistryTest, ReopenedKeysSeeChangesByOtherConnections) {
  const char* kPath = "Printers\\Settings\\$pDriverD3\\Sec";
  // Opens the path afresh on every call, since the lookup by path is what is tested. It goes
  // through create(), so a missing key is made empty and shows as a missing value, not as a failed
  // open.
  const auto readText = [&](const char* path, std::string* text) {
    HKEY key = create(HKEY_CURRENT_USER, path, KEY_READ);
    char buffer[32] = {};
    DWORD size = sizeof buffer;
    const LSTATUS rc =
        RegQueryValueExA(key, "k", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size);
    *text = buffer;
    return rc;
  };
  setString(create(HKEY_CURRENT_USER, kPath), "k", "first");
  std::string text;
  ASSERT_EQ(readText(kPath, &text), ERROR_SUCCESS);
  // The second read repeats the lookup so that a remembered path, if there is one, is in use
  // before the other connection changes the rows.
  ASSERT_EQ(readText(kPath, &text), ERROR_SUCCESS);
  EXPECT_EQ(text, "first");

  sqlite3* other = nullptr;
  // A connection of its own to the same database file changes the rows without passing through the
  // registry calls, as another process would.
  ASSERT_EQ(sqlite3_open(pallux::store::databasePath().c_str(), &other), SQLITE_OK);
  // Waits up to five seconds for a lock held by the store's connection instead of failing at once.
  sqlite3_busy_timeout(other, 5000);
  // SQLite keeps the foreign_keys setting per connection and ignores a change to it inside a
  // transaction, so the first script sets it before BEGIN. That script gives the new row the fixed
  // id 9000 and appends a zero byte to the text as its terminator.
  const auto run = [&](const std::string& sql) {
    ASSERT_EQ(sqlite3_exec(other, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
  };
  // Deleted and made again under a new row id, with another value.
  run("PRAGMA foreign_keys=ON; BEGIN;"
      "CREATE TEMP TABLE old AS SELECT id, parent FROM reg_keys WHERE name = 'Sec';"
      "DELETE FROM reg_keys WHERE id IN (SELECT id FROM old);"
      "INSERT INTO reg_keys(id, parent, name) SELECT 9000, parent, 'Sec' FROM old;"
      "INSERT INTO reg_values(key, name, type, data) VALUES(9000, 'k', 1, CAST('second' AS BLOB) "
      "|| x'00');"
      "DROP TABLE old; COMMIT;");
  ASSERT_EQ(readText(kPath, &text), ERROR_SUCCESS);
  EXPECT_EQ(text, "second");
  // Its parent renamed: the old path no longer leads to it.
  run("UPDATE reg_keys SET name = 'Moved' WHERE name = '$pDriverD3'");
  // create() makes whatever is missing on the old path, so this may be a new, empty key. Either
  // error is accepted; what must not happen is that the old path still finds the value.
  HKEY stale = create(HKEY_CURRENT_USER, kPath, KEY_READ);
  DWORD size = 0;
  const LSTATUS rc = RegQueryValueExA(stale, "k", nullptr, nullptr, nullptr, &size);
  EXPECT_TRUE(rc == ERROR_FILE_NOT_FOUND || rc == ERROR_KEY_DELETED) << rc;
  // The rename touched only the parent's row. "Sec" refers to its parent by id, so it and its
  // value are now reached through the new name.
  ASSERT_EQ(readText("Printers\\Settings\\Moved\\Sec", &text), ERROR_SUCCESS);
  EXPECT_EQ(text, "second");
  sqlite3_close(other);
}

// Readers may hold one read transaction over many calls; writes made inside it join it and
// must not leave the key path cache answering with what they replaced.
TEST_F(RegistryTest, WritesInsideAnEnclosingReadAreSeenByLaterLookups) {
  const char* kPath = "Software\\Scope\\Leaf";
  HKEY first = create(HKEY_CURRENT_USER, kPath);
  setString(first, "k", "old");
  create(HKEY_CURRENT_USER, kPath, KEY_READ);  // the path is cached now

  LSTATUS reopened = ERROR_SUCCESS;
  std::string text;
  // The delete, the failed open, the new creation and the read back all run inside this one read.
  // Results that matter later are kept in outer variables and checked after it ends.
  const DWORD rc = pallux::store::read([&](pallux::store::Session&) -> DWORD {
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, kPath), ERROR_SUCCESS);
    HKEY again = nullptr;
    // The path was looked up before the delete, so an outdated cache entry would let this open
    // succeed.
    reopened = RegOpenKeyExA(HKEY_CURRENT_USER, kPath, 0, KEY_READ, &again);
    if (reopened == ERROR_SUCCESS) RegCloseKey(again);
    HKEY made = nullptr;
    EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &made, nullptr),
              ERROR_SUCCESS);
    setString(made, "k", "new");
    char buffer[16] = {};
    DWORD size = sizeof buffer;
    EXPECT_EQ(RegQueryValueExA(made, "k", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size),
              ERROR_SUCCESS);
    text = buffer;
    RegCloseKey(made);
    return ERROR_SUCCESS;
  });
  EXPECT_EQ(rc, ERROR_SUCCESS);
  EXPECT_EQ(reopened, ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(text, "new");
  // Looks once more after the enclosing read has ended: the joined writes must have lasted, and
  // the path must lead to the new key.
  HKEY after = create(HKEY_CURRENT_USER, kPath, KEY_READ);
  char buffer[16] = {};
  DWORD size = sizeof buffer;
  ASSERT_EQ(RegQueryValueExA(after, "k", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size),
            ERROR_SUCCESS);
  EXPECT_STREQ(buffer, "new");
}

// Uses plain TEST because the fixture would bring a root of its own. The inner scope ends the
// first root before the second begins, while `key` is deliberately left open across the change.
TEST(RegistryRootTest, AChangedRootHasItsOwnHivesAndStaleHandlesFail) {
  HKEY key = nullptr;
  {
    pallux::testing::TempRoot first;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Kept", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
  }
  pallux::testing::TempRoot second;
  DWORD size = 0;
  // The handle belongs to the earlier root, so it is expected to be invalid, not merely to miss
  // the value.
  EXPECT_EQ(RegQueryValueExA(key, "v", nullptr, nullptr, nullptr, &size), ERROR_INVALID_HANDLE);
  HKEY other = nullptr;
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Kept", 0, KEY_READ, &other), ERROR_FILE_NOT_FOUND);
  RegCloseKey(key);
}

}  // namespace
