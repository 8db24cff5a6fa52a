// Font selection in each language, with the two selection caches (text and HP-GL/2 labels), the
// PostScript composite fonts of East Asian device faces, and the byte each glyph is sent as.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "graphics/core/job_output.h"
#include "graphics/core/pdev.h"
#include "graphics/draw/draw_internal.h"
#include "graphics/font/font_geometry.h"
#include "graphics/font/font_metrics.h"
#include "graphics/font/font_text.h"
#include "graphics/job/job_flow.h"
#include "graphics/output/writer.h"
#include "graphics/pcl5/hpgl2.h"
#include "graphics/pcl5/pcl5.h"
#include "graphics/pclxl/pclxl.h"
#include "graphics/postscript/ps_writer.h"
#include "graphics/text/download.h"
#include "graphics/text/text_state.h"
#include "platform/base/codepage.h"
#include "platform/base/muldiv.h"

namespace pallux::render {
namespace {

// Makes the printer's current font match the run about to be drawn. EmitFontSelect works out size,
// weight and style, then hands over to one selector per printer language. A selector reduces the
// font to a name and a key and writes nothing if the cache already holds both; otherwise it writes
// the selection and then stores them. Names sent to the printer come from the built soft font or
// one of its parts, or from the device font's stored name. GlyphToCharCode must be given the same
// FontDesc as the selection, since the byte it returns only has meaning in that font.
constexpr WORD kDownloadSymbolSet = 629;  // 19U
// Fixed charges added to the job's downloadBudget by the PostScript selector; they do not depend
// on the font's size.
constexpr DWORD kBudgetSdf = 3000;
constexpr DWORD kBudgetSf = 400;
constexpr DWORD kBudgetCjkInstance = 13000;
// These two values index both Drawn().fonts and TextJobState::selected, so the arrays must stay in
// step.
constexpr int kCacheText = 0;
constexpr int kCacheLabels = 1;

// What a cache entry holds besides the whole name (kept in the job's text state).
struct CacheKey {
  // Size is in device dots. PostScript leaves weight and style at 0 and PCL XL leaves style at 0,
  // because those values take no part in their selection commands.
  DWORD size = 0;
  DWORD weight = 0;
  DWORD style = 0;
};

// An entry is split in two: the numbers and the valid flag sit in the drawn state, the name in the
// text job state. Both halves must agree, and a missing text state counts as a miss, so the font
// is simply selected again.
bool cacheHit(PDEV* pdev, int which, std::string_view name, const CacheKey& key) {
  const FontSent& sent = pdev->Drawn().fonts[which];
  TextJobState* state = TextJobStateOf(pdev);
  return sent.valid == 1 && state != nullptr && state->selected[which] == name &&
         sent.size == key.size && sent.weight == key.weight && sent.style == key.style;
}

// Call this only once the selection has been written: a later hit suppresses the commands
// entirely. Without a text state nothing is recorded.
void cacheStore(PDEV* pdev, int which, std::string_view name, const CacheKey& key) {
  TextJobState* state = TextJobStateOf(pdev);
  if (state == nullptr) return;
  state->selected[which] = name;
  pdev->Drawn().fonts[which] = FontSent{1, key.size, key.weight, key.style};
}

// The comma-separated fields of a device font's stored name: typeface, symbol set, PCL XL name.
std::vector<std::string> nameFields(const DeviceFont& font) {
  const DeviceFontPrivate* priv = IfiPrivate(font.metrics.get());
  // The length is bounded by the array because the name may fill it without a terminating zero.
  const std::string_view stored(priv->name, strnlen(priv->name, sizeof priv->name));
  std::vector<std::string> fields;
  std::size_t start = 0;
  // The test is <= so that a trailing comma still yields its empty last field: "A,8U," gives "A",
  // "8U" and "". An empty name gives one empty field.
  while (start <= stored.size()) {
    const std::size_t comma = stored.find(',', start);
    const std::size_t end = comma == std::string_view::npos ? stored.size() : comma;
    fields.emplace_back(stored.substr(start, end - start));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return fields;
}

// The first `count` of those fields into `fields`, without the list: empty past those the name
// has.
void firstNameFields(const DeviceFont& font, std::string_view* fields, std::size_t count) {
  const DeviceFontPrivate* priv = IfiPrivate(font.metrics.get());
  std::string_view rest(priv->name, strnlen(priv->name, sizeof priv->name));
  bool more = true;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t comma = more ? rest.find(',') : std::string_view::npos;
    // The views point into the font's own record, so they must not outlive the font. With no comma
    // left, substr takes the whole rest, and `more` then turns false so that later fields come out
    // empty.
    fields[i] = more ? rest.substr(0, comma) : std::string_view();
    more = more && comma != std::string_view::npos;
    if (more) rest.remove_prefix(comma + 1);
  }
}

// A symbol set such as "8U": number x 32 + (letter - 64); 0 when it is not of that form.
WORD symbolSetValue(std::string_view text) {
  if (text.size() < 2) return 0;
  const char letter = text.back();
  // Accepts '@' to '_' only, so a lower-case letter gives 0. "8U" becomes 8 x 32 + 21 = 277, and
  // "19U" becomes 19 x 32 + 21 = 629.
  if (letter < 64 || letter > 95) return 0;
  unsigned number = 0;
  for (char c : text.substr(0, text.size() - 1)) {
    if (c < '0' || c > '9') return 0;
    number = number * 10 + unsigned(c - '0');
  }
  return static_cast<WORD>(number * 32 + unsigned(letter - 64));
}

// The whole name, commas included. It serves as the cache name for device fonts and as the
// identity of an East Asian face.
std::string storedName(const DeviceFont& font) {
  const DeviceFontPrivate* priv = IfiPrivate(font.metrics.get());
  return std::string(priv->name, strnlen(priv->name, sizeof priv->name));
}

std::string firstFamily(const IFIMETRICS* ifi) {
  if (ifi == nullptr || ifi->dpwszFamilyName <= 0) return {};
  const char16_t* text = IfiText(ifi, ifi->dpwszFamilyName);
  return base::wideToAnsi(std::u16string_view(text, base::wideLength(text)));
}

// A family name that starts with '@' is the Windows convention for the vertical-writing form of a
// face.
bool vertical(const DeviceFont& font) {
  const std::string family = firstFamily(font.metrics.get());
  return !family.empty() && family[0] == '@';
}

bool eastAsianDevice(const DeviceFont* font) {
  return font != nullptr && IsEastAsianCharSet(font->metrics->jWinCharSet);
}

// dmPrintQuality may hold a negative quality code instead of dots per inch, so only positive
// values are used as a resolution.
int resolution(const PDEV* pdev) {
  return pdev->settings.pub.dmPrintQuality > 0 ? pdev->settings.pub.dmPrintQuality : 600;
}

// Characters per inch of a fixed-pitch device font at this size; for a TrueType face replaced by
// it, from the advances of the run's glyphs.
FLOATL fixedPitch(const PDEV* pdev, const DeviceFont& font, LONG size, const GLYPHPOS* glyphs,
                  ULONG count, bool replacedTrueType) {
  const int res = resolution(pdev);
  if (replacedTrueType && glyphs != nullptr && count > 1) {
    // The mean advance runs from the first origin to the last: 11 glyphs spanning 600 dots give 60
    // dots each, which is 10 per inch at 600 dpi. A run that does not advance to the right falls
    // through to the font's own metrics.
    const double mean = double(glyphs[count - 1].ptl.x - glyphs[0].ptl.x) / (count - 1);
    if (mean > 0) return static_cast<FLOATL>(res / mean);
  }
  const IFIMETRICS* m = font.metrics.get();
  // Guards both divisions below. As an example of those, an average width of 600 in a 1000-unit em
  // at 100 dots is 60 dots, so 10 per inch at 600 dpi.
  if (m->fwdAveCharWidth <= 0 || size <= 0) return 10;
  return static_cast<FLOATL>(double(res) / m->fwdAveCharWidth * (double(m->fwdUnitsPerEm) / size));
}

// The disk font's id as its name (an alphanumeric id of operation 1).
void writeFontIdString(PDEV* pdev, WORD id) {
  char text[8];
  const int n = FmtStringN(text, sizeof text, "%u", unsigned{id});
  Pcl5AlphanumericId(pdev, 1, std::string_view(text, static_cast<std::size_t>(n)));
}

int selectPclXl(PDEV* pdev, const FontDesc& desc, const DeviceFont* device, LONG size,
                DWORD weight) {
  std::string_view name;
  WORD symbolSet = kDownloadSymbolSet;
  if (desc.download != nullptr) {
    name = desc.part != nullptr ? desc.part->name : desc.download->name;
  } else {
    if (device == nullptr) return 0;
    std::string_view fields[3];
    firstNameFields(*device, fields, 3);
    // The PCL XL name is the third field; a device font without one cannot be selected here, and 0
    // is returned before anything is written.
    name = fields[2];
    if (name.empty()) return 0;
    symbolSet = symbolSetValue(fields[1]);
  }
  const CacheKey key{static_cast<DWORD>(size), weight, 0};
  if (cacheHit(pdev, kCacheText, name, key)) return 1;
  // The size is clamped because the cast to WORD would wrap, turning 65536 into 0. On failure the
  // cache keeps its previous entry.
  if (XlSetFont(pdev, name, static_cast<WORD>(std::min<LONG>(size, 0xFFFF)), symbolSet) <= 0)
    return 0;
  pdev->xl.fontSelected = 1;
  cacheStore(pdev, kCacheText, name, key);
  return 1;
}

int selectPostScript(PDEV* pdev, const FontDesc& desc, const DeviceFont* device, LONG size) {
  const bool simBold = (desc.font->flFontType & FO_SIM_BOLD) != 0;
  const bool simItalic = (desc.font->flFontType & FO_SIM_ITALIC) != 0;
  if (desc.download == nullptr && eastAsianDevice(device)) {
    TextJobState* state = TextJobStateOf(pdev);
    if (state == nullptr) return 0;
    const std::string stored = storedName(*device);
    // Each East Asian face gets one composite font per job, looked up by its full stored name.
    auto face = std::find_if(state->cjkFaces.begin(), state->cjkFaces.end(),
                             [&](const CjkFace& f) { return f.face == stored; });
    if (face == state->cjkFaces.end()) {
      CjkFace made;
      made.face = stored;
      char name[32];
      // The number is the list's length before the new face is added, so names run JF0n, JF1n and
      // so on without repeats.
      FmtStringN(name, sizeof name, "JF%dn", static_cast<int>(state->cjkFaces.size()));
      made.composite = name;
      EmitPsCjkFont(pdev, *device, made.composite.c_str());
      state->cjkFaces.push_back(made);
      // push_back may move the elements, so the iterator has to be taken afresh.
      face = state->cjkFaces.end() - 1;
    }
    const char* letter = simBold && simItalic ? "X" : simBold ? "B" : simItalic ? "I" : "";
    const std::string base = face->composite + letter;
    char instance[64];
    // Simulated style and size both go into the name: bold at 50 dots of the first face is
    // "JF0nB50". That is why the key can leave weight and style out.
    FmtStringN(instance, sizeof instance, "%s%d", base.c_str(), static_cast<int>(size));
    const CacheKey key{static_cast<DWORD>(size), 0, 0};
    if (cacheHit(pdev, kCacheText, instance, key)) return 1;
    // The cache remembers only the latest selection, while this list remembers every instance
    // defined. Printing at 50, 100 and 50 dots again therefore defines two instances, not three,
    // and charges the budget twice.
    if (std::find(state->cjkInstances.begin(), state->cjkInstances.end(), instance) ==
        state->cjkInstances.end()) {
      PsDefineScaledFont(pdev, instance, base, static_cast<int>(size));
      pdev->fonts.downloadBudget += kBudgetCjkInstance;
      state->cjkInstances.emplace_back(instance);
    }
    PsSetFont(pdev, instance);
    cacheStore(pdev, kCacheText, instance, key);
    return 1;
  }
  std::string name;
  bool sdf = false;
  if (desc.download != nullptr) {
    name = desc.part != nullptr ? desc.part->name : desc.download->name;
    // A built font is encoded by code already: the ANSI re-encoding would lose its characters.
    sdf = false;
  } else {
    if (device == nullptr) return 0;
    name = storedName(*device);
    if (name.empty()) return 0;
    const BYTE set = device->metrics->jWinCharSet;
    // A host font whose file has gone into the job is selected as it stands, without the ANSI
    // re-encoding. The `sent` mark must therefore be set before the font is selected.
    const bool sentType1 =
        device->kind == kDeviceFontHost && IfiPrivate(device->metrics.get())->sent != 0;
    sdf = (set == ANSI_CHARSET || set == DEFAULT_CHARSET) && !sentType1;
  }
  const CacheKey key{static_cast<DWORD>(size), 0, 0};
  if (cacheHit(pdev, kCacheText, name, key)) return 1;
  PsSelectFont(pdev, name, static_cast<int>(size), sdf);
  // Charged on each cache miss, even for a font that was selected earlier in the job.
  pdev->fonts.downloadBudget += sdf ? kBudgetSdf : kBudgetSf;
  cacheStore(pdev, kCacheText, name, key);
  return 1;
}

// The text-parsing method (and a disk font's id) before a device font is selected.
void pclDeviceFontPrefix(PDEV* pdev, const DeviceFont& device) {
  Pcl5UsePcl(pdev, pdev->pcl5);
  const BYTE set = device.metrics->jWinCharSet;
  // The parsing method tells the printer which bytes start a two-byte character: 31 suits
  // Shift-JIS, 38 the other East Asian sets, and 1 reads single bytes.
  const unsigned method = set == SHIFTJIS_CHARSET ? 31 : IsEastAsianCharSet(set) ? 38 : 1;
  Pcl5TextParsingMethod(pdev, method);
  if (device.kind == kDeviceFontDisk) {
    // The numeric id has to be current first, because the alphanumeric command ties its string to
    // the current font id.
    Pcl5FontId(pdev, device.id);
    writeFontIdString(pdev, device.id);
  }
}

int selectPcl(PDEV* pdev, const FontDesc& desc, const DeviceFont* device, LONG size, DWORD weight,
              DWORD style, const GLYPHPOS* glyphs, ULONG count, const TextRun& run, int hpgl2) {
  const int which = hpgl2 ? kCacheLabels : kCacheText;
  std::string name;
  std::vector<std::string> fields;
  if (desc.download != nullptr) {
    name = desc.part != nullptr ? desc.part->name : desc.download->name;
  } else {
    if (device == nullptr) return 0;
    name = storedName(*device);
    if (device->kind == kDeviceFontModel) {
      fields = nameFields(*device);
      // A font built into the model is requested by its characteristics, so it needs both a
      // typeface and a symbol set. The check comes before any output.
      if (fields.size() < 2 || fields[0].empty() || fields[1].empty()) return 0;
    }
  }
  const CacheKey key{static_cast<DWORD>(size), weight, style};
  if (cacheHit(pdev, which, name, key)) return 1;
  const int res = resolution(pdev);
  // The cast to int matters: weight is unsigned, and 300 - 400 would wrap. 700 gives 3, 300 gives
  // -1, and 450 truncates to 0.
  const int stroke = (static_cast<int>(weight) - 400) / 100;
  // Fonts addressed by id need PCL commands first, even for HP-GL/2 labels; a model font in a
  // label is described wholly in HP-GL/2. `device` is not null here, as that case returned above.
  if (desc.download == nullptr && (!hpgl2 || device->kind != kDeviceFontModel))
    pclDeviceFontPrefix(pdev, *device);
  // A part is a soft font of its own, with its own id, so its glyphs cannot be reached through the
  // main font's id.
  const WORD softId = desc.download == nullptr ? 0
                      : desc.part != nullptr   ? desc.part->softFontId
                                               : desc.download->softFontId;
  if (hpgl2) {
    Pcl5UseHpgl2AtCursor(pdev, pdev->pcl5);
    if (desc.download != nullptr) {
      HpglSelectFontById(pdev, softId);
    } else if (device->kind != kDeviceFontModel) {
      HpglSelectFontById(pdev, device->id);
    } else {
      const int symbols = symbolSetValue(fields[1]);
      // Constant-width fonts are requested by pitch, the others by height in points: 100 dots at
      // 600 dpi are 12 points.
      if ((device->metrics->flInfo & FM_INFO_CONSTANT_WIDTH) != 0) {
        const FLOATL pitch = fixedPitch(pdev, *device, size, glyphs, count,
                                        (desc.font->flFontType & FO_TYPE_TRUETYPE) != 0);
        HpglSelectFixedFont(pdev, symbols, pitch, static_cast<int>(style), stroke,
                            fields[0].c_str());
      } else {
        HpglSelectProportionalFont(pdev, symbols, static_cast<int>(MulDiv(size, 72, res)),
                                   static_cast<int>(style), stroke, fields[0].c_str());
      }
    }
    cacheStore(pdev, which, name, key);
    return 1;
  }
  Pcl5UsePcl(pdev, pdev->pcl5);
  if (desc.download != nullptr) {
    // Downloaded fonts use one-byte codes, so a two-byte method left by an East Asian device font
    // must be replaced.
    Pcl5TextParsingMethod(pdev, 1);
    Pcl5SelectFontById(pdev, softId);
  } else if (device->kind != kDeviceFontModel) {
    Pcl5SelectFontById(pdev, device->id);
  } else {
    Pcl5TextPath(pdev, vertical(*device));
    const bool fixed = (device->metrics->flInfo & FM_INFO_CONSTANT_WIDTH) != 0;
    // "19K" is requested as proportional even when the metrics say constant width; if scalable, it
    // is then sized by height.
    const bool kanji = fields[1] == "19K";
    Pcl5FontSpec spec;
    spec.symbolSet = fields[1].c_str();
    spec.spacing = fixed && !kanji ? 0 : 1;
    const auto height = static_cast<FLOATL>(double(size) * 72 / res);
    const bool scalable =
        (IfiRecordFlags(device->metrics.get()) & kFontMetricScalable) != 0 || run.scalable;
    // A fixed font that does not scale gets both a whole pitch and a height, the pitch rounded to
    // nearest (16.67 becomes 17) and taken from the font's metrics, not from the run. A scalable
    // fixed font gets the pitch alone.
    if (fixed && !scalable) {
      const FLOATL pitch = fixedPitch(pdev, *device, size, nullptr, 0, false);
      spec.wholePitch = static_cast<int>(pitch + 0.5f);
      spec.height = height;
    } else if (fixed && !kanji) {
      spec.pitch = fixedPitch(pdev, *device, size, glyphs, count,
                              (desc.font->flFontType & FO_TYPE_TRUETYPE) != 0);
    } else {
      spec.height = height;
    }
    const bool simBold = (desc.font->flFontType & FO_SIM_BOLD) != 0;
    spec.style = static_cast<int>(style);
    spec.strokeWeight = eastAsianDevice(device) ? (simBold ? 3 : 0) : stroke;
    spec.typeface = fields[0].c_str();
    Pcl5SelectFont(pdev, spec);
  }
  cacheStore(pdev, which, name, key);
  return 1;
}

}  // namespace

// Created on first use and owned by the PDEV. The result is null when pdev is null or allocation
// fails, so callers have to check it.
TextJobState* TextJobStateOf(PDEV* pdev) {
  if (pdev == nullptr) return nullptr;
  if (!pdev->textJob) {
    auto made = std::shared_ptr<TextJobState>(new (std::nothrow) TextJobState());
    if (!made) return nullptr;
    pdev->textJob = made;
  }
  return pdev->textJob.get();
}

// Needed whenever the printer may no longer have the cached font selected; a stale entry would
// make cacheHit skip a selection the text depends on.
void FontCacheClear(PDEV* pdev) {
  if (pdev == nullptr) return;
  pdev->Drawn().ForgetFonts();
}

// Weights not listed, including 400, 500 and values between the hundreds, give 0, the medium
// stroke.
int PclStrokeWeight(int weight) {
  switch (weight) {
    case 100:
      return -6;
    case 200:
      return -4;
    case 300:
      return -3;
    case 600:
      return 2;
    case 700:
      return 3;
    case 800:
      return 4;
    case 900:
      return 6;
    default:
      return 0;
  }
}

// Returns 1 when the font is selected, whether just now or already by the cache, and 0 when it
// cannot be. `glyphs` and `count` matter only to PCL 5, for the pitch of fixed fonts.
int EmitFontSelect(PDEV* pdev, const FontDesc& desc, const GLYPHPOS* glyphs, ULONG count,
                   const TextRun& run, int hpgl2) {
  if (pdev == nullptr || desc.font == nullptr) return 0;
  const IFIMETRICS* ifi = FONTOBJ_pifi(desc.font);
  if (ifi == nullptr) return 0;
  // A built soft font takes precedence, so the device font is looked up only without one; it may
  // still be null, which the selectors turn into 0.
  const DeviceFont* device = desc.download == nullptr ? RunDeviceFont(pdev, run) : nullptr;
  const LONG size = std::max<LONG>(FontRealizedEmHeight(pdev, desc.font), 1);
  const bool simBold = (desc.font->flFontType & FO_SIM_BOLD) != 0;
  const bool simItalic = (desc.font->flFontType & FO_SIM_ITALIC) != 0;
  // The style is a sum: 1 for italic, real or simulated, plus 4 for condensed, so condensed italic
  // is 5.
  DWORD style = (ifi->fsSelection & FM_SEL_ITALIC) != 0 || simItalic ? 1 : 0;
  if (device != nullptr && IfiPrivate(device->metrics.get())->condensed != 0) style += 4;
  DWORD weight = ifi->usWinWeight;
  // East Asian device faces ignore the requested weight; only simulated bold tells two weights
  // apart, in the cache key as well.
  if (eastAsianDevice(device)) weight = simBold ? 700 : 400;
  switch (JobLanguage(pdev)) {
    case Lang::PclXl:
      return selectPclXl(pdev, desc, device, size, weight);
    case Lang::PostScript:
      return selectPostScript(pdev, desc, device, size);
    case Lang::Pcl5:
      break;
  }
  return selectPcl(pdev, desc, device, size, weight, style, glyphs, count, run, hpgl2);
}

int EmitPsCjkFont(PDEV* pdev, const DeviceFont& font, const char* composite) {
  if (pdev == nullptr || composite == nullptr) return 0;
  // Collected for a replay: the definitions go where the downloads go, at the job's front.
  const DWORD saved = pdev->output.channel;
  const bool toDownloads = pdev->settings.priv.NoDownloadReplay == 0 && JobIsReplayed(pdev) &&
                           (pdev->pageFlags & kPageBannerSheet) == 0;
  // The channel switch is undone before returning, otherwise the page's own output would follow
  // the definitions into the download channel.
  if (toDownloads) SpoolSelectChannel(*pdev, kSlotDownloads + 1);
  const std::string stored = storedName(font);
  // The base name stops before the second hyphen, so "Face-Light-Enc-H" becomes "Face-Light". A
  // name with fewer than two hyphens is kept whole, up to 63 characters.
  std::size_t cut = stored.size();
  const std::size_t first = stored.find('-');
  if (first != std::string::npos) {
    const std::size_t second = stored.find('-', first + 1);
    if (second != std::string::npos) cut = second;
  }
  const std::string base = stored.substr(0, std::min<std::size_t>(cut, 63));
  const BYTE cls = IfiPrivate(font.metrics.get())->charSetClass;
  PsDefineCjkFont(pdev, composite, stored, base, cls == 5, vertical(font));
  if (toDownloads) SpoolSelectChannel(*pdev, saved);
  return 1;
}

// Sources are tried from most to least specific: the part's map, the font's map, the run's
// original bytes, the character converted to the run's code page, and finally the glyph's low
// byte.
BYTE GlyphToCharCode(HGLYPH glyph, char16_t character, const FontDesc& desc, ULONG index,
                     const TextRun& run) {
  if (desc.part != nullptr) {
    // Parts number their glyphs from code 33, so entry 0 is sent as 33 and entry 222 as 255. A
    // glyph not in the part is sent as 33, the code of its first entry.
    for (int i = 0; i < desc.part->glyphCount && i < 256; ++i)
      if (desc.part->map[i] == glyph) return static_cast<BYTE>(33 + i);
    return 33;
  }
  if (desc.download != nullptr) {
    // If a glyph sits under several codes, the lowest one is used.
    for (int code = 0; code < 256; ++code)
      if (desc.download->map[code] == glyph) return static_cast<BYTE>(code);
    return static_cast<BYTE>(glyph & 0xFF);
  }
  if (run.bytes != nullptr && index < static_cast<ULONG>(run.byteCount))
    return static_cast<BYTE>(run.bytes[index]);
  if (character != 0) {
    char out[4] = {};
    BOOL used = FALSE;
    const UINT cp = run.codePage;
    // WideCharToMultiByte fails for UTF-8 when given a used-default pointer, so null is passed
    // there. Only the first byte of a multi-byte result is returned.
    const int n = WideCharToMultiByte(cp, 0, &character, 1, out, sizeof out, nullptr,
                                      cp == CP_UTF8 ? nullptr : &used);
    if (n > 0) return static_cast<BYTE>(out[0]);
  }
  return static_cast<BYTE>(glyph & 0xFF);
}

}  // namespace pallux::render
