// Whole jobs through a printer device context (platform/gdi -> rendcore.so -> spooler -> FILE:
// port): a document of blank pages in each language, and a PostScript job in driver page order,
// whose pages are spooled and replayed at the end. Reports pages per second and the resident
// memory before and at the peak of the run, for 100, 1000 and 10,000 pages: the peak must not
// grow with the page count. The spooled job reports its rate as a ratio of the direct PostScript
// job of the same length measured before it in the same run ("vs_direct").
//
// The peak is the kernel's high-water mark (VmHWM), reset before each run by writing "5" to
// /proc/self/clear_refs; where the kernel refuses that, the counters show the process's peak so
// far and "hwm_reset" is 0. Runs in a fresh root of its own.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "graphics/core/cfgstore_api.h"
#include "graphics/core/devmode.h"
#include "graphics/core/model_desc.h"
#include "platform/base/codepage.h"
#include "platform/base/lasterror.h"
#include "platform/gdi/wingdi.h"
#include "platform/spooler/winspool.h"
#include "tests/support/temp_root.h"

namespace {

using namespace pallux::render;

// One kind of job: the printer it goes to and how the printer's default settings are changed.
struct JobKind {
  const char* label;
  const char* printer;
  bool driverOrder;  // page order "driver": the pages are spooled and replayed at the end
};

const JobKind kKinds[] = {
    {"PCL5", "Bench PCL5", false},
    {"PCLXL", "Bench PCLXL", false},
    {"PostScript", "Bench PS", false},
    {"PostScript-driver-order", "Bench PS", true},
};

struct PrinterSpec {
  const char* name;
  const char* model;
  DWORD pdl;  // "LogicalPrinter"/"PDL", 0 to leave the model's own choice
};

const PrinterSpec kPrinters[] = {
    {"Bench PCL5", "PX-5200", 0x0C},
    {"Bench PCLXL", "PX-5200", 0x4000},
    {"Bench PS", "PX-7600PS", 0},
};

// A value of /proc/self/status in kB, -1 when missing.
long statusKb(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::string prefix = std::string(key) + ":";
  while (std::getline(in, line))
    if (line.rfind(prefix, 0) == 0) return std::atol(line.c_str() + prefix.size());
  return -1;
}

// Sets the high-water mark of the resident memory back to the current resident size.
bool resetPeak() {
  FILE* f = std::fopen("/proc/self/clear_refs", "w");
  if (f == nullptr) return false;
  const bool ok = std::fputs("5", f) >= 0;
  return std::fclose(f) == 0 && ok;
}

long maxRssKb() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

struct Fixture {
  pallux::testing::TempRoot root;
  std::filesystem::path output;
  std::string driverFolder;

  Fixture() {
    const char* dir = std::getenv("PALLUX_DRIVER_DIR");
    driverFolder = dir != nullptr ? dir : PALLUX_BENCH_DRIVER_DIR;
    if (!CfgStoreBind(driverFolder)) fail("cfgstore.so did not bind from " + driverFolder);
    output = root.path() / "FILE.prn";
    pallux::spooler::addPort("FILE:", "Local Port", output.string());
    for (const PrinterSpec& p : kPrinters) addPrinter(p);
    // The driver module, model descriptions and spooler database are loaded once here, so the
    // runs measure the jobs alone.
    for (const JobKind& kind : kKinds)
      if (!print(kind, 1).empty()) fail(std::string("a warm-up job failed: ") + kind.label);
  }
  ~Fixture() { ModelDescCacheClear(); }

  [[noreturn]] static void fail(const std::string& why) {
    std::fprintf(stderr, "job_bench: %s\n", why.c_str());
    std::exit(1);
  }

  void addPrinter(const PrinterSpec& p) {
    std::string driver = std::string("Pallux ") + p.model, environment = "Linux";
    std::string driverPath = driverFolder + "/rendcore.so";
    std::string data = std::string(PALLUX_BENCH_MODELS_DIR) + "/" + p.model + ".phd";
    DRIVER_INFO_2A info{3,           driver.data(),    environment.data(), driverPath.data(),
                        data.data(), driverPath.data()};
    if (!AddPrinterDriverA(nullptr, 2, reinterpret_cast<BYTE*>(&info)))
      fail("cannot add the driver of " + std::string(p.model));
    std::string name = p.name, port = "FILE:", processor = "WinPrint", datatype = "RAW";
    PRINTER_INFO_2A printerInfo{};
    printerInfo.pPrinterName = name.data();
    printerInfo.pPortName = port.data();
    printerInfo.pDriverName = driver.data();
    printerInfo.pPrintProcessor = processor.data();
    printerInfo.pDatatype = datatype.data();
    printerInfo.Attributes = PRINTER_ATTRIBUTE_LOCAL;
    HANDLE printer = AddPrinterA(nullptr, 2, reinterpret_cast<BYTE*>(&printerInfo));
    if (printer == nullptr) fail("cannot add printer " + name);
    if (p.pdl != 0) {
      std::string key = "LogicalPrinter_PDL";
      DWORD pdl = p.pdl;
      if (SetPrinterDataA(printer, key.data(), REG_DWORD, reinterpret_cast<BYTE*>(&pdl), 4) != 0)
        fail("cannot set the language of " + name);
    }
    ClosePrinter(printer);
  }

  // The job's device settings: the printer's defaults, changed for the kind of job.
  std::unique_ptr<DevmodeFull> settings(const JobKind& kind) {
    std::string name = kind.printer;
    HANDLE printer = nullptr;
    if (!OpenPrinterA(name.data(), &printer, nullptr)) return nullptr;
    auto model = ModelDescGet(printer, name.c_str(), false);
    auto s = std::make_unique<DevmodeFull>();
    const std::u16string wide = pallux::base::ansiToWide(name);
    DevmodeContext ctx{printer, model, nullptr};
    const bool ok = model && DevmodeGetPrinterDefault(ctx, wide.c_str(), s.get());
    ClosePrinter(printer);
    if (!ok) return nullptr;
    if (kind.driverOrder) s->priv.PageOrder = 1;
    return s;
  }

  // Prints a document of `pages` blank pages; an empty text on success, else what failed.
  std::string print(const JobKind& kind, int pages) {
    auto s = settings(kind);
    if (!s) return "no device settings";
    const std::u16string wide = pallux::base::ansiToWide(kind.printer);
    HDC dc = CreateDCW(u"WINSPOOL", wide.c_str(), nullptr, &s->pub);
    if (dc == nullptr) return "CreateDCW failed, error " + std::to_string(GetLastError());
    const std::u16string docName = u"job bench";
    DOCINFOW doc{static_cast<int>(sizeof(DOCINFOW)), docName.c_str(), nullptr, nullptr, 0};
    std::string failure;
    if (StartDocW(dc, &doc) <= 0) {
      failure = "StartDocW failed, error " + std::to_string(GetLastError());
    } else {
      for (int page = 1; page <= pages && failure.empty(); ++page)
        if (StartPage(dc) <= 0 || EndPage(dc) <= 0)
          failure =
              "page " + std::to_string(page) + " failed, error " + std::to_string(GetLastError());
      if (EndDoc(dc) <= 0 && failure.empty())
        failure = "EndDoc failed, error " + std::to_string(GetLastError());
    }
    DeleteDC(dc);
    return failure;
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

// Pages per second of the direct PostScript job, by page count.
std::map<int, double> gDirectRate;

void PrintJob(benchmark::State& state, const JobKind* kind) {
  Fixture& f = fixture();
  const int pages = static_cast<int>(state.range(0));
  const bool reset = resetPeak();
  const long rssBefore = statusKb("VmRSS");
  const long hwmBefore = statusKb("VmHWM");
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    const std::string failure = f.print(*kind, pages);
    if (!failure.empty()) {
      state.SkipWithError(failure.c_str());
      break;
    }
  }
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  const double rate = static_cast<double>(state.iterations() * pages) / elapsed.count();
  const bool directPs = std::string(kind->printer) == "Bench PS" && !kind->driverOrder;
  if (directPs) gDirectRate[pages] = rate;
  if (kind->driverOrder && gDirectRate.count(pages) != 0)
    state.counters["vs_direct"] = rate / gDirectRate[pages];
  const long hwmAfter = statusKb("VmHWM");
  std::error_code ec;
  const auto jobBytes = std::filesystem::file_size(f.output, ec);
  state.counters["pages/s"] = benchmark::Counter(static_cast<double>(state.iterations() * pages),
                                                 benchmark::Counter::kIsRate);
  state.counters["rss_before_kB"] = static_cast<double>(rssBefore);
  state.counters["hwm_before_kB"] = static_cast<double>(hwmBefore);
  state.counters["hwm_after_kB"] = static_cast<double>(hwmAfter);
  state.counters["hwm_growth_kB"] = static_cast<double>(hwmAfter - rssBefore);
  state.counters["maxrss_kB"] = static_cast<double>(maxRssKb());
  state.counters["hwm_reset"] = reset ? 1 : 0;
  state.counters["job_kB"] = ec ? -1.0 : static_cast<double>(jobBytes) / 1024.0;
}

}  // namespace

int main(int argc, char** argv) {
  for (const JobKind& kind : kKinds)
    benchmark::RegisterBenchmark((std::string("Job/") + kind.label).c_str(), PrintJob, &kind)
        ->Arg(100)
        ->Arg(1000)
        ->Arg(10000)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
