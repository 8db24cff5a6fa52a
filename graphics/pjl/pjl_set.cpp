/*
 * Sends PJL SET lines as counted bytes, with the number form going through the text form. A
 * missing copy count leaves a marked gap in the line instead of a number.
 */
#include "graphics/pjl/pjl_set.h"

#include <string>

#include "graphics/core/pdev.h"
#include "graphics/output/slots.h"
#include "graphics/output/writer.h"

namespace pallux::render {
namespace {

int text(PDEV* pdev, const std::string& s) {
  // Nothing to send counts as success.
  if (s.empty()) return 1;
  return OutWrite(*pdev, kOutBytes, static_cast<int>(s.size()), s.data());
}

std::string head(std::string_view variable) {
  return "@PJL SET " + std::string(variable) + " = ";
}

}  // namespace

int PjlWriteSet(PDEV* pdev, std::string_view variable, std::string_view value) {
  return text(pdev, head(variable) + std::string(value) + "\n");
}

int PjlWriteSet(PDEV* pdev, std::string_view variable, int value) {
  return PjlWriteSet(pdev, variable, std::to_string(value));
}

int PjlWriteCopies(PDEV* pdev, bool collate, const int* copies) {
  const char* variable = collate ? "QTY" : "COPIES";
  if (copies != nullptr) return PjlWriteSet(pdev, variable, *copies);
  int ok = text(pdev, head(variable));
  // The mark has to fall between the head and the line end, where the number belongs; if the head
  // fails, neither step follows.
  if (ok > 0) SpoolMarkCopiesOffset(*pdev);
  if (ok > 0) ok = text(pdev, "\n");
  return ok;
}

}  // namespace pallux::render
