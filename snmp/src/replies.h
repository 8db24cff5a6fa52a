// What the request families share: the busy flag, the caller's little-endian fields, and one
// variable of a reply copied out of WinSNMP's descriptors.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/spooler/winspool.h"
#include "snmp/snmpstat.h"
#include "snmp/src/engine.h"
#include "snmp/src/module_state.h"

namespace pallux::snmp {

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

// Little-endian fields of the caller's buffer, at any alignment.
inline std::int32_t load32(const void* buffer, std::size_t at) {
  std::int32_t v = 0;
  std::memcpy(&v, static_cast<const char*>(buffer) + at, 4);
  return v;
}
inline void store32(void* buffer, std::size_t at, std::int32_t v) {
  std::memcpy(static_cast<char*>(buffer) + at, &v, 4);
}
inline std::int16_t load16(const void* buffer, std::size_t at) {
  std::int16_t v = 0;
  std::memcpy(&v, static_cast<const char*>(buffer) + at, 2);
  return v;
}
inline void store16(void* buffer, std::size_t at, std::int32_t v) {
  auto w = static_cast<std::int16_t>(v);
  std::memcpy(static_cast<char*>(buffer) + at, &w, 2);
}

inline bool isIntegerSyntax(smiUINT32 syntax) {
  return syntax == SNMP_SYNTAX_INT || syntax == SNMP_SYNTAX_TIMETICKS ||
         syntax == SNMP_SYNTAX_UINT32;
}

// One variable of a reply, copied out of the library's descriptors.
struct Reply {
  DWORD result = PXC_REFUSED;
  smiUINT32 syntax = SNMP_SYNTAX_NULL;
  std::int32_t number = 0;
  std::string octets;
  std::vector<smiUINT32> oid;

  bool ok() const { return result == PXC_SUCCESS; }
  bool integer() const { return ok() && isIntegerSyntax(syntax); }
  bool text() const { return ok() && syntax == SNMP_SYNTAX_OCTETS; }
};

inline void take(Reply& reply, smiOID* name, smiVALUE* value) {
  reply.syntax = value->syntax;
  if (isIntegerSyntax(value->syntax)) reply.number = value->value.sNumber;
  if (value->syntax == SNMP_SYNTAX_OCTETS && value->value.string.ptr != nullptr)
    reply.octets.assign(reinterpret_cast<const char*>(value->value.string.ptr),
                        value->value.string.len);
  if (name != nullptr && name->ptr != nullptr) reply.oid.assign(name->ptr, name->ptr + name->len);
  freeVariable(name, value);
}

inline Reply get(PxcMibReq& record, const std::string& oid) {
  Reply reply;
  smiOID name{};
  smiVALUE value{};
  reply.result = getExchange(record, oid.c_str(), &name, &value);
  if (reply.ok()) take(reply, &name, &value);
  return reply;
}

inline Reply setInteger(PxcMibReq& record, const std::string& oid, std::int32_t number) {
  Reply reply;
  smiVALUE toSend{};
  toSend.syntax = SNMP_SYNTAX_INT;
  toSend.value.sNumber = number;
  smiOID name{};
  smiVALUE value{};
  reply.result = setExchange(record, oid.c_str(), toSend, &name, &value);
  if (reply.ok()) take(reply, &name, &value);
  return reply;
}

// A spooler printer, closed with the object.
class OpenedPrinter {
 public:
  OpenedPrinter(const char* name, bool fullAccess) {
    if (name == nullptr || name[0] == '@') return;
    std::string n = name;
    PRINTER_DEFAULTSA defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    if (!OpenPrinterA(n.data(), &handle_, fullAccess ? &defaults : nullptr)) handle_ = nullptr;
  }
  ~OpenedPrinter() {
    if (handle_ != nullptr) ClosePrinter(handle_);
  }
  OpenedPrinter(const OpenedPrinter&) = delete;
  OpenedPrinter& operator=(const OpenedPrinter&) = delete;
  HANDLE handle() const { return handle_; }

 private:
  HANDLE handle_ = nullptr;
};

// The inputs and finisher sub-units of the tray survey (numbered request 79), shared with the
// logical-printer configuration survey. Entries of 12 bytes from byte 16 of out: input index,
// paper number and feed flag, and with details the media type code, colour index and level;
// the finisher sets the folder flag at byte 180 and adds the inserters' entries. A failure
// other than a missing object is returned; otherwise 1, with the last exchange's result kept.
struct InputSurvey {
  int entries = 0;
  bool answered = false;  // an input's status was an INTEGER
  DWORD last = PXC_SUCCESS;
};
DWORD surveyInputs(PxcMibReq& record, const char* printer, char* out, bool details,
                   InputSurvey& found);
DWORD surveyFinisher(PxcMibReq& record, char* out, InputSurvey& found);

}  // namespace pallux::snmp
