// Trap registration and the printer's trap-destination table: the status monitor registers its
// trap session, writes this host into the table of the printer it watches (and remembers the
// row in printer data), and reads the description of the alert the last trap named.
#include <arpa/inet.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "platform/base/strings.h"
#include "platform/spooler/winspool.h"
#include "snmp/snmpstat.h"
#include "snmp/src/binding.h"
#include "snmp/src/engine.h"
#include "snmp/src/module_state.h"
#include "snmp/src/protocol.h"
#include "snmp/src/replies.h"

namespace pallux::snmp {
namespace {

// Carries out one numbered trap request against a printer's agent. PxcProtRequests enters run,
// which takes the module's busy flag, fills the process-wide pending request with entities and a
// context, publishes its handle in the record and lets runType choose the work. Writing or
// clearing this host's table row goes through withTableAccess, which puts a second pending request
// with the write community in place of the first for that time. The row number travels from a
// write to a later clear through printer data. Once the work returns, run releases the handles it
// made.
constexpr UINT kRegister = 1;
constexpr UINT kAlertDescription = 3;
constexpr UINT kWriteIp = 4;
constexpr UINT kClearIp = 5;
constexpr UINT kWriteIpx = 6;
constexpr UINT kClearIpx = 7;
constexpr UINT kWithdraw = 8;

constexpr const char* kAlertDescriptionColumn = "1.3.6.1.2.1.43.18.1.1.8.";
constexpr const char* kIpTableColumn = "1.3.6.1.4.1.1205.6.17.1.2.";
constexpr const char* kIpxTableColumn = "1.3.6.1.4.1.1205.6.17.1.3.";
// Rows count from 1 to 32. The same bound limits the search in findRow and the values
// rememberedRow accepts.
constexpr std::uint32_t kTableRows = 32;
constexpr smiINT32 kIpRowRequestId = 66;
constexpr smiINT32 kIpxRowRequestId = 77;
constexpr std::size_t kAlertDescriptionRoom = sizeof(PxcTrapReport::alertDescription);
constexpr std::size_t kAlertIndexOffset = offsetof(PxcTrapReport, alertIndex);
constexpr std::size_t kAlertDescriptionOffset = offsetof(PxcTrapReport, alertDescription);

// The process-wide pending request of registrations (shared with nobody while it runs).
std::shared_ptr<PendingRequest>& protocolPending() {
  // Built on first use and then kept. run overwrites the object's contents and not the pointer, so
  // the references that runType and clearHost take stay valid.
  static auto pending = std::make_shared<PendingRequest>();
  return pending;
}

// The address text this host is known by to the printer: its IPv4 address, or "ERROR" when
// there is none (IPX printers: this host has no IPX address lookup). An "@address" name is an
// IPv4 address, as for requests.
std::string localAddressText(const char* printer) {
  // The default stands for an @address name, for which no printer is opened and no setting is
  // read.
  char protocol[8] = "IP";
  if (printer[0] != '@') {
    OpenedPrinter opened(printer, false);
    if (opened.handle() == nullptr) return "ERROR";
    DWORD size = sizeof protocol;
    // A failed read puts IP back, whatever the call left in the buffer.
    if (cfg().GetString(opened.handle(), DB_STORE_PRINTER, "LogicalPrinter", "DefaultProtocol",
                        protocol, &size) != 0)
      std::strcpy(protocol, "IP");
    protocol[sizeof protocol - 1] = '\0';
  }
  if (base::equalsNoCase(protocol, "IPX")) return "ERROR";
  char text[32] = {};
  PxcGetTextIP(text);
  text[sizeof text - 1] = '\0';
  return std::strcmp(text, "none") == 0 ? std::string("ERROR") : std::string(text);
}

// The table row remembered for the printer, when there is one (a value that names no row of
// the table counts as none: a SET of it could never succeed and would block every clear).
std::optional<std::uint32_t> rememberedRow(const char* printer, const char* key) {
  if (printer == nullptr) return std::nullopt;
  OpenedPrinter opened(printer, false);
  if (opened.handle() == nullptr) return std::nullopt;
  char text[16] = {};
  DWORD size = sizeof text;
  if (cfg().GetString(opened.handle(), DB_STORE_PRINTER, "LogicalPrinter", key, text, &size) != 0)
    return std::nullopt;
  text[sizeof text - 1] = '\0';
  char* end = nullptr;
  long row = std::strtol(text, &end, 10);
  // "7" gives row 7 and "12x" gives 12, while text without a leading number, "33", and the "0"
  // that clearHost stores all count as no row.
  if (end == text || row < 1 || row > static_cast<long>(kTableRows)) return std::nullopt;
  return static_cast<std::uint32_t>(row);
}

void rememberRow(const char* printer, const char* key, std::uint32_t row) {
  OpenedPrinter opened(printer, true);
  // An @address name ends here too, since OpenedPrinter does not open it. The caller is not told
  // that nothing was remembered.
  if (opened.handle() == nullptr) return;
  cfg().SetString(opened.handle(), DB_STORE_PRINTER, "LogicalPrinter", key,
                  std::to_string(row).c_str());
}

DWORD lastError(HSNMP_SESSION session) {
  return winsnmp().GetLastError(session);
}

// Runs body with a pending request of its own on the printer's agent, under the write
// community: the trap-destination table is not readable with the read community.
DWORD withTableAccess(PxcMibReq& record, const std::string& address,
                      const std::function<DWORD(PxcMibReq&)>& body) {
  const WinSnmpApi& api = winsnmp();
  HSNMP_ENTITY agent = api.StrToEntity(record.session, address.c_str());
  if (agent == 0) return lastError(record.session);
  std::string community = writeCommunity();
  // The descriptor points into community, which must outlive the StrToContext call.
  smiOCTETS octets{static_cast<smiUINT32>(community.size()),
                   reinterpret_cast<smiLPBYTE>(community.data())};
  HSNMP_CONTEXT context = api.StrToContext(record.session, &octets);
  if (context == 0) {
    // The error is fetched before FreeEntity, because a further library call may replace it.
    DWORD error = lastError(record.session);
    api.FreeEntity(agent);
    return error;
  }
  auto pending = std::make_shared<PendingRequest>();
  pending->destination = agent;
  pending->context = context;
  setAgent(*pending, address);
  // The exchanges run on the request that record.pending names, so the outer handle is put aside
  // while the body works under the write community.
  std::uint32_t outer = record.pending;
  std::uint32_t handle = addPending(pending);
  record.pending = handle;
  DWORD result = body(record);
  // The outer handle goes back before the inner one is removed, so the record does not name a
  // removed request. The context and entity are freed last, when the handle no longer leads to
  // them.
  record.pending = outer;
  removePending(handle);
  api.FreeContext(context);
  api.FreeEntity(agent);
  return result;
}

// Other syntaxes are turned away because an integer, for one, fills another member of the value
// union and leaves no usable pointer in string.
bool carriesOctets(const smiVALUE& value) {
  return value.syntax == SNMP_SYNTAX_IPADDR || value.syntax == SNMP_SYNTAX_OCTETS;
}

// The length is compared first, so memcmp covers exactly the 4 octets of an IP address or the 10
// of an IPX one. writeHost has already refused an empty address, which would otherwise match an
// empty row.
bool holdsAddress(const smiVALUE& value, const std::vector<std::uint8_t>& address) {
  return carriesOctets(value) && value.value.string.len == address.size() &&
         std::memcmp(value.value.string.ptr, address.data(), address.size()) == 0;
}

bool isFree(const smiVALUE& value) {
  return carriesOctets(value) && (value.value.string.len == 0 || value.value.string.ptr[0] == 0);
}

std::string rowOid(const char* column, std::uint32_t row) {
  return column + std::to_string(row);
}

// The value borrows the vector's storage, so the vector must stay alive and unresized until the
// SET has returned.
smiVALUE rowValue(smiUINT32 syntax, std::vector<std::uint8_t>& octets) {
  smiVALUE value{};
  value.syntax = syntax;
  value.value.string.len = static_cast<smiUINT32>(octets.size());
  value.value.string.ptr = octets.data();
  return value;
}

DWORD setRow(PxcMibReq& record, const char* column, std::uint32_t row, const smiVALUE& value,
             smiINT32 requestId) {
  smiOID name{};
  smiVALUE reply{};
  DWORD result = setExchange(record, rowOid(column, row).c_str(), value, &name, &reply, requestId);
  // The agent's echo of the row is not needed, but its descriptors still have to be released.
  if (result == PXC_SUCCESS) freeVariable(&name, &reply);
  return result;
}

// Finds this host's own row, else the first free one; 0 in *row when the table is full.
DWORD findRow(PxcMibReq& record, const char* column, const std::vector<std::uint8_t>& address,
              std::uint32_t* row) {
  *row = 0;
  // The whole table is searched for this host before a free row is considered, so registering
  // again does not take a second row. With this host in row 9 and row 2 free, the answer is 9. A
  // full table costs 64 exchanges.
  for (bool own : {true, false}) {
    for (std::uint32_t i = 1; i <= kTableRows; ++i) {
      smiOID name{};
      smiVALUE value{};
      DWORD result = getExchange(record, rowOid(column, i).c_str(), &name, &value);
      // One failed read ends the search: going on could overlook this host's own row and claim
      // another.
      if (result != PXC_SUCCESS) return result;
      bool taken = own ? holdsAddress(value, address) : isFree(value);
      // The test above must come before this call, which releases the octets it compares.
      freeVariable(&name, &value);
      if (taken) {
        *row = i;
        return PXC_SUCCESS;
      }
    }
  }
  return PXC_SUCCESS;
}

// Holds what differs between the IP and the IPX table, so that writeHost and clearHost serve both
// with the same steps.
struct Table {
  const char* column;
  smiUINT32 syntax;
  smiINT32 requestId;
  const char* key;  // the printer-data key that remembers the row
};

constexpr Table kIpTable{kIpTableColumn, SNMP_SYNTAX_IPADDR, kIpRowRequestId, "TrapHostIndex"};
constexpr Table kIpxTable{kIpxTableColumn, SNMP_SYNTAX_OCTETS, kIpxRowRequestId, "XTrapHostIndex"};

// This host's address in the table's form; empty when this host has none.
std::vector<std::uint8_t> ownAddress(const Table& table) {
  HostInfo host = lookUpHost();
  // The table is recognised by its address and not by its contents, so callers must pass kIpTable
  // or kIpxTable themselves; a copy would be taken for the IPX table.
  if (&table == &kIpTable) {
    if (!host.address) return {};
    std::uint32_t a = *host.address;  // network order: the octets as they stand
    std::vector<std::uint8_t> octets(4);
    std::memcpy(octets.data(), &a, 4);
    return octets;
  }
  auto ipx = parseIpxAddress(host.ipxAddress);
  if (!ipx) return {};
  return std::vector<std::uint8_t>(ipx->begin(), ipx->end());
}

DWORD writeHost(PxcMibReq& record, const char* printer, const std::string& address,
                const Table& table) {
  std::vector<std::uint8_t> own = ownAddress(table);
  if (own.empty()) return PXC_REFUSED;  // nothing to write
  return withTableAccess(record, address, [&](PxcMibReq& r) -> DWORD {
    std::uint32_t row = 0;
    DWORD result = findRow(r, table.column, own, &row);
    if (result != PXC_SUCCESS) return result;
    // Every row holds another host: nothing is overwritten.
    if (row == 0) return PXC_REFUSED;
    // The row is written even when it already holds this host. own lives in the enclosing function
    // and so outlasts the exchange.
    result = setRow(r, table.column, row, rowValue(table.syntax, own), table.requestId);
    // An agent that did not take the row (time-out, error reply) leaves nothing to remember.
    if (result != PXC_SUCCESS) return result;
    rememberRow(printer, table.key, row);
    return PXC_SUCCESS;
  });
}

DWORD clearHost(PxcMibReq& record, const char* printer, const std::string& address,
                const Table& table, UINT type) {
  const WinSnmpApi& api = winsnmp();
  const PendingRequest& p = *protocolPending();
  // Traps are switched off before the printer's table is touched, with the same entities and
  // context that run has just built.
  DWORD withdrawn =
      api.Register(record.trapSession, p.source, p.destination, p.context, nullptr, SNMPAPI_OFF);
  // The two clear types report a failed withdrawal differently: the IP one returns the session's
  // last error, the IPX one the result of Register itself. In both cases the table row and the
  // remembered number stay as they were.
  if (withdrawn != SNMPAPI_SUCCESS)
    return type == kClearIp ? lastError(record.trapSession) : withdrawn;
  auto row = rememberedRow(printer, table.key);
  // With no row remembered there is nothing of this host's to clear, so the withdrawal alone
  // counts as success.
  if (!row) return PXC_SUCCESS;
  std::vector<std::uint8_t> zeros(table.syntax == SNMP_SYNTAX_IPADDR ? 4 : 10, 0);
  return withTableAccess(record, address, [&](PxcMibReq& r) -> DWORD {
    DWORD result = setRow(r, table.column, *row, rowValue(table.syntax, zeros), kSetRequestId);
    // The row stays remembered until the printer has taken the clear, so it can be tried again.
    if (result != PXC_SUCCESS) return result;
    // Zero lies outside 1 to 32, so rememberedRow treats it as no row and a second clear leaves
    // the table alone.
    rememberRow(printer, table.key, 0);
    return PXC_SUCCESS;
  });
}

DWORD readAlertDescription(PxcMibReq& record) {
  auto* report = reinterpret_cast<unsigned char*>(&record.trapReport);
  std::int32_t index = 0;
  // The report is read as bytes at a fixed offset, so the copy does not depend on the field's
  // alignment.
  std::memcpy(&index, report + kAlertIndexOffset, sizeof index);
  char oidText[64];
  // Alert index 5 gives the column's prefix followed by "1.5". The 24 characters of prefix, "1."
  // and at most 11 for the index stay well inside the 64 bytes.
  std::snprintf(oidText, sizeof oidText, "%s1.%ld", kAlertDescriptionColumn,
                static_cast<long>(index));
  smiOID name{};
  smiVALUE value{};
  DWORD result = getExchange(record, oidText, &name, &value);
  if (result != PXC_SUCCESS) return result;
  if (value.syntax == SNMP_SYNTAX_OCTETS) {
    char* to = reinterpret_cast<char*>(report + kAlertDescriptionOffset);
    // One byte is held back for the terminator, which the memset below supplies; a longer
    // description is cut.
    std::size_t n = std::min<std::size_t>(value.value.string.len, kAlertDescriptionRoom - 1);
    std::memset(to, 0, kAlertDescriptionRoom);
    if (n > 0) std::memcpy(to, value.value.string.ptr, n);
  }
  freeVariable(&name, &value);
  return result;
}

DWORD runType(UINT type, const char* printer, const std::string& address, PxcMibReq& record) {
  const WinSnmpApi& api = winsnmp();
  // run has filled this object before calling here and frees its handles afterwards, so nothing in
  // the switch may release them.
  const PendingRequest& p = *protocolPending();
  switch (type) {
    case kRegister:
    case kWithdraw: {
      smiUINT32 state = type == kRegister ? SNMPAPI_ON : SNMPAPI_OFF;
      if (api.Register(record.trapSession, p.source, p.destination, p.context, nullptr, state) ==
          SNMPAPI_SUCCESS)
        return PXC_SUCCESS;
      return lastError(record.trapSession);
    }
    case kAlertDescription:
      return readAlertDescription(record);
    case kWriteIp:
      return writeHost(record, printer, address, kIpTable);
    case kWriteIpx:
      return writeHost(record, printer, address, kIpxTable);
    case kClearIp:
      return clearHost(record, printer, address, kIpTable, type);
    case kClearIpx:
      return clearHost(record, printer, address, kIpxTable, type);
    default:
      return PXC_REFUSED;
  }
}

DWORD run(UINT type, LPCSTR printer, PxcMibReq* record) {
  BusyGuard busy;
  // The busy flag is shared with the numbered status requests. A request that arrives while
  // another is still running is refused before it can overwrite the shared pending request.
  if (!busy.owned() || record == nullptr) return PXC_REFUSED;
  record->pending = 0;
  if (type < kRegister || type == 2 || type > kWithdraw) return PXC_REFUSED;
  const WinSnmpApi& api = winsnmp();
  const HSNMP_SESSION session = record->trapSession;
  PendingRequest& p = *protocolPending();
  // Starts from zero handles, because the clean-up below takes a nonzero entity for one made by
  // this call.
  p = PendingRequest{};
  std::string address;
  // Without a printer, no entities: traps from every agent.
  if (printer != nullptr) {
    address = resolveAddress(printer);
    p.destination = api.StrToEntity(session, address.c_str());
    if (p.destination == 0) return lastError(session);
    p.source = api.StrToEntity(session, localAddressText(printer).c_str());
    if (p.source == 0) {
      DWORD error = lastError(session);
      api.FreeEntity(p.destination);
      p = PendingRequest{};
      return error;
    }
    setAgent(p, address);
  }
  // strnlen stops at the field's end, so a community that fills the whole field needs no
  // terminator.
  smiOCTETS community{static_cast<smiUINT32>(strnlen(record->community, sizeof record->community)),
                      reinterpret_cast<smiLPBYTE>(record->community)};
  p.context = api.StrToContext(session, &community);
  DWORD result;
  if (p.context == 0) {
    result = lastError(session);
  } else {
    std::uint32_t handle = addPending(protocolPending());
    record->pending = handle;
    try {
      result = runType(type, printer, address, *record);
    } catch (const std::bad_alloc&) {
      // Caught here and not only at the entry point, so that the handle, context and entities
      // below are still released.
      result = PXC_NO_MEMORY;
    }
    record->pending = 0;
    // The pending request leaves the handle table before its context and entities are freed, so no
    // lookup can reach freed ones.
    removePending(handle);
    api.FreeContext(p.context);
  }
  if (p.source != 0) api.FreeEntity(p.source);
  if (p.destination != 0) api.FreeEntity(p.destination);
  p = PendingRequest{};
  return result;
}

}  // namespace

std::optional<IpxOctets> parseIpxAddress(const std::string& text) {
  constexpr std::size_t kNetworkDigits = 8, kNodeDigits = 12;
  // Exactly 21 characters: 8, the separator and 12. Shorter or longer text is refused before any
  // indexing.
  if (text.size() != kNetworkDigits + 1 + kNodeDigits) return std::nullopt;
  // Position 8 is skipped without being looked at, which leaves 20 digits, two for each of the 10
  // octets.
  std::string digits = text.substr(0, kNetworkDigits) + text.substr(kNetworkDigits + 1);
  IpxOctets octets{};
  for (std::size_t i = 0; i < octets.size(); ++i) {
    int value = 0;
    for (char c : {digits[2 * i], digits[2 * i + 1]}) {
      if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
      int nibble = std::isdigit(static_cast<unsigned char>(c))
                       ? c - '0'
                       : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
      // The first digit of a pair is the high half: "A0" gives 10, then 10 * 16 + 0 = 160.
      value = value * 16 + nibble;
    }
    octets[i] = static_cast<std::uint8_t>(value);
  }
  return octets;
}

std::string writeCommunity() {
  char text[32] = {};
  DWORD size = sizeof text;
  if (cfg().GetString(nullptr, DB_STORE_MACHINE, kWriteCommunitySection, kWriteCommunityKey, text,
                      &size) != 0)
    return kDefaultWriteCommunity;
  text[sizeof text - 1] = '\0';
  // A setting that exists but is empty counts as unset.
  return text[0] != '\0' ? std::string(text) : std::string(kDefaultWriteCommunity);
}

}  // namespace pallux::snmp

DWORD WINAPI PxcProtRequests(UINT type, LPCSTR printer, PxcMibReq* record) {
  try {
    return pallux::snmp::run(type, printer, record);
  } catch (...) {
    // No exception may cross the WINAPI boundary, so whatever is thrown is reported as lack of
    // memory.
    return PXC_NO_MEMORY;
  }
}
