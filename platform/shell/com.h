// COM basics for in-process shell extensions, as plain C++ interfaces: GUIDs, the results,
// IUnknown and the class factory, the data object with its file-drop medium, and the shell's
// extension interfaces (IShellExtInit, IContextMenu, ICopyHookA). A server is a module that
// exports DllGetClassObject and DllCanUnloadNow; the host binds them by name.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <iterator>
#include <string>

#include "platform/base/global_memory.h"
#include "platform/base/wintypes.h"
#include "platform/loader/resource.h"
#include "platform/ui/core/winuser.h"

struct GUID {
  std::uint32_t Data1;
  std::uint16_t Data2;
  std::uint16_t Data3;
  std::uint8_t Data4[8];
};
static_assert(sizeof(GUID) == 16);
using IID = GUID;
using CLSID = GUID;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

inline bool operator==(const GUID& a, const GUID& b) {
  return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3 &&
         std::equal(std::begin(a.Data4), std::end(a.Data4), std::begin(b.Data4));
}
inline BOOL IsEqualGUID(const GUID& a, const GUID& b) {
  return a == b ? TRUE : FALSE;
}

constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = static_cast<HRESULT>(0x80040111u);
constexpr HRESULT DV_E_FORMATETC = static_cast<HRESULT>(0x80040064u);
constexpr HRESULT DV_E_TYMED = static_cast<HRESULT>(0x80040069u);
inline constexpr bool SUCCEEDED(HRESULT hr) {
  return hr >= 0;
}
inline constexpr bool FAILED(HRESULT hr) {
  return hr < 0;
}

// The interface ids (their documented values).
extern "C" PALLUX_API const IID IID_IUnknown;
extern "C" PALLUX_API const IID IID_IClassFactory;
extern "C" PALLUX_API const IID IID_IDataObject;
extern "C" PALLUX_API const IID IID_IEnumFORMATETC;
extern "C" PALLUX_API const IID IID_IShellExtInit;
extern "C" PALLUX_API const IID IID_IContextMenu;
extern "C" PALLUX_API const IID IID_IShellCopyHookA;
#define IID_ICopyHookA IID_IShellCopyHookA

struct IUnknown {
  virtual HRESULT QueryInterface(REFIID riid, void** object) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  ~IUnknown() = default;
};

struct IClassFactory : IUnknown {
  virtual HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) = 0;
  virtual HRESULT LockServer(BOOL lock) = 0;

 protected:
  ~IClassFactory() = default;
};

// Data transfer: a format, the medium that carries it.
using CLIPFORMAT = std::uint16_t;
constexpr CLIPFORMAT CF_TEXT = 1;
constexpr CLIPFORMAT CF_HDROP = 15;
constexpr DWORD DVASPECT_CONTENT = 1;
constexpr DWORD TYMED_NULL = 0;
constexpr DWORD TYMED_HGLOBAL = 1;
constexpr DWORD DATADIR_GET = 1;

struct FORMATETC {
  CLIPFORMAT cfFormat;
  void* ptd;
  DWORD dwAspect;
  LONG lindex;
  DWORD tymed;
};

struct STGMEDIUM {
  DWORD tymed;
  HGLOBAL hGlobal;
  IUnknown* pUnkForRelease;
};

struct IEnumFORMATETC : IUnknown {
  virtual HRESULT Next(ULONG count, FORMATETC* formats, ULONG* fetched) = 0;
  virtual HRESULT Skip(ULONG count) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumFORMATETC** copy) = 0;

 protected:
  ~IEnumFORMATETC() = default;
};

// The part of the data object that the shell's extensions use.
struct IDataObject : IUnknown {
  virtual HRESULT GetData(FORMATETC* format, STGMEDIUM* medium) = 0;
  virtual HRESULT QueryGetData(FORMATETC* format) = 0;
  virtual HRESULT EnumFormatEtc(DWORD direction, IEnumFORMATETC** formats) = 0;

 protected:
  ~IDataObject() = default;
};

// The file-drop medium: this header, then the names (ANSI or UTF-16 as fWide says), each ended
// by a zero, the list ended by an empty name. pFiles is the byte offset of the first name.
struct DROPFILES {
  DWORD pFiles;
  POINT pt;
  BOOL fNC;
  BOOL fWide;
};
static_assert(sizeof(DROPFILES) == 20);
using HDROP = HGLOBAL;

// index 0xFFFFFFFF: the number of names. Otherwise the name's length without the terminator,
// copied into buffer (at most size - 1 characters and a terminator) when a buffer is given.
// A block whose names run past its end gives 0 for the name cut off.
PALLUX_EXPORT UINT WINAPI DragQueryFileA(HDROP drop, UINT index, LPSTR buffer, UINT size);
PALLUX_EXPORT UINT WINAPI DragQueryFileW(HDROP drop, UINT index, LPWSTR buffer, UINT size);
PALLUX_EXPORT void WINAPI ReleaseStgMedium(STGMEDIUM* medium);
// Registered formats take numbers from 0xC000; the same name (without regard to case) gives
// the same number within the process.
PALLUX_EXPORT UINT WINAPI RegisterClipboardFormatA(LPCSTR name);

struct IShellExtInit : IUnknown {
  virtual HRESULT Initialize(const void* folder, IDataObject* data, HKEY key) = 0;

 protected:
  ~IShellExtInit() = default;
};

// Context menus.
constexpr UINT CMF_NORMAL = 0x0;
constexpr UINT CMF_DEFAULTONLY = 0x1;
constexpr UINT CMF_VERBSONLY = 0x2;
constexpr UINT CMF_EXPLORE = 0x4;
constexpr UINT CMF_NOVERBS = 0x8;
constexpr UINT GCS_VERBA = 0x0;
constexpr UINT GCS_HELPTEXTA = 0x1;
constexpr UINT GCS_VALIDATEA = 0x2;
constexpr UINT GCS_VERBW = 0x4;
constexpr UINT GCS_HELPTEXTW = 0x5;
constexpr UINT GCS_UNICODE = 0x4;

struct CMINVOKECOMMANDINFO {
  DWORD cbSize;
  DWORD fMask;
  HWND hwnd;
  LPCSTR lpVerb;  // a command offset in the low word when the high word is 0
  LPCSTR lpParameters;
  LPCSTR lpDirectory;
  int nShow;
  DWORD dwHotKey;
  HANDLE hIcon;
};

struct IContextMenu : IUnknown {
  // The result's low word is the number of command ids used (SEVERITY_SUCCESS).
  virtual HRESULT QueryContextMenu(HMENU menu, UINT position, UINT firstId, UINT lastId,
                                   UINT flags) = 0;
  virtual HRESULT InvokeCommand(CMINVOKECOMMANDINFO* info) = 0;
  virtual HRESULT GetCommandString(UINT_PTR offset, UINT flags, UINT* reserved, LPSTR text,
                                   UINT room) = 0;

 protected:
  ~IContextMenu() = default;
};

// Copy hooks: asked before the shell renames, deletes, moves or copies an object.
constexpr UINT FO_MOVE = 1;
constexpr UINT FO_COPY = 2;
constexpr UINT FO_DELETE = 3;
constexpr UINT FO_RENAME = 4;
constexpr UINT PO_DELETE = 19;
constexpr UINT PO_RENAME = 20;
constexpr UINT PO_PORTCHANGE = 32;
constexpr UINT PO_REN_PORT = 52;

struct ICopyHookA : IUnknown {
  // IDYES lets the operation go on, IDNO refuses it, IDCANCEL stops it and the rest.
  virtual UINT CopyCallback(HWND window, UINT operation, UINT flags, LPCSTR source,
                            DWORD sourceAttributes, LPCSTR destination,
                            DWORD destinationAttributes) = 0;

 protected:
  ~ICopyHookA() = default;
};

// The exports of an in-process server, bound by name.
using PFN_DllGetClassObject = HRESULT(WINAPI*)(REFCLSID clsid, REFIID riid, void** object);
using PFN_DllCanUnloadNow = HRESULT(WINAPI*)();

namespace pallux::shell {

// A reference-counted object of one interface: QueryInterface answers IUnknown and that
// interface; the last Release deletes it.
template <typename Interface>
class SingleInterfaceObject : public Interface {
 public:
  explicit SingleInterfaceObject(const IID& iid) : iid_(iid) {}
  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (!(riid == IID_IUnknown) && !(riid == iid_)) return E_NOINTERFACE;
    *object = static_cast<Interface*>(this);
    this->AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return static_cast<ULONG>(++references_); }
  ULONG Release() override {
    long left = --references_;
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }

 protected:
  virtual ~SingleInterfaceObject() = default;

 private:
  const IID& iid_;
  std::atomic<long> references_{0};
};

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (upper-case hexadecimal), the registry's form.
PALLUX_API std::string guidText(const GUID& guid);
// The registry form back to a GUID; false when the text is not one.
PALLUX_API bool parseGuid(const std::string& text, GUID* guid);

}  // namespace pallux::shell
