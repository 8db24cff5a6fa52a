// Dropping a context's soft-font download list from code that cannot see the text library (page
// restores, the end of a job): the text library registers the call that deletes the fonts of the
// list's last reference in the printer where the language needs it (PCL XL keeps downloaded fonts
// for the whole session, and sending a font again under a name it still holds is an error).
#pragma once

#include <memory>

namespace pallux::render {

struct PDEV;

using DownloadListDrop = void (*)(PDEV* pdev, std::shared_ptr<void>& list);

// Registers the call; null leaves lists to be dropped without output.
void SetDownloadListDrop(DownloadListDrop drop);

// Drops the context's reference to the list through the registered call; without one the
// reference is just dropped. The list is empty afterwards either way.
void DropDownloadList(PDEV* pdev, std::shared_ptr<void>& list);

}  // namespace pallux::render
