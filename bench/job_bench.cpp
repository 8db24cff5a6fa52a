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

#include "bench/bench_memory.h"
#include "graphics/core/model_desc.h"
#include "tests/support/driver_printers.h"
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

const pallux::testing::DriverPrinter kPrinters[] = {
    {"Bench PCL5", "PX-5200", 0x0C},
    {"Bench PCLXL", "PX-5200", 0x4000},
    {"Bench PS", "PX-7600PS", 0},
};

using pallux::bench::maxRssKb;
using pallux::bench::resetPeak;
using pallux::bench::statusKb;

struct Fixture {
  pallux::testing::TempRoot root;
  std::filesystem::path output;

  Fixture() {
    output = root.path() / "FILE.prn";
    const std::string failure = pallux::testing::setUpPrinters(kPrinters, PALLUX_BENCH_DRIVER_DIR,
                                                               PALLUX_BENCH_MODELS_DIR, output);
    if (!failure.empty()) fail(failure);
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

  // Prints a document of `pages` blank pages; an empty text on success, else what failed.
  std::string print(const JobKind& kind, int pages) {
    auto s = pallux::testing::printerSettings(kind.printer);
    if (!s) return "no device settings";
    if (kind.driverOrder) s->priv.PageOrder = 1;
    return pallux::testing::printDocument(kind.printer, *s, pages);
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
