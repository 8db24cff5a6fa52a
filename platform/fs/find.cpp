/*
 * Lists a folder once and hands the result out entry by entry behind a search handle.
 * FindFirstFileA splits its argument into folder and pattern, gathers the matching entries with
 * their stat data in a FindObject, and returns the first one. FindNextFileA just moves an index
 * through that snapshot, so changes made to the folder after the first call do not show up.
 * FindClose gives the handle back.
 */
#include "platform/fs/find.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <system_error>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/base/kernel_object.h"
#include "platform/base/lasterror.h"
#include "platform/base/strings.h"
#include "platform/fs/attribute_store.h"
#include "platform/fs/file.h"
#include "platform/fs/path.h"
#include "platform/fs/temp_names.h"

namespace stdfs = std::filesystem;

namespace pallux::fs {
namespace {

// The snapshot behind one search handle. next is the index of the entry to hand out next;
// FindFirstFileA sets it to 1 because it has already given out entry 0.
class FindObject : public base::KernelObject {
 public:
  std::vector<WIN32_FIND_DATAA> entries;
  std::size_t next = 0;
};

FILETIME toFileTime(const timespec& ts) {
  // 100-ns ticks between 1601-01-01 and 1970-01-01.
  constexpr std::uint64_t kEpochDelta = 116444736000000000ull;
  // One second after the 1970 epoch plus 500 ns gives 116444736000000000 + 10000000 + 5. Times
  // before 1970 also come out right: a negative tv_sec wraps as unsigned, and adding the epoch
  // offset wraps it back.
  const std::uint64_t ticks = kEpochDelta + static_cast<std::uint64_t>(ts.tv_sec) * 10000000ull +
                              static_cast<std::uint64_t>(ts.tv_nsec) / 100;
  return FILETIME{static_cast<DWORD>(ticks & 0xFFFFFFFF), static_cast<DWORD>(ticks >> 32)};
}

// Returns false when the entry cannot be examined, and callers then leave it out. stat follows
// symbolic links, so a link shows its target's size and times, and a dangling link is dropped.
bool fill(const stdfs::path& native, const std::string& ansiName, WIN32_FIND_DATAA& data) {
  struct stat st;
  if (::stat(native.c_str(), &st) != 0) return false;
  // The zeroing also ends cFileName, since at most MAX_PATH - 1 bytes are copied into it below.
  std::memset(&data, 0, sizeof data);
  data.dwFileAttributes = attributes::effective(native);
  if (data.dwFileAttributes == INVALID_FILE_ATTRIBUTES) return false;
  data.ftCreationTime = toFileTime(st.st_mtim);
  data.ftLastAccessTime = toFileTime(st.st_atim);
  data.ftLastWriteTime = toFileTime(st.st_mtim);
  // Directories keep size 0. A file of 5368709120 bytes (5 GiB) is split into high 1 and low
  // 1073741824.
  if (!S_ISDIR(st.st_mode)) {
    const auto size = static_cast<std::uint64_t>(st.st_size);
    data.nFileSizeHigh = static_cast<DWORD>(size >> 32);
    data.nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFF);
  }
  const std::size_t n = std::min<std::size_t>(ansiName.size(), MAX_PATH - 1);
  std::memcpy(data.cFileName, ansiName.data(), n);
  return true;
}

// For "a*b" against "axbyb", the star first takes nothing, then "x". The "b" matches too early
// with "yb" left over, so the star grows to "xby" and the last "b" fits.
bool matchFrom(std::string_view p, std::string_view n) {
  // Iterative glob with one backtrack point: linear enough for file names.
  std::size_t pi = 0, ni = 0, star = std::string_view::npos, mark = 0;
  while (ni < n.size()) {
    if (pi < p.size() && (p[pi] == '?' || base::asciiLower(p[pi]) == base::asciiLower(n[ni]))) {
      ++pi;
      ++ni;
    } else if (pi < p.size() && p[pi] == '*') {
      star = pi++;
      mark = ni;
    } else if (star != std::string_view::npos) {
      // Mismatch after a star: let that star swallow one more character and retry the rest of the
      // pattern from there.
      pi = star + 1;
      ni = ++mark;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  // The name is used up, so what remains of the pattern may only be stars, which match an empty
  // run.
  return pi == p.size();
}

}  // namespace

bool matchesPattern(std::string_view pattern, std::string_view name) {
  // "*.*" matches every name, with or without a dot, as on Windows.
  if (pattern == "*.*") return true;
  return matchFrom(pattern, name);
}

}  // namespace pallux::fs

using namespace pallux::fs;

HANDLE WINAPI FindFirstFileA(LPCSTR fileName, LPWIN32_FIND_DATAA findFileData) {
  if (fileName == nullptr || findFileData == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  std::string text = fileName;
  const std::size_t cut = text.find_last_of("\\/:");
  // The separator stays with the folder, so "C:\*.txt" gives "C:\" and "*.txt", and the root
  // remains a root. Without a separator the current folder is searched.
  std::string folder = cut == std::string::npos ? "." : text.substr(0, cut + 1);
  std::string pattern = cut == std::string::npos ? text : text.substr(cut + 1);
  if (pattern.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  // With a native "/..." argument, names are matched and returned in their own bytes; otherwise
  // they are converted to the ANSI code page first.
  const bool nativeFolder = !text.empty() && text[0] == '/';
  stdfs::path dir = toNative(folder);
  std::error_code ec;
  if (dir.empty() || !stdfs::is_directory(dir, ec)) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  auto object = std::make_shared<FindObject>();
  // "." and ".." come first, except at a drive's root, as on Windows.
  const std::u16string windowsDir = toWindowsW(dir);
  const bool driveRoot = windowsDir.size() == 3 && windowsDir[1] == u':';
  if (!driveRoot) {
    for (const char* special : {".", ".."}) {
      WIN32_FIND_DATAA data;
      if (matchesPattern(pattern, special) && fill(dir / special, special, data))
        object->entries.push_back(data);
    }
  }
  std::vector<std::pair<std::string, stdfs::path>> names;
  // The error_code forms do not throw. A read error ends the loop and keeps what was gathered so
  // far.
  for (stdfs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string native = it->path().filename().string();
    if (isTemporaryName(native)) continue;
    std::string ansi =
        nativeFolder ? native : pallux::base::wideToAnsi(pallux::base::utf8ToUtf16(native));
    if (matchesPattern(pattern, ansi)) names.emplace_back(std::move(ansi), it->path());
  }
  // Directory order is arbitrary, so sorting makes the listing repeatable. The comparison is by
  // bytes: "B" comes before "a".
  std::sort(names.begin(), names.end());
  for (const auto& [ansi, native] : names) {
    WIN32_FIND_DATAA data;
    // An entry that vanished since the directory was read fails here and is skipped.
    if (fill(native, ansi, data)) object->entries.push_back(data);
  }
  if (object->entries.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  *findFileData = object->entries[0];
  object->next = 1;
  SetLastError(ERROR_SUCCESS);
  return pallux::base::addKernelObject(std::move(object));
}

BOOL WINAPI FindNextFileA(HANDLE findFile, LPWIN32_FIND_DATAA findFileData) {
  auto object = pallux::base::kernelObject<FindObject>(findFile);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (findFileData == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The index stays put at the end, so further calls keep failing the same way.
  if (object->next >= object->entries.size()) {
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  *findFileData = object->entries[object->next++];
  return TRUE;
}

BOOL WINAPI FindClose(HANDLE findFile) {
  // The handle must belong to a FindObject before CloseHandle sees it; other handles are refused
  // and stay open.
  if (!pallux::base::kernelObject<FindObject>(findFile)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return CloseHandle(findFile);
}
