// The module's process-wide state. The module serves one thread at a time (the thread that owns
// the record's window and pumps its messages), so these flags are not locked.
#pragma once

#include <set>
#include <string>

#include "platform/base/wintypes.h"
#include "platform/ui/core/winuser.h"

namespace pallux::snmp {

struct ModuleState {
  bool snmpOn = false;  // on once loaded, unless the host had no IPv4 address
  HMODULE instance = nullptr;
  bool ownWindow = false;      // the last PxcOpenSNMP made the module's own window
  WNDPROC editProc = nullptr;  // the EDIT procedure the own window replaced
  bool requestBusy = false;    // a numbered, trap or logical-printer request runs
  bool waitBusy = false;       // a reply wait runs
  // Printers (names in lower case) whose logical printers are looked up in VPT.INI: set by a
  // walk that covered the whole table, cleared by a forced refresh, a write and PxcCloseSNMP.
  std::set<std::string> logicalPrinterCache;
};

ModuleState& moduleState();

// The host lookup in use (the scripted one, or the system's).
struct HostInfo;
HostInfo lookUpHost();

}  // namespace pallux::snmp
