// Starting programs and opening documents and help files. Programs get an argument vector
// (the Windows command-line text is split with the usual quoting rules) and are started
// directly, never through a shell; documents, web addresses and help files open through the
// desktop's opener. Every start goes through the launcher (launcher.h), which tests replace.
#pragma once

#include "platform/base/wintypes.h"

// Results of ShellExecute: above 32 on success, else one of these (or 2, 3, 11, 0).
constexpr int SE_ERR_FNF = 2;
constexpr int SE_ERR_PNF = 3;
constexpr int SE_ERR_ACCESSDENIED = 5;
constexpr int SE_ERR_OOM = 8;
constexpr int SE_ERR_SHARE = 26;
constexpr int SE_ERR_ASSOCINCOMPLETE = 27;
constexpr int SE_ERR_NOASSOC = 31;

// WinHelp commands.
constexpr UINT HELP_CONTEXT = 0x0001;
constexpr UINT HELP_QUIT = 0x0002;
constexpr UINT HELP_CONTENTS = 0x0003;
constexpr UINT HELP_INDEX = 0x0003;
constexpr UINT HELP_HELPONHELP = 0x0004;
constexpr UINT HELP_SETCONTENTS = 0x0005;
constexpr UINT HELP_CONTEXTPOPUP = 0x0008;
constexpr UINT HELP_FORCEFILE = 0x0009;
constexpr UINT HELP_KEY = 0x0101;
constexpr UINT HELP_FINDER = 0x000B;

// verb: "open" or null (anything else: SE_ERR_NOASSOC). file: a program (bare names are looked
// for in directory, then in the driver folder, then on PATH; "name.exe" also finds "name") or a
// document, folder or address to open. directory, when given, is the program's working folder.
PALLUX_EXPORT HINSTANCE WINAPI ShellExecuteA(HWND hwnd, LPCSTR verb, LPCSTR file, LPCSTR parameters,
                                             LPCSTR directory, int show);
PALLUX_EXPORT HINSTANCE WINAPI ShellExecuteW(HWND hwnd, LPCWSTR verb, LPCWSTR file,
                                             LPCWSTR parameters, LPCWSTR directory, int show);
// Above 31 on success; 0, 2 (file not found), 3 (path not found) or 11 (bad format). The
// program is looked for in the calling program's folder, the current folder, the driver folder
// and on PATH. "hh.exe" with a compiled help file (text after "::" is the topic) opens the help
// file through the opener.
PALLUX_EXPORT UINT WINAPI WinExec(LPCSTR commandLine, UINT show);
// Opens the help file through the opener (the topic is not passed on); HELP_QUIT does nothing.
// FALSE with 2 when the file does not exist.
PALLUX_EXPORT BOOL WINAPI WinHelpA(HWND hwnd, LPCSTR helpFile, UINT command, ULONG_PTR data);
