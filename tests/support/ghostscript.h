// Ghostscript on the PostScript jobs the driver writes: the job's PostScript without its PJL
// wrapper, and the number of pages it renders.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace pallux::testing {

// The job without the lines of its PJL wrapper, which are the printer's, not the interpreter's.
inline std::string StripPjl(const std::string& job) {
  std::string out;
  std::istringstream in(job);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("\x1b%-12345X", 0) == 0 || line.rfind("@PJL", 0) == 0) continue;
    out += line + "\n";
  }
  return out;
}

// The pages the program `gs` renders from the job's PostScript, run in `folder` with the bbox
// device; -1 when it reports an error. Its output goes to *log.
inline int GsPageCount(const std::string& gs, const std::filesystem::path& folder,
                       const std::string& job, std::string* log) {
  const auto input = folder / "gs-job.ps";
  const auto output = folder / "gs-job.log";
  std::ofstream(input, std::ios::binary) << StripPjl(job);
  const std::string command = gs + " -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=bbox '" +
                              input.string() + "' >'" + output.string() + "' 2>&1";
  const int status = std::system(command.c_str());
  std::ifstream in(output);
  std::ostringstream text;
  text << in.rdbuf();
  *log = text.str();
  if (status != 0 || log->find("Error") != std::string::npos) return -1;
  int pages = 0;
  for (std::size_t at = log->find("%%HiResBoundingBox"); at != std::string::npos;
       at = log->find("%%HiResBoundingBox", at + 1))
    ++pages;
  return pages;
}

// The same, run in the test's root folder (PALLUX_ROOT, else the temporary folder).
inline int GsPageCount(const std::string& gs, const std::string& job, std::string* log) {
  const char* root = std::getenv("PALLUX_ROOT");
  return GsPageCount(
      gs, root != nullptr ? std::filesystem::path(root) : std::filesystem::temp_directory_path(),
      job, log);
}

}  // namespace pallux::testing
