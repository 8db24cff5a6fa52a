// Encoders for binary data inside the job streams: ASCIIHex and ASCII85 (PostScript data
// sources), PostScript RunLengthEncode, HP-GL/2 base-64 encoded numbers and PJL attribute
// escaping. Each writes into a caller's room and gives the number of characters written; none
// allocates.
#pragma once

#include "platform/base/wintypes.h"

namespace pallux::render {

// Two upper-case hex digits per byte, a "\n" after every 100 characters (each call counts its
// own lines). Stops before a byte whose digits (and newline) would not fit.
int EncAsciiHex(const BYTE* bytes, int count, char* out, int room);

// Group after group of four bytes while at least 5 characters (and a newline) of room remain;
// a newline follows once 100 characters were written since the last one. A tail of 1 to 3
// bytes is written as a partial group.
int EncAscii85(const BYTE* bytes, int count, char* out, int room);

// One group: 1 to 4 bytes, zero-padded, big-endian; four zero bytes give "z", otherwise the
// first count + 1 of the five base-85 digits. Needs 5 characters of room.
int EncAscii85Group(const BYTE* bytes, int count, char* out);

// PostScript RunLengthEncode; runs of 3 to 128 equal bytes become (257 - length, byte), the
// rest literal stretches of at most 128 bytes; an end-of-data byte 128 when asked. Room for
// count + count / 128 + 2 always suffices; with less the output stops where it would overflow.
int EncRunLength(const BYTE* bytes, int count, BYTE* out, int room, bool endMarker);

// The HP-GL/2 base-64 number form: at most 6 characters and a terminating zero byte (not
// counted).
int HpglEncodeNumber(LONG value, char* out);

// Bytes 0 to 31, the double quote and "=" become "=" and two upper-case hex digits. Stops where
// the next character or escape would not fit; the output is not terminated.
int PjlEscapeAttr(const char* text, int length, char* out, int room);

}  // namespace pallux::render
