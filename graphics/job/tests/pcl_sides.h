// Sides of a PCL5 job as a printer counts them: the form feeds of the PCL stream, outside the
// data that escape sequences carry (raster rows, fonts, patterns: ESC ... <n>W and the like) and
// outside the job's PJL lines. A small reader of the PCL5 command syntax, for the tests; it fails
// the test on a soft-font character a printer would refuse.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstddef>
#include <cstdlib>
#include <string>

#include "tests/support/pcl5_characters.h"

namespace pallux::render::testing {

inline int Pcl5Sides(const std::string& job) {
  int sides = 0;
  std::size_t i = 0;
  pallux::testing::Pcl5CharacterReader characters;
  const std::size_t n = job.size();
  while (i < n) {
    const char c = job[i];
    if (c == '@' && job.compare(i, 4, "@PJL") == 0 &&
        (i == 0 || job[i - 1] == '\n' || job[i - 1] == 'X')) {
      // A PJL line, up to its line feed.
      const std::size_t end = job.find('\n', i);
      i = end == std::string::npos ? n : end + 1;
      continue;
    }
    if (c == '\x0C') {
      ++sides;
      ++i;
      continue;
    }
    if (c != '\x1b' || i + 1 >= n) {
      ++i;
      continue;
    }
    const char family = job[i + 1];
    if (family == '%' && job.compare(i, 9, "\x1b%-12345X") == 0) {
      i += 9;
      continue;
    }
    // Two-character escapes: ESC and one character from 48 to 126 that is no group opener.
    const bool parameterised = family >= 33 && family <= 47;
    if (!parameterised) {
      i += 2;
      continue;
    }
    // ESC family [group] value letter ... value Letter; a 'W' (or 'w' inside) carries data.
    std::size_t j = i + 2;
    if (j < n && job[j] >= 96 && job[j] <= 126) ++j;  // the group character
    while (j < n) {
      std::size_t k = j;
      while (k < n && (std::isdigit(static_cast<unsigned char>(job[k])) || job[k] == '+' ||
                       job[k] == '-' || job[k] == '.'))
        ++k;
      const long value = std::strtol(job.c_str() + j, nullptr, 10);
      if (k >= n) {
        j = n;
        break;
      }
      const char letter = job[k];
      j = k + 1;
      if (letter == 'W' && family == '(' && job[i + 2] == 's') {
        const std::string fault =
            characters.block(job.substr(j, static_cast<std::size_t>(value > 0 ? value : 0)));
        if (!fault.empty()) ADD_FAILURE() << "a printer refuses " << fault << " at " << i;
      }
      if (letter == 'W' || letter == 'w') j += static_cast<std::size_t>(value > 0 ? value : 0);
      if (letter >= 'A' && letter <= 'Z') break;  // the last command of the group
      if (!(letter >= 'a' && letter <= 'z')) break;
    }
    i = j;
  }
  const std::string fault = characters.finish();
  if (!fault.empty()) ADD_FAILURE() << "a printer refuses " << fault;
  return sides;
}

}  // namespace pallux::render::testing
