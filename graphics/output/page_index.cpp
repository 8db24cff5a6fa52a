/*
 * Keeps the offsets of a spooled job in memory and mirrors them to an INI file. Marks change
 * memory and set a dirty flag; a write replaces the whole file and remembers its stamp; a read
 * first writes pending marks, then compares the file's present stamp with the remembered one and
 * loads the file again when they differ. Each OutputState owns at most one index, bound to one
 * path, and the free functions create, move and delete it there.
 */
#include "graphics/output/page_index.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/base/strings.h"
#include "platform/fs/file.h"
#include "platform/fs/fileops.h"
#include "platform/fs/path.h"
#include "platform/fs/profile.h"

namespace pallux::render {

namespace {

// Keys compare as in INI files: without regard to ASCII case.
std::string folded(std::string_view text) {
  // Works on a copy, so the spelling of the caller's key is untouched. Bytes outside A to Z,
  // non-ASCII ones included, stay as they are.
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The version of the file last written or read: identity, size and times.
struct Stamp {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  timespec changed{};

  // A file that cannot be examined gives the default stamp, with exists false.
  static Stamp of(const std::filesystem::path& file) {
    Stamp stamp;
    struct stat st;
    if (::stat(file.c_str(), &st) != 0) return stamp;
    stamp = {true, st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
    return stamp;
  }
  // The change time is compared besides the modification time, because a program can set the
  // latter back but the system moves the former on at each change.
  bool operator==(const Stamp& o) const {
    return exists == o.exists && device == o.device && inode == o.inode && size == o.size &&
           modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec &&
           changed.tv_sec == o.changed.tv_sec && changed.tv_nsec == o.changed.tv_nsec;
  }
};

}  // namespace

// Memory and file are tied by dirty_ (memory has marks the file lacks), made_ (the file at the
// path is this object's own) and stamp_ (the file version memory agrees with). path_ serves the
// Win32-style calls, native_ the stat call.
class PageIndex {
  static constexpr std::size_t kPiece = 65536;

 public:
  explicit PageIndex(const char* path) : path_(path), native_(fs::toNative(path)) {}

  const std::string& path() const { return path_; }

  void set(std::string_view section, std::string_view key, DWORD value) {
    // A key set again keeps its first place in the file and takes the new value.
    sectionNamed(section).set(key, value);
    dirty_ = true;
  }

  bool write() {
    // With nothing new to store, the file is left untouched, even if someone has changed or
    // removed it since.
    if (!dirty_) return true;
    // Made afresh each time, never through a file or link already at the name.
    if (made_) DeleteFileA(path_.c_str());
    // Cleared before the attempt, so that a failed creation does not leave a foreign file at this
    // name counted as made here and deleted later.
    made_ = false;
    HANDLE file = CreateFileA(path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_TEMPORARY, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    made_ = true;
    // Written in pieces, so that a long index needs no copy of itself in memory.
    std::string piece;
    bool ok = true;
    // Writes the text gathered so far when it is longer than the given size: drain(kPiece) waits
    // for more than 65536 bytes, drain(0) sends whatever is left. The first failure, a short write
    // included, stops all further writing.
    const auto drain = [&](std::size_t above) {
      if (!ok || piece.size() <= above) return;
      DWORD written = 0;
      ok = WriteFile(file, piece.data(), static_cast<DWORD>(piece.size()), &written, nullptr) &&
           written == piece.size();
      piece.clear();
    };
    for (std::size_t i = 0; i < sections_.size(); ++i) {
      if (i > 0) piece += "\r\n";
      piece += "[" + sections_[i].name + "]\r\n";
      sections_[i].serialise(piece, [&] { drain(kPiece); });
    }
    drain(0);
    CloseHandle(file);
    // dirty_ stays set and made_ is true, so the next write() deletes the partial file and starts
    // again.
    if (!ok) return false;
    // Taken after the handle is closed, when size and times have settled; an earlier stamp could
    // differ from the finished file and cause a needless reload.
    stamp_ = Stamp::of(native_);
    dirty_ = false;
    return true;
  }

  bool made() const { return made_; }

  bool get(std::string_view section, std::string_view key, DWORD& value) {
    // Pending marks must reach the file before the stamps are compared, or a reload would replace
    // them with older content.
    write();
    const Stamp now = Stamp::of(native_);
    // Without a file no key is found, even one that memory still holds.
    if (!now.exists) return false;
    // An index that has written nothing has an empty stamp, so a file already at the path is
    // loaded at the first read.
    if (!(now == stamp_)) reload(now);
    for (const Section& s : sections_)
      if (base::equalsNoCase(s.name, section)) return s.get(key, value);
    return false;
  }

 private:
  // One section's keys in the order first set. Page numbers, nearly all of the keys, take a
  // compact path (8 bytes an entry and 4 in the table by number), so that the memory of a long
  // job stays small; other keys keep their text.
  class Section {
   public:
    explicit Section(std::string sectionName) : name(std::move(sectionName)) {}

    void set(std::string_view key, DWORD value) {
      // The slot holds the key's position in entries_, or -1 for a new key. On an empty section,
      // set("7", 100) grows byNumber_ to 8 slots, puts 0 in slot 7 and appends {7, 100}. Appending
      // to entries_ or names_ does not move the slot, so the pointer stays good.
      if (std::int32_t* slot = find(key, true); *slot >= 0) {
        entries_[static_cast<std::size_t>(*slot)].value = value;
      } else {
        *slot = static_cast<std::int32_t>(entries_.size());
        const std::uint32_t number = pageNumber(key);
        if (number != kNamed) {
          entries_.push_back({number, value});
        } else {
          entries_.push_back({kNamedBit | static_cast<std::uint32_t>(names_.size()), value});
          names_.emplace_back(key);
        }
      }
    }

    bool get(std::string_view key, DWORD& value) const {
      // The cast is harmless because find changes nothing when make is false.
      const std::int32_t* slot = const_cast<Section*>(this)->find(key, false);
      if (slot == nullptr || *slot < 0) return false;
      value = entries_[static_cast<std::size_t>(*slot)].value;
      return true;
    }

    // The entries as lines, calling drain after each.
    template <typename Drain>
    void serialise(std::string& text, Drain drain) const {
      for (const Entry& e : entries_) {
        text += (e.key & kNamedBit) != 0 ? names_[e.key & ~kNamedBit] : std::to_string(e.key);
        text += "=" + std::to_string(e.value) + "\r\n";
        drain();
      }
    }

    std::string name;

   private:
    static constexpr std::uint32_t kNamed = 0xFFFFFFFFu;
    // Page numbers have at most nine digits and so stay below 2^31, which leaves the top bit free
    // to tell names from numbers.
    static constexpr std::uint32_t kNamedBit = 0x80000000u;
    struct Entry {
      std::uint32_t key;  // a page number, or kNamedBit | index into names_
      DWORD value;
    };

    // Decimal digits without a leading zero ("0" itself counts), below 2^31; else kNamed.
    static std::uint32_t pageNumber(std::string_view key) {
      // "07" stays text: as a number it would share the entry of "7" and be written back without
      // its zero.
      if (key.empty() || key.size() > 9 || (key[0] == '0' && key.size() > 1)) return kNamed;
      std::uint32_t n = 0;
      for (char c : key) {
        if (c < '0' || c > '9') return kNamed;
        n = n * 10 + static_cast<std::uint32_t>(c - '0');
      }
      return n;
    }

    // The entry slot of the key (-1 when unset); null when missing and not to be made.
    std::int32_t* find(std::string_view key, bool make) {
      const std::uint32_t number = pageNumber(key);
      if (number != kNamed) {
        if (number >= byNumber_.size()) {
          if (!make) return nullptr;
          // At least doubling keeps the cost per mark steady as pages count up: with 8 slots, page
          // 8 asks for 9 and gets 16. New slots start at -1, meaning unset.
          byNumber_.resize(std::max<std::size_t>(number + 1, byNumber_.size() * 2), -1);
        }
        return &byNumber_[number];
      }
      // The folded text is used for lookup alone; names_ keeps the spelling first given, which is
      // what the file shows.
      const std::string id = folded(key);
      auto it = byName_.find(id);
      if (it == byName_.end()) {
        if (!make) return nullptr;
        it = byName_.emplace(id, -1).first;
      }
      // The pointer lasts until the next find that makes a slot, which may move the tables.
      return &it->second;
    }

    // The order of this list is the order of lines in the file; the two tables hold positions in
    // it, so entries are never removed or reordered singly.
    std::vector<Entry> entries_;
    std::vector<std::string> names_;
    std::vector<std::int32_t> byNumber_;
    std::unordered_map<std::string, std::int32_t> byName_;
  };

  Section& sectionNamed(std::string_view name) {
    for (Section& s : sections_)
      if (base::equalsNoCase(s.name, name)) return s;
    sections_.emplace_back(std::string(name));
    // The reference is good until another section is added, since the vector may then move.
    return sections_.back();
  }

  // The file was changed by someone else: its sections replace what memory holds.
  void reload(const Stamp& now) {
    // The profile call reads a section by name, so the names come from memory plus the three
    // standard ones, which an index without marks does not hold yet. They are copied before
    // sections_ is cleared.
    std::vector<std::string> names;
    for (const Section& s : sections_) names.push_back(s.name);
    for (const char* name : {"Page Offsets", "Page Tickets", "Page Tabs"}) {
      bool listed = false;
      for (const std::string& n : names) listed = listed || base::equalsNoCase(n, name);
      if (!listed) names.emplace_back(name);
    }
    sections_.clear();
    for (const std::string& name : names) {
      Section& s = sections_.emplace_back(name);
      std::vector<char> buffer(4096);
      while (true) {
        const DWORD got = GetPrivateProfileSectionA(
            name.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()), path_.c_str());
        // When the buffer is too small the call returns its size minus 2. With 4096 bytes a result
        // of 4094 therefore means cut text, and the buffer is doubled and read again.
        if (got + 2 < buffer.size()) break;
        buffer.resize(buffer.size() * 2);
      }
      // The buffer holds zero-terminated "key=value" lines one after another, and an empty line
      // ends the list.
      for (const char* p = buffer.data(); *p != '\0'; p += std::strlen(p) + 1) {
        const std::string_view line(p);
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        DWORD old = 0;
        if (s.get(line.substr(0, eq), old)) continue;  // the first of duplicates counts
        s.set(line.substr(0, eq), static_cast<DWORD>(std::strtoul(p + eq + 1, nullptr, 10)));
      }
    }
    stamp_ = now;
  }

  std::string path_;
  std::filesystem::path native_;
  std::vector<Section> sections_;
  bool dirty_ = false;
  bool made_ = false;
  Stamp stamp_;
};

namespace {

PageIndex* indexFor(OutputState& out, const char* path) {
  if (path == nullptr || path[0] == '\0') return nullptr;
  // Another path discards the present index together with marks not yet written. The result is
  // null for an empty path or when the object cannot be allocated.
  if (out.pageIndex != nullptr && out.pageIndex->path() == path) return out.pageIndex;
  PageIndexFree(out);
  out.pageIndex = new (std::nothrow) PageIndex(path);
  return out.pageIndex;
}

}  // namespace

void PageIndexFree(OutputState& out) {
  // Frees memory only: unwritten marks are lost and the file stays on disk.
  delete out.pageIndex;
  out.pageIndex = nullptr;
}

void PageIndexMove(OutputState& to, OutputState& from) {
  // Covers a move onto itself, where freeing the target first would destroy the index being moved.
  if (to.pageIndex == from.pageIndex) return;
  PageIndexFree(to);
  to.pageIndex = from.pageIndex;
  from.pageIndex = nullptr;
}

void PageIndexSet(OutputState& out, const char* path, std::string_view section,
                  std::string_view key, DWORD value) {
  if (PageIndex* index = indexFor(out, path)) index->set(section, key, value);
}

bool PageIndexWrite(OutputState& out) {
  // A job without an index has nothing to write, which counts as success.
  return out.pageIndex == nullptr || out.pageIndex->write();
}

bool PageIndexMade(const OutputState& out) {
  return out.pageIndex != nullptr && out.pageIndex->made();
}

bool PageIndexGet(OutputState& out, const char* path, std::string_view section,
                  std::string_view key, DWORD& value) {
  // Reading also creates the index object when there is none, so a file can be read before any
  // mark is set.
  PageIndex* index = indexFor(out, path);
  return index != nullptr && index->get(section, key, value);
}

}  // namespace pallux::render
