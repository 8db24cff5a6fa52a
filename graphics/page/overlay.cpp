// PCL form overlays (a macro defined in the job or stored in the printer, selected on the first
// page and enabled or called on each) and the per-page image shift of PostScript and PCL.
#include <cstring>

#include "graphics/core/devmode_private.h"
#include "graphics/core/pdev.h"
#include "graphics/output/format.h"
#include "graphics/output/slots.h"
#include "graphics/output/writer.h"
#include "graphics/page/page.h"
#include "graphics/page/page_shift.h"
#include "graphics/pcl5/pcl5.h"
#include "graphics/postscript/ps_writer.h"
#include "platform/base/bytes.h"

namespace pallux::render {
namespace {

constexpr std::int32_t kOverlayNone = 0;
constexpr std::int32_t kOverlayHostMacro = 1;
constexpr std::int32_t kOverlayByName = 3;
constexpr std::int32_t kOverlayByNumber = 6;
constexpr std::size_t kOverlayNameSize = 32;
constexpr WORD kOverlayLanguages = 0x408C;

struct Overlay {
  std::int32_t number = 0;
  std::int32_t kind = 0;
  char name[kOverlayNameSize] = {};
};

Overlay readOverlay(const PDEV& pdev) {
  Overlay o;
  const std::uint8_t* block = pdev.settings.priv.OverlayBlock;
  o.number = static_cast<std::int32_t>(base::loadLe32(block));
  o.kind = static_cast<std::int32_t>(base::loadLe32(block + 4));
  std::memcpy(o.name, block + 8, kOverlayNameSize - 1);
  return o;
}

// Enable as automatic overlay (call mode 0) or call the macro.
int writeOverlayUse(PDEV* pdev) {
  return Pcl5MacroControl(pdev, pdev->settings.priv.OverlayCallMode == 0 ? 4 : 3);
}

bool isPcl5Only(const PDEV& pdev) {
  const WORD pdl = pdev.settings.priv.PdlWord;
  return IsPcl5Family(pdl) && (pdl & kPdlWordPclXl) == 0;
}

}  // namespace

int PclEmitOverlayMacroId(PDEV* pdev) {
  if (pdev == nullptr) return 0;
  const Overlay o = readOverlay(*pdev);
  switch (o.kind) {
    case kOverlayNone:
      return 0;
    case kOverlayByNumber:
      if (Pcl5MacroId(pdev, static_cast<DWORD>(o.number)) <= 0) return 0;
      break;
    case kOverlayByName:
      // The name as the macro's id (operation 4), then that id made current (operation 5).
      for (const char operation : {'\x04', '\x05'})
        if (Pcl5AlphanumericId(pdev, operation, o.name) <= 0) return 0;
      break;
    case kOverlayHostMacro:
      // Start the definition, the macro file itself, stop it.
      if (Pcl5MacroId(pdev, static_cast<DWORD>(o.number)) <= 0) return 0;
      if (Pcl5MacroControl(pdev, 0) <= 0) return 0;
      // The macro file goes straight into the slot, behind what is buffered.
      SpoolFlush(*pdev);
      SpoolInsertHostMacro(*pdev);
      if (Pcl5MacroControl(pdev, 1) <= 0) return 0;
      break;
    default:
      // An unknown kind selects nothing, but is still enabled or called as stored.
      break;
  }
  return writeOverlayUse(pdev) > 0 ? 1 : 0;
}

int EmitFormOverlay(PDEV* pdev) {
  if (pdev == nullptr) return 1;
  if (!isPcl5Only(*pdev) || readOverlay(*pdev).kind == kOverlayNone) return 1;
  if (pdev->logicalPages <= 1)
    PclEmitOverlayMacroId(pdev);
  else
    writeOverlayUse(pdev);
  pdev->pcl5.drawn.brushInvalid = 1;
  pdev->pcl5.drawn.fillInvalid = 1;
  return 1;
}

int PclEmitOverlayOff(PDEV* pdev) {
  if (pdev == nullptr) return 1;
  if (pdev->settings.priv.PdlWord & kOverlayLanguages) {
    Pcl5MacroControl(pdev, 5);
  }
  return 1;
}

int EmitPageShiftPs(PDEV* pdev) {
  if (pdev == nullptr) return 0;
  LONG x = 0;
  LONG y = 0;
  if (!PageShiftOriented(*pdev, false, x, y)) return 1;
  const float px = static_cast<float>(x) * 72.0f / 1270.0f;
  const float py = static_cast<float>(y) * 72.0f / 1270.0f;
  return PsTranslate(pdev, px, py) > 0 ? 1 : 0;
}

int EmitPageShiftPcl(PDEV* pdev) {
  if (pdev == nullptr) return 0;
  PageShiftValues v;
  if (!PageShiftLookup(*pdev, v)) return 1;
  LONG x = v.x;
  LONG y = v.y;
  if (pdev->settings.priv.MeasureUnit == 2) {
    x = PageShiftConvertUnit(x);
    y = PageShiftConvertUnit(y);
  }
  if (pdev->settings.pub.dmOrientation == DMORIENT_LANDSCAPE) {
    const LONG oldX = x;
    x = y;
    y = -oldX;
  }
  if (pdev->rotation >= 180) {
    x = -x;
    y = -y;
  }
  const auto dx = static_cast<std::int16_t>(static_cast<long long>(x) * 720 / 1270);
  const auto dy = static_cast<std::int16_t>(static_cast<long long>(y) * 720 / 1270);
  return Pcl5RegistrationShift(pdev, dx, dy) > 0 ? 1 : 0;
}

}  // namespace pallux::render
