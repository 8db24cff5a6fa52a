// pallux port: the ports printers print to.
#include <algorithm>
#include <array>
#include <charconv>
#include <filesystem>
#include <iostream>
#include <optional>
#include <system_error>
#include <vector>

#include "platform/spooler/winspool.h"
#include "tools/pallux/commands.h"
#include "tools/pallux/errors.h"
#include "tools/pallux/printer_handle.h"
#include "tools/pallux/text.h"

namespace pallux::tool {
namespace {

namespace stdfs = std::filesystem;

// Monitor names are compared exactly, letter case included, so "local port" is an unknown monitor.
constexpr std::string_view kLocalMonitor = "Local Port";
constexpr std::string_view kTcpMonitor = "Standard TCP/IP Port";
constexpr std::string_view kBroadcastMonitor = "P Driver Broadcast Port";
constexpr std::string_view kBroadcastPort = "P Driver Broadcast Port:";

// "host:port" with a port number from 1 to 65535.
bool isHostAndPort(std::string_view target) {
  // The last colon divides the two parts, and at least one character must stand before it:
  // "office:9100" passes, ":9100" does not.
  auto colon = target.rfind(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  std::string_view host = target.substr(0, colon);
  std::string_view number = target.substr(colon + 1);
  // The slash test turns away web addresses, which would otherwise split into a host and a port at
  // their last colon.
  if (host.find_first_of(" \t/") != std::string_view::npos) return false;
  unsigned value = 0;
  auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  // from_chars takes no leading space or plus sign and reports an empty or overflowing number. The
  // end test refuses "91x", and the range test refuses 0 and 65536, which do fit in an unsigned.
  return error == std::errc() && end == number.data() + number.size() && value >= 1 &&
         value <= 65535;
}

// Each monitor has its own rule for the target, and every rule is checked before the spooler is
// called, so a usage error leaves the ports unchanged.
Outcome addPort(const Invocation& call) {
  const std::string& shownName = call.argument(0);
  std::string name, monitor, target;
  if (Outcome bad = ansiArgument(shownName, "port name", name); !bad.succeeded()) return bad;
  // The option is dereferenced without a test, so --monitor must be present by the time this runs;
  // its entry in kAddOptions is the one with the trailing true.
  if (Outcome bad = ansiArgument(*call.option("monitor"), "monitor name", monitor);
      !bad.succeeded())
    return bad;
  std::optional<std::string> givenTarget = call.option("target");
  // Backslash and comma are separators on Windows, in key paths and in a printer's list of ports,
  // so a name holding one could be read as several parts.
  if (name.empty() || name.find_first_of("\\,") != std::string::npos)
    return Outcome::usage("port add: invalid port name \"" + shownName + "\"");

  if (monitor == kLocalMonitor) {
    // A file port: jobs are written to the file, kept as an absolute path so that it does
    // not depend on the folder the printing program runs in.
    if (!givenTarget || givenTarget->empty())
      return Outcome::usage("port add: a " + std::string(kLocalMonitor) +
                            " port needs --target FILE");
    std::error_code ec;
    stdfs::path file = stdfs::absolute(*givenTarget, ec);
    // A path that ends in a slash names a folder and has no file name, so "/tmp/" is refused while
    // "out.prn", given in /tmp, becomes "/tmp/out.prn".
    if (ec || !file.has_filename())
      return Outcome::usage("port add: invalid file \"" + *givenTarget + "\"");
    target = file.string();
  } else if (monitor == kTcpMonitor) {
    if (!givenTarget || !isHostAndPort(*givenTarget))
      return Outcome::usage("port add: a " + std::string(kTcpMonitor) +
                            " port needs --target HOST:PORT (port 1 to 65535)");
    target = *givenTarget;
  } else if (monitor == kBroadcastMonitor) {
    if (name != kBroadcastPort)
      return Outcome::usage("port add: the " + std::string(kBroadcastMonitor) +
                            " monitor serves only the port \"" + std::string(kBroadcastPort) +
                            "\"");
    // The target is optional for this monitor; without one it stays empty and the message below
    // leaves it out.
    if (givenTarget) target = *givenTarget;
  } else {
    return Outcome::usage("port add: unknown monitor \"" + *call.option("monitor") + "\" (" +
                          std::string(kLocalMonitor) + ", " + std::string(kTcpMonitor) + " or " +
                          std::string(kBroadcastMonitor) + ")");
  }

  // The spooler returns its error code directly, so errorText gets that value and not
  // GetLastError.
  if (DWORD error = pallux::spooler::addPort(name, monitor, target); error != ERROR_SUCCESS)
    return Outcome::failure("cannot add port \"" + shownName + "\": " + errorText(error));
  std::cout << "added port \"" << shownName << "\" (" << fromAnsi(monitor)
            << (target.empty() ? "" : ", " + fromAnsi(target)) << ")\n";
  return Outcome::ok();
}

Outcome listPorts(const Invocation&) {
  std::vector<pallux::spooler::PortRecord> ports = pallux::spooler::listPorts();
  if (ports.empty()) {
    std::cout << "no ports\n";
    return Outcome::ok();
  }
  // The headings are an ordinary first row, so they count towards the column widths and are
  // printed by the same loop.
  std::vector<std::array<std::string, 3>> rows{{"NAME", "MONITOR", "TARGET"}};
  for (const auto& port : ports)
    rows.push_back({fromAnsi(port.name), fromAnsi(port.monitor), fromAnsi(port.target)});
  std::size_t nameWidth = 0, monitorWidth = 0;
  for (const auto& row : rows) {
    nameWidth = std::max(nameWidth, row[0].size());
    monitorWidth = std::max(monitorWidth, row[1].size());
  }
  for (const auto& row : rows) {
    // Each column is padded to its longest entry plus two spaces. If the longest name is "office",
    // "NAME" is followed by 6 - 4 + 2 = 4 spaces.
    std::string line = row[0] + std::string(nameWidth - row[0].size() + 2, ' ') + row[1];
    // The monitor is padded only when a target follows, so a row without one has no trailing
    // spaces.
    if (!row[2].empty()) line += std::string(monitorWidth - row[1].size() + 2, ' ') + row[2];
    std::cout << line << "\n";
  }
  return Outcome::ok();
}

constexpr std::string_view kNameArg[] = {"NAME"};

constexpr Option kAddOptions[] = {
    {"monitor", "MON",
     "the port monitor: \"Local Port\" (to a file), \"Standard TCP/IP Port\" (raw TCP) or \"P "
     "Driver Broadcast Port\"",
     true},
    {"target", "TARGET",
     "where jobs go: a file path (Local Port) or HOST:PORT (Standard TCP/IP Port)"},
};

constexpr Command kPortCommands[] = {
    {.name = "add",
     .summary = "Add a port, or change the monitor and target of an existing one.",
     .arguments = kNameArg,
     .options = kAddOptions,
     .run = addPort,
     .details = "Examples:\n"
                "  pallux port add FILE: --monitor \"Local Port\" --target /tmp/out.prn\n"
                "  pallux port add office --monitor \"Standard TCP/IP Port\" --target "
                "10.0.0.5:9100\n"
                "  pallux port add \"P Driver Broadcast Port:\" --monitor \"P Driver Broadcast "
                "Port\""},
    {.name = "list",
     .summary = "List the ports with their monitors and targets.",
     .run = listPorts},
};

}  // namespace

const Command& portCommands() {
  // A local static, built on the first call; callers may keep the reference for the rest of the
  // run.
  static const Command group{
      .name = "port", .summary = "Add and list ports.", .children = kPortCommands};
  return group;
}

}  // namespace pallux::tool
