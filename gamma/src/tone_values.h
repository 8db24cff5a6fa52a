// The four printer-data values of a printer's tone curve, kept per language word: the gamma
// factor, the 256-entry gamma table, brightness and contrast. The driver reads them under the
// word of the job's language, so the editor picks its word by the driver's own rule.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "platform/base/wintypes.h"

namespace pallux::gamma {

inline constexpr const char* kStemGamma = "GammaCorrectionFactor";
inline constexpr const char* kStemTable = "GammaCorrectionTable";
inline constexpr const char* kStemBrightness = "BrightnessFactor";
inline constexpr const char* kStemContrast = "ContrastFactor";

// Gamma times 10000; the slider covers 3000 to 30000 in steps of 100.
inline constexpr DWORD kDefaultGamma = 8800;
inline constexpr DWORD kGammaBase = 3000;
inline constexpr DWORD kGammaStep = 100;
inline constexpr int kGammaPositions = 270;

// Language bits of the printer's language mask ("LogicalPrinter"/"PDL") and of the description
// file's [PDL] entries.
inline constexpr WORD kPdlBitsPostScript = 0x0103;
inline constexpr WORD kPdlBitsPcl = 0x008C;
inline constexpr WORD kPdlBitsPclXl = 0x4000;

using GammaTable = std::array<BYTE, 256>;

// The language bits a description file's [PDL] entry names ("PS3", "PCL5E", "PCLXL", ...;
// without regard to case), 0 for a name it does not know.
WORD DescriptionLanguageBits(const std::string& entry);

// The languages the printer's description file offers (its [PDL] entries), or nothing when the
// file has no [PDL] entry.
std::optional<WORD> OfferedLanguages(const std::string& descriptionFile);

// `PdlSuffix`: the word of the language the driver prints the printer's jobs in, from the
// language mask (nothing when it could not be read) and the languages the description offers.
// The selected languages win where the printer offers them, PostScript before the PCL5 family
// before PCL XL; without a mask the printer's first choice is PCL when offered.
std::string PdlSuffix(std::optional<DWORD> mask, std::optional<WORD> offered);

// Stem, "_" and the word: the name cfgstore forms for section = stem, key = word.
std::string ValueName(const char* stem, const std::string& word);

// What a printer holds for a word; each value that cannot be read takes its default.
struct StoredValues {
  DWORD gamma = kDefaultGamma;
  SHORT contrast = 0;
  SHORT brightness = 0;
};
StoredValues ReadStoredValues(HANDLE printer, const std::string& word);

// The four values written in order (gamma, table, brightness, contrast). Stops at the first
// failure: `failedValue` names it and the result is its Windows code; 0 when all four went in.
struct WriteResult {
  DWORD code = 0;
  std::string failedValue;
};
WriteResult WriteToneValues(HANDLE printer, const std::string& word, DWORD gamma,
                            const GammaTable& table, LONG brightness, LONG contrast);

// Slider position of a gamma (unsigned, truncated: 8800 gives 58), held to the slider's range.
int GammaPosition(DWORD gamma);
// The gamma of a slider position.
inline DWORD GammaOfPosition(int position) {
  return kGammaStep * static_cast<DWORD>(position) + kGammaBase;
}
// The gamma label of a slider position ("0.88").
std::string GammaLabel(int position);

}  // namespace pallux::gamma
