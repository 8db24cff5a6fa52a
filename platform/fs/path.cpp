/*
 * Translates path text between its Windows form and the native file system, and answers the Win32
 * calls for full paths and the current folder. Going native, the prefix of the text selects a base
 * folder, the remainder is split and cleaned of dots, and each component is then matched on disk
 * without regard to case. Going back, and when building a full path, the work is on the text
 * alone, apart from asking for the root and the current folder. The current folder is the
 * process's own, so a change of it alters how later relative and drive-less paths resolve.
 */
#include "platform/fs/path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <system_error>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/base/lasterror.h"
#include "platform/base/strings.h"
#include "platform/fs/root.h"

namespace stdfs = std::filesystem;

namespace pallux::fs {
namespace {

bool isSeparator(char16_t c) {
  return c == u'\\' || c == u'/';
}

bool isDriveLetter(char16_t c) {
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

// Folds ASCII letters only; other characters come back unchanged.
char16_t upper(char16_t c) {
  return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c;
}

std::vector<std::u16string> splitComponents(std::u16string_view text) {
  std::vector<std::u16string> parts;
  std::size_t start = 0;
  // Runs one step past the end so that the last component is flushed by the same branch as the
  // others. Empty runs are dropped: "\a\\b\" gives "a" and "b", so callers must look at leading
  // and trailing separators themselves.
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || isSeparator(text[i])) {
      if (i > start) parts.emplace_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

// Applies "." and ".." without going above the start.
std::vector<std::u16string> normalise(std::vector<std::u16string> parts) {
  std::vector<std::u16string> out;
  for (auto& part : parts) {
    if (part == u".") continue;
    if (part == u"..") {
      // A ".." with nothing left to remove is dropped, so "..\a\..\b" becomes "b". The base folder
      // that the parts are later appended to is thus not climbed out of by dots.
      if (!out.empty()) out.pop_back();
      continue;
    }
    out.push_back(std::move(part));
  }
  return out;
}

stdfs::path currentFolder() {
  std::error_code ec;
  stdfs::path cwd = stdfs::current_path(ec);
  return ec ? stdfs::path("/") : cwd;
}

// The drive that a path like "\foo" means: the current folder's drive, else C.
char16_t currentDrive() {
  const stdfs::path drives = root() / "drive";
  const stdfs::path cwd = currentFolder();
  // Compares text, not the disk: with the current folder at ROOT/drive/C/Dir this is "C/Dir",
  // whose first element is the drive; a folder outside gives a leading "..".
  auto rel = cwd.lexically_relative(drives);
  if (!rel.empty() && *rel.begin() != ".." && rel.begin()->string().size() == 1)
    return upper(static_cast<char16_t>(rel.begin()->string()[0]));
  return u'C';
}

// Used in both directions: toNativeW sends this letter to "/", and toWindowsW puts it before
// native paths outside the drives. The two must agree for a path to survive the round trip.
constexpr char16_t kNativeDrive = u'Z';

stdfs::path driveRoot(char16_t letter) {
  // The letter is folded first, so "c:" and "C:" share one folder on a case-sensitive file system.
  stdfs::path dir = root() / "drive" / std::string(1, static_cast<char>(upper(letter)));
  std::error_code ec;
  // A drive's root always exists on Windows.
  stdfs::create_directories(dir, ec);
  return dir;
}

// Finds `name` in `dir` without regard to case; an exact match wins, then the smallest name so
// the choice does not depend on the listing's order.
std::optional<std::string> findNoCase(const stdfs::path& dir, const std::u16string& name) {
  std::string exact = base::utf16ToUtf8(name);
  struct stat st;
  // The exact spelling needs no listing of the folder. lstat looks at the entry itself, so a
  // symbolic link whose target is gone still counts as found.
  if (::lstat((dir / exact).c_str(), &st) == 0) return exact;
  std::error_code ec;
  stdfs::directory_iterator it(dir, ec);
  if (ec) return std::nullopt;
  std::optional<std::string> best;
  for (; it != stdfs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::string candidate = it->path().filename().string();
    // Names compare by bytes, so with "Foo" and "FOO" both present, a search for "foo" picks
    // "FOO".
    if (base::equalsNoCase(base::utf8ToUtf16(candidate), name) && (!best || candidate < *best))
      best = candidate;
  }
  return best;
}

// Follows the disk as far as it goes, taking the stored spelling of each component. After the
// first one that is not found, the rest are appended as given without further lookups: with only
// "DATA" present, "data\New\x.txt" becomes DATA/New/x.txt. This lets callers name files they are
// about to create.
stdfs::path resolveBelow(stdfs::path base, const std::vector<std::u16string>& parts) {
  bool exists = true;
  for (const auto& part : parts) {
    if (exists) {
      if (auto found = findNoCase(base, part)) {
        base /= *found;
        continue;
      }
      exists = false;
    }
    base /= base::utf16ToUtf8(part);
  }
  return base;
}

}  // namespace

stdfs::path toNativeW(std::u16string_view path) {
  if (path.empty()) return {};
  // Native Linux paths pass through untouched.
  if (path[0] == u'/') return stdfs::path(base::utf16ToUtf8(path));
  // "\\?\C:\..." is the long form of "C:\...".
  if (path.size() >= 4 && path.substr(0, 4) == u"\\\\?\\") path.remove_prefix(4);
  // Must follow the removal of the long-form prefix, which also starts with two separators and
  // would otherwise be taken for a server named "?".
  if (path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1])) {
    // UNC names live under ROOT/unc/server/share.
    std::error_code ec;
    stdfs::create_directories(root() / "unc", ec);
    return resolveBelow(root() / "unc", normalise(splitComponents(path.substr(2))));
  }
  if (path.size() >= 2 && isDriveLetter(path[0]) && path[1] == u':') {
    // Drive Z: is the native file system, so that folders outside the root (the driver
    // folder) have a Windows form that callers can cut at its backslashes.
    if (upper(path[0]) == kNativeDrive)
      return resolveBelow(stdfs::path("/"), normalise(splitComponents(path.substr(2))));
    // "C:foo" has no per-drive current folder here: it is taken from the drive's root.
    return resolveBelow(driveRoot(path[0]), normalise(splitComponents(path.substr(2))));
  }
  if (isSeparator(path[0]))
    return resolveBelow(driveRoot(currentDrive()), normalise(splitComponents(path)));
  // Relative: below the current folder, which exists as it is spelled.
  stdfs::path base = currentFolder();
  auto parts = splitComponents(path);
  std::vector<std::u16string> rest;
  for (auto& part : parts) {
    if (part == u".") continue;
    // Leading ".." steps climb from the current folder here, because normalise would drop them.
    // From ROOT/drive/C/A/B, "..\..\x" moves the base to ROOT/drive/C and leaves "x".
    if (part == u".." && rest.empty()) {
      base = base.parent_path();
      continue;
    }
    rest.push_back(std::move(part));
  }
  return resolveBelow(base, normalise(std::move(rest)));
}

stdfs::path toNative(std::string_view windowsPath) {
  // Tested before the code page conversion, so the bytes of a native path, which are UTF-8, are
  // not read as ANSI text.
  if (!windowsPath.empty() && windowsPath[0] == '/') return stdfs::path(std::string(windowsPath));
  return toNativeW(base::ansiToWide(windowsPath));
}

std::u16string toWindowsW(const stdfs::path& nativePath) {
  const stdfs::path drives = root() / "drive";
  stdfs::path normal = nativePath.lexically_normal();
  auto rel = normal.lexically_relative(drives);
  // The "." test keeps the folder that holds the drives from being read as a drive named "."; it
  // gets a Z: form instead.
  if (!rel.empty() && *rel.begin() != ".." && *rel.begin() != "." &&
      rel.begin()->string().size() == 1) {
    std::u16string out;
    out.push_back(upper(static_cast<char16_t>(rel.begin()->string()[0])));
    out += u":";
    auto it = rel.begin();
    ++it;
    bool any = false;
    for (; it != rel.end(); ++it) {
      if (it->empty()) continue;
      out += u"\\";
      out += base::utf8ToUtf16(it->string());
      any = true;
    }
    // A bare "C:" is not the root's name, so ROOT/drive/C gives "C:\" while ROOT/drive/C/Dir gives
    // "C:\Dir".
    if (!any) out += u"\\";
    return out;
  }
  if (!normal.is_absolute()) return base::utf8ToUtf16(nativePath.string());
  std::u16string out(1, kNativeDrive);
  out += u":";
  for (const auto& part : normal.relative_path()) {
    if (part.empty()) continue;
    out += u"\\";
    out += base::utf8ToUtf16(part.string());
  }
  if (out.size() == 2) out += u"\\";
  return out;
}

std::string toWindows(const stdfs::path& nativePath) {
  return base::wideToAnsi(toWindowsW(nativePath));
}

// Builds the full form without checking that the path exists or correcting its case. The prefix is
// set aside first so that ".." cannot remove the drive.
std::u16string fullPathW(std::u16string_view path) {
  if (path.empty()) return {};
  if (path[0] == u'/') {
    // Native: only "." and ".." are applied.
    auto parts = normalise(splitComponents(path));
    std::u16string out;
    for (auto& part : parts) out += u"/" + part;
    if (out.empty()) out = u"/";
    if (path.size() > 1 && isSeparator(path.back()) && out != u"/") out += u"/";
    return out;
  }
  std::u16string prefix;
  std::u16string_view rest = path;
  if (path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1])) {
    prefix = u"\\\\";
    rest = path.substr(2);
  } else if (path.size() >= 2 && isDriveLetter(path[0]) && path[1] == u':') {
    prefix = std::u16string(1, upper(path[0])) + u":";
    rest = path.substr(2);
  } else if (isSeparator(path[0])) {
    prefix = std::u16string(1, currentDrive()) + u":";
  } else {
    std::u16string cwd = toWindowsW(currentFolder());
    if (!cwd.empty() && cwd[0] == u'/') {
      // The current folder lies outside the drives: the result is a native path.
      std::u16string joined = cwd + u"/" + std::u16string(path);
      for (auto& c : joined)
        if (c == u'\\') c = u'/';
      return fullPathW(joined);
    }
    std::u16string joined = cwd + u"\\" + std::u16string(path);
    // The joined text now starts with a drive, so the second call takes the drive branch and goes
    // no deeper: "..\x" in "C:\A" becomes "C:\A\..\x", then "C:\x".
    return fullPathW(joined);
  }
  auto parts = normalise(splitComponents(rest));
  std::u16string out = prefix;
  if (prefix == u"\\\\") {
    // The prefix already ends in its two backslashes, so the first part gets none.
    for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? u"\\" : u"") + parts[i];
  } else {
    for (auto& part : parts) out += u"\\" + part;
    if (parts.empty()) out += u"\\";
  }
  // A trailing separator in the input is kept, which GetFullPathNameA relies on to report no file
  // part. With no parts left, the root already ends in one.
  if (isSeparator(path.back()) && !parts.empty()) out += u"\\";
  return out;
}

}  // namespace pallux::fs

DWORD WINAPI GetFullPathNameA(LPCSTR fileName, DWORD bufferLength, LPSTR buffer, LPSTR* filePart) {
  if (fileName == nullptr || *fileName == '\0') {
    SetLastError(ERROR_INVALID_NAME);
    return 0;
  }
  std::string full;
  if (fileName[0] == '/') {
    full = pallux::base::utf16ToUtf8(pallux::fs::fullPathW(pallux::base::utf8ToUtf16(fileName)));
  } else {
    full = pallux::base::wideToAnsi(pallux::fs::fullPathW(pallux::base::ansiToWide(fileName)));
  }
  // Nothing is written here, not even filePart. For "C:\a", room of 5 succeeds and returns 4,
  // while room of 4 returns 5.
  if (full.size() + 1 > bufferLength || buffer == nullptr)
    return static_cast<DWORD>(full.size() + 1);
  std::memcpy(buffer, full.c_str(), full.size() + 1);
  if (filePart != nullptr) {
    std::size_t cut = full.find_last_of("\\/");
    *filePart = (cut == std::string::npos || cut + 1 == full.size()) ? nullptr : buffer + cut + 1;
    if (cut == std::string::npos) *filePart = buffer;
  }
  return static_cast<DWORD>(full.size());
}

BOOL WINAPI SetCurrentDirectoryA(LPCSTR pathName) {
  if (pathName == nullptr || *pathName == '\0') {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto native = pallux::fs::toNative(pathName);
  // Changes the folder for the whole process, all threads included.
  if (::chdir(native.c_str()) != 0) {
    SetLastError(errno == ENOTDIR  ? ERROR_DIRECTORY
                 : errno == EACCES ? ERROR_ACCESS_DENIED
                                   : ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  return TRUE;
}

DWORD WINAPI GetCurrentDirectoryA(DWORD bufferLength, LPSTR buffer) {
  std::error_code ec;
  auto cwd = std::filesystem::current_path(ec);
  // Fails, for example, when the current folder has been deleted. The caller is told so here,
  // whereas currentFolder falls back to "/".
  if (ec) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return 0;
  }
  std::string text = pallux::fs::toWindows(cwd);
  if (buffer == nullptr || text.size() + 1 > bufferLength)
    return static_cast<DWORD>(text.size() + 1);
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return static_cast<DWORD>(text.size());
}
