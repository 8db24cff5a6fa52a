// The in-process server: the module's application object, the class factory, the exports and
// the extension object's lifetime and initialisation from the shell's data object.
#include <cstring>
#include <new>

#include "platform/base/codepage.h"
#include "platform/fs/debug.h"
#include "platform/loader/module.h"
#include "shellext/src/shell_ext.h"

namespace pallux::shellext {

// Hands the shell its extension object: DllGetClassObject compares the requested class with this
// id and makes a factory, whose CreateInstance makes a CShellExt. Initialize then keeps the name
// of the one selected printer for the menu methods to use. Factories and extensions both raise the
// shared object count while they live, and DllCanUnloadNow answers from it. The registration
// writes the same id to the registry, so the two must stay equal.
const CLSID kClassId = {
    0x9E3F6A21, 0x4C7B, 0x4D52, {0x8A, 0x13, 0x5B, 0x2E, 0x7C, 0x90, 0xD4, 0xF1}};

namespace {

// CShellExtApp: keeps the module's instance when the module is loaded.
HMODULE gInstance = nullptr;

// Lives on the heap and deletes itself in Release; the private destructor prevents a local
// instance. The reference count starts at zero, so whoever creates one must call AddRef before
// anything else.
class CShellExtClassFactory final : public IClassFactory {
 public:
  CShellExtClassFactory() { ++objectCount(); }
  CShellExtClassFactory(const CShellExtClassFactory&) = delete;
  CShellExtClassFactory& operator=(const CShellExtClassFactory&) = delete;

  HRESULT QueryInterface(REFIID riid, void** object) override {
    OutputDebugStringA("CShellExtClassFactory::QueryInterface()\r\n");
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (riid == IID_IUnknown || riid == IID_IClassFactory) {
      *object = static_cast<IClassFactory*>(this);
      AddRef();
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return static_cast<ULONG>(++references_); }
  ULONG Release() override {
    // The count is copied first because the member is gone once the object is deleted.
    long left = --references_;
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }
  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
    OutputDebugStringA("CShellExtClassFactory::CreateInstance()\r\n");
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    // The extension cannot be made part of another object.
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    auto* extension = new (std::nothrow) CShellExt;
    if (extension == nullptr) return E_OUTOFMEMORY;
    // A new object with no reference goes away again when it answers nothing.
    extension->AddRef();
    // The temporary reference makes 1, and a successful query makes 2, leaving the caller's 1
    // after Release. On an unknown interface the count falls from 1 to 0 and the object is
    // deleted.
    HRESULT hr = extension->QueryInterface(riid, object);
    extension->Release();
    return hr;
  }
  HRESULT LockServer(BOOL) override { return S_OK; }

 private:
  ~CShellExtClassFactory() { --objectCount(); }
  long references_ = 0;
};

}  // namespace

// The function-local static is set up on first use, so the count does not depend on the order in
// which files are initialised.
std::atomic<long>& objectCount() {
  static std::atomic<long> count{0};
  return count;
}

// Null until PalluxDllMain has seen the process attach.
HMODULE moduleInstance() {
  return gInstance;
}

CShellExt::CShellExt() {
  ++objectCount();
}

CShellExt::~CShellExt() {
  if (data_ != nullptr) data_->Release();
  // Lowered last, so the module still counts as in use while the data object is being released.
  --objectCount();
}

// Each base has its own function table, hence the cast to the exact interface before storing the
// pointer. IUnknown is answered with the IShellExtInit pointer each time, as COM compares identity
// by that address.
HRESULT CShellExt::QueryInterface(REFIID riid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (riid == IID_IUnknown || riid == IID_IShellExtInit) {
    OutputDebugStringA("CShellExt::QueryInterface()==>IID_IShellExtInit\r\n");
    *object = static_cast<IShellExtInit*>(this);
  } else if (riid == IID_IContextMenu) {
    OutputDebugStringA("CShellExt::QueryInterface()==>IID_IContextMenu\r\n");
    *object = static_cast<IContextMenu*>(this);
  } else if (riid == IID_ICopyHookA) {
    OutputDebugStringA("CShellExt::QueryInterface()==>ICopyHook\r\n");
    *object = static_cast<ICopyHookA*>(this);
  } else {
    OutputDebugStringA("CShellExt::QueryInterface()==>Unknown Interface!\r\n");
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

ULONG CShellExt::AddRef() {
  OutputDebugStringA("CShellExt::AddRef()\r\n");
  return static_cast<ULONG>(++references_);
}

ULONG CShellExt::Release() {
  OutputDebugStringA("CShellExt::Release()\r\n");
  long left = --references_;
  if (left == 0) {
    // Runs before the delete, while the members are still alive.
    settlePendingChanges();
    delete this;
  }
  return static_cast<ULONG>(left);
}

HRESULT CShellExt::Initialize(const void*, IDataObject* data, HKEY) {
  OutputDebugStringA("CShellExt::Initialize()\r\n");
  if (data_ != nullptr) data_->Release();
  data_ = data;
  if (data_ != nullptr) data_->AddRef();
  // An empty name makes QueryContextMenu add nothing, so a failed or multiple selection still
  // returns S_OK here and simply leads to no entries.
  printerName_[0] = '\0';
  if (data_ == nullptr) return S_OK;
  // The selection as a file-drop block of UTF-16 names; one printer only.
  FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM medium{};
  if (FAILED(data_->GetData(&format, &medium))) return S_OK;
  if (medium.tymed == TYMED_HGLOBAL && medium.hGlobal != nullptr &&
      DragQueryFileA(medium.hGlobal, 0xFFFFFFFFu, nullptr, 0) == 1) {
    char name[MAX_PATH] = {};
    UINT length = DragQueryFileA(medium.hGlobal, 0, name, sizeof name);
    // length leaves out the terminator, hence the extra byte. A name that fills the whole buffer
    // may be cut and is dropped.
    if (length > 0 && length < sizeof name) std::memcpy(printerName_, name, length + 1);
  }
  // Needed after each successful GetData, even when the selection was not used.
  ReleaseStgMedium(&medium);
  return S_OK;
}

}  // namespace pallux::shellext

using pallux::shellext::objectCount;

HRESULT WINAPI DllGetClassObject(REFCLSID clsid, REFIID riid, void** object) {
  OutputDebugStringA("In DllGetClassObject\r\n");
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (!(clsid == pallux::shellext::kClassId)) return CLASS_E_CLASSNOTAVAILABLE;
  auto* factory = new (std::nothrow) pallux::shellext::CShellExtClassFactory;
  if (factory == nullptr) return E_OUTOFMEMORY;
  factory->AddRef();
  // The same temporary reference as in CreateInstance: a refused interface deletes the factory on
  // Release.
  HRESULT hr = factory->QueryInterface(riid, object);
  factory->Release();
  return hr;
}

HRESULT WINAPI DllCanUnloadNow() {
  OutputDebugStringA("In DLLCanUnloadNow\r\n");
  return objectCount().load() != 0 ? S_FALSE : S_OK;
}

extern "C" __attribute__((visibility("default"))) BOOL PalluxDllMain(HMODULE module, DWORD reason,
                                                                     void*) {
  // Resource and path lookups depend on this handle, so it is stored as soon as the module is
  // loaded.
  if (reason == DLL_PROCESS_ATTACH) pallux::shellext::gInstance = module;
  return TRUE;
}
