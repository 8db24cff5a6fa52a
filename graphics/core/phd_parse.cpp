/*
 * Turns one key and value of a description file section into a typed record, with a parser for
 * each kind of section, and maps language and control names to numbers. Most parsers want a key
 * that begins with a digit, reset the record, take its number from the key and split the value
 * into groups with Fields; missing optional fields get defaults that later code can recognise. A
 * parser gives 1 to accept the entry and 0 to reject it. A rejected record may be partly filled,
 * so callers must use it only after a 1. No state is kept between calls.
 */
#include "graphics/core/phd_parse.h"

#include <cstring>

#include "graphics/core/phd_text.h"
#include "platform/base/strings.h"

namespace pallux::render {

using phd::beginsWithDigit;
using phd::copyText;
using phd::Fields;
using phd::parseNumber;

namespace {

// Keeps the low 16 bits, so 65537 becomes 1 and 65536 becomes 0. That is why the zero tests in the
// parsers look at the narrowed number.
std::int16_t to16(std::int32_t v) {
  return static_cast<std::int16_t>(v);
}
// Keeps the low 8 bits: -1 becomes 255, the same as the "not given" value of the finishing fields.
std::uint8_t to8(std::int32_t v) {
  return static_cast<std::uint8_t>(v);
}

// True for an empty text as well as for one of spaces and tabs.
bool blank(std::string_view text) {
  return text.find_first_not_of(" \t") == std::string_view::npos;
}

// Margins are listed left, bottom, right, top.
bool readMargins(std::string_view group, PaperBlock& block) {
  // A blank group leaves the block as it was, which lets a caller put default margins there first.
  // In a group that is not blank, missing numbers become 0: "10,20" gives left 10, bottom 20,
  // right 0 and top 0.
  if (blank(group)) return false;
  Fields m(group, ",");
  block.left = m.number(0, 0);
  block.bottom = m.number(1, 0);
  block.right = m.number(2, 0);
  block.top = m.number(3, 0);
  return true;
}

// Shared by folds, punches and trims, whose records have the same fields. "1,2;Left" gives value1
// 1, value2 2 and the name "Left".
template <typename R>
int parseFinishing(R& record, std::string_view key, std::string_view value) {
  if (!beginsWithDigit(key)) return 0;
  record = R{};
  record.number = to16(parseNumber(key));
  if (record.number == 0) return 0;
  // Both separators split alike, so a comma inside the name would end it there.
  Fields f(value, ";,");
  if (f.count() < 3) return 0;
  record.value1 = to16(f.number(0, 0));
  record.value2 = to16(f.number(1, 0));
  copyText(record.name, f[2]);
  return 1;
}

// Shared by media types and media colors: a name, a pair of numbers, a number, a second name, a
// text and, for one record type, a sixth number. Only the first name is required.
template <typename R>
int parseMedia(R& record, std::string_view key, std::string_view value) {
  if (!beginsWithDigit(key)) return 0;
  record = R{};
  record.code = to16(parseNumber(key));
  if (record.code == 0) return 0;
  Fields g(value, ";");
  if (blank(g[0])) return 0;
  copyText(record.name, g[0]);
  Fields two(g[1], ",");
  // -2 marks a number that was not given.
  record.value1 = two.number(0, -2);
  record.value2 = two.number(1, -2);
  record.value3 = g.number(2, 0xFFFF);
  // Without a second name the first one is used, so name2 has text whenever the entry is accepted.
  copyText(record.name2, g.has(3) && !blank(g[3]) ? g[3] : g[0]);
  copyText(record.text, g[4]);
  // Compiled only for a record type that has this field; the other type ignores a sixth group.
  if constexpr (requires { record.value6; }) record.value6 = to16(g.number(5, -1));
  return 1;
}

// One item of a range list: a number, or two numbers joined by "-" (a range).
RangeItem parseRangeItem(std::string_view text) {
  std::size_t i = text.find_first_not_of(" \t");
  // A blank item gives a default item, so it still takes up its place in the list.
  if (i == std::string_view::npos) return {};
  // "3-7" gives from 3 and to 7. "-5" has no dash after its sign and is a single number, while
  // "-5-10" runs from -5 to 10.
  std::size_t dash = text.find('-', i + 1);  // a leading sign is not the range mark
  RangeItem item;
  if (dash == std::string_view::npos) {
    // A single number also fills both ends, so it can be tested as a range of one.
    item.single = item.from = item.to = parseNumber(text);
  } else {
    item.from = parseNumber(text.substr(0, dash));
    item.to = parseNumber(text.substr(dash + 1));
  }
  return item;
}

void parseRangeList(std::string_view text, RangeList& list) {
  list = {};
  // The text is cut before it is split, so a number lying across the 127th character is shortened,
  // not dropped.
  if (text.size() > 127) text = text.substr(0, 127);
  if (blank(text)) return;
  Fields items(text, ",");
  // Items beyond kRangeItems are ignored; places without an item keep the default.
  for (std::size_t i = 0; i < items.count() && i < kRangeItems; ++i)
    list[i] = parseRangeItem(items[i]);
}

void parseActions(std::string_view text, std::int32_t (&actions)[kActionCount]) {
  Fields a(text, ",");
  // Actions not given are 0, and extra ones are ignored.
  for (std::size_t i = 0; i < kActionCount; ++i) actions[i] = a.number(i, 0);
}

}  // namespace

int PhdParsePaper(PaperRecord& record, std::string_view key, std::string_view value) {
  if (!beginsWithDigit(key)) return 0;
  record = PaperRecord{};
  // A zero code is not refused yet, because a later group may still supply one. The test stands at
  // the end.
  record.code = to16(parseNumber(key));
  Fields g(value, ";");
  if (g.count() < 2 || blank(g[0]) || blank(g[1])) return 0;
  copyText(record.name, phd::trimRight(g[0]));
  Fields size(g[1], ",");
  if (size.count() < 2) return 0;
  record.ps.width = size.number(0, 0);
  record.ps.height = size.number(1, 0);
  readMargins(g[2], record.ps);
  // A missing PCL5 or PCL XL group takes the PostScript margins.
  record.pcl5 = record.ps;
  record.pclxl = record.ps;
  readMargins(g[3], record.pcl5);
  readMargins(g[4], record.pclxl);
  record.pcl5.width = record.pclxl.width = record.ps.width;
  record.pcl5.height = record.pclxl.height = record.ps.height;
  Fields six(g[5], ",");
  // The -1 becomes 0xFFFF in the unsigned field. Together with 255 in the 8-bit fields it marks a
  // value as not given.
  record.finishing.stapleMask = static_cast<std::uint16_t>(six.number(0, -1));
  record.finishing.value2 = to8(six.number(1, 255));
  record.finishing.punchMask = static_cast<std::uint16_t>(six.number(2, -1));
  record.finishing.value4 = to8(six.number(3, 255));
  record.group7 = to16(g.number(6, 0));
  record.group8 = to16(g.number(7, 0));
  record.customSize = to16(g.number(8, 0));
  Fields ten(g[9], ",");
  record.group10a = ten.number(0, -2);
  record.group10b = ten.number(1, -2);
  record.group11 = to16(g.number(10, -1));
  // The twelfth group replaces the code from the key, and the secondary code falls back on the
  // result, so these two lines must stay in order. With key 9 and 256 in that group, both codes
  // become 256. VariableSize entries are matched against this final code.
  record.code = to16(g.number(11, record.code));
  record.secondaryCode = to16(g.number(12, record.code));
  record.feedEdge = to8(g.number(13, 0));
  copyText(record.text15, g[14]);
  return record.code != 0 ? 1 : 0;
}

int PhdParseVariableSize(VariableSizeEntry& record, std::string_view key, std::string_view value) {
  if (!beginsWithDigit(key)) return 0;
  record = VariableSizeEntry{};
  record.code = to16(parseNumber(key));
  Fields n(value, ";,");
  // Twelve limit values and the first staple mask are the least an entry must have; the other
  // finishing values are optional.
  if (n.count() < 13 || record.code == 0) return 0;
  UserSizeLimits& u = record.limits;
  u.value0 = n.number(0, 0);
  u.value1 = n.number(1, 0);
  u.value2 = to16(n.number(2, 0));
  u.value3 = to16(n.number(3, 0));
  u.value4 = n.number(4, 0);
  u.value5 = n.number(5, 0);
  u.minWidth = n.number(6, 0);
  u.maxWidth = n.number(7, 0);
  u.value8 = n.number(8, 0);
  u.value9 = n.number(9, 0);
  u.minHeight = n.number(10, 0);
  u.maxHeight = n.number(11, 0);
  PaperFinishing* sets[2] = {&u.wide, &u.narrow};
  for (std::size_t s = 0; s < 2; ++s) {
    // Numbers 12 to 15 belong to the wide set and 16 to 19 to the narrow one. Those not given
    // become 0xFFFF or 255, which loadVariableSize replaces with the paper's own values.
    std::size_t base = 12 + 4 * s;
    sets[s]->stapleMask = static_cast<std::uint16_t>(n.number(base, -1));
    sets[s]->value2 = to8(n.number(base + 1, 255));
    sets[s]->punchMask = static_cast<std::uint16_t>(n.number(base + 2, -1));
    sets[s]->value4 = to8(n.number(base + 3, 255));
  }
  // Marks the limits as read from an entry, which a paper without one lacks.
  u.present = true;
  return 1;
}

int PhdParsePaperSource(TrayRecord& record, std::string_view key, std::string_view value) {
  if (!beginsWithDigit(key)) return 0;
  record = TrayRecord{};
  record.number = to16(parseNumber(key));
  if (record.number == 0) return 0;
  Fields g(value, ";");
  Fields first(g[0], ",");
  if (blank(first[0])) return 0;
  Fields sel(g[1], ",");
  // The first two selection numbers are required; a tray without either is refused.
  if (sel.count() < 2 || blank(sel[0]) || blank(sel[1])) return 0;
  copyText(record.name, first[0]);
  record.value1 = to16(first.number(1, -1));
  record.value2 = to16(first.number(2, -1));
  record.selection[0] = to16(sel.number(0, 0));
  record.selection[1] = to16(sel.number(1, 0));
  // Without a third number PCL XL selects the tray as PCL5 does.
  record.selection[2] = to16(sel.number(2, record.selection[1]));
  record.value3 = to16(g.number(2, -1));
  copyText(record.text, g[3]);
  // A tray is enabled unless the entry says otherwise.
  record.enabled = g.number(4, 1);
  record.value6 = to16(g.number(5, -2));
  record.value7 = g.number(6, 1);
  return 1;
}

int PhdParsePaperDestination(BinRecord& record, std::string_view key, std::string_view value) {
  if (!beginsWithDigit(key)) return 0;
  record = BinRecord{};
  record.number = to16(parseNumber(key));
  if (record.number == 0) return 0;
  Fields g(value, ";");
  if (g.count() < 4 || blank(g[0]) || blank(g[1])) return 0;
  Fields flags(g[2], ",");
  Fields four(g[3], ",");
  // Three flags are required. The fourth and fifth, for folding and punching, may be absent and
  // then count as 0.
  if (flags.count() < 3 || blank(four[0])) return 0;
  copyText(record.name, g[0]);
  record.value = to16(g.number(1, 0));
  std::uint32_t caps = 0;
  if (flags.number(0, 0) != 0) caps |= kBinCap2;
  if (flags.number(1, 0) != 0) caps |= kBinCap4;
  // The third flag is a bit field, not a yes or no: "1,0,3" gives kBinCap2, kBinCap10 and
  // kBinCap20. loadFeatures later joins these words over all the bins.
  std::int32_t bits = flags.number(2, 0);
  if (bits & 0x1) caps |= kBinCap10;
  if (bits & 0x2) caps |= kBinCap20;
  if (flags.number(3, 0) != 0) caps |= kBinCapFold;
  if (flags.number(4, 0) != 0) caps |= kBinCapPunch;
  record.caps = caps;
  record.group4[0] = to16(four.number(0, 0));
  record.group4[1] = to16(four.number(1, -1));
  record.group4[2] = to16(four.number(2, -1));
  copyText(record.text, g[4]);
  record.value6 = g.number(5, 0);
  return 1;
}

int PhdParseMediaType(MediaTypeRecord& record, std::string_view key, std::string_view value) {
  return parseMedia(record, key, value);
}

int PhdParseMediaColor(MediaColorRecord& record, std::string_view key, std::string_view value) {
  return parseMedia(record, key, value);
}

int PhdParseStapleLocation(StapleLocationRecord& record, std::string_view key,
                           std::string_view value) {
  // The key only has to begin with a digit; its number is not stored.
  if (!beginsWithDigit(key)) return 0;
  record = StapleLocationRecord{};
  // "a,b,c;d;e": the first three by ",", the rest by ";".
  std::size_t semi = value.find(';');
  Fields head(value.substr(0, semi), ",");
  Fields tail(semi == std::string_view::npos ? std::string_view{} : value.substr(semi + 1), ";");
  // Without a semicolon the tail is empty and the entry is refused. "1,2,3;4;5" fills the values
  // with 1 to 5.
  if (head.count() < 3 || tail.count() < 2) return 0;
  for (std::size_t i = 0; i < 3; ++i) record.values[i] = to16(head.number(i, 0));
  record.values[3] = to16(tail.number(0, 0));
  record.values[4] = to16(tail.number(1, 0));
  return 1;
}

int PhdParseFont(PhdFontRecord& record, std::string_view key, std::string_view value) {
  if (!beginsWithDigit(key)) return 0;
  record = PhdFontRecord{};
  record.id = parseNumber(key);
  Fields f(value, ",");
  // Five fields are required because the fifth tells the language. The third one is not used.
  if (f.count() < 5 || blank(f[0]) || record.id == 0) return 0;
  copyText(record.face, f[0]);
  copyText(record.style, f[1]);
  copyText(record.file, f[3]);
  std::int32_t kind = f.number(4, 0);
  // Any other kind keeps the font but ties it to neither language.
  record.languages = kind == 1 ? kFontLangPs : kind == 2 ? kFontLangPcl : 0;
  return 1;
}

int PhdParseFontCartridge(CartridgeRecord& record, std::string_view key, std::string_view value) {
  record = CartridgeRecord{};
  std::int32_t id = parseNumber(key);
  // The range is tested on the full number, before narrowing: 65537 would otherwise pass as
  // cartridge 1. This also refuses keys that give no positive number, so there is no test for a
  // leading digit.
  if (id <= 0 || id > 0x7FFF) return 0;
  record.id = to16(id);
  Fields f(value, ";,");
  if (blank(f[0])) return 0;
  copyText(record.name, f[0]);
  record.value = to16(f.number(1, 0));
  return 1;
}

int PhdParseInstallableOption(OptionRecord& record, std::string_view key, std::string_view value) {
  if (!beginsWithDigit(key)) return 0;
  record = OptionRecord{};
  record.id = parseNumber(key);
  // Only the part before the first semicolon is read, or the whole value when there is none.
  std::string_view head = value.substr(0, value.find(';'));
  Fields f(head, ",");
  // The kind and the current value are required, while the name may be blank. The id is not
  // limited here; loadOptions tests its range before using it.
  if (f.count() < 3 || blank(f[0]) || blank(f[2])) return 0;
  record.kind = f.number(0, 0);
  copyText(record.name, f[1]);
  record.current = f.number(2, 0);
  record.value4 = f.number(3, 0);
  return 1;
}

int PhdParseFold(FoldRecord& record, std::string_view key, std::string_view value) {
  return parseFinishing(record, key, value);
}
int PhdParsePunch(PunchRecord& record, std::string_view key, std::string_view value) {
  return parseFinishing(record, key, value);
}
int PhdParseTrim(TrimRecord& record, std::string_view key, std::string_view value) {
  return parseFinishing(record, key, value);
}

int PhdParseStapler(StaplerRecord& record, std::string_view key, std::string_view value) {
  if (!beginsWithDigit(key)) return 0;
  record = StaplerRecord{};
  record.number = to16(parseNumber(key));
  Fields f(value, ";,");
  // Both numbers are required, so a stapler entry with a blank one is refused, not read as 0.
  if (record.number == 0 || f.count() < 2 || blank(f[0]) || blank(f[1])) return 0;
  record.value1 = to16(f.number(0, 0));
  record.value2 = to16(f.number(1, 0));
  return 1;
}

int PhdParseMemory(MemoryEntry& record, std::string_view key, std::string_view value) {
  // The section also holds "Installed", the size loadMemory reads by itself; this test keeps it
  // out of the table.
  if (!beginsWithDigit(key)) return 0;
  record = MemoryEntry{};
  record.megabytes = parseNumber(key);
  Fields f(value, ",");
  if (f.count() < 3 || record.megabytes == 0) return 0;
  // Sizes are byte counts: a negative one is not a size.
  std::int32_t s1 = f.number(1, 0);
  std::int32_t s2 = f.number(2, 0);
  if (s1 < 0 || s2 < 0) return 0;
  // The first field replaces the number from the key, and the key serves when the field is not
  // given. Key 1 with "64,1048576,2097152" is the entry for 64 megabytes.
  record.megabytes = f.number(0, record.megabytes);
  record.size1 = static_cast<std::uint32_t>(s1);
  record.size2 = static_cast<std::uint32_t>(s2);
  return 1;
}

int PhdParseConstraint(ConstraintRule& record, std::string_view key, std::string_view value) {
  if (!beginsWithDigit(key)) return 0;
  record = ConstraintRule{};
  Fields g(value, ";");
  // Three groups are two features and the actions; four groups add a third feature before the
  // actions.
  if (g.count() != 3 && g.count() != 4) return 0;
  Fields a(g[0], ",");
  Fields b(g[1], ",");
  record.kindA = a.number(0, 0);
  record.valueA = a.number(1, 0);
  record.kindB = b.number(0, 0);
  record.valueB = b.number(1, 0);
  if (g.count() == 4) {
    Fields c(g[2], ",");
    record.kindC = c.number(0, 0);
    record.valueC = c.number(1, 0);
    // -1 marks a rule of two parts; a third part must name a real feature.
    if (record.kindC == -1) return 0;
  }
  // The actions are the last group in both forms.
  parseActions(g[g.count() - 1], record.actions);
  return record.kindA != 0 ? 1 : 0;
}

int PhdParsePaperConstraint(RangeRule& record, std::string_view key, std::string_view value) {
  if (!beginsWithDigit(key)) return 0;
  record = RangeRule{};
  Fields g(value, ";");
  if (g.count() != 4 && g.count() != 5) return 0;
  Fields a(g[0], ",");
  record.kindA = a.number(0, 0);
  record.valueA = a.number(1, 0);
  std::size_t next = 1;
  // With five groups the second feature takes group 1 and moves the two range lists to 2 and 3 and
  // the actions to 4. With four groups they stay at 1, 2 and 3.
  if (g.count() == 5) {
    Fields b(g[1], ",");
    record.kindB = b.number(0, -1);
    record.valueB = b.number(1, -1);
    next = 2;
  }
  parseRangeList(g[next], record.list1);
  parseRangeList(g[next + 1], record.list2);
  parseActions(g[next + 2], record.actions);
  return record.kindA != 0 ? 1 : 0;
}

int PhdParseTabInfo(TabInfoRecord& record, std::string_view key, std::string_view value) {
  if (!beginsWithDigit(key)) return 0;
  record = TabInfoRecord{};
  record.id = parseNumber(key);
  std::size_t semi = value.find(';');
  Fields head(value.substr(0, semi), ",");
  Fields tail(semi == std::string_view::npos ? std::string_view{} : value.substr(semi + 1), ";,");
  // The name and three numbers before the semicolon are required; the three after it are optional.
  if (record.id == 0 || head.count() < 4 || blank(head[0])) return 0;
  copyText(record.name, head[0]);
  for (std::size_t i = 0; i < 3; ++i) record.values[i] = head.number(1 + i, 0);
  // "Five,1,2,3;4,5" fills the values with 1, 2, 3, 4, 5 and 0.
  for (std::size_t i = 0; i < 3; ++i) record.values[3 + i] = tail.number(i, 0);
  return 1;
}

int PhdParseHiddenControl(HiddenControlRecord& record, std::string_view key,
                          std::string_view value) {
  record = HiddenControlRecord{};
  record.number = parseNumber(key);
  if (record.number <= 0) return 0;
  Fields f(value, ";");
  if (f.count() < 2) return 0;
  record.control1 = ControlNameToId(f[0]);
  record.control2 = ControlNameToId(f[1]);
  // Both names must be known; an entry with one unknown control is dropped as a whole.
  return record.control1 != 0 && record.control2 != 0 ? 1 : 0;
}

// Compares the whole name without regard to case, so the caller has to trim it first. An unknown
// name gives 0, which adds nothing when loadPdl joins the words.
std::uint16_t PhdLanguageBits(std::string_view name) {
  struct Entry {
    const char* name;
    std::uint16_t bits;
  };
  static constexpr Entry kLanguages[] = {
      {"PS3", kPdlPs3},   {"PS2", kPdlPs},        {"PS", kPdlPs},
      {"PS1", kPdlPs1},   {"PCL5SI", kPdlPcl5si}, {"PCL5E", kPdlPcl5e},
      {"PCL", kPdlPcl5e}, {"PCL5", kPdlPcl5},     {"PCLXL", kPdlPclXl},
  };
  for (const Entry& e : kLanguages) {
    if (base::equalsNoCase(name, e.name)) return e.bits;
  }
  return 0;
}

std::int32_t ControlNameToId(std::string_view text) {
  struct Entry {
    std::string_view name;
    std::int32_t id;
  };
  static constexpr Entry kControls[] = {
      {"IDD_DIALOG_SEPARATORS", 206},  {"IDR_INSERTFROMTRAYS", 1321},
      {"IDB_INSERTTRAY_EDIT", 1322},   {"IDS_INSERTTRAY_INSTEAD", 1347},
      {"IDEB_INSERTTRAY_BRIEF", 1341}, {"IDC_INSERTTRAY", 1618},
      {"IDC_EP_TRANSINTER", 1465},     {"IDC_EP_TTRAY", 1470},
      {"IDC_EP_TIMAGE", 1473},         {"IDC_ITI_BORDER", 1721},
  };
  for (const Entry& e : kControls) {
    // Only the start of the text is compared, and case counts, so blanks after the name do no harm
    // but blanks before it do. The first match wins: a new name that begins with an existing one
    // must be placed ahead of it.
    if (text.substr(0, e.name.size()) == e.name) return e.id;
  }
  // 0 is kept for unknown names, so no control in the table may have that id.
  return 0;
}

}  // namespace pallux::render
