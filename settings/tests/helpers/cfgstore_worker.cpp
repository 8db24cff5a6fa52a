// A separate process writing through cfgstore.so: cfgstore_worker <printer> <writer> <rounds>
// <writers>. Exits 0 when everything it wrote read back whole.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/loader/module.h"
#include "platform/spooler/winspool.h"
#include "settings/tests/concurrent_writer.h"

// Exit code 2 means the setup failed before any value was written, and 1 that the writer reported
// an error, which goes to stderr. The parent test accepts only 0.
int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: cfgstore_worker <printer> <writer> <rounds> <writers>\n");
    return 2;
  }
  HMODULE module = LoadLibraryA("cfgstore.so");
  if (module == nullptr) {
    std::fprintf(stderr, "cfgstore.so did not load\n");
    return 2;
  }
  pallux::settings::testing::WriterEntryPoints db{
      reinterpret_cast<PFN_DBGetDword>(GetProcAddress(module, "DBGetDword")),
      reinterpret_cast<PFN_DBSetDword>(GetProcAddress(module, "DBSetDword")),
      reinterpret_cast<PFN_DBGetString>(GetProcAddress(module, "DBGetString")),
      reinterpret_cast<PFN_DBSetString>(GetProcAddress(module, "DBSetString"))};
  // runWriter calls these pointers without checking them, so a missing export has to stop the
  // process here.
  if (!db.GetDword || !db.SetDword || !db.GetString || !db.SetString) return 2;

  std::string name = argv[1];
  // The process opens its own handle by printer name, asking for full access because the writer
  // also stores values.
  PRINTER_DEFAULTSA defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE printer = nullptr;
  if (!OpenPrinterA(name.data(), &printer, &defaults)) {
    std::fprintf(stderr, "OpenPrinterA failed\n");
    return 2;
  }
  // The last argument must count all concurrent writers: the shared text is accepted only if it
  // belongs to a writer numbered below it.
  const std::string error = pallux::settings::testing::runWriter(
      db, printer, std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]));
  ClosePrinter(printer);
  FreeLibrary(module);
  if (!error.empty()) {
    std::fprintf(stderr, "writer %s: %s\n", argv[2], error.c_str());
    return 1;
  }
  return 0;
}
