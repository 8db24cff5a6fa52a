// Gamma profiles: named sets of gamma, contrast and brightness per language word, kept in the
// current user's registry in two groups, the printer's default profiles and the user's own.
#pragma once

#include <string>
#include <vector>

#include "platform/base/wintypes.h"
#include "platform/framework/collections.h"

namespace pallux::gamma {

struct Profile {
  DWORD gamma = 8800;
  LONG contrast = 0;
  LONG brightness = 0;
};

// Case-insensitive comparison over the multibyte code page.
int CompareNames(const char* a, const char* b);

// `IsBuiltInProfile`: the name is one of the three built-in names (strings 106, 105, 107).
bool IsBuiltInProfile(const char* name);

// `CSortStringArray`: a string array that knows where a name goes and sorts itself.
class CSortStringArray : public CStringArray {
 public:
  // The first index whose element is not below the name, else the count.
  INT_PTR InsertionIndex(const char* name) const;
  // Bubble passes until one swaps nothing.
  void Sort();
};

// One language word's profile store.
class ProfileStore {
 public:
  explicit ProfileStore(std::string word) : word_(std::move(word)) {}
  const std::string& word() const { return word_; }

  // "Printers\Settings\$pDriverD3\GammaCorrectionProfiles\<word>\defaults\" (or "\custom\").
  std::string GroupPath(bool defaults) const;
  // The key of a profile: the group by `IsBuiltInProfile`, then the name.
  std::string ProfilePath(const char* name) const;

  // `GetProfileData`: the three values of the profile key. A value the key lacks takes its
  // default (8800, 0, 0). False (values untouched) when the key cannot be opened.
  bool Read(const char* name, Profile& out) const;
  // `SaveProfile`: creates or opens the key, sets "GammaFactor", "Contrast", "Brightness",
  // flushes and closes it. The registry's code (0 when saved); an empty name or one with a
  // "\" is refused with ERROR_INVALID_NAME.
  LSTATUS Save(const char* name, const Profile& profile) const;
  // `DeleteProfile`: deletes the profile key from its group.
  LSTATUS Delete(const char* name) const;

  // The subkey names of a group, sorted; empty when the group has none or cannot be had.
  // `created` tells whether the group key could be created or opened.
  CSortStringArray Names(bool defaults, bool* opened = nullptr) const;

 private:
  std::string word_;
};

// An entry of the description's default profile list.
struct DefaultEntry {
  std::string name;
  Profile profile;
};

// Splits "name,gamma,contrast,brightness;..." (empty pieces dropped) into at most three
// entries. A missing gamma is 8800, a missing contrast or brightness 0; numbers are read as the
// leading decimal integer of their token.
std::vector<DefaultEntry> SplitDefaultProfiles(const std::string& text);

// `ParseDefaultProfiles`: saves each entry and adds its name to `listed`; true when three
// entries were handled.
bool ParseDefaultProfiles(const ProfileStore& store, const std::string& text,
                          std::vector<std::string>& listed);

// The printer's description file (its driver data file), empty when it cannot be had.
std::string DescriptionFile(const std::string& printerName);

// [Gamma Correction Profiles] of the description: the key named by the word, and "Default"
// (at most 31 characters).
std::string DescriptionProfiles(const std::string& descriptionFile, const std::string& word);
std::string FactoryDefaultName(const std::string& descriptionFile);

// `FillDefaultProfiles`: the names of the default group, at most three, sorted; when the group
// has none, the description's defaults are imported (saved and listed in their own order).
std::vector<std::string> FillDefaultProfiles(const ProfileStore& store,
                                             const std::string& printerName);

}  // namespace pallux::gamma
