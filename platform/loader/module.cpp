/*
 * Puts Windows-style module handles on top of dlopen. A load resolves the name to a file, checks
 * its ELF headers, opens it, records it with registerModule and runs its attach function;
 * FreeLibrary undoes this in reverse when the count reaches zero. Two indexes in LoaderState must
 * stay in step: the handle table, which owns the Module records, and byLinkMap, which leads from
 * the linker's own object to the handle. Modules that were mapped without LoadLibrary are recorded
 * the first time a name or address lookup meets them. Registration, attach and release run under
 * the loader lock.
 */
#include "platform/loader/module.h"

#include <dlfcn.h>
#include <link.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>

#include "platform/base/codepage.h"
#include "platform/fs/debug.h"
#include "platform/base/handle_table.h"
#include "platform/base/lasterror.h"
#include "platform/base/strings.h"
#include "platform/fs/path.h"
#include "platform/loader/elf_section.h"
#include "platform/loader/module_table.h"

namespace pallux::loader {
namespace {

namespace stdfs = std::filesystem;

constexpr char kExportTableName[] = "PalluxExportTable";

// One loader lock, held across dlopen, attach and detach as Windows holds its loader lock: an
// attach function may load further modules on the same thread, and another thread never sees
// a module whose attach has not finished.
struct LoaderState {
  std::recursive_mutex lock;
  base::HandleTable<Module> table{0x10000001u};
  // Opening the same library twice yields the same link_map, so this key shows whether a module
  // already has a handle.
  std::unordered_map<const void*, std::uint32_t> byLinkMap;
  // Zero until programModule has registered the program.
  std::uint32_t program = 0;
};

LoaderState& state() {
  // Never destroyed: modules may still be released from other libraries' exit code.
  static auto* s = new LoaderState;
  return *s;
}

const link_map* linkMapOf(void* dl) {
  link_map* lm = nullptr;
  if (dl == nullptr || ::dlinfo(dl, RTLD_DI_LINKMAP, &lm) != 0) return nullptr;
  return lm;
}

// Finds the mapped object that contains an address. dladdr1 insists on filling info, but only the
// link_map is used.
const link_map* linkMapAt(const void* address) {
  Dl_info info;
  void* lm = nullptr;
  if (address == nullptr || ::dladdr1(address, &info, &lm, RTLD_DL_LINKMAP) == 0) return nullptr;
  return static_cast<const link_map*>(lm);
}

// Gives an empty path if the link cannot be read.
stdfs::path programPath() {
  std::error_code ec;
  return stdfs::read_symlink("/proc/self/exe", ec);
}

stdfs::path canonicalOrSame(const stdfs::path& path) {
  std::error_code ec;
  auto canonical = stdfs::weakly_canonical(path, ec);
  return ec ? path : canonical;
}

// A symbol of the module itself: dlsym also searches the module's dependencies, which must not
// lend it their attach function or exports.
void* ownSymbol(const Module& module, const char* name) {
  if (module.dl == nullptr) return nullptr;
  void* symbol = ::dlsym(module.dl, name);
  if (symbol == nullptr) return nullptr;
  return linkMapAt(symbol) == module.linkMap ? symbol : nullptr;
}

bool endsWithNoCase(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() &&
         base::equalsNoCase(text.substr(text.size() - tail.size()), tail);
}

// The file names a module name may stand for: "X.dll" is "X.so"; a name without an extension
// is first "X.so", then "X" as it is (programs have no extension); "X." is X without one.
std::vector<std::string> moduleFileNames(std::string_view name) {
  // The stem keeps its case: "CFGSTORE.DLL" becomes "CFGSTORE.so", and findInFolder deals with the
  // case later. A name with another extension, such as "cfgstore.so", is used as it stands.
  std::string file(name);
  if (endsWithNoCase(file, ".dll")) return {file.substr(0, file.size() - 4) + ".so"};
  if (!file.empty() && file.back() == '.') {
    file.pop_back();
    return {file};
  }
  if (file.find('.') == std::string::npos) return {file + ".so", file};
  return {file};
}

// Lookups among mapped modules use only the first candidate, so "cfgstore" is compared as
// "cfgstore.so".
std::string moduleFileName(std::string_view name) {
  return moduleFileNames(name).front();
}

bool isRegularFile(const stdfs::path& path) {
  std::error_code ec;
  return stdfs::is_regular_file(path, ec);
}

// The file in folder, its name compared without regard to case as Windows does.
stdfs::path findInFolder(const stdfs::path& folder, const std::string& file) {
  // Joining an empty folder with a file name would give a relative path, and so a search of the
  // current directory.
  if (folder.empty()) return {};
  // The exact spelling wins and spares the directory scan. Among files that differ from the name
  // only in case, the first one the directory lists is taken, and that order is unspecified.
  if (isRegularFile(folder / file)) return folder / file;
  std::error_code ec;
  for (stdfs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (base::equalsNoCase(it->path().filename().string(), file) && isRegularFile(it->path()))
      return it->path();
  }
  return {};
}

// The linker gives the main program an empty name, so its folder comes from /proc/self/exe. An
// address in no mapped object is treated the same way.
stdfs::path folderOf(const void* callerAddress) {
  const link_map* lm = linkMapAt(callerAddress);
  if (lm == nullptr || lm->l_name == nullptr || lm->l_name[0] == '\0')
    return programPath().parent_path();
  return stdfs::path(lm->l_name).parent_path();
}

void reportLoadFailure(const stdfs::path& file) {
  // dlerror describes the latest failure and clears it, so it is read before any other dl call can
  // replace the message.
  const char* why = ::dlerror();
  std::string text = "LoadLibrary: " + file.string() + ": " + (why ? why : "cannot load") + "\n";
  OutputDebugStringA(text.c_str());
}

// The record takes over the dlopen reference in dl and starts with a count of 1 for the caller.
// The caller holds the loader lock.
std::shared_ptr<Module> registerModule(LoaderState& s, void* dl, const link_map* lm,
                                       stdfs::path path, bool pinned) {
  auto module = std::make_shared<Module>();
  module->dl = dl;
  module->linkMap = lm;
  module->loadBias = lm ? lm->l_addr : 0;
  module->path = std::move(path);
  module->pinned = pinned;
  module->refCount = 1;
  // ownSymbol reads dl and linkMap, so both must be set before these two lookups.
  module->dllMain = reinterpret_cast<PalluxDllMainProc>(ownSymbol(*module, PALLUX_DLLMAIN_NAME));
  module->exports = static_cast<const PalluxExportEntry*>(ownSymbol(*module, kExportTableName));
  module->handle = s.table.add(module);
  s.byLinkMap[lm] = module->handle;
  return module;
}

// Registers the program on first use and returns the same record afterwards. It is pinned, so
// FreeLibrary never closes it. The caller holds the loader lock.
std::shared_ptr<Module> programModule(LoaderState& s) {
  if (s.program != 0) return s.table.get(s.program);
  void* dl = ::dlopen(nullptr, RTLD_NOW);
  auto module = registerModule(s, dl, linkMapOf(dl), programPath(), true);
  module->isProgram = true;
  s.program = module->handle;
  return module;
}

// A module the process has mapped without LoadLibrary (linked at build time, or the caller of
// callerModule): it gets a handle and stays mapped for good.
std::shared_ptr<Module> mappedModule(LoaderState& s, const link_map* lm) {
  if (lm == nullptr) return nullptr;
  if (auto it = s.byLinkMap.find(lm); it != s.byLinkMap.end()) return s.table.get(it->second);
  if (lm->l_name == nullptr || lm->l_name[0] == '\0') return programModule(s);
  // RTLD_NOLOAD only takes a reference to an object that is already mapped and gives null
  // otherwise. The record keeps that reference, and being pinned it never gives it back.
  void* dl = ::dlopen(lm->l_name, RTLD_LAZY | RTLD_NOLOAD);
  if (dl == nullptr) return nullptr;
  return registerModule(s, dl, lm, canonicalOrSame(lm->l_name), true);
}

// A module of the process found by its file name, or by its path when the name has a folder.
const link_map* mappedByName(LoaderState& s, const char* name) {
  std::string_view text(name);
  bool hasFolder = text.find_first_of("/\\") != std::string_view::npos;
  std::string file = moduleFileName(hasFolder ? text.substr(text.find_last_of("/\\") + 1) : text);
  stdfs::path wanted;
  // A path is compared in canonical form, so that symbolic links and ".." do not hide a match. An
  // empty wanted matches nothing.
  if (hasFolder) wanted = canonicalOrSame(resolveModuleFile(name, nullptr));
  // Any entry leads to the whole list: the walk goes back to the head first, then forward over
  // every mapped object. Entries without a name, such as the program's own, are passed over.
  const link_map* lm = static_cast<const link_map*>(programModule(s)->linkMap);
  while (lm != nullptr && lm->l_prev != nullptr) lm = lm->l_prev;
  for (; lm != nullptr; lm = lm->l_next) {
    if (lm->l_name == nullptr || lm->l_name[0] == '\0') continue;
    stdfs::path path(lm->l_name);
    if (hasFolder ? (!wanted.empty() && canonicalOrSame(path) == wanted)
                  : base::equalsNoCase(path.filename().string(), file))
      return lm;
  }
  return nullptr;
}

// Once an attach has succeeded, further calls do nothing. An exception counts as a refusal. A
// module without an attach function succeeds but stays unattached, so FreeLibrary has no detach to
// call.
bool callAttach(Module& module) {
  if (module.dllMain == nullptr || module.attached) return true;
  BOOL ok = FALSE;
  try {
    ok = module.dllMain(toHandle(module.handle), DLL_PROCESS_ATTACH, nullptr);
  } catch (...) {
    ok = FALSE;
  }
  module.attached = ok != FALSE;
  return module.attached;
}

HMODULE loadLibrary(const char* name, const void* caller) {
  if (name == nullptr || *name == '\0') {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  stdfs::path file = resolveModuleFile(name, caller);
  if (file.empty()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  // The dynamic linker maps what the program headers name without looking further: a cut or
  // damaged file would fault later, so it is checked first.
  switch (checkElfModule(file)) {
    case ElfResult::kOk:
      break;
    case ElfResult::kFileNotFound:
      SetLastError(ERROR_MOD_NOT_FOUND);
      return nullptr;
    default:
      SetLastError(ERROR_BAD_EXE_FORMAT);
      return nullptr;
  }
  auto& s = state();
  std::lock_guard lock(s.lock);
  void* dl = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (dl == nullptr) {
    // Typically a dependency that is missing or lacks a symbol.
    reportLoadFailure(file);
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  const link_map* lm = linkMapOf(dl);
  // The module may have come from an earlier load or from mappedModule. In the second case it is
  // pinned with a count of 1 and perhaps not attached yet, so its attach runs here and the count
  // becomes 2.
  if (auto it = s.byLinkMap.find(lm); it != s.byLinkMap.end()) {
    ::dlclose(dl);  // the module keeps the reference it took on its first load
    auto module = s.table.get(it->second);
    ++module->refCount;
    if (!callAttach(*module)) {
      --module->refCount;
      SetLastError(ERROR_DLL_INIT_FAILED);
      return nullptr;
    }
    return toHandle(module->handle);
  }
  // The module is recorded before its attach runs, so an attach function that calls
  // moduleFromAddress finds this record instead of creating a second, pinned one.
  auto module = registerModule(s, dl, lm, canonicalOrSame(file), false);
  if (!callAttach(*module)) {
    // Both indexes drop the module before dlclose, because the linker may reuse the link_map's
    // address for the next library, which would then be taken for this one.
    s.table.remove(module->handle);
    s.byLinkMap.erase(lm);
    ::dlclose(dl);
    module->dl = nullptr;
    SetLastError(ERROR_DLL_INIT_FAILED);
    return nullptr;
  }
  return toHandle(module->handle);
}

// Room for the terminator counts: an 8-character text needs size 9 and returns 8. With size 5, the
// first 4 characters and a terminator are written and 5 is returned. Size 0 writes nothing.
DWORD copyOut(const std::string& text, char* out, DWORD size) {
  if (size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (text.size() < size) {
    std::memcpy(out, text.c_str(), text.size() + 1);
    return static_cast<DWORD>(text.size());
  }
  std::memcpy(out, text.data(), size - 1);
  out[size - 1] = '\0';
  SetLastError(ERROR_INSUFFICIENT_BUFFER);
  return size;
}

}  // namespace

// A null handle may register the program on first use, hence the lock; it is recursive, so callers
// may already hold it. fromHandle gives 0 for values wider than 32 bits, which are unknown
// handles.
std::shared_ptr<Module> findModule(HMODULE handle) {
  auto& s = state();
  if (handle == nullptr) {
    std::lock_guard lock(s.lock);
    return programModule(s);
  }
  std::uint32_t value = fromHandle(handle);
  return value == 0 ? nullptr : s.table.get(value);
}

// The name must not be null. A name with a separator or a drive prefix is tried only at its own
// place and never falls back to the folder search.
stdfs::path resolveModuleFile(const char* name, const void* callerAddress) {
  std::string_view text(name);
  std::size_t lastSeparator = text.find_last_of("/\\");
  bool isPath = lastSeparator != std::string_view::npos || (text.size() >= 2 && text[1] == ':');
  if (isPath) {
    // Splits off the part that moduleFileNames rewrites. For "C:\drv\cfgstore" the file starts at
    // 7, and "C:\drv\cfgstore.so" is tried before "C:\drv\cfgstore". A drive without a separator,
    // as in "C:cfgstore.dll", starts at 2.
    std::size_t fileStart = lastSeparator == std::string_view::npos ? 2 : lastSeparator + 1;
    for (const std::string& file : moduleFileNames(text.substr(fileStart))) {
      std::string full = std::string(text.substr(0, fileStart)) + file;
      stdfs::path native;
      if (full[0] == '/') {
        // A native folder with a Windows-style tail ("/opt/driver\cfgstore.dll", as callers
        // build it from a module's folder): a backslash cannot be part of a module's name.
        for (char& c : full)
          if (c == '\\') c = '/';
        native = full;
      } else {
        native = fs::toNative(full);
      }
      if (isRegularFile(native)) return native;
    }
    return {};
  }
  std::vector<stdfs::path> folders;
  if (callerAddress != nullptr) folders.push_back(folderOf(callerAddress));
  folders.push_back(programPath().parent_path());
  if (const char* dir = std::getenv("PALLUX_DRIVER_DIR"); dir != nullptr && *dir != '\0')
    folders.emplace_back(dir);
  // Folders are the outer loop, so a file in an earlier folder wins whatever its extension: "tool"
  // beside the caller is taken before "tool.so" beside the program.
  for (const auto& folder : folders) {
    for (const std::string& file : moduleFileNames(text)) {
      if (file.empty()) continue;
      if (auto found = findInFolder(folder, file); !found.empty()) return found;
    }
  }
  return {};
}

HMODULE attachLinkedModule(const char* fileName) {
  try {
    if (fileName == nullptr || *fileName == '\0') {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    auto& s = state();
    std::lock_guard lock(s.lock);
    // mappedByName only searches what is already mapped, so nothing is loaded here. Repeated calls
    // return the same handle without raising the count, and after a refusal the next call tries
    // the attach again.
    auto module = mappedModule(s, mappedByName(s, fileName));
    if (module == nullptr) {
      SetLastError(ERROR_MOD_NOT_FOUND);
      return nullptr;
    }
    if (!callAttach(*module)) {
      SetLastError(ERROR_DLL_INIT_FAILED);
      return nullptr;
    }
    return toHandle(module->handle);
  } catch (...) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
}

// Does not change the load count of a module that is already recorded. A library met here for the
// first time is recorded as pinned and so stays mapped.
HMODULE moduleFromAddress(const void* address) {
  try {
    auto& s = state();
    std::lock_guard lock(s.lock);
    auto module = mappedModule(s, linkMapAt(address));
    return module ? toHandle(module->handle) : nullptr;
  } catch (...) {
    return nullptr;
  }
}

}  // namespace pallux::loader

using pallux::loader::findModule;

// Must not be inlined: the return address then would belong to the enclosing function's caller,
// and the bare-name search would start in the wrong folder. It is read here because inside
// loadLibrary it would point into this function.
__attribute__((noinline)) HMODULE WINAPI LoadLibraryA(LPCSTR fileName) {
  const void* caller = __builtin_return_address(0);
  try {
    return pallux::loader::loadLibrary(fileName, caller);
  } catch (...) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
}

__attribute__((noinline)) HMODULE WINAPI LoadLibraryW(LPCWSTR fileName) {
  const void* caller = __builtin_return_address(0);
  try {
    // Null is passed on so that loadLibrary sets the same error as for the ANSI call.
    if (fileName == nullptr) return pallux::loader::loadLibrary(nullptr, caller);
    std::u16string_view wide(fileName);
    // Native paths are UTF-8; Windows paths are ANSI text.
    std::string name = !wide.empty() && wide[0] == u'/' ? pallux::base::utf16ToUtf8(wide)
                                                        : pallux::base::wideToAnsi(wide);
    return pallux::loader::loadLibrary(name.c_str(), caller);
  } catch (...) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
}

BOOL WINAPI FreeLibrary(HMODULE handle) {
  try {
    auto& s = pallux::loader::state();
    std::lock_guard lock(s.lock);
    // findModule takes null for the program, but a null handle is an error here, so it is caught
    // first.
    auto module = handle == nullptr ? nullptr : findModule(handle);
    if (module == nullptr) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    if (module->pinned) {
      // Mapped by the program's own links: the count never reaches the link's reference.
      if (module->refCount > 1) --module->refCount;
      return TRUE;
    }
    if (--module->refCount > 0) return TRUE;
    // Detach runs while the module's code is still mapped. An exception from it is dropped, so
    // that the unload still completes.
    if (module->attached && module->dllMain != nullptr) {
      try {
        module->dllMain(handle, DLL_PROCESS_DETACH, nullptr);
      } catch (...) {
      }
      module->attached = false;
    }
    // The local shared_ptr keeps the record alive after it leaves the table. As on a refused load,
    // both indexes are cleared before dlclose.
    s.table.remove(module->handle);
    s.byLinkMap.erase(module->linkMap);
    ::dlclose(module->dl);
    // Other holders of the record may outlive the unload; with dl null, ownSymbol returns null
    // instead of using a closed handle.
    module->dl = nullptr;
    return TRUE;
  } catch (...) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
}

FARPROC WINAPI GetProcAddress(HMODULE handle, LPCSTR procName) {
  try {
    auto module = findModule(handle);
    if (module == nullptr) {
      SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
    // Windows callers may pass an ordinal in place of the pointer, as a value below 0x10000: 12 >>
    // 16 is 0. This has to be ruled out before strcmp reads through procName.
    if (procName == nullptr || (reinterpret_cast<std::uintptr_t>(procName) >> 16) == 0) {
      // Ordinals are not offered.
      SetLastError(ERROR_PROC_NOT_FOUND);
      return nullptr;
    }
    // The export table comes first and ends at the entry with a null name. Names are compared with
    // regard to case.
    if (module->exports != nullptr) {
      for (const PalluxExportEntry* e = module->exports; e->name != nullptr; ++e)
        if (std::strcmp(e->name, procName) == 0) return e->proc;
    }
    if (void* symbol = pallux::loader::ownSymbol(*module, procName))
      return reinterpret_cast<FARPROC>(symbol);
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  } catch (...) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
}

DWORD WINAPI GetModuleFileNameA(HMODULE handle, LPSTR fileName, DWORD size) {
  try {
    auto module = findModule(handle);
    if (module == nullptr) {
      SetLastError(ERROR_MOD_NOT_FOUND);
      return 0;
    }
    if (fileName == nullptr) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    return pallux::loader::copyOut(pallux::fs::toWindows(module->path), fileName, size);
  } catch (...) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
}

DWORD WINAPI GetModuleFileNameW(HMODULE handle, LPWSTR fileName, DWORD size) {
  try {
    auto module = findModule(handle);
    if (module == nullptr) {
      SetLastError(ERROR_MOD_NOT_FOUND);
      return 0;
    }
    if (fileName == nullptr) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    std::string windows = pallux::fs::toWindows(module->path);
    // A result that starts with '/' is still a native path and is decoded as UTF-8, while a
    // Windows path is ANSI text. LoadLibraryW makes the same distinction in the other direction.
    std::u16string text = !windows.empty() && windows[0] == '/' ? pallux::base::utf8ToUtf16(windows)
                                                                : pallux::base::ansiToWide(windows);
    if (size == 0) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return 0;
    }
    // size counts UTF-16 units, not bytes, so the copies multiply by sizeof(char16_t). The + 1
    // includes the terminator.
    if (text.size() < size) {
      std::memcpy(fileName, text.c_str(), (text.size() + 1) * sizeof(char16_t));
      return static_cast<DWORD>(text.size());
    }
    std::memcpy(fileName, text.data(), (size - 1) * sizeof(char16_t));
    fileName[size - 1] = u'\0';
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  } catch (...) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
}

HMODULE WINAPI GetModuleHandleA(LPCSTR moduleName) {
  try {
    auto& s = pallux::loader::state();
    std::lock_guard lock(s.lock);
    if (moduleName == nullptr)
      return pallux::loader::toHandle(pallux::loader::programModule(s)->handle);
    // A library linked at build time gets its record and handle on the first request. Its attach
    // function is not called here.
    auto module = pallux::loader::mappedModule(s, pallux::loader::mappedByName(s, moduleName));
    if (module == nullptr) {
      SetLastError(ERROR_MOD_NOT_FOUND);
      return nullptr;
    }
    return pallux::loader::toHandle(module->handle);
  } catch (...) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
}
