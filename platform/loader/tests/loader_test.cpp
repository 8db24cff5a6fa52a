// Loading modules by path and by bare name, attach and its veto, reference counts, exports and
// module file names, with the two test modules built beside the test program.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/lasterror.h"
#include "platform/fs/path.h"
#include "platform/loader/module.h"
#include "tests/support/temp_root.h"

namespace {

namespace stdfs = std::filesystem;

stdfs::path moduleFolder() {
  return pallux::testing::testBinDir() / "loader-modules";
}
std::string modulePath(const char* file) {
  return (moduleFolder() / file).string();
}

// True while the dynamic linker still has the file mapped.
bool mapped(const std::string& path) {
  void* dl = ::dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
  if (dl == nullptr) return false;
  ::dlclose(dl);
  return true;
}

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_)
      ::setenv(name_.c_str(), old_->c_str(), 1);
    else
      ::unsetenv(name_.c_str());
  }

 private:
  std::string name_;
  std::optional<std::string> old_;
};

template <typename F>
F bind(HMODULE module, const char* name) {
  return reinterpret_cast<F>(GetProcAddress(module, name));
}

class LoaderTest : public ::testing::Test {
 protected:
  pallux::testing::TempRoot root_;
};

TEST_F(LoaderTest, LoadsByNativePathAndReportsItsFile) {
  std::string path = modulePath("loadertest_fr.so");
  HMODULE module = LoadLibraryA(path.c_str());
  ASSERT_NE(module, nullptr) << GetLastError();

  char name[MAX_PATH] = {};
  DWORD length = GetModuleFileNameA(module, name, sizeof name);
  EXPECT_EQ(std::string(name), pallux::fs::toWindows(path));
  EXPECT_EQ(length, std::string(name).size());

  // Too small: cut to room - 1 characters, the room returned, 122.
  char small[6];
  SetLastError(0);
  EXPECT_EQ(GetModuleFileNameA(module, small, sizeof small), sizeof small);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(std::string(small), std::string(name).substr(0, 5));

  char16_t wide[MAX_PATH] = {};
  EXPECT_EQ(GetModuleFileNameW(module, wide, MAX_PATH), length);

  // The W form names the same module and counts another load.
  std::u16string widePath(path.begin(), path.end());
  EXPECT_EQ(LoadLibraryW(widePath.c_str()), module);
  EXPECT_TRUE(FreeLibrary(module));

  EXPECT_TRUE(FreeLibrary(module));
}

TEST_F(LoaderTest, ProgramModuleIsTheExecutable) {
  HMODULE program = GetModuleHandleA(nullptr);
  ASSERT_NE(program, nullptr);
  EXPECT_EQ(GetModuleHandleA(nullptr), program);
  char name[MAX_PATH] = {};
  ASSERT_GT(GetModuleFileNameA(nullptr, name, sizeof name), 0u);
  // Folders outside the root are on drive Z:, the native file system, so the name can be cut
  // at its last backslash like any Windows path.
  const std::string exe = stdfs::read_symlink("/proc/self/exe").string();
  std::string expected = "Z:" + exe;
  std::replace(expected.begin(), expected.end(), '/', '\\');
  EXPECT_EQ(std::string(name), expected);
  EXPECT_EQ(pallux::fs::toNative(name), stdfs::path(exe));
  // Freeing the program does nothing.
  EXPECT_TRUE(FreeLibrary(program));
  EXPECT_EQ(GetModuleHandleA(nullptr), program);
}

TEST_F(LoaderTest, BareNameIsFoundBesideTheCallingModule) {
  ScopedEnv noDriverDir("PALLUX_DRIVER_DIR", nullptr);
  // Not beside the test program, nor in a driver folder.
  SetLastError(0);
  EXPECT_EQ(LoadLibraryA("loadertest_ja.dll"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);

  HMODULE fr = LoadLibraryA(modulePath("loadertest_fr.so").c_str());
  ASSERT_NE(fr, nullptr);
  auto load = bind<HMODULE (*)(const char*)>(fr, "LoaderTestLoad");
  ASSERT_NE(load, nullptr);
  // From the module's own code the neighbour is found, whatever the case of its name.
  HMODULE ja = load("LOADERTEST_JA.DLL");
  ASSERT_NE(ja, nullptr) << GetLastError();
  EXPECT_EQ(LoadLibraryA(modulePath("loadertest_ja.so").c_str()), ja);  // same module, counted
  EXPECT_TRUE(FreeLibrary(ja));
  EXPECT_TRUE(FreeLibrary(ja));
  EXPECT_TRUE(FreeLibrary(fr));
  EXPECT_FALSE(mapped(modulePath("loadertest_ja.so")));
}

TEST_F(LoaderTest, BareNameIsFoundInTheDriverFolder) {
  ScopedEnv driverDir("PALLUX_DRIVER_DIR", moduleFolder().c_str());
  HMODULE ja = LoadLibraryA("loadertest_ja");  // no extension: ".so"
  ASSERT_NE(ja, nullptr) << GetLastError();
  EXPECT_TRUE(FreeLibrary(ja));
}

TEST_F(LoaderTest, MissingModulesFail) {
  struct Case {
    const char* name;
    DWORD error;
  };
  const Case cases[] = {
      {"no_such_module.dll", ERROR_MOD_NOT_FOUND},
      {"/no/such/folder/x.so", ERROR_MOD_NOT_FOUND},
      {"C:\\WINDOWS\\nothing.dll", ERROR_MOD_NOT_FOUND},
      {"", ERROR_INVALID_PARAMETER},
  };
  for (const auto& c : cases) {
    SetLastError(0);
    EXPECT_EQ(LoadLibraryA(c.name), nullptr) << c.name;
    EXPECT_EQ(GetLastError(), c.error) << c.name;
  }
  SetLastError(0);
  EXPECT_EQ(LoadLibraryA(nullptr), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(LoaderTest, WindowsPathOnTheRootIsLoaded) {
  // A module copied below the root's C: drive loads through its Windows path.
  stdfs::path native = pallux::fs::toNative("C:\\Drivers\\loadertest_ja.so");
  stdfs::create_directories(native.parent_path());
  stdfs::copy_file(modulePath("loadertest_ja.so"), native);
  HMODULE ja = LoadLibraryA("C:\\Drivers\\LOADERTEST_JA.DLL");
  ASSERT_NE(ja, nullptr) << GetLastError();
  char name[MAX_PATH] = {};
  GetModuleFileNameA(ja, name, sizeof name);
  EXPECT_STREQ(name, "C:\\Drivers\\loadertest_ja.so");
  EXPECT_TRUE(FreeLibrary(ja));
}

TEST_F(LoaderTest, NativeFolderWithWindowsTailLoads) {
  // Callers build "<folder of own module>\cfgstore.dll".
  std::string path = moduleFolder().string() + "\\loadertest_ja.dll";
  HMODULE ja = LoadLibraryA(path.c_str());
  ASSERT_NE(ja, nullptr) << GetLastError();
  EXPECT_TRUE(FreeLibrary(ja));
}

TEST_F(LoaderTest, AttachVetoFailsAndUnloads) {
  std::string path = modulePath("loadertest_ja.so");
  {
    ScopedEnv veto("LOADERTEST_JA_VETO", "1");
    SetLastError(0);
    EXPECT_EQ(LoadLibraryA(path.c_str()), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_DLL_INIT_FAILED);
    EXPECT_FALSE(mapped(path));
    EXPECT_EQ(GetModuleHandleA("loadertest_ja.so"), nullptr);
  }
  // Nothing of the refused load is left behind.
  HMODULE ja = LoadLibraryA(path.c_str());
  ASSERT_NE(ja, nullptr) << GetLastError();
  EXPECT_TRUE(FreeLibrary(ja));
}

TEST_F(LoaderTest, LoadsAreCountedAndTheLastReleaseDetaches) {
  std::string path = modulePath("loadertest_fr.so");
  HMODULE first = LoadLibraryA(path.c_str());
  ASSERT_NE(first, nullptr);
  HMODULE second = LoadLibraryA(path.c_str());
  EXPECT_EQ(second, first);
  auto attachCount = bind<int (*)()>(first, "LoaderTestAttachCount");
  auto watch = bind<void (*)(int*)>(first, "LoaderTestWatchDetach");
  ASSERT_NE(attachCount, nullptr);
  ASSERT_NE(watch, nullptr);
  EXPECT_EQ(attachCount(), 1);
  int detaches = 0;
  watch(&detaches);

  EXPECT_TRUE(FreeLibrary(first));
  EXPECT_EQ(detaches, 0);
  EXPECT_TRUE(mapped(path));
  EXPECT_TRUE(FreeLibrary(first));
  EXPECT_EQ(detaches, 1);
  EXPECT_FALSE(mapped(path));

  // The old handle is dead and never handed out again.
  SetLastError(0);
  EXPECT_FALSE(FreeLibrary(first));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  char name[MAX_PATH];
  EXPECT_EQ(GetModuleFileNameA(first, name, sizeof name), 0u);
  HMODULE again = LoadLibraryA(path.c_str());
  ASSERT_NE(again, nullptr);
  EXPECT_NE(again, first);
  EXPECT_TRUE(FreeLibrary(again));
}

TEST_F(LoaderTest, ConcurrentLoadsAttachOnce) {
  std::string path = modulePath("loadertest_fr.so");
  HMODULE held = LoadLibraryA(path.c_str());
  ASSERT_NE(held, nullptr);
  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 50; ++i) {
        HMODULE m = LoadLibraryA(path.c_str());
        if (m != held) ++mismatches;
        if (!FreeLibrary(m)) ++mismatches;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(mismatches.load(), 0);
  EXPECT_EQ(bind<int (*)()>(held, "LoaderTestAttachCount")(), 1);
  EXPECT_TRUE(FreeLibrary(held));
  EXPECT_FALSE(mapped(path));
}

TEST_F(LoaderTest, GetProcAddressFindsOwnAndDecoratedNamesOnly) {
  HMODULE fr = LoadLibraryA(modulePath("loadertest_fr.so").c_str());
  ASSERT_NE(fr, nullptr);
  auto sum = bind<int (*)(int, int)>(fr, "_Sum@8");
  ASSERT_NE(sum, nullptr);
  EXPECT_EQ(sum(2, 3), 5);
  EXPECT_NE(GetProcAddress(fr, "LoaderTestAttachCount"), nullptr);

  struct Case {
    HMODULE module;
    const char* name;
    DWORD error;
  };
  const Case cases[] = {
      {fr, "LoadLibraryA", ERROR_PROC_NOT_FOUND},  // a symbol of one of its dependencies
      {fr, "_Sum@12", ERROR_PROC_NOT_FOUND},
      {fr, "NoSuchFunction", ERROR_PROC_NOT_FOUND},
      {fr, reinterpret_cast<const char*>(1), ERROR_PROC_NOT_FOUND},  // ordinals are not offered
      {reinterpret_cast<HMODULE>(0x7FFFFFF0), "PalluxDllMain", ERROR_INVALID_HANDLE},
  };
  for (const auto& c : cases) {
    SetLastError(0);
    EXPECT_EQ(GetProcAddress(c.module, c.name), nullptr);
    EXPECT_EQ(GetLastError(), c.error);
  }
  EXPECT_TRUE(FreeLibrary(fr));
}

TEST_F(LoaderTest, ModuleHandlesByNameAndFromCode) {
  HMODULE fr = LoadLibraryA(modulePath("loadertest_fr.so").c_str());
  ASSERT_NE(fr, nullptr);
  EXPECT_EQ(GetModuleHandleA("LoaderTest_FR.DLL"), fr);
  EXPECT_EQ(bind<HMODULE (*)()>(fr, "LoaderTestOwnModule")(), fr);
  EXPECT_EQ(PALLUX_THIS_MODULE(), GetModuleHandleA(nullptr));
  int local = 0;
  EXPECT_EQ(pallux::loader::moduleFromAddress(&local), nullptr);  // the stack is no module
  // GetModuleHandle does not count: one release unloads.
  EXPECT_TRUE(FreeLibrary(fr));
  EXPECT_FALSE(mapped(modulePath("loadertest_fr.so")));
  SetLastError(0);
  EXPECT_EQ(GetModuleHandleA("loadertest_fr.dll"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
}

TEST_F(LoaderTest, LinkedLibrariesAttachThroughTheHelper) {
  // The test program links the platform library; it has no attach function.
  HMODULE platform = pallux::loader::attachLinkedModule("libpallux-platform.so");
  ASSERT_NE(platform, nullptr);
  EXPECT_EQ(GetModuleHandleA("libpallux-platform.so"), platform);
  // Linked libraries stay mapped whatever FreeLibrary is called.
  EXPECT_TRUE(FreeLibrary(platform));
  EXPECT_EQ(GetModuleHandleA("libpallux-platform.so"), platform);
  SetLastError(0);
  EXPECT_EQ(pallux::loader::attachLinkedModule("snmpstat.so"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
}

}  // namespace
