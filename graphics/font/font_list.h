// The device fonts of a printer: the model's resident fonts (metrics from the model resource
// library), then the soft fonts installed on the host and the fonts on the printer's disk
// (metrics from the installed-item values). One list per printer name and language, built once
// and kept in a process-wide cache until the font reload or the driver's disable frees it.
#pragma once

#include <cstdint>
#include <memory>

#include "graphics/core/devmode_private.h"
#include "graphics/core/model_desc.h"
#include "graphics/font/font_metrics.h"
#include "graphics/font/font_subst.h"
#include "platform/base/wintypes.h"

namespace pallux::render {

struct PDEV;

// DeviceFont kinds.
constexpr WORD kDeviceFontModel = 1;
constexpr WORD kDeviceFontHost = 2;
constexpr WORD kDeviceFontDisk = 3;
// Residency: a host PCL soft font kept in the printer (its resident marker exists), or not.
constexpr WORD kResidencyResident = 5;
constexpr WORD kResidencyNotResident = 6;

// Most fonts taken from the model's resident table.
constexpr std::size_t kModelFontLimit = 250;
// The model resource library's resource type of a resident font's FontMetricRecord.
constexpr WORD kFontMetricResourceType = 8373;

// Device-settings bits that drop a host PCL font without resident marker.
constexpr DWORD kJobFlagResidentOnly = 0x100;
constexpr BYTE kBindFlagHostFonts = 0x40;

struct DeviceFont {
  WORD kind = 0;
  WORD residency = 0;
  WORD id = 0;  // the installed item's id, 0 for model fonts
  // Host fonts: the soft-font file (PCL) or metric file (PostScript); disk fonts: the
  // description. Empty for model fonts.
  char text[128] = {};
  IfiBlock metrics;
};

struct DeviceFontList {
  char printerName[260] = {};
  WORD pdl = 0;
  DWORD count = 0;
  std::unique_ptr<DeviceFont[]> fonts;
  DeviceFontList* next = nullptr;
};

// The printer's list for the settings' language: from the cache, or built now. Null when the
// list cannot be built (no model name, no model resource library, no memory); the cache entry
// then stays, empty, until it is freed.
DeviceFontList* DeviceFontListLoad(HANDLE printer, const char* printerName, const ModelDesc* model,
                                   const DevmodeFull* settings);

// The cache entry with exactly that name and word, or a new empty one put at the head (*found
// then 0). Null when memory runs out.
DeviceFontList* DeviceFontListFind(const char* printerName, WORD pdl, int* found);

// Frees the entry of that name and word, or every entry when the name is null.
void DeviceFontListFree(const char* printerName, WORD pdl);

// Reads one installed-item value "prefix_id": from the host store under the host section, or
// (section null) from the printer data with section prefix and key id. The record is every byte
// after the first ";"; the text before it must hold three fields, the third of which is copied
// into third (cut to thirdSize - 1 characters). 1 when read.
int FontListReadEntry(HANDLE printer, const char* hostSection, const char* prefix, const char* id,
                      BYTE* record, DWORD recordRoom, DWORD* recordLength, char* third,
                      DWORD thirdSize);

// The parsing part of FontListReadEntry, on the value's bytes.
int FontListParseEntry(const BYTE* value, DWORD size, BYTE* record, DWORD recordRoom,
                       DWORD* recordLength, char* third, DWORD thirdSize);

// The device context's list: loads it for the context's printer, model and settings and sets the
// context's list and font count (0 fonts without a list). 1 when a list was had.
int PdevLoadDeviceFonts(PDEV* pdev);

// The job's substitution table, made at the start of the document from the context's printer,
// language and list, and freed at its end. 1 when made.
int FontSubstBuildTable(PDEV* pdev, int forceBuiltIn = 0);
void FontSubstFreeTable(PDEV* pdev);
// The context's table, null between documents.
const FontSubstTable* PdevFontSubstTable(const PDEV* pdev);

}  // namespace pallux::render
