// A fresh, empty root folder for one test: the platform's Windows drive, registry and spooler
// all live below it and vanish with it.
#pragma once

#include <filesystem>

namespace pallux::testing {

class TempRoot {
 public:
  TempRoot();
  ~TempRoot();
  TempRoot(const TempRoot&) = delete;
  TempRoot& operator=(const TempRoot&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  std::filesystem::path previous_;
};

// The folder holding the built deliverables (cfgstore.so, ...), for tests that load them.
std::filesystem::path driverDir();
// The folder holding the built test programs and helper executables.
std::filesystem::path testBinDir();

}  // namespace pallux::testing
