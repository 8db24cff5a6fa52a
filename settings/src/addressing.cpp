/*
 * Turns a store number into its backing and builds the name a setting has there: a joined value
 * name for printer data, or a hive and key path for the registry stores.
 */
#include "settings/src/addressing.h"

#include <cstring>

#include "platform/base/codepage.h"
#include "platform/store/registry.h"

namespace pallux::settings {

Backing backingOf(DWORD store) {
  switch (store) {
    case 0:
    case 7:
    case 8:
      return Backing::PrinterData;
    case 1:
      return Backing::UserRegistry;
    case 2:
    case 5:
    case 6:
      return Backing::MachineRegistry;
    case 3:
      return Backing::DescriptionFile;
    default:
      return Backing::None;
  }
}

bool formValueName(const char* section, const char* key, ValueName& name) {
  const std::size_t sectionLength = std::strlen(section);
  const std::size_t keyLength = std::strlen(key);
  // The two added bytes are the underscore and the terminator, so section and key may total 198
  // bytes; a refusal leaves name untouched.
  if (sectionLength + 1 + keyLength + 1 > kValueNameRoom) return false;
  std::memcpy(name.ansi, section, sectionLength);
  name.ansi[sectionLength] = '_';
  std::memcpy(name.ansi + sectionLength + 1, key, keyLength + 1);

  std::memset(name.wide, 0, sizeof(name.wide));
  MultiByteToWideChar(CP_ACP, 0, name.ansi, -1, name.wide, static_cast<int>(kValueNameRoom));
  name.wide[kValueNameRoom - 1] = 0;
  return true;
}

// Every backing but UserRegistry gives the machine hive, so isRegistry has to be checked
// beforehand.
HKEY registryHive(Backing backing) {
  return backing == Backing::UserRegistry ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
}

const char* registryBaseKey(Backing backing) {
  return backing == Backing::UserRegistry
             ? "Printers\\Settings\\$pDriverD3"
             : "Software\\Orvane Imaging Group\\Printer Driver\\$pDriverD3";
}

std::string registrySectionKey(Backing backing, const char* section) {
  std::string path = registryBaseKey(backing);
  // An empty section names the base key itself, without a trailing backslash.
  if (*section != '\0') {
    path += '\\';
    path += section;
  }
  return path;
}

}  // namespace pallux::settings
