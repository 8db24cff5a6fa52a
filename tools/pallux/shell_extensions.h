// The printers folder's side of the shell extensions registered for printers: their context
// menus built and run, their copy hooks asked before a printer is renamed or removed. Message
// boxes the extensions show become the command's messages.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/shell/com.h"
#include "tools/pallux/cli.h"

namespace pallux::tool {

// An extension object with the server it came from; released, then the server freed.
struct LoadedExtension {
  IUnknown* object = nullptr;
  HMODULE server = nullptr;
  LoadedExtension() = default;
  LoadedExtension(const LoadedExtension&) = delete;
  LoadedExtension& operator=(const LoadedExtension&) = delete;
  ~LoadedExtension();
};

// While it lives, message boxes of the extensions are answered OK and their text kept as the
// command's message, and the extensions' debugger output is not shown.
class ExtensionScope {
 public:
  ExtensionScope();
  ~ExtensionScope();
  ExtensionScope(const ExtensionScope&) = delete;
  ExtensionScope& operator=(const ExtensionScope&) = delete;
};

// The copy hooks registered for printers, asked in turn. Dropping the object releases them,
// which lets them finish what follows a change the spooler carried out.
class PrinterCopyHooks {
 public:
  PrinterCopyHooks();
  // IDYES from every hook, or the failure with the refusing hook's message.
  Outcome ask(UINT operation, const std::string& source, const std::string& destination);

 private:
  ExtensionScope scope_;  // outlives the hooks
  std::vector<std::unique_ptr<LoadedExtension>> hooks_;
};

}  // namespace pallux::tool
