// Code pages: the ANSI code page (1252 by default, settable per process) and the conversions
// between it and UTF-16 with the Windows size rules.
#pragma once

#include <string>
#include <string_view>

#include "platform/base/wintypes.h"

constexpr UINT CP_ACP = 0;
constexpr UINT CP_UTF8 = 65001;
constexpr UINT CP_SYMBOL = 42;
constexpr DWORD MB_PRECOMPOSED = 0x1;
constexpr DWORD MB_ERR_INVALID_CHARS = 0x8;
// Our conversions never pick a look-alike for a character the code page lacks: it becomes the
// default character (and sets the used-default flag) whether or not this is asked for.
constexpr DWORD WC_NO_BEST_FIT_CHARS = 0x400;

PALLUX_EXPORT UINT WINAPI GetACP();
// True for a lead byte of a double-byte character in the ANSI code page.
PALLUX_EXPORT BOOL WINAPI IsDBCSLeadByte(BYTE c);
PALLUX_EXPORT BOOL WINAPI IsDBCSLeadByteEx(UINT codePage, BYTE c);

// cbMultiByte / cchWideChar of -1: the input is zero-terminated and the terminator is
// converted too. A zero output size asks for the size needed. Failures set the last error
// (122 when the output is too small, 87 for bad arguments) and return 0.
PALLUX_EXPORT int WINAPI MultiByteToWideChar(UINT codePage, DWORD flags, const char* mb,
                                             int cbMultiByte, char16_t* wide, int cchWideChar);
PALLUX_EXPORT int WINAPI WideCharToMultiByte(UINT codePage, DWORD flags, const char16_t* wide,
                                             int cchWideChar, char* mb, int cbMultiByte,
                                             const char* defaultChar, BOOL* usedDefaultChar);

// The next character of a multibyte text in the code page (0: ANSI): past a complete double-byte
// character, one byte otherwise; the text's end stays where it is.
PALLUX_EXPORT char* WINAPI CharNextExA(WORD codePage, const char* current, DWORD flags);

namespace pallux::base {

// Sets the process's ANSI code page (1252, 932, 936, 949); returns false for one we cannot
// convert.
PALLUX_API bool setAnsiCodePage(UINT codePage);

// Whole-string conversions in the ANSI code page (characters it lacks become '?').
PALLUX_API std::u16string ansiToWide(std::string_view text);
PALLUX_API std::string wideToAnsi(std::u16string_view text);
// Whether the code page has double-byte characters (lead bytes); CP_ACP is the ANSI code page.
PALLUX_API bool hasLeadBytes(UINT codePage);
// Length of a zero-terminated UTF-16 text.
PALLUX_API std::size_t wideLength(const char16_t* text);

}  // namespace pallux::base
