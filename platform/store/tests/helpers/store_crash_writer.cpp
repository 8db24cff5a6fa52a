// Writes ever larger generations of one registry value and one printer-data value until it is
// killed, printing each generation after both writes are in. Every 32-bit word of a value holds
// its generation, so a torn value shows. Usage: store_crash_writer FIRST_GENERATION PRINTER
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/spooler/winspool.h"
#include "platform/store/registry.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  DWORD generation = static_cast<DWORD>(std::strtoul(argv[1], nullptr, 10));
  HANDLE printer = nullptr;
  PRINTER_DEFAULTSA defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
  if (!OpenPrinterA(argv[2], &printer, &defaults)) return 3;
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Crash", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                      &key, nullptr) != ERROR_SUCCESS)
    return 4;
  std::vector<DWORD> words(16 * 1024);
  for (;; ++generation) {
    for (auto& w : words) w = generation;
    auto* bytes = reinterpret_cast<BYTE*>(words.data());
    auto size = static_cast<DWORD>(words.size() * sizeof(DWORD));
    if (RegSetValueExA(key, "Value", 0, REG_BINARY, bytes, size) != ERROR_SUCCESS) return 5;
    if (SetPrinterDataA(printer, const_cast<char*>("Value"), REG_BINARY, bytes, size) !=
        ERROR_SUCCESS)
      return 6;
    std::printf("%u\n", generation);
    std::fflush(stdout);
  }
}
