/*
 * Writes the PostScript opening and closing of a job around the page content. PsEmitJobHeader
 * sends the comments and timeouts, has EmitPsProlog send the procedure set and leave it open,
 * masks trays and takes the first page save. Whether the set is still open is kept in docFlags,
 * and PsEmitJobTrailer reads it there to write the matching end. EmitPsProlog also settles
 * showpageNeutralised in the device, so code that ends pages must look at that field after the
 * prolog has run.
 */
#include "graphics/postscript/ps_job_header.h"

#include <cstdint>
#include <string>
#include <vector>

#include "graphics/core/devmode.h"
#include "graphics/core/pdev.h"
#include "graphics/output/format.h"
#include "graphics/output/writer.h"
#include "graphics/postscript/ps_procset.h"
#include "graphics/postscript/ps_text.h"
#include "graphics/postscript/ps_writer.h"

namespace pallux::render {
namespace {

constexpr std::size_t kInterleaveSheet = 4;
constexpr SHORT kSourcePaperRanges = 500;
constexpr std::size_t kVersionRoom = 64;

void text(PDEV* pdev, const char* s) {
  OutWrite(*pdev, kOutText, 0, s);
}

void bytes(PDEV* pdev, const void* data, int length) {
  OutWrite(*pdev, kOutBytes, length, data);
}

// Uses the device's one format buffer, which the next call overwrites, so no argument may point
// into it. The format goes through the driver's formatter, where a doubled percent sign yields
// one.
void formatted(PDEV* pdev, const char* format, auto... args) {
  FmtString(pdev->formatBuffer, format, args...);
  text(pdev, pdev->formatBuffer);
}

WORD pdlWord(const PDEV* pdev) {
  return pdev->settings.priv.PdlWord;
}

// The size of the field is the reading limit, so a name that fills it without a terminator is not
// read past its end.
std::string documentName(const PDEV* pdev) {
  return PsCleanCommentText(pdev->settings.priv.DocumentName,
                            sizeof(pdev->settings.priv.DocumentName));
}

std::string versionText(PDEV* pdev) {
  // Zeroed first, so that the text is empty if the query stores nothing.
  char version[kVersionRoom] = {};
  GetOwnProductVersion(pdev->ownModule, version, sizeof version);
  return PsCleanCommentText(version, sizeof version, kVersionRoom - 1);
}

// The trays without automatic selection, in table order up to the first without a name, are
// masked out of the printer's own tray choice.
void writeTrayExclusion(PDEV* pdev) {
  if (!pdev->model) return;
  const ModelDesc& model = *pdev->model;
  std::vector<int> trays;
  // At most eight table entries are looked at. If trays 1 to 3 have names and 2 and 3 have
  // automatic selection off, the list becomes 2, 3.
  for (std::size_t i = 0; i < model.trays.count && i < 8; ++i) {
    const TrayRecord& tray = model.trays[i];
    if (tray.name[0] == '\0') break;
    if (tray.enabled == 0) trays.push_back(tray.number);
  }
  if (!trays.empty()) PsSetTrayMask(pdev, trays);
}

}  // namespace

// Returns 1 for a job of another language too, having written nothing. An opening call needs its
// closing call, or the printer's dictionary stack stays one deeper.
int EmitPsDictBegin(PDEV* pdev, int begin) {
  if (!IsPostScriptJob(pdlWord(pdev))) return 1;
  text(pdev, begin != 0 ? "\nPalluxDict begin\n" : "\nend\n");
  return 1;
}

int EmitPsProlog(PDEV* pdev, int leaveOpen) {
  if (!IsPostScriptJob(pdlWord(pdev))) return 0;
  const DevmodeFull& s = pdev->settings;
  // The request to switch off showpage is kept only if a feature of this job needs it, such as an
  // overlay, several pages on a sheet, stapling or extra sheets. Otherwise the flag is cleared in
  // the device, so that pages end with the ordinary showpage.
  if (pdev->showpageNeutralised != 0) {
    const bool needed = s.priv.OverlayOn != 0 || s.priv.PageOrder == 1 || s.priv.BookletMode != 0 ||
                        s.priv.NupCount > 1 || s.priv.NupFrames != 0 ||
                        s.priv.StaplePosition != 0 ||
                        s.priv.ExtraSheets[kInterleaveSheet].enabled != 0 ||
                        s.pub.dmDefaultSource == kSourcePaperRanges || JobHasExtraSheets(pdev) != 0;
    if (!needed) pdev->showpageNeutralised = 0;
  }
  // Comes before PalluxDict is opened, so the empty showpage is defined in the dictionary current
  // at that point and stays in force after PalluxDict is closed.
  if (pdev->showpageNeutralised != 0) PsDisableShowpage(pdev);

  // The dictionary text has to be first: it pushes PalluxDict and defines d and bd, which the page
  // save and the font procedures use for their own definitions.
  text(pdev, pdev->epsPrinting == 1 ? kPsDictShort : kPsDictFull);
  text(pdev, kPsPageSave);
  text(pdev, kPsFontProcs);
  if ((s.priv.JobFlags & kJobErrorHandler) != 0) text(pdev, kPsErrorHandler);

  // Only the value 1 leaves PalluxDict on the dictionary stack. The flag makes the trailer write
  // the end that balances it; the other branch closes at once and leaves the flag alone.
  if (leaveOpen == 1) {
    pdev->docFlags |= kDocProcSetSent;
    bytes(pdev, "\n", 1);
  } else {
    text(pdev, " end\n");
  }
  return 1;
}

void PsEmitJobHeader(PDEV* pdev) {
  const DevmodePrivate& priv = pdev->settings.priv;
  // Goes out before the percent-exclamation line, so that the end-of-file byte closes what came
  // before and the job still starts with its own first line.
  if ((priv.JobFlags & kJobCtrlDBefore) != 0) bytes(pdev, "\x04", 1);
  formatted(pdev, "%%!\n%%Start of document: %s\n", documentName(pdev).c_str());
  formatted(pdev, "\n%%DrvVer: %s\n%%OS: WinNT UM\n", versionText(pdev).c_str());
  // Both values are read as signed 16-bit numbers, so a stored 65535 is written as -1.
  if ((priv.JobFlags & kJobTimeouts) != 0)
    formatted(pdev, "<</JobTimeout %d /WaitTimeout %d>> setuserparams\n",
              static_cast<int>(static_cast<std::int16_t>(priv.JobTimeout)),
              static_cast<int>(static_cast<std::int16_t>(priv.WaitTimeout)));
  EmitPsProlog(pdev, 1);
  writeTrayExclusion(pdev);
  // Takes the page save that a later RS returns to. The longer form names PalluxDict itself, so
  // pagesave is stored there even if another dictionary is on top.
  text(pdev, pdev->fromPdfReader != 0 ? "PalluxDict begin SS end\n" : "SS\n");
}

// The end has to go out before the end-of-file byte, since the printer takes what follows that
// byte as another job.
void PsEmitJobTrailer(PDEV* pdev) {
  if ((pdev->docFlags & kDocProcSetSent) != 0) text(pdev, "\nend\n");
  if ((pdev->settings.priv.JobFlags & kJobCtrlDAfter) != 0) bytes(pdev, "\x04", 1);
}

}  // namespace pallux::render
