// The engine hosting a printer driver for one device context: the printer opened, its driver
// module enabled, the driver's PDEV and surface, and the document, its pages and, on a banded
// surface, each page's band loop, with the spooler job beside them. Drawing calls go to the
// surface while a page is open. The printer device context (platform/gdi) is a thin back end
// over one of these; calls on one device run one at a time, as the driver expects.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/devmode.h"
#include "platform/engine/driver_module.h"
#include "platform/engine/winddi.h"

namespace pallux::engine {

class PALLUX_API PrinterDevice {
 public:
  // The printer `name` opened with its driver enabled on the device settings (the printer's own
  // when null). Null with the last error: ERROR_INVALID_PARAMETER for settings whose sizes are
  // not those of a device-settings record, else what opening, loading or enabling said.
  static std::unique_ptr<PrinterDevice> open(const std::u16string& name, const DEVMODEW* devmode);
  // Ends a document still open as aborted, disables the PDEV, closes the printer.
  ~PrinterDevice();
  PrinterDevice(const PrinterDevice&) = delete;
  PrinterDevice& operator=(const PrinterDevice&) = delete;

  // A new PDEV and surface on other settings (the printer's own when null), handed the old one's
  // state by DrvResetPDEV; a failure leaves the old in place. Refused while a page is open.
  bool reset(const DEVMODEW* devmode);

  const GDIINFO& gdiInfo() const { return current_.gdi; }
  const DEVINFO& devInfo() const { return current_.devinfo; }

  // The document: a raw spooler job and the driver's DrvStartDoc; the job id, or 0 with the last
  // error. `docName` null hands the driver no name.
  DWORD startDoc(const char16_t* docName, const char16_t* output);
  // A page: the spooler's page and DrvStartPage; then the page's drawing is recorded on a banded
  // surface. FALSE with the last error.
  bool startPage();
  // The page sent: on a banded surface the band loop, else DrvSendPage.
  bool endPage();
  // A page left open is ended first; a driver that cannot finish the job drops it.
  bool endDoc();
  // DrvEndDoc as aborted, the spooler job dropped.
  bool abortDoc();

  // The driver's DrvEscape; 0 (not supported) without one.
  int escape(ULONG escape, ULONG cbIn, PVOID in, ULONG cbOut, PVOID out);

  // The surface drawing calls go to (drawOnSurface and the others of engine_draw.h): the
  // driver's while a page is open, else null, which those calls refuse (ERROR_INVALID_PARAMETER):
  // outside a page there is nowhere for drawing to go.
  SURFOBJ* pageSurface() const { return pageOpen_ ? current_.so : nullptr; }

  // The device's own fonts: faces 1 .. DEVINFO.cFonts. The driver's record of a face (DrvQueryFont)
  // without setting an error, for listing them; the checked queries of engine_draw.h through
  // `device()`.
  const IFIMETRICS* queryFont(ULONG face) const;
  HDEV device() const { return current_.hdev; }
  // A number of its own for the fonts realized on the current PDEV; 0 without device fonts.
  std::uint64_t fontsId() const { return current_.devinfo.cFonts != 0 ? current_.fontsId : 0; }

 private:
  struct Pdev {
    std::uint64_t fontsId = 0;
    HDEV hdev = nullptr;
    DHPDEV pdev = nullptr;
    HSURF surface = nullptr;
    SURFOBJ* so = nullptr;
    GDIINFO gdi{};
    DEVINFO devinfo{};
  };

  PrinterDevice() = default;
  bool enable(std::vector<BYTE>& devmode, Pdev& pdev);
  bool enablePdev(std::vector<BYTE>& devmode, Pdev& pdev);
  bool enableSurface(Pdev& pdev);
  void disable(Pdev& pdev);
  bool sendPage();
  void dropDoc();

  HANDLE printer_ = nullptr;
  std::shared_ptr<DriverModule> driver_;
  std::u16string name_;
  Pdev current_;
  bool docStarted_ = false;
  bool pageOpen_ = false;
};

}  // namespace pallux::engine
