// What the monitor reads of the printer's description file through cfgstore: the model
// information of [General] and the fitted installable options of "InstallableOptions/1". Each
// call reads the file again (the description can change while the monitor runs).
#pragma once

#include <cstdint>
#include <utility>

#include "monitor/src/settings_library.h"
#include "platform/framework/cstring.h"

namespace pallux::monitor {

struct SWG_ModelInfo {
  CString modelName;
  CString company;
  CString webSite;
  std::int32_t modelId = 0;
};

class SWG_PrinterFacts {
 public:
  SWG_PrinterFacts(const SWG_SettingsLibrary* settings, CString printer)
      : settings_(settings), printer_(std::move(printer)) {}

  const CString& printerName() const { return printer_; }
  const SWG_SettingsLibrary* settings() const { return settings_; }
  // Empty texts and model 0 when the printer or its description cannot be read.
  SWG_ModelInfo ReadModelInfo() const;
  std::int32_t ModelNumber() const { return ReadModelInfo().modelId; }
  // The key named by the decimal number exists in "InstallableOptions/1".
  bool IsInstallableOptionFitted(int option) const;

 private:
  const SWG_SettingsLibrary* settings_;
  CString printer_;
};

}  // namespace pallux::monitor
