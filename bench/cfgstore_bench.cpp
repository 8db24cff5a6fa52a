// cfgstore reads and writes per second on printer data and on the registry, through the
// library bound by name as its callers bind it. Runs in a fresh root of its own.
//
// The peer, measured first in the same run: a plain prepared SQLite point read of one row in a
// WAL database, each read its own statement (its own implicit transaction). Every read
// benchmark reports its rate as a ratio of the peer's ("vs_sqlite_point_read").
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <stdlib.h>

#include <chrono>

#include <filesystem>
#include <string>

#include "platform/fs/root.h"
#include "platform/loader/module.h"
#include "platform/spooler/winspool.h"
#include "settings/cfgstore.h"

namespace {

// Times reads and writes of settings through functions looked up by name, against a SQLite point
// read. One shared Fixture makes a temporary root, loads the library and installs a printer; the
// benchmarks then call through its function pointers. BM_SqlitePointRead leaves its rate in
// gPointReadRate, and timeReads divides later read rates by it, so the peer has to run first.
struct Fixture {
  std::filesystem::path root;
  HMODULE module = nullptr;
  HANDLE printer = nullptr;
  PFN_DBGetDword getDword = nullptr;
  PFN_DBSetDword setDword = nullptr;
  PFN_DBGetString getString = nullptr;
  PFN_DBSetString setString = nullptr;

  Fixture() {
    // mkdtemp replaces the X characters in place, so it needs a writable string.
    std::string tmpl = (std::filesystem::temp_directory_path() / "pallux-bench-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) std::abort();
    root = tmpl;
    // Set before the library load and the spooler calls below, so that they already find the fresh
    // root.
    pallux::fs::setRoot(root);

    module = LoadLibraryA("cfgstore.so");
    if (module == nullptr) std::abort();
    getDword = reinterpret_cast<PFN_DBGetDword>(GetProcAddress(module, "DBGetDword"));
    setDword = reinterpret_cast<PFN_DBSetDword>(GetProcAddress(module, "DBSetDword"));
    getString = reinterpret_cast<PFN_DBGetString>(GetProcAddress(module, "DBGetString"));
    setString = reinterpret_cast<PFN_DBSetString>(GetProcAddress(module, "DBSetString"));

    pallux::spooler::addPort("FILE:", "Local Port", "C:\\out.prn");
    // The info structures hold bare pointers into these strings, which must therefore live until
    // the Add calls return.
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
    // GetProcAddress gives null for a name the library lacks, so one test here covers the four
    // lookups and the printer.
    if (printer == nullptr || !getDword || !setDword || !getString || !setString) std::abort();
  }
  // The printer is closed while the library is still loaded, and the directory goes last. The
  // error_code overload keeps a failed removal from throwing out of the destructor.
  ~Fixture() {
    ClosePrinter(printer);
    FreeLibrary(module);
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
};

// Built on the first call and destroyed at program exit. Stored values therefore carry over from
// one benchmark to the next.
Fixture& fixture() {
  static Fixture instance;
  return instance;
}

// Reads per second of the peer; 0 means it has not run, for instance because a filter left it out,
// and the ratio is then not reported.
double gPointReadRate = 0;

// Times the loop and reports reads per second, and the ratio to the peer when it ran.
template <typename Read>
void timeReads(benchmark::State& state, Read read) {
  // Timed by hand because the library works out its own rate only after the function returns, too
  // late for the ratio. With 200000 reads in 0.5 s the rate is 400000; against a peer rate of
  // 800000 the counter shows 0.5.
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) read();
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  state.SetItemsProcessed(state.iterations());
  const double rate = static_cast<double>(state.iterations()) / elapsed.count();
  if (gPointReadRate > 0) state.counters["vs_sqlite_point_read"] = rate / gPointReadRate;
}

void BM_SqlitePointRead(benchmark::State& state) {
  Fixture& f = fixture();
  const std::string path = (f.root / "peer.db").string();
  sqlite3* db = nullptr;
  sqlite3_stmt* select = nullptr;
  // The chain stops at the first failure. The library may call this function several times on the
  // same file, hence IF NOT EXISTS and OR REPLACE. The blob is 42 as a little-endian DWORD, the
  // value the DWORD reads fetch too.
  const bool ready =
      sqlite3_open(path.c_str(), &db) == SQLITE_OK &&
      sqlite3_exec(db,
                   "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
                   "CREATE TABLE IF NOT EXISTS t(k TEXT PRIMARY KEY, v BLOB NOT NULL);"
                   "INSERT OR REPLACE INTO t VALUES('Bench_Number', x'2A000000')",
                   nullptr, nullptr, nullptr) == SQLITE_OK &&
      sqlite3_prepare_v3(db, "SELECT v FROM t WHERE k = ?", -1, SQLITE_PREPARE_PERSISTENT, &select,
                         nullptr) == SQLITE_OK;
  if (!ready) {
    state.SkipWithError("the peer database could not be set up");
  } else {
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
      sqlite3_bind_text(select, 1, "Bench_Number", -1, SQLITE_STATIC);
      if (sqlite3_step(select) != SQLITE_ROW) state.SkipWithError("the point read failed");
      benchmark::DoNotOptimize(sqlite3_column_blob(select, 0));
      // Reset ends the read's implicit transaction and lets the next bind succeed. It also
      // invalidates the blob pointer, so the column is used before it.
      sqlite3_reset(select);
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    // Overwritten by each call, so the last and normally longest run supplies the rate.
    gPointReadRate = static_cast<double>(state.iterations()) / elapsed.count();
    state.SetItemsProcessed(state.iterations());
  }
  // Also reached after a failed setup, where a null statement is harmless. The statement must go
  // first, or sqlite3_close would report the database as busy.
  sqlite3_finalize(select);
  sqlite3_close(db);
}
// Benchmarks run in order of registration by default; keep this one ahead of the reads.
BENCHMARK(BM_SqlitePointRead);

void BM_PrinterDataWriteDword(benchmark::State& state) {
  Fixture& f = fixture();
  DWORD n = 0;
  for (auto _ : state) {
    // The counter makes successive writes differ, so a store that skips unchanged values would
    // still have work to do.
    if (f.setDword(f.printer, DB_STORE_PRINTER, "Bench", "Number", n++) != 0)
      state.SkipWithError("DBSetDword failed");
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PrinterDataWriteDword);

void BM_PrinterDataReadDword(benchmark::State& state) {
  Fixture& f = fixture();
  // Written here so that the read finds its value even when a filter leaves out the write
  // benchmark.
  f.setDword(f.printer, DB_STORE_PRINTER, "Bench", "Number", 42);
  DWORD value = 0;
  timeReads(state, [&] {
    if (f.getDword(f.printer, DB_STORE_PRINTER, "Bench", "Number", &value) != 0)
      state.SkipWithError("DBGetDword failed");
    benchmark::DoNotOptimize(value);
  });
}
BENCHMARK(BM_PrinterDataReadDword);

void BM_PrinterDataWriteString(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    // Unlike the DWORD writes, this stores the same text on each pass.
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
  timeReads(state, [&] {
    // Set again for each read, since the call gets its address and may change it.
    DWORD size = sizeof(text);
    if (f.getString(f.printer, DB_STORE_PRINTER, "LogicalPrinter", "IP", text, &size) != 0)
      state.SkipWithError("DBGetString failed");
    benchmark::DoNotOptimize(text);
  });
}
BENCHMARK(BM_PrinterDataReadString);

void BM_RegistryWriteDword(benchmark::State& state) {
  Fixture& f = fixture();
  DWORD n = 0;
  for (auto _ : state) {
    // The user store is addressed without a printer handle; otherwise the loop matches
    // BM_PrinterDataWriteDword, so the two rates compare the stores.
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
  timeReads(state, [&] {
    if (f.getDword(nullptr, DB_STORE_USER, "Bench", "Number", &value) != 0)
      state.SkipWithError("DBGetDword failed");
    benchmark::DoNotOptimize(value);
  });
}
BENCHMARK(BM_RegistryReadDword);

void BM_RegistryReadString(benchmark::State& state) {
  Fixture& f = fixture();
  // Uses the machine store, where the DWORD registry benchmarks use the user store. No benchmark
  // times this write.
  f.setString(nullptr, DB_STORE_MACHINE, "HostInfo\\PX 9000", "PCLFont_List", "1000;1001;1002;");
  char text[64];
  timeReads(state, [&] {
    DWORD size = sizeof(text);
    if (f.getString(nullptr, DB_STORE_MACHINE, "HostInfo\\PX 9000", "PCLFont_List", text, &size) !=
        0)
      state.SkipWithError("DBGetString failed");
    benchmark::DoNotOptimize(text);
  });
}
BENCHMARK(BM_RegistryReadString);

}  // namespace

BENCHMARK_MAIN();
