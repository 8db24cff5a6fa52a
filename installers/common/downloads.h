// Downloads to the printer: raw spooler jobs that load PCL soft fonts and macros into the
// printer's memory or onto its disk, delete and rename disk items and switch the start-up
// list. The commands depend on the printer's model number (the session's).
#pragma once

#include <string>

#include "installers/common/records.h"
#include "platform/base/wintypes.h"

namespace pallux::installers {

// Download flags.
constexpr int kDownloadToDisk = 2;
constexpr int kDownloadPermanent = 4;
constexpr int kDownloadEnableOverlay = 0x1000;

// What a deletion or rename names.
constexpr int kDiskFont = 16;
constexpr int kDiskMacro = 32;
constexpr int kDiskStartupList = 64;

// Models whose disk takes the printer maker's own escape sequences.
bool IsMakerModel(int model);

// ESC, a, b, the decimal number and c.
std::string FormatEscape(char a, char b, char c, long number);

// A raw job on one printer: the job frame every download uses. A failed spooler call shows the
// last error's text with the given caption and ends the job as far as it was started.
class RawJob {
 public:
  RawJob() = default;
  ~RawJob() { end(); }
  RawJob(const RawJob&) = delete;
  RawJob& operator=(const RawJob&) = delete;

  // access 0: the defaults; datatype "RAW" unless the printer is opened with the defaults.
  bool start(const char* printer, ACCESS_MASK access, const char* document,
             const char* openCaption = "GetLastError", const char* docCaption = "GetLastError",
             const char* pageCaption = "GetLastError");
  bool write(const void* data, std::size_t size);
  bool write(const std::string& text) { return write(text.data(), text.size()); }
  // Bytes written from the file in 1024-byte pieces, -1 when it cannot be opened.
  long sendFile(const char* path);
  // Ends the page and the document and closes the printer; false when the spooler refused.
  bool end();
  HANDLE handle() const { return printer_; }
  HANDLE release();

 private:
  HANDLE printer_ = nullptr;
  bool document_ = false;
  bool page_ = false;
};

// The file's length, -1 when it cannot be opened.
long FileLength(const char* path);

int DownloadPclFont(const char* printer, const FontRecord* record, const char* path, int flags);
int DownloadPclMacro(const char* printer, const MacroRecord* record, const char* diskName,
                     int flags);
int DeletePclFile(const char* name, int what, const char* printer, const FontRecord* font,
                  const MacroRecord* macro);
int RenamePclFile(const char* oldName, const char* newName, int what, const char* printer);
int EnableStartup(const char* printer, int on);
int ExecuteStartup(const char* printer);

// The exported job functions.
HANDLE StartPrintJob(const char* printer, int, int);
int SendString(HANDLE job, const void* bytes, int count);
int EndPrintJob(HANDLE job, int count);

// Bytes written from the file, or -1 when it cannot be opened.
long SendFileToPrinter(HANDLE job, const char* path);

}  // namespace pallux::installers
