// GET round trips per second against net-snmp's agent on a loopback port: snmpstat's numbered
// request (sysUpTime); net-snmp's own library doing the same GET synchronously in this process
// (the peer that counts); and net-snmp's snmpget program, one run per round trip, whose start-up
// dominates. The snmpstat benchmark reports its rate as a ratio of each peer measured before it
// in the same run ("vs_netsnmp_lib", "vs_snmpget").
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/netsnmp_peer.h"
#include "platform/loader/module.h"
#include "snmp/snmpstat.h"
#include "tests/support/snmpd_agent.h"

extern char** environ;

namespace {

using pallux::testing::kAgentCommunity;
using pallux::testing::SnmpdAgent;

constexpr const char* kUpTimeOid = "1.3.6.1.2.1.1.3.0";

struct Fixture {
  std::filesystem::path dir;
  std::unique_ptr<SnmpdAgent> agent;
  PxcMibReq record{};
  std::string printer;
  bool ready = false;

  Fixture() {
    std::string tmpl =
        (std::filesystem::temp_directory_path() / "pallux-snmp-bench-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) return;
    dir = tmpl;
    agent = std::make_unique<SnmpdAgent>(dir / "agent");
    if (!agent->ready()) return;
    // The agent is on loopback; the host address only has to exist for SNMP to be on.
    pallux::snmp::setHostLookup([] {
      pallux::snmp::HostInfo host;
      host.name = "bench";
      host.address = 0x0A02000A;
      return host;
    });
    if (pallux::loader::attachLinkedModule("snmpstat.so") == nullptr) return;
    if (PxcStartupSNMP() != 1) return;
    std::strcpy(record.community, kAgentCommunity);
    if (PxcOpenSNMP(&record) != 1) return;
    printer = "@" + agent->address();
    ready = true;
  }
  ~Fixture() {
    if (ready) {
      PxcCloseSNMP(&record);
      PxcCleanupSNMP();
    }
    agent.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

double gSnmpgetRate = 0;
double gLibraryRate = 0;

bool runSnmpget(const std::string& address) {
  std::string community = kAgentCommunity;
  const char* argv[] = {"snmpget",       "-v1",      "-c",   community.c_str(), "-Oqv", "-Ln",
                        address.c_str(), kUpTimeOid, nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, "snmpget", &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_SnmpgetGet(benchmark::State& state) {
  Fixture& f = fixture();
  if (!f.ready) {
    state.SkipWithError("snmpd or snmpstat did not start");
    return;
  }
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    if (!runSnmpget(f.agent->address())) {
      state.SkipWithError("snmpget failed");
      return;
    }
  }
  std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  gSnmpgetRate = static_cast<double>(state.iterations()) / elapsed.count();
  state.counters["round_trips_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SnmpgetGet)->UseRealTime();

void BM_NetSnmpLibraryGet(benchmark::State& state) {
  Fixture& f = fixture();
  if (!f.ready) {
    state.SkipWithError("snmpd or snmpstat did not start");
    return;
  }
  pallux::bench::NetSnmpPeer peer;
  if (!peer.open(f.agent->address(), kAgentCommunity)) {
    state.SkipWithError("net-snmp could not open a session");
    return;
  }
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    if (!peer.get(kUpTimeOid)) {
      state.SkipWithError("the library's GET failed");
      return;
    }
  }
  std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  gLibraryRate = static_cast<double>(state.iterations()) / elapsed.count();
  state.counters["round_trips_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_NetSnmpLibraryGet)->UseRealTime();

void BM_SnmpstatGet(benchmark::State& state) {
  Fixture& f = fixture();
  if (!f.ready) {
    state.SkipWithError("snmpd or snmpstat did not start");
    return;
  }
  std::int32_t upTime = 0;
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    if (PxcMIBRequest(5, f.printer.c_str(), &f.record, &upTime, sizeof upTime) != 1) {
      state.SkipWithError("the request failed");
      return;
    }
  }
  std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  double rate = static_cast<double>(state.iterations()) / elapsed.count();
  state.counters["round_trips_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  if (gLibraryRate > 0) state.counters["vs_netsnmp_lib"] = rate / gLibraryRate;
  if (gSnmpgetRate > 0) state.counters["vs_snmpget"] = rate / gSnmpgetRate;
}
BENCHMARK(BM_SnmpstatGet)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
