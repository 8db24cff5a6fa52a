// GET round trips against net-snmp's agent on a loopback port: snmpstat's numbered request
// (sysUpTime); net-snmp's own library doing the same GET synchronously in this process (the peer
// that counts); and net-snmp's snmpget program, one run per round trip, whose start-up dominates.
// The comparison with the library is its own benchmark: both clients ask the same agent for the
// same OID, warm up alike, and then take turns in short blocks of equal size, the one that goes
// first alternating, so that a change of machine load falls on both; the ratio of their rates is
// taken per pair of blocks and the median reported ("vs_netsnmp_lib", above 1 when snmpstat is
// faster), with the lowest and highest pair beside it.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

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

// The fixture, or null after marking the benchmark skipped when it did not start.
Fixture* readyFixture(benchmark::State& state) {
  Fixture& f = fixture();
  if (f.ready) return &f;
  state.SkipWithError("snmpd or snmpstat did not start");
  return nullptr;
}

// Opens the library's session on the fixture's agent; false after marking the benchmark skipped.
bool openPeer(benchmark::State& state, const Fixture& f, pallux::bench::NetSnmpPeer* peer) {
  if (peer->open(f.agent->address(), kAgentCommunity)) return true;
  state.SkipWithError("net-snmp could not open a session");
  return false;
}

// One snmpstat GET of sysUpTime; false unless it succeeded.
bool snmpstatGet(Fixture& f) {
  std::int32_t upTime = 0;
  return PxcMIBRequest(5, f.printer.c_str(), &f.record, &upTime, sizeof upTime) == 1;
}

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
  Fixture* fixturePtr = readyFixture(state);
  if (fixturePtr == nullptr) return;
  Fixture& f = *fixturePtr;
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
  Fixture* fixturePtr = readyFixture(state);
  if (fixturePtr == nullptr) return;
  Fixture& f = *fixturePtr;
  pallux::bench::NetSnmpPeer peer;
  if (!openPeer(state, f, &peer)) return;
  for (auto _ : state) {
    if (!peer.get(kUpTimeOid)) {
      state.SkipWithError("the library's GET failed");
      return;
    }
  }
  state.counters["round_trips_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_NetSnmpLibraryGet)->UseRealTime();

void BM_SnmpstatGet(benchmark::State& state) {
  Fixture* fixturePtr = readyFixture(state);
  if (fixturePtr == nullptr) return;
  Fixture& f = *fixturePtr;
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    if (!snmpstatGet(f)) {
      state.SkipWithError("the request failed");
      return;
    }
  }
  std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  double rate = static_cast<double>(state.iterations()) / elapsed.count();
  state.counters["round_trips_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  if (gSnmpgetRate > 0) state.counters["vs_snmpget"] = rate / gSnmpgetRate;
}
BENCHMARK(BM_SnmpstatGet)->UseRealTime();

// This thread's CPU time so far, user and system, in seconds.
struct CpuTime {
  double user = 0;
  double system = 0;
};
CpuTime threadCpuTime() {
  rusage usage{};
  ::getrusage(RUSAGE_THREAD, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return CpuTime{seconds(usage.ru_utime), seconds(usage.ru_stime)};
}

// Seconds that count round trips of get take (negative when one failed); adds the CPU time
// they took to cpu.
template <typename Get>
double timeRoundTrips(int count, Get get, CpuTime* cpu) {
  const CpuTime cpuBefore = threadCpuTime();
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < count; ++i)
    if (!get()) return -1;
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const CpuTime cpuAfter = threadCpuTime();
  cpu->user += cpuAfter.user - cpuBefore.user;
  cpu->system += cpuAfter.system - cpuBefore.system;
  return seconds;
}

void BM_SnmpstatVsNetSnmpLibrary(benchmark::State& state) {
  constexpr int kWarmUp = 300;      // round trips each before anything counts
  constexpr int kPairs = 61;        // odd, so the median is one pair's
  constexpr int kBlock = 150;       // round trips per block
  constexpr int kBlockWarmUp = 10;  // untimed round trips before each block: the other side ran
  Fixture* fixturePtr = readyFixture(state);
  if (fixturePtr == nullptr) return;
  Fixture& f = *fixturePtr;
  pallux::bench::NetSnmpPeer peer;
  if (!openPeer(state, f, &peer)) return;
  auto ours = [&f] { return snmpstatGet(f); };
  auto library = [&peer] { return peer.get(kUpTimeOid); };
  std::vector<double> ratios;
  double ourSeconds = 0;
  double librarySeconds = 0;
  CpuTime ourCpu, libraryCpu, warmUpCpu;
  auto block = [&](auto get, CpuTime* cpu) {
    return timeRoundTrips(kBlockWarmUp, get, &warmUpCpu) < 0 ? -1
                                                             : timeRoundTrips(kBlock, get, cpu);
  };
  for (auto _ : state) {
    if (timeRoundTrips(kWarmUp, library, &warmUpCpu) < 0 ||
        timeRoundTrips(kWarmUp, ours, &warmUpCpu) < 0) {
      state.SkipWithError("a warm-up round trip failed");
      return;
    }
    for (int pair = 0; pair < kPairs; ++pair) {
      double a = 0, b = 0;
      if (pair % 2 == 0) {
        a = block(library, &libraryCpu);
        b = block(ours, &ourCpu);
      } else {
        b = block(ours, &ourCpu);
        a = block(library, &libraryCpu);
      }
      if (a < 0 || b < 0) {
        state.SkipWithError("a round trip failed");
        return;
      }
      librarySeconds += a;
      ourSeconds += b;
      ratios.push_back(a / b);  // our rate over the library's
    }
  }
  std::sort(ratios.begin(), ratios.end());
  const double trips =
      static_cast<double>(kPairs) * kBlock * static_cast<double>(state.iterations());
  state.counters["snmpstat_per_s"] = trips / ourSeconds;
  state.counters["netsnmp_lib_per_s"] = trips / librarySeconds;
  // CPU time of the calling thread per round trip, in microseconds.
  state.counters["snmpstat_user_us"] = ourCpu.user * 1e6 / trips;
  state.counters["snmpstat_sys_us"] = ourCpu.system * 1e6 / trips;
  state.counters["netsnmp_lib_user_us"] = libraryCpu.user * 1e6 / trips;
  state.counters["netsnmp_lib_sys_us"] = libraryCpu.system * 1e6 / trips;
  state.counters["vs_netsnmp_lib"] = ratios[ratios.size() / 2];
  state.counters["vs_netsnmp_lib_min"] = ratios.front();
  state.counters["vs_netsnmp_lib_max"] = ratios.back();
}
BENCHMARK(BM_SnmpstatVsNetSnmpLibrary)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
