// Enabling, completing, resetting and disabling a device context.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "graphics/core/cfgstore_api.h"
#include "graphics/core/devmode.h"
#include "graphics/core/entry_points.h"
#include "graphics/core/pdev.h"
#include "graphics/font/font_list.h"
#include "graphics/output/broadcast.h"
#include "graphics/output/writer.h"
#include "platform/base/codepage.h"
#include "platform/base/lasterror.h"
#include "platform/loader/module.h"
#include "platform/spooler/winspool.h"

namespace pallux::render {

namespace {

// Printer information level 2 (UTF-16): ask for the size, then up to three tries with the size
// the spooler reports.
std::vector<BYTE> getPrinterAlloc(HANDLE printer) {
  DWORD needed = 0;
  GetPrinterW(printer, 2, nullptr, 0, &needed);
  for (int attempt = 0; attempt < 3 && needed > 0; ++attempt) {
    std::vector<BYTE> buffer(needed);
    if (GetPrinterW(printer, 2, buffer.data(), needed, &needed)) return buffer;
  }
  return {};
}

// An extra reference to the driver's own library for the life of the context: taken on the
// module this code runs in, so that it is always this very library.
HMODULE loadOwnModule() {
  HMODULE self = PALLUX_THIS_MODULE();
  if (self == nullptr) return nullptr;
  char16_t path[MAX_PATH] = {};
  DWORD length = GetModuleFileNameW(self, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return nullptr;
  HMODULE again = LoadLibraryW(path);
  return again;
}

bool equalsNoCase(const std::string& a, const char* b) {
  std::size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The file name of the application path without folder and extension.
std::string appBaseName(const char* appPath, std::size_t room) {
  std::string path(appPath, strnlen(appPath, room));
  std::size_t slash = path.find_last_of("\\/");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::size_t dot = name.find_last_of('.');
  if (dot != std::string::npos) name.resize(dot);
  return name;
}

void applyApplicationQuirks(PDEV* pdev) {
  const DevmodePrivate& p = pdev->settings.priv;
  const std::string name = appBaseName(p.AppPath, sizeof(p.AppPath));
  for (const char* reader : {"AcroRD32", "AcroEx32", "Acrobat"}) {
    if (equalsNoCase(name, reader)) pdev->fromPdfReader = 1;
  }
  for (const char* layout : {"pm70", "pm70j", "pm65", "pm65j", "pm6", "pm6j"}) {
    if (equalsNoCase(name, layout)) pdev->fromPageLayout = 1;
  }
}

DHPDEV fail(PDEV* pdev) {
  PdevFree(pdev);
  return nullptr;
}

}  // namespace

DHPDEV DrvEnablePDEV(DEVMODEW* devmode, PWSTR, ULONG, HSURF*, ULONG cjCaps, ULONG* devCaps,
                     ULONG cjDevInfo, DEVINFO* devInfo, HDEV hdev, PWSTR, HANDLE printer) {
  PDEV* pdev = PdevAlloc();
  if (pdev == nullptr) {
    EngSetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  pdev->printer = printer;
  pdev->hdev = hdev;

  // The driver folder gives cfgstore, bound once per process.
  const std::string driverFolder = PrinterDriverFolder(printer);
  if (!CfgStoreBind(driverFolder)) return fail(pdev);

  pdev->ownModule = loadOwnModule();
  if (pdev->ownModule == nullptr) return fail(pdev);

  // Printer name and port count; missing information leaves the names empty.
  std::u16string printerNameW;
  bool broadcastPort = false;
  std::vector<BYTE> info = getPrinterAlloc(printer);
  if (!info.empty()) {
    const auto* p2 = reinterpret_cast<const PRINTER_INFO_2W*>(info.data());
    if (p2->pPrinterName != nullptr) printerNameW = p2->pPrinterName;
    if (printerNameW.size() >= MAX_PATH) printerNameW.resize(MAX_PATH - 1);
    std::string ansi = pallux::base::wideToAnsi(printerNameW);
    std::memcpy(pdev->printerName, ansi.data(),
                std::min(ansi.size(), sizeof(pdev->printerName) - 1));
    pdev->portCount = 1;
    if (p2->pPortName != nullptr) {
      for (const char16_t* c = p2->pPortName; *c != 0; ++c) {
        if (*c == u',') ++pdev->portCount;
      }
    }
    broadcastPort = IsBroadcastPort(printer) != 0;
  }

  // Without a model there is nothing to print with, whether or not settings came along.
  pdev->model =
      ModelDescGet(printer, pdev->printerName[0] != 0 ? pdev->printerName : nullptr, false);
  if (!pdev->model) return fail(pdev);
  const ModelDesc& model = *pdev->model;

  // The application's record, as far as it says it reaches; its print quality must be one of
  // the model's resolutions.
  std::vector<BYTE> app;
  if (devmode != nullptr) {
    app.resize(static_cast<std::size_t>(devmode->dmSize) + devmode->dmDriverExtra);
    std::memcpy(app.data(), devmode, app.size());
    if (app.size() >= sizeof(DEVMODEW)) {
      auto* pub = reinterpret_cast<DEVMODEW*>(app.data());
      if (model.resolutions.count > 0 && !model.hasResolution(pub->dmPrintQuality))
        pub->dmPrintQuality = model.resolutions[0].xdpi;
    }
  }

  auto settings = std::make_unique<DevmodeFull>();
  DevmodeContext ctx{printer, pdev->model, pdev->ownModule};
  const WCHAR* nameW = printerNameW.c_str();
  if (!DevmodeTakeForContext(ctx, app.empty() ? nullptr : app.data(), app.size(), broadcastPort,
                             nameW, settings.get()))
    return fail(pdev);
  if (!printerNameW.empty()) {
    char16_t* name = settings->priv.PrinterName;
    const std::size_t n =
        std::min<std::size_t>(printerNameW.size(), std::size(settings->priv.PrinterName) - 1);
    std::memcpy(name, printerNameW.data(), n * sizeof(char16_t));
    name[n] = 0;
  }
  if (!PdevInit(pdev, *settings)) return fail(pdev);
  PdevLoadDeviceFonts(pdev);

  applyApplicationQuirks(pdev);

  if (IsPostScriptJob(pdev->settings.priv.PdlWord)) {
    DWORD allow = 1;
    const CfgStoreApi* db = CfgStore();
    if (db == nullptr || db->GetDword(printer, DB_STORE_PRINTER, "LogicalPrinter",
                                      "AllowPostScriptPassThrough", &allow) != 0)
      allow = 1;
    pdev->passThrough.AllowPostScriptPassThrough = allow;
  }

  GDIINFO gdi{};
  BuildGdiInfo(pdev, &gdi);
  if (devCaps != nullptr) CopyGdiInfo(gdi, devCaps, cjCaps);
  DEVINFO built{};
  if (devInfo == nullptr || !BuildDevInfo(pdev, &built)) return fail(pdev);
  std::memcpy(devInfo, &built, std::min<std::size_t>(cjDevInfo, sizeof(DEVINFO)));

  pdev->fonts.textState[0] = -1;
  pdev->fonts.textState[1] = -1;
  pdev->fonts.jobDownloads.reset();
  return reinterpret_cast<DHPDEV>(pdev);
}

void DrvCompletePDEV(DHPDEV handle, HDEV hdev) {
  if (!PdevIsValid(handle)) {
    EngSetLastError(ERROR_INVALID_PARAMETER);
    return;
  }
  PdevFrom(handle)->hdev = hdev;
}

BOOL DrvResetPDEV(DHPDEV oldHandle, DHPDEV newHandle) {
  if (!PdevIsValid(oldHandle) || !PdevIsValid(newHandle)) {
    EngSetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  PDEV* from = PdevFrom(oldHandle);
  PDEV* to = PdevFrom(newHandle);
  // Output the old context could not deliver is lost: the engine then keeps the old context.
  if (!SpoolFlush(*from)) return FALSE;
  PdevCopyJobState(to, from);
  return TRUE;
}

void DrvDisablePDEV(DHPDEV handle) {
  if (!PdevIsValid(handle)) {
    EngSetLastError(ERROR_INVALID_PARAMETER);
    return;
  }
  PDEV* pdev = PdevFrom(handle);
  PdevReleaseJobState(pdev, true);
  PdevFree(pdev);
}

}  // namespace pallux::render
