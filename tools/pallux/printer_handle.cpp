/*
 * Turns a printer name typed by the user into an open spooler handle with a single owner: the name
 * is converted to ANSI, opened, and handed to the caller's PrinterHandle only on success.
 */
#include "tools/pallux/printer_handle.h"

#include "platform/base/lasterror.h"
#include "platform/spooler/winspool.h"
#include "tools/pallux/errors.h"
#include "tools/pallux/text.h"

namespace pallux::tool {

// Closes the handle held before taking the new one, so passing the handle already held would leave
// a closed one stored.
void PrinterHandle::reset(HANDLE handle) {
  if (handle_ != nullptr) ClosePrinter(handle_);
  handle_ = handle;
}

HANDLE PrinterHandle::release() {
  HANDLE handle = handle_;
  handle_ = nullptr;
  return handle;
}

Outcome ansiArgument(std::string_view text, std::string_view what, std::string& ansi) {
  auto converted = toAnsi(text);
  if (!converted)
    return Outcome::failure(std::string(what) + " \"" + std::string(text) +
                            "\" has characters the ANSI code page cannot hold");
  // Written only on success; a failed conversion leaves the caller's string as it was.
  ansi = std::move(*converted);
  return Outcome::ok();
}

Outcome openPrinter(std::string_view shown, ACCESS_MASK access, PrinterHandle& printer) {
  std::string name;
  if (Outcome bad = ansiArgument(shown, "printer name", name); !bad.succeeded()) return bad;
  PRINTER_DEFAULTSA defaults{nullptr, nullptr, access};
  HANDLE handle = nullptr;
  if (name.empty() || !OpenPrinterA(name.data(), &handle, &defaults)) {
    // An empty name skips OpenPrinterA, so GetLastError would hold some earlier call's error; the
    // code is set here and gives the same "not found" message.
    DWORD error = name.empty() ? ERROR_INVALID_PRINTER_NAME : GetLastError();
    if (error == ERROR_INVALID_PRINTER_NAME)
      return Outcome::failure("printer \"" + std::string(shown) + "\" not found");
    return Outcome::failure("cannot open printer \"" + std::string(shown) +
                            "\": " + errorText(error));
  }
  // Reached only after a successful open, so on failure a printer the caller already held stays
  // open.
  printer.reset(handle);
  return Outcome::ok();
}

}  // namespace pallux::tool
