/*
 * Holds the single session object that callers share by reference, and looks up a printer's model
 * number through a short-lived printer handle.
 */
#include "installers/common/session.h"

#include "installers/common/binding.h"
#include "installers/common/text.h"
#include "platform/spooler/winspool.h"

namespace pallux::installers {

Session& CurrentSession() {
  static Session session;
  return session;
}

int ReadModelNumber(const char* printer) {
  if (printer == nullptr || !CfgBound()) return 0;
  HANDLE handle = nullptr;
  PRINTER_DEFAULTSA use{nullptr, nullptr, PRINTER_ACCESS_USE};
  if (!OpenPrinterA(const_cast<char*>(printer), &handle, &use)) return 0;
  char text[16] = {};
  DWORD size = sizeof text;
  int model = 0;
  if (Cfg().GetString(handle, DB_STORE_PHD, "General", "ModelID", text, &size) == ERROR_SUCCESS) {
    // Ends the text inside the 16-byte buffer whatever the call wrote, since ParseInt reads on to
    // the first character that is not a digit.
    text[sizeof text - 1] = '\0';
    model = ParseInt(text);
  }
  // Reached whether or not the value was read, so the handle is closed on both paths.
  ClosePrinter(handle);
  return model;
}

}  // namespace pallux::installers
