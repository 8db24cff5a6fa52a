// Model lookups of the page setup: papers by code and leading edge, trays, bins, finishing and
// media by the codes a PageSetupRecord holds.
#include <algorithm>
#include <cstring>

#include "graphics/core/constraints.h"
#include "graphics/core/pdev.h"
#include "graphics/page/page_setup.h"

namespace pallux::render {

namespace {

constexpr int kPaperPasses = 28;
constexpr std::size_t kColorNameMax = 14;
constexpr int kFinisherOptionKind = 3;

// Calls match(record) on the paper records in order until one matches or the table ends (a
// zero code, or 28 records).
template <typename Match>
int findPaper(const ModelDesc& model, Match match) {
  for (int i = 0; i < kPaperPasses; ++i) {
    const PaperRecord& paper = model.papers[static_cast<std::size_t>(i)];
    if (paper.code == 0) break;
    if (match(paper)) return i;
  }
  return -1;
}

template <typename Record, std::size_t N>
const Record* findNumbered(const Table<Record, N>& table, std::int32_t number) {
  for (const Record& r : table)
    if (r.number == number) return &r;
  return nullptr;
}

}  // namespace

int PaperFindRecord(const ModelDesc& model, int paper, int leadingEdge) {
  int i = findPaper(
      model, [&](const PaperRecord& p) { return p.code == paper && p.feedEdge == leadingEdge; });
  if (i < 0)
    i = findPaper(model, [&](const PaperRecord& p) {
      return p.secondaryCode == paper && p.feedEdge == leadingEdge;
    });
  if (i < 0)
    i = findPaper(
        model, [&](const PaperRecord& p) { return p.secondaryCode == paper && p.feedEdge == 2; });
  return i < 0 ? 0 : i;
}

int PaperGetLeadingEdge(const PDEV* pdev, int paper) {
  if (pdev == nullptr || !pdev->model) return 2;
  const int i = findPaper(*pdev->model, [&](const PaperRecord& p) { return p.code == paper; });
  if (i < 0) return 2;
  const int edge = pdev->model->papers[static_cast<std::size_t>(i)].feedEdge;
  return edge == 2 ? 0 : edge;
}

const TrayRecord* SetupFindTray(const ModelDesc& model, std::int32_t source) {
  if (source <= 256) return nullptr;
  return findNumbered(model.trays, source - 256);
}

const BinRecord* SetupFindBin(const ModelDesc& model, std::int32_t bin) {
  if (bin <= 256) return nullptr;
  return findNumbered(model.bins, bin - 256);
}

int SetupStapleValue(const ModelDesc& model, std::int32_t staple, int which) {
  // Entries: code, presence, PostScript value, PJL value.
  for (const StapleLocationRecord& s : model.stapleLocations)
    if (s.values[0] == staple) return s.values[which == 0 ? 2 : 3];
  return 0;
}

int SetupFoldValue(const ModelDesc& model, std::int32_t fold, const char** name) {
  const FoldRecord* f = findNumbered(model.folds, fold);
  if (name != nullptr) *name = f != nullptr ? f->name : nullptr;
  return f != nullptr ? f->value1 : 0;
}

int SetupPunchValue(const ModelDesc& model, std::int32_t punch, const char** name) {
  const PunchRecord* p = findNumbered(model.punches, punch);
  if (name != nullptr) *name = p != nullptr ? p->name : nullptr;
  return p != nullptr ? p->value1 : 0;
}

const char* SetupMediaTypeName(const ModelDesc& model, std::int32_t code) {
  if (code == 0) return nullptr;
  for (const MediaTypeRecord& m : model.mediaTypes)
    if (m.code == code) return m.name[0] != 0 ? m.name : nullptr;
  return nullptr;
}

bool SetupMediaColorName(const PDEV& pdev, std::int32_t index, char* buffer) {
  buffer[0] = 0;
  if (!pdev.model) return false;
  const ModelDesc& model = *pdev.model;
  const char* name = nullptr;
  std::size_t room = 0;
  if (index >= 1 && index <= 7) {
    if (static_cast<std::size_t>(index) <= model.mediaColors.count) {
      name = model.mediaColors[static_cast<std::size_t>(index - 1)].name;
      room = sizeof(MediaColorRecord::name);
    }
  } else if (index >= 8 && index < 8 + static_cast<std::int32_t>(kMediaColorNameCount)) {
    // The settings' own names come from applications: 16 bytes, not always terminated.
    name = pdev.settings.priv.MediaColorNames[index - 8];
    room = sizeof(pdev.settings.priv.MediaColorNames[0]);
  }
  if (name == nullptr) return false;
  std::size_t length = strnlen(name, room);
  if (length == 0 && model.mediaColors.count > 0) {
    name = model.mediaColors[0].name;
    length = strnlen(name, sizeof(MediaColorRecord::name));
  }
  length = std::min(length, kColorNameMax);
  std::memcpy(buffer, name, length);
  buffer[length] = 0;
  return length > 0;
}

const char* SetupFaceUpBinName(const PDEV& pdev) {
  const ModelDesc& model = *pdev.model;
  int value = 0;
  for (const OptionRecord& o : model.options) {
    if (o.kind == kFinisherOptionKind) {
      value = o.current;
      break;
    }
  }
  switch (value) {
    case 0:
      break;
    case 3:
    case 4:
    case 11:
    case 12:
      return "AUTO";
    default:
      return "LOWER";
  }
  // No finisher: the first bin the constraints allow.
  for (const BinRecord& b : model.bins)
    if (ConstraintCheck(model, pdev.settings, kKindBin, 256 + b.number) == 0) return b.text;
  return nullptr;
}

}  // namespace pallux::render
