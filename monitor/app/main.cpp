// statwatch: the status monitor of one printer.
#include "monitor/app/statwatch_app.h"
#include "platform/loader/module.h"

namespace {
pallux::monitor::SWG_CStatwatchApp theApp;
}

int main() {
  // The linked SNMP module is attached first; it refuses when cfgstore or WinSNMP is missing.
  if (pallux::loader::attachLinkedModule("snmpstat.so") == nullptr) return 0;
  return AfxWinMain();
}
