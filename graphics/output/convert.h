// Character-set conversions, bounded string copies, path folders and read-only file mapping as
// the driver uses them everywhere. Every output is terminated inside its room.
#pragma once

#include "platform/base/wintypes.h"

namespace pallux::render {

// UTF-16 (length 0 or less: up to its terminator) into the system code page; always
// terminated, in the last byte of room when the text does not fit. Gives the length written.
int WideToAnsi(char* out, int room, const char16_t* text, int length);

// The system code page into a UTF-16 room of length characters (0 or less: the text's length
// plus one); the last character of the room is the terminator. Gives the characters converted.
int AnsiToWide(char16_t* out, const char* text, int length);

// UTF-16 into the code page (0: the system's ANSI code page); the room is cleared first and
// its last byte is always a terminator. Gives the length written.
int WideToCodePage(UINT codePage, const char16_t* text, int length, char* out, int room);

// At most room - 1 characters, terminated, the rest of the room zeroed. Gives the length.
int StrCopyN(char* out, const char* text, int room);

// The folder of a UTF-16 path in the system code page, with its trailing backslash (empty when
// the path has none). Gives the length.
int PathDirName(char* out, int room, const char16_t* path);

// Opens the file for reading without sharing (a missing file is created empty), maps all of it
// read-only and gives the three handles and the size; 0 (everything closed) on failure,
// including an empty file.
int MapFileReadOnly(const char16_t* path, HANDLE* file, HANDLE* mapping, const void** view,
                    DWORD* size);
// Closes what MapFileReadOnly opened.
void UnmapFileReadOnly(HANDLE file, HANDLE mapping, const void* view);

}  // namespace pallux::render
