// The engine services that reach the spooler on the driver's behalf.
#include "platform/base/lasterror.h"
#include "platform/engine/winddi.h"
#include "platform/spooler/winspool.h"

// Hands each driver request straight to the matching spooler or last-error call, checking and
// converting nothing on the way, so results and failures reach the driver exactly as that call
// gave them.
BOOL WINAPI EngWritePrinter(HANDLE printer, LPVOID buffer, DWORD cbBuf, LPDWORD written) {
  return WritePrinter(printer, buffer, cbBuf, written);
}

DWORD WINAPI EngGetPrinterData(HANDLE printer, LPWSTR valueName, LPDWORD type, LPBYTE data,
                               DWORD nSize, LPDWORD needed) {
  return GetPrinterDataW(printer, valueName, type, data, nSize, needed);
}

void WINAPI EngSetLastError(ULONG error) {
  SetLastError(error);
}
