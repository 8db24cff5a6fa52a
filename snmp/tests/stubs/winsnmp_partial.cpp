// A WinSNMP library without SnmpEntityToStr: snmpstat must refuse to load beside it. Only the
// names matter.
#define STUB(name)                                               \
  extern "C" __attribute__((visibility("default"))) int name() { \
    return 0;                                                    \
  }
STUB(SnmpStartup)
STUB(SnmpCleanup)
STUB(SnmpSetTranslateMode)
STUB(SnmpGetLastError)
STUB(SnmpOpen)
STUB(SnmpClose)
STUB(SnmpStrToEntity)
STUB(SnmpStrToContext)
STUB(SnmpFreeEntity)
STUB(SnmpFreeContext)
STUB(SnmpStrToOid)
STUB(SnmpOidCopy)
STUB(SnmpOidCompare)
STUB(SnmpOidToStr)
STUB(SnmpFreeDescriptor)
STUB(SnmpCreateVbl)
STUB(SnmpSetVb)
STUB(SnmpFreeVbl)
STUB(SnmpCountVbl)
STUB(SnmpGetVb)
STUB(SnmpCreatePdu)
STUB(SnmpFreePdu)
STUB(SnmpGetPduData)
STUB(SnmpSendMsg)
STUB(SnmpRecvMsg)
STUB(SnmpRegister)
