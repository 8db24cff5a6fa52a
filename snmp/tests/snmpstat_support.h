// Helpers shared by snmpstat's tests: the module attached as statwatch attaches it (with a
// scripted host address), a window owner that routes replies and timers back into the module,
// a scripted SNMP agent on a loopback port, a clock that runs out reply timers at once.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/clock.h"
#include "platform/fs/debug.h"
#include "platform/snmp/ber.h"
#include "platform/ui/core/winuser.h"
#include "settings/cfgstore.h"
#include "snmp/snmpstat.h"

namespace pallux::snmp::testing {

// The host address every test sees unless it scripts another.
inline HostInfo testHost() {
  HostInfo info;
  info.name = "pallux-host";
  info.address = htonl(0xC000020A);  // 192.0.2.10
  return info;
}

// Attaches the linked module once per test program (statwatch's start-up).
void attachModule();
HMODULE moduleHandle();
// Oid_Global_String as the module left it when it had just been attached.
const char* globalOidAtLoad();

// A record whose window is the test's own: replies and timers go back into the module.
class OwnedRecord {
 public:
  explicit OwnedRecord(const char* community = "zorbit");
  ~OwnedRecord();
  OwnedRecord(const OwnedRecord&) = delete;
  OwnedRecord& operator=(const OwnedRecord&) = delete;

  PxcMibReq& record() { return record_; }
  HWND window() const { return window_; }
  // Called for every other message the window gets (WM_USER and up).
  std::function<void(UINT, WPARAM, LPARAM)> onOther;

 private:
  static LRESULT CALLBACK proc(HWND, UINT, WPARAM, LPARAM);
  PxcMibReq record_{};
  HWND window_ = nullptr;
};

// A loopback UDP agent that answers each request by a script run on its own thread.
class ScriptedAgent {
 public:
  using Script = std::function<void(ScriptedAgent&, const Message&)>;
  explicit ScriptedAgent(Script script);
  ~ScriptedAgent();
  ScriptedAgent(const ScriptedAgent&) = delete;
  ScriptedAgent& operator=(const ScriptedAgent&) = delete;

  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
  std::string printer() const { return "@" + address(); }
  // Replies to the last request's sender, from the agent's port or from another one.
  void reply(const Message& m);
  void replyFromOtherPort(const Message& m);
  std::vector<Message> requests() const;
  // Blocks until the agent has taken at least count requests.
  std::vector<Message> waitForRequests(std::size_t count) const;

  // A GetResponse to the request with one variable.
  static Message response(const Message& request, Value value, std::int32_t errorStatus = 0);

 private:
  void run();
  Script script_;
  int fd_ = -1;
  int other_ = -1;
  std::uint16_t port_ = 0;
  sockaddr_in last_{};
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  mutable std::condition_variable arrived_;
  std::vector<Message> requests_;
  std::thread thread_;
};

inline Value text(const std::string& s) {
  return Value::fromBytes(kOctetString, std::vector<std::uint8_t>(s.begin(), s.end()));
}

// Every read moves time on by a second: a waiting request sees its reply timer run out after a
// few turns of its loop, without any real waiting.
class RacingClock final : public base::Clock {
 public:
  std::uint64_t nowMs() const override { return now_ += 1000; }
  bool isVirtual() const override { return true; }

 private:
  mutable std::atomic<std::uint64_t> now_{1000};
};

// Collects the debugger output while it lives.
class DebugCapture {
 public:
  DebugCapture() {
    fs::setDebugSink([this](std::string_view t) {
      std::lock_guard lock(mutex_);
      text_ += t;
    });
  }
  ~DebugCapture() { fs::setDebugSink({}); }
  std::string text() const {
    std::lock_guard lock(mutex_);
    return text_;
  }

 private:
  mutable std::mutex mutex_;
  std::string text_;
};

// Little-endian fields of a request's buffer.
inline std::int32_t at32(const std::vector<char>& b, std::size_t at) {
  std::int32_t v = 0;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}
inline std::int16_t at16(const std::vector<char>& b, std::size_t at) {
  std::int16_t v = 0;
  std::memcpy(&v, b.data() + at, 2);
  return v;
}
inline void put32(std::vector<char>& b, std::size_t at, std::int32_t v) {
  std::memcpy(b.data() + at, &v, 4);
}
inline void put16(std::vector<char>& b, std::size_t at, std::int16_t v) {
  std::memcpy(b.data() + at, &v, 2);
}

// Adds a printer (driver "PX9000 PCL" on FILE:) and writes its "LogicalPrinter" values through
// cfgstore's DBSetString, as the driver's installation would.
void addLogicalPrinter(const std::string& name, PFN_DBSetString setString,
                       std::initializer_list<std::pair<const char*, std::string>> values);

}  // namespace pallux::snmp::testing
