// What a shell host needs to use in-process extensions: the handlers registered for a kind of
// object, an object of a registered class (its server loaded by the path the registry names,
// bound through DllGetClassObject), and a data object that carries the selection.
#pragma once

#include <string>
#include <vector>

#include "platform/base/wintypes.h"
#include "platform/shell/com.h"

namespace pallux::shell {

// The classes registered under "<objectType>\shellex\<handlerKind>" (for example "Printers",
// "ContextMenuHandlers"): the user's "Software\Classes" first, then the machine's classes,
// each class once. A handler key names its class by its default value, or by its own name.
PALLUX_API std::vector<CLSID> registeredHandlers(const std::string& objectType,
                                                 const std::string& handlerKind);

// An object of a registered in-process class, asked for riid. On success *object holds a
// reference and *server the loaded module, which the caller frees after the last Release.
PALLUX_API HRESULT createRegisteredObject(REFCLSID clsid, REFIID riid, void** object,
                                          HMODULE* server);

// A data object whose one format is a file-drop medium of the names (UTF-16, from ANSI). It
// starts with one reference.
PALLUX_API IDataObject* createFileDropData(const std::vector<std::string>& ansiNames);

}  // namespace pallux::shell
