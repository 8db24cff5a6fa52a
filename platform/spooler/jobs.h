// The spooler, job side: raw jobs written through a printer handle into a job file in the
// root's spool folder and delivered to the printer's port when the document ends. Job ids
// increase per spooler (root) and are never reused. Part of winspool.h.
#pragma once

#include <string>
#include <vector>

#include "platform/base/wallclock.h"
#include "platform/base/wintypes.h"

struct DOC_INFO_1A {
  LPSTR pDocName;
  LPSTR pOutputFile;
  LPSTR pDatatype;
};
struct DOC_INFO_1W {
  LPWSTR pDocName;
  LPWSTR pOutputFile;
  LPWSTR pDatatype;
};

struct JOB_INFO_1A {
  DWORD JobId;
  LPSTR pPrinterName;
  LPSTR pMachineName;
  LPSTR pUserName;
  LPSTR pDocument;
  LPSTR pDatatype;
  LPSTR pStatus;
  DWORD Status;
  DWORD Priority;
  DWORD Position;
  DWORD TotalPages;
  DWORD PagesPrinted;
  SYSTEMTIME Submitted;
};
struct JOB_INFO_1W {
  DWORD JobId;
  LPWSTR pPrinterName;
  LPWSTR pMachineName;
  LPWSTR pUserName;
  LPWSTR pDocument;
  LPWSTR pDatatype;
  LPWSTR pStatus;
  DWORD Status;
  DWORD Priority;
  DWORD Position;
  DWORD TotalPages;
  DWORD PagesPrinted;
  SYSTEMTIME Submitted;
};

// Job status bits (JOB_INFO_1.Status).
constexpr DWORD JOB_STATUS_PAUSED = 0x00000001;
constexpr DWORD JOB_STATUS_ERROR = 0x00000002;
constexpr DWORD JOB_STATUS_DELETING = 0x00000004;
constexpr DWORD JOB_STATUS_SPOOLING = 0x00000008;
constexpr DWORD JOB_STATUS_PRINTING = 0x00000010;
constexpr DWORD JOB_STATUS_PRINTED = 0x00000080;
constexpr DWORD JOB_STATUS_DELETED = 0x00000100;
constexpr DWORD JOB_STATUS_COMPLETE = 0x00001000;

constexpr DWORD ERROR_SPL_NO_STARTDOC = 3003;
constexpr DWORD ERROR_PRINT_CANCELLED = 63;
constexpr DWORD ERROR_NOT_READY = 21;

// Level 1 with datatype "RAW" (or none). Returns the job id, 0 on failure (a handle that already
// has a job: ERROR_INVALID_PRINTER_STATE; another datatype: ERROR_INVALID_DATATYPE). An output
// file, when given, receives the job in place of the port.
PALLUX_EXPORT DWORD WINAPI StartDocPrinterA(HANDLE printer, DWORD level, LPBYTE docInfo);
PALLUX_EXPORT DWORD WINAPI StartDocPrinterW(HANDLE printer, DWORD level, LPBYTE docInfo);
PALLUX_EXPORT BOOL WINAPI StartPagePrinter(HANDLE printer);
PALLUX_EXPORT BOOL WINAPI EndPagePrinter(HANDLE printer);
// Appends to the job file. Without a job: ERROR_SPL_NO_STARTDOC.
PALLUX_EXPORT BOOL WINAPI WritePrinter(HANDLE printer, LPVOID buffer, DWORD cbBuf, LPDWORD written);
// Closes the job file and delivers the job to the port. A failed delivery leaves the job
// marked JOB_STATUS_ERROR (its file kept) and returns FALSE with the error.
PALLUX_EXPORT BOOL WINAPI EndDocPrinter(HANDLE printer);
// Drops the job: its file is deleted and it is marked deleted.
PALLUX_EXPORT BOOL WINAPI AbortPrinter(HANDLE printer);

// Level 1. pStatus holds the job file's path when the port kept it (a port without target, the
// broadcast port, a failed delivery) or the delivery error.
PALLUX_EXPORT BOOL WINAPI GetJobA(HANDLE printer, DWORD jobId, DWORD level, LPBYTE buffer,
                                  DWORD cbBuf, LPDWORD needed);
PALLUX_EXPORT BOOL WINAPI GetJobW(HANDLE printer, DWORD jobId, DWORD level, LPBYTE buffer,
                                  DWORD cbBuf, LPDWORD needed);
// Level 1: the printer's jobs from firstJob (0-based), at most noJobs, oldest first.
PALLUX_EXPORT BOOL WINAPI EnumJobsA(HANDLE printer, DWORD firstJob, DWORD noJobs, DWORD level,
                                    LPBYTE buffer, DWORD cbBuf, LPDWORD needed, LPDWORD returned);

constexpr DWORD MAX_COMPUTERNAME_LENGTH = 15;
// The host name as NetBIOS has it: the first label, upper-cased, at most 15 characters. *size
// in: the room in characters; out: the length (or, when too small, the room needed with the
// terminator and ERROR_BUFFER_OVERFLOW).
PALLUX_EXPORT BOOL WINAPI GetComputerNameA(LPSTR buffer, LPDWORD size);
PALLUX_EXPORT BOOL WINAPI GetComputerNameW(LPWSTR buffer, LPDWORD size);

namespace pallux::spooler {

// The monitors that serve the three kinds of port.
inline constexpr const char* kLocalPortMonitor = "Local Port";
inline constexpr const char* kTcpPortMonitor = "Standard TCP/IP Port";
inline constexpr const char* kBroadcastPortMonitor = "P Driver Broadcast Port";

// A job as the tool and tests see it (text in UTF-8).
struct JobRecord {
  DWORD id = 0;
  std::string printer;
  std::string document;
  std::string port;
  DWORD status = 0;
  DWORD pages = 0;
  std::uint64_t size = 0;
  std::string spoolFile;  // native path of the job file while it exists, else empty
  std::string error;      // the delivery error text, empty when none
};

// 0 with the job, or ERROR_INVALID_PARAMETER for an unknown id.
PALLUX_API DWORD findJob(DWORD jobId, JobRecord& job);
PALLUX_API std::vector<JobRecord> listJobs();

// The spool folder of the current root and its folder for broadcast jobs.
PALLUX_API std::string spoolFolder();

}  // namespace pallux::spooler
