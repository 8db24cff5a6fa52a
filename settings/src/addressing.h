// How a settings address (printer, store, section, key) maps onto a backing store: the store
// selector, the printer-data value name and the registry keys.
#pragma once

#include <string>

#include "platform/base/wintypes.h"

namespace pallux::settings {

enum class Backing { None, PrinterData, UserRegistry, MachineRegistry, DescriptionFile };

Backing backingOf(DWORD store);

inline bool isRegistry(Backing backing) {
  return backing == Backing::UserRegistry || backing == Backing::MachineRegistry;
}

// Printer-data value names are formed in 200 bytes; a name that does not fit (with its
// terminator) is refused rather than cut, so two long names never collide on one value.
constexpr DWORD kValueNameRoom = 200;

struct ValueName {
  char ansi[kValueNameRoom];
  char16_t wide[kValueNameRoom];
};

// section + "_" + key into name.ansi, and its UTF-16 form (from the ANSI code page) into
// name.wide, whose last unit is always zero. False when the name needs more than 200 bytes.
bool formValueName(const char* section, const char* key, ValueName& name);

// Registry access rights the store asks for.
constexpr DWORD kRegistryRead = 0x20019;   // KEY_READ
constexpr DWORD kRegistryWrite = 0x20006;  // KEY_WRITE

// The hive and base key of a registry store (the base key without its trailing backslash).
HKEY registryHive(Backing backing);
const char* registryBaseKey(Backing backing);
// Base key, backslash, section.
std::string registrySectionKey(Backing backing, const char* section);

// Given as the default of every text read from the description file: reading it back means
// the key (or the section) is missing.
inline constexpr char kMissingMarker[] = "!@#$%^&*()";
constexpr DWORD kMissingMarkerLength = 10;

}  // namespace pallux::settings
