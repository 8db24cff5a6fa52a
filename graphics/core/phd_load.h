// The printer description file reader: turns the printer's description file (the store
// DB_STORE_PHD of cfgstore) and a few printer-data values into a ModelDesc.
#pragma once

#include "graphics/core/model_desc.h"
#include "platform/base/wintypes.h"

namespace pallux::render {

constexpr DWORD kAllParts = 0xFFFFFFFFu;
constexpr DWORD kAllFeatures = 0xFFFFFFFFu;

// Reads the parts of the mask (and the switches of the feature mask) into the record. With
// filter mode 1, trays, bins and media types that a rule tied to the fitted options forbids are
// dropped. 1 when it ran, 0 when the printer or the record is missing or cfgstore is not bound.
int PhdLoad(HANDLE printer, ModelDesc* model, DWORD parts, DWORD features, int filterMode);

constexpr int kPhdCommandPaperSource = 0x6000;

// The paper-source command of a tray for the language word, from the section
// "PDLCommands/PS|PCL5|PCLXL", key "PaperSource/<tray>": at most 3 characters, copied into the
// buffer with a terminator. Gives the number of characters, 0 when there is none (also for a
// missing key) or the kind or language is not served.
int PhdGetPaperSourceCommand(HANDLE printer, int kind, int tray, WORD pdl, char* buffer, int size);

// The model resource library named by [General] "ModelDLL", loaded from the folder of the
// printer's driver file. Only a bare file name is taken. Null when there is none.
HMODULE ModelDllLoad(HANDLE printer);

// True for a bare file name ("PXFONTS.DLL"): no folder, drive or parent part.
bool IsBareFileName(const char* name);

}  // namespace pallux::render
