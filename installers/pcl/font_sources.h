// Font sources of a folder: a "glue.txt" catalogue of scalable typefaces (with their TFM files)
// and cartridges, or else the PCL bitmap soft fonts and cartridge metric files of the folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "installers/common/records.h"

namespace pallux::installers {

// One catalogue entry.
constexpr std::int32_t kGlueEmpty = 0;
constexpr std::int32_t kGlueFont = 1;
constexpr std::int32_t kGlueCartridge = 2;
constexpr std::int32_t kGlueCartridgeO = 3;

struct GlueRecord {
  std::int32_t kind;
  std::int32_t resource;
  char name[50];
  char symbolSet[4];
  char weightName[11];
  char slantName[9];
  char fontFile[128];
  char tfmFile[128];
};

struct GlueCatalog {
  std::vector<GlueRecord> records;  // cartridges first, then fonts
  int cartridges = 0;
  int fonts = 0;
};

// Parses a catalogue's text; false when it holds no entries.
bool ParseGlueCatalog(const std::string& text, GlueCatalog& out);
// The weight name of a weight class.
const char* GlueWeightName(int weightClass);

// The session's catalogue (kept from the last listing of a folder that had one).
const GlueRecord* SessionCatalogEntry(int index);
void SetSessionCatalog(GlueCatalog catalog);
void ClearSessionCatalog();

// The fonts a folder offers, as records and their format-4 list texts; 0 without a folder.
int ListFontSources(const char* folder, std::vector<FontRecord>& records,
                    std::vector<std::string>& texts);

// 1 when the file is a PCL bitmap soft font (the record then describes it), 0 when not.
int ReadPclFontHeader(FontRecord* out, const char* path);
// 1 when the file is a cartridge metric file with a title (the record's face).
int ReadCartridgeHeader(const char* path, FontRecord* record);

}  // namespace pallux::installers
