// List and status texts of installed items. The visible part comes first; seven tabs push the
// hidden fields that carry the record back out of the list's visible width.
#include <cstring>
#include <type_traits>
#include <vector>

#include "installers/common/directory.h"
#include "installers/common/messages.h"
#include "installers/common/res/resource.h"
#include "installers/common/text.h"

namespace pallux::installers {
namespace {

// Turns font and macro records into one-line texts and reads records back from them, with a format
// number choosing the layout. The describing side builds every text from the record's fields and
// the loaded resource strings; the parsing side splits a text at its tabs and takes the pieces by
// position. For fonts only formats 4 and 5 carry hidden fields and can be parsed. Writer and
// parser share no table of fields, so the order, number and meaning of the pieces must be changed
// in both together.
constexpr char kSevenTabs[] = "\t\t\t\t\t\t\t";

// Tab-separated pieces, empty ones skipped.
std::vector<std::string> tabPieces(const char* text) {
  // Skipping empty pieces folds the seven tabs into a single separator, so the first hidden field
  // is always the piece after the visible text. For "a\t\tb" the empty stretch at index 2 is
  // dropped and the result is "a", "b". Null text gives an empty list.
  std::vector<std::string> pieces;
  if (text == nullptr) return pieces;
  std::string_view rest(text);
  std::size_t start = 0;
  while (start <= rest.size()) {
    std::size_t end = rest.find('\t', start);
    if (end == std::string_view::npos) end = rest.size();
    if (end > start) pieces.emplace_back(rest.substr(start, end - start));
    start = end + 1;
  }
  return pieces;
}

// Startup is tested before resident, so a record with both flags shows only the startup text. The
// parts are joined without a separator, so any space between them has to come from the resource
// strings. An unknown type contributes nothing, but its flags are still shown.
std::string locationText(int type, int flags) {
  std::string l;
  if (type == kTypeHost) {
    l = LoadText(IDS_HOST);
  } else if (type == kTypeDisk) {
    l = LoadText(IDS_PRINTER_DISK);
  } else if (type == kTypeCartridge) {
    l = LoadText(IDS_CARTRIDGE);
  }
  if ((flags & kFlagStartup) != 0) {
    l += LoadText(IDS_ALWAYS_RESIDENT);
  } else if ((flags & kFlagResident) != 0) {
    l += LoadText(IDS_RESIDENT);
  }
  return l;
}

template <typename Record>
std::string describe(const Record& r, int format) {
  constexpr bool ps = std::is_same_v<Record, PsFontRecord>;
  const std::string file(FieldText(r.file));
  const std::string base(FileNameOf(file));
  std::string n(FieldText(r.face));
  // A font without a face name is shown as its file name in parentheses. The format 4 parser takes
  // the opening parenthesis as the sign to leave the face empty again.
  if (n.empty()) n = "(" + base + ")";
  const std::string z = r.pointSize == 0 ? LoadText(IDS_SCALABLE) : Format("%dpt", r.pointSize);
  std::string s;
  if (r.bold != 0) s = LoadText(IDS_BOLD);
  if (r.italic != 0) {
    if (r.bold != 0) s += " ";
    s += LoadText(IDS_ITALIC);
  }
  std::string o;
  if (r.orientation == 0) {
    o = LoadText(IDS_ORIENTATIONS);
  } else if (r.orientation == 1) {
    o = LoadText(IDS_PORTRAIT);
  } else if (r.orientation == 2) {
    o = LoadText(IDS_LANDSCAPE);
  }
  const std::string l = locationText(r.type, r.flags);
  const std::string metric(FieldText(r.metricFile));
  const bool cartridge = r.type == kTypeCartridge;
  const char* nc = n.c_str();
  switch (format) {
    case 1:
      return cartridge ? n : Format("%s %s %s", nc, z.c_str(), s.c_str());
    case 2:
      return cartridge
                 ? Format("%s [cartridge]", nc)
                 : Format("%s %s %s [%s, %s]", nc, z.c_str(), s.c_str(), o.c_str(), file.c_str());
    case 3:
      return cartridge ? Format("%s [cartridge]", nc)
                       : Format("%s %s %s [id=%d, %s, %s, %s]", nc, z.c_str(), s.c_str(), r.id,
                                o.c_str(), l.c_str(), file.c_str());
    // The name length is written as a hidden field because a face may contain spaces, so the
    // parser could not otherwise tell where it ends. It counts the name as shown, parentheses
    // included: "(a.sfp)" gives 7. A cartridge item carries just file name and type. PostScript
    // records leave the size out of the visible part.
    case 4: {
      if (cartridge) return Format("%s %s%s\t%d", nc, kSevenTabs, base.c_str(), kTypeCartridge);
      const std::string visible =
          ps ? Format("%s %s ", nc, s.c_str()) : Format("%s %s %s ", nc, z.c_str(), s.c_str());
      return visible + kSevenTabs +
             Format("%s\t%d\t%d\t%d\t%d\t%d\t%d\t%s\t%s\t%d", file.c_str(), r.type,
                    static_cast<int>(n.size()), r.bold, r.italic, r.orientation,
                    static_cast<int>(r.pitchAndFamily), metric.c_str(),
                    std::string(FieldText(r.typeface)).c_str(), r.catalogIndex);
    }
    case 5:
      if (cartridge)
        return Format("%s   <%s>%s%s\t%d", nc, l.c_str(), kSevenTabs, metric.c_str(),
                      kTypeCartridge);
      return Format("%s %s %s   <%s>%s%s\t%d", nc, z.c_str(), s.c_str(), l.c_str(), kSevenTabs,
                    metric.c_str(), r.type);
    case 6:
      return Format("%s %s %s - %s", nc, z.c_str(), s.c_str(), base.c_str());
    default:
      return {};
  }
}

// Returns 1 when the text was read and 0 for null arguments, text without pieces, too few pieces
// or another format. In format 4 some fields are written before the last count check, so after a 0
// the record may be partly changed.
template <typename Record>
int parse(int format, Record* out, const char* text) {
  if (out == nullptr || text == nullptr) return 0;
  const std::vector<std::string> p = tabPieces(text);
  if (p.empty()) return 0;
  if (format == 4) {
    if (p.size() < 3) return 0;
    CopyField(out->face, 16, p[0]);
    CopyField(out->file, p[1]);
    out->type = ParseInt(p[2].c_str());
    // The type decides how many pieces must follow, so it is read before the full count of 11 is
    // demanded; a cartridge text ends after three.
    if (out->type == kTypeCartridge) {
      // The writer puts a space between the name and the tabs; it is stripped so that the face
      // comes back as it was.
      std::string face = p[0];
      while (!face.empty() && face.back() == ' ') face.pop_back();
      CopyField(out->face, 16, face);
      return 1;
    }
    if (p.size() < 11) return 0;
    const int nLength = ParseInt(p[3].c_str());
    out->bold = ParseInt(p[4].c_str());
    out->italic = ParseInt(p[5].c_str());
    out->orientation = ParseInt(p[6].c_str());
    out->pitchAndFamily = static_cast<std::uint32_t>(ParseInt(p[7].c_str()));
    CopyField(out->metricFile, 63, p[8]);
    CopyField(out->typeface, 63, p[9]);
    out->catalogIndex = ParseInt(p[10].c_str());
    const std::string& visible = p[0];
    // Splits the visible text at the stored length: "Arial 12pt Bold " with length 5 gives the
    // face "Arial" and hands " 12pt Bold " to ParseInt. A length that is not positive or runs past
    // the text gives a cut of 0, hence an empty name.
    const std::size_t cut =
        nLength > 0 && static_cast<std::size_t>(nLength) <= visible.size() ? nLength : 0;
    const std::string n = visible.substr(0, cut);
    if (!n.empty() && n[0] == '(') {
      out->face[0] = '\0';
    } else {
      CopyField(out->face, 16, n);
    }
    out->pointSize = ParseInt(visible.c_str() + cut);
    return 1;
  }
  if (format == 5) {
    if (p.size() < 3) return 0;
    CopyField(out->metricFile, p[1]);
    out->type = ParseInt(p[2].c_str());
    // The font writer here adds no fourth piece in format 5, so the typeface is optional and keeps
    // its earlier value when absent.
    if (p.size() > 3) CopyField(out->typeface, p[3]);
    return 1;
  }
  return 0;
}

}  // namespace

std::string MakeFontDescription(const FontRecord& record, int format) {
  return describe(record, format);
}
std::string MakeFontDescription(const PsFontRecord& record, int format) {
  return describe(record, format);
}
int ParseFontDescription(int format, FontRecord* out, const char* text) {
  return parse(format, out, text);
}
int ParseFontDescription(int format, PsFontRecord* out, const char* text) {
  return parse(format, out, text);
}

std::string MakeMacroDescription(const MacroRecord& r, int format) {
  const std::string name(FieldText(r.name));
  const std::string file(FieldText(r.file));
  const std::string l = locationText(r.type, r.flags);
  switch (format) {
    case 1:
    case 6:
      return name;
    case 2:
      return Format("%s [%s]", name.c_str(), file.c_str());
    case 3:
      return Format("%s [id=%d, %s, %s]", name.c_str(), r.id, l.c_str(), file.c_str());
    case 4:
      // Format 4 keeps only the file name without its folder and no type, whereas format 5 carries
      // the whole stored file text and the type.
      return name + kSevenTabs + std::string(FileNameOf(file));
    case 5:
      return name + "   <" + l + ">" + std::string(40, ' ') + kSevenTabs + file + "\t" +
             std::to_string(r.type);
    default:
      return {};
  }
}

// Returns 1 in every case, even for a null record, so the result says nothing about the text.
// Missing pieces, as with null text, empty the name and file, and the type falls back to host
// unless format 5 supplies it.
int ParseMacroDescription(const char* text, MacroRecord* out, int format) {
  if (out == nullptr) return 1;
  const std::vector<std::string> p = tabPieces(text);
  CopyField(out->name, p.empty() ? std::string() : p[0]);
  CopyField(out->file, p.size() > 1 ? p[1] : std::string());
  out->type = format == 5 && p.size() > 2 ? ParseInt(p[2].c_str()) : kTypeHost;
  return 1;
}

}  // namespace pallux::installers
