// The process's command line as one text, the way Windows programs receive it. A program
// started through the platform's launcher (ShellExecute, WinExec) reads the very text its
// launcher passed; a program started from a shell reads its name and its arguments joined by
// one blank each, as they are (no quotes added), so "prog My Printer" and "prog 'My Printer'"
// both give the tail "My Printer". Splitting a text into arguments follows the usual quoting
// rules (an argument with a blank, a tab or a quote, or an empty one, is quoted; backslashes
// before a quote are doubled), and joining with joinCommandLine survives the round trip.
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
// The environment variable in which the launcher hands a started program its command line
// (UTF-8), beside the argument vector split from it.
inline constexpr const char* kCommandLineVariable = "PALLUX_COMMAND_LINE";
// The command line a process with these arguments reads: `launched` (the variable's text) when
// its arguments after the program are exactly the process's, else the program's name (quoted
// when it holds a blank) and the arguments joined by one blank each.
PALLUX_API std::string receivedCommandLine(const std::vector<std::string>& arguments,
                                           const char* launched);
// The process's arguments (argv, UTF-8) as this process was started with them.
PALLUX_API std::vector<std::string> processArguments();

}  // namespace pallux::base
