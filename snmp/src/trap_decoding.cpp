// Trap decoding: one trap from the record's trap session, classified by its trap OID and
// unpacked by variable position into the record's trap report.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

#include "snmp/snmpstat.h"
#include "snmp/src/binding.h"
#include "snmp/src/engine.h"

namespace pallux::snmp {
namespace {

// Trap OIDs are compared over this many sub-identifiers.
constexpr smiUINT32 kTrapOidCompared = 11;

struct TrapKind {
  std::array<smiUINT32, 11> oid;
  std::uint16_t type;
};

// In this order; the first match wins.
constexpr std::array kTrapKinds{
    TrapKind{{1, 3, 6, 1, 2, 1, 1, 2, 0, 0, 501}, 1},
    TrapKind{{1, 3, 6, 1, 2, 1, 1, 2, 0, 0, 503}, 2},
    TrapKind{{1, 3, 6, 1, 2, 1, 43, 18, 2, 0, 1}, 3},  // the Printer MIB alert trap
    TrapKind{{1, 3, 6, 1, 2, 1, 1, 2, 0, 0, 504}, 4},
    TrapKind{{1, 3, 6, 1, 2, 1, 1, 2, 0, 0, 505}, 5},
    TrapKind{{1, 3, 6, 1, 2, 1, 1, 2, 0, 0, 506}, 6},
    TrapKind{{1, 3, 6, 1, 4, 1, 1205, 7, 0, 501}, 1},
    TrapKind{{1, 3, 6, 1, 4, 1, 1205, 7, 0, 503}, 2},
    TrapKind{{1, 3, 6, 1, 4, 1, 1205, 7, 0, 504}, 4},
    TrapKind{{1, 3, 6, 1, 4, 1, 1205, 7, 0, 505}, 5},
    TrapKind{{1, 3, 6, 1, 4, 1, 1205, 7, 0, 506}, 6},
};

// The private OIDs have 10 sub-identifiers; the table keeps 11 with a trailing zero.
constexpr smiUINT32 lengthOf(const TrapKind& k) {
  return k.oid[10] == 0 ? 10 : 11;
}

enum class Field { Number, Text };

// Where variable `variable` of a trap of `type` goes in the report.
struct Placement {
  std::uint16_t type;
  smiUINT32 variable;
  std::size_t offset;
  Field field;
  std::size_t room;  // texts: the field's size
};

#define PXC_NUMBER(type, variable, member)                            \
  Placement {                                                         \
    type, variable, offsetof(PxcTrapReport, member), Field::Number, 4 \
  }
#define PXC_TEXT(type, variable, member)                                                        \
  Placement {                                                                                   \
    type, variable, offsetof(PxcTrapReport, member), Field::Text, sizeof(PxcTrapReport::member) \
  }

constexpr std::array kPlacements{
    // Job start.
    PXC_TEXT(1, 3, jobName),
    PXC_TEXT(1, 4, secondJobText),
    PXC_TEXT(1, 5, jobAttributeText),
    PXC_NUMBER(1, 6, jobId),
    PXC_NUMBER(1, 7, numberC),
    PXC_TEXT(1, 8, shortJobText),
    // Job end.
    PXC_NUMBER(2, 3, jobId),
    PXC_NUMBER(2, 4, numberA),
    PXC_NUMBER(2, 5, numberB),
    PXC_NUMBER(2, 7, numberD),
    // Printer MIB alert: index, severity, group, (group index), location, code.
    PXC_NUMBER(3, 3, alertIndex),
    PXC_NUMBER(3, 4, alertSeverity),
    PXC_NUMBER(3, 5, alertGroup),
    PXC_NUMBER(3, 7, alertLocation),
    PXC_NUMBER(3, 8, alertCode),
    // Job parsed.
    PXC_NUMBER(4, 3, jobId),
    PXC_TEXT(4, 4, jobName),
    PXC_NUMBER(4, 5, numberE),
    PXC_NUMBER(4, 6, numberF),
    // Job progress.
    PXC_NUMBER(5, 3, jobId),
    PXC_TEXT(5, 4, jobName),
    PXC_NUMBER(5, 5, pagesPrinted),
    PXC_NUMBER(5, 6, numberE),
    PXC_NUMBER(5, 7, numberF),
    // Type 6.
    PXC_NUMBER(6, 3, jobId),
};

#undef PXC_NUMBER
#undef PXC_TEXT

using Report = std::array<unsigned char, sizeof(PxcTrapReport)>;

bool isNumber(smiUINT32 syntax) {
  return syntax == SNMP_SYNTAX_INT || syntax == SNMP_SYNTAX_CNTR32 ||
         syntax == SNMP_SYNTAX_GAUGE32 || syntax == SNMP_SYNTAX_TIMETICKS ||
         syntax == SNMP_SYNTAX_UINT32;
}

void place(Report& report, const Placement& p, const smiVALUE& value) {
  if (p.field == Field::Number) {
    if (!isNumber(value.syntax)) return;
    std::int32_t n = value.value.sNumber;
    std::memcpy(report.data() + p.offset, &n, sizeof n);
    return;
  }
  if (value.syntax != SNMP_SYNTAX_OCTETS) return;
  std::size_t n = std::min<std::size_t>(value.value.string.len, p.room - 1);
  if (n > 0) std::memcpy(report.data() + p.offset, value.value.string.ptr, n);
  report[p.offset + n] = 0;
}

std::uint16_t trapTypeOf(const smiOID& trapOid) {
  const WinSnmpApi& api = winsnmp();
  for (const TrapKind& k : kTrapKinds) {
    std::array<smiUINT32, 11> ids = k.oid;
    smiOID known{lengthOf(k), ids.data()};
    smiINT compared = 1;
    if (api.OidCompare(&trapOid, &known, kTrapOidCompared, &compared) == SNMPAPI_SUCCESS &&
        compared == 0)
      return k.type;
  }
  return 0;
}

// The received trap's handles, released with the object.
struct Received {
  HSNMP_ENTITY source = 0;
  HSNMP_ENTITY destination = 0;
  HSNMP_CONTEXT context = 0;
  HSNMP_PDU pdu = 0;
  HSNMP_VBL vbl = 0;
  ~Received() {
    const WinSnmpApi& api = winsnmp();
    if (vbl != 0) api.FreeVbl(vbl);
    if (pdu != 0) api.FreePdu(pdu);
    if (context != 0) api.FreeContext(context);
    if (destination != 0) api.FreeEntity(destination);
    if (source != 0) api.FreeEntity(source);
  }
};

DWORD decode(PxcMibReq& record) {
  const WinSnmpApi& api = winsnmp();
  Report report{};
  // The trap's own slots: a trap can arrive while a registration request waits for its reply,
  // and must not take that request's entities and context from under it.
  Received in;
  if (api.RecvMsg(record.trapSession, &in.source, &in.destination, &in.context, &in.pdu) !=
      SNMPAPI_SUCCESS)
    return api.GetLastError(record.trapSession);
  if (SNMPAPI_STATUS got = api.GetPduData(in.pdu, nullptr, nullptr, nullptr, nullptr, &in.vbl);
      got != SNMPAPI_SUCCESS)
    return got;
  smiUINT32 count = api.CountVbl(in.vbl);
  if (count == 0) return 0;

  std::uint16_t type = 0;
  {
    smiOID name{};
    smiVALUE value{};
    if (count >= 2 && api.GetVb(in.vbl, 2, &name, &value) == SNMPAPI_SUCCESS) {
      if (value.syntax == SNMP_SYNTAX_OID) type = trapTypeOf(value.value.oid);
      freeVariable(&name, &value);
    }
  }
  std::memcpy(report.data() + offsetof(PxcTrapReport, trapType), &type, sizeof type);

  for (smiUINT32 i = 3; i <= count; ++i) {
    smiOID name{};
    smiVALUE value{};
    if (SNMPAPI_STATUS got = api.GetVb(in.vbl, i, &name, &value); got != SNMPAPI_SUCCESS)
      return got;
    for (const Placement& p : kPlacements)
      if (p.type == type && p.variable == i) place(report, p, value);
    freeVariable(&name, &value);
  }

  char source[sizeof(PxcTrapReport::sourceAddress)] = {};
  // The text comes back cut to the room when it is longer (an address never is).
  api.EntityToStr(in.source, sizeof source, source);
  source[sizeof source - 1] = '\0';
  std::memcpy(report.data() + offsetof(PxcTrapReport, sourceAddress), source, sizeof source);
  std::memcpy(&record.trapReport, report.data(), report.size());
  return PXC_SUCCESS;
}

}  // namespace
}  // namespace pallux::snmp

DWORD WINAPI PxcSNMPTrapRcvMSG(PxcMibReq* record) {
  if (record == nullptr) return PXC_REFUSED;
  try {
    return pallux::snmp::decode(*record);
  } catch (...) {
    return PXC_NO_MEMORY;
  }
}
