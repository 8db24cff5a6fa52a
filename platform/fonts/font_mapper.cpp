#include "platform/fonts/font_mapper.h"

#include <fontconfig/fontconfig.h>

#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/base/strings.h"
#include "platform/base/gdidef.h"

namespace pallux::fonts {
namespace {

// The Japanese faces programs name stand in for IPAGothic (and its proportional form), and the
// dialog faces of the old screens ("MS Sans Serif", "MS Shell Dlg", "Small Fonts") for a sans
// serif face, bound like fontconfig's metric aliases so the name asked for is kept.
constexpr char kFaceAliases[] = R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <alias binding="same"><family>ＭＳ ゴシック</family><accept><family>IPAGothic</family></accept></alias>
  <alias binding="same"><family>MS Gothic</family><accept><family>IPAGothic</family></accept></alias>
  <alias binding="same"><family>ＭＳ Ｐゴシック</family><accept><family>IPAPGothic</family><family>IPAGothic</family></accept></alias>
  <alias binding="same"><family>MS PGothic</family><accept><family>IPAPGothic</family><family>IPAGothic</family></accept></alias>
  <alias binding="same"><family>MS UI Gothic</family><accept><family>IPAPGothic</family><family>IPAGothic</family></accept></alias>
  <alias binding="same"><family>ＭＳ 明朝</family><accept><family>IPAMincho</family><family>IPAGothic</family></accept></alias>
  <alias binding="same"><family>MS Mincho</family><accept><family>IPAMincho</family><family>IPAGothic</family></accept></alias>
  <alias binding="same"><family>ＭＳ Ｐ明朝</family><accept><family>IPAPMincho</family><family>IPAPGothic</family><family>IPAGothic</family></accept></alias>
  <alias binding="same"><family>MS PMincho</family><accept><family>IPAPMincho</family><family>IPAPGothic</family><family>IPAGothic</family></accept></alias>
  <alias binding="same"><family>MS Sans Serif</family><accept><family>Liberation Sans</family><family>DejaVu Sans</family></accept></alias>
  <alias binding="same"><family>MS Shell Dlg</family><accept><family>Liberation Sans</family><family>DejaVu Sans</family></accept></alias>
  <alias binding="same"><family>Small Fonts</family><accept><family>DejaVu Sans</family><family>Liberation Sans</family></accept></alias>
</fontconfig>
)";

struct PatternDeleter {
  void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
using Pattern = std::unique_ptr<FcPattern, PatternDeleter>;

// The system configuration with our aliases, loaded once per process and kept for its life.
std::mutex& ConfigLock() {
  static std::mutex lock;
  return lock;
}

// Call with ConfigLock held, as the configuration is used under it as well. A failed load is kept
// too: the null is returned from then on without another try.
FcConfig* Config() {
  static FcConfig* config = [] {
    FcConfig* c = FcInitLoadConfigAndFonts();
    if (c != nullptr)
      FcConfigParseAndLoadFromMemory(c, reinterpret_cast<const FcChar8*>(kFaceAliases), FcTrue);
    return c;
  }();
  return config;
}

// The low two bits hold the pitch and the high four the family. Fixed pitch is tested first and
// wins: FIXED_PITCH with FF_ROMAN gives monospace, not serif.
const char* GenericFamily(BYTE pitchAndFamily) {
  if ((pitchAndFamily & 0x03) == FIXED_PITCH) return "monospace";
  switch (pitchAndFamily & 0xF0) {
    case FF_ROMAN:
      return "serif";
    case FF_MODERN:
      return "monospace";
    default:
      return "sans-serif";
  }
}

// Null means that the character set names no single language here; MapLocked then adds none and
// leaves the language to fontconfig's defaults.
const char* LanguageOf(BYTE charSet) {
  switch (charSet) {
    case SHIFTJIS_CHARSET:
      return "ja";
    case HANGEUL_CHARSET:
      return "ko";
    case GB2312_CHARSET:
      return "zh-cn";
    case CHINESEBIG5_CHARSET:
      return "zh-tw";
    default:
      return nullptr;
  }
}

// The families the substitution bound as strongly as the name asked for: that name and its
// aliases. Generic fallbacks are bound weakly.
std::vector<std::string> StrongFamilies(FcPattern* substituted) {
  std::vector<std::string> out;
  FcValue value;
  FcValueBinding binding;
  for (int i = 0;
       FcPatternGetWithBinding(substituted, FC_FAMILY, i, &value, &binding) == FcResultMatch; ++i) {
    // The strings belong to the pattern, so they are copied out.
    if (value.type == FcTypeString && binding != FcValueBindingWeak)
      out.emplace_back(reinterpret_cast<const char*>(value.u.s));
  }
  return out;
}

// A font may carry several family names, for instance in different languages; one match is enough,
// ignoring case.
bool NamedAmong(FcPattern* font, const std::vector<std::string>& families) {
  FcChar8* family = nullptr;
  for (int i = 0; FcPatternGetString(font, FC_FAMILY, i, &family) == FcResultMatch; ++i)
    for (const auto& f : families)
      if (FcStrCmpIgnoreCase(family, reinterpret_cast<const FcChar8*>(f.c_str())) == 0) return true;
  return false;
}

}  // namespace

namespace {

// The face of a request (its name cut at a zero) under the configuration's lock.
std::optional<MappedFace> MapLocked(const FontRequest& request, std::u16string_view asked) {
  std::u16string_view lookup = asked;
  // A leading @ asks for the vertical form of a face and is no part of the family name fontconfig
  // knows. The difference in length marks the request as vertical further down.
  if (!lookup.empty() && lookup.front() == u'@') lookup.remove_prefix(1);

  FcConfig* config = Config();
  if (config == nullptr) return std::nullopt;

  Pattern pattern(FcPatternCreate());
  const std::string family = base::utf16ToUtf8(lookup);
  const char* generic = GenericFamily(request.pitchAndFamily);
  // With no name, the generic family added below is left to decide.
  if (!family.empty())
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  // The generic face of the pitch and family comes after the name and its aliases.
  FcValue genericValue;
  genericValue.type = FcTypeString;
  genericValue.u.s = reinterpret_cast<const FcChar8*>(generic);
  // The weak binding matters beyond ranking: StrongFamilies skips it, so a face reached only
  // through the generic family does not count as standing in for the name.
  FcPatternAddWeak(pattern.get(), FC_FAMILY, genericValue, FcTrue);
  // A weight of 0 means no preference and is taken as normal; the bold simulation below uses this
  // adjusted value as well.
  const LONG weight = request.weight > 0 ? request.weight : FW_NORMAL;
  // Fontconfig has its own weight scale: 700 becomes 200, its bold.
  FcPatternAddInteger(pattern.get(), FC_WEIGHT, FcWeightFromOpenType(weight));
  FcPatternAddInteger(pattern.get(), FC_SLANT, request.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  if ((request.pitchAndFamily & 0x03) == FIXED_PITCH)
    FcPatternAddInteger(pattern.get(), FC_SPACING, FC_MONO);
  if (const char* lang = LanguageOf(request.charSet))
    FcPatternAddString(pattern.get(), FC_LANG, reinterpret_cast<const FcChar8*>(lang));
  FcPatternAddBool(pattern.get(), FC_SCALABLE, FcTrue);
  FcPatternAddBool(pattern.get(), FC_OUTLINE, FcTrue);
  // Substitution edits the pattern in place, adding the aliases to its family list. It has to come
  // before the sort, and StrongFamilies reads the result afterwards.
  if (!FcConfigSubstitute(config, pattern.get(), FcMatchPattern)) return std::nullopt;
  FcDefaultSubstitute(pattern.get());

  // The best face as the font set holds it: a match prepared for rendering would carry
  // fontconfig's synthetic bold and oblique in place of the face's own weight and slant; the
  // simulations are the engine's to decide.
  FcResult result = FcResultNoMatch;
  FcFontSet* sorted = FcFontSort(config, pattern.get(), FcTrue, nullptr, &result);
  if (sorted == nullptr) return std::nullopt;
  // The copy keeps the chosen face usable after the sorted set is destroyed on the next line.
  Pattern font(sorted->nfont > 0 ? FcPatternDuplicate(sorted->fonts[0]) : nullptr);
  FcFontSetDestroy(sorted);
  if (!font) return std::nullopt;
  FcChar8* file = nullptr;
  if (FcPatternGetString(font.get(), FC_FILE, 0, &file) != FcResultMatch) return std::nullopt;

  MappedFace face;
  face.file = reinterpret_cast<const char*>(file);
  FcPatternGetInteger(font.get(), FC_INDEX, 0, &face.index);
  FcChar8* own = nullptr;
  if (FcPatternGetString(font.get(), FC_FAMILY, 0, &own) == FcResultMatch)
    face.ownFamily = base::utf8ToUtf16(reinterpret_cast<const char*>(own));
  // True when the face bears the requested name or one of its strong aliases: MS Gothic answered
  // by IPAGothic stands in, while a face found only through the generic family does not. An empty
  // request never does.
  face.standsIn = !family.empty() && NamedAmong(font.get(), StrongFamilies(pattern.get()));
  face.faceName = face.standsIn ? std::u16string(asked) : face.ownFamily;
  face.vertical = lookup.size() != asked.size();
  if (face.vertical && (face.faceName.empty() || face.faceName.front() != u'@'))
    face.faceName.insert(0, 1, u'@');
  // These values hold for properties the font does not state, since a failed get leaves its
  // variable alone.
  int fcWeight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN, spacing = FC_PROPORTIONAL;
  FcPatternGetInteger(font.get(), FC_WEIGHT, 0, &fcWeight);
  FcPatternGetInteger(font.get(), FC_SLANT, 0, &slant);
  FcPatternGetInteger(font.get(), FC_SPACING, 0, &spacing);
  face.weight = FcWeightToOpenType(fcWeight);
  face.italic = slant != FC_SLANT_ROMAN;
  // FC_DUAL faces have two widths, one twice the other, and count as fixed here.
  face.fixedPitch = spacing == FC_MONO || spacing == FC_DUAL || spacing == FC_CHARCELL;
  // Bold is simulated only across the 600 line: asking 700 of a 400 face does so, while asking
  // 500, or 700 of a 600 face, does not.
  face.simulateBold = weight >= 600 && face.weight < 600;
  face.simulateItalic = request.italic && !face.italic;
  return face;
}

// What a request asks for.
using RequestKey = std::tuple<std::u16string, LONG, bool, BYTE, BYTE>;

}  // namespace

std::optional<MappedFace> MapFont(const FontRequest& request) {
  std::u16string_view asked = request.faceName;
  const std::size_t zero = asked.find(u'\0');
  // Text after the first zero is not part of the name; cutting it also lets requests that differ
  // only there share one kept answer.
  if (zero != std::u16string_view::npos) asked = asked.substr(0, zero);
  // The configuration stays as loaded for the process's life, and so does the face of each
  // request: each is looked up once (the kept answers are dropped when they grow many).
  static std::map<RequestKey, std::optional<MappedFace>> answers;
  constexpr std::size_t kMostAnswers = 256;
  // The key holds the raw request, so weights 0 and 400 are kept separately although both map as
  // normal.
  RequestKey key{std::u16string(asked), request.weight, request.italic, request.charSet,
                 request.pitchAndFamily};
  // Held from the lookup to the store, which also gives MapLocked the lock it relies on.
  std::lock_guard<std::mutex> guard(ConfigLock());
  // A kept nullopt counts as an answer, so a request that failed is not tried again while it stays
  // here.
  if (auto it = answers.find(key); it != answers.end()) return it->second;
  std::optional<MappedFace> face = MapLocked(request, asked);
  // At 256 answers the whole map is emptied before the new one goes in, which bounds its size
  // without tracking use.
  if (answers.size() >= kMostAnswers) answers.clear();
  answers.emplace(std::move(key), face);
  return face;
}

}  // namespace pallux::fonts

namespace pallux::fonts {
namespace {

// Names programs ask for that Linux does not ship, listed when they stand in for a face.
constexpr const char16_t* kCommonNames[] = {u"Arial",         u"Times New Roman", u"Courier New",
                                            u"ＭＳ ゴシック", u"ＭＳ Ｐゴシック", u"ＭＳ 明朝",
                                            u"ＭＳ Ｐ明朝",   u"MS Gothic",       u"MS PGothic",
                                            u"MS Mincho",     u"MS PMincho",      u"MS UI Gothic"};

// Demands FcLangEqual: a font covering the language for another territory only does not count,
// which keeps zh-cn and zh-tw apart.
bool HasLanguage(FcPattern* font, const char* lang) {
  FcLangSet* langs = nullptr;
  if (FcPatternGetLangSet(font, FC_LANG, 0, &langs) != FcResultMatch) return false;
  return FcLangSetHasLang(langs, reinterpret_cast<const FcChar8*>(lang)) == FcLangEqual;
}

// Flags are only ever switched on, so the order in which faces arrive does not matter, and one
// fixed-pitch face marks the whole family. The name is left alone.
void Merge(FontFamily& into, const FontFamily& from) {
  into.fixedPitch = into.fixedPitch || from.fixedPitch;
  into.latin = into.latin || from.latin;
  into.japanese = into.japanese || from.japanese;
  into.simplifiedChinese = into.simplifiedChinese || from.simplifiedChinese;
  into.traditionalChinese = into.traditionalChinese || from.traditionalChinese;
  into.korean = into.korean || from.korean;
}

}  // namespace

std::vector<FontFamily> ListFamilies() {
  std::map<std::u16string, FontFamily> families;
  {
    // This scope ends before the loop over kCommonNames, because MapFont takes the same mutex and
    // would otherwise deadlock.
    std::lock_guard<std::mutex> guard(ConfigLock());
    FcConfig* config = Config();
    if (config == nullptr) return {};
    Pattern pattern(FcPatternCreate());
    FcPatternAddBool(pattern.get(), FC_SCALABLE, FcTrue);
    // Fontconfig lists distinct combinations of these properties, so a family whose faces differ
    // in spacing or languages turns up more than once and is merged below.
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_SPACING, FC_LANG, nullptr);
    FcFontSet* set = FcFontList(config, pattern.get(), objects);
    FcObjectSetDestroy(objects);
    for (int i = 0; set != nullptr && i < set->nfont; ++i) {
      FcPattern* font = set->fonts[i];
      FcChar8* family = nullptr;
      if (FcPatternGetString(font, FC_FAMILY, 0, &family) != FcResultMatch) continue;
      FontFamily f;
      f.name = base::utf8ToUtf16(reinterpret_cast<const char*>(family));
      int spacing = FC_PROPORTIONAL;
      FcPatternGetInteger(font, FC_SPACING, 0, &spacing);
      f.fixedPitch = spacing == FC_MONO || spacing == FC_CHARCELL;
      f.latin = HasLanguage(font, "en");
      f.japanese = HasLanguage(font, "ja");
      f.simplifiedChinese = HasLanguage(font, "zh-cn");
      f.traditionalChinese = HasLanguage(font, "zh-tw");
      f.korean = HasLanguage(font, "ko");
      // When the name is already present, emplace changes nothing and returns the existing entry,
      // into which the flags are merged.
      auto [at, added] = families.emplace(f.name, f);
      if (!added) Merge(at->second, f);
    }
    if (set != nullptr) FcFontSetDestroy(set);
  }
  for (const char16_t* name : kCommonNames) {
    FontRequest request;
    request.faceName = name;
    const auto face = MapFont(request);
    // A name answered only by a generic fallback is not offered.
    if (!face || !face->standsIn) continue;
    auto own = families.find(face->ownFamily);
    // The listed name takes its pitch and languages from the face's own family; if that family was
    // not listed, the flags keep their defaults.
    FontFamily f = own != families.end() ? own->second : FontFamily{};
    f.name = name;
    // An installed family of the same name keeps its entry, as emplace does not overwrite.
    families.emplace(f.name, f);
  }
  std::vector<FontFamily> out;
  // The map yields each name once, ordered by UTF-16 code units. Moving the values out is fine
  // because the map is discarded on return.
  for (auto& [name, f] : families) out.push_back(std::move(f));
  return out;
}

}  // namespace pallux::fonts
