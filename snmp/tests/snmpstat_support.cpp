/*
 * Attaches the module before the first test runs and plays the two parties it talks to, a window
 * owner and a network agent. Window messages reach a static procedure, which finds the live record
 * through gCurrent and passes replies and timers back into the module. The agent's thread receives
 * a datagram, decodes it, stores it under a mutex, wakes any waiting test and then runs the
 * script, which may answer the sender. Printer settings are prepared separately, through the
 * spooler and a setter the caller supplies.
 */
#include "snmp/tests/snmpstat_support.h"

#include <gtest/gtest.h>

#include "platform/base/lasterror.h"
#include "platform/loader/module.h"
#include "platform/spooler/winspool.h"

namespace pallux::snmp::testing {
namespace {

HMODULE gModule = nullptr;
const char* gGlobalOidAtLoad = "not attached";
// The window procedure is static and has no object, so it serves the OwnedRecord constructed last;
// null means none is live.
OwnedRecord* gCurrent = nullptr;

class AttachEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { attachModule(); }
};

// Registered during static initialization, so no special main is needed. gtest takes ownership of
// the environment and deletes it.
[[maybe_unused]] auto* const gEnvironment =
    ::testing::AddGlobalTestEnvironment(new AttachEnvironment);

constexpr const char* kOwnerClass = "SnmpstatTestOwner";

}  // namespace

void attachModule() {
  if (gModule != nullptr) return;
  // Must precede the attach: a host without an address would switch SNMP off at load.
  setHostLookup(testHost);
  gModule = pallux::loader::attachLinkedModule("snmpstat.so");
  gGlobalOidAtLoad = Oid_Global_String;
  // Not fatal: a fatal failure here would skip every test instead of failing it.
  EXPECT_NE(gModule, nullptr) << "snmpstat refused to load: " << GetLastError();
}

HMODULE moduleHandle() {
  return gModule;
}

const char* globalOidAtLoad() {
  return gGlobalOidAtLoad;
}

OwnedRecord::OwnedRecord(const char* community) {
  // A window class name can be registered once, so later records reuse the first result.
  static bool registered = [] {
    WNDCLASSA c{};
    c.lpfnWndProc = &OwnedRecord::proc;
    c.lpszClassName = kOwnerClass;
    return RegisterClassA(&c) != 0;
  }();
  EXPECT_TRUE(registered);
  window_ =
      CreateWindowExA(0, kOwnerClass, "owner", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  // Copies at most size - 1 bytes; record_ starts zeroed, so a longer community is cut but still
  // terminated.
  std::strncpy(record_.community, community, sizeof record_.community - 1);
  record_.window = ui::handleValue(window_);
  record_.message = static_cast<std::uint16_t>(WM_PXC_SNMP_RESPONSE);
  gCurrent = this;
}

OwnedRecord::~OwnedRecord() {
  // Cleared before the window goes, so messages sent during its destruction fall through to
  // DefWindowProcA and leave the record alone.
  gCurrent = nullptr;
  DestroyWindow(window_);
}

LRESULT CALLBACK OwnedRecord::proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (gCurrent != nullptr) {
    if (msg == WM_PXC_SNMP_RESPONSE) {
      PxcSNMPRcvMSG(&gCurrent->record_);
      return 0;
    }
    if (msg == WM_TIMER) {
      PXCOnTimer(wParam, &gCurrent->record_);
      return 0;
    }
    if (msg >= WM_USER && gCurrent->onOther) {
      gCurrent->onOther(msg, wParam, lParam);
      return 0;
    }
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

ScriptedAgent::ScriptedAgent(Script script) : script_(std::move(script)) {
  // Port 0 makes the system pick a free port, which getsockname then reads back, so agents can run
  // side by side.
  auto bound = [](std::uint16_t* port) {
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    if (port != nullptr) *port = ntohs(a.sin_port);
    return fd;
  };
  fd_ = bound(&port_);
  other_ = bound(nullptr);
  // Started last, because run() uses fd_ at once.
  thread_ = std::thread([this] { run(); });
}

ScriptedAgent::~ScriptedAgent() {
  // Set before the one-byte datagram that wakes the blocked recvfrom; the other way round, run()
  // could discard the byte and block again. The sockets are closed after the join, when the thread
  // no longer uses them.
  stopping_ = true;
  sockaddr_in self{};
  self.sin_family = AF_INET;
  self.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  self.sin_port = htons(port_);
  char wake = 0;
  ::sendto(other_, &wake, 1, 0, reinterpret_cast<sockaddr*>(&self), sizeof self);
  thread_.join();
  ::close(fd_);
  ::close(other_);
}

void ScriptedAgent::run() {
  std::vector<std::uint8_t> buf(65536);
  for (;;) {
    // recvfrom overwrites the length, so it is set afresh on each turn.
    socklen_t len = sizeof last_;
    ssize_t n =
        ::recvfrom(fd_, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&last_), &len);
    if (stopping_) return;
    if (n <= 0) continue;
    auto m = decode(std::span(buf.data(), static_cast<std::size_t>(n)));
    if (!m) continue;
    {
      // Released before the script runs, so a script may call requests() without deadlock. Storing
      // first also means a test that has seen the reply finds its request here.
      std::lock_guard lock(mutex_);
      requests_.push_back(*m);
    }
    arrived_.notify_all();
    script_(*this, *m);
  }
}

// Goes to the sender run() saw last, so a reply made after another datagram has arrived goes to
// the newer sender.
void ScriptedAgent::reply(const Message& m) {
  auto bytes = encode(m);
  ::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&last_), sizeof last_);
}

void ScriptedAgent::replyFromOtherPort(const Message& m) {
  auto bytes = encode(m);
  ::sendto(other_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&last_),
           sizeof last_);
}

std::vector<Message> ScriptedAgent::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

// Waits without a time limit, so count must be a number of requests the test is sure to cause.
// Requests already stored count too.
std::vector<Message> ScriptedAgent::waitForRequests(std::size_t count) const {
  std::unique_lock lock(mutex_);
  arrived_.wait(lock, [&] { return requests_.size() >= count; });
  return requests_;
}

Message ScriptedAgent::response(const Message& request, Value value, std::int32_t errorStatus) {
  Message m = request;
  m.pdu.type = kGetResponse;
  m.pdu.errorStatus = errorStatus;
  // SNMP numbers variables from 1: an errorStatus of 2 gives index 1, the first variable, and 0
  // gives 0.
  m.pdu.errorIndex = errorStatus != 0 ? 1 : 0;
  if (m.pdu.varBinds.empty()) m.pdu.varBinds.push_back({});
  m.pdu.varBinds[0].value = std::move(value);
  return m;
}

void addLogicalPrinter(const std::string& name, PFN_DBSetString setString,
                       std::initializer_list<std::pair<const char*, std::string>> values) {
  // Port and driver are added before the printer, which refers to both by name.
  spooler::addPort("FILE:", "Local Port", "C:\\out.prn");
  std::string driver = "PX9000 PCL", environment = "Windows x64",
              driverPath = "C:\\Drivers\\rendcore.so", data = "C:\\Drivers\\PX9000.PHD",
              config = "C:\\Drivers\\ui.so";
  DRIVER_INFO_2A d{3,           driver.data(), environment.data(), driverPath.data(),
                   data.data(), config.data()};
  AddPrinterDriverA(nullptr, 2, reinterpret_cast<BYTE*>(&d));
  std::string printer = name, port = "FILE:", processor = "WinPrint", datatype = "RAW";
  PRINTER_INFO_2A info{};
  info.pPrinterName = printer.data();
  info.pPortName = port.data();
  info.pDriverName = driver.data();
  info.pPrintProcessor = processor.data();
  info.pDatatype = datatype.data();
  info.Attributes = PRINTER_ATTRIBUTE_LOCAL;
  HANDLE handle = AddPrinterA(nullptr, 2, reinterpret_cast<BYTE*>(&info));
  // A fatal failure returns from this helper alone; the calling test carries on.
  ASSERT_NE(handle, nullptr);
  for (const auto& [key, value] : values)
    EXPECT_EQ(setString(handle, DB_STORE_PRINTER, "LogicalPrinter", key, value.c_str()), 0u);
  ClosePrinter(handle);
}

}  // namespace pallux::snmp::testing
