// The editor's calls into the settings database and the help file. Every lookup loads
// "cfgstore.dll" from a folder (the program's own: ProgramFolder), takes the one entry point it
// needs, calls it and frees the library again; a library or entry point that cannot be found fails
// the lookup without a word.
#pragma once

#include <string>

#include "platform/base/wintypes.h"

namespace pallux::gamma {

// The folder of the program file, up to and including its last "\" (or ":").
std::string ProgramFolder();

// `ReadPdlMask`: "LogicalPrinter"/"PDL" of the printer data; true when read.
bool ReadPdlMask(const std::string& folder, HANDLE printer, DWORD* mask);

// `ReadGammaAlgorithm`: [Gamma Correction] "Algorithm" of the printer description; 0 on any
// failure.
DWORD ReadGammaAlgorithm(const std::string& folder, HANDLE printer);

// The help file's name: [General] "GammaCorrectionHelp" of the printer's description, else
// "pxdtnv.chm". A name that would leave the program's folder is not taken.
std::string HelpFileName(const std::string& folder, const std::string& printerName);

inline constexpr const char* kMainHelpTopic = "::/dir/idh_main_dialog.htm";

// `ShowGammaHelp`: opens the folder's help file through the desktop's opener, the
// program and its arguments passed as they are, never through a shell. The topic stays with
// the viewer's own start page (the opener takes a file, not a topic). 0 when started, else the
// start's error (2 for a help file that is not there).
int ShowGammaHelp(const std::string& folder, const std::string& printerName,
                  const std::string& topic);

}  // namespace pallux::gamma
