// statwatch's instance index: which state file belongs to which printer. The index lives in the
// printer's section of STWMNSET.INI in the data folder ("IDXFileName", "SWGHandle"); the older
// binary index SWG.IDX (version 4) in the program folder is still read and kept up to date as a
// fallback. State files are "<DBase>\SWG<n>.IDX"; the INI file is shared and writable by every
// user, so a state file path read from it is taken only in that form.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "monitor/res/resource.h"
#include "platform/framework/cstring.h"

namespace pallux::monitor {

constexpr std::uint32_t kIndexVersion = 4;
constexpr int kMaxStateFiles = 1000;

// A failure that ends the program: the message's string id and the file concerned.
struct IndexFailure {
  unsigned stringId = 0;
  std::string path;
};

struct SWG_CStatwatchInstanceInfo {
  CString printerName;
  std::uint32_t windowHandle = 0;
  CString stateFilePath;
};

// The index in memory: records and the version read from SWG.IDX.
class SWG_CStatwatchInstanceInfoAray {
 public:
  std::vector<SWG_CStatwatchInstanceInfo> records;
  std::uint32_t version = kIndexVersion;

  // SWG.IDX's layout: version, count, records {name, low 16 bits of the handle, path}. Loading
  // throws the framework's archive or file exceptions on a short or malformed file; a count
  // that the file's size cannot hold is malformed too.
  void Store(const std::string& path) const;
  void Load(const std::string& path);
  SWG_CStatwatchInstanceInfo* Find(const CString& printer);
};

class SWG_CStatwatchIDXFile {
 public:
  // Prepares STWMNSET.INI, the printer's state file and entry, and drops an SWG.IDX beside the
  // data folder that is not of version 4. dataFolder has no trailing backslash; programFolder
  // has one. A failure is kept in failure() (the caller tells the user and ends).
  SWG_CStatwatchIDXFile(const CString& printer, std::string dataFolder, std::string programFolder);

  const std::optional<IndexFailure>& failure() const { return failure_; }

  SWG_CStatwatchInstanceInfo* GetPrinterInfo(const CString& printer);
  void UpdateIndexEngry(const CString& printer, const SWG_CStatwatchInstanceInfo& record);
  // -1 when the printer is known already, 0 when added, -2 when no state file can be made.
  int AddPrinter(const CString& printer);
  // Removes the printer's entry and its state file.
  void RemovePrinter(const CString& printer);

  std::string iniPath() const { return dataFolder_ + "\\STWMNSET.INI"; }
  std::string programIndexPath() const { return programFolder_ + "SWG.IDX"; }
  // The state file path when text names "<DBase>\SWG<n>.IDX" (n from 0 to 999), else empty.
  std::optional<std::string> acceptedStatePath(const std::string& text) const;

 private:
  std::string readKey(const CString& printer, const char* key) const;
  bool hasIndexEntry(const CString& printer) const;
  // Creates the first free "<DBase>\SWG<n>.IDX" exclusively, shared by every user.
  std::optional<std::string> createFirstFreeStateFile();
  bool loadProgramIndex();
  void storeProgramIndex();

  std::string dataFolder_;
  std::string programFolder_;
  SWG_CStatwatchInstanceInfoAray array_;
  std::optional<IndexFailure> failure_;
};

}  // namespace pallux::monitor
