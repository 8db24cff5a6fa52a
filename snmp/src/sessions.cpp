// Sessions: WinSNMP start-up and clean-up, a record's session, and the module's own window for
// records that come without one.
#include "platform/ui/core/winuser.h"
#include "snmp/snmpstat.h"
#include "snmp/src/binding.h"
#include "snmp/src/module_state.h"

PxcMibReq* GMibReq = nullptr;

namespace pallux::snmp {

ModuleState& moduleState() {
  static ModuleState state;
  return state;
}

namespace {

constexpr DWORD kOwnWindowStyle = 0x80880100;  // pop-up, border, system menu, not visible

// The module's own window: an EDIT pop-up whose procedure is replaced by iWndProc.
HWND makeOwnWindow() {
  ModuleState& s = moduleState();
  HWND window = CreateWindowExA(0, "EDIT", "OVRA SNMP", kOwnWindowStyle, 100, 50, 200, 200, nullptr,
                                nullptr, s.instance, nullptr);
  if (window != nullptr)
    s.editProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&iWndProc)));
  return window;
}

std::uint32_t instanceValue(HMODULE module) {
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(module));
}

}  // namespace
}  // namespace pallux::snmp

using pallux::snmp::moduleState;
using pallux::snmp::winsnmp;

DWORD WINAPI PxcStartupSNMP() {
  if (!moduleState().snmpOn) return 0;
  smiUINT32 major = 0, minor = 0, level = 0, translate = 0, retransmit = 0;
  if (winsnmp().Startup(&major, &minor, &level, &translate, &retransmit) != SNMPAPI_SUCCESS)
    return winsnmp().GetLastError(0);
  if (translate != SNMPAPI_UNTRANSLATED_V1)
    return winsnmp().SetTranslateMode(SNMPAPI_UNTRANSLATED_V1);
  return 1;
}

DWORD WINAPI PxcOpenSNMP(PxcMibReq* record) {
  auto& s = moduleState();
  s.ownWindow = false;
  if (!s.snmpOn || record == nullptr) return 0;
  try {
    if (record->window == 0) {
      GMibReq = record;
      HWND window = pallux::snmp::makeOwnWindow();
      record->window = pallux::ui::handleValue(window);
      record->message = static_cast<std::uint16_t>(WM_PXC_SNMP_RESPONSE);
      record->instance = pallux::snmp::instanceValue(s.instance);
      s.ownWindow = true;
    }
  } catch (...) {
    return 0;
  }
  HSNMP_SESSION session = winsnmp().Open(pallux::ui::toHwnd(record->window), record->message);
  record->session = session;
  record->trapSession = session;
  return session != 0 ? 1 : 0;
}

DWORD WINAPI PxcCloseSNMP(PxcMibReq* record) {
  if (record == nullptr) return 0;
  auto& s = moduleState();
  DWORD result = 0;
  // A closed record keeps no stale handle, so closing it again does nothing.
  if (record->session != 0) {
    result = winsnmp().Close(record->session);
    record->session = 0;
    record->trapSession = 0;
  }
  // The own window serves GMibReq only; another record's window is its owner's.
  if (s.ownWindow && record == GMibReq) {
    DestroyWindow(pallux::ui::toHwnd(record->window));
    s.ownWindow = false;
    record->window = 0;
  }
  s.logicalPrinterCache.clear();
  return result;
}

DWORD WINAPI PxcCleanupSNMP() {
  auto& s = moduleState();
  s.requestBusy = false;
  s.waitBusy = false;
  return winsnmp().Cleanup != nullptr ? winsnmp().Cleanup() : 0;
}

LRESULT CALLBACK iWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (GMibReq != nullptr) {
    if (message == WM_TIMER)
      PXCOnTimer(wParam, GMibReq);
    else if (message == WM_PXC_SNMP_RESPONSE)
      PxcSNMPRcvMSG(GMibReq);
    else if (message == WM_PXC_SNMP_TRAP)
      PxcSNMPTrapRcvMSG(GMibReq);
  }
  WNDPROC edit = moduleState().editProc;
  return edit != nullptr ? CallWindowProcA(edit, window, message, wParam, lParam)
                         : DefWindowProcA(window, message, wParam, lParam);
}
