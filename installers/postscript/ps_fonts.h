// t1fontd's own parts below the dialogs: its installed-item values, the Type 1 download to the
// printer's disk and its deletion.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "installers/common/records.h"
#include "platform/base/wintypes.h"

namespace pallux::installers {

int StorePsFontInfo(const char* printer, const char* idText, const char* valueText, int type,
                    const char* metricFile);
int UpdateInfoPsFont(const char* printer, const char* secondName, const PsFontRecord* item,
                     const PsFontRecord* newRecord, int operation);
int InstallPsFont(const char* printer, const char* secondName, PsFontRecord* record);

// A PostScript font name that may go into "(fonts/%s)": not empty, no parenthesis, backslash,
// "/.." or control character.
bool IsSafePsFontName(const char* name);

// The PFB file as PFA text (text segments copied, binary segments in hexadecimal, Ctrl-D at
// the end); false for a malformed PFB (a segment running past the file, no end segment).
bool PfbToPfa(const std::vector<std::uint8_t>& pfb, std::string& text);
// Sends the program that writes the font to the printer's disk, then the text; the number of
// text bytes, or -1 when the PFB is malformed or a write failed.
long PfbToPfaText(DWORD fileSize, HANDLE job, HANDLE file, const char* psName);

int DownloadPsFont(HWND owner, const char* psName, const char* pfbPath, const char* printer,
                   const char* secondName, int kind, int reserved);
int DeletePsFont(const char* psName, int reserved, const char* printer, int on, int reserved2);

}  // namespace pallux::installers
