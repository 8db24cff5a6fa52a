// Resources of a loaded module (the program or a library): string tables, raw and custom
// resources, compiled by tools/rc into the module's resource section. Windows semantics.
#pragma once

#include <string>

#include "platform/base/wintypes.h"

struct HRSRC__;
using HRSRC = HRSRC__*;
using HGLOBAL = HANDLE;

constexpr DWORD ERROR_RESOURCE_DATA_NOT_FOUND = 1812;
constexpr DWORD ERROR_RESOURCE_TYPE_NOT_FOUND = 1813;
constexpr DWORD ERROR_RESOURCE_NAME_NOT_FOUND = 1814;

// A small integer id in place of a resource name or type.
#define MAKEINTRESOURCEA(id) \
  (reinterpret_cast<LPSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(id))))
#define MAKEINTRESOURCEW(id) \
  (reinterpret_cast<LPWSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(id))))
#define MAKEINTRESOURCE(id) MAKEINTRESOURCEA(id)
#define IS_INTRESOURCE(p) ((reinterpret_cast<ULONG_PTR>(p) >> 16) == 0)

#define RT_CURSOR MAKEINTRESOURCE(1)
#define RT_BITMAP MAKEINTRESOURCE(2)
#define RT_ICON MAKEINTRESOURCE(3)
#define RT_MENU MAKEINTRESOURCE(4)
#define RT_DIALOG MAKEINTRESOURCE(5)
#define RT_STRING MAKEINTRESOURCE(6)
#define RT_ACCELERATOR MAKEINTRESOURCE(9)
#define RT_RCDATA MAKEINTRESOURCE(10)
#define RT_GROUP_CURSOR MAKEINTRESOURCE(12)
#define RT_GROUP_ICON MAKEINTRESOURCE(14)
#define RT_VERSION MAKEINTRESOURCE(16)
#define RT_MANIFEST MAKEINTRESOURCE(24)

// Copies the string with that id into buffer: at most room - 1 characters (a double-byte
// character is never split) and a terminator. Returns the number of characters copied, 0 when
// the string does not exist (ERROR_RESOURCE_NAME_NOT_FOUND), is empty or there is no room.
// The A form gives the text in the code page the module's resources were compiled for (1252 for
// French texts, 932 for Japanese). A null instance is the program.
PALLUX_EXPORT int WINAPI LoadStringA(HINSTANCE instance, UINT id, LPSTR buffer, int room);
// Room 0: *reinterpret_cast<LPCWSTR*>(buffer) is set to the read-only text inside the module
// (not terminated) and its length is returned.
PALLUX_EXPORT int WINAPI LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int room);

// Name and type are MAKEINTRESOURCE ids, "#123" or names (compared without regard to case).
// Resources of every type are found the same way, in the module given (another module's
// resources through its handle).
PALLUX_EXPORT HRSRC WINAPI FindResourceA(HMODULE module, LPCSTR name, LPCSTR type);
// Names are ASCII: a name with other characters is never found.
PALLUX_EXPORT HRSRC WINAPI FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type);
PALLUX_EXPORT HGLOBAL WINAPI LoadResource(HMODULE module, HRSRC resource);
// The data stays valid while the module stays loaded.
PALLUX_EXPORT LPVOID WINAPI LockResource(HGLOBAL resourceData);
PALLUX_EXPORT DWORD WINAPI SizeofResource(HMODULE module, HRSRC resource);
PALLUX_EXPORT BOOL WINAPI FreeResource(HGLOBAL resourceData);

namespace pallux::loader {

// The bytes of a resource (found as FindResourceA finds it) and the code page its texts were
// compiled for; empty with the last error set when there is none. The bytes stay valid while the
// module stays loaded.
struct ResourceBytes {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  std::uint16_t codePage = 0;
  explicit operator bool() const { return data != nullptr; }
};
PALLUX_API ResourceBytes findResourceBytes(HMODULE module, LPCSTR name, LPCSTR type);

// The A form of a W resource name or type: ids pass as they are; names become ASCII (a
// character outside ASCII becomes one no compiled name holds). storage keeps the text.
PALLUX_API LPCSTR narrowResourceName(LPCWSTR name, std::string* storage);

}  // namespace pallux::loader
