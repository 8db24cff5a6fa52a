// net-snmp's agent snmpd, started in the foreground on a free loopback port with a
// configuration of our own (community "zorbit", sysDescr "Pallux test agent"); ready once it
// logs its banner, stopped with the object.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace pallux::testing {

inline constexpr const char* kAgentCommunity = "zorbit";
inline constexpr const char* kAgentDescr = "Pallux test agent";

// A loopback UDP port nobody listens on right now (taken and let go).
inline std::uint16_t freeUdpPort() {
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

class SnmpdAgent {
 public:
  explicit SnmpdAgent(const std::filesystem::path& dir) : SnmpdAgent(dir, {}, {}) {}
  // extraConfig is appended to the configuration, extraArgs to snmpd's command line.
  SnmpdAgent(const std::filesystem::path& dir, const std::string& extraConfig,
             const std::vector<std::string>& extraArgs) {
    port_ = freePort();
    std::filesystem::create_directories(dir);
    auto conf = dir / "snmpd.conf";
    std::ofstream(conf) << "agentaddress udp:127.0.0.1:" << port_ << "\n"
                        << "rocommunity " << kAgentCommunity << " 127.0.0.1\n"
                        << "sysDescr " << kAgentDescr << "\n"
                        << "dontLogTCPWrappersConnects yes\n"
                        << extraConfig;
    // Everything the child needs is made before fork: with threads running, the child may only
    // make system calls until it execs.
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e)
      if (std::strncmp(*e, "SNMP_PERSISTENT_DIR=", 20) != 0) env.emplace_back(*e);
    env.push_back("SNMP_PERSISTENT_DIR=" + dir.string());
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = {"snmpd", "-f",          "-Lo", "-C",
                                     "-c",    conf.string(), "-p",  (dir / "snmpd.pid").string()};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2];
    if (::pipe(out) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);  // a test killed midway takes its agent along
      ::dup2(out[1], 1);
      ::dup2(out[1], 2);
      ::execve("/usr/sbin/snmpd", argv.data(), envp.data());
      ::_exit(127);
    }
    ::close(out[1]);
    log_ = ::fdopen(out[0], "r");
    char line[512];
    while (std::fgets(line, sizeof line, log_) != nullptr) {
      if (std::strstr(line, "NET-SNMP version") != nullptr) {
        ready_ = true;
        break;
      }
    }
    // The agent logs on; its pipe must not fill up and stall it.
    drain_ = std::thread([this] {
      char rest[512];
      while (std::fgets(rest, sizeof rest, log_) != nullptr) {
      }
    });
  }
  ~SnmpdAgent() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
    if (drain_.joinable()) drain_.join();
    if (log_ != nullptr) std::fclose(log_);
  }
  SnmpdAgent(const SnmpdAgent&) = delete;
  SnmpdAgent& operator=(const SnmpdAgent&) = delete;

  bool ready() const { return ready_; }
  std::uint16_t port() const { return port_; }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  static std::uint16_t freePort() { return freeUdpPort(); }

  std::uint16_t port_ = 0;
  pid_t pid_ = -1;
  FILE* log_ = nullptr;
  bool ready_ = false;
  std::thread drain_;
};

}  // namespace pallux::testing
