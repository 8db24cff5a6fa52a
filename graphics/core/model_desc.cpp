/*
 * Serves printer descriptions from a process-wide cache keyed by printer name. ModelDescGet
 * compares the cached record's configuration number with the stored one and, when they differ or a
 * reload is forced, loads a new record, fills its gaps with defaults and publishes it as const.
 * One lock covers lookup, load and clearing. The ModelDesc methods are linear searches over a
 * record's tables.
 */
#include "graphics/core/model_desc.h"

#include <cstring>
#include <map>
#include <mutex>

#include "graphics/core/cfgstore_api.h"
#include "graphics/core/phd_load.h"
#include "graphics/core/phd_text.h"
#include "platform/base/strings.h"

namespace pallux::render {

namespace {

// ModelDescLock guards the cache and every load into it.
std::mutex ModelDescLock;
std::map<std::string, std::shared_ptr<const ModelDesc>, std::less<>>& ModelDescCache() {
  // A plain static: the engine unloads the driver between jobs, and the records go with it.
  static std::map<std::string, std::shared_ptr<const ModelDesc>, std::less<>> cache;
  return cache;
}

// Sizes are in thousandths of an inch, so each margin is 0.2 inch, and all three languages get the
// same block.
PaperRecord defaultPaper(const char* name, std::int16_t code, std::int32_t width,
                         std::int32_t height) {
  PaperRecord paper;
  paper.code = code;
  paper.secondaryCode = code;
  phd::copyText(paper.name, name);
  PaperBlock block{width, height, 200, 200, 200, 200};
  paper.ps = paper.pcl5 = paper.pclxl = block;
  return paper;
}

}  // namespace

const PaperRecord* ModelDesc::findPaper(int code) const {
  int i = paperIndex(code);
  return i < 0 ? nullptr : &papers[static_cast<std::size_t>(i)];
}

// With duplicate codes the first entry wins, and findPaper follows it.
int ModelDesc::paperIndex(int code) const {
  for (std::size_t i = 0; i < papers.count; ++i) {
    if (papers[i].code == code) return static_cast<int>(i);
  }
  return -1;
}

const OptionRecord* ModelDesc::findOption(int id) const {
  for (const OptionRecord& option : options) {
    if (option.id == id) return &option;
  }
  return nullptr;
}

// Compares the horizontal value only.
bool ModelDesc::hasResolution(int dpi) const {
  for (const ResolutionEntry& r : resolutions) {
    if (r.xdpi == dpi) return true;
  }
  return false;
}

bool ModelDesc::hasMediaType(int code) const {
  for (const MediaTypeRecord& m : mediaTypes) {
    if (m.code == code) return true;
  }
  return false;
}

bool ModelDesc::hasTray(int number) const {
  for (const TrayRecord& t : trays) {
    if (t.number == number) return true;
  }
  return false;
}

// Each filled part is also marked in loadedParts, so it counts as present from then on. Tables are
// cleared first so defaults never mix with leftover entries. Other bits in the mask are ignored.
void ModelDescFillDefaults(ModelDesc& model, DWORD missing) {
  if (missing & kPartPaper) {
    model.papers.clear();
    model.papers.push(defaultPaper("Letter", 1, 8500, 11000));
    model.papers.push(defaultPaper("A4", 9, 8267, 11692));
    model.loadedParts |= kPartPaper;
  }
  if (missing & kPartResolution) {
    model.resolutions.clear();
    model.resolutions.push(ResolutionEntry{1, 600, 600});
    model.loadedParts |= kPartResolution;
  }
  constexpr std::uint32_t k8MB = 0x800000;
  if (missing & kPartMemory) {
    model.installedMemory = k8MB;
    model.loadedParts |= kPartMemory;
  }
  if (missing & kPartMemorySize2) {
    model.memorySize2 = k8MB;
    model.loadedParts |= kPartMemorySize2;
  }
  if (missing & kPartMemorySize1) {
    model.memorySize1 = k8MB;
    model.loadedParts |= kPartMemorySize1;
  }
}

std::shared_ptr<const ModelDesc> ModelDescCacheFind(const char* printerName) {
  if (printerName == nullptr) return nullptr;
  std::lock_guard lock(ModelDescLock);
  auto& cache = ModelDescCache();
  auto it = cache.find(std::string_view(printerName));
  return it == cache.end() ? nullptr : it->second;
}

void ModelDescCacheClear() {
  std::lock_guard lock(ModelDescLock);
  ModelDescCache().clear();
}

std::shared_ptr<const ModelDesc> ModelDescGet(HANDLE printer, const char* printerName, bool force) {
  const CfgStoreApi* db = CfgStore();
  if (printerName == nullptr || db == nullptr) return nullptr;
  // Cut to 259 characters, so that the cache key equals the name stored in the record with its
  // terminator.
  std::string name(printerName, ::strnlen(printerName, sizeof(ModelDesc::printerName) - 1));

  // Held through the whole load, so two callers cannot load the same printer at once. The mutex is
  // not recursive: nothing reached from PhdLoad may call the cache functions here.
  std::lock_guard lock(ModelDescLock);
  auto& cache = ModelDescCache();
  auto it = cache.find(name);
  DWORD cfg = 0;
  bool cfgRead = db->GetDword(printer, DB_STORE_PRINTER, "LogicalPrinter", "Cfg", &cfg) == 0;
  // If the configuration number cannot be read, a cached record cannot be checked and is loaded
  // again.
  if (it != cache.end() && !force && cfgRead) {
    const ModelDesc& old = *it->second;
    if (old.configNumber == cfg && old.loadedParts != 0 &&
        base::equalsNoCase(old.printerName, name))
      return it->second;
  }
  // A reload builds a new record; jobs that hold the old one keep it until they end.
  auto model = std::make_shared<ModelDesc>();
  phd::copyText(model->printerName, name);
  // The load reads the description file once; only its few printer-data values come from the
  // store.
  PhdLoad(printer, model.get(), kAllParts, kAllFeatures, 1);
  // The complement selects every part the load did not deliver. If only papers were loaded, the
  // mask is 0xFFFEFFFF: resolution and memory get defaults and the papers stay.
  ModelDescFillDefaults(*model, ~model->loadedParts);
  std::shared_ptr<const ModelDesc> published = std::move(model);
  // Replaces only the cache's reference, and only after the record is complete.
  cache[name] = published;
  return published;
}

}  // namespace pallux::render
