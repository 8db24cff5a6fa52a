// Locales as the programs ask about them: the user's default locale (taken from the process's
// environment, LC_ALL then LANG; the measurement system from LC_ALL, LC_MEASUREMENT, LANG), its
// settings by LOCALE_ value, and locale-aware string comparison.
#pragma once

#include "platform/base/wintypes.h"

using LCID = DWORD;
using LCTYPE = DWORD;
using LANGID = WORD;

constexpr LCID LOCALE_NEUTRAL = 0x0000;
constexpr LCID LOCALE_INVARIANT = 0x007F;
constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;

// LCTYPE values.
constexpr LCTYPE LOCALE_ILANGUAGE = 0x0001;
constexpr LCTYPE LOCALE_SLANGUAGE = 0x0002;
constexpr LCTYPE LOCALE_SABBREVLANGNAME = 0x0003;
constexpr LCTYPE LOCALE_SNATIVELANGNAME = 0x0004;
constexpr LCTYPE LOCALE_ICOUNTRY = 0x0005;
constexpr LCTYPE LOCALE_SCOUNTRY = 0x0006;
constexpr LCTYPE LOCALE_SABBREVCTRYNAME = 0x0007;
constexpr LCTYPE LOCALE_SNATIVECTRYNAME = 0x0008;
constexpr LCTYPE LOCALE_IDEFAULTCODEPAGE = 0x000B;
constexpr LCTYPE LOCALE_SLIST = 0x000C;
constexpr LCTYPE LOCALE_IMEASURE = 0x000D;
constexpr LCTYPE LOCALE_SDECIMAL = 0x000E;
constexpr LCTYPE LOCALE_STHOUSAND = 0x000F;
constexpr LCTYPE LOCALE_SCURRENCY = 0x0014;
constexpr LCTYPE LOCALE_SDATE = 0x001D;
constexpr LCTYPE LOCALE_STIME = 0x001E;
constexpr LCTYPE LOCALE_SSHORTDATE = 0x001F;
constexpr LCTYPE LOCALE_SLONGDATE = 0x0020;
constexpr LCTYPE LOCALE_STIMEFORMAT = 0x1003;
constexpr LCTYPE LOCALE_IDEFAULTANSICODEPAGE = 0x1004;
constexpr LCTYPE LOCALE_SENGLANGUAGE = 0x1001;
constexpr LCTYPE LOCALE_SENGCOUNTRY = 0x1002;
constexpr LCTYPE LOCALE_SISO639LANGNAME = 0x0059;
constexpr LCTYPE LOCALE_SISO3166CTRYNAME = 0x005A;
// LCTYPE modifiers.
constexpr LCTYPE LOCALE_NOUSEROVERRIDE = 0x80000000u;
constexpr LCTYPE LOCALE_USE_CP_ACP = 0x40000000u;

// CompareString flags and results.
constexpr DWORD NORM_IGNORECASE = 0x00000001;
constexpr DWORD NORM_IGNORENONSPACE = 0x00000002;
constexpr DWORD NORM_IGNORESYMBOLS = 0x00000004;
constexpr DWORD LINGUISTIC_IGNORECASE = 0x00000010;
constexpr DWORD LINGUISTIC_IGNOREDIACRITIC = 0x00000020;
constexpr DWORD SORT_STRINGSORT = 0x00001000;
constexpr DWORD NORM_IGNOREKANATYPE = 0x00010000;
constexpr DWORD NORM_IGNOREWIDTH = 0x00020000;
constexpr DWORD NORM_LINGUISTIC_CASING = 0x08000000;
constexpr int CSTR_LESS_THAN = 1;
constexpr int CSTR_EQUAL = 2;
constexpr int CSTR_GREATER_THAN = 3;

constexpr DWORD ERROR_INVALID_FLAGS = 1004;

PALLUX_EXPORT LCID WINAPI GetUserDefaultLCID();
PALLUX_EXPORT LCID WINAPI GetSystemDefaultLCID();
PALLUX_EXPORT LCID WINAPI GetThreadLocale();
PALLUX_EXPORT LANGID WINAPI GetUserDefaultLangID();

// Characters written including the terminator; a zero size asks for the size needed. Unknown
// locale or type: 87; buffer too small: 122.
PALLUX_EXPORT int WINAPI GetLocaleInfoA(LCID locale, LCTYPE type, LPSTR data, int size);
PALLUX_EXPORT int WINAPI GetLocaleInfoW(LCID locale, LCTYPE type, LPWSTR data, int size);

// Linguistic order: symbols and punctuation before digits before letters; letters by their base
// letter first, then accents, then case (small before capital), then width and kana type. The
// hyphen and the apostrophe weigh only at the end unless SORT_STRINGSORT. Counts of -1 mean
// zero-terminated. 0 on failure (87 null string, 1004 unknown flag).
PALLUX_EXPORT int WINAPI CompareStringA(LCID locale, DWORD flags, LPCSTR string1, int count1,
                                        LPCSTR string2, int count2);
PALLUX_EXPORT int WINAPI CompareStringW(LCID locale, DWORD flags, LPCWSTR string1, int count1,
                                        LPCWSTR string2, int count2);
// CompareString in the user's locale, as -1, 0, 1 (a null string is less than any other).
PALLUX_EXPORT int WINAPI lstrcmpA(LPCSTR string1, LPCSTR string2);
PALLUX_EXPORT int WINAPI lstrcmpiA(LPCSTR string1, LPCSTR string2);
PALLUX_EXPORT int WINAPI lstrcmpW(LPCWSTR string1, LPCWSTR string2);
PALLUX_EXPORT int WINAPI lstrcmpiW(LPCWSTR string1, LPCWSTR string2);
