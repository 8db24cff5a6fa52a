// Printer device contexts: CreateDC opens the printer, loads its driver module and drives it
// through the driver interface the way the graphics engine does; the document and page calls
// become the driver's entry points and a raw spooler job. Drawing calls reach the engine with
// the driver's surface, which hands them to the driver or renders them itself.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/base/handle_table.h"
#include "platform/base/lasterror.h"
#include "platform/base/strings.h"
#include "platform/engine/ddi_text.h"
#include "platform/engine/engine_draw.h"
#include "platform/engine/engine_internal.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/wingdi.h"
#include "platform/loader/module.h"
#include "platform/spooler/spooler_internal.h"
#include "platform/spooler/winspool.h"

namespace {

// A driver module, enabled once for all the device contexts that use it and disabled when the
// last of them goes.
struct DriverModule {
  HMODULE module = nullptr;
  std::unordered_map<ULONG, PFN> entries;
  PFN_DrvDisableDriver disable = nullptr;
  int users = 0;

  template <typename F>
  F entry(ULONG index) const {
    auto it = entries.find(index);
    return it == entries.end() ? nullptr : reinterpret_cast<F>(it->second);
  }
};

std::mutex& driversMutex() {
  static std::mutex m;
  return m;
}
std::unordered_map<HMODULE, std::shared_ptr<DriverModule>>& drivers() {
  static std::unordered_map<HMODULE, std::shared_ptr<DriverModule>> map;
  return map;
}

void releaseDriver(const std::shared_ptr<DriverModule>& driver) {
  std::lock_guard lock(driversMutex());
  if (--driver->users > 0) return;
  drivers().erase(driver->module);
  if (driver->disable != nullptr) driver->disable();
  FreeLibrary(driver->module);
}

// The driver module of a printer, enabled. Null with the last error set.
std::shared_ptr<DriverModule> acquireDriver(HANDLE printer) {
  const std::vector<BYTE> buffer = pallux::spooler::detail::driverInfo2(printer);
  if (buffer.empty()) return nullptr;
  DRIVER_INFO_2W info;
  std::memcpy(&info, buffer.data(), sizeof info);
  if (info.pDriverPath == nullptr || info.pDriverPath[0] == 0) {
    SetLastError(ERROR_UNKNOWN_PRINTER_DRIVER);
    return nullptr;
  }
  HMODULE module = LoadLibraryW(info.pDriverPath);
  if (module == nullptr) return nullptr;

  std::lock_guard lock(driversMutex());
  if (auto it = drivers().find(module); it != drivers().end()) {
    FreeLibrary(module);  // the registered driver holds its own reference
    ++it->second->users;
    return it->second;
  }
  auto refuse = [&](DWORD code) -> std::shared_ptr<DriverModule> {
    FreeLibrary(module);
    SetLastError(code);
    return nullptr;
  };
  // A driver that answers the query must be a user-mode driver.
  if (auto query =
          reinterpret_cast<PFN_DrvQueryDriverInfo>(GetProcAddress(module, "DrvQueryDriverInfo"))) {
    DWORD value = 0, size = 0;
    if (!query(DRVQUERY_USERMODE, &value, sizeof value, &size) || value != 1)
      return refuse(ERROR_UNKNOWN_PRINTER_DRIVER);
  }
  auto enable = reinterpret_cast<PFN_DrvEnableDriver>(GetProcAddress(module, "DrvEnableDriver"));
  if (enable == nullptr) return refuse(ERROR_PROC_NOT_FOUND);
  DRVENABLEDATA data{};
  SetLastError(ERROR_SUCCESS);
  if (!enable(ENGINE_DDI_VERSION, sizeof data, &data)) {
    DWORD code = GetLastError();
    return refuse(code != ERROR_SUCCESS ? code : ERROR_UNKNOWN_PRINTER_DRIVER);
  }
  auto driver = std::make_shared<DriverModule>();
  driver->module = module;
  driver->users = 1;
  for (ULONG i = 0; data.pdrvfn != nullptr && i < data.c; ++i)
    if (data.pdrvfn[i].pfn != nullptr) driver->entries[data.pdrvfn[i].iFunc] = data.pdrvfn[i].pfn;
  driver->disable =
      reinterpret_cast<PFN_DrvDisableDriver>(GetProcAddress(module, "DrvDisableDriver"));
  if (driver->disable == nullptr)
    driver->disable = driver->entry<PFN_DrvDisableDriver>(INDEX_DrvDisableDriver);
  for (ULONG index : {INDEX_DrvEnablePDEV, INDEX_DrvCompletePDEV, INDEX_DrvDisablePDEV,
                      INDEX_DrvEnableSurface, INDEX_DrvDisableSurface}) {
    if (driver->entries.count(index) == 0) {
      if (driver->disable != nullptr) driver->disable();
      return refuse(ERROR_PROC_NOT_FOUND);
    }
  }
  drivers().emplace(module, driver);
  return driver;
}

// One driver device context: the driver's PDEV, its engine device and its surface.
struct Pdev {
  std::uint64_t fontsId = 0;  // a number of its own for the fonts realized on it
  HDEV hdev = nullptr;
  DHPDEV pdev = nullptr;
  HSURF surface = nullptr;
  SURFOBJ* so = nullptr;
  GDIINFO gdi{};
  DEVINFO devinfo{};
};

// A printer device context: the shared drawing state, with the engine and the driver's surface
// as its back end.
struct PrinterDc final : pallux::gdi::DeviceContext, pallux::gdi::DcBackend {
  PrinterDc() : DeviceContext(static_cast<DcBackend&>(*this)) {}

  HANDLE printer = nullptr;
  std::shared_ptr<DriverModule> driver;
  std::u16string deviceName;
  Pdev current;
  bool docStarted = false;
  bool pageOpen = false;
  DWORD jobId = 0;

  void close() override;

  pallux::gdi::DeviceInfo deviceInfo() const override {
    const GDIINFO& g = current.gdi;
    pallux::gdi::DeviceInfo info;
    info.width = std::max<LONG>(static_cast<LONG>(g.ulHorzRes), 1);
    info.height = std::max<LONG>(static_cast<LONG>(g.ulVertRes), 1);
    info.dpiX = std::max<LONG>(static_cast<LONG>(g.ulLogPixelsX), 1);
    info.dpiY = std::max<LONG>(static_cast<LONG>(g.ulLogPixelsY), 1);
    return info;
  }

  // Drawing lands on a page: outside one there is nowhere for it to go.
  BOOL draw(const pallux::engine::DrawCall& call) override {
    if (!pageOpen) return notOnPage();
    return pallux::engine::drawOnSurface(current.so, call);
  }

  BOOL paint(const RECTL& rect, const std::optional<QRegion>& clip,
             const pallux::engine::DeviceBrush& brush, POINTL origin, ULONG rop3) override {
    if (!pageOpen) return notOnPage();
    return pallux::engine::paintOnSurface(current.so, rect, clip, brush, origin, rop3);
  }

  BOOL blit(const pallux::engine::BlitCall& call) override {
    if (!pageOpen) return notOnPage();
    return pallux::engine::blitOnSurface(current.so, call);
  }

  BOOL text(const pallux::engine::TextCall& call) override {
    if (!pageOpen) return notOnPage();
    return pallux::engine::textOnSurface(current.so, call);
  }

  std::vector<pallux::gdi::DeviceFontFace> deviceFonts() const override;

  const IFIMETRICS* deviceFontMetrics(ULONG face) const override {
    return face >= 1 && face <= current.devinfo.cFonts
               ? pallux::engine::deviceFontMetrics(current.hdev, face)
               : nullptr;
  }
  bool deviceFontGlyphSet(ULONG face,
                          std::vector<std::pair<WCHAR, HGLYPH>>& glyphs) const override {
    return pallux::engine::deviceFontGlyphSet(current.hdev, face, glyphs);
  }
  bool deviceFontWidths(const pallux::engine::DeviceTextFont& font,
                        const std::vector<HGLYPH>& glyphs,
                        std::vector<LONG>& widths) const override {
    return pallux::engine::deviceFontWidths(current.hdev, font, glyphs, widths);
  }
  std::uint64_t deviceFontsId() const override {
    return current.devinfo.cFonts != 0 ? current.fontsId : 0;
  }

  static BOOL notOnPage() {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
};

// A name in a driver's font record: at its offset, within the record's size, cut and terminated.
std::u16string ifiName(const IFIMETRICS* ifi, PTRDIFF offset) {
  if (offset < static_cast<PTRDIFF>(sizeof(IFIMETRICS)) || offset % 2 != 0 ||
      static_cast<ULONG>(offset) >= ifi->cjThis)
    return {};
  const auto* bytes = reinterpret_cast<const BYTE*>(ifi) + offset;
  const std::size_t room = (ifi->cjThis - static_cast<ULONG>(offset)) / 2;
  std::u16string name;
  for (std::size_t i = 0; i < room; ++i) {
    char16_t c;
    std::memcpy(&c, bytes + 2 * i, 2);
    if (c == 0) return name;
    name += c;
  }
  return {};  // no terminator within the record
}

// The device's own fonts, as the driver describes them (DEVINFO.cFonts faces of DrvQueryFont),
// in font units.
std::vector<pallux::gdi::DeviceFontFace> PrinterDc::deviceFonts() const {
  constexpr ULONG kMaxDeviceFonts = 4096;
  std::vector<pallux::gdi::DeviceFontFace> out;
  auto query = driver->entry<PFN_DrvQueryFont>(INDEX_DrvQueryFont);
  if (query == nullptr) return out;
  for (ULONG face = 1; face <= std::min(current.devinfo.cFonts, kMaxDeviceFonts); ++face) {
    ULONG_PTR id = 0;
    const IFIMETRICS* ifi = query(current.pdev, 0, face, &id);
    if (ifi == nullptr || ifi->cjThis < sizeof(IFIMETRICS)) continue;
    const std::u16string name = ifiName(ifi, ifi->dpwszFamilyName);
    if (name.empty()) continue;
    pallux::gdi::DeviceFontFace f;
    f.face = face;
    name.substr(0, LF_FACESIZE - 1).copy(f.log.lfFaceName, LF_FACESIZE - 1);
    f.log.lfCharSet = ifi->jWinCharSet;
    f.log.lfPitchAndFamily = ifi->jWinPitchAndFamily;
    f.log.lfWeight = ifi->usWinWeight;
    f.log.lfItalic = (ifi->fsSelection & FM_SEL_ITALIC) != 0 ? 1 : 0;
    TEXTMETRICW& tm = f.metrics;
    tm.tmAscent = ifi->fwdWinAscender;
    tm.tmDescent = ifi->fwdWinDescender;
    tm.tmHeight = tm.tmAscent + tm.tmDescent;
    tm.tmInternalLeading = std::max<LONG>(0, tm.tmHeight - ifi->fwdUnitsPerEm);
    tm.tmAveCharWidth = ifi->fwdAveCharWidth;
    tm.tmMaxCharWidth = ifi->fwdMaxCharInc;
    tm.tmWeight = ifi->usWinWeight;
    tm.tmItalic = f.log.lfItalic;
    // The low bit set means a variable pitch.
    tm.tmPitchAndFamily =
        static_cast<BYTE>((ifi->jWinPitchAndFamily & 0xF0) | TMPF_DEVICE |
                          ((ifi->jWinPitchAndFamily & 0x03) == FIXED_PITCH ? 0 : TMPF_FIXED_PITCH));
    tm.tmCharSet = ifi->jWinCharSet;
    out.push_back(f);
  }
  return out;
}

// The printer device context of a handle, locked for one call (calls on one context run one at
// a time, as the driver expects). Null when the handle names none, or a context of another kind.
struct LockedPrinterDc {
  pallux::gdi::LockedDc locked;
  PrinterDc* dc = nullptr;
};

LockedPrinterDc lockPrinterDc(HDC handle) {
  LockedPrinterDc out{pallux::gdi::lockDc(handle), nullptr};
  if (out.locked) out.dc = dynamic_cast<PrinterDc*>(out.locked.dc.get());
  if (out.dc == nullptr) SetLastError(ERROR_INVALID_HANDLE);
  return out;
}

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

// The printer's own settings, for a device context made without any.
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

void disablePdev(const DriverModule& driver, Pdev& pdev) {
  // The driver frees what it kept of the fonts while its PDEV is still there.
  if (pdev.hdev != nullptr) pallux::engine::releaseDeviceFonts(pdev.hdev);
  if (pdev.so != nullptr) EngUnlockSurface(pdev.so);
  if (pdev.surface != nullptr)
    driver.entry<PFN_DrvDisableSurface>(INDEX_DrvDisableSurface)(pdev.pdev);
  if (pdev.pdev != nullptr) driver.entry<PFN_DrvDisablePDEV>(INDEX_DrvDisablePDEV)(pdev.pdev);
  pallux::engine::deleteDevice(pdev.hdev);
  pdev = Pdev{};
}

// DrvEnablePDEV and DrvCompletePDEV; false with the last error set.
bool enablePdev(PrinterDc& dc, std::vector<BYTE>& devmode, Pdev& pdev) {
  static std::atomic<std::uint64_t> nextFontsId{1};
  pdev.fontsId = nextFontsId++;
  pdev.hdev = pallux::engine::createDevice();
  SetLastError(ERROR_SUCCESS);
  auto enablePdevEntry = dc.driver->entry<PFN_DrvEnablePDEV>(INDEX_DrvEnablePDEV);
  pdev.pdev =
      enablePdevEntry(devmode.empty() ? nullptr : reinterpret_cast<DEVMODEW*>(devmode.data()),
                      nullptr, 0, nullptr, sizeof(GDIINFO), reinterpret_cast<ULONG*>(&pdev.gdi),
                      sizeof(DEVINFO), &pdev.devinfo, pdev.hdev, dc.deviceName.data(), dc.printer);
  if (pdev.pdev == nullptr) {
    DWORD code = GetLastError();
    pallux::engine::deleteDevice(pdev.hdev);
    pdev = Pdev{};
    SetLastError(code != ERROR_SUCCESS ? code : ERROR_INVALID_PARAMETER);
    return false;
  }
  pallux::engine::setDevicePdev(pdev.hdev, pdev.pdev);
  std::vector<DRVFN> table;
  for (const auto& [index, pfn] : dc.driver->entries) table.push_back({index, pfn});
  pallux::engine::setDeviceDriver(pdev.hdev, table.data(), static_cast<ULONG>(table.size()),
                                  pdev.devinfo, pdev.gdi);
  dc.driver->entry<PFN_DrvCompletePDEV>(INDEX_DrvCompletePDEV)(pdev.pdev, pdev.hdev);
  return true;
}

// DrvEnableSurface; the surface must be tied to the device so the engine can route calls.
bool enableSurface(PrinterDc& dc, Pdev& pdev) {
  SetLastError(ERROR_SUCCESS);
  pdev.surface = dc.driver->entry<PFN_DrvEnableSurface>(INDEX_DrvEnableSurface)(pdev.pdev);
  if (pdev.surface == nullptr) {
    if (GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  if (pallux::engine::surfaceState(pdev.surface).hdev != pdev.hdev ||
      (pdev.so = EngLockSurface(pdev.surface)) == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  return true;
}

HDC createDc(const char16_t* driverName, const char16_t* device, const DEVMODEW* initData) {
  // A printer's context: the driver argument, "WINSPOOL" or the printer driver's name, is not
  // looked at; the display has no context here.
  if (device == nullptr || device[0] == 0 ||
      (driverName != nullptr && pallux::base::equalsNoCase(std::u16string_view(driverName),
                                                           std::u16string_view(u"DISPLAY")))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto dc = std::make_shared<PrinterDc>();
  dc->deviceName = device;
  std::vector<BYTE> devmode;
  if (!copyDevmode(initData, devmode)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (!OpenPrinterW(dc->deviceName.data(), &dc->printer, nullptr)) return nullptr;
  if (initData == nullptr) printerDevmode(dc->printer, devmode);
  auto fail = [&]() -> HDC {
    DWORD code = GetLastError();
    if (dc->driver) releaseDriver(dc->driver);
    ClosePrinter(dc->printer);
    SetLastError(code);
    return nullptr;
  };
  dc->driver = acquireDriver(dc->printer);
  if (!dc->driver) return fail();
  if (!enablePdev(*dc, devmode, dc->current)) return fail();
  if (!enableSurface(*dc, dc->current)) {
    DWORD code = GetLastError();
    disablePdev(*dc->driver, dc->current);
    SetLastError(code);
    return fail();
  }
  return pallux::gdi::addDc(dc);
}

std::u16string wide(LPCSTR text) {
  return text == nullptr ? std::u16string() : pallux::base::ansiToWide(text);
}

// Ends the driver's document as aborted and drops the spooler job. The DC's lock is held.
void abortDoc(PrinterDc& dc) {
  if (auto endDoc = dc.driver->entry<PFN_DrvEndDoc>(INDEX_DrvEndDoc))
    endDoc(dc.current.so, ED_ABORTDOC);
  AbortPrinter(dc.printer);
  pallux::engine::endPageRecord(dc.current.so);
  dc.docStarted = false;
  dc.pageOpen = false;
  dc.jobId = 0;
}

int spError(DWORD code) {
  SetLastError(code);
  return SP_ERROR;
}

// The banding loop of a page: the engine replays the page's drawing calls into each band the
// driver asks for until it says there are no more (x of -1). A driver that never says so is
// stopped.
constexpr int kMaxBands = 65536;

bool endPage(PrinterDc& dc) {
  auto& driver = *dc.driver;
  bool ok;
  if (pallux::engine::surfaceState(dc.current.surface).banding) {
    auto start = driver.entry<PFN_DrvStartBanding>(INDEX_DrvStartBanding);
    auto next = driver.entry<PFN_DrvNextBand>(INDEX_DrvNextBand);
    POINTL origin{0, 0};
    ok = start != nullptr && next != nullptr && start(dc.current.so, &origin);
    int bands = 0;
    while (ok && origin.x != -1) {
      if (++bands > kMaxBands) {
        SetLastError(ERROR_INVALID_PARAMETER);
        ok = false;
        break;
      }
      // The page's drawing, recorded since StartPage, is drawn again in every band.
      ok = pallux::engine::replayPageRecord(dc.current.so, origin) && next(dc.current.so, &origin);
    }
  } else {
    auto send = driver.entry<PFN_DrvSendPage>(INDEX_DrvSendPage);
    ok = send == nullptr || send(dc.current.so);
  }
  pallux::engine::endPageRecord(dc.current.so);
  dc.pageOpen = false;
  if (!ok) return false;
  return EndPagePrinter(dc.printer) != FALSE;
}

}  // namespace

HDC WINAPI CreateDCW(LPCWSTR driver, LPCWSTR device, LPCWSTR, const DEVMODEW* initData) {
  return createDc(driver, device, initData);
}

HDC WINAPI CreateDCA(LPCSTR driver, LPCSTR device, LPCSTR, const void* initData) {
  std::u16string driverName = wide(driver);
  std::u16string deviceName = wide(device);
  std::vector<BYTE> devmode;
  if (initData != nullptr) {
    auto converted = pallux::spooler::detail::devmodeFromAnsi(static_cast<const BYTE*>(initData));
    if (!converted) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    devmode.assign(converted->begin(), converted->end());
  }
  return createDc(driver == nullptr ? nullptr : driverName.c_str(),
                  device == nullptr ? nullptr : deviceName.c_str(),
                  devmode.empty() ? nullptr : reinterpret_cast<const DEVMODEW*>(devmode.data()));
}

void PrinterDc::close() {
  if (docStarted) abortDoc(*this);
  disablePdev(*driver, current);
  ClosePrinter(printer);
  releaseDriver(driver);
}

BOOL WINAPI DeleteDC(HDC handle) {
  auto dc = pallux::gdi::removeDc(handle);
  if (!dc) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::lock_guard lock(dc->mutex);
  dc->deleted = true;
  dc->close();
  return TRUE;
}

HDC WINAPI ResetDCW(HDC handle, const DEVMODEW* initData) {
  auto [locked, dc] = lockPrinterDc(handle);
  if (!dc) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  std::vector<BYTE> devmode;
  if (dc->pageOpen || !copyDevmode(initData, devmode)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (initData == nullptr) printerDevmode(dc->printer, devmode);
  // The new context is complete before the old one goes, so a failure leaves the old in place.
  Pdev fresh;
  if (!enablePdev(*dc, devmode, fresh)) return nullptr;
  if (!enableSurface(*dc, fresh)) {
    DWORD code = GetLastError();
    disablePdev(*dc->driver, fresh);
    SetLastError(code);
    return nullptr;
  }
  if (auto reset = dc->driver->entry<PFN_DrvResetPDEV>(INDEX_DrvResetPDEV)) {
    if (!reset(dc->current.pdev, fresh.pdev)) {
      DWORD code = GetLastError();
      disablePdev(*dc->driver, fresh);
      SetLastError(code != ERROR_SUCCESS ? code : ERROR_INVALID_PARAMETER);
      return nullptr;
    }
  }
  disablePdev(*dc->driver, dc->current);
  dc->current = fresh;
  return handle;
}

int WINAPI StartDocW(HDC handle, const DOCINFOW* docInfo) {
  auto [locked, dc] = lockPrinterDc(handle);
  if (!dc) return spError(ERROR_INVALID_HANDLE);
  if (docInfo == nullptr) return spError(ERROR_INVALID_PARAMETER);
  if (dc->docStarted) return spError(ERROR_INVALID_PARAMETER);
  // The engine renders through the driver, so the job it hands the spooler is raw.
  std::u16string raw = u"RAW";
  std::u16string name = docInfo->lpszDocName != nullptr ? docInfo->lpszDocName : u"";
  std::u16string output = docInfo->lpszOutput != nullptr ? docInfo->lpszOutput : u"";
  DOC_INFO_1W info{name.data(), output.empty() ? nullptr : output.data(), raw.data()};
  DWORD job = StartDocPrinterW(dc->printer, 1, reinterpret_cast<LPBYTE>(&info));
  if (job == 0) return SP_ERROR;
  if (auto start = dc->driver->entry<PFN_DrvStartDoc>(INDEX_DrvStartDoc)) {
    SetLastError(ERROR_SUCCESS);
    std::u16string driverName = name;
    if (!start(dc->current.so, docInfo->lpszDocName != nullptr ? driverName.data() : nullptr,
               job)) {
      DWORD code = GetLastError();
      AbortPrinter(dc->printer);
      return spError(code != ERROR_SUCCESS ? code : ERROR_INVALID_PARAMETER);
    }
  }
  dc->docStarted = true;
  dc->jobId = job;
  return static_cast<int>(job);
}

int WINAPI StartDocA(HDC handle, const DOCINFOA* docInfo) {
  if (docInfo == nullptr) return StartDocW(handle, nullptr);
  std::u16string name = wide(docInfo->lpszDocName);
  std::u16string output = wide(docInfo->lpszOutput);
  std::u16string datatype = wide(docInfo->lpszDatatype);
  DOCINFOW info{static_cast<int>(sizeof(DOCINFOW)),
                docInfo->lpszDocName != nullptr ? name.c_str() : nullptr,
                docInfo->lpszOutput != nullptr ? output.c_str() : nullptr,
                docInfo->lpszDatatype != nullptr ? datatype.c_str() : nullptr, docInfo->fwType};
  return StartDocW(handle, &info);
}

int WINAPI StartPage(HDC handle) {
  auto [locked, dc] = lockPrinterDc(handle);
  if (!dc) return spError(ERROR_INVALID_HANDLE);
  if (!dc->docStarted || dc->pageOpen) return spError(ERROR_INVALID_PARAMETER);
  if (!StartPagePrinter(dc->printer)) return SP_ERROR;
  if (auto start = dc->driver->entry<PFN_DrvStartPage>(INDEX_DrvStartPage)) {
    SetLastError(ERROR_SUCCESS);
    if (!start(dc->current.so)) {
      if (GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_INVALID_PARAMETER);
      return SP_ERROR;
    }
  }
  pallux::engine::beginPageRecord(dc->current.so);
  dc->pageOpen = true;
  return 1;
}

int WINAPI EndPage(HDC handle) {
  auto [locked, dc] = lockPrinterDc(handle);
  if (!dc) return spError(ERROR_INVALID_HANDLE);
  if (!dc->docStarted || !dc->pageOpen) return spError(ERROR_INVALID_PARAMETER);
  SetLastError(ERROR_SUCCESS);
  if (!endPage(*dc)) {
    if (GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_INVALID_PARAMETER);
    return SP_ERROR;
  }
  return 1;
}

int WINAPI EndDoc(HDC handle) {
  auto [locked, dc] = lockPrinterDc(handle);
  if (!dc) return spError(ERROR_INVALID_HANDLE);
  if (!dc->docStarted) return spError(ERROR_INVALID_PARAMETER);
  SetLastError(ERROR_SUCCESS);
  // A page left open is ended first, as a program that forgot EndPage expects.
  if (dc->pageOpen && !endPage(*dc)) {
    DWORD code = GetLastError();
    abortDoc(*dc);
    return spError(code != ERROR_SUCCESS ? code : ERROR_INVALID_PARAMETER);
  }
  if (auto end = dc->driver->entry<PFN_DrvEndDoc>(INDEX_DrvEndDoc)) {
    SetLastError(ERROR_SUCCESS);
    // A driver that could not finish the job lost it: the job is dropped, not delivered half.
    if (!end(dc->current.so, 0)) {
      DWORD code = GetLastError();
      AbortPrinter(dc->printer);
      dc->docStarted = false;
      return spError(code != ERROR_SUCCESS ? code : ERROR_WRITE_FAULT);
    }
  }
  dc->docStarted = false;
  dc->jobId = 0;
  if (!EndDocPrinter(dc->printer)) return SP_ERROR;
  return 1;
}

int WINAPI AbortDoc(HDC handle) {
  auto [locked, dc] = lockPrinterDc(handle);
  if (!dc) return spError(ERROR_INVALID_HANDLE);
  if (!dc->docStarted) return spError(ERROR_INVALID_PARAMETER);
  abortDoc(*dc);
  return 1;
}

int WINAPI ExtEscape(HDC handle, int escape, int cbIn, LPCSTR in, int cbOut, LPSTR out) {
  auto [locked, dc] = lockPrinterDc(handle);
  if (!dc) {
    SetLastError(ERROR_INVALID_HANDLE);
    return -1;
  }
  if (cbIn < 0 || cbOut < 0 || (cbIn > 0 && in == nullptr) || (cbOut > 0 && out == nullptr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  auto driverEscape = dc->driver->entry<PFN_DrvEscape>(INDEX_DrvEscape);
  // Without the driver's escape entry nothing is supported, the query included.
  if (driverEscape == nullptr) return 0;
  return static_cast<int>(driverEscape(dc->current.so, static_cast<ULONG>(escape),
                                       static_cast<ULONG>(cbIn), const_cast<char*>(in),
                                       static_cast<ULONG>(cbOut), out));
}

int WINAPI Escape(HDC handle, int escape, int cbIn, LPCSTR in, LPVOID out) {
  return ExtEscape(handle, escape, cbIn, in, 0, static_cast<LPSTR>(out));
}

int WINAPI GetDeviceCaps(HDC handle, int index) {
  auto locked = pallux::gdi::lockDc(handle);
  if (!locked) return 0;
  auto* printerDc = dynamic_cast<PrinterDc*>(locked.dc.get());
  if (printerDc == nullptr) {
    // Other device contexts answer what their back end knows of the device.
    const pallux::gdi::DeviceInfo info = locked->backend.deviceInfo();
    switch (index) {
      case HORZRES:
        return info.width;
      case VERTRES:
        return info.height;
      case LOGPIXELSX:
        return info.dpiX;
      case LOGPIXELSY:
        return info.dpiY;
      default:
        return 0;
    }
  }
  const GDIINFO& g = printerDc->current.gdi;
  switch (index) {
    case DRIVERVERSION:
      return static_cast<int>(g.ulVersion);
    case TECHNOLOGY:
      return static_cast<int>(g.ulTechnology);
    case HORZSIZE:
      return static_cast<int>(g.ulHorzSize);
    case VERTSIZE:
      return static_cast<int>(g.ulVertSize);
    case HORZRES:
      return static_cast<int>(g.ulHorzRes);
    case VERTRES:
      return static_cast<int>(g.ulVertRes);
    case BITSPIXEL:
      return static_cast<int>(g.cBitsPixel);
    case PLANES:
      return static_cast<int>(g.cPlanes);
    case NUMCOLORS:
      return static_cast<int>(g.ulNumColors);
    case ASPECTX:
      return static_cast<int>(g.ulAspectX);
    case ASPECTY:
      return static_cast<int>(g.ulAspectY);
    case ASPECTXY:
      return static_cast<int>(g.ulAspectXY);
    case LOGPIXELSX:
      return static_cast<int>(g.ulLogPixelsX);
    case LOGPIXELSY:
      return static_cast<int>(g.ulLogPixelsY);
    case PHYSICALWIDTH:
      return g.szlPhysSize.cx;
    case PHYSICALHEIGHT:
      return g.szlPhysSize.cy;
    case PHYSICALOFFSETX:
      return g.ptlPhysOffset.x;
    case PHYSICALOFFSETY:
      return g.ptlPhysOffset.y;
    default:
      return 0;
  }
}
