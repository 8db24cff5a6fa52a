// statwatch's command line: "_{<printer>}_ <WORD> [<job number> <job name>]" (or with "_(" and
// ")_"). The command words and their codes are those the driver's components start it with.
#pragma once

#include <string>
#include <vector>

#include "platform/framework/cstring.h"

namespace pallux::monitor {

enum SWG_Command : int {
  kCmdNone = 0,
  kCmdAddNew = 100,        // "ADD_NEW_SWG"
  kCmdDelete = 101,        // "DELETE"
  kCmdJobStarted = 102,    // "JOB_STARTED"
  kCmdNormal = 103,        // "NORMAL"
  kCmdQueueChanged = 104,  // "QUEUE_CHANGED"
  kCmdPortChanged = 105,   // "PORT_CHANGED"
  kCmdNewVersion = 106,    // "NEW_STATWATCH_VERSION"
  kCmdJobDelete = 107,     // "JOB_DELETE"
};

class SWG_CCommandLine {
 public:
  explicit SWG_CCommandLine(const CString& text = CString()) : text_(text) {}

  void SetText(const CString& text) { text_ = text; }
  const CString& GetText() const { return text_; }
  // The name between the marks, as it stands; empty when a mark is missing.
  CString GetPrinterName() const;
  int GetCommandCode() const;
  // For codes 102 and 107: the job number text and the job name; else nothing.
  SWG_CCommandLine& GetJobArguments();
  const std::vector<CString>& arguments() const { return arguments_; }
  // The job number of the arguments read as a decimal integer (0 without digits).
  int jobNumber() const;

 private:
  CString text_;
  std::vector<CString> arguments_;
};

// The main window's title of the printer's monitor: "Statwatch - <printer>".
std::string MonitorTitle(const CString& printer);

// A printer name that the marks of a command line could not carry back unchanged.
bool IsAcceptablePrinterName(const CString& name);

}  // namespace pallux::monitor
