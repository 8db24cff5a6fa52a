// Test fixture of rendcore's core: a fresh root, cfgstore bound from the driver folder, and
// printers registered with a sample model (or a description file written by the test) as their
// driver data file.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "graphics/core/devmode.h"
#include "graphics/core/model_desc.h"
#include "platform/base/wintypes.h"
#include "tests/support/temp_root.h"

namespace pallux::render::testing {

std::string modelPath(const std::string& modelName);

class CoreTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Registers a printer whose driver data file is the given description file (a native path).
  HANDLE addPrinter(const std::string& name, const std::string& phdPath);
  HANDLE addModelPrinter(const std::string& name, const std::string& modelName) {
    return addPrinter(name, modelPath(modelName));
  }
  // Writes a description file into the root and registers a printer with it.
  HANDLE addPrinterWithText(const std::string& name, const std::string& phdText);

  void setDword(HANDLE printer, const std::string& section, const std::string& key, DWORD value);
  void setString(HANDLE printer, const std::string& section, const std::string& key,
                 const std::string& value);
  void deleteValue(HANDLE printer, const std::string& section, const std::string& key);

  // A freshly loaded description (every part, every feature, filter mode 1, defaults).
  std::shared_ptr<const ModelDesc> load(HANDLE printer, const std::string& name);

  DevmodeContext context(HANDLE printer, const std::string& name);

  // The folder the driver file of the test printers lies in (a folder of the root).
  std::string driverFolder() const { return driverFolder_; }

 private:
  std::unique_ptr<pallux::testing::TempRoot> root_;
  std::string driverFolder_;
  int files_ = 0;
};

}  // namespace pallux::render::testing
