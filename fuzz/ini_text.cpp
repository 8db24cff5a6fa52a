// INI text of any bytes: parsed, looked up, edited and written back; the lines an edit does not
// touch come back as they were.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/fs/ini_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  pallux::fs::IniText text(bytes);
  for (const auto& section : text.sectionNames()) {
    for (const auto& key : text.keyNames(section)) (void)text.value(section, key);
    (void)text.sectionLines(section);
  }
  // Names taken from the input itself, blanks at either end included.
  const std::string_view name = bytes.substr(0, std::min<std::size_t>(bytes.size(), 8));
  const std::string first(name.substr(0, name.find_first_of("\r\n]=")));
  text.setValue(first, "Key", "Value");
  (void)text.value(first, " Key ");
  text.setValue("Added", first.empty() ? "k" : first, "v");
  text.deleteKey(first, "Key");
  text.replaceSection("Other", {"a=1", "b"});
  text.deleteSection(first);
  pallux::fs::IniText again(text.serialise());
  (void)again.sectionNames();
  return 0;
}
