/*
 * Keeps Windows file attributes for files on a POSIX file system in one text table under root(),
 * keyed by normalised path and tied to the file's identity. Changes take the exclusive StoreLock,
 * load the whole table, edit it and write it back; lookups take the shared lock and load it
 * afresh. A record counts only while the file at its path still has the identity stored with it.
 * StoreLock holds a non-recursive mutex, so no function may call another locking one while it
 * holds the lock.
 */
#include "platform/fs/attribute_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <system_error>

#include "platform/fs/file.h"
#include "platform/fs/root.h"

namespace stdfs = std::filesystem;

namespace pallux::fs::attributes {
namespace {

struct Entry {
  DWORD attributes = 0;
  // The value of inodeOf, which may have the birth time mixed in, not always the plain inode
  // number.
  unsigned long long inode = 0;
};
using Table = std::map<std::string, Entry>;

// Serialises threads of this process; flock on the lock file serialises processes.
std::mutex& storeMutex() {
  static std::mutex mutex;
  return mutex;
}

stdfs::path storeFile() {
  return root() / "attributes";
}

class StoreLock {
 public:
  explicit StoreLock(bool exclusive) : guard_(storeMutex()) {
    std::error_code ec;
    stdfs::create_directories(root(), ec);
    // The lock has its own file because save replaces the table by rename; a lock on the table
    // itself would stay with the replaced file.
    fd_ = ::open((root() / "attributes.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ >= 0)
      while (::flock(fd_, exclusive ? LOCK_EX : LOCK_SH) != 0 && errno == EINTR) {
      }
  }
  ~StoreLock() {
    // Closing the descriptor drops the flock; guard_ is released after this body, so the mutex
    // outlasts the file lock.
    if (fd_ >= 0) ::close(fd_);
  }
  StoreLock(const StoreLock&) = delete;
  StoreLock& operator=(const StoreLock&) = delete;

 private:
  std::lock_guard<std::mutex> guard_;
  int fd_ = -1;
};

// Lines: "<hex attributes> <inode> <native path>".
Table load() {
  // A missing file gives an empty table, and a line whose numbers don't parse is skipped.
  Table table;
  std::ifstream in(storeFile(), std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    Entry entry;
    std::string path;
    fields >> std::hex >> entry.attributes >> std::dec >> entry.inode;
    if (!fields) continue;
    // Drops just the one separating space, so "21 4711 /data/a b" gives attributes 0x21, inode
    // 4711 and path "/data/a b" with its inner space.
    fields.get();
    std::getline(fields, path);
    if (!path.empty()) table[path] = entry;
  }
  return table;
}

void save(const Table& table) {
  stdfs::path tmp = storeFile();
  tmp += ".tmp" + std::to_string(::getpid());
  {
    // The inner scope closes the stream, and so flushes it, before the rename puts the new table
    // in place.
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    for (const auto& [path, entry] : table)
      out << std::hex << entry.attributes << std::dec << ' ' << entry.inode << ' ' << path << '\n';
  }
  std::error_code ec;
  stdfs::rename(tmp, storeFile(), ec);
}

// Purely lexical, so links are not resolved: "/data/x/../y/" becomes "/data/y", while "/" keeps
// its slash.
std::string key(const stdfs::path& native) {
  std::error_code ec;
  stdfs::path absolute = stdfs::absolute(native, ec);
  std::string text = (ec ? native : absolute).lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

bool below(const std::string& candidate, const std::string& top) {
  // The slash test keeps siblings apart: "/a/bc" starts with "/a/b" but is not below it.
  return candidate.size() > top.size() && candidate.compare(0, top.size(), top) == 0 &&
         candidate[top.size()] == '/';
}

// The file's identity: inode and birth time, so a new file that reuses a freed inode is not
// taken for the old one (birth time where the file system keeps it).
unsigned long long inodeOf(const stdfs::path& native) {
  struct statx sx;
  if (::statx(AT_FDCWD, native.c_str(), 0, STATX_INO | STATX_BTIME, &sx) != 0) return 0;
  unsigned long long id = sx.stx_ino;
  // The mask tells whether the file system supplied a birth time; without one the identity is the
  // bare inode.
  if (sx.stx_mask & STATX_BTIME)
    id ^= (static_cast<unsigned long long>(sx.stx_btime.tv_sec) * 1000000007ull +
           sx.stx_btime.tv_nsec) *
          0x9E3779B97F4A7C15ull;
  return id;
}

}  // namespace

std::optional<DWORD> recorded(const stdfs::path& native) {
  std::error_code ec;
  // Leaves before StoreLock, which would create the folder and the lock file.
  if (!stdfs::exists(storeFile(), ec)) return std::nullopt;
  StoreLock lock(false);
  Table table = load();
  auto it = table.find(key(native));
  if (it == table.end() || it->second.inode != inodeOf(native)) return std::nullopt;
  return it->second.attributes;
}

void record(const stdfs::path& native, DWORD value) {
  StoreLock lock(true);
  Table table = load();
  table[key(native)] = Entry{value, inodeOf(native)};
  save(table);
}

// Works on paths alone, so the file may already be gone; records below a folder go with it.
void forget(const stdfs::path& native) {
  std::error_code ec;
  if (!stdfs::exists(storeFile(), ec)) return;
  StoreLock lock(true);
  Table table = load();
  const std::string top = key(native);
  bool changed = false;
  for (auto it = table.begin(); it != table.end();) {
    if (it->first == top || below(it->first, top)) {
      it = table.erase(it);
      changed = true;
    } else {
      ++it;
    }
  }
  if (changed) save(table);
}

void move(const stdfs::path& from, const stdfs::path& to) {
  std::error_code ec;
  if (!stdfs::exists(storeFile(), ec)) return;
  StoreLock lock(true);
  Table table = load();
  const std::string source = key(from);
  const std::string target = key(to);
  // Renamed entries are collected apart, so the loop over table never meets a key it has just
  // added.
  Table moved;
  bool changed = false;
  for (auto it = table.begin(); it != table.end();) {
    if (it->first == target || below(it->first, target)) {
      // Whatever the target replaced loses its record.
      it = table.erase(it);
      changed = true;
    } else {
      ++it;
    }
  }
  for (auto it = table.begin(); it != table.end();) {
    if (it->first == source || below(it->first, source)) {
      // Moving "/a" to "/b" turns "/a/x" into "/b" + "/x"; the identity is carried over unchanged.
      moved[target + it->first.substr(source.size())] = it->second;
      it = table.erase(it);
      changed = true;
    } else {
      ++it;
    }
  }
  for (auto& [path, entry] : moved) table[path] = entry;
  if (changed) save(table);
}

// Keeps the recorded attributes but ties them to the file now at the path, whose identity would
// otherwise no longer match.
void rebind(const stdfs::path& native) {
  std::error_code ec;
  if (!stdfs::exists(storeFile(), ec)) return;
  StoreLock lock(true);
  Table table = load();
  auto it = table.find(key(native));
  if (it == table.end()) return;
  it->second.inode = inodeOf(native);
  save(table);
}

DWORD effective(const stdfs::path& native) {
  struct stat st;
  if (::stat(native.c_str(), &st) != 0) return INVALID_FILE_ATTRIBUTES;
  const bool folder = S_ISDIR(st.st_mode);
  DWORD value = folder ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
  if (auto stored = recorded(native)) {
    // The folder bit comes from stat, not the record, and NORMAL is valid only alone. A file
    // recorded as 0x80 is reduced to 0 and gets NORMAL back; a folder recorded as 0x01 gives 0x11.
    value = *stored & ~(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_NORMAL);
    if (folder) value |= FILE_ATTRIBUTE_DIRECTORY;
    if (value == 0) value = FILE_ATTRIBUTE_NORMAL;
  }
  return value;
}

bool isReadOnlyFile(const stdfs::path& native) {
  struct stat st;
  // A folder is never reported, even when its record has the read-only bit.
  if (::stat(native.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  auto stored = recorded(native);
  return stored && (*stored & FILE_ATTRIBUTE_READONLY) != 0;
}

}  // namespace pallux::fs::attributes
