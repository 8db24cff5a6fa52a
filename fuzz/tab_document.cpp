// A tab-sheet document of any bytes: read as divmaker opens it, or refused with the document in
// memory unchanged. A document that is read lays its tabs out on the sheet without overflow and
// is written and read back to the same text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tabsheet/src/tab_document.h"
#include "tabsheet/src/tab_layout.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pallux::tabsheet;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  TabDocument doc;
  doc.tabs.push_back(NewTabItem("tab", 1));
  const std::string before = FormatTabSheetFile(doc);
  if (!ParseTabSheetFile(text, doc)) {
    if (FormatTabSheetFile(doc) != before) __builtin_trap();
    return 0;
  }
  for (std::size_t i = 0; i < doc.tabs.size(); ++i)
    (void)tabRectangle(doc.paper, doc.topMargin, doc.bottomMargin, doc.gap, doc.tabsPerSet,
                       doc.offset, static_cast<int>(i));
  (void)toHundredths(doc.horizontalShift);
  for (bool shift : {false, true}) (void)shownLength(doc.horizontalShift, doc.unit, shift);
  const std::string written = FormatTabSheetFile(doc);
  TabDocument again;
  if (!ParseTabSheetFile(written, again) || FormatTabSheetFile(again) != written) __builtin_trap();
  return 0;
}
