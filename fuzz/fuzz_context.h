// A device context for the driver's fuzz targets: the built-in defaults of a printer model (no
// description file, no spooler), the job collected in the broadcast job file of a root folder of
// its own, and one job started per input.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "graphics/core/devmode.h"
#include "graphics/core/model_desc.h"
#include "graphics/core/pdev.h"
#include "graphics/core/phd_load.h"
#include "graphics/font/font_list.h"
#include "graphics/job/job_flow.h"
#include "graphics/output/slots.h"
#include "graphics/output/writer.h"
#include "platform/fs/root.h"

namespace pallux::fuzz {

// Sets up the root folder once per process.
inline void UseFuzzRoot() {
  static const bool done = [] {
    std::string tmpl = (std::filesystem::temp_directory_path() / "pallux-fuzz-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) != nullptr) pallux::fs::setRoot(tmpl);
    return true;
  }();
  (void)done;
}

inline std::shared_ptr<const render::ModelDesc> DefaultModel() {
  static const std::shared_ptr<const render::ModelDesc> model = [] {
    auto m = std::make_shared<render::ModelDesc>();
    render::ModelDescFillDefaults(*m, render::kAllParts);
    return m;
  }();
  return model;
}

// A started job in the language; null when it could not be made.
class FuzzContext {
 public:
  explicit FuzzContext(WORD pdl, bool passThrough = false) {
    UseFuzzRoot();
    render::DevmodeContext ctx{nullptr, DefaultModel(), nullptr};
    render::DevmodeFull settings{};
    if (render::DevmodeFillDefaults(ctx, u"Fuzz", &settings) != 1) return;
    settings.priv.PdlWord = pdl;
    settings.priv.NupCount = 1;
    settings.pub.dmPrintQuality = 600;
    pdev_ = render::PdevAlloc();
    if (pdev_ == nullptr) return;
    pdev_->model = DefaultModel();
    if (render::PdevInit(pdev_, settings) != 1) return;
    render::PdevLoadDeviceFonts(pdev_);
    pdev_->passThrough.AllowPostScriptPassThrough = passThrough ? 1 : 0;
    render::SpoolSetBroadcast(*pdev_);
    started_ = render::JobStart(pdev_, u"fuzz") == 1;
    surface_.dhpdev = reinterpret_cast<DHPDEV>(pdev_);
  }
  ~FuzzContext() {
    if (pdev_ == nullptr) return;
    if (started_) render::JobEnd(pdev_);
    render::SpoolCloseJob(*pdev_);
    render::PdevReleaseJobState(pdev_, true);
    render::PdevFree(pdev_);
  }
  FuzzContext(const FuzzContext&) = delete;
  FuzzContext& operator=(const FuzzContext&) = delete;

  bool ready() const { return started_; }
  render::PDEV* pdev() { return pdev_; }
  SURFOBJ* surface() { return &surface_; }

 private:
  render::PDEV* pdev_ = nullptr;
  SURFOBJ surface_{};
  bool started_ = false;
};

}  // namespace pallux::fuzz
