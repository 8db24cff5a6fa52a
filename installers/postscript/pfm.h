// Type 1 fonts as the Windows world describes them: PFM metric files, their PFB font files
// beside them or in the Type 1 font manager's folders, its ATM.INI list, and the metric record
// t1fontd writes from a PFM.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "installers/common/metric_record.h"
#include "installers/common/records.h"
#include "platform/base/wintypes.h"

namespace pallux::installers {

using PfmMetricRecord = MetricRecord;

// Reads a PFM file into the record (face, PostScript name, file field = the PFM's name, size,
// orientation, bold, italic) and finds its PFB: beside the PFM, else in the manager's PFB
// folder. The path is reduced to its file name. 1 when the font is usable (its PFB found).
int ReadPsFontList(char* pfmPath, PsFontRecord* out);

// The metric record of a PFM file's bytes; false for a file it refuses (too short, an offset
// outside the file).
bool PfmBytesToMetrics(const std::vector<std::uint8_t>& pfm, PfmMetricRecord& out);
// The same from a file; shows "\n Error opening PFM file \n" when it does not open.
int PfmToMetrics(const char* pfmPath, PfmMetricRecord& out);
// Creates or truncates the metric file and writes the record; box 654 on failure.
int WritePfmFile(const char* metricPath, const PfmMetricRecord& record);

// One [Fonts] entry of ATM.INI: "PFM path,PFB path[,...]"; only kind 1 is parsed.
int ParseAtmIniEntry(const char* fontName, const char* value, int kind, PsFontRecord* out);

// The fonts a folder offers (ATM.INI entries first, then every usable PFM file), as records and
// their format-4 list texts; 0 without a folder.
int ListPsFontSources(const char* folder, std::vector<PsFontRecord>& records,
                      std::vector<std::string>& texts);

// The Type 1 font manager's PFM and PFB folders with a trailing "\", empty when unknown.
std::string AtmPfmFolder();
std::string AtmPfbFolder();

// Copies the system's Type 1 font list into ATM.INI [Fonts] of the Windows folder.
int ImportType1Registry();

}  // namespace pallux::installers
