// A device context made by the test for the job header and trailer: a model description built in
// code, the settings set by each test, and everything written collected in the broadcast job
// file (slot 0 of a broadcast job goes there) so that the bytes can be read back.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "graphics/core/pdev.h"
#include "graphics/output/broadcast.h"
#include "graphics/output/slots.h"
#include "graphics/output/writer.h"
#include "graphics/pjl/pjl_job_attr.h"
#include "platform/fs/path.h"
#include "tests/support/temp_root.h"

namespace pallux::render::testing {

inline TrayRecord makeTray(std::int16_t number, const char* name, std::int32_t autoSelect = 1,
                           std::int16_t sides = -2) {
  TrayRecord tray;
  tray.number = number;
  std::snprintf(tray.name, sizeof tray.name, "%s", name);
  tray.enabled = autoSelect;
  tray.value6 = sides;
  return tray;
}

class JobTest : public ::testing::Test {
 protected:
  void SetUp() override {
    model_ = std::make_shared<ModelDesc>();
    model_->trays.push(makeTray(1, "Tray 1"));
    model_->trays.push(makeTray(2, "Tray 2"));
    pdev_ = std::make_unique<PDEV>();
    pdev_->model = model_;
    DevmodePrivate& p = pdev_->settings.priv;
    p.PdlWord = kPdlWordPs;
    p.OutputMode = kOutputModeNormal;
    p.PjlFirstPage = 1;
    p.PjlLastPage = 5;
    setDocumentName("Report");
    pdev_->settings.pub.dmPrintQuality = 600;
    pdev_->settings.pub.dmDefaultSource = 15;
    ASSERT_EQ(SpoolAllocBuffer(pdev_->output), 1);
    SpoolStartJob(*pdev_);
    SpoolSetBroadcast(*pdev_);
  }
  void TearDown() override {
    SpoolCloseJob(*pdev_);
    SpoolFreeBuffer(pdev_->output);
  }

  void setDocumentName(const char* name) {
    std::snprintf(pdev_->settings.priv.DocumentName, sizeof pdev_->settings.priv.DocumentName, "%s",
                  name);
  }
  // The model may be changed by the test before the first write.
  ModelDesc& model() { return *model_; }
  DevmodePrivate& priv() { return pdev_->settings.priv; }

  // Everything written so far (and not taken before).
  std::string written() {
    EXPECT_EQ(SpoolFlush(*pdev_), 1);
    const std::string path = pdev_->output.slots[kSlotJob].path;
    if (path.empty()) return {};
    std::ifstream in(fs::toNative(path), std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    std::string text = all.str();
    std::string fresh = text.substr(taken_);
    taken_ = text.size();
    return fresh;
  }
  std::string attrLine() { return PjlJobAttrLine(pdev_->JobAttributes()); }

  pallux::testing::TempRoot root_;
  std::shared_ptr<ModelDesc> model_;
  std::unique_ptr<PDEV> pdev_;
  std::size_t taken_ = 0;
};

// The first differing offset and a hex dump of both around it.
inline std::string byteDiff(const std::string& want, const std::string& got) {
  std::size_t at = 0;
  while (at < want.size() && at < got.size() && want[at] == got[at]) ++at;
  if (at == want.size() && at == got.size()) return {};
  auto dump = [at](const std::string& s) {
    std::string out;
    const std::size_t from = at > 16 ? at - 16 : 0;
    for (std::size_t i = from; i < s.size() && i < at + 32; ++i) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%02X ", static_cast<unsigned char>(s[i]));
      out += hex;
    }
    return out;
  };
  return "first difference at offset " + std::to_string(at) + "\n want: " + dump(want) +
         "\n got:  " + dump(got);
}

#define EXPECT_BYTES(want, got) EXPECT_EQ(::pallux::render::testing::byteDiff((want), (got)), "")

}  // namespace pallux::render::testing
