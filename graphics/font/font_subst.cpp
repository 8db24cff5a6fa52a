/*
 * Decides which device font stands in for a TrueType face. FontSubstBuildTable takes either the
 * user's table from the configuration store or the built-in list for the job's language, and
 * resolves device family names to indexes in the device font list through DeviceFontFindByName.
 * Later lookups compare only the face and return the stored index, so a table is valid only for
 * the list it was built with. The overloads taking a PDEV keep the result in the device's shared
 * pointer and release it there.
 */
#include "graphics/font/font_subst.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "graphics/core/cfgstore_api.h"
#include "graphics/core/model_desc.h"
#include "graphics/core/pdev.h"
#include "graphics/font/font_list.h"
#include "graphics/font/font_text.h"
#include "platform/base/codepage.h"

namespace pallux::render {
namespace {

// Japanese faces in code page 932.
#define MS_GOTHIC "\x82\x6C\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4E"
// These are macros and not constants so that the lists below can join them with the literal "@" at
// compile time.
#define MS_MINCHO "\x82\x6C\x82\x72\x20\x96\xBE\x92\xA9"
#define GOTHIC "\x83\x53\x83\x56\x83\x62\x83\x4E"
#define MINCHO "\x96\xBE\x92\xA9"
// The closing letters are escapes as well, because a hex escape takes in every hex digit after it:
// a plain letter from A to F behind \x4E would become part of that number.
#define GOTHIC_BBB "\x92\x86\x83\x53\x83\x56\x83\x62\x83\x4E\x42\x42\x42"
#define RYUMIN_L_KL "\x83\x8A\x83\x85\x83\x45\x83\x7E\x83\x93\x4C\x2D\x4B\x4C"

// The right-hand names are compared with the first family name in a font's metrics block. The "@"
// faces, which Windows uses for vertical writing, need entries of their own because
// FontSubstLookup matches the whole face.
constexpr FontSubstPair kPostScriptList[] = {
    {"Arial", "Helvetica"},
    {"Arial Narrow", "Helvetica-Narrow"},
    {"Book Antiqua", "Palatino"},
    {"Bookman Old Style", "ITC Bookman"},
    {"Century Gothic", "ITC Avant Garde Gothic"},
    {"Century Schoolbook", "New Century Schoolbook"},
    {"Courier New", "Courier"},
    {"Eurostile", "Eurostile"},
    {"Letter Gothic MT", "Letter Gothic"},
    {"Times New Roman", "Times"},
    {MS_GOTHIC, GOTHIC_BBB},
    {"@" MS_GOTHIC, "@" GOTHIC_BBB},
    {MS_MINCHO, RYUMIN_L_KL},
    {"@" MS_MINCHO, "@" RYUMIN_L_KL},
};

constexpr FontSubstPair kPclList[] = {
    {"Arial", "ArialMT"},
    {"Courier New", "Courier"},
    {"Garamond", "Garamond"},
    {"Letter Gothic MT", "LetterGothic"},
    {"Times New Roman", "Times New"},
    {MS_GOTHIC, GOTHIC},
    {"@" MS_GOTHIC, "@" GOTHIC},
    {MS_MINCHO, MINCHO},
    {"@" MS_MINCHO, "@" MINCHO},
};

// Languages without a list of their own get one entry that never finds a device font.
constexpr FontSubstPair kNoList[] = {{"bogus", "bogus"}};

constexpr WORD kPdlBitPclScalable = 0x0008;

// Serves both as the switch that turns the user's table on and as a value name to skip when that
// section is read as a list of entries.
constexpr char kAccessed[] = "Accessed";
constexpr DWORD kAccessedRoom = 16;
constexpr DWORD kUserValueRoom = 256;

template <std::size_t N>
FontSubstBuiltIn builtIn(const FontSubstPair (&pairs)[N]) {
  return FontSubstBuiltIn{pairs, N};
}

// Returns an empty table with the given number of slots. The capacity isn't recorded in the table,
// so whoever fills it has to stay within the number passed here.
FontSubstTable* newTable(const char* printerName, WORD pdl, std::size_t capacity) {
  auto* table = new (std::nothrow) FontSubstTable;
  if (table == nullptr) return nullptr;
  table->entries.reset(new (std::nothrow) FontSubstEntry[capacity]);
  if (table->entries == nullptr) {
    delete table;
    return nullptr;
  }
  if (printerName != nullptr)
    std::snprintf(table->printerName, sizeof table->printerName, "%s", printerName);
  table->pdl = pdl;
  return table;
}

// Only the exact text "TRUE" selects the user's table. A missing store, a missing value or a
// failed read all lead to the built-in list.
bool isUserTable(HANDLE printer, const char* section) {
  const CfgStoreApi* db = CfgStore();
  if (db == nullptr) return false;
  char accessed[kAccessedRoom] = {};
  DWORD size = sizeof accessed;
  if (db->GetString(printer, DB_STORE_PRINTER, section, kAccessed, accessed, &size) !=
      ERROR_SUCCESS)
    return false;
  accessed[sizeof accessed - 1] = '\0';
  return std::strcmp(accessed, "TRUE") == 0;
}

}  // namespace

// Folds only the letters A to Z and returns -1, 0 or 1. Double-byte characters are handled first
// because their second byte can have the value of an ASCII letter, and folding it would make two
// different characters equal.
int FontNameCompareNoCase(const char* a, const char* b) {
  const auto* x = reinterpret_cast<const unsigned char*>(a);
  const auto* y = reinterpret_cast<const unsigned char*>(b);
  while (true) {
    if (*x != 0 && IsDBCSLeadByte(*x)) {
      // A double-byte character: both bytes compare as they are.
      if (*x != *y) return *x < *y ? -1 : 1;
      // Stops when either text ends in the middle of a character, so the step of two bytes below
      // can't pass a terminator.
      if (x[1] == 0 || y[1] == 0 || x[1] != y[1]) return x[1] < y[1] ? -1 : (x[1] > y[1] ? 1 : 0);
      x += 2;
      y += 2;
      continue;
    }
    const int cx = (*x >= 'A' && *x <= 'Z') ? *x + 32 : *x;
    const int cy = (*y >= 'A' && *y <= 'Z') ? *y + 32 : *y;
    if (cx != cy) return cx < cy ? -1 : 1;
    if (cx == 0) return 0;
    ++x;
    ++y;
  }
}

// PostScript is tested first. PCL XL gets the PCL list unconditionally, whereas the PCL 5 family
// also needs the scalable bit 0x0008; any other job gets the list that never matches.
FontSubstBuiltIn FontSubstBuiltInList(WORD pdl) {
  if (IsPostScriptJob(pdl)) return builtIn(kPostScriptList);
  if ((pdl & kPdlWordPclXl) != 0 || (IsPcl5Family(pdl) && (pdl & kPdlBitPclScalable) != 0))
    return builtIn(kPclList);
  return builtIn(kNoList);
}

const char* FontSubstSection(WORD pdl) {
  return IsPostScriptJob(pdl) ? "FontSubstitutionPS" : "FontSubstitutionPCL";
}

std::int32_t DeviceFontFindByName(const char* name, const DeviceFontList* list) {
  if (name == nullptr || list == nullptr || list->fonts == nullptr) return -1;
  for (DWORD i = 0; i < list->count; ++i) {
    const IFIMETRICS* metrics = list->fonts[i].metrics.get();
    if (metrics == nullptr) continue;
    // The family name is a list of strings, and this reads up to the first zero. Only the leading
    // name of an aliased family is therefore compared, not its aliases.
    const std::string family = base::wideToAnsi(IfiText(metrics, metrics->dpwszFamilyName));
    if (FontNameCompareNoCase(family.c_str(), name) == 0) return static_cast<std::int32_t>(i);
  }
  return -1;
}

// With the value name "1" and the text "Arial,Helvetica", the face is Arial and the index is that
// of Helvetica. A device family missing from the list still gives 1, with deviceFont set to -1;
// the built-in path drops such pairs instead.
int FontSubstParseEntry(const char* valueName, const char* text, const DeviceFontList* list,
                        FontSubstEntry* entry) {
  if (valueName == nullptr || text == nullptr || entry == nullptr) return 0;
  if (!std::isdigit(static_cast<unsigned char>(valueName[0]))) return 0;
  FieldReader fields(text);
  const std::string_view face = fields.next(",");
  const std::string_view device = fields.next(",");
  if (face.empty() || device.empty() || face == kAccessed) return 0;
  // Faces longer than 199 bytes are cut, which leaves room for the terminator.
  const std::size_t length = std::min(face.size(), kFontSubstFaceRoom - 1);
  std::memcpy(entry->face, face.data(), length);
  entry->face[length] = '\0';
  const std::string deviceName(device);
  entry->deviceFont = DeviceFontFindByName(deviceName.c_str(), list);
  return 1;
}

DWORD FontSubstLoadUserTable(HANDLE printer, const char* section, const DeviceFontList* list,
                             FontSubstTable* table) {
  const CfgStoreApi* db = CfgStore();
  if (db == nullptr || table == nullptr) return 0;
  DBEnumHandle* names = nullptr;
  if (db->EnumOpen(printer, DB_STORE_PRINTER, section, &names) != ERROR_SUCCESS || names == nullptr)
    return 0;
  DWORD added = 0;
  // Counts the values seen and not just those accepted. For a table that starts empty with
  // kFontSubstUserLimit slots, this keeps count within the array.
  for (std::size_t seen = 0; seen < kFontSubstUserLimit; ++seen) {
    std::string key(kUserValueRoom, '\0');
    DWORD keySize = static_cast<DWORD>(key.size());
    DWORD next = db->EnumNext(names, key.data(), &keySize);
    // A name longer than 256 bytes is asked for once more with the size the store reported; if
    // that fails too, the loop ends.
    if (next == ERROR_INSUFFICIENT_BUFFER) {
      key.assign(keySize, '\0');
      next = db->EnumNext(names, key.data(), &keySize);
    }
    if (next != ERROR_SUCCESS) break;
    // Drops the unused zeros of the buffer, without which the comparison with "Accessed" would
    // never match.
    key.resize(std::strlen(key.c_str()));
    if (key == kAccessed) continue;
    char value[kUserValueRoom] = {};
    DWORD size = sizeof value;
    if (db->GetString(printer, DB_STORE_PRINTER, section, key.c_str(), value, &size) !=
        ERROR_SUCCESS)
      continue;
    value[sizeof value - 1] = '\0';
    // Parses straight into the next free slot. The count moves on only after success, so a
    // rejected entry's slot is used again.
    if (FontSubstParseEntry(key.c_str(), value, list, &table->entries[table->count]) == 1) {
      ++table->count;
      ++added;
    }
  }
  db->EnumClose(names);
  return added;
}

FontSubstTable* FontSubstBuildTable(HANDLE printer, const char* printerName, WORD pdl,
                                    const DeviceFontList* list, int forceBuiltIn) {
  const char* section = FontSubstSection(pdl);
  // Once the user's table is selected there is no return to the built-in list: if its values can't
  // be read, the result is an empty table.
  if (forceBuiltIn == 0 && isUserTable(printer, section)) {
    FontSubstTable* table = newTable(printerName, pdl, kFontSubstUserLimit);
    if (table != nullptr) FontSubstLoadUserTable(printer, section, list, table);
    return table;
  }
  const FontSubstBuiltIn builtInList = FontSubstBuiltInList(pdl);
  FontSubstTable* table = newTable(printerName, pdl, builtInList.count);
  if (table == nullptr) return nullptr;
  for (std::size_t i = 0; i < builtInList.count; ++i) {
    const std::int32_t index = DeviceFontFindByName(builtInList.pairs[i].deviceFamily, list);
    // The index -1 is skipped so that a face whose device font is absent has no entry at all.
    if (index < 0) continue;
    FontSubstEntry& entry = table->entries[table->count++];
    std::snprintf(entry.face, sizeof entry.face, "%s", builtInList.pairs[i].trueTypeFace);
    entry.deviceFont = index;
  }
  return table;
}

void FontSubstFreeTable(FontSubstTable* table) {
  delete table;
}

// The first entry with the face wins, and case matters: "arial" does not find "Arial". A result of
// -1 can also come from a user entry whose device font wasn't found.
std::int32_t FontSubstLookup(const char* face, const FontSubstTable* table) {
  if (face == nullptr || table == nullptr) return -1;
  for (DWORD i = 0; i < table->count; ++i)
    if (std::strcmp(table->entries[i].face, face) == 0) return table->entries[i].deviceFont;
  return -1;
}

// Returns 1 when a table is in place, even an empty one. On failure the previous table is released
// as well, so the device never keeps one from earlier settings.
int FontSubstBuildTable(PDEV* pdev, int forceBuiltIn) {
  if (pdev == nullptr) return 0;
  FontSubstTable* table =
      FontSubstBuildTable(pdev->printer, pdev->printerName, pdev->settings.priv.PdlWord,
                          pdev->deviceFontList, forceBuiltIn);
  if (table == nullptr) {
    pdev->fonts.substitutions.reset();
    return 0;
  }
  try {
    // If the shared pointer can't allocate its control block, it calls the given deleter before
    // throwing; freeing the table again in the handler would be a double delete.
    pdev->fonts.substitutions = std::shared_ptr<FontSubstTable>(
        table, [](FontSubstTable* owned) { FontSubstFreeTable(owned); });
  } catch (const std::bad_alloc&) {
    // The table was freed by the failed share.
    pdev->fonts.substitutions.reset();
    return 0;
  }
  return 1;
}

// Gives up the device's share only; the table lives on while another shared pointer holds it.
void FontSubstFreeTable(PDEV* pdev) {
  if (pdev != nullptr) pdev->fonts.substitutions.reset();
}

// The pointer is borrowed. It may dangle once the device's table is rebuilt or freed, so callers
// shouldn't keep it across those calls.
const FontSubstTable* PdevFontSubstTable(const PDEV* pdev) {
  if (pdev == nullptr) return nullptr;
  return pdev->fonts.substitutions.get();
}

}  // namespace pallux::render
