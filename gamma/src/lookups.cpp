/*
 * Fetches printer settings through cfgstore and opens the gamma help file. The lookups append file
 * names straight to the folder they are given, so it must end in a separator, the form
 * ProgramFolder returns. Each lookup hands withEntry a lambda and keeps the entry's return code in
 * a local that starts as a failure, and only zero counts as read. ShowGammaHelp takes the name
 * from HelpFileName, checks that the file exists and passes it to the launcher.
 */
#include "gamma/src/lookups.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/fs/path.h"
#include "platform/loader/module.h"
#include "platform/shell/launcher.h"
#include "platform/spooler/winspool.h"
#include "settings/cfgstore.h"

namespace pallux::gamma {

namespace {

// Runs `call` with one entry point of cfgstore, loaded for this lookup only; false when the
// library or the entry point is missing.
template <typename Fn, typename Call>
bool withEntry(const std::string& folder, const char* name, Call&& call) {
  const std::string library = folder + "cfgstore.dll";
  HMODULE module = LoadLibraryA(library.c_str());
  if (module == nullptr) return false;
  auto entry = reinterpret_cast<Fn>(GetProcAddress(module, name));
  bool found = entry != nullptr;
  // The entry's address is valid only while the library stays loaded, so the call has to finish
  // before FreeLibrary and must not keep the pointer.
  if (found) call(entry);
  FreeLibrary(module);
  return found;
}

}  // namespace

std::string ProgramFolder() {
  char path[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
  // A path that does not fit is cut and reported with the full buffer size, so that length counts
  // as a failure like 0.
  if (length == 0 || length >= sizeof path) return {};
  std::string folder(path, length);
  const auto cut = folder.find_last_of("\\:");
  // The separator stays in the result: "C:\App\tool.exe" gives "C:\App\".
  return cut == std::string::npos ? std::string() : folder.substr(0, cut + 1);
}

bool ReadPdlMask(const std::string& folder, HANDLE printer, DWORD* mask) {
  // Starts nonzero, so a lambda that never runs ends the same way as an entry that reports an
  // error.
  DWORD rc = 1;
  withEntry<PFN_DBGetDword>(folder, "DBGetDword", [&](PFN_DBGetDword get) {
    rc = get(printer, DB_STORE_PRINTER, "LogicalPrinter", "PDL", mask);
  });
  return rc == 0;
}

DWORD ReadGammaAlgorithm(const std::string& folder, HANDLE printer) {
  DWORD value = 0;
  DWORD rc = 1;
  withEntry<PFN_DBGetDword>(folder, "DBGetDword", [&](PFN_DBGetDword get) {
    rc = get(printer, DB_STORE_PHD, "Gamma Correction", "Algorithm", &value);
  });
  return rc == 0 ? value : 0;
}

std::string HelpFileName(const std::string& folder, const std::string& printerName) {
  char name[260] = {};
  DWORD rc = 1;
  // OpenPrinterA takes a non-const character pointer, hence the local copy.
  std::string printerText = printerName;
  PRINTER_DEFAULTSA defaults{nullptr, nullptr, PRINTER_ACCESS_USE};
  HANDLE printer = nullptr;
  if (OpenPrinterA(printerText.data(), &printer, &defaults)) {
    withEntry<PFN_DBGetString>(folder, "DBGetString", [&](PFN_DBGetString get) {
      DWORD size = sizeof name;
      rc = get(printer, DB_STORE_PHD, "General", "GammaCorrectionHelp", name, &size);
    });
    ClosePrinter(printer);
  }
  // Ends the text even if the entry filled the whole buffer, because the string functions below
  // read up to a null.
  name[sizeof name - 1] = '\0';
  // The name comes from the description file: it names a file of the program's folder, so a
  // name with a folder in it (or "..") falls back on the default.
  const bool plain = std::strpbrk(name, "\\/:") == nullptr && std::strcmp(name, "..") != 0;
  if (rc == 0 && name[0] != '\0' && plain) return name;
  char fallback[64];
  std::snprintf(fallback, sizeof fallback, "%stnv.chm", "pxd");
  return fallback;
}

int ShowGammaHelp(const std::string& folder, const std::string& printerName,
                  const std::string& topic) {
  (void)topic;
  const std::string file = folder + HelpFileName(folder, printerName);
  const std::filesystem::path native = fs::toNative(file);
  std::error_code ec;
  // With the error_code overload a failing file query gives false instead of throwing, and so ends
  // as a file that is not there.
  if (!std::filesystem::is_regular_file(native, ec)) return ERROR_FILE_NOT_FOUND;
  shell::LaunchRequest request;
  request.program = shell::kOpenerProgram;
  request.args = {native.string()};
  request.opener = true;
  return shell::launcher().launch(request);
}

}  // namespace pallux::gamma
