// A printer handle that closes itself.
#pragma once

#include "platform/spooler/winspool.h"

namespace pallux::installers {

class PrinterHandle {
 public:
  PrinterHandle() = default;
  ~PrinterHandle() { close(); }
  PrinterHandle(const PrinterHandle&) = delete;
  PrinterHandle& operator=(const PrinterHandle&) = delete;

  // Opens with that access (and datatype, when given); false with the last error set.
  bool open(const char* printer, ACCESS_MASK access, const char* datatype = nullptr) {
    close();
    if (printer == nullptr) return false;
    PRINTER_DEFAULTSA defaults{const_cast<char*>(datatype), nullptr, access};
    return OpenPrinterA(const_cast<char*>(printer), &handle_, &defaults) != FALSE;
  }
  void close() {
    if (handle_ != nullptr) ClosePrinter(handle_);
    handle_ = nullptr;
  }
  HANDLE get() const { return handle_; }
  HANDLE release() {
    HANDLE h = handle_;
    handle_ = nullptr;
    return h;
  }

 private:
  HANDLE handle_ = nullptr;
};

}  // namespace pallux::installers
