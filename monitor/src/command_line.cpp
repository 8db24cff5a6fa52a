/*
 * Takes apart the text that starts the monitor or is later passed to it: a printer name between
 * marks, a command word and, for the two job commands, a job number and name. The text is kept
 * whole and searched anew by each query, so replacing it needs no parsing step. Only the job
 * arguments are stored, and GetJobArguments must run before arguments() or jobNumber() tells
 * anything about the current text.
 */
#include "monitor/src/command_line.h"

#include <cstdlib>
#include <cstring>

#include "monitor/src/strings.h"

namespace pallux::monitor {
namespace {

struct Word {
  const char* text;
  int code;
};
// In the order they are compared: a word matches when the text begins with it.
constexpr Word kWords[] = {{"ADD_NEW_SWG", kCmdAddNew},
                           {"DELETE", kCmdDelete},
                           {"JOB_STARTED", kCmdJobStarted},
                           {"JOB_DELETE", kCmdJobDelete},
                           {"NORMAL", kCmdNormal},
                           {"QUEUE_CHANGED", kCmdQueueChanged},
                           {"PORT_CHANGED", kCmdPortChanged},
                           {"NEW_STATWATCH_VERSION", kCmdNewVersion}};

std::string::size_type findEither(const std::string& text, const char* first, const char* second) {
  // The second mark is looked for only when the first is missing from the whole text.
  auto at = text.find(first);
  return at != std::string::npos ? at : text.find(second);
}

}  // namespace

CString SWG_CCommandLine::GetPrinterName() const {
  std::string text(text_);
  auto start = findEither(text, "_(", "_{");
  auto end = findEither(text, ")_", "}_");
  // In "_{Office}_ NORMAL" the marks are at 0 and 8, which gives 8 - 0 - 2 = 6 characters. The
  // last test keeps that unsigned subtraction from wrapping when the closing mark comes too early.
  if (start == std::string::npos || end == std::string::npos || end < start + 2) return CString();
  return CString(text.substr(start + 2, end - start - 2).c_str());
}

int SWG_CCommandLine::GetCommandCode() const {
  std::string text(text_);
  auto end = findEither(text, ")_", "}_");
  if (end == std::string::npos) return kCmdNone;
  // Both closing marks are two characters long, so p is at most the text's size, which compare
  // accepts.
  std::size_t p = end + 2;
  while (p < text.size() && text[p] == ' ') ++p;
  // A prefix is enough, and no word here begins with another. A new word that does must stand
  // before the shorter one, or it would never be reached.
  for (const auto& w : kWords)
    if (text.compare(p, std::strlen(w.text), w.text) == 0 && text.size() - p >= std::strlen(w.text))
      return w.code;
  return kCmdNone;
}

SWG_CCommandLine& SWG_CCommandLine::GetJobArguments() {
  arguments_.clear();
  int code = GetCommandCode();
  if (code != kCmdJobStarted && code != kCmdJobDelete) return *this;
  std::string text(text_);
  const char* word = code == kCmdJobStarted ? "JOB_STARTED" : "JOB_DELETE";
  auto at = text.find(word);
  if (at == std::string::npos) return *this;
  // Past the word and its separating space, never past the end of the text.
  std::size_t p = std::min(text.size(), at + std::strlen(word) + 1);
  // "12 My report" gives "12" and "My report": only the first space separates, so a job name keeps
  // its own. Without a name the second entry is empty, so callers can test for exactly two
  // entries.
  auto space = text.find(' ', p);
  if (space == std::string::npos) {
    arguments_.emplace_back(text.substr(p).c_str());
    arguments_.emplace_back("");
  } else {
    arguments_.emplace_back(text.substr(p, space - p).c_str());
    arguments_.emplace_back(text.substr(space + 1).c_str());
  }
  return *this;
}

int SWG_CCommandLine::jobNumber() const {
  if (arguments_.empty()) return 0;
  // Reads the leading digits and stops at the first other character.
  return std::atoi(arguments_[0]);
}

bool IsAcceptablePrinterName(const CString& name) {
  std::string n(name);
  // True for a name that can be put between the marks. A closing mark inside would end it early:
  // "_{A}_B}_" would be read back as "A".
  return !n.empty() && n.find("}_") == std::string::npos && n.find(")_") == std::string::npos;
}

std::string MonitorTitle(const CString& printer) {
  return std::string(SWG_LoadString(IDS_APP_NAME)) + " - " + std::string(printer);
}

}  // namespace pallux::monitor
