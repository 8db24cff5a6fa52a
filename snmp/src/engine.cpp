// The request engine: address resolution, the integer and text requests, the GET, GETNEXT and
// SET exchanges, the reply wait and the two handlers the window owner routes back to us.
#include "snmp/src/engine.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <mutex>
#include <new>

#include "platform/fs/debug.h"
#include "platform/base/handle_table.h"
#include "platform/base/strings.h"
#include "platform/spooler/winspool.h"
#include "platform/ui/core/winuser.h"
#include "snmp/src/binding.h"
#include "snmp/src/module_state.h"

// A printer name and an OID become an SNMP exchange whose outcome is a PXC result code.
// integerRequest and textRequest go through runRequest, which settles the OID text, and withAgent,
// which creates the agent and context handles and registers a PendingRequest. exchangeList then
// sends the PDU, and waitForReply pumps window messages until the record's state changes.
// PxcSNMPRcvMSG makes that change when the matching reply arrives, PXCOnTimer when time runs out.
// Writes may instead collect in a queue that sendDeferredWrites sends as one SET, on a record that
// is inside withAgent.
const char* Oid_Global_String = nullptr;
DWORD VPWriteDeferred = 0;

namespace pallux::snmp {
namespace {

constexpr UINT kReplyTimeoutMs = 6000;
// Includes the terminator, so an address has at most 31 characters.
constexpr std::size_t kAddressRoom = 32;
constexpr std::size_t kOidTextRoom = 1408;

// The record carries only a number into this table, and the receive handler looks the request up
// through it. A shared_ptr taken from here keeps the request alive even if the entry is removed
// meanwhile.
base::HandleTable<PendingRequest>& pendingTable() {
  static base::HandleTable<PendingRequest> table;
  return table;
}

// Guards gQueue; the functions that touch the queue take it themselves, so they must not be called
// with it held.
std::mutex gQueueMutex;
std::vector<DeferredWrite> gQueue;

char gGlobalOid[kOidTextRoom];

DWORD lastError(const PxcMibReq& record) {
  return winsnmp().GetLastError(record.session);
}

// The caller's number comes as a void pointer of unknown alignment, so it is copied bytewise
// rather than through an int pointer.
void storeNumber(void* to, std::int32_t value) {
  std::memcpy(to, &value, sizeof value);
}
std::int32_t loadNumber(const void* from) {
  std::int32_t value = 0;
  std::memcpy(&value, from, sizeof value);
  return value;
}

// These three types share the same 32 bits of the value union, which is why integerRequest can
// read sNumber for each of them.
bool isInteger(smiUINT32 syntax) {
  return syntax == SNMP_SYNTAX_INT || syntax == SNMP_SYNTAX_TIMETICKS ||
         syntax == SNMP_SYNTAX_UINT32;
}

// Variable 1 of the PDU (the reply, or the request itself when the wait was refused).
DWORD readReply(const PxcMibReq& record, HSNMP_PDU pdu, smiOID* name, smiVALUE* value) {
  const WinSnmpApi& api = winsnmp();
  smiINT type = 0, status = 0, index = 0;
  smiINT32 id = 0;
  HSNMP_VBL vbl = 0;
  if (api.GetPduData(pdu, &type, &id, &status, &index, &vbl) != SNMPAPI_SUCCESS)
    return lastError(record);
  DWORD result;
  // The agent's error status comes first: status 2 becomes PXC_ERROR_STATUS + 2. After a refused
  // wait the PDU is our own request, whose status is 0 and whose type is not a response, so the
  // result is PXC_REFUSED.
  if (status != 0)
    result = PXC_ERROR_STATUS + static_cast<DWORD>(status);
  else if (type != SNMP_PDU_RESPONSE)
    result = PXC_REFUSED;
  else
    result = api.GetVb(vbl, 1, name, value);
  // Only the list is released. The name and value taken out of it stay with the caller, who gives
  // them back through freeVariable.
  api.FreeVbl(vbl);
  return result;
}

// One PDU of the variables in vbl (the caller's, freed by the caller), sent on the record's
// pending request and waited for.
DWORD exchangeList(PxcMibReq& record, PendingRequest* pending, smiINT type, smiINT32 requestId,
                   HSNMP_VBL vbl, smiOID* name, smiVALUE* value, bool* sent = nullptr) {
  const WinSnmpApi& api = winsnmp();
  HSNMP_PDU pdu = api.CreatePdu(record.session, type, requestId, 0, 0, vbl);
  if (pdu == 0) return lastError(record);
  // Both fields must be set before the send: PxcSNMPRcvMSG compares the id and accepts a reply
  // only while this slot is empty.
  pending->reply = 0;
  pending->requestId = requestId;
  DWORD result;
  if (api.SendMsg(record.session, pending->source, pending->destination, pending->context, pdu) !=
      SNMPAPI_SUCCESS) {
    result = lastError(record);
  } else {
    // Set before the wait, so a request that times out still counts as sent.
    if (sent != nullptr) *sent = true;
    waitForReply(record);
    if (record.state == PXC_STATE_ENDED)
      result = PXC_TIMEOUT;
    else
      result = readReply(record, pending->reply != 0 ? pending->reply : pdu, name, value);
  }
  // The receive handler handed this PDU over to us. It is freed only now, after readReply has
  // taken the variable out.
  if (pending->reply != 0) api.FreePdu(pending->reply);
  pending->reply = 0;
  api.FreePdu(pdu);
  return result;
}

DWORD exchange(PxcMibReq& record, smiINT type, smiINT32 requestId, const smiOID& oid,
               const smiVALUE* toSend, smiOID* name, smiVALUE* value) {
  const WinSnmpApi& api = winsnmp();
  auto pending = pendingOf(record);
  // Null means the record is not inside withAgent, so there is no agent to send to.
  if (pending == nullptr) return PXC_REFUSED;
  // One withAgent body may run many exchanges. Without this reset the state left by the previous
  // reply would end the next wait at once.
  record.state = PXC_STATE_WAITING;
  HSNMP_VBL vbl = api.CreateVbl(record.session, &oid, toSend);
  if (vbl == 0) return lastError(record);
  DWORD result = exchangeList(record, pending.get(), type, requestId, vbl, name, value);
  api.FreeVbl(vbl);
  return result;
}

DWORD exchangeOnText(PxcMibReq& record, smiINT type, smiINT32 requestId, const char* oidText,
                     const smiVALUE* toSend, smiOID* name, smiVALUE* value) {
  const WinSnmpApi& api = winsnmp();
  smiOID oid{};
  if (api.StrToOid(oidText, &oid) == 0) return lastError(record);
  DWORD result = exchange(record, type, requestId, oid, toSend, name, value);
  // Reached whether the exchange worked or not, so the parsed OID does not leak on errors.
  api.FreeDescriptor(SNMP_SYNTAX_OID, reinterpret_cast<smiLPOPAQUE>(&oid));
  return result;
}

// Steps shared by the integer and text requests: the OID text, then one body of exchanges on
// the agent.
template <typename Body>
DWORD runRequest(const char* printer, const char* logicalPrinter, PxcMibReq* record,
                 const char* prefix, Body body) {
  if (record == nullptr) return PXC_REFUSED;
  // The OID text is copied (what Oid_Global_String points at may change while the request
  // runs), into local room unless it is longer.
  char room[kOidTextRoom];
  std::string longText;
  const char* oidText = nullptr;
  try {
    std::uint32_t row = 0;
    // A null logical printer is still looked up; only the kNoLogicalPrinter text, in any case,
    // skips the search and leaves row at 0.
    if (logicalPrinter == nullptr || !base::equalsNoCase(logicalPrinter, kNoLogicalPrinter)) {
      DWORD found = findLogicalPrinterRow(printer, record, logicalPrinter, &row);
      if (found != PXC_SUCCESS) return found;
    }
    if (prefix != nullptr) {
      longText = prefix + std::to_string(row);
      oidText = longText.c_str();
    } else if (Oid_Global_String != nullptr) {
      const std::size_t n = std::strlen(Oid_Global_String);
      // Up to 1407 characters fit with the terminator, which the n + 1 below copies too.
      if (n < sizeof room) {
        std::memcpy(room, Oid_Global_String, n + 1);
        oidText = room;
      } else {
        longText = Oid_Global_String;
        oidText = longText.c_str();
      }
    }
  } catch (const std::bad_alloc&) {
    return PXC_NO_MEMORY;
  }
  // No OID named yet (Oid_Global_String starts empty): nothing to ask.
  if (oidText == nullptr || oidText[0] == '\0') return PXC_REFUSED;
  // oidText points into room or longText. Both outlive the call, because withAgent runs the body
  // before it returns.
  return withAgent(printer, record, [&](PxcMibReq& r) -> DWORD { return body(r, oidText); });
}

}  // namespace

// A write: queued while VPWriteDeferred is set, else sent.
DWORD writeValue(PxcMibReq& record, const char* oidText, const smiVALUE& value) {
  // Success on this path means only that the write was queued, not that the agent took it. Text
  // and OID are copied, so the caller may reuse its buffers at once; a full queue gives
  // PXC_REFUSED.
  if (VPWriteDeferred != 0) {
    DeferredWrite w;
    w.oid.assign(oidText, strnlen(oidText, kOidTextRoom - 1));
    w.syntax = value.syntax;
    if (value.syntax == SNMP_SYNTAX_OCTETS) {
      w.value = static_cast<std::int32_t>(value.value.string.len);
      w.text.assign(value.value.string.ptr, value.value.string.ptr + value.value.string.len);
    } else {
      w.value = value.value.sNumber;
    }
    return queueDeferredWrite(std::move(w)) ? PXC_SUCCESS : PXC_REFUSED;
  }
  smiOID name{};
  smiVALUE reply{};
  DWORD result = setExchange(record, oidText, value, &name, &reply);
  // The SET reply carries a variable that nobody needs here, but its descriptors must still be
  // given back.
  if (result == PXC_SUCCESS) freeVariable(&name, &reply);
  return result;
}

std::uint32_t addPending(std::shared_ptr<PendingRequest> pending) {
  return pendingTable().add(std::move(pending));
}
std::shared_ptr<PendingRequest> pendingOf(const PxcMibReq& record) {
  return record.pending != 0 ? pendingTable().get(record.pending) : nullptr;
}
void removePending(std::uint32_t handle) {
  pendingTable().remove(handle);
}

// Do not nest this on the same record: the inner call would leave record->pending at 0, and the
// next exchange of the outer body would be refused. Code already inside a body has to use
// functions that work on the current agent.
DWORD withAgent(const char* printer, PxcMibReq* record,
                const std::function<DWORD(PxcMibReq&)>& body) {
  if (record == nullptr) return PXC_REFUSED;
  const WinSnmpApi& api = winsnmp();
  std::shared_ptr<PendingRequest> pending;
  std::string address;
  try {
    pending = std::make_shared<PendingRequest>();
    address = resolveAddress(printer);
  } catch (const std::bad_alloc&) {
    return PXC_NO_MEMORY;
  }
  record->state = PXC_STATE_WAITING;
  HSNMP_ENTITY agent = api.StrToEntity(record->session, address.c_str());
  if (agent == 0) return lastError(*record);
  // The length is bounded by the field, so a community that fills it without a terminator is not
  // read past its end.
  smiOCTETS community{static_cast<smiUINT32>(strnlen(record->community, sizeof record->community)),
                      reinterpret_cast<smiLPBYTE>(record->community)};
  HSNMP_CONTEXT context = api.StrToContext(record->session, &community);
  if (context == 0) {
    // Read before FreeEntity, since a further library call may replace the session's last error.
    DWORD error = lastError(*record);
    api.FreeEntity(agent);
    return error;
  }
  pending->destination = agent;
  pending->context = context;
  setAgent(*pending, address);
  DWORD result;
  std::uint32_t handle = 0;
  try {
    handle = addPending(pending);
    record->pending = handle;
    result = body(*record);
  } catch (const std::bad_alloc&) {
    result = PXC_NO_MEMORY;
  }
  // The request is withdrawn before its handles are freed, so a handler that runs later finds
  // nothing pending and drops the reply.
  record->pending = 0;
  if (handle != 0) removePending(handle);
  api.FreeContext(context);
  api.FreeEntity(agent);
  return result;
}

void setAgent(PendingRequest& pending, const std::string& address) {
  parseAgentAddress(address, &pending.agentAddress, &pending.agentPort);
  // A text too long for the field is left empty, and the receive handler then matches on the
  // numeric address and port alone.
  if (address.size() < sizeof pending.agentText)
    std::memcpy(pending.agentText, address.c_str(), address.size() + 1);
  else
    pending.agentText[0] = '\0';
}

std::string resolveAddress(const char* printer) {
  if (printer == nullptr) return {};
  if (printer[0] == '@') {
    std::string address = printer + 1;
    return address.size() < kAddressRoom ? address : std::string();
  }
  // OpenPrinterA wants a writable name, hence the copy.
  std::string name = printer;
  HANDLE handle = nullptr;
  if (!OpenPrinterA(name.data(), &handle, nullptr)) return {};
  const CfgStoreApi& db = cfg();
  char protocol[8] = {};
  DWORD size = sizeof protocol;
  if (db.GetString(handle, DB_STORE_PRINTER, "LogicalPrinter", "DefaultProtocol", protocol,
                   &size) != 0)
    std::strcpy(protocol, "IP");
  protocol[sizeof protocol - 1] = '\0';
  // Everything but IPX, including an unknown protocol, is treated as IP. The chosen word is also
  // the name of the setting that holds the address.
  const char* key = base::equalsNoCase(protocol, "IPX") ? "IPX" : "IP";
  char address[kAddressRoom] = {};
  size = sizeof address;
  if (db.GetString(handle, DB_STORE_PRINTER, "LogicalPrinter", key, address, &size) != 0)
    address[0] = '\0';
  address[sizeof address - 1] = '\0';
  ClosePrinter(handle);
  return address;
}

// For variables received from the library only. A value built for sending may point into the
// caller's buffer, as in textRequest, and must not come here.
void freeVariable(smiOID* name, smiVALUE* value) {
  const WinSnmpApi& api = winsnmp();
  if (name != nullptr && name->ptr != nullptr)
    api.FreeDescriptor(SNMP_SYNTAX_OID, reinterpret_cast<smiLPOPAQUE>(name));
  if (value == nullptr) return;
  // Only these types own memory; numbers have nothing to free.
  switch (value->syntax) {
    case SNMP_SYNTAX_OCTETS:
    case SNMP_SYNTAX_OPAQUE:
    case SNMP_SYNTAX_IPADDR:
    case SNMP_SYNTAX_NSAPADDR:
      api.FreeDescriptor(value->syntax, &value->value.string);
      break;
    case SNMP_SYNTAX_OID:
      api.FreeDescriptor(SNMP_SYNTAX_OID, reinterpret_cast<smiLPOPAQUE>(&value->value.oid));
      break;
    default:
      break;
  }
}

DWORD getExchange(PxcMibReq& record, const char* oidText, smiOID* name, smiVALUE* value,
                  smiINT32 requestId) {
  return exchangeOnText(record, SNMP_PDU_GET, requestId, oidText, nullptr, name, value);
}

DWORD setExchange(PxcMibReq& record, const char* oidText, const smiVALUE& toSend, smiOID* name,
                  smiVALUE* value, smiINT32 requestId) {
  return exchangeOnText(record, SNMP_PDU_SET, requestId, oidText, &toSend, name, value);
}

// current is both input and output. On success its old descriptor is freed and replaced by the
// name received; on failure it is kept, so the caller owns exactly one either way. subtree must be
// a separate descriptor, or freeing current would pull it away before the comparison.
DWORD getNextExchange(PxcMibReq& record, const smiOID* subtree, smiOID* current, smiVALUE* value) {
  if (subtree == nullptr || current == nullptr) return PXC_REFUSED;
  const WinSnmpApi& api = winsnmp();
  smiOID next{};
  DWORD result = exchange(record, SNMP_PDU_GETNEXT, kGetRequestId, *current, nullptr, &next, value);
  if (result != PXC_SUCCESS) return result;
  api.FreeDescriptor(SNMP_SYNTAX_OID, reinterpret_cast<smiLPOPAQUE>(current));
  *current = next;
  smiINT compared = 0;
  // Only the first subtree->len parts are compared. For subtree 1.3.6.1.2, the name 1.3.6.1.2.1
  // compares equal, while 1.3.6.1.4.1 differs in the fifth part and is reported as outside.
  api.OidCompare(subtree, current, subtree->len, &compared);
  // current and value are filled in this case too, so the value still has to be freed.
  if (compared != 0) result |= PXC_OUT_OF_SUBTREE;
  return result;
}

void waitForReply(PxcMibReq& record) {
  ModuleState& s = moduleState();
  HWND window = ui::toHwnd(record.window);
  // A nested wait, or a record without a window (no reply and no timer could reach it).
  if (s.waitBusy || !IsWindow(window)) {
    // A state of its own, so that exchangeList does not report a timeout for a wait that never
    // began.
    record.state = PXC_STATE_WAIT_REFUSED;
    return;
  }
  // The flag covers the whole module, not one record: a message dispatched below may start another
  // request, whose wait is then refused.
  s.waitBusy = true;
  // The session is part of the timer id, which lets PXCOnTimer tell whether a tick belongs to its
  // record.
  UINT_PTR timer = PXC_TIMER_BASE + record.session;
  SetTimer(window, timer, kReplyTimeoutMs, nullptr);
  MSG message{};
  // The state is read again after each message, because the handlers that change it run while
  // messages are dispatched.
  while (record.state == PXC_STATE_WAITING) {
    if (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageA(&message);
    } else {
      // Nothing to pump: sleep until the reply, the timeout or another message comes, instead
      // of spinning, which takes the core from the agent and our own receiving thread.
      WaitMessage();
    }
  }
  KillTimer(window, timer);
  s.waitBusy = false;
}

DWORD integerRequest(const char* printer, const char* logicalPrinter, PxcMibReq* record,
                     const char* prefix, void* number) {
  return runRequest(printer, logicalPrinter, record, prefix,
                    [number](PxcMibReq& r, const char* oidText) -> DWORD {
                      // Only the value 1 writes; other values read.
                      if (r.writeFlag == 1) {
                        smiVALUE value{};
                        value.syntax = SNMP_SYNTAX_INT;
                        value.value.sNumber = loadNumber(number);
                        return writeValue(r, oidText, value);
                      }
                      // Stored before asking, so a failed request leaves -1. So does a successful
                      // reply that is not a number, although the result is then PXC_SUCCESS.
                      storeNumber(number, -1);
                      smiOID name{};
                      smiVALUE value{};
                      DWORD result = getExchange(r, oidText, &name, &value);
                      if (result != PXC_SUCCESS) return result;
                      if (isInteger(value.syntax)) storeNumber(number, value.value.sNumber);
                      freeVariable(&name, &value);
                      return result;
                    });
}

DWORD textRequest(const char* printer, const char* logicalPrinter, PxcMibReq* record,
                  const char* prefix, char* buffer, int length) {
  if (buffer == nullptr || length < 0) return PXC_REFUSED;
  auto room = static_cast<std::size_t>(length);
  return runRequest(printer, logicalPrinter, record, prefix,
                    [buffer, room](PxcMibReq& r, const char* oidText) -> DWORD {
                      if (r.writeFlag == 1) {
                        smiVALUE value{};
                        value.syntax = SNMP_SYNTAX_OCTETS;
                        // A write sends all length bytes, including whatever follows a terminator
                        // in the buffer.
                        value.value.string.len = static_cast<smiUINT32>(room);
                        value.value.string.ptr = reinterpret_cast<smiLPBYTE>(buffer);
                        return writeValue(r, oidText, value);
                      }
                      smiOID name{};
                      smiVALUE value{};
                      DWORD result = getExchange(r, oidText, &name, &value);
                      if (result != PXC_SUCCESS) return result;
                      if (value.syntax == SNMP_SYNTAX_OCTETS) {
                        // With length 8, a 5-byte value is followed by three zeros, but a value of
                        // 8 bytes or more fills the buffer and leaves no terminator. A reply that
                        // is not an octet string leaves the buffer untouched.
                        std::size_t n = std::min<std::size_t>(value.value.string.len, room);
                        if (n > 0) std::memcpy(buffer, value.value.string.ptr, n);
                        std::memset(buffer + n, 0, room - n);
                      }
                      freeVariable(&name, &value);
                      return result;
                    });
}

bool queueDeferredWrite(DeferredWrite write) {
  std::lock_guard lock(gQueueMutex);
  if (gQueue.size() >= kDeferredWriteRoom) return false;
  gQueue.push_back(std::move(write));
  return true;
}

DWORD sendDeferredWrites(PxcMibReq& record) {
  const WinSnmpApi& api = winsnmp();
  // Works on a copy, so the mutex is not held during the wait, when dispatched messages may queue
  // further writes.
  std::vector<DeferredWrite> queued = deferredWrites();
  if (queued.empty()) return PXC_SUCCESS;
  auto pending = pendingOf(record);
  if (pending == nullptr) return PXC_REFUSED;
  record.state = PXC_STATE_WAITING;
  HSNMP_VBL vbl = api.CreateVbl(record.session, nullptr, nullptr);
  if (vbl == 0) return lastError(record);
  DWORD result = PXC_SUCCESS;
  for (DeferredWrite& w : queued) {
    smiOID oid{};
    if (api.StrToOid(w.oid.c_str(), &oid) == 0) {
      result = lastError(record);
      break;
    }
    smiVALUE value{};
    value.syntax = w.syntax;
    if (w.syntax == SNMP_SYNTAX_OCTETS) {
      value.value.string.len = static_cast<smiUINT32>(w.text.size());
      // Points into the copied entry, which lives until the function returns.
      value.value.string.ptr = w.text.data();
    } else {
      value.value.sNumber = w.value;
    }
    // Index 0 appends, so the variables keep the order in which they were queued.
    const bool added = api.SetVb(vbl, 0, &oid, &value) != SNMPAPI_FAILURE;
    api.FreeDescriptor(SNMP_SYNTAX_OID, reinterpret_cast<smiLPOPAQUE>(&oid));
    if (!added) {
      result = lastError(record);
      break;
    }
  }
  // If one entry could not be added, nothing is sent and the queue stays whole for a later try.
  if (result == PXC_SUCCESS) {
    smiOID name{};
    smiVALUE value{};
    bool sent = false;
    result = exchangeList(record, pending.get(), SNMP_PDU_SET, kDeferredSetRequestId, vbl, &name,
                          &value, &sent);
    if (result == PXC_SUCCESS) freeVariable(&name, &value);
    // Once on the wire the writes are the agent's: sending them again would repeat them.
    if (sent) clearDeferredWrites(queued.size());
    // Only a GetResponse whose first variable could be taken counts.
    if (result != PXC_SUCCESS && result != PXC_TIMEOUT) result = PXC_REFUSED;
  }
  api.FreeVbl(vbl);
  return result;
}

void clearDeferredWrites(std::size_t count) {
  std::lock_guard lock(gQueueMutex);
  // Removes only the oldest entries, those that were sent. If three were sent and a fourth was
  // queued during the wait, the fourth remains. The min covers a queue that has become shorter
  // meanwhile.
  gQueue.erase(gQueue.begin(),
               gQueue.begin() + static_cast<std::ptrdiff_t>(std::min(count, gQueue.size())));
}

std::vector<DeferredWrite> deferredWrites() {
  std::lock_guard lock(gQueueMutex);
  return gQueue;
}

std::size_t deferredWriteCount() {
  std::lock_guard lock(gQueueMutex);
  return gQueue.size();
}

void setGlobalOid(std::string_view oidText) {
  // Longer text is cut to 1407 characters without notice.
  std::size_t n = std::min(oidText.size(), kOidTextRoom - 1);
  // memmove, because the text passed in may lie in gGlobalOid itself.
  std::memmove(gGlobalOid, oidText.data(), n);
  gGlobalOid[n] = '\0';
  Oid_Global_String = gGlobalOid;
}

}  // namespace pallux::snmp

using pallux::snmp::moduleState;
using pallux::snmp::winsnmp;

void WINAPI PxcSNMPRcvMSG(PxcMibReq* record) {
  if (record == nullptr) return;
  const pallux::snmp::WinSnmpApi& api = winsnmp();
  // Holding the shared_ptr keeps the request valid to the end of this function.
  auto pending = pallux::snmp::pendingOf(*record);
  if (pending == nullptr) {
    OutputDebugStringA("aborted Receive\n");
    record->state = PXC_STATE_ENDED;
    // A late reply is dropped here, or the next request would take it for its own.
    HSNMP_PDU late = 0;
    if (api.RecvMsg(record->session, nullptr, nullptr, nullptr, &late) == SNMPAPI_SUCCESS)
      api.FreePdu(late);
    return;
  }
  // Only the reply from the agent asked, with the request id sent, ends the wait.
  for (;;) {
    // Only the sender and the PDU are looked at: no handles are taken for the rest.
    HSNMP_ENTITY from = 0;
    HSNMP_PDU pdu = 0;
    if (api.RecvMsg(record->session, &from, nullptr, nullptr, &pdu) != SNMPAPI_SUCCESS) {
      api.GetLastError(record->session);
      // Nothing more to receive. The state is left as it is, so the wait goes on until another
      // message or the timer.
      return;
    }
    char text[64] = {};
    std::uint32_t address = 0;
    std::uint16_t port = 0;
    // The sender matches by its text or, when the same address is written differently, by the
    // parsed address and port.
    bool fromAgent =
        api.EntityToStr(from, sizeof text, text) != SNMPAPI_FAILURE &&
        ((pending->agentText[0] != '\0' && std::strcmp(text, pending->agentText) == 0) ||
         (pallux::snmp::parseAgentAddress(text, &address, &port) &&
          address == pending->agentAddress && port == pending->agentPort));
    smiINT32 id = 0;
    bool sameId = api.GetPduData(pdu, nullptr, &id, nullptr, nullptr, nullptr) == SNMPAPI_SUCCESS &&
                  id == pending->requestId;
    api.FreeEntity(from);
    // A second copy of the same reply finds the slot taken and is freed below.
    if (fromAgent && sameId && pending->reply == 0) {
      // Ownership of the PDU passes to the pending request, and exchangeList frees it. It is
      // stored before the state changes, since that change ends the wait.
      pending->reply = pdu;
      record->state = PXC_STATE_REPLIED;
      return;
    }
    api.FreePdu(pdu);
  }
}

// Ticks of other timers are ignored. exchangeList turns the ended state into PXC_TIMEOUT.
void WINAPI PXCOnTimer(UINT_PTR timerId, PxcMibReq* record) {
  if (record != nullptr && timerId == PXC_TIMER_BASE + record->session)
    record->state = PXC_STATE_ENDED;
}
