/*
 * Turns a folder into a list of installable fonts. ListFontSources first tries glue.txt:
 * ParseGlueCatalog reads it through GlueText cursors into fixed records, and the result becomes
 * the one session copy that SessionCatalogEntry serves by index. Without a usable catalogue it
 * probes the folder's files, first with ReadPclFontHeader, then with ReadCartridgeHeader, and
 * leaves the session copy as it was. Both routes fill records and texts in step, so entry i of one
 * describes entry i of the other.
 */
#include "installers/pcl/font_sources.h"

#include <cstring>
#include <memory>

#include "installers/common/directory.h"
#include "installers/common/messages.h"
#include "installers/common/text.h"
#include "installers/pcl/res/resource.h"
#include "installers/pcl/soft_font.h"
#include "platform/base/bytes.h"
#include "platform/fs/file.h"
#include "platform/fs/find.h"

namespace pallux::installers {
namespace {

GlueCatalog& sessionCatalog() {
  static GlueCatalog catalog;
  return catalog;
}

// The catalogue's lines, trimmed as the format says, with a cursor.
class GlueText {
 public:
  // Trailing characters up to and including blank go, so the CR of a CR LF pair vanishes, but only
  // blanks are stripped in front. Blank lines stay as empty strings, and a last line without a
  // newline still counts.
  explicit GlueText(const std::string& text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
      std::size_t end = text.find('\n', pos);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(pos, end - pos);
      while (!line.empty() && static_cast<unsigned char>(line.back()) <= ' ') line.pop_back();
      const std::size_t start = line.find_first_not_of(' ');
      lines_.push_back(start == std::string::npos ? std::string() : line.substr(start));
      pos = end + 1;
    }
  }
  std::size_t cursor = 0;

  // GlueFindLine: the next line starting with the keyword before a stop line of the mode;
  // fields[0] is the line from the keyword on, then the blank-separated tokens after it, the
  // last wanted one taking the rest. -1 when none.
  int find(const std::string& keyword, std::vector<std::string>& fields, int wanted, int mode) {
    // The cursor moves past each line examined, the matching or stopping one included, so a caller
    // that looks ahead must save and restore it.
    while (cursor < lines_.size()) {
      const std::string& raw = lines_[cursor++];
      if (raw.empty() || raw[0] == ';') continue;
      if (raw.rfind(keyword, 0) == 0) {
        // The keyword is matched whole; comments and closing braces end what follows it.
        const std::string line = keyword + cut(raw.substr(keyword.size()));
        fields.assign(1, line);
        std::size_t pos = keyword.size();
        for (int f = 1; f <= wanted; ++f) {
          pos = line.find_first_not_of(' ', pos);
          if (pos == std::string::npos) break;
          // With wanted 2, "/weight n 171 ; x" is cut to "/weight n 171" and yields fields[1] "n",
          // fields[2] "171" and a return of 2. A shorter line returns a smaller count, which
          // callers test before using fields[2].
          std::size_t end = f == wanted ? line.size() : line.find(' ', pos);
          if (end == std::string::npos) end = line.size();
          std::string token = line.substr(pos, end - pos);
          while (!token.empty() && token.back() == ' ') token.pop_back();
          fields.push_back(token);
          pos = end;
        }
        return static_cast<int>(fields.size()) - 1;
      }
      // Each mode adds a stop: 1 ends at a section's "[", 2 also at a group's "{", 3 also at a
      // line starting with F, which is how one font's attributes end at the next FONT. Mode 0 runs
      // to the end of the text.
      if (mode >= 1 && raw[0] == '[') return -1;
      if (mode >= 2 && raw[0] == '{') return -1;
      if (mode >= 3 && raw[0] == 'F') return -1;
    }
    return -1;
  }

 private:
  // A ";" after a blank, or a ";" or "}" inside a token, ends the line.
  static std::string cut(const std::string& line) {
    for (std::size_t i = 0; i < line.size(); ++i) {
      const bool afterBlank = i == 0 || line[i - 1] == ' ';
      // A "}" after a blank survives this cut; ParseGlueCatalog removes it from cartridge lines
      // itself.
      if (line[i] == ';' || (line[i] == '}' && !afterBlank)) {
        std::string s = line.substr(0, i);
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return s;
      }
    }
    return line;
  }
  std::vector<std::string> lines_;
};

// Asks for no tokens, so a match returns 0 and the loop ends on -1.
int countLines(GlueText& g, const std::string& keyword, int mode) {
  std::vector<std::string> fields;
  int n = 0;
  while (g.find(keyword, fields, 0, mode) >= 0) ++n;
  return n;
}

}  // namespace

// Classes up to 17 share the first name, then each step of 17 takes the next: 130 gives (130 - 18)
// / 17 + 1 = 7, the empty regular name, and 171 to 187 give 10, "Bold". 255 gives 14, the last
// entry, so larger values must be turned away first.
const char* GlueWeightName(int w) {
  static const char* const kNames[] = {" Utn", " Xtn", " Tn",  " Xl", " Lt",  " Dl",  " Sl", "",
                                       " Sb",  " Db",  "Bold", " Xb", " Blk", " Xbl", " UBl"};
  if (w > 255) return "";
  if (w <= 17) return kNames[0];
  return kNames[(w - 18) / 17 + 1];
}

// Counts both sections first, then sizes the records once and fills them from the remembered
// section starts. The output is reset even when the result is false.
bool ParseGlueCatalog(const std::string& text, GlueCatalog& out) {
  out = GlueCatalog{};
  std::vector<std::string> f;
  GlueText g(text);
  std::size_t cartridgeStart = 0;
  if (g.find("[Cartridge]", f, 0, 0) >= 0) {
    cartridgeStart = g.cursor;
    out.cartridges = countLines(g, "{", 1);
  }
  GlueText h(text);
  std::size_t fontStart = 0;
  if (h.find("[PCL fonts]", f, 0, 0) >= 0 && h.find("{O}", f, 0, 1) >= 0) {
    fontStart = h.cursor;
    out.fonts = countLines(h, "FONT", 2);
  }
  if (out.cartridges + out.fonts == 0) return false;
  out.records.assign(static_cast<std::size_t>(out.cartridges + out.fonts), GlueRecord{});

  GlueText c(text);
  c.cursor = cartridgeStart;
  for (int i = 0; i < out.cartridges; ++i) {
    GlueRecord& r = out.records[static_cast<std::size_t>(i)];
    // The fill pass uses the same keyword and mode as the count, so it visits the same lines and
    // cannot run past the records.
    if (c.find("{", f, 2, 1) < 0) break;
    // "{file name..." : the first token after "{" is the file, the rest the name.
    std::string body = f[0].substr(1);
    const std::size_t close = body.find('}');
    if (close != std::string::npos) body = body.substr(0, close);
    const std::size_t start = body.find_first_not_of(' ');
    body = start == std::string::npos ? std::string() : body.substr(start);
    const std::size_t blank = body.find(' ');
    CopyField(r.fontFile, body.substr(0, blank));
    std::string name = blank == std::string::npos ? std::string() : body.substr(blank + 1);
    const std::size_t nameStart = name.find_first_not_of(' ');
    name = nameStart == std::string::npos ? std::string() : name.substr(nameStart);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    CopyField(r.name, name);
    // An entry without a name keeps kind 0, kGlueEmpty, but still holds its slot, so the later
    // indexes do not shift.
    if (name.empty()) continue;
    r.kind = kGlueCartridge;
    // The search for "/class" may step over the next "{" line before it gives up; restoring the
    // cursor keeps that cartridge from being skipped.
    const std::size_t after = c.cursor;
    if (c.find("/class", f, 2, 2) >= 2 && !f[2].empty() && f[2][0] == 'O') r.kind = kGlueCartridgeO;
    c.cursor = after;
  }

  GlueText p(text);
  p.cursor = fontStart;
  for (int i = 0; i < out.fonts; ++i) {
    GlueRecord& r = out.records[static_cast<std::size_t>(out.cartridges + i)];
    if (p.find("FONT", f, 2, 2) < 0) break;
    const std::size_t after = p.cursor;
    CopyField(r.name, f.size() > 2 ? f[2] : std::string());
    r.kind = r.name[0] != '\0' ? kGlueFont : kGlueEmpty;
    // Stands when the font has no "/weight" line; GlueWeightName maps it to the empty name.
    int weight = 130;
    // Each attribute is searched from just after the FONT line, so their order in the catalogue
    // does not matter and a missing one does not use up the rest.
    auto attribute = [&](const char* keyword, int wanted) {
      p.cursor = after;
      return p.find(keyword, f, wanted, 3);
    };
    if (attribute("/symset", 2) >= 2) CopyField(r.symbolSet, f[2]);
    if (attribute("/weight", 2) >= 2) weight = ParseInt(f[2].c_str());
    CopyField(r.weightName, GlueWeightName(weight));
    if (attribute("/tfm", 2) >= 2) CopyField(r.tfmFile, f[2]);
    if (attribute("/slant", 2) >= 2 && ParseInt(f[2].c_str()) != 0)
      CopyField(r.slantName, "Italic");
    if (attribute("/font file", 2) >= 2) CopyField(r.fontFile, f[2]);
    if (attribute("/resource", 3) == 3) r.resource = ParseInt(f[3].c_str());
    p.cursor = after;
  }
  return true;
}

// The pointer goes into the session catalogue, so it is good only until the next SetSessionCatalog
// or ClearSessionCatalog. An index of -1, used for folder files, gives null.
const GlueRecord* SessionCatalogEntry(int index) {
  const GlueCatalog& c = sessionCatalog();
  if (index < 0 || static_cast<std::size_t>(index) >= c.records.size()) return nullptr;
  return &c.records[static_cast<std::size_t>(index)];
}

void SetSessionCatalog(GlueCatalog catalog) {
  sessionCatalog() = std::move(catalog);
}

void ClearSessionCatalog() {
  sessionCatalog() = GlueCatalog{};
}

// Only a failed read shows a message; a file that cannot be opened or is not such a font just
// returns 0, with the record cleared.
int ReadPclFontHeader(FontRecord* out, const char* path) {
  if (out == nullptr || path == nullptr) return 0;
  std::memset(out, 0, sizeof *out);
  std::vector<std::uint8_t> head;
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  // Room for the escape prefix and the longer, 68-byte descriptor; the glyph data is not needed.
  head.resize(16 + 68);
  DWORD read = 0;
  const BOOL ok = ReadFile(file, head.data(), static_cast<DWORD>(head.size()), &read, nullptr);
  CloseHandle(file);
  if (!ok) {
    ShowMessage(nullptr, LoadText(IDS_FONT_READ_ERROR), LoadText(IDS_INSTALLER_CAPTION), kBoxOk);
    return 0;
  }
  head.resize(read);
  // ESC ) s n W with n not 0, then the descriptor.
  if (head.size() < 4 || head[0] != 0x1B || head[1] != ')' || head[2] != 's') return 0;
  std::size_t pos = 3;
  unsigned n = 0;
  // The bound on n stops the digits before the number can overflow.
  while (pos < head.size() && head[pos] >= '0' && head[pos] <= '9' && n < 100000)
    n = n * 10 + (head[pos++] - '0');
  if (n == 0 || pos >= head.size() || head[pos] != 'W') return 0;
  ++pos;
  if (n < 64 || head.size() - pos < 64) return 0;
  const std::uint8_t* d = head.data() + pos;
  const int size = base::loadBe16(d);
  if ((d[2] != 0 && d[2] != 20) || (size != 64 && size != 68)) return 0;
  int res = 300;
  // The resolution lies beyond the 64 bytes already checked, so the longer length needs its own
  // test. A zero or absent value leaves 300.
  if (size == 68 && head.size() - pos >= 68) {
    const int x = base::loadBe16(d + 64);
    if (x != 0) res = x;
  }
  if (res < 300 || res >= 16384) return 0;
  std::string name(reinterpret_cast<const char*>(d + 48), 16);
  name = name.substr(0, name.find('\0'));
  while (!name.empty() && name.back() == ' ') name.pop_back();
  CopyField(out->face, 16, name);
  CopyField(out->file, path);
  out->orientation = d[12];
  const int height = base::loadBe16(d + 18);
  // Height is in quarter dots, and adding 2 * res rounds to the nearest point: 200 at 300 dpi
  // gives (14400 + 600) / 1200 = 12.
  out->pointSize = (height * 72 + 2 * res) / (4 * res);
  // The weight byte is signed: 3 is bold, while 0xFD is -3 and is not.
  out->bold = static_cast<std::int8_t>(d[24]) > 0 ? 1 : 0;
  out->italic = (d[23] & 0x03) != 0 ? 1 : 0;
  SymbolSetName(SymbolSetClass(base::loadBe16(d + 14)), out);
  return 1;
}

// A null path means the file already named in the record.
int ReadCartridgeHeader(const char* path, FontRecord* record) {
  if (record == nullptr) return 0;
  const std::string file =
      path != nullptr ? std::string(path) : std::string(FieldText(record->file));
  std::vector<std::uint8_t> data;
  if (!ReadWholeFile(file.c_str(), data, 16 * 1024 * 1024) || data.size() < 16) return 0;
  if (base::loadLe16(data.data()) != 0x0CAC || base::loadLe16(data.data() + 2) != 0x0310) return 0;
  if (path != nullptr) CopyField(record->file, path);
  const std::uint32_t title = base::loadLe32(data.data() + 8);
  if (title >= data.size()) return 0;
  // Up to 17 bytes are taken, fewer near the end of the file: a title at 90 in 100 bytes gives 10.
  const std::size_t take = data.size() - title < 17 ? data.size() - title : 17;
  std::string face(reinterpret_cast<const char*>(data.data() + title), take);
  CopyField(record->face, 16, face.substr(0, face.find('\0')));
  return record->face[0] != '\0' ? 1 : 0;
}

int ListFontSources(const char* folder, std::vector<FontRecord>& records,
                    std::vector<std::string>& texts) {
  records.clear();
  texts.clear();
  if (folder == nullptr || folder[0] == '\0') return 0;
  std::vector<std::uint8_t> glue;
  GlueCatalog catalog;
  if (ReadWholeFile(JoinPath(folder, "glue.txt").c_str(), glue) &&
      ParseGlueCatalog(std::string(glue.begin(), glue.end()), catalog)) {
    for (std::size_t i = 0; i < catalog.records.size(); ++i) {
      const GlueRecord& g = catalog.records[i];
      // Cartridges and nameless entries are not offered, yet i counts them: after two cartridges
      // the first font has catalogIndex 2, as SessionCatalogEntry expects.
      if (g.kind != kGlueFont) continue;
      FontRecord r{};
      CopyField(r.face, 16, FieldText(g.name));
      CopyField(r.file, FieldText(g.fontFile));
      CopyField(r.typeface, 63, FieldText(g.tfmFile));
      r.type = kTypeHost;
      r.bold = FieldText(g.weightName) == "Bold" ? 1 : 0;
      r.italic = FieldText(g.slantName) == "Italic" ? 1 : 0;
      CopyField(r.metricFile, " ");
      r.catalogIndex = static_cast<std::int32_t>(i);
      CopyField(r.symbolSet, 3, FieldText(g.symbolSet));
      records.push_back(r);
      texts.push_back(MakeFontDescription(r, 4));
    }
    // Moving empties the local catalogue, so this must follow the loop.
    SetSessionCatalog(std::move(catalog));
    return 1;
  }
  WIN32_FIND_DATAA found{};
  const std::string pattern = JoinPath(folder, "*.*");
  HANDLE find = FindFirstFileA(pattern.c_str(), &found);
  // A folder that yields no files still counts as listed: 1 with empty lists.
  if (find == INVALID_HANDLE_VALUE) return 1;
  do {
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
    const std::string path = JoinPath(folder, found.cFileName);
    FontRecord r{};
    if (ReadPclFontHeader(&r, path.c_str())) {
      r.type = kTypeHost;
    } else {
      std::memset(&r, 0, sizeof r);
      if (!ReadCartridgeHeader(path.c_str(), &r)) continue;
      r.type = kTypeCartridge;
    }
    CopyField(r.metricFile, " ");
    CopyField(r.typeface, " ");
    r.catalogIndex = -1;
    records.push_back(r);
    texts.push_back(MakeFontDescription(r, 4));
  } while (FindNextFileA(find, &found));
  FindClose(find);
  return 1;
}

}  // namespace pallux::installers
