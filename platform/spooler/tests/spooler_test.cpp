/*
 * Checks the printer, driver, port and printer-data calls in their A and W forms against a
 * temporary root. The fixture adds a driver and then a printer that uses it, and tests open
 * further handles with less access to see what is refused. Most reads take two steps: a sizing
 * call without a buffer fails and reports the bytes needed, and a second call fills a buffer of
 * that size. Records are copied out of the buffer but their pointers still lead into it, so the
 * buffer has to stay alive and unchanged while they are used.
 */
#include "platform/spooler/winspool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/base/lasterror.h"
#include "platform/store/database.h"
#include "tests/support/temp_root.h"

namespace {

// Lets literals go into structures and calls that take char*. The text must only be read through
// the result.
char* s(const char* text) {
  return const_cast<char*>(text);
}
char16_t* w(const char16_t* text) {
  return const_cast<char16_t*>(text);
}

// A device-settings record with a private part whose bytes count up from 1.
std::vector<BYTE> makeDevmode(const char16_t* device, short paper, WORD privateSize) {
  // The record and its private part form one block, with the private bytes directly after the
  // public part. This is the layout a caller hands to the spooler.
  std::vector<BYTE> bytes(sizeof(DEVMODEW) + privateSize);
  DEVMODEW dm{};
  // The copy leaves the terminator out and relies on the zeroed record for it, so the name must be
  // shorter than the field.
  std::memcpy(dm.dmDeviceName, device, std::char_traits<char16_t>::length(device) * 2);
  std::memcpy(dm.dmFormName, u"A4", 4);
  dm.dmSpecVersion = DM_SPECVERSION;
  dm.dmSize = sizeof(DEVMODEW);
  // Tells a reader how many private bytes follow the public part. It has to match the size of the
  // block, or the private part would be cut or read past its end.
  dm.dmDriverExtra = privateSize;
  dm.dmFields = DM_PAPERSIZE | DM_ORIENTATION;
  dm.dmOrientation = DMORIENT_LANDSCAPE;
  dm.dmPaperSize = paper;
  // A recognisable value in the last field of the public part, so a conversion that stops early or
  // shifts the fields is noticed.
  dm.dmPanningHeight = 0xA5A5A5A5u;
  std::memcpy(bytes.data(), &dm, sizeof(dm));
  for (WORD i = 0; i < privateSize; ++i) bytes[sizeof(DEVMODEW) + i] = static_cast<BYTE>(i + 1);
  return bytes;
}

// Fixture with one driver and one printer, whose handle may administer it. The helpers record the
// handles they get, and TearDown closes them while the temporary root still exists.
class SpoolerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The driver has to be there first, because adding a printer with an unknown driver is
    // refused.
    addDriver("PX Driver", "/opt/px/rendcore.so", "C:\\$pDriver\\px.phd", "/opt/px/ui.so");
    printer_ = addPrinter("Office PX", "FILE:", "PX Driver");
    ASSERT_NE(printer_, nullptr);
  }
  void TearDown() override {
    // The results are ignored, since a test may already have deleted the printer behind a handle.
    for (HANDLE h : handles_) ClosePrinter(h);
  }

  void addDriver(const char* name, const char* module, const char* dataFile, const char* ui) {
    DRIVER_INFO_2A info{3, s(name), s("Linux x86-64"), s(module), s(dataFile), s(ui)};
    ASSERT_TRUE(AddPrinterDriverA(nullptr, 2, reinterpret_cast<BYTE*>(&info)));
  }

  HANDLE addPrinter(const char* name, const char* port, const char* driver,
                    DEVMODEA* settings = nullptr) {
    // Fields not set here stay null or zero, among them the device settings unless the caller
    // passes some.
    PRINTER_INFO_2A info{};
    info.pPrinterName = s(name);
    info.pPortName = s(port);
    info.pDriverName = s(driver);
    info.pComment = s("Second floor");
    info.pDevMode = settings;
    HANDLE h = AddPrinterA(nullptr, 2, reinterpret_cast<BYTE*>(&info));
    // A failed add returns null with the error code still in GetLastError, where the tests look
    // for it.
    if (h != nullptr) handles_.push_back(h);
    return h;
  }

  HANDLE open(const char* name, ACCESS_MASK access) {
    HANDLE h = nullptr;
    // Only the access is set. The null datatype and device settings ask for nothing special.
    PRINTER_DEFAULTSA defaults{nullptr, nullptr, access};
    if (!OpenPrinterA(s(name), &h, &defaults)) return nullptr;
    handles_.push_back(h);
    return h;
  }

  // Level-2 information of the A form in a buffer of the size the sizing call asked for.
  std::vector<BYTE> info2(HANDLE h) {
    // The caller must keep the returned vector for as long as it uses a record copied from it,
    // because the texts lie in the same block.
    DWORD needed = 0;
    EXPECT_FALSE(GetPrinterA(h, 2, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    std::vector<BYTE> buffer(needed);
    EXPECT_TRUE(GetPrinterA(h, 2, buffer.data(), needed, &needed));
    return buffer;
  }

  // The size is in bytes, and for text it includes the terminator.
  DWORD setData(HANDLE h, const char* name, DWORD type, const void* data, DWORD size) {
    return SetPrinterDataA(h, s(name), type, static_cast<BYTE*>(const_cast<void*>(data)), size);
  }
  DWORD setDword(HANDLE h, const char* name, DWORD value) {
    return setData(h, name, REG_DWORD, &value, 4);
  }

  std::vector<std::string> dataNames(HANDLE h) {
    std::vector<std::string> names;
    // The index rises until the call reports no more items. An unexpected error also leaves the
    // loop, which would otherwise never end.
    for (DWORD i = 0;; ++i) {
      char name[128];
      BYTE data[512];
      DWORD nameSize = 0, dataSize = 0, type = 0;
      DWORD rc = EnumPrinterDataA(h, i, name, sizeof(name), &nameSize, &type, data, sizeof(data),
                                  &dataSize);
      if (rc == ERROR_NO_MORE_ITEMS) break;
      EXPECT_EQ(rc, ERROR_SUCCESS);
      if (rc != ERROR_SUCCESS) break;
      // The name size counts bytes and includes the terminator.
      EXPECT_EQ(nameSize, std::strlen(name) + 1);
      names.emplace_back(name);
    }
    return names;
  }

  pallux::testing::TempRoot root_;
  HANDLE printer_ = nullptr;
  std::vector<HANDLE> handles_;
};

TEST_F(SpoolerTest, OpenPrinterNamesAndAccess) {
  // Limits what may be asked of this printer from now on to use access, which is why the
  // administer and full access rows fail.
  ASSERT_EQ(pallux::spooler::setPrinterAccess("Office PX", PRINTER_ACCESS_USE), ERROR_SUCCESS);
  struct Case {
    const char* name;
    ACCESS_MASK access;
    DWORD error;  // 0: opens
  } cases[] = {
      {"Office PX", PRINTER_ACCESS_USE, 0},
      {"OFFICE px", 0, 0},  // names compare without regard to case; 0 asks for use
      {"Office PX", GENERIC_READ, 0},
      {"Office PX", PRINTER_ACCESS_ADMINISTER, ERROR_ACCESS_DENIED},
      {"Office PX", PRINTER_ALL_ACCESS, ERROR_ACCESS_DENIED},
      {"Nobody", PRINTER_ACCESS_USE, ERROR_INVALID_PRINTER_NAME},
      {"", PRINTER_ACCESS_USE, ERROR_INVALID_PRINTER_NAME},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.access));
    // Cleared so that the code checked afterwards comes from this open and not from an earlier
    // row.
    SetLastError(0);
    HANDLE h = open(c.name, c.access);
    if (c.error == 0) {
      EXPECT_NE(h, nullptr);
    } else {
      EXPECT_EQ(h, nullptr);
      EXPECT_EQ(GetLastError(), c.error);
    }
  }
  // These handles come straight from the call and not from the helper, because the test closes
  // them itself and they should not be on the fixture's list.
  HANDLE h = nullptr;
  EXPECT_TRUE(OpenPrinterA(s("Office PX"), &h, nullptr));  // no defaults: use access
  EXPECT_TRUE(ClosePrinter(h));
  // The first close made the handle invalid, so the second one is refused and reports so.
  EXPECT_FALSE(ClosePrinter(h));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_TRUE(OpenPrinterW(w(u"office PX"), &h, nullptr));
  EXPECT_TRUE(ClosePrinter(h));
}

TEST_F(SpoolerTest, WritingPrinterDataNeedsAdministerAccess) {
  ASSERT_EQ(setDword(printer_, "Cfg", 7), ERROR_SUCCESS);
  HANDLE user = open("Office PX", PRINTER_ACCESS_USE);
  ASSERT_NE(user, nullptr);
  // The two refusals must also leave the value alone, which the read below confirms by finding 7
  // and not 8. Reading needs no more than use access.
  EXPECT_EQ(setDword(user, "Cfg", 8), ERROR_ACCESS_DENIED);
  EXPECT_EQ(DeletePrinterDataA(user, s("Cfg")), ERROR_ACCESS_DENIED);
  DWORD value = 0, needed = 0, type = 0;
  EXPECT_EQ(GetPrinterDataA(user, s("Cfg"), &type, reinterpret_cast<BYTE*>(&value), 4, &needed),
            ERROR_SUCCESS);
  EXPECT_EQ(value, 7u);
  EXPECT_EQ(GetPrinterDataA(nullptr, s("Cfg"), &type, reinterpret_cast<BYTE*>(&value), 4, &needed),
            ERROR_INVALID_HANDLE);
}

TEST_F(SpoolerTest, GetPrinterLevel2PacksStringsIntoTheCallersBuffer) {
  DWORD needed = 0;
  ASSERT_FALSE(GetPrinterA(printer_, 2, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  ASSERT_GT(needed, sizeof(PRINTER_INFO_2A));
  // Sixteen extra bytes and a fill of 0xEE make it visible when the call writes past the size it
  // asked for, or writes at all when it fails.
  std::vector<BYTE> buffer(needed + 16, 0xEE);
  DWORD again = 0;
  // One byte short is enough to fail. The call still reports the full size, so a caller can retry
  // with it.
  EXPECT_FALSE(GetPrinterA(printer_, 2, buffer.data(), needed - 1, &again));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(again, needed);
  EXPECT_EQ(buffer[0], 0xEE) << "nothing written when it does not fit";
  ASSERT_TRUE(GetPrinterA(printer_, 2, buffer.data(), needed, &again));
  EXPECT_EQ(buffer[needed], 0xEE) << "nothing written past the size needed";

  PRINTER_INFO_2A info;
  std::memcpy(&info, buffer.data(), sizeof(info));
  EXPECT_STREQ(info.pPrinterName, "Office PX");
  EXPECT_STREQ(info.pPortName, "FILE:");
  EXPECT_STREQ(info.pDriverName, "PX Driver");
  EXPECT_STREQ(info.pComment, "Second floor");
  EXPECT_EQ(info.pDevMode, nullptr);
  EXPECT_TRUE(info.Attributes & PRINTER_ATTRIBUTE_LOCAL);
  // The texts must lie behind the record and within the reported size. A pointer to anywhere else
  // would dangle once the caller keeps only its buffer.
  for (const char* p : {info.pPrinterName, info.pPortName, info.pDriverName, info.pComment}) {
    EXPECT_GE(reinterpret_cast<const BYTE*>(p), buffer.data() + sizeof(info));
    EXPECT_LT(reinterpret_cast<const BYTE*>(p), buffer.data() + needed);
  }

  // The W form of a name outside ASCII, read back in both forms.
  PRINTER_INFO_2W wide{};
  wide.pPrinterName = w(u"Bureau \u00E9t\u00E9");
  wide.pPortName = w(u"LPT1:");
  // The driver is found although its case differs, and the printer keeps the spelling given here:
  // the read below returns "px driver".
  wide.pDriverName = w(u"px driver");
  HANDLE h = AddPrinterW(nullptr, 2, reinterpret_cast<BYTE*>(&wide));
  ASSERT_NE(h, nullptr);
  handles_.push_back(h);
  auto a = info2(h);
  std::memcpy(&info, a.data(), sizeof(info));
  // The A form holds the accented letter as the single byte 0xE9, while the W form keeps it as one
  // UTF-16 unit.
  EXPECT_STREQ(info.pPrinterName, "Bureau \xE9t\xE9");
  ASSERT_FALSE(GetPrinterW(h, 2, nullptr, 0, &needed));
  std::vector<BYTE> wbuf(needed);
  ASSERT_TRUE(GetPrinterW(h, 2, wbuf.data(), needed, &needed));
  std::memcpy(&wide, wbuf.data(), sizeof(wide));
  EXPECT_EQ(std::u16string(wide.pPrinterName), u"Bureau \u00E9t\u00E9");
  EXPECT_EQ(std::u16string(wide.pPortName), u"LPT1:");
  EXPECT_EQ(std::u16string(wide.pDriverName), u"px driver");

  // The level is refused even though the buffer would have had room for a record.
  EXPECT_FALSE(GetPrinterA(printer_, 5, buffer.data(), needed, &needed));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_LEVEL);
}

TEST_F(SpoolerTest, DeviceSettingsGlobalAndPerUser) {
  DWORD needed = 0;
  // Nothing set yet: levels 8 and 9 hold a null record.
  PRINTER_INFO_8W empty{reinterpret_cast<DEVMODEW*>(1)};
  ASSERT_TRUE(GetPrinterW(printer_, 8, reinterpret_cast<BYTE*>(&empty), sizeof(empty), &needed));
  EXPECT_EQ(empty.pDevMode, nullptr);

  auto global = makeDevmode(u"Office PX", 9, 40);
  PRINTER_INFO_8W set8{reinterpret_cast<DEVMODEW*>(global.data())};
  HANDLE user = open("Office PX", PRINTER_ACCESS_USE);
  // Settings for all users of the printer need administer access, so the same call fails on this
  // handle and succeeds on the other.
  EXPECT_FALSE(SetPrinterW(user, 8, reinterpret_cast<BYTE*>(&set8), 0));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  ASSERT_TRUE(SetPrinterW(printer_, 8, reinterpret_cast<BYTE*>(&set8), 0));

  // The W form gives the record back as it was stored, private part included.
  ASSERT_FALSE(GetPrinterW(printer_, 8, nullptr, 0, &needed));
  std::vector<BYTE> buffer(needed);
  ASSERT_TRUE(GetPrinterW(printer_, 8, buffer.data(), needed, &needed));
  PRINTER_INFO_8W got8;
  std::memcpy(&got8, buffer.data(), sizeof(got8));
  ASSERT_NE(got8.pDevMode, nullptr);
  // Compares the public part and the 40 private bytes in one go, as they lie next to each other.
  EXPECT_EQ(std::memcmp(got8.pDevMode, global.data(), global.size()), 0);

  // The A form converts the names and keeps every other field and the private part.
  ASSERT_FALSE(GetPrinterA(printer_, 8, nullptr, 0, &needed));
  buffer.assign(needed, 0);
  ASSERT_TRUE(GetPrinterA(printer_, 8, buffer.data(), needed, &needed));
  PRINTER_INFO_8A got8a;
  std::memcpy(&got8a, buffer.data(), sizeof(got8a));
  DEVMODEA dma;
  std::memcpy(&dma, got8a.pDevMode, sizeof(dma));
  EXPECT_STREQ(reinterpret_cast<char*>(dma.dmDeviceName), "Office PX");
  EXPECT_STREQ(reinterpret_cast<char*>(dma.dmFormName), "A4");
  // The A record is smaller, since its two names take one byte per character, so the size field
  // must be rewritten and not copied.
  EXPECT_EQ(dma.dmSize, sizeof(DEVMODEA));
  EXPECT_EQ(dma.dmDriverExtra, 40);
  EXPECT_EQ(dma.dmPaperSize, 9);
  EXPECT_EQ(dma.dmOrientation, DMORIENT_LANDSCAPE);
  EXPECT_EQ(dma.dmPanningHeight, 0xA5A5A5A5u);
  // The private part follows the A form's own size, not that of the W form, so the two comparisons
  // start at different offsets.
  const BYTE* privatePart = reinterpret_cast<const BYTE*>(got8a.pDevMode) + sizeof(DEVMODEA);
  EXPECT_EQ(std::memcmp(privatePart, global.data() + sizeof(DEVMODEW), 40), 0);

  // A user's own settings (use access is enough) win in level 2 until withdrawn.
  PRINTER_INFO_9W none{};
  ASSERT_TRUE(GetPrinterW(printer_, 9, reinterpret_cast<BYTE*>(&none), sizeof(none), &needed));
  EXPECT_EQ(none.pDevMode, nullptr);
  auto own = makeDevmode(u"Office PX", 11, 8);
  PRINTER_INFO_9W set9{reinterpret_cast<DEVMODEW*>(own.data())};
  ASSERT_TRUE(SetPrinterW(user, 9, reinterpret_cast<BYTE*>(&set9), 0));
  // Read through a different handle from the one that set it, so the settings belong to the user
  // and not to the handle.
  auto level2 = info2(printer_);
  PRINTER_INFO_2A info;
  std::memcpy(&info, level2.data(), sizeof(info));
  ASSERT_NE(info.pDevMode, nullptr);
  EXPECT_EQ(info.pDevMode->dmPaperSize, 11);
  // A null record takes the user's settings away, and level 2 falls back to the global ones: paper
  // 11 becomes 9 again.
  PRINTER_INFO_9W clear{nullptr};
  ASSERT_TRUE(SetPrinterW(user, 9, reinterpret_cast<BYTE*>(&clear), 0));
  level2 = info2(printer_);
  std::memcpy(&info, level2.data(), sizeof(info));
  ASSERT_NE(info.pDevMode, nullptr);
  EXPECT_EQ(info.pDevMode->dmPaperSize, 9);

  // An A record given to the A form is stored as its UTF-16 equivalent.
  std::vector<BYTE> ansi(got8a.pDevMode == nullptr ? 0 : sizeof(DEVMODEA) + 40);
  // Copied out first, because the pointer leads into the buffer that is filled again for the W
  // form below.
  std::memcpy(ansi.data(), got8a.pDevMode, ansi.size());
  PRINTER_INFO_8A setA{reinterpret_cast<DEVMODEA*>(ansi.data())};
  ASSERT_TRUE(SetPrinterA(printer_, 8, reinterpret_cast<BYTE*>(&setA), 0));
  ASSERT_FALSE(GetPrinterW(printer_, 8, nullptr, 0, &needed));
  buffer.assign(needed, 0);
  ASSERT_TRUE(GetPrinterW(printer_, 8, buffer.data(), needed, &needed));
  std::memcpy(&got8, buffer.data(), sizeof(got8));
  // The record went from W to A and back and equals the first one byte for byte, so neither
  // direction loses a field or a private byte.
  EXPECT_EQ(std::memcmp(got8.pDevMode, global.data(), global.size()), 0);

  // A record whose size field is not one of a device-settings record is refused.
  auto bad = makeDevmode(u"X", 9, 0);
  // Spoils only the size field. The block itself keeps its full length, so the refusal comes from
  // the value 12.
  reinterpret_cast<DEVMODEW*>(bad.data())->dmSize = 12;
  PRINTER_INFO_8W setBad{reinterpret_cast<DEVMODEW*>(bad.data())};
  EXPECT_FALSE(SetPrinterW(printer_, 8, reinterpret_cast<BYTE*>(&setBad), 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(SpoolerTest, SetPrinterLevel2ChangesNamePortDriverAndComment) {
  // Stored under the old name, to show after the rename that the data stays with the printer.
  ASSERT_EQ(setDword(printer_, "Cfg", 3), ERROR_SUCCESS);
  addDriver("Other Driver", "/opt/o/rendcore.so", "C:\\o.phd", "");
  ASSERT_EQ(pallux::spooler::addPort("Lab:", "Raw TCP", "127.0.0.1:9100"), ERROR_SUCCESS);
  // A second printer whose name the first case tries to take in another case.
  ASSERT_NE(addPrinter("Taken", "FILE:", "PX Driver"), nullptr);

  struct Case {
    const char* what;
    const char* name;
    const char* port;
    const char* driver;
    DWORD error;
  } cases[] = {
      {"name in use", "TAKEN", "FILE:", "PX Driver", ERROR_PRINTER_ALREADY_EXISTS},
      {"unknown port", "Office PX", "COM9:", "PX Driver", ERROR_UNKNOWN_PORT},
      {"unknown driver", "Office PX", "FILE:", "Nothing", ERROR_UNKNOWN_PRINTER_DRIVER},
      {"bad name", "a,b", "FILE:", "PX Driver", ERROR_INVALID_PRINTER_NAME},
      {"everything", "Renamed PX", "Lab:", "Other Driver", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts from the printer's present record, so fields the test does not touch are written back
    // as they were. The buffer must live through the SetPrinterA call, because those fields still
    // point into it.
    auto buffer = info2(printer_);
    PRINTER_INFO_2A info;
    std::memcpy(&info, buffer.data(), sizeof(info));
    info.pPrinterName = s(c.name);
    info.pPortName = s(c.port);
    info.pDriverName = s(c.driver);
    info.pComment = s("moved");
    BOOL ok = SetPrinterA(printer_, 2, reinterpret_cast<BYTE*>(&info), 0);
    if (c.error == 0) {
      EXPECT_TRUE(ok);
    } else {
      EXPECT_FALSE(ok);
      EXPECT_EQ(GetLastError(), c.error);
    }
  }
  auto buffer = info2(printer_);
  PRINTER_INFO_2A info;
  std::memcpy(&info, buffer.data(), sizeof(info));
  EXPECT_STREQ(info.pPrinterName, "Renamed PX");
  EXPECT_STREQ(info.pPortName, "Lab:");
  EXPECT_STREQ(info.pDriverName, "Other Driver");
  EXPECT_STREQ(info.pComment, "moved");
  // The old name is gone, the data went with the printer.
  EXPECT_EQ(open("Office PX", PRINTER_ACCESS_USE), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PRINTER_NAME);
  // Opens under the new name in another case, with use access only. That is enough for reading the
  // old data but not for the change tried at the end.
  HANDLE renamed = open("renamed px", PRINTER_ACCESS_USE);
  ASSERT_NE(renamed, nullptr);
  DWORD value = 0, needed = 0;
  EXPECT_EQ(
      GetPrinterDataA(renamed, s("Cfg"), nullptr, reinterpret_cast<BYTE*>(&value), 4, &needed),
      ERROR_SUCCESS);
  EXPECT_EQ(value, 3u);
  // Changing the printer needs administer access.
  EXPECT_FALSE(SetPrinterA(renamed, 2, buffer.data(), 0));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

TEST_F(SpoolerTest, DriverInformationLevel2) {
  DWORD needed = 0;
  ASSERT_FALSE(GetPrinterDriverA(printer_, nullptr, 2, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  std::vector<BYTE> buffer(needed);
  // A failed call reports the same size again, so the variable can serve directly as the room of
  // the next call.
  ASSERT_FALSE(GetPrinterDriverA(printer_, nullptr, 2, buffer.data(), needed - 1, &needed));
  ASSERT_TRUE(GetPrinterDriverA(printer_, nullptr, 2, buffer.data(), needed, &needed));
  DRIVER_INFO_2A info;
  std::memcpy(&info, buffer.data(), sizeof(info));
  EXPECT_EQ(info.cVersion, 3u);
  EXPECT_STREQ(info.pName, "PX Driver");
  EXPECT_STREQ(info.pDriverPath, "/opt/px/rendcore.so");
  // The path comes back exactly as it was given, with its $pDriver part unexpanded.
  EXPECT_STREQ(info.pDataFile, "C:\\$pDriver\\px.phd");
  EXPECT_STREQ(info.pConfigFile, "/opt/px/ui.so");

  ASSERT_FALSE(GetPrinterDriverW(printer_, nullptr, 2, nullptr, 0, &needed));
  buffer.assign(needed, 0);
  ASSERT_TRUE(GetPrinterDriverW(printer_, nullptr, 2, buffer.data(), needed, &needed));
  DRIVER_INFO_2W wide;
  std::memcpy(&wide, buffer.data(), sizeof(wide));
  EXPECT_EQ(std::u16string(wide.pDataFile), u"C:\\$pDriver\\px.phd");

  // Adding the driver again replaces its files.
  addDriver("PX Driver", "/opt/px2/rendcore.so", "C:\\px2.phd", "");
  ASSERT_FALSE(GetPrinterDriverA(printer_, nullptr, 2, nullptr, 0, &needed));
  buffer.assign(needed, 0);
  ASSERT_TRUE(GetPrinterDriverA(printer_, nullptr, 2, buffer.data(), needed, &needed));
  std::memcpy(&info, buffer.data(), sizeof(info));
  EXPECT_STREQ(info.pDataFile, "C:\\px2.phd");

  char folder[MAX_PATH];
  // This call fills the buffer with bare text and not with a record. The size it reports includes
  // the terminator, so one byte less must fail.
  ASSERT_TRUE(GetPrinterDriverDirectoryA(nullptr, nullptr, 1, reinterpret_cast<BYTE*>(folder),
                                         sizeof(folder), &needed));
  EXPECT_EQ(needed, std::strlen(folder) + 1);
  EXPECT_FALSE(GetPrinterDriverDirectoryA(nullptr, nullptr, 1, reinterpret_cast<BYTE*>(folder),
                                          needed - 1, &needed));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
}

// The data file a level-2 query names, "" when the query fails.
std::string dataFileOf(HANDLE printer) {
  DWORD needed = 0;
  // The result is ignored. If the handle is no longer valid, the size stays 0, the second call
  // fails as well and the function returns "".
  GetPrinterDriverA(printer, nullptr, 2, nullptr, 0, &needed);
  std::vector<BYTE> buffer(needed);
  if (!GetPrinterDriverA(printer, nullptr, 2, buffer.data(), needed, &needed)) return "";
  DRIVER_INFO_2A info;
  std::memcpy(&info, buffer.data(), sizeof(info));
  // The text is copied into the returned string before the buffer it lies in is freed.
  return info.pDataFile;
}

// Many queries in one read transaction (a model load asks for the data file at every lookup):
// each printer answers with its own driver, and a driver this process changes meanwhile shows
// at once.
TEST_F(SpoolerTest, DriverQueriesInOneReadTransactionFollowTheProcesssOwnChanges) {
  addDriver("Other Driver", "/opt/other/rendcore.so", "C:\\other.phd", "");
  HANDLE other = addPrinter("Other", "FILE:", "Other Driver");
  ASSERT_NE(other, nullptr);
  std::vector<std::string> seen;
  const DWORD rc = pallux::store::read([&](pallux::store::Session&) -> DWORD {
    // The sequence is the same printer twice, another one, the first again, and the first after
    // its driver changed. An answer remembered for the wrong printer or kept after the change
    // would show in the list.
    seen.push_back(dataFileOf(printer_));
    seen.push_back(dataFileOf(printer_));
    seen.push_back(dataFileOf(other));
    seen.push_back(dataFileOf(printer_));
    // Changes the driver while the read transaction is still open, so the next query must not
    // repeat the earlier answer.
    addDriver("PX Driver", "/opt/px2/rendcore.so", "C:\\px2.phd", "");
    seen.push_back(dataFileOf(printer_));
    return ERROR_SUCCESS;
  });
  EXPECT_EQ(rc, ERROR_SUCCESS);
  EXPECT_EQ(seen,
            (std::vector<std::string>{"C:\\$pDriver\\px.phd", "C:\\$pDriver\\px.phd",
                                      "C:\\other.phd", "C:\\$pDriver\\px.phd", "C:\\px2.phd"}));
  // A handle closed inside the transaction no longer answers.
  pallux::store::read([&](pallux::store::Session&) -> DWORD {
    EXPECT_EQ(dataFileOf(other), "C:\\other.phd");
    EXPECT_TRUE(DeletePrinter(other));
    // The handle was good a moment ago in the same transaction. After the deletion the query has
    // to fail, which the helper turns into "".
    EXPECT_EQ(dataFileOf(other), "");
    return ERROR_SUCCESS;
  });
}

TEST_F(SpoolerTest, EnumPrintersSizingCallThenRealCall) {
  ASSERT_NE(addPrinter("Second", "LPT1:", "PX Driver"), nullptr);
  ASSERT_NE(addPrinter("Third", "FILE:", "PX Driver"), nullptr);
  // Starts at 99, so the 0 below shows that a failed sizing call still sets the number of records.
  DWORD needed = 0, returned = 99;
  ASSERT_FALSE(EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &returned));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(returned, 0u);
  // More than three bare records, because the texts follow them in the same buffer.
  ASSERT_GT(needed, 3 * sizeof(PRINTER_INFO_2A));
  std::vector<BYTE> buffer(needed);
  ASSERT_TRUE(
      EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, buffer.data(), needed, &needed, &returned));
  ASSERT_EQ(returned, 3u);
  std::vector<std::string> names, ports;
  for (DWORD i = 0; i < returned; ++i) {
    PRINTER_INFO_2A info;
    // The records stand side by side from the start of the buffer, so the second begins at
    // sizeof(info), and the texts come after the last.
    std::memcpy(&info, buffer.data() + i * sizeof(info), sizeof(info));
    names.emplace_back(info.pPrinterName);
    ports.emplace_back(info.pPortName);
  }
  // The names are in the order in which the printers were added.
  EXPECT_EQ(names, (std::vector<std::string>{"Office PX", "Second", "Third"}));
  EXPECT_EQ(ports, (std::vector<std::string>{"FILE:", "LPT1:", "FILE:"}));
  // Connections: none here.
  ASSERT_TRUE(EnumPrintersA(PRINTER_ENUM_CONNECTIONS, nullptr, 2, buffer.data(), needed, &needed,
                            &returned));
  // Asking for a kind of printer that does not exist is a success with nothing in it, not an
  // error.
  EXPECT_EQ(returned, 0u);
}

TEST_F(SpoolerTest, PortsListWithTheirMonitors) {
  ASSERT_EQ(pallux::spooler::addPort("P Driver Broadcast Port:", "P Driver Broadcast Port", ""),
            ERROR_SUCCESS);
  ASSERT_EQ(pallux::spooler::addPort("Lab", "Raw TCP", "10.0.0.5:9100"), ERROR_SUCCESS);
  DWORD needed = 0, returned = 0;
  ASSERT_FALSE(EnumPortsA(nullptr, 2, nullptr, 0, &needed, &returned));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  std::vector<BYTE> buffer(needed);
  ASSERT_TRUE(EnumPortsA(nullptr, 2, buffer.data(), needed, &needed, &returned));
  // Two were added here, and the root has FILE: and LPT1: from the start. Those two come first in
  // the list.
  ASSERT_EQ(returned, 4u);
  std::vector<std::string> rows;
  for (DWORD i = 0; i < returned; ++i) {
    PORT_INFO_2A info;
    std::memcpy(&info, buffer.data() + i * sizeof(info), sizeof(info));
    rows.push_back(std::string(info.pPortName) + "|" + info.pMonitorName);
  }
  EXPECT_EQ(rows, (std::vector<std::string>{"FILE:|Local Port", "LPT1:|Local Port",
                                            "P Driver Broadcast Port:|P Driver Broadcast Port",
                                            "Lab|Raw TCP"}));
  pallux::spooler::PortRecord port;
  // Port names are found without regard to case, and so "LAB" clashes with "Lab" just below.
  ASSERT_EQ(pallux::spooler::findPort("lab", port), ERROR_SUCCESS);
  EXPECT_EQ(port.target, "10.0.0.5:9100");

  PORT_INFO_1A one{s("LAB")};
  EXPECT_FALSE(AddPortExA(nullptr, 1, reinterpret_cast<BYTE*>(&one), s("Raw TCP")));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  // The fixture's printer is on FILE:, so the port cannot go. "Lab" has no printer and can be
  // deleted, but only once.
  EXPECT_FALSE(DeletePortA(nullptr, nullptr, s("FILE:")));
  EXPECT_EQ(GetLastError(), 170u) << "a port in use stays";
  EXPECT_TRUE(DeletePortA(nullptr, nullptr, s("Lab")));
  EXPECT_FALSE(DeletePortA(nullptr, nullptr, s("Lab")));
  EXPECT_EQ(GetLastError(), ERROR_UNKNOWN_PORT);
}

TEST_F(SpoolerTest, PrinterDataTypesSizesAndConversions) {
  // The W write stores UTF-16 with its terminator: "abc" is 8 bytes.
  const char16_t abc[] = u"abc";
  ASSERT_EQ(SetPrinterDataW(printer_, w(u"S_Wide"), REG_SZ,
                            reinterpret_cast<BYTE*>(const_cast<char16_t*>(abc)), sizeof(abc)),
            ERROR_SUCCESS);
  // The A write of text converts from the ANSI code page and stores UTF-16 too.
  ASSERT_EQ(setData(printer_, "S_Ansi", REG_SZ, "caf\xE9", 5), ERROR_SUCCESS);
  const BYTE blob[] = {9, 8, 7};
  ASSERT_EQ(setData(printer_, "S_Blob", REG_BINARY, blob, 3), ERROR_SUCCESS);
  ASSERT_EQ(setDword(printer_, "S_Dword", 0xDEADBEEF), ERROR_SUCCESS);

  struct Case {
    const char* name;
    bool wide;
    // The room offered to the call, in bytes for both forms.
    DWORD room;
    DWORD result;
    DWORD type;
    // In the A form "abc" needs 4 bytes, so a room of 3 fails, and in the W form it needs 8, so 7
    // fails. The accented word takes 5 bytes in the A form and 10 in the W form, whichever form
    // stored it. Binary and number values have the same bytes in either form.
    std::string bytes;  // expected when it fits; its size is the size needed
  } cases[] = {
      {"S_Wide", true, 100, ERROR_SUCCESS, REG_SZ, std::string("a\0b\0c\0\0\0", 8)},
      {"S_Wide", false, 100, ERROR_SUCCESS, REG_SZ, std::string("abc\0", 4)},
      {"S_Wide", false, 3, ERROR_MORE_DATA, REG_SZ, std::string("abc\0", 4)},
      {"S_Wide", true, 7, ERROR_MORE_DATA, REG_SZ, std::string("a\0b\0c\0\0\0", 8)},
      {"s_ansi", true, 100, ERROR_SUCCESS, REG_SZ, std::string("c\0a\0f\0\xE9\0\0\0", 10)},
      {"S_ANSI", false, 5, ERROR_SUCCESS, REG_SZ, std::string("caf\xE9\0", 5)},
      {"S_Blob", false, 3, ERROR_SUCCESS, REG_BINARY, std::string("\x09\x08\x07", 3)},
      {"S_Blob", false, 0, ERROR_MORE_DATA, REG_BINARY, std::string("\x09\x08\x07", 3)},
      {"S_Dword", true, 4, ERROR_SUCCESS, REG_DWORD, std::string("\xEF\xBE\xAD\xDE", 4)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.wide ? " W" : " A") + " room " + std::to_string(c.room));
    // As large as the biggest room in the table, so no row offers more than there is.
    BYTE buffer[100];
    DWORD type = 0, needed = 0;
    DWORD rc;
    if (c.wide) {
      // Widens character by character, which is correct because the names in the table are plain
      // ASCII.
      std::u16string name(c.name, c.name + std::strlen(c.name));
      rc = GetPrinterDataW(printer_, name.data(), &type, buffer, c.room, &needed);
    } else {
      rc = GetPrinterDataA(printer_, s(c.name), &type, buffer, c.room, &needed);
    }
    EXPECT_EQ(rc, c.result);
    // The size and the type are checked for failing rows too, since a caller learns from them how
    // much room to offer next.
    EXPECT_EQ(needed, c.bytes.size());
    EXPECT_EQ(type, c.type);
    if (rc == ERROR_SUCCESS) {
      EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), needed), c.bytes);
    }
  }
  BYTE buffer[8];
  DWORD needed = 0;
  EXPECT_EQ(GetPrinterDataA(printer_, s("Missing"), nullptr, buffer, 8, &needed),
            ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(DeletePrinterDataA(printer_, s("S_Blob")), ERROR_SUCCESS);
  // Deleting reports a missing value instead of passing silently, so a caller can tell the two
  // apart.
  EXPECT_EQ(DeletePrinterDataA(printer_, s("S_Blob")), ERROR_FILE_NOT_FOUND);
}

TEST_F(SpoolerTest, EnumPrinterDataSizingOrderAndDeletionWhileWalking) {
  char name[64];
  BYTE data[64];
  DWORD nameSize = 0, dataSize = 0, type = 0;
  // With no values even the sizing call reports the end, so a caller has to expect this code
  // before it allocates anything.
  EXPECT_EQ(EnumPrinterDataA(printer_, 0, nullptr, 0, &nameSize, &type, nullptr, 0, &dataSize),
            ERROR_NO_MORE_ITEMS);

  ASSERT_EQ(setDword(printer_, "LogicalPrinter_SNMP", 1), ERROR_SUCCESS);
  // Shares its first 14 letters with the two "LogicalPrinter_" values but not the underscore, so
  // the deletion at the end must leave it alone.
  ASSERT_EQ(setData(printer_, "LogicalPrinterX_A", REG_SZ, "x", 2), ERROR_SUCCESS);
  const char16_t ip[] = u"192.168.10.200";
  ASSERT_EQ(SetPrinterDataW(printer_, w(u"LogicalPrinter_IP"), REG_SZ,
                            reinterpret_cast<BYTE*>(const_cast<char16_t*>(ip)), sizeof(ip)),
            ERROR_SUCCESS);
  ASSERT_EQ(setDword(printer_, "PCLFont_Number", 2), ERROR_SUCCESS);

  // Empty buffers: the largest name and data sizes, and 234.
  EXPECT_EQ(EnumPrinterDataA(printer_, 0, nullptr, 0, &nameSize, &type, nullptr, 0, &dataSize),
            ERROR_MORE_DATA);
  // The largest name has 19 characters and a terminator, so 20 bytes here and 40 in the W form.
  // The largest data is the address with 14 characters: 15 bytes here and 30 there.
  EXPECT_EQ(nameSize, sizeof("LogicalPrinter_SNMP"));
  EXPECT_EQ(dataSize, 15u) << "the ANSI size of the text";
  EXPECT_EQ(EnumPrinterDataW(printer_, 0, nullptr, 0, &nameSize, &type, nullptr, 0, &dataSize),
            ERROR_MORE_DATA);
  EXPECT_EQ(nameSize, 2 * sizeof("LogicalPrinter_SNMP"));
  EXPECT_EQ(dataSize, sizeof(ip));

  // Rooms too small report what is needed.
  EXPECT_EQ(EnumPrinterDataA(printer_, 2, name, 5, &nameSize, &type, data, sizeof(data), &dataSize),
            ERROR_MORE_DATA);
  EXPECT_EQ(nameSize, sizeof("LogicalPrinter_IP"));
  EXPECT_EQ(dataSize, 15u);
  ASSERT_EQ(EnumPrinterDataA(printer_, 2, name, sizeof(name), &nameSize, &type, data, sizeof(data),
                             &dataSize),
            ERROR_SUCCESS);
  EXPECT_STREQ(name, "LogicalPrinter_IP");
  EXPECT_STREQ(reinterpret_cast<char*>(data), "192.168.10.200");
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(EnumPrinterDataA(printer_, 4, name, sizeof(name), &nameSize, &type, data, sizeof(data),
                             &dataSize),
            ERROR_NO_MORE_ITEMS);

  EXPECT_EQ(dataNames(printer_),
            (std::vector<std::string>{"LogicalPrinter_SNMP", "LogicalPrinterX_A",
                                      "LogicalPrinter_IP", "PCLFont_Number"}));
  // A rewrite keeps the place.
  ASSERT_EQ(setDword(printer_, "logicalprinter_snmp", 0), ERROR_SUCCESS);
  EXPECT_EQ(dataNames(printer_)[0], "LogicalPrinter_SNMP");

  // Deleting the section "LogicalPrinter" as a caller walks the values: stay at the index after
  // a delete, since the later values move up.
  DWORD index = 0;
  // Index 0 is deleted and the next value moves there; it is kept, so the index becomes 1. There
  // the address value is deleted, "PCLFont_Number" moves up and is kept, and index 2 ends the
  // walk. Stepping on after a delete would skip the value that moved up.
  while (EnumPrinterDataA(printer_, index, name, sizeof(name), &nameSize, &type, data, sizeof(data),
                          &dataSize) == ERROR_SUCCESS) {
    // Fifteen characters take in the underscore. The index stays put only if the delete succeeded,
    // because otherwise the same value would come up again without end.
    if (std::strncmp(name, "LogicalPrinter_", 15) == 0 &&
        DeletePrinterDataA(printer_, name) == ERROR_SUCCESS)
      continue;
    ++index;
  }
  EXPECT_EQ(dataNames(printer_), (std::vector<std::string>{"LogicalPrinterX_A", "PCLFont_Number"}));
}

TEST_F(SpoolerTest, AddAndDeletePrinters) {
  struct Case {
    const char* what;
    const char* name;
    const char* port;
    const char* driver;
    DWORD error;
  } cases[] = {
      {"same name, other case", "OFFICE px", "FILE:", "PX Driver", ERROR_PRINTER_ALREADY_EXISTS},
      {"unknown port", "New", "COM7:", "PX Driver", ERROR_UNKNOWN_PORT},
      {"unknown driver", "New", "FILE:", "No Driver", ERROR_UNKNOWN_PRINTER_DRIVER},
      {"empty name", "", "FILE:", "PX Driver", ERROR_INVALID_PRINTER_NAME},
      {"backslash", "\\\\server\\p", "FILE:", "PX Driver", ERROR_INVALID_PRINTER_NAME},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetLastError(0);
    EXPECT_EQ(addPrinter(c.name, c.port, c.driver), nullptr);
    EXPECT_EQ(GetLastError(), c.error);
  }
  // A port left null is a bad argument, while a port name that nobody knows has an error code of
  // its own, as in the table.
  PRINTER_INFO_2A noPort{};
  noPort.pPrinterName = s("New");
  noPort.pDriverName = s("PX Driver");
  EXPECT_EQ(AddPrinterA(nullptr, 2, reinterpret_cast<BYTE*>(&noPort)), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

  // Data of the printer about to be deleted, which must not turn up in the new printer of the same
  // name.
  ASSERT_EQ(setDword(printer_, "Cfg", 1), ERROR_SUCCESS);
  HANDLE user = open("Office PX", PRINTER_ACCESS_USE);
  EXPECT_FALSE(DeletePrinter(user));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  ASSERT_TRUE(DeletePrinter(printer_));
  DWORD needed = 0;
  // This handle was never closed, but its printer is gone, so it must be refused as invalid. It
  // must not reach the next printer that takes the name either.
  EXPECT_FALSE(GetPrinterA(user, 2, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(open("Office PX", PRINTER_ACCESS_USE), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PRINTER_NAME);
  // The name is free again, and the new printer starts without the old one's data.
  HANDLE again = addPrinter("Office PX", "FILE:", "PX Driver");
  ASSERT_NE(again, nullptr);
  DWORD nameSize = 0, dataSize = 0;
  EXPECT_EQ(EnumPrinterDataA(again, 0, nullptr, 0, &nameSize, nullptr, nullptr, 0, &dataSize),
            ERROR_NO_MORE_ITEMS);
  EXPECT_EQ(pallux::spooler::printerName(again), "Office PX");
}

}  // namespace
