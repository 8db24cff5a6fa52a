// The output side of the driver's device context: the 64 KB output buffer and its channels, the
// eight spool slots with their files, the ASCII85 carry and the broadcast state.
//
// The device context (PDEV, graphics/core/pdev.h) embeds one OutputState; it is plain data so
// that a zeroed context is a valid empty state. The writer, slot and broadcast functions reach
// the rest of the device context (its printer, settings and counters) through OutputDevice,
// which the device context implements.
#pragma once

#include <cstdint>
#include <string>

#include "platform/base/wintypes.h"

namespace pallux::render {

class PageIndex;

constexpr int kSlotCount = 8;
// Slot numbers; channel n writes slot n - 1.
constexpr int kSlotPrinter = 0;
constexpr int kSlotPages = 1;
constexpr int kSlotDownloads = 2;
constexpr int kSlotOverlay = 3;
constexpr int kSlotPageIndex = 4;
constexpr int kSlotJob = 5;
constexpr int kSlotTabs = 6;
constexpr int kSlotPsProlog = 7;

constexpr int kChannelPrinter = 1;
constexpr int kChannelPages = 2;

constexpr DWORD kOutputReserved = 12;
constexpr DWORD kOutputCapacity = 0x10000;
// One encoded piece: 2048 hex digits and their 20 newlines, or 399 ASCII85 groups.
constexpr int kEncodeScratchSize = 2200;

// How a slot's file handle is open.
constexpr DWORD kSlotModeNone = 0;
constexpr DWORD kSlotModeWrite = 1;
constexpr DWORD kSlotModeRead = 2;

struct SpoolSlot {
  char path[MAX_PATH];
  HANDLE file;
  DWORD created;  // this job made the file (it may be made afresh again)
  DWORD written;  // bytes written so far
  DWORD mode;     // kSlotMode*
  DWORD open;
  DWORD reserved;
};

struct Recipient {
  char connectionType[8];
  char address[260];
  DWORD port;
  DWORD copies;
  char queue[128];
};

struct OutputState {
  // Output buffer: kOutputReserved bytes, then kOutputCapacity data bytes.
  BYTE* buffer;
  DWORD fill;
  DWORD capacity;
  DWORD channel;
  DWORD savedChannel;
  SpoolSlot slots[kSlotCount];

  BYTE a85Carry[4];
  DWORD a85CarryCount;
  char scratch[kEncodeScratchSize];

  // Broadcast.
  DWORD copiesOffset;
  BOOL copiesMarked;
  BOOL broadcast;
  Recipient* recipients;  // null: no recipient table
  DWORD recipientCount;

  // The spooled job's page index in memory (page_index.h); null until the first mark.
  PageIndex* pageIndex;
};

// The job's fields for the PJL job attributes line, as the device context knows them.
struct JobAttrFields {
  std::string userName;      // AttrUserName
  std::string ownerName;     // owner name of escape 57
  std::string documentName;  // DocumentName
  DWORD jobIdMode = 0;
  bool snmpWatched = false;     // printer data "LogicalPrinter"/"SNMP" non-zero
  DWORD jobNumber = 0;          // spooler job number (0 unless used)
  bool accountingSlip = false;  // the model has the PJL accounting slip sheet feature
  std::string computerName;     // NetBIOS name, empty when unknown
  std::string account1;         // AttrAccount1
  std::string account2;         // AttrAccount2
};

// What the output code needs from the rest of the device context.
class OutputDevice {
 public:
  virtual ~OutputDevice() = default;

  virtual OutputState& Output() = 0;
  // The device context's address; slot file names start with it.
  virtual std::intptr_t ContextAddress() = 0;
  // Slot 0 of a normal job: the engine's write to the device context's printer.
  virtual BOOL WriteToPrinter(const void* data, DWORD size, DWORD* written) = 0;
  // "GeneralInformation"/"TempDir" of the user settings store; false when it (or the settings
  // library) is missing.
  virtual bool ReadTempDir(std::string& folder) = 0;
  // The sheet-page counter, the page index key.
  virtual LONG SheetPage() = 0;

  // Broadcast job: public copies, CopySplit and the document name.
  virtual DWORD Copies() = 0;
  virtual bool CopySplit() = 0;
  // Further recipients go through the spooler: the printer opened again by its name, a raw
  // document named DocumentName started, written, ended and the printer closed.
  virtual HANDLE OpenPrinterAgain() = 0;
  virtual bool StartRawDocument(HANDLE printer) = 0;
  virtual BOOL WriteRaw(HANDLE printer, const void* data, DWORD size, DWORD* written) = 0;
  virtual void EndRawDocument(HANDLE printer) = 0;
  virtual void ClosePrinterAgain(HANDLE printer) = 0;

  virtual JobAttrFields JobAttributes() = 0;

  // The host macro of the overlay: the model's "ModelName" ([General] of the printer
  // description), the overlay macro number (the first word of OverlayBlock) and a text of the
  // settings database. Without them no host macro is inserted.
  virtual std::string ModelName() { return {}; }
  virtual DWORD OverlayMacroNumber() { return 0; }
  virtual bool ReadSettingString(DWORD /*store*/, const std::string& /*section*/,
                                 const std::string& /*key*/, std::string& /*value*/) {
    return false;
  }
};

}  // namespace pallux::render
