// CShellExt: the extension object the shell creates for printer objects. One object answers
// the three shell interfaces; the menu it builds and the binding of cfgstore are its own.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "shellext/src/ctxmenu.h"

namespace pallux::shellext {

class CShellExt final : public IContextMenu, public IShellExtInit, public ICopyHookA {
 public:
  CShellExt();
  CShellExt(const CShellExt&) = delete;
  CShellExt& operator=(const CShellExt&) = delete;

  HRESULT QueryInterface(REFIID riid, void** object) override;
  ULONG AddRef() override;
  ULONG Release() override;

  HRESULT Initialize(const void* folder, IDataObject* data, HKEY key) override;

  HRESULT QueryContextMenu(HMENU menu, UINT position, UINT firstId, UINT lastId,
                           UINT flags) override;
  HRESULT InvokeCommand(CMINVOKECOMMANDINFO* info) override;
  HRESULT GetCommandString(UINT_PTR offset, UINT flags, UINT* reserved, LPSTR text,
                           UINT room) override;

  UINT CopyCallback(HWND window, UINT operation, UINT flags, LPCSTR source, DWORD sourceAttributes,
                    LPCSTR destination, DWORD destinationAttributes) override;

 private:
  ~CShellExt();

  // The item code at a command offset of the last menu built, 0 when there is none.
  std::uint32_t itemAt(UINT_PTR offset) const;
  void invoke(std::uint32_t code);

  // Renames and deletes the hook let through: their INI sections follow once the spooler has
  // carried them out (checked at the next hook call and when the object goes).
  struct PendingChange {
    bool rename = false;
    std::string oldName;  // the printer renamed, or deleted
    std::string newName;
  };
  void settlePendingChanges();

  long references_ = 0;
  std::uint32_t itemCount_ = 0;
  std::array<std::uint32_t, 10> items_{};
  IDataObject* data_ = nullptr;
  char printerName_[MAX_PATH] = {};
  CfgStoreBinding cfg_;
  std::vector<PendingChange> pending_;
};

}  // namespace pallux::shellext
