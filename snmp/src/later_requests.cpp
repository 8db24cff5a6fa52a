// Request families not served yet: logical printers.
// They refuse cleanly until they are built on the engine.
#include "snmp/snmpstat.h"
#include "snmp/src/engine.h"

namespace pallux::snmp {

DWORD findLogicalPrinterRow(const char*, PxcMibReq*, const char*, std::uint32_t*) {
  return PXC_REFUSED;
}

}  // namespace pallux::snmp

DWORD WINAPI PxcMIBVPControl(UINT, LPCSTR, PxcMibReq*, void*, UINT) {
  return PXC_REFUSED;
}
