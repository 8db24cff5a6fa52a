/*
 * Keeps named gamma profiles in the registry and fills the default group from the printer's
 * description file. IsBuiltInProfile picks the group for reading, saving and deleting, so a given
 * name leads to the same key in all three. FillDefaultProfiles first asks the store for the
 * default group's names. Only when that group opens but is empty does it find the description
 * file, read the list for the store's word and have ParseDefaultProfiles save the entries.
 */
#include "gamma/src/profiles.h"

#include <cstdlib>
#include <cstring>

#include "gamma/res/resource.h"
#include "platform/fs/debug.h"
#include "platform/base/mbstring.h"
#include "platform/fs/profile.h"
#include "platform/loader/module.h"
#include "platform/loader/resource.h"
#include "platform/spooler/winspool.h"
#include "platform/store/registry.h"

namespace pallux::gamma {

namespace {

constexpr const char* kProfilesBase = "Printers\\Settings\\$pDriverD3\\GammaCorrectionProfiles\\";
constexpr const char* kDescriptionSection = "Gamma Correction Profiles";

std::string loadString(UINT id) {
  char text[256] = {};
  LoadStringA(PALLUX_THIS_MODULE(), id, text, sizeof text);
  return text;
}

// The pieces of a text between separators; empty pieces are dropped.
std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  // When no separator is left, end becomes the text's size and start goes one past it, which ends
  // the loop. "a;;b" gives "a" and "b", as the middle piece has no length.
  while (start <= text.size()) {
    std::size_t end = text.find(separator, start);
    if (end == std::string::npos) end = text.size();
    if (end > start) pieces.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return pieces;
}

// Characters after the digits are ignored, and a token that starts with no number gives 0: "12x"
// is 12, "x" is 0.
LONG leadingInteger(const std::string& token) {
  return static_cast<LONG>(std::strtol(token.c_str(), nullptr, 10));
}

}  // namespace

int CompareNames(const char* a, const char* b) {
  return _mbsicmp(reinterpret_cast<const unsigned char*>(a),
                  reinterpret_cast<const unsigned char*>(b));
}

bool IsBuiltInProfile(const char* name) {
  // The names come from the string table, so what counts as built in follows the loaded resources.
  // Case is ignored, as it is in registry key names.
  for (UINT id : {IDS_PROFILE_LIGHT, IDS_PROFILE_MEDIUM, IDS_PROFILE_DARK})
    if (CompareNames(name, loadString(id).c_str()) == 0) return true;
  return false;
}

// Expects an array that is already sorted. An equal name counts as found, so "b" in "a", "B", "c"
// gives 1, and a name above all the others gives the count.
INT_PTR CSortStringArray::InsertionIndex(const char* name) const {
  for (INT_PTR i = 0; i < GetSize(); ++i)
    if (CompareNames(name, GetAt(i)) <= 0) return i;
  return GetSize();
}

void CSortStringArray::Sort() {
  bool swapped = true;
  while (swapped) {
    swapped = false;
    // The index is signed and 1 is added to it rather than taken from the size, so an empty array
    // gives no round at all.
    for (INT_PTR i = 0; i + 1 < GetSize(); ++i) {
      // Equal names must not be swapped: with >= two of them would change places on every pass and
      // the outer loop would never end.
      if (CompareNames(GetAt(i), GetAt(i + 1)) > 0) {
        // The copy keeps the first name, which the next line overwrites.
        CString first = GetAt(i);
        SetAt(i, GetAt(i + 1));
        SetAt(i + 1, first);
        swapped = true;
      }
    }
  }
}

std::string ProfileStore::GroupPath(bool defaults) const {
  // The closing "\" lets ProfilePath append the name directly. With the word "PCL" the custom
  // group ends in "\PCL\custom\".
  return kProfilesBase + word_ + (defaults ? "\\defaults\\" : "\\custom\\");
}

std::string ProfileStore::ProfilePath(const char* name) const {
  return GroupPath(IsBuiltInProfile(name)) + name;
}

bool ProfileStore::Read(const char* name, Profile& out) const {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, ProfilePath(name).c_str(), 0, KEY_READ, &key) !=
      ERROR_SUCCESS) {
    OutputDebugStringA("GetProfileData: RegOpenKeyEx failed : ");
    return false;
  }
  // A value of more than four bytes does not fit, so its query fails and the fallback is used,
  // just as for a value that is absent.
  auto value = [&](const char* valueName, DWORD fallback) {
    DWORD v = 0, size = sizeof v;
    return RegQueryValueExA(key, valueName, nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &size) ==
                   ERROR_SUCCESS
               ? v
               : fallback;
  };
  out.gamma = value("GammaFactor", 8800);
  // Negative settings are stored as unsigned 32-bit numbers, and the cast brings the sign back:
  // 0xFFFFFFF1 reads as -15.
  out.contrast = static_cast<LONG>(value("Contrast", 0));
  out.brightness = static_cast<LONG>(value("Brightness", 0));
  RegCloseKey(key);
  return true;
}

LSTATUS ProfileStore::Save(const char* name, const Profile& profile) const {
  // A "\" would make nested keys of one name.
  if (*name == '\0' || std::strchr(name, '\\') != nullptr) return ERROR_INVALID_NAME;
  HKEY key = nullptr;
  // RegCreateKeyExA also makes the keys missing along the path, so the first profile of a word
  // needs no preparation.
  LSTATUS rc = RegCreateKeyExA(HKEY_CURRENT_USER, ProfilePath(name).c_str(), 0, nullptr,
                               REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key, nullptr);
  if (rc != ERROR_SUCCESS) return rc;
  const DWORD values[] = {profile.gamma, static_cast<DWORD>(profile.contrast),
                          static_cast<DWORD>(profile.brightness)};
  const char* names[] = {"GammaFactor", "Contrast", "Brightness"};
  // Stops at the first value that fails and keeps its code for the caller. Values set before it
  // stay in the key.
  for (int i = 0; i < 3 && rc == ERROR_SUCCESS; ++i)
    rc = RegSetValueExA(key, names[i], 0, REG_DWORD, reinterpret_cast<const BYTE*>(&values[i]),
                        sizeof values[i]);
  // The flush waits until the data is on disk, and its failure is reported like a failed write.
  if (rc == ERROR_SUCCESS) rc = RegFlushKey(key);
  RegCloseKey(key);
  return rc;
}

// Opens the group and not the profile, because RegDeleteKeyA takes the parent key and a subkey
// name. It refuses a key that has subkeys, which Save avoids making by rejecting "\" in names.
LSTATUS ProfileStore::Delete(const char* name) const {
  HKEY group = nullptr;
  LSTATUS rc = RegOpenKeyExA(HKEY_CURRENT_USER, GroupPath(IsBuiltInProfile(name)).c_str(), 0,
                             KEY_WRITE, &group);
  if (rc != ERROR_SUCCESS) return rc;
  rc = RegDeleteKeyA(group, name);
  RegCloseKey(group);
  return rc;
}

CSortStringArray ProfileStore::Names(bool defaults, bool* opened) const {
  CSortStringArray names;
  HKEY key = nullptr;
  // Creating instead of opening means that a group used for the first time comes back empty and
  // opened, not as a failure. FillDefaultProfiles needs that difference to decide on the import.
  const bool ok = RegCreateKeyExA(HKEY_CURRENT_USER, GroupPath(defaults).c_str(), 0, nullptr,
                                  REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                                  nullptr) == ERROR_SUCCESS;
  if (opened != nullptr) *opened = ok;
  if (!ok) {
    if (!defaults) OutputDebugStringA("tonecurve: FillProfilesList RegCreateKeyEx failed\n");
    return names;
  }
  DWORD count = 0, longest = 0;
  if (RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &count, &longest, nullptr, nullptr, nullptr,
                       nullptr, nullptr, nullptr) == ERROR_SUCCESS) {
    // The longest length reported does not count the terminating null, hence the extra byte.
    std::vector<char> name(longest + 1);
    for (DWORD i = 0; i < count; ++i) {
      // RegEnumKeyExA replaces the size with the length it copied, so it must be set anew each
      // round. Otherwise a short name would leave too little room for a longer one after it.
      DWORD size = static_cast<DWORD>(name.size());
      if (RegEnumKeyExA(key, i, name.data(), &size, nullptr, nullptr, nullptr, nullptr) !=
          ERROR_SUCCESS) {
        OutputDebugStringA("tonecurve: FillProfilesList: RegEnumKeyEx failed\n");
        continue;
      }
      names.Add(name.data());
    }
  }
  RegCloseKey(key);
  names.Sort();
  return names;
}

// "Light,9000,5;Dark,12000" gives Light with 9000, 5, 0 and Dark with 12000, 0, 0, the gaps being
// filled from Profile's initial values.
std::vector<DefaultEntry> SplitDefaultProfiles(const std::string& text) {
  std::vector<DefaultEntry> entries;
  for (const std::string& piece : split(text, ';')) {
    if (entries.size() == 3) break;
    std::vector<std::string> tokens = split(piece, ',');
    // A piece made only of commas has no tokens. It is skipped before it can count towards the
    // three.
    if (tokens.empty()) continue;
    DefaultEntry e;
    e.name = tokens[0];
    if (tokens.size() > 1) e.profile.gamma = static_cast<DWORD>(leadingInteger(tokens[1]));
    if (tokens.size() > 2) e.profile.contrast = leadingInteger(tokens[2]);
    if (tokens.size() > 3) e.profile.brightness = leadingInteger(tokens[3]);
    entries.push_back(std::move(e));
  }
  return entries;
}

bool ParseDefaultProfiles(const ProfileStore& store, const std::string& text,
                          std::vector<std::string>& listed) {
  const std::vector<DefaultEntry> entries = SplitDefaultProfiles(text);
  for (const DefaultEntry& e : entries) {
    store.Save(e.name.c_str(), e.profile);
    listed.push_back(e.name);
  }
  return entries.size() == 3;
}

std::string DescriptionFile(const std::string& printerName) {
  std::string name = printerName;
  PRINTER_DEFAULTSA defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE printer = nullptr;
  if (!OpenPrinterA(name.data(), &printer, &defaults)) return {};
  std::string file;
  DWORD needed = 0;
  // The first call has no buffer and serves only to learn the size. If it fails for another reason
  // needed stays 0, and the check below skips the second call.
  GetPrinterDriverA(printer, nullptr, 2, nullptr, 0, &needed);
  if (needed >= sizeof(DRIVER_INFO_2A)) {
    std::vector<BYTE> buffer(needed);
    if (GetPrinterDriverA(printer, nullptr, 2, buffer.data(), needed, &needed)) {
      const auto* info = reinterpret_cast<const DRIVER_INFO_2A*>(buffer.data());
      // The structure's strings lie in the same buffer, so the name is copied out before the
      // buffer is released.
      if (info->pDataFile != nullptr) file = info->pDataFile;
    }
  }
  ClosePrinter(printer);
  return file;
}

std::string DescriptionProfiles(const std::string& descriptionFile, const std::string& word) {
  if (descriptionFile.empty()) return {};
  // A longer list is cut at 255 characters, which can shorten or drop its last entries.
  char text[256] = {};
  GetPrivateProfileStringA(kDescriptionSection, word.c_str(), "", text, sizeof text,
                           descriptionFile.c_str());
  return text;
}

std::string FactoryDefaultName(const std::string& descriptionFile) {
  if (descriptionFile.empty()) return {};
  char text[32] = {};
  GetPrivateProfileStringA(kDescriptionSection, "Default", "", text, sizeof text,
                           descriptionFile.c_str());
  return text;
}

std::vector<std::string> FillDefaultProfiles(const ProfileStore& store,
                                             const std::string& printerName) {
  std::vector<std::string> listed;
  bool opened = false;
  CSortStringArray names = store.Names(true, &opened);
  if (!opened) return listed;
  if (names.IsEmpty()) {
    const std::string file = DescriptionFile(printerName);
    // Runs only while the default group is empty. Once profiles are saved there, later calls
    // return the stored names and do not read the description again.
    if (!file.empty()) ParseDefaultProfiles(store, DescriptionProfiles(file, store.word()), listed);
    return listed;
  }
  for (INT_PTR i = 0; i < names.GetSize() && i < 3; ++i)
    listed.emplace_back(static_cast<LPCSTR>(names[i]));
  return listed;
}

}  // namespace pallux::gamma
