// Hosting in-process extensions: registered handlers, servers bound by name, the selection's
// data object.
#include "platform/shell/shell_host.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include "platform/base/codepage.h"
#include "platform/base/lasterror.h"
#include "platform/loader/module.h"
#include "platform/store/registry.h"

namespace pallux::shell {
namespace {

// The trailing backslash is needed: the prefix is joined to the rest of the path without a
// separator.
constexpr const char* kUserClasses = "Software\\Classes\\";

// The default value of a key, empty when it has none.
std::string defaultText(HKEY root, const std::string& path) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return {};
  char text[MAX_PATH + 1] = {};
  // One byte less than the buffer, so the last byte stays zero. A longer value makes the query
  // fail, and the result is then empty, as for a missing key.
  DWORD size = MAX_PATH;
  DWORD type = 0;
  LSTATUS rc = RegQueryValueExA(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS || type != REG_SZ) return {};
  // size may count the stored terminator; strnlen stops before it and also copes with text stored
  // without one.
  return std::string(text, strnlen(text, size));
}

// Names of the keys directly under path. A path that cannot be opened gives the same empty list as
// a key without subkeys.
std::vector<std::string> subkeys(HKEY root, const std::string& path) {
  std::vector<std::string> names;
  HKEY key = nullptr;
  if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return names;
  for (DWORD i = 0;; ++i) {
    char name[256] = {};
    // Goes in as the room and comes back as the name's length without its terminator, so it is set
    // anew for each key.
    DWORD size = sizeof name;
    if (RegEnumKeyExA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
      break;
    names.emplace_back(name, size);
  }
  RegCloseKey(key);
  return names;
}

// The registry views of the classes, the user's first.
struct ClassesView {
  HKEY root;
  const char* prefix;
};
// Both lookups below walk this array from the front, so its order is the precedence between the
// user's and the machine's registrations.
const ClassesView kViews[] = {{HKEY_CURRENT_USER, kUserClasses}, {HKEY_CLASSES_ROOT, ""}};

// Enumerator over the single format that FileDropData offers. Its whole state is next_: 0 while
// the format is still to be given, 1 once it is used up.
class FormatList final : public SingleInterfaceObject<IEnumFORMATETC> {
 public:
  FormatList() : SingleInterfaceObject(IID_IEnumFORMATETC) {}
  // Writes formats[0] only when the format is still due; otherwise the caller's array stays
  // untouched. S_OK means exactly count entries were given, so asking for 2 at the start gives 1
  // entry and S_FALSE.
  HRESULT Next(ULONG count, FORMATETC* formats, ULONG* fetched) override {
    ULONG n = 0;
    if (formats != nullptr && count > 0 && next_ == 0) {
      formats[0] = FORMATETC{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
      next_ = 1;
      n = 1;
    }
    if (fetched != nullptr) *fetched = n;
    return n == count ? S_OK : S_FALSE;
  }
  HRESULT Skip(ULONG count) override {
    next_ = std::min<ULONG>(1, next_ + count);
    return next_ == 1 && count > 1 ? S_FALSE : S_OK;
  }
  HRESULT Reset() override {
    next_ = 0;
    return S_OK;
  }
  HRESULT Clone(IEnumFORMATETC** copy) override {
    if (copy == nullptr) return E_POINTER;
    auto* list = new (std::nothrow) FormatList;
    if (list == nullptr) return E_OUTOFMEMORY;
    // The copy continues from the same position, not from the start.
    list->next_ = next_;
    list->AddRef();
    *copy = list;
    return S_OK;
  }

 private:
  ULONG next_ = 0;
};

// Holds the names in the ANSI code page and builds a new file-drop block on each GetData call, so
// a block handed out does not depend on this object's lifetime.
class FileDropData final : public SingleInterfaceObject<IDataObject> {
 public:
  explicit FileDropData(std::vector<std::string> names)
      : SingleInterfaceObject(IID_IDataObject), names_(std::move(names)) {}
  HRESULT QueryGetData(FORMATETC* format) override {
    if (format == nullptr) return E_INVALIDARG;
    if (format->cfFormat != CF_HDROP) return DV_E_FORMATETC;
    // tymed is a bit set: the caller may accept several media, and it is enough that global memory
    // is among them.
    return (format->tymed & TYMED_HGLOBAL) != 0 ? S_OK : DV_E_TYMED;
  }
  HRESULT GetData(FORMATETC* format, STGMEDIUM* medium) override {
    if (medium == nullptr) return E_INVALIDARG;
    // The same checks as a query, so a refused format leaves the medium unwritten.
    if (HRESULT hr = QueryGetData(format); hr != S_OK) return hr;
    // DROPFILES, then the UTF-16 names, each ended by a zero, and an empty name.
    std::u16string list;
    for (const std::string& name : names_) {
      list += base::ansiToWide(name);
      list.push_back(u'\0');
    }
    list.push_back(u'\0');
    // list counts UTF-16 units, not bytes. For the one name "Office" it holds 6 + 1 + 1 = 8 units,
    // so 16 bytes follow the header.
    const std::size_t bytes = sizeof(DROPFILES) + list.size() * sizeof(char16_t);
    HGLOBAL block = GlobalAlloc(GHND, bytes);
    if (block == nullptr) return E_OUTOFMEMORY;
    auto* out = static_cast<std::uint8_t*>(GlobalLock(block));
    // The first field is the offset of the names from the block's start, here right behind the
    // header; the last one marks them as UTF-16.
    DROPFILES header{sizeof(DROPFILES), {0, 0}, FALSE, TRUE};
    std::memcpy(out, &header, sizeof header);
    std::memcpy(out + sizeof header, list.data(), list.size() * sizeof(char16_t));
    GlobalUnlock(block);
    medium->tymed = TYMED_HGLOBAL;
    medium->hGlobal = block;
    // With no release object named, the block belongs to the receiver, who frees it with
    // ReleaseStgMedium.
    medium->pUnkForRelease = nullptr;
    return S_OK;
  }
  HRESULT EnumFormatEtc(DWORD direction, IEnumFORMATETC** formats) override {
    if (formats == nullptr) return E_POINTER;
    *formats = nullptr;
    if (direction != DATADIR_GET) return E_NOTIMPL;
    auto* list = new (std::nothrow) FormatList;
    if (list == nullptr) return E_OUTOFMEMORY;
    list->AddRef();
    *formats = list;
    return S_OK;
  }

 private:
  std::vector<std::string> names_;
};

}  // namespace

std::vector<CLSID> registeredHandlers(const std::string& objectType,
                                      const std::string& handlerKind) {
  std::vector<CLSID> found;
  const std::string path = objectType + "\\shellex\\" + handlerKind;
  for (const ClassesView& view : kViews) {
    const std::string base = view.prefix + path;
    for (const std::string& name : subkeys(view.root, base)) {
      CLSID clsid{};
      // The default value is tried first and the key's own name second; a key where neither is a
      // GUID is passed over.
      if (!parseGuid(defaultText(view.root, base + "\\" + name), &clsid) &&
          !parseGuid(name, &clsid))
        continue;
      // The first occurrence keeps its place, so a class registered in both views stays at its
      // position among the user's handlers.
      bool known = false;
      for (const CLSID& c : found) known = known || c == clsid;
      if (!known) found.push_back(clsid);
    }
  }
  return found;
}

HRESULT createRegisteredObject(REFCLSID clsid, REFIID riid, void** object, HMODULE* server) {
  if (object == nullptr || server == nullptr) return E_POINTER;
  *object = nullptr;
  *server = nullptr;
  std::string path;
  // The first view with a path decides. If that server then fails to load, the next view is not
  // tried.
  for (const ClassesView& view : kViews) {
    path = defaultText(view.root,
                       std::string(view.prefix) + "CLSID\\" + guidText(clsid) + "\\InProcServer32");
    if (!path.empty()) break;
  }
  if (path.empty()) return CLASS_E_CLASSNOTAVAILABLE;
  HMODULE module = LoadLibraryA(path.c_str());
  if (module == nullptr) return CLASS_E_CLASSNOTAVAILABLE;
  auto getClassObject =
      reinterpret_cast<PFN_DllGetClassObject>(GetProcAddress(module, "DllGetClassObject"));
  if (getClassObject == nullptr) {
    FreeLibrary(module);
    return CLASS_E_CLASSNOTAVAILABLE;
  }
  IClassFactory* factory = nullptr;
  HRESULT hr = getClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory));
  if (SUCCEEDED(hr) && factory != nullptr) {
    hr = factory->CreateInstance(nullptr, riid, object);
    // The factory's code lives in the module, so it must be released before any FreeLibrary below.
    factory->Release();
  }
  // Also covers a server that reports success without giving a factory or an object; that becomes
  // E_NOINTERFACE. The module stays loaded only when there is an object to use it.
  if (FAILED(hr) || *object == nullptr) {
    FreeLibrary(module);
    return FAILED(hr) ? hr : E_NOINTERFACE;
  }
  *server = module;
  return S_OK;
}

IDataObject* createFileDropData(const std::vector<std::string>& ansiNames) {
  auto* data = new (std::nothrow) FileDropData(ansiNames);
  // New objects start with a count of zero; this is the reference the caller gets. The result is
  // null when the object could not be allocated.
  if (data != nullptr) data->AddRef();
  return data;
}

}  // namespace pallux::shell
