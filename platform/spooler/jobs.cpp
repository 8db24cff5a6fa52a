// Raw jobs: a job row in the store and a job file in the spool folder per StartDocPrinter,
// the bytes of WritePrinter appended to the file, delivery to the port at EndDocPrinter.
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "platform/base/strings.h"
#include "platform/fs/errors.h"
#include "platform/fs/root.h"
#include "platform/spooler/job_delivery.h"
#include "platform/spooler/spooler_internal.h"
#include "platform/spooler/winspool.h"

namespace {

using namespace pallux::spooler::detail;
using pallux::store::Session;
namespace stdfs = std::filesystem;

// A job between StartDocPrinter and EndDocPrinter, owned by the printer handle that started it.
struct ActiveJob {
  // Guards fd, size and pages once the job is ready. It is separate from activeMutex so that a
  // slow write or delivery on one handle does not hold up jobs on other handles.
  std::mutex mutex;
  DWORD id = 0;
  int fd = -1;
  std::string file;
  std::string port;
  std::string outputFile;
  std::uint64_t size = 0;
  DWORD pages = 0;
  // Written and read under activeMutex, not under the job's own mutex. Until it is true, jobOf and
  // takeJob act as if the handle had no job.
  bool ready = false;  // false while StartDocPrinter is still setting it up
};

// A function-local static is built on first use and its initialisation is thread-safe, so callers
// need not care about start-up order. This mutex protects the map and the ready flags.
std::mutex& activeMutex() {
  static std::mutex m;
  return m;
}
std::unordered_map<HANDLE, std::shared_ptr<ActiveJob>>& activeJobs() {
  static std::unordered_map<HANDLE, std::shared_ptr<ActiveJob>> map;
  return map;
}

// Returns a shared_ptr copy, so the job object outlives its map entry if another thread ends the
// document right after the lock is released.
std::shared_ptr<ActiveJob> jobOf(HANDLE printer) {
  std::lock_guard lock(activeMutex());
  auto it = activeJobs().find(printer);
  if (it == activeJobs().end() || !it->second->ready) return nullptr;
  return it->second;
}

// Lookup and removal happen under one lock, so when two threads end or abort the same job, one
// gets it and the other gets nullptr. The handle is free for a new StartDocPrinter from here on,
// even while the old job is still being delivered.
std::shared_ptr<ActiveJob> takeJob(HANDLE printer) {
  std::lock_guard lock(activeMutex());
  auto it = activeJobs().find(printer);
  if (it == activeJobs().end() || !it->second->ready) return nullptr;
  auto job = std::move(it->second);
  activeJobs().erase(it);
  return job;
}

// AUTOINCREMENT keeps ids growing even after the highest row is deleted. The printer's name and
// port are copied into the row, so a job keeps the values it started with. The defaults let
// startDoc insert a row before the file, size and page count exist.
constexpr const char* kJobsSchema = R"sql(
CREATE TABLE IF NOT EXISTS jobs(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  printer INTEGER NOT NULL,
  printer_name TEXT NOT NULL,
  port TEXT NOT NULL,
  document TEXT NOT NULL,
  datatype TEXT NOT NULL,
  user TEXT NOT NULL,
  status INTEGER NOT NULL,
  pages INTEGER NOT NULL DEFAULT 0,
  size INTEGER NOT NULL DEFAULT 0,
  spool_file TEXT NOT NULL DEFAULT '',
  error TEXT NOT NULL DEFAULT '',
  submitted INTEGER NOT NULL))sql";

// The jobs table joins the store's schema the first time this process touches jobs on a root.
DWORD ensureJobsTable() {
  // Held across the store write, so a second caller waits until the table exists. madeFor
  // remembers the store generation the table was made for, with 0 meaning not yet. A changed
  // generation runs the statement again, which IF NOT EXISTS makes harmless.
  static std::mutex m;
  static std::uint64_t madeFor = 0;
  std::lock_guard lock(m);
  if (madeFor != 0 && madeFor == pallux::store::generation()) return ERROR_SUCCESS;
  DWORD rc = pallux::store::write([](Session& s) -> DWORD {
    s.exec(kJobsSchema);
    return ERROR_SUCCESS;
  });
  if (rc == ERROR_SUCCESS) madeFor = pallux::store::generation();
  return rc;
}

// Falls back to the numeric uid as text when the lookup fails, finds no entry, or needs more than
// the 4096 bytes given. pw_name points into the local buffer, so it must be copied into the
// returned string before the buffer goes away.
std::string userName() {
  passwd entry{};
  passwd* found = nullptr;
  std::vector<char> buffer(4096);
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found)
    return found->pw_name;
  return std::to_string(::getuid());
}

std::int64_t nowMs() {
  return pallux::base::wallClock().nowMsSinceEpoch();
}

// The first port of a printer's port list ("a, b" names two).
std::string firstPort(const std::string& list) {
  // Without a comma, find gives npos and substr takes the whole list. For " a , b" the comma is at
  // 3, the piece is " a ", begin and end are both 1, and the result is "a". A piece that is empty
  // or all spaces gives an empty string.
  std::string port = list.substr(0, list.find(','));
  auto begin = port.find_first_not_of(' ');
  auto end = port.find_last_not_of(' ');
  return begin == std::string::npos ? std::string() : port.substr(begin, end - begin + 1);
}

// Overwrites all five columns, so a caller must pass the job's full current state. An empty file
// or error clears what was stored before. An id without a row changes nothing and still counts as
// success.
DWORD updateJob(DWORD id, DWORD status, DWORD pages, std::uint64_t size, const std::string& file,
                const std::string& error) {
  return pallux::store::write([&](Session& s) -> DWORD {
    auto st = s.prepare(
        "UPDATE jobs SET status = ?, pages = ?, size = ?, spool_file = ?, error = ? WHERE id = ?");
    st.bind(1, std::int64_t{status}).bind(2, std::int64_t{pages});
    st.bind(3, static_cast<std::int64_t>(size)).bind(4, file).bind(5, error);
    st.bind(6, std::int64_t{id}).run();
    return ERROR_SUCCESS;
  });
}

// write may accept fewer bytes than asked, so the loop goes on with the rest: of 10 bytes with 6
// taken, data moves on by 6 and 4 remain. An interrupted call is repeated. A result of 0 is
// reported as EIO, since retrying it could loop forever. error is set on failure only.
bool writeAll(int fd, const BYTE* data, std::size_t size, int* error) {
  while (size > 0) {
    ssize_t put = ::write(fd, data, size);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      *error = put < 0 ? errno : EIO;
      return false;
    }
    data += put;
    size -= static_cast<std::size_t>(put);
  }
  return true;
}

// Checks the arguments, claims the handle, inserts the job row to get an id, creates the file
// named after that id, and only then makes the job visible to the other calls. Failures before the
// claim return directly; those after it must go through unclaim.
template <typename Form, typename Info>
DWORD startDoc(HANDLE printer, DWORD level, LPBYTE docInfo) {
  auto open = lookupPrinter(printer);
  if (!open) return fail(ERROR_INVALID_HANDLE);
  if (level != 1) return fail(ERROR_INVALID_LEVEL);
  if (docInfo == nullptr) return fail(ERROR_INVALID_PARAMETER);
  Info info;
  // Copied out because docInfo is a plain byte pointer and need not be aligned for Info.
  std::memcpy(&info, docInfo, sizeof info);
  std::string datatype = Form::in(info.pDatatype);
  if (!datatype.empty() && !pallux::base::equalsNoCase(datatype, "RAW"))
    return fail(ERROR_INVALID_DATATYPE);
  std::string document = Form::in(info.pDocName);
  std::string outputFile = Form::in(info.pOutputFile);

  // Claim the handle first so two threads cannot start two jobs on it.
  auto job = std::make_shared<ActiveJob>();
  {
    std::lock_guard lock(activeMutex());
    // emplace does not replace an existing entry, so a handle with a job, even one still being set
    // up, is refused here and its running job stays untouched.
    if (!activeJobs().emplace(printer, job).second) return fail(ERROR_INVALID_PRINTER_STATE);
  }
  // Without this erase the handle would keep a job that never becomes ready, and each later
  // StartDocPrinter on it would fail.
  auto unclaim = [&](DWORD code) -> DWORD {
    std::lock_guard lock(activeMutex());
    activeJobs().erase(printer);
    return fail(code);
  };

  if (DWORD rc = ensureJobsTable(); rc != ERROR_SUCCESS) return unclaim(rc);
  std::string user = userName();
  std::int64_t id = 0;
  DWORD rc = pallux::store::write([&](Session& s) -> DWORD {
    // The printer is checked and its name and port are read in the same store write that inserts
    // the job, so the row is built from the printer's current values.
    if (DWORD check = checkPrinter(s, *open); check != ERROR_SUCCESS) return check;
    auto p = s.prepare("SELECT name, port FROM printers WHERE id = ?");
    p.bind(1, open->id);
    if (!p.step()) return ERROR_INVALID_HANDLE;
    std::string name = p.text(0);
    job->port = firstPort(p.text(1));
    auto st = s.prepare(
        "INSERT INTO jobs(printer, printer_name, port, document, datatype, user, status, "
        "submitted) VALUES(?, ?, ?, ?, 'RAW', ?, ?, ?)");
    st.bind(1, open->id).bind(2, name).bind(3, job->port).bind(4, document).bind(5, user);
    st.bind(6, std::int64_t{JOB_STATUS_SPOOLING}).bind(7, nowMs()).run();
    id = s.lastInsertId();
    return ERROR_SUCCESS;
  });
  if (rc != ERROR_SUCCESS) return unclaim(rc);
  // These fields are set without job->mutex, which is fine because ready is still false and no
  // other thread can obtain the job through jobOf or takeJob.
  job->id = static_cast<DWORD>(id);
  job->outputFile = outputFile;

  // Job files are private to the user, and never opened through an existing name or link.
  stdfs::path folder(pallux::spooler::spoolFolder());
  // The error is not examined here: if the folder could not be made, the open below fails and
  // reports it.
  std::error_code ec;
  stdfs::create_directories(folder, ec);
  // Job 7 gets "job-7.spl". Because ids are not reused within a root, each job has its own name
  // there.
  job->file = (folder / ("job-" + std::to_string(id) + ".spl")).string();
  job->fd = ::open(job->file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (job->fd < 0) {
    // errno is converted before updateJob, whose store calls could change it. The row already
    // exists at this point, so it is marked as failed rather than left in the spooling state.
    DWORD code = pallux::fs::errorFromErrno(errno, job->file);
    updateJob(job->id, JOB_STATUS_ERROR, 0, 0, "", "cannot create the job file");
    return unclaim(code);
  }
  // The path is recorded only now that the file exists, so spool_file does not name a file that
  // was never created.
  updateJob(job->id, JOB_STATUS_SPOOLING, 0, 0, job->file, "");
  {
    // Setting ready under activeMutex publishes the fields filled in above: a thread that sees it
    // true under the same lock also sees id, fd, file and port.
    std::lock_guard lock(activeMutex());
    job->ready = true;
  }
  return job->id;
}

// Reads the columns by position, so the SELECT lists in getJob and EnumJobsA must both keep the
// order used here. The strings go through the Packer, and the finished record is stored at index.
template <typename Form, typename Info>
void fillJobInfo(Packer& p, std::size_t index, pallux::store::Statement& row, DWORD position) {
  Info info{};
  info.JobId = static_cast<DWORD>(row.integer(0));
  info.pPrinterName = p.text(Form::out(row.text(1)));
  // 64 bytes are ample, as the name has at most 15 characters plus the terminator. If the call
  // fails, the zeroed buffer yields an empty machine name.
  char host[64] = {};
  DWORD hostSize = sizeof host;
  GetComputerNameA(host, &hostSize);
  info.pMachineName = p.text(Form::out(fromAnsi(host)));
  info.pUserName = p.text(Form::out(row.text(2)));
  info.pDocument = p.text(Form::out(row.text(3)));
  info.pDatatype = p.text(Form::out(row.text(4)));
  std::string error = row.text(9);
  std::string file = row.text(8);
  // The error text wins over the path, so a failed delivery shows its reason although the file is
  // kept. A job still being spooled shows its path; a delivered job whose file was consumed shows
  // an empty string.
  info.pStatus = p.text(Form::out(!error.empty() ? error : file));
  info.Status = static_cast<DWORD>(row.integer(5));
  info.Priority = 1;
  info.Position = position;
  info.TotalPages = static_cast<DWORD>(row.integer(6));
  // Pages count as printed all at once: with 3 pages, status 0x1080 (complete and printed) gives
  // 3, while 0x1000 (complete only) gives 0.
  info.PagesPrinted = (info.Status & JOB_STATUS_PRINTED) ? info.TotalPages : 0;
  info.Submitted = pallux::base::systemTimeFromMs(row.integer(7));
  p.record(index, info);
}

template <typename Form>
BOOL getJob(HANDLE printer, DWORD jobId, DWORD level, LPBYTE buffer, DWORD cbBuf, LPDWORD needed) {
  constexpr bool ansi = std::is_same_v<typename Form::Char, char>;
  using Info = std::conditional_t<ansi, JOB_INFO_1A, JOB_INFO_1W>;
  auto open = lookupPrinter(printer);
  if (!open) return fail(ERROR_INVALID_HANDLE);
  if (level != 1) return fail(ERROR_INVALID_LEVEL);
  if (needed == nullptr) return fail(ERROR_INVALID_PARAMETER);
  if (DWORD rc = ensureJobsTable(); rc != ERROR_SUCCESS) return fail(rc);
  BOOL ok = FALSE;
  DWORD rc = pallux::store::read([&](Session& s) -> DWORD {
    if (DWORD check = checkPrinter(s, *open); check != ERROR_SUCCESS) return check;
    auto st = s.prepare(
        "SELECT id, printer_name, user, document, datatype, status, pages, submitted, "
        "spool_file, error, printer FROM jobs WHERE id = ? AND printer = ?");
    // The printer is part of the condition, so the id of a job on another printer is answered like
    // an unknown id.
    st.bind(1, std::int64_t{jobId}).bind(2, open->id);
    if (!st.step()) return ERROR_INVALID_PARAMETER;
    // The position counts the printer's rows with a lower id, whatever their status. With jobs 3,
    // 5 and 8, job 8 has two before it and gets position 3.
    auto pos = s.prepare("SELECT COUNT(*) FROM jobs WHERE printer = ? AND id < ?");
    pos.bind(1, open->id).bind(2, std::int64_t{jobId});
    DWORD position = pos.step() ? static_cast<DWORD>(pos.integer(0)) + 1 : 1;
    // The result of packing is kept in ok, apart from rc, so a failed pack is not treated as an
    // error of the store read.
    ok = packInto(buffer, cbBuf, needed, sizeof(Info),
                  [&](Packer& p) { fillJobInfo<Form, Info>(p, 0, st, position); });
    return ERROR_SUCCESS;
  });
  if (rc != ERROR_SUCCESS) return fail(rc);
  return ok;
}

}  // namespace

DWORD WINAPI StartDocPrinterA(HANDLE printer, DWORD level, LPBYTE docInfo) {
  return startDoc<AnsiForm, DOC_INFO_1A>(printer, level, docInfo);
}

DWORD WINAPI StartDocPrinterW(HANDLE printer, DWORD level, LPBYTE docInfo) {
  return startDoc<WideForm, DOC_INFO_1W>(printer, level, docInfo);
}

// Only checks that a document is open. Pages are counted in EndPagePrinter, so a page that is
// started but not ended does not count.
BOOL WINAPI StartPagePrinter(HANDLE printer) {
  if (!lookupPrinter(printer)) return fail(ERROR_INVALID_HANDLE);
  return jobOf(printer) ? TRUE : fail(ERROR_SPL_NO_STARTDOC);
}

BOOL WINAPI EndPagePrinter(HANDLE printer) {
  if (!lookupPrinter(printer)) return fail(ERROR_INVALID_HANDLE);
  auto job = jobOf(printer);
  if (!job) return fail(ERROR_SPL_NO_STARTDOC);
  std::lock_guard lock(job->mutex);
  ++job->pages;
  // Also stores the size reached so far, because WritePrinter changes it in memory only. GetJob
  // therefore sees progress page by page.
  DWORD rc = updateJob(job->id, JOB_STATUS_SPOOLING, job->pages, job->size, job->file, "");
  return rc == ERROR_SUCCESS ? TRUE : fail(rc);
}

BOOL WINAPI WritePrinter(HANDLE printer, LPVOID buffer, DWORD cbBuf, LPDWORD written) {
  // Cleared before any check, so the caller reads 0 on each failure path.
  if (written != nullptr) *written = 0;
  if (!lookupPrinter(printer)) return fail(ERROR_INVALID_HANDLE);
  if (written == nullptr || (buffer == nullptr && cbBuf != 0)) return fail(ERROR_INVALID_PARAMETER);
  auto job = jobOf(printer);
  if (!job) return fail(ERROR_SPL_NO_STARTDOC);
  // Keeps the buffers of two threads writing to the same handle whole, one after the other, and
  // keeps the file from being closed during a write.
  std::lock_guard lock(job->mutex);
  int error = 0;
  if (!writeAll(job->fd, static_cast<const BYTE*>(buffer), cbBuf, &error))
    return fail(pallux::fs::errorFromErrno(error, job->file));
  job->size += cbBuf;
  *written = cbBuf;
  return TRUE;
}

// Takes the job off the handle first, then syncs and closes the file, delivers it and records the
// outcome. Whether delivery succeeds or fails, the handle has no job afterwards.
BOOL WINAPI EndDocPrinter(HANDLE printer) {
  if (!lookupPrinter(printer)) return fail(ERROR_INVALID_HANDLE);
  auto job = takeJob(printer);
  if (!job) return fail(ERROR_SPL_NO_STARTDOC);
  // Waits for a WritePrinter or EndPagePrinter that already holds the job, so its bytes and page
  // are included.
  std::lock_guard lock(job->mutex);
  int fd = job->fd;
  // A writer that fetched the job earlier and gets the mutex later then fails on descriptor -1
  // instead of writing to an unrelated file that received the same number.
  job->fd = -1;
  // A job whose last bytes did not reach the disk is not delivered.
  if (::fsync(fd) != 0 && errno != EINVAL) {
    // Saved first, because close and the store update can overwrite errno.
    int error = errno;
    ::close(fd);
    updateJob(job->id, JOB_STATUS_ERROR, job->pages, job->size, job->file,
              "cannot write the job file");
    return fail(pallux::fs::errorFromErrno(error, job->file));
  }
  ::close(fd);
  updateJob(job->id, JOB_STATUS_PRINTING, job->pages, job->size, job->file, "");
  DeliveryResult result = deliverJob(job->file, job->port, job->outputFile);
  if (result.error != ERROR_SUCCESS) {
    // The path is kept along with the message, since a failed delivery leaves the file in place.
    updateJob(job->id, JOB_STATUS_ERROR, job->pages, job->size, job->file, result.message);
    return fail(result.error);
  }
  // Complete alone is 0x1000; when the bytes reached the target it becomes 0x1080. A port that
  // keeps the file without printing it thus ends as complete but not printed.
  DWORD status = JOB_STATUS_COMPLETE | (result.printed ? JOB_STATUS_PRINTED : 0);
  // keptFile is empty when delivery consumed the file, which clears the stored path.
  updateJob(job->id, status, job->pages, job->size, result.keptFile, "");
  return TRUE;
}

// Ends the job like EndDocPrinter but without sync or delivery. The row stays in the table with
// its last page count and size.
BOOL WINAPI AbortPrinter(HANDLE printer) {
  if (!lookupPrinter(printer)) return fail(ERROR_INVALID_HANDLE);
  auto job = takeJob(printer);
  if (!job) return fail(ERROR_SPL_NO_STARTDOC);
  // Lets a running write finish before the descriptor is closed.
  std::lock_guard lock(job->mutex);
  ::close(job->fd);
  job->fd = -1;
  ::unlink(job->file.c_str());
  updateJob(job->id, JOB_STATUS_DELETED, job->pages, job->size, "", "");
  return TRUE;
}

BOOL WINAPI GetJobA(HANDLE printer, DWORD jobId, DWORD level, LPBYTE buffer, DWORD cbBuf,
                    LPDWORD needed) {
  return getJob<AnsiForm>(printer, jobId, level, buffer, cbBuf, needed);
}

BOOL WINAPI GetJobW(HANDLE printer, DWORD jobId, DWORD level, LPBYTE buffer, DWORD cbBuf,
                    LPDWORD needed) {
  return getJob<WideForm>(printer, jobId, level, buffer, cbBuf, needed);
}

BOOL WINAPI EnumJobsA(HANDLE printer, DWORD firstJob, DWORD noJobs, DWORD level, LPBYTE buffer,
                      DWORD cbBuf, LPDWORD needed, LPDWORD returned) {
  auto open = lookupPrinter(printer);
  if (!open) return fail(ERROR_INVALID_HANDLE);
  if (level != 1) return fail(ERROR_INVALID_LEVEL);
  if (needed == nullptr || returned == nullptr) return fail(ERROR_INVALID_PARAMETER);
  *returned = 0;
  if (DWORD rc = ensureJobsTable(); rc != ERROR_SUCCESS) return fail(rc);
  BOOL ok = FALSE;
  DWORD count = 0;
  DWORD rc = pallux::store::read([&](Session& s) -> DWORD {
    if (DWORD check = checkPrinter(s, *open); check != ERROR_SUCCESS) return check;
    // The rows are counted first because the size of the record area must be known before packing.
    // With 5 jobs, firstJob 3 and noJobs 10, OFFSET 3 leaves 2 rows.
    auto n = s.prepare(
        "SELECT COUNT(*) FROM jobs WHERE printer = ? AND id IN "
        "(SELECT id FROM jobs WHERE printer = ? ORDER BY id LIMIT ? OFFSET ?)");
    n.bind(1, open->id)
        .bind(2, open->id)
        .bind(3, std::int64_t{noJobs})
        .bind(4, std::int64_t{firstJob});
    count = n.step() ? static_cast<DWORD>(n.integer(0)) : 0;
    if (count == 0) {  // nothing to list needs no buffer
      *needed = 0;
      ok = TRUE;
      return ERROR_SUCCESS;
    }
    ok = packInto(buffer, cbBuf, needed, sizeof(JOB_INFO_1A) * count, [&](Packer& p) {
      // Uses the same filter, order, limit and offset as the count above; they must change
      // together. The loop is also bounded by count, so no record lands beyond the reserved area.
      // In the example the two jobs get positions 4 and 5, as getJob would report them.
      auto st = s.prepare(
          "SELECT id, printer_name, user, document, datatype, status, pages, submitted, "
          "spool_file, error, printer FROM jobs WHERE printer = ? ORDER BY id LIMIT ? OFFSET ?");
      st.bind(1, open->id).bind(2, std::int64_t{noJobs}).bind(3, std::int64_t{firstJob});
      for (DWORD i = 0; i < count && st.step(); ++i)
        fillJobInfo<AnsiForm, JOB_INFO_1A>(p, i, st, firstJob + i + 1);
    });
    return ERROR_SUCCESS;
  });
  if (rc != ERROR_SUCCESS) return fail(rc);
  // Set only when packing succeeded; otherwise the caller sees the 0 stored at the start.
  if (ok) *returned = count;
  return ok;
}

namespace {

// For "print-server-lab-2.lan" the first label has 18 characters, is cut to 15 and becomes
// "PRINT-SERVER-LA". The caller needs room for 16 and gets 15 back in size on success.
template <typename Char>
BOOL computerName(Char* buffer, LPDWORD size) {
  if (size == nullptr) return fail(ERROR_INVALID_PARAMETER);
  char host[256] = {};
  // One byte less than the zeroed array is offered, so the name is terminated even if the system
  // truncates it without a terminator.
  if (::gethostname(host, sizeof host - 1) != 0) return fail(ERROR_INVALID_FUNCTION);
  std::string name(host);
  name = name.substr(0, name.find('.'));
  if (name.size() > MAX_COMPUTERNAME_LENGTH) name.resize(MAX_COMPUTERNAME_LENGTH);
  // Changes ASCII letters only, so the result does not depend on the locale.
  for (char& c : name)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  // A null buffer is treated as too small, which lets a caller ask for the needed room first.
  if (buffer == nullptr || *size < name.size() + 1) {
    *size = static_cast<DWORD>(name.size() + 1);
    return fail(ERROR_BUFFER_OVERFLOW);
  }
  // Going through unsigned char keeps a byte above 0x7F from being sign-extended in the wide form.
  for (std::size_t i = 0; i < name.size(); ++i)
    buffer[i] = static_cast<Char>(static_cast<unsigned char>(name[i]));
  buffer[name.size()] = 0;
  *size = static_cast<DWORD>(name.size());
  return TRUE;
}

}  // namespace

BOOL WINAPI GetComputerNameA(LPSTR buffer, LPDWORD size) {
  return computerName(buffer, size);
}

BOOL WINAPI GetComputerNameW(LPWSTR buffer, LPDWORD size) {
  return computerName(buffer, size);
}

namespace pallux::spooler {

// Worked out from the current root on each call; startDoc is what creates the folder.
std::string spoolFolder() {
  return (pallux::fs::root() / "spool").string();
}

namespace {
// The positions follow kRecordColumns, so a column added or moved there must be matched here.
JobRecord readJob(pallux::store::Statement& st) {
  JobRecord job;
  job.id = static_cast<DWORD>(st.integer(0));
  job.printer = st.text(1);
  job.document = st.text(2);
  job.port = st.text(3);
  job.status = static_cast<DWORD>(st.integer(4));
  job.pages = static_cast<DWORD>(st.integer(5));
  job.size = static_cast<std::uint64_t>(st.integer(6));
  job.spoolFile = st.text(7);
  job.error = st.text(8);
  return job;
}
constexpr const char* kRecordColumns =
    "SELECT id, printer_name, document, port, status, pages, size, spool_file, error FROM jobs";
}  // namespace

// Looks across all printers, unlike getJob. The caller's record is left untouched unless a row is
// found.
DWORD findJob(DWORD jobId, JobRecord& job) {
  if (DWORD rc = ensureJobsTable(); rc != ERROR_SUCCESS) return rc;
  std::string sql = std::string(kRecordColumns) + " WHERE id = ?";
  return pallux::store::read([&](Session& s) -> DWORD {
    auto st = s.prepare(sql.c_str());
    st.bind(1, std::int64_t{jobId});
    if (!st.step()) return ERROR_INVALID_PARAMETER;
    job = readJob(st);
    return ERROR_SUCCESS;
  });
}

std::vector<JobRecord> listJobs() {
  std::vector<JobRecord> jobs;
  if (ensureJobsTable() != ERROR_SUCCESS) return jobs;
  std::string sql = std::string(kRecordColumns) + " ORDER BY id";
  pallux::store::read([&](Session& s) -> DWORD {
    // Starts from an empty list each time the callback runs, so a repeated run could not list jobs
    // twice.
    jobs.clear();
    auto st = s.prepare(sql.c_str());
    while (st.step()) jobs.push_back(readJob(st));
    return ERROR_SUCCESS;
  });
  return jobs;
}

}  // namespace pallux::spooler

namespace pallux::spooler::detail {

// Does nothing when the handle has no ready job. AbortPrinter looks the handle up again, so this
// must be called while the handle is still valid.
void abandonJob(HANDLE printer) {
  if (jobOf(printer)) AbortPrinter(printer);
}

}  // namespace pallux::spooler::detail
