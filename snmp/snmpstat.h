// snmpstat.so: the SNMP status module of the status monitor. It opens SNMPv1 sessions to a
// printer over the WinSNMP library (loaded by name from this module's folder, like cfgstore),
// answers numbered status requests with one synchronous exchange each, and decodes traps.
//
// Requests are synchronous: the request is sent, a 6000 ms reply timer (id = session handle +
// PXC_TIMER_BASE) is armed on the record's window, and the calling thread pumps its messages
// until the reply, the timer or nothing pending ends the wait. The owner of the record's window
// routes WM_PXC_SNMP_RESPONSE to PxcSNMPRcvMSG, WM_PXC_SNMP_TRAP to PxcSNMPTrapRcvMSG and every
// timer id that is not its own to PXCOnTimer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/base/wintypes.h"

// Window messages WinSNMP posts to a record's window (the number the record's owner chose).
constexpr UINT WM_PXC_SNMP_RESPONSE = 0x1401;
constexpr UINT WM_PXC_SNMP_TRAP = 0x2401;
// Reply timers have the id PXC_TIMER_BASE + the record's session handle.
constexpr UINT_PTR PXC_TIMER_BASE = 0x4000;

// Results of the request functions.
constexpr DWORD PXC_SUCCESS = 1;
constexpr DWORD PXC_REFUSED = 0;            // busy, bad argument, wait refused, not a response
constexpr DWORD PXC_TIMEOUT = 108;          // the reply timer ran out
constexpr DWORD PXC_ERROR_STATUS = 0x6F00;  // + the SNMP error status of the reply
constexpr DWORD PXC_NO_MEMORY = 28422;      // 0x6F06: the pending request could not be made
constexpr DWORD PXC_NO_LOGICAL_PRINTER = 0x6000;
constexpr DWORD PXC_OUT_OF_SUBTREE = 0x4000;  // flag of table walks that left their subtree

// States of a record's request in progress.
constexpr WORD PXC_STATE_WAITING = 0;
constexpr WORD PXC_STATE_REPLIED = 1;
constexpr WORD PXC_STATE_ENDED = 3;  // timed out, or a reply came with nothing pending
constexpr WORD PXC_STATE_WAIT_REFUSED = 6;

#pragma pack(push, 1)

// The last decoded trap (1161 bytes, little-endian). All fields are zero unless the trap's type
// sets them; texts are zero-terminated and cut to their field.
struct PxcTrapReport {
  std::uint16_t trapType;
  std::int32_t alertIndex;  // also the input of the alert-description request
  std::int32_t alertSeverity;
  std::int32_t alertGroup;
  std::int32_t alertCode;
  std::int32_t alertLocation;
  char alertDescription[256];
  char sourceAddress[32];
  std::int32_t jobId;
  char jobName[256];
  char secondJobText[256];
  char jobAttributeText[256];
  std::int32_t numberA;
  std::int32_t numberB;
  char shortJobText[51];
  std::int32_t numberC;
  std::int32_t numberD;
  std::int32_t numberE;
  std::int32_t numberF;
  std::int32_t pagesPrinted;
};

// The SNMP request record (1223 bytes, little-endian), shared with the status monitor, which
// allocates and zeroes it and fills the caller fields. Handle and pointer fields are 32-bit
// handle values, never raw pointers.
struct PxcMibReq {
  std::uint32_t session;      // WinSNMP session of requests and replies
  std::uint32_t trapSession;  // the same handle, for traps
  std::uint32_t instance;     // caller, or the module's own when it made the window
  std::uint32_t window;       // caller; 0 asks the module for its own window
  char community[32];         // caller, zero-terminated
  std::uint16_t message;      // caller, or WM_PXC_SNMP_RESPONSE with the module's window
  std::uint16_t state;        // PXC_STATE_*
  std::uint16_t reserved1;
  std::uint32_t pending;  // handle of the pending request in progress, 0 when none
  PxcTrapReport trapReport;
  std::uint16_t writeFlag;  // caller: 1 writes (SET) the caller's value, 0 reads
  std::uint16_t reserved2;
};

#pragma pack(pop)

static_assert(offsetof(PxcTrapReport, trapType) == 0);
static_assert(offsetof(PxcTrapReport, alertIndex) == 2);
static_assert(offsetof(PxcTrapReport, alertSeverity) == 6);
static_assert(offsetof(PxcTrapReport, alertGroup) == 10);
static_assert(offsetof(PxcTrapReport, alertCode) == 14);
static_assert(offsetof(PxcTrapReport, alertLocation) == 18);
static_assert(offsetof(PxcTrapReport, alertDescription) == 22);
static_assert(offsetof(PxcTrapReport, sourceAddress) == 278);
static_assert(offsetof(PxcTrapReport, jobId) == 310);
static_assert(offsetof(PxcTrapReport, jobName) == 314);
static_assert(offsetof(PxcTrapReport, secondJobText) == 570);
static_assert(offsetof(PxcTrapReport, jobAttributeText) == 826);
static_assert(offsetof(PxcTrapReport, numberA) == 1082);
static_assert(offsetof(PxcTrapReport, numberB) == 1086);
static_assert(offsetof(PxcTrapReport, shortJobText) == 1090);
static_assert(offsetof(PxcTrapReport, numberC) == 1141);
static_assert(offsetof(PxcTrapReport, numberD) == 1145);
static_assert(offsetof(PxcTrapReport, numberE) == 1149);
static_assert(offsetof(PxcTrapReport, numberF) == 1153);
static_assert(offsetof(PxcTrapReport, pagesPrinted) == 1157);
static_assert(sizeof(PxcTrapReport) == 1161);

static_assert(offsetof(PxcMibReq, session) == 0);
static_assert(offsetof(PxcMibReq, trapSession) == 4);
static_assert(offsetof(PxcMibReq, instance) == 8);
static_assert(offsetof(PxcMibReq, window) == 12);
static_assert(offsetof(PxcMibReq, community) == 16);
static_assert(offsetof(PxcMibReq, message) == 48);
static_assert(offsetof(PxcMibReq, state) == 50);
static_assert(offsetof(PxcMibReq, reserved1) == 52);
static_assert(offsetof(PxcMibReq, pending) == 54);
static_assert(offsetof(PxcMibReq, trapReport) == 58);
static_assert(offsetof(PxcMibReq, writeFlag) == 1219);
static_assert(offsetof(PxcMibReq, reserved2) == 1221);
static_assert(sizeof(PxcMibReq) == 1223);

// The host address record PxcGetIP fills (caller's memory, in this order). It stays inside the
// process, so the version tag is a plain pointer.
struct PxcHostAddress {
  char hostName[64];
  char address[32];              // dotted IPv4 text
  std::uint32_t addressOrError;  // IPv4 address in network byte order, or an error code
  const char* versionTag;        // "Ovra 2.2.2"
};

// Sessions.
PALLUX_EXPORT DWORD WINAPI PxcStartupSNMP();
PALLUX_EXPORT DWORD WINAPI PxcOpenSNMP(PxcMibReq* record);
PALLUX_EXPORT DWORD WINAPI PxcCloseSNMP(PxcMibReq* record);
PALLUX_EXPORT DWORD WINAPI PxcCleanupSNMP();

// Requests.
PALLUX_EXPORT DWORD WINAPI PxcMIBRequest(UINT code, LPCSTR printer, PxcMibReq* record, void* buffer,
                                         int length);
PALLUX_EXPORT DWORD WINAPI PxcProtRequests(UINT type, LPCSTR printer, PxcMibReq* record);
PALLUX_EXPORT DWORD WINAPI PxcMIBVPControl(UINT code, LPCSTR printer, PxcMibReq* record,
                                           void* buffer, UINT length);

// What the owner of a record's window routes back into the module.
PALLUX_EXPORT void WINAPI PxcSNMPRcvMSG(PxcMibReq* record);
PALLUX_EXPORT DWORD WINAPI PxcSNMPTrapRcvMSG(PxcMibReq* record);
PALLUX_EXPORT void WINAPI PXCOnTimer(UINT_PTR timerId, PxcMibReq* record);
// The procedure of the module's own window (made when a record's window is 0).
PALLUX_EXPORT LRESULT CALLBACK iWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// This host's addresses.
PALLUX_EXPORT WORD WINAPI PxcGetIP(PxcHostAddress* record);
PALLUX_EXPORT LPSTR WINAPI PxcGetTextIP(LPSTR out);
PALLUX_EXPORT DWORD WINAPI PxCGetIPX(LPSTR out);

// Exported data.
extern "C" PALLUX_API PxcMibReq* GMibReq;  // the record of the module's own window
extern "C" PALLUX_API const char*
    Oid_Global_String;                        // OID text of fixed-OID requests; null at start
extern "C" PALLUX_API DWORD VPWriteDeferred;  // non-zero: writes are queued, not sent

namespace pallux::snmp {

// What the host-address lookup found. The socket library either starts or not; the host name
// either reads or not (error then says why); the address is this host's first IPv4 address that
// is not a loopback address, in network byte order.
struct HostInfo {
  bool started = true;
  bool haveName = true;
  std::string name;
  std::optional<std::uint32_t> address;
  int error = 0;
  // This host's IPX address as "NNNNNNNN.HHHHHHHHHHHH" text; the system lookup finds none.
  std::string ipxAddress;
};

// The one seam for this host's address: tests script it; an empty function restores the
// system's lookup. It is consulted at load (no address switches SNMP off) and by PxcGetIP.
using HostLookup = std::function<HostInfo()>;
PALLUX_API void setHostLookup(HostLookup lookup);

// Writes queued while VPWriteDeferred is set (the queue holds 40; logical-printer request 23
// sends them and empties it).
PALLUX_API std::size_t deferredWriteCount();

}  // namespace pallux::snmp
