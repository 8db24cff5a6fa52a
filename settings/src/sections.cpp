// Whole sections: key-name snapshots (DBEnum*) and section deletion.
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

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

// A growing list of zero-terminated names; malloc-based so a failed growth is a result, not
// an exception, and the block can be handed to the caller's handle as it is.
class NameList {
 public:
  ~NameList() { std::free(names_); }
  // length leaves out the terminator, which is added here, so name need not end in a zero. "Tray"
  // makes size_ 5 and "Duplex" after it makes it 12. When realloc fails, the old block is still
  // valid and still owned by the list.
  bool append(const char* name, std::size_t length) {
    void* grown = std::realloc(names_, size_ + length + 1);
    if (grown == nullptr) return false;
    names_ = static_cast<char*>(grown);
    std::memcpy(names_ + size_, name, length);
    names_[size_ + length] = '\0';
    size_ += length + 1;
    return true;
  }
  void drop() {
    std::free(names_);
    names_ = nullptr;
    size_ = 0;
  }
  // Takes ownership of a malloc block of zero-terminated names; the caller must not free it
  // afterwards.
  void adopt(char* names, std::size_t size) {
    drop();
    names_ = names;
    size_ = size;
  }
  // The block now belongs to the handle and DBEnumClose frees it. Clearing both fields keeps the
  // destructor from freeing it a second time.
  void moveInto(DBEnumHandle& handle) {
    handle.names = names_;
    handle.size = static_cast<DWORD>(size_);
    names_ = nullptr;
    size_ = 0;
  }

 private:
  char* names_ = nullptr;
  std::size_t size_ = 0;
};

// Both value-name and data buffers of a printer-data walk, sized from the spooler's report.
struct EnumBuffers {
  char* name = nullptr;
  BYTE* data = nullptr;
  DWORD nameRoom = 0;
  DWORD dataRoom = 0;
  ~EnumBuffers() {
    std::free(name);
    std::free(data);
  }
  // The extra byte leaves room for a terminator and gives a usable buffer when the spooler reports
  // a size of 0. If one malloc fails, the destructor still frees the other block.
  bool allocate(DWORD largestName, DWORD largestData) {
    nameRoom = largestName + 1;
    dataRoom = largestData + 1;
    name = static_cast<char*>(std::malloc(nameRoom));
    data = static_cast<BYTE*>(std::malloc(dataRoom));
    return name != nullptr && data != nullptr;
  }
  DWORD at(HANDLE printer, DWORD index) {
    DWORD nameSize = 0;
    DWORD type = REG_NONE;
    DWORD dataSize = 0;
    return EnumPrinterDataA(printer, index, name, nameRoom, &nameSize, &type, data, dataRoom,
                            &dataSize);
  }
};

// The spooler reports the largest name and data sizes when asked with empty buffers; it
// answers 234 (more data) or 0 with the sizes filled in, 259 when the printer has no data.
DWORD largestPrinterData(HANDLE printer, DWORD& largestName, DWORD& largestData) {
  largestName = 0;
  largestData = 0;
  const DWORD result =
      EnumPrinterDataA(printer, 0, nullptr, 0, &largestName, nullptr, nullptr, 0, &largestData);
  // 259 passes through unchanged, so DBEnumOpen gives no handle for a printer without data, while
  // a printer with data but no matching names gives an empty list.
  return result == ERROR_MORE_DATA ? ERROR_SUCCESS : result;
}

// The key of a printer-data value of this section, or null when the value is another's.
const char* keyOfSection(const char* valueName, std::string_view section) {
  // A value name shorter than the section differs at its terminator, so the index below stays
  // inside the string. For section "Tray", "Tray_Size" yields "Size" and "Tray2_Size" yields null,
  // because a 2 stands where the underscore is needed.
  if (std::strncmp(valueName, section.data(), section.size()) != 0) return nullptr;
  if (valueName[section.size()] != '_') return nullptr;
  return valueName + section.size() + 1;
}

DWORD listPrinterData(HANDLE printer, const char* section, NameList& list) {
  DWORD largestName = 0;
  DWORD largestData = 0;
  const DWORD sized = largestPrinterData(printer, largestName, largestData);
  if (sized != ERROR_SUCCESS) return sized;

  EnumBuffers buffers;
  if (!buffers.allocate(largestName, largestData)) return ERROR_OUTOFMEMORY;
  const std::string_view prefix(section);
  DWORD result = ERROR_SUCCESS;
  for (DWORD index = 0;; ++index) {
    result = buffers.at(printer, index);
    if (result != ERROR_SUCCESS) break;
    buffers.name[buffers.nameRoom - 1] = '\0';
    if (const char* key = keyOfSection(buffers.name, prefix)) {
      if (!list.append(key, std::strlen(key))) {
        list.drop();
        return ERROR_OUTOFMEMORY;
      }
    }
  }
  return result == ERROR_NO_MORE_ITEMS ? ERROR_SUCCESS : result;
}

DWORD listRegistry(Backing backing, const char* section, NameList& list) {
  RegistryKey key;
  const std::string path = registrySectionKey(backing, section);
  // create makes a missing key, so listing a section that does not exist gives an empty list
  // instead of a not-found error.
  const LONG opened = key.create(registryHive(backing), path.c_str(), kRegistryRead);
  if (opened != ERROR_SUCCESS) return static_cast<DWORD>(opened);

  DWORD values = 0;
  DWORD longestName = 0;
  const LONG info = RegQueryInfoKeyA(key.get(), nullptr, nullptr, nullptr, nullptr, nullptr,
                                     nullptr, &values, &longestName, nullptr, nullptr, nullptr);
  if (info != ERROR_SUCCESS) return static_cast<DWORD>(info);

  // The registry reports the longest name without its terminator, hence the extra character.
  std::string name(longestName + 1, '\0');
  for (DWORD index = 0; index < values; ++index) {
    // length goes in as the room and comes back as the name's length without terminator, so it
    // must be set anew for each value.
    DWORD length = static_cast<DWORD>(name.size());
    LONG read =
        RegEnumValueA(key.get(), index, name.data(), &length, nullptr, nullptr, nullptr, nullptr);
    if (read == ERROR_MORE_DATA) {
      // Another process wrote a longer name since the count: take the new longest and retry.
      DWORD longer = 0;
      RegQueryInfoKeyA(key.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                       &longer, nullptr, nullptr, nullptr);
      name.assign(longer + 1, '\0');
      length = static_cast<DWORD>(name.size());
      read =
          RegEnumValueA(key.get(), index, name.data(), &length, nullptr, nullptr, nullptr, nullptr);
    }
    // Values removed by another process since the count leave nothing to list.
    if (read == ERROR_NO_MORE_ITEMS) break;
    if (read != ERROR_SUCCESS) continue;
    if (!list.append(name.data(), length)) {
      list.drop();
      return ERROR_OUTOFMEMORY;
    }
  }
  return ERROR_SUCCESS;
}

DWORD listDescriptionFile(HANDLE printer, const char* section, NameList& list) {
  char path[MAX_PATH];
  const DWORD found = lookupDescriptionFile(printer, path);
  if (found != ERROR_SUCCESS) return found;

  // With a null key the profile call returns the section's key names, each zero-terminated, and
  // one more zero at the end. A cut list is reported as room - 2: at room 1000 a count of 998
  // leads to another read with 2000, while 997 is taken as complete.
  for (DWORD room = 1000;; room += 1000) {
    char* names = static_cast<char*>(std::malloc(room));
    if (names == nullptr) return ERROR_OUTOFMEMORY;
    const DWORD count =
        GetPrivateProfileStringA(section, nullptr, kMissingMarker, names, room, path);
    // The marker is the default that comes back when the section is not found. The result is then
    // 259 and DBEnumOpen gives no handle, unlike for a missing registry section.
    if (std::strcmp(names, kMissingMarker) == 0) {
      std::free(names);
      return ERROR_NO_MORE_ITEMS;
    }
    if (count < room - 2) {
      list.adopt(names, count);
      return ERROR_SUCCESS;
    }
    std::free(names);  // cut: read again with more room
  }
}

DWORD deletePrinterSection(HANDLE printer, const char* section) {
  DWORD largestName = 0;
  DWORD largestData = 0;
  const DWORD sized = largestPrinterData(printer, largestName, largestData);
  // Other results go on to the walk, whose own answer decides. For a printer without data the 259
  // that ends the walk becomes 0, so having nothing to delete is no error.
  if (sized == ERROR_INSUFFICIENT_BUFFER) return sized;

  EnumBuffers buffers;
  if (!buffers.allocate(largestName, largestData)) return ERROR_OUTOFMEMORY;
  const std::string_view prefix(section);
  DWORD result = ERROR_SUCCESS;
  DWORD index = 0;
  while ((result = buffers.at(printer, index)) == ERROR_SUCCESS) {
    buffers.name[buffers.nameRoom - 1] = '\0';
    // After a delete the values behind move up, so the same index names the next one.
    if (keyOfSection(buffers.name, prefix) != nullptr &&
        DeletePrinterDataA(printer, buffers.name) == ERROR_SUCCESS)
      continue;
    // Reached for values of other sections and for those the spooler refused to delete. Without
    // this step a refused delete would be tried again forever; the refusal does not show in the
    // result.
    ++index;
  }
  return result == ERROR_NO_MORE_ITEMS ? ERROR_SUCCESS : result;
}

// A section deleted below a registry base key must name a key strictly inside it: no empty,
// "." or ".." component and no leading or trailing backslash.
bool staysInsideBaseKey(std::string_view section) {
  // Each turn checks the component between start and the next backslash. "A\B" passes with A and
  // B; "A\" fails on the empty part behind the backslash, and an empty section fails on its first
  // part.
  std::size_t start = 0;
  while (true) {
    const std::size_t end = section.find('\\', start);
    const std::string_view part =
        section.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (part.empty() || part == "." || part == "..") return false;
    if (end == std::string_view::npos) return true;
    start = end + 1;
  }
}

DWORD deleteRegistrySection(Backing backing, const char* section) {
  if (!staysInsideBaseKey(section)) return ERROR_INVALID_PARAMETER;
  RegistryKey base;
  const LONG opened = base.create(registryHive(backing), registryBaseKey(backing), kRegistryWrite);
  if (opened != ERROR_SUCCESS) return static_cast<DWORD>(opened);
  // RegDeleteKeyA removes the key with its values but refuses one that has subkeys, so nested
  // sections must be deleted from the innermost outwards.
  return static_cast<DWORD>(RegDeleteKeyA(base.get(), section));
}

}  // namespace
}  // namespace pallux::settings

using namespace pallux::settings;

PALLUX_EXPORT DWORD WINAPI DBEnumOpen(HANDLE printer, DWORD store, LPCSTR section,
                                      DBEnumHandle** out) {
  if (section == nullptr || out == nullptr) return ERROR_INVALID_PARAMETER;
  auto* handle = static_cast<DBEnumHandle*>(std::malloc(sizeof(DBEnumHandle)));
  *out = handle;
  if (handle == nullptr) return ERROR_OUTOFMEMORY;
  *handle = DBEnumHandle{0, 0, nullptr};

  NameList list;
  const DWORD result = guarded([&]() -> DWORD {
    const Backing backing = backingOf(store);
    switch (backing) {
      case Backing::PrinterData:
        return listPrinterData(printer, section, list);
      case Backing::UserRegistry:
      case Backing::MachineRegistry:
        return listRegistry(backing, section, list);
      case Backing::DescriptionFile:
        return listDescriptionFile(printer, section, list);
      case Backing::None:
        return ERROR_SUCCESS;
    }
    return ERROR_SUCCESS;
  });
  if (result != ERROR_SUCCESS) {
    // guarded turns exceptions into codes, so the handle is freed here even when a string
    // allocation in listRegistry failed.
    std::free(handle);
    *out = nullptr;
    return result;
  }
  list.moveInto(*handle);
  return ERROR_SUCCESS;
}

PALLUX_EXPORT DWORD WINAPI DBEnumNext(DBEnumHandle* handle, char* buffer, DWORD* size) {
  if (handle == nullptr || size == nullptr) return ERROR_INVALID_PARAMETER;
  if (handle->position >= handle->size) return ERROR_NO_MORE_ITEMS;
  const char* name = handle->names + handle->position;
  // The limit stays within the block: with size 12 and position 5 it is 6, just enough for
  // "Duplex". position then becomes 12 and the next call returns 259.
  const DWORD length = static_cast<DWORD>(strnlen(name, handle->size - handle->position - 1));
  // position stays put, so a repeated call with the reported size gets the same name. As buffer is
  // checked later, a null buffer with *size 0 asks for the needed room.
  if (*size < length + 1) {
    *size = length + 1;
    return ERROR_INSUFFICIENT_BUFFER;
  }
  if (buffer == nullptr) return ERROR_INVALID_PARAMETER;
  std::memcpy(buffer, name, length);
  buffer[length] = '\0';
  handle->position += length + 1;
  return ERROR_SUCCESS;
}

PALLUX_EXPORT DWORD WINAPI DBEnumReset(DBEnumHandle* handle) {
  if (handle == nullptr) return ERROR_INVALID_PARAMETER;
  // Rewinds over the names collected by DBEnumOpen; the store is not read again.
  handle->position = 0;
  return ERROR_SUCCESS;
}

PALLUX_EXPORT DWORD WINAPI DBEnumClose(DBEnumHandle* handle) {
  if (handle == nullptr) return ERROR_INVALID_PARAMETER;
  std::free(handle->names);
  std::free(handle);
  return ERROR_SUCCESS;
}

PALLUX_EXPORT DWORD WINAPI DBDeleteSection(HANDLE printer, DWORD store, LPCSTR section) {
  // An empty section would name the base key itself (or every value starting with "_").
  if (section == nullptr || *section == '\0') return ERROR_INVALID_PARAMETER;
  // The description file is refused without being looked up, so printer is not checked for it, and
  // store None reports success without deleting anything.
  return guarded([&]() -> DWORD {
    const Backing backing = backingOf(store);
    switch (backing) {
      case Backing::PrinterData:
        return deletePrinterSection(printer, section);
      case Backing::UserRegistry:
      case Backing::MachineRegistry:
        return deleteRegistrySection(backing, section);
      case Backing::DescriptionFile:
        return ERROR_ACCESS_DENIED;
      case Backing::None:
        return ERROR_SUCCESS;
    }
    return ERROR_SUCCESS;
  });
}
