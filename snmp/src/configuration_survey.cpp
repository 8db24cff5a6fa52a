// Code 7 of PxcMIBVPControl: what a configuration dialog needs to know about the printer and
// its logical printer, gathered in one request.
#include <cstring>
#include <string>

#include "platform/fs/debug.h"
#include "snmp/src/logical_printers.h"
#include "snmp/src/replies.h"

namespace pallux::snmp {
namespace {

// One pass of requests fills the caller's reply block at fixed offsets, while a flag word in bytes
// 2 to 5 records which groups of values were found. configurationSurvey sets up the agent through
// withAgent and runs a Survey inside it; run() prepares the block and steps() makes the requests
// in order. An object the agent does not have (SNMP error status 2, noSuchName) means "not there"
// and the survey goes on, while other failures end it. The last field written is at bytes 194 to
// 197, so the block needs at least 198 bytes.
constexpr DWORD kNoSuchName = PXC_ERROR_STATUS + 2;

// Found flags (bytes 2 to 5).
constexpr std::uint32_t kFoundInput = 0x20000;
constexpr std::uint32_t kFoundOutput = 0x40000;
constexpr std::uint32_t kFoundMarker = 0x80000;
constexpr std::uint32_t kFoundMemory = 0x100000;
constexpr std::uint32_t kFoundLanguage = 0x800000;
constexpr std::uint32_t kFoundInterpreter = 0x1000000;
constexpr std::uint32_t kFoundColumn1 = 0x8000000;
constexpr std::uint32_t kFoundColumn2 = 0x10000000;
constexpr std::uint32_t kFoundOptionalUnit = 0x40000000;

constexpr std::size_t kOptionalUnitSlots = 6;

class Survey {
 public:
  Survey(PxcMibReq& record, const char* printer, const std::string& name, char* out)
      : record_(record), printer_(printer), name_(name), out_(out) {}

  DWORD run() {
    store16(out_, 0, 10);
    std::memset(out_ + 16, 0, 96);
    // Bits already in the block are kept, since the steps only add flags. The word is written back
    // even when a step failed, so the caller sees what was found until then.
    flags_ = static_cast<std::uint32_t>(load32(out_, 2));
    DWORD failed = steps();
    store32(out_, 2, static_cast<std::int32_t>(flags_));
    if (failed != PXC_SUCCESS) return failed;
    return last_ == kNoSuchName ? PXC_SUCCESS : last_;
  }

 private:
  // Every exchange goes through here: a failure other than a missing object ends the survey.
  bool fetch(const std::string& oid, Reply* reply) {
    *reply = get(record_, oid);
    last_ = reply->result;
    return reply->ok() || reply->result == kNoSuchName;
  }

  DWORD steps() {
    InputSurvey inputs;
    if (DWORD f = surveyInputs(record_, printer_, out_, false, inputs); f != PXC_SUCCESS) return f;
    if (inputs.answered) flags_ |= kFoundInput;
    if (DWORD f = surveyFinisher(record_, out_, inputs); f != PXC_SUCCESS) return f;
    last_ = inputs.last;
    Reply r;

    std::memset(out_ + 112, 0, 32);
    std::size_t bins = 0;
    // A missing row is skipped, not taken as the end. Accepted row numbers are packed: if only
    // rows 1 and 3 qualify, byte 112 holds 1 and byte 114 holds 3. Sixteen rows of two bytes just
    // fill the 32 cleared above.
    for (int j = 1; j <= 16; ++j) {
      if (!fetch("1.3.6.1.2.1.43.9.2.1.6.1." + std::to_string(j), &r)) return r.result;
      if (!r.integer()) continue;
      flags_ |= kFoundOutput;
      if (r.number < 8) store16(out_, 112 + 2 * bins++, j);
    }

    std::memset(out_ + 144, 0, 12);
    std::size_t units = 0;
    for (int t = 7; t <= 13; ++t) {
      // Objects 7 to 12 are followed by 17, so the stored unit numbers t - 6 run from 1 to 7, with
      // object 17 as 7.
      const int object = t == 13 ? 17 : t;
      if (!fetch("1.3.6.1.4.1.1205.2.5." + std::to_string(object) + ".0", &r)) return r.result;
      if (r.result == kNoSuchName) {
        OutputDebugStringA("---return PXCSNMPAPI_NOVALIDDATA\n");
        continue;
      }
      if (!r.integer()) continue;
      flags_ |= kFoundOptionalUnit;
      // Six slots; a seventh unit has no room (the marker values follow).
      if (r.number == 3 && units < kOptionalUnitSlots) {
        store16(out_, 144 + 2 * units++, t - 6);
        OutputDebugStringA("---exists\n");
      }
    }

    std::uint32_t row = 0;
    if (DWORD f = findLogicalPrinterRowInAgent(record_, printer_, name_.c_str(), &row);
        f != PXC_SUCCESS)
      return f;
    const std::string rowText = std::to_string(row);
    if (!fetch("1.3.6.1.4.1.1205.3.9.1.2." + rowText, &r)) return r.result;
    if (r.ok()) {
      // An answer of another type or value stores 0 and still raises the found flag; only a
      // missing object leaves it alone.
      store16(out_, 192, r.integer() && r.number == 3 ? 1 : 0);
      flags_ |= kFoundColumn2;
    }
    if (!fetch("1.3.6.1.4.1.1205.3.9.1.1." + rowText, &r)) return r.result;
    if (r.ok()) {
      store16(out_, 190, r.integer() && r.number == 3 ? 1 : 0);
      flags_ |= kFoundColumn1;
    }

    std::memset(out_ + 156, 0, 24);
    if (!fetch("1.3.6.1.2.1.43.10.2.1.8.1.1", &r)) return r.result;
    // Without the standard object, up to four private rows are read, six bytes apart: row 3 goes
    // to byte 168. Otherwise only a value of 3 leads to the second request; other values leave the
    // marker fields zero.
    if (r.result == kNoSuchName) {
      for (int n = 1; n <= 4; ++n) {
        if (!fetch("1.3.6.1.4.1.1205.2.1.8.1.2." + std::to_string(n), &r)) return r.result;
        if (r.result == kNoSuchName) break;
        store16(out_, 156 + 6 * static_cast<std::size_t>(n - 1), r.integer() ? r.number : 0);
        flags_ |= kFoundMarker;
      }
    } else if (r.integer() && r.number == 3) {
      if (!fetch("1.3.6.1.2.1.43.10.2.1.9.1.1", &r)) return r.result;
      if (r.integer()) {
        store16(out_, 156, r.number);
        flags_ |= kFoundMarker;
      }
    }

    row = 0;
    if (DWORD f = findLogicalPrinterRowInAgent(record_, printer_, name_.c_str(), &row);
        f != PXC_SUCCESS)
      return f;
    if (!fetch("1.3.6.1.2.1.43.13.4.1.9.1.2", &r)) return r.result;
    if (r.integer()) featureBit(0x1, r.number != 5);

    std::int32_t word = 0;
    DWORD language = readLanguageWord(record_, row, &word);
    // This read does not go through fetch, so last_ has to be set by hand for run().
    last_ = language;
    if (language == PXC_SUCCESS) {
      store16(out_, 186, word);
      flags_ |= kFoundLanguage;
    } else if (language != kNoSuchName) {
      return language;
    }

    // Starts from the word already in the block. Codes add up: rows answering 3 and 6 give 0x8C |
    // 0x103 = 0x18F.
    auto languages = static_cast<std::uint16_t>(load16(out_, 188));
    for (int j = 1; j <= 9; ++j) {
      if (!fetch("1.3.6.1.2.1.43.15.1.1.2.1." + std::to_string(j), &r)) return r.result;
      if (r.result == kNoSuchName) break;
      if (!r.integer()) continue;
      switch (r.number) {
        case 3:
          languages |= 0x8C;
          break;
        case 5:
          languages |= 0x20;
          break;
        case 6:
          languages |= 0x103;
          break;
        case 47:
          languages |= 0x4000;
          break;
        default:
          languages |= 0x8000;
          break;
      }
      flags_ |= kFoundInterpreter;
    }
    store16(out_, 188, languages);

    if (!fetch("1.3.6.1.2.1.25.2.2.0", &r)) return r.result;
    if (r.integer()) {
      // The agent counts in kilobytes: 65536 is stored as 67108864. The product is unsigned
      // because signed overflow would be undefined.
      store32(out_, 182, static_cast<std::int32_t>(static_cast<std::uint32_t>(r.number) * 1024u));
      flags_ |= kFoundMemory;
    }

    if (!fetch("1.3.6.1.4.1.1205.2.5.1.0", &r)) return r.result;
    if (r.integer()) featureBit(0x8, r.number == 3);

    if (!fetch("1.3.6.1.4.1.1205.2.5.2.0", &r)) return r.result;

    if (!fetch("1.3.6.1.2.1.43.5.1.1.10.1", &r)) return r.result;
    store32(out_, 194, r.integer() ? r.number : 0);
    return PXC_SUCCESS;
  }

  // Bytes 12 to 15 hold the state of a feature and bytes 6 to 9 mark it as answered, so "off" can
  // be told from "not known".
  void featureBit(std::int32_t bit, bool on) {
    std::int32_t features = load32(out_, 12);
    store32(out_, 12, on ? features | bit : features & ~bit);
    store32(out_, 6, load32(out_, 6) | bit);
  }

  PxcMibReq& record_;
  const char* printer_;
  const std::string& name_;
  char* out_;
  std::uint32_t flags_ = 0;
  DWORD last_ = PXC_SUCCESS;
};

}  // namespace

DWORD configurationSurvey(const char* printer, PxcMibReq* record, const std::string& name,
                          char* out) {
  return withAgent(printer, record,
                   [&](PxcMibReq& r) { return Survey(r, printer, name, out).run(); });
}

}  // namespace pallux::snmp
