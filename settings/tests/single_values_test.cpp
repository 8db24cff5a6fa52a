// Reading, writing and deleting single settings through cfgstore.so against the real stores.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/base/lasterror.h"
#include "platform/spooler/winspool.h"
#include "platform/store/registry.h"
#include "settings/tests/cfgstore_binding.h"
#include "tests/support/temp_root.h"

namespace pallux::settings::testing {
namespace {

// Exercises the set, get and delete calls of the settings library and, for the writable stores,
// compares them with what the printer data or registry really holds. The fixture writes a
// description file and opens a printer that refers to it; the tests pass that handle and a store
// selector to the bound calls. A parameterised suite runs the common cases over seven selectors,
// and the plain fixture tests cover what differs between printer data, registry, description file
// and selectors that name no store. The helpers that look into the stores go round the library, so
// a write and a read that are wrong in the same way still show up.
constexpr char kPhdPath[] = "C:\\Drivers\\PX9000.PHD";
// Each entry serves a reading rule: 65537 is 0x10001, so a 16-bit read gives 1 and not the full
// number; Minus and Letters are the odd number cases; Long is there to be cut by a small room.
constexpr char kPhd[] =
    "[General]\r\n"
    "ModelName=ABC\r\n"
    "ModelID=65537\r\n"
    "Minus=-1\r\n"
    "Letters=abc\r\n"
    "Long=ABCDEFGHIJKLMNOP\r\n";
// The text a description-file read hands out for a missing entry. It has 10 characters, so it
// needs a room of 11 with its terminator.
constexpr char kMarker[] = "!@#$%^&*()";
// Relative to HKEY_CURRENT_USER; a section becomes a subkey below it and a key becomes a value in
// that subkey.
constexpr char kUserBase[] = "Printers\\Settings\\$pDriverD3";
// The same layout under HKEY_LOCAL_MACHINE, shared by the machine, host-font and host-macro
// selectors.
constexpr char kMachineBase[] = "Software\\Orvane Imaging Group\\Printer Driver\\$pDriverD3";

using Bytes = std::vector<BYTE>;

// Copies exactly size bytes, zeros included, so terminators and padding take part in comparisons.
Bytes bytesOf(const void* data, std::size_t size) {
  const auto* p = static_cast<const BYTE*>(data);
  return Bytes(p, p + size);
}

class CfgStoreTest : public ::testing::Test {
 protected:
  // A failed assertion here makes GoogleTest skip the test body, so the tests can use the printer
  // without checking it for null again.
  void SetUp() override {
    writeWindowsFile(kPhdPath, kPhd);
    printer = addPrinter("Office 1", "PX9000 PCL", kPhdPath);
    ASSERT_NE(printer, nullptr);
  }
  // Runs even when SetUp failed, hence the null check. A test that closes the printer itself must
  // also set the member to null, or the handle would be closed twice.
  void TearDown() override {
    if (printer != nullptr) ClosePrinter(printer);
  }

  // What the backing store holds: the printer-data value (UTF-16 name) or the registry value.
  struct Stored {
    // The bytes are filled only when result is ERROR_SUCCESS, so check result to tell a missing
    // value from an empty one.
    DWORD result = 0;
    DWORD type = REG_NONE;
    Bytes bytes;
  };
  // Printer data has no sections, so the caller passes the joined name, such as Sect_Key. The wide
  // call returns text as the UTF-16 bytes held, without conversion to ANSI.
  Stored storedInPrinterData(const std::u16string& name) {
    Stored stored;
    BYTE data[256];
    DWORD needed = 0;
    // The API takes a non-const name pointer, so it gets a private copy.
    std::u16string mutableName = name;
    stored.result =
        GetPrinterDataW(printer, mutableName.data(), &stored.type, data, sizeof(data), &needed);
    // On success needed is the number of bytes delivered; a value above 256 bytes fails instead
    // and leaves the bytes empty.
    if (stored.result == ERROR_SUCCESS) stored.bytes = bytesOf(data, needed);
    return stored;
  }
  // Opens the key for reading only and never creates it, so looking at the registry does not alter
  // what a test is about to check.
  static Stored storedInRegistry(HKEY hive, const std::string& path, const char* value) {
    Stored stored;
    HKEY key = nullptr;
    stored.result = RegOpenKeyExA(hive, path.c_str(), 0, KEY_READ, &key);
    if (stored.result != ERROR_SUCCESS) return stored;
    BYTE data[256];
    DWORD size = sizeof(data);
    // The size goes in as the capacity and comes back as the length of the value. The ANSI call
    // yields text as single-byte characters, terminator included.
    stored.result = RegQueryValueExA(key, value, nullptr, &stored.type, data, &size);
    if (stored.result == ERROR_SUCCESS) stored.bytes = bytesOf(data, size);
    RegCloseKey(key);
    return stored;
  }
  // True when the printer holds no printer data at all.
  bool printerDataEmpty() {
    // Asking for entry 0 with no buffers fetches only sizes. Just ERROR_NO_MORE_ITEMS counts as
    // empty; success or another error gives false.
    DWORD nameSize = 0;
    DWORD dataSize = 0;
    return EnumPrinterDataA(printer, 0, nullptr, 0, &nameSize, nullptr, nullptr, 0, &dataSize) ==
           ERROR_NO_MORE_ITEMS;
  }
  // Whatever stops the key from being opened counts as absent. The open creates nothing, which the
  // tests about leftover keys depend on.
  static bool registryKeyExists(HKEY hive, const std::string& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(hive, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
  }

  // Members are built in this order and destroyed in reverse, so the root exists before the
  // library binding and outlives it.
  pallux::testing::TempRoot root;
  CfgStore db;
  HANDLE printer = nullptr;
};

// ---- the writable stores, one row per selector ----------------------------------------------

enum class Where { PrinterData, User, Machine };

// The name becomes the suffix of the generated test name, so it must be unique and limited to
// letters, digits and underscores. The selector goes to the library, while where tells the test
// which place to inspect.
struct StoreRow {
  const char* name;
  DWORD store;
  Where where;
};

class WritableStoreTest : public CfgStoreTest, public ::testing::WithParamInterface<StoreRow> {
 protected:
  DWORD store() const { return GetParam().store; }
  // The setting Sect/Key as the backing store holds it.
  Stored stored() {
    // The two layouts differ: printer data joins section and key into one flat name, while the
    // registry uses a subkey Sect with a value Key.
    switch (GetParam().where) {
      case Where::PrinterData:
        return storedInPrinterData(u"Sect_Key");
      case Where::User:
        return storedInRegistry(HKEY_CURRENT_USER, std::string(kUserBase) + "\\Sect", "Key");
      case Where::Machine:
        return storedInRegistry(HKEY_LOCAL_MACHINE, std::string(kMachineBase) + "\\Sect", "Key");
    }
    return {};
  }
};

TEST_P(WritableStoreTest, NumberIsStoredAsDwordAndReadBackByEveryNumberRead) {
  // Four different bytes make a wrong byte order or a lost half visible.
  ASSERT_EQ(db.SetDword(printer, store(), "Sect", "Key", 0x12345678u), 0u);
  const Stored held = stored();
  EXPECT_EQ(held.result, 0u);
  EXPECT_EQ(held.type, REG_DWORD);
  // The low byte comes first: 0x12345678 is held as 78 56 34 12.
  EXPECT_EQ(held.bytes, (Bytes{0x78, 0x56, 0x34, 0x12}));

  DWORD dword = 0;
  EXPECT_EQ(db.GetDword(printer, store(), "Sect", "Key", &dword), 0u);
  EXPECT_EQ(dword, 0x12345678u);
  int integer = 0;
  EXPECT_EQ(db.GetInt(printer, store(), "Sect", "Key", &integer), 0u);
  EXPECT_EQ(integer, 0x12345678);
  // A short read keeps the low 16 bits and still reports success: 0x12345678 gives 0x5678, and
  // 65537 (0x10001) gives 1.
  SHORT low = 0;
  EXPECT_EQ(db.GetShort(printer, store(), "Sect", "Key", &low), 0u);
  EXPECT_EQ(low, 0x5678);

  ASSERT_EQ(db.SetDword(printer, store(), "Sect", "Key", 65537u), 0u);
  EXPECT_EQ(db.GetShort(printer, store(), "Sect", "Key", &low), 0u);
  EXPECT_EQ(low, 1);
}

TEST_P(WritableStoreTest, TextIsStoredAsRegSzAndReadBack) {
  ASSERT_EQ(db.SetString(printer, store(), "Sect", "Key", "abc"), 0u);
  const Stored held = stored();
  EXPECT_EQ(held.type, REG_SZ);
  // Printer data keeps text as UTF-16 (8 bytes with the terminator), the registry as ANSI.
  const bool printerData = GetParam().where == Where::PrinterData;
  // Four characters with the terminator take 8 bytes in printer data and 4 in the registry.
  const Bytes expected =
      printerData ? Bytes{'a', 0, 'b', 0, 'c', 0, 0, 0} : Bytes{'a', 'b', 'c', 0};
  EXPECT_EQ(held.bytes, expected);

  char text[100];
  DWORD size = sizeof(text);
  EXPECT_EQ(db.GetString(printer, store(), "Sect", "Key", text, &size), 0u);
  EXPECT_STREQ(text, "abc");
  // The size returned is that of the stored form, not of the text delivered: for printer data it
  // is 8 although only 4 bytes of ANSI text reach the buffer.
  EXPECT_EQ(size, printerData ? 8u : 4u);
}

TEST_P(WritableStoreTest, BlobIsStoredAsBinaryWithSizesInAndOut) {
  // The zero in the middle shows that the length comes from the size argument and not from a
  // terminator.
  const BYTE blob[] = {1, 2, 0, 4, 5};
  ASSERT_EQ(db.SetData(printer, store(), "Sect", "Key", blob, sizeof(blob)), 0u);
  const Stored held = stored();
  EXPECT_EQ(held.type, REG_BINARY);
  EXPECT_EQ(held.bytes, bytesOf(blob, sizeof(blob)));

  BYTE read[16] = {};
  DWORD size = sizeof(read);
  EXPECT_EQ(db.GetData(printer, store(), "Sect", "Key", read, &size), 0u);
  EXPECT_EQ(size, sizeof(blob));
  EXPECT_EQ(bytesOf(read, size), bytesOf(blob, sizeof(blob)));

  // A room of 2 for 5 stored bytes fails, but size comes back as 5, so a caller can learn the room
  // it needs.
  size = 2;
  EXPECT_EQ(db.GetData(printer, store(), "Sect", "Key", read, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, sizeof(blob));
}

TEST_P(WritableStoreTest, DeletedValueReadsAsMissing) {
  ASSERT_EQ(db.SetDword(printer, store(), "Sect", "Key", 7), 0u);
  EXPECT_EQ(db.DeleteData(printer, store(), "Sect", "Key"), 0u);
  // Looks in the backing store first, so that the failing reads below follow from a value really
  // gone.
  EXPECT_EQ(stored().result, ERROR_FILE_NOT_FOUND);
  DWORD value = 0;
  EXPECT_EQ(db.GetDword(printer, store(), "Sect", "Key", &value), ERROR_FILE_NOT_FOUND);
  char text[16];
  DWORD size = sizeof(text);
  EXPECT_EQ(db.GetString(printer, store(), "Sect", "Key", text, &size), ERROR_FILE_NOT_FOUND);
}

TEST_P(WritableStoreTest, ReadOfAnotherTypeIsRefused) {
  // Two keys hold the two types side by side, so each read meets an existing value of the wrong
  // type and not a missing one.
  ASSERT_EQ(db.SetString(printer, store(), "Sect", "Text", "abc"), 0u);
  ASSERT_EQ(db.SetDword(printer, store(), "Sect", "Number", 5), 0u);
  DWORD value = 0;
  // Text is not converted to a number here, unlike the description file, where letters read as 0
  // with success.
  EXPECT_EQ(db.GetDword(printer, store(), "Sect", "Text", &value), ERROR_INVALID_DATATYPE);
  char text[16];
  DWORD size = sizeof(text);
  EXPECT_EQ(db.GetString(printer, store(), "Sect", "Number", text, &size), ERROR_INVALID_DATATYPE);
}

TEST_P(WritableStoreTest, NullSectionOrKeyIsRefused) {
  DWORD value = 0;
  char text[16];
  DWORD size = sizeof(text);
  // Each pass leaves out one of the two names, so the section and the key are shown to be checked
  // separately.
  for (auto [section, key] : {std::pair<const char*, const char*>{nullptr, "Key"},
                              std::pair<const char*, const char*>{"Sect", nullptr}}) {
    EXPECT_EQ(db.GetDword(printer, store(), section, key, &value), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(db.GetString(printer, store(), section, key, text, &size), ERROR_INVALID_PARAMETER);
    // The text array serves as a plain byte buffer; only the return code matters in this loop.
    EXPECT_EQ(db.GetData(printer, store(), section, key, text, &size), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(db.SetDword(printer, store(), section, key, 1), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(db.SetString(printer, store(), section, key, "x"), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(db.SetData(printer, store(), section, key, "x", 1), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(db.DeleteData(printer, store(), section, key), ERROR_INVALID_PARAMETER);
  }
}

// Three selectors lead to printer data, one to the user hive and three to the machine hive. A new
// writable selector needs only a row here to get all the cases above, provided it keeps one of
// these layouts.
INSTANTIATE_TEST_SUITE_P(
    Stores, WritableStoreTest,
    ::testing::Values(StoreRow{"Printer", DB_STORE_PRINTER, Where::PrinterData},
                      StoreRow{"PrinterFonts", DB_STORE_PRINTER_FONTS, Where::PrinterData},
                      StoreRow{"Store8", 8, Where::PrinterData},
                      StoreRow{"User", DB_STORE_USER, Where::User},
                      StoreRow{"Machine", DB_STORE_MACHINE, Where::Machine},
                      StoreRow{"HostFonts", DB_STORE_HOST_FONTS, Where::Machine},
                      StoreRow{"HostMacros", DB_STORE_HOST_MACROS, Where::Machine}),
    [](const ::testing::TestParamInfo<StoreRow>& info) { return std::string(info.param.name); });

// ---- printer data -------------------------------------------------------------------------

TEST_F(CfgStoreTest, PrinterTextReadClearsTheWholeRoomAndBoundsTheCopy) {
  ASSERT_EQ(db.SetString(printer, DB_STORE_PRINTER, "Sect", "Key", "abc"), 0u);
  // The sizeOut of a missing value is not compared; its 0 is only a filler.
  struct Row {
    const char* name;
    const char* key;
    DWORD room;
    DWORD result;
    DWORD sizeOut;
    const char* text;
  };
  // The text abc is held as 8 bytes of UTF-16. A room of 4 is enough, since the ANSI text with its
  // terminator takes 4 bytes, while a room of 3 is refused outright instead of giving a shortened
  // text.
  const Row rows[] = {
      {"missing value", "None", 32, ERROR_FILE_NOT_FOUND, 0, ""},
      {"room for the text only", "Key", 4, 0, 8, "abc"},
      {"room below the stored UTF-16", "Key", 3, ERROR_MORE_DATA, 8, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    char buffer[40];
    // Filling with 0xCC tells bytes the call has cleared from bytes it never touched.
    std::memset(buffer, 0xCC, sizeof(buffer));
    DWORD size = row.room;
    const DWORD result = db.GetString(printer, DB_STORE_PRINTER, "Sect", row.key, buffer, &size);
    EXPECT_EQ(result, row.result);
    if (row.result != ERROR_FILE_NOT_FOUND) {
      EXPECT_EQ(size, row.sizeOut);
    }
    EXPECT_STREQ(buffer, row.text);
    // Everything from the end of the text to the end of the room must be zero, also on failure:
    // the missing value clears all 32 bytes.
    EXPECT_EQ(bytesOf(buffer + std::strlen(row.text), row.room - std::strlen(row.text)),
              Bytes(row.room - std::strlen(row.text), 0));
    EXPECT_EQ(static_cast<BYTE>(buffer[row.room]), 0xCC) << "written past the room";
  }
}

TEST_F(CfgStoreTest, PrinterTextIsConvertedFromAndToTheAnsiCodePage) {
  ASSERT_EQ(db.SetString(printer, DB_STORE_PRINTER, "Sect", "Key", "Caf\xE9"), 0u);
  // In code page 1252 the byte E9 is U+00E9, held as E9 00. Five UTF-16 units with the terminator
  // make the 10 bytes reported below.
  EXPECT_EQ(storedInPrinterData(u"Sect_Key").bytes, (Bytes{'C', 0, 'a', 0, 'f', 0, 0xE9, 0, 0, 0}));
  char text[16];
  DWORD size = sizeof(text);
  EXPECT_EQ(db.GetString(printer, DB_STORE_PRINTER, "Sect", "Key", text, &size), 0u);
  EXPECT_STREQ(text, "Caf\xE9");
  EXPECT_EQ(size, 10u);
}

TEST_F(CfgStoreTest, PrinterTextCutToTheRoomNeverSplitsADoubleByteCharacter) {
  // The code page outlives this test, so the guard below puts 1252 back on every way out,
  // including an early return from a failed assertion.
  ASSERT_TRUE(pallux::base::setAnsiCodePage(932));
  struct RestoreCodePage {
    ~RestoreCodePage() { pallux::base::setAnsiCodePage(1252); }
  } restore;
  const char hiragana[] = "\x82\xA0\x82\xA2";  // two characters, four bytes in code page 932
  ASSERT_EQ(db.SetString(printer, DB_STORE_PRINTER, "Sect", "Key", hiragana), 0u);
  // The stored length follows the ANSI length: 4 bytes plus a terminator give 5 units, or 10
  // bytes. The two characters fill the first two units and the other three are zero.
  EXPECT_EQ(storedInPrinterData(u"Sect_Key").bytes,
            (Bytes{0x42, 0x30, 0x44, 0x30, 0, 0, 0, 0, 0, 0}));
  // Written directly (as the gamma editor and the installers do): the UTF-16 text alone, so a
  // room of bytes holds it as UTF-16 while its ANSI form does not fit.
  std::u16string name = u"Sect_Direct";
  // Two characters and a terminator make 6 bytes, without the extra zero units that the library's
  // own write leaves.
  char16_t direct[] = u"\u3042\u3044";
  ASSERT_EQ(SetPrinterDataW(printer, name.data(), REG_SZ, reinterpret_cast<BYTE*>(direct),
                            sizeof(direct)),
            0u);

  struct Row {
    const char* key;
    DWORD room;
    const char* text;
    DWORD sizeOut;
  };
  // The whole text needs 5 bytes of room. Room 4 leaves 3 for text, which is one character and
  // half of the next, so the half is dropped; room 3 leaves 2, exactly one character. A cut still
  // returns 0, and only the size hints at more: 6 is the stored length.
  for (const Row& row :
       {Row{"Key", 100, hiragana, 10}, Row{"Key", 5, hiragana, 10}, Row{"Direct", 5, hiragana, 6},
        Row{"Direct", 4, "\x82\xA0", 6}, Row{"Direct", 3, "\x82\xA0", 6}}) {
    SCOPED_TRACE(std::string(row.key) + " room " + std::to_string(row.room));
    char buffer[128];
    std::memset(buffer, 0xCC, sizeof(buffer));
    DWORD size = row.room;
    EXPECT_EQ(db.GetString(printer, DB_STORE_PRINTER, "Sect", row.key, buffer, &size), 0u);
    EXPECT_STREQ(buffer, row.text);
    EXPECT_EQ(size, row.sizeOut);
    EXPECT_EQ(static_cast<BYTE>(buffer[row.room]), 0xCC);
  }
}

TEST_F(CfgStoreTest, PrinterValueNameLongerThan199CharactersIsRefusedAndNothingWritten) {
  // The limit applies to the joined name, underscore included, not to the section or the key
  // alone.
  const std::string section(100, 'S');
  const std::string fits(98, 'K');     // 100 + "_" + 98 = 199 characters
  const std::string tooLong(99, 'K');  // 200 characters: no room for the terminator

  EXPECT_EQ(db.SetDword(printer, DB_STORE_PRINTER, section.c_str(), fits.c_str(), 1), 0u);
  DWORD value = 0;
  EXPECT_EQ(db.GetDword(printer, DB_STORE_PRINTER, section.c_str(), fits.c_str(), &value), 0u);
  EXPECT_EQ(value, 1u);
  // Removes the one accepted value, so that the final check for empty printer data speaks only of
  // the refused writes.
  ASSERT_EQ(db.DeleteData(printer, DB_STORE_PRINTER, section.c_str(), fits.c_str()), 0u);

  // From here each call gets the 200-character name. Reads and the delete are refused with the
  // same code as writes, not reported as a missing value.
  const char* key = tooLong.c_str();
  char text[16];
  DWORD size = sizeof(text);
  EXPECT_EQ(db.SetDword(printer, DB_STORE_PRINTER, section.c_str(), key, 1),
            ERROR_INVALID_PARAMETER);
  EXPECT_EQ(db.SetString(printer, DB_STORE_PRINTER, section.c_str(), key, "x"),
            ERROR_INVALID_PARAMETER);
  EXPECT_EQ(db.SetData(printer, DB_STORE_PRINTER, section.c_str(), key, "x", 1),
            ERROR_INVALID_PARAMETER);
  EXPECT_EQ(db.GetDword(printer, DB_STORE_PRINTER, section.c_str(), key, &value),
            ERROR_INVALID_PARAMETER);
  EXPECT_EQ(db.GetString(printer, DB_STORE_PRINTER, section.c_str(), key, text, &size),
            ERROR_INVALID_PARAMETER);
  EXPECT_EQ(db.DeleteData(printer, DB_STORE_PRINTER, section.c_str(), key),
            ERROR_INVALID_PARAMETER);
  // Shows that no shortened name was written in place of the refused one.
  EXPECT_TRUE(printerDataEmpty());
}

// ---- registry -----------------------------------------------------------------------------

TEST_F(CfgStoreTest, RegistryReadOfANewSectionLeavesItsEmptyKeyBehind) {
  // The registry stores work without a printer, so the handle may be null.
  DWORD value = 0;
  EXPECT_EQ(db.GetDword(nullptr, DB_STORE_USER, "Office 1", "CloseAfterLastJob", &value),
            ERROR_FILE_NOT_FOUND);
  // The failed read has created the section's key. Only the hive asked for is touched, as the
  // machine hive stays without it.
  EXPECT_TRUE(registryKeyExists(HKEY_CURRENT_USER, std::string(kUserBase) + "\\Office 1"));
  EXPECT_FALSE(registryKeyExists(HKEY_LOCAL_MACHINE, std::string(kMachineBase) + "\\Office 1"));
}

TEST_F(CfgStoreTest, RegistrySectionWithBackslashesNamesNestedKeys) {
  ASSERT_EQ(
      db.SetString(nullptr, DB_STORE_HOST_FONTS, "HostInfo\\PX 9000", "PCLFont_List", "1000;"), 0u);
  // HostInfo and PX 9000 are two key levels; the backslash is not kept as part of one name.
  const Stored held = storedInRegistry(
      HKEY_LOCAL_MACHINE, std::string(kMachineBase) + "\\HostInfo\\PX 9000", "PCLFont_List");
  EXPECT_EQ(held.result, 0u);
  EXPECT_EQ(held.bytes, (Bytes{'1', '0', '0', '0', ';', 0}));
}

TEST_F(CfgStoreTest, UserAndMachineStoresAreSeparate) {
  // Same section and key in both hives: a machine read must not fall back to the user's value.
  ASSERT_EQ(db.SetDword(nullptr, DB_STORE_USER, "Sect", "Key", 1), 0u);
  DWORD value = 0;
  EXPECT_EQ(db.GetDword(nullptr, DB_STORE_MACHINE, "Sect", "Key", &value), ERROR_FILE_NOT_FOUND);
}

// ---- description file ---------------------------------------------------------------------

TEST_F(CfgStoreTest, DescriptionFileTextReads) {
  struct Row {
    const char* name;
    const char* section;
    const char* key;
    DWORD room;
    DWORD result;
    const char* text;
  };
  // A missing entry yields the marker together with ERROR_NO_DATA, cut to room - 1 characters:
  // room 5 gives 4 of them and room 1 just the terminator. A present value is cut the same way but
  // returns 0, so ABC in a room of 3 becomes AB with no error, unlike printer data.
  const Row rows[] = {
      {"value", "General", "ModelName", 64, 0, "ABC"},
      {"missing key", "General", "Nothing", 64, ERROR_NO_DATA, kMarker},
      {"missing section", "Nowhere", "ModelName", 64, ERROR_NO_DATA, kMarker},
      {"missing key, room for the marker", "General", "Nothing", 11, ERROR_NO_DATA, kMarker},
      {"missing key, room below the marker", "General", "Nothing", 10, ERROR_NO_DATA, "!@#$%^&*("},
      {"missing key, room 5", "General", "Nothing", 5, ERROR_NO_DATA, "!@#$"},
      {"missing key, room 1", "General", "Nothing", 1, ERROR_NO_DATA, ""},
      {"value cut to the room", "General", "ModelName", 3, 0, "AB"},
      {"value just fitting a small room", "General", "ModelName", 4, 0, "ABC"},
      {"long value in a small room", "General", "Long", 5, 0, "ABCD"},
      {"long value cut to room 12", "General", "Long", 12, 0, "ABCDEFGHIJK"},
  };
  for (const Row& row : rows) {
    // Both reads must behave alike; here the data read also returns terminated text.
    for (bool asData : {false, true}) {
      SCOPED_TRACE(std::string(row.name) + (asData ? " (DBGetData)" : " (DBGetString)"));
      char buffer[80];
      std::memset(buffer, 0xCC, sizeof(buffer));
      DWORD size = row.room;
      const DWORD result =
          asData ? db.GetData(printer, DB_STORE_PHD, row.section, row.key, buffer, &size)
                 : db.GetString(printer, DB_STORE_PHD, row.section, row.key, buffer, &size);
      EXPECT_EQ(result, row.result);
      EXPECT_STREQ(buffer, row.text);
      // The size excludes the terminator, whereas the other stores count it: ABC gives 3 here.
      EXPECT_EQ(size, std::strlen(row.text));
      EXPECT_EQ(static_cast<BYTE>(buffer[row.room]), 0xCC) << "written past the room";
    }
  }
}

TEST_F(CfgStoreTest, DescriptionFileNumberReads) {
  struct Row {
    const char* key;
    DWORD result;
    DWORD value;
    SHORT low;
  };
  // The full value and its low half are listed separately: 65537 reads as 1 through the short
  // call, and the all-ones value of a missing entry becomes -1.
  const Row rows[] = {
      {"ModelID", 0, 65537, 1},
      {"Minus", ERROR_NO_DATA, 0xFFFFFFFFu, -1},  // "-1" reads as missing
      {"Letters", 0, 0, 0},                       // not a number: 0 and success
      {"Nothing", ERROR_NO_DATA, 0xFFFFFFFFu, -1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.key);
    // The outputs start at 123 so that a write shows. Even a call returning ERROR_NO_DATA replaces
    // them, so a caller's default does not survive a missing number.
    DWORD dword = 123;
    EXPECT_EQ(db.GetDword(printer, DB_STORE_PHD, "General", row.key, &dword), row.result);
    EXPECT_EQ(dword, row.value);
    int integer = 123;
    EXPECT_EQ(db.GetInt(printer, DB_STORE_PHD, "General", row.key, &integer), row.result);
    // Compared as unsigned, so -1 matches 0xFFFFFFFF.
    EXPECT_EQ(static_cast<DWORD>(integer), row.value);
    SHORT low = 123;
    EXPECT_EQ(db.GetShort(printer, DB_STORE_PHD, "General", row.key, &low), row.result);
    EXPECT_EQ(low, row.low);
  }
}

TEST_F(CfgStoreTest, DescriptionFileIsNeverWritten) {
  EXPECT_EQ(db.SetDword(printer, DB_STORE_PHD, "General", "ModelID", 1), ERROR_ACCESS_DENIED);
  EXPECT_EQ(db.SetString(printer, DB_STORE_PHD, "General", "ModelName", "X"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(db.SetData(printer, DB_STORE_PHD, "General", "ModelName", "X", 1), ERROR_ACCESS_DENIED);
  EXPECT_EQ(db.DeleteData(printer, DB_STORE_PHD, "General", "ModelName"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(db.DeleteSection(printer, DB_STORE_PHD, "General"), ERROR_ACCESS_DENIED);
  // Compares the whole text, so a changed line, a lost section or a reordering after the five
  // refused calls would be noticed.
  EXPECT_EQ(readWindowsFile(kPhdPath), kPhd);
}

TEST_F(CfgStoreTest, DescriptionFileNullSectionOrKeyIsRefused) {
  char text[16];
  DWORD size = sizeof(text);
  // The printer is valid here, so the refusal comes from the null name alone.
  EXPECT_EQ(db.GetString(printer, DB_STORE_PHD, nullptr, "ModelName", text, &size),
            ERROR_INVALID_PARAMETER);
  EXPECT_EQ(db.GetData(printer, DB_STORE_PHD, "General", nullptr, text, &size),
            ERROR_INVALID_PARAMETER);
}

TEST_F(CfgStoreTest, RejectedPrinterHandleGivesTheDriverQueryErrorOnEveryDescriptionCall) {
  // Keeps the old handle value for the calls below, while the member is set to null so that
  // TearDown does not close it again.
  HANDLE stale = printer;
  ASSERT_TRUE(ClosePrinter(printer));
  printer = nullptr;
  DWORD needed = 0;
  // Clears the old error so that the value read afterwards stems from the driver query. The
  // expected code is taken from the platform and not fixed in the test.
  SetLastError(0);
  ASSERT_FALSE(GetPrinterDriverA(stale, nullptr, 2, nullptr, 0, &needed));
  const DWORD expected = GetLastError();
  ASSERT_NE(expected, 0u);

  // The cast gives both list elements one type; a bare nullptr beside a HANDLE would not let the
  // list's type be deduced.
  for (HANDLE handle : {stale, static_cast<HANDLE>(nullptr)}) {
    const DWORD want = handle == nullptr ? ERROR_INVALID_HANDLE : expected;
    char text[16];
    DWORD size = sizeof(text);
    DWORD value = 0;
    SHORT low = 0;
    DBEnumHandle* list = nullptr;
    EXPECT_EQ(db.GetString(handle, DB_STORE_PHD, "General", "ModelName", text, &size), want);
    EXPECT_EQ(db.GetData(handle, DB_STORE_PHD, "General", "ModelName", text, &size), want);
    EXPECT_EQ(db.GetDword(handle, DB_STORE_PHD, "General", "ModelID", &value), want);
    EXPECT_EQ(db.GetShort(handle, DB_STORE_PHD, "General", "ModelID", &low), want);
    // Writes report the handle error and not ERROR_ACCESS_DENIED, so the printer is examined
    // before the write is refused.
    EXPECT_EQ(db.SetDword(handle, DB_STORE_PHD, "General", "ModelID", 1), want);
    EXPECT_EQ(db.DeleteData(handle, DB_STORE_PHD, "General", "ModelID"), want);
    EXPECT_EQ(db.EnumOpen(handle, DB_STORE_PHD, "General", &list), want);
    // A failed open leaves no list behind that would have to be closed.
    EXPECT_EQ(list, nullptr);
  }
}

TEST_F(CfgStoreTest, DescriptionFilePathMustFitInMaxPath) {
  // "C:\" + 100 + "\" + 100 + "\" + name: 259 characters fit, 260 would be cut.
  const std::string folder = "C:\\" + std::string(100, 'D') + "\\" + std::string(100, 'E') + "\\";
  // The folder part takes 205 characters (3 + 100 + 1 + 100 + 1), so 54 letters bring the path to
  // 259, leaving one place of MAX_PATH for the terminator.
  const std::string fits = folder + std::string(MAX_PATH - 1 - folder.size(), 'F');
  // Cut to 259 characters this path would equal the existing file's, and the read would succeed
  // with the wrong file. That is why the error is expected instead.
  const std::string tooLong = fits + "G";
  ASSERT_EQ(fits.size(), 259u);
  writeWindowsFile(fits, "[General]\r\nModelName=LONG\r\n");

  struct Row {
    const char* printer;
    // Refers to the two strings above, which outlive the loop.
    const std::string& dataFile;
    DWORD result;
  };
  for (const Row& row :
       {Row{"Long 259", fits, 0}, Row{"Long 260", tooLong, ERROR_FILENAME_EXCED_RANGE}}) {
    SCOPED_TRACE(row.printer);
    HANDLE handle = addPrinter(row.printer, row.printer, row.dataFile);
    ASSERT_NE(handle, nullptr);
    char text[16] = {};
    DWORD size = sizeof(text);
    EXPECT_EQ(db.GetString(handle, DB_STORE_PHD, "General", "ModelName", text, &size), row.result);
    if (row.result == 0) {
      EXPECT_STREQ(text, "LONG");
    }
    // TearDown closes only the fixture's printer, so each extra handle is closed here.
    ClosePrinter(handle);
  }
}

TEST_F(CfgStoreTest, DescriptionFileIsLookedUpAnewOnEveryCall) {
  char text[16];
  DWORD size = sizeof(text);
  ASSERT_EQ(db.GetString(printer, DB_STORE_PHD, "General", "ModelName", text, &size), 0u);
  // Replaces the file while the same printer handle stays open, so text kept from the first read
  // would show as ABC.
  writeWindowsFile(kPhdPath, "[General]\r\nModelName=XYZ\r\n");
  // The first read has lowered size to 3; without the reset the second would have room for XY
  // only.
  size = sizeof(text);
  EXPECT_EQ(db.GetString(printer, DB_STORE_PHD, "General", "ModelName", text, &size), 0u);
  EXPECT_STREQ(text, "XYZ");
}

// ---- no store -----------------------------------------------------------------------------

TEST_F(CfgStoreTest, SelectorsNamingNoStoreDoNothing) {
  // Each of these numbers is accepted with result 0, so the return code alone does not tell a
  // caller that nothing was read.
  for (DWORD store : {4u, 9u, 17u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(store);
    // Recognisable starting values in each output show that the reads leave them alone, size
    // included.
    DWORD dword = 0xAAAAAAAAu;
    int integer = 0x55555555;
    SHORT low = 0x1234;
    char text[8] = "keep";
    DWORD size = sizeof(text);
    EXPECT_EQ(db.GetDword(printer, store, "Sect", "Key", &dword), 0u);
    EXPECT_EQ(db.GetInt(printer, store, "Sect", "Key", &integer), 0u);
    EXPECT_EQ(db.GetShort(printer, store, "Sect", "Key", &low), 0u);
    EXPECT_EQ(db.GetString(printer, store, "Sect", "Key", text, &size), 0u);
    EXPECT_EQ(db.GetData(printer, store, "Sect", "Key", text, &size), 0u);
    EXPECT_EQ(dword, 0xAAAAAAAAu);
    EXPECT_EQ(integer, 0x55555555);
    EXPECT_EQ(low, 0x1234);
    EXPECT_STREQ(text, "keep");
    EXPECT_EQ(size, sizeof(text));

    // Writes and deletes report success as well, though nothing is stored; the checks after the
    // loop confirm it.
    EXPECT_EQ(db.SetDword(printer, store, "Sect", "Key", 1), 0u);
    EXPECT_EQ(db.SetString(printer, store, "Sect", "Key", "x"), 0u);
    EXPECT_EQ(db.SetData(printer, store, "Sect", "Key", "x", 1), 0u);
    EXPECT_EQ(db.DeleteData(printer, store, "Sect", "Key"), 0u);
    EXPECT_EQ(db.DeleteSection(printer, store, "Sect"), 0u);
  }
  EXPECT_TRUE(printerDataEmpty());
  // Not even the base keys may appear, in contrast to a read from a real registry store, which
  // leaves its section's key behind.
  EXPECT_FALSE(registryKeyExists(HKEY_CURRENT_USER, kUserBase));
  EXPECT_FALSE(registryKeyExists(HKEY_LOCAL_MACHINE, kMachineBase));
}

}  // namespace
}  // namespace pallux::settings::testing
