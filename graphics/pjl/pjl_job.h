// The PJL wrapper around a print job: the job line that opens it, the settings and comments
// that follow it, the switch into the page language, and the end-of-job line that closes it.
// The writers return the output writer's result of their last write (non-zero on success).
// The writers clean every text they place into a line; they decide nothing about the job.
#pragma once

#include <string_view>

namespace pallux::render {

struct PDEV;

// The universal exit language followed by the job line: `name` as the quoted job name, then
// `range` (may be empty) and, when not empty, `extra` as free text of the line.
void PjlWriteJobStart(PDEV* pdev, std::string_view name, const char* range, std::string_view extra);
// The universal exit language alone: the printer reads PJL again.
int PjlWriteUel(PDEV* pdev);
// "@PJL SET PAGEORDER = REVERSE" or "= NORMAL".
int PjlWritePageOrder(PDEV* pdev, bool reverse);
// "@PJL SET ROTATION = n".
int PjlWriteRotation(PDEV* pdev, int degrees);
// "@PJL ENTER LANGUAGE=name", or with `blanks` "@PJL ENTER LANGUAGE = name" (the page set-up's
// spelling).
int PjlWriteEnterLanguage(PDEV* pdev, const char* language, bool blanks = false);
// "@PJL COMMENT text".
void PjlWriteComment(PDEV* pdev, std::string_view text);
// The end-of-job line with the quoted job name, then the universal exit language.
void PjlWriteEndOfJob(PDEV* pdev, std::string_view name);

}  // namespace pallux::render
