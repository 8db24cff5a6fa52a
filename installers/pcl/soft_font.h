// PCL bitmap soft fonts: the metric writer (a FontMetricRecord file from a soft font), the
// converter to the printer-disk font format, and the translations they share.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "installers/common/files.h"
#include "installers/common/metric_record.h"
#include "installers/common/records.h"

namespace pallux::installers {

// Mode 0: the record from the soft font named by the record's file field, written to the
// metric path; mode 1: from the session's catalogue entry (its TFM file); other modes: 1
// without work. Sets the font record's face, point size and bold field in mode 0.
int PclFontToMetricFile(FontRecord* record, const char* metricPath, int mode);

// Mode 0: the soft font named by the record's file field converted into the printer-disk font
// format at the output path; mode 1: 0; modes 2 and up: 1 without work.
int PclFontToDiskFont(const char* outputPath, FontRecord* record, int mode);

// The same conversions on bytes in memory (false for a font they refuse).
bool SoftFontToMetrics(const std::vector<std::uint8_t>& font, FontRecord& record,
                       MetricRecord& out);
bool SoftFontToDiskFont(const std::vector<std::uint8_t>& font, FontRecord& record,
                        std::vector<std::uint8_t>& out);

int PclStrokeWeightToWeight(int strokeWeight);
// The family code of a typeface (low byte) and its name (string 306 + typeface).
int PclTypefaceToFamily(int typeface, std::string* name);
int SymbolSetClass(int symbolSet);
void SymbolSetName(int symbolSetClass, FontRecord* record);

}  // namespace pallux::installers
