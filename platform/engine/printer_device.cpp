#include "platform/engine/printer_device.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/base/lasterror.h"
#include "platform/engine/ddi_text.h"
#include "platform/engine/engine_internal.h"
#include "platform/spooler/winspool.h"

namespace pallux::engine {
namespace {

// The caller's device settings as a record the driver may read in full (public part padded
// to its full size, private part after the size the caller gave). Empty when none.
bool copyDevmode(const DEVMODEW* in, std::vector<BYTE>& out) {
  out.clear();
  if (in == nullptr) return true;
  WORD size = in->dmSize;
  WORD extra = in->dmDriverExtra;
  if (size < offsetof(DEVMODEW, dmFields) + 4 || size > sizeof(DEVMODEW)) return false;
  out.assign(std::size_t{size} + extra + sizeof(DEVMODEW), 0);
  std::memcpy(out.data(), in, std::size_t{size} + extra);
  return true;
}

// The printer's own settings, for a device made without any.
void printerDevmode(HANDLE printer, std::vector<BYTE>& out) {
  DWORD needed = 0;
  GetPrinterW(printer, 2, nullptr, 0, &needed);
  if (needed == 0) return;
  std::vector<BYTE> buffer(needed);
  if (!GetPrinterW(printer, 2, buffer.data(), needed, &needed)) return;
  PRINTER_INFO_2W info;
  std::memcpy(&info, buffer.data(), sizeof info);
  if (info.pDevMode != nullptr) copyDevmode(info.pDevMode, out);
}

// The settings a PDEV is enabled on: the caller's, else the printer's. False for a record whose
// sizes are wrong.
bool settingsFor(HANDLE printer, const DEVMODEW* devmode, std::vector<BYTE>& out) {
  if (!copyDevmode(devmode, out)) return false;
  if (devmode == nullptr) printerDevmode(printer, out);
  return true;
}

// The banding loop of a page: the engine replays the page's drawing calls into each band the
// driver asks for until it says there are no more (x of -1). A driver that never says so is
// stopped.
constexpr int kMaxBands = 65536;

}  // namespace

std::unique_ptr<PrinterDevice> PrinterDevice::open(const std::u16string& name,
                                                   const DEVMODEW* devmode) {
  std::vector<BYTE> settings;
  if (!copyDevmode(devmode, settings)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::unique_ptr<PrinterDevice> device(new PrinterDevice);
  device->name_ = name;
  if (!OpenPrinterW(device->name_.data(), &device->printer_, nullptr)) return nullptr;
  if (devmode == nullptr) printerDevmode(device->printer_, settings);
  // A device that never got its PDEV closes its printer and lets its driver go.
  device->driver_ = acquireDriver(device->printer_);
  if (!device->driver_ || !device->enable(settings, device->current_)) return nullptr;
  return device;
}

PrinterDevice::~PrinterDevice() {
  const DWORD code = GetLastError();  // a failed open reports its own error
  if (docStarted_) abortDoc();
  if (current_.hdev != nullptr) disable(current_);
  if (printer_ != nullptr) ClosePrinter(printer_);
  if (driver_) releaseDriver(driver_);
  SetLastError(code);
}

bool PrinterDevice::reset(const DEVMODEW* devmode) {
  std::vector<BYTE> settings;
  if (pageOpen_ || !settingsFor(printer_, devmode, settings)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  // The new PDEV is complete before the old one goes, so a failure leaves the old in place.
  Pdev fresh;
  if (!enable(settings, fresh)) return false;
  if (auto reset = driver_->entry<PFN_DrvResetPDEV>(INDEX_DrvResetPDEV)) {
    if (!reset(current_.pdev, fresh.pdev)) {
      DWORD code = GetLastError();
      disable(fresh);
      SetLastError(code != ERROR_SUCCESS ? code : ERROR_INVALID_PARAMETER);
      return false;
    }
  }
  disable(current_);
  current_ = fresh;
  return true;
}

// A PDEV and its surface; false with the last error set and nothing of them left.
bool PrinterDevice::enable(std::vector<BYTE>& devmode, Pdev& pdev) {
  if (!enablePdev(devmode, pdev)) return false;
  if (enableSurface(pdev)) return true;
  const DWORD code = GetLastError();
  disable(pdev);
  SetLastError(code);
  return false;
}

// DrvEnablePDEV and DrvCompletePDEV; false with the last error set.
bool PrinterDevice::enablePdev(std::vector<BYTE>& devmode, Pdev& pdev) {
  static std::atomic<std::uint64_t> nextFontsId{1};
  pdev.fontsId = nextFontsId++;
  pdev.hdev = createDevice();
  SetLastError(ERROR_SUCCESS);
  auto enablePdevEntry = driver_->entry<PFN_DrvEnablePDEV>(INDEX_DrvEnablePDEV);
  pdev.pdev =
      enablePdevEntry(devmode.empty() ? nullptr : reinterpret_cast<DEVMODEW*>(devmode.data()),
                      nullptr, 0, nullptr, sizeof(GDIINFO), reinterpret_cast<ULONG*>(&pdev.gdi),
                      sizeof(DEVINFO), &pdev.devinfo, pdev.hdev, name_.data(), printer_);
  if (pdev.pdev == nullptr) {
    DWORD code = GetLastError();
    deleteDevice(pdev.hdev);
    pdev = Pdev{};
    SetLastError(code != ERROR_SUCCESS ? code : ERROR_INVALID_PARAMETER);
    return false;
  }
  setDevicePdev(pdev.hdev, pdev.pdev);
  setDeviceDriver(pdev.hdev, driver_->table, pdev.devinfo, pdev.gdi);
  driver_->entry<PFN_DrvCompletePDEV>(INDEX_DrvCompletePDEV)(pdev.pdev, pdev.hdev);
  return true;
}

// DrvEnableSurface; the surface must be tied to the device so the engine can route calls.
bool PrinterDevice::enableSurface(Pdev& pdev) {
  SetLastError(ERROR_SUCCESS);
  pdev.surface = driver_->entry<PFN_DrvEnableSurface>(INDEX_DrvEnableSurface)(pdev.pdev);
  if (pdev.surface == nullptr) {
    if (GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  if (surfaceState(pdev.surface).hdev != pdev.hdev ||
      (pdev.so = EngLockSurface(pdev.surface)) == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  return true;
}

void PrinterDevice::disable(Pdev& pdev) {
  // The driver frees what it kept of the fonts while its PDEV is still there.
  if (pdev.hdev != nullptr) releaseDeviceFonts(pdev.hdev);
  if (pdev.so != nullptr) EngUnlockSurface(pdev.so);
  if (pdev.surface != nullptr)
    driver_->entry<PFN_DrvDisableSurface>(INDEX_DrvDisableSurface)(pdev.pdev);
  if (pdev.pdev != nullptr) driver_->entry<PFN_DrvDisablePDEV>(INDEX_DrvDisablePDEV)(pdev.pdev);
  deleteDevice(pdev.hdev);
  pdev = Pdev{};
}

DWORD PrinterDevice::startDoc(const char16_t* docName, const char16_t* output) {
  if (docStarted_) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // The engine renders through the driver, so the job it hands the spooler is raw.
  std::u16string raw = u"RAW";
  std::u16string name = docName != nullptr ? docName : u"";
  std::u16string port = output != nullptr ? output : u"";
  DOC_INFO_1W info{name.data(), port.empty() ? nullptr : port.data(), raw.data()};
  DWORD job = StartDocPrinterW(printer_, 1, reinterpret_cast<LPBYTE>(&info));
  if (job == 0) return 0;
  if (auto start = driver_->entry<PFN_DrvStartDoc>(INDEX_DrvStartDoc)) {
    SetLastError(ERROR_SUCCESS);
    if (!start(current_.so, docName != nullptr ? name.data() : nullptr, job)) {
      DWORD code = GetLastError();
      AbortPrinter(printer_);
      SetLastError(code != ERROR_SUCCESS ? code : ERROR_INVALID_PARAMETER);
      return 0;
    }
  }
  docStarted_ = true;
  return job;
}

bool PrinterDevice::startPage() {
  if (!docStarted_ || pageOpen_) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  if (!StartPagePrinter(printer_)) return false;
  if (auto start = driver_->entry<PFN_DrvStartPage>(INDEX_DrvStartPage)) {
    SetLastError(ERROR_SUCCESS);
    if (!start(current_.so)) {
      if (GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_INVALID_PARAMETER);
      return false;
    }
  }
  beginPageRecord(current_.so);
  pageOpen_ = true;
  return true;
}

bool PrinterDevice::sendPage() {
  bool ok;
  if (surfaceState(current_.surface).banding) {
    auto start = driver_->entry<PFN_DrvStartBanding>(INDEX_DrvStartBanding);
    auto next = driver_->entry<PFN_DrvNextBand>(INDEX_DrvNextBand);
    POINTL origin{0, 0};
    ok = start != nullptr && next != nullptr && start(current_.so, &origin);
    int bands = 0;
    while (ok && origin.x != -1) {
      if (++bands > kMaxBands) {
        SetLastError(ERROR_INVALID_PARAMETER);
        ok = false;
        break;
      }
      // The page's drawing, recorded since StartPage, is drawn again in every band.
      ok = replayPageRecord(current_.so, origin) && next(current_.so, &origin);
    }
  } else {
    auto send = driver_->entry<PFN_DrvSendPage>(INDEX_DrvSendPage);
    ok = send == nullptr || send(current_.so);
  }
  endPageRecord(current_.so);
  pageOpen_ = false;
  if (!ok) return false;
  return EndPagePrinter(printer_) != FALSE;
}

bool PrinterDevice::endPage() {
  if (!docStarted_ || !pageOpen_) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  SetLastError(ERROR_SUCCESS);
  if (!sendPage()) {
    if (GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  return true;
}

bool PrinterDevice::endDoc() {
  if (!docStarted_) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  SetLastError(ERROR_SUCCESS);
  // A page left open is ended first, as a program that forgot EndPage expects.
  if (pageOpen_ && !sendPage()) {
    DWORD code = GetLastError();
    dropDoc();
    SetLastError(code != ERROR_SUCCESS ? code : ERROR_INVALID_PARAMETER);
    return false;
  }
  if (auto end = driver_->entry<PFN_DrvEndDoc>(INDEX_DrvEndDoc)) {
    SetLastError(ERROR_SUCCESS);
    // A driver that could not finish the job lost it: the job is dropped, not delivered half.
    if (!end(current_.so, 0)) {
      DWORD code = GetLastError();
      AbortPrinter(printer_);
      docStarted_ = false;
      SetLastError(code != ERROR_SUCCESS ? code : ERROR_WRITE_FAULT);
      return false;
    }
  }
  docStarted_ = false;
  return EndDocPrinter(printer_) != FALSE;
}

// Ends the driver's document as aborted and drops the spooler job.
void PrinterDevice::dropDoc() {
  if (auto endDoc = driver_->entry<PFN_DrvEndDoc>(INDEX_DrvEndDoc))
    endDoc(current_.so, ED_ABORTDOC);
  AbortPrinter(printer_);
  endPageRecord(current_.so);
  docStarted_ = false;
  pageOpen_ = false;
}

bool PrinterDevice::abortDoc() {
  if (!docStarted_) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  dropDoc();
  return true;
}

int PrinterDevice::escape(ULONG escape, ULONG cbIn, PVOID in, ULONG cbOut, PVOID out) {
  auto driverEscape = driver_->entry<PFN_DrvEscape>(INDEX_DrvEscape);
  // Without the driver's escape entry nothing is supported, the query included.
  if (driverEscape == nullptr) return 0;
  return static_cast<int>(driverEscape(current_.so, escape, cbIn, in, cbOut, out));
}

const IFIMETRICS* PrinterDevice::queryFont(ULONG face) const {
  auto query = driver_->entry<PFN_DrvQueryFont>(INDEX_DrvQueryFont);
  if (query == nullptr || face < 1 || face > current_.devinfo.cFonts) return nullptr;
  ULONG_PTR id = 0;
  const IFIMETRICS* ifi = query(current_.pdev, 0, face, &id);
  return ifi != nullptr && ifi->cjThis >= sizeof(IFIMETRICS) ? ifi : nullptr;
}

}  // namespace pallux::engine
