// An open spooler printer, closed when it goes out of scope.
#pragma once

#include <string>
#include <string_view>

#include "platform/base/wintypes.h"
#include "tools/pallux/cli.h"

namespace pallux::tool {

class PrinterHandle {
 public:
  PrinterHandle() = default;
  ~PrinterHandle() { reset(); }
  PrinterHandle(const PrinterHandle&) = delete;
  PrinterHandle& operator=(const PrinterHandle&) = delete;

  HANDLE get() const { return handle_; }
  void reset(HANDLE handle = nullptr);
  // Gives up the handle without closing it (after DeletePrinter has closed it).
  HANDLE release();

 private:
  HANDLE handle_ = nullptr;
};

// Opens the printer named (typed by the user as `shown`, UTF-8) with the access asked; the
// failure names the printer.
Outcome openPrinter(std::string_view shown, ACCESS_MASK access, PrinterHandle& printer);

// The user's text in the ANSI code page, or a failure naming what it is (`what`, e.g.
// "printer name").
Outcome ansiArgument(std::string_view text, std::string_view what, std::string& ansi);

}  // namespace pallux::tool
