// Tagged font metric (TFM) files of scalable PCL typefaces, turned into a FontMetricRecord.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "installers/pcl/soft_font.h"

namespace pallux::installers {

// Reads the TFM file and writes the typeface's record to the metric path; every failure shows
// its message (caption "Font Installer") and gives 0.
int TfmToMetricFile(const char* tfmPath, const char* metricPath);

// The record of a TFM file's bytes; an empty text when accepted, else the failure's message.
std::string TfmToMetrics(const std::vector<std::uint8_t>& tfm, MetricRecord& out);

// Mode 1 of the metric writer: the TFM file of the session catalogue's entry.
int TfmFromCatalogEntry(int index, const char* metricPath);

}  // namespace pallux::installers
