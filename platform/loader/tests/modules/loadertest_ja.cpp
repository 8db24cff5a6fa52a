// The Japanese test module: its attach refuses the load while LOADERTEST_JA_VETO is set.
#include <cstdlib>

#include "platform/loader/module.h"

extern "C" __attribute__((visibility("default"))) BOOL PalluxDllMain(HMODULE, DWORD reason, void*) {
  if (reason == DLL_PROCESS_ATTACH && std::getenv("LOADERTEST_JA_VETO") != nullptr) return FALSE;
  return TRUE;
}
