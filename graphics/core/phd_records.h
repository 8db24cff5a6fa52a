// The records that the entries of the printer description file become inside a ModelDesc:
// one fixed-capacity table per section. Fields are kept in the order the file lists them; a
// table is read up to its count (the identifying field of every stored entry is non-zero, so
// readers that stop at the first empty entry see the same table).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace pallux::render {

// Width, height and margins of a paper in one output language (thousandths of an inch).
struct PaperBlock {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
};

// The four "group 6" values of a paper: staple positions and punch edges that it allows.
struct PaperFinishing {
  std::uint16_t stapleMask = 0xFFFF;
  std::uint8_t value2 = 255;
  std::uint16_t punchMask = 0xFFFF;
  std::uint8_t value4 = 255;
};

// Limits of a paper whose size the user sets ("VariableSize" entry of the paper's code).
struct UserSizeLimits {
  std::int32_t value0 = 0;
  std::int32_t value1 = 0;
  std::int16_t value2 = 0;
  std::int16_t value3 = 0;
  std::int32_t value4 = 0;
  std::int32_t value5 = 0;
  std::int32_t minWidth = 0;
  std::int32_t maxWidth = 0;
  std::int32_t value8 = 0;
  std::int32_t value9 = 0;
  std::int32_t minHeight = 0;
  std::int32_t maxHeight = 0;
  PaperFinishing wide;    // custom size wider than tall
  PaperFinishing narrow;  // custom size not wider than tall
  bool present = false;
};

struct PaperRecord {
  std::int16_t code = 0;
  std::int16_t secondaryCode = 0;
  char name[32] = {};
  PaperBlock ps;
  PaperBlock pcl5;
  PaperBlock pclxl;
  PaperFinishing finishing;
  std::int16_t group7 = 0;
  std::int16_t group8 = 0;
  std::int16_t customSize = 0;  // non-zero: the user sets the size
  UserSizeLimits userSize;
  std::int32_t group10a = -2;
  std::int32_t group10b = -2;
  std::int16_t group11 = -1;
  std::uint8_t feedEdge = 0;
  char text15[10] = {};
};

struct TrayRecord {
  std::int16_t number = 0;
  char name[24] = {};
  std::int16_t value1 = -1;
  std::int16_t value2 = -1;
  std::int16_t selection[3] = {0, 0, 0};  // PostScript, PCL5, PCL XL
  std::int16_t value3 = -1;
  std::int16_t fixed = -1;
  char text[19] = {};
  std::int32_t enabled = 1;
  std::int16_t value6 = -2;
  std::int32_t value7 = 1;
};

// Capability bits of an output bin.
constexpr std::uint32_t kBinCap2 = 0x2;
constexpr std::uint32_t kBinCap4 = 0x4;
constexpr std::uint32_t kBinCap10 = 0x10;
constexpr std::uint32_t kBinCap20 = 0x20;
constexpr std::uint32_t kBinCapFold = 0x2000;
constexpr std::uint32_t kBinCapPunch = 0x4000;

struct BinRecord {
  std::int16_t number = 0;
  std::int16_t value = 0;
  char name[32] = {};
  char text[23] = {};
  std::uint32_t caps = 0;
  std::int16_t group4[3] = {0, -1, -1};
  std::int32_t value6 = 0;
};

struct MediaTypeRecord {
  std::int16_t code = 0;
  char name[30] = {};
  std::int32_t value1 = -2;
  std::int32_t value2 = -2;
  std::int32_t value3 = 0xFFFF;
  char name2[30] = {};
  char text[24] = {};
  std::int16_t value6 = -1;
};

struct MediaColorRecord {
  std::int16_t code = 0;
  char name[30] = {};
  std::int32_t value1 = -2;
  std::int32_t value2 = -2;
  std::int32_t value3 = 0xFFFF;
  char name2[30] = {};
  char text[22] = {};
};

struct ResolutionEntry {
  std::int16_t number = 0;
  std::int16_t xdpi = 0;
  std::int16_t ydpi = 0;
};

template <std::size_t NameChars>
struct FinishingRecord {
  std::int16_t number = 0;
  std::int16_t value1 = 0;
  std::int16_t value2 = 0;
  char name[NameChars] = {};
};
using FoldRecord = FinishingRecord<11>;
using PunchRecord = FinishingRecord<8>;
using TrimRecord = FinishingRecord<5>;

struct StaplerRecord {
  std::int16_t number = 0;
  std::int16_t value1 = 0;
  std::int16_t value2 = 0;
};

struct StapleLocationRecord {
  std::int16_t values[5] = {};
};

// Language masks of a resident font.
constexpr std::uint16_t kFontLangPs = 0x0103;
constexpr std::uint16_t kFontLangPcl = 0x408C;

struct PhdFontRecord {
  char face[32] = {};
  char style[32] = {};
  char file[13] = {};
  std::int32_t id = 0;
  std::uint16_t languages = 0;
};

struct CartridgeRecord {
  std::int16_t id = 0;
  char name[20] = {};
  std::int16_t value = 0;
};

constexpr std::size_t kOptionValues = 10;

struct OptionRecord {
  std::int32_t id = 0;
  std::int32_t kind = 0;
  char name[32] = {};
  std::int32_t value4 = 0;
  std::int32_t current = 0;  // non-zero: fitted
  std::int32_t values[kOptionValues] = {};
  std::int32_t valueCount = 0;
};

constexpr std::size_t kActionCount = 7;

struct ConstraintRule {
  std::int32_t kindA = 0;
  std::int32_t valueA = 0;
  std::int32_t kindB = 0;
  std::int32_t valueB = 0;
  std::int32_t kindC = -1;  // -1: a rule of two parts
  std::int32_t valueC = -1;
  std::int32_t actions[kActionCount] = {};
};

struct RangeItem {
  std::int32_t single = 0;
  std::int32_t from = 0;
  std::int32_t to = 0;
};
constexpr std::size_t kRangeItems = 6;
using RangeList = std::array<RangeItem, kRangeItems>;

struct RangeRule {
  std::int32_t kindA = 0;
  std::int32_t valueA = 0;
  std::int32_t kindB = -1;
  std::int32_t valueB = -1;
  RangeList list1 = {};
  RangeList list2 = {};
  std::int32_t actions[kActionCount] = {};
};

struct TabInfoRecord {
  std::int32_t id = 0;
  char name[30] = {};
  std::int32_t values[6] = {};
};

struct HiddenControlRecord {
  std::int32_t number = 0;
  std::int32_t control1 = 0;
  std::int32_t control2 = 0;
};

struct MemoryEntry {
  std::int32_t megabytes = 0;
  std::uint32_t size1 = 0;
  std::uint32_t size2 = 0;
};

// A table of fixed capacity filled from the front.
template <typename T, std::size_t N>
struct Table {
  std::array<T, N> items{};
  std::size_t count = 0;

  static constexpr std::size_t capacity() { return N; }
  bool full() const { return count >= N; }
  void clear() {
    items = {};
    count = 0;
  }
  bool push(const T& item) {
    if (full()) return false;
    items[count++] = item;
    return true;
  }
  const T* begin() const { return items.data(); }
  const T* end() const { return items.data() + count; }
  T* begin() { return items.data(); }
  T* end() { return items.data() + count; }
  const T& operator[](std::size_t i) const { return items[i]; }
  T& operator[](std::size_t i) { return items[i]; }
};

}  // namespace pallux::render
