// winsnmp.so: the WinSNMP library that snmpstat loads by name from its own folder. The calls are
// implemented in the platform library, which this module links; looking a name up in this
// module's handle finds them there (its dependencies are searched too).
#include "platform/snmp/winsnmp.h"

// Keeps the dependency on the platform library even under --as-needed linking.
extern "C" __attribute__((visibility("default"))) const void* PalluxWinSnmpAnchor() {
  return reinterpret_cast<const void*>(&SnmpStartup);
}
