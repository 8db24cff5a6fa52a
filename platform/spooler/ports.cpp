// Ports: a name, the monitor that serves it and the target it delivers to.
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/spooler/spooler_internal.h"
#include "platform/spooler/winspool.h"

namespace {

using namespace pallux::spooler::detail;
using pallux::store::Session;

// Keeps the ports table in the store and serves it both through the winspool calls and through the
// pallux::spooler functions. Both kinds of listing read the rows with readPorts into this type,
// and both ways of adding a port end in insertPort, which differ only in whether an existing name
// may be replaced. Text is converted at the edges: callers' strings become UTF-8 before they reach
// a query, and results are converted back on the way out.
struct PortRow {
  std::string name, monitor, target;  // UTF-8
};

DWORD readPorts(std::vector<PortRow>& rows) {
  return pallux::store::read([&](Session& s) -> DWORD {
    // Makes the callback repeatable: a second run would start from an empty list instead of
    // appending.
    rows.clear();
    auto st = s.prepare("SELECT name, monitor, target FROM ports ORDER BY id");
    while (st.step()) rows.push_back({st.text(0), st.text(1), st.text(2)});
    return ERROR_SUCCESS;
  });
}

// Form picks the ANSI or wide structures and level picks the record type. All rows are read before
// packing because the record area is sized from their number: with 3 ports it is three records,
// filled at indexes 0 to 2.
template <typename Form>
BOOL enumPorts(DWORD level, LPBYTE buffer, DWORD cbBuf, LPDWORD needed, LPDWORD returned) {
  constexpr bool ansi = std::is_same_v<typename Form::Char, char>;
  if (needed == nullptr || returned == nullptr) return fail(ERROR_INVALID_PARAMETER);
  if (level != 1 && level != 2) return fail(ERROR_INVALID_LEVEL);
  *returned = 0;
  std::vector<PortRow> rows;
  if (DWORD rc = readPorts(rows); rc != ERROR_SUCCESS) return fail(rc);
  BOOL ok;
  if (level == 1) {
    using Info = std::conditional_t<ansi, PORT_INFO_1A, PORT_INFO_1W>;
    ok = packInto(buffer, cbBuf, needed, sizeof(Info) * rows.size(), [&](Packer& p) {
      for (std::size_t i = 0; i < rows.size(); ++i) {
        Info info{};
        info.pName = p.text(Form::out(rows[i].name));
        p.record(i, info);
      }
    });
  } else {
    using Info = std::conditional_t<ansi, PORT_INFO_2A, PORT_INFO_2W>;
    ok = packInto(buffer, cbBuf, needed, sizeof(Info) * rows.size(), [&](Packer& p) {
      for (std::size_t i = 0; i < rows.size(); ++i) {
        Info info{};
        info.pPortName = p.text(Form::out(rows[i].name));
        info.pMonitorName = p.text(Form::out(rows[i].monitor));
        // The port's delivery target is what callers see as the description.
        info.pDescription = p.text(Form::out(rows[i].target));
        info.fPortType = PORT_TYPE_WRITE;
        p.record(i, info);
      }
    });
  }
  // The count is given only when packing succeeded; otherwise returned stays 0.
  if (ok) *returned = static_cast<DWORD>(rows.size());
  return ok;
}

// An empty name is refused before the store is touched. With replace an existing port is updated
// in place, so it keeps its id and its position in the listings; without it the call ends in
// ERROR_ALREADY_EXISTS and changes nothing.
DWORD insertPort(const std::string& name, const std::string& monitor, const std::string& target,
                 bool replace) {
  if (name.empty()) return ERROR_INVALID_PARAMETER;
  return pallux::store::write([&](Session& s) -> DWORD {
    auto same = s.prepare("SELECT 1 FROM ports WHERE name = ?");
    same.bind(1, name);
    bool exists = same.step();
    if (exists && !replace) return ERROR_ALREADY_EXISTS;
    if (exists) {
      auto st = s.prepare("UPDATE ports SET monitor = ?, target = ? WHERE name = ?");
      st.bind(1, monitor).bind(2, target).bind(3, name).run();
    } else {
      auto st = s.prepare("INSERT INTO ports(name, monitor, target) VALUES(?, ?, ?)");
      st.bind(1, name).bind(2, monitor).bind(3, target).run();
    }
    return ERROR_SUCCESS;
  });
}

}  // namespace

// The unnamed first parameter is ignored, here and in the wide form.
BOOL WINAPI EnumPortsA(LPSTR, DWORD level, LPBYTE buffer, DWORD cbBuf, LPDWORD needed,
                       LPDWORD returned) {
  return enumPorts<AnsiForm>(level, buffer, cbBuf, needed, returned);
}

BOOL WINAPI EnumPortsW(LPWSTR, DWORD level, LPBYTE buffer, DWORD cbBuf, LPDWORD needed,
                       LPDWORD returned) {
  return enumPorts<WideForm>(level, buffer, cbBuf, needed, returned);
}

BOOL WINAPI AddPortExA(LPSTR, DWORD level, LPBYTE info, LPSTR monitorName) {
  if (level != 1) return fail(ERROR_INVALID_LEVEL);
  if (info == nullptr || monitorName == nullptr) return fail(ERROR_INVALID_PARAMETER);
  PORT_INFO_1A port;
  // Copied because info is a byte pointer that need not be aligned for the structure.
  std::memcpy(&port, info, sizeof(port));
  if (port.pName == nullptr) return fail(ERROR_INVALID_PARAMETER);
  // A port added this way starts with an empty target, and an existing name is refused rather than
  // replaced.
  DWORD rc = insertPort(fromAnsi(port.pName), fromAnsi(monitorName), "", false);
  return rc == ERROR_SUCCESS ? TRUE : fail(rc);
}

BOOL WINAPI DeletePortA(LPSTR, HWND, LPSTR portName) {
  if (portName == nullptr) return fail(ERROR_INVALID_PARAMETER);
  std::string name = fromAnsi(portName);
  DWORD rc = pallux::store::write([&](Session& s) -> DWORD {
    // Checked in the same store write as the delete and before it, so a port found in use is
    // reported as busy and its row stays.
    auto used = s.prepare("SELECT 1 FROM printers WHERE port = ? LIMIT 1");
    used.bind(1, name);
    if (used.step()) return kErrorBusy;
    auto st = s.prepare("DELETE FROM ports WHERE name = ?");
    st.bind(1, name).run();
    // DELETE succeeds even when nothing matches, so the number of changed rows is what tells an
    // unknown port from a deleted one.
    return s.changes() > 0 ? ERROR_SUCCESS : ERROR_UNKNOWN_PORT;
  });
  return rc == ERROR_SUCCESS ? TRUE : fail(rc);
}

namespace pallux::spooler {

// Unlike AddPortExA, this replaces the monitor and target of an existing port, so repeating a call
// with the same values leaves the same port.
DWORD addPort(const std::string& name, const std::string& monitor, const std::string& target) {
  return insertPort(fromAnsi(name.c_str()), fromAnsi(monitor.c_str()), fromAnsi(target.c_str()),
                    true);
}

// The name is converted to the stored UTF-8 form before the comparison. port is written only when
// a row is found.
DWORD findPort(const std::string& name, PortRecord& port) {
  std::string wanted = fromAnsi(name.c_str());
  return pallux::store::read([&](Session& s) -> DWORD {
    auto st = s.prepare("SELECT name, monitor, target FROM ports WHERE name = ?");
    st.bind(1, wanted);
    if (!st.step()) return ERROR_UNKNOWN_PORT;
    port = {toAnsi(st.text(0)), toAnsi(st.text(1)), toAnsi(st.text(2))};
    return ERROR_SUCCESS;
  });
}

std::vector<PortRecord> listPorts() {
  std::vector<PortRow> rows;
  std::vector<PortRecord> out;
  // A failed read gives an empty list, the same result as a store without ports.
  if (readPorts(rows) != ERROR_SUCCESS) return out;
  for (const auto& row : rows)
    out.push_back({toAnsi(row.name), toAnsi(row.monitor), toAnsi(row.target)});
  return out;
}

}  // namespace pallux::spooler
