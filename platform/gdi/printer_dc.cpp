// Printer device contexts: the shared drawing state with the engine's printer device as back
// end. CreateDC has the engine open the printer and host its driver; the document and page
// calls become the engine's document, page and band loop; drawing calls reach the engine with
// the driver's surface, which hands them to the driver or renders them itself.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/base/lasterror.h"
#include "platform/base/strings.h"
#include "platform/engine/ddi_text.h"
#include "platform/engine/engine_draw.h"
#include "platform/engine/printer_device.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/wingdi.h"
#include "platform/spooler/spooler_internal.h"

namespace {

// A printer device context: the shared drawing state, with the engine's printer device as its
// back end.
struct PrinterDc final : pallux::gdi::DeviceContext, pallux::gdi::DcBackend {
  // The context passes itself as its own back end. DeviceContext is constructed before the
  // DcBackend base and before `device`, so at that point the reference can be stored but not
  // called through.
  explicit PrinterDc(std::unique_ptr<pallux::engine::PrinterDevice> opened)
      : DeviceContext(static_cast<DcBackend&>(*this)), device(std::move(opened)) {}

  // Holds the opened printer from construction until close() drops it. The other members
  // dereference it without a test, so none of them may run after close().
  std::unique_ptr<pallux::engine::PrinterDevice> device;

  // Called by DeleteDC under the context's mutex, so the printer is not released in the middle of
  // another call.
  void close() override { device.reset(); }

  // Clamps each value to at least 1, so shared drawing code sees neither an empty surface nor a
  // zero resolution. The cast to LONG comes first: a driver value of 0xFFFFFFFF turns into -1 and
  // then 1. GetDeviceCaps reads GDIINFO directly and reports the unclamped numbers.
  pallux::gdi::DeviceInfo deviceInfo() const override {
    const GDIINFO& g = device->gdiInfo();
    pallux::gdi::DeviceInfo info;
    info.width = std::max<LONG>(static_cast<LONG>(g.ulHorzRes), 1);
    info.height = std::max<LONG>(static_cast<LONG>(g.ulVertRes), 1);
    info.dpiX = std::max<LONG>(static_cast<LONG>(g.ulLogPixelsX), 1);
    info.dpiY = std::max<LONG>(static_cast<LONG>(g.ulLogPixelsY), 1);
    return info;
  }

  // Outside a page the engine is handed no surface and refuses the call.
  BOOL draw(const pallux::engine::DrawCall& call) override {
    return pallux::engine::drawOnSurface(device->pageSurface(), call);
  }

  // An absent clip means no clip has been selected; a present but empty one leaves nothing to
  // paint. The page surface is asked for on each call rather than kept, because it comes and goes
  // with the page.
  BOOL paint(const RECTL& rect, const std::optional<QRegion>& clip,
             const pallux::engine::DeviceBrush& brush, POINTL origin, ULONG rop3) override {
    return pallux::engine::paintOnSurface(device->pageSurface(), rect, clip, brush, origin, rop3);
  }

  BOOL blit(const pallux::engine::BlitCall& call) override {
    return pallux::engine::blitOnSurface(device->pageSurface(), call);
  }

  BOOL text(const pallux::engine::TextCall& call) override {
    return pallux::engine::textOnSurface(device->pageSurface(), call);
  }

  std::vector<pallux::gdi::DeviceFontFace> deviceFonts() const override;

  // Driver faces are numbered from 1, so with cFonts at 3 the faces 1, 2 and 3 reach the engine,
  // while 0 and 4 give null.
  const IFIMETRICS* deviceFontMetrics(ULONG face) const override {
    return face >= 1 && face <= device->devInfo().cFonts
               ? pallux::engine::deviceFontMetrics(device->device(), face)
               : nullptr;
  }
  bool deviceFontGlyphSet(ULONG face,
                          std::vector<std::pair<WCHAR, HGLYPH>>& glyphs) const override {
    return pallux::engine::deviceFontGlyphSet(device->device(), face, glyphs);
  }
  bool deviceFontWidths(const pallux::engine::DeviceTextFont& font,
                        const std::vector<HGLYPH>& glyphs,
                        std::vector<LONG>& widths) const override {
    return pallux::engine::deviceFontWidths(device->device(), font, glyphs, widths);
  }
  std::uint64_t deviceFontsId() const override { return device->fontsId(); }
};

// A name in a driver's font record: at its offset, within the record's size, cut and terminated.
std::u16string ifiName(const IFIMETRICS* ifi, PTRDIFF offset) {
  // The offset must lie past the fixed structure, be even, and start before cjThis. The size is
  // cast to a signed type so that a negative offset compares as negative; it is then rejected
  // before the cast to ULONG below could turn it into a large positive number.
  if (offset < static_cast<PTRDIFF>(sizeof(IFIMETRICS)) || offset % 2 != 0 ||
      static_cast<ULONG>(offset) >= ifi->cjThis)
    return {};
  const auto* bytes = reinterpret_cast<const BYTE*>(ifi) + offset;
  // Counts whole UTF-16 units up to the end of the record: with cjThis 200 and an offset of 180
  // there is room for 10. An odd last byte is dropped by the division.
  const std::size_t room = (ifi->cjThis - static_cast<ULONG>(offset)) / 2;
  std::u16string name;
  for (std::size_t i = 0; i < room; ++i) {
    char16_t c;
    // Copies the unit out of the byte record instead of reading it through a char16_t pointer,
    // which avoids depending on the record's alignment.
    std::memcpy(&c, bytes + 2 * i, 2);
    if (c == 0) return name;
    name += c;
  }
  return {};  // no terminator within the record
}

// The device's own fonts, as the driver describes them (DEVINFO.cFonts faces of DrvQueryFont),
// in font units.
std::vector<pallux::gdi::DeviceFontFace> PrinterDc::deviceFonts() const {
  // Bounds the loop whatever count the driver reports.
  constexpr ULONG kMaxDeviceFonts = 4096;
  std::vector<pallux::gdi::DeviceFontFace> out;
  for (ULONG face = 1; face <= std::min(device->devInfo().cFonts, kMaxDeviceFonts); ++face) {
    const IFIMETRICS* ifi = device->queryFont(face);
    // A face without metrics or without a readable family name is left out, so positions in the
    // result can differ from face numbers. `f.face` keeps the driver's own number, which is what
    // later font calls need.
    if (ifi == nullptr) continue;
    const std::u16string name = ifiName(ifi, ifi->dpwszFamilyName);
    if (name.empty()) continue;
    pallux::gdi::DeviceFontFace f;
    f.face = face;
    // Takes at most LF_FACESIZE - 1 characters, which keeps the last element of lfFaceName for the
    // terminator.
    name.substr(0, LF_FACESIZE - 1).copy(f.log.lfFaceName, LF_FACESIZE - 1);
    f.log.lfCharSet = ifi->jWinCharSet;
    f.log.lfPitchAndFamily = ifi->jWinPitchAndFamily;
    f.log.lfWeight = ifi->usWinWeight;
    f.log.lfItalic = (ifi->fsSelection & FM_SEL_ITALIC) != 0 ? 1 : 0;
    TEXTMETRICW& tm = f.metrics;
    tm.tmAscent = ifi->fwdWinAscender;
    tm.tmDescent = ifi->fwdWinDescender;
    tm.tmHeight = tm.tmAscent + tm.tmDescent;
    // Internal leading is the part of the height beyond the em square. An ascender of 900 and a
    // descender of 220 give a height of 1120, so an em of 1000 leaves 120; a height of 950 would
    // give -50 and is raised to 0.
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
  // Owns the lock and the reference that keep `dc` valid. The two travel together: callers unpack
  // both, and the context stays locked until `locked` goes out of scope at the end of the call.
  pallux::gdi::LockedDc locked;
  PrinterDc* dc = nullptr;
};

// Locks the handle whatever its kind, then narrows it with a dynamic_cast, so a screen or memory
// context ends with a null `dc` and ERROR_INVALID_HANDLE, just like an unknown handle. Callers
// test `dc`, not `locked`.
LockedPrinterDc lockPrinterDc(HDC handle) {
  LockedPrinterDc out{pallux::gdi::lockDc(handle), nullptr};
  if (out.locked) out.dc = dynamic_cast<PrinterDc*>(out.locked.dc.get());
  if (out.dc == nullptr) SetLastError(ERROR_INVALID_HANDLE);
  return out;
}

// Needs a device name; a null or empty one is refused, as is the driver name "DISPLAY" in any
// letter case, even with a device name beside it. The handle is registered after the printer has
// opened, so a failed open leaves no handle behind.
HDC createDc(const char16_t* driverName, const char16_t* device, const DEVMODEW* initData) {
  // A printer's context: the driver argument, "WINSPOOL" or the printer driver's name, is not
  // looked at; the display has no context here.
  if (device == nullptr || device[0] == 0 ||
      (driverName != nullptr && pallux::base::equalsNoCase(std::u16string_view(driverName),
                                                           std::u16string_view(u"DISPLAY")))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto opened = pallux::engine::PrinterDevice::open(device, initData);
  if (!opened) return nullptr;
  return pallux::gdi::addDc(std::make_shared<PrinterDc>(std::move(opened)));
}

// Null and "" both become an empty string, so callers that must tell them apart test the original
// pointer.
std::u16string wide(LPCSTR text) {
  return text == nullptr ? std::u16string() : pallux::base::ansiToWide(text);
}

int spError(DWORD code) {
  SetLastError(code);
  return SP_ERROR;
}

}  // namespace

HDC WINAPI CreateDCW(LPCWSTR driver, LPCWSTR device, LPCWSTR, const DEVMODEW* initData) {
  return createDc(driver, device, initData);
}

// Converts the ANSI arguments to wide form and shares createDc with CreateDCW. The converted
// strings and DEVMODE sit in locals, so the pointers handed on are good for the length of that
// call.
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

// Works for a context of any kind. Removing the handle first stops new lookups; taking the mutex
// then waits for a call already running. `deleted` marks the object for a call that fetched it
// earlier and was waiting for the lock. `dc` is declared before `lock`, so the mutex is released
// before the last reference can go.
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

// Changes the device behind the same context, so success returns the caller's own handle and this
// function leaves the shared drawing state as it was.
HDC WINAPI ResetDCW(HDC handle, const DEVMODEW* initData) {
  auto [locked, dc] = lockPrinterDc(handle);
  if (!dc) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return dc->device->reset(initData) ? handle : nullptr;
}

// Returns the job number as the positive success value; a job of 0 from the engine means failure
// and becomes SP_ERROR. Of the DOCINFO fields, just the document name and the output are used.
int WINAPI StartDocW(HDC handle, const DOCINFOW* docInfo) {
  auto [locked, dc] = lockPrinterDc(handle);
  if (!dc) return spError(ERROR_INVALID_HANDLE);
  if (docInfo == nullptr) return spError(ERROR_INVALID_PARAMETER);
  const DWORD job = dc->device->startDoc(docInfo->lpszDocName, docInfo->lpszOutput);
  return job == 0 ? SP_ERROR : static_cast<int>(job);
}

int WINAPI StartDocA(HDC handle, const DOCINFOA* docInfo) {
  // Forwarding null lets StartDocW check the handle first, so both versions report the same error
  // for the same arguments.
  if (docInfo == nullptr) return StartDocW(handle, nullptr);
  std::u16string name = wide(docInfo->lpszDocName);
  std::u16string output = wide(docInfo->lpszOutput);
  std::u16string datatype = wide(docInfo->lpszDatatype);
  // Each pointer stays null when the ANSI one was null, since wide() alone would turn an absent
  // name into an empty one.
  DOCINFOW info{static_cast<int>(sizeof(DOCINFOW)),
                docInfo->lpszDocName != nullptr ? name.c_str() : nullptr,
                docInfo->lpszOutput != nullptr ? output.c_str() : nullptr,
                docInfo->lpszDatatype != nullptr ? datatype.c_str() : nullptr, docInfo->fwType};
  return StartDocW(handle, &info);
}

int WINAPI StartPage(HDC handle) {
  auto [locked, dc] = lockPrinterDc(handle);
  if (!dc) return spError(ERROR_INVALID_HANDLE);
  return dc->device->startPage() ? 1 : SP_ERROR;
}

int WINAPI EndPage(HDC handle) {
  auto [locked, dc] = lockPrinterDc(handle);
  if (!dc) return spError(ERROR_INVALID_HANDLE);
  return dc->device->endPage() ? 1 : SP_ERROR;
}

int WINAPI EndDoc(HDC handle) {
  auto [locked, dc] = lockPrinterDc(handle);
  if (!dc) return spError(ERROR_INVALID_HANDLE);
  return dc->device->endDoc() ? 1 : SP_ERROR;
}

int WINAPI AbortDoc(HDC handle) {
  auto [locked, dc] = lockPrinterDc(handle);
  if (!dc) return spError(ERROR_INVALID_HANDLE);
  return dc->device->abortDoc() ? 1 : SP_ERROR;
}

int WINAPI ExtEscape(HDC handle, int escape, int cbIn, LPCSTR in, int cbOut, LPSTR out) {
  auto [locked, dc] = lockPrinterDc(handle);
  if (!dc) {
    SetLastError(ERROR_INVALID_HANDLE);
    return -1;
  }
  // A null buffer is accepted when its length is 0. Negative lengths must be stopped here, because
  // the casts to ULONG below would make -1 into 4294967295.
  if (cbIn < 0 || cbOut < 0 || (cbIn > 0 && in == nullptr) || (cbOut > 0 && out == nullptr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  return dc->device->escape(static_cast<ULONG>(escape), static_cast<ULONG>(cbIn),
                            const_cast<char*>(in), static_cast<ULONG>(cbOut), out);
}

int WINAPI Escape(HDC handle, int escape, int cbIn, LPCSTR in, LPVOID out) {
  return ExtEscape(handle, escape, cbIn, in, 0, static_cast<LPSTR>(out));
}

// Uses lockDc rather than lockPrinterDc so that screen and memory contexts are answered too. An
// unknown index and a bad handle both give 0.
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
  const GDIINFO& g = printerDc->device->gdiInfo();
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
