// A fresh folder per test, scripts and data files written into it, and the compiler run on them.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/loader/resource_directory.h"
#include "tests/support/temp_root.h"
#include "tools/rc/rc_compiler.h"

namespace pallux::rc::testing {

class RcFixture : public ::testing::Test {
 protected:
  std::filesystem::path write(const std::string& name, const std::string& text) {
    std::filesystem::path path = root_.path() / name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  CompileResult compile(const std::string& text) {
    return compileFile(write("test.rc", text), {root_.path() / "inc"});
  }

  // Compiles and reads the directory back; fails the test on a compile error.
  std::optional<pallux::loader::ResourceDirectory> compileOk(const std::string& text) {
    result_ = compile(text);
    EXPECT_TRUE(result_.ok) << result_.error;
    if (!result_.ok) return std::nullopt;
    return pallux::loader::ResourceDirectory::parse(result_.blob, nullptr);
  }

  // The error after "<folder>/test.rc:", or the whole result when it succeeded.
  std::string errorOf(const std::string& text) {
    auto result = compile(text);
    if (result.ok) return "<compiled>";
    std::string prefix = (root_.path() / "test.rc").string() + ":";
    if (result.error.compare(0, prefix.size(), prefix) != 0) return result.error;
    return result.error.substr(prefix.size());
  }

  pallux::testing::TempRoot root_;
  CompileResult result_;
};

}  // namespace pallux::rc::testing
