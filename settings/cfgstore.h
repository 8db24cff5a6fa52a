// cfgstore.so: the settings database every component of the suite reads and writes its
// per-printer settings through. Callers load the library by file name and bind the entry points
// by name; the PFN_ types below are what they bind them to.
//
// A setting is addressed by (printer handle, store, section, key). Results are Windows error
// codes, 0 meaning success, except DBGetName (1 found, 0 not) and DBSetupFolders (always 0).
// Buffer sizes are passed by reference: in, the room in bytes; out, the size the backing store
// reports (bytes of the stored UTF-16 text for printer-data text, characters read without the
// terminator for the description file, bytes otherwise).
#pragma once

#include "platform/base/wintypes.h"

// Which backing store a settings address names.
enum DBStore : DWORD {
  DB_STORE_PRINTER = 0,  // printer data, value named section "_" key
  DB_STORE_USER = 1,     // HKCU "Printers\Settings\$pDriverD3\<section>"
  DB_STORE_MACHINE = 2,  // HKLM "Software\Orvane Imaging Group\Printer Driver\$pDriverD3\<section>"
  DB_STORE_PHD = 3,      // the printer description file (the driver data file), read-only
  DB_STORE_HOST_FONTS = 5,     // machine registry, host font lists
  DB_STORE_HOST_MACROS = 6,    // machine registry, host macro lists
  DB_STORE_PRINTER_FONTS = 7,  // printer data, printer-disk font lists
  // 8 is printer data as well; 4 and anything above 8 name no store (calls do nothing, 0).
};

// Folders of the data folder tree "$pDriver" on the drive of the Windows folder.
enum DBFolder : DWORD {
  DB_FOLDER_ROOT = 0,            // "$pDriver" (also every code not listed)
  DB_FOLDER_DBASE = 1,           // "$pDriver\DBase"
  DB_FOLDER_FONTS_PCL = 2,       // "$pDriver\Fonts\PCL"
  DB_FOLDER_FONTS_PCL_DISK = 3,  // "$pDriver\Fonts\PCL\Disk"
  DB_FOLDER_FONTS_PS = 4,        // "$pDriver\Fonts\PS"
  DB_FOLDER_FONTS_PS_DISK = 5,   // "$pDriver\Fonts\PS\Disk"
  DB_FOLDER_MACROS_PCL = 6,      // "$pDriver\Macros\PCL"
  DB_FOLDER_PAGES = 7,           // "$pDriver\Pages"
};

// A snapshot of the key names of one section with a read position. Allocated by DBEnumOpen,
// owned by the caller until DBEnumClose; one thread at a time.
struct DBEnumHandle {
  DWORD position;  // offset in bytes of the next name in names
  DWORD size;      // bytes in names
  char* names;     // zero-terminated names back to back, or null for an empty list
};

// Single settings.
PALLUX_EXPORT DWORD WINAPI DBGetData(HANDLE printer, DWORD store, LPCSTR section, LPCSTR key,
                                     void* buffer, DWORD* size);
PALLUX_EXPORT DWORD WINAPI DBGetDword(HANDLE printer, DWORD store, LPCSTR section, LPCSTR key,
                                      DWORD* value);
PALLUX_EXPORT DWORD WINAPI DBGetInt(HANDLE printer, DWORD store, LPCSTR section, LPCSTR key,
                                    int* value);
PALLUX_EXPORT DWORD WINAPI DBGetShort(HANDLE printer, DWORD store, LPCSTR section, LPCSTR key,
                                      SHORT* value);
PALLUX_EXPORT DWORD WINAPI DBGetString(HANDLE printer, DWORD store, LPCSTR section, LPCSTR key,
                                       char* buffer, DWORD* size);
PALLUX_EXPORT DWORD WINAPI DBSetData(HANDLE printer, DWORD store, LPCSTR section, LPCSTR key,
                                     const void* data, DWORD size);
PALLUX_EXPORT DWORD WINAPI DBSetDword(HANDLE printer, DWORD store, LPCSTR section, LPCSTR key,
                                      DWORD value);
PALLUX_EXPORT DWORD WINAPI DBSetString(HANDLE printer, DWORD store, LPCSTR section, LPCSTR key,
                                       LPCSTR text);
PALLUX_EXPORT DWORD WINAPI DBDeleteData(HANDLE printer, DWORD store, LPCSTR section, LPCSTR key);

// Whole sections.
PALLUX_EXPORT DWORD WINAPI DBDeleteSection(HANDLE printer, DWORD store, LPCSTR section);
PALLUX_EXPORT DWORD WINAPI DBEnumOpen(HANDLE printer, DWORD store, LPCSTR section,
                                      DBEnumHandle** out);
PALLUX_EXPORT DWORD WINAPI DBEnumNext(DBEnumHandle* handle, char* buffer, DWORD* size);
PALLUX_EXPORT DWORD WINAPI DBEnumReset(DBEnumHandle* handle);
PALLUX_EXPORT DWORD WINAPI DBEnumClose(DBEnumHandle* handle);

// Data folder and printer lookup. DBGetName's printerName must hold MAX_PATH (260) bytes.
PALLUX_EXPORT DWORD WINAPI DBGetName(LPCSTR driverName, char* printerName);
PALLUX_EXPORT DWORD WINAPI DBGetPath(DWORD folder, char* buffer, DWORD size);
PALLUX_EXPORT DWORD WINAPI DBSetupFolders();

// What callers bind the entry points to (GetProcAddress by the function's name).
using PFN_DBGetData = decltype(&DBGetData);
using PFN_DBGetDword = decltype(&DBGetDword);
using PFN_DBGetInt = decltype(&DBGetInt);
using PFN_DBGetShort = decltype(&DBGetShort);
using PFN_DBGetString = decltype(&DBGetString);
using PFN_DBSetData = decltype(&DBSetData);
using PFN_DBSetDword = decltype(&DBSetDword);
using PFN_DBSetString = decltype(&DBSetString);
using PFN_DBDeleteData = decltype(&DBDeleteData);
using PFN_DBDeleteSection = decltype(&DBDeleteSection);
using PFN_DBEnumOpen = decltype(&DBEnumOpen);
using PFN_DBEnumNext = decltype(&DBEnumNext);
using PFN_DBEnumReset = decltype(&DBEnumReset);
using PFN_DBEnumClose = decltype(&DBEnumClose);
using PFN_DBGetName = decltype(&DBGetName);
using PFN_DBGetPath = decltype(&DBGetPath);
using PFN_DBSetupFolders = decltype(&DBSetupFolders);
