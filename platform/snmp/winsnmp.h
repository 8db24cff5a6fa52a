// The WinSNMP 1.1 interface as the suite uses it: SNMPv1 over UDP, entities are transport
// addresses ("a.b.c.d", or "a.b.c.d:port" for an agent off port 161) and contexts are community
// strings. Replies and traps are queued on their session and announced by a message posted to
// the session's window. Traps reach sessions through the helper winsnmph, which owns the trap
// port. Handles are values from per-kind tables and are never reused.
#pragma once

#include "platform/base/wintypes.h"
#include "platform/ui/core/winuser.h"

using smiINT = int;
using smiINT32 = std::int32_t;
using smiUINT32 = std::uint32_t;
using smiBYTE = std::uint8_t;
using smiLPINT = smiINT*;
using smiLPINT32 = smiINT32*;
using smiLPUINT32 = smiUINT32*;
using smiLPBYTE = smiBYTE*;
using SNMPAPI_STATUS = smiUINT32;

using HSNMP_SESSION = std::uint32_t;
using HSNMP_ENTITY = std::uint32_t;
using HSNMP_CONTEXT = std::uint32_t;
using HSNMP_PDU = std::uint32_t;
using HSNMP_VBL = std::uint32_t;
using LPHSNMP_SESSION = HSNMP_SESSION*;
using LPHSNMP_ENTITY = HSNMP_ENTITY*;
using LPHSNMP_CONTEXT = HSNMP_CONTEXT*;
using LPHSNMP_PDU = HSNMP_PDU*;
using LPHSNMP_VBL = HSNMP_VBL*;

struct smiOCTETS {
  smiUINT32 len;
  smiLPBYTE ptr;
};
using smiLPOCTETS = smiOCTETS*;
using smiLPCOCTETS = const smiOCTETS*;
using smiOPAQUE = smiOCTETS;
using smiLPOPAQUE = smiOCTETS*;

struct smiOID {
  smiUINT32 len;
  smiLPUINT32 ptr;
};
using smiLPOID = smiOID*;
using smiLPCOID = const smiOID*;

struct smiCNTR64 {
  smiUINT32 hipart;
  smiUINT32 lopart;
};

struct smiVALUE {
  smiUINT32 syntax;
  union {
    smiINT sNumber;
    smiUINT32 uNumber;
    smiCNTR64 hNumber;
    smiOCTETS string;
    smiOID oid;
    smiBYTE empty;
  } value;
};
using smiLPVALUE = smiVALUE*;
using smiLPCVALUE = const smiVALUE*;

using SNMPAPI_CALLBACK = SNMPAPI_STATUS(CALLBACK*)(HSNMP_SESSION session, HWND hwnd, UINT msg,
                                                   WPARAM wParam, LPARAM lParam, LPVOID data);

constexpr SNMPAPI_STATUS SNMPAPI_FAILURE = 0;
constexpr SNMPAPI_STATUS SNMPAPI_SUCCESS = 1;
constexpr smiUINT32 SNMPAPI_OFF = 0;
constexpr smiUINT32 SNMPAPI_ON = 1;

// Translate modes, support levels.
constexpr smiUINT32 SNMPAPI_TRANSLATED = 0;
constexpr smiUINT32 SNMPAPI_UNTRANSLATED_V1 = 1;
constexpr smiUINT32 SNMPAPI_UNTRANSLATED_V2 = 2;
constexpr smiUINT32 SNMPAPI_V1_SUPPORT = 1;

// Syntaxes (the ASN.1 tags).
constexpr smiUINT32 SNMP_SYNTAX_INT = 0x02;
constexpr smiUINT32 SNMP_SYNTAX_INT32 = 0x02;
constexpr smiUINT32 SNMP_SYNTAX_OCTETS = 0x04;
constexpr smiUINT32 SNMP_SYNTAX_NULL = 0x05;
constexpr smiUINT32 SNMP_SYNTAX_OID = 0x06;
constexpr smiUINT32 SNMP_SYNTAX_IPADDR = 0x40;
constexpr smiUINT32 SNMP_SYNTAX_CNTR32 = 0x41;
constexpr smiUINT32 SNMP_SYNTAX_GAUGE32 = 0x42;
constexpr smiUINT32 SNMP_SYNTAX_TIMETICKS = 0x43;
constexpr smiUINT32 SNMP_SYNTAX_OPAQUE = 0x44;
constexpr smiUINT32 SNMP_SYNTAX_NSAPADDR = 0x45;
constexpr smiUINT32 SNMP_SYNTAX_CNTR64 = 0x46;
constexpr smiUINT32 SNMP_SYNTAX_UINT32 = 0x47;
constexpr smiUINT32 SNMP_SYNTAX_NOSUCHOBJECT = 0x80;
constexpr smiUINT32 SNMP_SYNTAX_NOSUCHINSTANCE = 0x81;
constexpr smiUINT32 SNMP_SYNTAX_ENDOFMIBVIEW = 0x82;

// PDU types.
constexpr smiINT SNMP_PDU_GET = 0xA0;
constexpr smiINT SNMP_PDU_GETNEXT = 0xA1;
constexpr smiINT SNMP_PDU_RESPONSE = 0xA2;
constexpr smiINT SNMP_PDU_SET = 0xA3;
constexpr smiINT SNMP_PDU_V1TRAP = 0xA4;
constexpr smiINT SNMP_PDU_TRAP = 0xA7;

// Error statuses of a PDU.
constexpr smiINT SNMP_ERROR_NOERROR = 0;
constexpr smiINT SNMP_ERROR_TOOBIG = 1;
constexpr smiINT SNMP_ERROR_NOSUCHNAME = 2;
constexpr smiINT SNMP_ERROR_BADVALUE = 3;
constexpr smiINT SNMP_ERROR_READONLY = 4;
constexpr smiINT SNMP_ERROR_GENERR = 5;

// Last errors (SnmpGetLastError).
constexpr SNMPAPI_STATUS SNMPAPI_ALLOC_ERROR = 2;
constexpr SNMPAPI_STATUS SNMPAPI_CONTEXT_INVALID = 3;
constexpr SNMPAPI_STATUS SNMPAPI_CONTEXT_UNKNOWN = 4;
constexpr SNMPAPI_STATUS SNMPAPI_ENTITY_INVALID = 5;
constexpr SNMPAPI_STATUS SNMPAPI_ENTITY_UNKNOWN = 6;
constexpr SNMPAPI_STATUS SNMPAPI_INDEX_INVALID = 7;
constexpr SNMPAPI_STATUS SNMPAPI_NOOP = 8;
constexpr SNMPAPI_STATUS SNMPAPI_OID_INVALID = 9;
constexpr SNMPAPI_STATUS SNMPAPI_OPERATION_INVALID = 10;
constexpr SNMPAPI_STATUS SNMPAPI_OUTPUT_TRUNCATED = 11;
constexpr SNMPAPI_STATUS SNMPAPI_PDU_INVALID = 12;
constexpr SNMPAPI_STATUS SNMPAPI_SESSION_INVALID = 13;
constexpr SNMPAPI_STATUS SNMPAPI_SYNTAX_INVALID = 14;
constexpr SNMPAPI_STATUS SNMPAPI_VBL_INVALID = 15;
constexpr SNMPAPI_STATUS SNMPAPI_MODE_INVALID = 16;
constexpr SNMPAPI_STATUS SNMPAPI_SIZE_INVALID = 17;
constexpr SNMPAPI_STATUS SNMPAPI_NOT_INITIALIZED = 18;
constexpr SNMPAPI_STATUS SNMPAPI_MESSAGE_INVALID = 19;
constexpr SNMPAPI_STATUS SNMPAPI_HWND_INVALID = 20;
constexpr SNMPAPI_STATUS SNMPAPI_OTHER_ERROR = 99;
constexpr SNMPAPI_STATUS SNMPAPI_TL_NOT_INITIALIZED = 100;
constexpr SNMPAPI_STATUS SNMPAPI_TL_NOT_AVAILABLE = 102;
constexpr SNMPAPI_STATUS SNMPAPI_TL_RESOURCE_ERROR = 103;
constexpr SNMPAPI_STATUS SNMPAPI_TL_UNDELIVERABLE = 104;
constexpr SNMPAPI_STATUS SNMPAPI_TL_SRC_INVALID = 105;
constexpr SNMPAPI_STATUS SNMPAPI_TL_INVALID_PARAM = 106;
constexpr SNMPAPI_STATUS SNMPAPI_TL_IN_USE = 107;
constexpr SNMPAPI_STATUS SNMPAPI_TL_TIMEOUT = 108;
constexpr SNMPAPI_STATUS SNMPAPI_TL_PDU_TOO_BIG = 109;
constexpr SNMPAPI_STATUS SNMPAPI_TL_OTHER = 199;

constexpr smiUINT32 MAXOBJIDSIZE = 128;

// Start-up and clean-up are counted; the last clean-up closes every session.
PALLUX_EXPORT SNMPAPI_STATUS WINAPI SnmpStartup(smiLPUINT32 majorVersion, smiLPUINT32 minorVersion,
                                                smiLPUINT32 level, smiLPUINT32 translateMode,
                                                smiLPUINT32 retransmitMode);
PALLUX_EXPORT SNMPAPI_STATUS WINAPI SnmpCleanup();
PALLUX_EXPORT SNMPAPI_STATUS WINAPI SnmpSetTranslateMode(smiUINT32 mode);
PALLUX_EXPORT SNMPAPI_STATUS WINAPI SnmpGetTranslateMode(smiLPUINT32 mode);
// The last error of a session, or of the process for session 0 (and for a session that is not
// valid, which is then SNMPAPI_SESSION_INVALID).
PALLUX_EXPORT SNMPAPI_STATUS WINAPI SnmpGetLastError(HSNMP_SESSION session);

PALLUX_EXPORT HSNMP_SESSION WINAPI SnmpOpen(HWND hwnd, UINT msg);
PALLUX_EXPORT HSNMP_SESSION WINAPI SnmpCreateSession(HWND hwnd, UINT msg, SNMPAPI_CALLBACK callback,
                                                     LPVOID data);
PALLUX_EXPORT SNMPAPI_STATUS WINAPI SnmpClose(HSNMP_SESSION session);

PALLUX_EXPORT HSNMP_ENTITY WINAPI SnmpStrToEntity(HSNMP_SESSION session, LPCSTR string);
PALLUX_EXPORT SNMPAPI_STATUS WINAPI SnmpEntityToStr(HSNMP_ENTITY entity, smiUINT32 size,
                                                    LPSTR string);
PALLUX_EXPORT SNMPAPI_STATUS WINAPI SnmpFreeEntity(HSNMP_ENTITY entity);
PALLUX_EXPORT HSNMP_CONTEXT WINAPI SnmpStrToContext(HSNMP_SESSION session, smiLPCOCTETS string);
PALLUX_EXPORT SNMPAPI_STATUS WINAPI SnmpContextToStr(HSNMP_CONTEXT context, smiLPOCTETS string);
PALLUX_EXPORT SNMPAPI_STATUS WINAPI SnmpFreeContext(HSNMP_CONTEXT context);

// OIDs and octet strings handed out by the library are freed with SnmpFreeDescriptor.
PALLUX_EXPORT SNMPAPI_STATUS WINAPI SnmpStrToOid(LPCSTR string, smiLPOID dstOID);
PALLUX_EXPORT SNMPAPI_STATUS WINAPI SnmpOidToStr(smiLPCOID srcOID, smiUINT32 size, LPSTR string);
PALLUX_EXPORT SNMPAPI_STATUS WINAPI SnmpOidCopy(smiLPCOID srcOID, smiLPOID dstOID);
PALLUX_EXPORT SNMPAPI_STATUS WINAPI SnmpOidCompare(smiLPCOID xOID, smiLPCOID yOID, smiUINT32 maxlen,
                                                   smiLPINT result);
PALLUX_EXPORT SNMPAPI_STATUS WINAPI SnmpFreeDescriptor(smiUINT32 syntax, smiLPOPAQUE descriptor);

PALLUX_EXPORT HSNMP_VBL WINAPI SnmpCreateVbl(HSNMP_SESSION session, smiLPCOID name,
                                             smiLPCVALUE value);
PALLUX_EXPORT HSNMP_VBL WINAPI SnmpDuplicateVbl(HSNMP_SESSION session, HSNMP_VBL vbl);
PALLUX_EXPORT SNMPAPI_STATUS WINAPI SnmpFreeVbl(HSNMP_VBL vbl);
PALLUX_EXPORT SNMPAPI_STATUS WINAPI SnmpCountVbl(HSNMP_VBL vbl);
PALLUX_EXPORT SNMPAPI_STATUS WINAPI SnmpGetVb(HSNMP_VBL vbl, smiUINT32 index, smiLPOID name,
                                              smiLPVALUE value);
// Index 0 appends; otherwise replaces the binding at that 1-based index. Returns the index.
PALLUX_EXPORT SNMPAPI_STATUS WINAPI SnmpSetVb(HSNMP_VBL vbl, smiUINT32 index, smiLPCOID name,
                                              smiLPCVALUE value);
PALLUX_EXPORT SNMPAPI_STATUS WINAPI SnmpDeleteVb(HSNMP_VBL vbl, smiUINT32 index);

PALLUX_EXPORT HSNMP_PDU WINAPI SnmpCreatePdu(HSNMP_SESSION session, smiINT pduType,
                                             smiINT32 requestId, smiINT errorStatus,
                                             smiINT errorIndex, HSNMP_VBL varbindlist);
// Every out-parameter may be null. The variable list handed out is a new one of the session.
PALLUX_EXPORT SNMPAPI_STATUS WINAPI SnmpGetPduData(HSNMP_PDU pdu, smiLPINT pduType,
                                                   smiLPINT32 requestId, smiLPINT errorStatus,
                                                   smiLPINT errorIndex, LPHSNMP_VBL varbindlist);
PALLUX_EXPORT SNMPAPI_STATUS WINAPI SnmpSetPduData(HSNMP_PDU pdu, const smiINT* pduType,
                                                   const smiINT32* requestId,
                                                   const smiINT* nonRepeaters,
                                                   const smiINT* maxRepetitions,
                                                   const HSNMP_VBL* varbindlist);
PALLUX_EXPORT SNMPAPI_STATUS WINAPI SnmpFreePdu(HSNMP_PDU pdu);

PALLUX_EXPORT SNMPAPI_STATUS WINAPI SnmpSendMsg(HSNMP_SESSION session, HSNMP_ENTITY srcEntity,
                                                HSNMP_ENTITY dstEntity, HSNMP_CONTEXT context,
                                                HSNMP_PDU pdu);
// Takes the session's oldest received message (a reply or a trap); SNMPAPI_NOOP when none.
PALLUX_EXPORT SNMPAPI_STATUS WINAPI SnmpRecvMsg(HSNMP_SESSION session, LPHSNMP_ENTITY srcEntity,
                                                LPHSNMP_ENTITY dstEntity, LPHSNMP_CONTEXT context,
                                                LPHSNMP_PDU pdu);
// Traps from dstEntity (the agent; 0 for all) under context (0 for all) whose trap OID begins
// with notification (null for all). srcEntity, the manager, does not filter.
PALLUX_EXPORT SNMPAPI_STATUS WINAPI SnmpRegister(HSNMP_SESSION session, HSNMP_ENTITY srcEntity,
                                                 HSNMP_ENTITY dstEntity, HSNMP_CONTEXT context,
                                                 smiLPCOID notification, smiUINT32 state);
