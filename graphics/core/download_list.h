// The fonts a job (or page) has downloaded to the printer, as the device context holds them: the
// text code fills the list, and page restores and the job's end drop it without seeing the text
// code. A list is shared between a context and the one that replaces it at a reset.
#pragma once

#include <memory>

namespace pallux::render {

struct PDEV;

class DownloadList {
 public:
  virtual ~DownloadList() = default;
  // Tells the printer to forget the fonts where its language keeps them beyond a page (PCL XL
  // keeps downloaded fonts for the whole session, and sending a font again under a name it still
  // holds is an error).
  virtual void removeFromPrinter(PDEV* pdev) = 0;
};

// Drops the context's reference to the list; the last reference first has the printer remove the
// fonts. The list is empty afterwards either way.
inline void DropDownloadList(PDEV* pdev, std::shared_ptr<DownloadList>& list) {
  if (!list) return;
  if (pdev != nullptr && list.use_count() == 1) list->removeFromPrinter(pdev);
  list.reset();
}

}  // namespace pallux::render
