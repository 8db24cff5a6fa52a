/*
 * Counts how often a file name appears in the item lists stored under the HostInfo registry key.
 * The section names come straight from the registry, while the lists and values are read through
 * Cfg(), which must be bound first.
 */
#include "installers/common/host_items.h"

#include <string>
#include <vector>

#include "installers/common/binding.h"
#include "installers/common/item_values.h"
#include "installers/common/text.h"
#include "platform/base/strings.h"
#include "platform/store/registry.h"

namespace pallux::installers {
namespace {

constexpr char kHostInfoKey[] =
    "Software\\Orvane Imaging Group\\Printer Driver\\$pDriverD3\\HostInfo";

std::vector<std::string> modelSections() {
  std::vector<std::string> sections;
  HKEY key = nullptr;
  // Without the key there are no sections, so the count is 0.
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kHostInfoKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
    return sections;
  for (DWORD i = 0;; ++i) {
    char name[256] = {};
    DWORD size = sizeof name;
    if (RegEnumKeyExA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
      break;
    sections.push_back(std::string("HostInfo\\") + name);
  }
  RegCloseKey(key);
  return sections;
}

std::string readText(DWORD store, const std::string& section, const std::string& name) {
  std::vector<char> buffer(2048, '\0');
  DWORD size = static_cast<DWORD>(buffer.size());
  if (Cfg().GetData(nullptr, store, section.c_str(), name.c_str(), buffer.data(), &size) !=
      ERROR_SUCCESS)
    return {};
  // The returned size is capped at the buffer, and the text is cut at its first null.
  const std::string text(buffer.data(), std::min<std::size_t>(size, buffer.size()));
  return text.substr(0, text.find('\0'));
}

}  // namespace

int CountHostUses(DWORD store, const char* prefix, int field, std::string_view fileName) {
  if (!CfgBound() || fileName.empty()) return 0;
  int uses = 0;
  for (const std::string& section : modelSections()) {
    const std::string list = readText(store, section, std::string(prefix) + "_List");
    for (std::string id : IdsOfList(list)) {
      // An id may still carry the list's closing semicolon, which would spoil the value name built
      // next.
      if (!id.empty() && id.back() == ';') id.pop_back();
      std::string value = readText(store, section, std::string(prefix) + "_" + id);
      value = value.substr(0, value.find(';'));
      const std::size_t first = value.find(',');
      if (first == std::string::npos) continue;
      const std::size_t second = value.find(',', first + 1);
      // Only the text before the first semicolon counts. From "X,m\a.tfm,f\a.sfs;1" the metric
      // field is m\a.tfm and the other field is f\a.sfs, all that follows the second comma.
      const std::string part =
          field == kHostFieldMetric
              ? value.substr(first + 1,
                             second == std::string::npos ? std::string::npos : second - first - 1)
              : (second == std::string::npos ? std::string() : value.substr(second + 1));
      // Folders and letter case are ignored, so the same file name in two folders counts twice.
      if (base::equalsNoCase(FileNameOf(part), fileName)) ++uses;
    }
  }
  return uses;
}

}  // namespace pallux::installers
