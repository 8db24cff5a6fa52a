/*
 * Fills a ModelDesc from the printer's description file and a few printer-data values, and serves
 * two direct lookups, a tray's command and the model library. PhdLoad copies the description file
 * into a Sources once, then sends section after section through readTable or forEachKey, which
 * hand key and value pairs to the parsers and push accepted records into the model's tables. The
 * order of the steps matters: constraint rules come before the steps that query them, papers
 * before their size limits, and bins before the features derived from them. loadedParts and
 * featuresRead tell the caller what was obtained or asked for, so a missing section can be told
 * from an empty field.
 */
#include "graphics/core/phd_load.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "graphics/core/cfgstore_api.h"
#include "graphics/core/constraints.h"
#include "graphics/core/phd_parse.h"
#include "graphics/core/phd_text.h"
#include "platform/fs/profile.h"
#include "platform/loader/module.h"

namespace pallux::render {

namespace {

// The size counts the terminating zero, so the longest key or value is 255 characters. Both stores
// use it, which keeps their cuts alike.
constexpr DWORD kRoom = 256;
// Stands in for the value of a missing key. A key whose real value is this text is therefore
// treated as missing too.
constexpr char kMissingMarker[] = "!@#$%^&*()";

// What a load reads: the printer's data through cfgstore, and its description file (the store
// DB_STORE_PHD), read once at the start. cfgstore would read that same file afresh for every
// key; the answers from this copy are the ones it gives, down to its cuts and its marker for a
// missing key.
struct Sources {
  // Held by reference, so a Sources must not outlive the function table that PhdLoad got from
  // CfgStore().
  const CfgStoreApi& db;
  HANDLE printer;
  // Needed by loadCartridges to look for the list library; it may be empty, and then the library
  // counts as not found.
  std::string driverFolder;
  fs::ProfileFile phd;
};

// A text of the description file as a cfgstore read into 256 bytes gives it: cut to 255 bytes,
// read up to its first zero byte. Reads the marker when the key is missing.
std::string describedText(const Sources& src, const char* section, const char* key) {
  // From here on a missing key and a key holding the marker are the same thing; callers tell them
  // by comparing with the marker.
  std::string text = src.phd.value(section, key).value_or(kMissingMarker);
  if (text.size() > kRoom - 1) text.resize(kRoom - 1);
  // strlen stops at the first zero byte inside the text. A 300-byte value with a zero at offset 10
  // is cut to 255 bytes first and ends up 10 characters long.
  text.resize(std::strlen(text.c_str()));
  return text;
}

// The key names cfgstore lists for a section of the description file, as a reader with a 256-byte
// name buffer gets them: the names split at zero bytes, longer names left out. None when the
// section is missing (or its list would read as the marker).
std::vector<std::string> describedKeys(const Sources& src, const char* section) {
  std::vector<std::string> keys;
  for (const std::string& name : src.phd.keyNames(section)) {
    // A name "A\0B" gives the two keys "A" and "B"; a name without a zero byte goes through once
    // and is added whole. A trailing zero adds an empty key at the end.
    for (std::size_t at = 0;;) {
      const std::size_t zero = name.find('\0', at);
      keys.push_back(name.substr(at, zero == std::string::npos ? std::string::npos : zero - at));
      if (zero == std::string::npos) break;
      at = zero + 1;
    }
  }
  // This test looks at the first name as listed, so it has to come before long names are erased
  // and another name can move to the front.
  if (!keys.empty() && keys.front() == kMissingMarker) keys.clear();
  // A name of 255 characters stays and one of 256 goes, because the terminator needs the last byte
  // of the room.
  std::erase_if(keys, [](const std::string& key) { return key.size() >= kRoom; });
  return keys;
}

// One pass over the keys of a section: key and value buffers of 256 bytes, sizes reset before
// every call. Gives false when the section cannot be opened.
template <typename Visit>
bool forEachKey(const Sources& src, DWORD store, const char* section, Visit visit) {
  // In this branch a missing section is just a pass with no visits and still gives true, so
  // callers that must know whether the section exists have to count the visits, as loadPdl does.
  if (store == DB_STORE_PHD) {
    for (const std::string& key : describedKeys(src, section)) {
      const std::string value = describedText(src, section, key.c_str());
      if (value == kMissingMarker) continue;
      // The visitor gives true to go on and false to stop, in both branches. Stopping early is not
      // a failure, and the function still gives true.
      if (!visit(std::string_view(key), std::string_view(value))) break;
    }
    return true;
  }
  const CfgStoreApi& db = src.db;
  DBEnumHandle* handle = nullptr;
  if (db.EnumOpen(src.printer, store, section, &handle) != 0 || handle == nullptr) return false;
  char key[kRoom];
  char value[kRoom];
  while (true) {
    DWORD keySize = kRoom;
    DWORD rc = db.EnumNext(handle, key, &keySize);
    if (rc == ERROR_INSUFFICIENT_BUFFER) {
      // A key name that does not fit is no key of ours: read past it and go on.
      std::string longKey(keySize, '\0');
      // The refused call has left the needed size in keySize, and the second call reads the name
      // into a buffer of that size to move the enumeration on. If that fails as well, the pass
      // ends instead of trying again.
      DWORD longSize = keySize;
      if (db.EnumNext(handle, longKey.data(), &longSize) != 0) break;
      continue;
    }
    // The end of the list and a real error are treated alike: the pass stops, and what was visited
    // so far stands.
    if (rc != 0) break;
    DWORD valueSize = kRoom;
    std::memset(value, 0, sizeof value);
    // A value that cannot be read costs only its own key; the enumeration goes on with the next
    // one.
    if (db.GetString(src.printer, store, section, key, value, &valueSize) != 0) continue;
    // The view built below measures the value with strlen, so there must be a terminator even when
    // the text fills the whole buffer.
    value[kRoom - 1] = '\0';
    if (!visit(std::string_view(key), std::string_view(value))) break;
  }
  // The ways out of the loop are breaks, so the handle is closed here once. A return added inside
  // the loop would leave it open.
  db.EnumClose(handle);
  return true;
}

// Reads a section into a table through its parser; `keep` may drop a parsed entry.
template <typename T, std::size_t N, typename Parse, typename Keep>
std::size_t readTable(const Sources& src, DWORD store, const char* section, Table<T, N>& table,
                      Parse parse, Keep keep) {
  // The table is emptied before the section is opened, so a missing section leaves no entries of
  // an earlier load behind and the count is 0.
  table.clear();
  forEachKey(src, store, section, [&](std::string_view key, std::string_view value) {
    T entry{};
    // A parser may reject an entry after filling part of it, so the entry is pushed only on
    // success. It is a fresh local for each key, and `keep` sees parsed entries only.
    if (parse(entry, key, value) && keep(entry)) table.push(entry);
    // Fullness is tested after each push, which ends the pass as soon as the last place is taken.
    // Further keys of the section are ignored.
    return !table.full();
  });
  return table.count;
}

// The same without a filter: each entry that parses is kept.
template <typename T, std::size_t N, typename Parse>
std::size_t readTable(const Sources& src, DWORD store, const char* section, Table<T, N>& table,
                      Parse parse) {
  return readTable(src, store, section, table, parse, [](const T&) { return true; });
}

// On failure `out` is left as it was, so the callers' own defaults or the model's earlier values
// hold.
bool readDword(const Sources& src, DWORD store, const char* section, const char* key,
               std::int32_t& out) {
  DWORD value = 0;
  if (store == DB_STORE_PHD) {
    // cfgstore reads the number as the profile calls do, with -1 for a missing key.
    value = src.phd.number(section, key, -1);
    // A key that really holds -1 thus also counts as missing. The other stores report absence
    // through the return code, so -1 from them is an ordinary value.
    if (value == 0xFFFFFFFFu) return false;
  } else if (src.db.GetDword(src.printer, store, section, key, &value) != 0) {
    return false;
  }
  out = static_cast<std::int32_t>(value);
  return true;
}

// The marker (or what of it fits the room) means the key is missing.
bool isMissing(const char* text) {
  // Only as many characters as the text has are compared, so a marker cut to "!@#" by a 4-byte
  // buffer is still recognised. A text longer than the marker fails at the marker's terminator,
  // and an empty text is not missing.
  std::size_t n = std::strlen(text);
  return n > 0 && std::strncmp(text, kMissingMarker, n) == 0;
}

// A text of the description file into the buffer; false when it is missing.
bool readDescribedString(const Sources& src, const char* section, const char* key,
                         char (&buffer)[kRoom]) {
  // describedText gives at most 255 characters, so after this clearing at least one zero byte
  // remains behind the copied text.
  std::memset(buffer, 0, kRoom);
  const std::string text = describedText(src, section, key);
  std::memcpy(buffer, text.data(), text.size());
  return !isMissing(buffer);
}

// Asks cfgstore directly, for the functions that build no Sources. The room must be at least 1,
// and on a false result the buffer may still hold the marker.
bool readString(const CfgStoreApi& db, HANDLE printer, DWORD store, const char* section,
                const char* key, char* buffer, DWORD room) {
  std::memset(buffer, 0, room);
  DWORD size = room;
  if (db.GetString(printer, store, section, key, buffer, &size) != 0) return false;
  buffer[room - 1] = '\0';
  return !isMissing(buffer);
}

void setBit(DWORD& word, DWORD bit, bool on) {
  if (on)
    word |= bit;
  else
    word &= ~bit;
}

// A [Features] switch: 0 clears, non-zero sets, unreadable leaves; asking marks it read.
void readSwitch(const Sources& src, ModelDesc& model, DWORD features, const char* key, DWORD bit) {
  if ((features & bit) == 0) return;
  std::int32_t value = 0;
  // A missing key keeps the bit an earlier load or the caller put there, yet the switch is marked
  // as read below.
  if (readDword(src, DB_STORE_PHD, "Features", key, value)) setBit(model.features, bit, value != 0);
  model.featuresRead |= bit;
}

// Unlike readSwitch there is no request mask and no mark: a preference missing from the file
// simply keeps the bit the model already has.
void readPreference(const Sources& src, ModelDesc& model, const char* key, DWORD bit) {
  std::int32_t value = 0;
  if (readDword(src, DB_STORE_PHD, "Graphics", key, value))
    setBit(model.graphicsPrefs, bit, value != 0);
}

void loadOptions(const Sources& src, ModelDesc& model) {
  // The options fitted on this printer (written by the user interface) hide the file's list.
  DWORD store = DB_STORE_PHD;
  DBEnumHandle* probe = nullptr;
  if (src.db.EnumOpen(src.printer, DB_STORE_PRINTER, "InstallableOptions", &probe) == 0 &&
      probe != nullptr) {
    // A section that opens but is empty does not count, and the description file's list is used.
    // The probe is closed before readTable opens the chosen section again.
    if (probe->size > 0) store = DB_STORE_PRINTER;
    src.db.EnumClose(probe);
  }
  readTable(src, store, "InstallableOptions", model.options, PhdParseInstallableOption);
  for (OptionRecord& option : model.options) {
    char section[64];
    // The choices of an option come from the description file even when the options themselves
    // came from the printer data. The option with id 3 takes the keys of section
    // "InstallableOptions/3" as its choices.
    std::snprintf(section, sizeof section, "InstallableOptions/%d", static_cast<int>(option.id));
    forEachKey(src, DB_STORE_PHD, section, [&](std::string_view key, std::string_view value) {
      // The key is the choice and the value is merely required to be non-empty. Keys without a
      // leading digit are passed over.
      if (phd::beginsWithDigit(key) && !value.empty()) {
        option.values[option.valueCount++] = phd::parseNumber(key);
      }
      // Stops once kOptionValues choices are stored, which keeps the index used above within
      // bounds.
      return option.valueCount < static_cast<std::int32_t>(kOptionValues);
    });
  }
  // An option whose current value a rule forbids takes the first value of its list that is
  // allowed.
  for (OptionRecord& option : model.options) {
    // The id is tested before it is added: a huge one would overflow into a bogus kind.
    if (option.id < 0 || option.id > kKindOptionLast - kKindOption) continue;
    const std::int32_t kind = kKindOption + option.id;
    // Repairs happen in table order, and each one is written into the model that the next query is
    // handed. The rules and all the options must therefore be loaded before this loop starts.
    if (!ConstraintFind(model, -1, -1, kind, option.current)) continue;
    for (std::int32_t i = 0; i < option.valueCount; ++i) {
      if (!ConstraintFind(model, -1, -1, kind, option.values[i])) {
        // With choices 1, 2, 3 and a rule against 1, the option becomes 2. When each choice is
        // forbidden, the current value stays.
        option.current = option.values[i];
        break;
      }
    }
  }
  // Set even when the list came out empty, unlike the parts marked through markIf.
  model.loadedParts |= kPartInstallableOptions;
}

// Adds user size limits to papers already in the model, so it has to run after the Paper section
// is read; reading papers again would lose them.
void loadVariableSize(const Sources& src, ModelDesc& model) {
  int read = 0;
  forEachKey(src, DB_STORE_PHD, "VariableSize", [&](std::string_view key, std::string_view value) {
    // Handled before the parser, which would reject a key without a leading digit. It does not
    // count towards the limit of entries.
    if (key == "Dialogtype") {
      model.userSizeDialogType = static_cast<std::int16_t>(phd::parseNumber(value));
      return true;
    }
    VariableSizeEntry entry;
    if (!PhdParseVariableSize(entry, key, value)) return true;
    // Counts parsed entries, including those whose code matches no paper.
    ++read;
    for (PaperRecord& paper : model.papers) {
      if (paper.code != entry.code) continue;
      UserSizeLimits limits = entry.limits;
      // 0xFFFF and 255 are what the parser stores for values not given, and those are taken from
      // the paper's own finishing data. An entry of exactly 13 numbers gives only wide.stapleMask,
      // and the other seven values come from the paper.
      for (PaperFinishing* set : {&limits.wide, &limits.narrow}) {
        if (set->stapleMask == 0xFFFF) set->stapleMask = paper.finishing.stapleMask;
        if (set->value2 == 255) set->value2 = paper.finishing.value2;
        if (set->punchMask == 0xFFFF) set->punchMask = paper.finishing.punchMask;
        if (set->value4 == 255) set->value4 = paper.finishing.value4;
      }
      paper.userSize = limits;
      // Only the first paper with the code gets the limits. A later entry with the same code
      // overwrites them.
      break;
    }
    // The pass ends with the 28th parsed entry.
    return read < 28;
  });
}

void loadMemory(const Sources& src, ModelDesc& model, DWORD parts) {
  // A size found by an earlier load is good enough to look up the two memory sizes, even when this
  // call does not ask for the installed memory.
  bool known = (model.loadedParts & kPartMemory) != 0;
  std::int64_t megabytes = static_cast<std::int64_t>(model.installedMemory) >> 20;
  if (parts & kPartMemory) {
    std::int32_t installed = 0;
    if (readDword(src, DB_STORE_PHD, "Memory", "Installed", installed) && installed > 0) {
      // The shift is done in 64 bits: 4096 megabytes are 4294967296 bytes, one more than 32 bits
      // hold, and are stored as 0xFFFFFFFF.
      std::int64_t bytes = std::int64_t{installed} << 20;
      model.installedMemory =
          bytes > 0xFFFFFFFFll ? 0xFFFFFFFFu : static_cast<std::uint32_t>(bytes);
      // Taken from the number read, not from the stored bytes: a capped 4096 would shift back to
      // 4095 and miss its table entry.
      megabytes = installed;
      known = true;
      if ((installed & 0x800) == 0) model.loadedParts |= kPartMemory;
    }
  }
  // Without a known size there is nothing to match, and the model's memory table is left as it
  // was.
  if (!known || (parts & (kPartMemorySize1 | kPartMemorySize2)) == 0) return;
  readTable(src, DB_STORE_PHD, "Memory", model.memory, PhdParseMemory);
  for (const MemoryEntry& entry : model.memory) {
    if (entry.megabytes != megabytes) continue;
    if (parts & kPartMemorySize1) {
      // Rounds down to a whole multiple of 1024: 5000 becomes 4096.
      model.memorySize1 = entry.size1 & ~1023u;
      model.loadedParts |= kPartMemorySize1;
    }
    if (parts & kPartMemorySize2) {
      model.memorySize2 = entry.size2 & ~1023u;
      model.loadedParts |= kPartMemorySize2;
    }
    // The first entry for the size decides. When none matches, the sizes and their part bits stay
    // unchanged.
    break;
  }
}

void loadCartridges(const Sources& src, ModelDesc& model, DWORD features) {
  if (readTable(src, DB_STORE_PHD, "Font Cartridges", model.cartridges, PhdParseFontCartridge) > 0)
    model.loadedParts |= kPartFontCartridges;
  char list[kRoom];
  // The name is later joined to the driver folder, so it must be a bare name. It must also be
  // shorter than the model's field, to leave room for the terminator.
  bool named = readDescribedString(src, "Font Cartridges", "ListFile", list) && list[0] != '\0' &&
               IsBareFileName(list) && std::strlen(list) < sizeof model.cartridgeListFile;
  if (named) phd::copyText(model.cartridgeListFile, list);
  // The cartridge table and the list file name are filled in whether or not the feature is asked
  // for; only the search for the library depends on it.
  if ((features & kFeatCartridges) == 0) return;
  // The list library is only looked for in the driver folder, never run.
  bool usable = false;
  if (named) {
    const std::string& folder = src.driverFolder;
    if (!folder.empty()) {
      std::string name = list;
      // "PXFONTS.DLL" is looked for as "PXFONTS.so". Only these three spellings of the ending are
      // replaced, and a name that is nothing but the ending stays as it is.
      if (name.size() > 4 &&
          (name.ends_with(".dll") || name.ends_with(".DLL") || name.ends_with(".Dll")))
        name.replace(name.size() - 4, 4, ".so");
      std::error_code ec;
      // The overload with an error code does not throw on file system errors; a missing or
      // unreadable path gives false.
      usable = std::filesystem::is_regular_file(std::filesystem::path(folder) / name, ec);
    }
  }
  // Unlike the plain switches, an absent list file name clears the feature instead of leaving it.
  setBit(model.features, kFeatCartridges, usable);
  model.featuresRead |= kFeatCartridges;
}

void loadPdl(const Sources& src, ModelDesc& model, bool& pdlRead) {
  WORD supported = 0;
  int keys = 0;
  // The settings database lists a section that is not in the file as empty: the section
  // exists when it holds a key.
  forEachKey(src, DB_STORE_PHD, "PDL", [&](std::string_view, std::string_view value) {
    // Each value adds its bits to one word. A name PhdLanguageBits does not know adds nothing but
    // still counts as a key, so a section of unknown names gives a read part with an empty word.
    supported |= PhdLanguageBits(phd::trimRight(value));
    ++keys;
    return true;
  });
  // Replaces what PhdLoad took over from an earlier load. With no keys the model's old language
  // word stays, but loadLogicalPrinter will not rely on it.
  pdlRead = keys > 0;
  if (pdlRead) {
    model.supportedPdl = supported;
    model.loadedParts |= kPartPdl;
  }
}

void loadLogicalPrinter(const Sources& src, ModelDesc& model, bool pdlRead) {
  std::int32_t selected = 0;
  // The choice stored for the printer wins, even over the list of supported languages. Without it,
  // a printer listing PS and PCL XL but no PCL gets PS.
  if (readDword(src, DB_STORE_PRINTER, "LogicalPrinter", "PDL", selected)) {
    model.selectedPdl = static_cast<WORD>(selected);
  } else if (pdlRead && (model.supportedPdl & kPdlWordPcl) == 0) {
    if (model.supportedPdl & kPdlWordPs)
      model.selectedPdl = kPdlWordPs;
    else if (model.supportedPdl & kPdlWordPclXl)
      model.selectedPdl = kPdlWordPclXl;
    else
      model.selectedPdl = kPdlWordPcl;
  } else {
    // Reached when PCL is supported or when the supported languages are not known.
    model.selectedPdl = kPdlWordPcl;
  }
  std::int32_t cfg = 0;
  // Without a stored number the field is set to 0, which also replaces a value from an earlier
  // load.
  model.configNumber =
      readDword(src, DB_STORE_PRINTER, "LogicalPrinter", "Cfg", cfg) ? static_cast<DWORD>(cfg) : 0;
  model.loadedParts |= kPartLogicalPrinter;
}

void loadFeatures(const Sources& src, ModelDesc& model, DWORD features) {
  // Bin capabilities: present when any bin has them.
  DWORD caps = 0;
  // Collects the bins that are in the model now: those that passed the filter of this load, or
  // those of an earlier one when bins were not asked for.
  for (const BinRecord& bin : model.bins) caps |= bin.caps;
  for (DWORD bit : {kBinCap2, kBinCap4, kBinCap10, kBinCap20, kBinCapFold, kBinCapPunch}) {
    if ((features & bit) == 0) continue;
    // The same constant serves as the bit in a bin's caps and in the feature word. With no bins at
    // all, each requested bit is cleared.
    setBit(model.features, bit, (caps & bit) != 0);
    model.featuresRead |= bit;
  }
  if (features & kFeatDuplex) {
    std::int32_t duplex = 0;
    if (readDword(src, DB_STORE_PHD, "Features", "Duplex", duplex)) {
      // Only the value 2 can switch duplex on, and a rule against duplex value 1 still switches it
      // off. Any other number clears the bit, while a missing key leaves it.
      bool present = duplex == 2 && !ConstraintFind(model, -1, -1, kKindDuplex, 1);
      setBit(model.features, kFeatDuplex, present);
    }
    model.featuresRead |= kFeatDuplex;
  }
  readSwitch(src, model, features, "Mop", kFeatMop);
  if (features & kFeatSnmp) {
    std::int32_t snmp = 0;
    // This switch comes from the printer data, not from the description file, so readSwitch cannot
    // serve it.
    if (readDword(src, DB_STORE_PRINTER, "LogicalPrinter", "SNMP", snmp))
      setBit(model.features, kFeatSnmp, snmp != 0);
    model.featuresRead |= kFeatSnmp;
  }
  readSwitch(src, model, features, "Edge2Edge", kFeatEdgeToEdge);
  std::int32_t rotate = 0;
  // A missing, zero, negative or too large rotation becomes 90; the upper bound also lets the
  // number fit the 16-bit field without change. This is done whatever features are asked for.
  if (!readDword(src, DB_STORE_PHD, "Features", "EnvelopRotate", rotate) || rotate < 1 ||
      rotate > 0x7FFF)
    rotate = 90;
  model.envelopeRotation = static_cast<std::int16_t>(rotate);
  struct Switch {
    const char* key;
    DWORD bit;
  };
  // The keys are looked up exactly as spelled here, so changing a spelling changes which key is
  // read.
  static constexpr Switch kJobSwitches[] = {
      {"UserNameChargeCode", kFeatUserNameChargeCode},
      {"Note", kFeatNote},
      {"AccessCode", kFeatAccessCode},
      {"SecurePrint", kFeatSecurePrint},
      {"StoreJobAfter", kFeatStoreJobAfter},
      {"ProofPrint", kFeatProofPrint},
      {"TabText", kFeatTabText},
      {"PJLPageRange", kFeatPjlPageRange},
      {"PJLReverseOrder", kFeatPjlReverseOrder},
      {"PJLPageRotation", kFeatPjlPageRotation},
      {"PageShifting", kFeatPageShifting},
      {"PJLAccountingSplipSheet", kFeatPjlAccountingSlip},
      {"GammaCorrection", kFeatGamma},
  };
  for (const Switch& s : kJobSwitches) readSwitch(src, model, features, s.key, s.bit);
}

}  // namespace

bool IsBareFileName(const char* name) {
  if (name == nullptr || name[0] == '\0') return false;
  std::string_view text(name);
  // These two hold no separator and would pass the test below, so they are refused by name.
  if (text == "." || text == "..") return false;
  return text.find_first_of("/\\:") == std::string_view::npos;
}

int PhdLoad(HANDLE printer, ModelDesc* modelPtr, DWORD parts, DWORD features, int filterMode) {
  const CfgStoreApi* api = CfgStore();
  // The arguments and the binding are checked before the model is touched; a return of 0 leaves it
  // unchanged.
  if (printer == nullptr || modelPtr == nullptr || api == nullptr) return 0;
  ModelDesc& model = *modelPtr;
  PrinterDriverFiles files = PrinterDriverFilesOf(printer);
  // The file is read here once, so all the sections of a load come from the same state of it.
  // Without a description file an empty profile takes its place, and the load still runs.
  const Sources src{*api, printer, std::move(files.folder),
                    files.descriptionFile ? fs::ProfileFile::read(files.descriptionFile->c_str())
                                          : fs::ProfileFile()};
  constexpr DWORD kPhd = DB_STORE_PHD;

  char text[kRoom];
  if (readDescribedString(src, "General", "FormatVersion", text)) {
    // "3.10" gives major 3 and minor 10, and "3" gives minor 0. Without the key both fields keep
    // their values.
    std::string_view version(text);
    std::size_t dot = version.find('.');
    model.formatMajor = static_cast<std::int16_t>(phd::parseNumber(version.substr(0, dot)));
    model.formatMinor = dot == std::string_view::npos
                            ? 0
                            : static_cast<std::int16_t>(phd::parseNumber(version.substr(dot + 1)));
  }
  model.layoutVersion = 6;

  if (parts & kPartIdentity) {
    std::int32_t id = 0;
    if (readDword(src, kPhd, "General", "ModelID", id))
      model.modelNumber = static_cast<std::int16_t>(id);
    // Only the first character is kept; an empty text gives the zero character.
    if (readDescribedString(src, "General", "ModelSubID", text)) model.modelSubNumber = text[0];
    model.loadedParts |= kPartIdentity;
  }

  loadMemory(src, model, parts);

  // An empty section does not set its bit, but neither does it clear one set by an earlier load.
  auto markIf = [&](std::size_t count, DWORD bit) {
    if (count > 0) model.loadedParts |= bit;
  };

  // Rules first: the option repair and the filters below ask them.
  readTable(src, kPhd, "Constraints", model.constraints, PhdParseConstraint);
  if (parts & kPartStapler)
    markIf(readTable(src, kPhd, "Stapler", model.staplers, PhdParseStapler), kPartStapler);
  // Has to follow the constraint rules, and precede the filtered tables below, whose queries are
  // handed the model with the repaired options.
  if (parts & kPartInstallableOptions) loadOptions(src, model);
  if (parts & kPartFold) markIf(readTable(src, kPhd, "Fold", model.folds, PhdParseFold), kPartFold);
  if (parts & kPartPunch)
    markIf(readTable(src, kPhd, "Punch", model.punches, PhdParsePunch), kPartPunch);
  if (parts & kPartTrim) {
    std::size_t trims = readTable(src, kPhd, "Trim", model.trims, PhdParseTrim);
    markIf(trims, kPartTrim);
    // The feature follows from the table just read, so asking for it without asking for the trim
    // part changes nothing.
    if (features & kFeatTrim) {
      setBit(model.features, kFeatTrim, trims > 0);
      model.featuresRead |= kFeatTrim;
    }
  }

  const bool filter = filterMode == 1;
  if (parts & kPartMediaType) {
    markIf(readTable(src, kPhd, "MediaType", model.mediaTypes, PhdParseMediaType,
                     [&](const MediaTypeRecord& r) {
                       // Without the filter no rule is queried and each parsed entry is kept.
                       return !filter || !ConstraintFind(model, -1, -1, kKindMediaType, r.code);
                     }),
           kPartMediaType);
  }
  if (parts & kPartMediaColor)
    markIf(readTable(src, kPhd, "MediaColor", model.mediaColors, PhdParseMediaColor),
           kPartMediaColor);

  if (parts & kPartPaper) {
    markIf(readTable(src, kPhd, "Paper", model.papers, PhdParsePaper), kPartPaper);
    // Comes right after the papers because it writes into their records.
    loadVariableSize(src, model);
  }
  if (parts & kPartPaperSource) {
    markIf(readTable(src, kPhd, "PaperSource", model.trays, PhdParsePaperSource,
                     [&](const TrayRecord& r) {
                       return !filter || !ConstraintFind(model, -1, -1, kKindTray, r.number);
                     }),
           kPartPaperSource);
  }
  if (parts & kPartPaperDestination) {
    markIf(readTable(src, kPhd, "PaperDestination", model.bins, PhdParsePaperDestination,
                     [&](const BinRecord& r) {
                       // A bin dropped here no longer adds its capabilities when loadFeatures
                       // collects them.
                       return !filter || !ConstraintFind(model, -1, -1, kKindBin, r.number);
                     }),
           kPartPaperDestination);
  }
  if (parts & kPartStapleLocation)
    markIf(readTable(src, kPhd, "StapleLocation", model.stapleLocations, PhdParseStapleLocation),
           kPartStapleLocation);
  if (parts & kPartResolution) {
    model.resolutions.clear();
    forEachKey(src, kPhd, "Resolution", [&](std::string_view key, std::string_view value) {
      if (!phd::beginsWithDigit(key)) return true;
      std::int32_t number = phd::parseNumber(key);
      std::int32_t dpi = phd::parseNumber(value);
      // A resolution is a positive 16-bit number of dots per inch.
      if (number != 0 && dpi > 0 && dpi <= 0x7FFF) {
        ResolutionEntry entry;
        entry.number = static_cast<std::int16_t>(number);
        entry.xdpi = entry.ydpi = static_cast<std::int16_t>(dpi);
        // The number is tested again after narrowing: 65536 is not zero as read but becomes 0 in
        // 16 bits, and is dropped.
        if (entry.number != 0) model.resolutions.push(entry);
      }
      return !model.resolutions.full();
    });
    markIf(model.resolutions.count, kPartResolution);
  }
  if (parts & kPartFonts)
    markIf(readTable(src, kPhd, "Fonts", model.fonts, PhdParseFont), kPartFonts);
  if (parts & kPartFontCartridges) loadCartridges(src, model, features);
  // Languages known from an earlier load count unless this call reads the section again.
  bool pdlRead = (model.loadedParts & kPartPdl) != 0;
  if (parts & kPartPdl) loadPdl(src, model, pdlRead);

  // Falls back on the supported languages, so it has to come after loadPdl.
  if (parts & kPartLogicalPrinter) loadLogicalPrinter(src, model, pdlRead);

  if (parts & kPartTabInfo)
    markIf(readTable(src, kPhd, "TabInfo", model.tabs, PhdParseTabInfo), kPartTabInfo);
  if (parts & kPartHiddenControls)
    markIf(readTable(src, kPhd, "HiddenControls", model.hiddenControls, PhdParseHiddenControl),
           kPartHiddenControls);
  // These range rules are read on each load, with no part bit to ask for them or to report them.
  readTable(src, kPhd, "Paper constraints", model.ranges, PhdParsePaperConstraint);

  // Needs the bins and the constraint rules already in the model.
  loadFeatures(src, model, features);

  readPreference(src, model, "PrioritizePaperSource", kPrefPaperSource);
  readPreference(src, model, "PrioritizeGrayScaleImage", kPrefGrayScaleImage);
  readPreference(src, model, "PrioritizeSoftFontDownload", kPrefSoftFontDownload);
  readPreference(src, model, "LimitTrueTypeGlyphsToClass0", kPrefTrueTypeClass0);
  readPreference(src, model, "P-Kaz", kPrefPKaz);
  // Means that the load ran, not that anything was found; the caller reads loadedParts for that.
  return 1;
}

int PhdGetPaperSourceCommand(HANDLE printer, int kind, int tray, WORD pdl, char* buffer, int size) {
  const CfgStoreApi* db = CfgStore();
  if (kind != kPhdCommandPaperSource || buffer == nullptr || size < 0 || db == nullptr) return 0;
  // When the word holds several languages the first match decides, so PS goes before PCL5 and PCL5
  // before PCL XL.
  const char* language = (pdl & kPdlWordPs)      ? "PS"
                         : (pdl & kPdlWordPcl)   ? "PCL5"
                         : (pdl & kPdlWordPclXl) ? "PCLXL"
                                                 : nullptr;
  if (language == nullptr) return 0;
  char section[32];
  char key[32];
  std::snprintf(section, sizeof section, "PDLCommands/%s", language);
  std::snprintf(key, sizeof key, "%s/%d", "PaperSource", tray);
  // Three characters and a terminator. A missing-key marker cut to this room reads "!@#", which
  // isMissing still recognises.
  char command[4];
  if (!readString(*db, printer, DB_STORE_PHD, section, key, command, sizeof command)) return 0;
  std::size_t length = std::strlen(command);
  // A buffer of size 0 has no place even for the terminator, and the size - 1 below would turn
  // into a huge limit.
  if (size == 0) return 0;
  // A command of three characters going into a buffer of size 3 is cut to two, and the result is
  // 2.
  if (length > static_cast<std::size_t>(size - 1)) length = static_cast<std::size_t>(size - 1);
  std::memcpy(buffer, command, length);
  buffer[length] = '\0';
  return static_cast<int>(length);
}

HMODULE ModelDllLoad(HANDLE printer) {
  const CfgStoreApi* db = CfgStore();
  if (db == nullptr || printer == nullptr) return nullptr;
  char name[kRoom];
  // The name comes from the description file, so one with a folder or drive part is refused before
  // it is joined to the driver folder.
  if (!readString(*db, printer, DB_STORE_PHD, "General", "ModelDLL", name, kRoom) ||
      !IsBareFileName(name))
    return nullptr;
  std::string folder = PrinterDriverFolder(printer);
  // Without a folder the path would be the bare name alone, and nothing would tie it to the
  // driver's folder.
  if (folder.empty()) return nullptr;
  // The two texts are joined with nothing in between, so the folder must already end in a
  // separator. The handle passes to the caller; nothing here releases it.
  return LoadLibraryA((folder + name).c_str());
}

}  // namespace pallux::render
