// Load and unload: cfgstore and the WinSNMP library are bound from this module's own folder;
// when either, or any entry point of either, is missing the module refuses to load.
#include "snmp/src/binding.h"

#include <cstring>
#include <string>

#include "platform/fs/debug.h"
#include "platform/loader/module.h"
#include "snmp/snmpstat.h"
#include "snmp/src/module_state.h"

namespace pallux::snmp {
namespace {

// Two libraries are loaded from the folder this module sits in, and their functions are looked up
// by name into tables that callers read through cfg() and winsnmp(). Process attach binds cfgstore
// first and WinSNMP second; when the second fails, the first is undone and the load is refused. A
// table reaches its global only after its binding has succeeded as a whole. Process detach
// switches the module off, frees both libraries and empties the tables.
CfgStoreApi gCfg;
WinSnmpApi gSnmp;
HMODULE gCfgModule = nullptr;
HMODULE gSnmpModule = nullptr;

template <typename F>
bool take(HMODULE module, const char* name, F& slot) {
  // The cast takes the slot's own type, so nothing checks that name and slot belong together: a
  // mismatched pair compiles and goes wrong only when called.
  slot = reinterpret_cast<F>(GetProcAddress(module, name));
  return slot != nullptr;
}

// The library's path beside this module's own file; empty when the own path cannot be read.
std::string besideThisModule(HMODULE self, const char* fileName) {
  char path[260] = {};
  DWORD length = GetModuleFileNameA(self, path, sizeof path);
  // A path that does not fit is cut and reported with the buffer size, 260, so 259 characters is
  // the longest path accepted.
  if (length == 0 || length >= sizeof path) return {};
  char* cut = std::strrchr(path, '\\');
  if (cut == nullptr) return {};
  *cut = '\0';
  // With an own path of C:\app\mod.dll the cut leaves C:\app, and cfgstore.dll gives
  // C:\app\cfgstore.dll.
  return std::string(path) + "\\" + fileName;
}

HMODULE loadBeside(HMODULE self, const char* fileName) {
  std::string path = besideThisModule(self, fileName);
  // No fallback to the bare file name, which would let the system search other folders.
  if (path.empty()) return nullptr;
  return LoadLibraryA(path.c_str());
}

// All entry points are fetched first, then tested.
bool bindCfgStore(HMODULE self) {
  HMODULE m = loadBeside(self, "cfgstore.dll");
  if (m == nullptr) return false;
  CfgStoreApi a;
  bool ok = pallux::settings::BindCfgStoreFunctions(m, a);
  if (!ok) {
    FreeLibrary(m);
    return false;
  }
  gCfg = a;
  gCfgModule = m;
  return true;
}

bool bindWinSnmp(HMODULE self) {
  HMODULE m = loadBeside(self, "winsnmp.dll");
  if (m == nullptr) return false;
  WinSnmpApi a;
  bool ok = true;
  // The &= evaluates its right side even when ok is already false, and one miss keeps it false.
  ok &= take(m, "SnmpStartup", a.Startup);
  ok &= take(m, "SnmpCleanup", a.Cleanup);
  ok &= take(m, "SnmpSetTranslateMode", a.SetTranslateMode);
  ok &= take(m, "SnmpGetLastError", a.GetLastError);
  ok &= take(m, "SnmpOpen", a.Open);
  ok &= take(m, "SnmpClose", a.Close);
  ok &= take(m, "SnmpStrToEntity", a.StrToEntity);
  ok &= take(m, "SnmpStrToContext", a.StrToContext);
  ok &= take(m, "SnmpFreeEntity", a.FreeEntity);
  ok &= take(m, "SnmpFreeContext", a.FreeContext);
  ok &= take(m, "SnmpStrToOid", a.StrToOid);
  ok &= take(m, "SnmpOidCopy", a.OidCopy);
  ok &= take(m, "SnmpOidCompare", a.OidCompare);
  ok &= take(m, "SnmpOidToStr", a.OidToStr);
  ok &= take(m, "SnmpFreeDescriptor", a.FreeDescriptor);
  ok &= take(m, "SnmpCreateVbl", a.CreateVbl);
  ok &= take(m, "SnmpSetVb", a.SetVb);
  ok &= take(m, "SnmpFreeVbl", a.FreeVbl);
  ok &= take(m, "SnmpCountVbl", a.CountVbl);
  ok &= take(m, "SnmpGetVb", a.GetVb);
  ok &= take(m, "SnmpCreatePdu", a.CreatePdu);
  ok &= take(m, "SnmpFreePdu", a.FreePdu);
  ok &= take(m, "SnmpGetPduData", a.GetPduData);
  ok &= take(m, "SnmpSendMsg", a.SendMsg);
  ok &= take(m, "SnmpRecvMsg", a.RecvMsg);
  ok &= take(m, "SnmpRegister", a.Register);
  ok &= take(m, "SnmpEntityToStr", a.EntityToStr);
  if (!ok) {
    // The globals are not set yet, so unbind() could not release this handle.
    FreeLibrary(m);
    return false;
  }
  gSnmp = a;
  gSnmpModule = m;
  return true;
}

// Also works after a partial bind: if WinSNMP failed, gSnmpModule is still null and only cfgstore
// is freed.
void unbind() {
  moduleState().snmpOn = false;
  if (gSnmpModule != nullptr) FreeLibrary(gSnmpModule);
  if (gCfgModule != nullptr) FreeLibrary(gCfgModule);
  gSnmpModule = nullptr;
  gCfgModule = nullptr;
  gSnmp = {};
  gCfg = {};
}

BOOL attach(HMODULE self) {
  OutputDebugStringA("SNMP DLLMain, DLL_PROCESS_ATTACH\r\n");
  if (!bindCfgStore(self)) return FALSE;
  if (!bindWinSnmp(self)) {
    unbind();
    return FALSE;
  }
  ModuleState& s = moduleState();
  s.instance = self;
  s.snmpOn = true;
  // Without an address of its own the host cannot be told traps or answer anything.
  PxcHostAddress host{};
  PxcGetIP(&host);
  char ipx[32] = {};
  // PxCGetIPX is asked only when the IP address is empty. The load succeeds either way; only
  // snmpOn tells the difference.
  if (host.address[0] == '\0' && PxCGetIPX(ipx) == 1) s.snmpOn = false;
  return TRUE;
}

}  // namespace

const CfgStoreApi& cfg() {
  return gCfg;
}
const WinSnmpApi& winsnmp() {
  return gSnmp;
}

}  // namespace pallux::snmp

extern "C" __attribute__((visibility("default"))) BOOL PalluxDllMain(HMODULE module, DWORD reason,
                                                                     void*) {
  try {
    if (reason == DLL_PROCESS_ATTACH) return pallux::snmp::attach(module);
    if (reason == DLL_PROCESS_DETACH) {
      OutputDebugStringA("SNMP DLLMain, DLL_PROCESS_DETACH\r\n");
      pallux::snmp::unbind();
    }
    return TRUE;
  } catch (...) {
    // An exception must not escape into the loader; during attach, FALSE refuses the load.
    return FALSE;
  }
}
