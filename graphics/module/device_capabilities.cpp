// rendcore's answer to what a printer can do, for the print dialogs of programs: the model's
// papers (each paper code once, in the order of the description file) and its paper sources
// (automatic selection, then each tray as 256 plus its number), with their names.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/core/cfgstore_api.h"
#include "graphics/core/model_desc.h"
#include "platform/base/codepage.h"
#include "platform/base/lasterror.h"
#include "platform/spooler/winspool.h"

namespace {

constexpr DWORD kFailed = 0xFFFFFFFF;
constexpr WORD kAutomaticSource = 15;
constexpr WORD kTraySourceBase = 256;

struct Entry {
  WORD code;
  std::string name;
};

std::string textOf(const char* field, std::size_t room) {
  return std::string(field, strnlen(field, room));
}

std::vector<Entry> papersOf(const pallux::render::ModelDesc& model) {
  std::vector<Entry> out;
  for (std::size_t i = 0; i < model.papers.count; ++i) {
    const auto& paper = model.papers[i];
    const auto code = static_cast<WORD>(paper.code);
    if (std::none_of(out.begin(), out.end(), [&](const Entry& e) { return e.code == code; }))
      out.push_back({code, textOf(paper.name, sizeof paper.name)});
  }
  return out;
}

std::vector<Entry> sourcesOf(const pallux::render::ModelDesc& model) {
  std::vector<Entry> out{{kAutomaticSource, "Automatic"}};
  for (std::size_t i = 0; i < model.trays.count; ++i) {
    const auto& tray = model.trays[i];
    out.push_back(
        {static_cast<WORD>(kTraySourceBase + tray.number), textOf(tray.name, sizeof tray.name)});
  }
  return out;
}

DWORD codes(const std::vector<Entry>& entries, void* output) {
  if (output != nullptr) {
    auto* out = static_cast<WORD*>(output);
    for (std::size_t i = 0; i < entries.size(); ++i) out[i] = entries[i].code;
  }
  return static_cast<DWORD>(entries.size());
}

// Each name in a room of `chars` UTF-16 characters, ended by a zero unless it fills the room.
DWORD names(const std::vector<Entry>& entries, std::size_t chars, void* output) {
  if (output != nullptr) {
    auto* out = static_cast<char16_t*>(output);
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const std::u16string wide = pallux::base::ansiToWide(entries[i].name);
      char16_t* room = out + i * chars;
      std::fill(room, room + chars, u'\0');
      std::copy_n(wide.begin(), std::min(wide.size(), chars), room);
    }
  }
  return static_cast<DWORD>(entries.size());
}

}  // namespace

// Answers DC_PAPERS, DC_PAPERNAMES, DC_BINS and DC_BINNAMES from the printer's model
// description; the settings do not change them. Anything else, or a printer without a model,
// gives 0xFFFFFFFF.
PALLUX_EXPORT DWORD WINAPI DrvDeviceCapabilities(HANDLE printer, LPWSTR deviceName, WORD capability,
                                                 void* output, DEVMODEW*) {
  using namespace pallux::render;
  if (printer == nullptr || deviceName == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return kFailed;
  }
  // cfgstore is bound for the question when no device context holds it.
  const bool wasBound = CfgStore() != nullptr;
  if (!wasBound && !CfgStoreBind(PrinterDriverFolder(printer))) return kFailed;
  const std::string name = pallux::base::wideToAnsi(deviceName);
  const std::shared_ptr<const ModelDesc> model = ModelDescGet(printer, name.c_str(), false);
  DWORD result = kFailed;
  if (model == nullptr) {
    SetLastError(ERROR_INVALID_PRINTER_NAME);
  } else {
    switch (capability) {
      case DC_PAPERS:
        result = codes(papersOf(*model), output);
        break;
      case DC_PAPERNAMES:
        result = names(papersOf(*model), CCHPAPERNAME, output);
        break;
      case DC_BINS:
        result = codes(sourcesOf(*model), output);
        break;
      case DC_BINNAMES:
        result = names(sourcesOf(*model), CCHBINNAME, output);
        break;
      default:
        SetLastError(ERROR_NOT_SUPPORTED);
        break;
    }
  }
  if (!wasBound) CfgStoreUnbind();
  return result;
}
