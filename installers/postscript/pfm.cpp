/*
 * Reads Type 1 PFM files in two ways: as list entries that also name the matching PFB, and as
 * fixed-size metric records that an install writes to disk. Both go through Pfm, which takes
 * fields from fixed offsets and follows offsets stored in the file. ListPsFontSources feeds
 * ReadPsFontList first from a folder's ATM.INI and then from the folder's files, and keeps only
 * fonts whose PFB exists. The metric record is built separately and never looks for the PFB.
 * ImportType1Registry writes ATM.INI lines in the form ParseAtmIniEntry splits.
 */
#include "installers/postscript/pfm.h"

#include <algorithm>
#include <cstring>

#include "installers/common/directory.h"
#include "installers/common/files.h"
#include "installers/common/info_file.h"
#include "installers/common/messages.h"
#include "installers/common/text.h"
#include "installers/postscript/res/resource.h"
#include "platform/base/bytes.h"
#include "platform/fs/attributes.h"
#include "platform/fs/file.h"
#include "platform/fs/find.h"
#include "platform/fs/folders.h"
#include "platform/fs/path.h"
#include "platform/fs/profile.h"
#include "platform/store/registry.h"

namespace pallux::installers {
namespace {

constexpr char kCaption[] = "PS Font Installer";

// Little-endian view of a PFM's bytes. It holds a reference, so the vector must outlive it. A read
// outside the file gives 0, which a caller cannot tell from a stored 0; where that matters, has()
// must be asked first.
class Pfm {
 public:
  explicit Pfm(const std::vector<std::uint8_t>& d) : d_(d) {}
  // The order matters: at is checked first so that the subtraction cannot wrap. With 100 bytes, at
  // 98 and n 4, the test is 4 <= 2 and fails.
  bool has(std::size_t at, std::size_t n) const { return at <= d_.size() && n <= d_.size() - at; }
  int u8(std::size_t at) const { return has(at, 1) ? d_[at] : 0; }
  // The cast brings back the sign: 0xFF38 reads as -200.
  int s16(std::size_t at) const { return static_cast<std::int16_t>(u16(at)); }
  int u16(std::size_t at) const { return base::readLe16(d_, at).value_or(0); }
  std::uint32_t u32(std::size_t at) const { return base::readLe32(d_, at).value_or(0); }
  // The zero-terminated text at the offset held at that place; empty outside the file.
  std::string textAt(std::size_t pointer) const {
    const std::uint32_t at = u32(pointer);
    if (at == 0 || at >= d_.size()) return {};
    // A text without a terminator ends at the end of the file.
    std::size_t end = at;
    while (end < d_.size() && d_[end] != 0) ++end;
    return std::string(reinterpret_cast<const char*>(d_.data() + at), end - at);
  }
  std::size_t size() const { return d_.size(); }

 private:
  const std::vector<std::uint8_t>& d_;
};

// Copies at most room - 1 bytes and writes no terminator, so the record must be zero-filled
// beforehand.
void putText(PfmMetricRecord& r, std::size_t at, std::size_t room, const std::string& text) {
  std::memcpy(r.data() + at, text.data(), std::min(text.size(), room - 1));
}

// Accepts the ending in all lower or all upper case; "Pfm" is refused.
bool endsWithPfm(std::string_view path) {
  if (path.size() < 3) return false;
  const std::string_view tail = path.substr(path.size() - 3);
  return tail == "pfm" || tail == "PFM";
}

// Gives a folder from the registry with a trailing backslash, so that a file name can be appended
// directly; empty when the key or value is missing or does not fit.
std::string registryText(const char* key, const char* value) {
  HKEY k = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, &k) != ERROR_SUCCESS) return {};
  char text[MAX_PATH] = {};
  // One byte is held back so that the zeroed buffer still ends the text if the stored value has no
  // terminator.
  DWORD size = sizeof text - 1;
  DWORD type = 0;
  const LONG rc = RegQueryValueExA(k, value, nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
  RegCloseKey(k);
  if (rc != ERROR_SUCCESS) return {};
  std::string folder(text);
  if (!folder.empty() && folder.back() != '\\') folder += '\\';
  return folder;
}

constexpr char kAtmSetup[] = "SOFTWARE\\Adobe\\Adobe Type Manager\\Setup";

}  // namespace

std::string AtmPfmFolder() {
  return registryText(kAtmSetup, "PFM_DIR");
}
std::string AtmPfbFolder() {
  return registryText(kAtmSetup, "PFB_DIR");
}

// Checks the header and both tables it points at before touching r, so a refused file leaves r as
// it was. Gives no message of its own.
bool PfmBytesToMetrics(const std::vector<std::uint8_t>& bytes, PfmMetricRecord& r) {
  const Pfm p(bytes);
  if (!p.has(0, 147)) return false;
  const std::uint32_t ext = p.u32(119);
  const std::uint32_t extent = p.u32(123);
  const int first = p.u8(95);
  const int last = p.u8(96);
  // The last field read from this table is the word at ext + 34, hence 36 bytes. first > last must
  // be refused here because the table size below and the clamp further down rely on the order.
  if (ext == 0 || !p.has(ext, 36) || first > last) return false;
  // One word for each code in the range: 32 to 255 is 224 codes, so 448 bytes must be present.
  if (extent == 0 || !p.has(extent, static_cast<std::size_t>(last - first + 1) * 2)) return false;
  // Sets the size and clears old content; putText relies on these zeros to end its texts.
  r.assign(kFontMetricRecordSize, 0);
  // Seven letters and the terminator make up the 8 bytes.
  std::memcpy(r.data(), "PalxPFM", 8);
  PutMetricWord(r, 8, 1);
  putText(r, 10, 32, p.textAt(105).substr(0, 31));
  const std::string psName = p.textAt(139);
  // The style is taken from the PostScript name: "Times-Bold" gives "Bold", and a name without a
  // dash is used whole.
  std::string style;
  for (std::size_t dash = psName.find('-'); dash != std::string::npos;
       dash = psName.find('-', dash + 1))
    style += psName.substr(dash + 1);
  if (psName.find('-') == std::string::npos) style = psName;
  putText(r, 42, 32, style.substr(0, 31));
  const bool vector = (p.u16(66) & 1) != 0;
  r[74] = (p.u8(90) & 1) == 0 ? 0x23 : 0x21;
  PutMetricWord(r, 75, vector ? 0 : p.s16(ext + 2));
  PutMetricWord(r, 77, 1000);
  const int ascent = p.s16(74);
  PutMetricWord(r, 79, ascent);
  // Makes this word and the ascent add up to 1000 plus the word at 76: with ascent 750 and 20 at
  // 76, it is 270.
  PutMetricWord(r, 81, p.s16(76) - ascent + 1000);
  PutMetricWord(r, 83, 196);
  PutMetricWord(r, 85, p.s16(ext + 14));
  PutMetricWord(r, 87, p.s16(ext + 16));
  PutMetricWord(r, 89, p.s16(ext + 18));
  PutMetricWord(r, 91, p.s16(ext + 20));
  r[93] = 0;
  PutMetricWord(r, 94, p.s16(ext + 22));
  PutMetricWord(r, 96, p.u16(83));
  PutMetricWord(r, 98, p.s16(ext + 32));
  PutMetricWord(r, 100, p.s16(ext + 34));
  r[102] = static_cast<std::uint8_t>(p.u8(90));
  PutMetricWord(r, 103, p.s16(91));
  PutMetricWord(r, 105, p.s16(93));
  r[107] = static_cast<std::uint8_t>(first);
  r[108] = static_cast<std::uint8_t>(last);
  r[109] = static_cast<std::uint8_t>(p.u8(97));
  r[110] = static_cast<std::uint8_t>(p.u8(98));
  // Widths come from the extent table the file points at; codes outside the font's range take
  // the width of its default character.
  const int defaultCode = std::clamp(first + p.u8(97), first, last);
  // The default character is stored relative to first, and the clamp keeps the index inside the
  // table checked above: with first 32, last 126 and a stored 149, the sum 181 becomes 126.
  const int defaultWidth = p.s16(extent + 2 * static_cast<std::size_t>(defaultCode - first));
  // Codes below 32 get 500 even if the font's range covers them. The 256 words fill bytes 111 to
  // 622, so code 65 sits at 241 and the next field starts at 623.
  for (int code = 0; code < 256; ++code) {
    int width = 500;
    if (code >= 32)
      width = code >= first && code <= last
                  ? p.s16(extent + 2 * static_cast<std::size_t>(code - first))
                  : defaultWidth;
    PutMetricWord(r, 111 + 2 * static_cast<std::size_t>(code), width);
  }
  r[623] = p.u8(85) != 0 ? 2 : 1;
  r[624] = 0;
  putText(r, 625, 64, psName.substr(0, 63));
  return true;
}

// Only an unreadable file is reported here; bytes that PfmBytesToMetrics refuses give a silent 0,
// so the caller has to show its own message.
int PfmToMetrics(const char* pfmPath, PfmMetricRecord& out) {
  std::vector<std::uint8_t> bytes;
  if (pfmPath == nullptr || !ReadWholeFile(pfmPath, bytes)) {
    ShowMessage(nullptr, "\n Error opening PFM file \n", kCaption, kBoxOk);
    return 0;
  }
  return PfmBytesToMetrics(bytes, out) ? 1 : 0;
}

int WritePfmFile(const char* metricPath, const PfmMetricRecord& record) {
  // A record of another size is refused before the file is touched.
  if (metricPath == nullptr || record.size() != kFontMetricRecordSize ||
      !WriteWholeFile(metricPath, record)) {
    ShowMessage(nullptr, LoadText(IDS_METRIC_FILE_FAILED), kCaption, kBoxOk);
    return 0;
  }
  // Clears attributes such as read-only, which would make a later DeleteFileA fail.
  SetFileAttributesA(metricPath, FILE_ATTRIBUTE_NORMAL);
  return 1;
}

// pfmPath is both input and output: a path goes in, and the bare file name comes back once the
// file has passed its checks. Gives 1 only when the PFB is found as well; on 0 the record may be
// partly filled and should be ignored.
int ReadPsFontList(char* pfmPath, PsFontRecord* out) {
  if (pfmPath == nullptr || out == nullptr) return 0;
  const std::string path = pfmPath;
  const std::string name(FileNameOf(path));
  // Twelve characters means an eight-character stem, as in "ABCDEFGH.PFM"; shorter and longer
  // names are passed over.
  if (!endsWithPfm(path) || name.size() != 12) return 0;
  std::vector<std::uint8_t> bytes;
  if (!ReadWholeFile(path.c_str(), bytes, 1024 * 1024) || bytes.size() <= 117) return 0;
  const Pfm p(bytes);
  // The file states its own length at offset 2, so a truncated file or a different kind of file is
  // dropped before the buffer or the record changes.
  if (p.u32(2) != bytes.size()) return 0;
  // Always fits, since the name is the tail of the path that was in the buffer. The folder is
  // still needed below and comes from the copy in path.
  std::memcpy(pfmPath, name.c_str(), name.size() + 1);
  const std::string pfbName = name.substr(0, name.size() - 3) + "pfb";
  CopyField(out->face, p.textAt(105));
  CopyField(out->psName, p.textAt(139));
  CopyField(out->file, name);
  const std::uint32_t ext = p.u32(119);
  out->orientation = ext != 0 ? p.s16(ext + 4) : 0;
  // Converts from 1200ths of an inch to points, rounded to nearest: 175 gives (12600 + 600) / 1200
  // = 11, while 174 gives 10. A vector font has no fixed size and gets 0.
  out->pointSize = (p.u16(66) & 1) != 0 ? 0 : (p.u16(88) * 72 + 600) / 1200;
  out->bold = p.u16(83) > 400 ? 1 : 0;
  out->italic = p.u8(80);
  // The PFB beside the PFM, else in the font manager's PFB folder.
  std::string folder(FolderOf(path));
  // A bare file name was opened relative to the current directory, so the PFB is looked for there
  // too.
  if (folder.empty()) {
    char current[MAX_PATH] = {};
    GetCurrentDirectoryA(sizeof current, current);
    folder = current;
  }
  // The first file that exists wins. The registry folder already ends in a backslash, so the name
  // is simply appended; without such a folder the second candidate is empty and skipped.
  for (const std::string& candidate :
       {JoinPathPs(folder, pfbName),
        AtmPfbFolder().empty() ? std::string() : AtmPfbFolder() + pfbName}) {
    if (!candidate.empty() && GetFileAttributesA(candidate.c_str()) != INVALID_FILE_ATTRIBUTES) {
      CopyField(out->typeface, candidate);
      return 1;
    }
  }
  out->typeface[0] = '\0';
  return 0;
}

// Splits a line such as "C:\F\ABCDEFGH.PFM,C:\F\ABCDEFGH.PFB": the first part goes to metricFile,
// the second is only checked. A kind other than 1 just gives a cleared record with that kind in
// catalogIndex.
int ParseAtmIniEntry(const char* fontName, const char* value, int kind, PsFontRecord* out) {
  if (out == nullptr) return 0;
  *out = PsFontRecord{};
  out->catalogIndex = kind;
  if (kind != 1) return 1;
  if (fontName == nullptr || value == nullptr) return 0;
  CopyField(out->face, fontName);
  const std::string text = value;
  const std::size_t comma = text.find(',');
  CopyField(out->metricFile, text.substr(0, comma));
  if (comma == std::string::npos) return 0;
  // Without a second comma the count comes from npos and is larger than the rest of the text;
  // substr then stops at the end.
  const std::string pfb = text.substr(comma + 1, text.find(',', comma + 1) - comma - 1);
  const std::size_t dot = pfb.find('.');
  return dot != std::string::npos && pfb.compare(dot + 1, 3, "PFB") == 0 ? 1 : 0;
}

// records and texts run in parallel: the same index means the same font in both. Gives 0 only for
// a missing folder name; a folder without fonts gives 1 and empty lists.
int ListPsFontSources(const char* folder, std::vector<PsFontRecord>& records,
                      std::vector<std::string>& texts) {
  records.clear();
  texts.clear();
  if (folder == nullptr || folder[0] == '\0') return 0;
  auto add = [&](const PsFontRecord& r) {
    records.push_back(r);
    texts.push_back(MakeFontDescription(r, 4));
  };
  const std::string atmIni = JoinPathPs(folder, "ATM.INI");
  if (GetFileAttributesA(atmIni.c_str()) != INVALID_FILE_ATTRIBUTES) {
    HANDLE entries = InitEnumIniEntries(atmIni.c_str(), "Fonts");
    char key[256], value[1024];
    while (entries != nullptr && EnumIniEntries(entries, key, sizeof key, value, sizeof value)) {
      PsFontRecord r{};
      if (!ParseAtmIniEntry(key, value, 1, &r)) continue;
      char pfm[MAX_PATH] = {};
      // The path goes through a separate buffer because ReadPsFontList shortens it to the file
      // name; r.metricFile keeps what the INI entry said.
      CopyField(pfm, FieldText(r.metricFile));
      if (ReadPsFontList(pfm, &r)) add(r);
    }
    if (entries != nullptr) EndEnumIniEntries(entries);
  }
  WIN32_FIND_DATAA found{};
  HANDLE find = FindFirstFileA(JoinPathPs(folder, "*.*").c_str(), &found);
  if (find != INVALID_HANDLE_VALUE) {
    // Every file is tried, since ReadPsFontList itself turns away whatever is not a PFM with a
    // PFB.
    do {
      if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
      PsFontRecord r{};
      char path[MAX_PATH] = {};
      CopyField(path, JoinPathPs(folder, found.cFileName));
      if (!ReadPsFontList(path, &r)) continue;
      // Fonts found as files have no INI path to keep; the install sets metricFile itself.
      CopyField(r.metricFile, " ");
      add(r);
    } while (FindNextFileA(find, &found));
    FindClose(find);
  }
  return 1;
}

// Copies the registered Type 1 fonts into the [Fonts] section of the Windows folder's ATM.INI. A
// missing registry key means nothing to import and counts as success; a failed write stops with 0
// and leaves the earlier entries written.
int ImportType1Registry() {
  char windows[MAX_PATH] = {};
  GetWindowsDirectoryA(windows, sizeof windows);
  const std::string atmIni = JoinPathPs(windows, "ATM.INI");
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE,
                    "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Type 1 Installer\\Type 1 "
                    "Fonts",
                    0, KEY_READ, &key) != ERROR_SUCCESS)
    return 1;
  int result = 1;
  for (DWORD i = 0;; ++i) {
    char name[256] = {};
    // Reset in each round, because RegEnumValueA replaces it with the length of the name it
    // returned.
    DWORD nameSize = sizeof name;
    std::vector<char> data(4096, '\0');
    // Two bytes are held back, so the data is followed by zeros even if the stored value lacks its
    // terminators.
    DWORD dataSize = static_cast<DWORD>(data.size()) - 2;
    DWORD type = 0;
    if (RegEnumValueA(key, i, name, &nameSize, nullptr, &type, reinterpret_cast<BYTE*>(data.data()),
                      &dataSize) != ERROR_SUCCESS)
      break;
    std::vector<std::string> strings;
    // Splits the zero-separated strings and stops at an empty one, which marks the end of the
    // list.
    for (std::size_t at = 0; at < dataSize && data[at] != '\0';) {
      const std::string s(data.data() + at);
      strings.push_back(s);
      at += s.size() + 1;
    }
    std::string joined;
    // The first string is left out: "T", "C:\a.pfm", "C:\a.pfb" becomes "C:\a.pfm,C:\a.pfb".
    for (std::size_t n = 1; n < strings.size(); ++n) joined += (n > 1 ? "," : "") + strings[n];
    if (!WritePrivateProfileStringA("Fonts", name, joined.c_str(), atmIni.c_str())) {
      ShowLastError(nullptr, "GetLastError");
      result = 0;
      break;
    }
  }
  RegCloseKey(key);
  return result;
}

}  // namespace pallux::installers
