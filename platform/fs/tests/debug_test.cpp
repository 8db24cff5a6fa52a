/*
 * Checks where debug output goes: to a sink when one is set, otherwise to the place
 * PALLUX_DEBUG_OUTPUT names, if any. The sink and the variable are process-wide, so each test puts
 * them back at its end.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/fs/debug.h"
#include "tests/support/temp_root.h"

namespace {

TEST(DebugOutput, SinkCapturesBothForms) {
  std::vector<std::string> seen;
  pallux::fs::setDebugSink([&](std::string_view text) { seen.emplace_back(text); });
  OutputDebugStringA("DBSetupFolder, CreateFile x\n");
  OutputDebugStringW(u"caf\u00E9");
  // A null text must not reach the sink: three calls, two entries.
  OutputDebugStringA(nullptr);
  pallux::fs::setDebugSink({});
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], "DBSetupFolder, CreateFile x\n");
  // The wide text arrives as ANSI, with U+00E9 as the single byte E9.
  EXPECT_EQ(seen[1], "caf\xE9");
}

// Without a sink the texts reach nobody unless PALLUX_DEBUG_OUTPUT asks for them.
TEST(DebugOutput, DefaultIsSilentUnlessTheEnvironmentAsks) {
  pallux::testing::TempRoot root;
  // A log that was never created reads as an empty string, which is what the silent cases expect.
  const auto readLog = [&] {
    std::ifstream in(root.path() / "debug.log", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  };
  struct Case {
    const char* setting;  // nullptr: unset
    std::string onStderr;
    std::string inLog;
  };
  const Case cases[] = {
      {nullptr, "", ""},
      {"", "", ""},
      {"something", "", ""},
      {"stderr", "SNMP DLLMain\r\n", ""},
      {"log", "", "SNMP DLLMain\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting == nullptr ? "(unset)" : c.setting);
    // Removes the previous case's log, since output could otherwise be credited to the wrong
    // setting.
    std::filesystem::remove(root.path() / "debug.log");
    if (c.setting == nullptr)
      unsetenv("PALLUX_DEBUG_OUTPUT");
    else
      setenv("PALLUX_DEBUG_OUTPUT", c.setting, 1);
    ::testing::internal::CaptureStderr();
    OutputDebugStringA("SNMP DLLMain\r\n");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.onStderr);
    EXPECT_EQ(readLog(), c.inLog);
  }
  unsetenv("PALLUX_DEBUG_OUTPUT");
}

}  // namespace
