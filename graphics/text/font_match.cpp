// Which device font prints a TrueType face: the job's substitution table or a scoring match over
// the device fonts, with the alias groups of face names; and whether a font goes to the printer
// as a download, as outlines or bitmaps.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "graphics/core/job_output.h"
#include "graphics/core/pdev.h"
#include "graphics/font/font_geometry.h"
#include "graphics/font/font_metrics.h"
#include "graphics/font/truetype.h"
#include "graphics/pclxl/pclxl.h"
#include "graphics/text/download.h"
#include "graphics/text/text.h"
#include "platform/base/codepage.h"

namespace pallux::render {
namespace {

// FontMatchDevice yields an index into the device font list, or -1, which DownloadFontNeeded turns
// into a download for TrueType fonts. The job's TrueType option selects between scoring the whole
// list, never substituting, and going through the substitution table. Scores are costs, so the
// lowest wins, and a candidate above the starting value is not taken. The match, the table check
// and the em height of the latest realization are kept in a memo on the PDEV and reused while the
// state they came from is unchanged.
constexpr LONG kBestStart = 128000;
// Higher than the ordinary limit by exactly the cost of a vertical mismatch.
constexpr LONG kBestStartEastAsian = 158000;
constexpr LONG kCharSetMismatch = 65000;
constexpr LONG kVerticalMismatch = 30000;
constexpr LONG kNameMismatch = 128000;
constexpr int kOutlinePointSize = 27;

// The alias groups; the Chinese ones count only under the 936 ANSI code page.
const char* const kGroup1[] = {"Helv", "Helvetica", "Arial", "Univers", nullptr};
const char* const kGroup2[] = {"Courier New", "Courier", nullptr};
const char* const kGroup3[] = {"Times New Roman", "CG Times", "Times Roman", "Times", nullptr};
const char* const kGroup4[] = {"Wingdings", "ITC Zapf Dingbats", "ITCZapfDingbats",
                               "ITCZapfdingbats", nullptr};
const char* const kGroup5[] = {"Univers Condensed", "Univers Cd", "Helvetica-Narrow",
                               "Arial Narrow", nullptr};
const char* const kGroup6[] = {"\xCB\xCE\xCC\xE5", "SongTi", nullptr};
// Names with @ have groups of their own, so a vertical face is not taken as an alias of its
// upright one.
const char* const kGroup7[] = {"@\xCB\xCE\xCC\xE5", "@SongTi", nullptr};
const char* const kGroup8[] = {"\xBA\xDA\xCC\xE5", "HeiTi", nullptr};
const char* const kGroup9[] = {"@\xBA\xDA\xCC\xE5", "@HeiTi", nullptr};
const char* const kGroup10[] = {"\xBF\xAC\xCC\xE5_GB2312", "KaiTi", nullptr};
const char* const kGroup11[] = {"@\xBF\xAC\xCC\xE5_GB2312", "@KaiTi", nullptr};
const char* const kGroup12[] = {"\xB7\xC2\xCB\xCE_GB2312", "FangSong", nullptr};
const char* const kGroup13[] = {"@\xB7\xC2\xCB\xCE_GB2312", "@FangSong", nullptr};
const char* const* const kAliasGroups[] = {kGroup1,  kGroup2,  kGroup3, kGroup4, kGroup5,
                                           kGroup6,  kGroup7,  kGroup8, kGroup9, kGroup10,
                                           kGroup11, kGroup12, kGroup13};
// FontAliasMatch cuts the table by this count, so the Western groups must stay the first five
// entries.
constexpr std::size_t kWesternGroups = 5;

// The first family name of a metrics block in the ANSI code page.
std::string familyName(const IFIMETRICS* ifi) {
  // The name is found by its offset in the block; an offset of 0 or less means there is none and
  // gives an empty string.
  if (ifi == nullptr || ifi->dpwszFamilyName <= 0) return {};
  const char16_t* text = IfiText(ifi, ifi->dpwszFamilyName);
  return base::wideToAnsi(std::u16string_view(text, base::wideLength(text)));
}

// Device fonts are judged by the driver's record flag, while the TrueType side uses the pitch bits
// of its metrics.
bool isFixed(const IFIMETRICS* device) {
  return (IfiRecordFlags(device) & kFontMetricFixedPitch) != 0;
}

// The family is the upper half of the byte: 0x22 is family 2, swiss.
int familyNibble(const IFIMETRICS* ifi) {
  return ifi->jWinPitchAndFamily >> 4;
}

// The family term: roman (1) against swiss (2), or roman, swiss or modern (3) against script (4)
// or decorative (5), costs more than other differences.
LONG familyCost(int trueType, int device) {
  // An unstated device family costs less than a stated one that differs.
  if (device == 0) return 8000;
  const auto pair = [&](int a, int b) {
    return (trueType == a && device == b) || (trueType == b && device == a);
  };
  if (pair(1, 2)) return 9050;
  const bool plainTt = trueType >= 1 && trueType <= 3, plainDev = device >= 1 && device <= 3;
  const bool fancyTt = trueType == 4 || trueType == 5, fancyDev = device == 4 || device == 5;
  if ((plainTt && fancyDev) || (fancyTt && plainDev)) return 9050;
  return 9000;
}

// The length of a notional vector mapped through the transform, as a float.
double mappedLength(const XFORML* m, double x, double y) {
  // Only the 2 by 2 part of the transform counts, as an offset does not change a length. Without a
  // transform the result is 0.
  if (m == nullptr) return 0;
  return std::hypot(double(m->eM11) * x + double(m->eM21) * y,
                    double(m->eM12) * x + double(m->eM22) * y);
}

// The scoring match with the TrueType family name given; -1 when no candidate was chosen.
LONG findSubstitute(const IFIMETRICS* ifi, const std::string& ttName, const XFORML* xform,
                    const DeviceFontList* list, LONG* scoreOut, int nameCheck,
                    int modelRestricted) {
  // Adds up a cost for each device font from character set, proportions, weight, slant, pitch,
  // family and name. Take a regular ANSI Arial against Univers with everything equal but the name:
  // it costs 4 for the alias, or 104 if the proportions differ too.
  if (ifi == nullptr || list == nullptr || list->count == 0) return -1;
  const BYTE set = ifi->jWinCharSet;
  const bool eastAsian = IsEastAsianCharSet(set);
  LONG best = eastAsian ? kBestStartEastAsian : kBestStart;
  LONG result = -1;
  // The TrueType font's em-to-average-width ratio under its transform.
  const double ttEm = mappedLength(xform, 0, ifi->fwdUnitsPerEm);
  const double ttAve = mappedLength(xform, 0, ifi->fwdAveCharWidth);
  // Uniform scaling cancels out, but stretching does not: em 1000 over average 500 is 2, and
  // doubling the width alone makes it 1.
  const double ttRatio = ttAve > 0 ? ttEm / ttAve : 0;
  const bool ttVertical = !ttName.empty() && ttName[0] == '@';
  for (DWORD i = 0; i < list->count; ++i) {
    const IFIMETRICS* dev = list->fonts[i].metrics.get();
    if (dev == nullptr) continue;
    const DeviceFontPrivate* priv = IfiPrivate(dev);
    const BYTE cls = priv->charSetClass;
    const std::string devName = familyName(dev);
    LONG score = 0;
    if (!eastAsian) {
      if (set != DEFAULT_CHARSET) {
        // A restricted model drops classes outside 1 to 4, and a character set that is neither
        // ANSI nor symbol pays the mismatch in each of them. Otherwise no font is dropped here,
        // and such other sets pay nothing. DEFAULT_CHARSET skips this term altogether.
        if (modelRestricted) {
          if (cls < 1 || cls > 4) continue;
          if (cls == 2)
            score += set == SYMBOL_CHARSET ? 0 : kCharSetMismatch;
          else
            score += set == ANSI_CHARSET ? 0 : kCharSetMismatch;
        } else if (set == ANSI_CHARSET) {
          score += cls == 1 || cls == 3 || cls == 4 ? 0 : kCharSetMismatch;
        } else if (set == SYMBOL_CHARSET) {
          score += cls == 2 ? 0 : kCharSetMismatch;
        }
      }
    } else {
      // East Asian faces consider only classes 5 to 8, where 8 stands for GB2312 and 5 to 7 for
      // Shift-JIS.
      if (cls < 5 || cls > 8) continue;
      const BYTE devSet = cls == 8 ? GB2312_CHARSET : SHIFTJIS_CHARSET;
      score += set == devSet ? 0 : kCharSetMismatch;
      const bool devVertical = !devName.empty() && devName[0] == '@';
      if (ttVertical != devVertical) score += kVerticalMismatch;
    }
    const double devRatio =
        dev->fwdAveCharWidth != 0 ? double(dev->fwdUnitsPerEm) / dev->fwdAveCharWidth : 0;
    if (!FloatNearlyEqual(static_cast<FLOATL>(devRatio), static_cast<FLOATL>(ttRatio)))
      score += 100;
    // The division comes first, so differences below 10 are free; 400 against 700 costs 90.
    score += (std::abs(int(ifi->usWinWeight) - int(dev->usWinWeight)) / 10) * 3;
    if ((ifi->fsSelection & FM_SEL_ITALIC) != (dev->fsSelection & FM_SEL_ITALIC)) score += 4;
    if (priv->condensed != 0) score += 4;
    const int pitch = ifi->jWinPitchAndFamily & 0x0F;
    if (pitch != 0) {
      // Printing a fixed-pitch face in a proportional font would break its columns, so it costs
      // far more than the reverse. A face with no pitch bits skips the term.
      const bool ttFixed = (pitch & 3) == FIXED_PITCH;
      if (ttFixed != isFixed(dev)) score += ttFixed ? 15000 : 350;
    }
    const int ttFamily = familyNibble(ifi), devFamily = familyNibble(dev);
    if (ttFamily != 0 && ttFamily != devFamily) score += familyCost(ttFamily, devFamily);
    if (FontNameCompareNoCase(ttName.c_str(), devName.c_str()) != 0) {
      if (nameCheck && !eastAsian) {
        // Replaces the sum instead of adding to it, so the other terms no longer count for a font
        // of another name.
        score = kNameMismatch;
      } else {
        const int alias = FontAliasMatch(devName.c_str(), ttName.c_str());
        // Names in the same alias group cost 4, unrelated ones 10000, which outweighs any single
        // family difference.
        score += alias < 0 ? 10000 : alias == 0 ? 4 : 0;
      }
    }
    // Ties are accepted, so of equally good fonts the last in the list wins.
    if (score <= best) {
      best = score;
      result = static_cast<LONG>(i);
    }
  }
  // When nothing was chosen this is the starting limit, so the index tells success, not the score.
  if (scoreOut != nullptr) *scoreOut = best;
  return result;
}

}  // namespace

// The last font realization's results. A realization is known by its object and its unique
// number (engine font objects get a new number each); hand-made objects without a number are
// never remembered.
struct FontMemo {
  const FONTOBJ* font = nullptr;
  // The address alone is not enough, since a new font object may be given the address of a freed
  // one.
  ULONG uniq = 0;
  // The device font match, and the job's state it was worked out from.
  bool matchKnown = false;
  LONG match = -1;
  // The list pointer, its array and its count are compared together, so a list refilled in place
  // is noticed as well.
  const DeviceFontList* list = nullptr;
  const DeviceFont* listFonts = nullptr;
  DWORD listCount = 0;
  std::shared_ptr<FontSubstTable>
      substitutions;  // held, so a new table is never taken for this one
  int option = 0;
  int restricted = 0;
  // The alias groups in use and the converted family names both depend on this code page.
  UINT ansiCodePage = 0;
  bool pcl5 = false;
  // Whether the TrueType file's tables allow PCL XL outlines, with the class 0 switch.
  bool tablesKnown = false;
  // The cached answer holds only for the switch value it was computed with.
  int tablesEnable = 0;
  bool tablesFit = false;
  // The em height in device pixels, which the realization's transform fixes.
  bool emKnown = false;
  LONG em = -1;
};

namespace {

// The memo of this realization (emptied when the realization is another), or null when the font
// cannot be remembered.
FontMemo* fontMemo(PDEV* pdev, const FONTOBJ* font) {
  // There is one memo per PDEV, so two fonts used in turn evict each other. A change of
  // realization clears every part at once, which keeps results of different fonts from mixing.
  if (font->iUniq == 0) return nullptr;
  if (pdev->textFontMemo == nullptr) pdev->textFontMemo = std::make_shared<FontMemo>();
  FontMemo* memo = pdev->textFontMemo.get();
  if (memo->font != font || memo->uniq != font->iUniq) {
    *memo = FontMemo{};
    memo->font = font;
    memo->uniq = font->iUniq;
  }
  return memo;
}

LONG matchDevice(PDEV* pdev, const IFIMETRICS* ifi, XFORML xform, const DeviceFontList* list,
                 int restricted);

bool isPcl5(const PDEV* pdev) {
  return JobLanguage(pdev) == Lang::Pcl5;
}

bool modelRestricted(const PDEV* pdev) {
  return pdev->model != nullptr && (pdev->model->graphicsPrefs & kPrefSoftFontDownload) != 0;
}

}  // namespace

// Returns 1 for the same name, 0 for two names of one group and -1 otherwise: Courier for Courier
// New is 0, Arial for Times is -1. Only the first group holding the TrueType name is searched. A
// name in no group gives -1 even against itself, so callers compare the names first.
int FontAliasMatch(const char* deviceName, const char* trueTypeName) {
  if (deviceName == nullptr || trueTypeName == nullptr) return -1;
  const std::size_t groups = GetACP() == 936 ? std::size(kAliasGroups) : kWesternGroups;
  for (std::size_t g = 0; g < groups; ++g) {
    bool holds = false;
    for (const char* const* n = kAliasGroups[g]; *n != nullptr; ++n)
      if (FontNameCompareNoCase(*n, trueTypeName) == 0) holds = true;
    if (!holds) continue;
    for (const char* const* n = kAliasGroups[g]; *n != nullptr; ++n)
      if (FontNameCompareNoCase(*n, deviceName) == 0)
        return FontNameCompareNoCase(deviceName, trueTypeName) == 0 ? 1 : 0;
    return -1;
  }
  return -1;
}

LONG FontFindDeviceSubstitute(const IFIMETRICS* ifi, const XFORML* xform,
                              const DeviceFontList* list, LONG* score, int nameCheck,
                              int restricted) {
  if (list == nullptr || list->count == 0) return -1;
  const LONG found =
      findSubstitute(ifi, familyName(ifi), xform, list, score, nameCheck, restricted);
  // Unless the model is restricted, a failed search falls back to the first font of a non-empty
  // list. A caller that needs to know that nothing matched has to use findSubstitute, as
  // matchDevice does.
  if (found >= 0) return found;
  return restricted ? -1 : 0;
}

// Returns an index from 0, or -1 when no device font should print the face. A run, when given,
// supplies the stretch flag worked out for it; otherwise the flag is derived from the transform.
LONG FontMatchDevice(PDEV* pdev, FONTOBJ* font, const TextRun* run) {
  if (pdev == nullptr || font == nullptr) return -1;
  const DeviceFontList* list = pdev->deviceFontList;
  if (list == nullptr || list->count == 0) return -1;
  const bool pcl5 = isPcl5(pdev);
  const int restricted = modelRestricted(pdev) ? 1 : 0;
  FontMemo* memo = fontMemo(pdev, font);
  const UINT acp = GetACP();
  // A remembered match passed the checks below on this realization's metrics and transform.
  if (memo != nullptr && memo->matchKnown && memo->list == list &&
      memo->listFonts == list->fonts.get() && memo->listCount == list->count &&
      memo->substitutions == pdev->fonts.substitutions &&
      memo->option == pdev->settings.priv.TrueTypeOption && memo->restricted == restricted &&
      memo->ansiCodePage == acp && memo->pcl5 == pcl5)
    return memo->match;
  const IFIMETRICS* ifi = FONTOBJ_pifi(font);
  XFORMOBJ* xo = FONTOBJ_pxoGetXform(font);
  XFORML xform{};
  if (ifi == nullptr || xo == nullptr) return -1;
  // From here on a failure returns before the memo is written, so it is worked out again on the
  // next call.
  const ULONG complexity = XFORMOBJ_iGetXform(xo, &xform);
  if (complexity == kXformError) return -1;
  const bool eastAsian = IsEastAsianCharSet(ifi->jWinCharSet);
  // In PCL 5 a stretched East Asian face is not given to a device font.
  if (pcl5 && eastAsian) {
    int stretched = 0;
    if (run != nullptr) {
      stretched = run->stretched;
    } else {
      LONG rotation = 0;
      TextGetRotation(complexity, xform, &rotation);
      stretched = XformGetAngle(xform, rotation);
    }
    if (stretched) return -1;
  }
  const LONG match = matchDevice(pdev, ifi, xform, list, restricted);
  if (memo != nullptr) {
    memo->matchKnown = true;
    memo->match = match;
    memo->list = list;
    memo->listFonts = list->fonts.get();
    memo->listCount = list->count;
    // Read after matchDevice, which asks for the table on the substitution path, so the memo holds
    // the table as it stands after that call. Holding a reference also keeps its address from
    // being reused.
    memo->substitutions = pdev->fonts.substitutions;
    memo->option = pdev->settings.priv.TrueTypeOption;
    memo->restricted = restricted;
    memo->ansiCodePage = acp;
    memo->pcl5 = pcl5;
  }
  return match;
}

namespace {

// The device font match of a TrueType realization, worked out afresh.
LONG matchDevice(PDEV* pdev, const IFIMETRICS* ifi, XFORML xform, const DeviceFontList* list,
                 int restricted) {
  LONG score = 0;
  // Option 0 scores the whole list, 2 refuses every device font, and other values go through the
  // substitution table.
  switch (pdev->settings.priv.TrueTypeOption) {
    case 0:
      // A face nothing matches is downloaded rather than printed in the first device font.
      return findSubstitute(ifi, familyName(ifi), &xform, list, &score, 0, restricted);
    case 2:
      return -1;
    default:
      break;
  }
  const auto* table = PdevFontSubstTable(pdev);
  if (table == nullptr) return -1;
  const std::string name = familyName(ifi);
  const LONG index = FontSubstLookup(name.c_str(), table);
  // The table and the font list are separate, so the index is checked against the list before use.
  if (index < 0 || static_cast<DWORD>(index) >= list->count) return -1;
  const BYTE set = ifi->jWinCharSet;
  if (!(restricted && set != ANSI_CHARSET && set != SYMBOL_CHARSET)) {
    const std::string deviceName = familyName(list->fonts[index].metrics.get());
    // The table's choice serves only as a family name. Scoring again under that name picks the
    // best weight and slant among the fonts sharing it.
    return findSubstitute(ifi, deviceName, &xform, list, &score, 1, restricted);
  }
  // On a restricted model the scoring would charge or drop these character sets, so the table's
  // index is taken as it is, provided its class suits the set.
  const BYTE cls = IfiPrivate(list->fonts[index].metrics.get())->charSetClass;
  if (set == SHIFTJIS_CHARSET && cls >= 5 && cls <= 7) return index;
  if (set == GB2312_CHARSET && cls == 8) return index;
  return -1;
}

}  // namespace

// Returns 1 when the printer cannot print the font by itself. A TrueType face depends on the
// match, so this agrees with FontMatchDevice called without a run. A missing font, or a device
// face number outside the list, also counts as needing a download.
int DownloadFontNeeded(PDEV* pdev, FONTOBJ* font) {
  if (font == nullptr) return 1;
  if ((font->flFontType & FO_TYPE_TRUETYPE) != 0)
    return FontMatchDevice(pdev, font, nullptr) < 0 ? 1 : 0;
  if ((font->flFontType & FO_TYPE_DEVICE) == 0) return 1;
  const DeviceFontList* list = pdev != nullptr ? pdev->deviceFontList : nullptr;
  if (list == nullptr || font->iFace == 0 || font->iFace > list->count) return 1;
  const DeviceFont& d = list->fonts[font->iFace - 1];
  // Fonts of the model and those on the printer's disk need nothing sent; other kinds depend on
  // being resident.
  if (d.kind == kDeviceFontModel || d.kind == kDeviceFontDisk) return 0;
  return d.residency == kResidencyResident ? 0 : 1;
}

LONG FontRealizedEmHeight(PDEV* pdev, FONTOBJ* font) {
  if (pdev == nullptr || font == nullptr) return -1;
  FontMemo* memo = fontMemo(pdev, font);
  // Fonts without a unique number are measured on each call.
  if (memo == nullptr) return FontEmHeight(font);
  if (!memo->emKnown) {
    memo->em = FontEmHeight(font);
    // A flag of its own marks the value as known, so a height of -1 is remembered too.
    memo->emKnown = true;
  }
  return memo->em;
}

int FontNeedsOutline(PDEV* pdev, FONTOBJ* font) {
  if (pdev == nullptr || font == nullptr) return 0;
  if ((font->flFontType & (FO_TYPE_TRUETYPE | FO_CFF)) != 0) {
    const Lang lang = JobLanguage(pdev);
    // PCL 5 downloads go out as bitmaps, whatever the size or the outline setting.
    if (lang == Lang::Pcl5) return 0;
    if (lang == Lang::PclXl) {
      // The preference bit works in reverse: when it is set, the table check runs with its switch
      // at 0.
      const int enable =
          pdev->model != nullptr && (pdev->model->graphicsPrefs & kPrefTrueTypeClass0) != 0 ? 0 : 1;
      FontMemo* memo = fontMemo(pdev, font);
      bool fit = false;
      if (memo != nullptr && memo->tablesKnown && memo->tablesEnable == enable) {
        fit = memo->tablesFit;
      } else {
        const TtFontObject tt = TrueTypeFileOf(font);
        // A font without TrueType data fails here and is sent as bitmaps in PCL XL. Other
        // languages skip this test.
        fit = tt.data != nullptr && TtCheckTablesForXl(tt, enable);
        if (memo != nullptr) {
          memo->tablesKnown = true;
          memo->tablesEnable = enable;
          memo->tablesFit = fit;
        }
      }
      if (!fit) return 0;
    }
    // The setting forces outlines at any size; without it they start above 27 points, so exactly
    // 27 still goes as a bitmap.
    return pdev->settings.priv.TrueTypeOutline == 1 ||
                   FontPointSizeOfEm(pdev, FontRealizedEmHeight(pdev, font)) > kOutlinePointSize
               ? 1
               : 0;
  }
  if ((font->flFontType & FO_TYPE_DEVICE) != 0) {
    const DeviceFontList* list = pdev->deviceFontList;
    if (list == nullptr || font->iFace == 0 || font->iFace > list->count) return 0;
    // For a device font the answer is simply whether its record is marked scalable.
    return (IfiRecordFlags(list->fonts[font->iFace - 1].metrics.get()) & kFontMetricScalable) != 0
               ? 1
               : 0;
  }
  return 0;
}

// The run's index counts from 0, unlike iFace, and a negative one means no device font. The result
// points into the PDEV's list and must not outlive it.
const DeviceFont* RunDeviceFont(const PDEV* pdev, const TextRun& run) {
  const DeviceFontList* list = pdev != nullptr ? pdev->deviceFontList : nullptr;
  if (list == nullptr || run.deviceFont < 0 || static_cast<DWORD>(run.deviceFont) >= list->count)
    return nullptr;
  return &list->fonts[run.deviceFont];
}

}  // namespace pallux::render
