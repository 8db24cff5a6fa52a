// The entry points snmpstat takes by name, at load, from cfgstore and the WinSNMP library in
// its own folder. Every call into either library goes through these tables.
#pragma once

#include "platform/base/wintypes.h"
#include "platform/snmp/winsnmp.h"
#include "settings/cfgstore.h"
#include "settings/cfgstore_functions.h"

namespace pallux::snmp {

// cfgstore's 15 settings functions; all are required, whether used or not.
using CfgStoreApi = pallux::settings::CfgStoreFunctions;

// The 27 WinSNMP functions the module calls, and no others.
struct WinSnmpApi {
  decltype(&SnmpStartup) Startup = nullptr;
  decltype(&SnmpCleanup) Cleanup = nullptr;
  decltype(&SnmpSetTranslateMode) SetTranslateMode = nullptr;
  decltype(&SnmpGetLastError) GetLastError = nullptr;
  decltype(&SnmpOpen) Open = nullptr;
  decltype(&SnmpClose) Close = nullptr;
  decltype(&SnmpStrToEntity) StrToEntity = nullptr;
  decltype(&SnmpStrToContext) StrToContext = nullptr;
  decltype(&SnmpFreeEntity) FreeEntity = nullptr;
  decltype(&SnmpFreeContext) FreeContext = nullptr;
  decltype(&SnmpStrToOid) StrToOid = nullptr;
  decltype(&SnmpOidCopy) OidCopy = nullptr;
  decltype(&SnmpOidCompare) OidCompare = nullptr;
  decltype(&SnmpOidToStr) OidToStr = nullptr;
  decltype(&SnmpFreeDescriptor) FreeDescriptor = nullptr;
  decltype(&SnmpCreateVbl) CreateVbl = nullptr;
  decltype(&SnmpSetVb) SetVb = nullptr;
  decltype(&SnmpFreeVbl) FreeVbl = nullptr;
  decltype(&SnmpCountVbl) CountVbl = nullptr;
  decltype(&SnmpGetVb) GetVb = nullptr;
  decltype(&SnmpCreatePdu) CreatePdu = nullptr;
  decltype(&SnmpFreePdu) FreePdu = nullptr;
  decltype(&SnmpGetPduData) GetPduData = nullptr;
  decltype(&SnmpSendMsg) SendMsg = nullptr;
  decltype(&SnmpRecvMsg) RecvMsg = nullptr;
  decltype(&SnmpRegister) Register = nullptr;
  decltype(&SnmpEntityToStr) EntityToStr = nullptr;
};

// Bound while the module is loaded (set at attach, before any export can run).
const CfgStoreApi& cfg();
const WinSnmpApi& winsnmp();

}  // namespace pallux::snmp
