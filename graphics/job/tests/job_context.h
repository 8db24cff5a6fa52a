// A device context made from a sample model for the job tests: the model's printer, its default
// settings in the chosen language with the test's changes, and everything the job writes
// collected in the job file.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "graphics/core/devmode.h"
#include "graphics/core/pdev.h"
#include "graphics/core/tests/core_fixture.h"
#include "graphics/font/font_list.h"
#include "graphics/output/slots.h"
#include "graphics/output/writer.h"
#include "platform/fs/path.h"

namespace pallux::render::testing {

class JobContextTest : public CoreTest {
 protected:
  void TearDown() override {
    close();
    CoreTest::TearDown();
  }

  // A live context for the sample model in that language; edit changes the settings, editModel
  // a copy of the model (the loaded one is shared).
  void openContext(const std::string& modelName, WORD pdl,
                   const std::function<void(DevmodeFull&)>& edit = nullptr,
                   const std::function<void(ModelDesc&)>& editModel = nullptr) {
    close();
    const std::string name = "P " + modelName;
    if (printer_ == nullptr || modelName_ != modelName) {
      printer_ = addModelPrinter(name, modelName);
      model_ = load(printer_, name);
      modelName_ = modelName;
    }
    ASSERT_NE(model_, nullptr);
    DevmodeFull settings{};
    std::u16string wide(name.begin(), name.end());
    ASSERT_EQ(DevmodeFillDefaults(context(printer_, name), wide.c_str(), &settings), 1);
    settings.priv.PdlWord = pdl;
    settings.priv.NupCount = 1;
    settings.pub.dmPrintQuality = 600;
    if (edit) edit(settings);
    pdev_ = PdevAlloc();
    ASSERT_NE(pdev_, nullptr);
    if (editModel) {
      auto copy = std::make_shared<ModelDesc>(*model_);
      editModel(*copy);
      pdev_->model = copy;
    } else {
      pdev_->model = model_;
    }
    pdev_->printer = printer_;
    std::snprintf(pdev_->printerName, sizeof pdev_->printerName, "%s", name.c_str());
    ASSERT_EQ(PdevInit(pdev_, settings), 1);
    PdevLoadDeviceFonts(pdev_);
    // The page the application draws on, as the engine is told it.
    GDIINFO gdi{};
    ASSERT_TRUE(BuildGdiInfo(pdev_, &gdi));
    // Everything for the printer is collected in the job file.
    SpoolSetBroadcast(*pdev_);
  }

  void close() {
    if (pdev_ == nullptr) return;
    SpoolCloseJob(*pdev_);
    SpoolFreeBuffer(pdev_->output);
    PdevFree(pdev_);
    pdev_ = nullptr;
  }

  // The job file so far.
  std::string jobBytes() {
    EXPECT_EQ(SpoolFlush(*pdev_), 1);
    const std::string path = pdev_->output.slots[kSlotJob].path;
    if (path.empty()) return {};
    std::ifstream in(fs::toNative(path), std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
  }

  HANDLE printer_ = nullptr;
  std::string modelName_;
  std::shared_ptr<const ModelDesc> model_;
  PDEV* pdev_ = nullptr;
};

}  // namespace pallux::render::testing
