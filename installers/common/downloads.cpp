/*
 * Builds PCL escape sequences and PJL lines for fonts, macros and the start-up list and sends them
 * to a printer as raw spooler jobs. The download and delete functions check their input, choose
 * the commands by the session's model, then take a RawJob through start, write, sendFile and end.
 * An early return leaves the cleanup to the RawJob destructor. Rename and the start-up switches
 * use the handle-based StartPrintJob, SendString and EndPrintJob, in that order.
 */
#include "installers/common/downloads.h"

#include <cstring>
#include <vector>

#include "installers/common/directory.h"
#include "installers/common/messages.h"
#include "installers/common/printer_handle.h"
#include "installers/common/res/resource.h"
#include "installers/common/session.h"
#include "installers/common/text.h"
#include "platform/fs/file.h"

namespace pallux::installers {
namespace {

// The Universal Exit Language sequence: the printer leaves its current language, so PJL lines can
// follow.
constexpr char kUel[] = "\x1b%-12345X";
constexpr char kEnterPcl[] = "@PJL ENTER LANGUAGE = PCL\n";
// Two literals, because a hex escape takes every hex digit after it: written as one, \x1bE would
// be the single value 0x1BE.
constexpr char kReset[] =
    "\x1b"
    "E";
// The value of PRINTER_ACCESS_ADMINISTER. An account without that right on the printer already
// fails at opening; DownloadPclMacro passes 0 instead.
constexpr ACCESS_MASK kAdminister = 4;
constexpr char kDocument[] = "Download Font";

// Names that go between the double quotes of a PJL line.
bool isPjlName(std::string_view name) {
  if (name.empty()) return false;
  // A control character would break the PJL line and a quote would end the name early. The
  // unsigned cast lets bytes from 128 up pass, which a signed char would make negative and so less
  // than 32.
  for (char c : name)
    if (static_cast<unsigned char>(c) < 32 || c == '"') return false;
  return true;
}

std::string fsMkdir(const char* folder) {
  return Format("%s%c%s%c\n", "@PJL FSMKDIR NAME =", '"', folder, '"');
}

std::string fsDownload(const std::string& folder, const std::string& name, bool blank,
                       unsigned long size) {
  // Folder "0:/fonts/", name "12", blank true and size 3000 end the line with NAME ="0:/fonts/12"
  // SIZE=3000. With blank false, as for model 32, SIZE follows the closing quote directly.
  return Format("%s%c%s%s%c%s%lu\n", "@PJL FSDOWNLOAD FORMAT:BINARY NAME =", '"', folder.c_str(),
                name.c_str(), '"', blank ? " SIZE=" : "SIZE=", size);
}

std::string fsDelete(const std::string& folder, const std::string& name) {
  return Format("%s%c%s%s%c\n", "@PJL FSDELETE NAME =", '"', folder.c_str(), name.c_str(), '"');
}

// The name a maker-model printer keys a disk font by: its description, which the font's stored
// value keeps as its third field (so that the deletion sends the same name).
std::string diskFontName(const FontRecord& record) {
  // A disk record's file field already holds the name on the printer's disk, not a path on this
  // computer.
  if (record.type == kTypeDisk) return std::string(FieldText(record.file));
  return MakeFontDescription(record, 6);
}

// Sends the whole file; a short transfer shows message 640.
bool sendWholeFile(RawJob& job, const char* path, long length) {
  // The length was measured before the job began and may already be announced to the printer, so
  // any other count fails, including the -1 of a file that no longer opens.
  if (job.sendFile(path) == length) return true;
  ShowMessage(CurrentSession().owner, LoadText(IDS_DOWNLOAD_FAILED), "", kBoxOk | kBoxError);
  return false;
}

}  // namespace

bool IsMakerModel(int model) {
  return model == 30 || model == 40 || model == 45 || model == 60 || model == 65;
}

std::string FormatEscape(char a, char b, char c, long number) {
  // For example '*', 'c', 'D' and 12 give ESC*c12D.
  return Format("%c%c%c%ld%c", 0x1B, a, b, number, c);
}

bool RawJob::start(const char* printer, ACCESS_MASK access, const char* document,
                   const char* openCaption, const char* docCaption, const char* pageCaption) {
  // Ends a job still held from an earlier start, so its handle is not lost when printer_ is
  // overwritten.
  end();
  const HWND owner = CurrentSession().owner;
  PrinterHandle handle;
  // A null name is refused here because OpenPrinter would take it as the local print server and
  // succeed.
  const bool opened = access != 0 ? handle.open(printer, access, "RAW")
                                  : (printer != nullptr &&
                                     OpenPrinterA(const_cast<char*>(printer), &printer_, nullptr));
  // The handle moves from the local wrapper to this object, so end() is what closes it from here
  // on.
  if (access != 0 && opened) printer_ = handle.release();
  if (!opened) {
    printer_ = nullptr;
    ShowLastError(owner, openCaption);
    return false;
  }
  // DOC_INFO_1A wants writable strings, so the name and datatype are local copies that live
  // through the StartDocPrinterA call.
  std::string name = document;
  char datatype[] = "RAW";
  DOC_INFO_1A info{name.data(), nullptr, datatype};
  if (StartDocPrinterA(printer_, 1, reinterpret_cast<BYTE*>(&info)) == 0) {
    // The message comes before end(), whose spooler calls could replace the last error.
    ShowLastError(owner, docCaption);
    end();
    return false;
  }
  // Each flag is set only after its call succeeded, so end() undoes exactly the steps that were
  // done.
  document_ = true;
  if (!StartPagePrinter(printer_)) {
    ShowLastError(owner, pageCaption);
    end();
    return false;
  }
  page_ = true;
  return true;
}

bool RawJob::write(const void* data, std::size_t size) {
  if (printer_ == nullptr) return false;
  DWORD written = 0;
  // A partial write counts as a failure, even when the spooler reports success.
  return WritePrinter(printer_, const_cast<void*>(data), static_cast<DWORD>(size), &written) &&
         written == size;
}

long RawJob::sendFile(const char* path) {
  return SendFileToPrinter(printer_, path);
}

bool RawJob::end() {
  if (printer_ == nullptr) return true;
  bool ok = true;
  // The results are joined with &= so that a refused step does not skip the next ones: the printer
  // is closed in every case. The cleared members make a second call, such as the destructor's, do
  // nothing and return true.
  if (page_) ok &= EndPagePrinter(printer_) != FALSE;
  if (document_) ok &= EndDocPrinter(printer_) != FALSE;
  ok &= ClosePrinter(printer_) != FALSE;
  printer_ = nullptr;
  page_ = false;
  document_ = false;
  return ok;
}

HANDLE RawJob::release() {
  // The caller now owns the page, the document and the handle and has to end them, as EndPrintJob
  // does. With the members cleared, the destructor leaves the running job alone.
  HANDLE h = printer_;
  printer_ = nullptr;
  page_ = false;
  document_ = false;
  return h;
}

long FileLength(const char* path) {
  if (path == nullptr || path[0] == '\0') return -1;
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return -1;
  const DWORD size = GetFileSize(file, nullptr);
  CloseHandle(file);
  // An empty file gives 0, not -1; both download functions refuse either one.
  return size == INVALID_FILE_SIZE ? -1 : static_cast<long>(size);
}

long SendFileToPrinter(HANDLE job, const char* path) {
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return -1;
  long total = 0;
  char piece[1024];
  for (;;) {
    DWORD read = 0;
    if (!ReadFile(file, piece, sizeof piece, &read, nullptr)) break;
    DWORD written = 0;
    // A failed write counts as 0 bytes, which ends the loop below and leaves the total short, so
    // sendWholeFile notices it.
    if (read > 0 && !WritePrinter(job, piece, read, &written)) written = 0;
    total += static_cast<long>(written);
    // Anything less than a full piece is the end. A file of 2500 bytes goes as 1024, 1024 and 452;
    // one of 2048 bytes needs a third pass that reads nothing.
    if (written < sizeof piece) break;
  }
  CloseHandle(file);
  return total;
}

int DownloadPclFont(const char* printer, const FontRecord* record, const char* path, int flags) {
  if (record == nullptr) return 0;
  const std::string file =
      path != nullptr ? std::string(path) : std::string(FieldText(record->file));
  // Checked before the job is started, so a missing or empty font file puts nothing into the
  // spooler.
  const long length = FileLength(file.c_str());
  if (length <= 0) return 0;
  const int model = CurrentSession().model;
  std::string head = kUel;
  if ((flags & kDownloadToDisk) != 0) {
    if (IsMakerModel(model)) {
      const std::string name = diskFontName(*record);
      // The name followed by *c101F is the pair DeletePclFile sends, so a font already stored
      // under that name is removed before the new one is announced with its length.
      head += std::string(kEnterPcl) + kReset + FormatEscape('|', 'f', 'D', name.size()) + name +
              FormatEscape('*', 'c', 'F', 101) + FormatEscape('|', 'f', 'W', length);
    } else if (model == 32) {
      // These models file the font under its id, not its description; DeletePclFile builds the
      // same path from the id, so the id must not change while the font is on the disk.
      head += fsDownload("pcl/fonts/", std::to_string(record->id), false, length);
    } else {
      head +=
          fsMkdir("0:/fonts") + fsDownload("0:/fonts/", std::to_string(record->id), true, length);
    }
  } else {
    // A download to memory selects the font id first, and the font data that follows is stored
    // under it.
    head += std::string(kEnterPcl) + kReset + FormatEscape('*', 'c', 'D', record->id);
    if (record->type == kTypeDisk) {
      const std::string_view field = FieldText(record->file);
      head += FormatEscape('|', 'f', 'D', static_cast<long>(field.size())) + std::string(field);
    }
  }
  RawJob job;
  if (!job.start(printer, kAdminister, kDocument)) return 0;
  if (!job.write(head) || !sendWholeFile(job, file.c_str(), length)) return 0;
  std::string tail;
  // This acts on the font just loaded, so it has to follow the file's bytes.
  if ((flags & kDownloadPermanent) != 0) tail += FormatEscape('*', 'c', 'F', 5);
  tail += kUel;
  if (!job.write(tail)) return 0;
  // Ended here rather than by the destructor, which would drop the spooler's answer.
  return job.end() ? 1 : 0;
}

int DownloadPclMacro(const char* printer, const MacroRecord* record, const char* diskName,
                     int flags) {
  if (record == nullptr) return 0;
  const std::string file(FieldText(record->file));
  const std::string name(FieldText(record->name));
  const int model = CurrentSession().model;
  const bool toDisk = (flags & kDownloadToDisk) != 0;
  // A macro that is neither bound for the disk nor of host type has no local file to send: its
  // file field is used as a printer-side name, and the length stays 0.
  const bool sendsFile = toDisk || record->type == kTypeHost;
  const long length = sendsFile ? FileLength(file.c_str()) : 0;
  if (sendsFile && length <= 0) return 0;
  std::string head = kUel;
  std::string afterFile;
  if (toDisk) {
    if (IsMakerModel(model)) {
      // Only maker models use diskName. The others file the macro under the record's own name,
      // which DeletePclFile also uses.
      const std::string disk = diskName != nullptr ? diskName : name;
      head += std::string(kEnterPcl) + kReset + FormatEscape('|', 'm', 'Y', disk.size()) + disk +
              FormatEscape('&', 'f', 'X', 102) + FormatEscape('&', 'f', 'X', 100);
    } else {
      // The name goes between the quotes of a PJL line here; the maker models get it by length and
      // need no such check.
      if (!isPjlName(name)) return 0;
      if (model == 32) {
        head += fsDownload("pcl/macros/", name, false, length);
      } else {
        // The parent folder is made before the one inside it.
        head += fsMkdir("0:/pcl") + fsMkdir("0:/pcl/macros") +
                fsDownload("0:/pcl/macros/", name, true, length);
      }
    }
  } else {
    head += std::string(kEnterPcl) + kReset + FormatEscape('&', 'f', 'Y', record->id);
    if (record->type == kTypeHost) {
      // &f0X starts the macro definition and &f1X stops it, so the file's bytes sent between them
      // become the macro's body.
      head += FormatEscape('&', 'f', 'X', 0);
      afterFile = FormatEscape('&', 'f', 'X', 1);
    } else if (IsMakerModel(model)) {
      // Calls up a macro by its disk name: a file field of "logo" gives ESC|m4Ylogo and then
      // ESC&f104X.
      head += FormatEscape('|', 'm', 'Y', static_cast<long>(file.size())) + file +
              FormatEscape('&', 'f', 'X', 104);
    }
  }
  RawJob job;
  if (!job.start(printer, 0, kDocument)) return 0;
  if (!job.write(head)) return 0;
  if (sendsFile && !sendWholeFile(job, file.c_str(), length)) return 0;
  // The definition is closed first, since the permanent and overlay commands act on the finished
  // macro.
  std::string tail = afterFile;
  if ((flags & kDownloadPermanent) != 0) tail += FormatEscape('&', 'f', 'X', 10);
  if ((flags & kDownloadEnableOverlay) != 0) tail += FormatEscape('&', 'f', 'X', 4);
  tail += kUel;
  if (!job.write(tail)) return 0;
  return job.end() ? 1 : 0;
}

int DeletePclFile(const char* name, int what, const char* printer, const FontRecord* font,
                  const MacroRecord* macro) {
  // The start-up list is a single item and needs no name. For the rest a name is required even on
  // models that build the path from the record.
  if (what != kDiskStartupList && (name == nullptr || name[0] == '\0')) return 0;
  const int model = CurrentSession().model;
  std::string command;
  if (what == kDiskFont) {
    if (IsMakerModel(model)) {
      command = FormatEscape('|', 'f', 'D', static_cast<long>(std::strlen(name))) + name +
                FormatEscape('*', 'c', 'F', 101);
    } else {
      // Outside the maker models the name alone is not enough: the path is built from the record's
      // id, as in DownloadPclFont.
      if (font == nullptr) return 0;
      command = fsDelete(model == 32 ? "pcl/fonts/" : "0:/fonts/", std::to_string(font->id));
    }
  } else if (what == kDiskMacro) {
    if (IsMakerModel(model)) {
      command = FormatEscape('|', 'm', 'Y', static_cast<long>(std::strlen(name))) + name +
                FormatEscape('&', 'f', 'X', 102);
    } else {
      if (macro == nullptr || !isPjlName(FieldText(macro->name))) return 0;
      command = fsDelete(model == 32 ? "pcl/macros/" : "0:/pcl/macros/",
                         std::string(FieldText(macro->name)));
    }
  } else if (what == kDiskStartupList) {
    command = FormatEscape('|', 's', 'X', 2);
  }
  RawJob job;
  if (!job.start(printer, kAdminister, kDocument)) return 0;
  // A deletion that did not reach the spooler whole is reported as failed.
  const bool written = job.write(kUel) && job.write(command) && job.write(kUel);
  // end() stands first so that the job is ended here even when a write failed.
  return job.end() && written ? 1 : 0;
}

namespace {

// The rename, start-up and execute commands run through the exported job functions.
int sendCommand(const char* printer, const std::string& bytes) {
  HANDLE job = StartPrintJob(printer, 0, 0);
  if (job == nullptr) return 0;
  // SendString gives the full count or -1, so the comparison below fails on any short write.
  const int sent = SendString(job, bytes.data(), static_cast<int>(bytes.size()));
  EndPrintJob(job, 0);
  return sent == static_cast<int>(bytes.size()) ? 1 : 0;
}

}  // namespace

int RenamePclFile(const char* oldName, const char* newName, int what, const char* printer) {
  if (oldName == nullptr || newName == nullptr || oldName[0] == '\0' || newName[0] == '\0')
    return 0;
  const long oldLength = static_cast<long>(std::strlen(oldName));
  const long newLength = static_cast<long>(std::strlen(newName));
  std::string bytes = std::string(kUel) + kEnterPcl;
  if (what == kDiskFont) {
    // Whatever already has the new name is deleted first, then the old name is selected and
    // renamed. Renaming "a" to "form" sends ESC|f4Dform, ESC*c101F, ESC|f1Da and ESC|f4Rform.
    bytes += FormatEscape('|', 'f', 'D', newLength) + newName + FormatEscape('*', 'c', 'F', 101) +
             FormatEscape('|', 'f', 'D', oldLength) + oldName +
             FormatEscape('|', 'f', 'R', newLength) + newName;
  } else if (what == kDiskMacro) {
    bytes += FormatEscape('|', 'm', 'Y', newLength) + newName + FormatEscape('&', 'f', 'X', 102) +
             FormatEscape('|', 'm', 'Y', oldLength) + oldName +
             FormatEscape('|', 'm', 'R', newLength) + newName;
  }
  bytes += kUel;
  return sendCommand(printer, bytes);
}

int EnableStartup(const char* printer, int on) {
  // The number in |s#X picks the action: 3 turns the start-up list on and 4 turns it off, while
  // DeletePclFile sends 2 and ExecuteStartup 5.
  return sendCommand(
      printer, std::string(kUel) + kEnterPcl + FormatEscape('|', 's', 'X', on != 0 ? 3 : 4) + kUel);
}

int ExecuteStartup(const char* printer) {
  return sendCommand(printer, FormatEscape('|', 's', 'X', 5));
}

HANDLE StartPrintJob(const char* printer, int, int) {
  RawJob job;
  if (!job.start(printer, kAdminister, kDocument)) return nullptr;
  // The caller must pass the handle to EndPrintJob. On failure start has already shown the error
  // and the result is null.
  return job.release();
}

int SendString(HANDLE job, const void* bytes, int count) {
  // A count of 0 is allowed and returns 0, so callers must test for -1 and not for zero.
  if (job == nullptr || bytes == nullptr || count < 0) return -1;
  DWORD written = 0;
  if (!WritePrinter(job, const_cast<void*>(bytes), static_cast<DWORD>(count), &written) ||
      written != static_cast<DWORD>(count))
    return -1;
  return count;
}

int EndPrintJob(HANDLE job, int) {
  if (job == nullptr) return 0;
  // Three separate results rather than one && chain, so the printer is closed even when ending the
  // page or document fails.
  const bool page = EndPagePrinter(job) != FALSE;
  const bool document = EndDocPrinter(job) != FALSE;
  const bool closed = ClosePrinter(job) != FALSE;
  return page && document && closed ? 1 : 0;
}

}  // namespace pallux::installers
