/*
 * Gives read-only access to files through memory, in two forms. MappedFile owns a map of one whole
 * file and releases it on close or destruction. The handle functions work in steps:
 * CreateFileMappingA keeps a duplicate descriptor and a size in a MappingObject, MapViewOfFile
 * maps a range of it, and UnmapViewOfFile removes that view. The views table, guarded by
 * viewsMutex, links the last two, because munmap needs a length that the caller does not pass.
 */
#include "platform/fs/mapping.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>

#include "platform/base/kernel_object.h"
#include "platform/base/lasterror.h"
#include "platform/fs/errors.h"
#include "platform/fs/file.h"

namespace pallux::fs {

MappedFile::~MappedFile() {
  close();
}

MappedFile::MappedFile(MappedFile&& other) noexcept
    : data_(other.data_), size_(other.size_), open_(other.open_) {
  // The source is emptied so that its destructor does not unmap memory now owned here.
  other.data_ = nullptr;
  other.size_ = 0;
  other.open_ = false;
}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
  // Without this test, self-assignment would unmap the region and then keep nothing.
  if (this != &other) {
    close();
    data_ = other.data_;
    size_ = other.size_;
    open_ = other.open_;
    other.data_ = nullptr;
    other.size_ = 0;
    other.open_ = false;
  }
  return *this;
}

bool MappedFile::open(const std::filesystem::path& nativePath) {
  // The previous map goes first, so a failed open leaves the object closed rather than on its old
  // file.
  close();
  int fd = ::open(nativePath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    SetLastError(errorFromErrno(errno, nativePath));
    return false;
  }
  struct stat st;
  // A directory can be opened read-only, so it has to be turned away here.
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  // mmap rejects length 0. An empty file therefore counts as open with null data and size 0, and
  // open_ is what tells it from a closed one.
  if (st.st_size > 0) {
    void* p = ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    if (p == MAP_FAILED) {
      ::close(fd);
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return false;
    }
    data_ = static_cast<const std::uint8_t*>(p);
    size_ = static_cast<std::size_t>(st.st_size);
  }
  ::close(fd);
  // The map stays valid after its descriptor is closed, so no descriptor is kept.
  open_ = true;
  return true;
}

// Resetting the fields makes a second call do nothing, which the destructor relies on after an
// explicit close.
void MappedFile::close() {
  if (data_ != nullptr) ::munmap(const_cast<std::uint8_t*>(data_), size_);
  data_ = nullptr;
  size_ = 0;
  open_ = false;
}

namespace {

// Owns the descriptor it is given and closes it at the end, so it must receive a duplicate, not
// the file handle's own. size is the limit that views are checked against.
class MappingObject : public base::KernelObject {
 public:
  MappingObject(int fd, std::uint64_t size) : fd(fd), size(size) {}
  ~MappingObject() override { ::close(fd); }
  const int fd;
  const std::uint64_t size;
};

// Views outlive their mapping handle, as on Windows: the kernel keeps the file mapped.
std::mutex viewsMutex;
// Start address of a live view to its length in bytes.
std::map<const void*, std::size_t> views;

constexpr DWORD kErrorFileInvalid = 1006;
constexpr DWORD kErrorMappedAlignment = 1132;
constexpr DWORD kErrorInvalidAddress = 487;

}  // namespace
}  // namespace pallux::fs

HANDLE WINAPI CreateFileMappingA(HANDLE file, LPSECURITY_ATTRIBUTES attributes, DWORD protect,
                                 DWORD maximumSizeHigh, DWORD maximumSizeLow, LPCSTR name) {
  using namespace pallux::fs;
  if (protect != PAGE_READONLY) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const int fd = nativeDescriptor(file);
  if (fd < 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // High 1 and low 0 mean 4 GiB; both 0 mean the file's present size.
  std::uint64_t size = (static_cast<std::uint64_t>(maximumSizeHigh) << 32) | maximumSizeLow;
  const auto fileSize = static_cast<std::uint64_t>(st.st_size);
  if (size == 0) size = fileSize;
  // Still 0 means that the file itself is empty, and there is nothing to map.
  if (size == 0) {
    SetLastError(kErrorFileInvalid);
    return nullptr;
  }
  // A read-only mapping cannot grow the file.
  if (size > fileSize) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // With its own descriptor the mapping keeps working after the caller closes the file handle.
  // Duplicating after the checks leaves nothing to close when they fail.
  const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) {
    SetLastError(ERROR_TOO_MANY_OPEN_FILES);
    return nullptr;
  }
  SetLastError(ERROR_SUCCESS);
  return pallux::base::addKernelObject(std::make_shared<MappingObject>(copy, size));
}

LPVOID WINAPI MapViewOfFile(HANDLE mapping, DWORD desiredAccess, DWORD fileOffsetHigh,
                            DWORD fileOffsetLow, SIZE_T numberOfBytesToMap) {
  using namespace pallux::fs;
  auto object = pallux::base::kernelObject<MappingObject>(mapping);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if ((desiredAccess & FILE_MAP_WRITE) || !(desiredAccess & FILE_MAP_READ)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  const std::uint64_t offset = (static_cast<std::uint64_t>(fileOffsetHigh) << 32) | fileOffsetLow;
  // Offsets must be multiples of 64 KiB, the Windows allocation granularity. This also meets
  // mmap's page alignment for pages up to that size.
  if (offset % 65536 != 0) {
    SetLastError(kErrorMappedAlignment);
    return nullptr;
  }
  // The first test keeps the subtraction from wrapping. With size 100000 and offset 65536, up to
  // 34464 bytes may be asked for, and a request of 0 maps just those.
  if (offset >= object->size ||
      (numberOfBytesToMap != 0 && numberOfBytesToMap > object->size - offset)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  const std::size_t length = numberOfBytesToMap != 0
                                 ? numberOfBytesToMap
                                 : static_cast<std::size_t>(object->size - offset);
  void* p = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, object->fd, static_cast<off_t>(offset));
  if (p == MAP_FAILED) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  std::lock_guard lock(viewsMutex);
  views[p] = length;
  return p;
}

BOOL WINAPI UnmapViewOfFile(LPCVOID baseAddress) {
  using namespace pallux::fs;
  std::size_t length = 0;
  {
    std::lock_guard lock(viewsMutex);
    // Only the exact address returned by MapViewOfFile is found; one inside a view fails with 487.
    auto it = views.find(baseAddress);
    if (it == views.end()) {
      SetLastError(kErrorInvalidAddress);
      return FALSE;
    }
    length = it->second;
    // The entry must go before munmap. Once unmapped, the address can be given to a view mapped by
    // another thread, and erasing late would remove that view's entry.
    views.erase(it);
  }
  ::munmap(const_cast<void*>(baseAddress), length);
  return TRUE;
}
