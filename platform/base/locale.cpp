/*
 * Answers locale queries and compares strings from a fixed table of locales, with no system locale
 * database behind it. A locale id is resolved to a table row, where the user, system and neutral
 * ids read the environment on each call; lookup then turns the row and a query type into UTF-16
 * text and copyOut applies the buffer rules. Comparison goes another way: the ANSI forms are
 * widened, makeKeys splits each string into weight levels and compareKeys takes the first level
 * that differs. The locale id there is only checked to exist, so the order is the same for all
 * rows.
 */
#include "platform/base/locale.h"

#include <QList>
#include <QString>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/base/lasterror.h"

namespace {

// One row of the table. The language is stored in lower case and the territory in upper case
// because fromPosix compares them exactly with what parsePosix has normalized; a row in another
// case would never match.
struct LocaleData {
  LCID lcid;
  const char* language;   // ISO 639
  const char* territory;  // ISO 3166
  const char16_t* nativeLanguage;
  const char16_t* englishLanguage;
  const char16_t* abbrevLanguage;
  const char16_t* nativeCountry;
  const char16_t* englishCountry;
  const char16_t* abbrevCountry;
  const char16_t* countryCode;
  const char16_t* ansiCodePage;
  const char16_t* oemCodePage;
  const char16_t* list;
  const char16_t* decimal;
  const char16_t* thousand;
  const char16_t* currency;
  const char16_t* dateSeparator;
  const char16_t* shortDate;
  const char16_t* longDate;
  const char16_t* timeFormat;
};

// The locales the suite's users run: its French and Japanese programs, English and German.
const LocaleData kLocales[] = {
    {0x0409,
     "en",
     "US",
     u"English (United States)",
     u"English",
     u"ENU",
     u"United States",
     u"United States",
     u"USA",
     u"1",
     u"1252",
     u"437",
     u",",
     u".",
     u",",
     u"$",
     u"/",
     u"M/d/yyyy",
     u"dddd, MMMM d, yyyy",
     u"h:mm:ss tt"},
    {0x0809,
     "en",
     "GB",
     u"English (United Kingdom)",
     u"English",
     u"ENG",
     u"United Kingdom",
     u"United Kingdom",
     u"GBR",
     u"44",
     u"1252",
     u"850",
     u",",
     u".",
     u",",
     u"\u00A3",
     u"/",
     u"dd/MM/yyyy",
     u"dd MMMM yyyy",
     u"HH:mm:ss"},
    {0x040C,
     "fr",
     "FR",
     u"Fran\u00E7ais (France)",
     u"French",
     u"FRA",
     u"France",
     u"France",
     u"FRA",
     u"33",
     u"1252",
     u"850",
     u";",
     u",",
     u"\u00A0",
     u"\u20AC",
     u"/",
     u"dd/MM/yyyy",
     u"dddd d MMMM yyyy",
     u"HH:mm:ss"},
    {0x0407,
     "de",
     "DE",
     u"Deutsch (Deutschland)",
     u"German",
     u"DEU",
     u"Deutschland",
     u"Germany",
     u"DEU",
     u"49",
     u"1252",
     u"850",
     u";",
     u",",
     u".",
     u"\u20AC",
     u".",
     u"dd.MM.yyyy",
     u"dddd, d. MMMM yyyy",
     u"HH:mm:ss"},
    {0x0411,
     "ja",
     "JP",
     u"\u65E5\u672C\u8A9E (\u65E5\u672C)",
     u"Japanese",
     u"JPN",
     u"\u65E5\u672C",
     u"Japan",
     u"JPN",
     u"81",
     u"932",
     u"932",
     u",",
     u".",
     u",",
     u"\u00A5",
     u"/",
     u"yyyy/MM/dd",
     u"yyyy'\u5E74'M'\u6708'd'\u65E5'",
     u"H:mm:ss"},
};
// The first row doubles as the fallback for an unmatched environment and as the invariant locale,
// so reordering the table changes both.
const LocaleData& kDefault = kLocales[0];

struct PosixLocale {
  std::string language;
  std::string territory;
};

// "fr_FR.UTF-8@euro" -> fr, FR; "C", "POSIX" and empty give nothing.
PosixLocale parsePosix(const char* value) {
  PosixLocale out;
  if (value == nullptr) return out;
  std::string_view v = value;
  // The cut comes before the test for "C", so "C.UTF-8" also counts as no locale. Without a '.' or
  // '@' the whole value is kept.
  v = v.substr(0, v.find_first_of(".@"));
  if (v.empty() || v == "C" || v == "POSIX") return out;
  auto sep = v.find_first_of("_-");
  out.language = std::string(v.substr(0, sep));
  if (sep != std::string_view::npos) out.territory = std::string(v.substr(sep + 1));
  // The cast to unsigned char matters: tolower and toupper are undefined for negative values other
  // than EOF, which a signed char above 0x7F would give.
  for (auto& c : out.language) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (auto& c : out.territory) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// The first variable that is set and not empty wins; an empty one is passed over as if unset. The
// pointer belongs to the environment, so it is parsed at once and not kept. Null when none is set,
// which parsePosix accepts.
const char* firstSet(std::initializer_list<const char*> names) {
  for (const char* name : names) {
    const char* v = std::getenv(name);
    if (v != nullptr && *v != '\0') return v;
  }
  return nullptr;
}

// An exact match is sought through the whole table before language alone counts, otherwise "en_GB"
// would stop at the first English row. A territory without a row takes the first row of its
// language: "fr_CA" gives fr-FR and "en_AU" gives en-US. An empty or unknown language gives the
// default row.
const LocaleData& fromPosix(const PosixLocale& p) {
  for (const auto& l : kLocales)
    if (p.language == l.language && p.territory == l.territory) return l;
  for (const auto& l : kLocales)
    if (p.language == l.language) return l;
  return kDefault;
}

const LocaleData& userLocale() {
  return fromPosix(parsePosix(firstSet({"LC_ALL", "LANG"})));
}

// Null means the id has no row, which callers report as an invalid parameter. The ids that stand
// for the user's or system's choice never give null, since fromPosix falls back to the default.
const LocaleData* resolve(LCID lcid) {
  switch (lcid) {
    case LOCALE_NEUTRAL:
    case LOCALE_USER_DEFAULT:
    case LOCALE_SYSTEM_DEFAULT:
      return &userLocale();
    case LOCALE_INVARIANT:
      return &kDefault;
    default:
      break;
  }
  // Only the low 16 bits, the language id, are compared; a sort order in the higher bits is
  // dropped, so 0x00010411 finds the row of 0x0411.
  for (const auto& l : kLocales)
    if (l.lcid == (lcid & 0xFFFF)) return &l;
  return nullptr;
}

// The measurement system follows the measurement locale of the environment when it is the
// user's own locale being asked: the United States, Liberia and Myanmar use U.S. units.
std::u16string measurement(const LocaleData& l, bool user) {
  std::string territory = l.territory;
  if (user) {
    // LC_MEASUREMENT ranks above LANG here but has no say in userLocale: with LANG=en_US and
    // LC_MEASUREMENT=de_DE the user's locale stays en-US while the answer is "0", metric. The
    // territory is taken from the variable itself, so one without a row, such as LR, still counts.
    // With no locale set, the default row's US gives "1".
    PosixLocale p = parsePosix(firstSet({"LC_ALL", "LC_MEASUREMENT", "LANG"}));
    territory = p.language.empty() ? std::string(kDefault.territory) : p.territory;
  }
  return territory == "US" || territory == "LR" || territory == "MM" ? u"1" : u"0";
}

// Gives false for an unknown locale or query type and leaves `out` untouched. The text carries no
// terminator; copyOut adds it.
bool lookup(LCID lcid, LCTYPE type, std::u16string& out) {
  const LocaleData* l = resolve(lcid);
  if (l == nullptr) return false;
  bool user = lcid == LOCALE_USER_DEFAULT || lcid == LOCALE_SYSTEM_DEFAULT || lcid == 0;
  char16_t hex[8];
  // The two modifier bits are masked off first, so they neither change the answer nor make a known
  // type fail.
  switch (type & ~(LOCALE_NOUSEROVERRIDE | LOCALE_USE_CP_ACP)) {
    case LOCALE_ILANGUAGE: {
      static const char16_t digits[] = u"0123456789abcdef";
      // Takes the digits from the top down with shifts of 12, 8, 4 and 0, keeping leading zeros:
      // 0x040C gives "040c". The array is not terminated, hence the explicit length in the assign.
      for (int i = 0; i < 4; ++i) hex[i] = digits[(l->lcid >> (12 - 4 * i)) & 0xF];
      out.assign(hex, 4);
      return true;
    }
    case LOCALE_SLANGUAGE:
      out = l->nativeLanguage;
      return true;
    case LOCALE_SENGLANGUAGE:
      out = l->englishLanguage;
      return true;
    case LOCALE_SABBREVLANGNAME:
      out = l->abbrevLanguage;
      return true;
    case LOCALE_SNATIVELANGNAME: {
      std::u16string n = l->nativeLanguage;
      // Drops the country in parentheses, so "Deutsch (Deutschland)" gives "Deutsch". A name
      // without " (" is kept whole, as find then returns npos.
      out = n.substr(0, n.find(u" ("));
      return true;
    }
    case LOCALE_ICOUNTRY:
      out = l->countryCode;
      return true;
    case LOCALE_SCOUNTRY:
      out = l->nativeCountry;
      return true;
    case LOCALE_SNATIVECTRYNAME:
      out = l->nativeCountry;
      return true;
    case LOCALE_SENGCOUNTRY:
      out = l->englishCountry;
      return true;
    case LOCALE_SABBREVCTRYNAME:
      out = l->abbrevCountry;
      return true;
    case LOCALE_IDEFAULTCODEPAGE:
      out = l->oemCodePage;
      return true;
    case LOCALE_IDEFAULTANSICODEPAGE:
      out = l->ansiCodePage;
      return true;
    case LOCALE_SLIST:
      out = l->list;
      return true;
    case LOCALE_IMEASURE:
      out = measurement(*l, user);
      return true;
    case LOCALE_SDECIMAL:
      out = l->decimal;
      return true;
    case LOCALE_STHOUSAND:
      out = l->thousand;
      return true;
    case LOCALE_SCURRENCY:
      out = l->currency;
      return true;
    case LOCALE_SDATE:
      out = l->dateSeparator;
      return true;
    case LOCALE_STIME:
      out = u":";
      return true;
    case LOCALE_SSHORTDATE:
      out = l->shortDate;
      return true;
    case LOCALE_SLONGDATE:
      out = l->longDate;
      return true;
    case LOCALE_STIMEFORMAT:
      out = l->timeFormat;
      return true;
    case LOCALE_SISO639LANGNAME:
      out = pallux::base::ansiToWide(l->language);
      return true;
    case LOCALE_SISO3166CTRYNAME:
      out = pallux::base::ansiToWide(l->territory);
      return true;
    default:
      return false;
  }
}

// Sizes count characters of the output type and include the terminator. A size of 0 only asks for
// the length needed, and data may then be null: "ENU" gives 4. A buffer of 3 would fail with
// nothing written, so a caller never sees a truncated value.
template <typename Char>
int copyOut(const std::basic_string<Char>& value, Char* data, int size) {
  int needed = static_cast<int>(value.size()) + 1;
  if (size < 0 || (size > 0 && data == nullptr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (size == 0) return needed;
  if (size < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::copy(value.begin(), value.end(), data);
  data[value.size()] = 0;
  return needed;
}

// ---- comparison ------------------------------------------------------------------------------

struct Keys {
  std::vector<std::uint32_t> primary;
  std::vector<std::uint32_t> accents;
  std::vector<std::uint32_t> cases;
  std::vector<std::uint32_t> widths;
  std::vector<std::uint32_t> kana;
  std::vector<std::uint32_t> wordSort;
};

// Builds the weights of one string, level by level. An ignored difference is left out of its level
// on both sides, so the level compares equal; both strings must therefore be built with the same
// flags.
Keys makeKeys(const QString& text, DWORD flags) {
  Keys k;
  bool ignoreCase = (flags & (NORM_IGNORECASE | LINGUISTIC_IGNORECASE)) != 0;
  bool ignoreAccents = (flags & (NORM_IGNORENONSPACE | LINGUISTIC_IGNOREDIACRITIC)) != 0;
  bool stringSort = (flags & SORT_STRINGSORT) != 0;
  const QList<uint> points = text.toUcs4();
  for (uint cp : points) {
    if (cp == 0) continue;  // embedded terminators weigh nothing
    // Width: full-width ASCII forms weigh as their narrow letters, the width only at the end.
    std::uint32_t width = 0;
    // U+FF21 less 0xFEE0 is 0x41, a plain 'A'. The folding comes before the tests below, so they
    // see a full-width hyphen or digit as its narrow form.
    if (cp >= 0xFF01 && cp <= 0xFF5E) {
      cp -= 0xFEE0;
      width = 1;
    } else if (cp == 0x3000) {
      cp = 0x20;
      width = 1;
    }
    // Kana type: hiragana weighs as its katakana, the type (hiragana first) only at the end.
    std::uint32_t kanaType = 0;
    // Hiragana U+3042 plus 0x60 is katakana U+30A2, so both get the same primary weight.
    if (cp >= 0x3041 && cp <= 0x3096) {
      cp += 0x60;
    } else if (cp >= 0x30A1 && cp <= 0x30F6) {
      kanaType = 1;
    }
    // In a word sort, hyphen and apostrophe stay out of the primary level and count only when all
    // else is equal: "co-op" sorts right after "coop", not among the symbols. With SORT_STRINGSORT
    // they weigh as ordinary symbols.
    if (!stringSort && (cp == '-' || cp == '\'')) {
      k.wordSort.push_back(cp);
      continue;
    }
    QString single = QString::fromUcs4(reinterpret_cast<const char32_t*>(&cp), 1);
    QChar::Category category = QChar::category(cp);
    bool symbol = QChar::isPunct(cp) || QChar::isSymbol(cp) || QChar::isSpace(cp);
    if ((flags & NORM_IGNORESYMBOLS) != 0 && symbol) continue;
    if (category == QChar::Mark_NonSpacing || category == QChar::Mark_Enclosing) {
      if (!ignoreAccents) k.accents.push_back(cp);
      continue;
    }
    QString decomposed = single.normalized(QString::NormalizationForm_D);
    const QList<uint> parts = decomposed.toUcs4();
    // The first character of the decomposition is the letter itself and the rest are its marks, so
    // an accented letter shares the primary weight of the plain one.
    uint base = parts.isEmpty() ? cp : parts.front();
    uint folded = QChar::toCaseFolded(base);
    std::uint32_t cls = symbol ? 0 : QChar::isDigit(base) ? 1 : 2;
    // A code point fits in 21 bits, so the class above it decides first: symbols, then digits,
    // then everything else. '1' weighs 0x200031, and 'a' and 'A' both weigh 0x400061.
    k.primary.push_back((cls << 21) | folded);
    std::uint32_t accent = 0;
    // Folds the marks into one number, 0 for none: a precomposed e with acute gives 0x301 and so
    // follows plain e when the primary levels are equal.
    for (qsizetype i = 1; i < parts.size(); ++i) accent = accent * 31 + parts[i];
    if (!ignoreAccents) k.accents.push_back(accent);
    // Small letters before capitals.
    if (!ignoreCase) k.cases.push_back(folded != base ? 1 : 0);
    k.widths.push_back(width);
    k.kana.push_back(kanaType);
  }
  if ((flags & NORM_IGNOREWIDTH) != 0) k.widths.clear();
  if ((flags & NORM_IGNOREKANATYPE) != 0) k.kana.clear();
  return k;
}

// A lower level counts only when all those before it are equal throughout the string: "a" precedes
// "B" on the primary level whatever the case, while "A" follows "a" only on the case level, 1
// against 0. Within a level a prefix comes first, so "ab" precedes "abc".
int compareKeys(const Keys& a, const Keys& b) {
  for (auto member : {&Keys::primary, &Keys::accents, &Keys::cases, &Keys::widths, &Keys::kana,
                      &Keys::wordSort}) {
    const auto& x = a.*member;
    const auto& y = b.*member;
    if (x != y)
      return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end())
                 ? CSTR_LESS_THAN
                 : CSTR_GREATER_THAN;
  }
  return CSTR_EQUAL;
}

// A flag outside this set fails the comparison instead of being ignored.
constexpr DWORD kCompareFlags = NORM_IGNORECASE | NORM_IGNORENONSPACE | NORM_IGNORESYMBOLS |
                                LINGUISTIC_IGNORECASE | LINGUISTIC_IGNOREDIACRITIC |
                                SORT_STRINGSORT | NORM_IGNOREKANATYPE | NORM_IGNOREWIDTH |
                                NORM_LINGUISTIC_CASING;

// Returns 0 for failure, which is distinct from the three CSTR results. Flags are checked before
// the locale, so when both are bad the error is ERROR_INVALID_FLAGS.
int compareWide(LCID locale, DWORD flags, std::u16string_view a, std::u16string_view b) {
  if ((flags & ~kCompareFlags) != 0) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  if (resolve(locale) == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  auto qa = QString::fromUtf16(a.data(), static_cast<qsizetype>(a.size()));
  auto qb = QString::fromUtf16(b.data(), static_cast<qsizetype>(b.size()));
  return compareKeys(makeKeys(qa, flags), makeKeys(qb, flags));
}

}  // namespace

LCID WINAPI GetUserDefaultLCID() {
  return userLocale().lcid;
}

// The environment describes one locale only, so the system, thread and user defaults are all the
// same.
LCID WINAPI GetSystemDefaultLCID() {
  return userLocale().lcid;
}

LCID WINAPI GetThreadLocale() {
  return userLocale().lcid;
}

LANGID WINAPI GetUserDefaultLangID() {
  return static_cast<LANGID>(userLocale().lcid);
}

int WINAPI GetLocaleInfoW(LCID locale, LCTYPE type, LPWSTR data, int size) {
  std::u16string value;
  if (!lookup(locale, type, value)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return copyOut(value, data, size);
}

int WINAPI GetLocaleInfoA(LCID locale, LCTYPE type, LPSTR data, int size) {
  std::u16string value;
  if (!lookup(locale, type, value)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // The conversion comes before the size check, so the size and the result count bytes of the
  // converted text, not UTF-16 units.
  return copyOut(pallux::base::wideToAnsi(value), data, size);
}

int WINAPI CompareStringW(LCID locale, DWORD flags, LPCWSTR string1, int count1, LPCWSTR string2,
                          int count2) {
  if (string1 == nullptr || string2 == nullptr || count1 < -1 || count2 < -1) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // A count of -1 means the string ends at its terminator. An explicit count may take in
  // terminators, which makeKeys skips: "ab" with count 3 equals "ab" with count 2.
  std::u16string_view a(
      string1, count1 < 0 ? pallux::base::wideLength(string1) : static_cast<std::size_t>(count1));
  std::u16string_view b(
      string2, count2 < 0 ? pallux::base::wideLength(string2) : static_cast<std::size_t>(count2));
  return compareWide(locale, flags, a, b);
}

int WINAPI CompareStringA(LCID locale, DWORD flags, LPCSTR string1, int count1, LPCSTR string2,
                          int count2) {
  if (string1 == nullptr || string2 == nullptr || count1 < -1 || count2 < -1) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string_view a(string1, count1 < 0 ? std::strlen(string1) : static_cast<std::size_t>(count1));
  std::string_view b(string2, count2 < 0 ? std::strlen(string2) : static_cast<std::size_t>(count2));
  // The converted strings are temporaries that last until the full expression ends, so the views
  // on them stay valid throughout the comparison.
  return compareWide(locale, flags, pallux::base::ansiToWide(a), pallux::base::ansiToWide(b));
}

namespace {
template <typename Char, typename Compare>
int lstrcmpWith(const Char* a, const Char* b, DWORD flags, Compare compare) {
  // Null sorts before any string, even an empty one, and two nulls are equal; this is settled here
  // because the compare functions reject null.
  if (a == nullptr || b == nullptr) return a == b ? 0 : (a == nullptr ? -1 : 1);
  // Maps the results 1, 2 and 3 to -1, 0 and 1. The failure value 0 does not come up: the pointers
  // are not null, the user's locale always resolves and the callers' flags are accepted ones.
  return compare(LOCALE_USER_DEFAULT, flags, a, -1, b, -1) - 2;
}
}  // namespace

int WINAPI lstrcmpA(LPCSTR string1, LPCSTR string2) {
  return lstrcmpWith(string1, string2, 0, CompareStringA);
}
int WINAPI lstrcmpiA(LPCSTR string1, LPCSTR string2) {
  return lstrcmpWith(string1, string2, NORM_IGNORECASE, CompareStringA);
}
int WINAPI lstrcmpW(LPCWSTR string1, LPCWSTR string2) {
  return lstrcmpWith(string1, string2, 0, CompareStringW);
}
int WINAPI lstrcmpiW(LPCWSTR string1, LPCWSTR string2) {
  return lstrcmpWith(string1, string2, NORM_IGNORECASE, CompareStringW);
}
