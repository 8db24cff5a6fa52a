// A failure at the 1st, 2nd, 3rd ... statement of an operation leaves everything as it was
// before the operation; an operation that reports success did all of it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/base/lasterror.h"
#include "platform/spooler/winspool.h"
#include "platform/store/database.h"
#include "platform/store/registry.h"
#include "tests/support/temp_root.h"

namespace {

char* s(const char* text) {
  return const_cast<char*>(text);
}

// Opens and closes a handle of its own. Any error counts as absent, so the injection must be off
// before this is called, or an injected failure would pass for a missing key.
bool keyExists(const char* path) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

TEST(StoreFaultTest, NestedKeyCreationIsAllOrNothing) {
  // Each pass starts from a fresh root and lets the fault strike one step later. The loop ends
  // when the operation gets through without meeting it; the limit of 100 stops a test that would
  // never get there.
  for (int step = 0;; ++step) {
    SCOPED_TRACE(step);
    ASSERT_LT(step, 100);
    pallux::testing::TempRoot root;
    HKEY key = nullptr;
    // "Software" is made before the fault is armed, which leaves F, a and b to the call under
    // test.
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);

    pallux::store::failAfterSteps(step);
    HKEY created = nullptr;
    LSTATUS rc = RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\F\\a\\b", 0, nullptr, 0,
                                 KEY_ALL_ACCESS, nullptr, &created, nullptr);
    pallux::store::failAfterSteps(-1);
    if (rc == ERROR_SUCCESS) {
      EXPECT_TRUE(keyExists("Software\\F\\a\\b"));
      RegCloseKey(created);
      break;
    }
    EXPECT_TRUE(rc == ERROR_CANTREAD || rc == ERROR_CANTWRITE) << rc;
    EXPECT_EQ(created, nullptr);
    // Looking for the topmost new level is enough, since a and b can only exist below it.
    EXPECT_FALSE(keyExists("Software\\F")) << "a level was left behind";
  }
}

TEST(StoreFaultTest, PrinterChangesAreAllOrNothing) {
  for (int step = 0;; ++step) {
    SCOPED_TRACE(step);
    ASSERT_LT(step, 100);
    pallux::testing::TempRoot root;
    DRIVER_INFO_2A driver{3, s("D"), nullptr, s("/d.so"), s("C:\\d.phd"), s("")};
    ASSERT_TRUE(AddPrinterDriverA(nullptr, 2, reinterpret_cast<BYTE*>(&driver)));
    PRINTER_INFO_2A info{};
    info.pPrinterName = s("Old");
    info.pPortName = s("FILE:");
    info.pDriverName = s("D");
    HANDLE printer = AddPrinterA(nullptr, 2, reinterpret_cast<BYTE*>(&info));
    ASSERT_NE(printer, nullptr);

    info.pPrinterName = s("New");
    info.pPortName = s("LPT1:");
    BYTE ansi[sizeof(DEVMODEA)] = {};
    DEVMODEA a{};
    a.dmSize = sizeof(DEVMODEA);
    a.dmPaperSize = 9;
    std::memcpy(ansi, &a, sizeof(a));
    info.pDevMode = reinterpret_cast<DEVMODEA*>(ansi);

    pallux::store::failAfterSteps(step);
    BOOL ok = SetPrinterA(printer, 2, reinterpret_cast<BYTE*>(&info), 0);
    // The error is read at once, before a later call can replace it.
    DWORD error = GetLastError();
    pallux::store::failAfterSteps(-1);

    DWORD needed = 0;
    // This call only learns the size. The second one fills the buffer, and the strings and DEVMODE
    // that `now` points to lie inside it, so the buffer must outlive the checks.
    GetPrinterA(printer, 2, nullptr, 0, &needed);
    std::string buffer(needed, '\0');
    ASSERT_TRUE(GetPrinterA(printer, 2, reinterpret_cast<BYTE*>(buffer.data()), needed, &needed));
    PRINTER_INFO_2A now;
    std::memcpy(&now, buffer.data(), sizeof(now));
    ClosePrinter(printer);
    if (ok) {
      EXPECT_STREQ(now.pPrinterName, "New");
      EXPECT_STREQ(now.pPortName, "LPT1:");
      ASSERT_NE(now.pDevMode, nullptr);
      EXPECT_EQ(now.pDevMode->dmPaperSize, 9);
      break;
    }
    EXPECT_TRUE(error == ERROR_CANTREAD || error == ERROR_CANTWRITE) << error;
    EXPECT_STREQ(now.pPrinterName, "Old");
    EXPECT_STREQ(now.pPortName, "FILE:");
    // The printer was added without a DEVMODE, so one found here would be part of the failed
    // change.
    EXPECT_EQ(now.pDevMode, nullptr);
  }
}

}  // namespace
