/*
 * Counts enables under one lock, builds the shared locks and default glyph set on the first, and
 * tears everything down when the count returns to zero. The accessors read this state without
 * taking the lock. Live context addresses sit in a separate set with its own lock, independent of
 * the count.
 */
#include "graphics/core/driver_state.h"

#include <memory>
#include <unordered_set>

#include "graphics/core/cfgstore_api.h"
#include "graphics/core/model_desc.h"

namespace pallux::render {

namespace {

std::mutex gStateLock;
int gEnableCount = 0;
std::unique_ptr<DriverLocks> gLocks;
FD_GLYPHSET* gDefaultGlyphSet = nullptr;
FD_GLYPHSET* gCjkGlyphSets[2] = {nullptr, nullptr};

std::mutex gLiveLock;
std::unordered_set<const void*> gLive;

}  // namespace

bool DriverStateEnable() {
  std::lock_guard lock(gStateLock);
  if (gEnableCount > 0) {
    ++gEnableCount;
    return true;
  }
  // Glyph handles 0 to 255 of the system code page.
  FD_GLYPHSET* glyphs = EngComputeGlyphSet(0, 0, 256);
  // Failing here leaves the count at zero, so a later enable starts afresh.
  if (glyphs == nullptr) return false;
  gLocks = std::make_unique<DriverLocks>();
  gDefaultGlyphSet = glyphs;
  gEnableCount = 1;
  return true;
}

void DriverStateDisable() {
  std::lock_guard lock(gStateLock);
  // A disable without a matching enable is ignored, so the count never goes negative.
  if (gEnableCount == 0 || --gEnableCount > 0) return;
  EngFreeMem(gDefaultGlyphSet);
  gDefaultGlyphSet = nullptr;
  CfgStoreUnbind();
  ModelDescCacheClear();
  {
    // The inner scope releases this mutex before gLocks.reset() destroys it; destroying a held
    // mutex is undefined behaviour.
    std::lock_guard cjk(gLocks->CjkGlyphSetLock);
    for (FD_GLYPHSET*& set : gCjkGlyphSets) {
      if (set != nullptr) EngFreeMem(set);
      set = nullptr;
    }
  }
  gLocks.reset();
}

DriverLocks* Locks() {
  return gLocks.get();
}
const FD_GLYPHSET* DefaultGlyphSet() {
  return gDefaultGlyphSet;
}
FD_GLYPHSET*& CjkGlyphSetSlot() {
  return gCjkGlyphSets[0];
}
FD_GLYPHSET*& CjkGlyphSetSlot(int which) {
  return gCjkGlyphSets[which == 1 ? 1 : 0];
}

void LivePdevAdd(const void* pdev) {
  std::lock_guard lock(gLiveLock);
  gLive.insert(pdev);
}

void LivePdevRemove(const void* pdev) {
  std::lock_guard lock(gLiveLock);
  gLive.erase(pdev);
}

bool LivePdevContains(const void* pdev) {
  std::lock_guard lock(gLiveLock);
  return gLive.count(pdev) != 0;
}

}  // namespace pallux::render
