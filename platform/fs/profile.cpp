#include "platform/fs/profile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/base/lasterror.h"
#include "platform/fs/attribute_store.h"
#include "platform/fs/errors.h"
#include "platform/fs/ini_text.h"
#include "platform/fs/path.h"
#include "platform/fs/root.h"
#include "platform/fs/temp_names.h"

namespace stdfs = std::filesystem;

namespace pallux::fs {
namespace {

constexpr const char* kWinIni = "win.ini";

// A bare file name means the file in the Windows folder.
stdfs::path profilePath(const char* fileName) {
  std::string name = fileName != nullptr ? fileName : kWinIni;
  if (name.find_first_of("\\/:") == std::string::npos) {
    // The Windows folder always exists on Windows; here it is made on first use.
    std::error_code ec;
    stdfs::create_directories(toNative("C:\\WINDOWS"), ec);
    name = "C:\\WINDOWS\\" + name;
  }
  stdfs::path native = toNative(name);
  std::error_code ec;
  stdfs::path absolute = stdfs::absolute(native, ec);
  return ec ? native : absolute;
}

// One lock file per INI file, kept under the root so that folder listings stay clean; flock
// serialises writers across threads (each lock opens its own descriptor) and processes.
class ProfileLock {
 public:
  ProfileLock(const stdfs::path& file, bool exclusive) {
    std::uint64_t hash = 1469598103934665603ull;  // FNV-1a
    for (unsigned char c : file.string()) hash = (hash ^ c) * 1099511628211ull;
    const stdfs::path dir = root() / "locks";
    std::error_code ec;
    stdfs::create_directories(dir, ec);
    char name[40];
    std::snprintf(name, sizeof name, "ini-%016llx.lock", static_cast<unsigned long long>(hash));
    fd_ = ::open((dir / name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ >= 0)
      while (::flock(fd_, exclusive ? LOCK_EX : LOCK_SH) != 0 && errno == EINTR) {
      }
  }
  ~ProfileLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  ProfileLock(const ProfileLock&) = delete;
  ProfileLock& operator=(const ProfileLock&) = delete;

 private:
  int fd_ = -1;
};

// What tells one version of a file from another: a write by rename gives a new inode, a write in
// place a new size or modification time.
struct FileStamp {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  timespec changed{};

  static FileStamp of(const struct stat& st) {
    return {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
  }
  bool operator==(const FileStamp& other) const {
    return device == other.device && inode == other.inode && size == other.size &&
           modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec &&
           changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
  }
};

// Reads the whole file; false when it cannot be read (missing is not an error: empty text).
// *stamp, when given, is the version of the file read.
bool readBytes(const stdfs::path& file, std::string& out, bool& exists,
               FileStamp* stamp = nullptr) {
  out.clear();
  exists = false;
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT || errno == ENOTDIR;
  exists = true;
  struct stat st;
  if (::fstat(fd, &st) == 0) {
    if (stamp != nullptr) *stamp = FileStamp::of(st);
    if (st.st_size > 0) out.reserve(static_cast<std::size_t>(st.st_size));
  }
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return true;
}

// The parsed files, as the original platform keeps its profiles: a lookup costs a stat while the
// file is the one parsed. Our own writes drop their file's entry; another process's write shows
// as a new stamp.
class ProfileCache {
 public:
  std::shared_ptr<const IniText> find(const stdfs::path& file, const FileStamp& stamp) {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(file.native());
    if (it == entries_.end() || !(it->second.stamp == stamp)) return nullptr;
    return it->second.text;
  }
  void keep(const stdfs::path& file, const FileStamp& stamp, std::shared_ptr<const IniText> text) {
    std::lock_guard lock(mutex_);
    if (entries_.size() >= kMaxFiles) entries_.clear();
    entries_[file.native()] = {stamp, std::move(text)};
  }
  void drop(const stdfs::path& file) {
    std::lock_guard lock(mutex_);
    entries_.erase(file.native());
  }

 private:
  static constexpr std::size_t kMaxFiles = 64;
  struct Entry {
    FileStamp stamp;
    std::shared_ptr<const IniText> text;
  };
  std::mutex mutex_;
  std::unordered_map<std::string, Entry> entries_;
};

// File times advance in clock ticks: a file changed within the last few milliseconds may change
// again with the same size and times, so only a file older than that is kept.
bool settled(const FileStamp& stamp) {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const auto nanos = [](const timespec& t) {
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
  };
  constexpr long long kSettle = 50'000'000;  // 50 ms
  return nanos(now) - nanos(stamp.modified) > kSettle &&
         nanos(now) - nanos(stamp.changed) > kSettle;
}

// Never destroyed: profiles are read until the process ends, static destructors included.
ProfileCache& profileCache() {
  static ProfileCache* cache = new ProfileCache;
  return *cache;
}

std::shared_ptr<const IniText> loadFile(const stdfs::path& file) {
  struct stat st;
  if (::stat(file.c_str(), &st) != 0) return std::make_shared<const IniText>();
  if (auto cached = profileCache().find(file, FileStamp::of(st))) return cached;
  ProfileLock lock(file, false);
  std::string bytes;
  bool exists = false;
  FileStamp stamp;
  if (!readBytes(file, bytes, exists, &stamp) || !exists)
    return std::make_shared<const IniText>(bytes);
  auto text = std::make_shared<const IniText>(bytes);
  if (settled(stamp)) profileCache().keep(file, stamp, text);
  return text;
}

// The text of the profile named `fileName` (null: WIN.INI).
std::shared_ptr<const IniText> loadNamed(const char* fileName) {
  return loadFile(profilePath(fileName));
}

// Writes the text under a temporary name beside the file and renames it over the file.
bool replaceFile(const stdfs::path& file, const std::string& text, mode_t mode) {
  const stdfs::path tmp = temporaryBeside(file);
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    SetLastError(errorFromErrno(errno, file));
    return false;
  }
  ::fchmod(fd, mode);
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      ::close(fd);
      ::unlink(tmp.c_str());
      SetLastError(error == ENOSPC || error == EDQUOT ? ERROR_DISK_FULL : ERROR_WRITE_FAULT);
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  // No fsync: the rename alone makes the change all-or-nothing for every reader and writer, as
  // the driver's page index needs many small writes per page.
  if (::close(fd) != 0) {
    ::unlink(tmp.c_str());
    SetLastError(ERROR_WRITE_FAULT);
    return false;
  }
  if (::rename(tmp.c_str(), file.c_str()) != 0) {
    const int error = errno;
    ::unlink(tmp.c_str());
    SetLastError(errorFromErrno(error, file));
    return false;
  }
  attributes::rebind(file);
  return true;
}

// Read, edit and write back under the exclusive lock, so concurrent writers lose nothing.
template <typename Edit>
BOOL modify(const char* fileName, Edit edit) {
  const stdfs::path file = profilePath(fileName);
  ProfileLock lock(file, true);
  profileCache().drop(file);
  std::string bytes;
  bool exists = false;
  if (!readBytes(file, bytes, exists)) return fail(ERROR_ACCESS_DENIED);
  if (exists && attributes::isReadOnlyFile(file)) return fail(ERROR_ACCESS_DENIED);
  IniText text(bytes);
  edit(text);
  std::string updated = text.serialise();
  if (exists && updated == bytes) return TRUE;
  mode_t mode = 0644;
  struct stat st;
  if (exists && ::stat(file.c_str(), &st) == 0) mode = st.st_mode & 07777;
  return replaceFile(file, updated, mode) ? TRUE : FALSE;
}

// Texts that would change the file's structure (a line break, a "]" in a section name, a "="
// in a key) cannot be stored faithfully: they are refused instead of corrupting the file.
bool storable(const char* text, const char* forbidden) {
  return text == nullptr || std::strpbrk(text, forbidden) == nullptr;
}

// A key whose first non-blank is "[" or ";" would read back as a section header or a comment.
bool storableKey(const char* key) {
  if (key == nullptr) return true;
  const char* first = key + std::strspn(key, " \t");
  return *first != '[' && *first != ';' && storable(key, "\r\n=");
}

template <typename Char>
std::size_t textLength(const Char* text) {
  std::size_t n = 0;
  while (text[n] != 0) ++n;
  return n;
}

// A value into the caller's room: cut to room - 1 characters when it does not fit.
template <typename Char>
DWORD copyValue(const std::basic_string<Char>& value, Char* buffer, DWORD size) {
  if (buffer == nullptr || size == 0) return 0;
  const std::size_t n = value.size() < size ? value.size() : size - 1;
  std::memcpy(buffer, value.data(), n * sizeof(Char));
  buffer[n] = 0;
  return static_cast<DWORD>(n);
}

// Zero-terminated names then one more zero; cut to room - 2 when the room is too small.
template <typename Char>
DWORD copyList(const std::vector<std::basic_string<Char>>& names, Char* buffer, DWORD size) {
  if (buffer == nullptr || size == 0) return 0;
  std::basic_string<Char> content;
  for (const auto& name : names) {
    content += name;
    content.push_back(0);
  }
  if (content.size() + 1 <= size) {
    std::memcpy(buffer, content.data(), content.size() * sizeof(Char));
    buffer[content.size()] = 0;
    return static_cast<DWORD>(content.size());
  }
  if (size < 2) {
    buffer[0] = 0;
    return 0;
  }
  std::memcpy(buffer, content.data(), (size - 2) * sizeof(Char));
  buffer[size - 2] = 0;
  buffer[size - 1] = 0;
  return size - 2;
}

enum class Query { kValue, kSectionNames, kKeyNames };

struct Answer {
  Query query = Query::kValue;
  std::string value;
  std::vector<std::string> names;
};

Answer ask(const char* section, const char* key, const char* defaultString, const char* file) {
  std::shared_ptr<const IniText> loaded = loadNamed(file);
  const IniText& text = *loaded;
  Answer answer;
  if (section == nullptr) {
    answer.query = Query::kSectionNames;
    answer.names = text.sectionNames();
  } else if (key == nullptr && text.hasSection(section)) {
    answer.query = Query::kKeyNames;
    answer.names = text.keyNames(section);
  } else if (auto value = key != nullptr ? text.value(section, key) : std::nullopt) {
    answer.value = *value;
  } else {
    // A missing key, and the key list of a missing section, give the default.
    // The default loses its trailing blanks, as on Windows.
    std::string fallback = defaultString != nullptr ? defaultString : "";
    while (!fallback.empty() && (fallback.back() == ' ' || fallback.back() == '\t'))
      fallback.pop_back();
    answer.value = fallback;
  }
  return answer;
}

DWORD getStringA(const char* section, const char* key, const char* defaultString, char* buffer,
                 DWORD size, const char* file) {
  if (buffer == nullptr || size == 0) return 0;
  Answer answer = ask(section, key, defaultString, file);
  if (answer.query == Query::kValue) return copyValue(answer.value, buffer, size);
  return copyList(answer.names, buffer, size);
}

std::optional<std::string> narrow(LPCWSTR text) {
  if (text == nullptr) return std::nullopt;
  return base::wideToAnsi({text, textLength(text)});
}

const char* orNull(const std::optional<std::string>& text) {
  return text ? text->c_str() : nullptr;
}

DWORD getStringW(LPCWSTR section, LPCWSTR key, LPCWSTR defaultString, LPWSTR buffer, DWORD size,
                 LPCWSTR file) {
  if (buffer == nullptr || size == 0) return 0;
  auto s = narrow(section), k = narrow(key), d = narrow(defaultString), f = narrow(file);
  Answer answer = ask(orNull(s), orNull(k), orNull(d), orNull(f));
  if (answer.query == Query::kValue) return copyValue(base::ansiToWide(answer.value), buffer, size);
  std::vector<std::u16string> names;
  for (const auto& name : answer.names) names.push_back(base::ansiToWide(name));
  return copyList(names, buffer, size);
}

// Leading number: blanks, a sign, "0x" hex or decimal digits; anything else reads as 0.
UINT parseInt(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  std::uint32_t value = 0;
  if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    for (i += 2; i < text.size(); ++i) {
      const char c = text[i];
      int digit = c >= '0' && c <= '9'   ? c - '0'
                  : c >= 'a' && c <= 'f' ? c - 'a' + 10
                  : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                         : -1;
      if (digit < 0) break;
      value = value * 16 + static_cast<std::uint32_t>(digit);
    }
  } else {
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
      value = value * 10 + static_cast<std::uint32_t>(text[i] - '0');
  }
  return negative ? 0u - value : value;
}

UINT numberIn(const IniText& text, std::string_view section, std::string_view key,
              INT defaultValue) {
  auto value = text.value(section, key);
  // A missing key and an empty value both give the default.
  if (!value || value->empty()) return static_cast<UINT>(defaultValue);
  return parseInt(*value);
}

UINT getInt(const char* section, const char* key, INT defaultValue, const char* file) {
  if (section == nullptr || key == nullptr) return static_cast<UINT>(defaultValue);
  return numberIn(*loadNamed(file), section, key, defaultValue);
}

BOOL writeString(const char* section, const char* key, const char* value, const char* file) {
  if (section == nullptr) {
    // All null only flushes a cache, which we do not keep.
    return key == nullptr && value == nullptr ? TRUE : fail(ERROR_INVALID_PARAMETER);
  }
  if (!storable(section, "\r\n]") || !storableKey(key) || !storable(value, "\r\n"))
    return fail(ERROR_INVALID_PARAMETER);
  return modify(file, [&](IniText& text) {
    if (key == nullptr)
      text.deleteSection(section);
    else if (value == nullptr)
      text.deleteKey(section, key);
    else
      text.setValue(section, key, value);
  });
}

}  // namespace

ProfileFile::ProfileFile() : text_(std::make_shared<const IniText>()) {}

ProfileFile::ProfileFile(std::shared_ptr<const IniText> text) : text_(std::move(text)) {}

ProfileFile ProfileFile::read(const char* fileName) {
  return ProfileFile(loadNamed(fileName));
}

bool ProfileFile::hasSection(std::string_view section) const {
  return text_->hasSection(section);
}

std::vector<std::string> ProfileFile::keyNames(std::string_view section) const {
  return text_->keyNames(section);
}

std::optional<std::string> ProfileFile::value(std::string_view section,
                                              std::string_view key) const {
  return text_->value(section, key);
}

UINT ProfileFile::number(std::string_view section, std::string_view key, INT defaultValue) const {
  return numberIn(*text_, section, key, defaultValue);
}

}  // namespace pallux::fs

using namespace pallux::fs;

DWORD WINAPI GetPrivateProfileStringA(LPCSTR appName, LPCSTR keyName, LPCSTR defaultString,
                                      LPSTR returnedString, DWORD size, LPCSTR fileName) {
  return getStringA(appName, keyName, defaultString, returnedString, size, fileName);
}

DWORD WINAPI GetPrivateProfileStringW(LPCWSTR appName, LPCWSTR keyName, LPCWSTR defaultString,
                                      LPWSTR returnedString, DWORD size, LPCWSTR fileName) {
  return getStringW(appName, keyName, defaultString, returnedString, size, fileName);
}

UINT WINAPI GetPrivateProfileIntA(LPCSTR appName, LPCSTR keyName, INT defaultValue,
                                  LPCSTR fileName) {
  return getInt(appName, keyName, defaultValue, fileName);
}

UINT WINAPI GetPrivateProfileIntW(LPCWSTR appName, LPCWSTR keyName, INT defaultValue,
                                  LPCWSTR fileName) {
  auto s = narrow(appName), k = narrow(keyName), f = narrow(fileName);
  return getInt(orNull(s), orNull(k), defaultValue, orNull(f));
}

DWORD WINAPI GetPrivateProfileSectionA(LPCSTR appName, LPSTR returnedString, DWORD size,
                                       LPCSTR fileName) {
  if (returnedString == nullptr || size == 0) return 0;
  if (appName == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    returnedString[0] = 0;
    return 0;
  }
  return copyList(loadNamed(fileName)->sectionLines(appName), returnedString, size);
}

DWORD WINAPI GetPrivateProfileSectionNamesA(LPSTR returnBuffer, DWORD size, LPCSTR fileName) {
  return getStringA(nullptr, nullptr, nullptr, returnBuffer, size, fileName);
}

BOOL WINAPI WritePrivateProfileStringA(LPCSTR appName, LPCSTR keyName, LPCSTR string,
                                       LPCSTR fileName) {
  return writeString(appName, keyName, string, fileName);
}

BOOL WINAPI WritePrivateProfileStringW(LPCWSTR appName, LPCWSTR keyName, LPCWSTR string,
                                       LPCWSTR fileName) {
  auto s = narrow(appName), k = narrow(keyName), v = narrow(string), f = narrow(fileName);
  return writeString(orNull(s), orNull(k), orNull(v), orNull(f));
}

BOOL WINAPI WritePrivateProfileSectionA(LPCSTR appName, LPCSTR string, LPCSTR fileName) {
  if (appName == nullptr) return fail(ERROR_INVALID_PARAMETER);
  if (!storable(appName, "\r\n]")) return fail(ERROR_INVALID_PARAMETER);
  std::vector<std::string> entries;
  if (string != nullptr) {
    for (const char* p = string; *p != '\0'; p += std::strlen(p) + 1) {
      if (!storable(p, "\r\n")) return fail(ERROR_INVALID_PARAMETER);
      entries.emplace_back(p);
    }
  }
  return modify(fileName, [&](IniText& text) {
    if (string == nullptr)
      text.deleteSection(appName);
    else
      text.replaceSection(appName, entries);
  });
}

DWORD WINAPI GetProfileStringA(LPCSTR appName, LPCSTR keyName, LPCSTR defaultString,
                               LPSTR returnedString, DWORD size) {
  return getStringA(appName, keyName, defaultString, returnedString, size, kWinIni);
}

DWORD WINAPI GetProfileStringW(LPCWSTR appName, LPCWSTR keyName, LPCWSTR defaultString,
                               LPWSTR returnedString, DWORD size) {
  return getStringW(appName, keyName, defaultString, returnedString, size, u"win.ini");
}

UINT WINAPI GetProfileIntA(LPCSTR appName, LPCSTR keyName, INT defaultValue) {
  return getInt(appName, keyName, defaultValue, kWinIni);
}

BOOL WINAPI WriteProfileStringA(LPCSTR appName, LPCSTR keyName, LPCSTR string) {
  return writeString(appName, keyName, string, kWinIni);
}

BOOL WINAPI WriteProfileStringW(LPCWSTR appName, LPCWSTR keyName, LPCWSTR string) {
  return WritePrivateProfileStringW(appName, keyName, string, u"win.ini");
}
