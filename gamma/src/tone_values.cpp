/*
 * Decides under which language word a printer's tone values are kept, and reads, writes and
 * converts those values. OfferedLanguages gathers language bits from the description file, and
 * PdlSuffix weighs them against the printer's mask to give the word. ReadStoredValues and
 * WriteToneValues both build their value names from that word with ValueName, so a curve is found
 * again only under the word it was written with. GammaPosition and GammaLabel translate between
 * stored gamma and slider.
 */
#include "gamma/src/tone_values.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/base/strings.h"
#include "platform/fs/profile.h"
#include "platform/spooler/winspool.h"

namespace pallux::gamma {

WORD DescriptionLanguageBits(const std::string& entry) {
  struct Entry {
    const char* name;
    WORD bits;
  };
  static constexpr Entry kLanguages[] = {
      {"PS3", 0x0103},   {"PS2", 0x0003}, {"PS", 0x0003},   {"PS1", 0x0001},   {"PCL5SI", 0x008C},
      {"PCL5E", 0x000C}, {"PCL", 0x000C}, {"PCL5", 0x0004}, {"PCLXL", 0x4000},
  };
  std::string name = entry;
  while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
  // Whole names are compared, so "PCL5" cannot match the "PCL5E" row and the order of the rows
  // does not matter.
  for (const Entry& e : kLanguages)
    if (base::equalsNoCase(name, e.name)) return e.bits;
  return 0;
}

std::optional<WORD> OfferedLanguages(const std::string& descriptionFile) {
  if (descriptionFile.empty()) return std::nullopt;
  std::vector<char> section(4096);
  DWORD length = GetPrivateProfileSectionA(
      "PDL", section.data(), static_cast<DWORD>(section.size()), descriptionFile.c_str());
  WORD bits = 0;
  int entries = 0;
  // The section arrives as "key=value" strings, each ended by a null, with an empty string after
  // the last. The step therefore skips the text and its null.
  for (const char* p = section.data(); p < section.data() + length && *p != '\0';
       p += std::strlen(p) + 1) {
    const char* equals = std::strchr(p, '=');
    bits |= DescriptionLanguageBits(equals != nullptr ? equals + 1 : p);
    // Counts unknown names too, so a section that lists only those gives 0 bits and not "nothing".
    // PdlSuffix treats the two differently when there is no mask.
    ++entries;
  }
  if (entries == 0) return std::nullopt;
  return bits;
}

std::string PdlSuffix(std::optional<DWORD> mask, std::optional<WORD> offered) {
  // With no known offer every overlap test below fails, and the result is "PCL" whatever the mask
  // says.
  const WORD supported = offered.value_or(0);
  WORD selected;
  if (mask) {
    selected = static_cast<WORD>(*mask);
  } else if (offered && (supported & kPdlBitsPcl) == 0) {
    selected = (supported & kPdlBitsPostScript) ? kPdlBitsPostScript
               : (supported & kPdlBitsPclXl)    ? kPdlBitsPclXl
                                                : kPdlBitsPcl;
  } else {
    selected = kPdlBitsPcl;
  }
  WORD job;
  // A language needs a bit in both the selection and the offer. A mask of 0x018F with an offer of
  // 0x000C fails for PostScript, passes for PCL and gives "PCL".
  if ((selected & kPdlBitsPostScript) && (supported & kPdlBitsPostScript))
    job = kPdlBitsPostScript;
  else if ((selected & kPdlBitsPcl) && (supported & kPdlBitsPcl))
    job = kPdlBitsPcl;
  else if ((selected & kPdlBitsPclXl) && (supported & kPdlBitsPclXl))
    job = kPdlBitsPclXl;
  else
    job = (supported & kPdlBitsPostScript) ? kPdlBitsPostScript : kPdlBitsPcl;
  // By now job holds exactly one of the three constants, and these share no bits, so the order of
  // these tests is free.
  if (job & kPdlBitsPostScript) return "Postscript";
  if (job & kPdlBitsPclXl) return "PCL XL";
  return "PCL";
}

std::string ValueName(const char* stem, const std::string& word) {
  return std::string(stem) + "_" + word;
}

namespace {

// A 32-bit value of the printer data (shorter values are taken as far as they go).
std::optional<DWORD> readDword(HANDLE printer, const std::string& name) {
  BYTE bytes[4] = {};
  DWORD type = 0, needed = 0;
  std::string n = name;
  // A value longer than four bytes makes the call fail with ERROR_MORE_DATA and counts as
  // unreadable.
  if (GetPrinterDataA(printer, n.data(), &type, bytes, sizeof bytes, &needed) != ERROR_SUCCESS)
    return std::nullopt;
  // Puts the bytes together lowest first, with zeros for those not delivered: 0x60, 0x22 gives
  // 0x2260, which is 8800. The top byte is widened before its shift so that it cannot run into the
  // sign bit of an int.
  return static_cast<DWORD>(bytes[0] | bytes[1] << 8 | bytes[2] << 16 |
                            static_cast<DWORD>(bytes[3]) << 24);
}

DWORD write(HANDLE printer, const std::string& name, DWORD type, const void* data, DWORD size) {
  std::string n = name;
  return SetPrinterDataA(printer, n.data(), type, const_cast<BYTE*>(static_cast<const BYTE*>(data)),
                         size);
}

}  // namespace

StoredValues ReadStoredValues(HANDLE printer, const std::string& word) {
  StoredValues v;
  if (auto g = readDword(printer, ValueName(kStemGamma, word))) v.gamma = *g;
  if (auto c = readDword(printer, ValueName(kStemContrast, word)))
    v.contrast = static_cast<SHORT>(*c & 0xFFFF);
  if (auto b = readDword(printer, ValueName(kStemBrightness, word)))
    v.brightness = static_cast<SHORT>(*b & 0xFFFF);
  return v;
}

WriteResult WriteToneValues(HANDLE printer, const std::string& word, DWORD gamma,
                            const GammaTable& table, LONG brightness, LONG contrast) {
  const DWORD b = static_cast<DWORD>(brightness);
  const DWORD c = static_cast<DWORD>(contrast);
  struct Step {
    const char* stem;
    DWORD type;
    const void* data;
    DWORD size;
  };
  // The steps hold pointers to the parameters and locals of this call, so they are valid only
  // until it returns.
  const Step steps[] = {
      {kStemGamma, REG_DWORD, &gamma, sizeof gamma},
      {kStemTable, REG_BINARY, table.data(), static_cast<DWORD>(table.size())},
      {kStemBrightness, REG_DWORD, &b, sizeof b},
      {kStemContrast, REG_DWORD, &c, sizeof c},
  };
  // Nothing is rolled back: if the brightness fails, the new gamma and table are already in the
  // printer data.
  for (const Step& s : steps) {
    const std::string name = ValueName(s.stem, word);
    if (DWORD rc = write(printer, name, s.type, s.data, s.size); rc != ERROR_SUCCESS)
      return {rc, name};
  }
  return {};
}

int GammaPosition(DWORD gamma) {
  // Must come before the subtraction, which is unsigned and would wrap to a huge position for a
  // gamma under the base.
  if (gamma < kGammaBase) return 0;
  const DWORD position = (gamma - kGammaBase) / kGammaStep;
  // A gamma of 40000 gives 370 and is held at 270. Compared as unsigned, so the cast to int only
  // sees values in range.
  return position > static_cast<DWORD>(kGammaPositions) ? kGammaPositions
                                                        : static_cast<int>(position);
}

std::string GammaLabel(int position) {
  char text[32];
  // Position 58 gives 8800 and so "0.88".
  std::snprintf(text, sizeof text, "%.2f", static_cast<double>(100 * position + 3000) / 10000.0);
  return text;
}

}  // namespace pallux::gamma
