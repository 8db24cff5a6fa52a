// statwatch's French texts by their string ids.
#pragma once

namespace pallux::monitor {

constexpr unsigned kStrAppName = 104;           // "Statwatch"
constexpr unsigned kStrPrinterRemoved = 59231;  // printer gone
constexpr unsigned kStrNoAnswer = 59218;        // "Absence de réponse de l'imprimante"

// The text of a string id; an empty text for an id the program does not have.
const char* SWG_LoadString(unsigned id);

}  // namespace pallux::monitor
