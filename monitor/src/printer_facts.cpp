/*
 * Reads facts about a printer from its settings through the settings library. Each query opens the
 * printer, asks for its keys and closes the printer again when the helper object leaves scope.
 * Without a library or a printer that opens, queries return empty defaults or false.
 */
#include "monitor/src/printer_facts.h"

#include <cstdlib>
#include <string>

#include "platform/spooler/winspool.h"

namespace pallux::monitor {
namespace {

// The printer opened for reading, closed with the object.
class OpenedPrinter {
 public:
  explicit OpenedPrinter(const CString& name) {
    // OpenPrinterA takes a pointer to writable text, hence the local copy; an empty name is turned
    // away before the call.
    std::string n(name);
    if (n.empty() || !OpenPrinterA(n.data(), &handle_, nullptr)) handle_ = nullptr;
  }
  ~OpenedPrinter() {
    if (handle_ != nullptr) ClosePrinter(handle_);
  }
  // A copy would close the same handle a second time.
  OpenedPrinter(const OpenedPrinter&) = delete;
  OpenedPrinter& operator=(const OpenedPrinter&) = delete;
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_ = nullptr;
};

// A text of at most 99 characters from [General]; empty when missing.
CString readGeneral(const SWG_SettingsLibrary& db, HANDLE printer, const char* key) {
  char text[100] = {};
  DWORD size = sizeof text;
  if (db.GetString(printer, DB_STORE_PHD, "General", key, text, &size) != 0) return CString();
  // The last byte is forced to zero so that the text ends inside the buffer whatever was written
  // to it.
  text[sizeof text - 1] = '\0';
  return CString(text);
}

}  // namespace

SWG_ModelInfo SWG_PrinterFacts::ReadModelInfo() const {
  SWG_ModelInfo info;
  if (settings_ == nullptr) return info;
  OpenedPrinter printer(printer_);
  if (printer.get() == nullptr) return info;
  info.modelName = readGeneral(*settings_, printer.get(), "ModelName");
  info.company = readGeneral(*settings_, printer.get(), "Company");
  info.webSite = readGeneral(*settings_, printer.get(), "WebSite");
  CString id = readGeneral(*settings_, printer.get(), "ModelID");
  // A missing or non-numeric id gives 0, the same as an unknown model.
  info.modelId = static_cast<std::int32_t>(std::strtol(id, nullptr, 10));
  return info;
}

bool SWG_PrinterFacts::IsInstallableOptionFitted(int option) const {
  if (settings_ == nullptr) return false;
  OpenedPrinter printer(printer_);
  if (printer.get() == nullptr) return false;
  char text[260] = {};
  DWORD size = sizeof text;
  // Only the return code counts: 0 means the key was found, and the text read is ignored.
  return settings_->GetString(printer.get(), DB_STORE_PHD, "InstallableOptions/1",
                              std::to_string(option).c_str(), text, &size) == 0;
}

}  // namespace pallux::monitor
