/*
 * Routes a job's output into spool files and plays it back to the printer. SpoolOpenJob names the
 * files, SpoolSlotWrite creates each at its first write, and SpoolCloseJob deletes those the job
 * made. While pages are spooled, the mark functions record the current file lengths in the page
 * index; the replay functions later turn these offsets into byte ranges and copy them to slot 0. A
 * slot is open either for writing or for reading, and writing after a read or a close starts its
 * file afresh, so a slot must be filled completely before it is replayed.
 */
#include "graphics/output/slots.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "graphics/output/broadcast.h"
#include "graphics/output/convert.h"
#include "graphics/output/format.h"
#include "graphics/output/page_index.h"
#include "graphics/output/writer.h"
#include "platform/base/kernel_object.h"
#include "platform/fs/directory.h"
#include "platform/fs/file.h"
#include "platform/fs/fileops.h"
#include "platform/fs/profile.h"
#include "settings/cfgstore.h"

namespace pallux::render {

namespace {

constexpr DWORD kCopyPiece = 4096;
// Indexed by slot number, so the order must follow the kSlot constants. Slot 0 is the printer and
// has no file.
constexpr const char* kSlotExtensions[kSlotCount] = {"",    "pgs", "dwl", "wtm",
                                                     "pgo", "job", "tab", "psp"};

// Jobs started by this process; with the process id it keeps slot file names apart across jobs
// and processes even when a context's address is reused.
std::atomic<unsigned> jobCounter{0};

bool validSlot(int slot) {
  return slot >= 0 && slot < kSlotCount;
}

SpoolSlot& slotOf(OutputDevice& dev, int slot) {
  // Does not check the number; one that comes from outside must pass validSlot first.
  return dev.Output().slots[slot];
}

void closeHandle(SpoolSlot& s) {
  // A zeroed slot holds null and a failed open gives INVALID_HANDLE_VALUE, so neither is closed.
  // The open flag is left to the caller.
  if (s.file != nullptr && s.file != INVALID_HANDLE_VALUE) CloseHandle(s.file);
  s.file = nullptr;
  s.mode = kSlotModeNone;
}

// Makes the slot's file afresh for writing. A file this job made before is removed first; any
// other file or link at the name is left alone and the write fails.
bool createSlotFile(SpoolSlot& s) {
  if (s.path[0] == '\0') return false;
  closeHandle(s);
  if (s.created) DeleteFileA(s.path);
  // Cleared before the new attempt: if creation fails because another file has the name,
  // SpoolCloseJob must not delete that file.
  s.created = 0;
  s.written = 0;
  // CREATE_NEW makes the call fail when the name exists, and share mode 0 lets nobody else open
  // the file while it is written.
  HANDLE file = CreateFileA(s.path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_TEMPORARY, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    s.open = 0;
    return false;
  }
  s.file = file;
  s.mode = kSlotModeWrite;
  s.open = 1;
  s.created = 1;
  return true;
}

bool writeFileAll(HANDLE file, const void* bytes, DWORD length, DWORD* written) {
  DWORD n = 0;
  const BOOL ok = WriteFile(file, bytes, length, &n, nullptr);
  if (written != nullptr) *written = n;
  // A short write counts as failure, but the bytes that did go out are still reported, so the slot
  // counters match the file.
  return ok && n == length;
}

// Page index value; false when the key is missing.
bool readIndex(OutputDevice& dev, const char* section, const char* key, DWORD& value) {
  SpoolSlot& index = slotOf(dev, kSlotPageIndex);
  if (index.path[0] == '\0') return false;
  const bool found = PageIndexGet(dev.Output(), index.path, section, key, value);
  // The read may just have written the index file. The slot takes over that fact here, because
  // SpoolCloseJob decides by the created flag what to delete.
  if (dev.Output().pageIndex != nullptr && PageIndexMade(dev.Output())) index.created = 1;
  return found;
}

// Marks go to the index in memory; the file follows before it is read.
void writeIndex(OutputDevice& dev, const char* section, const char* key, DWORD value) {
  SpoolSlot& index = slotOf(dev, kSlotPageIndex);
  // Without a path, before a job is opened, the mark is dropped.
  if (index.path[0] == '\0') return;
  PageIndexSet(dev.Output(), index.path, section, key, value);
}

// The index file brought up to date with the marks.
void writeIndexFile(OutputDevice& dev) {
  SpoolSlot& index = slotOf(dev, kSlotPageIndex);
  PageIndexWrite(dev.Output());
  if (PageIndexMade(dev.Output())) index.created = 1;
}

void pageKey(char* key, std::size_t room, int page) {
  FmtStringN(key, room, "%d", page);
}

// The end of page n in the pages file: the trailer for the last page, else the next page's
// offset; false when that key is missing.
bool pageEnd(OutputDevice& dev, int page, int lastPage, DWORD& end) {
  // With pages 1 to 3, page 2 ends at the offset stored under "3", and page 3 ends where the
  // trailer begins.
  if (page == lastPage) return readIndex(dev, kPageOffsets, kDocTrailer, end);
  char key[16];
  pageKey(key, sizeof key, page + 1);
  return readIndex(dev, kPageOffsets, key, end);
}

// Where page n's content begins: its ticket, or its start when it has no separate set-up.
bool pageContentStart(OutputDevice& dev, int page, DWORD& start) {
  char key[16];
  pageKey(key, sizeof key, page);
  DWORD offset = 0;
  DWORD ticket = 0;
  // Both keys must exist. With offset 100 and ticket 160 the content starts at 160; a ticket of 0
  // means no separate set-up, and it starts at 100.
  if (!readIndex(dev, kPageOffsets, key, offset) || !readIndex(dev, kPageTickets, key, ticket))
    return false;
  start = ticket != 0 ? ticket : offset;
  return true;
}

// Copies an open-for-reading slot from its current position up to the byte count (0: to the
// end) into the target slot.
int copyOpenSlot(OutputDevice& dev, SpoolSlot& source, DWORD count, int target) {
  BYTE buffer[kCopyPiece];
  DWORD left = count;
  for (;;) {
    // A count of 10000 is read as 4096, 4096 and 1808 bytes, after which want is 0 and the loop
    // ends.
    const DWORD want = count == 0 ? kCopyPiece : std::min(kCopyPiece, left);
    if (want == 0) break;
    DWORD got = 0;
    if (!ReadFile(source.file, buffer, want, &got, nullptr)) return 0;
    // Reaching the end of the file before the count is used up still counts as success.
    if (got == 0) break;
    DWORD written = 0;
    if (!SpoolSlotWrite(dev, target, buffer, got, &written)) return 0;
    if (count != 0) left -= got;
  }
  return 1;
}

}  // namespace

std::string SpoolTempFolder(const std::string& tempDir) {
  // "D:\spool" becomes "D:\spool\temp\", and an empty setting gives "C:\temp\".
  std::string folder = tempDir.empty() ? std::string("C:\\") : tempDir;
  if (folder.back() != '\\') folder += '\\';
  folder += "temp\\";
  return folder;
}

void SpoolOpenJob(OutputDevice& dev) {
  OutputState& out = dev.Output();
  // Memory and handles of an earlier job are released here, but its files are not deleted; that is
  // the work of SpoolCloseJob, which must come first. The handles are closed before the slots are
  // zeroed, as zeroing would lose them.
  PageIndexFree(out);
  for (SpoolSlot& s : out.slots) {
    closeHandle(s);
    std::memset(&s, 0, sizeof s);
  }
  out.slots[kSlotPrinter].open = 1;
  out.copiesOffset = 0;
  out.copiesMarked = FALSE;

  std::string tempDir;
  if (!dev.ReadTempDir(tempDir)) tempDir.clear();
  const std::string folder = SpoolTempFolder(tempDir);
  // A folder that cannot be made only makes the first slot write fail.
  CreateDirectoryA(folder.c_str(), nullptr);

  char name[96];
  // The context address goes in as text because the formatter's number directives take 32 bits.
  // The counter is read and raised in one atomic step, so two jobs starting at once get different
  // names, such as "4096_321_1" and "4096_321_2".
  FmtStringN(name, sizeof name, "%s_%u_%u", std::to_string(dev.ContextAddress()).c_str(),
             static_cast<unsigned>(::getpid()), jobCounter.fetch_add(1) + 1);
  // Only the paths are set; no file exists until something is written to its slot.
  for (int slot = 1; slot < kSlotCount; ++slot) {
    const std::string path = folder + name + "." + kSlotExtensions[slot];
    StrCopyN(out.slots[slot].path, path.c_str(), MAX_PATH);
  }
}

void SpoolCloseJob(OutputDevice& dev) {
  OutputState& out = dev.Output();
  SpoolFreeRecipients(out);
  // Drops the marks in memory without writing them. Whether the index file has to be deleted is
  // already known from its slot's created flag.
  PageIndexFree(out);
  for (SpoolSlot& s : out.slots) {
    // The handle is closed before the file is deleted. Files the job only read, or failed to
    // create, have created at 0 and stay.
    closeHandle(s);
    s.open = 0;
    if (s.path[0] != '\0' && s.created) DeleteFileA(s.path);
    s.created = 0;
  }
}

int SpoolStartJob(OutputDevice& dev) {
  SpoolOpenJob(dev);
  return 1;
}

int SpoolEndJob(OutputDevice& dev) {
  // Must run before SpoolCloseJob, which frees the recipients and deletes the job file.
  const int sent = SpoolBroadcastJob(dev);
  SpoolCloseJob(dev);
  return sent;
}

int SpoolSlotWrite(OutputDevice& dev, int slot, const void* bytes, DWORD length, DWORD* written) {
  if (written != nullptr) *written = 0;
  // A null pointer is accepted with length 0, which can still create an empty slot file.
  if (!validSlot(slot) || (bytes == nullptr && length != 0)) return 0;
  OutputState& out = dev.Output();
  if (slot == kSlotPrinter) {
    if (!out.broadcast) {
      DWORD n = 0;
      const BOOL ok = dev.WriteToPrinter(bytes, length, &n);
      if (written != nullptr) *written = n;
      // Counts the bytes accepted even when the call fails.
      out.slots[kSlotPrinter].written += n;
      return ok ? 1 : 0;
    }
    // A broadcast job collects everything for the printer in the job file.
    SpoolSlot& job = out.slots[kSlotJob];
    // A job file that was closed or opened for reading is not continued: its content is removed
    // and its count restarts at 0.
    if (job.mode != kSlotModeWrite && !createSlotFile(job)) return 0;
    DWORD n = 0;
    const bool ok = writeFileAll(job.file, bytes, length, &n);
    job.written += n;
    out.slots[kSlotPrinter].written += n;
    if (written != nullptr) *written = n;
    return ok ? 1 : 0;
  }
  // The index file is written by the page index itself, and the job file is filled through slot 0
  // of a broadcast job, so direct writes to either are refused.
  if (slot == kSlotPageIndex || slot == kSlotJob) return 0;
  SpoolSlot& s = out.slots[slot];
  if (s.mode != kSlotModeWrite && !createSlotFile(s)) return 0;
  DWORD n = 0;
  const bool ok = writeFileAll(s.file, bytes, length, &n);
  s.written += n;
  if (written != nullptr) *written = n;
  return ok ? 1 : 0;
}

void SpoolSlotClose(OutputDevice& dev, int slot) {
  if (!validSlot(slot) || slot == kSlotPrinter) return;
  SpoolSlot& s = slotOf(dev, slot);
  // The path, created flag and byte count stay, so the file can be opened for reading and is still
  // deleted at the end of the job.
  closeHandle(s);
  s.open = 0;
}

int SpoolSlotOpenRead(OutputDevice& dev, int slot) {
  if (!validSlot(slot) || slot == kSlotPrinter) return 0;
  SpoolSlot& s = slotOf(dev, slot);
  // Ends any writing first: the write handle allows no sharing, and the next write to this slot
  // will start a new file.
  closeHandle(s);
  s.open = 0;
  if (s.path[0] == '\0') return 0;
  HANDLE file = CreateFileA(s.path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  s.file = file;
  s.mode = kSlotModeRead;
  s.open = 1;
  return 1;
}

int SpoolCopySlot(OutputDevice& dev, int target, int source) {
  if (!validSlot(target) || !validSlot(source) || source == kSlotPrinter) return 0;
  // Fails when nothing was ever written to the source, as its file then does not exist.
  if (!SpoolSlotOpenRead(dev, source)) return 0;
  const int ok = copyOpenSlot(dev, slotOf(dev, source), 0, target);
  SpoolSlotClose(dev, source);
  return ok;
}

int SpoolCopyRange(OutputDevice& dev, DWORD start, DWORD end, int slot) {
  if (!validSlot(slot) || slot == kSlotPrinter) return 0;
  // An end of 0 means up to the end of the file and is let through; any other end at or before the
  // start is an empty range and succeeds without output.
  if (end != 0 && end <= start) return 1;
  // A replay copies range after range of one file: it stays open for reading between them (a
  // later write makes the file afresh, as after any read).
  SpoolSlot& s = slotOf(dev, slot);
  if (s.mode != kSlotModeRead && !SpoolSlotOpenRead(dev, slot)) return 0;
  // The position is set on each call, since the file may still stand where the last range ended.
  // Start 100 and end 350 copy 250 bytes.
  const int ok = SetFilePointer(s.file, static_cast<LONG>(start), nullptr, FILE_BEGIN) ==
                         INVALID_SET_FILE_POINTER
                     ? 0
                     : copyOpenSlot(dev, s, end == 0 ? 0 : end - start, kSlotPrinter);
  // After a failure the slot is closed, so the next range opens the file again from a known state.
  if (!ok) SpoolSlotClose(dev, slot);
  return ok;
}

int SpoolCopyPageRange(OutputDevice& dev, DWORD start, DWORD end) {
  return SpoolCopyRange(dev, start, end, kSlotPages);
}

void PageIndexMarkPage(OutputDevice& dev) {
  // The byte count covers what has reached the file, so buffered output is flushed first;
  // otherwise the offset would be too small. The count is then the position of the next byte,
  // where the page begins.
  SpoolFlush(dev);
  char key[16];
  pageKey(key, sizeof key, dev.SheetPage());
  writeIndex(dev, kPageOffsets, key, slotOf(dev, kSlotPages).written);
}

void PageIndexMarkTicket(OutputDevice& dev) {
  SpoolFlush(dev);
  char key[16];
  pageKey(key, sizeof key, dev.SheetPage());
  // Set after the page mark, this splits the page in two: its set-up runs from the page offset to
  // here, its content from here on.
  writeIndex(dev, kPageTickets, key, slotOf(dev, kSlotPages).written);
}

void PageIndexMarkTrailer(OutputDevice& dev) {
  SpoolFlush(dev);
  writeIndex(dev, kPageOffsets, kDocTrailer, slotOf(dev, kSlotPages).written);
  // The pages are all spooled: the index file gets its content.
  writeIndexFile(dev);
}

void PageIndexMarkTabStart(OutputDevice& dev, int tab) {
  SpoolFlush(dev);
  char key[24];
  // The digits come first: tab 3 gives "3start".
  FmtStringN(key, sizeof key, "%dstart", tab);
  writeIndex(dev, kPageTabs, key, slotOf(dev, kSlotTabs).written);
}

void PageIndexMarkTabEnd(OutputDevice& dev, int tab, DWORD tail) {
  // The tail (the page end just written) may still be buffered: count it in the file first.
  SpoolFlush(dev);
  char key[24];
  FmtStringN(key, sizeof key, "%dend", tab);
  const DWORD written = slotOf(dev, kSlotTabs).written;
  // With 5000 bytes written and a tail of 12, the tab ends at 4988. A tail longer than the file
  // gives 0, which SpoolReplayTab reads as no known end.
  writeIndex(dev, kPageTabs, key, written > tail ? written - tail : 0);
}

int SpoolReplayPage(OutputDevice& dev, int page, int lastPage, bool ticketSwitch) {
  // The copy below writes to slot 0 directly, past the output buffer; what is still buffered has
  // to go out first to keep its place.
  if (!SpoolFlush(dev)) return 0;
  if (lastPage < page) return 1;
  char key[16];
  pageKey(key, sizeof key, page);
  DWORD start = 0;
  if (ticketSwitch) {
    // With ticketSwitch the page's set-up is left out. A page without marks is skipped and counts
    // as success.
    if (!pageContentStart(dev, page, start)) return 1;
  } else if (!readIndex(dev, kPageOffsets, key, start)) {
    return 1;
  }
  DWORD end = 0;
  // Without a known end, 0 makes the copy run to the end of the file. With offsets 0 and 900 and
  // the trailer at 1500, page 1 of 2 copies 0 to 900 and page 2 copies 900 to 1500.
  if (!pageEnd(dev, page, lastPage, end)) end = 0;
  return SpoolCopyPageRange(dev, start, end);
}

int SpoolReplayPageSetup(OutputDevice& dev, int page, int lastPage) {
  if (!SpoolFlush(dev)) return 0;
  if (lastPage < page) return 1;
  char key[16];
  pageKey(key, sizeof key, page);
  DWORD start = 0;
  DWORD ticket = 0;
  if (!readIndex(dev, kPageOffsets, key, start) || !readIndex(dev, kPageTickets, key, ticket) ||
      ticket == 0)
    return 1;
  return SpoolCopyPageRange(dev, start, ticket);
}

int SpoolReplayPageBody(OutputDevice& dev, int page, int lastPage, DWORD tail) {
  if (!SpoolFlush(dev)) return 0;
  if (lastPage < page) return 1;
  DWORD start = 0;
  if (!pageContentStart(dev, page, start)) return 1;
  DWORD end = 0;
  // Unlike SpoolReplayPage, a missing end becomes the file length here, because the tail must be
  // taken off a real position. With end 1500 and tail 20 the copy stops at 1480.
  if (!pageEnd(dev, page, lastPage, end)) end = slotOf(dev, kSlotPages).written;
  end = end > tail ? end - tail : 0;
  // Also catches an end of 0, which the copy would take as the end of the file.
  if (start >= end) return 1;
  return SpoolCopyPageRange(dev, start, end);
}

int SpoolReplayTrailer(OutputDevice& dev) {
  if (!SpoolFlush(dev)) return 0;
  DWORD start = 0;
  if (!readIndex(dev, kPageOffsets, kDocTrailer, start)) return 1;
  // The trailer is the last part of the pages file, so it runs to the end.
  return SpoolCopyPageRange(dev, start, 0);
}

int SpoolReplayTab(OutputDevice& dev, int tab, int page, int lastPage, DWORD offset) {
  if (!SpoolFlush(dev)) return 0;
  if (lastPage < page) return 1;
  char key[24];
  DWORD start = 0;
  bool found = false;
  if (tab == -1) {
    // Looks backwards for the nearest tab at or before the page: for page 5 with tabs 0 and 3
    // marked, it tries "5start" and "4start" and stops at "3start".
    for (int t = page; t >= 0 && !found; --t) {
      FmtStringN(key, sizeof key, "%dstart", t);
      if (readIndex(dev, kPageTabs, key, start)) {
        tab = t;
        found = true;
      }
    }
  } else {
    FmtStringN(key, sizeof key, "%dstart", tab);
    found = readIndex(dev, kPageTabs, key, start);
  }
  if (!found) return 1;
  FmtStringN(key, sizeof key, "%dend", tab == 0 ? 0 : page);
  DWORD end = 0;
  if (!readIndex(dev, kPageTabs, key, end)) end = 0;
  // Skips the first offset bytes of the tab, then copies up to the end mark, or to the end of the
  // file when there is none.
  start += offset;
  if (end != 0 && start >= end) return 1;
  return SpoolCopyRange(dev, start, end, kSlotTabs);
}

int SpoolInsertDownloads(OutputDevice& dev) {
  if (!SpoolFlush(dev)) return 0;
  // Channel n writes slot n - 1, so the downloads land where the current output goes. With no
  // channel set the slot is -1 and the copy is refused.
  return SpoolCopySlot(dev, static_cast<int>(dev.Output().channel) - 1, kSlotDownloads);
}

int SpoolInsertOverlay(OutputDevice& dev) {
  if (!SpoolFlush(dev)) return 0;
  return SpoolCopySlot(dev, static_cast<int>(dev.Output().channel) - 1, kSlotOverlay);
}

int SpoolInsertPsProlog(OutputDevice& dev, int channel) {
  if (!SpoolFlush(dev)) return 0;
  // The target is the given channel, not the current one; anything but the pages channel goes to
  // the printer.
  return SpoolCopySlot(dev, channel == kChannelPages ? kSlotPages : kSlotPrinter, kSlotPsProlog);
}

bool TakeThirdField(const std::string& value, std::string& field) {
  // The first field may end at a space or a comma, the later ones at commas. In "12 name,path,x"
  // the space ends "12", the next comma ends "name", and the result is "path". Fewer than two
  // separators give false and leave field unchanged.
  const std::size_t first = value.find_first_of(", ");
  if (first == std::string::npos) return false;
  const std::size_t second = value.find(',', first + 1);
  if (second == std::string::npos) return false;
  const std::size_t third = value.find(',', second + 1);
  field =
      value.substr(second + 1, third == std::string::npos ? std::string::npos : third - second - 1);
  return true;
}

int SpoolCopyHostMacro(OutputDevice& dev) {
  const std::string model = dev.ModelName();
  if (model.empty()) return 0;
  char key[32];
  FmtStringN(key, sizeof key, "Macro_%u", dev.OverlayMacroNumber());
  std::string value;
  if (!dev.ReadSettingString(DB_STORE_HOST_MACROS, "HostInfo\\" + model, key, value)) return 0;
  std::string path;
  // A value such as "12,name," has a third field, but an empty one, so the path is checked as
  // well.
  if (!TakeThirdField(value, path) || path.empty()) return 0;
  return SpoolInsertFontFile(dev, path.c_str());
}

int SpoolInsertHostMacro(OutputDevice& dev) {
  return SpoolCopyHostMacro(dev);
}

int SpoolInsertFontFile(OutputDevice& dev, const char* path) {
  if (path == nullptr || !SpoolFlush(dev)) return 0;
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  // A temporary slot carries the handle, so the slot copy loop can read a file outside the job. It
  // never enters the device's slots, so the job does not delete the file.
  SpoolSlot source{};
  source.file = file;
  const int ok = copyOpenSlot(dev, source, 0, static_cast<int>(dev.Output().channel) - 1);
  CloseHandle(file);
  return ok;
}

void SpoolMarkCopiesOffset(OutputDevice& dev) {
  // Flushed first, so the offset counts everything put out before the mark.
  SpoolFlush(dev);
  OutputState& out = dev.Output();
  // The place in the job file; it is slot 0's count as long as the whole job went there.
  out.copiesOffset = out.broadcast ? out.slots[kSlotJob].written : out.slots[kSlotPrinter].written;
  out.copiesMarked = TRUE;
}

void SpoolSetBroadcast(OutputDevice& dev) {
  // Only slot 0 output written after this call is collected in the job file; earlier output has
  // already gone to the printer.
  dev.Output().broadcast = TRUE;
}

int SpoolSetRecipients(OutputDevice& dev, const void* data, int length) {
  return SpoolParseRecipients(dev, static_cast<const char*>(data), length);
}

}  // namespace pallux::render
