/*
 * Maps each printer name to its own state file and window handle. The main store is an INI file
 * with one section per printer; a binary index in the program folder is consulted when the INI has
 * no acceptable entry, and a path found there is copied into the INI. The constructor makes sure
 * that its printer has an entry, reserving a state file if needed. Paths read from either store
 * pass through acceptedStatePath before use. File creation and deletion errors are kept in
 * failure_, and array_ holds the records last looked up or loaded.
 */
#include "monitor/src/instance_index.h"

#include <cctype>
#include <cstdio>

#include "platform/fs/debug.h"
#include "platform/base/lasterror.h"
#include "platform/base/security.h"
#include "platform/framework/archive.h"
#include "platform/framework/file.h"
#include "platform/fs/attributes.h"
#include "platform/fs/file.h"
#include "platform/fs/fileops.h"
#include "platform/fs/profile.h"

namespace pallux::monitor {
namespace {

// Returned for a key that does not exist. It fails acceptedStatePath, and as a handle it converts
// to 0, so callers need no separate test for a missing key.
constexpr const char* kNone = "PX_NONE";
constexpr const char* kKeyStateFile = "IDXFileName";
constexpr const char* kKeyHandle = "SWGHandle";
constexpr const char* kBackupIni = "SWGBAK.INI";
// Name (one length byte at least), handle, path (one length byte at least).
constexpr ULONGLONG kSmallestRecord = 1 + 2 + 1;

bool fileExists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Makes an empty file that every user may open, through a null DACL. With CREATE_NEW it fails if
// the file exists, which is what makes reserving a name exclusive.
bool createSharedFile(const std::string& path, DWORD disposition) {
  SECURITY_DESCRIPTOR descriptor{};
  InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
  SetSecurityDescriptorDacl(&descriptor, TRUE, nullptr, FALSE);
  SECURITY_ATTRIBUTES attributes{sizeof attributes, &descriptor, FALSE};
  HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_WRITE, &attributes, disposition,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  // Nothing runs between the failed call and the return, because createFirstFreeStateFile reads
  // GetLastError afterwards.
  if (h == INVALID_HANDLE_VALUE) return false;
  CloseHandle(h);
  return true;
}

// The version word of an index file; nullopt when it cannot be read.
std::optional<std::uint32_t> indexVersion(const std::string& path) {
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  unsigned char b[4] = {};
  DWORD got = 0;
  BOOL ok = ReadFile(h, b, 4, &got, nullptr);
  CloseHandle(h);
  if (!ok) return std::nullopt;
  if (got < 4) return 0;  // too short to hold a version: not version 4
  // The lowest byte comes first, as CArchive writes it: 04 00 00 00 reads as 4.
  return static_cast<std::uint32_t>(b[0] | (b[1] << 8) | (b[2] << 16) | (b[3] << 24));
}

bool equalsNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

}  // namespace

// ---- SWG.IDX -----------------------------------------------------------------------------------

void SWG_CStatwatchInstanceInfoAray::Store(const std::string& path) const {
  // The file is emptied on opening, and a failure to open throws a CException that
  // storeProgramIndex catches.
  CFile file(path.c_str(), CFile::modeCreate | CFile::modeWrite | CFile::typeBinary);
  CArchive ar(&file, CArchive::store);
  ar << kIndexVersion << static_cast<DWORD>(records.size());
  // The field order must match Load. The handle is stored as 16 bits, so 0x12345 is written as
  // 0x2345.
  for (const auto& r : records)
    ar << r.printerName << static_cast<WORD>(r.windowHandle & 0xFFFF) << r.stateFilePath;
  // Closing the archive flushes its buffer into the file, so it must come before the file is
  // closed.
  ar.Close();
  file.Close();
}

void SWG_CStatwatchInstanceInfoAray::Load(const std::string& path) {
  CFile file(path.c_str(), CFile::modeRead | CFile::shareDenyWrite | CFile::typeBinary);
  ULONGLONG size = file.GetLength();
  CArchive ar(&file, CArchive::load);
  DWORD v = 0;
  DWORD count = 0;
  ar >> v;
  version = v;
  records.clear();
  ar >> count;
  // The 8 bytes are the version and the count; a shorter file has already thrown in the reads
  // above, so the subtraction cannot wrap. A 28-byte file has room for at most (28 - 8) / 4 = 5
  // records, so a count of 6 is refused.
  if (count > (size - 8) / kSmallestRecord) AfxThrowArchiveException(CArchiveException::badIndex);
  for (DWORD i = 0; i < count; ++i) {
    SWG_CStatwatchInstanceInfo r;
    WORD handle = 0;
    ar >> r.printerName >> handle >> r.stateFilePath;
    r.windowHandle = handle;
    records.push_back(r);
  }
}

// The result points into records and is valid only until the vector changes. The comparison is
// case-sensitive.
SWG_CStatwatchInstanceInfo* SWG_CStatwatchInstanceInfoAray::Find(const CString& printer) {
  for (auto& r : records)
    if (r.printerName == printer) return &r;
  return nullptr;
}

// ---- the index ---------------------------------------------------------------------------------

SWG_CStatwatchIDXFile::SWG_CStatwatchIDXFile(const CString& printer, std::string dataFolder,
                                             std::string programFolder)
    : dataFolder_(std::move(dataFolder)), programFolder_(std::move(programFolder)) {
  std::string ini = iniPath();
  // The second existence check covers another process making the file between the first check and
  // CREATE_NEW.
  if (!fileExists(ini) && !createSharedFile(ini, CREATE_NEW) && !fileExists(ini)) {
    failure_ = IndexFailure{IDS_CANNOT_CREATE_FILE, ini};
    return;
  }
  // An entry whose path is not acceptable counts as missing and is replaced. If no state file can
  // be made, createFirstFreeStateFile has already set failure_.
  if (!hasIndexEntry(printer)) {
    auto path = createFirstFreeStateFile();
    if (!path) return;
    WritePrivateProfileStringA(printer, kKeyStateFile, path->c_str(), ini.c_str());
  }
  std::string beside = dataFolder_ + "SWG.IDX";
  if (fileExists(beside)) {
    auto v = indexVersion(beside);
    if (v != kIndexVersion && !DeleteFileA(beside.c_str()))
      failure_ = IndexFailure{IDS_CANNOT_DELETE_FILE, beside};
  }
}

// Accepts only SWG0.IDX to SWG999.IDX directly in the data folder, in any letter case. "SWG7.IDX"
// passes; "SWG07.IDX", "SWG1000.IDX" and "SWG.IDX" do not. RemovePrinter deletes the path returned
// here, so loosening the check widens what can be deleted.
std::optional<std::string> SWG_CStatwatchIDXFile::acceptedStatePath(const std::string& text) const {
  std::string prefix = dataFolder_ + "\\SWG";
  // Requiring more than the prefix and four characters leaves at least one for the number and
  // keeps the substr calls below in range.
  if (text.size() <= prefix.size() + 4 || !equalsNoCase(text.substr(0, prefix.size()), prefix))
    return std::nullopt;
  std::string rest = text.substr(prefix.size());
  if (!equalsNoCase(rest.substr(rest.size() - 4), ".IDX")) return std::nullopt;
  std::string digits = rest.substr(0, rest.size() - 4);
  if (digits.empty() || digits.size() > 3) return std::nullopt;
  for (char c : digits)
    if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
  // Gives each number one spelling, the one that createFirstFreeStateFile prints; "0" alone is
  // still accepted.
  if (digits.size() > 1 && digits[0] == '0') return std::nullopt;
  return text;
}

std::string SWG_CStatwatchIDXFile::readKey(const CString& printer, const char* key) const {
  char buffer[256] = {};
  GetPrivateProfileStringA(printer, key, kNone, buffer, sizeof buffer, iniPath().c_str());
  return buffer;
}

// Judges only the form of the stored path; whether the state file exists is not checked.
bool SWG_CStatwatchIDXFile::hasIndexEntry(const CString& printer) const {
  return acceptedStatePath(readKey(printer, kKeyStateFile)).has_value();
}

// Takes the lowest free number, so gaps are refilled: with SWG0.IDX and SWG2.IDX present it makes
// SWG1.IDX. The empty file left on disk is the reservation.
std::optional<std::string> SWG_CStatwatchIDXFile::createFirstFreeStateFile() {
  for (int n = 0; n < kMaxStateFiles; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "\\SWG%d.IDX", n);
    std::string path = dataFolder_ + name;
    if (fileExists(path)) continue;
    // Exclusive: a monitor starting at the same moment for another printer cannot take it too.
    if (createSharedFile(path, CREATE_NEW)) return path;
    // Another process took this name after the check above, so the next number is tried. Any other
    // error, such as a denied folder, ends the search.
    if (GetLastError() == ERROR_FILE_EXISTS) continue;
    failure_ = IndexFailure{IDS_CANNOT_CREATE_FILE, path};
    return std::nullopt;
  }
  failure_ = IndexFailure{IDS_CANNOT_CREATE_FILE, dataFolder_ + "\\SWG999.IDX"};
  return std::nullopt;
}

bool SWG_CStatwatchIDXFile::loadProgramIndex() {
  std::string path = programIndexPath();
  if (!fileExists(path)) return false;
  if (indexVersion(path) != kIndexVersion) {
    std::string beside = dataFolder_ + "SWG.IDX";
    if (fileExists(beside) && indexVersion(beside) != kIndexVersion) {
      if (!DeleteFileA(beside.c_str())) failure_ = IndexFailure{IDS_CANNOT_DELETE_FILE, beside};
      return false;
    }
  }
  try {
    array_.Load(path);
  } catch (CException* e) {
    framework::ExceptionDeleter deleter(e);
    OutputDebugStringA("SWG.IDX cannot be read\n");
    // Load may have thrown halfway, so the records read so far are dropped.
    array_.records.clear();
    return false;
  }
  return true;
}

// Rewrites the whole file from array_, so a record missing from array_ is lost from the index. A
// write error goes only to the debug output.
void SWG_CStatwatchIDXFile::storeProgramIndex() {
  OutputDebugStringA("Storing Index BEGIN\n");
  try {
    array_.Store(programIndexPath());
  } catch (CException* e) {
    framework::ExceptionDeleter deleter(e);
    OutputDebugStringA("SWG.IDX cannot be written\n");
  }
  OutputDebugStringA("Storing Index END\n");
}

// The pointer returned leads into array_ and holds only until the next call that changes it. Null
// means that neither store has an acceptable entry.
SWG_CStatwatchInstanceInfo* SWG_CStatwatchIDXFile::GetPrinterInfo(const CString& printer) {
  OutputDebugStringA("SWG_CStatwatchIDXFile::GetPrinterInfo\n");
  if (auto path = acceptedStatePath(readKey(printer, kKeyStateFile))) {
    std::string handle = readKey(printer, kKeyHandle);
    SWG_CStatwatchInstanceInfo r;
    r.printerName = printer;
    r.windowHandle = static_cast<std::uint32_t>(std::strtoul(handle.c_str(), nullptr, 10));
    r.stateFilePath = CString(path->c_str());
    array_.records = {r};
    return &array_.records.front();
  }
  if (loadProgramIndex()) {
    for (auto& r : array_.records) {
      OutputDebugStringA(r.printerName);
      if (r.printerName != printer) continue;
      // The old index is writable by every user too: only a state file of the data folder.
      if (!acceptedStatePath(std::string(r.stateFilePath))) continue;
      // Copying the path into the INI lets the next lookup succeed in the first branch without
      // loading the old index.
      WritePrivateProfileStringA(printer, kKeyStateFile, r.stateFilePath, iniPath().c_str());
      return &r;
    }
  }
  OutputDebugStringA("Couldn't find any printers :(\n");
  return nullptr;
}

// Both names must agree: the entry is looked up by printer, but the INI section written is the one
// named by the record. With an INI entry only the handle is updated; otherwise the whole record is
// replaced in the old index, and an unknown printer changes nothing.
void SWG_CStatwatchIDXFile::UpdateIndexEngry(const CString& printer,
                                             const SWG_CStatwatchInstanceInfo& record) {
  OutputDebugStringA("UpdateIndexEngry BEGIN\n");
  if (hasIndexEntry(printer)) {
    WritePrivateProfileStringA(record.printerName, kKeyHandle,
                               std::to_string(record.windowHandle).c_str(), iniPath().c_str());
    return;
  }
  if (array_.records.empty()) loadProgramIndex();
  if (auto* r = array_.Find(printer)) {
    *r = record;
    storeProgramIndex();
    OutputDebugStringA("UpdateIndexEngry END \n");
    return;
  }
  OutputDebugStringA("UpdateIndexEngry END (No such printer)\n");
}

// Returns 0 when added, -1 when the printer is already known, and -2 when no state file could be
// made, with failure_ saying which.
int SWG_CStatwatchIDXFile::AddPrinter(const CString& printer) {
  if (GetPrinterInfo(printer) != nullptr) {
    OutputDebugStringA("-- Printer with this name already in base --\n");
    return -1;
  }
  std::string folder = dataFolder_ + "\\";
  std::string templ = folder + "PRINTXXX.IDX";
  std::optional<std::string> path;
  if (fileExists(templ)) {
    path = createFirstFreeStateFile();
    if (!path) return -2;
    // FALSE allows overwriting, which is needed because the reserved file already exists at the
    // target.
    if (!CopyFileA(templ.c_str(), path->c_str(), FALSE)) {
      failure_ = IndexFailure{IDS_CANNOT_CREATE_FILE, *path};
      return -2;
    }
  } else {
    // Without the template the first state save makes the file; the name is still reserved
    // now, so that two new printers never share one.
    path = createFirstFreeStateFile();
    if (!path) return -2;
  }
  WritePrivateProfileStringA(printer, kKeyStateFile, path->c_str(), iniPath().c_str());
  // The name has no folder, so Windows keeps this second copy of the path in its own directory.
  WritePrivateProfileStringA(printer, "PrinterIDXFile", path->c_str(), kBackupIni);
  return 0;
}

void SWG_CStatwatchIDXFile::RemovePrinter(const CString& printer) {
  if (auto path = acceptedStatePath(readKey(printer, kKeyStateFile))) {
    // A null key removes the printer's whole section, handle included. The path was read
    // beforehand because it is stored there.
    WritePrivateProfileStringA(printer, nullptr, nullptr, iniPath().c_str());
    // A later printer must not inherit this printer's events, jobs and settings.
    DeleteFileA(path->c_str());
    return;
  }
  if (!loadProgramIndex()) return;
  for (auto it = array_.records.begin(); it != array_.records.end(); ++it) {
    if (it->printerName != printer) continue;
    // A record whose path is not acceptable is still removed, but the file it names is left alone.
    if (auto path = acceptedStatePath(std::string(it->stateFilePath))) DeleteFileA(path->c_str());
    array_.records.erase(it);
    storeProgramIndex();
    // The erase has invalidated the iterator, so the loop must end here.
    break;
  }
  WritePrivateProfileStringA(printer, nullptr, nullptr, kBackupIni);
}

}  // namespace pallux::monitor
