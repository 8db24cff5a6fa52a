#include "monitor/src/strings.h"

#include "platform/loader/resource.h"

namespace pallux::monitor {

CString SWG_LoadString(unsigned id) {
  // The program's own resources (the longest text is well under this).
  char text[1024] = {};
  int n = LoadStringA(nullptr, id, text, sizeof text);
  return n > 0 ? CString(text) : CString();
}

}  // namespace pallux::monitor
