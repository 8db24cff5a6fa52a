/*
 * Implements the Win32 resource calls on top of a blob stored in a section of each ELF module. A
 * call resolves its module handle, gets the directory from moduleResources, which builds it once
 * per Module and caches it there, and looks up an entry by type and name. FindResourceA hands that
 * entry out as a number, not a pointer, which LoadResource, LockResource and SizeofResource turn
 * back into the entry. The string calls skip that step and pick one string out of a block of
 * sixteen.
 */
#include "platform/loader/resource.h"
#include "platform/loader/resource_language.h"

#include <dlfcn.h>
#include <link.h>

#include <cstring>

#include "platform/base/bytes.h"
#include "platform/base/codepage.h"
#include "platform/base/lasterror.h"
#include "platform/loader/elf_section.h"
#include "platform/loader/module_table.h"
#include "platform/loader/resource_format.h"

namespace pallux::loader {
namespace {

namespace f = format;

// The section inside the mapped module, when the loaded image really holds it there.
bool sectionInPlace(const Module& module, const ElfSection& section,
                    std::span<const std::uint8_t>* bytes) {
  // A section that is not allocated has no address in memory, and size 0 would put last before
  // begin.
  if (!section.allocated || module.linkMap == nullptr || section.size == 0) return false;
  auto* begin = reinterpret_cast<const std::uint8_t*>(module.loadBias + section.address);
  const std::uint8_t* last = begin + section.size - 1;
  // The address is computed from the section header, so it stays a claim until the dynamic linker
  // confirms that both the first and the last byte belong to this very module. A false result
  // makes moduleResources read a copy from the file.
  for (const void* p : {static_cast<const void*>(begin), static_cast<const void*>(last)}) {
    Dl_info info;
    void* lm = nullptr;
    if (::dladdr1(p, &info, &lm, RTLD_DL_LINKMAP) == 0 || lm != module.linkMap) return false;
  }
  *bytes = std::span<const std::uint8_t>(begin, section.size);
  return true;
}

// There is no default case; the return after the switch covers a value outside the enumerators.
DWORD toWindowsError(ElfResult result) {
  switch (result) {
    case ElfResult::kOk:
      return ERROR_SUCCESS;
    case ElfResult::kFileNotFound:
      return ERROR_FILE_NOT_FOUND;
    case ElfResult::kBadFormat:
      return ERROR_BAD_FORMAT;
    case ElfResult::kNoSection:
      return ERROR_RESOURCE_DATA_NOT_FOUND;
  }
  return ERROR_BAD_FORMAT;
}

// HRSRC and HGLOBAL values: the module handle in the high half, the entry's index + 1 below.
void* encodeResource(std::uint32_t module, std::uint32_t index) {
  // Handle 5 with index 0 gives 0x0000000500000001. The + 1 keeps the low half nonzero, so
  // decodeResource can tell entry 0 from a null value. The shift relies on 64-bit pointers.
  return reinterpret_cast<void*>((static_cast<std::uintptr_t>(module) << 32) | (index + 1u));
}

// An empty data means the value named no entry. The bytes are a view into what the module holds,
// so module keeps the Module object alive while the caller uses them.
struct Located {
  std::shared_ptr<Module> module;
  std::optional<ResourceData> data;
};

// Undoes encodeResource. Nothing is dereferenced: the handle goes through findModule and the index
// through the range check in at(), so null or a made-up index ends in an empty result.
Located decodeResource(const void* value) {
  auto bits = reinterpret_cast<std::uintptr_t>(value);
  auto index = static_cast<std::uint32_t>(bits & 0xFFFFFFFFu);
  auto handle = static_cast<std::uint32_t>(bits >> 32);
  if (index == 0 || handle == 0) return {};
  auto module = findModule(toHandle(handle));
  if (module == nullptr) return {};
  DWORD error = ERROR_SUCCESS;
  const ResourceDirectory* dir = moduleResources(*module, &error);
  if (dir == nullptr) return {};
  return Located{module, dir->at(index - 1)};
}

// One string of a block of sixteen counted strings (unit = bytes per character); empty when
// the block is malformed.
std::span<const std::uint8_t> stringInBlock(std::span<const std::uint8_t> block, unsigned slot,
                                            unsigned unit) {
  // The strings have no offset table, so each earlier one must be stepped over. In a one-byte-unit
  // block 03 00 'a' 'b' 'c' 02 00 'd' 'e', slot 1 first moves at from 0 to 5, then reads length 2
  // and returns the two bytes at 7.
  std::size_t at = 0;
  for (unsigned i = 0; i <= slot; ++i) {
    if (at + 2 > block.size()) return {};
    std::size_t length = base::loadLe16(block.data() + at) * std::size_t{unit};
    at += 2;
    // Compared with the bytes left over, which cannot go below zero because at + 2 was checked
    // just above.
    if (length > block.size() - at) return {};
    if (i == slot) return block.subspan(at, length);
    at += length;
  }
  return {};
}

// The string with that id in the form the block type holds, or nothing (last error set).
std::optional<std::pair<std::span<const std::uint8_t>, std::uint16_t>> findString(
    HINSTANCE instance, UINT id, const ResourceKey& type, unsigned unit,
    std::shared_ptr<Module>* keep) {
  // The result is a view into the module's bytes. On success the module goes to *keep, which the
  // caller must hold until it has copied the text.
  auto module = findModule(instance);
  if (module == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return std::nullopt;
  }
  DWORD error = ERROR_SUCCESS;
  const ResourceDirectory* dir = moduleResources(*module, &error);
  if (dir == nullptr) {
    SetLastError(error);
    return std::nullopt;
  }
  if (id > 0xFFFF) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return std::nullopt;
  }
  // Blocks are numbered from 1: id 33 is in block 33 / 16 + 1 = 3, at slot 33 % 16 = 1.
  auto block = dir->find(type, ResourceKey::fromId(static_cast<std::uint16_t>(id / 16 + 1)));
  if (!block) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return std::nullopt;
  }
  auto text = stringInBlock(block->bytes, id % 16, unit);
  // An unused slot, an empty string and a malformed block all give an empty span and are reported
  // alike, as a missing string.
  if (text.empty()) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return std::nullopt;
  }
  *keep = std::move(module);
  return std::make_pair(text, block->codePage);
}

}  // namespace

// The first call does the work and later ones reuse its outcome, failures included: a module
// without the section gives the same error each time. If the lambda throws, call_once leaves the
// flag unset and the next call tries again. The returned pointer belongs to the Module.
const ResourceDirectory* moduleResources(Module& module, DWORD* error) {
  std::call_once(module.resourcesOnce, [&module] {
    ElfSection section;
    ElfResult result = findElfSection(module.path, f::kSectionName, &section);
    if (result != ElfResult::kOk) {
      module.resourceError = toWindowsError(result);
      return;
    }
    std::span<const std::uint8_t> bytes;
    if (!sectionInPlace(module, section, &bytes)) {
      // The directory keeps only a span, so the copy is stored in the Module and must not change
      // or go away before the directory does.
      result = readElfSection(module.path, f::kSectionName, &module.resourceCopy);
      if (result != ElfResult::kOk) {
        module.resourceError = toWindowsError(result);
        return;
      }
      bytes = module.resourceCopy;
    }
    module.resources = ResourceDirectory::parse(bytes, nullptr);
    if (!module.resources) module.resourceError = ERROR_BAD_FORMAT;
  });
  if (!module.resources) {
    *error = module.resourceError;
    return nullptr;
  }
  return &*module.resources;
}

}  // namespace pallux::loader

using pallux::loader::findModule;
using pallux::loader::ResourceKey;

int WINAPI LoadStringA(HINSTANCE instance, UINT id, LPSTR buffer, int room) {
  try {
    if (buffer == nullptr || room <= 0) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    // Set before the lookup, so a failed one leaves an empty string in the buffer.
    buffer[0] = '\0';
    std::shared_ptr<pallux::loader::Module> keep;
    auto found = pallux::loader::findString(
        instance, id, ResourceKey{false, 0, pallux::loader::format::kAnsiStringType}, 1, &keep);
    if (!found) return 0;
    auto [text, codePage] = *found;
    std::size_t count = std::min<std::size_t>(text.size(), static_cast<std::size_t>(room) - 1);
    if (count < text.size() && codePage != 0) {
      // Never keep half of a double-byte character.
      std::size_t at = 0;
      // Characters are walked from the start because a trail byte can have the value of a lead
      // byte. With three double-byte characters and room 6, count starts at 5, at goes 0, 2, 4 and
      // stops, and 4 bytes are copied.
      while (at < count) {
        std::size_t width = IsDBCSLeadByteEx(codePage, text[at]) ? 2 : 1;
        if (at + width > count) break;
        at += width;
      }
      count = at;
    }
    std::memcpy(buffer, text.data(), count);
    buffer[count] = '\0';
    return static_cast<int>(count);
  } catch (...) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
}

int WINAPI LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int room) {
  try {
    // Unlike in LoadStringA, room 0 is valid here: it asks for a pointer to the text instead of a
    // copy.
    if (buffer == nullptr || room < 0) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    // With room 0 the buffer is really the address of a pointer, so no character may be written to
    // it.
    if (room > 0) buffer[0] = u'\0';
    std::shared_ptr<pallux::loader::Module> keep;
    auto found = pallux::loader::findString(
        instance, id, ResourceKey::fromId(pallux::loader::format::kTypeString), 2, &keep);
    if (!found) return 0;
    auto text = found->first;
    std::size_t length = text.size() / 2;
    if (room == 0) {
      // The text inside the module; its blocks keep every string 2-byte aligned.
      *reinterpret_cast<LPCWSTR*>(buffer) = reinterpret_cast<LPCWSTR>(text.data());
      return static_cast<int>(length);
    }
    std::size_t count = std::min<std::size_t>(length, static_cast<std::size_t>(room) - 1);
    // Only a cut text can end in half a pair. For one letter followed by a surrogate pair, length
    // is 3; room 3 gives count 2, whose last unit is a high surrogate, so count drops to 1.
    if (count > 0 && count < length) {
      char16_t last = static_cast<char16_t>(pallux::base::loadLe16(text.data() + (count - 1) * 2));
      if (last >= 0xD800 && last <= 0xDBFF) --count;  // never keep half a surrogate pair
    }
    std::memcpy(buffer, text.data(), count * 2);
    buffer[count] = u'\0';
    return static_cast<int>(count);
  } catch (...) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
}

HRSRC WINAPI FindResourceA(HMODULE handle, LPCSTR name, LPCSTR type) {
  try {
    auto module = findModule(handle);
    if (module == nullptr) {
      SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
    DWORD error = ERROR_SUCCESS;
    const auto* dir = pallux::loader::moduleResources(*module, &error);
    if (dir == nullptr) {
      SetLastError(error);
      return nullptr;
    }
    if (name == nullptr || type == nullptr) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    auto typeKey = ResourceKey::fromArgument(type);
    // The type is tested on its own so that a missing type and a missing name give different
    // errors.
    if (!typeKey || !dir->hasType(*typeKey)) {
      SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
      return nullptr;
    }
    auto nameKey = ResourceKey::fromArgument(name);
    // A malformed name such as "#12x" has no key and is reported as not found.
    auto found = nameKey ? dir->find(*typeKey, *nameKey) : std::nullopt;
    if (!found) {
      SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
      return nullptr;
    }
    return static_cast<HRSRC>(pallux::loader::encodeResource(module->handle, found->index));
  } catch (...) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
}

// The module argument is ignored, since the HRSRC already carries its module's handle.
HGLOBAL WINAPI LoadResource(HMODULE, HRSRC resource) {
  // The data already lies in the module: the HGLOBAL names the same entry.
  if (!pallux::loader::decodeResource(resource).data) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return resource;
}

// The const_cast only serves the Win32 signature; callers must treat the bytes as read-only.
// Failure does not set the last error.
LPVOID WINAPI LockResource(HGLOBAL resourceData) {
  auto located = pallux::loader::decodeResource(resourceData);
  if (!located.data) return nullptr;
  return const_cast<std::uint8_t*>(located.data->bytes.data());
}

// A result of 0 is also what an empty resource gives; only the failure sets the last error.
DWORD WINAPI SizeofResource(HMODULE, HRSRC resource) {
  auto located = pallux::loader::decodeResource(resource);
  if (!located.data) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return static_cast<DWORD>(located.data->bytes.size());
}

// An id is returned without being read as a pointer. Text is appended, so storage must start
// empty, and it must outlive the returned pointer.
LPCSTR pallux::loader::narrowResourceName(LPCWSTR name, std::string* storage) {
  if (name == nullptr || IS_INTRESOURCE(name)) return reinterpret_cast<LPCSTR>(name);
  for (; *name != 0; ++name) storage->push_back(*name < 0x80 ? static_cast<char>(*name) : '\x7F');
  return storage->c_str();
}

HRSRC WINAPI FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type) {
  try {
    // These hold the narrowed texts until FindResourceA returns; the HRSRC does not refer to them.
    std::string n;
    std::string t;
    return FindResourceA(module, pallux::loader::narrowResourceName(name, &n),
                         pallux::loader::narrowResourceName(type, &t));
  } catch (...) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
}

pallux::loader::ResourceBytes pallux::loader::findResourceBytes(HMODULE module, LPCSTR name,
                                                                LPCSTR type) {
  HRSRC found = FindResourceA(module, name, type);
  if (found == nullptr) return {};
  // Going back through the HRSRC gives the entry's code page as well, which the Win32 calls do not
  // return.
  auto located = decodeResource(found);
  if (!located.data) return {};
  return {located.data->bytes.data(), located.data->bytes.size(), located.data->codePage};
}

// A nonzero code page marks an ANSI string block. Given 0x0409 without a code page and then 0x040C
// with 1252, the result is 0x040C; without the second entry it is 0x0409.
std::uint16_t pallux::loader::resourceLanguage(HMODULE handle) {
  auto module = findModule(handle);
  if (module == nullptr) return 0;
  DWORD error = ERROR_SUCCESS;
  const ResourceDirectory* dir = moduleResources(*module, &error);
  if (dir == nullptr) return 0;
  std::uint16_t first = 0;
  for (std::uint32_t i = 0; i < dir->size(); ++i) {
    auto entry = dir->at(i);
    if (!entry || entry->language == 0) continue;
    if (first == 0) first = entry->language;
    // A string block: its texts are what the user reads.
    if (entry->codePage != 0) return entry->language;
  }
  return first;
}

BOOL WINAPI FreeResource(HGLOBAL) {
  // Resources live as long as their module, as on 32-bit Windows.
  return FALSE;
}
