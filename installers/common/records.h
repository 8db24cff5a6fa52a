// The installers' item records. They cross the libraries' exports (the driver's user-interface
// library hands them in by pointer), so their layouts are fixed: little-endian, no padding.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pallux::installers {

// Item types.
constexpr std::int32_t kTypeDeleted = 0;
constexpr std::int32_t kTypeHost = 1;
constexpr std::int32_t kTypeDisk = 2;
constexpr std::int32_t kTypeCartridge = 2048;

// Item flags.
constexpr std::int32_t kFlagResident = 4;
constexpr std::int32_t kFlagStartup = 0x2000;

// Id ranges: host items from 1000, printer-disk items from 3000, each 1000 ids long.
constexpr int kHostIdFirst = 1000;
constexpr int kDiskIdFirst = 3000;
constexpr int kIdRange = 1000;

#pragma pack(push, 1)
// fontvault's font record (452 bytes).
struct FontRecord {
  std::int32_t id;
  std::int32_t flags;
  std::int32_t type;
  std::int32_t pointSize;
  std::int32_t orientation;
  std::int32_t bold;
  std::int32_t italic;
  char face[20];
  std::uint32_t pitchAndFamily;
  char metricFile[64];
  char typeface[64];
  char file[256];
  std::int32_t catalogIndex;
  char symbolSet[12];
};

// t1fontd's font record (564 bytes): a 64-character face and the PostScript name.
struct PsFontRecord {
  std::int32_t id;
  std::int32_t flags;
  std::int32_t type;
  std::int32_t pointSize;
  std::int32_t orientation;
  std::int32_t bold;
  std::int32_t italic;
  char face[64];
  std::uint32_t pitchAndFamily;
  char metricFile[64];
  char typeface[64];  // the path of the font's PFB file
  char file[256];
  std::int32_t catalogIndex;
  char symbolSet[12];
  std::int32_t reserved;
  char psName[64];
};

// fontvault's macro record (288 bytes).
struct MacroRecord {
  std::int32_t id;
  std::int32_t flags;
  std::int32_t type;
  char name[17];
  char file[256];
  char reserved[3];
};
#pragma pack(pop)

static_assert(sizeof(FontRecord) == 452);
static_assert(offsetof(FontRecord, flags) == 4);
static_assert(offsetof(FontRecord, type) == 8);
static_assert(offsetof(FontRecord, pointSize) == 12);
static_assert(offsetof(FontRecord, orientation) == 16);
static_assert(offsetof(FontRecord, bold) == 20);
static_assert(offsetof(FontRecord, italic) == 24);
static_assert(offsetof(FontRecord, face) == 28);
static_assert(offsetof(FontRecord, pitchAndFamily) == 48);
static_assert(offsetof(FontRecord, metricFile) == 52);
static_assert(offsetof(FontRecord, typeface) == 116);
static_assert(offsetof(FontRecord, file) == 180);
static_assert(offsetof(FontRecord, catalogIndex) == 436);
static_assert(offsetof(FontRecord, symbolSet) == 440);

static_assert(sizeof(PsFontRecord) == 564);
static_assert(offsetof(PsFontRecord, face) == 28);
static_assert(offsetof(PsFontRecord, pitchAndFamily) == 92);
static_assert(offsetof(PsFontRecord, metricFile) == 96);
static_assert(offsetof(PsFontRecord, typeface) == 160);
static_assert(offsetof(PsFontRecord, file) == 224);
static_assert(offsetof(PsFontRecord, catalogIndex) == 480);
static_assert(offsetof(PsFontRecord, symbolSet) == 484);
static_assert(offsetof(PsFontRecord, reserved) == 496);
static_assert(offsetof(PsFontRecord, psName) == 500);

static_assert(sizeof(MacroRecord) == 288);
static_assert(offsetof(MacroRecord, flags) == 4);
static_assert(offsetof(MacroRecord, type) == 8);
static_assert(offsetof(MacroRecord, name) == 12);
static_assert(offsetof(MacroRecord, file) == 29);

}  // namespace pallux::installers
