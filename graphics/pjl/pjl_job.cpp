/*
 * Builds PJL lines in the context's formatBuffer and writes them as zero-terminated text. Names
 * and free texts pass through the cleaners first. The buffer is shared, so each line has to be
 * written before the next one is formatted.
 */
#include "graphics/pjl/pjl_job.h"

#include <string>

#include "graphics/core/pdev.h"
#include "graphics/output/format.h"
#include "graphics/output/writer.h"
#include "graphics/pjl/pjl_text.h"

namespace pallux::render {
namespace {

// Ends whatever language the printer reads and hands the stream back to PJL.
constexpr char kUel[] = "\x1b%-12345X";

int text(PDEV* pdev, const char* s) {
  return OutWrite(*pdev, kOutText, 0, s);
}

// No argument may point into formatBuffer, which is overwritten while the line is built.
int formatted(PDEV* pdev, const char* format, auto... args) {
  FmtString(pdev->formatBuffer, format, args...);
  return text(pdev, pdev->formatBuffer);
}

// The view's length serves as the limit, so the view needs no terminator; a zero byte inside it
// still ends the text.
std::string value(std::string_view s) {
  return PjlCleanValue(s.data(), s.size());
}

std::string lineText(std::string_view s) {
  return PjlCleanLineText(s.data(), s.size());
}

}  // namespace

void PjlWriteJobStart(PDEV* pdev, std::string_view name, const char* range,
                      std::string_view extra) {
  const std::string cleanName = value(name);
  const std::string cleanExtra = lineText(extra);
  // Tested after cleaning; the second format leaves out the blank that would follow `range`.
  if (!cleanExtra.empty())
    formatted(pdev, "%s@PJL JOB NAME = \"%s\" %s %s\r\n", kUel, cleanName.c_str(), range,
              cleanExtra.c_str());
  else
    formatted(pdev, "%s@PJL JOB NAME = \"%s\" %s\r\n", kUel, cleanName.c_str(), range);
}

int PjlWriteUel(PDEV* pdev) {
  return text(pdev, kUel);
}

int PjlWritePageOrder(PDEV* pdev, bool reverse) {
  return formatted(pdev, "@PJL SET PAGEORDER = %s\n", reverse ? "REVERSE" : "NORMAL");
}

int PjlWriteRotation(PDEV* pdev, int degrees) {
  return formatted(pdev, "@PJL SET ROTATION = %d\n", degrees);
}

int PjlWriteEnterLanguage(PDEV* pdev, const char* language, bool blanks) {
  return formatted(pdev, blanks ? "@PJL ENTER LANGUAGE = %s\n" : "@PJL ENTER LANGUAGE=%s\n",
                   language);
}

void PjlWriteComment(PDEV* pdev, std::string_view comment) {
  formatted(pdev, "@PJL COMMENT %s\r\n", lineText(comment).c_str());
}

void PjlWriteEndOfJob(PDEV* pdev, std::string_view name) {
  // The temporary string lives until the call returns, so its c_str() stays valid while the line
  // is formatted.
  formatted(pdev, "%s@PJL EOJ NAME = \"%s\"\r\n", kUel, value(name).c_str());
  text(pdev, kUel);
}

}  // namespace pallux::render
