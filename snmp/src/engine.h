// The request engine: one synchronous SNMPv1 exchange per request, on the record's session.
// The request families (status requests, trap registration, logical printers) build on it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/snmp/address.h"
#include "platform/snmp/winsnmp.h"
#include "snmp/snmpstat.h"

namespace pallux::snmp {

// Request ids the exchanges send.
constexpr smiINT32 kGetRequestId = 6;
constexpr smiINT32 kSetRequestId = 8;
constexpr smiINT32 kDeferredSetRequestId = 2;

// The logical-printer name that means "no logical printer".
constexpr const char* kNoLogicalPrinter = "xyzzyyzzyx";

// The request in progress, named by the record's pending field while it runs.
struct PendingRequest {
  HSNMP_CONTEXT context = 0;
  HSNMP_ENTITY source = 0;  // none for requests
  HSNMP_ENTITY destination = 0;
  // What a reply must match to be taken: the agent asked and the request id sent.
  std::uint32_t agentAddress = 0;  // network order
  std::uint16_t agentPort = 0;
  // The agent's address as it was given (empty when longer than the room): a reply's sender
  // with this very text is the agent without parsing it.
  char agentText[32] = {};
  smiINT32 requestId = 0;
  HSNMP_PDU reply = 0;  // the reply slot
};

// The agent a pending request asks, from its address text.
void setAgent(PendingRequest& pending, const std::string& address);

// Pending requests live in a handle table; the record holds the handle.
std::uint32_t addPending(std::shared_ptr<PendingRequest> pending);
std::shared_ptr<PendingRequest> pendingOf(const PxcMibReq& record);
void removePending(std::uint32_t handle);

// Runs body as one request on the printer's agent: the agent's entity and the community's
// context in a pending request that the record names while body runs. Results as the
// request functions'.
PALLUX_API DWORD withAgent(const char* printer, PxcMibReq* record,
                           const std::function<DWORD(PxcMibReq&)>& body);

// A printer name to the agent's address text (at most 31 characters; empty when unknown).
std::string resolveAddress(const char* printer);

// The integer and text requests. The OID is prefix + the logical printer's row when a prefix
// is given, else the text Oid_Global_String points at. number is the caller's 32-bit value
// (any alignment); buffer and length the caller's text.
DWORD integerRequest(const char* printer, const char* logicalPrinter, PxcMibReq* record,
                     const char* prefix, void* number);
DWORD textRequest(const char* printer, const char* logicalPrinter, PxcMibReq* record,
                  const char* prefix, char* buffer, int length);

// The exchanges on the record's pending request. value (SET) is sent; name and value receive
// variable 1 of the reply (the caller frees their descriptors after a result of 1).
DWORD getExchange(PxcMibReq& record, const char* oidText, smiOID* name, smiVALUE* value,
                  smiINT32 requestId = kGetRequestId);
DWORD setExchange(PxcMibReq& record, const char* oidText, const smiVALUE& toSend, smiOID* name,
                  smiVALUE* value, smiINT32 requestId = kSetRequestId);
// current is the OID to walk on from (in) and the OID returned (out, the caller frees it).
PALLUX_API DWORD getNextExchange(PxcMibReq& record, const smiOID* subtree, smiOID* current,
                                 smiVALUE* value);

// Frees the descriptors a taken variable holds.
PALLUX_API void freeVariable(smiOID* name, smiVALUE* value);

// Waits for the reply to the request in progress (state 1), the reply timer or nothing pending
// (state 3); a wait inside a wait is refused (state 6).
void waitForReply(PxcMibReq& record);

// The row of a logical printer on the device (1 when found, else the lookup's result).
DWORD findLogicalPrinterRow(const char* printer, PxcMibReq* record, const char* logicalPrinter,
                            std::uint32_t* row);

// One queued write.
struct DeferredWrite {
  std::string oid;
  smiUINT32 syntax = 0;
  std::int32_t value = 0;          // the number, or the length of the text
  std::vector<std::uint8_t> text;  // a copy of the caller's text
};
constexpr std::size_t kDeferredWriteRoom = 40;
// Appends; false when the queue is full.
bool queueDeferredWrite(DeferredWrite write);
PALLUX_API std::vector<DeferredWrite> deferredWrites();
// Drops the first count entries (those that were sent).
void clearDeferredWrites(std::size_t count);
// Sends every queued write in one SET PDU (request id 2) on the record's pending request; the
// entries sent leave the queue. 1 when the reply is a GetResponse whose first variable could
// be taken, 108 on time-out, else 0 or the library's error; 1 with nothing queued.
DWORD sendDeferredWrites(PxcMibReq& record);

// A write of the integer and text requests: queued while VPWriteDeferred is set, else a SET.
DWORD writeValue(PxcMibReq& record, const char* oidText, const smiVALUE& value);

// The module storage fixed-OID requests point Oid_Global_String at.
void setGlobalOid(std::string_view oidText);

}  // namespace pallux::snmp
