// Numbered status requests: one fixed-OID integer or text request per code.
#include <array>
#include <optional>

#include "snmp/snmpstat.h"
#include "snmp/src/engine.h"
#include "snmp/src/module_state.h"

namespace pallux::snmp {
namespace {

enum class Kind { Integer, Text, GlobalInteger };

struct StatusCode {
  UINT code;
  Kind kind;
  int minimumLength;
  const char* oid;  // null: whatever Oid_Global_String points at
};

constexpr UINT kHighestCode = 84;
constexpr UINT kUnusedCode = 48;

// Codes served so far; the table grows with the request families built on the engine.
constexpr std::array kCodes{
    StatusCode{5, Kind::Integer, 4, "1.3.6.1.2.1.1.3.0"},  // sysUpTime
    StatusCode{35, Kind::Text, 1, "1.3.6.1.2.1.1.1.0"},    // sysDescr
    StatusCode{42, Kind::GlobalInteger, 4, nullptr},
};

std::optional<StatusCode> findCode(UINT code) {
  for (const StatusCode& c : kCodes)
    if (c.code == code) return c;
  return std::nullopt;
}

// Holds the busy flag for one request; a request that finds it taken leaves it alone.
class BusyGuard {
 public:
  BusyGuard() : owned_(!moduleState().requestBusy) {
    if (owned_) moduleState().requestBusy = true;
  }
  ~BusyGuard() {
    if (owned_) moduleState().requestBusy = false;
  }
  BusyGuard(const BusyGuard&) = delete;
  BusyGuard& operator=(const BusyGuard&) = delete;
  bool owned() const { return owned_; }

 private:
  bool owned_;
};

DWORD run(UINT code, LPCSTR printer, PxcMibReq* record, void* buffer, int length) {
  BusyGuard busy;
  if (!busy.owned()) return PXC_REFUSED;
  if (buffer == nullptr || length <= 0 || code == 0 || code == kUnusedCode || code > kHighestCode)
    return PXC_REFUSED;
  auto entry = findCode(code);
  if (!entry || length < entry->minimumLength || record == nullptr) return PXC_REFUSED;
  record->pending = 0;
  if (entry->oid != nullptr) setGlobalOid(entry->oid);
  switch (entry->kind) {
    case Kind::Integer:
    case Kind::GlobalInteger:
      return integerRequest(printer, kNoLogicalPrinter, record, nullptr, buffer);
    case Kind::Text:
      return textRequest(printer, kNoLogicalPrinter, record, nullptr, static_cast<char*>(buffer),
                         length);
  }
  return PXC_REFUSED;
}

}  // namespace
}  // namespace pallux::snmp

DWORD WINAPI PxcMIBRequest(UINT code, LPCSTR printer, PxcMibReq* record, void* buffer, int length) {
  try {
    return pallux::snmp::run(code, printer, record, buffer, length);
  } catch (...) {
    return PXC_NO_MEMORY;
  }
}
