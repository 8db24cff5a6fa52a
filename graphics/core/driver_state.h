// Process-wide state of the driver between DrvEnableDriver and DrvDisableDriver: the locks of
// the caches, the default glyph set and the live device contexts.
#pragma once

#include <mutex>

#include "platform/engine/winddi.h"

namespace pallux::render {

struct DriverLocks {
  std::mutex ModelDescLock;
  std::mutex DeviceFontListLock;
  std::mutex CjkGlyphSetLock;
};

// Creates the locks and DefaultGlyphSet on the first enable; later enables of the same load
// share them. False when the glyph set cannot be made.
bool DriverStateEnable();
// Frees the state at the last disable (as many disables as enables).
void DriverStateDisable();

// Null while the driver is not enabled.
DriverLocks* Locks();
const FD_GLYPHSET* DefaultGlyphSet();
// The East Asian glyph set (fonts), kept inside CjkGlyphSetLock; freed at driver disable.
FD_GLYPHSET*& CjkGlyphSetSlot();
// One East Asian glyph set per character set: 0 Shift-JIS (the slot above), 1 GB2312.
FD_GLYPHSET*& CjkGlyphSetSlot(int which);

// Live device contexts: an entry point can tell a context of this process from a stale or foreign
// pointer before it reads the signature.
void LivePdevAdd(const void* pdev);
void LivePdevRemove(const void* pdev);
bool LivePdevContains(const void* pdev);

}  // namespace pallux::render
