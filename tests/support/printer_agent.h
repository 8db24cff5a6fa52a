// A test printer: net-snmp's snmpd on a loopback port whose whole tree below 1.3.6.1 (except
// what snmpd serves itself: the system group and its own groups) comes from a fixture file,
// served by tests/e2e/snmp/agent.py through pass_persist. snmpd's own Host Resources modules
// are left out so that the fixture's printer entries are the only ones (and a fixture without
// them has none). Read community "zorbit", write community "plovtas".
//
// Fixture lines: "OID TYPE VALUE" (TYPE: integer, unsigned, gauge, counter, timeticks,
// ipaddress, objectid, string, octet with hex bytes), "writable PREFIX" (existing objects at
// or under PREFIX accept a SET), "readonly OID ERROR" (a SET of OID is answered with ERROR:
// not-writable, wrong-type, wrong-length, wrong-value, inconsistent-value). Every SET that
// went through is appended to "<fixture>.log" as "OID TYPE VALUE".
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/snmpd_agent.h"

namespace pallux::testing {

inline constexpr const char* kAgentWriteCommunity = "plovtas";

// The agent script in the source tree (a path taken from __FILE__ may be relative to the
// folder the compiler ran in, which is not the folder a test runs in).
inline std::filesystem::path printerAgentScript() {
#ifdef PALLUX_SOURCE_DIR
  return std::filesystem::path(PALLUX_SOURCE_DIR) / "tests" / "e2e" / "snmp" / "agent.py";
#else
  return std::filesystem::path(__FILE__).parent_path().parent_path() / "e2e" / "snmp" / "agent.py";
#endif
}

class PrinterAgent {
 public:
  // dir: a fresh folder for snmpd's files and the fixture; fixture: the fixture's text.
  PrinterAgent(const std::filesystem::path& dir, const std::string& fixture)
      : fixture_(prepare(dir, fixture)),
        snmpd_(dir,
               std::string("rwcommunity ") + kAgentWriteCommunity + " 127.0.0.1\n" +
                   "pass_persist .1.3.6.1 /usr/bin/python3 " + printerAgentScript().string() + " " +
                   fixture_.string() + "\n",
               {"-I",
                "-hr_system,hr_device,hr_other,hr_proc,hr_network,hr_print,hr_disk,"
                "hr_partition,hrh_storage,hrh_filesys,hrSWInstalledTable,hrSWRunTable,swinst,"
                "swrun,hrSWRunPerfTable"}) {}

  bool ready() const { return snmpd_.ready(); }
  std::string address() const { return snmpd_.address(); }
  // The printer name that addresses the agent directly.
  std::string printer() const { return "@" + snmpd_.address(); }
  // The SETs that went through so far, one "OID TYPE VALUE" line each.
  std::string setLog() const {
    std::ifstream in(fixture_.string() + ".log");
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

 private:
  static std::filesystem::path prepare(const std::filesystem::path& dir,
                                       const std::string& fixture) {
    std::filesystem::create_directories(dir);
    auto path = dir / "printer.fixture";
    std::ofstream(path) << fixture;
    std::filesystem::remove(path.string() + ".log");
    return path;
  }

  std::filesystem::path fixture_;
  SnmpdAgent snmpd_;
};

}  // namespace pallux::testing
