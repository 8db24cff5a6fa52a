// The values the driver's installation writes on a new printer: without them the tab-sheet
// program refuses to print and the gamma editor names its values for no language.
#include "tools/pallux/printer_defaults.h"

#include <cstddef>
#include <memory>

#include "graphics/core/cfgstore_api.h"
#include "graphics/core/devmode.h"
#include "graphics/core/model_desc.h"
#include "platform/base/codepage.h"
#include "platform/base/lasterror.h"
#include "platform/loader/module.h"
#include "platform/spooler/winspool.h"
#include "tools/pallux/errors.h"

namespace pallux::tool {
namespace {

DWORD setDword(HANDLE printer, const char* name, DWORD value) {
  std::string copy = name;
  return SetPrinterDataA(printer, copy.data(), REG_DWORD, reinterpret_cast<BYTE*>(&value),
                         sizeof value);
}

// The driver's version as it stamps its own records; 0 (which the driver reads as its own)
// when its library cannot be loaded here.
WORD driverVersion(const std::filesystem::path& driverDir) {
  HMODULE module = LoadLibraryA((driverDir / "rendcore.so").c_str());
  if (module == nullptr) return 0;
  const WORD version = render::DriverVersionOf(module);
  FreeLibrary(module);
  return version;
}

}  // namespace

namespace {

// The driver's default device settings for the printer's model, stored as the printer's own.
Outcome storeDefaultSettings(HANDLE printer, const std::string& nameAnsi,
                             const std::shared_ptr<const render::ModelDesc>& model,
                             const std::filesystem::path& driverDir) {
  auto settings = std::make_unique<render::DevmodeFull>();
  const std::u16string wide = base::ansiToWide(nameAnsi);
  render::DevmodeContext ctx{printer, model, nullptr};
  if (!render::DevmodeFillDefaults(ctx, wide.c_str(), settings.get()))
    return Outcome::failure("the driver cannot make the printer's default settings");
  settings->pub.dmDriverVersion = driverVersion(driverDir);
  PRINTER_INFO_8W global{&settings->pub};
  if (!SetPrinterW(printer, 8, reinterpret_cast<BYTE*>(&global), 0))
    return Outcome::failure("cannot store the printer's default settings: " +
                            errorText(GetLastError()));
  return Outcome::ok();
}

}  // namespace

Outcome storeDriverDefaults(HANDLE printer, const std::string& nameAnsi,
                            const std::filesystem::path& driverDir) {
  if (!render::CfgStoreBind(driverDir.string()))
    return Outcome::failure("cannot load cfgstore.so from " + driverDir.string());
  // A new printer has no language of its own yet: the model description gives the driver's
  // choice from the languages the model prints.
  const auto model = render::ModelDescGet(printer, nameAnsi.c_str(), true);
  if (!model) return Outcome::failure("the driver cannot read the printer's model description");
  if (DWORD error = setDword(printer, "LogicalPrinter_PDL", model->selectedPdl);
      error != ERROR_SUCCESS)
    return Outcome::failure("cannot write the printer's language: " + errorText(error));
  if (Outcome bad = storeDefaultSettings(printer, nameAnsi, model, driverDir); !bad.succeeded())
    return bad;
  if (DWORD error =
          setDword(printer, "_nMarginType", offsetof(render::DevmodePrivate, nMarginType));
      error != ERROR_SUCCESS)
    return Outcome::failure("cannot write the printer's margin type offset: " + errorText(error));
  return Outcome::ok();
}

Outcome followPrinterLanguage(HANDLE printer, const std::string& nameAnsi) {
  const std::string folder = render::PrinterDriverFolder(printer);
  if (folder.empty() || !render::CfgStoreBind(folder))
    return Outcome::failure("cannot load the settings library of the printer's driver");
  const auto model = render::ModelDescGet(printer, nameAnsi.c_str(), true);
  if (!model) return Outcome::failure("the driver cannot read the printer's model description");
  return storeDefaultSettings(printer, nameAnsi, model, folder);
}

}  // namespace pallux::tool
