// The eight spool slots of a device context, their temporary files, the page index of a
// spooled job and the copies that move stored output into the job.
//
// Slot files live in the temporary folder ("GeneralInformation"/"TempDir", else "C:\", then
// "temp\") and are named by the device context's address, the process id and a per-process job
// counter, so that no two contexts, jobs or processes share one. Each is created exclusively
// (never through a file or link already at that name) on its first write and deleted at the end
// of the document.
#pragma once

#include <string>

#include "graphics/output/output_state.h"

namespace pallux::render {

// Page index sections and keys.
inline constexpr char kPageOffsets[] = "Page Offsets";
inline constexpr char kPageTickets[] = "Page Tickets";
inline constexpr char kPageTabs[] = "Page Tabs";
inline constexpr char kDocTrailer[] = "DocTrailer";

// The temporary folder for a TempDir setting (empty: "C:\"), with its trailing backslash.
std::string SpoolTempFolder(const std::string& tempDir);

int SpoolStartJob(OutputDevice& dev);
// The broadcast send, then the slots closed and deleted; 0 when the send failed.
int SpoolEndJob(OutputDevice& dev);
// Clears every slot (slot 0 open) and names the slot files of this job.
void SpoolOpenJob(OutputDevice& dev);
// Frees the recipient table, closes and deletes every slot file.
void SpoolCloseJob(OutputDevice& dev);

// One write to a slot, counted in the slot; the write's success (a short write fails).
int SpoolSlotWrite(OutputDevice& dev, int slot, const void* bytes, DWORD length, DWORD* written);
// Ends the slot's writing and opens its file for reading; the open flag tells the result.
int SpoolSlotOpenRead(OutputDevice& dev, int slot);
// Closes the slot's file handle, whatever it is open for.
void SpoolSlotClose(OutputDevice& dev, int slot);
// The whole source slot file into the target slot; the source is closed afterwards.
int SpoolCopySlot(OutputDevice& dev, int target, int source);
// Bytes [start, end) of the slot's file into slot 0 (end 0: to the end of the file).
int SpoolCopyRange(OutputDevice& dev, DWORD start, DWORD end, int slot);
int SpoolCopyPageRange(OutputDevice& dev, DWORD start, DWORD end);

void PageIndexMarkPage(OutputDevice& dev);
void PageIndexMarkTicket(OutputDevice& dev);
void PageIndexMarkTrailer(OutputDevice& dev);
void PageIndexMarkTabStart(OutputDevice& dev, int tab);
void PageIndexMarkTabEnd(OutputDevice& dev, int tab, DWORD tail);

int SpoolReplayPage(OutputDevice& dev, int page, int lastPage, bool ticketSwitch);
int SpoolReplayPageSetup(OutputDevice& dev, int page, int lastPage);
int SpoolReplayPageBody(OutputDevice& dev, int page, int lastPage, DWORD tail);
int SpoolReplayTrailer(OutputDevice& dev);
int SpoolReplayTab(OutputDevice& dev, int tab, int page, int lastPage, DWORD offset);

int SpoolInsertDownloads(OutputDevice& dev);
int SpoolInsertOverlay(OutputDevice& dev);
int SpoolInsertPsProlog(OutputDevice& dev, int channel);
// The overlay's host macro file into the current channel's slot; 0 when the model name, the
// settings value, its third field or the file is missing.
int SpoolInsertHostMacro(OutputDevice& dev);
int SpoolCopyHostMacro(OutputDevice& dev);
// The third field of a host macro value: the first field ends at "," or " ", the next two at
// ","; false unless all three are there.
bool TakeThirdField(const std::string& value, std::string& field);
// A font file into the current channel's slot, as it is.
int SpoolInsertFontFile(OutputDevice& dev, const char* path);

void SpoolMarkCopiesOffset(OutputDevice& dev);
void SpoolSetBroadcast(OutputDevice& dev);
int SpoolSetRecipients(OutputDevice& dev, const void* data, int length);
inline int SpoolCheckReady(OutputDevice&) {
  return 1;
}

}  // namespace pallux::render
