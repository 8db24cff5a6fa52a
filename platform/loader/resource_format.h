// The compiled resource blob: what tools/rc writes into a module's resource section and the
// loader reads back (from the loaded module or from the file). Little-endian, offsets from the
// start of the blob, every data block 8-byte aligned.
//
//   header   magic "PXRS", version 1, reserved 16 bits, entry count, total size
//   entries  sorted by type then name (ids before names, names by byte order); each:
//            type key, name key, language, code page (ANSI string blocks), data offset, size,
//            reserved
//   names    zero-terminated upper-case ASCII names
//   data
//
// A key is an id (0..65535) or, with the top bit set, the offset of a name.
//
// Windows layouts are kept where a caller sees the bytes: string blocks (type 6, name = id / 16
// + 1: sixteen counted UTF-16 strings), version info (type 16, name 1: the UTF-16
// VS_VERSIONINFO tree). The ANSI form of each string block is kept beside it (type
// kAnsiStringType, same name: sixteen strings, each a 16-bit byte count and the bytes in the
// entry's code page) so LoadStringA needs no conversion at run time.
#pragma once

#include <cstdint>

namespace pallux::loader::format {

inline constexpr char kSectionName[] = ".pallux_rsrc";
inline constexpr std::uint32_t kMagic = 0x53525850;  // "PXRS"
inline constexpr std::uint16_t kVersion = 1;
inline constexpr std::uint32_t kHeaderSize = 16;
inline constexpr std::uint32_t kEntrySize = 24;
inline constexpr std::uint32_t kDataAlignment = 8;
inline constexpr std::uint32_t kNameFlag = 0x80000000u;
inline constexpr std::uint32_t kMaxId = 0xFFFF;

// Header field offsets.
inline constexpr std::uint32_t kHeaderMagic = 0;
inline constexpr std::uint32_t kHeaderVersion = 4;
inline constexpr std::uint32_t kHeaderEntryCount = 8;
inline constexpr std::uint32_t kHeaderTotalSize = 12;

// Entry field offsets.
inline constexpr std::uint32_t kEntryType = 0;
inline constexpr std::uint32_t kEntryName = 4;
inline constexpr std::uint32_t kEntryLanguage = 8;
inline constexpr std::uint32_t kEntryCodePage = 10;
inline constexpr std::uint32_t kEntryDataOffset = 12;
inline constexpr std::uint32_t kEntryDataSize = 16;

inline constexpr std::uint16_t kTypeString = 6;
inline constexpr std::uint16_t kTypeVersion = 16;
inline constexpr char kAnsiStringType[] = "PXSTRA";
inline constexpr unsigned kStringsPerBlock = 16;

}  // namespace pallux::loader::format
