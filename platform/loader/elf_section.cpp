/*
 * Parses the headers of 64-bit little-endian ELF files on disk, without mapping them, to find a
 * section by name or to vet a module before it is loaded. The entry points open the file through
 * the File guard, take its size from fstat and hand both to locate, which goes from the ELF header
 * to the section table, then to the name table and the matching entry. Offsets and sizes taken
 * from the file pass inFile before they are used for a read. No state outlives a call.
 */
#include "platform/loader/elf_section.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/base/bytes.h"

namespace pallux::loader {
namespace {

// ELF64 header and section header fields used here (System V ABI).
constexpr std::size_t kIdentSize = 16;
constexpr std::size_t kEhdrSize = 64;
constexpr std::size_t kShdrSize = 64;
constexpr std::size_t kEhType = 0x10;
constexpr std::size_t kEhPhoff = 0x20;
constexpr std::size_t kEhPhentsize = 0x36;
constexpr std::size_t kEhPhnum = 0x38;
constexpr std::size_t kPhdrSize = 56;
constexpr std::size_t kPhType = 0x00;
constexpr std::size_t kPhOffset = 0x08;
constexpr std::size_t kPhFilesz = 0x20;
constexpr std::uint32_t kPtLoad = 1;
constexpr std::uint16_t kEtDyn = 3;
constexpr std::size_t kEhShoff = 0x28;
constexpr std::size_t kEhShentsize = 0x3A;
constexpr std::size_t kEhShnum = 0x3C;
constexpr std::size_t kEhShstrndx = 0x3E;
constexpr std::size_t kShName = 0x00;
constexpr std::size_t kShType = 0x04;
constexpr std::size_t kShFlags = 0x08;
constexpr std::size_t kShAddr = 0x10;
constexpr std::size_t kShOffset = 0x18;
constexpr std::size_t kShSize = 0x20;
constexpr std::uint32_t kShtNobits = 8;
constexpr std::uint64_t kShfAlloc = 0x2;
constexpr std::uint16_t kMaxSections = 0xFF00;  // SHN_LORESERVE: larger counts use escapes

// Owns one read-only descriptor from construction to destruction; copying is deleted because two
// owners would close the same descriptor. A failed open leaves fd_ at -1, so callers test open()
// first.
class File {
 public:
  explicit File(const std::filesystem::path& path)
      : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
  ~File() {
    if (fd_ >= 0) ::close(fd_);
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  bool open() const { return fd_ >= 0; }
  // Refuses directories, devices and pipes, and sets *size only on success. That size is the bound
  // for the later inFile checks.
  bool regular(std::uint64_t* size) const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    *size = static_cast<std::uint64_t>(st.st_size);
    return true;
  }
  // Reads exactly count bytes at offset.
  bool read(std::uint64_t offset, void* out, std::size_t count) const {
    auto* p = static_cast<std::uint8_t*>(out);
    // pread may return fewer bytes than asked, so the loop goes on where it stopped: 64 wanted and
    // 40 received leaves 24 to read at offset + 40. A result of 0 means end of file and counts as
    // failure.
    while (count > 0) {
      ssize_t got = ::pread(fd_, p, count, static_cast<off_t>(offset));
      if (got <= 0) return false;
      p += got;
      offset += static_cast<std::uint64_t>(got);
      count -= static_cast<std::size_t>(got);
    }
    return true;
  }

 private:
  int fd_;
};

// Subtracts instead of adding, because offset + size could wrap: offset 100 with size 2^64 - 50
// would add up to 50 and seem to fit a 1000-byte file, while here the size is compared with 900
// and refused.
bool inFile(std::uint64_t offset, std::uint64_t size, std::uint64_t fileSize) {
  return offset <= fileSize && size <= fileSize - offset;
}

// Writes *section only when it returns kOk. The first section with a matching name decides the
// result, even if a later one has the same name.
ElfResult locate(const File& file, std::uint64_t fileSize, std::string_view name,
                 ElfSection* section) {
  std::uint8_t ehdr[kEhdrSize];
  if (fileSize < kEhdrSize || !file.read(0, ehdr, kEhdrSize)) return ElfResult::kBadFormat;
  static constexpr std::uint8_t kIdent[] = {0x7F, 'E', 'L', 'F', 2 /*64-bit*/, 1 /*LE*/};
  if (std::memcmp(ehdr, kIdent, sizeof kIdent) != 0) return ElfResult::kBadFormat;
  static_assert(kIdentSize <= kEhdrSize);

  std::uint64_t shoff = base::loadLe64(ehdr + kEhShoff);
  std::uint16_t shentsize = base::loadLe16(ehdr + kEhShentsize);
  std::uint16_t shnum = base::loadLe16(ehdr + kEhShnum);
  std::uint16_t shstrndx = base::loadLe16(ehdr + kEhShstrndx);
  // Entries may be larger than the 64 bytes read here but not smaller, and the name table's index
  // must lie inside the section table, or header(shstrndx) would point past the buffer.
  if (shnum == 0 || shnum >= kMaxSections || shentsize < kShdrSize || shstrndx >= shnum)
    return ElfResult::kBadFormat;
  std::uint64_t tableSize = static_cast<std::uint64_t>(shnum) * shentsize;
  if (!inFile(shoff, tableSize, fileSize)) return ElfResult::kBadFormat;
  std::vector<std::uint8_t> table(tableSize);
  if (!file.read(shoff, table.data(), table.size())) return ElfResult::kBadFormat;

  // Steps by the file's own entry size, not by kShdrSize: with shentsize 72, index 3 starts at
  // byte 216.
  auto header = [&](std::uint16_t index) { return table.data() + std::size_t{index} * shentsize; };
  const std::uint8_t* strHeader = header(shstrndx);
  std::uint64_t strOffset = base::loadLe64(strHeader + kShOffset);
  std::uint64_t strSize = base::loadLe64(strHeader + kShSize);
  // A NOBITS section has no bytes in the file, so it cannot hold names. The limit of 1 << 24 (16
  // MiB) bounds the allocation that follows.
  if (base::loadLe32(strHeader + kShType) == kShtNobits || !inFile(strOffset, strSize, fileSize) ||
      strSize > (std::uint64_t{1} << 24))
    return ElfResult::kBadFormat;
  std::vector<char> names(strSize);
  if (strSize > 0 && !file.read(strOffset, names.data(), names.size()))
    return ElfResult::kBadFormat;

  for (std::uint16_t i = 0; i < shnum; ++i) {
    const std::uint8_t* sh = header(i);
    std::uint32_t nameOffset = base::loadLe32(sh + kShName);
    // An entry whose name starts outside the name table, or has no terminator before its end, is
    // skipped rather than failing the whole file.
    if (nameOffset >= strSize) continue;
    const char* begin = names.data() + nameOffset;
    const void* end = std::memchr(begin, 0, strSize - nameOffset);
    if (end == nullptr) continue;
    if (std::string_view(begin, static_cast<const char*>(end) - begin) != name) continue;
    ElfSection found;
    found.fileOffset = base::loadLe64(sh + kShOffset);
    found.size = base::loadLe64(sh + kShSize);
    found.address = base::loadLe64(sh + kShAddr);
    found.allocated = (base::loadLe64(sh + kShFlags) & kShfAlloc) != 0;
    // A NOBITS section's size describes memory, not file contents, so a match of that type is an
    // error here and not kNoSection.
    if (base::loadLe32(sh + kShType) == kShtNobits ||
        !inFile(found.fileOffset, found.size, fileSize))
      return ElfResult::kBadFormat;
    *section = found;
    return ElfResult::kOk;
  }
  return ElfResult::kNoSection;
}

}  // namespace

ElfResult findElfSection(const std::filesystem::path& path, std::string_view name,
                         ElfSection* section) {
  File file(path);
  std::uint64_t size = 0;
  if (!file.open() || !file.regular(&size)) return ElfResult::kFileNotFound;
  return locate(file, size, name, section);
}

ElfResult checkElfModule(const std::filesystem::path& path) {
  File file(path);
  std::uint64_t size = 0;
  if (!file.open() || !file.regular(&size)) return ElfResult::kFileNotFound;
  ElfSection ignored;
  ElfResult result = locate(file, size, "", &ignored);  // header and section table
  // kNoSection goes on as kOk does: what counts here is that locate got through the header,
  // section table and name table without finding damage.
  if (result == ElfResult::kBadFormat) return result;
  std::uint8_t ehdr[kEhdrSize];
  if (!file.read(0, ehdr, kEhdrSize) || base::loadLe16(ehdr + kEhType) != kEtDyn)
    return ElfResult::kBadFormat;
  std::uint64_t phoff = base::loadLe64(ehdr + kEhPhoff);
  std::uint16_t phentsize = base::loadLe16(ehdr + kEhPhentsize);
  std::uint16_t phnum = base::loadLe16(ehdr + kEhPhnum);
  if (phnum == 0 || phentsize < kPhdrSize) return ElfResult::kBadFormat;
  std::uint64_t tableSize = std::uint64_t{phnum} * phentsize;
  if (!inFile(phoff, tableSize, size)) return ElfResult::kBadFormat;
  std::vector<std::uint8_t> table(tableSize);
  if (!file.read(phoff, table.data(), table.size())) return ElfResult::kBadFormat;
  for (std::uint16_t i = 0; i < phnum; ++i) {
    const std::uint8_t* ph = table.data() + std::size_t{i} * phentsize;
    // Only loadable segments are checked, as these are the ones the dynamic linker maps. The file
    // size is compared, not the memory size, which may be larger for zero-filled data.
    if (base::loadLe32(ph + kPhType) != kPtLoad) continue;
    if (!inFile(base::loadLe64(ph + kPhOffset), base::loadLe64(ph + kPhFilesz), size))
      return ElfResult::kBadFormat;
  }
  return ElfResult::kOk;
}

ElfResult readElfSection(const std::filesystem::path& path, std::string_view name,
                         std::vector<std::uint8_t>* bytes) {
  File file(path);
  std::uint64_t size = 0;
  if (!file.open() || !file.regular(&size)) return ElfResult::kFileNotFound;
  ElfSection section;
  // Locating and reading use the same descriptor, so both see the same file even if the path is
  // replaced in between.
  ElfResult result = locate(file, size, name, &section);
  if (result != ElfResult::kOk) return result;
  // An empty section gives kOk with an empty vector. If the read fails, the vector has already
  // been resized, so its contents mean something only on kOk.
  bytes->resize(section.size);
  if (section.size > 0 && !file.read(section.fileOffset, bytes->data(), bytes->size()))
    return ElfResult::kBadFormat;
  return ElfResult::kOk;
}

}  // namespace pallux::loader
