// statwatch's French texts: the string table of the program's resources, by id.
#pragma once

#include "platform/framework/cstring.h"

namespace pallux::monitor {

constexpr unsigned kStrAppName = 104;           // "Statwatch"
constexpr unsigned kStrPrinterRemoved = 59231;  // printer gone
constexpr unsigned kStrNoAnswer = 59218;        // "Absence de réponse de l'imprimante"
constexpr unsigned kStrLogFileName = 59189;     // "SWG.LOG"
constexpr unsigned kStrJobName = 59225;         // "Nom du travail:"
constexpr unsigned kStrUnknownJob = 59215;      // "Inconnu"
// Why a monitor cannot watch the printer it was started for (the printer name for %s).
constexpr unsigned kStrDriverUnreadable = 59360;
constexpr unsigned kStrNameNotWatchable = 59361;
constexpr unsigned kStrCommandNotUnderstood = 59362;  // the command line for %s

// The text of a string id, in the ANSI code page; empty for an id the program does not have.
CString SWG_LoadString(unsigned id);

}  // namespace pallux::monitor
