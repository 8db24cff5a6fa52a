// Shared inside the spooler: printer handles, text conversions between the A and W forms and
// the UTF-8 kept in the store, the packing of records and their strings into a caller's
// buffer, and the device-settings record in its two forms.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/lasterror.h"
#include "platform/base/wintypes.h"
#include "platform/store/database.h"

namespace pallux::spooler::detail {

constexpr DWORD kErrorBusy = 170;

// ---- text ----
std::string fromAnsi(const char* text);      // ANSI (zero-terminated; null is empty) to UTF-8
std::string fromWide(const char16_t* text);  // UTF-16 to UTF-8
std::string toAnsi(const std::string& utf8);
std::u16string toWide(const std::string& utf8);

// The two text forms as template parameters of the A and W entry points.
struct AnsiForm {
  using Char = char;
  static std::string in(const Char* text) { return fromAnsi(text); }
  static std::string out(const std::string& utf8) { return toAnsi(utf8); }
};
struct WideForm {
  using Char = char16_t;
  static std::string in(const Char* text) { return fromWide(text); }
  static std::u16string out(const std::string& utf8) { return toWide(utf8); }
};

// ---- printer handles ----
struct OpenPrinter {
  std::int64_t id = 0;
  ACCESS_MASK access = 0;
  std::uint64_t generation = 0;
};
std::optional<OpenPrinter> lookupPrinter(HANDLE printer);
HANDLE addPrinterHandle(std::int64_t id, ACCESS_MASK access);
bool removePrinterHandle(HANDLE printer);
// Drops the job a handle started and never ended (its file is deleted), before the handle goes.
void abandonJob(HANDLE printer);
// Inside a transaction: 6 when the handle names a printer of another root or one deleted since.
DWORD checkPrinter(pallux::store::Session& s, const OpenPrinter& printer);

// ---- records and strings in a caller's buffer ----
// Lays out `fixed` bytes of records at the start and the strings and blobs after them. Run once
// with a null base to measure, then again on the caller's buffer.
class Packer {
 public:
  Packer(BYTE* base, std::size_t fixed) : base_(base), pos_(fixed) {}

  template <typename T>
  void record(std::size_t index, const T& value) {
    if (base_ != nullptr) std::memcpy(base_ + index * sizeof(T), &value, sizeof(T));
  }
  BYTE* place(const void* data, std::size_t size, std::size_t align) {
    pos_ = (pos_ + align - 1) / align * align;
    BYTE* at = base_ == nullptr ? nullptr : base_ + pos_;
    if (at != nullptr && size != 0) std::memcpy(at, data, size);
    pos_ += size;
    return at;
  }
  char* text(const std::string& ansi) {
    return reinterpret_cast<char*>(place(ansi.c_str(), ansi.size() + 1, 1));
  }
  char16_t* text(const std::u16string& wide) {
    return reinterpret_cast<char16_t*>(place(wide.c_str(), (wide.size() + 1) * 2, 2));
  }
  std::size_t size() const { return pos_; }

 private:
  BYTE* base_;
  std::size_t pos_;
};

// Measures with fill, answers 122 with *needed when the buffer is too small, else fills it.
template <typename Fill>
BOOL packInto(LPBYTE buffer, DWORD cbBuf, LPDWORD needed, std::size_t fixed, Fill&& fill) {
  Packer measure(nullptr, fixed);
  fill(measure);
  std::size_t total = measure.size();
  if (needed != nullptr) *needed = static_cast<DWORD>(total);
  if (buffer == nullptr || cbBuf < total) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  Packer real(buffer, fixed);
  fill(real);
  return TRUE;
}

inline BOOL fail(DWORD code) {
  SetLastError(code);
  return FALSE;
}

// ---- drivers ----
// The printer's level-2 driver information (UTF-16) in a buffer of its own, its texts pointing
// into it; empty when it cannot be read.
std::vector<BYTE> driverInfo2(HANDLE printer);

// ---- device settings ----
// The store keeps the UTF-16 form: public part (dmSize bytes) then the private part.
// From a caller's record; nullopt when its sizes are not those of a device-settings record.
std::optional<std::string> devmodeFromWide(const BYTE* record);
std::optional<std::string> devmodeFromAnsi(const BYTE* record);
std::string devmodeToAnsi(const std::string& stored);

}  // namespace pallux::spooler::detail
