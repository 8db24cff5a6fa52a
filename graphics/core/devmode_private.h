// The driver's private part of the device settings: 17792 bytes behind the 220-byte public
// part, little-endian, offsets counted from the start of the private part. The driver's user
// interface and the tab-sheet application write into it, so every offset is fixed. Fields
// marked reserved belong to the user interface and are carried unchanged.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "platform/base/devmode.h"

namespace pallux::render {

// Lays a fixed binary record over C++ structs, so that code can read and write its fields by name
// while the bytes stay where other programs expect them. PaperRange and ExtraSheet are the element
// types of two arrays inside DevmodePrivate, and DevmodeFull puts that block directly behind the
// public DEVMODEW. Packing removes compiler padding, and the static asserts stop the build when a
// size or a checked offset moves. The numbers are stored in native byte order with no swapping
// anywhere, which is why a little-endian target is demanded first. The constants at the end are
// values to set in or compare with the fields.
static_assert(std::endian::native == std::endian::little, "the device settings are little-endian");

#pragma pack(push, 1)

// One entry of the per-page paper ranges (used when the default source is 500).
struct PaperRange {
  std::uint16_t firstPage;  // 1-based physical page
  std::uint16_t lastPage;   // 0xFFFF: to the end
  // The offset of 256 keeps tray numbers apart from the automatic code: tray 2 is stored as 258,
  // and tray 15 as 271, not 15.
  std::int16_t tray;        // 15 automatic or 256 + tray number
  // Signed so that -1 can mean unused. In range mode 2 subtract 256 to get the media type: a
  // stored 260 is type 4.
  std::int16_t value1;      // -1 unused; media type + 256 with range mode 2
  std::int16_t value2;      // -1 unused; media colour + 256 with range mode 2
  std::int16_t value3;
  std::uint32_t duplex;
  std::int16_t staple;
  std::uint8_t reserved18[2];
  // Four 32-bit values at offsets 20 to 35 fill the entry to its end, so an extra field here would
  // change the size of the entry.
  std::int32_t shift[4];
};
// An entry that grew by one byte would move everything behind the array by 401 bytes.
static_assert(sizeof(PaperRange) == 36);
static_assert(offsetof(PaperRange, tray) == 4);
static_assert(offsetof(PaperRange, duplex) == 12);
static_assert(offsetof(PaperRange, staple) == 16);
static_assert(offsetof(PaperRange, shift) == 20);

// Banner, slip sheet, front cover, back cover, transparency interleave.
struct ExtraSheet {
  // A 32-bit word rather than bool, whose size is left to the compiler.
  std::uint32_t enabled;
  std::uint16_t tray;  // 15 automatic
  std::uint8_t reserved6[2];
  std::uint32_t printed;
};
static_assert(sizeof(ExtraSheet) == 12);

// 401 entries of 36 bytes take 14436 bytes, from offset 72 up to 14508. The count is part of the
// layout and cannot be changed on its own.
constexpr std::size_t kPaperRangeCount = 401;
constexpr std::size_t kExtraSheetCount = 5;
constexpr std::size_t kMediaColorNameCount = 100;

// The number in a reserved or text field's name is its own offset within its struct. To give a
// reserved area a meaning, split it so that the sizes still add up; inserting a field shifts all
// that follow.
struct DevmodePrivate {
  // It stands at offset 0, so a reader can test the version before relying on any later offset.
  std::uint32_t PrivVersion;
  std::uint16_t PrivStamp;
  std::uint16_t MediaColorCode;
  std::uint16_t MediaTypeCopy;
  std::uint8_t reserved10[2];
  std::uint32_t PaperVariant;
  std::uint32_t PaperFeedEdge;
  std::uint16_t DuplexBinding;
  // Of the accepted counts, 12 gives a grid of 3 by 4 and 8 one of 2 by 4, the closest divisor
  // pairs.
  std::uint16_t NupCount;
  std::uint32_t NupFrames;
  std::uint32_t reserved28;
  std::uint16_t BookletMode;
  std::uint8_t reserved34[2];
  std::uint32_t reserved36;
  std::uint32_t CollateFlag;
  std::uint32_t PageOrder;
  std::uint32_t PjlRotation;
  std::int32_t UserPaperIndex;
  std::uint32_t UserPaperUnit;
  std::int32_t UserPaperWidth;
  std::int32_t UserPaperHeight;
  std::uint32_t UserPaperPortrait;
  PaperRange PaperRanges[kPaperRangeCount];
  std::uint32_t PaperRangeMode;
  std::uint32_t DuplexRanges;
  std::uint32_t NoRangeStaple;
  std::uint16_t reserved14520;
  std::uint16_t MeasureUnit;
  std::uint32_t JobIdMode;
  std::uint16_t OutputMode;
  // Four texts of 32 bytes run from 14530 to 14658. Each holds at most 31 characters when its
  // terminator is to stay inside the field.
  char AttrUserName[32];
  char AttrText2[32];
  char AttrAccount1[32];
  char AttrAccount2[32];
  std::uint8_t reserved14658[2];
  std::uint32_t PjlPageRangeOn;
  std::uint16_t PjlFirstPage;
  std::uint16_t PjlLastPage;
  std::uint8_t OverlayBlock[40];
  std::uint32_t OverlayCallMode;
  std::uint32_t CopySplit;
  std::uint8_t reserved14716[80];
  std::uint32_t reserved14796;
  std::uint8_t reserved14800[4];
  std::uint32_t ImportEnabled;
  // Indexed in the order given at ExtraSheet, from 0 for the banner to 4 for the transparency
  // interleave. The front cover, index 2, therefore starts at 14808 + 2 * 12 = 14832.
  ExtraSheet ExtraSheets[kExtraSheetCount];
  std::uint32_t ChapterMode;
  char text14872[32];
  std::uint32_t JobNameExtra;
  std::uint16_t StaplePosition;
  std::uint16_t OutputBin;
  std::uint16_t TrimOn;
  std::uint16_t FoldCode;
  std::uint16_t PunchCode;
  std::uint8_t reserved14918[2];
  std::uint8_t OverlayOn;
  std::uint8_t reserved14921[159];
  std::uint32_t OverlayHidden;
  std::uint32_t OverlayFirstPageOnly;
  std::uint16_t TrueTypeOption;
  std::uint16_t TrueTypeOutline;
  std::uint32_t TransferFloor;
  std::uint32_t NegativePrint;
  std::uint32_t MirrorImage;
  std::uint16_t nMarginType;
  std::uint8_t reserved15106[2];
  std::uint32_t PrinterScreen;
  std::uint16_t ScreenFrequency;
  // Stored unsigned, so a negative angle shows only when the 16 bits are read as signed: 0xFFFF is
  // 65535 here and -1 as int16_t.
  std::uint16_t ScreenAngle;
  std::uint32_t GammaFromPrinterData;
  std::uint16_t RasterMode;
  std::uint16_t PdlWord;
  std::uint32_t JobFlags;
  std::uint16_t ImageMode;
  std::uint8_t reserved15130[2];
  std::uint32_t NoDownloadReplay;
  std::uint32_t DownloadLimit;
  std::uint16_t JobTimeout;
  std::uint16_t WaitTimeout;
  std::uint8_t BindFlags;
  std::uint8_t reserved15145[3];
  char text15148[128];
  char DocumentName[128];
  // 260 units of two bytes, 520 in all. char16_t keeps that width where wchar_t has four bytes.
  char16_t PrinterName[260];
  char AppPath[260];
  std::uint32_t AppVersion;
  std::uint16_t CopiesCopy;
  // Name i starts at 16190 + 16 * i, so the last one, index 99, occupies 17774 to 17789.
  char MediaColorNames[kMediaColorNameCount][16];
  std::uint8_t reserved17790[2];
};

#pragma pack(pop)

// Written as a number rather than taken from sizeof, so that the assert below compares the struct
// with an independent value.
constexpr std::size_t kDevmodePrivateSize = 17792;
static_assert(sizeof(DevmodePrivate) == kDevmodePrivateSize);
// The total size alone would not notice two equal-sized neighbours changing places, such as
// DuplexBinding and NupCount; the offset checks do.
static_assert(offsetof(DevmodePrivate, PrivVersion) == 0);
static_assert(offsetof(DevmodePrivate, PrivStamp) == 4);
static_assert(offsetof(DevmodePrivate, MediaColorCode) == 6);
static_assert(offsetof(DevmodePrivate, MediaTypeCopy) == 8);
static_assert(offsetof(DevmodePrivate, PaperVariant) == 12);
static_assert(offsetof(DevmodePrivate, PaperFeedEdge) == 16);
static_assert(offsetof(DevmodePrivate, DuplexBinding) == 20);
static_assert(offsetof(DevmodePrivate, NupCount) == 22);
static_assert(offsetof(DevmodePrivate, NupFrames) == 24);
static_assert(offsetof(DevmodePrivate, reserved28) == 28);
static_assert(offsetof(DevmodePrivate, BookletMode) == 32);
static_assert(offsetof(DevmodePrivate, reserved36) == 36);
static_assert(offsetof(DevmodePrivate, CollateFlag) == 40);
static_assert(offsetof(DevmodePrivate, PageOrder) == 44);
static_assert(offsetof(DevmodePrivate, PjlRotation) == 48);
static_assert(offsetof(DevmodePrivate, UserPaperIndex) == 52);
static_assert(offsetof(DevmodePrivate, UserPaperUnit) == 56);
static_assert(offsetof(DevmodePrivate, UserPaperWidth) == 60);
static_assert(offsetof(DevmodePrivate, UserPaperHeight) == 64);
static_assert(offsetof(DevmodePrivate, UserPaperPortrait) == 68);
static_assert(offsetof(DevmodePrivate, PaperRanges) == 72);
static_assert(offsetof(DevmodePrivate, PaperRangeMode) == 14508);
static_assert(offsetof(DevmodePrivate, DuplexRanges) == 14512);
static_assert(offsetof(DevmodePrivate, NoRangeStaple) == 14516);
static_assert(offsetof(DevmodePrivate, reserved14520) == 14520);
static_assert(offsetof(DevmodePrivate, MeasureUnit) == 14522);
static_assert(offsetof(DevmodePrivate, JobIdMode) == 14524);
static_assert(offsetof(DevmodePrivate, OutputMode) == 14528);
static_assert(offsetof(DevmodePrivate, AttrUserName) == 14530);
static_assert(offsetof(DevmodePrivate, AttrText2) == 14562);
static_assert(offsetof(DevmodePrivate, AttrAccount1) == 14594);
static_assert(offsetof(DevmodePrivate, AttrAccount2) == 14626);
static_assert(offsetof(DevmodePrivate, PjlPageRangeOn) == 14660);
static_assert(offsetof(DevmodePrivate, PjlFirstPage) == 14664);
static_assert(offsetof(DevmodePrivate, PjlLastPage) == 14666);
static_assert(offsetof(DevmodePrivate, OverlayBlock) == 14668);
static_assert(offsetof(DevmodePrivate, OverlayCallMode) == 14708);
static_assert(offsetof(DevmodePrivate, CopySplit) == 14712);
static_assert(offsetof(DevmodePrivate, reserved14796) == 14796);
static_assert(offsetof(DevmodePrivate, ImportEnabled) == 14804);
static_assert(offsetof(DevmodePrivate, ExtraSheets) == 14808);
static_assert(offsetof(DevmodePrivate, ChapterMode) == 14868);
static_assert(offsetof(DevmodePrivate, text14872) == 14872);
static_assert(offsetof(DevmodePrivate, JobNameExtra) == 14904);
static_assert(offsetof(DevmodePrivate, StaplePosition) == 14908);
static_assert(offsetof(DevmodePrivate, OutputBin) == 14910);
static_assert(offsetof(DevmodePrivate, TrimOn) == 14912);
static_assert(offsetof(DevmodePrivate, FoldCode) == 14914);
static_assert(offsetof(DevmodePrivate, PunchCode) == 14916);
static_assert(offsetof(DevmodePrivate, OverlayOn) == 14920);
static_assert(offsetof(DevmodePrivate, reserved14921) == 14921);
static_assert(offsetof(DevmodePrivate, OverlayHidden) == 15080);
static_assert(offsetof(DevmodePrivate, OverlayFirstPageOnly) == 15084);
static_assert(offsetof(DevmodePrivate, TrueTypeOption) == 15088);
static_assert(offsetof(DevmodePrivate, TrueTypeOutline) == 15090);
static_assert(offsetof(DevmodePrivate, TransferFloor) == 15092);
static_assert(offsetof(DevmodePrivate, NegativePrint) == 15096);
static_assert(offsetof(DevmodePrivate, MirrorImage) == 15100);
static_assert(offsetof(DevmodePrivate, nMarginType) == 15104);
static_assert(offsetof(DevmodePrivate, PrinterScreen) == 15108);
static_assert(offsetof(DevmodePrivate, ScreenFrequency) == 15112);
static_assert(offsetof(DevmodePrivate, ScreenAngle) == 15114);
static_assert(offsetof(DevmodePrivate, GammaFromPrinterData) == 15116);
static_assert(offsetof(DevmodePrivate, RasterMode) == 15120);
static_assert(offsetof(DevmodePrivate, PdlWord) == 15122);
static_assert(offsetof(DevmodePrivate, JobFlags) == 15124);
static_assert(offsetof(DevmodePrivate, ImageMode) == 15128);
static_assert(offsetof(DevmodePrivate, NoDownloadReplay) == 15132);
static_assert(offsetof(DevmodePrivate, DownloadLimit) == 15136);
static_assert(offsetof(DevmodePrivate, JobTimeout) == 15140);
static_assert(offsetof(DevmodePrivate, WaitTimeout) == 15142);
static_assert(offsetof(DevmodePrivate, BindFlags) == 15144);
static_assert(offsetof(DevmodePrivate, text15148) == 15148);
static_assert(offsetof(DevmodePrivate, DocumentName) == 15276);
static_assert(offsetof(DevmodePrivate, PrinterName) == 15404);
static_assert(offsetof(DevmodePrivate, AppPath) == 15924);
static_assert(offsetof(DevmodePrivate, AppVersion) == 16184);
static_assert(offsetof(DevmodePrivate, CopiesCopy) == 16188);
static_assert(offsetof(DevmodePrivate, MediaColorNames) == 16190);

#pragma pack(push, 1)
// The whole record as the spooler keeps it and the engine hands it over.
struct DevmodeFull {
  // The public part must be exactly 220 bytes, so a DEVMODEW of another size fails the asserts
  // below.
  DEVMODEW pub;
  DevmodePrivate priv;
};
#pragma pack(pop)
static_assert(sizeof(DevmodeFull) == 220 + kDevmodePrivateSize);
// An offset in the whole record is 220 plus the private one: NupCount, at 22, is found at byte
// 242.
static_assert(offsetof(DevmodeFull, priv) == 220);

constexpr std::uint32_t kPrivVersion = 3;
constexpr std::uint16_t kPrivStamp = 12345;
constexpr std::uint8_t kBindToPrinter = 0x40;
// A single bit above the low byte, so it needs a field wider than 8 bits and is tested with a
// mask, not by equality.
constexpr std::uint32_t kJobFlagNoJournal = 0x100;
constexpr std::uint16_t kOutputModeNormal = 1;
// Sent without any PJL around the job.
constexpr std::uint16_t kOutputModeNoPjl = 5;
constexpr std::uint16_t kOutputModeBroadcast = 6;
// 65535 held in 32 bits. It is not the same as -1 converted to uint32_t, which is 0xFFFFFFFF and
// would not compare equal.
constexpr std::uint32_t kNoPaperVariant = 0xFFFF;

}  // namespace pallux::render
