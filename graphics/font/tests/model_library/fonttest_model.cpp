// The test model resource library: resources only.
#include "platform/loader/module.h"

extern "C" __attribute__((visibility("default"))) int FontTestModelVersion() {
  return 1;
}
