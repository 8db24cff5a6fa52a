/*
 * Provides the process's command line as one text and splits or joins such texts by the Windows
 * quoting rules. The arguments are read from the proc file system, and the launcher's text from
 * the environment is preferred when it splits into the same arguments. The chosen text is built
 * once in ANSI and UTF-16 form and then kept, which is why the pointers handed out stay valid.
 * Splitting and quoting mirror each other, so a change to one needs the same change in the other.
 */
#include "platform/base/command_line.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>

#include "platform/base/codepage.h"
#include "platform/base/global_memory.h"
#include "platform/base/lasterror.h"
#include "platform/base/strings.h"

namespace pallux::base {

std::vector<std::string> splitCommandLine(std::string_view text, bool firstIsProgram) {
  std::vector<std::string> out;
  std::size_t i = 0;
  auto blank = [&](std::size_t k) { return text[k] == ' ' || text[k] == '\t'; };
  if (firstIsProgram) {
    while (i < text.size() && blank(i)) ++i;
    std::string program;
    bool quoted = false;
    for (; i < text.size(); ++i) {
      if (text[i] == '"') {
        quoted = !quoted;
        continue;
      }
      if (!quoted && blank(i)) break;
      program += text[i];
    }
    // Added even when empty, so a split with firstIsProgram has at least one entry;
    // receivedCommandLine relies on that when it skips the first.
    out.push_back(program);
  }
  while (true) {
    while (i < text.size() && blank(i)) ++i;
    if (i >= text.size()) break;
    std::string arg;
    bool quoted = false;
    while (i < text.size() && (quoted || !blank(i))) {
      if (text[i] == '\\') {
        std::size_t n = 0;
        while (i < text.size() && text[i] == '\\') ++n, ++i;
        if (i < text.size() && text[i] == '"') {
          // Backslashes count as escapes only in front of a quote: each pair gives one, and an odd
          // one left over makes the quote literal. Three backslashes and a quote give one
          // backslash and a quote character. After an even number the quote stays unread, and the
          // next turn treats it as a delimiter.
          arg.append(n / 2, '\\');
          if (n % 2 == 1) {
            arg += '"';
            ++i;
          }
        } else {
          arg.append(n, '\\');
        }
        continue;
      }
      if (text[i] == '"') {
        // Two quotes inside a quoted part stand for one quote.
        if (quoted && i + 1 < text.size() && text[i + 1] == '"') {
          arg += '"';
          i += 2;
          continue;
        }
        quoted = !quoted;
        ++i;
        continue;
      }
      arg += text[i++];
    }
    // A bare pair of quotes arrives here as an empty argument, which is how quoteArgument writes
    // one.
    out.push_back(std::move(arg));
  }
  return out;
}

std::string quoteArgument(std::string_view argument) {
  if (!argument.empty() && argument.find_first_of(" \t\"") == std::string_view::npos)
    return std::string(argument);
  std::string out = "\"";
  // Backslashes are held back until the next character shows whether they must be doubled.
  std::size_t backslashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      // Doubles the pending backslashes and adds one to escape the quote: one backslash before a
      // quote becomes three.
      out.append(backslashes * 2 + 1, '\\');
    } else {
      out.append(backslashes, '\\');
    }
    backslashes = 0;
    out += c;
  }
  // Trailing backslashes stand before the closing quote, so they are doubled to keep it a
  // delimiter.
  out.append(backslashes * 2, '\\');
  out += '"';
  return out;
}

std::string joinCommandLine(const std::vector<std::string>& arguments) {
  std::string out;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) out += ' ';
    // The program name has no backslash rules: it is only quoted when it holds a blank.
    if (i == 0 && !arguments[0].empty() && arguments[0].find_first_of(" \t") == std::string::npos)
      out += arguments[0];
    else if (i == 0)
      out += '"' + arguments[0] + '"';
    else
      out += quoteArgument(arguments[i]);
  }
  return out;
}

// Finds the end of the program name by the same rule as splitCommandLine. The result is a view
// into `text` and must not outlive it.
std::string_view argumentsOfCommandLine(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool quoted = false;
  for (; i < text.size(); ++i) {
    if (text[i] == '"')
      quoted = !quoted;
    else if (!quoted && (text[i] == ' ' || text[i] == '\t'))
      break;
  }
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  return text.substr(i);
}

std::string receivedCommandLine(const std::vector<std::string>& arguments, const char* launched) {
  if (launched != nullptr) {
    // Only the text this very process was started with counts: a program started by other
    // means inherits the variable with arguments of its own.
    std::vector<std::string> split = splitCommandLine(launched);
    // The program names are left out of the comparison and may differ. The sizes must be compared
    // first, because std::equal takes the second range's length from the first.
    if (!arguments.empty() && split.size() == arguments.size() &&
        std::equal(split.begin() + 1, split.end(), arguments.begin() + 1))
      return launched;
  }
  std::string text;
  if (!arguments.empty()) text = joinCommandLine({arguments[0]});
  for (std::size_t i = 1; i < arguments.size(); ++i) text += ' ' + arguments[i];
  return text;
}

std::vector<std::string> processArguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < all.size()) {
    std::size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    // Arguments are separated by zero bytes, so two in a row keep an empty argument. If the file
    // cannot be read, the list is empty.
    out.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

}  // namespace pallux::base

namespace {

struct CommandLineTexts {
  std::string ansi;
  std::u16string wide;
};

const CommandLineTexts& commandLineTexts() {
  // A function-local static is initialised once even when threads race, and a later change to the
  // environment variable has no effect.
  static const CommandLineTexts texts = [] {
    std::vector<std::string> args = pallux::base::processArguments();
    std::string text =
        pallux::base::receivedCommandLine(args, std::getenv(pallux::base::kCommandLineVariable));
    std::u16string wide = pallux::base::utf8ToUtf16(text);
    return CommandLineTexts{pallux::base::wideToAnsi(wide), wide};
  }();
  return texts;
}

}  // namespace

LPSTR WINAPI GetCommandLineA() {
  return const_cast<LPSTR>(commandLineTexts().ansi.c_str());
}

LPWSTR WINAPI GetCommandLineW() {
  return const_cast<LPWSTR>(commandLineTexts().wide.c_str());
}

LPWSTR* WINAPI CommandLineToArgvW(LPCWSTR commandLine, int* count) {
  if (count == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::vector<std::u16string> args;
  if (commandLine == nullptr || *commandLine == 0) {
    auto process = pallux::base::processArguments();
    args.push_back(pallux::base::utf8ToUtf16(process.empty() ? "" : process[0]));
  } else {
    // Split on the UTF-8 form: the quoting characters are ASCII in both.
    std::string utf8 = pallux::base::utf16ToUtf8(
        std::u16string_view(commandLine, pallux::base::wideLength(commandLine)));
    for (auto& a : pallux::base::splitCommandLine(utf8))
      args.push_back(pallux::base::utf8ToUtf16(a));
  }
  // The pointers, with one extra for the closing null, come first and the texts follow. With
  // 8-byte pointers, "a" and "bc" take 24 + 4 + 6 = 34 bytes.
  std::size_t bytes = (args.size() + 1) * sizeof(LPWSTR);
  for (auto& a : args) bytes += (a.size() + 1) * sizeof(char16_t);
  auto* block = static_cast<char*>(LocalAlloc(LMEM_FIXED, bytes));
  if (block == nullptr) return nullptr;
  auto** pointers = reinterpret_cast<LPWSTR*>(block);
  auto* text = reinterpret_cast<char16_t*>(block + (args.size() + 1) * sizeof(LPWSTR));
  for (std::size_t i = 0; i < args.size(); ++i) {
    pointers[i] = text;
    std::memcpy(text, args[i].c_str(), (args[i].size() + 1) * sizeof(char16_t));
    text += args[i].size() + 1;
  }
  pointers[args.size()] = nullptr;
  *count = static_cast<int>(args.size());
  return pointers;
}
