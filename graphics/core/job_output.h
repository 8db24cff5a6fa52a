// What every emitter writes with: the job's language and typed writes into the current channel
// through the output writer (bytes as they are, text, the driver's formatter).
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstring>
#include <string>

#include "graphics/core/pdev.h"
#include "graphics/output/format.h"
#include "graphics/output/writer.h"

namespace pallux::render {

enum class Lang { PostScript, Pcl5, PclXl };

inline Lang JobLanguage(WORD pdl) {
  if (IsPostScriptJob(pdl)) return Lang::PostScript;
  if ((pdl & kPdlWordPclXl) != 0) return Lang::PclXl;
  return Lang::Pcl5;
}
inline Lang JobLanguage(const PDEV* pdev) {
  return JobLanguage(pdev->settings.priv.PdlWord);
}

// The bytes as they are; nothing to write is no failure.
inline int WriteBytes(PDEV* pdev, const void* data, std::size_t n) {
  if (n == 0) return 1;
  return OutWrite(*pdev, kOutBytes, static_cast<int>(n), data);
}
inline int WriteText(PDEV* pdev, const char* text) {
  return WriteBytes(pdev, text, std::strlen(text));
}
inline int WriteText(PDEV* pdev, const std::string& text) {
  return WriteBytes(pdev, text.data(), text.size());
}
// Through the driver's own formatter.
inline int WriteFmt(PDEV* pdev, const char* format, ...) {
  char buffer[kFmtBufferSize];
  va_list args;
  va_start(args, format);
  const int n = FmtStringV(buffer, format, args);
  va_end(args);
  return WriteBytes(pdev, buffer, static_cast<std::size_t>(n > 0 ? n : 0));
}

}  // namespace pallux::render
