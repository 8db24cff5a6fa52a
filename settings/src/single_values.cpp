// Reading, writing and deleting single settings in each backing store.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/base/codepage.h"
#include "platform/fs/profile.h"
#include "platform/spooler/winspool.h"
#include "platform/store/registry.h"
#include "settings/cfgstore.h"
#include "settings/src/addressing.h"
#include "settings/src/description_file.h"
#include "settings/src/guard.h"
#include "settings/src/registry_key.h"

namespace pallux::settings {
namespace {

// The spooler's ANSI calls take non-const names; the name buffers are ours.
char* mutableName(const ValueName& name) {
  return const_cast<char*>(name.ansi);
}
char16_t* mutableWideName(const ValueName& name) {
  return const_cast<char16_t*>(name.wide);
}
BYTE* mutableBytes(const void* data) {
  return const_cast<BYTE*>(static_cast<const BYTE*>(data));
}

struct FreeOnExit {
  void* block;
  ~FreeOnExit() { std::free(block); }
};

// ---- printer data -------------------------------------------------------------------------

DWORD printerGetData(HANDLE printer, const ValueName& name, void* buffer, DWORD* size) {
  // *size is the room on entry, and the call then overwrites it with the bytes stored or needed.
  // No type is asked for, so a value of any type is delivered as raw bytes.
  return GetPrinterDataA(printer, mutableName(name), nullptr, static_cast<BYTE*>(buffer), *size,
                         size);
}

DWORD printerGetDword(HANDLE printer, const ValueName& name, DWORD* value) {
  DWORD type = REG_NONE;
  DWORD needed = 0;
  // The type is checked after the read, so with 1804 *value may already hold the bytes of a
  // four-byte value of another type. Longer data fails in the spooler, since the room is four
  // bytes.
  const DWORD result = GetPrinterDataA(printer, mutableName(name), &type,
                                       reinterpret_cast<BYTE*>(value), sizeof(DWORD), &needed);
  if (result != ERROR_SUCCESS) return result;
  return type == REG_DWORD ? ERROR_SUCCESS : ERROR_INVALID_DATATYPE;
}

// Converts the stored UTF-16 text (at most units long, possibly without terminator) into the
// caller's buffer, cut to its room and always terminated within it. A cut falls between
// characters, never inside a double-byte one.
void copyStoredText(const char16_t* text, std::size_t units, char* buffer, DWORD room) {
  // units bounds the search, so text without a terminator is not read past its end. For an empty
  // text or a room of 0 nothing is written; printerGetString has already zeroed the buffer, so it
  // reads as empty.
  std::size_t length = std::find(text, text + units, u'\0') - text;
  if (room == 0 || length == 0) return;
  auto ansiLength = [&](std::size_t count) {
    return WideCharToMultiByte(CP_ACP, 0, text, static_cast<int>(count), nullptr, 0, nullptr,
                               nullptr);
  };
  int needed = ansiLength(length);
  if (needed < 0) return;
  if (static_cast<std::size_t>(needed) > room - 1) {
    // Keep the longest run of whole characters that fits.
    std::size_t fitting = 0;
    // Three double-byte characters need 6 bytes. With room 6 the limit is 5: the first two bring
    // fittingBytes to 4, the third would make it 6 and stops the loop, so two characters are
    // converted and the terminator goes to index 4.
    int fittingBytes = 0;
    for (std::size_t i = 0; i < length; ++i) {
      const int bytes = WideCharToMultiByte(CP_ACP, 0, text + i, 1, nullptr, 0, nullptr, nullptr);
      if (static_cast<std::size_t>(fittingBytes + bytes) > room - 1) break;
      fittingBytes += bytes;
      fitting = i + 1;
    }
    length = fitting;
    needed = fittingBytes;
  }
  if (needed == 0) return;
  WideCharToMultiByte(CP_ACP, 0, text, static_cast<int>(length), buffer, needed, nullptr, nullptr);
  buffer[needed] = '\0';
}

DWORD printerGetString(HANDLE printer, const ValueName& name, char* buffer, DWORD* size) {
  // The room must be kept, because the spooler overwrites *size with its own byte count. That is
  // the size of the stored UTF-16 text, not the ANSI length: "Tray" with its terminator comes back
  // as 10.
  const DWORD room = *size;
  // Zeroing first makes the buffer an empty string on each failure below, and copyStoredText
  // relies on it when it writes nothing.
  if (room != 0) std::memset(buffer, 0, room);

  // Printer data holds the text as UTF-16: twice the ANSI room.
  const std::size_t tempBytes = std::min<std::size_t>(2 * std::size_t{room}, 0xFFFFFFFFu);
  void* temp = std::malloc(tempBytes != 0 ? tempBytes : 1);
  if (temp == nullptr) return ERROR_OUTOFMEMORY;
  FreeOnExit release{temp};

  DWORD type = REG_NONE;
  const DWORD result =
      GetPrinterDataW(printer, mutableWideName(name), &type, static_cast<BYTE*>(temp),
                      static_cast<DWORD>(tempBytes), size);
  if (result != ERROR_SUCCESS) return result;
  if (type != REG_SZ) return ERROR_INVALID_DATATYPE;
  const std::size_t storedBytes = std::min<std::size_t>(*size, tempBytes);
  copyStoredText(static_cast<const char16_t*>(temp), storedBytes / 2, buffer, room);
  return ERROR_SUCCESS;
}

DWORD printerSetString(HANDLE printer, const ValueName& name, const char* text) {
  const std::size_t length = std::strlen(text);
  // Above this limit the sizes below would not fit their types. The longest text accepted,
  // 0x7FFFFFFD bytes, gives 0x7FFFFFFE units, which fits an int, and 0xFFFFFFFC bytes, which fits
  // a DWORD.
  if (length >= 0x7FFFFFFEu) return ERROR_OUTOFMEMORY;
  // One UTF-16 unit for each ANSI byte plus the terminator. Two double-byte characters have length
  // 4, so 10 bytes are stored although the text and its terminator take 6; copyStoredText stops at
  // the first zero and so ignores the rest.
  const std::size_t bytes = 2 * (length + 1);
  // Zeroed, so the bytes behind a shorter conversion (double-byte code pages) are zero.
  void* temp = std::calloc(bytes, 1);
  if (temp == nullptr) return ERROR_OUTOFMEMORY;
  FreeOnExit release{temp};
  MultiByteToWideChar(CP_ACP, 0, text, -1, static_cast<char16_t*>(temp),
                      static_cast<int>(length + 1));
  return SetPrinterDataW(printer, mutableWideName(name), REG_SZ, static_cast<BYTE*>(temp),
                         static_cast<DWORD>(bytes));
}

// ---- registry -----------------------------------------------------------------------------

DWORD registryQuery(Backing backing, const char* section, const char* key, DWORD* type,
                    void* buffer, DWORD* size) {
  RegistryKey sectionKey;
  const std::string path = registrySectionKey(backing, section);
  // create makes a missing section key, so a setting that is not there is reported by the query
  // below, not by the open, and a read may leave an empty key behind.
  const LONG opened = sectionKey.create(registryHive(backing), path.c_str(), kRegistryRead);
  if (opened != ERROR_SUCCESS) return static_cast<DWORD>(opened);
  return static_cast<DWORD>(
      RegQueryValueExA(sectionKey.get(), key, nullptr, type, static_cast<BYTE*>(buffer), size));
}

DWORD registrySet(Backing backing, const char* section, const char* key, DWORD type,
                  const void* data, DWORD size) {
  RegistryKey sectionKey;
  const std::string path = registrySectionKey(backing, section);
  const LONG opened = sectionKey.create(registryHive(backing), path.c_str(), kRegistryWrite);
  if (opened != ERROR_SUCCESS) return static_cast<DWORD>(opened);
  return static_cast<DWORD>(
      RegSetValueExA(sectionKey.get(), key, 0, type, mutableBytes(data), size));
}

DWORD registryDelete(Backing backing, const char* section, const char* key) {
  RegistryKey sectionKey;
  const std::string path = registrySectionKey(backing, section);
  const LONG opened = sectionKey.create(registryHive(backing), path.c_str(), kRegistryWrite);
  if (opened != ERROR_SUCCESS) return static_cast<DWORD>(opened);
  // Removes the one value; the section's key stays, even when this was its last value.
  return static_cast<DWORD>(RegDeleteValueA(sectionKey.get(), key));
}

// ---- description file ---------------------------------------------------------------------

DWORD describedText(const char* path, const char* section, const char* key, char* buffer,
                    DWORD* size) {
  const DWORD room = *size;
  // A room above the marker's length holds it with its terminator, so the text can go straight to
  // the caller. After 232 the buffer contains the marker, not a value. A value that is too long is
  // cut to room - 1 characters and still returns 0.
  if (room > kMissingMarkerLength) {
    const DWORD read = GetPrivateProfileStringA(section, key, kMissingMarker, buffer, room, path);
    *size = read;
    return std::strcmp(buffer, kMissingMarker) == 0 ? ERROR_NO_DATA : ERROR_SUCCESS;
  }
  // The room cannot hold the whole marker: read into room that can, so a missing key is still
  // told apart from a value, then hand over what fits.
  char local[kMissingMarkerLength + 2] = {};
  // local has room for one character more than the marker, so a longer value that begins with the
  // marker's text still differs from it after being cut.
  const DWORD read =
      GetPrivateProfileStringA(section, key, kMissingMarker, local, sizeof(local), path);
  DWORD copied = 0;
  if (room != 0) {
    // With room 3 the value "Tray" becomes "Tr" and *size 2. With room 0 buffer is not touched,
    // yet the result still tells whether the key exists.
    copied = std::min<DWORD>(read, room - 1);
    std::memcpy(buffer, local, copied);
    buffer[copied] = '\0';
  }
  *size = copied;
  return std::strcmp(local, kMissingMarker) == 0 ? ERROR_NO_DATA : ERROR_SUCCESS;
}

DWORD describedText(HANDLE printer, const char* section, const char* key, char* buffer,
                    DWORD* size) {
  char path[MAX_PATH];
  // The lookup comes before the name check, so a bad printer handle is reported even when section
  // or key is null. The exported functions keep this order by serving this store before they call
  // missingName.
  const DWORD found = lookupDescriptionFile(printer, path);
  if (found != ERROR_SUCCESS) return found;
  if (section == nullptr || key == nullptr) return ERROR_INVALID_PARAMETER;
  return describedText(path, section, key, buffer, size);
}

DWORD describedNumber(HANDLE printer, const char* section, const char* key, DWORD* value) {
  char path[MAX_PATH];
  const DWORD found = lookupDescriptionFile(printer, path);
  if (found != ERROR_SUCCESS) return found;
  if (section == nullptr || key == nullptr) return ERROR_INVALID_PARAMETER;
  // The default -1 comes back as 0xFFFFFFFF for a missing key. *value receives it even though the
  // result is then 232, and DBGetShort relies on that.
  const UINT number = GetPrivateProfileIntA(section, key, -1, path);
  *value = number;
  return number == 0xFFFFFFFFu ? ERROR_NO_DATA : ERROR_SUCCESS;
}

// Writes and deletes on the read-only store: the file is still looked up, so a bad printer
// handle reports the same error as a read would.
DWORD describedWrite(HANDLE printer) {
  char path[MAX_PATH];
  const DWORD found = lookupDescriptionFile(printer, path);
  return found != ERROR_SUCCESS ? found : ERROR_ACCESS_DENIED;
}

// ---- dispatch -----------------------------------------------------------------------------

bool missingName(const char* section, const char* key) {
  return section == nullptr || key == nullptr;
}

// Shared by DBGetDword, DBGetInt and DBGetShort. For store None it returns 0 and leaves *value
// alone, so a default the caller placed there survives.
DWORD getDword(HANDLE printer, DWORD store, const char* section, const char* key, DWORD* value) {
  const Backing backing = backingOf(store);
  if (backing == Backing::None) return ERROR_SUCCESS;
  if (backing == Backing::DescriptionFile) return describedNumber(printer, section, key, value);
  if (missingName(section, key)) return ERROR_INVALID_PARAMETER;
  if (backing == Backing::PrinterData) {
    ValueName name;
    if (!formValueName(section, key, name)) return ERROR_INVALID_PARAMETER;
    return printerGetDword(printer, name, value);
  }
  DWORD type = REG_NONE;
  // size is the room of *value, so a registry value longer than four bytes fails with 234 before
  // its type is looked at.
  DWORD size = sizeof(DWORD);
  const DWORD result = registryQuery(backing, section, key, &type, value, &size);
  if (result != ERROR_SUCCESS) return result;
  return type == REG_DWORD ? ERROR_SUCCESS : ERROR_INVALID_DATATYPE;
}

}  // namespace
}  // namespace pallux::settings

using namespace pallux::settings;

// The stored type is not checked for printer data or the registry, so a value written by
// DBSetDword or DBSetString can be read here as bytes too.
PALLUX_EXPORT DWORD WINAPI DBGetData(HANDLE printer, DWORD store, LPCSTR section, LPCSTR key,
                                     void* buffer, DWORD* size) {
  return guarded([&]() -> DWORD {
    const Backing backing = backingOf(store);
    if (backing == Backing::None) return ERROR_SUCCESS;
    if (backing == Backing::DescriptionFile)
      return describedText(printer, section, key, static_cast<char*>(buffer), size);
    if (missingName(section, key)) return ERROR_INVALID_PARAMETER;
    if (backing == Backing::PrinterData) {
      ValueName name;
      if (!formValueName(section, key, name)) return ERROR_INVALID_PARAMETER;
      return printerGetData(printer, name, buffer, size);
    }
    return registryQuery(backing, section, key, nullptr, buffer, size);
  });
}

PALLUX_EXPORT DWORD WINAPI DBGetDword(HANDLE printer, DWORD store, LPCSTR section, LPCSTR key,
                                      DWORD* value) {
  return guarded([&] { return getDword(printer, store, section, key, value); });
}

PALLUX_EXPORT DWORD WINAPI DBGetInt(HANDLE printer, DWORD store, LPCSTR section, LPCSTR key,
                                    int* value) {
  // The getter writes the four bytes of a DWORD into the int, so the sizes must match; 0xFFFFFFFF
  // then reads as -1.
  static_assert(sizeof(int) == sizeof(DWORD));
  return guarded(
      [&] { return getDword(printer, store, section, key, reinterpret_cast<DWORD*>(value)); });
}

PALLUX_EXPORT DWORD WINAPI DBGetShort(HANDLE printer, DWORD store, LPCSTR section, LPCSTR key,
                                      SHORT* value) {
  return guarded([&]() -> DWORD {
    // Checked here as well because getDword returns 0 for this store without setting number; the
    // code below would then overwrite the caller's default with 0.
    if (backingOf(store) == Backing::None) return ERROR_SUCCESS;
    DWORD number = 0;
    // The number is not checked against the range of a SHORT: 70000 is 0x11170 and comes out as
    // 0x1170, which is 4464.
    const DWORD result = getDword(printer, store, section, key, &number);
    // A key missing from the description file reads as -1, so the low half is 0xFFFF; after
    // any other failure the output is left alone.
    if (result == ERROR_SUCCESS || result == ERROR_NO_DATA)
      *value = static_cast<SHORT>(static_cast<WORD>(number & 0xFFFFu));
    return result;
  });
}

// What *size means after a successful read depends on the store: characters copied without the
// terminator for the description file, bytes of the UTF-16 text for printer data, and bytes as
// stored for the registry.
PALLUX_EXPORT DWORD WINAPI DBGetString(HANDLE printer, DWORD store, LPCSTR section, LPCSTR key,
                                       char* buffer, DWORD* size) {
  return guarded([&]() -> DWORD {
    const Backing backing = backingOf(store);
    if (backing == Backing::None) return ERROR_SUCCESS;
    if (backing == Backing::DescriptionFile)
      return describedText(printer, section, key, buffer, size);
    if (missingName(section, key)) return ERROR_INVALID_PARAMETER;
    if (backing == Backing::PrinterData) {
      ValueName name;
      if (!formValueName(section, key, name)) return ERROR_INVALID_PARAMETER;
      return printerGetString(printer, name, buffer, size);
    }
    DWORD type = REG_NONE;
    const DWORD result = registryQuery(backing, section, key, &type, buffer, size);
    if (result != ERROR_SUCCESS) return result;
    return type == REG_SZ ? ERROR_SUCCESS : ERROR_INVALID_DATATYPE;
  });
}

// Printer data and registry values are stored as REG_BINARY, so DBGetDword refuses even a
// four-byte value written here with 1804; DBGetData reads it back.
PALLUX_EXPORT DWORD WINAPI DBSetData(HANDLE printer, DWORD store, LPCSTR section, LPCSTR key,
                                     const void* data, DWORD size) {
  return guarded([&]() -> DWORD {
    const Backing backing = backingOf(store);
    if (backing == Backing::None) return ERROR_SUCCESS;
    if (backing == Backing::DescriptionFile) return describedWrite(printer);
    if (missingName(section, key)) return ERROR_INVALID_PARAMETER;
    if (backing == Backing::PrinterData) {
      ValueName name;
      if (!formValueName(section, key, name)) return ERROR_INVALID_PARAMETER;
      return SetPrinterDataA(printer, mutableName(name), REG_BINARY, mutableBytes(data), size);
    }
    return registrySet(backing, section, key, REG_BINARY, data, size);
  });
}

PALLUX_EXPORT DWORD WINAPI DBSetDword(HANDLE printer, DWORD store, LPCSTR section, LPCSTR key,
                                      DWORD value) {
  return guarded([&]() -> DWORD {
    const Backing backing = backingOf(store);
    if (backing == Backing::None) return ERROR_SUCCESS;
    if (backing == Backing::DescriptionFile) return describedWrite(printer);
    if (missingName(section, key)) return ERROR_INVALID_PARAMETER;
    if (backing == Backing::PrinterData) {
      ValueName name;
      if (!formValueName(section, key, name)) return ERROR_INVALID_PARAMETER;
      return SetPrinterDataA(printer, mutableName(name), REG_DWORD, mutableBytes(&value),
                             sizeof(DWORD));
    }
    return registrySet(backing, section, key, REG_DWORD, &value, sizeof(DWORD));
  });
}

PALLUX_EXPORT DWORD WINAPI DBSetString(HANDLE printer, DWORD store, LPCSTR section, LPCSTR key,
                                       LPCSTR text) {
  return guarded([&]() -> DWORD {
    const Backing backing = backingOf(store);
    if (backing == Backing::None) return ERROR_SUCCESS;
    if (backing == Backing::DescriptionFile) return describedWrite(printer);
    // text is checked after the two stores above, so even with a null text store None reports
    // success and the description file its own error.
    if (missingName(section, key) || text == nullptr) return ERROR_INVALID_PARAMETER;
    if (backing == Backing::PrinterData) {
      ValueName name;
      if (!formValueName(section, key, name)) return ERROR_INVALID_PARAMETER;
      return printerSetString(printer, name, text);
    }
    const std::size_t length = std::strlen(text);
    // The size with terminator must fit a DWORD: the longest text accepted has 0xFFFFFFFE bytes
    // and is stored with 0xFFFFFFFF.
    if (length >= 0xFFFFFFFFu) return ERROR_INVALID_PARAMETER;
    return registrySet(backing, section, key, REG_SZ, text, static_cast<DWORD>(length + 1));
  });
}

// Deletes a single setting and passes the store's own result on, so the code for a setting that
// does not exist comes from the spooler or the registry.
PALLUX_EXPORT DWORD WINAPI DBDeleteData(HANDLE printer, DWORD store, LPCSTR section, LPCSTR key) {
  return guarded([&]() -> DWORD {
    const Backing backing = backingOf(store);
    if (backing == Backing::None) return ERROR_SUCCESS;
    if (backing == Backing::DescriptionFile) return describedWrite(printer);
    if (missingName(section, key)) return ERROR_INVALID_PARAMETER;
    if (backing == Backing::PrinterData) {
      ValueName name;
      if (!formValueName(section, key, name)) return ERROR_INVALID_PARAMETER;
      return DeletePrinterDataA(printer, mutableName(name));
    }
    return registryDelete(backing, section, key);
  });
}
