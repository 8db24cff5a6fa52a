// Prints raw jobs from a process of its own, for the cross-process job test.
// Usage: spooler_jobs_worker PRINTER COUNT TAG. Each job's bytes are its document name.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/base/lasterror.h"
#include "platform/spooler/winspool.h"

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  HANDLE printer = nullptr;
  if (!OpenPrinterA(argv[1], &printer, nullptr)) return 3;
  int count = std::atoi(argv[2]);
  for (int i = 0; i < count; ++i) {
    std::string name = std::string(argv[3]) + " job " + std::to_string(i);
    DOC_INFO_1A info{name.data(), nullptr, const_cast<char*>("RAW")};
    DWORD written = 0;
    if (StartDocPrinterA(printer, 1, reinterpret_cast<BYTE*>(&info)) == 0 ||
        !WritePrinter(printer, name.data(), static_cast<DWORD>(name.size()), &written) ||
        !EndDocPrinter(printer)) {
      std::fprintf(stderr, "%s: error %u\n", name.c_str(), static_cast<unsigned>(GetLastError()));
      return 1;
    }
  }
  ClosePrinter(printer);
  return 0;
}
