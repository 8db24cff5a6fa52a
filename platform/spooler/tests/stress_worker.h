// The work of one writer in the concurrency test, run by threads of the test and by the
// spooler_stress helper processes: its own registry values and printer data, and one shared
// value that every writer overwrites and reads back whole.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "platform/spooler/winspool.h"
#include "platform/store/registry.h"

namespace stress {

constexpr int kValuesPerWriter = 40;
constexpr std::size_t kWords = 256;

inline std::vector<DWORD> pattern(DWORD writer, DWORD index) {
  return std::vector<DWORD>(kWords, writer * 100000u + index);
}

inline bool uniform(const std::vector<DWORD>& words) {
  for (DWORD w : words)
    if (w != words[0]) return false;
  return true;
}

inline std::string valueName(DWORD writer, DWORD index) {
  return "W" + std::to_string(writer) + "_" + std::to_string(index);
}

// Returns an empty text on success, else what went wrong.
inline std::string run(DWORD writer, const char* printerName) {
  HANDLE printer = nullptr;
  PRINTER_DEFAULTSA defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
  if (!OpenPrinterA(const_cast<char*>(printerName), &printer, &defaults)) return "open printer";
  HKEY key = nullptr;
  std::string path = "Software\\Stress\\W" + std::to_string(writer);
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                      &key, nullptr) != ERROR_SUCCESS)
    return "create key";
  HKEY shared = nullptr;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Stress", 0, nullptr, 0, KEY_ALL_ACCESS,
                      nullptr, &shared, nullptr) != ERROR_SUCCESS)
    return "create shared key";
  std::string error;
  const auto size = static_cast<DWORD>(kWords * sizeof(DWORD));
  for (DWORD i = 0; i < kValuesPerWriter && error.empty(); ++i) {
    auto words = pattern(writer, i);
    auto* bytes = reinterpret_cast<BYTE*>(words.data());
    std::string name = valueName(writer, i);
    if (RegSetValueExA(key, name.c_str(), 0, REG_BINARY, bytes, size) != ERROR_SUCCESS)
      error = "registry write";
    else if (SetPrinterDataA(printer, name.data(), REG_BINARY, bytes, size) != ERROR_SUCCESS)
      error = "printer data write";
    else if (RegSetValueExA(shared, "Shared", 0, REG_BINARY, bytes, size) != ERROR_SUCCESS)
      error = "shared registry write";
    else if (SetPrinterDataA(printer, const_cast<char*>("Shared"), REG_BINARY, bytes, size) !=
             ERROR_SUCCESS)
      error = "shared printer data write";
    if (!error.empty()) break;

    // Whatever writer wrote the shared values last, each must be read whole.
    std::vector<DWORD> back(kWords);
    DWORD got = size;
    if (RegQueryValueExA(shared, "Shared", nullptr, nullptr, reinterpret_cast<BYTE*>(back.data()),
                         &got) != ERROR_SUCCESS ||
        got != size || !uniform(back))
      error = "shared registry value torn";
    DWORD needed = 0;
    if (GetPrinterDataA(printer, const_cast<char*>("Shared"), nullptr,
                        reinterpret_cast<BYTE*>(back.data()), size, &needed) != ERROR_SUCCESS ||
        needed != size || !uniform(back))
      error = "shared printer data torn";
    // And our own value of the step before is still ours.
    if (i > 0 && error.empty()) {
      std::string before = valueName(writer, i - 1);
      if (GetPrinterDataA(printer, before.data(), nullptr, reinterpret_cast<BYTE*>(back.data()),
                          size, &needed) != ERROR_SUCCESS ||
          back != pattern(writer, i - 1))
        error = "own printer data lost";
    }
  }
  RegCloseKey(shared);
  RegCloseKey(key);
  ClosePrinter(printer);
  return error;
}

}  // namespace stress
