// PhdLoad of the largest sample model (PX-5200): cold, reading the whole description file
// through cfgstore, and from the model description cache, as a device context gets it when the
// printer's configuration number has not changed. Runs in a fresh root of its own.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "graphics/core/cfgstore_api.h"
#include "graphics/core/model_desc.h"
#include "graphics/core/phd_load.h"
#include "platform/fs/root.h"
#include "platform/spooler/winspool.h"

namespace {

using namespace pallux::render;

struct Fixture {
  std::filesystem::path root;
  HANDLE printer = nullptr;

  Fixture() {
    // The model description cache comes into being first, so that it outlives this fixture,
    // whose destructor clears it at exit.
    ModelDescCacheClear();
    std::string tmpl = (std::filesystem::temp_directory_path() / "pallux-bench-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) std::abort();
    root = tmpl;
    pallux::fs::setRoot(root);
    const char* driverDir = std::getenv("PALLUX_DRIVER_DIR");
    std::string folder = driverDir != nullptr ? driverDir : PALLUX_BENCH_DRIVER_DIR;
    if (!CfgStoreBind(folder)) std::abort();

    pallux::spooler::addPort("FILE:", "Local Port", (root / "out.prn").string());
    std::string driver = "PX-5200 PCL", environment = "Windows x64";
    std::string driverPath = folder + "/rendcore.so";
    std::string data = std::string(PALLUX_BENCH_MODELS_DIR) + "/PX-5200.phd";
    std::string config = folder + "/ui.so";
    DRIVER_INFO_2A info{3,           driver.data(), environment.data(), driverPath.data(),
                        data.data(), config.data()};
    AddPrinterDriverA(nullptr, 2, reinterpret_cast<BYTE*>(&info));
    std::string name = "Bench", port = "FILE:", processor = "WinPrint", datatype = "RAW";
    PRINTER_INFO_2A printerInfo{};
    printerInfo.pPrinterName = name.data();
    printerInfo.pPortName = port.data();
    printerInfo.pDriverName = driver.data();
    printerInfo.pPrintProcessor = processor.data();
    printerInfo.pDatatype = datatype.data();
    printer = AddPrinterA(nullptr, 2, reinterpret_cast<BYTE*>(&printerInfo));
    if (printer == nullptr) std::abort();
    DWORD cfg = 1;
    std::string cfgName = "LogicalPrinter_Cfg";
    SetPrinterDataA(printer, cfgName.data(), REG_DWORD, reinterpret_cast<BYTE*>(&cfg), 4);
  }
  ~Fixture() {
    ModelDescCacheClear();
    ClosePrinter(printer);
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void PhdLoadCold(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    auto model = ModelDescGet(f.printer, "Bench", true);
    benchmark::DoNotOptimize(model.get());
    if (!model || model->papers.count != 10) state.SkipWithError("the model did not load");
  }
}
BENCHMARK(PhdLoadCold)->Name("PhdLoad/cold")->Unit(benchmark::kMillisecond);

void PhdLoadCached(benchmark::State& state) {
  Fixture& f = fixture();
  ModelDescGet(f.printer, "Bench", true);
  for (auto _ : state) {
    auto model = ModelDescGet(f.printer, "Bench", false);
    benchmark::DoNotOptimize(model.get());
  }
}
BENCHMARK(PhdLoadCached)->Name("PhdLoad/cached")->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
