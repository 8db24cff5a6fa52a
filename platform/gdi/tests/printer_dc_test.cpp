/*
 * Runs printer device contexts from creation to deletion against a recording driver and checks
 * what came out at each end: the driver's call log, the bytes at the port and the spooler's job
 * record. The fixture registers the driver, a port and a printer. A test then makes a context,
 * starts a document, draws on pages, ends the document and deletes the context. Reading the log
 * also clears the driver's configuration, so a switch has to be set after the last read and before
 * the calls it should affect. The closing Disable entries appear only in a log read after the
 * context is deleted.
 */
#include "platform/gdi/wingdi.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/lasterror.h"
#include "platform/engine/engine_internal.h"
#include "platform/loader/module.h"
#include "platform/spooler/winspool.h"
#include "tests/support/temp_root.h"

namespace {

namespace stdfs = std::filesystem;

// The spooler's structures take pointers to non-const char. The cast lets literals go in, and
// holds only as long as nothing writes through them.
char* s(const char* text) {
  return const_cast<char*>(text);
}

// Reads in binary so the bytes compare exactly. A file that cannot be opened gives an empty
// string, so a match with non-empty text also shows that the file is there.
std::string readFile(const stdfs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Drops the newlines. Text that ends in a newline gives no extra empty entry, and empty text gives
// an empty list.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// The recording test driver, held loaded by the test so its log outlives the device contexts.
class TestDriver {
 public:
  // Uses EXPECT because the fatal ASSERT macros return from the function and so do not compile in
  // a constructor. The last step clears whatever an earlier test left in the module.
  TestDriver() {
    path_ = (pallux::testing::testBinDir() / "gditestdrv.so").string();
    module_ = LoadLibraryA(path_.c_str());
    EXPECT_NE(module_, nullptr) << path_;
    reset_ = reinterpret_cast<void (*)()>(GetProcAddress(module_, "TestDriverReset"));
    configure_ = reinterpret_cast<void (*)(const char*, int)>(
        GetProcAddress(module_, "TestDriverConfigure"));
    log_ = reinterpret_cast<const char* (*)()>(GetProcAddress(module_, "TestDriverLog"));
    reset_();
  }
  ~TestDriver() {
    // Has to come before FreeLibrary, because reset_ points into the module's code.
    reset_();
    FreeLibrary(module_);
  }
  const std::string& path() const { return path_; }
  // The value defaults to 1, which turns a switch on. It lasts until the next calls() or the
  // destructor.
  void set(const char* key, int value = 1) { configure_(key, value); }
  // The calls so far; the log and the configuration then start afresh.
  std::vector<std::string> calls() {
    // Splits the driver's text into strings of its own before the reset, so the result does not
    // depend on the driver's buffer.
    auto out = lines(log_());
    reset_();
    return out;
  }

 private:
  std::string path_;
  HMODULE module_ = nullptr;
  void (*reset_)() = nullptr;
  void (*configure_)(const char*, int) = nullptr;
  const char* (*log_)() = nullptr;
};

// Each test starts with a fresh temporary root and one printer, "Test Printer", whose port "FILE:"
// delivers to printed.prn under that root.
class PrinterDcTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The driver path is the module that driver_ already holds loaded, so the log the test reads
    // is the one the printer's contexts write to.
    DRIVER_INFO_2A info{
        3,    s("Test Driver"), s("Linux x86-64"), s(driver_.path().c_str()), s("C:\\test.phd"),
        s("")};
    ASSERT_TRUE(AddPrinterDriverA(nullptr, 2, reinterpret_cast<BYTE*>(&info)));
    target_ = root_.path() / "printed.prn";
    // The driver and the port are registered before the printer, which refers to both by name.
    ASSERT_EQ(pallux::spooler::addPort("FILE:", "Local Port", target_.string()), ERROR_SUCCESS);
    addPrinter("Test Printer", "FILE:");
  }
  void TearDown() override {
    // Runs before the members are destroyed, so the driver module and the temporary root still
    // exist while the printers are closed.
    for (HANDLE h : handles_) ClosePrinter(h);
  }

  // A failed ASSERT in here leaves only this helper, not the test that called it. That test goes
  // on and stops at its own check of the device context.
  void addPrinter(const char* name, const char* port) {
    PRINTER_INFO_2A info{};
    info.pPrinterName = s(name);
    info.pPortName = s(port);
    info.pDriverName = s("Test Driver");
    HANDLE h = AddPrinterA(nullptr, 2, reinterpret_cast<BYTE*>(&info));
    ASSERT_NE(h, nullptr);
    handles_.push_back(h);
  }

  // Keeps the name pointer without copying it, so the text must outlive the structure; the callers
  // pass literals. The null output name leaves the destination to the printer's port.
  static DOCINFOW doc(const char16_t* name) {
    return DOCINFOW{static_cast<int>(sizeof(DOCINFOW)), name, nullptr, nullptr, 0};
  }

  // Declared before driver_, so it is built first and is destroyed after the driver module has
  // been released.
  pallux::testing::TempRoot root_;
  TestDriver driver_;
  stdfs::path target_;
  std::vector<HANDLE> handles_;
};

TEST_F(PrinterDcTest, DocumentRunsThroughTheDriverInOrderAndLandsOnThePort) {
  // The counts are compared with their values before the context was made, not with zero, so
  // objects that existed earlier do not matter.
  std::size_t surfacesBefore = pallux::engine::liveSurfaces();
  std::size_t palettesBefore = pallux::engine::livePalettes();
  HDC dc = CreateDCW(u"WINSPOOL", u"Test Printer", nullptr, nullptr);
  ASSERT_NE(dc, nullptr) << GetLastError();
  DOCINFOW info = doc(u"Quarterly");
  // A positive result is the spooler's job number, which findJob takes further down.
  int job = StartDocW(dc, &info);
  ASSERT_GT(job, 0);
  for (int page = 0; page < 3; ++page) {
    EXPECT_GT(StartPage(dc), 0);
    EXPECT_GT(EndPage(dc), 0);
  }
  EXPECT_GT(EndDoc(dc), 0);
  EXPECT_TRUE(DeleteDC(dc));

  // Read after DeleteDC so the teardown entries are included. They mirror the setup: surface, then
  // PDEV, then driver. "paper=none" comes from passing no DEVMODE.
  EXPECT_EQ(driver_.calls(),
            (std::vector<std::string>{"EnableDriver", "EnablePDEV Test Printer paper=none",
                                      "CompletePDEV", "EnableSurface device",
                                      "StartDoc Quarterly job", "StartPage", "SendPage",
                                      "StartPage", "SendPage", "StartPage", "SendPage", "EndDoc",
                                      "DisableSurface", "DisablePDEV", "DisableDriver"}));
  // The driver's bytes reach the port's file, and the spooler's job says what it was.
  const std::string expected = "BEGIN Quarterly\nPAGE 1\nPAGE 2\nPAGE 3\nEND\n";
  EXPECT_EQ(readFile(target_), expected);
  pallux::spooler::JobRecord record;
  ASSERT_EQ(pallux::spooler::findJob(static_cast<DWORD>(job), record), ERROR_SUCCESS);
  EXPECT_EQ(record.document, "Quarterly");
  EXPECT_EQ(record.pages, 3u);
  // Here the size is 16 bytes for the BEGIN line, 3 x 7 for the pages and 4 for END, 41 in all.
  EXPECT_EQ(record.size, expected.size());
  EXPECT_EQ(record.status, JOB_STATUS_COMPLETE | JOB_STATUS_PRINTED);
  // Everything the driver made through the engine is gone again.
  EXPECT_EQ(pallux::engine::liveSurfaces(), surfacesBefore);
  EXPECT_EQ(pallux::engine::livePalettes(), palettesBefore);
}

TEST_F(PrinterDcTest, JobOnAPortWithoutTargetIsKeptInTheSpoolFolder) {
  // With an empty target the port has nowhere to deliver to, so the finished bytes are looked for
  // in the record's spoolFile instead of target_.
  ASSERT_EQ(pallux::spooler::addPort("LPT1:", "Local Port", ""), ERROR_SUCCESS);
  addPrinter("Kept Printer", "LPT1:");
  // Goes through the ANSI entry points. The title still has to reach the driver unchanged, as the
  // BEGIN line shows.
  HDC dc = CreateDCA("WINSPOOL", "Kept Printer", nullptr, nullptr);
  ASSERT_NE(dc, nullptr);
  DOCINFOA info{static_cast<int>(sizeof(DOCINFOA)), "Ansi Doc", nullptr, nullptr, 0};
  int job = StartDocA(dc, &info);
  ASSERT_GT(job, 0);
  EXPECT_GT(StartPage(dc), 0);
  EXPECT_GT(EndPage(dc), 0);
  EXPECT_GT(EndDoc(dc), 0);
  EXPECT_TRUE(DeleteDC(dc));
  pallux::spooler::JobRecord record;
  ASSERT_EQ(pallux::spooler::findJob(static_cast<DWORD>(job), record), ERROR_SUCCESS);
  EXPECT_EQ(readFile(record.spoolFile), "BEGIN Ansi Doc\nPAGE 1\nEND\n");
}

TEST_F(PrinterDcTest, BandingSurfaceGetsItsBandsInPlaceOfSendPage) {
  // Set before the context is created, because the driver picks its kind of surface then, logged
  // as "EnableSurface banding".
  driver_.set("banding");
  HDC dc = CreateDCW(nullptr, u"Test Printer", nullptr, nullptr);
  ASSERT_NE(dc, nullptr);
  DOCINFOW info = doc(u"Raster");
  ASSERT_GT(StartDocW(dc, &info), 0);
  for (int page = 0; page < 2; ++page) {
    EXPECT_GT(StartPage(dc), 0);
    EXPECT_GT(EndPage(dc), 0);
  }
  EXPECT_GT(EndDoc(dc), 0);
  EXPECT_TRUE(DeleteDC(dc));
  auto calls = driver_.calls();
  // Two bands per page: StartBanding opens the first, the first NextBand moves on to the second,
  // and the last NextBand finds no more. No SendPage is logged for such a page.
  std::vector<std::string> page = {"StartPage", "StartBanding", "NextBand", "NextBand"};
  std::vector<std::string> expected = {"EnableDriver", "EnablePDEV Test Printer paper=none",
                                       "CompletePDEV", "EnableSurface banding",
                                       "StartDoc Raster job"};
  expected.insert(expected.end(), page.begin(), page.end());
  expected.insert(expected.end(), page.begin(), page.end());
  expected.insert(expected.end(), {"EndDoc", "DisableSurface", "DisablePDEV", "DisableDriver"});
  EXPECT_EQ(calls, expected);
  EXPECT_EQ(readFile(target_), "BEGIN Raster\nPAGE 1\nPAGE 2\nEND\n");
}

TEST_F(PrinterDcTest, SettingsReachTheDriverAndCapsComeFromItsGdiInfo) {
  DEVMODEW dm{};
  dm.dmSpecVersion = DM_SPECVERSION;
  dm.dmSize = sizeof dm;
  // dmFields says which members count; paper size and print quality are the two given here.
  dm.dmFields = DM_PAPERSIZE | DM_PRINTQUALITY;
  dm.dmPaperSize = 9;
  dm.dmPrintQuality = 600;
  // Both names match regardless of case. The printer name goes on as the caller spelled it, which
  // is why the log below says "test printer".
  HDC dc = CreateDCW(u"winspool", u"test printer", nullptr, &dm);
  ASSERT_NE(dc, nullptr);
  // The sizes hang together: 4800 + 2 x 150 = 5100 across and 6300 + 2 x 150 = 6600 down, so the
  // printable area is the physical page less an equal margin on both sides. An index that is not
  // known gives 0.
  struct {
    int index;
    int value;
  } caps[] = {{HORZRES, 4800},
              {VERTRES, 6300},
              {LOGPIXELSX, 600},
              {LOGPIXELSY, 600},
              {PHYSICALWIDTH, 5100},
              {PHYSICALHEIGHT, 6600},
              {PHYSICALOFFSETX, 150},
              {PHYSICALOFFSETY, 150},
              {TECHNOLOGY, DT_RASPRINTER},
              {BITSPIXEL, 1},
              {12345, 0}};
  for (const auto& c : caps) EXPECT_EQ(GetDeviceCaps(dc, c.index), c.value) << c.index;

  // A reset builds a new driver context from new settings and hands the old one's job over.
  DOCINFOW info = doc(u"Reset");
  ASSERT_GT(StartDocW(dc, &info), 0);
  EXPECT_GT(StartPage(dc), 0);
  EXPECT_EQ(ResetDCW(dc, &dm), nullptr);  // not inside a page
  EXPECT_GT(EndPage(dc), 0);
  // Throws away the entries so far, so the next read holds only what the reset causes.
  driver_.calls();
  dm.dmPrintQuality = 300;
  dm.dmPaperSize = 1;
  EXPECT_EQ(ResetDCW(dc, &dm), dc);
  // The new PDEV and its surface are complete before ResetPDEV hands over, and only then is the
  // old one taken down. Neither EnableDriver nor a second StartDoc appears: the driver stays
  // enabled and the document goes on.
  EXPECT_EQ(driver_.calls(),
            (std::vector<std::string>{"EnablePDEV test printer paper=1", "CompletePDEV",
                                      "EnableSurface device", "ResetPDEV", "DisableSurface",
                                      "DisablePDEV"}));
  // The capabilities have to come from the new PDEV; a value kept from the old one would still be
  // 600.
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 300);
  EXPECT_GT(StartPage(dc), 0);
  EXPECT_GT(EndPage(dc), 0);
  EXPECT_GT(EndDoc(dc), 0);
  EXPECT_TRUE(DeleteDC(dc));
  // The page counter went on in the new context.
  EXPECT_EQ(readFile(target_), "BEGIN Reset\nPAGE 1\nPAGE 2\nEND\n");
}

TEST_F(PrinterDcTest, EscapesGoToTheDriverWhenItHasTheEntry) {
  HDC dc = CreateDCW(nullptr, u"Test Printer", nullptr, nullptr);
  ASSERT_NE(dc, nullptr);
  // QUERYESCSUPPORT takes the number of the escape in question as its input, so the size passed is
  // that of this variable.
  ULONG asked = 4096;
  EXPECT_EQ(
      ExtEscape(dc, QUERYESCSUPPORT, sizeof asked, reinterpret_cast<LPCSTR>(&asked), 0, nullptr),
      1);
  // Zero-filled, so the five letters copied back form a string whether or not a terminator comes
  // with them.
  char out[8] = {};
  EXPECT_EQ(ExtEscape(dc, 4096, 5, "hello", sizeof out, out), 6);
  EXPECT_STREQ(out, "hello");
  // Escape passes no output size: nothing is copied out.
  char untouched[4] = {};
  EXPECT_EQ(Escape(dc, 4096, 3, "abc", untouched), 1);
  EXPECT_EQ(untouched[0], 0);
  // A negative input size is an error, -1. That differs from the 0 given below when the driver has
  // no escape entry.
  EXPECT_EQ(ExtEscape(dc, 4096, -1, "x", 0, nullptr), -1);
  EXPECT_TRUE(DeleteDC(dc));

  driver_.calls();
  // Follows calls(), which clears the configuration; in the other order the switch would be lost.
  driver_.set("noEscape");
  dc = CreateDCW(nullptr, u"Test Printer", nullptr, nullptr);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(
      ExtEscape(dc, QUERYESCSUPPORT, sizeof asked, reinterpret_cast<LPCSTR>(&asked), 0, nullptr),
      0);
  EXPECT_EQ(ExtEscape(dc, 4096, 5, "hello", sizeof out, out), 0);
  EXPECT_TRUE(DeleteDC(dc));
  // rfind with position 0 tests for a prefix. No entry may start with "Escape", so the zeros above
  // were given without calling the driver.
  for (const auto& call : driver_.calls()) EXPECT_NE(call.rfind("Escape", 0), 0u) << call;
}

TEST_F(PrinterDcTest, AbortAndDriverFailuresDropTheJob) {
  // AbortDoc ends the driver's document as aborted; nothing reaches the port.
  HDC dc = CreateDCW(nullptr, u"Test Printer", nullptr, nullptr);
  ASSERT_NE(dc, nullptr);
  DOCINFOW info = doc(u"Aborted");
  int job = StartDocW(dc, &info);
  ASSERT_GT(job, 0);
  EXPECT_GT(StartPage(dc), 0);
  EXPECT_GT(AbortDoc(dc), 0);
  // The abort has already closed the document, so there is none left to end.
  EXPECT_EQ(EndDoc(dc), SP_ERROR);
  pallux::spooler::JobRecord record;
  ASSERT_EQ(pallux::spooler::findJob(static_cast<DWORD>(job), record), ERROR_SUCCESS);
  // The record can still be found after the job is dropped; only its status tells.
  EXPECT_EQ(record.status, JOB_STATUS_DELETED);

  // A driver that reports a lost job at its end: the job is not delivered half.
  driver_.calls();
  driver_.set("failEndDoc");
  // Reuses the context whose document was aborted, which shows that an abort leaves it fit for
  // another job.
  ASSERT_GT(job = StartDocW(dc, &info), 0);
  EXPECT_EQ(EndDoc(dc), SP_ERROR);
  EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
  ASSERT_EQ(pallux::spooler::findJob(static_cast<DWORD>(job), record), ERROR_SUCCESS);
  EXPECT_EQ(record.status, JOB_STATUS_DELETED);
  // Covers both jobs so far: neither the aborted one nor the one lost at its end created the
  // port's file.
  EXPECT_FALSE(stdfs::exists(target_));

  // A refused start of document leaves no job open: the next one starts.
  driver_.calls();
  driver_.set("failStartDoc");
  EXPECT_EQ(StartDocW(dc, &info), SP_ERROR);
  EXPECT_EQ(StartPage(dc), SP_ERROR);
  // Lifts failStartDoc so the next StartDocW succeeds, and empties the log for the comparison at
  // the end.
  driver_.calls();
  ASSERT_GT(StartDocW(dc, &info), 0);

  // Deleting a device context in the middle of a document aborts it.
  EXPECT_TRUE(DeleteDC(dc));
  // DeleteDC reports success although a document was open. It first ends the document as aborted,
  // then takes down the surface, the PDEV and the driver.
  EXPECT_EQ(driver_.calls(),
            (std::vector<std::string>{"StartDoc Aborted job", "EndDoc abort", "DisableSurface",
                                      "DisablePDEV", "DisableDriver"}));
  EXPECT_FALSE(stdfs::exists(target_));
}

TEST_F(PrinterDcTest, PortThatCannotTakeTheJobFailsEndDoc) {
  // A raw TCP port on the loopback that nobody listens on (bound, then closed).
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // Zeroed, so sin_port stays 0 and bind lets the system pick a free port; getsockname then reads
  // back which one.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  socklen_t size = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  ::close(fd);
  // The port number is in network byte order and has to be converted before it is written as
  // decimal text.
  std::string target = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
  ASSERT_EQ(pallux::spooler::addPort("dead", "Standard TCP/IP Port", target), ERROR_SUCCESS);
  addPrinter("Dead Printer", "dead");

  HDC dc = CreateDCW(nullptr, u"Dead Printer", nullptr, nullptr);
  ASSERT_NE(dc, nullptr);
  DOCINFOW info = doc(u"Undelivered");
  int job = StartDocW(dc, &info);
  ASSERT_GT(job, 0);
  EXPECT_GT(StartPage(dc), 0);
  EXPECT_GT(EndPage(dc), 0);
  // Cleared so the error checked next must come from EndDoc.
  SetLastError(0);
  EXPECT_EQ(EndDoc(dc), SP_ERROR);
  EXPECT_EQ(GetLastError(), ERROR_BAD_NETPATH);
  pallux::spooler::JobRecord record;
  ASSERT_EQ(pallux::spooler::findJob(static_cast<DWORD>(job), record), ERROR_SUCCESS);
  // Unlike an aborted job, this one was complete before delivery failed. It is marked as an error,
  // not deleted, and its bytes stay in the spool file.
  EXPECT_EQ(record.status, JOB_STATUS_ERROR);
  EXPECT_EQ(readFile(record.spoolFile), "BEGIN Undelivered\nPAGE 1\nEND\n");
  EXPECT_TRUE(DeleteDC(dc));
}

// The driver argument may name the printer's driver, as programs that read it from the printer
// pass it; the context is the printer's all the same.
TEST_F(PrinterDcTest, TheDriverArgumentMayNameThePrintersDriver) {
  HDC dc = CreateDCA("Test Driver", "Test Printer", nullptr, nullptr);
  ASSERT_NE(dc, nullptr) << GetLastError();
  EXPECT_EQ(GetDeviceCaps(dc, TECHNOLOGY), DT_RASPRINTER);
  EXPECT_TRUE(DeleteDC(dc));
}

TEST_F(PrinterDcTest, CreateFailsCleanly) {
  SetLastError(0);
  // The printer exists, but "DISPLAY" is neither WINSPOOL nor the name of that printer's driver,
  // so the driver argument is what fails.
  EXPECT_EQ(CreateDCW(u"DISPLAY", u"Test Printer", nullptr, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(CreateDCW(nullptr, u"No Such Printer", nullptr, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PRINTER_NAME);
  DEVMODEW bad{};
  // Far too small: the device name at the start of a DEVMODEW alone takes 64 bytes, so 8 does not
  // even reach the dmSize member.
  bad.dmSize = 8;
  EXPECT_EQ(CreateDCW(nullptr, u"Test Printer", nullptr, &bad), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

  // The driver refuses the device context: the driver is disabled again, nothing left over.
  driver_.set("failEnablePdev");
  std::size_t surfaces = pallux::engine::liveSurfaces();
  EXPECT_EQ(CreateDCW(nullptr, u"Test Printer", nullptr, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // With no PDEV made there is neither CompletePDEV nor DisablePDEV, only the driver being
  // disabled. Reading the log also lifts failEnablePdev for the cases below.
  EXPECT_EQ(driver_.calls(),
            (std::vector<std::string>{"EnableDriver", "EnablePDEV Test Printer paper=none",
                                      "DisableDriver"}));
  EXPECT_EQ(pallux::engine::liveSurfaces(), surfaces);

  // A printer whose driver module does not exist.
  std::string missing = (root_.path() / "missing.so").string();
  DRIVER_INFO_2A info{3, s("Gone Driver"), s("Linux x86-64"), s(missing.c_str()), s(""), s("")};
  // Registering the driver succeeds though its file is missing; the failure shows only when a
  // context has to load it.
  ASSERT_TRUE(AddPrinterDriverA(nullptr, 2, reinterpret_cast<BYTE*>(&info)));
  // Filled in by hand because addPrinter ties its printers to "Test Driver". The handle still goes
  // into handles_ so TearDown closes it.
  PRINTER_INFO_2A printer{};
  printer.pPrinterName = s("Gone");
  printer.pPortName = s("FILE:");
  printer.pDriverName = s("Gone Driver");
  HANDLE h = AddPrinterA(nullptr, 2, reinterpret_cast<BYTE*>(&printer));
  ASSERT_NE(h, nullptr);
  handles_.push_back(h);
  EXPECT_EQ(CreateDCW(nullptr, u"Gone", nullptr, nullptr), nullptr);
  EXPECT_NE(GetLastError(), ERROR_SUCCESS);

  // Calls on a handle that is no device context.
  HDC fake = reinterpret_cast<HDC>(0x1234);
  EXPECT_FALSE(DeleteDC(fake));
  EXPECT_EQ(StartPage(fake), SP_ERROR);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  // Zero is also the answer for an unknown index on a good context, so the result alone does not
  // tell a bad handle.
  EXPECT_EQ(GetDeviceCaps(fake, HORZRES), 0);
}

TEST_F(PrinterDcTest, TwoDeviceContextsShareOneEnabledDriver) {
  HDC first = CreateDCW(nullptr, u"Test Printer", nullptr, nullptr);
  HDC second = CreateDCW(nullptr, u"Test Printer", nullptr, nullptr);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  DOCINFOW a = doc(u"A"), b = doc(u"B");
  int jobA = StartDocW(first, &a);
  int jobB = StartDocW(second, &b);
  EXPECT_GT(jobA, 0);
  EXPECT_GT(jobB, 0);
  EXPECT_NE(jobA, jobB);
  // Ended in the opposite order to their start, so neither document may depend on the other being
  // finished.
  EXPECT_GT(EndDoc(second), 0);
  EXPECT_GT(EndDoc(first), 0);
  EXPECT_TRUE(DeleteDC(first));
  EXPECT_TRUE(DeleteDC(second));
  auto calls = driver_.calls();
  // Counted, not compared as a full list, because the entries of two contexts are mixed. The first
  // context enables the driver and the last one to go disables it.
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "EnableDriver"), 1);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "DisableDriver"), 1);
  EXPECT_EQ(calls.back(), "DisableDriver");
}

}  // namespace

namespace {

// The drawing calls the driver was handed, in order.
std::vector<std::string> drawingCalls(const std::vector<std::string>& calls) {
  // One word catches StrokePath, FillPath and StrokeAndFillPath. It would also match a document
  // title or printer name containing "Path", since the log includes those.
  std::vector<std::string> out;
  for (const auto& call : calls)
    if (call.find("Path") != std::string::npos) out.push_back(call);
  return out;
}

}  // namespace

TEST_F(PrinterDcTest, DrawingReachesTheDriverInDeviceUnitsOnlyOnAPage) {
  HDC dc = CreateDCW(nullptr, u"Test Printer", nullptr, nullptr);
  ASSERT_NE(dc, nullptr);
  DOCINFOW info = doc(u"Drawing");
  ASSERT_GT(StartDocW(dc, &info), 0);
  // Before the page there is nowhere to draw; the state calls work all the same.
  SetLastError(0);
  EXPECT_FALSE(Rectangle(dc, 0, 0, 10, 10));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // SetMapMode returns the previous mode, so each call checks the one before it. The second also
  // restores MM_TEXT, under which the coordinates below are device pixels.
  EXPECT_EQ(SetMapMode(dc, MM_LOENGLISH), MM_TEXT);
  EXPECT_EQ(SetMapMode(dc, MM_TEXT), MM_LOENGLISH);

  ASSERT_GT(StartPage(dc), 0);
  ASSERT_TRUE(MoveToEx(dc, 10, 20, nullptr));
  ASSERT_TRUE(LineTo(dc, 110, 20));
  // Without a pen the rectangle is only filled, so it arrives as FillPath; with the black pen
  // back, the ellipse is both stroked and filled.
  SelectObject(dc, GetStockObject(NULL_PEN));
  SetPolyFillMode(dc, WINDING);
  // Right 51 and bottom 61 are left out, so the expected corners lie at 50 and 60.
  ASSERT_TRUE(Rectangle(dc, 10, 30, 51, 61));
  SelectObject(dc, GetStockObject(BLACK_PEN));
  SetROP2(dc, R2_NOTCOPYPEN);
  // Less its right and bottom edges the box runs from 0,100 to 40,140. The outline therefore
  // starts and ends at its rightmost point, 40,120.
  ASSERT_TRUE(Ellipse(dc, 0, 100, 41, 141));
  IntersectClipRect(dc, 0, 0, 50, 50);
  // Starts at 110,20, where the first LineTo ended: Rectangle and Ellipse do not move the current
  // position.
  ASSERT_TRUE(LineTo(dc, 0, 0));
  ASSERT_GT(EndPage(dc), 0);
  ASSERT_GT(EndDoc(dc), 0);
  EXPECT_TRUE(DeleteDC(dc));

  const auto calls = drawingCalls(driver_.calls());
  // Four entries for four figures, so the Rectangle refused before the page left nothing behind.
  ASSERT_EQ(calls.size(), 4u);
  // The mix holds the drawing mode in both of its low bytes: R2_COPYPEN is 13, giving 13 x 257 =
  // 3341, and R2_NOTCOPYPEN is 4, giving 4 x 257 = 1028.
  EXPECT_EQ(calls[0], "StrokePath M L 10,20 110,20 clip=0 mix=3341");
  // The compatible mode leaves out the right and bottom edges; the figure runs counterclockwise
  // from the top right corner.
  EXPECT_EQ(calls[1], "FillPath M L 50,30 10,30 10,60 50,60 Z clip=0 mix=3341 winding");
  // A driver without Bézier support gets the ellipse flattened by the engine.
  EXPECT_EQ(calls[2].rfind("StrokeAndFillPath M L 40,120 39,115 ", 0), 0u) << calls[2];
  // Only the start, the end and the flags are compared, so the number of points the flattening
  // makes in between is left open.
  EXPECT_NE(calls[2].find(" 40,120 Z clip=0 mix=1028"), std::string::npos) << calls[2];
  EXPECT_EQ(calls[3], "StrokePath M L 110,20 0,0 clip=1 mix=1028");
}

TEST_F(PrinterDcTest, ABandedPageReplaysItsDrawingInEveryBand) {
  driver_.set("banding");
  HDC dc = CreateDCW(nullptr, u"Test Printer", nullptr, nullptr);
  ASSERT_NE(dc, nullptr);
  DOCINFOW info = doc(u"Bands");
  ASSERT_GT(StartDocW(dc, &info), 0);
  ASSERT_GT(StartPage(dc), 0);
  ASSERT_TRUE(MoveToEx(dc, 10, 20, nullptr));
  ASSERT_TRUE(LineTo(dc, 110, 20));
  ASSERT_GT(EndPage(dc), 0);
  ASSERT_GT(EndDoc(dc), 0);
  EXPECT_TRUE(DeleteDC(dc));
  const auto calls = driver_.calls();
  // Nothing is drawn while the page is recorded; each of the two bands gets the line.
  std::vector<std::string> order;
  // Keeps each entry's first word, so the coordinates after StrokePath do not enter the comparison
  // of the order.
  for (const auto& call : calls)
    if (call == "StartBanding" || call == "NextBand" || call.rfind("StrokePath", 0) == 0)
      order.push_back(call.substr(0, call.find(' ')));
  EXPECT_EQ(order, (std::vector<std::string>{"StartBanding", "StrokePath", "NextBand", "StrokePath",
                                             "NextBand"}));
}

namespace {

// Picks the picture entries by their first word, in order, along with the "Band black" entries in
// which the driver reports what it found on a band.
std::vector<std::string> blitCalls(const std::vector<std::string>& calls) {
  std::vector<std::string> out;
  for (const auto& call : calls)
    if (call.rfind("BitBlt", 0) == 0 || call.rfind("StretchBlt", 0) == 0 ||
        call.rfind("CopyBits", 0) == 0 || call.rfind("Band black", 0) == 0)
      out.push_back(call);
  return out;
}

// A 4 x 2 bottom-up 24-bit DIB: the bottom row black, the top row white.
struct TinyDib {
  // Four pixels of 3 bytes make a row of 12, already a multiple of four, so rows needs no padding.
  // The positive height makes rows[0] the bottom row.
  BITMAPINFOHEADER h{sizeof(BITMAPINFOHEADER), 4, 2, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  BYTE rows[2][12] = {{0}, {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255}};
  // The header alone can stand for a BITMAPINFO because a 24-bit DIB has no colour table; the
  // pixels are passed separately.
  const BITMAPINFO* info() const { return reinterpret_cast<const BITMAPINFO*>(&h); }
};

}  // namespace

TEST_F(PrinterDcTest, ImagesReachTheDriversBlitEntriesOnlyOnAPage) {
  HDC dc = CreateDCW(nullptr, u"Test Printer", nullptr, nullptr);
  ASSERT_NE(dc, nullptr);
  TinyDib dib;
  DOCINFOW info = doc(u"Images");
  ASSERT_GT(StartDocW(dc, &info), 0);
  // Outside a page there is nowhere to draw.
  EXPECT_EQ(
      StretchDIBits(dc, 0, 0, 8, 4, 0, 0, 4, 2, dib.rows, dib.info(), DIB_RGB_COLORS, SRCCOPY), 0);
  ASSERT_GT(StartPage(dc), 0);
  // The result counts source scan lines, 2, not the 4 rows covered on the page.
  EXPECT_EQ(
      StretchDIBits(dc, 100, 200, 8, 4, 0, 0, 4, 2, dib.rows, dib.info(), DIB_RGB_COLORS, SRCCOPY),
      2);
  // Source and destination are the same size, so this arrives as a BitBlt, not a StretchBlt.
  EXPECT_EQ(SetDIBitsToDevice(dc, 10, 20, 4, 2, 0, 0, 0, 2, dib.rows, dib.info(), DIB_RGB_COLORS),
            2);
  SetStretchBltMode(dc, HALFTONE);
  COLORADJUSTMENT ca{};
  // Reads the current adjustment first, so that only the three gammas change.
  GetColorAdjustment(dc, &ca);
  ca.caRedGamma = ca.caGreenGamma = ca.caBlueGamma = 18000;
  ASSERT_TRUE(SetColorAdjustment(dc, &ca));
  IntersectClipRect(dc, 0, 0, 50, 50);
  // Starting at 8 with a height of -4, the destination ends at 8 - 4 = 4, hence dest=0,8,8,4 with
  // the vertical edges reversed. The HALFTONE mode shows as mode=4, the clip rectangle as clip=1.
  EXPECT_EQ(
      StretchDIBits(dc, 0, 8, 8, -4, 0, 0, 4, 2, dib.rows, dib.info(), DIB_RGB_COLORS, SRCCOPY), 2);
  ASSERT_GT(EndPage(dc), 0);
  ASSERT_GT(EndDoc(dc), 0);
  EXPECT_TRUE(DeleteDC(dc));
  // The top row (white, device colour 1) is the source's first; a mirrored destination keeps its
  // edges reversed for the driver.
  EXPECT_EQ(blitCalls(driver_.calls()),
            (std::vector<std::string>{
                "StretchBlt src=24:4x2 first=1 dest=100,200,108,204 from=0,0,4,2 mode=1 clip=0",
                "BitBlt src=24:4x2 first=1 dest=10,20,14,22 at=0,0 rop=CCCC clip=0",
                "StretchBlt src=24:4x2 first=1 dest=0,8,8,4 from=0,0,4,2 mode=4 clip=1 "
                "gamma=18000",
            }));
}

TEST_F(PrinterDcTest, BlitsADriverDeclinesAreDrawnByTheEngineAndHandedToCopyBits) {
  driver_.set("declineBlits");
  HDC dc = CreateDCW(nullptr, u"Test Printer", nullptr, nullptr);
  ASSERT_NE(dc, nullptr);
  TinyDib dib;
  DOCINFOW info = doc(u"Declined");
  ASSERT_GT(StartDocW(dc, &info), 0);
  ASSERT_GT(StartPage(dc), 0);
  EXPECT_EQ(
      StretchDIBits(dc, 100, 200, 8, 4, 0, 0, 4, 2, dib.rows, dib.info(), DIB_RGB_COLORS, SRCCOPY),
      2);
  ASSERT_GT(EndPage(dc), 0);
  ASSERT_GT(EndDoc(dc), 0);
  EXPECT_TRUE(DeleteDC(dc));
  const auto calls = blitCalls(driver_.calls());
  // The driver is offered the StretchBlt first. After it declines, the engine's finished picture
  // arrives at its full size of 8 x 4, and the caller's result of 2 is the same either way.
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].rfind("StretchBlt", 0), 0u);
  // The engine stretched the picture in the device's format: white on top, black below.
  EXPECT_EQ(calls[1], "CopyBits src=24:8x4 first=1 dest=100,200,108,204 clip=0");
}

TEST_F(PrinterDcTest, ABandedPageDrawsItsPicturesInEveryBand) {
  driver_.set("banding");
  HDC dc = CreateDCW(nullptr, u"Test Printer", nullptr, nullptr);
  ASSERT_NE(dc, nullptr);
  DOCINFOW info = doc(u"Banded images");
  ASSERT_GT(StartDocW(dc, &info), 0);
  ASSERT_GT(StartPage(dc), 0);
  {
    // The caller's bits are gone before the bands are drawn.
    TinyDib dib;
    EXPECT_EQ(StretchDIBits(dc, 100, 100, 40, 20, 0, 0, 4, 2, dib.rows, dib.info(), DIB_RGB_COLORS,
                            SRCCOPY),
              2);
    // Painting the rows white makes any later use of the caller's memory visible: the replay would
    // then find no black pixels.
    std::memset(dib.rows, 0xFF, sizeof dib.rows);
  }
  ASSERT_GT(EndPage(dc), 0);
  ASSERT_GT(EndDoc(dc), 0);
  EXPECT_TRUE(DeleteDC(dc));
  // Replayed in both bands; the black bottom half of the picture (40 x 10) is on the page.
  EXPECT_EQ(blitCalls(driver_.calls()),
            (std::vector<std::string>{
                "StretchBlt src=24:4x2 first=1 dest=100,100,140,120 from=0,0,4,2 mode=1 clip=0",
                "StretchBlt src=24:4x2 first=1 dest=100,100,140,120 from=0,0,4,2 mode=1 clip=0",
                "Band black=400"}));
}

TEST_F(PrinterDcTest, TextADriverDoesNotDrawReachesItAsFilledOutlinesOnAPage) {
  HDC dc = CreateDCW(nullptr, u"Test Printer", nullptr, nullptr);
  ASSERT_NE(dc, nullptr);
  LOGFONTW log{};
  log.lfHeight = -40;
  // copy writes no terminator. Stopping at LF_FACESIZE - 1 leaves the last element at the zero
  // that log{} gave it.
  std::u16string_view(u"DejaVu Sans").copy(log.lfFaceName, LF_FACESIZE - 1);
  HFONT font = CreateFontIndirectW(&log);
  HGDIOBJ old = SelectObject(dc, font);
  // An opaque background would have the text's cell painted as well as its glyphs; only the glyphs
  // are wanted here.
  SetBkMode(dc, TRANSPARENT);
  DOCINFOW info = doc(u"Text");
  ASSERT_GT(StartDocW(dc, &info), 0);
  SetLastError(0);
  EXPECT_FALSE(TextOutW(dc, 10, 10, u"x", 1));  // no page yet
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  ASSERT_GT(StartPage(dc), 0);
  ASSERT_TRUE(TextOutW(dc, 10, 10, u"Hi", 2));
  ASSERT_GT(EndPage(dc), 0);
  ASSERT_GT(EndDoc(dc), 0);
  // The font has to be out of the context before it is deleted.
  SelectObject(dc, old);
  DeleteObject(font);
  EXPECT_TRUE(DeleteDC(dc));
  // The driver hooks text but has no text entry: both glyphs arrive as one winding fill.
  const auto calls = drawingCalls(driver_.calls());
  ASSERT_EQ(calls.size(), 1u);
  // Only the start of the entry and its fill mode are checked, because the points depend on the
  // installed font's outlines.
  EXPECT_EQ(calls[0].rfind("FillPath M ", 0), 0u) << calls[0];
  EXPECT_NE(calls[0].find(" winding"), std::string::npos) << calls[0];
}

TEST_F(PrinterDcTest, TheDriversOwnFontsAreEnumeratedAsDeviceFonts) {
  HDC dc = CreateDCW(nullptr, u"Test Printer", nullptr, nullptr);
  ASSERT_NE(dc, nullptr);
  // The callback is a plain function pointer and cannot capture, so the results travel through the
  // LPARAM.
  struct Found {
    std::vector<std::u16string> device;
    TEXTMETRICW metrics{};
  } found;
  LOGFONTW all{};
  // With an empty face name and this character set the enumeration covers all faces, the engine's
  // own included, so the callback has to pick out the device fonts.
  all.lfCharSet = DEFAULT_CHARSET;
  EnumFontFamiliesExW(
      dc, &all,
      [](const LOGFONTW* font, const TEXTMETRICW* tm, DWORD type, LPARAM param) -> int {
        auto* f = reinterpret_cast<Found*>(param);
        if (type == DEVICE_FONTTYPE) {
          f->device.emplace_back(font->lfFaceName);
          f->metrics = *tm;
        }
        // A zero here would stop the enumeration after the first font.
        return 1;
      },
      reinterpret_cast<LPARAM>(&found), 0);
  EXPECT_TRUE(DeleteDC(dc));
  // The second record's name runs past its end: it is left out.
  EXPECT_EQ(found.device, (std::vector<std::u16string>{u"TestMono"}));
  EXPECT_EQ(found.metrics.tmHeight, 1000);
  // TMPF_FIXED_PITCH works the other way round: when set, it means variable pitch. A result of
  // TMPF_DEVICE alone thus shows a fixed-pitch device font.
  EXPECT_EQ(found.metrics.tmPitchAndFamily & (TMPF_DEVICE | TMPF_FIXED_PITCH), TMPF_DEVICE);
}

// A face named after the driver's own font is that device font: its metrics are the driver's
// record scaled to the em, its advances the driver's, and its text reaches the driver in it
// with the glyphs where those advances (or the caller's spacing) put them.
TEST_F(PrinterDcTest, TextInTheDriversOwnFontMeasuresAndPrintsByTheDriversWidths) {
  HDC dc = CreateDCW(nullptr, u"Test Printer", nullptr, nullptr);
  ASSERT_NE(dc, nullptr);
  LOGFONTW log{};
  log.lfHeight = -50;  // em 50 pixels: advances of 30, "i" 15
  // Spelled in lower case on purpose of the match: the driver's record says "TestMono".
  std::u16string_view(u"testmono").copy(log.lfFaceName, LF_FACESIZE - 1);
  HFONT font = CreateFontIndirectW(&log);
  HGDIOBJ old = SelectObject(dc, font);
  INT widths[2] = {};
  // Both ends of the range are included, so 'h' to 'i' fills two widths.
  ASSERT_TRUE(GetCharWidth32W(dc, 'h', 'i', widths));
  EXPECT_EQ(widths[0], 30);
  EXPECT_EQ(widths[1], 15);
  SIZE size{};
  ASSERT_TRUE(GetTextExtentPoint32W(dc, u"Hii", 3, &size));
  // 30 for "H" and 15 for each "i" make 60; the height is the ascent of 40 plus the descent of 10.
  EXPECT_EQ(size.cx, 60);
  EXPECT_EQ(size.cy, 50);
  TEXTMETRICW tm{};
  ASSERT_TRUE(GetTextMetricsW(dc, &tm));
  EXPECT_EQ(tm.tmAscent, 40);
  EXPECT_EQ(tm.tmDescent, 10);
  EXPECT_EQ(tm.tmAveCharWidth, 30);
  EXPECT_EQ(tm.tmPitchAndFamily, 0x30 | TMPF_DEVICE | TMPF_VECTOR);

  DOCINFOW info = doc(u"Device text");
  ASSERT_GT(StartDocW(dc, &info), 0);
  ASSERT_GT(StartPage(dc), 0);
  SetBkMode(dc, TRANSPARENT);
  // Makes y the baseline, so 100 and 200 reach the driver unchanged; with the default top
  // alignment the ascent of 40 would be added.
  SetTextAlign(dc, TA_BASELINE);
  ASSERT_TRUE(TextOutW(dc, 10, 100, u"Hii", 3));
  // Replaces the font's advances with 20 for each character, so the glyphs stand at 10, 30 and 50.
  const INT spacing[] = {20, 20, 20};
  ASSERT_TRUE(ExtTextOutW(dc, 10, 200, 0, nullptr, u"Hii", 3, spacing));
  ASSERT_GT(EndPage(dc), 0);
  ASSERT_GT(EndDoc(dc), 0);
  SelectObject(dc, old);
  DeleteObject(font);
  EXPECT_TRUE(DeleteDC(dc));
  std::vector<std::string> texts;
  for (const auto& call : driver_.calls())
    if (call.rfind("TextOut", 0) == 0) texts.push_back(call);
  // Each glyph is logged as code@x,y, with 72 for "H" and 105 for "i". Under the font's own
  // advances they stand at 10, 10 + 30 = 40 and 40 + 15 = 55, marked "default"; the caller's
  // spacing is marked "placed".
  EXPECT_EQ(texts, (std::vector<std::string>{
                       "TextOut face=1 default Hii 72@10,100 105@40,100 105@55,100",
                       "TextOut face=1 placed Hii 72@10,200 105@30,200 105@50,200"}));
}
