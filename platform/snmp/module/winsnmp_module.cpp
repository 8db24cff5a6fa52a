// winsnmp.so: the WinSNMP library that snmpstat loads by name from its own folder. The calls
// live in the platform library, which this module links; the export table lets GetProcAddress
// on this module's handle find them (it takes no symbol of a dependency).
#include "platform/loader/module.h"
#include "platform/snmp/winsnmp.h"

// Exports the WinSNMP calls by name, so that a lookup on this module's own handle finds functions
// whose bodies live in the linked platform library. Each entry pairs the text a caller looks up
// with the function it gets. The compiler does not compare the two, so a misspelt text or a wrong
// pairing still builds and shows up at run time, as a failed lookup or a call to the wrong
// function. A new call in the library likewise needs its own entry here before it can be found by
// name. The table holds no state and sets no order of calls.
PALLUX_EXPORT_TABLE(PALLUX_EXPORT_ENTRY("SnmpStartup", SnmpStartup),
                    PALLUX_EXPORT_ENTRY("SnmpCleanup", SnmpCleanup),
                    PALLUX_EXPORT_ENTRY("SnmpSetTranslateMode", SnmpSetTranslateMode),
                    PALLUX_EXPORT_ENTRY("SnmpGetTranslateMode", SnmpGetTranslateMode),
                    PALLUX_EXPORT_ENTRY("SnmpGetLastError", SnmpGetLastError),
                    PALLUX_EXPORT_ENTRY("SnmpOpen", SnmpOpen),
                    PALLUX_EXPORT_ENTRY("SnmpCreateSession", SnmpCreateSession),
                    PALLUX_EXPORT_ENTRY("SnmpClose", SnmpClose),
                    PALLUX_EXPORT_ENTRY("SnmpStrToEntity", SnmpStrToEntity),
                    PALLUX_EXPORT_ENTRY("SnmpEntityToStr", SnmpEntityToStr),
                    PALLUX_EXPORT_ENTRY("SnmpFreeEntity", SnmpFreeEntity),
                    PALLUX_EXPORT_ENTRY("SnmpStrToContext", SnmpStrToContext),
                    PALLUX_EXPORT_ENTRY("SnmpContextToStr", SnmpContextToStr),
                    PALLUX_EXPORT_ENTRY("SnmpFreeContext", SnmpFreeContext),
                    PALLUX_EXPORT_ENTRY("SnmpStrToOid", SnmpStrToOid),
                    PALLUX_EXPORT_ENTRY("SnmpOidToStr", SnmpOidToStr),
                    PALLUX_EXPORT_ENTRY("SnmpOidCopy", SnmpOidCopy),
                    PALLUX_EXPORT_ENTRY("SnmpOidCompare", SnmpOidCompare),
                    PALLUX_EXPORT_ENTRY("SnmpFreeDescriptor", SnmpFreeDescriptor),
                    PALLUX_EXPORT_ENTRY("SnmpCreateVbl", SnmpCreateVbl),
                    PALLUX_EXPORT_ENTRY("SnmpDuplicateVbl", SnmpDuplicateVbl),
                    PALLUX_EXPORT_ENTRY("SnmpFreeVbl", SnmpFreeVbl),
                    PALLUX_EXPORT_ENTRY("SnmpCountVbl", SnmpCountVbl),
                    PALLUX_EXPORT_ENTRY("SnmpGetVb", SnmpGetVb),
                    PALLUX_EXPORT_ENTRY("SnmpSetVb", SnmpSetVb),
                    PALLUX_EXPORT_ENTRY("SnmpDeleteVb", SnmpDeleteVb),
                    PALLUX_EXPORT_ENTRY("SnmpCreatePdu", SnmpCreatePdu),
                    PALLUX_EXPORT_ENTRY("SnmpGetPduData", SnmpGetPduData),
                    PALLUX_EXPORT_ENTRY("SnmpSetPduData", SnmpSetPduData),
                    PALLUX_EXPORT_ENTRY("SnmpFreePdu", SnmpFreePdu),
                    PALLUX_EXPORT_ENTRY("SnmpSendMsg", SnmpSendMsg),
                    PALLUX_EXPORT_ENTRY("SnmpRecvMsg", SnmpRecvMsg),
                    PALLUX_EXPORT_ENTRY("SnmpRegister", SnmpRegister));
