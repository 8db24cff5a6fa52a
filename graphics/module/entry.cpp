// rendcore's exports: the driver information query, driver enable with its table of entry
// points, and driver disable.
#include "graphics/core/entry_points.h"

#include "graphics/core/driver_state.h"
#include "graphics/font/font_list.h"
#include "platform/base/lasterror.h"

namespace pallux::render {

namespace {

template <typename F>
PFN entry(F function) {
  return reinterpret_cast<PFN>(function);
}

}  // namespace

const DRVFN kDriverFunctions[] = {
    {INDEX_DrvEnablePDEV, entry(&DrvEnablePDEV)},
    {INDEX_DrvCompletePDEV, entry(&DrvCompletePDEV)},
    {INDEX_DrvResetPDEV, entry(&DrvResetPDEV)},
    {INDEX_DrvDisablePDEV, entry(&DrvDisablePDEV)},
    {INDEX_DrvEnableSurface, entry(&DrvEnableSurface)},
    {INDEX_DrvDisableSurface, entry(&DrvDisableSurface)},
    {INDEX_DrvCopyBits, entry(&DrvCopyBits)},
    {INDEX_DrvTextOut, entry(&DrvTextOut)},
    {INDEX_DrvStrokePath, entry(&DrvStrokePath)},
    {INDEX_DrvStartDoc, entry(&DrvStartDoc)},
    {INDEX_DrvEndDoc, entry(&DrvEndDoc)},
    {INDEX_DrvStartPage, entry(&DrvStartPage)},
    {INDEX_DrvBitBlt, entry(&DrvBitBlt)},
    {INDEX_DrvStretchBlt, entry(&DrvStretchBlt)},
    {INDEX_DrvQueryFont, entry(&DrvQueryFont)},
    {INDEX_DrvQueryFontTree, entry(&DrvQueryFontTree)},
    {INDEX_DrvQueryFontData, entry(&DrvQueryFontData)},
    {INDEX_DrvSendPage, entry(&DrvSendPage)},
    {INDEX_DrvFillPath, entry(&DrvFillPath)},
    {INDEX_DrvStrokeAndFillPath, entry(&DrvStrokeAndFillPath)},
    {INDEX_DrvRealizeBrush, entry(&DrvRealizeBrush)},
    {INDEX_DrvEscape, entry(&DrvEscape)},
    {INDEX_DrvGetGlyphMode, entry(&DrvGetGlyphMode)},
    {INDEX_DrvQueryAdvanceWidths, entry(&DrvQueryAdvanceWidths)},
    {INDEX_DrvFontManagement, entry(&DrvFontManagement)},
    {INDEX_DrvStartBanding, entry(&DrvStartBanding)},
    {INDEX_DrvNextBand, entry(&DrvNextBand)},
    {INDEX_DrvDitherColor, entry(&DrvDitherColor)},
};
const ULONG kDriverFunctionCount = sizeof(kDriverFunctions) / sizeof(kDriverFunctions[0]);
static_assert(sizeof(kDriverFunctions) / sizeof(kDriverFunctions[0]) == 28);

}  // namespace pallux::render

namespace {

constexpr DWORD ERROR_BAD_DRIVER_LEVEL = 119;
constexpr ULONG kDriverVersion = DDI_DRIVER_VERSION_NT4;

}  // namespace

PALLUX_EXPORT BOOL WINAPI DrvQueryDriverInfo(DWORD query, PVOID buffer, DWORD size, PDWORD needed) {
  if (query != DRVQUERY_USERMODE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (needed != nullptr) *needed = sizeof(DWORD);
  if (buffer == nullptr || size < sizeof(DWORD)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  *static_cast<DWORD*>(buffer) = 1;
  return TRUE;
}

// The enable data here holds a 64-bit table pointer: a record smaller than ours is refused like
// an old engine's, so that nothing is written past its end.
PALLUX_EXPORT BOOL WINAPI DrvEnableDriver(ULONG engineVersion, ULONG size, DRVENABLEDATA* data) {
  if (engineVersion < kDriverVersion || size < sizeof(DRVENABLEDATA)) {
    SetLastError(ERROR_BAD_DRIVER_LEVEL);
    return FALSE;
  }
  if (data == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  data->iDriverVersion = kDriverVersion;
  data->c = pallux::render::kDriverFunctionCount;
  data->pdrvfn = const_cast<DRVFN*>(pallux::render::kDriverFunctions);
  return pallux::render::DriverStateEnable() ? TRUE : FALSE;
}

PALLUX_EXPORT void WINAPI DrvDisableDriver() {
  // The device font lists go while their lock still exists.
  pallux::render::DeviceFontListFree(nullptr, 0);
  pallux::render::DriverStateDisable();
}

// The library's attach: nothing to do.
PALLUX_EXPORT BOOL PalluxDllMain(HMODULE, DWORD, void*) {
  return TRUE;
}
