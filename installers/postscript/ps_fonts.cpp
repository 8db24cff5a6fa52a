/*
 * Keeps the stored entries of installed Type 1 fonts and moves fonts onto and off the printer's
 * disk. UpdateInfoPsFont turns records into stored values and marks the session's fonts as
 * changed. A download checks the font name, opens a raw job, switches the printer to PostScript
 * and sends a small program that reads the rest of the job into a file; the PFB follows as PFA
 * text ended by Ctrl-D. Deletion sends a single command in a job of its own.
 */
#include "installers/postscript/ps_fonts.h"

#include <cstring>

#include "installers/common/binding.h"
#include "installers/common/directory.h"
#include "installers/common/downloads.h"
#include "installers/common/info_file.h"
#include "installers/common/item_values.h"
#include "installers/common/messages.h"
#include "installers/common/session.h"
#include "installers/common/text.h"
#include "installers/postscript/res/resource.h"
#include "platform/base/bytes.h"
#include "platform/fs/file.h"
#include "platform/fs/fileops.h"

namespace pallux::installers {
namespace {

// The universal exit sequence takes the printer back to PJL, so it must come before kEnterPs and
// again at the end of the job.
constexpr char kUel[] = "\x1b%-12345X";
constexpr char kEnterPs[] = "@PJL ENTER LANGUAGE = POSTSCRIPT\n";
// Passed through Format, so each %% becomes one %, a PostScript comment that runs to the newline;
// the newlines must stay. The loop copies currentfile in pieces of 128 bytes until readstring
// reports the end of input, then writes a shorter last piece if there is one, closes the file and
// exits.
constexpr char kWriteProgram[] =
    "/fd (fonts/%s) (w) file def\n /buff 128 string def\n { %%loop\ncurrentfile buff "
    "readstring { %%ifelse\n fd exch writestring\n}{ %%else\n dup length 0 gt { %%ifelse\n fd "
    "exch writestring\n}{ %%else\n pop\n} ifelse\n fd closefile\n exit\n} ifelse\n} bind loop\n";

}  // namespace

int StorePsFontInfo(const char* printer, const char* idText, const char* valueText, int type,
                    const char* metricFile) {
  return StoreFontInfo(printer, idText, valueText, type, metricFile, kPsFontNames);
}

int UpdateInfoPsFont(const char* printer, const char* secondName, const PsFontRecord* item,
                     const PsFontRecord* newRecord, int operation) {
  if (item == nullptr) return 0;
  Session& session = CurrentSession();
  // Set before the operation is tried, so a failed or unknown one marks the fonts as changed too.
  session.changeFlags |= kChangedFonts;
  // Gives "flags,metric file,file", for example "4,GARA.pfm,C:\PS\GARA.pfm". Face, PostScript name
  // and PFB path are not part of the value.
  auto valueOf = [](const PsFontRecord& r) {
    return Format("%d,%s,%s", r.flags, std::string(FieldText(r.metricFile)).c_str(),
                  std::string(FieldText(r.file)).c_str());
  };
  switch (operation) {
    case kUpdateAdd:
      return StorePsFontInfo(printer, std::to_string(item->id).c_str(), valueOf(*item).c_str(),
                             item->type, item->metricFile);
    case kUpdateDelete:
      return DeleteFontInfo(printer, std::to_string(item->id).c_str(), item->type, kPsFontNames);
    case kUpdateChange: {
      if (newRecord == nullptr) return 0;
      // Under the same id the new value (its flags) takes the stored one's place.
      const int stored = newRecord->id == item->id
                             ? ChangeFontInfo(printer, std::to_string(newRecord->id).c_str(),
                                              valueOf(*newRecord).c_str(), newRecord->type,
                                              newRecord->metricFile, kPsFontNames)
                             : StorePsFontInfo(printer, std::to_string(newRecord->id).c_str(),
                                               valueOf(*newRecord).c_str(), newRecord->type,
                                               newRecord->metricFile);
      // The old entry goes only once the new one is stored.
      if (stored == 1 && newRecord->id != item->id)
        DeleteFontInfo(printer, std::to_string(item->id).c_str(), item->type, kPsFontNames);
      // The answer is that of the store; a failed deletion of the old entry does not show in it.
      return stored;
    }
    default:
      return 0;
  }
}

int InstallPsFont(const char* printer, const char* secondName, PsFontRecord* record) {
  return InstallFontRecord(printer, secondName, record, UpdateInfoPsFont);
}

bool IsSafePsFontName(const char* name) {
  if (name == nullptr || name[0] == '\0') return false;
  const std::string_view text(name);
  // Refuses ".." at the start or after a slash, which would lead out of fonts/; "a..b" passes.
  if (text.find("/..") != std::string_view::npos || text.rfind("..", 0) == 0) return false;
  for (char c : text) {
    // Without the cast, bytes from 128 up would be negative where char is signed, and accented
    // names would be refused. A parenthesis or backslash would change where the PostScript string
    // ends.
    if (static_cast<unsigned char>(c) < 32 || c == 127 || c == '(' || c == ')' || c == '\\')
      return false;
  }
  return true;
}

// A segment is 0x80, a type byte, a 4-byte little-endian length and the data. So 80 01 03 00 00 00
// 61 62 63 appends "abc", and a type 2 segment holding 1F A0 appends "1FA0" and a newline.
bool PfbToPfa(const std::vector<std::uint8_t>& pfb, std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  text.clear();
  std::size_t pos = 0;
  while (pos < pfb.size()) {
    // Bytes between segments are skipped until the next 0x80.
    if (pfb[pos] != 0x80) {
      ++pos;
      continue;
    }
    if (pos + 1 >= pfb.size()) return false;
    const int type = pfb[pos + 1];
    pos += 2;
    if (type == 3) {
      text += '\x04';
      return true;
    }
    if (type != 1 && type != 2) continue;
    // Subtracting is sound because pos never exceeds the size here; adding to pos could wrap with
    // a huge length.
    if (pfb.size() - pos < 4) return false;
    const std::uint32_t length = base::loadLe32(pfb.data() + pos);
    pos += 4;
    // A segment may not run past the file.
    if (length > pfb.size() - pos) return false;
    if (type == 1) {
      text.append(reinterpret_cast<const char*>(pfb.data() + pos), length);
    } else {
      for (std::uint32_t i = 0; i < length; ++i) {
        text += kHex[pfb[pos + i] >> 4];
        text += kHex[pfb[pos + i] & 0x0F];
        // Breaks follow indexes 50, 100 and so on, so the first line holds 51 bytes and later ones
        // 50.
        if (i > 0 && i % 50 == 0) text += '\n';
      }
      text += '\n';
    }
    pos += length;
  }
  // The data ended without a type 3 segment. The text may hold converted segments by now, so
  // callers must heed the result.
  return false;
}

long PfbToPfaText(DWORD fileSize, HANDLE job, HANDLE file, const char* psName) {
  if (!IsSafePsFontName(psName)) return -1;
  std::vector<std::uint8_t> pfb(fileSize);
  DWORD read = 0;
  if (fileSize > 0 && (!ReadFile(file, pfb.data(), fileSize, &read, nullptr) || read != fileSize))
    return -1;
  std::string text;
  // The whole font is converted before anything is sent, so a malformed PFB never starts the write
  // program.
  if (!PfbToPfa(pfb, text)) return -1;
  const std::string program = Format(kWriteProgram, psName);
  if (SendString(job, program.data(), static_cast<int>(program.size())) < 0) return -1;
  if (SendString(job, text.data(), static_cast<int>(text.size())) < 0) return -1;
  return static_cast<long>(text.size());
}

int DownloadPsFont(HWND owner, const char* psName, const char* pfbPath, const char* printer,
                   const char* secondName, int kind, int reserved) {
  if (pfbPath == nullptr || !IsSafePsFontName(psName)) return 0;
  HANDLE file = CreateFileA(pfbPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  // Closes the font file on every return below.
  struct Closer {
    HANDLE h;
    ~Closer() { CloseHandle(h); }
  } closer{file};
  RawJob job;
  if (!job.start(printer, 4, "Download Font", "GetLastError -> OpenPrinter",
                 "GetLastError -> StartDocPrinter", "GetLastError -> StartPagePrinter"))
    return 0;
  if (kind != 1 && kind != 2) return 0;
  if (!job.write(kUel) || !job.write(kEnterPs)) return 0;
  const DWORD size = GetFileSize(file, nullptr);
  if (size == 0 || size == INVALID_FILE_SIZE) {
    ShowMessage(owner, Format(LoadText(IDS_FOLDER_NOT_FOUND).c_str(), pfbPath),
                LoadText(IDS_INSTALL_FONTS_CAPTION), kBoxOk | kBoxError);
    return 0;
  }
  const long sent = PfbToPfaText(size, job.handle(), file, psName);
  // Catches -1 as well as text shorter than the PFB. Each segment loses its 6-byte header, but
  // each binary byte becomes two digits, so 1000 binary bytes add 1000 characters.
  if (sent < static_cast<long>(size)) return 0;
  if (!job.write(kUel)) return 0;
  return job.end() ? 1 : 0;
}

int DeletePsFont(const char* psName, int, const char* printer, int on, int) {
  if (!IsSafePsFontName(psName) || on == 0) return 0;
  RawJob job;
  if (!job.start(printer, 0, "Delete Font")) return 0;
  // Ctrl-D ends the PostScript program before the exit sequence returns the printer to PJL.
  const std::string command =
      std::string(kUel) + kEnterPs + Format("(fonts/%s) deletefile", psName) + "\n\x04" + kUel;
  if (!job.write(command)) return 0;
  return job.end() ? 1 : 0;
}

}  // namespace pallux::installers
