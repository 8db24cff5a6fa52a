// cfgstore reads and writes per second on printer data and on the registry, through the
// library bound by name as its callers bind it. Runs in a fresh root of its own.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/fs/root.h"
#include "platform/loader/module.h"
#include "platform/spooler/winspool.h"
#include "settings/cfgstore.h"

namespace {

struct Fixture {
  std::filesystem::path root;
  HMODULE module = nullptr;
  HANDLE printer = nullptr;
  PFN_DBGetDword getDword = nullptr;
  PFN_DBSetDword setDword = nullptr;
  PFN_DBGetString getString = nullptr;
  PFN_DBSetString setString = nullptr;

  Fixture() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "pallux-bench-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) std::abort();
    root = tmpl;
    pallux::fs::setRoot(root);

    module = LoadLibraryA("cfgstore.so");
    if (module == nullptr) std::abort();
    getDword = reinterpret_cast<PFN_DBGetDword>(GetProcAddress(module, "DBGetDword"));
    setDword = reinterpret_cast<PFN_DBSetDword>(GetProcAddress(module, "DBSetDword"));
    getString = reinterpret_cast<PFN_DBGetString>(GetProcAddress(module, "DBGetString"));
    setString = reinterpret_cast<PFN_DBSetString>(GetProcAddress(module, "DBSetString"));

    pallux::spooler::addPort("FILE:", "Local Port", "C:\\out.prn");
    std::string driver = "PX9000 PCL", environment = "Windows x64";
    std::string driverPath = "C:\\Drivers\\rendcore.so", data = "C:\\Drivers\\PX9000.PHD";
    std::string config = "C:\\Drivers\\ui.so";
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
    if (printer == nullptr || !getDword || !setDword || !getString || !setString) std::abort();
  }
  ~Fixture() {
    ClosePrinter(printer);
    FreeLibrary(module);
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
};

Fixture& fixture() {
  static Fixture instance;
  return instance;
}

void BM_PrinterDataWriteDword(benchmark::State& state) {
  Fixture& f = fixture();
  DWORD n = 0;
  for (auto _ : state) {
    if (f.setDword(f.printer, DB_STORE_PRINTER, "Bench", "Number", n++) != 0)
      state.SkipWithError("DBSetDword failed");
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PrinterDataWriteDword);

void BM_PrinterDataReadDword(benchmark::State& state) {
  Fixture& f = fixture();
  f.setDword(f.printer, DB_STORE_PRINTER, "Bench", "Number", 42);
  DWORD value = 0;
  for (auto _ : state) {
    if (f.getDword(f.printer, DB_STORE_PRINTER, "Bench", "Number", &value) != 0)
      state.SkipWithError("DBGetDword failed");
    benchmark::DoNotOptimize(value);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PrinterDataReadDword);

void BM_PrinterDataWriteString(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    if (f.setString(f.printer, DB_STORE_PRINTER, "LogicalPrinter", "IP", "192.168.10.25") != 0)
      state.SkipWithError("DBSetString failed");
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PrinterDataWriteString);

void BM_PrinterDataReadString(benchmark::State& state) {
  Fixture& f = fixture();
  f.setString(f.printer, DB_STORE_PRINTER, "LogicalPrinter", "IP", "192.168.10.25");
  char text[64];
  for (auto _ : state) {
    DWORD size = sizeof(text);
    if (f.getString(f.printer, DB_STORE_PRINTER, "LogicalPrinter", "IP", text, &size) != 0)
      state.SkipWithError("DBGetString failed");
    benchmark::DoNotOptimize(text);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PrinterDataReadString);

void BM_RegistryWriteDword(benchmark::State& state) {
  Fixture& f = fixture();
  DWORD n = 0;
  for (auto _ : state) {
    if (f.setDword(nullptr, DB_STORE_USER, "Bench", "Number", n++) != 0)
      state.SkipWithError("DBSetDword failed");
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RegistryWriteDword);

void BM_RegistryReadDword(benchmark::State& state) {
  Fixture& f = fixture();
  f.setDword(nullptr, DB_STORE_USER, "Bench", "Number", 42);
  DWORD value = 0;
  for (auto _ : state) {
    if (f.getDword(nullptr, DB_STORE_USER, "Bench", "Number", &value) != 0)
      state.SkipWithError("DBGetDword failed");
    benchmark::DoNotOptimize(value);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RegistryReadDword);

void BM_RegistryReadString(benchmark::State& state) {
  Fixture& f = fixture();
  f.setString(nullptr, DB_STORE_MACHINE, "HostInfo\\PX 9000", "PCLFont_List", "1000;1001;1002;");
  char text[64];
  for (auto _ : state) {
    DWORD size = sizeof(text);
    if (f.getString(nullptr, DB_STORE_MACHINE, "HostInfo\\PX 9000", "PCLFont_List", text, &size) !=
        0)
      state.SkipWithError("DBGetString failed");
    benchmark::DoNotOptimize(text);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RegistryReadString);

}  // namespace

BENCHMARK_MAIN();
