// What both installer libraries export alike: the settings-list enumeration, the list item
// helper, the font directory's next id, the item update and install on the library's record
// type, and the guarded entry.
#pragma once

#include "installers/common/dialogs.h"
#include "installers/common/directory.h"
#include "installers/common/info_file.h"
#include "installers/common/session.h"
#include "platform/loader/module.h"

namespace pallux::installers::exports {

// The exports are WINAPI, and the number after @ in each export name is the bytes of its
// arguments: two of four bytes make @8 here. Changing a parameter list means changing the name,
// which callers look up.
inline HANDLE WINAPI InitEnumIniEntriesExport(LPCSTR file, LPCSTR section) {
  return InitEnumIniEntries(file, section);
}
// Takes the handle that InitEnumIniEntriesExport returned, which goes to EndEnumIniEntriesExport
// at the end.
inline int WINAPI EnumIniEntriesExport(HANDLE h, LPSTR key, int keyRoom, LPSTR value,
                                       int valueRoom) {
  return EnumIniEntries(h, key, keyRoom, value, valueRoom);
}
inline void WINAPI EndEnumIniEntriesExport(HANDLE h) {
  EndEnumIniEntries(h);
}
inline int WINAPI getSetListItemExport(HWND dialog, int control, LPARAM indexOrBuffer, LPCSTR text,
                                       int operation) {
  return GetSetListItem(dialog, control, indexOrBuffer, text, operation);
}

// Record is fixed by the library's export table and picks the directory that is asked; the caller
// passes only the type.
template <typename Record>
int WINAPI getNewFontIDExport(int type) {
  return FontDirectoryApi<Record>::newId(type);
}
// Update is a template argument, so each library gets a plain function with its own update built
// in, whose address can stand in the export table.
template <typename Record, ItemUpdate<Record> Update>
int WINAPI UpdateInfoFontExport(LPCSTR printer, LPCSTR second, Record* item, Record* next,
                                int operation) {
  return Update(printer, second, item, next, operation);
}
// Install takes three arguments, so InstallFontRecord does not fit directly: the library supplies
// a function that adds its own update.
template <typename Record, int (*Install)(const char*, const char*, Record*)>
int WINAPI InstallFontExport(LPCSTR printer, LPCSTR second, Record* record) {
  return Install(printer, second, record);
}

// A session that fails with an exception is closed and returns 0 (nothing changed).
inline int EnterGuarded(int (*enter)(HWND, LPCSTR, LPCSTR, int, int), HWND owner, LPCSTR printer,
                        LPCSTR secondName, int which, int flags) {
  // The callers are outside this library and may be built with another compiler or runtime, so no
  // C++ exception may pass the export boundary.
  try {
    return enter(owner, printer, secondName, which, flags);
  } catch (...) {
    // The exception skipped the rest of the session's code, so the open mark is cleared here;
    // otherwise the session would still count as open.
    CurrentSession().open = false;
    return 0;
  }
}

}  // namespace pallux::installers::exports

// The entries both export tables hold, for a library of record type Record.
#define PALLUX_INSTALLER_SHARED_EXPORTS(Record, Update, Install)                                \
  PALLUX_EXPORT_ENTRY("_getSetListItem@20", pallux::installers::exports::getSetListItemExport), \
      PALLUX_EXPORT_ENTRY("_UpdateInfoFont@20",                                                 \
                          (pallux::installers::exports::UpdateInfoFontExport<Record, Update>)), \
      PALLUX_EXPORT_ENTRY("_InstallFont@12",                                                    \
                          (pallux::installers::exports::InstallFontExport<Record, Install>)),   \
      PALLUX_EXPORT_ENTRY("_getNewFontID@4",                                                    \
                          pallux::installers::exports::getNewFontIDExport<Record>),             \
      PALLUX_EXPORT_ENTRY("_InitEnumIniEntries@8",                                              \
                          pallux::installers::exports::InitEnumIniEntriesExport),               \
      PALLUX_EXPORT_ENTRY("_EnumIniEntries@20",                                                 \
                          pallux::installers::exports::EnumIniEntriesExport),                   \
      PALLUX_EXPORT_ENTRY("_EndEnumIniEntries@4",                                               \
                          pallux::installers::exports::EndEnumIniEntriesExport)
