#include "graphics/job/job_header.h"

#include <cstring>
#include <string>
#include <string_view>

#include "graphics/core/devmode.h"
#include "graphics/core/pdev.h"
#include "graphics/output/format.h"
#include "graphics/output/slots.h"
#include "graphics/output/writer.h"
#include "graphics/pcl5/pcl5.h"
#include "graphics/pclxl/pclxl.h"
#include "graphics/pjl/pjl_job.h"
#include "graphics/pjl/pjl_job_attr.h"
#include "graphics/pjl/pjl_text.h"
#include "graphics/postscript/ps_job_header.h"
#include "platform/spooler/winspool.h"

namespace pallux::render {
namespace {

// The text appended to the PJL job line sits at this offset of private escape 65's block.
constexpr std::size_t kEscape65TextOffset = 732;
constexpr std::size_t kVersionRoom = 64;

std::string_view documentName(const PDEV* pdev) {
  const char* name = pdev->settings.priv.DocumentName;
  return {name, strnlen(name, sizeof(pdev->settings.priv.DocumentName))};
}

std::string_view jobLineExtra(const PDEV* pdev) {
  if (pdev->settings.priv.JobNameExtra == 0) return {};
  const char* block = reinterpret_cast<const char*>(pdev->escape65) + kEscape65TextOffset;
  return {block, strnlen(block, sizeof pdev->escape65 - kEscape65TextOffset)};
}

std::string versionText(PDEV* pdev) {
  char version[kVersionRoom] = {};
  GetOwnProductVersion(pdev->ownModule, version, sizeof version);
  return PjlCleanLineText(version, sizeof version, kVersionRoom - 1);
}

// Some printers end a PostScript job on their own and want no end-of-job line after it, unless
// the printer's compatibility data says otherwise.
bool compatibilityBit(PDEV* pdev) {
  DWORD type = 0;
  DWORD value = 0;
  DWORD needed = 0;
  char name[] = "Compatibility";
  if (GetPrinterDataA(pdev->printer, name, &type, reinterpret_cast<LPBYTE>(&value), sizeof value,
                      &needed) != ERROR_SUCCESS)
    return false;
  return needed >= 1 && (value & 1) != 0;
}

}  // namespace

int EmitJobHeader(PDEV* pdev) {
  if (!pdev->model) return 0;
  const DevmodePrivate& priv = pdev->settings.priv;
  const WORD pdl = priv.PdlWord;
  const bool pjl = priv.OutputMode != kOutputModeNoPjl;

  if (pjl) {
    char range[kPjlPageRangeSize] = {};
    if (pdev->model->has(kFeatPjlPageRange) && priv.PjlPageRangeOn != 0)
      FormatPjlPageRange(pdev, range, sizeof range);
    PjlWriteJobStart(pdev, documentName(pdev), range, jobLineExtra(pdev));
    pdev->jobLine = 1;
    // The job's attributes follow the job line in the spool file.
    SpoolFlush(*pdev);
    PjlWriteJobAttr(*pdev);
  }

  if (IsPostScriptJob(pdl)) {
    if (pjl) {
      if (pdev->model->has(kFeatPjlReverseOrder)) PjlWritePageOrder(pdev, priv.PageOrder == 3);
      if (pdev->model->has(kFeatPjlPageRotation))
        PjlWriteRotation(pdev, priv.PjlRotation != 0 ? 180 : 0);
      PjlWriteEnterLanguage(pdev, "POSTSCRIPT");
    }
    PsEmitJobHeader(pdev);
    pdev->fonts.downloadBudget += kJobDownloadBudget;
  } else if (IsPcl5Family(pdl)) {
    if (!pjl) {
      // Without PJL the job itself says its raster presentation and resolution.
      Pcl5JobStart(pdev, static_cast<int>(pdev->settings.pub.dmPrintQuality));
    } else {
      PjlWriteComment(pdev, "DrvVer: " + versionText(pdev));
      PjlWriteComment(pdev, "OS: WinNT UM");
      pdev->fonts.downloadBudget += kJobDownloadBudget;
    }
  }
  return 1;
}

int EmitJobTrailer(PDEV* pdev) {
  const DevmodePrivate& priv = pdev->settings.priv;
  const WORD pdl = priv.PdlWord;
  const bool pjl = priv.OutputMode != kOutputModeNoPjl;
  const bool postScript = IsPostScriptJob(pdl);
  if (postScript) {
    PsEmitJobTrailer(pdev);
  } else if ((pdl & kPdlWordPclXl) != 0) {
    XlEndSession(pdev);  // closes the data source first
  } else if (IsPcl5Family(pdl)) {
    if (pjl) Pcl5Reset(pdev);  // the reset that ends a job inside PJL
  }
  if (pjl && (!postScript || (priv.JobFlags & kJobNoPsEoj) == 0 || compatibilityBit(pdev)))
    PjlWriteEndOfJob(pdev, documentName(pdev));
  return 1;
}

}  // namespace pallux::render
