// The process's command line as one text, the way Windows programs receive it: the program
// and its arguments joined with the usual quoting (an argument with a blank, a tab or a quote,
// or an empty one, is quoted; backslashes before a quote are doubled). Splitting a text back
// follows the same rules, so an argument vector survives the round trip.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/base/wintypes.h"

// Texts stay valid for the life of the process.
PALLUX_EXPORT LPSTR WINAPI GetCommandLineA();
PALLUX_EXPORT LPWSTR WINAPI GetCommandLineW();
// One block (free it with LocalFree) holding the pointer array and the texts; *count gets the
// number of arguments. An empty text gives the program's path alone.
PALLUX_EXPORT LPWSTR* WINAPI CommandLineToArgvW(LPCWSTR commandLine, int* count);

namespace pallux::base {

// The program name of a command line ends at the first blank outside quotes and keeps no
// backslash rules; the arguments after it follow the quoting rules.
PALLUX_API std::vector<std::string> splitCommandLine(std::string_view text,
                                                     bool firstIsProgram = true);
PALLUX_API std::string quoteArgument(std::string_view argument);
PALLUX_API std::string joinCommandLine(const std::vector<std::string>& arguments);
// The text after the program name, without the blanks in front (what an application object
// gets as its command line).
PALLUX_API std::string_view argumentsOfCommandLine(std::string_view text);
// The process's arguments (argv, UTF-8) as this process was started with them.
PALLUX_API std::vector<std::string> processArguments();

}  // namespace pallux::base
