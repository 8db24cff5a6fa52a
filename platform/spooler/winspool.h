// The spooler, printer side: printers, their drivers and ports, printer data and device
// settings, kept in the platform store (one SQLite database in the root). Win32 semantics:
// BOOL results with the last error set, printer-data calls returning Windows codes, records
// with their strings packed after them in the caller's buffer. Printer names compare without
// regard to case. Text in printer data is kept as UTF-16; the A forms convert.
#pragma once

#include <string>
#include <vector>

#include "platform/base/devmode.h"
#include "platform/base/wintypes.h"
#include "platform/spooler/devmode_a.h"
#include "platform/spooler/jobs.h"

// Access rights of a printer handle.
constexpr ACCESS_MASK PRINTER_ACCESS_ADMINISTER = 0x00000004;
constexpr ACCESS_MASK PRINTER_ACCESS_USE = 0x00000008;
constexpr ACCESS_MASK PRINTER_ALL_ACCESS = 0x000F000C;
constexpr ACCESS_MASK SERVER_ACCESS_ADMINISTER = 0x00000001;

// EnumPrinters flags.
constexpr DWORD PRINTER_ENUM_DEFAULT = 0x00000001;
constexpr DWORD PRINTER_ENUM_LOCAL = 0x00000002;
constexpr DWORD PRINTER_ENUM_CONNECTIONS = 0x00000004;
constexpr DWORD PRINTER_ENUM_NAME = 0x00000008;

constexpr DWORD PRINTER_ATTRIBUTE_QUEUED = 0x00000001;
constexpr DWORD PRINTER_ATTRIBUTE_DIRECT = 0x00000002;
constexpr DWORD PRINTER_ATTRIBUTE_DEFAULT = 0x00000004;
constexpr DWORD PRINTER_ATTRIBUTE_SHARED = 0x00000008;
constexpr DWORD PRINTER_ATTRIBUTE_LOCAL = 0x00000040;
constexpr DWORD PRINTER_ATTRIBUTE_RAW_ONLY = 0x00001000;

// Port types (PORT_INFO_2.fPortType).
constexpr DWORD PORT_TYPE_WRITE = 0x0001;
constexpr DWORD PORT_TYPE_READ = 0x0002;
constexpr DWORD PORT_TYPE_REDIRECTED = 0x0004;
constexpr DWORD PORT_TYPE_NET_ATTACHED = 0x0008;

// The longest printer name the spooler takes, in characters without the terminator.
constexpr DWORD MAX_PRINTER_NAME = 220;

struct PRINTER_DEFAULTSA {
  LPSTR pDatatype;
  DEVMODEA* pDevMode;
  ACCESS_MASK DesiredAccess;
};
struct PRINTER_DEFAULTSW {
  LPWSTR pDatatype;
  DEVMODEW* pDevMode;
  ACCESS_MASK DesiredAccess;
};

struct PRINTER_INFO_2A {
  LPSTR pServerName;
  LPSTR pPrinterName;
  LPSTR pShareName;
  LPSTR pPortName;
  LPSTR pDriverName;
  LPSTR pComment;
  LPSTR pLocation;
  DEVMODEA* pDevMode;
  LPSTR pSepFile;
  LPSTR pPrintProcessor;
  LPSTR pDatatype;
  LPSTR pParameters;
  LPVOID pSecurityDescriptor;
  DWORD Attributes;
  DWORD Priority;
  DWORD DefaultPriority;
  DWORD StartTime;
  DWORD UntilTime;
  DWORD Status;
  DWORD cJobs;
  DWORD AveragePPM;
};
struct PRINTER_INFO_2W {
  LPWSTR pServerName;
  LPWSTR pPrinterName;
  LPWSTR pShareName;
  LPWSTR pPortName;
  LPWSTR pDriverName;
  LPWSTR pComment;
  LPWSTR pLocation;
  DEVMODEW* pDevMode;
  LPWSTR pSepFile;
  LPWSTR pPrintProcessor;
  LPWSTR pDatatype;
  LPWSTR pParameters;
  LPVOID pSecurityDescriptor;
  DWORD Attributes;
  DWORD Priority;
  DWORD DefaultPriority;
  DWORD StartTime;
  DWORD UntilTime;
  DWORD Status;
  DWORD cJobs;
  DWORD AveragePPM;
};

// Level 8: the printer's global device settings; level 9: the current user's own (null when
// the user has none). The record is followed by its private part (dmDriverExtra bytes).
struct PRINTER_INFO_8A {
  DEVMODEA* pDevMode;
};
struct PRINTER_INFO_8W {
  DEVMODEW* pDevMode;
};
struct PRINTER_INFO_9A {
  DEVMODEA* pDevMode;
};
struct PRINTER_INFO_9W {
  DEVMODEW* pDevMode;
};

struct DRIVER_INFO_1A {
  LPSTR pName;
};
struct DRIVER_INFO_1W {
  LPWSTR pName;
};
struct DRIVER_INFO_2A {
  DWORD cVersion;
  LPSTR pName;
  LPSTR pEnvironment;
  LPSTR pDriverPath;
  LPSTR pDataFile;
  LPSTR pConfigFile;
};
struct DRIVER_INFO_2W {
  DWORD cVersion;
  LPWSTR pName;
  LPWSTR pEnvironment;
  LPWSTR pDriverPath;
  LPWSTR pDataFile;
  LPWSTR pConfigFile;
};
struct DRIVER_INFO_3A {
  DWORD cVersion;
  LPSTR pName;
  LPSTR pEnvironment;
  LPSTR pDriverPath;
  LPSTR pDataFile;
  LPSTR pConfigFile;
  LPSTR pHelpFile;
  LPSTR pDependentFiles;
  LPSTR pMonitorName;
  LPSTR pDefaultDataType;
};

struct PORT_INFO_1A {
  LPSTR pName;
};
struct PORT_INFO_1W {
  LPWSTR pName;
};
struct PORT_INFO_2A {
  LPSTR pPortName;
  LPSTR pMonitorName;
  LPSTR pDescription;
  DWORD fPortType;
  DWORD Reserved;
};
struct PORT_INFO_2W {
  LPWSTR pPortName;
  LPWSTR pMonitorName;
  LPWSTR pDescription;
  DWORD fPortType;
  DWORD Reserved;
};

// Opening: unknown printer 1801; a DesiredAccess beyond what the printer grants this user 5.
// A null pDefault asks for PRINTER_ACCESS_USE.
PALLUX_EXPORT BOOL WINAPI OpenPrinterA(LPSTR printerName, HANDLE* printer,
                                       PRINTER_DEFAULTSA* defaults);
PALLUX_EXPORT BOOL WINAPI OpenPrinterW(LPWSTR printerName, HANDLE* printer,
                                       PRINTER_DEFAULTSW* defaults);
PALLUX_EXPORT BOOL WINAPI ClosePrinter(HANDLE printer);

// A printer's document settings for a program. mode 0: the size of the printer's record (public
// and private parts). Otherwise DM_IN_BUFFER merges the fields the input names into the printer's
// record, DM_IN_PROMPT lets the user change them in the document-properties dialog (owned by
// hwnd) and DM_OUT_BUFFER copies the result to output: IDOK, IDCANCEL when the user cancelled
// (output untouched), -1 on failure (bad handle 6, no output buffer 87).
constexpr DWORD DM_OUT_BUFFER = 2;
constexpr DWORD DM_IN_PROMPT = 4;
constexpr DWORD DM_IN_BUFFER = 8;
PALLUX_EXPORT LONG WINAPI DocumentPropertiesA(HWND hwnd, HANDLE printer, LPSTR deviceName,
                                              DEVMODEA* output, DEVMODEA* input, DWORD mode);

// What a printer can do, as its driver tells: DC_PAPERS (WORD paper codes), DC_PAPERNAMES (64
// characters each), DC_BINS (WORD paper sources), DC_BINNAMES (24 characters each). With a null
// output only the count. The driver module's export "DrvDeviceCapabilities" answers, with the
// settings given (the printer's own when null); -1 when the printer is unknown (1801), its driver
// cannot be loaded, or it does not answer that question (50).
constexpr WORD DC_PAPERS = 2;
constexpr WORD DC_BINS = 6;
constexpr WORD DC_BINNAMES = 12;
constexpr WORD DC_PAPERNAMES = 16;
constexpr int CCHPAPERNAME = 64;
constexpr int CCHBINNAME = 24;
using PFN_DrvDeviceCapabilities = DWORD(WINAPI*)(HANDLE printer, LPWSTR deviceName, WORD capability,
                                                 void* output, DEVMODEW* devMode);
PALLUX_EXPORT int WINAPI DeviceCapabilitiesA(LPCSTR device, LPCSTR port, WORD capability,
                                             LPSTR output, const DEVMODEA* devMode);

// Levels 2, 8, 9. 122 with *needed when cbBuf is too small (also for a sizing call with a
// null buffer).
PALLUX_EXPORT BOOL WINAPI GetPrinterA(HANDLE printer, DWORD level, LPBYTE buffer, DWORD cbBuf,
                                      LPDWORD needed);
PALLUX_EXPORT BOOL WINAPI GetPrinterW(HANDLE printer, DWORD level, LPBYTE buffer, DWORD cbBuf,
                                      LPDWORD needed);
// Level 2 (name, port, driver, comment, location, device settings) and level 8 need
// administer access; level 9 (the user's own settings) needs use access. Command must be 0.
PALLUX_EXPORT BOOL WINAPI SetPrinterA(HANDLE printer, DWORD level, LPBYTE info, DWORD command);
PALLUX_EXPORT BOOL WINAPI SetPrinterW(HANDLE printer, DWORD level, LPBYTE info, DWORD command);

// Levels 1, 2 and (A form) 3. The environment is ignored: there is one.
PALLUX_EXPORT BOOL WINAPI GetPrinterDriverA(HANDLE printer, LPSTR environment, DWORD level,
                                            LPBYTE buffer, DWORD cbBuf, LPDWORD needed);
PALLUX_EXPORT BOOL WINAPI GetPrinterDriverW(HANDLE printer, LPWSTR environment, DWORD level,
                                            LPBYTE buffer, DWORD cbBuf, LPDWORD needed);
// The printer-driver folder: the folder that holds the platform library and its neighbours.
PALLUX_EXPORT BOOL WINAPI GetPrinterDriverDirectoryA(LPSTR name, LPSTR environment, DWORD level,
                                                     LPBYTE buffer, DWORD cbBuf, LPDWORD needed);

// Local printers (PRINTER_ENUM_LOCAL or PRINTER_ENUM_NAME with no name), in the order they
// were added. Level 2.
PALLUX_EXPORT BOOL WINAPI EnumPrintersA(DWORD flags, LPSTR name, DWORD level, LPBYTE buffer,
                                        DWORD cbBuf, LPDWORD needed, LPDWORD returned);
PALLUX_EXPORT BOOL WINAPI EnumPrintersW(DWORD flags, LPWSTR name, DWORD level, LPBYTE buffer,
                                        DWORD cbBuf, LPDWORD needed, LPDWORD returned);
// Levels 1 and 2, in the order the ports were added.
PALLUX_EXPORT BOOL WINAPI EnumPortsA(LPSTR name, DWORD level, LPBYTE buffer, DWORD cbBuf,
                                     LPDWORD needed, LPDWORD returned);
PALLUX_EXPORT BOOL WINAPI EnumPortsW(LPWSTR name, DWORD level, LPBYTE buffer, DWORD cbBuf,
                                     LPDWORD needed, LPDWORD returned);

// Printer data. Get: 2 missing, 234 with *needed when nSize is too small. Set and Delete need
// administer access (5). The A forms convert REG_SZ, REG_EXPAND_SZ and REG_MULTI_SZ text
// between the ANSI code page and the UTF-16 kept in the store; sizes in the A forms are those
// of the ANSI text.
PALLUX_EXPORT DWORD WINAPI GetPrinterDataA(HANDLE printer, LPSTR valueName, LPDWORD type,
                                           LPBYTE data, DWORD nSize, LPDWORD needed);
PALLUX_EXPORT DWORD WINAPI GetPrinterDataW(HANDLE printer, LPWSTR valueName, LPDWORD type,
                                           LPBYTE data, DWORD nSize, LPDWORD needed);
PALLUX_EXPORT DWORD WINAPI SetPrinterDataA(HANDLE printer, LPSTR valueName, DWORD type, LPBYTE data,
                                           DWORD cbData);
PALLUX_EXPORT DWORD WINAPI SetPrinterDataW(HANDLE printer, LPWSTR valueName, DWORD type,
                                           LPBYTE data, DWORD cbData);
PALLUX_EXPORT DWORD WINAPI DeletePrinterDataA(HANDLE printer, LPSTR valueName);
PALLUX_EXPORT DWORD WINAPI DeletePrinterDataW(HANDLE printer, LPWSTR valueName);
// Value at an index, in the order the values were first written (later ones move up after a
// delete). Sizes in bytes, names with their terminator. With cbValueName and cbData both 0 it
// reports the largest name and data sizes of the printer and returns 234 (259 without data).
PALLUX_EXPORT DWORD WINAPI EnumPrinterDataA(HANDLE printer, DWORD index, LPSTR valueName,
                                            DWORD cbValueName, LPDWORD pcbValueName, LPDWORD type,
                                            LPBYTE data, DWORD cbData, LPDWORD pcbData);
PALLUX_EXPORT DWORD WINAPI EnumPrinterDataW(HANDLE printer, DWORD index, LPWSTR valueName,
                                            DWORD cbValueName, LPDWORD pcbValueName, LPDWORD type,
                                            LPBYTE data, DWORD cbData, LPDWORD pcbData);

// Administration. AddPrinter level 2 (printer name, port and driver required; the port and
// driver must exist: 1796 / 1797; a name in use 1802) returns a handle with all access.
PALLUX_EXPORT HANDLE WINAPI AddPrinterA(LPSTR name, DWORD level, LPBYTE info);
PALLUX_EXPORT HANDLE WINAPI AddPrinterW(LPWSTR name, DWORD level, LPBYTE info);
// Needs administer access; the printer's data and settings go with it.
PALLUX_EXPORT BOOL WINAPI DeletePrinter(HANDLE printer);
// Levels 2 and 3; adding a driver that exists replaces its files.
PALLUX_EXPORT BOOL WINAPI AddPrinterDriverA(LPSTR name, DWORD level, LPBYTE info);
// Level 1 (PORT_INFO_1A) with the monitor named; the target stays empty.
PALLUX_EXPORT BOOL WINAPI AddPortExA(LPSTR name, DWORD level, LPBYTE info, LPSTR monitorName);
// 1796 for a port that does not exist; 170 (busy) while a printer uses it.
PALLUX_EXPORT BOOL WINAPI DeletePortA(LPSTR name, HWND window, LPSTR portName);

namespace pallux::spooler {

// Names and targets here are in the ANSI code page, like the A forms.
// A port as the job side needs it: "FILE:" with a file path as target, a raw TCP port with
// "host:port", the broadcast port with its monitor.
struct PortRecord {
  std::string name;
  std::string monitor;
  std::string target;
};

// Adds or replaces a port (names compare without regard to case). Returns a Windows code.
PALLUX_API DWORD addPort(const std::string& name, const std::string& monitor,
                         const std::string& target);
// 0 with the port filled in, or 1796.
PALLUX_API DWORD findPort(const std::string& name, PortRecord& port);
PALLUX_API std::vector<PortRecord> listPorts();

// The rights a printer grants to users of this root (PRINTER_ALL_ACCESS when added). Opening
// a printer with more than these fails with 5. Returns a Windows code (1801 unknown printer).
PALLUX_API DWORD setPrinterAccess(const std::string& printerName, ACCESS_MASK granted);

// The name of the printer an open handle names, in the ANSI code page (empty for a bad handle).
PALLUX_API std::string printerName(HANDLE printer);

}  // namespace pallux::spooler
