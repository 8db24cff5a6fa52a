/*
 * Reads and sets Windows attributes by path, for narrow and wide names alike. The exported calls
 * refuse a null name and convert the rest to a native path, and one pair of shared helpers does
 * the work. Values live in the attribute store and setting them changes no file permissions, so
 * stat serves only to prove that the target exists.
 */
#include "platform/fs/attributes.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/base/codepage.h"
#include "platform/base/lasterror.h"
#include "platform/fs/attribute_store.h"
#include "platform/fs/errors.h"
#include "platform/fs/file.h"
#include "platform/fs/path.h"

namespace stdfs = std::filesystem;

namespace pallux::fs {
namespace {

// Bits outside this mask are dropped without an error, so a caller cannot turn a file into a
// folder by passing FILE_ATTRIBUTE_DIRECTORY.
constexpr DWORD kSettable = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                            FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NORMAL |
                            FILE_ATTRIBUTE_TEMPORARY;

DWORD getAttributes(const stdfs::path& native) {
  if (native.empty()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_FILE_ATTRIBUTES;
  }
  DWORD value = attributes::effective(native);
  // The store gives only a sentinel, so ENOENT is supplied here; the parent folder then decides
  // between error 2 and 3.
  if (value == INVALID_FILE_ATTRIBUTES) SetLastError(errorFromErrno(ENOENT, native));
  return value;
}

BOOL setAttributes(const stdfs::path& native, DWORD value) {
  if (native.empty()) return fail(ERROR_PATH_NOT_FOUND);
  struct stat st;
  if (::stat(native.c_str(), &st) != 0) return failWithErrno(errno, native);
  // Recorded only: a read-only folder must still take new files, and a read-only file is
  // refused by our own write paths (file permissions would not stop root).
  DWORD kept = value & kSettable;
  // NORMAL means "nothing else set" and survives only alone: 0x81 (NORMAL and READONLY) is kept as
  // 0x01, while 0x80 stays 0x80.
  if (kept & ~FILE_ATTRIBUTE_NORMAL) kept &= ~FILE_ATTRIBUTE_NORMAL;
  attributes::record(native, kept);
  return TRUE;
}

}  // namespace
}  // namespace pallux::fs

DWORD WINAPI GetFileAttributesA(LPCSTR fileName) {
  if (fileName == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_FILE_ATTRIBUTES;
  }
  return pallux::fs::getAttributes(pallux::fs::toNative(fileName));
}

DWORD WINAPI GetFileAttributesW(LPCWSTR fileName) {
  if (fileName == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_FILE_ATTRIBUTES;
  }
  return pallux::fs::getAttributes(
      pallux::fs::toNativeW({fileName, pallux::base::wideLength(fileName)}));
}

BOOL WINAPI SetFileAttributesA(LPCSTR fileName, DWORD fileAttributes) {
  if (fileName == nullptr) return pallux::fs::fail(ERROR_INVALID_PARAMETER);
  return pallux::fs::setAttributes(pallux::fs::toNative(fileName), fileAttributes);
}

BOOL WINAPI SetFileAttributesW(LPCWSTR fileName, DWORD fileAttributes) {
  if (fileName == nullptr) return pallux::fs::fail(ERROR_INVALID_PARAMETER);
  return pallux::fs::setAttributes(
      pallux::fs::toNativeW({fileName, pallux::base::wideLength(fileName)}), fileAttributes);
}
