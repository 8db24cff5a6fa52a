// A cfgstore without DBGetPath: snmpstat must refuse to load beside it. Only the names matter.
#define STUB(name)                                               \
  extern "C" __attribute__((visibility("default"))) int name() { \
    return 0;                                                    \
  }
STUB(DBDeleteData)
STUB(DBDeleteSection)
STUB(DBEnumClose)
STUB(DBEnumNext)
STUB(DBEnumOpen)
STUB(DBEnumReset)
STUB(DBGetData)
STUB(DBGetDword)
STUB(DBGetInt)
STUB(DBGetShort)
STUB(DBGetString)
STUB(DBSetData)
STUB(DBSetDword)
STUB(DBSetString)
