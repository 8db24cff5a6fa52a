// rendcore.so behind a program's printer device context: the platform's GDI loads the driver of
// a printer on a sample model and drives it as the engine does.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/base/lasterror.h"
#include "platform/engine/engine_internal.h"
#include "platform/gdi/wingdi.h"
#include "platform/spooler/jobs.h"
#include "platform/spooler/winspool.h"
#include "rendcore_fixture.h"

namespace pallux::render::testing {
namespace {

TEST_F(RendcoreTest, PrinterDeviceContextReportsTheDriversCapabilities) {
  HANDLE printer = addDriverPrinter("Office 5200", "PX-5200");
  const std::size_t surfacesBefore = pallux::engine::liveSurfaces();
  const std::size_t palettesBefore = pallux::engine::livePalettes();

  HDC dc = CreateDCA("WINSPOOL", "Office 5200", nullptr, nullptr);
  ASSERT_NE(dc, nullptr) << GetLastError();
  struct Row {
    int index;
    int value;
  };
  const Row portrait[] = {{TECHNOLOGY, 2},        {HORZRES, 4800},        {VERTRES, 6360},
                          {LOGPIXELSX, 600},      {PHYSICALWIDTH, 5100},  {PHYSICALHEIGHT, 6600},
                          {PHYSICALOFFSETX, 150}, {PHYSICALOFFSETY, 120}, {HORZSIZE, 203}};
  for (const Row& row : portrait)
    EXPECT_EQ(GetDeviceCaps(dc, row.index), row.value) << "index " << row.index;

  // A reset to landscape replaces the driver's context and turns the page.
  auto landscape = defaults(printer, "Office 5200");
  landscape->pub.dmOrientation = DMORIENT_LANDSCAPE;
  ASSERT_EQ(ResetDCW(dc, &landscape->pub), dc) << GetLastError();
  const Row turned[] = {
      {HORZRES, 6360}, {VERTRES, 4800}, {PHYSICALOFFSETX, 120}, {PHYSICALOFFSETY, 150}};
  for (const Row& row : turned)
    EXPECT_EQ(GetDeviceCaps(dc, row.index), row.value) << "index " << row.index;

  // A document of one blank page goes through the driver to the printer's port.
  DOCINFOA doc{static_cast<int>(sizeof(DOCINFOA)), "Quarterly report", nullptr, nullptr, 0};
  EXPECT_GT(StartDocA(dc, &doc), 0) << GetLastError();
  EXPECT_GT(StartPage(dc), 0) << GetLastError();
  EXPECT_GT(EndPage(dc), 0) << GetLastError();
  EXPECT_GT(EndDoc(dc), 0) << GetLastError();
  const auto port = std::filesystem::path(driverFolder()).parent_path().parent_path() / "out.prn";
  ASSERT_TRUE(std::filesystem::exists(port));
  std::ifstream in(port, std::ios::binary);
  const std::string job((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(job.find("@PJL EOJ NAME = \"Quarterly report\""), std::string::npos);
  // The spooler kept the job's record: one page, the whole stream, delivered.
  const auto jobs = pallux::spooler::listJobs();
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].printer, "Office 5200");
  EXPECT_EQ(jobs[0].document, "Quarterly report");
  EXPECT_EQ(jobs[0].pages, 1u);
  EXPECT_EQ(jobs[0].size, job.size());
  EXPECT_EQ(jobs[0].status & (JOB_STATUS_COMPLETE | JOB_STATUS_PRINTED),
            JOB_STATUS_COMPLETE | JOB_STATUS_PRINTED);

  EXPECT_TRUE(DeleteDC(dc));
  EXPECT_EQ(pallux::engine::liveSurfaces(), surfacesBefore);
  EXPECT_EQ(pallux::engine::livePalettes(), palettesBefore);
}

TEST_F(RendcoreTest, PrinterDeviceContextOnABandedPage) {
  HANDLE printer = addDriverPrinter("Office 5200", "PX-5200");
  auto settings = defaults(printer, "Office 5200");
  settings->priv.RasterMode = 1;
  HDC dc = CreateDCW(u"WINSPOOL", u"Office 5200", nullptr, &settings->pub);
  ASSERT_NE(dc, nullptr) << GetLastError();
  EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 4800);
  EXPECT_TRUE(DeleteDC(dc));
}

}  // namespace
}  // namespace pallux::render::testing
