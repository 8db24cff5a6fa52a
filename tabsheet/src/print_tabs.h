// Printing: one tab per sheet on the tab paper, edge to edge, through a copy of the printer's
// device settings; the driver reads the margin type from the byte the printer data names.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/base/global_memory.h"
#include "platform/gdi/wingdi.h"
#include "platform/spooler/devmode_a.h"
#include "tabsheet/src/tab_document.h"

namespace pallux::tabsheet {

// The device settings of a tab job, as a movable memory block: a copy of the printer's own
// (public and private part) with the byte at `marginOffset` of the private part set to
// edge-to-edge margins and the paper set to the tab paper. Null when no memory is had.
HGLOBAL TabDeviceSettings(const DEVMODEA& settings, DWORD marginOffset);

// The character set the font list recorded for a face; none when the list does not have it.
using FaceCharsets = std::function<std::optional<BYTE>(const std::string& face)>;

// Prints pages `first` to `last` of the document into the started document of `dc`, one tab per
// page: page p is tab p - 1, its text drawn inside its position on the tab strip.
void PrintTabPages(HDC dc, TabDocument& doc, int first, int last, const FaceCharsets& charsetOf);

}  // namespace pallux::tabsheet
