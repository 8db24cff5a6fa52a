// The French test module: counts its attach and detach, exports a decorated name and loads a
// neighbour by bare name from its own code.
#include "platform/loader/module.h"

namespace {

int* detachCounter = nullptr;
int attachCount = 0;

int Sum(int a, int b) {
  return a + b;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) BOOL PalluxDllMain(HMODULE, DWORD reason, void*) {
  if (reason == DLL_PROCESS_ATTACH) ++attachCount;
  if (reason == DLL_PROCESS_DETACH && detachCounter != nullptr) ++*detachCounter;
  return TRUE;
}

extern "C" __attribute__((visibility("default"))) int LoaderTestAttachCount() {
  return attachCount;
}

extern "C" __attribute__((visibility("default"))) void LoaderTestWatchDetach(int* counter) {
  detachCounter = counter;
}

// LoadLibraryA called from this module: a bare name is looked for beside it first.
extern "C" __attribute__((visibility("default"))) HMODULE LoaderTestLoad(const char* name) {
  HMODULE module = LoadLibraryA(name);
  asm volatile("" ::: "memory");  // keeps the call from becoming a tail jump
  return module;
}

extern "C" __attribute__((visibility("default"))) HMODULE LoaderTestOwnModule() {
  return PALLUX_THIS_MODULE();
}

PALLUX_EXPORT_TABLE(PALLUX_EXPORT_ENTRY("_Sum@8", Sum));
