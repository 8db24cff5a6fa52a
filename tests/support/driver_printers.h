// Printers on the real driver (rendcore.so from the driver folder) for end-to-end tests and
// benchmarks: the driver and printers added to the spooler of the current root, each job's
// device settings taken from the printer's defaults as the driver makes them, and documents
// printed through a printer device context. Users link rendcore-core.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "graphics/core/cfgstore_api.h"
#include "graphics/core/devmode.h"
#include "graphics/core/model_desc.h"
#include "platform/base/codepage.h"
#include "platform/base/lasterror.h"
#include "platform/gdi/wingdi.h"
#include "platform/spooler/winspool.h"

namespace pallux::testing {

struct DriverPrinter {
  const char* name;
  const char* model;
  DWORD pdl;  // "LogicalPrinter"/"PDL", 0 to leave the model's own choice
};

// The driver folder: $PALLUX_DRIVER_DIR, else `fallback`.
inline std::string driverFolder(const char* fallback) {
  const char* dir = std::getenv("PALLUX_DRIVER_DIR");
  return dir != nullptr ? dir : fallback;
}

// Binds cfgstore and adds the port "FILE:" writing to `output`; an empty text on success.
inline std::string setUpDriver(const std::string& folder, const std::filesystem::path& output) {
  if (!render::CfgStoreBind(folder)) return "cfgstore.so did not bind from " + folder;
  if (spooler::addPort("FILE:", "Local Port", output.string()) != ERROR_SUCCESS)
    return "cannot add the port FILE:";
  return {};
}

// Adds the model's driver and a printer on "FILE:"; an empty text on success.
inline std::string addDriverPrinter(const DriverPrinter& p, const std::string& folder,
                                    const std::string& modelsDir) {
  std::string driver = std::string("Pallux ") + p.model, environment = "Linux";
  std::string driverPath = folder + "/rendcore.so";
  std::string data = modelsDir + "/" + p.model + ".phd";
  DRIVER_INFO_2A info{3,           driver.data(),    environment.data(), driverPath.data(),
                      data.data(), driverPath.data()};
  if (!AddPrinterDriverA(nullptr, 2, reinterpret_cast<BYTE*>(&info)))
    return "cannot add the driver of " + std::string(p.model);
  std::string name = p.name, port = "FILE:", processor = "WinPrint", datatype = "RAW";
  PRINTER_INFO_2A printerInfo{};
  printerInfo.pPrinterName = name.data();
  printerInfo.pPortName = port.data();
  printerInfo.pDriverName = driver.data();
  printerInfo.pPrintProcessor = processor.data();
  printerInfo.pDatatype = datatype.data();
  printerInfo.Attributes = PRINTER_ATTRIBUTE_LOCAL;
  HANDLE printer = AddPrinterA(nullptr, 2, reinterpret_cast<BYTE*>(&printerInfo));
  if (printer == nullptr) return "cannot add printer " + name;
  std::string failure;
  if (p.pdl != 0) {
    std::string key = "LogicalPrinter_PDL";
    DWORD pdl = p.pdl;
    if (SetPrinterDataA(printer, key.data(), REG_DWORD, reinterpret_cast<BYTE*>(&pdl), 4) != 0)
      failure = "cannot set the language of " + name;
  }
  ClosePrinter(printer);
  return failure;
}

// The driver set up and the printers added, in the driver folder ($PALLUX_DRIVER_DIR, else
// `fallbackFolder`) with the models of `modelsDir`; an empty text on success.
template <std::size_t N>
std::string setUpPrinters(const DriverPrinter (&printers)[N], const char* fallbackFolder,
                          const std::string& modelsDir, const std::filesystem::path& output) {
  const std::string folder = driverFolder(fallbackFolder);
  std::string failure = setUpDriver(folder, output);
  for (const DriverPrinter& p : printers)
    if (failure.empty()) failure = addDriverPrinter(p, folder, modelsDir);
  return failure;
}

// The printer's default device settings as the driver makes them; null when unreadable.
inline std::unique_ptr<render::DevmodeFull> printerSettings(const std::string& name) {
  HANDLE printer = nullptr;
  std::string copy = name;
  if (!OpenPrinterA(copy.data(), &printer, nullptr)) return nullptr;
  auto model = render::ModelDescGet(printer, name.c_str(), false);
  auto s = std::make_unique<render::DevmodeFull>();
  const std::u16string wide = base::ansiToWide(name);
  render::DevmodeContext ctx{printer, model, nullptr};
  const bool ok = model && render::DevmodeGetPrinterDefault(ctx, wide.c_str(), s.get());
  ClosePrinter(printer);
  if (!ok) return nullptr;
  return s;
}

// Prints `pages` pages on the printer with the settings, `draw` drawing each page (null: blank
// pages); an empty text on success, else what failed.
inline std::string printDocument(const std::string& printer, const render::DevmodeFull& settings,
                                 int pages, const std::function<bool(HDC, int)>& draw = {}) {
  const std::u16string wide = base::ansiToWide(printer);
  HDC dc = CreateDCW(u"WINSPOOL", wide.c_str(), nullptr, &settings.pub);
  if (dc == nullptr) return "CreateDCW failed, error " + std::to_string(GetLastError());
  const std::u16string docName = u"test document";
  DOCINFOW doc{static_cast<int>(sizeof(DOCINFOW)), docName.c_str(), nullptr, nullptr, 0};
  std::string failure;
  if (StartDocW(dc, &doc) <= 0) {
    failure = "StartDocW failed, error " + std::to_string(GetLastError());
  } else {
    for (int page = 1; page <= pages && failure.empty(); ++page)
      if (StartPage(dc) <= 0 || (draw && !draw(dc, page)) || EndPage(dc) <= 0)
        failure =
            "page " + std::to_string(page) + " failed, error " + std::to_string(GetLastError());
    if (EndDoc(dc) <= 0 && failure.empty())
      failure = "EndDoc failed, error " + std::to_string(GetLastError());
  }
  DeleteDC(dc);
  return failure;
}

// The PCL XL stream of a job: after its header line, before the closing PJL (empty when the job
// has none).
inline std::string XlStreamOf(const std::string& job) {
  const std::size_t header = job.find(") HP-PCL XL");
  const std::size_t end = job.rfind("\x1b%-12345X");
  if (header == std::string::npos || end == std::string::npos || end < header) return {};
  const std::size_t start = job.find('\n', header) + 1;
  return job.substr(start, end > start ? end - start : 0);
}

}  // namespace pallux::testing
