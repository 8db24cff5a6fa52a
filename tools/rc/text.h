// Text forms the compiler writes: UTF-16 for the W side, the module's ANSI code page for the A
// side (through iconv, so 1252, 932 and the other Windows code pages it knows).
#pragma once

#include <string>

namespace pallux::rc {

std::u16string toUtf16(const std::u32string& text);
std::string toUtf8(const std::u32string& text);
bool codePageKnown(unsigned codePage);
// False when a character has no form in the code page.
bool toCodePage(const std::u32string& text, unsigned codePage, std::string* out);

}  // namespace pallux::rc
