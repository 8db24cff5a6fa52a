// Section snapshots and section deletion through cfgstore.so.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/spooler/winspool.h"
#include "platform/store/registry.h"
#include "settings/tests/cfgstore_binding.h"
#include "tests/support/temp_root.h"

namespace pallux::settings::testing {
namespace {

constexpr char kPhdPath[] = "C:\\Drivers\\PX9000.PHD";
// Parent keys of the sections, one in the user's hive and one in the machine's. The tests open
// them through the registry API to check the library's effects independently.
constexpr char kUserBase[] = "Printers\\Settings\\$pDriverD3";
constexpr char kMachineBase[] = "Software\\Orvane Imaging Group\\Printer Driver\\$pDriverD3";

class SectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Written before the printer is added, because the driver refers to this path. [Empty] is a
    // section that exists but has no keys.
    writeWindowsFile(kPhdPath, "[General]\r\nModelName=ABC\r\nModelID=7\r\n[Empty]\r\n");
    printer = addPrinter("Office 1", "PX9000 PCL", kPhdPath);
    ASSERT_NE(printer, nullptr);
  }
  void TearDown() override {
    // TearDown also runs when the assertion in SetUp fails, and then there may be no handle to
    // close.
    if (printer != nullptr) ClosePrinter(printer);
  }

  // Stores through the spooler directly, so listing and deletion are tested against values the
  // library did not write itself.
  void setPrinterValue(const char* name, DWORD value) {
    std::string mutableName = name;
    ASSERT_EQ(SetPrinterDataA(printer, mutableName.data(), REG_DWORD,
                              reinterpret_cast<BYTE*>(&value), sizeof(value)),
              0u);
  }
  // Every printer-data value name in the spooler's order.
  std::string printerValueNames() {
    std::string names;
    char name[256];
    BYTE data[256];
    // Walks the indexes from 0 until the first call that does not succeed, which normally is the
    // one past the last value.
    for (DWORD index = 0;; ++index) {
      DWORD nameSize = 0;
      DWORD type = 0;
      DWORD dataSize = 0;
      if (EnumPrinterDataA(printer, index, name, sizeof(name), &nameSize, &type, data, sizeof(data),
                           &dataSize) != ERROR_SUCCESS)
        break;
      if (!names.empty()) names += ',';
      names += name;
    }
    return names;
  }
  std::string list(DWORD store, const char* section, DWORD* result) {
    return listSection(db, printer, store, section, result);
  }
  // Opening a key for reading does not create it, so the check leaves the registry as it found it.
  static bool registryKeyExists(HKEY hive, const std::string& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(hive, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
  }

  pallux::testing::TempRoot root;
  CfgStore db;
  HANDLE printer = nullptr;
};

// A value belongs to a section when its name starts with the section name and an underscore,
// compared with case; the rest is the listed name. "LogicalPrinter_IP" gives "IP", while
// "LogicalPrinterX_A" and "logicalprinter_Lower" do not match.
TEST_F(SectionTest, PrinterDataListingTakesOnlyTheSectionsOwnValues) {
  setPrinterValue("LogicalPrinter_IP", 1);
  setPrinterValue("PCLFontDisk_List", 1);
  setPrinterValue("LogicalPrinterX_A", 1);
  setPrinterValue("LogicalPrinter_SNMP", 1);
  setPrinterValue("PCLFont_Number", 1);
  setPrinterValue("logicalprinter_Lower", 1);

  // These three store codes read the same printer data, so their listings must agree.
  for (DWORD store : {0u, 7u, 8u}) {
    SCOPED_TRACE(store);
    DWORD result = 1;
    EXPECT_EQ(list(store, "LogicalPrinter", &result), "IP,SNMP");
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(list(store, "PCLFont", &result), "Number");
    EXPECT_EQ(list(store, "Absent", &result), "");
    EXPECT_EQ(result, 0u);
  }
}

TEST_F(SectionTest, PrinterDataSectionDeletionTakesEveryValueOfTheSection) {
  // Neighbours in the spooler's order: each deletion moves the next value up to the same index.
  setPrinterValue("LogicalPrinter_IP", 1);
  setPrinterValue("LogicalPrinter_SNMP", 1);
  setPrinterValue("LogicalPrinterX_A", 1);
  setPrinterValue("LogicalPrinter_PDL", 1);
  setPrinterValue("LogicalPrinter_Cfg", 1);

  EXPECT_EQ(db.DeleteSection(printer, DB_STORE_PRINTER_FONTS, "LogicalPrinter"), 0u);
  // A loop that went on to index 1 after deleting IP at index 0 would skip SNMP, which had just
  // moved to 0, and SNMP would remain in this list.
  EXPECT_EQ(printerValueNames(), "LogicalPrinterX_A");
}

TEST_F(SectionTest, PrinterWithoutDataListsNothingButDeletesFine) {
  // Starts as a non-null dummy so that the check below shows the failed open itself set it to
  // null.
  DBEnumHandle* handle = reinterpret_cast<DBEnumHandle*>(0x1);
  EXPECT_EQ(db.EnumOpen(printer, DB_STORE_PRINTER, "LogicalPrinter", &handle), ERROR_NO_MORE_ITEMS);
  EXPECT_EQ(handle, nullptr);
  EXPECT_EQ(db.DeleteSection(printer, DB_STORE_PRINTER, "LogicalPrinter"), 0u);
}

TEST_F(SectionTest, SnapshotIsWalkedWithRoomChecksAndReset) {
  setPrinterValue("LogicalPrinter_SNMP", 1);
  DBEnumHandle* handle = nullptr;
  ASSERT_EQ(db.EnumOpen(printer, DB_STORE_PRINTER, "LogicalPrinter", &handle), 0u);
  // Later changes do not show in the snapshot.
  setPrinterValue("LogicalPrinter_IP", 1);

  char name[8];
  std::memset(name, 0xCC, sizeof(name));
  // "SNMP" needs 5 bytes with its terminator. The refused call reports that size, leaves the
  // buffer alone and does not move on, so the name can still be fetched afterwards.
  DWORD size = 3;
  EXPECT_EQ(db.EnumNext(handle, name, &size), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(size, 5u);
  EXPECT_EQ(static_cast<BYTE>(name[0]), 0xCC);
  EXPECT_EQ(db.EnumNext(handle, nullptr, &size), ERROR_INVALID_PARAMETER);
  // size holds the 5 bytes reported above, which is exactly enough room.
  EXPECT_EQ(db.EnumNext(handle, name, &size), 0u);
  EXPECT_STREQ(name, "SNMP");
  EXPECT_EQ(size, 5u);
  EXPECT_EQ(db.EnumNext(handle, name, &size), ERROR_NO_MORE_ITEMS);
  // Reaching the end is a stable state: asking again gives the same answer until the snapshot is
  // reset.
  EXPECT_EQ(db.EnumNext(handle, name, &size), ERROR_NO_MORE_ITEMS);
  EXPECT_EQ(db.EnumReset(handle), 0u);
  EXPECT_EQ(db.EnumNext(handle, name, &size), 0u);
  EXPECT_STREQ(name, "SNMP");
  EXPECT_EQ(db.EnumClose(handle), 0u);
}

TEST_F(SectionTest, NullArgumentsAreRefused) {
  DBEnumHandle* handle = reinterpret_cast<DBEnumHandle*>(0x1);
  EXPECT_EQ(db.EnumOpen(printer, DB_STORE_PRINTER, nullptr, &handle), ERROR_INVALID_PARAMETER);
  // A null section is refused before the output is touched, unlike a printer without data, where
  // the handle is set to null.
  EXPECT_EQ(handle, reinterpret_cast<DBEnumHandle*>(0x1));
  EXPECT_EQ(db.EnumOpen(printer, DB_STORE_PRINTER, "Sect", nullptr), ERROR_INVALID_PARAMETER);
  char name[8];
  DWORD size = sizeof(name);
  EXPECT_EQ(db.EnumNext(nullptr, name, &size), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(db.EnumReset(nullptr), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(db.EnumClose(nullptr), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(db.DeleteSection(printer, DB_STORE_USER, nullptr), ERROR_INVALID_PARAMETER);
}

TEST_F(SectionTest, NoStoreListsAnEmptySection) {
  // For these codes the open succeeds and hands out an empty snapshot, which has to be closed like
  // one with names.
  for (DWORD store : {4u, 9u, 100u}) {
    DBEnumHandle* handle = nullptr;
    ASSERT_EQ(db.EnumOpen(printer, store, "Sect", &handle), 0u);
    ASSERT_NE(handle, nullptr);
    char name[8];
    DWORD size = sizeof(name);
    EXPECT_EQ(db.EnumNext(handle, name, &size), ERROR_NO_MORE_ITEMS);
    EXPECT_EQ(db.EnumClose(handle), 0u);
  }
}

TEST_F(SectionTest, RegistryListingGivesValueNamesInWriteOrder) {
  // The three writes use different store codes, yet all land in the same machine key, as the
  // single listing below shows.
  ASSERT_EQ(db.SetDword(nullptr, DB_STORE_HOST_MACROS, "HostInfo\\PX", "Zeta", 1), 0u);
  ASSERT_EQ(db.SetString(nullptr, DB_STORE_MACHINE, "HostInfo\\PX", "Alpha", "a"), 0u);
  ASSERT_EQ(
      db.SetData(nullptr, DB_STORE_HOST_FONTS, "HostInfo\\PX", "A much longer value name", "x", 1),
      0u);
  DWORD result = 1;
  EXPECT_EQ(list(DB_STORE_MACHINE, "HostInfo\\PX", &result), "Zeta,Alpha,A much longer value name");
  EXPECT_EQ(result, 0u);
  // The same section name under the user store is a separate key, so none of the machine values
  // appear.
  EXPECT_EQ(list(DB_STORE_USER, "HostInfo\\PX", &result), "");
}

TEST_F(SectionTest, RegistryListingOfAMissingSectionLeavesItsEmptyKey) {
  DBEnumHandle* handle = nullptr;
  ASSERT_EQ(db.EnumOpen(nullptr, DB_STORE_USER, "Office 1", &handle), 0u);
  char name[8];
  DWORD size = sizeof(name);
  EXPECT_EQ(db.EnumNext(handle, name, &size), ERROR_NO_MORE_ITEMS);
  db.EnumClose(handle);
  // Nothing was ever set in this section; opening it for listing is what created the key.
  EXPECT_TRUE(registryKeyExists(HKEY_CURRENT_USER, std::string(kUserBase) + "\\Office 1"));
}

TEST_F(SectionTest, RegistrySectionDeletionRemovesOnlyThatKey) {
  // The two other keys differ from the deleted one in just one respect, the section name or the
  // hive, so a deletion reaching too far in either direction would show.
  ASSERT_EQ(db.SetDword(nullptr, DB_STORE_USER, "Office 1", "A", 1), 0u);
  ASSERT_EQ(db.SetDword(nullptr, DB_STORE_USER, "Office 2", "A", 1), 0u);
  ASSERT_EQ(db.SetDword(nullptr, DB_STORE_MACHINE, "Office 1", "A", 1), 0u);
  EXPECT_EQ(db.DeleteSection(nullptr, DB_STORE_USER, "Office 1"), 0u);
  EXPECT_FALSE(registryKeyExists(HKEY_CURRENT_USER, std::string(kUserBase) + "\\Office 1"));
  EXPECT_TRUE(registryKeyExists(HKEY_CURRENT_USER, std::string(kUserBase) + "\\Office 2"));
  EXPECT_TRUE(registryKeyExists(HKEY_LOCAL_MACHINE, std::string(kMachineBase) + "\\Office 1"));
  // The second deletion finds no key, which also shows that deleting does not create a missing
  // section first.
  EXPECT_EQ(db.DeleteSection(nullptr, DB_STORE_USER, "Office 1"), ERROR_FILE_NOT_FOUND);
}

TEST_F(SectionTest, SectionNamesReachingOutsideTheBaseKeyAreRefused) {
  // These keys give the names below something to damage: "a\\.." would resolve to the base key if
  // it were followed as a path, and an empty name would mean the base key itself.
  ASSERT_EQ(db.SetDword(nullptr, DB_STORE_USER, "a", "A", 1), 0u);
  ASSERT_EQ(db.SetDword(nullptr, DB_STORE_MACHINE, "a", "A", 1), 0u);
  for (const char* section : {"", "..", ".", "\\a", "a\\", "a\\\\b", "a\\..", "..\\..\\x"}) {
    SCOPED_TRACE(section);
    for (DWORD store : {1u, 2u, 5u, 6u}) {
      EXPECT_EQ(db.DeleteSection(nullptr, store, section), ERROR_INVALID_PARAMETER);
    }
  }
  EXPECT_EQ(db.DeleteSection(printer, DB_STORE_PRINTER, ""), ERROR_INVALID_PARAMETER);
  EXPECT_TRUE(registryKeyExists(HKEY_CURRENT_USER, std::string(kUserBase) + "\\a"));
  EXPECT_TRUE(registryKeyExists(HKEY_LOCAL_MACHINE, std::string(kMachineBase) + "\\a"));
}

TEST_F(SectionTest, DescriptionFileListing) {
  DWORD result = 1;
  // The names come in file order; sorted, ModelID would be first.
  EXPECT_EQ(list(DB_STORE_PHD, "General", &result), "ModelName,ModelID");
  EXPECT_EQ(result, 0u);
  // An existing section without keys opens successfully and lists nothing, whereas a missing one
  // fails at the open and gives a null handle.
  EXPECT_EQ(list(DB_STORE_PHD, "Empty", &result), "");
  EXPECT_EQ(result, 0u);

  DBEnumHandle* handle = reinterpret_cast<DBEnumHandle*>(0x1);
  EXPECT_EQ(db.EnumOpen(printer, DB_STORE_PHD, "NoSuchSection", &handle), ERROR_NO_MORE_ITEMS);
  EXPECT_EQ(handle, nullptr);
}

TEST_F(SectionTest, DescriptionFileKeyNameReadGivingTheMarkerMeansNoSuchSection) {
  // The missing-key marker is the default of the key-name read: reading it back is taken as
  // "no such section", whether the platform hands the default back for a missing section or
  // the section's only key is named like the marker.
  writeWindowsFile(kPhdPath, "[General]\r\n!@#$%^&*()=1\r\n");
  DBEnumHandle* handle = reinterpret_cast<DBEnumHandle*>(0x1);
  // [General] does exist in the file now, so it is the key's name alone that leads to this result.
  EXPECT_EQ(db.EnumOpen(printer, DB_STORE_PHD, "General", &handle), ERROR_NO_MORE_ITEMS);
  EXPECT_EQ(handle, nullptr);
}

TEST_F(SectionTest, DescriptionFileSectionOfMoreThan1000BytesIsListedWhole) {
  std::string file = "[Fonts]\r\n";
  std::string expected;
  for (int i = 0; i < 300; ++i) {  // 300 names of 10 bytes with terminators: 3000 bytes
    // Adding 100000 and dropping the leading 1 pads the number to five digits: 7 becomes "100007",
    // then "00007", giving "Font00007". Each name thus has 9 characters plus a terminator.
    const std::string key = "Font" + std::to_string(100000 + i).substr(1);
    file += key + "=1\r\n";
    if (!expected.empty()) expected += ',';
    expected += key;
  }
  // Replaces the file from SetUp under the same path, so the printer added there needs no change
  // to see the new section.
  writeWindowsFile(kPhdPath, file);
  DWORD result = 1;
  EXPECT_EQ(list(DB_STORE_PHD, "Fonts", &result), expected);
  EXPECT_EQ(result, 0u);
}

}  // namespace
}  // namespace pallux::settings::testing
