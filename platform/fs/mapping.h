// Read-only file mapping: pallux::fs::MappedFile for our own code, and the Win32 calls for
// read-only views of an open file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>

#include "platform/base/wintypes.h"

namespace pallux::fs {

class MappedFile {
 public:
  MappedFile() = default;
  ~MappedFile();
  MappedFile(MappedFile&& other) noexcept;
  MappedFile& operator=(MappedFile&& other) noexcept;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  // Maps the whole file read-only; on failure returns false with the last error set. An empty
  // file maps to an empty span.
  bool open(const std::filesystem::path& nativePath);
  void close();

  bool isOpen() const { return open_; }
  const std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }
  std::span<const std::uint8_t> bytes() const { return {data_, size_}; }

 private:
  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  bool open_ = false;
};

}  // namespace pallux::fs

constexpr DWORD PAGE_READONLY = 0x02;
constexpr DWORD PAGE_READWRITE = 0x04;
constexpr DWORD FILE_MAP_READ = 0x0004;
constexpr DWORD FILE_MAP_WRITE = 0x0002;

// Only read-only mappings of a file handle (PAGE_READONLY, FILE_MAP_READ); others fail with 87.
// Returns null on failure (not INVALID_HANDLE_VALUE), as on Windows.
PALLUX_EXPORT HANDLE WINAPI CreateFileMappingA(HANDLE file, LPSECURITY_ATTRIBUTES attributes,
                                               DWORD protect, DWORD maximumSizeHigh,
                                               DWORD maximumSizeLow, LPCSTR name);
// bytes 0 maps from the offset to the end of the mapping. The offset must be a multiple of
// 65536 as on Windows.
PALLUX_EXPORT LPVOID WINAPI MapViewOfFile(HANDLE mapping, DWORD desiredAccess, DWORD fileOffsetHigh,
                                          DWORD fileOffsetLow, SIZE_T numberOfBytesToMap);
PALLUX_EXPORT BOOL WINAPI UnmapViewOfFile(LPCVOID baseAddress);
