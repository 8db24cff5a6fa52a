/*
 * Drives raw print jobs through the spooler's calls, from StartDocPrinter over pages and writes to
 * EndDocPrinter or AbortPrinter, and checks what reaches the port, what the job record says and
 * which files stay on disk. The fixture supplies a temporary root and one driver, and its helpers
 * add a port with a printer, send pages and fetch a job's record. The print helper leaves the job
 * open, so each test chooses whether to end it, abort it or close the handle. A loopback listener
 * and a port without a listener play the network printer that answers and the one that refuses.
 * The last test is separate and covers the computer name calls.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <strings.h>
#include <algorithm>
#include <cstring>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/lasterror.h"
#include "platform/spooler/winspool.h"
#include "tests/support/temp_root.h"

// Passed on to the job worker processes, which therefore run with this process's environment.
extern char** environ;

namespace {

namespace stdfs = std::filesystem;

// The spooler's structures and calls take char* even for text they only read. A literal passed
// this way must not be written to.
char* s(const char* text) {
  return const_cast<char*>(text);
}

// A file that cannot be opened gives an empty string, so a comparison with the expected bytes
// fails instead of throwing. On a pipe the open waits for a writer and the read goes on until that
// writer closes.
std::string readFile(const stdfs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A one-connection TCP peer on the loopback, started by the test; it keeps what it receives.
class LoopbackListener {
 public:
  // The order matters: binding with port 0 lets the kernel choose a free port, listening queues a
  // connection that comes before accept, and getsockname then reads the chosen port. The thread
  // starts last, when the descriptor is ready for it.
  LoopbackListener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(::listen(fd_, 1), 0);
    socklen_t size = sizeof address;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] {
      int peer = ::accept(fd_, nullptr, nullptr);
      // Accept fails when the destructor shuts the socket down before a connection came, and the
      // thread then ends with nothing received.
      if (peer < 0) return;
      char buffer[4096];
      // Read gives 0 once the sender has closed and a negative value on an error, and both end the
      // loop. The thread appends without a lock because the text is read only after the join.
      for (ssize_t n; (n = ::read(peer, buffer, sizeof buffer)) > 0;) received_.append(buffer, n);
      ::close(peer);
    });
  }
  ~LoopbackListener() {
    ::shutdown(fd_, SHUT_RDWR);
    // The shutdown above wakes a thread still blocked in accept, without which this join could
    // wait forever. After received() the thread is already joined, hence the test.
    if (thread_.joinable()) thread_.join();
    ::close(fd_);
  }
  int port() const { return port_; }
  // Waits for the peer to close, then gives what came.
  std::string received() {
    // This also makes the thread's writes to the text visible here. Call it once per listener,
    // since joining a second time throws.
    thread_.join();
    return received_;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::string received_;
};

// A loopback port nobody listens on: bound, then closed.
int deadPort() {
  // The port number stays 0 for bind, so the kernel picks an unused one, and getsockname reads it
  // back. Listen is never called and the socket is closed before the number is used, so a
  // connection to it is refused.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t size = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  ::close(fd);
  return ntohs(address.sin_port);
}

// Fixture for the job tests. It keeps the handles its helpers open and closes them in TearDown,
// which runs before the members are destroyed, so the temporary root still exists when a leftover
// job is dropped.
class JobsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DRIVER_INFO_2A driver{3,
                          s("PX Driver"),
                          s("Linux x86-64"),
                          s("/opt/px/rendcore.so"),
                          s("C:\\px.phd"),
                          s("/opt/px/ui.so")};
    ASSERT_TRUE(AddPrinterDriverA(nullptr, 2, reinterpret_cast<BYTE*>(&driver)));
  }
  void TearDown() override {
    for (HANDLE h : handles_) ClosePrinter(h);
  }

  HANDLE printerOn(const std::string& name, const std::string& port, const std::string& monitor,
                   const std::string& target) {
    // The port comes first, because a printer on an unknown port is refused. Adding must also
    // succeed for FILE: and LPT1:, which a fresh root already has; the call then gives them the
    // monitor and target of this test.
    EXPECT_EQ(pallux::spooler::addPort(port, monitor, target), ERROR_SUCCESS);
    PRINTER_INFO_2A info{};
    info.pPrinterName = s(name.c_str());
    info.pPortName = s(port.c_str());
    info.pDriverName = s("PX Driver");
    HANDLE h = AddPrinterA(nullptr, 2, reinterpret_cast<BYTE*>(&info));
    EXPECT_NE(h, nullptr);
    if (h != nullptr) handles_.push_back(h);
    return h;
  }

  // Opens one more handle on an existing printer. A handle carries one job at a time, so threads
  // that print at once need a handle each.
  HANDLE reopen(const char* name) {
    HANDLE h = nullptr;
    EXPECT_TRUE(OpenPrinterA(s(name), &h, nullptr));
    handles_.push_back(h);
    return h;
  }

  // Returns the job's id, or 0 with the reason in GetLastError. A null datatype is passed through,
  // which one test uses to check the default.
  static DWORD start(HANDLE h, const char* document, const char* datatype = "RAW") {
    DOC_INFO_1A info{s(document), nullptr, const_cast<char*>(datatype)};
    return StartDocPrinterA(h, 1, reinterpret_cast<BYTE*>(&info));
  }

  // A job of the given pages, each page's bytes written in two calls.
  static DWORD print(HANDLE h, const char* document, const std::vector<std::string>& pages) {
    // Leaves the document open: the caller must end it, abort it or close the handle. The checks
    // are EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
    DWORD id = start(h, document);
    EXPECT_NE(id, 0u);
    for (const std::string& page : pages) {
      EXPECT_TRUE(StartPagePrinter(h));
      DWORD written = 0;
      // Halving rounds down and the second call takes the rest, so odd lengths lose nothing: the
      // 11 bytes of "second page" go out as 5 and then 6.
      std::size_t half = page.size() / 2;
      EXPECT_TRUE(
          WritePrinter(h, const_cast<char*>(page.data()), static_cast<DWORD>(half), &written));
      EXPECT_EQ(written, half);
      EXPECT_TRUE(WritePrinter(h, const_cast<char*>(page.data() + half),
                               static_cast<DWORD>(page.size() - half), &written));
      EXPECT_TRUE(EndPagePrinter(h));
    }
    return id;
  }

  static pallux::spooler::JobRecord job(DWORD id) {
    pallux::spooler::JobRecord record;
    EXPECT_EQ(pallux::spooler::findJob(id, record), ERROR_SUCCESS);
    return record;
  }

  pallux::testing::TempRoot root_;
  std::vector<HANDLE> handles_;
};

// Every byte value, so nothing on the way treats the job as text.
std::string allBytes() {
  // The result is 267 bytes: the 256 values, then a line end and an escape sequence of 11 bytes
  // together. The first byte is zero, so code that measured the job as a C string would find it
  // empty.
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<char>(i));
  return bytes + "\r\n\x1B%-12345X";
}

TEST_F(JobsTest, FilePortReceivesTheJobByteForByteAndReplacesTheFile) {
  stdfs::path target = root_.path() / "out.prn";
  {
    // The inner scope closes the stream, so the old text is in the file before the job is
    // delivered.
    std::ofstream old(target);
    old << "an older and much longer job that must not survive the next one";
  }
  HANDLE h = printerOn("Office", "FILE:", "Local Port", target.string());
  std::string page1 = allBytes(), page2 = "second page";
  DWORD id = print(h, "Report", {page1, page2});
  ASSERT_TRUE(EndDocPrinter(h)) << GetLastError();
  EXPECT_EQ(readFile(target), page1 + page2);

  auto record = job(id);
  // Both bits are set because the bytes reached a target. A job that is merely kept in its file
  // has the complete bit alone.
  EXPECT_EQ(record.status, JOB_STATUS_COMPLETE | JOB_STATUS_PRINTED);
  EXPECT_EQ(record.pages, 2u);
  EXPECT_EQ(record.size, page1.size() + page2.size());
  EXPECT_EQ(record.document, "Report");
  EXPECT_EQ(record.printer, "Office");
  // Delivered jobs leave no file behind.
  EXPECT_TRUE(record.spoolFile.empty());
  EXPECT_TRUE(stdfs::is_empty(pallux::spooler::spoolFolder()));
}

// A port file the kernel cannot copy into (a pipe, as a device would be) still receives the
// whole job, also past the size of one read.
TEST_F(JobsTest, FilePortThatIsAPipeReceivesTheWholeJob) {
  stdfs::path target = root_.path() / "device";
  ASSERT_EQ(::mkfifo(target.c_str(), 0600), 0);
  std::string received;
  // Opening a pipe for reading blocks until someone opens it for writing, so the reader needs its
  // own thread and has to be started before the job ends.
  std::thread reader([&] { received = readFile(target); });
  HANDLE h = printerOn("Office", "FILE:", "Local Port", target.string());
  std::string page;
  // The page is 204800 bytes, more than a pipe holds by default on Linux, so delivery has to
  // continue while the reader drains it. Neighbouring bytes differ by 7 modulo 256, which makes a
  // shifted piece visible.
  for (int i = 0; i < 200 * 1024; ++i) page.push_back(static_cast<char>(i * 7));
  print(h, "Piped", {page});
  // The result is kept and checked after the join. An ASSERT here would leave the test with the
  // reader still joinable and end the program.
  const BOOL delivered = EndDocPrinter(h);
  if (!delivered) {
    // Lets the reader's open return when the job never opened the pipe.
    const int fd = ::open(target.c_str(), O_WRONLY | O_NONBLOCK);
    // Without waiting, the open fails when no reader has the pipe open, so there may be nothing to
    // close. When it succeeds, the close gives the reader its end of file.
    if (fd >= 0) ::close(fd);
  }
  reader.join();
  EXPECT_TRUE(delivered) << GetLastError();
  EXPECT_EQ(received, page);
}

TEST_F(JobsTest, PortWithoutTargetKeepsThePrivateJobFile) {
  // An empty target means there is nowhere to deliver to, so ending the job leaves its bytes in
  // the spool folder.
  HANDLE h = printerOn("Office", "LPT1:", "Local Port", "");
  DWORD id = print(h, "Kept", {allBytes()});
  ASSERT_TRUE(EndDocPrinter(h));
  auto record = job(id);
  ASSERT_FALSE(record.spoolFile.empty());
  EXPECT_EQ(stdfs::path(record.spoolFile).parent_path(),
            stdfs::path(pallux::spooler::spoolFolder()));
  EXPECT_EQ(readFile(record.spoolFile), allBytes());
  struct stat st {};
  ASSERT_EQ(::stat(record.spoolFile.c_str(), &st), 0);
  // Only the owner may read or write the file, since it holds the contents of somebody's document.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(record.status, JOB_STATUS_COMPLETE);

  // GetJob level 1 tells where the job is.
  DWORD needed = 0;
  // The sizing call: without a buffer it fails with the insufficient-buffer code and reports the
  // bytes needed, which the second call then gets.
  EXPECT_FALSE(GetJobA(h, id, 1, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  std::vector<BYTE> buffer(needed);
  ASSERT_TRUE(GetJobA(h, id, 1, buffer.data(), needed, &needed));
  JOB_INFO_1A info;
  // Only the record is copied out. Its text pointers still lead into the buffer, so the buffer has
  // to outlive the checks below.
  std::memcpy(&info, buffer.data(), sizeof info);
  EXPECT_EQ(info.JobId, id);
  EXPECT_STREQ(info.pDocument, "Kept");
  EXPECT_STREQ(info.pPrinterName, "Office");
  EXPECT_STREQ(info.pDatatype, "RAW");
  // The status text carries the path of the kept file, which is how a caller of GetJob finds the
  // bytes.
  EXPECT_EQ(std::string(info.pStatus), record.spoolFile);
  EXPECT_EQ(info.TotalPages, 1u);
  EXPECT_EQ(info.Position, 1u);
  EXPECT_GE(info.Submitted.wYear, 2024);
}

TEST_F(JobsTest, RawTcpPortSendsTheJobToTheListener) {
  // The listener comes before the printer because its port number becomes part of the port's
  // target.
  LoopbackListener listener;
  HANDLE h = printerOn("Office", "office", "Standard TCP/IP Port",
                       "127.0.0.1:" + std::to_string(listener.port()));
  std::string big(300000, 'x');  // more than one socket buffer
  // The pattern replaces the equal bytes, among which a lost or repeated piece could be noticed
  // only by the length.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
  DWORD id = print(h, "Network", {big, allBytes()});
  ASSERT_TRUE(EndDocPrinter(h)) << GetLastError();
  // Waits until the sender closes the connection. If delivery failed, the ASSERT above has already
  // returned and the listener's destructor releases its thread.
  EXPECT_EQ(listener.received(), big + allBytes());
  EXPECT_EQ(job(id).status, JOB_STATUS_COMPLETE | JOB_STATUS_PRINTED);
}

TEST_F(JobsTest, FailedDeliveryMarksTheJobFailedAndKeepsItsFile) {
  struct Case {
    const char* name;
    const char* port;
    const char* monitor;
    std::string target;
    DWORD error;
  };
  stdfs::path missingFolder = root_.path() / "no" / "such" / "folder" / "out.prn";
  // Two cases fail on the network side, one refused and one without a port number, and share an
  // error code. The others fail on a folder that does not exist and on a monitor the spooler does
  // not know.
  std::vector<Case> cases = {
      {"refused", "dead", "Standard TCP/IP Port", "127.0.0.1:" + std::to_string(deadPort()),
       ERROR_BAD_NETPATH},
      {"no port number", "bare", "Standard TCP/IP Port", "127.0.0.1", ERROR_BAD_NETPATH},
      {"missing folder", "FILE:", "Local Port", missingFolder.string(), ERROR_PATH_NOT_FOUND},
      {"unknown monitor", "odd", "Some Other Monitor", "x", ERROR_UNKNOWN_PORT},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HANDLE h = printerOn("Printer " + std::to_string(n++), c.port, c.monitor, c.target);
    DWORD id = print(h, "Lost", {"payload"});
    // Cleared so that a code left by an earlier call cannot pass for the one expected from
    // EndDocPrinter.
    SetLastError(0);
    EXPECT_FALSE(EndDocPrinter(h));
    EXPECT_EQ(GetLastError(), c.error);
    auto record = job(id);
    EXPECT_EQ(record.status, JOB_STATUS_ERROR);
    EXPECT_FALSE(record.error.empty());
    // The bytes survive the failure, so the job is not lost with the connection or the folder.
    EXPECT_EQ(readFile(record.spoolFile), "payload");
    // The handle is free for the next job.
    EXPECT_NE(start(h, "Next"), 0u);
    // Drops the job just started, so the handle has no open document when the next case begins.
    EXPECT_TRUE(AbortPrinter(h));
  }
}

TEST_F(JobsTest, BroadcastPortLeavesTheJobInItsFolder) {
  HANDLE h = printerOn("Office", "P Driver Broadcast Port:", "P Driver Broadcast Port", "");
  DWORD id = print(h, "To all", {allBytes()});
  ASSERT_TRUE(EndDocPrinter(h));
  auto record = job(id);
  // The target is empty here too, but this monitor puts the file in a subfolder, whereas a Local
  // Port without a target keeps it directly in the spool folder.
  EXPECT_EQ(stdfs::path(record.spoolFile).parent_path(),
            stdfs::path(pallux::spooler::spoolFolder()) / "broadcast");
  EXPECT_EQ(readFile(record.spoolFile), allBytes());
}

TEST_F(JobsTest, AbortDropsTheJobAndItsFile) {
  HANDLE h = printerOn("Office", "LPT1:", "Local Port", "");
  DWORD id = print(h, "Dropped", {"half a job"});
  // The path is taken while the job is open, so the checks after the abort do not depend on the
  // record still naming it.
  std::string file = job(id).spoolFile;
  EXPECT_TRUE(stdfs::exists(file));
  EXPECT_TRUE(AbortPrinter(h));
  EXPECT_FALSE(stdfs::exists(file));
  // The record outlives the file: the id can still be looked up and says that the job was deleted.
  EXPECT_EQ(job(id).status, JOB_STATUS_DELETED);
  SetLastError(0);
  EXPECT_FALSE(EndDocPrinter(h));
  EXPECT_EQ(GetLastError(), ERROR_SPL_NO_STARTDOC);

  // Closing a handle with a job in progress drops the job too.
  DWORD second = print(h, "Closed", {"bytes"});
  file = job(second).spoolFile;
  // The handle leaves the list because the test closes it itself, and TearDown would otherwise
  // close it again.
  handles_.erase(std::find(handles_.begin(), handles_.end(), h));
  EXPECT_TRUE(ClosePrinter(h));
  EXPECT_FALSE(stdfs::exists(file));
  EXPECT_EQ(job(second).status, JOB_STATUS_DELETED);
}

TEST_F(JobsTest, CallsOutOfOrderOrWithBadArgumentsFail) {
  HANDLE h = printerOn("Office", "LPT1:", "Local Port", "");
  char byte = 'x';
  DWORD written = 99;
  struct {
    const char* name;
    BOOL result;
    DWORD error;
  } noJob[] = {
      {"write", WritePrinter(h, &byte, 1, &written), ERROR_SPL_NO_STARTDOC},
      {"start page", StartPagePrinter(h), ERROR_SPL_NO_STARTDOC},
  };
  for (const auto& c : noJob) {
    EXPECT_FALSE(c.result) << c.name;
  }
  // The count started at 99, so the 0 shows that a refused write also resets it.
  EXPECT_EQ(written, 0u);

  SetLastError(0);
  EXPECT_EQ(start(h, "Metafile", "NT EMF 1.008"), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_DATATYPE);
  // The level is judged before the record is looked at, so a null record of level 2 reports the
  // level.
  EXPECT_EQ(StartDocPrinterA(h, 2, nullptr), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_LEVEL);
  EXPECT_EQ(start(reinterpret_cast<HANDLE>(0x1234), "Doc"), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

  // A datatype left out means raw; a second document on the same handle is refused.
  DWORD id = start(h, "Doc", nullptr);
  EXPECT_NE(id, 0u);
  // The refusal must leave the first document open, and the writes and the EndDocPrinter below
  // still act on it.
  EXPECT_EQ(start(h, "Again"), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PRINTER_STATE);
  EXPECT_FALSE(WritePrinter(h, nullptr, 5, &written));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // Null data is accepted when the length is 0 and refused with any length above it, as the call
  // before shows with 5. The job therefore ends with size 0.
  EXPECT_TRUE(WritePrinter(h, nullptr, 0, &written));
  EXPECT_TRUE(EndDocPrinter(h));
  EXPECT_EQ(job(id).size, 0u);
}

TEST_F(JobsTest, ConcurrentJobsGetDistinctIncreasingIds) {
  printerOn("Office", "LPT1:", "Local Port", "");
  constexpr int kThreads = 6, kJobsEach = 5;
  std::vector<std::vector<DWORD>> ids(kThreads);
  std::vector<HANDLE> opened;
  // The handles are opened before any thread starts, because reopen appends to the fixture's list,
  // which has no lock.
  for (int t = 0; t < kThreads; ++t) opened.push_back(reopen("Office"));
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int j = 0; j < kJobsEach; ++j) {
        // The text serves as both document name and contents, so the job's record is enough to
        // tell later whether its file holds the right bytes.
        std::string text = "thread " + std::to_string(t) + " job " + std::to_string(j);
        DWORD id = start(opened[t], text.c_str());
        DWORD written = 0;
        WritePrinter(opened[t], text.data(), static_cast<DWORD>(text.size()), &written);
        EndDocPrinter(opened[t]);
        ids[t].push_back(id);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  std::set<DWORD> all;
  for (const auto& list : ids) {
    // Each thread sees its own ids increase.
    EXPECT_TRUE(std::is_sorted(list.begin(), list.end()));
    for (DWORD id : list) {
      EXPECT_NE(id, 0u);
      all.insert(id);
      // Every job file holds its own job's bytes.
      auto record = job(id);
      EXPECT_EQ(readFile(record.spoolFile), record.document);
    }
  }
  EXPECT_EQ(all.size(), static_cast<std::size_t>(kThreads * kJobsEach));

  DWORD needed = 0, returned = 7;
  // Past the last job there is nothing to list, and no buffer is needed for it.
  EXPECT_TRUE(EnumJobsA(opened[0], 1000, 10, 1, nullptr, 0, &needed, &returned));
  EXPECT_EQ(returned, 0u);
  EXPECT_FALSE(EnumJobsA(opened[0], 0, 1000, 1, nullptr, 0, &needed, &returned));
  std::vector<BYTE> buffer(needed);
  ASSERT_TRUE(EnumJobsA(opened[0], 2, 1000, 1, buffer.data(), needed, &needed, &returned));
  // Starting at index 2 skips two of the 30 jobs and leaves 28, although 1000 were asked for.
  EXPECT_EQ(returned, static_cast<DWORD>(kThreads * kJobsEach - 2));
  JOB_INFO_1A first;
  std::memcpy(&first, buffer.data(), sizeof first);
  // The set is ordered, so this is the third smallest id: jobs are listed by rising id. The
  // position counts from 1 over the whole list and not from the start index, hence 3.
  EXPECT_EQ(first.JobId, *std::next(all.begin(), 2));
  EXPECT_EQ(first.Position, 3u);
}

TEST_F(JobsTest, JobsFromSeveralProcessesNeverShareAnIdOrAFile) {
  printerOn("Office", "LPT1:", "Local Port", "");
  constexpr int kProcesses = 3, kJobsEach = 8;
  const std::string helper = (pallux::testing::testBinDir() / "spooler_jobs_worker").string();
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    // These strings must last until posix_spawn returns, because the argument vector points into
    // them.
    std::string count = std::to_string(kJobsEach), tag = "process " + std::to_string(p);
    char* argv[] = {s(helper.c_str()), s("Office"), count.data(), tag.data(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, helper.c_str(), nullptr, nullptr, argv, environ), 0);
    children.push_back(pid);
  }
  // This process prints at the same time.
  HANDLE h = reopen("Office");
  for (int j = 0; j < kJobsEach; ++j) {
    std::string name = "test job " + std::to_string(j);
    // The contents equal the document name, as in the worker process, so the loop below can check
    // jobs of either origin in the same way.
    print(h, name.c_str(), {name});
    EXPECT_TRUE(EndDocPrinter(h));
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "job process failed";
  }
  auto jobs = pallux::spooler::listJobs();
  // Three children and this process with 8 jobs each make 32. The children have exited by now, so
  // no job is still being written.
  ASSERT_EQ(jobs.size(), static_cast<std::size_t>((kProcesses + 1) * kJobsEach));
  std::set<DWORD> ids;
  std::set<std::string> files;
  for (const auto& record : jobs) {
    ids.insert(record.id);
    files.insert(record.spoolFile);
    EXPECT_EQ(record.status, JOB_STATUS_COMPLETE);
    EXPECT_EQ(readFile(record.spoolFile), record.document);
  }
  EXPECT_EQ(ids.size(), jobs.size());
  EXPECT_EQ(files.size(), jobs.size());
}

TEST(ComputerName, UpperCaseFirstLabelOfAtMostFifteen) {
  char name[64] = {};
  // Goes in as the room in characters and comes back as the length without the terminator.
  DWORD size = sizeof name;
  ASSERT_TRUE(GetComputerNameA(name, &size));
  EXPECT_EQ(size, std::strlen(name));
  EXPECT_LE(size, MAX_COMPUTERNAME_LENGTH);
  EXPECT_GT(size, 0u);
  for (char c : std::string(name)) {
    EXPECT_FALSE(c >= 'a' && c <= 'z');
    EXPECT_NE(c, '.');
  }
  // The buffer is zeroed and one byte is held back below, so the host name is terminated even when
  // it is cut short.
  char hostname[256] = {};
  ::gethostname(hostname, sizeof hostname - 1);
  // Only the first characters are compared, without regard to case. A host name "build7.lan" would
  // give "BUILD7", and the comparison would stop after 6.
  EXPECT_EQ(strncasecmp(hostname, name, size), 0);

  // Too small: the room needed with the terminator.
  DWORD small = size;
  SetLastError(0);
  EXPECT_FALSE(GetComputerNameA(name, &small));
  EXPECT_EQ(GetLastError(), ERROR_BUFFER_OVERFLOW);
  EXPECT_EQ(small, size + 1);

  // Sixteen is the longest name of 15 characters and its terminator.
  char16_t wide[16] = {};
  DWORD wideSize = 16;
  ASSERT_TRUE(GetComputerNameW(wide, &wideSize));
  EXPECT_EQ(wideSize, size);
  EXPECT_EQ(static_cast<char>(wide[0]), name[0]);
}

}  // namespace
