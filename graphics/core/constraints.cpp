/*
 * Decides whether a feature value may go together with the current device settings and fitted
 * options, by walking the rule tables of the model description. In ConstraintCheck and
 * ConstraintFind the caller's value is the last part of a rule, the earlier parts are read through
 * FeatureGetValue or OptionGetValue, and the rule's first action number tells which combinations
 * are allowed. These checks write neither the model nor the settings. PaperFixUserSize stands
 * apart: it settles which custom-size paper the settings name and can build a separate copy of
 * that record.
 */
#include "graphics/core/constraints.h"

#include <algorithm>
#include <utility>

namespace pallux::render {

namespace {

// The action word that decides a rule: its first action number.
std::int32_t action(const std::int32_t (&actions)[kActionCount]) {
  return actions[0];
}

bool isOptionKind(std::int32_t kind) {
  return kind >= kKindOption && kind <= kKindOptionLast;
}

// Reads feature A of a rule: an installable option, else a device-settings feature.
bool currentValue(const ModelDesc& model, const DevmodeFull& settings, std::int32_t kind,
                  std::int32_t* value) {
  if (isOptionKind(kind)) return OptionGetValue(model, kind - kKindOption, value) != 0;
  return FeatureGetValue(model, settings, kind, value) != 0;
}

// A two-part rule once its feature A value is known.
bool twoPartForbids(std::int32_t actionWord, bool equal) {
  // Bit 0x1 allows the equal case and bit 0x4 the unequal one: action 1 forbids the value unless A
  // equals the rule's value, 4 forbids it exactly when A equals it, 5 forbids nothing.
  if (actionWord >= 16) return false;
  return equal ? (actionWord & 0x1) == 0 : (actionWord & 0x4) == 0;
}

// The paper record a device setting names: by code, or by secondary code and feed edge when a
// variant is chosen. 0-based, -1 when none.
int paperPosition(const ModelDesc& model, const DevmodeFull& settings) {
  const std::uint32_t variant = settings.priv.PaperVariant;
  for (std::size_t i = 0; i < model.papers.count; ++i) {
    const PaperRecord& p = model.papers[i];
    bool match = variant == kNoPaperVariant
                     ? p.code == settings.pub.dmPaperSize
                     : static_cast<std::uint16_t>(p.secondaryCode) == variant &&
                           p.feedEdge == settings.priv.PaperFeedEdge;
    if (match) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

int OptionGetValue(const ModelDesc& model, int option, std::int32_t* value) {
  const OptionRecord* record = model.findOption(option);
  if (record == nullptr || value == nullptr) return 0;
  *value = record->current;
  return 1;
}

int FeatureGetValue(const ModelDesc& model, const DevmodeFull& settings, int kind,
                    std::int32_t* value) {
  if (value == nullptr) return 0;
  const DevmodePrivate& p = settings.priv;
  switch (kind) {
    case kKindPaper:
      *value = paperPosition(model, settings) + 1;  // 0: no record matches
      return 1;
    // Source 258 reads as tray 2, while a source below 256 such as 15 gives a negative number
    // (-241).
    case kKindTray:
      *value = settings.pub.dmDefaultSource - 256;
      return 1;
    case kKindBin:
      // A bin code below 256 has no bin number, so it counts as unreadable and rules that depend
      // on it are skipped.
      if (p.OutputBin < 256) return 0;
      *value = p.OutputBin - 256;
      return 1;
    case kKindPunch:
      *value = p.PunchCode;
      return 1;
    case kKindStaple:
      *value = p.StaplePosition;
      return 1;
    case kKindMediaType:
      *value = p.MediaTypeCopy;
      return 1;
    case kKindBooklet:
      *value = p.BookletMode != 0 ? 1 : 0;
      return 1;
    case kKindCollate:
      *value = settings.pub.dmCollate;
      return 1;
    case kKindPageOrder:
      *value = p.PageOrder != 0 ? 1 : 0;
      return 1;
    // Kinds without a case, such as kKindDuplex and kKindTrim, cannot be read back, so a rule that
    // needs one as an earlier part has no effect.
    default:
      if (isOptionKind(kind)) return OptionGetValue(model, kind - kKindOption, value);
      return 0;
  }
}

int ConstraintCheck(const ModelDesc& model, const DevmodeFull& settings, int kind,
                    std::int32_t value) {
  int result = 0;
  for (const ConstraintRule& rule : model.constraints) {
    // A zero kind A ends the table before its full length.
    if (rule.kindA == 0) break;
    const std::int32_t act = action(rule.actions);
    // Without a part C the rule has two parts: B is the value asked about and A is read from the
    // settings.
    if (rule.kindC == -1) {
      if (rule.kindB != kind || rule.valueB != value) continue;
      std::int32_t a = 0;
      if (!currentValue(model, settings, rule.kindA, &a)) continue;
      if (twoPartForbids(act, a == rule.valueA)) result = 1;
    } else {
      if (rule.kindC != kind || rule.valueC != value) continue;
      std::int32_t a = 0;
      std::int32_t b = 0;
      if (!currentValue(model, settings, rule.kindA, &a) ||
          !currentValue(model, settings, rule.kindB, &b))
        continue;
      const bool aEq = a == rule.valueA;
      const bool bEq = b == rule.valueB;
      std::int32_t mask = aEq ? (bEq ? 0x01 : 0x04) : (bEq ? 0x16 : 0x64);
      if ((act & mask) == 0) result = 1;
    }
  }
  return result;
}

int ConstraintFind(const ModelDesc& model, int kindA, std::int32_t valueA, int kindB,
                   std::int32_t valueB) {
  (void)valueA;
  const bool anyOption = kindA == -1 || kindA == kKindOption;
  for (const ConstraintRule& rule : model.constraints) {
    if (rule.kindA == 0) break;
    // Three-part rules are left to ConstraintCheck, as are rules whose part A is not an
    // installable option.
    if (rule.kindC != -1 || rule.kindB != kindB || rule.valueB != valueB) continue;
    if (!isOptionKind(rule.kindA)) continue;
    if (!anyOption && rule.kindA != kindA) continue;
    std::int32_t current = 0;
    if (!OptionGetValue(model, rule.kindA - kKindOption, &current)) continue;
    if (twoPartForbids(action(rule.actions), current == rule.valueA)) return 1;
  }
  return 0;
}

int RangeTableFind(std::int32_t number, const RangeList& list) {
  for (const RangeItem& item : list) {
    // An all-zero item ends the list, and a single of 0 counts as not set.
    if (item.single == 0 && item.from == 0 && item.to == 0) return 0;
    if (item.single != 0 && number == item.single) return 1;
    if (number >= item.from && number <= item.to) return 1;
  }
  return 0;
}

int ConstraintCheckRange(const ModelDesc& model, const DevmodeFull& settings, int kindA,
                         std::int32_t valueA, int kindB, std::int32_t valueB, std::int32_t x,
                         std::int32_t y, int orderType) {
  (void)settings;
  // Puts the pair in the order the lists expect: 210 and 297 with type 0 become 297 and 210, so
  // 297 is looked up in list1 and 210 in list2.
  if (((orderType == 0 || orderType == 2) && x < y) || (orderType == 1 && x > y)) std::swap(x, y);
  int result = 0;
  for (const RangeRule& rule : model.ranges) {
    if (rule.kindA == 0) break;
    bool applies = rule.kindB == -1 ? rule.kindA == kindA && rule.valueA == valueA
                                    : rule.kindA == kindA && rule.valueA == valueA &&
                                          rule.kindB == kindB && rule.valueB == valueB;
    if (!applies) continue;
    const bool inside = RangeTableFind(x, rule.list1) && RangeTableFind(y, rule.list2);
    if (twoPartForbids(action(rule.actions), inside)) result = 1;
  }
  return result;
}

void PaperFixUserSize(DevmodeFull& settings, const ModelDesc& model, PaperRecord* customPaper) {
  DevmodePrivate& p = settings.priv;
  int index = -1;
  std::int32_t wanted = p.UserPaperIndex;
  // A stored index is kept when it names a custom-size paper; otherwise the first such record
  // takes its place.
  if (wanted >= 0 && static_cast<std::size_t>(wanted) < model.papers.count &&
      model.papers[wanted].customSize != 0) {
    index = wanted;
  } else {
    for (std::size_t i = 0; i < model.papers.count; ++i) {
      if (model.papers[i].customSize != 0) {
        index = static_cast<int>(i);
        break;
      }
    }
  }
  if (index < 0) {
    p.UserPaperIndex = -1;
    p.UserPaperUnit = 0;
    p.UserPaperWidth = 0;
    p.UserPaperHeight = 0;
    p.UserPaperPortrait = 0;
    return;
  }
  p.UserPaperIndex = index;
  // Without a receiver just the index is settled; the stored width and height are not clamped
  // here.
  if (customPaper == nullptr) return;
  PaperRecord paper = model.papers[static_cast<std::size_t>(index)];
  const std::int32_t w = p.UserPaperWidth;
  const std::int32_t h = p.UserPaperHeight;
  // The record is kept with the short side as width, so 11000 by 8500 is stored as 8500 by 11000;
  // the finishing below is still chosen by the sides as entered.
  const std::int32_t width = std::min(w, h);
  const std::int32_t height = std::max(w, h);
  for (PaperBlock* block : {&paper.ps, &paper.pcl5, &paper.pclxl}) {
    block->width = width;
    block->height = height;
  }
  paper.feedEdge = static_cast<std::uint8_t>(p.UserPaperPortrait);
  paper.finishing = w <= h ? paper.userSize.narrow : paper.userSize.wide;
  *customPaper = paper;
}

}  // namespace pallux::render
